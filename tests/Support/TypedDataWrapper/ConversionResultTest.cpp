/*
 * Checks how the outcome of a data conversion turns into a diagnostic. The first tests take result
 * objects and compare their key, state and specifiers with fixed tables, for the shared objects as
 * well as for owned copies. The last test calls Check with a listener that stores each post as
 * plain strings, so that the kind, SQLSTATE, component, key and parameters can be compared
 * afterwards. Check either posts to that listener or throws, depending on the state and on its
 * last argument, and both paths are driven here.
 */
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "KadroText.h"

#include "TDWTestHelpers.h"

#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    using KadroTest::Utf8;
}

// The state-to-diagnostic table, one row per state.
TEST(ConversionResultTable, StatesToSqlStates)
{
    struct Row
    {
        ConversionState state;
        const char* sqlState; // nullptr: no diagnostic state of its own
    } rows[] = {
        {CONV_LOGIC_ERROR, "HY000"},
        {CONV_INVALID_DATETIME_FORMAT, "22007"},
        {CONV_INVALID_DATETIME_VALUE, "22007"},
        {CONV_DATETIME_FIELD_OVERFLOW, "22008"},
        {CONV_INVALID_DATA, "HY000"},
        {CONV_NUMERIC_OUT_OF_RANGE, "22003"},
        {CONV_INVALID_MULTI_FIELD_INTERVAL, "07006"},
        {CONV_STRING_TRUNCATION, "01004"},
        {CONV_STRING_TRUNCATION_ERR, "22001"},
        {CONV_FRACTIONAL_TRUNCATION, "01S07"},
        {CONV_INTERVAL_FIELD_OVERFLOW, "22015"},
        {CONV_INVALID_CHAR_VAL_FOR_CAST, "22018"},
        {CONV_OUT_OF_MEMORY, "HY013"},
        {CONV_INDICATOR_VAR_NOT_SUPPLIED, "22002"},
        {CONV_RETRIEVAL_ERROR, nullptr},
        {CONV_CUSTOM_STATE, nullptr},
        {CONV_CUSTOM_CHECK, nullptr},
    };
    // The state is streamed into each expectation because the rows share one assertion, and its
    // number is what identifies the failing row.
    for (const Row& row : rows)
    {
        DiagState state = ConversionResult::GetDiagState(row.state);
        // A state without a diagnostic of its own must map to DIAG_INVALID. The continue keeps
        // such a row away from the text comparison below, which needs a real SQLSTATE to compare
        // with.
        if (nullptr == row.sqlState)
        {
            EXPECT_EQ(DIAG_INVALID, state) << row.state;
            continue;
        }
        // EXPECT_STREQ compares the characters. EXPECT_EQ on two const char pointers would compare
        // addresses.
        EXPECT_STREQ(row.sqlState, SQLState::GetSQLStateText(state)) << row.state;
    }
}

