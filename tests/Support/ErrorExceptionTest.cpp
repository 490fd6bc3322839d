// Exceptions, localizable diagnostics, their builders and the throw-site trace lines.

#include "Support/ErrorException.h"
#include "KadroText.h"
#include "Support/IMessageSource.h"
#include "Support/KadroThrow.h"
#include "Support/LocalizableDiagnosticBuilder.h"
#include "Support/ProductException.h"
#include "Support/SupportException.h"

#include "ScopedState.h"
#include "Tools/KadroTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Kadro::Support;

namespace
{
    using KadroTest::Utf8;

    // Message source of a test: "<locale>:<key>(<params>)" with the code 7, and a count of calls.
    class FakeMessageSource : public IMessageSource
    {
    public:
        // Computed from the key and component, so it can be told apart from the fixed 7 of
        // LoadMessage: "Outer" with component 3 gives 5 * 100 + 3 = 503. It does not count as a
        // load.
        int GetNativeErrorCode(kadro_wstring const& in_key, int in_componentId) override
        {
            return static_cast<int>(in_key.GetLength()) * 100 + in_componentId;
        }

        // The shorter overloads pass the call along until it reaches the one with parameters and
        // code, so a load adds one to m_calls whichever overload is used.
        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         kadro_wstring& out_text) override
        {
            int code = 0;
            LoadMessage(in_locale, in_key, in_componentId, out_text, code);
        }

        // Supplies an empty parameter list, which shows up as "()" at the end of the text.
        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         kadro_wstring& out_text, int& out_nativeErrorCode) override
        {
            LoadMessage(in_locale, in_key, in_componentId, std::vector<kadro_wstring>(), out_text, out_nativeErrorCode);
        }

        // Drops the native code for callers that want the text alone.
        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         std::vector<kadro_wstring> const& in_parameters, kadro_wstring& out_text) override
        {
            int code = 0;
            LoadMessage(in_locale, in_key, in_componentId, in_parameters, out_text, code);
        }

        // The other three overloads end here. The text spells out the arguments it was given, so a
        // test can read from the result which locale, key, component and parameters arrived.
        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         std::vector<kadro_wstring> const& in_parameters, kadro_wstring& out_text,
                         int& out_nativeErrorCode) override
        {
            ++m_calls;
            std::string text = in_locale + ":" + Utf8(in_key) + "/" + std::to_string(in_componentId) + "(";
            for (size_t i = 0; i < in_parameters.size(); ++i)
            {
                // The comma goes in front of the second and later parameters, so a single one
                // gives "(p)" and two give "(a,b)".
                text += (i ? "," : "") + Utf8(in_parameters[i]);
            }
            text += ")";
            out_text = kadro_wstring(text);
            // The same code for any message, so it shows that a code came from a load but not from
            // which message.
            out_nativeErrorCode = 7;
        }

        // Counts loads, which lets tests prove that a stored text was reused or that a finished
        // text did not consult the source.
        int m_calls = 0;
    };

    // Lets tests list parameters as plain literals. The conversion takes no encoding argument, so
    // the literals passed to it are kept to ASCII.
    std::vector<kadro_wstring> Texts(std::vector<std::string> const& in_texts)
    {
        std::vector<kadro_wstring> result;
        for (std::string const& text : in_texts)
        {
            result.push_back(kadro_wstring(text));
        }
        return result;
    }
}

TEST(LocalizableDiagnostic, LoggingTextOfUnlocalizedDiagnostic)
{
    // The logging form needs no message source: it prints the key and raw parameters, with the
    // component as its number, here 3.
    LocalizableDiagnostic diagnostic(SUPPORT_ERROR, kadro_wstring("InvalidArgument"), Texts({"FileHandler", "148"}));
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"InvalidArgument\" ComponentID=3 Params=[FileHandler, 148])",
              Utf8(diagnostic.GetStringForLogging()));
    LocalizableDiagnostic bare(DAZ_ERROR, kadro_wstring("Key\"Quoted"), std::vector<LocalizableString>());
    // A quote inside the key gets a backslash, and the Params part is left out altogether when
    // there are no parameters.
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"Key\\\"Quoted\" ComponentID=2)", Utf8(bare.GetStringForLogging()));
    // This tells the kind of object, not whether a text has been loaded: it is true for a
    // diagnostic before any localization and false for a plain string.
    EXPECT_TRUE(diagnostic.IsLocalizedDiagnostic());
    EXPECT_FALSE(diagnostic.IsPreFormatted());
    EXPECT_FALSE(LocalizableString(kadro_wstring("x")).IsLocalizedDiagnostic());

    // A nested diagnostic shows as nested parentheses.
    std::vector<LocalizableString> params;
    // The list holds LocalizableString elements, yet the diagnostic keeps its key and component
    // when stored as one.
    params.push_back(bare);
    LocalizableDiagnostic outer(ODBC_ERROR, kadro_wstring("Outer"), params);
    // The inner text is inserted as it is, without quotes of its own and without a second round of
    // escaping.
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"Outer\" ComponentID=1 Params=[LocalizableDiagnostic(MessageKey="
              "\"Key\\\"Quoted\" ComponentID=2)])",
              Utf8(outer.GetStringForLogging()));
}

