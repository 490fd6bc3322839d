/*
 * Converts sign-in texts between UTF-8 and the support library's strings, and wraps the logger in
 * macros that check the level before they call it. The macros go through LogsAt, which also covers
 * a null logger, so callers pass their logger pointer without testing it. Their names are
 * qualified from the global namespace, so they expand correctly in any namespace.
 */
#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMTEXT_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMTEXT_H

// Text conversions and log helpers shared by the sign-in code. Sign-in texts
// are UTF-8; the support library's strings are Unicode.

#include "Support/ILogger.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        inline std::string ToUtf8(Support::kadro_wstring const& in_text)
        {
            // The encoding is fixed here and does not follow s_appCharEncoding, which the sign-in
            // code uses for file paths.
            return in_text.GetAsAnsiString(Support::ENC_UTF_8);
        }

        inline Support::kadro_wstring FromUtf8(std::string const& in_text)
        {
            // The byte count is passed with the pointer and narrowed to int, so a text must not be
            // longer than an int can hold.
            return Support::kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                          static_cast<int>(in_text.size()), Support::ENC_UTF_8);
        }

        /// What a log line shows of a secret: its length only.
        inline std::string Redacted(std::string const& in_secret)
        {
            // The size is in bytes, not characters. A 12-byte secret shows as "<redacted, 12
            // bytes>", and an empty one as 0 bytes, which still tells a reader of the log that it
            // was missing.
            return "<redacted, " + std::to_string(in_secret.size()) + " bytes>";
        }

        // The null test comes first and guards the call after it. The comparison relies on level
        // values that grow with detail: a logger set to in_level or higher passes.
        inline bool LogsAt(Support::ILogger* in_logger, Support::LogLevel in_level)
        {
            return (nullptr != in_logger) && (in_logger->GetLogLevel() >= in_level);
        }
    }
}

// Handed to the logger as the first argument by the four macros below. Each of them is wrapped in
// do and while (0), so that with its semicolon it forms one statement and can stand in an if
// without braces before an else. The logger argument is evaluated a second time when the level
// passes, so it should be a plain pointer without side effects.
#define KADRO_IAM_NAMESPACE "Kadro::DriverIamSupport"

/// The trace line and, at trace level, the logger's entrance line of a sign-in operation.
#define KADRO_IAM_ENTRANCE(logger, className, functionName)                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        KD_TRACE(4, "Entering function");                                                                              \
        if (::Kadro::DriverIamSupport::LogsAt((logger), ::Kadro::Support::LOG_TRACE))                                  \
        {                                                                                                              \
            (logger)->LogFunctionEntrance(KADRO_IAM_NAMESPACE, (className), (functionName));                           \
        }                                                                                                              \
    } while (0)

// The format and its values are evaluated only inside the level test, so costly arguments cost
// nothing when debug logging is off, and code must not depend on their side effects. Values follow
// the printf manner: a std::string goes in as c_str() for a "%s".
#define KADRO_IAM_LOG_DEBUG(logger, className, functionName, ...)                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (::Kadro::DriverIamSupport::LogsAt((logger), ::Kadro::Support::LOG_DEBUG))                                  \
        {                                                                                                              \
            (logger)->LogDebug(KADRO_IAM_NAMESPACE, (className), (functionName), __VA_ARGS__);                         \
        }                                                                                                              \
    } while (0)

// Uses the same level as the entrance line, so a logger that shows one shows the other too.
#define KADRO_IAM_LOG_TRACE(logger, className, functionName, ...)                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (::Kadro::DriverIamSupport::LogsAt((logger), ::Kadro::Support::LOG_TRACE))                                  \
        {                                                                                                              \
            (logger)->LogTrace(KADRO_IAM_NAMESPACE, (className), (functionName), __VA_ARGS__);                         \
        }                                                                                                              \
    } while (0)

// Text that comes from outside, such as a loader's warning, belongs behind a "%s" and not in the
// format position, where a percent sign in it would be read as a conversion.
#define KADRO_IAM_LOG_WARNING(logger, className, functionName, ...)                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (::Kadro::DriverIamSupport::LogsAt((logger), ::Kadro::Support::LOG_WARNING))                                \
        {                                                                                                              \
            (logger)->LogWarning(KADRO_IAM_NAMESPACE, (className), (functionName), __VA_ARGS__);                       \
        }                                                                                                              \
    } while (0)

#endif