// Every shared result: key, component, state and specifiers; the makers hand out the same object.
TEST(ConversionResultTable, SharedResults)
{
    // Expected content of one shared result. A new maker needs a row here, and a maker that takes
    // a specifier needs one row per accepted specifier value.
    struct Row
    {
        const ConversionResult* result;
        const char* key;
        bool preformatted;
        int component;
        ConversionState state;
        // Both specifiers are held as plain numbers. The rows fix the numbering: for overflow 0 is
        // too large, 1 is too small and 2 is invalid; for fractions 0 is rounded up, 1 is rounded
        // down and 2 is invalid. A result to which a specifier does not apply carries 2, so
        // StrRightTrunc expects 2 and 2.
        int overflow;
        int fraction;
    } rows[] = {
        {ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW(), "DatetimeFieldOverflow", false, 3,
         CONV_DATETIME_FIELD_OVERFLOW, 2, 2},
        {ConversionResult::MAKE_STRING_TRUNCATION(), "StrRightTrunc", false, 3, CONV_STRING_TRUNCATION, 2, 2},
        {ConversionResult::MAKE_STRING_TRUNCATION_ERR(), "StrRightTruncErr", false, 3, CONV_STRING_TRUNCATION_ERR, 2,
         2},
        {ConversionResult::MAKE_INVALID_LEADING_PRECISION(), "InvalidLeadingPrecision", false, 3,
         CONV_INTERVAL_FIELD_OVERFLOW, 2, 2},
        {ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION(), "InvalidFractionalPrecision", false, 3,
         CONV_INTERVAL_FIELD_OVERFLOW, 2, 2},
        {ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST(), "InvalidCharValForCast", false, 3,
         CONV_INVALID_CHAR_VAL_FOR_CAST, 2, 2},
        {ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED(), "NullIndPtrNotSupplied", true, 1,
         CONV_INDICATOR_VAR_NOT_SUPPLIED, 2, 2},
        {ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID), "NumericValOutOfRange", false, 3,
         CONV_NUMERIC_OUT_OF_RANGE, 2, 2},
        {ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL), "NumericValOutOfRange", false, 3,
         CONV_NUMERIC_OUT_OF_RANGE, 1, 2},
        {ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE), "NumericValOutOfRange", false, 3,
         CONV_NUMERIC_OUT_OF_RANGE, 0, 2},
        {ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_UP), "FractionalTrunc", false, 3,
         CONV_FRACTIONAL_TRUNCATION, 2, 0},
        {ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN), "FractionalTrunc", false, 3,
         CONV_FRACTIONAL_TRUNCATION, 2, 1},
        {ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_INVALID), "FractionalTrunc", false, 3,
         CONV_FRACTIONAL_TRUNCATION, 2, 2},
        {ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE), "IntervalFieldOverflow", false, 3,
         CONV_INTERVAL_FIELD_OVERFLOW, 0, 2},
        {ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_SMALL), "IntervalFieldOverflow", false, 3,
         CONV_INTERVAL_FIELD_OVERFLOW, 1, 2},
        {ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID), "IntervalFieldOverflow", false, 3,
         CONV_INTERVAL_FIELD_OVERFLOW, 2, 2},
    };
    for (const Row& row : rows)
    {
        // Several rows share a key, for example the three NumericValOutOfRange rows, so the trace
        // narrows a failure to a group and the printed specifier values tell the row.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.key, Utf8(row.result->GetMessageKey()));
        EXPECT_EQ(row.preformatted, row.result->IsPreformatted());
        EXPECT_EQ(row.component, row.result->GetComponentId());
        EXPECT_EQ(row.state, row.result->GetConversionState());
        EXPECT_EQ(row.overflow, row.result->GetOverflowSpecifier());
        EXPECT_EQ(row.fraction, row.result->GetFractionalSpecifier());
        // None of the shared results carries an SQLSTATE of its own; their diagnostic comes from
        // the conversion state alone.
        EXPECT_FALSE(row.result->GetCustomState().IsSet());
    }
    // These compare pointers, so they hold only if both calls return the same object, not merely
    // an equal one.
    EXPECT_EQ(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN),
              ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN));
    EXPECT_EQ(ConversionResult::MAKE_STRING_TRUNCATION(), ConversionResult::MAKE_STRING_TRUNCATION());
    // Leading precision and interval overflow share 22015 with different keys.
    EXPECT_EQ(ConversionResult::GetDiagState(ConversionResult::MAKE_INVALID_LEADING_PRECISION()->GetConversionState()),
              ConversionResult::GetDiagState(
                  ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE)->GetConversionState()));
}