TEST(LocalizableDiagnostic, LocalizesNestedParametersInTheSameLocale)
{
    FakeMessageSource source;
    LocalizableDiagnostic inner(DAZ_ERROR, kadro_wstring("Inner"), Texts({"p"}));
    std::vector<LocalizableString> params;
    params.push_back(LocalizableString(kadro_wstring("plain")));
    params.push_back(inner);
    // Mixes a plain string with a diagnostic: the first must pass through unchanged, the second
    // must be loaded before it can fill its place.
    LocalizableDiagnostic outer(SUPPORT_ERROR, kadro_wstring("Outer"), params);
    int code = 0;
    // The inner message is loaded with the locale of the outer call and its finished text becomes
    // the second parameter. Loading it in another locale would show up in the inner prefix.
    EXPECT_EQ("fr-FR:Outer/3(plain,fr-FR:Inner/2(p))", Utf8(outer.GetLocalizedString(source, "fr-FR", code)));
    EXPECT_EQ(7, code);
    // Asked directly for the code, the diagnostic goes to GetNativeErrorCode of the source, hence
    // 503 and not the 7 that came with the loaded text.
    EXPECT_EQ(503, outer.GetNativeErrorCode(source));
    EXPECT_EQ("en:Outer/3(plain,en:Inner/2(p))", Utf8(outer.GetLocalizedString(source, "en")));
}

TEST(LocalizableDiagnostic, PreFormatted)
{
    FakeMessageSource source;
    // A text that is already final, with its native code. There is no key to look up, so the
    // locale has no effect on it.
    LocalizableDiagnostic diagnostic(kadro_wstring("finished text"), 42);
    int code = 0;
    EXPECT_EQ("finished text", Utf8(diagnostic.GetLocalizedString(source, "de", code)));
    EXPECT_EQ(42, code);
    // No component owns a finished text, and 0 stands for that; the three components used in these
    // tests are 1, 2 and 3.
    EXPECT_EQ(0, diagnostic.GetComponentID());
    EXPECT_TRUE(diagnostic.GetMessageParameters().empty());
    EXPECT_TRUE(diagnostic.IsPreFormatted());
    // The form without a source is allowed here because the code is stored; on a diagnostic that
    // still needs localizing it aborts.
    EXPECT_EQ(42, diagnostic.GetNativeErrorCode());
    // The key getter returns the finished text, so callers must check IsPreFormatted before
    // treating the result as a key.
    EXPECT_EQ("finished text", Utf8(diagnostic.GetMessageKey()));
    EXPECT_EQ(0, source.m_calls);
}

TEST(LocalizableDiagnosticDeath, NativeCodeWithoutSourceOfUnlocalizedAborts)
{
    LocalizableDiagnostic diagnostic(SUPPORT_ERROR, kadro_wstring("K"), std::vector<kadro_wstring>());
    // Without a source there is no way to work out the code of a keyed message, and the call
    // aborts instead of returning a made-up value.
    EXPECT_DEATH(diagnostic.GetNativeErrorCode(), "Should never be called, is not preformatted!");
    // A string object must have an implementation behind it, so a null pointer is stopped in the
    // constructor and not at first use.
    EXPECT_DEATH(static_cast<void>(LocalizableString(LocalizableString::ImplPtr())),
                 "Assertion Failed: !m_impl.IsNull\\(\\)");
}

