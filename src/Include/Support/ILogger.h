/*
 * Defines severity levels and an abstract logger with one method per kind of message, so that code
 * can log without knowing where the output goes. Callers pass namespace, class and function names
 * separately from the message, which is either printf-style or an ErrorException. The level and
 * the locale are settings of the logger itself, not of a single call.
 */
#ifndef KADRO_SUPPORT_ILOGGER_H
#define KADRO_SUPPORT_ILOGGER_H

// The log interface every layer writes through; the data store interface implements it.

#include <string>

namespace Kadro
{
    namespace Support
    {
        // A declaration is enough, since the interface only takes the exception by reference.
        class ErrorException;

        /// A message is written when the logger's level is not below the message's level.
        enum LogLevel : int
        {
            // Lower numbers are more severe. At LOG_WARNING (3), errors (2) pass and information
            // (4) is dropped; at LOG_OFF (0) no message level, 1 to 6, passes.
            LOG_OFF = 0,
            LOG_FATAL = 1,
            LOG_ERROR = 2,
            LOG_WARNING = 3,
            LOG_INFO = 4,
            LOG_DEBUG = 5,
            LOG_TRACE = 6,
            LOG_MIN = LOG_OFF,
            LOG_MAX = LOG_TRACE
        };

        class ILogger
        {
        public:
            virtual ~ILogger() {}

            virtual std::string const& GetLocale() const = 0;
            virtual LogLevel GetLogLevel() const = 0;
            // The attribute counts the implicit this as argument 1, which makes in_format number 5
            // and the first variable argument 6. Adding a parameter before in_format means raising
            // both numbers.
            virtual void LogDebug(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                  char const* in_format, ...) __attribute__((format(printf, 5, 6))) = 0;
            // Chosen over the printf-style overload by the type of the fourth argument.
            virtual void LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                  ErrorException const& in_error) = 0;
            virtual void LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                  char const* in_format, ...) __attribute__((format(printf, 5, 6))) = 0;
            virtual void LogFatal(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                  char const* in_format, ...) __attribute__((format(printf, 5, 6))) = 0;
            virtual void LogFunctionEntrance(char const* in_namespaceName, char const* in_className,
                                             char const* in_functionName) = 0;
            virtual void LogInfo(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                 char const* in_format, ...) __attribute__((format(printf, 5, 6))) = 0;
            virtual void LogTrace(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                  char const* in_format, ...) __attribute__((format(printf, 5, 6))) = 0;
            virtual void LogWarning(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                    char const* in_format, ...) __attribute__((format(printf, 5, 6))) = 0;
            virtual void SetLocale(std::string const& in_locale) = 0;
            virtual void SetLogLevel(LogLevel in_level) = 0;
        };
    }
}

#endif
