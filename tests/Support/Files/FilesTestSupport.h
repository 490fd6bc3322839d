// A throwaway directory and a logger that keeps what it is told.

#ifndef KADRO_TESTS_FILESTESTSUPPORT_H
#define KADRO_TESTS_FILESTESTSUPPORT_H

#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "TestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace FilesTest
{
    /// The fixture's throwaway directory, with paths below it named directly.
    class TempDir
    {
    public:
        // The name is joined with a slash and not checked, so the file need not exist yet. It must
        // be relative to the root.
        std::string Path(std::string const& in_name) const { return m_dir.Path() + "/" + in_name; }
        std::string const& Root() const { return m_dir.Path(); }

    private:
        KadroTest::TempDir m_dir;
    };

    // Reads in binary mode, so carriage returns and newlines come back as stored. A file that
    // cannot be opened yields an empty string, just as an empty file does, so use Exists where the
    // difference matters.
    inline std::string ReadAll(std::string const& in_path)
    {
        std::ifstream in(in_path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Replaces any earlier content. The stream is closed when the function returns, so the bytes
    // can be read through another handle straight away. A failed open or write is not reported.
    inline void WriteAll(std::string const& in_path, std::string const& in_content)
    {
        std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
        out << in_content;
    }

    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // existing.
    inline bool Exists(std::string const& in_path)
    {
        struct stat status;
        return 0 == lstat(in_path.c_str(), &status);
    }

    // The mask keeps the nine permission bits plus set-user-ID, set-group-ID and sticky, so a
    // plain private file compares equal to 0600. For a symbolic link the bits are the link's own.
    inline unsigned Permissions(std::string const& in_path)
    {
        struct stat status;
        // The failure value 0xFFFF is larger than the mask 07777 (4095), so it cannot be mistaken
        // for real permissions.
        if (0 != lstat(in_path.c_str(), &status))
            return 0xFFFF;
        return status.st_mode & 07777;
    }

    // One recorded call. The level runs from 1 for fatal to 6 for trace, as passed by the logging
    // methods below.
    struct LogLine
    {
        int m_level;
        std::string m_namespace;
        std::string m_class;
        std::string m_function;
        std::string m_text;
    };

    // Records calls whatever the log level is. The level is only handed out through GetLogLevel,
    // so filtering by it is left to the code that logs.
    class FakeLogger : public Kadro::Support::ILogger
    {
    public:
        explicit FakeLogger(Kadro::Support::LogLevel in_level = Kadro::Support::LOG_TRACE) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        Kadro::Support::LogLevel GetLogLevel() const override { return m_level; }

// A variadic function cannot pass its arguments on directly, so each generated method opens a
// va_list, lets Add format it, and closes it again.
#define FAKE_LOGGER_METHOD(name, level)                                                                                \
    void name(char const* in_ns, char const* in_cls, char const* in_fn, char const* in_format, ...) override           \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, in_format);                                                                                     \
        Add(level, in_ns, in_cls, in_fn, in_format, args);                                                             \
        va_end(args);                                                                                                  \
    }
        FAKE_LOGGER_METHOD(LogDebug, 5)
        FAKE_LOGGER_METHOD(LogError, 2)
        FAKE_LOGGER_METHOD(LogFatal, 1)
        FAKE_LOGGER_METHOD(LogInfo, 4)
        FAKE_LOGGER_METHOD(LogTrace, 6)
        FAKE_LOGGER_METHOD(LogWarning, 3)
#undef FAKE_LOGGER_METHOD

        void LogError(char const* in_ns, char const* in_cls, char const* in_fn,
                      Kadro::Support::ErrorException const& in_error) override
        {
            // The error's text is stored as it is, not used as a format, so a percent sign in it
            // stays literal and the buffer limit in Add does not apply. Level 2 makes it show up
            // in Errors.
            m_lines.push_back(
                LogLine{2, in_ns, in_cls, in_fn, in_error.ToString().GetAsAnsiString(Kadro::Support::ENC_UTF_8)});
        }

        void LogFunctionEntrance(char const* in_ns, char const* in_cls, char const* in_fn) override
        {
            m_lines.push_back(LogLine{6, in_ns, in_cls, in_fn, "entrance"});
        }

        void SetLocale(std::string const& in_locale) override
        {
            m_locale = in_locale;
        }
        void SetLogLevel(Kadro::Support::LogLevel in_level) override
        {
            m_level = in_level;
        }

        // Returns copies in logging order, from both LogError overloads. Fatal lines have level 1
        // and are left out.
        std::vector<LogLine> Errors() const
        {
            std::vector<LogLine> errors;
            for (auto const& line : m_lines)
                if (2 == line.m_level)
                    errors.push_back(line);
            return errors;
        }

        std::vector<LogLine> m_lines;

    private:
        void Add(int in_level, char const* in_ns, char const* in_cls, char const* in_fn, char const* in_format,
                 va_list in_args)
        {
            char buffer[2048];
            // vsnprintf stops at the buffer's end and terminates the text, so a message longer
            // than 2047 characters is cut.
            vsnprintf(buffer, sizeof(buffer), in_format, in_args);
            // The pointers are copied into strings here, so they need to live only for the call,
            // but none of them may be null.
            m_lines.push_back(LogLine{in_level, in_ns, in_cls, in_fn, buffer});
        }

        Kadro::Support::LogLevel m_level;
        std::string m_locale;
    };

    // When nothing was raised the key stays empty, so a test can compare m_key alone and still
    // notice a missing exception.
    struct Raised
    {
        bool m_raised = false;
        std::string m_key;
        std::vector<std::string> m_parameters;
    };

    /// Runs the call and describes the ErrorException it raised, if any.
    inline Raised Catch(std::function<void()> in_call)
    {
        Raised raised;
        try
        {
            // Only an ErrorException is caught. Another exception type passes through to the test
            // framework and fails the test.
            in_call();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            raised.m_raised = true;
            raised.m_key = e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
            for (auto const& parameter : e.GetMessageParams())
                raised.m_parameters.push_back(parameter.GetAsAnsiString(Kadro::Support::ENC_UTF_8));
        }
        return raised;
    }
}

#endif