TEST(LocalizableBuilders, AddParameterForms)
{
    // The size is a hint and not a limit: six parameters are added to a builder created for four.
    LocalizableStringVecBuilder builder(4);
    // Each call returns the builder, so the calls can be chained and the order of calls is the
    // order of parameters. A length of -3 means null-terminated, so "abc\0def" ends at "abc"; a
    // length of 2 takes "xy" from "xyz".
    builder.AddParameter(kadro_wstring("w"))
        .AddParameter(std::string("s"))
        .AddParameter("abc\0def", -3, ENC_UTF_8)
        .AddParameter("xyz", 2, ENC_UTF_8)
        .AddParameter(L"wide", -3)
        .AddParameter(L"wide", 2);
    std::vector<LocalizableString> const& params = builder.GetParameters();
    // Checked before the loop, which indexes the six expected texts by the size of params.
    ASSERT_EQ(6u, params.size());
    const char* expected[] = {"w", "s", "abc", "xy", "wide", "wi"};
    for (size_t i = 0; i < params.size(); ++i)
    {
        EXPECT_EQ(expected[i], Utf8(params[i].GetStringForLogging()));
    }

    LocalizableDiagnosticBuilder diagnosticBuilder(SUPPORT_ERROR, kadro_wstring("Key"), 2);
    diagnosticBuilder.AddParameter(kadro_wstring("a")).AddParameter(std::string("b"));
    LocalizableDiagnostic first = diagnosticBuilder.Build(true);
    // A second build must give the same diagnostic as the first, so building does not use up the
    // collected parameters.
    LocalizableDiagnostic second = diagnosticBuilder.Build(false);
    EXPECT_TRUE(first.GetStringForLogging() == second.GetStringForLogging());
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"Key\" ComponentID=3 Params=[a, b])",
              Utf8(second.GetStringForLogging()));
}

TEST(LocalizableBuilders, NullKeyIsRefused)
{
    try
    {
        // A default-constructed kadro_wstring is null, and a diagnostic without a key could not be
        // looked up, so the constructor throws.
        LocalizableDiagnosticBuilder builder(SUPPORT_ERROR, kadro_wstring(), 1);
        FAIL() << "no exception";
    }
    catch (InvalidOperationException const& e)
    {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_EQ("InvalidOperation", Utf8(e.GetMessageKeyOrText()));
        ASSERT_EQ(3u, e.GetMessageParams().size());
        // The parameters of an invalid operation are the function, the file and the line, in this
        // order.
        EXPECT_EQ("LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder", Utf8(e.GetMessageParams()[0]));
        EXPECT_NE(std::string::npos, Utf8(e.GetMessageParams()[1]).find("LocalizableDiagnosticBuilder.cpp"));
        // The exact line is left open so that edits to the builder's source do not break the test;
        // stoi throws if the text is not a number.
        EXPECT_LT(0, std::stoi(Utf8(e.GetMessageParams()[2])));
    }
}

TEST(ErrorException, PreFormattedToStringIsItsText)
{
    // The leading true selects the constructor for a finished text. State 26 is translated to the
    // SQLSTATE 08S01 checked below.
    ErrorException e(true, static_cast<DiagState>(26), 99, kadro_wstring("server gone"));
    EXPECT_EQ("server gone", Utf8(e.ToString()));
    EXPECT_EQ(0, e.GetComponentId());
    EXPECT_TRUE(e.HasPreformattedMessage());
    // A null source is accepted because the native code was given at construction and nothing has
    // to be loaded.
    EXPECT_EQ(99, e.GetNativeErrorCode(nullptr, ""));
    EXPECT_STREQ("08S01", e.GetSQLState().c_str());

    // A five-character state can be given directly. It replaces the translated one in GetSQLState,
    // while the state key stays at the general error.
    ErrorException custom(true, SQLState("42P01"), 5, kadro_wstring("no table"));
    EXPECT_EQ(DIAG_GENERAL_ERROR, custom.GetStateKey());
    EXPECT_TRUE(custom.HasCustomState());
    EXPECT_STREQ("42P01", custom.GetSQLState().c_str());
}

TEST(ErrorException, UnformattedToString)
{
    ErrorException e(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("Some\"Key"), Texts({"p1"}), -1, 5);
    // The diagnostic's text is quoted again inside the exception's text. Escaping puts one
    // backslash before a quote and leaves existing backslashes alone: the key's quote has one
    // backslash in the diagnostic and two here. Row -1 is printed as UNKNOWN, column 5 as a
    // number.
    EXPECT_EQ("Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"Some\\\\\"Key\\\" "
              "ComponentID=3 Params=[p1])\" ComponentID=3 RowNumber=UNKNOWN ColumnNumber=5 DiagState=63}",
              Utf8(e.ToString()));
    // With a custom state both are printed, the custom one and the general DiagState 63 behind it.
    ErrorException custom(SQLState("HYT00"), ODBC_ERROR, kadro_wstring("Timeout"), 12, -1);
    EXPECT_EQ("Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"Timeout\\\" "
              "ComponentID=1)\" ComponentID=1 RowNumber=12 ColumnNumber=UNKNOWN CustomState=\"HYT00\" DiagState=63}",
              Utf8(custom.ToString()));
    // The exception counts as preformatted once it has a text to show, and so far no message has
    // been loaded.
    EXPECT_FALSE(e.HasPreformattedMessage());
    EXPECT_TRUE(e.HasMessageParams());
    EXPECT_EQ("Some\"Key", Utf8(e.GetMessageKeyOrText()));
    kadro_wstring out;
    // This overload takes a string for the result as well, and must return the same key as the one
    // without it.
    EXPECT_EQ("Some\"Key", Utf8(e.GetMessageKeyOrText(out)));
}