// Covers the functions that hand out separate objects, the rejection of specifiers outside the
// enumeration, and the copy rules for results with a custom state or a custom check.
TEST(ConversionResultTable, OwnedCopiesAndBadSpecifiers)
{
    // The caller owns this object through the AutoPtr. The next check compares addresses, proving
    // that the copy is distinct from the shared result, while the specifier must still have come
    // across.
    AutoPtr<ConversionResult> copy = ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
    EXPECT_NE(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL), copy.Get());
    EXPECT_EQ(CONV_OVERFLOW_TOO_SMALL, copy->GetOverflowSpecifier());
    EXPECT_EQ("InvalidMultiFieldIntervalConversion",
              Utf8(ConversionResult::INVALID_MULTI_FIELD_INTERVAL_CONVERSION()->GetMessageKey()));
    EXPECT_EQ(CONV_INVALID_MULTI_FIELD_INTERVAL,
              ConversionResult::INVALID_MULTI_FIELD_INTERVAL_CONVERSION()->GetConversionState());
    EXPECT_EQ(CONV_INVALID_CHAR_VAL_FOR_CAST, ConversionResult::INVALID_CHAR_VAL_FOR_CAST()->GetConversionState());
    EXPECT_EQ(
        CONV_FRACTIONAL_ROUNDED_UP,
        ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(CONV_FRACTIONAL_ROUNDED_UP)->GetFractionalSpecifier());
    EXPECT_EQ(CONV_INTERVAL_FIELD_OVERFLOW,
              ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE)->GetConversionState());
    EXPECT_EQ(CONV_DATETIME_FIELD_OVERFLOW,
              ConversionResult::DATETIME_FIELD_OVERFLOW_CONV_RESULT()->GetConversionState());
    EXPECT_EQ(CONV_STRING_TRUNCATION, ConversionResult::STRING_TRUNCATION_CONV_RESULT()->GetConversionState());
    EXPECT_EQ(CONV_INTERVAL_FIELD_OVERFLOW,
              ConversionResult::INVALID_LEADING_PRECISION_CONV_RESULT()->GetConversionState());

    // Written out instead of using EXPECT_TDW_ERROR because the parameters are checked too. The
    // accepted values are 0 to 2, so 3 is the first one above the range. FAIL returns from the
    // test without throwing, so the handler below cannot swallow it.
    try
    {
        ConversionResult::MAKE_FRACTIONAL_TRUNCATION(static_cast<TypeConversionFractionalTruncationSpecifier>(3));
        FAIL();
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("InvalidArgumentParam", TdwTest::KeyOf(e));
        EXPECT_EQ("in_fractionalTruncationInfo", TdwTest::Param(e, 0));
        EXPECT_EQ("TypedDataWrapper/TypedDataWrapperDefns", TdwTest::Param(e, 1));
    }
    // The values -1 and 7 lie on either side of the range 0 to 2, so a check of the upper limit
    // alone would not pass. The two calls also cover both a shared maker and an owning one.
    EXPECT_TDW_ERROR(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(static_cast<TypeConversionOverflowSpecifier>(-1)),
                     KD_ERR_INVALID_ARG_PARAM);
    EXPECT_TDW_ERROR(
        ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(static_cast<TypeConversionOverflowSpecifier>(7)),
        KD_ERR_INVALID_ARG_PARAM);

    // Giving an SQLState instead of a conversion state makes the result CONV_CUSTOM_STATE by
    // itself, and Clone has to carry that SQLSTATE along.
    ConversionResult custom(kadro_wstring("Custom"), false, 3, SQLState("HY123"));
    EXPECT_EQ(CONV_CUSTOM_STATE, custom.GetConversionState());
    EXPECT_STREQ("HY123", custom.Clone()->GetCustomState().c_str());

    // Plain copying of a CONV_CUSTOM_CHECK result ends the process, while the constructor with the
    // AllowCustomCheck tag permits it. EXPECT_DEATH runs its statement in a child process, so the
    // test goes on and can still use the object for the permitted copy.
    ConversionResult check(kadro_wstring("Check"), false, 3, CONV_CUSTOM_CHECK);
    EXPECT_DEATH(ConversionResult sliced(check), "Slicing a ConversionResult using CONV_CUSTOM_CHECK");
    ConversionResult allowed(check, ConversionResult::AllowCustomCheck());
    EXPECT_EQ(CONV_CUSTOM_CHECK, allowed.GetConversionState());
}

#include "Support/ForwardingWarningListener.h"

namespace
{
    // Records what a check posts.
    class RecordingListener : public ForwardingWarningListener
    {
    public:
        // One recorded post, with its texts copied into strings so that it stays readable after
        // the forwarded post is gone.
        struct Post
        {
            std::string kind; // "error", "warning", "preformatted-error", "preformatted-warning"
            std::string sqlState;
            int component = 0;
            std::string keyOrText;
            std::vector<std::string> parameters;
        };
        std::vector<Post> m_posts;

