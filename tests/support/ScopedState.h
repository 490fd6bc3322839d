#ifndef KADRO_TESTS_SUPPORT_SCOPEDSTATE_H
#define KADRO_TESTS_SUPPORT_SCOPEDSTATE_H

// Guards that undo a test's change to process-wide state when they go out of scope,
// also when a failed ASSERT_* ends the test early. Never restore such state by a
// statement at the end of a test.

#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace KadroTest
{
    /// Sets a variable (a global switch, a process encoding) for the scope.
    template <typename T>
    class ScopedValue
    {
    public:
        ScopedValue(T& io_variable, T const& in_value) : m_variable(io_variable), m_saved(io_variable)
        {
            m_variable = in_value;
        }
        ~ScopedValue() { m_variable = m_saved; }
        ScopedValue(ScopedValue const&) = delete;
        ScopedValue& operator=(ScopedValue const&) = delete;

    private:
        T& m_variable;
        T const m_saved;
    };

    /// Sets an environment variable for the scope (null: unsets it), and restores it after.
    class ScopedEnv
    {
    public:
        ScopedEnv(std::string const& in_name, char const* in_value) : m_name(in_name)
        {
            char const* old = std::getenv(in_name.c_str());
            m_had = (nullptr != old);
            m_old = m_had ? old : "";
            if (nullptr != in_value)
                setenv(in_name.c_str(), in_value, 1);
            else
                unsetenv(in_name.c_str());
        }
        ~ScopedEnv()
        {
            if (m_had)
                setenv(m_name.c_str(), m_old.c_str(), 1);
            else
                unsetenv(m_name.c_str());
        }
        ScopedEnv(ScopedEnv const&) = delete;
        ScopedEnv& operator=(ScopedEnv const&) = delete;

    private:
        std::string m_name;
        std::string m_old;
        bool m_had = false;
    };

    /// Changes the working directory for the scope.
    class ScopedWorkingDirectory
    {
    public:
        explicit ScopedWorkingDirectory(std::string const& in_directory)
        {
            char saved[PATH_MAX];
            if ((nullptr == getcwd(saved, sizeof(saved))) || (0 != chdir(in_directory.c_str())))
                throw std::runtime_error("cannot change the working directory to " + in_directory);
            m_saved = saved;
        }
        ~ScopedWorkingDirectory()
        {
            if (0 != chdir(m_saved.c_str()))
                std::abort(); // every later test would run in the wrong folder
        }
        ScopedWorkingDirectory(ScopedWorkingDirectory const&) = delete;
        ScopedWorkingDirectory& operator=(ScopedWorkingDirectory const&) = delete;

    private:
        std::string m_saved;
    };

    /// Sets the C library's locale (all categories) for the scope.
    class ScopedCLocale
    {
    public:
        explicit ScopedCLocale(char const* in_name)
        {
            char const* saved = std::setlocale(LC_ALL, nullptr);
            m_saved = saved ? saved : "C";
            if (nullptr == std::setlocale(LC_ALL, in_name))
                throw std::runtime_error(std::string("no locale ") + in_name);
        }
        ~ScopedCLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
        ScopedCLocale(ScopedCLocale const&) = delete;
        ScopedCLocale& operator=(ScopedCLocale const&) = delete;

    private:
        std::string m_saved;
    };

    /// Installs a signal action for the scope.
    class ScopedSignalAction
    {
    public:
        ScopedSignalAction(int in_signal, struct sigaction const& in_action) : m_signal(in_signal)
        {
            if (0 != sigaction(in_signal, &in_action, &m_saved))
                throw std::runtime_error("sigaction failed");
        }
        ~ScopedSignalAction() { sigaction(m_signal, &m_saved, nullptr); }
        ScopedSignalAction(ScopedSignalAction const&) = delete;
        ScopedSignalAction& operator=(ScopedSignalAction const&) = delete;

    private:
        int m_signal;
        struct sigaction m_saved;
    };
}

#endif