TEST(ErrorException, RowAndColumnAreSetOnceUnlessForced)
{
    ErrorException e(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("K"));
    EXPECT_EQ(-1, e.GetRowNumber());
    // Without force a number is stored only while the field still holds -1. So 3 is kept when 7
    // follows, and code that catches the exception further out cannot overwrite the more exact
    // position.
    e.SetRowNumber(3, false);
    e.SetRowNumber(7, false);
    EXPECT_EQ(3, e.GetRowNumber());
    e.SetRowNumber(7, true);
    EXPECT_EQ(7, e.GetRowNumber());
    e.SetColumnNumber(2, false);
    e.SetColumnNumber(4, false);
    EXPECT_EQ(2, e.GetColumnNumber());
}

TEST(ErrorException, FirstLoadedTextStays)
{
    FakeMessageSource source;
    ErrorException e(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("K"));
    // The null source yields a fixed text, and that text is stored like a loaded one, with native
    // code -1.
    EXPECT_EQ("Cannot create a message with a NULL message source", Utf8(e.GetMessageText(nullptr, "en")));
    EXPECT_EQ(-1, e.GetNativeErrorCode(&source, "en"));
    // A usable source comes too late: the stored text is returned and the source is not asked, as
    // the count of 0 confirms. Callers should therefore pass their real source on the first
    // request.
    EXPECT_EQ("Cannot create a message with a NULL message source", Utf8(e.GetMessageText(&source, "en")));
    EXPECT_EQ(0, source.m_calls);

    ErrorException loaded(DIAG_GENERAL_ERROR, DAZ_ERROR, kadro_wstring("K2"), Texts({"a"}));
    EXPECT_EQ("de:K2/2(a)", Utf8(loaded.GetMessageText(&source, "de")));
    // The code 7 was stored together with the text by the load in "de"; asking in "en" does not
    // start another load.
    EXPECT_EQ(7, loaded.GetNativeErrorCode(&source, "en"));
    EXPECT_EQ("de:K2/2(a)", Utf8(loaded.GetMessageText(&source, "en")));
    EXPECT_EQ(1, source.m_calls);
    // Loading changes the answer: the exception now has a finished text, and ToString returns that
    // text instead of the unformatted form.
    EXPECT_TRUE(loaded.HasPreformattedMessage());
    EXPECT_EQ("de:K2/2(a)", Utf8(loaded.ToString()));

    // A copy shares the diagnostic and copies the loaded text.
    ErrorException copy(loaded);
    EXPECT_EQ("de:K2/2(a)", Utf8(copy.GetMessageText(&source, "fr")));
    // The parameters remain available after loading, also in the copy, next to the finished text.
    EXPECT_EQ(1u, copy.GetMessageParams().size());
    EXPECT_EQ(1, source.m_calls);
}

TEST(ErrorException, DiagnosticConstructor)
{
    LocalizableDiagnostic preformatted(kadro_wstring("ready"), 17);
    // The finished text and the code 17 come from the diagnostic, so no source is needed, just as
    // when they are passed to the exception directly.
    ErrorException e(static_cast<DiagState>(32), preformatted);
    EXPECT_EQ("ready", Utf8(e.ToString()));
    EXPECT_EQ(17, e.GetNativeErrorCode(nullptr, ""));
    EXPECT_STREQ("22003", e.GetSQLState().c_str());
}

