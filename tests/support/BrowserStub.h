#ifndef KADRO_TESTS_SUPPORT_BROWSERSTUB_H
#define KADRO_TESTS_SUPPORT_BROWSERSTUB_H

// The stub of the desktop's URL opener (browser/xdg-open beside this file) for the browser
// sign-in tests: the environment that puts it first on PATH, what it was asked to open, and the
// headless Chromium sessions it started, ended with the object. A test sets the environment in
// its own process (the plug-in tests) or hands it to the program that loads the driver.

#include "TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace KadroTest
{
    inline bool ChromiumRuns()
    {
        // Asked once per program: starting the browser costs a second.
        static int const s_runs = (0 == RunCommand({"chromium", "--version"}).exitCode) ? 1 : 0;
        return 1 == s_runs;
    }

    /// "record" only notes the calls; "chromium" also opens the URL in a headless Chromium;
    /// "follow" posts the page's form at once, as a browser would (follow_page.py).
    class BrowserStub
    {
    public:
        explicit BrowserStub(char const* in_mode) :
            m_mode(in_mode), m_log(m_dir.Path() + "/calls"), m_pids(m_dir.Path() + "/pids"),
            m_fds(m_dir.Path() + "/fds")
        {
        }
        ~BrowserStub()
        {
            std::istringstream pids(ReadAll(m_pids));
            long pid = 0;
            while (pids >> pid)
            {
                if (pid > 1)
                {
                    ::kill(static_cast<pid_t>(-pid), SIGKILL);
                }
            }
        }
        BrowserStub(BrowserStub const&) = delete;
        BrowserStub& operator=(BrowserStub const&) = delete;

        /// "NAME=value" entries: the stub's folder first on PATH, and where it writes.
        std::vector<std::string> Environment() const
        {
            char const* const path = std::getenv("PATH");
            return {"PATH=" + SupportDir() + "/browser:" + ((nullptr == path) ? "/usr/bin:/bin" : path),
                    "IAM_BROWSER_MODE=" + m_mode,
                    "IAM_BROWSER_LOG=" + m_log,
                    "IAM_BROWSER_PIDS=" + m_pids,
                    "IAM_BROWSER_FDS=" + m_fds,
                    "IAM_BROWSER_PROFILE=" + m_dir.Path() + "/profile"};
        }

        /// The argument lists of the calls so far.
        std::vector<std::vector<std::string>> Calls() const
        {
            std::vector<std::vector<std::string>> calls;
            std::istringstream lines(ReadAll(m_log));
            std::string line;
            while (std::getline(lines, line))
            {
                std::size_t const count = std::stoul(line);
                std::vector<std::string> arguments;
                for (std::size_t i = 0; (i < count) && std::getline(lines, line); ++i)
                {
                    arguments.push_back(line);
                }
                calls.push_back(arguments);
            }
            return calls;
        }

        /// What the descriptors the opener was started with refer to ("socket:[...]", "pipe:[...]",
        /// paths): a browser it starts would hold them open for as long as it runs.
        std::vector<std::string> InheritedDescriptors() const
        {
            std::vector<std::string> targets;
            std::istringstream lines(ReadAll(m_fds));
            std::string line;
            while (std::getline(lines, line))
                targets.push_back(line);
            return targets;
        }

        /// The first URL opened, waiting (bounded) for it.
        std::string WaitForUrl(std::chrono::seconds in_limit = std::chrono::seconds(15)) const
        {
            auto const end = std::chrono::steady_clock::now() + in_limit;
            while (std::chrono::steady_clock::now() < end)
            {
                auto const calls = Calls();
                if (!calls.empty() && !calls[0].empty())
                {
                    return calls[0][0];
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return std::string();
        }

    private:
        static std::string ReadAll(std::string const& in_path)
        {
            std::ifstream file(in_path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        }

        TempDir m_dir;
        std::string m_mode;
        std::string m_log;
        std::string m_pids;
        std::string m_fds;
    };
}

#endif
