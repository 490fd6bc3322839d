/*
 * Keeps log lines in memory so that a test can look at them afterwards. The printf-style methods
 * go through a macro to AddFormatted, which builds the text and hands it to Add; the exception
 * overload of LogError and LogFunctionEntrance call Add directly. Add is the one place that
 * applies the level and stores a line. A mutex guards the lines and the level, so several threads
 * may log at once.
 */
#include "RecordingLogger.h"

#include "Support/ErrorException.h"

#include <cstdarg>
#include <cstdio>

namespace KadroFake
{
    using namespace Kadro::Support;

// Relies on the parameter names of the method it stands in, and in_format must be the last one
// before the ellipsis for va_start. It declares a local, so it fits once in a method body.
#define KADRO_FAKE_LOG_FORMATTED(level)                                                                                \
    va_list arguments;                                                                                                 \
    va_start(arguments, in_format);                                                                                    \
    AddFormatted(level, in_namespaceName, in_className, in_functionName, in_format, arguments);                        \
    va_end(arguments)

    RecordingLogger::RecordingLogger(LogLevel in_level) : m_level(in_level), m_locale("en-US") {}

    std::string const& RecordingLogger::GetLocale() const
    {
        return m_locale;
    }

    LogLevel RecordingLogger::GetLogLevel() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_level;
    }

    void RecordingLogger::LogDebug(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                   char const* in_format, ...)
    {
        KADRO_FAKE_LOG_FORMATTED(LOG_DEBUG);
    }

    void RecordingLogger::LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                   ErrorException const& in_error)
    {
        // The text bypasses the formatting, so a percent sign in the error's message is kept as it
        // is.
        Add(LOG_ERROR, in_namespaceName, in_className, in_functionName, in_error.ToString().GetAsAnsiString(ENC_UTF_8));
    }

    void RecordingLogger::LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                   char const* in_format, ...)
    {
        KADRO_FAKE_LOG_FORMATTED(LOG_ERROR);
    }

    void RecordingLogger::LogFatal(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                   char const* in_format, ...)
    {
        KADRO_FAKE_LOG_FORMATTED(LOG_FATAL);
    }

    void RecordingLogger::LogFunctionEntrance(char const* in_namespaceName, char const* in_className,
                                              char const* in_functionName)
    {
        Add(LOG_TRACE, in_namespaceName, in_className, in_functionName, "+++++ enter +++++");
    }

    void RecordingLogger::LogInfo(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                  char const* in_format, ...)
    {
        KADRO_FAKE_LOG_FORMATTED(LOG_INFO);
    }

    void RecordingLogger::LogTrace(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                   char const* in_format, ...)
    {
        KADRO_FAKE_LOG_FORMATTED(LOG_TRACE);
    }

    void RecordingLogger::LogWarning(char const* in_namespaceName, char const* in_className,
                                     char const* in_functionName, char const* in_format, ...)
    {
        KADRO_FAKE_LOG_FORMATTED(LOG_WARNING);
    }

#undef KADRO_FAKE_LOG_FORMATTED

    void RecordingLogger::SetLocale(std::string const& in_locale)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_locale = in_locale;
    }

    void RecordingLogger::SetLogLevel(LogLevel in_level)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_level = in_level;
    }

    std::vector<LoggedLine> RecordingLogger::Lines() const
    {
        // The caller gets a copy, which later logging does not change.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

    // Looks only at the message text, not at the namespace, class or function name. The match is
    // case-sensitive, and an empty in_text finds every line.
    std::vector<LoggedLine> RecordingLogger::LinesContaining(std::string const& in_text) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<LoggedLine> found;
        for (LoggedLine const& line : m_lines)
        {
            if (std::string::npos != line.text.find(in_text))
            {
                found.push_back(line);
            }
        }
        return found;
    }

    void RecordingLogger::Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The level and locale stay as they were.
        m_lines.clear();
    }

    void RecordingLogger::Add(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                              char const* in_functionName, std::string const& in_text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A line at exactly the current level is kept, one with a higher value is dropped for
        // good: raising the level later does not bring it back. m_level is read directly because
        // GetLogLevel would lock the same mutex again.
        if (in_level > m_level)
        {
            return;
        }
        m_lines.push_back(LoggedLine{in_level, in_namespaceName, in_className, in_functionName, in_text});
    }

    // Formats in two passes, first to measure and then to write. The level is checked only in Add,
    // so the text is built even for a line that is then dropped.
    void RecordingLogger::AddFormatted(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                                       char const* in_functionName, char const* in_format, va_list in_arguments)
    {
        va_list copy;
        // Measuring uses up an argument list, so it works on a copy and leaves in_arguments for
        // the second pass.
        va_copy(copy, in_arguments);
        int const length = std::vsnprintf(nullptr, 0, in_format, copy);
        va_end(copy);
        // The length excludes the terminator: "%d rows" with 12 gives 7. A negative length,
        // meaning a formatting error, leaves the text empty, and the line is still passed to Add.
        std::string text((length > 0) ? static_cast<size_t>(length) : 0, '\0');
        if (length > 0)
        {
            // The size of 8 in that example makes room for the terminator, which lands on the
            // string's own closing null.
            std::vsnprintf(&text[0], text.size() + 1, in_format, in_arguments);
        }
        Add(in_level, in_namespaceName, in_className, in_functionName, text);
    }
}