TEST(ErrorException, SubclassesFillTheirFields)
{
    // SupportError turns the error number into a message key, and the subclass adds the general
    // state and the support component.
    InvalidArgumentException arg(SupportError(KD_ERR_INVALID_ARG_PARAM),
                                 KDN_LOCALIZABLE_STRING_VEC1(kadro_wstring("x")));
    EXPECT_EQ(DIAG_GENERAL_ERROR, arg.GetStateKey());
    EXPECT_EQ("InvalidArgumentParam", Utf8(arg.GetMessageKeyOrText()));
    EXPECT_EQ(1u, arg.GetMessageParams().size());

    InvalidOperationException opr(SupportError(KD_ERR_INVALID_OPR), Texts({"f", "file", "1"}));
    EXPECT_EQ(3u, opr.GetMessageParams().size());

    // The braces are needed: with parentheses and this single argument the line would declare a
    // function named scale that takes a SupportError.
    BadScaleException scale{SupportError(KD_ERR_SCALE_LESS_THAN_ZERO)};
    EXPECT_EQ("ScaleLessThanZero", Utf8(scale.GetMessageKeyOrText()));
    EXPECT_FALSE(scale.HasMessageParams());

    BadPrecisionException precision(SupportError(KD_ERR_PREC_EXCEEDED),
                                    KDN_LOCALIZABLE_STRING_VEC1(kadro_wstring("40")));
    EXPECT_EQ(1u, precision.GetMessageParams().size());
    // A type conversion error carries two parameters here, while the scale error above has none;
    // the subclasses accept either.
    InvalidTypeConversionException conversion(SupportError(KD_ERR_DATA_CONV_NOT_SUPPORTED),
                                              KDN_LOCALIZABLE_STRING_VEC2(kadro_wstring("a"), kadro_wstring("b")));
    EXPECT_EQ(2u, conversion.GetMessageParams().size());
    EXPECT_EQ(SUPPORT_ERROR, conversion.GetComponentId());

    // Takes a text alone, so component, state and position come from the class itself.
    StartupInitException startup(kadro_wstring("ANSIEncoding setting is not a legal encoding."));
    EXPECT_EQ(DIAG_GENERAL_ERROR, startup.GetStateKey());
    EXPECT_EQ(SUPPORT_ERROR, startup.GetComponentId());
    EXPECT_EQ(-1, startup.GetRowNumber());

    // Built from a ready diagnostic, the exception takes over its component, which is why
    // DAZ_ERROR is expected here and not the support component of its neighbours.
    NumberConversionOutOfRangeException range(
        KDN_LOCALIZABLE_DIAG1(DAZ_ERROR, kadro_wstring("StrToNumConvFailedOverflow"), kadro_wstring("99")));
    EXPECT_EQ(DAZ_ERROR, range.GetComponentId());
    EXPECT_EQ(-1, range.GetColumnNumber());
}

TEST(ErrorException, CurrentExceptionClassification)
{
    // Takes any callable that throws. The message is fetched inside the handler because the
    // function looks at the exception being handled, which exists only there.
    auto message = [](auto in_throw) -> std::string
    {
        try
        {
            in_throw();
        }
        catch (...)
        {
            return Utf8(ErrorException::GetCurrentExceptionMessage());
        }
        // A normal return gives this text, so a callable that fails to throw shows up as a
        // mismatch in the caller's check.
        return "not thrown";
    };
    // A type the classification does not know gets a fixed text, so the call still returns a
    // message and does not let the exception escape.
    EXPECT_EQ("Unknown exception.", message([] { throw 5; }));
    EXPECT_EQ("literal", message([] { throw "literal"; }));
    EXPECT_EQ("what text", message([] { throw std::runtime_error("what text"); }));
    EXPECT_EQ("narrow", message([] { throw std::string("narrow"); }));
    EXPECT_EQ("wide", message([] { throw std::wstring(L"wide"); }));
    EXPECT_EQ("wide ptr", message([] { throw L"wide ptr"; }));
    EXPECT_EQ("kw", message([] { throw kadro_wstring("kw"); }));
    EXPECT_EQ("plain", message([] { throw LocalizableString(kadro_wstring("plain")); }));
    // No source is passed in these calls, which is enough for a finished text.
    EXPECT_EQ("pre", message([] { throw ErrorException(true, DIAG_GENERAL_ERROR, 0, kadro_wstring("pre")); }));

    FakeMessageSource source;
    try
    {
        throw ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("K"));
    }
    catch (...)
    {
        // With a source and locale a keyed exception is localized and not shown in its unformatted
        // form. The empty parentheses mean that no parameters were passed.
        EXPECT_EQ("xx:K/3()", Utf8(ErrorException::GetCurrentExceptionMessage(&source, "xx")));
    }
    try
    {
        throw LocalizableDiagnostic(DAZ_ERROR, kadro_wstring("D"), std::vector<kadro_wstring>());
    }
    catch (...)
    {
        // A diagnostic thrown by itself is localized the same way, with its own component 2.
        EXPECT_EQ("xx:D/2()", Utf8(ErrorException::GetCurrentExceptionMessage(&source, "xx")));
    }
}

