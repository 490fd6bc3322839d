/*
 * Turns errors and log output into plain values that library tests can compare. CatchError runs a
 * call and copies what an ErrorException carried into a Raised, so the checks can come after the
 * exception is gone. RecordingLogger stands in for a real logger: its printf-style methods format
 * their arguments and pass through Add, which appends to m_lines in call order. It can also be
 * told to throw, to show how the code under test copes with a failing log.
 */
#ifndef KADRO_TESTS_SUPPORT_LIBRARIES_LIBRARIESTESTSUPPORT_H
#define KADRO_TESTS_SUPPORT_LIBRARIES_LIBRARIESTESTSUPPORT_H

#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/kadro_wstring.h"

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace KadroLibrariesTest
{
    inline std::string Utf8(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    // Stays at its defaults, false and empty, when the call returns normally.
    struct Raised
    {
        bool m_raised = false;
        std::string m_key;
        std::string m_state;
        std::vector<std::string> m_parameters;
    };

    /// Runs the call and describes the ErrorException it raised, if any.
    inline Raised CatchError(std::function<void()> const& in_call)
    {
        Raised raised;
        // Just ErrorException is caught; an exception of another type passes through to the test.
        try
        {
            in_call();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            raised.m_raised = true;
            raised.m_key = Utf8(e.GetMessageKeyOrText());
            raised.m_state = e.GetSQLState().c_str();
            // The parameters keep their order, so tests can compare them by index.
            for (auto const& parameter : e.GetMessageParams())
            {
                raised.m_parameters.push_back(Utf8(parameter));
            }
        }
        return raised;
    }

    // The level is the number given in the method list of RecordingLogger, from 1 for LogFatal to
    // 6 for LogTrace.
    struct LogLine
    {
        int m_level;
        std::string m_class;
        std::string m_text;
    };

    /// Records what is logged; optionally fails on every debug or warning line.
    class RecordingLogger : public Kadro::Support::ILogger
    {
    public:
        // The level is reported through GetLogLevel but filters nothing here: a line sent despite
        // it is still recorded.
        explicit RecordingLogger(Kadro::Support::LogLevel in_level) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        Kadro::Support::LogLevel GetLogLevel() const override { return m_level; }

// Variadic arguments cannot be passed on as they are, so each generated method wraps them in a
// va_list for Add. The first and third arguments are dropped.
#define RECORDING_LOGGER_METHOD(name, level)                                                                           \
    void name(char const*, char const* in_cls, char const*, char const* in_format, ...) override                       \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, in_format);                                                                                     \
        Add(level, in_cls, in_format, args);                                                                           \
        va_end(args);                                                                                                  \
    }
        RECORDING_LOGGER_METHOD(LogDebug, 5)
        RECORDING_LOGGER_METHOD(LogError, 2)
        RECORDING_LOGGER_METHOD(LogFatal, 1)
        RECORDING_LOGGER_METHOD(LogInfo, 4)
        RECORDING_LOGGER_METHOD(LogTrace, 6)
        RECORDING_LOGGER_METHOD(LogWarning, 3)
#undef RECORDING_LOGGER_METHOD

        void LogError(char const*, char const* in_cls, char const*,
                      Kadro::Support::ErrorException const& in_error) override
        {
            // Added directly, so the error's text is not cut to the size of the buffer in Add.
            m_lines.push_back(LogLine{2, in_cls, Utf8(in_error.ToString())});
        }
        void LogFunctionEntrance(char const*, char const*, char const*) override {}
        void SetLocale(std::string const& in_locale) override
        {
            m_locale = in_locale;
        }
        void SetLogLevel(Kadro::Support::LogLevel in_level) override
        {
            m_level = in_level;
        }

        // When set, levels 5 and 3 throw before their line is recorded, while the other levels
        // still work.
        bool m_failDebugAndWarnings = false;
        std::vector<LogLine> m_lines;

    private:
        void Add(int in_level, char const* in_cls, char const* in_format, va_list in_args)
        {
            if (m_failDebugAndWarnings && ((5 == in_level) || (3 == in_level)))
            {
                throw std::runtime_error("log file unavailable");
            }
            char buffer[2048];
            // Longer text is cut to 2047 characters plus the terminator.
            vsnprintf(buffer, sizeof(buffer), in_format, in_args);
            m_lines.push_back(LogLine{in_level, in_cls, buffer});
        }

        Kadro::Support::LogLevel m_level;
        std::string m_locale;
    };
}

#endif