        std::string const& GetLocale() const override { return m_locale; }
        std::string m_locale = "en-US";
        void SetLocale(const std::string&) override {}

    protected:
        // Flattens a post into one record. An SQLSTATE carried by the post itself wins; otherwise
        // the text is looked up from its diagnostic state. The form then decides the kind and
        // whether parameters are recorded.
        void Forward(WarningPost const& in_post) override
        {
            char const* state =
                in_post.HasSQLState() ? in_post.GetSQLState().c_str() : SQLState::GetSQLStateText(in_post.GetState());
            bool const error = in_post.IsError();
            switch (in_post.GetForm())
            {
            case WarningPost::FORM_KEYED:
                Add(error ? "error" : "warning", state, in_post.GetComponentOrNativeCode(), in_post.GetKeyOrText(),
                    in_post.GetParameters());
                return;
            case WarningPost::FORM_PREFORMATTED:
                // Preformatted posts pass no parameter list, so their record has an empty one. The
                // number stored as the component is whatever the post holds as component or native
                // code.
                Add(error ? "preformatted-error" : "preformatted-warning", state, in_post.GetComponentOrNativeCode(),
                    in_post.GetKeyOrText(), nullptr);
                return;
            case WarningPost::FORM_EXCEPTION:
                Add("exception", "", 0, kadro_wstring(""), nullptr);
                return;
            }
        }

    private:
        void Add(const char* in_kind, const char* in_state, int in_component, const kadro_wstring& in_key,
                 const std::vector<kadro_wstring>* in_parameters)
        {
            Post post;
            post.kind = in_kind;
            post.sqlState = in_state;
            post.component = in_component;
            post.keyOrText = Utf8(in_key);
            // A missing list and an empty list leave the same record, so a test cannot tell them
            // apart through this listener.
            if (nullptr != in_parameters)
            {
                for (const kadro_wstring& p : *in_parameters)
                {
                    post.parameters.push_back(Utf8(p));
                }
            }
            m_posts.push_back(post);
        }
    };
}

