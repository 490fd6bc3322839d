#ifndef KADRO_TESTS_SUPPORT_TESTSECRETS_H
#define KADRO_TESTS_SUPPORT_TESTSECRETS_H

// The secrets the sign-in tests hand the driver and their fake peers hand back, and the check that
// a log holds none of them: one list, so every check looks for every secret, whichever test put it
// in play.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KadroTest
{
    /// The identity provider's password: blanks and form characters, so each encoding differs.
    inline char const* const IDP_PASSWORD = "wonder land+&1";
    /// A secret access key given in the connection string.
    inline char const* const STATIC_SECRET = "static-secret-4711";
    /// A secret access key in a profile of the shared credentials or config file.
    inline char const* const PROFILE_SECRET = "profile-secret-0815";

    /// Every test secret that must never reach a log or a trace.
    inline std::vector<std::string> const& TestSecrets()
    {
        static std::vector<std::string> const secrets = {
            // The provider's password as given, form-encoded and percent-encoded; the management
            // API's database password; the proxy's password.
            "wonder land",
            "wonder+land",
            "wonder%20land",
            "scram-pass",
            "proxy-pass-secret",
            // Secret keys of the settings, the profile files and the environment.
            "azure-client-secret",
            STATIC_SECRET,
            PROFILE_SECRET,
            "env-secret-1",
            "env-secret-2",
            // The fake providers' answers: cookies, the one-time token, the authorization code as
            // sent and percent-encoded, a SAML response ("<samlp:Response") and an assertion
            // ("<saml:Assertion") in base64.
            "adfs-cookie-77",
            "ping-cookie-5",
            "okta-one-time",
            "c+/=",
            "c%2B%2F%3D",
            "PHNhbWxwOlJlc3BvbnNl",
            "PHNhbWw6QXNzZXJ0aW9u",
            // The fake token service's secret key and session token.
            "secret/",
            "token+",
        };
        return secrets;
    }

    /// Success when in_text holds none of the test secrets and none of in_own (what this test made
    /// at run time: a token, a verifier); else each secret found with the line that holds it.
    inline ::testing::AssertionResult HoldsNoSecret(std::string const& in_text,
                                                    std::vector<std::string> const& in_own = {})
    {
        std::vector<std::string> secrets = TestSecrets();
        secrets.insert(secrets.end(), in_own.begin(), in_own.end());
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        bool found = false;
        for (std::string const& secret : secrets)
        {
            std::size_t const at = secret.empty() ? std::string::npos : in_text.find(secret);
            if (std::string::npos == at)
            {
                continue;
            }
            if (!found)
            {
                result = ::testing::AssertionFailure();
                found = true;
            }
            std::size_t const start = in_text.rfind('\n', at);
            std::size_t const begin = (std::string::npos == start) ? 0 : start + 1;
            std::size_t const end = in_text.find('\n', at);
            result << "\"" << secret << "\" in: " << in_text.substr(begin, end - begin) << "\n";
        }
        return result;
    }
}

#endif
