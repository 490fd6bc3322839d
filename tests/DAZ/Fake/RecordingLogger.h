/*
 * Declares a test logger that stores log lines as records instead of writing them out, so a test
 * can check the level, the origin and the text separately. The public log calls take either a
 * printf format with variable arguments, an exception, or just the three origin names. The private
 * helpers take a level beside those names: AddFormatted receives the arguments as a va_list, and
 * Add receives finished text. Tests read the stored lines back as vectors returned by value.
 */
#ifndef KADRO_TESTS_DAZ_FAKE_RECORDINGLOGGER_H
#define KADRO_TESTS_DAZ_FAKE_RECORDINGLOGGER_H

#include "Support/ILogger.h"

#include <mutex>
#include <string>
#include <vector>

namespace KadroFake
{
    /// One line a logger wrote.
    struct LoggedLine
    {
        Kadro::Support::LogLevel level;
        std::string namespaceName;
        std::string className;
        std::string functionName;
        std::string text;
    };

    /// Keeps the lines that its level lets through, formatted, in memory. Any thread may log.
    class RecordingLogger : public Kadro::Support::ILogger
    {
    public:
        // A logger made without an argument starts at LOG_TRACE. The constructor is explicit so
        // that a bare level is not silently converted to a logger.
        explicit RecordingLogger(Kadro::Support::LogLevel in_level = Kadro::Support::LOG_TRACE);

        std::string const& GetLocale() const override;
        Kadro::Support::LogLevel GetLogLevel() const override;
        // The attribute lets the compiler check the arguments against the format. Its indexes
        // count the implicit this as 1, so in_format is 5 and the first variable argument is 6; a
        // parameter added before in_format moves both.
        __attribute__((format(printf, 5, 6))) void LogDebug(char const* in_namespaceName, char const* in_className,
                                                            char const* in_functionName, char const* in_format,
                                                            ...) override;
        // Carries no format attribute because the fourth argument is an exception, which is also
        // what selects this overload over the printf-style one.
        void LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                      Kadro::Support::ErrorException const& in_error) override;
        __attribute__((format(printf, 5, 6))) void LogError(char const* in_namespaceName, char const* in_className,
                                                            char const* in_functionName, char const* in_format,
                                                            ...) override;
        __attribute__((format(printf, 5, 6))) void LogFatal(char const* in_namespaceName, char const* in_className,
                                                            char const* in_functionName, char const* in_format,
                                                            ...) override;
        void LogFunctionEntrance(char const* in_namespaceName, char const* in_className,
                                 char const* in_functionName) override;
        __attribute__((format(printf, 5, 6))) void LogInfo(char const* in_namespaceName, char const* in_className,
                                                           char const* in_functionName, char const* in_format,
                                                           ...) override;
        __attribute__((format(printf, 5, 6))) void LogTrace(char const* in_namespaceName, char const* in_className,
                                                            char const* in_functionName, char const* in_format,
                                                            ...) override;
        __attribute__((format(printf, 5, 6))) void LogWarning(char const* in_namespaceName, char const* in_className,
                                                              char const* in_functionName, char const* in_format,
                                                              ...) override;
        void SetLocale(std::string const& in_locale) override;
        void SetLogLevel(Kadro::Support::LogLevel in_level) override;

        // Returns a copy, so lines logged later do not change what the caller holds.
        std::vector<LoggedLine> Lines() const;
        /// Lines whose text contains in_text.
        std::vector<LoggedLine> LinesContaining(std::string const& in_text) const;
        void Clear();

    private:
        void Add(Kadro::Support::LogLevel in_level, char const* in_namespaceName, char const* in_className,
                 char const* in_functionName, std::string const& in_text);
        // The level comes first here, which moves in_format to index 6. The 0 says that the
        // arguments arrive as a va_list, so only the format string itself can be checked.
        void AddFormatted(Kadro::Support::LogLevel in_level, char const* in_namespaceName, char const* in_className,
                          char const* in_functionName, char const* in_format, va_list in_arguments)
            __attribute__((format(printf, 6, 0)));

        // Mutable so that const readers can lock it too.
        mutable std::mutex m_lock;
        Kadro::Support::LogLevel m_level;
        std::string m_locale;
        std::vector<LoggedLine> m_lines;
    };
}

#endif
