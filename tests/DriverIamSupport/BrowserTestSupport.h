#ifndef KADRO_TESTS_DRIVERIAMSUPPORT_BROWSERTESTSUPPORT_H
#define KADRO_TESTS_DRIVERIAMSUPPORT_BROWSERTESTSUPPORT_H

// The browser side of the browser sign-in tests: the stub opener
// (browser/xdg-open) first on PATH, what it was asked to open, the headless
// Chromium sessions it started, and a minimal stand-in browser that follows
// an auto-posting page to the loopback server.

#include "CloudPeers.h"
#include "IamTestSupport.h"
#include "LoopbackTestSupport.h"
#include "ScopedState.h"
#include "TestSupport.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace IamTest
{
    inline bool ChromiumRuns()
    {
        // Asked once per program: starting the browser costs a second.
        static int const s_runs = (0 == KadroTest::RunCommand({"chromium", "--version"}).exitCode) ? 1 : 0;
        return 1 == s_runs;
    }

    /// The stub opener for the life of the object; "record" only notes the calls, "chromium"
    /// also opens the URL in a headless Chromium, ended with the object.
    class StubBrowser
    {
    public:
        explicit StubBrowser(char const* in_mode) :
            m_log(m_dir.Path() + "/calls"), m_pids(m_dir.Path() + "/pids"),
            m_path("PATH", (std::string(IAM_TEST_DIR "/browser:") + std::getenv("PATH")).c_str()),
            m_mode("IAM_BROWSER_MODE", in_mode), m_logEnv("IAM_BROWSER_LOG", m_log.c_str()),
            m_pidsEnv("IAM_BROWSER_PIDS", m_pids.c_str()),
            m_profile("IAM_BROWSER_PROFILE", (m_dir.Path() + "/profile").c_str())
        {
        }
        ~StubBrowser()
        {
            std::istringstream pids(ReadWholeFile(m_pids));
            long pid = 0;
            while (pids >> pid)
            {
                if (pid > 1)
                {
                    ::kill(static_cast<pid_t>(-pid), SIGKILL);
                }
            }
        }

        /// The argument lists of the calls so far.
        std::vector<std::vector<std::string>> Calls() const
        {
            std::vector<std::vector<std::string>> calls;
            std::istringstream lines(ReadWholeFile(m_log));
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
        KadroTest::TempDir m_dir;
        std::string m_log;
        std::string m_pids;
        KadroTest::ScopedEnv m_path;
        KadroTest::ScopedEnv m_mode;
        KadroTest::ScopedEnv m_logEnv;
        KadroTest::ScopedEnv m_pidsEnv;
        KadroTest::ScopedEnv m_profile;
    };

    /// The value of a query parameter of a URL, as it stands.
    inline std::string QueryValue(std::string const& in_url, std::string const& in_name)
    {
        for (char const separator : {'?', '&'})
        {
            std::size_t const at = in_url.find(separator + in_name + "=");
            if (std::string::npos != at)
            {
                std::size_t const start = at + in_name.size() + 2;
                return in_url.substr(start, in_url.find('&', start) - start);
            }
        }
        return std::string();
    }

    inline std::string HtmlUnescape(std::string in_text)
    {
        static char const* const s_entities[][2] = {
            {"&quot;", "\""}, {"&#x27;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
        for (auto const& entity : s_entities)
        {
            for (std::size_t at = in_text.find(entity[0]); at != std::string::npos;
                 at = in_text.find(entity[0], at + 1))
            {
                in_text.replace(at, std::char_traits<char>::length(entity[0]), entity[1]);
            }
        }
        return in_text;
    }

    /// As a browser encodes a form value: line breaks as CR LF, all but unreserved bytes escaped.
    inline std::string BrowserFormEncode(std::string const& in_value)
    {
        std::string out;
        char const* const hex = "0123456789ABCDEF";
        for (std::size_t i = 0; i < in_value.size(); ++i)
        {
            unsigned char const c = static_cast<unsigned char>(in_value[i]);
            if (('\n' == c) && ((0 == i) || ('\r' != in_value[i - 1])))
            {
                out += "%0D%0A";
            }
            else if (std::isalnum(c) || ('-' == c) || ('.' == c) || ('_' == c) || ('*' == c))
            {
                out += static_cast<char>(c);
            }
            else if (' ' == c)
            {
                out += '+';
            }
            else
            {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }

    /// Does what a browser does with an auto-posting page: fetches it, then posts its form to the
    /// loopback address it names. Returns the loopback server's answer.
    inline std::string FollowAutoPostPage(std::string const& in_pageUrl, std::string const& in_caFile)
    {
        std::string const page = KivTest::PeerCall(in_pageUrl, "", in_caFile);
        std::size_t const actionAt = page.find("action=\"");
        if (std::string::npos == actionAt)
        {
            return "<no form in " + page + ">";
        }
        std::string const action = HtmlUnescape(page.substr(actionAt + 8, page.find('"', actionAt + 8) - actionAt - 8));
        std::string body;
        for (std::size_t at = page.find("<input"); at != std::string::npos; at = page.find("<input", at + 1))
        {
            std::size_t const nameAt = page.find("name=\"", at) + 6;
            std::size_t const valueAt = page.find("value=\"", at) + 7;
            std::string const name = HtmlUnescape(page.substr(nameAt, page.find('"', nameAt) - nameAt));
            std::string const value = HtmlUnescape(page.substr(valueAt, page.find('"', valueAt) - valueAt));
            body += (body.empty() ? "" : "&") + BrowserFormEncode(name) + "=" + BrowserFormEncode(value);
        }
        // "http://localhost:<port>/talvenor/"
        std::size_t const portAt = action.find(':', 5) + 1;
        unsigned const port = static_cast<unsigned>(std::stoul(action.substr(portAt)));
        return PostAndRead(port, FormPost(body, action.substr(action.find('/', portAt))));
    }
}

#endif
