/*
 * Gives callers message texts with their parameters filled in, and passes registrations and names
 * on to the manager it owns. A lookup runs through the manager, which returns a raw text and a
 * code; if the caller gave parameters and the code is not that of a fallback, each numbered
 * placeholder is then replaced. The object also listens for changes of the error message path and
 * answers them by marking the manager's contents as stale. Failures that escape the manager are
 * logged and thrown on, while a failed substitution gives back the raw text.
 */
#include "DAZ/DAZMessageSource.h"

#include "Messages/DAZMessageManager.h"
#include "Messages/MessageLog.h"

#include "DAZ/DAZException.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <climits>
#include <strings.h>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            char const NAMESPACE_FIELD[] = "Kadro::DAZ";
            char const CLASS_FIELD[] = "DAZMessageSource";
            char const DEFAULT_LOCALE[] = "en-US";
            char const ERROR_MESSAGES_PATH_KEY[] = "ERRORMESSAGESPATH";
            // The same sign opens and closes a placeholder, as in %1%, so a lone percent sign in a
            // text can look like an opening one.
            kadro_wstring const PLACEHOLDER_DELIMITER("%");

            // The unformatted text of the exception being handled: formatting it through a message
            // source from here could come back into the substitution that failed.
            void LogCurrentExceptionText(ILogger* in_log, char const* in_functionName)
            {
                std::string const text = ToUtf8(ErrorException::GetCurrentExceptionMessage());
                KD_TRACE(1, "%s", text.c_str());
                if (nullptr != in_log && in_log->GetLogLevel() >= LOG_ERROR)
                {
                    in_log->LogError(NAMESPACE_FIELD, CLASS_FIELD, in_functionName, "%s", text.c_str());
                }
            }
        }

        // Quotes as the manager's fallback texts do but adds no brackets, because the log format
        // strings supply them. The parameters a and it's give 'a', 'it''s'.
        std::string MessageParamsToString(std::vector<kadro_wstring> const& in_parameters)
        {
            std::string text;
            for (size_t i = 0; i < in_parameters.size(); ++i)
            {
                kadro_wstring quoted(in_parameters[i].IsNull() ? kadro_wstring("") : in_parameters[i]);
                quoted.Replace(kadro_wstring("'"), kadro_wstring("''"));
                if (0 != i)
                {
                    text += ", ";
                }
                text += "'" + ToUtf8(quoted) + "'";
            }
            return text;
        }

        DAZMessageSource::DAZMessageSource(bool in_vendorPrefix) : m_manager(new DAZMessageManager(in_vendorPrefix))
        {
            m_manager->SetVendorName(kadro_wstring("Kadro"));
            // Registered last, because a change notification uses m_manager and may come from
            // another thread as soon as the listener is known.
            KadroSettingReader::RegisterListener(*this, ERROR_MESSAGES_PATH_KEY);
        }

        DAZMessageSource::~DAZMessageSource()
        {
            // The body runs before the members are destroyed, so the listener is gone before the
            // manager that its notifications use.
            KadroSettingReader::UnregisterListener(*this, ERROR_MESSAGES_PATH_KEY);
        }

        // Always asks for the "en-US" entry and throws the text away. A message that cannot be
        // found gives DAZ_INVALID_ERRORCODE, the code the manager sets with its fallback text.
        int DAZMessageSource::GetNativeErrorCode(kadro_wstring const& in_key, int in_componentId)
        {
            kadro_wstring text;
            int code = DAZ_INVALID_ERRORCODE;
            LoadMessage(DEFAULT_LOCALE, in_key, in_componentId, text, code);
            return code;
        }

        // Drops the code, so a caller who has to tell a fallback text from a real message needs
        // the overload that returns it.
        void DAZMessageSource::LoadMessage(std::string const& in_locale, kadro_wstring const& in_key,
                                           int in_componentId, kadro_wstring& out_text)
        {
            int code = 0;
            LoadMessage(in_locale, in_key, in_componentId, out_text, code);
        }

        void DAZMessageSource::LoadMessage(std::string const& in_locale, kadro_wstring const& in_key,
                                           int in_componentId, std::vector<kadro_wstring> const& in_parameters,
                                           kadro_wstring& out_text)
        {
            int code = 0;
            LoadMessage(in_locale, in_key, in_componentId, in_parameters, out_text, code);
        }

        // Passes null for the parameters, so placeholders such as %1% stay in the text as they
        // are. The manager turns lookup failures into fallback texts itself; the handler below
        // sees only an exception that escapes it, such as one thrown while the fallback is being
        // built.
        void DAZMessageSource::LoadMessage(std::string const& in_locale, kadro_wstring const& in_key,
                                           int in_componentId, kadro_wstring& out_text, int& out_nativeErrorCode)
        {
            try
            {
                int32_t code = 0;
                m_manager->GetErrorMessage(in_locale, in_key, in_componentId, out_text, code, nullptr);
                // The code goes through a local variable, so an exception leaves the caller's
                // value as it was.
                out_nativeErrorCode = code;
            }
            catch (...)
            {
                ILogger* log = GetDriverLogNoThrow();
                if (nullptr != log)
                {
                    ErrorException::LogCurrentException(*log, NAMESPACE_FIELD, CLASS_FIELD, "LoadMessage");
                }
                std::string const key = in_key.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, CLASS_FIELD, "LoadMessage",
                               "Error occurred while attempting to load message with key '%s' for locale '%s' in "
                               "component %d.",
                               key.c_str(), in_locale.c_str(), in_componentId);
                throw;
            }
        }

        // Differs from the overload without parameters in two ways: the manager can list them in
        // its fallback text, and a text that was found has them filled in. An empty vector still
        // goes through the substitution, so placeholders are then reported as out of range.
        void DAZMessageSource::LoadMessage(std::string const& in_locale, kadro_wstring const& in_key,
                                           int in_componentId, std::vector<kadro_wstring> const& in_parameters,
                                           kadro_wstring& out_text, int& out_nativeErrorCode)
        {
            try
            {
                int32_t code = 0;
                m_manager->GetErrorMessage(in_locale, in_key, in_componentId, out_text, code, &in_parameters);
                // A fallback text lists the parameters itself and is returned as it is.
                if (DAZ_INVALID_ERRORCODE != code)
                {
                    out_text = GetParameterizedMessage(out_text, in_parameters);
                }
                out_nativeErrorCode = code;
            }
            catch (...)
            {
                ILogger* log = GetDriverLogNoThrow();
                if (nullptr != log)
                {
                    ErrorException::LogCurrentException(*log, NAMESPACE_FIELD, CLASS_FIELD, "LoadMessage");
                }
                std::string const key = in_key.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                std::string const arguments = MessageParamsToString(in_parameters);
                LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, CLASS_FIELD, "LoadMessage",
                               "Error occurred while attempting to load message with key '%s' and arguments [%s] "
                               "for locale '%s' in component %d.",
                               key.c_str(), arguments.c_str(), in_locale.c_str(), in_componentId);
                throw;
            }
        }

        void DAZMessageSource::RegisterMessages(std::string const& in_fileName, int32_t in_componentId)
        {
            m_manager->RegisterMessages(FromUtf8(in_fileName), std::vector<int32_t>{in_componentId});
        }

        void DAZMessageSource::SetComponentName(int32_t in_componentId, kadro_wstring const& in_name)
        {
            m_manager->SetComponentName(in_componentId, in_name);
        }

        void DAZMessageSource::SetVendorName(kadro_wstring const& in_name)
        {
            m_manager->SetVendorName(in_name);
        }

        // Called by the settings reader, for the one key registered in the constructor. Texts
        // already loaded stay in memory until a lookup carries out the request.
        void DAZMessageSource::OnSettingChanged(std::string const& in_key, std::string const& in_oldValue,
                                                std::string const& in_newValue)
        {
            // Setting keys compare without regard to case.
            KD_ASSERT(0 == strcasecmp(in_key.c_str(), ERROR_MESSAGES_PATH_KEY));
            KD_ASSERT(in_oldValue != in_newValue);
            // The settings reader's lock is held here: the manager's lock must not be taken after
            // it, so the invalidation is left to the next lookup.
            m_manager->RequestInvalidation();
        }

        // Finds the next pair of percent signs from in_from on and returns the zero-based index
        // between them. For "Save %2% now" searched from 0, out_start is 5, out_end is 7 and the
        // result is 1. A negative out_end means that no complete pair is left, and the caller must
        // test it before using the index. With a complete pair, -1 means that the signs do not
        // enclose a usable number.
        int64_t DAZMessageSource::GetParameterIndex(kadro_wstring const& in_message, int64_t in_from,
                                                    int64_t& out_start, int64_t& out_end) const
        {
            out_start = in_message.Find(PLACEHOLDER_DELIMITER, static_cast<int>(in_from));
            if (out_start < 0)
            {
                out_end = -1;
                return -1;
            }
            out_end = in_message.Find(PLACEHOLDER_DELIMITER, static_cast<int>(out_start + 1));
            try
            {
                int const length = (out_end < 0) ? -1 : static_cast<int>(out_end - out_start - 1);
                kadro_wstring const number = in_message.Substr(static_cast<int>(out_start + 1), length);
                // Placeholders count from 1 and the vector from 0. A value of 0 therefore gives -1
                // and is treated like text that is no number, while -3 gives -4 and is reported as
                // out of range.
                long long const value = NumberConverter::ConvertWStringToIntNative(number, true);
                // The least value has no predecessor; it is out of range as any negative number.
                return (LLONG_MIN == value) ? LLONG_MIN : value - 1;
            }
            catch (...)
            {
                LogCurrentExceptionText(GetDriverLogNoThrow(), "GetParameterIndex");
                return -1;
            }
        }

        // Builds the result from pieces of in_message, with position marking the first character
        // not yet copied. The text "%2% of %1%" with the parameters a and b becomes "b of a". The
        // search runs over in_message and not over the result, so a parameter that itself contains
        // %1% is inserted literally and not expanded.
        kadro_wstring DAZMessageSource::GetParameterizedMessage(kadro_wstring const& in_message,
                                                                std::vector<kadro_wstring> const& in_parameters) const
        {
            ILogger* log = GetDriverLogNoThrow();
            // A null logger makes warn false, so the test of warn also guards each use of log
            // below.
            bool const warn = (nullptr != log) && (log->GetLogLevel() >= LOG_WARNING);
            try
            {
                std::string logPrefix;
                // Warnings name the message by its beginning up to the first closing parenthesis:
                // "(10) Cannot open %1%" gives "(10)". Without a parenthesis the prefix stays
                // empty.
                int const close = in_message.Find(kadro_wstring(")"), 0);
                if (close >= 0)
                {
                    logPrefix = in_message.Substr(0, close + 1).GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                }

                int64_t const count = static_cast<int64_t>(in_parameters.size());
                std::vector<bool> used(in_parameters.size(), false);
                kadro_wstring result("");
                int64_t position = 0;
                for (;;)
                {
                    int64_t start = -1;
                    int64_t end = -1;
                    int64_t const index = GetParameterIndex(in_message, position, start, end);
                    // Covers both a text with no percent sign left and one with an unclosed sign.
                    // In either case the rest is copied from position, so "50% done" comes out
                    // unchanged.
                    if (end < 0)
                    {
                        result += in_message.Substr(static_cast<int>(position));
                        break;
                    }
                    if (0 <= index && index < count)
                    {
                        result += in_message.Substr(static_cast<int>(position), static_cast<int>(start - position));
                        result += in_parameters[static_cast<size_t>(index)];
                        // Repeated use is allowed and the value is inserted each time; it only
                        // causes a warning.
                        if (used[static_cast<size_t>(index)] && warn)
                        {
                            log->LogWarning(NAMESPACE_FIELD, CLASS_FIELD, "GetParameterizedMessage",
                                            "The parameter with index = %i has been used multiple times in error "
                                            "                            message %s\n.",
                                            static_cast<int>(index), logPrefix.c_str());
                        }
                        used[static_cast<size_t>(index)] = true;
                        position = end + 1;
                    }
                    else if (-1 != index)
                    {
                        // The whole placeholder is copied with both its signs, so it stays visible
                        // in the result. With two parameters, %5% has index 4 and takes this path.
                        result += in_message.Substr(static_cast<int>(position), static_cast<int>(end + 1 - position));
                        if (warn)
                        {
                            log->LogWarning(NAMESPACE_FIELD, CLASS_FIELD, "GetParameterizedMessage",
                                            "The parameter with index = %i is out of range in error message %s\n.",
                                            static_cast<int>(index), logPrefix.c_str());
                        }
                        position = end + 1;
                    }
                    else
                    {
                        // No placeholder: the closing percent sign may open the next one.
                        result += in_message.Substr(static_cast<int>(position), static_cast<int>(end - position));
                        // In "100% of %1%" the first pair found is at 3 and 8 and encloses " of ",
                        // which is no number. Text up to 8 is copied and the search resumes at 8,
                        // where %1% is now recognised. As end lies beyond start, position grows on
                        // each pass and the loop comes to an end.
                        position = end;
                    }
                }
                // Parameters that no placeholder took up do not appear in the result, so the
                // warning is their only trace.
                for (size_t i = 0; i < used.size(); ++i)
                {
                    if (!used[i] && warn)
                    {
                        log->LogWarning(NAMESPACE_FIELD, CLASS_FIELD, "GetParameterizedMessage",
                                        "The parameter with index = %i has not been used in error message %s\n.",
                                        static_cast<int>(i), logPrefix.c_str());
                    }
                }
                return result;
            }
            catch (...)
            {
                // Logging converts strings and may throw as well. The inner handler keeps that
                // from replacing the raw message returned below, whose placeholders are then still
                // unfilled.
                try
                {
                    LogCurrentExceptionText(log, "GetParameterizedMessage");
                    std::string const message = ToUtf8(in_message);
                    std::string const arguments = MessageParamsToString(in_parameters);
                    LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, CLASS_FIELD, "GetParameterizedMessage",
                                   "Exception occurred while generating the parameterized error message for error "
                                   "message \"%s\" with arguments [%s].",
                                   message.c_str(), arguments.c_str());
                }
                catch (...)
                {
                    KD_TRACE(1, "A substitution failure could not be logged");
                }
                return in_message;
            }
        }
    }
}
