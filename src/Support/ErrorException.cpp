/*
 * Carries one error, with its state, native code, message and row and column, and turns an
 * exception in flight into text, a diagnostic or an ErrorException. The message is either given
 * ready at construction or stays null until LoadMessage resolves m_diagnostic against a message
 * source; a non-null m_messageText is the mark of a resolved message, and the getters branch on
 * it. The GetCurrentException functions find the type by rethrowing, so they have to be called
 * while an exception is being handled. The functions in Impl write to the trace, and the one
 * taking an exception masks its text first.
 */
#include "Support/ErrorException.h"

#include "Support/IMessageSource.h"
#include "Support/KadroAssert.h"
#include "Support/LocalizableDiagnosticBuilder.h"
#include "Support/NumberConverter.h"
#include "Support/ServerMessageLog.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <exception>
#include <new>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // The message goes through "%s", so a percent sign in it is not read as a conversion.
            // __FILE__ and __LINE__ expand here, so it is in_function that tells the callers apart
            // in the trace.
            void TraceLifetime(char const* in_function, char const* in_message)
            {
                if (kadro_trace_mode)
                {
                    kadro_trace(2, in_function, __FILE__, __LINE__, "%s", in_message);
                }
            }

            // Backslash before every double quote, the whole between double quotes.
            kadro_wstring QuoteText(kadro_wstring const& in_text)
            {
                // Replace works in place, hence the copy. The text say "hi" comes out as "say
                // \"hi\"", so in ToString a quote inside a value can be told from the one that
                // closes it.
                kadro_wstring body(in_text);
                body.Replace(kadro_wstring("\""), kadro_wstring("\\\""));
                kadro_wstring result("\"");
                result += body;
                result += kadro_wstring("\"");
                return result;
            }

            // Serves what() and thrown character pointers, which come without a length; -3 stands
            // where the std::string overload passes its byte count.
            kadro_wstring DecodeNarrow(char const* in_text)
            {
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text), -3,
                                     kadro_wstring::s_appCharEncoding);
            }

            // The byte count comes from size() and is narrowed to int, which bounds the length of
            // text that can be passed.
            kadro_wstring DecodeNarrow(std::string const& in_text)
            {
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                     static_cast<int>(in_text.size()), kadro_wstring::s_appCharEncoding);
            }
        }

        // Takes finished text. The unnamed bool is not read: it only selects this overload, whose
        // other parameters have the same types as those of the constructor taking a component and
        // a key. Because m_messageText is set here, the getters return it without asking a message
        // source; a null in_text would count as unresolved.
        ErrorException::ErrorException(bool, DiagState in_diagState, int in_nativeErrorCode,
                                       kadro_wstring const& in_text, long long in_rowNumber, int in_columnNumber) :
            m_diagState(in_diagState),
            m_customState(), m_nativeErrorCode(in_nativeErrorCode), m_messageText(in_text),
            m_diagnostic(in_text, in_nativeErrorCode), m_rowNumber(in_rowNumber), m_columnNumber(in_columnNumber)
        {
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        // Finished text with a caller-supplied state. DIAG_GENERAL_ERROR fills m_diagState, but
        // GetSQLState falls back on it only if in_state is not set.
        ErrorException::ErrorException(bool, SQLState const& in_state, int in_nativeErrorCode,
                                       kadro_wstring const& in_text, long long in_rowNumber, int in_columnNumber) :
            m_diagState(DIAG_GENERAL_ERROR),
            m_customState(in_state), m_nativeErrorCode(in_nativeErrorCode), m_messageText(in_text),
            m_diagnostic(in_text, in_nativeErrorCode), m_rowNumber(in_rowNumber), m_columnNumber(in_columnNumber)
        {
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        // Stores just the key. m_messageText keeps its default value, which the getters rely on
        // being null, and the native code stays 0 until LoadMessage fetches both.
        ErrorException::ErrorException(DiagState in_diagState, int in_componentId, kadro_wstring const& in_key,
                                       long long in_rowNumber, int in_columnNumber) :
            m_diagState(in_diagState),
            m_customState(), m_nativeErrorCode(0),
            m_diagnostic(in_componentId, in_key, std::vector<LocalizableString>()), m_rowNumber(in_rowNumber),
            m_columnNumber(in_columnNumber)
        {
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        // As above, with values for the message. They go into m_diagnostic; m_messageParams starts
        // empty and is filled from there when GetMessageParams is first called.
        ErrorException::ErrorException(DiagState in_diagState, int in_componentId, kadro_wstring const& in_key,
                                       std::vector<kadro_wstring> const& in_parameters, long long in_rowNumber,
                                       int in_columnNumber) :
            m_diagState(in_diagState),
            m_customState(), m_nativeErrorCode(0), m_diagnostic(in_componentId, in_key, in_parameters),
            m_rowNumber(in_rowNumber), m_columnNumber(in_columnNumber)
        {
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        // A key with a caller-supplied state, which GetSQLState prefers to the general one stored
        // beside it.
        ErrorException::ErrorException(SQLState const& in_state, int in_componentId, kadro_wstring const& in_key,
                                       long long in_rowNumber, int in_columnNumber) :
            m_diagState(DIAG_GENERAL_ERROR),
            m_customState(in_state), m_nativeErrorCode(0),
            m_diagnostic(in_componentId, in_key, std::vector<LocalizableString>()), m_rowNumber(in_rowNumber),
            m_columnNumber(in_columnNumber)
        {
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        ErrorException::ErrorException(SQLState const& in_state, int in_componentId, kadro_wstring const& in_key,
                                       std::vector<kadro_wstring> const& in_parameters, long long in_rowNumber,
                                       int in_columnNumber) :
            m_diagState(DIAG_GENERAL_ERROR),
            m_customState(in_state), m_nativeErrorCode(0), m_diagnostic(in_componentId, in_key, in_parameters),
            m_rowNumber(in_rowNumber), m_columnNumber(in_columnNumber)
        {
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        // Takes over a diagnostic built elsewhere, which may or may not have its final text yet.
        ErrorException::ErrorException(DiagState in_diagState, LocalizableDiagnostic const& in_diagnostic,
                                       long long in_rowNumber, int in_columnNumber) :
            m_diagState(in_diagState),
            m_customState(), m_nativeErrorCode(0), m_diagnostic(in_diagnostic), m_rowNumber(in_rowNumber),
            m_columnNumber(in_columnNumber)
        {
            // A preformatted diagnostic has its text and native code already, so both are copied
            // and no source is needed later. Otherwise m_messageText stays null and the first
            // getter call loads it.
            if (in_diagnostic.IsPreFormatted())
            {
                m_nativeErrorCode = in_diagnostic.GetNativeErrorCode();
                m_messageText = in_diagnostic.GetStringForLogging();
            }
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        // Written out so that copies appear in the trace too. A field added to the class must also
        // be added to this list, or copies will silently get its default value. The cached
        // parameters and any resolved text travel with the copy.
        ErrorException::ErrorException(ErrorException const& in_other) :
            m_diagState(in_other.m_diagState), m_customState(in_other.m_customState),
            m_nativeErrorCode(in_other.m_nativeErrorCode), m_messageText(in_other.m_messageText),
            m_messageParams(in_other.m_messageParams), m_diagnostic(in_other.m_diagnostic),
            m_rowNumber(in_other.m_rowNumber), m_columnNumber(in_other.m_columnNumber)
        {
            TraceLifetime("ErrorException", "ErrorException::ctor");
        }

        // Matches the trace line of each constructor, so lifetimes can be paired up in the trace.
        ErrorException::~ErrorException()
        {
            TraceLifetime("~ErrorException", "ErrorException::dtor");
        }

        // A custom state wins over the enumerated one, which is converted only when no custom
        // state is set.
        SQLState ErrorException::GetSQLState() const
        {
            return m_customState.IsSet() ? m_customState : SQLState(m_diagState);
        }

        // The answer changes over the object's life: the key while the message is unresolved, the
        // text after LoadMessage has run.
        kadro_wstring ErrorException::GetMessageKeyOrText() const
        {
            return m_messageText.IsNull() ? m_diagnostic.GetMessageKey() : m_messageText;
        }

        // The returned reference is the caller's own out_text, not a member, so it does not depend
        // on the lifetime of the exception.
        kadro_wstring& ErrorException::GetMessageKeyOrText(kadro_wstring& out_text) const
        {
            out_text = GetMessageKeyOrText();
            return out_text;
        }

        // Builds the logging form of the parameters at the first call and keeps it, so later calls
        // return the same vector. The cache is filled inside a const method and without a lock, so
        // threads sharing one object must not race for the first call. The reference is valid as
        // long as the exception lives.
        std::vector<kadro_wstring> const& ErrorException::GetMessageParams() const
        {
            std::vector<LocalizableString> const& parameters = m_diagnostic.GetMessageParameters();
            if (!parameters.empty() && m_messageParams.empty())
            {
                m_messageParams.reserve(parameters.size());
                for (LocalizableString const& parameter : parameters)
                {
                    m_messageParams.push_back(parameter.GetStringForLogging());
                }
            }
            return m_messageParams;
        }

        // -1 means that the row is unknown. Without in_override the first known value stays: after
        // row 7 has been set, a call with 12 and false leaves 7, while 12 and true gives 12. An
        // outer handler can thus add a position without losing a more exact one from further in.
        void ErrorException::SetRowNumber(long long in_rowNumber, bool in_override)
        {
            if ((-1 == m_rowNumber) || in_override)
            {
                m_rowNumber = in_rowNumber;
            }
        }

        // Follows the rule for rows, but is decided separately, so a known row does not stop an
        // unknown column from being filled in.
        void ErrorException::SetColumnNumber(int in_columnNumber, bool in_override)
        {
            if ((-1 == m_columnNumber) || in_override)
            {
                m_columnNumber = in_columnNumber;
            }
        }

        // Resolves the message without looking at whether this was done before; GetMessageText and
        // GetNativeErrorCode make that check. A direct call therefore replaces existing text.
        void ErrorException::LoadMessage(IMessageSource* in_source, std::string const& in_locale)
        {
            if (nullptr == in_source)
            {
                // This text is not null, so it counts as resolved: a later getter call with a
                // valid source returns it and does not load again.
                m_messageText = kadro_wstring("Cannot create a message with a NULL message source");
                m_nativeErrorCode = -1;
                return;
            }
            int nativeErrorCode = 0;
            // Text and code are collected in locals first, so if the lookup throws, the exception
            // keeps its former message and code.
            kadro_wstring text = m_diagnostic.GetLocalizedString(*in_source, in_locale, nativeErrorCode);
            m_messageText = text;
            m_nativeErrorCode = nativeErrorCode;
        }

        // Loads at the first call only. The locale of that call sticks: asking again with another
        // locale returns the text already stored.
        kadro_wstring ErrorException::GetMessageText(IMessageSource* in_source, std::string const& in_locale)
        {
            if (m_messageText.IsNull())
            {
                LoadMessage(in_source, in_locale);
            }
            return m_messageText;
        }

        // Borrows the raw pointer for the length of the call; ownership stays with in_source.
        kadro_wstring ErrorException::GetMessageText(SharedPtr<IMessageSource> const& in_source,
                                                     std::string const& in_locale)
        {
            return GetMessageText(in_source.Get(), in_locale);
        }

        // Has to resolve the message first, because for a keyed error the native code comes out of
        // the same lookup as the text and is 0 before it.
        int ErrorException::GetNativeErrorCode(IMessageSource* in_source, std::string const& in_locale)
        {
            if (m_messageText.IsNull())
            {
                LoadMessage(in_source, in_locale);
            }
            return m_nativeErrorCode;
        }

        // Needs no message source and changes nothing, so it suits tracing. An unresolved error is
        // shown by its parts, for instance ComponentID=5 RowNumber=UNKNOWN ColumnNumber=3 for
        // component 5, row -1 and column 3.
        kadro_wstring ErrorException::ToString() const
        {
            if (!m_messageText.IsNull())
            {
                return m_messageText;
            }
            kadro_wstring result("Unformatted ErrorException: {Message=");
            result += QuoteText(m_diagnostic.GetStringForLogging());
            result += kadro_wstring(" ComponentID=");
            result += NumberConverter::ConvertInt32ToWString(m_diagnostic.GetComponentID());
            result += kadro_wstring(" RowNumber=");
            result += (-1 == m_rowNumber) ? kadro_wstring("UNKNOWN")
                                          : NumberConverter::ConvertIntNativeToWString(m_rowNumber);
            result += kadro_wstring(" ColumnNumber=");
            result += (-1 == m_columnNumber) ? kadro_wstring("UNKNOWN")
                                             : NumberConverter::ConvertInt32ToWString(m_columnNumber);
            // DiagState is printed in either case. For errors built from an SQLState it is just
            // the general value, so the custom state is the one to read.
            if (m_customState.IsSet())
            {
                result += kadro_wstring(" CustomState=");
                result += QuoteText(kadro_wstring(m_customState.c_str()));
            }
            result += kadro_wstring(" DiagState=");
            result += NumberConverter::ConvertInt32ToWString(m_diagState);
            result += kadro_wstring("}");
            return result;
        }

        // Gets the exception by rethrowing it and letting the catch clauses sort out the type.
        // With a source the message is localized where the type allows it; with a null source the
        // logging form is returned.
        kadro_wstring ErrorException::GetCurrentExceptionMessage(IMessageSource* in_source,
                                                                 std::string const& in_locale)
        {
            try
            {
                // A bare throw with no exception being handled calls std::terminate, which no
                // clause below can stop.
                throw;
            }
            catch (ErrorException& e)
            {
                // Caught by non-const reference because GetMessageText stores what it loads, and
                // the rethrown object is the original one. The null source is dealt with here:
                // passing it on would store LoadMessage's complaint in the exception as its
                // message.
                if (nullptr == in_source)
                {
                    return e.ToString();
                }
                return e.GetMessageText(in_source, in_locale);
            }
            catch (std::exception const& e)
            {
                return DecodeNarrow(e.what());
            }
            catch (std::string const& e)
            {
                return DecodeNarrow(e);
            }
            catch (std::wstring const& e)
            {
                return kadro_wstring(e);
            }
            catch (kadro_wstring const& e)
            {
                return e;
            }
            catch (LocalizableString const& e)
            {
                // The source is dereferenced below, so null has to branch off first.
                if (nullptr == in_source)
                {
                    return e.GetStringForLogging();
                }
                return e.GetLocalizedString(*in_source, in_locale);
            }
            catch (char const* e)
            {
                return DecodeNarrow(e);
            }
            catch (wchar_t const* e)
            {
                return kadro_wstring(e);
            }
            catch (...)
            {
                return kadro_wstring("Unknown exception.");
            }
        }

        // The form for callers without a source or locale; an unresolved ErrorException comes out
        // as its ToString text.
        kadro_wstring ErrorException::GetCurrentExceptionMessage()
        {
            return GetCurrentExceptionMessage(nullptr, std::string());
        }

        // Like GetCurrentExceptionMessage, but keeps key and parameters where the exception has
        // them, so the result can still be localized later. Types that carry plain text become a
        // diagnostic with that text and native code 0.
        LocalizableDiagnostic ErrorException::GetCurrentExceptionLocalizableDiagnostic()
        {
            try
            {
                throw;
            }
            catch (ErrorException const& e)
            {
                // Copies the diagnostic alone; row, column, state and text resolved by LoadMessage
                // stay behind.
                return e.m_diagnostic;
            }
            catch (std::exception const&)
            {
                // The nested call rethrows once more, which works because the exception is still
                // being handled inside this clause. The same holds for the text clauses that
                // follow.
                return LocalizableDiagnostic(GetCurrentExceptionMessage(), 0);
            }
            catch (std::string const&)
            {
                return LocalizableDiagnostic(GetCurrentExceptionMessage(), 0);
            }
            catch (std::wstring const&)
            {
                return LocalizableDiagnostic(GetCurrentExceptionMessage(), 0);
            }
            catch (kadro_wstring const&)
            {
                return LocalizableDiagnostic(GetCurrentExceptionMessage(), 0);
            }
            catch (char const*)
            {
                return LocalizableDiagnostic(GetCurrentExceptionMessage(), 0);
            }
            catch (wchar_t const*)
            {
                return LocalizableDiagnostic(GetCurrentExceptionMessage(), 0);
            }
            catch (LocalizableDiagnostic const& e)
            {
                return e;
            }
            catch (LocalizableString const& e)
            {
                // The string is passed on as a parameter in its LocalizableString form, not as
                // logging text, so its translation can wait until the message is resolved.
                return LocalizableDiagnosticBuilder(SUPPORT_ERROR, kadro_wstring("WrapperMessage"), 3)
                    .AddParameter(e)
                    .Build(false);
            }
            catch (...)
            {
                return LocalizableDiagnostic(kadro_wstring("Unknown exception."), 0);
            }
        }

        // Gives callers one type to work with, whatever was thrown. in_componentId is used for
        // foreign exceptions only; an ErrorException keeps its own component, and returning by
        // value drops the part that a derived class adds.
        ErrorException ErrorException::GetCurrentExceptionAsErrorException(int in_componentId)
        {
            try
            {
                throw;
            }
            catch (ErrorException const& e)
            {
                return ErrorException(e);
            }
            catch (...)
            {
                // The text goes in as the message key. Row and column are -1, so SetRowNumber and
                // SetColumnNumber can still supply them without override.
                return ErrorException(DIAG_GENERAL_ERROR, in_componentId, GetCurrentExceptionMessage(), -1, -1);
            }
        }

        namespace Impl
        {
            // The mode is checked before any text is built, so with tracing off neither formatting
            // nor masking is paid for.
            void TraceError(char const* in_functionName, char const* in_fileName, int in_line,
                            ErrorException const& in_exception)
            {
                if (kadro_trace_mode)
                {
                    // What the server quotes back of the statement or of a value never shows.
                    std::string text = ServerMessageLog::Masked(in_exception.ToString().GetAsAnsiString(ENC_UTF_8));
                    // The pointer from c_str() is valid only while text lives, so the string is a
                    // named local that outlasts the call.
                    Trace(1, in_functionName, in_fileName, in_line, "Exception: %s", text.c_str());
                }
            }

            // Does no masking: a caller with text from an exception masks it beforehand, as
            // LogCurrentException does, and passes it through "%s".
            void TraceError(char const* in_functionName, char const* in_fileName, int in_line, char const* in_format,
                            ...)
            {
                if (kadro_trace_mode)
                {
                    va_list arguments;
                    va_start(arguments, in_format);
                    kadro_trace_va(1, in_functionName, in_fileName, in_line, in_format, arguments);
                    va_end(arguments);
                }
            }

            // Does not look at kadro_trace_mode, so callers check it first, as TraceError does.
            // va_start and va_end must stay paired within the function that has the variable
            // arguments.
            void Trace(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                       char const* in_format, ...)
            {
                va_list arguments;
                va_start(arguments, in_format);
                kadro_trace_va(in_level, in_functionName, in_fileName, in_line, in_format, arguments);
                va_end(arguments);
            }
        }
    }
}