TEST(ErrorException, CurrentExceptionAsDiagnostic)
{
    try
    {
        throw LocalizableString(kadro_wstring("bare"));
    }
    catch (...)
    {
        LocalizableDiagnostic d = ErrorException::GetCurrentExceptionLocalizableDiagnostic();
        // A plain string has neither key nor component, so it is wrapped: the result is keyed
        // WrapperMessage and the string becomes its one parameter.
        EXPECT_EQ("WrapperMessage", Utf8(d.GetMessageKey()));
        EXPECT_EQ(SUPPORT_ERROR, d.GetComponentID());
        ASSERT_EQ(1u, d.GetMessageParameters().size());
        EXPECT_EQ("bare", Utf8(d.GetMessageParameters()[0].GetStringForLogging()));
    }
    try
    {
        throw std::logic_error("oops");
    }
    catch (...)
    {
        LocalizableDiagnostic d = ErrorException::GetCurrentExceptionLocalizableDiagnostic();
        // Text from a standard exception is not translatable, so it becomes a finished text with
        // native code 0 and is not wrapped.
        EXPECT_TRUE(d.IsPreFormatted());
        EXPECT_EQ("oops", Utf8(d.GetStringForLogging()));
        EXPECT_EQ(0, d.GetNativeErrorCode());
    }
    try
    {
        throw 3.5;
    }
    catch (...)
    {
        // An unknown type goes the same way as in the message function and ends in the same fixed
        // text.
        EXPECT_EQ("Unknown exception.",
                  Utf8(ErrorException::GetCurrentExceptionLocalizableDiagnostic().GetStringForLogging()));
    }
    try
    {
        throw LocalizableDiagnostic(DAZ_ERROR, kadro_wstring("D"), std::vector<kadro_wstring>());
    }
    catch (...)
    {
        // The key is still D and not WrapperMessage, so a thrown diagnostic is passed on as it is
        // and is not mistaken for a plain string.
        EXPECT_EQ("D", Utf8(ErrorException::GetCurrentExceptionLocalizableDiagnostic().GetMessageKey()));
    }
}

TEST(ErrorException, CurrentExceptionAsErrorException)
{
    try
    {
        throw std::runtime_error("boom");
    }
    catch (...)
    {
        ErrorException e = ErrorException::GetCurrentExceptionAsErrorException(ODBC_ERROR);
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        // The component given by the caller fills the gap, since a standard exception has none.
        EXPECT_EQ(ODBC_ERROR, e.GetComponentId());
        EXPECT_EQ("boom", Utf8(e.GetMessageKeyOrText()));
        EXPECT_EQ(-1, e.GetRowNumber());
    }
    try
    {
        throw InvalidArgumentException(SupportError(KD_ERR_INVALID_ARG));
    }
    catch (...)
    {
        ErrorException e = ErrorException::GetCurrentExceptionAsErrorException(ODBC_ERROR);
        // An ErrorException keeps its own component and the argument is ignored; otherwise a
        // support error would be looked up among the messages of ODBC_ERROR.
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_EQ("InvalidArgument", Utf8(e.GetMessageKeyOrText()));
    }
}

namespace
{
    // The throw macros record the function they stand in, so each sits in a small named function.
    // The trace test looks for this name, and renaming the function breaks it.
    void ThrowBadArgument()
    {
        KDTHROWARG();
    }

    // Takes the row as an argument to show that a raised exception carries run-time values, not
    // just constants.
    void RaiseOutOfRange(int in_row)
    {
        // The trace shows the arguments as they are written, including the name in_row, so
        // rewording this call means changing the expected trace line as well.
        KDRAISE(ErrorException, DIAG_22003, SUPPORT_ERROR, kadro_wstring("NumericValOutOfRange"), in_row, 3);
    }

    void ThrowBadNamedArgument()
    {
        // Passes the name of the offending argument, which becomes the first parameter of the
        // message.
        KDTHROWARGPARAM(kadro_wstring("in_size"));
    }

    // Its name is expected as the first message parameter, because this macro reports the
    // enclosing function.
    void ThrowBadOperation()
    {
        KDTHROWOPR();
    }
}