// In the Check calls below the last argument chooses between posting an error (false) and throwing
// it (true). The return value is true for a posted error and false for a warning.
TEST(ConversionResultCheck, PostsAndThrows)
{
    RecordingListener listener;
    EXPECT_TRUE(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE)->Check(listener, 3, 0, false));
    // The fatal ASSERT stops the test before an empty vector is indexed.
    ASSERT_EQ(1u, listener.m_posts.size());
    EXPECT_EQ("error", listener.m_posts[0].kind);
    EXPECT_EQ("22003", listener.m_posts[0].sqlState);
    EXPECT_EQ(3, listener.m_posts[0].component);
    EXPECT_EQ("NumericValOutOfRange", listener.m_posts[0].keyOrText);
    // The two numbers given to Check become the parameters, and 0 is written as "Unknown", so 3
    // and 0 give "3" and "Unknown". The outer parentheses keep the macro from splitting the braced
    // list at its comma.
    EXPECT_EQ((std::vector<std::string>{"3", "Unknown"}), listener.m_posts[0].parameters);

    // Warnings are posted even when errors are thrown.
    listener.m_posts.clear();
    EXPECT_FALSE(ConversionResult::MAKE_STRING_TRUNCATION()->Check(listener, 1, 2, true));
    ASSERT_EQ(1u, listener.m_posts.size());
    EXPECT_EQ("warning", listener.m_posts[0].kind);
    EXPECT_EQ("01004", listener.m_posts[0].sqlState);
    EXPECT_FALSE(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_UP)->Check(listener, 1, 2, true));
    // The list was not cleared after the previous call, so this second warning is at index 1.
    EXPECT_EQ("01S07", listener.m_posts[1].sqlState);

    try
    {
        ConversionResult::MAKE_STRING_TRUNCATION_ERR()->Check(listener, 1, 2, true);
        FAIL();
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ(DIAG_STR_RIGHT_TRUNC_ERR, e.GetStateKey());
        EXPECT_EQ("StrRightTruncErr", TdwTest::KeyOf(e));
    }
    try
    {
        // The zero is now the first number, so "Unknown" moves to the first parameter and "9" is
        // the second. The thrown error carries the same two parameters as a posted one would.
        ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL)->Check(listener, 0, 9, true);
        FAIL();
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ(DIAG_22003, e.GetStateKey());
        EXPECT_EQ("Unknown", TdwTest::Param(e, 0));
        EXPECT_EQ("9", TdwTest::Param(e, 1));
    }

    listener.m_posts.clear();
    EXPECT_TRUE(ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED()->Check(listener, 1, 1, false));
    ASSERT_EQ(1u, listener.m_posts.size());
    EXPECT_EQ("preformatted-error", listener.m_posts[0].kind);
    EXPECT_EQ("22002", listener.m_posts[0].sqlState);
    // A preformatted result is posted with -1 here, although the shared object itself reports
    // component 1.
    EXPECT_EQ(-1, listener.m_posts[0].component);
    EXPECT_EQ("NullIndPtrNotSupplied", listener.m_posts[0].keyOrText);

    listener.m_posts.clear();
    ConversionResult custom(kadro_wstring("SomeKey"), false, 2, SQLState("HY123"));
    EXPECT_TRUE(custom.Check(listener, 1, 1, false));
    EXPECT_EQ("HY123", listener.m_posts[0].sqlState);
    EXPECT_EQ("SomeKey", listener.m_posts[0].keyOrText);
    // Uses the key of the numeric range result with a custom SQLSTATE. The post must keep "22ABC"
    // and still carry both numbers as parameters. It is at index 1 because the SomeKey post is
    // still in the list.
    ConversionResult customRange(kadro_wstring("NumericValOutOfRange"), false, 3, SQLState("22ABC"));
    EXPECT_TRUE(customRange.Check(listener, 4, 5, false));
    EXPECT_EQ("22ABC", listener.m_posts[1].sqlState);
    EXPECT_EQ((std::vector<std::string>{"4", "5"}), listener.m_posts[1].parameters);

    // A retrieval error has no diagnostic state to post, so Check throws even though its last
    // argument is false.
    ConversionResult retrieval(kadro_wstring("Retrieval"), false, 3, CONV_RETRIEVAL_ERROR);
    EXPECT_TDW_ERROR(retrieval.Check(listener, 1, 1, false), KD_ERR_DATA_CONV_ALG_ERROR);

    // Every error state posts its own SQLSTATE.
    const ConversionState errors[] = {CONV_LOGIC_ERROR,
                                      CONV_INVALID_DATETIME_FORMAT,
                                      CONV_INVALID_DATETIME_VALUE,
                                      CONV_DATETIME_FIELD_OVERFLOW,
                                      CONV_INVALID_DATA,
                                      CONV_INVALID_MULTI_FIELD_INTERVAL,
                                      CONV_STRING_TRUNCATION_ERR,
                                      CONV_INTERVAL_FIELD_OVERFLOW,
                                      CONV_INVALID_CHAR_VAL_FOR_CAST,
                                      CONV_OUT_OF_MEMORY,
                                      CONV_INDICATOR_VAR_NOT_SUPPLIED};
    // The numeric range state is not in this list because its post is checked at the start of the
    // test.
    for (ConversionState state : errors)
    {
        listener.m_posts.clear();
        // Built directly with the preformatted flag off. That is why the indicator state is
        // expected as "error" here but as "preformatted-error" above: the form follows the flag,
        // not the state.
        ConversionResult result(kadro_wstring("Key"), false, 3, state);
        EXPECT_TRUE(result.Check(listener, 1, 1, false));
        ASSERT_EQ(1u, listener.m_posts.size());
        EXPECT_EQ("error", listener.m_posts[0].kind);
        EXPECT_STREQ(SQLState::GetSQLStateText(ConversionResult::GetDiagState(state)),
                     listener.m_posts[0].sqlState.c_str());
    }
}
