#ifndef KADRO_TESTS_DRIVERIAMSUPPORT_BROWSERTESTSUPPORT_H
#define KADRO_TESTS_DRIVERIAMSUPPORT_BROWSERTESTSUPPORT_H

// The browser side of the browser sign-in tests: the stub opener
// (tests/support/browser/xdg-open) first on this process's PATH, and a minimal
// stand-in browser that follows an auto-posting page to the loopback server.

#include "BrowserStub.h"
#include "CloudPeers.h"
#include "IamTestSupport.h"
#include "LoopbackTestSupport.h"
#include "ScopedState.h"
#include "TestSupport.h"

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace IamTest
{
    using KadroTest::ChromiumRuns;

    /// The stub opener for the life of the object, set in this process's environment; "record"
    /// only notes the calls, "chromium" also opens the URL in a headless Chromium, ended with
    /// the object.
    class StubBrowser
    {
    public:
        explicit StubBrowser(char const* in_mode) : m_stub(in_mode)
        {
            for (std::string const& entry : m_stub.Environment())
            {
                std::size_t const equals = entry.find('=');
                m_env.emplace_back(new KadroTest::ScopedEnv(entry.substr(0, equals), entry.c_str() + equals + 1));
            }
        }

        std::vector<std::vector<std::string>> Calls() const { return m_stub.Calls(); }
        std::string WaitForUrl(std::chrono::seconds in_limit = std::chrono::seconds(15)) const
        {
            return m_stub.WaitForUrl(in_limit);
        }

    private:
        KadroTest::BrowserStub m_stub;
        std::vector<std::unique_ptr<KadroTest::ScopedEnv>> m_env;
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

    /// The loopback port of an authorize URL's redirect URI ("http%3A%2F%2Flocalhost%3A<port>%2F...").
    inline unsigned RedirectPort(std::string const& in_url)
    {
        std::string const redirect = QueryValue(in_url, "redirect_uri");
        std::string const host = "localhost%3A";
        std::size_t const at = redirect.find(host);
        return (std::string::npos == at) ? 0u : static_cast<unsigned>(std::stoul(redirect.substr(at + host.size())));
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
    /// loopback address it names. Returns the loopback server's answer; the body's size in
    /// out_bodySize when given.
    inline std::string FollowAutoPostPage(std::string const& in_pageUrl, std::string const& in_caFile,
                                          std::size_t* out_bodySize = nullptr)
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
        if (nullptr != out_bodySize)
        {
            *out_bodySize = body.size();
        }
        std::size_t const portAt = action.find(':', 5) + 1;
        unsigned const port = static_cast<unsigned>(std::stoul(action.substr(portAt)));
        return PostAndRead(port, FormPost(body, action.substr(action.find('/', portAt))));
    }
}

#endif