TEST(ThrowSites, ParameterConventions)
{
    try
    {
        ThrowBadArgument();
    }
    catch (InvalidArgumentException const& e)
    {
        EXPECT_EQ("InvalidArgument", Utf8(e.GetMessageKeyOrText()));
        // The message without a name has two parameters, starting with the file. Message texts
        // depend on this order, so the macros may not rearrange it.
        ASSERT_EQ(2u, e.GetMessageParams().size());
        EXPECT_NE(std::string::npos, Utf8(e.GetMessageParams()[0]).find("ErrorExceptionTest.cpp"));
    }
    try
    {
        ThrowBadNamedArgument();
    }
    catch (InvalidArgumentException const& e)
    {
        EXPECT_EQ("InvalidArgumentParam", Utf8(e.GetMessageKeyOrText()));
        // The argument's name comes first and brings the count to three.
        ASSERT_EQ(3u, e.GetMessageParams().size());
        EXPECT_EQ("in_size", Utf8(e.GetMessageParams()[0]));
    }
    try
    {
        ThrowBadOperation();
    }
    catch (InvalidOperationException const& e)
    {
        EXPECT_EQ("InvalidOperation", Utf8(e.GetMessageKeyOrText()));
        // Function, file and line, the same convention as in the builder's null key check.
        ASSERT_EQ(3u, e.GetMessageParams().size());
        EXPECT_EQ("ThrowBadOperation", Utf8(e.GetMessageParams()[0]));
    }
}

TEST(ThrowSites, ShorthandsBuildTheirParametersInOrder)
{
    // Narrow parameters are read in the application's encoding at the time they are added.
    KadroTest::ScopedValue<EncodingType> latin1(kadro_wstring::s_appCharEncoding, ENC_LATIN1);
    // The two string types are mixed on purpose, since the shorthands must accept both in any
    // position.
    kadro_wstring const a("a");
    std::string const b("b");
    // Keeps what a shorthand built beside the values it should have, so one loop can check them
    // all.
    struct Row
    {
        char const* m_name;
        LocalizableDiagnostic m_diagnostic;
        int m_component;
        // The parameters as UTF-8 logging texts, in order; an empty list means that no parameters
        // are expected.
        std::vector<std::string> m_expected;
    };
    // The rows are built while the latin1 setting is active. That matters for the byte E9, which
    // is one letter in latin1 and must come out as C3 A9 in UTF-8. The DIAG4 row also passes a
    // diagnostic as a parameter, and it must still be one when it is read back.
    Row const rows[] = {
        {"VEC1", LocalizableDiagnostic(1, a, KDN_LOCALIZABLE_STRING_VEC1(a)), 1, {"a"}},
        {"VEC2", LocalizableDiagnostic(1, a, KDN_LOCALIZABLE_STRING_VEC2(a, b)), 1, {"a", "b"}},
        {"VEC3",
         LocalizableDiagnostic(1, a, KDN_LOCALIZABLE_STRING_VEC3(b, KDN_NARROW_PARAM("caf\xE9"), KDN_LINE_PARAM(42))),
         1,
         {"b", "caf\xC3\xA9", "42"}},
        {"DIAG", KDN_LOCALIZABLE_DIAG(DAZ_ERROR, a), DAZ_ERROR, {}},
        {"DIAG1", KDN_LOCALIZABLE_DIAG1(SUPPORT_ERROR, a, b), SUPPORT_ERROR, {"b"}},
        {"DIAG2", KDN_LOCALIZABLE_DIAG2(ODBC_ERROR, a, b, a), ODBC_ERROR, {"b", "a"}},
        {"DIAG3", KDN_LOCALIZABLE_DIAG3(ODBC_ERROR, a, kadro_wstring("1"), b, a), ODBC_ERROR, {"1", "b", "a"}},
        {"DIAG4",
         KDN_LOCALIZABLE_DIAG4(DAZ_ERROR, a, kadro_wstring("1"), std::string("2"), KDN_NARROW_PARAM("3"),
                               KDN_LOCALIZABLE_DIAG1(DAZ_ERROR, kadro_wstring("Inner"), b)),
         DAZ_ERROR,
         {"1", "2", "3", "LocalizableDiagnostic(MessageKey=\"Inner\" ComponentID=2 Params=[b])"}},
        {"DIAG5",
         KDN_LOCALIZABLE_DIAG5(SUPPORT_ERROR, a, kadro_wstring("1"), kadro_wstring("2"), kadro_wstring("3"),
                               kadro_wstring("4"), kadro_wstring("5")),
         SUPPORT_ERROR,
         {"1", "2", "3", "4", "5"}},
    };
    for (Row const& row : rows)
    {
        // Names the shorthand in a failure report, because the checks in the loop share the same
        // source lines.
        SCOPED_TRACE(row.m_name);
        EXPECT_EQ(row.m_component, row.m_diagnostic.GetComponentID());
        EXPECT_EQ("a", Utf8(row.m_diagnostic.GetMessageKey()));
        std::vector<std::string> texts;
        for (LocalizableString const& parameter : row.m_diagnostic.GetMessageParameters())
            texts.push_back(Utf8(parameter.GetStringForLogging()));
        // Comparing whole lists catches a missing, extra or swapped parameter in one check.
        EXPECT_EQ(row.m_expected, texts);
    }
}

