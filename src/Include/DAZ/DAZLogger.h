#ifndef KADRO_DAZ_DAZLOGGER_H
#define KADRO_DAZ_DAZLOGGER_H

#include "Support/ILogger.h"
#include "Support/kadro_wstring.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace Kadro
{
    namespace DAZ
    {
        /// Decides whether a message is written: the logger's level must not be below the
        /// message's, and the message's namespace must begin with the configured log namespace
        /// (empty: every namespace). Writing the line is the subclass's LogLine. Masks nothing:
        /// callers replace sensitive values before logging them. Takes no lock.
        class DAZLogger : public Support::ILogger
        {
        public:
            /// Level, namespace and locale from the "LogLevel", "LogNamespace" and "DriverLocale" settings.
            DAZLogger();

            /// The given level (an internal check keeps it within LOG_MIN..LOG_MAX) and namespace;
            /// the locale from "DriverLocale".
            DAZLogger(Support::LogLevel in_level, std::string const& in_logNamespace);

            ~DAZLogger() override;

            std::string const& GetLocale() const override;
            Support::LogLevel GetLogLevel() const override;
            void SetLocale(std::string const& in_locale) override;
            /// Stores any number unchecked.
            void SetLogLevel(Support::LogLevel in_level) override;

            __attribute__((format(printf, 5, 6))) void LogDebug(char const* in_namespaceName, char const* in_className,
                                                                char const* in_functionName, char const* in_format,
                                                                ...) override;
            /// The error's text in the logger's locale through the driver's message source, or its
            /// unformatted text before a driver exists.
            void LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                          Support::ErrorException const& in_error) override;
            __attribute__((format(printf, 5, 6))) void LogError(char const* in_namespaceName, char const* in_className,
                                                                char const* in_functionName, char const* in_format,
                                                                ...) override;
            __attribute__((format(printf, 5, 6))) void LogFatal(char const* in_namespaceName, char const* in_className,
                                                                char const* in_functionName, char const* in_format,
                                                                ...) override;
            /// "+++++ enter +++++" at trace level.
            void LogFunctionEntrance(char const* in_namespaceName, char const* in_className,
                                     char const* in_functionName) override;
            __attribute__((format(printf, 5, 6))) void LogInfo(char const* in_namespaceName, char const* in_className,
                                                               char const* in_functionName, char const* in_format,
                                                               ...) override;
            __attribute__((format(printf, 5, 6))) void LogTrace(char const* in_namespaceName, char const* in_className,
                                                                char const* in_functionName, char const* in_format,
                                                                ...) override;
            __attribute__((format(printf, 5, 6))) void LogWarning(char const* in_namespaceName,
                                                                  char const* in_className, char const* in_functionName,
                                                                  char const* in_format, ...) override;

            /// Writes one line, unfiltered.
            virtual void LogLine(Support::LogLevel in_level, char const* in_namespaceName, char const* in_className,
                                 char const* in_functionName, char const* in_format, va_list in_arguments)
                __attribute__((format(printf, 6, 0))) = 0;

            /// The five-character level word; "UNKWN" outside 0..6.
            static char const* ConvertLogLevelToCString(Support::LogLevel in_level);

            /// "Off", "Fatal", ... "Trace" or 0..6, any case, with an optional "LOG_" prefix;
            /// anything else, another number included, is LOG_OFF.
            static Support::LogLevel ConvertStringToLogLevel(std::string const& in_text);
            /// The same reading; false when the text names no level (logging is then off), so
            /// that the caller can say so. Empty is a level: off.
            static bool ParseLogLevel(std::string const& in_text, Support::LogLevel& out_level);
            static Support::LogLevel ConvertStringToLogLevel(Support::kadro_wstring const& in_text);

        protected:
            /// Hands the arguments to LogLine without filtering.
            void LogLineVarArgs(Support::LogLevel in_level, char const* in_namespaceName, char const* in_className,
                                char const* in_functionName, char const* in_format, ...)
                __attribute__((format(printf, 6, 7)));

        private:
            bool IsLogged(Support::LogLevel in_level, char const* in_namespaceName) const;

            // Any thread may change the level while others log.
            std::atomic<int> m_logLevel;
            std::string m_logNamespace;
            std::string m_locale;
        };
    }
}

#endif
