/*
 * Gives the security classes one way to record entrances, sizes and failures. The logging
 * functions ask Wants first, each with its own threshold, and only then call the logger. The two
 * macros at the end pair them with the trace channel, which has its own switch and does not depend
 * on the logger. KD_SECURITY_FAIL ends in a throw, so statements after it in the same branch are
 * not reached.
 */
#ifndef KADRO_SUPPORT_SECURITY_SECURITYLOG_H
#define KADRO_SUPPORT_SECURITY_SECURITYLOG_H

// Logging shared by the Kerberos classes: each line is built only when the logger's level
// asks for it, and the logger may be null. Tokens are never logged, only their sizes.

#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace SecurityLog
        {
            // A const pointer at namespace scope has internal linkage, so several sources can
            // include this header without clashing definitions.
            char const* const NAMESPACE = "Kadro::Support";

            // A null text becomes an empty string, so the result can be handed to a %s through
            // c_str().
            inline std::string ToUtf8(kadro_wstring const& in_text)
            {
                return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(ENC_UTF_8);
            }

            // The comparison is strict: pass the level just below the first one that should log.
            // With 3, a logger at level 3 stays silent and one at level 4 writes. A null logger
            // answers false before its level is read.
            inline bool Wants(ILogger* in_log, int in_above)
            {
                return in_log && static_cast<int>(in_log->GetLogLevel()) > in_above;
            }

            inline void Entrance(ILogger* in_log, char const* in_className, char const* in_functionName)
            {
                if (Wants(in_log, 5))
                {
                    in_log->LogFunctionEntrance(NAMESPACE, in_className, in_functionName);
                }
            }

            /// An error line with one text argument.
            inline void Error(ILogger* in_log, char const* in_className, char const* in_functionName,
                              char const* in_format, kadro_wstring const& in_text)
            {
                // The text is converted only after the check. The temporary string lives until
                // LogError returns, which keeps its c_str() valid for the call. The format must
                // take exactly one string.
                if (Wants(in_log, 1))
                {
                    in_log->LogError(NAMESPACE, in_className, in_functionName, in_format, ToUtf8(in_text).c_str());
                }
            }

            // The text travels as an argument of "%s" and not as the format, so a percent sign in
            // it is printed as it stands.
            inline void Info(ILogger* in_log, char const* in_className, char const* in_functionName,
                             char const* in_text)
            {
                if (Wants(in_log, 3))
                {
                    in_log->LogInfo(NAMESPACE, in_className, in_functionName, "%s", in_text);
                }
            }

            // The format must consume exactly one unsigned long long, as "%llu" does; another
            // conversion would read the argument wrongly.
            inline void DebugSize(ILogger* in_log, char const* in_className, char const* in_functionName,
                                  char const* in_format, unsigned long long in_size)
            {
                if (Wants(in_log, 4))
                {
                    in_log->LogDebug(NAMESPACE, in_className, in_functionName, in_format, in_size);
                }
            }
        }
    }
}

// Every operation traces its entrance at level 4 and logs it at the trace level.
#define KD_SECURITY_ENTRANCE(log, className, functionName)                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        KD_TRACE(4, "Entering function");                                                                              \
        ::Kadro::Support::SecurityLog::Entrance((log), (className), (functionName));                                   \
    } while (0)

// A failure: one error trace line and one error log line with the given text, then a
// SupportException whose one parameter is the status text.
#define KD_SECURITY_FAIL(log, className, functionName, format, loggedText, statusText, errorType)                      \
    do                                                                                                                 \
    {                                                                                                                  \
        ::Kadro::Support::kadro_wstring const kdSecLogged_ = (loggedText);                                             \
        if (kadro_trace_mode)                                                                                          \
            ::Kadro::Support::Impl::TraceError(__func__, __FILE__, __LINE__, format,                                   \
                                               ::Kadro::Support::SecurityLog::ToUtf8(kdSecLogged_).c_str());           \
        ::Kadro::Support::SecurityLog::Error((log), (className), (functionName), format, kdSecLogged_);                \
        KDTHROW(::Kadro::Support::SupportException(::Kadro::Support::SupportError(errorType),                          \
                                                   KDN_LOCALIZABLE_STRING_VEC1(statusText)));                          \
    } while (0)

#endif
