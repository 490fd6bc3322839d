/*
 * Captures what the sign-in code logs and throws so that a test can check it, and brings the cloud
 * runtime up and down around the tests. Formatted log calls pass through Add, which builds one
 * line, to Append, which adds it under a lock to a single string that tests read back by copy.
 * SignInErrorText runs an action, checks the fixed parts of the exception it throws and hands back
 * the part that varies. Failed checks here are recorded with gtest and do not stop the caller.
 */
#ifndef KADRO_TESTS_DRIVERIAMSUPPORT_IAMTESTSUPPORT_H
#define KADRO_TESTS_DRIVERIAMSUPPORT_IAMTESTSUPPORT_H

// Helpers of the sign-in tests: a recording logger, the sign-in error's
// parts, and the cloud runtime set up once per program.

#include "CloudClient/core/Kiv.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>

namespace IamTest
{
    /// Keeps every line it is given, at every level.
    class RecordingLogger : public Kadro::Support::ILogger
    {
    public:
        // The level is only stored and reported; no method below compares against it. The trace
        // default keeps code that asks for the level first from holding lines back.
        explicit RecordingLogger(Kadro::Support::LogLevel in_level = Kadro::Support::LOG_TRACE) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        Kadro::Support::LogLevel GetLogLevel() const override { return m_level; }
        void LogDebug(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            // A variadic call cannot be passed on as it is, so each formatted method opens its own
            // list and hands that to Add. Add uses the list up, so va_end follows and the list is
            // not read again.
            va_list args;
            va_start(args, in_format);
            Add("DEBUG", in_class, in_function, in_format, args);
            va_end(args);
        }
        void LogError(char const*, char const* in_class, char const* in_function,
                      Kadro::Support::ErrorException const&) override
        {
            Append(std::string("ERROR ") + in_class + "::" + in_function + " (exception)\n");
        }
        void LogError(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Add("ERROR", in_class, in_function, in_format, args);
            va_end(args);
        }
        void LogFatal(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Add("FATAL", in_class, in_function, in_format, args);
            va_end(args);
        }
        void LogFunctionEntrance(char const* in_namespace, char const* in_class, char const* in_function) override
        {
            Append(std::string("ENTER ") + in_namespace + "::" + in_class + "::" + in_function + "\n");
        }
        void LogInfo(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Add("INFO", in_class, in_function, in_format, args);
            va_end(args);
        }
        void LogTrace(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Add("TRACE", in_class, in_function, in_format, args);
            va_end(args);
        }
        void LogWarning(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Add("WARNING", in_class, in_function, in_format, args);
            va_end(args);
        }
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }
        void SetLogLevel(Kadro::Support::LogLevel in_level) override { m_level = in_level; }

        /// A copy: the loopback server's thread may still be writing.
        std::string Lines() const
        {
            // The returned copy is made before the guard is released, so a concurrent Append
            // cannot change it halfway.
            std::lock_guard<std::mutex> guard(m_lock);
            return m_lines;
        }
        bool Has(std::string const& in_text) const { return Lines().find(in_text) != std::string::npos; }

    private:
        void Add(char const* in_level, char const* in_class, char const* in_function, char const* in_format,
                 va_list in_args)
        {
            // vsnprintf writes at most 65535 characters and the closing zero, so a longer message
            // is cut, not overrun.
            char buffer[65536];
            std::vsnprintf(buffer, sizeof(buffer), in_format, in_args);
            Append(std::string(in_level) + " " + in_class + "::" + in_function + " " + buffer + "\n");
        }

        void Append(std::string const& in_line)
        {
            // Formatting is finished by now, so the lock covers only the append, and lines of two
            // threads do not mix.
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines += in_line;
        }

        std::string m_locale = "en-US";
        Kadro::Support::LogLevel m_level;
        mutable std::mutex m_lock;
        std::string m_lines;
    };

    // A file that cannot be opened gives an empty string, the same as an empty file, so a caller
    // that must tell them apart has to check first.
    inline std::string ReadWholeFile(std::string const& in_path)
    {
        std::ifstream in(in_path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// The one parameter of a sign-in error, after checking its state, component and key.
    inline std::string SignInErrorText(std::function<void()> const& in_action)
    {
        // Only the driver's own exception is caught; another type passes on to gtest and fails the
        // test there.
        try
        {
            in_action();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            // EXPECT, not ASSERT: gtest's fatal checks return without a value and do not compile
            // in a function that returns a string.
            EXPECT_EQ("08S01", std::string(e.GetSQLState().c_str()));
            EXPECT_EQ(860, e.GetComponentId());
            EXPECT_EQ("IAMConnectionError", e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8));
            if (e.GetMessageParams().size() != 1)
            {
                ADD_FAILURE() << "expected one parameter";
                return std::string();
            }
            return e.GetMessageParams()[0].GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        }
        ADD_FAILURE() << "no sign-in error was raised";
        return std::string();
    }

    /// The runtime's start-up and shut-down around the whole program, as the driver runs them.
    class IamRuntimeEnvironment : public ::testing::Environment
    {
    public:
        // Both calls take the same options object, so it is a member that lasts from SetUp to
        // TearDown.
        void SetUp() override { Kiv::InitAPI(m_options); }
        void TearDown() override { Kiv::ShutdownAPI(m_options); }

    private:
        Kiv::SDKOptions m_options;
    };
}

#endif