TEST(ThrowSites, NamedOperationTakesTheNameInTheApplicationsEncoding)
{
    // Restored at the end of the scope, so the changed encoding does not leak into other tests.
    KadroTest::ScopedValue<EncodingType> latin1(kadro_wstring::s_appCharEncoding, ENC_LATIN1);
    // The throw must stay exactly three lines below this one; a line added or removed in between
    // makes the last check fail.
    int const line = __LINE__ + 3;
    try
    {
        KDTHROWOPR_NAMED("Caf\xE9::Run");
    }
    catch (InvalidOperationException const& e)
    {
        ASSERT_EQ(3u, e.GetMessageParams().size());
        // The latin1 byte E9 arrives as the UTF-8 pair C3 A9, so the name was decoded with the
        // setting above and not copied byte by byte.
        EXPECT_EQ("Caf\xC3\xA9::Run", Utf8(e.GetMessageParams()[0]));
        EXPECT_NE(std::string::npos, Utf8(e.GetMessageParams()[1]).find("ErrorExceptionTest.cpp"));
        EXPECT_EQ(std::to_string(line), Utf8(e.GetMessageParams()[2]));
    }
}

TEST(ThrowSitesDeath, EveryThrowAnnouncesItselfOnTheTrace)
{
    char path[] = "/tmp/kadro_throw_trace_XXXXXX";
    // Creates the file and fills in its final name, so the child can be told where to write before
    // it starts.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string value = std::string("2f:") + path; // f: flushed after every line
    // Runs in a child process because it changes the environment and the trace switch. One throw
    // by each macro family and two direct TraceError calls fill the file, which is then searched
    // for the throw's source text, the stack trace, and the construction and destruction of the
    // exception. The row 7 shows that tracing does not disturb the raised value. The file is read
    // before the process ends, so lines still held in a buffer would be missing; the per-line
    // flush prevents that.
    EXPECT_EXIT(
        {
            // The child reads the switch afresh.
            setenv("TR4CE", value.c_str(), 1);
            kadro_trace_mode = KADRO_TRACE_UNREAD;
            try
            {
                ThrowBadArgument();
            }
            catch (ErrorException const& e)
            {
                Impl::TraceError("Handler", "handler.cpp", 77, e);
            }
            int raisedRow = 0;
            try
            {
                RaiseOutOfRange(7);
            }
            catch (ErrorException const& e)
            {
                raisedRow = static_cast<int>(e.GetRowNumber());
            }
            Impl::TraceError("Formatted", "fmt.cpp", 5, "value=%d", 42);
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            std::string trace = text.str();
            bool ok =
                (trace.find("ThrowBadArgument:") != std::string::npos) &&
                (trace.find("Throwing: ::Kadro::Support::InvalidArgumentException(") != std::string::npos) &&
                (trace.find("KD_ERR_INVALID_ARG") != std::string::npos) &&
                (trace.find("Current stack trace:") != std::string::npos) &&
                (trace.find("ErrorException::ctor") != std::string::npos) &&
                (trace.find("ErrorException::dtor") != std::string::npos) &&
                (trace.find("Handler:77\tException: Unformatted ErrorException: {Message=") != std::string::npos) &&
                (trace.find("Formatted:5\tvalue=42") != std::string::npos) &&
                (trace.find("RaiseOutOfRange:") != std::string::npos) &&
                (trace.find("Throwing: ErrorException(DIAG_22003, SUPPORT_ERROR, "
                            "kadro_wstring(\"NumericValOutOfRange\"), in_row, 3)") != std::string::npos) &&
                (7 == raisedRow);
            std::fputs(trace.c_str(), stderr);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The name was reserved by the parent, and the child leaves through exit, so the cleanup falls
    // to the parent.
    std::remove(path);
}
