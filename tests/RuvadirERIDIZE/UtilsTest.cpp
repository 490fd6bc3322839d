/*
 * Checks the driver's helpers for settings and connection errors without a server: splitting and
 * judging setting values, reading TLS versions and host addresses, refusing encrypted properties,
 * and raising errors. The helpers are called directly with small tables of cases, and SCOPED_TRACE
 * names the failing entry. Where an error is expected, the test catches ErrorException and
 * compares its SQLSTATE, message key and parameters rather than a finished message text. The
 * helpers that explain a bad value answer with an empty string or by not throwing when there is
 * nothing to say.
 */
#include "Core/ZEVUtils.h"

#include "Core/ZEVError.h"
#include "Core/ZEVPropertyUtils.h"
#include "Core/ZEVSettings.h"
#include "DriverSupportTestSupport.h"
#include "Support/ErrorException.h"

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;
using namespace Kadro::RuvadirERIDIZE;
using namespace DSTest;

TEST(UtilsTest, SettingsSplitIntoTrimmedPiecesKeepingEmptyOnes)
{
    struct Case
    {
        char const* text;
        char const* delimiter;
        // Blanks around a piece are trimmed, but empty pieces stay: "a,b," ends with an empty one,
        // and an empty text yields one empty piece rather than none. A backslash keeps the
        // delimiter in the piece, so x\,y,z splits into "x,y" and "z". The delimiter may be longer
        // than one character.
        std::vector<std::string> pieces;
    } const cases[] = {
        {"a, b,,c", ",", {"a", "b", "", "c"}}, {"  single  ", ",", {"single"}}, {"", ",", {""}},
        {"a,b,", ",", {"a", "b", ""}},         {"x\\,y,z", ",", {"x,y", "z"}},  {"g1::g2", "::", {"g1", "g2"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.pieces, ZEVUtils::TokenizeSetting(W(c.text), W(c.delimiter)));
    }
}

TEST(UtilsTest, AConnectionFailureCarries08S01AndTheDetailedMessage)
{
    try
    {
        ZEVUtils::ThrowConnectionExceptionWithInfo(W("Cluster not found"));
        // Reached only if the call returns normally, which would otherwise let the test pass
        // without a single check.
        ADD_FAILURE() << "no exception";
    }
    catch (ErrorException const& e)
    {
        EXPECT_STREQ("08S01", e.GetSQLState().c_str());
        EXPECT_EQ(101, e.GetComponentId());
        // The exception carries a message key, and the caller's text travels as its one parameter,
        // with the SQLSTATE put in front.
        EXPECT_EQ("ZEVConnectionError", N(e.GetMessageKeyOrText()));
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_EQ("[SQLState 08S01] Cluster not found", N(e.GetMessageParams()[0]));
        EXPECT_EQ(-1, e.GetRowNumber());
        EXPECT_EQ(-1, e.GetColumnNumber());
    }
}

TEST(UtilsTest, TlsVersionTextsMapToTheirVersions)
{
    struct Case
    {
        char const* text;
        // A single digit 0 to 3 and the pairs 10 to 13 name a version, as does a dotted form
        // inside longer text. When two versions are given the lower one counts, so "1.3 or 1.2"
        // gives 1.2. What matches none of these, such as "4", "70000", "-1" or an empty text,
        // gives DS_TLS_UNRESTRICTED and no error.
        DSMinTLSVersion expected;
    } const cases[] = {
        {"0", DS_TLS_1_0},
        {"10", DS_TLS_1_0},
        {"1", DS_TLS_1_1},
        {"11", DS_TLS_1_1},
        {"2", DS_TLS_1_2},
        {"12", DS_TLS_1_2},
        {"3", DS_TLS_1_3},
        {"13", DS_TLS_1_3},
        {"4", DS_TLS_UNRESTRICTED},
        {"9", DS_TLS_UNRESTRICTED},
        {"14", DS_TLS_UNRESTRICTED},
        {"TLSv1.1", DS_TLS_1_1},
        {"TLSv1.3", DS_TLS_1_3},
        {"1.3", DS_TLS_1_3},
        {"1.3 or 1.2", DS_TLS_1_2},
        {"1.2 or 1.0", DS_TLS_1_0},
        {"TLS", DS_TLS_UNRESTRICTED},
        {"", DS_TLS_UNRESTRICTED},
        {"70000", DS_TLS_UNRESTRICTED},
        {"-1", DS_TLS_UNRESTRICTED},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, ZEVUtils::ParseTLSVersion(W(c.text)));
    }
}

TEST(UtilsTest, AddressLiteralsAreToldFromHostNames)
{
    struct Case
    {
        char const* host;
        bool address;
    } const cases[] = {{"192.168.0.1", true},   {"::1", true},
                       {"fe80::1:2", true},     {"warehouse.example.com", false},
                       {"[::1]", false},        {"192.168.0.1:5439", false},
                       {"fe80::1%eth0", false}, {"", false},
                       {"256.1.1.1", false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(c.address, ZEVUtils::IsIpAddress(c.host));
    }
}

// What is part of a value though it may not look so is named, with the value written without it;
// a value without any of it has nothing said.
TEST(UtilsTest, AValuesBlanksQuotesAndTildeAreNamedWithTheFix)
{
    struct Case
    {
        char const* key;
        char const* value;
        // Empty when nothing is to be said. Tabs and newlines count as blanks, but blanks inside a
        // value do not. A value of blanks alone, a lone quote or two quotes that do not match are
        // also left without a remark.
        std::string fault;
    } const cases[] = {
        {"Server", "localhost ",
         "it ends with a blank, which is part of the value; write it without the blank "
         "(Server=localhost)"},
        {"UID", "\tbob", "it begins with a blank, which is part of the value; write it without the blank (UID=bob)"},
        {"Database", " d\n",
         "it begins and ends with blanks, which are part of the value; write it without them "
         "(Database=d)"},
        {"SSLmode", "'require'",
         "its quotes are part of the value (a connection string or a DSN entry needs none); "
         "write it without them (SSLmode=require)"},
        {"SSLCertPath", "\"/a b/ca.crt\"",
         "its quotes are part of the value (a connection string or a DSN entry "
         "needs none); write it without them (SSLCertPath=/a b/ca.crt)"},
        {"Server", "localhost", ""},
        {"Server", "a b", ""},
        {"Server", "   ", ""},
        {"Server", "\"", ""},
        {"Server", "\"x'", ""},
        {"SSLCertPath", "~user/ca.crt", ""},
        {"SSLCertPath", "/home/~/ca.crt", ""},
        // A ~ is expanded nowhere, but only a path is told to be written whole.
        {"UID", "~", ""},
        {"Database", "~/d", ""},
        {"Server", "~", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        EXPECT_EQ(c.fault, ZEVUtils::ValueFault(c.key, c.value));
    }
    // A ~ names the home folder as the protocol client finds it.
    std::string const tilde = ZEVUtils::ValueFault("SSLCertPath", "~/ca.crt");
    // The home folder depends on the environment, so only the two ends of the message are
    // compared: the replacement must start with "/" in place of the tilde, and the last 8
    // characters must be "/ca.crt)".
    EXPECT_EQ(0u, tilde.find("a ~ is not expanded to the home folder; write the whole path (SSLCertPath=/")) << tilde;
    EXPECT_EQ("/ca.crt)", tilde.substr(tilde.size() - 8)) << tilde;
    // These two keys are treated as paths as well, unlike UID, Database and Server in the table
    // above.
    for (char const* key : {"CaFile", "CaPath"})
    {
        std::string const path = ZEVUtils::ValueFault(key, "~/ca");
        EXPECT_EQ(0u,
                  path.find(std::string("a ~ is not expanded to the home folder; write the whole path (") + key + "=/"))
            << path;
    }
}

TEST(PropertyUtilsTest, OnlyPlainValuesPass)
{
    // With ENCRYPTION_NONE the input comes back unchanged, even when it could not be valid base64,
    // so nothing is decoded on this path.
    EXPECT_EQ("not base64 at all!", ZEVPropertyUtils::DecryptProperty("not base64 at all!", ENCRYPTION_NONE));
    EXPECT_EQ("raw", ZEVPropertyUtils::DecryptBytes("raw", ENCRYPTION_NONE));
    struct Case
    {
        EncryptionMethod method;
        // The name expected as the error's parameter. The value 7 has no name of its own and must
        // be reported as UNKNOWN.
        char const* name;
    } const cases[] = {{ENCRYPTION_DPAPI_USER, "DPAPI_USER"},
                       {ENCRYPTION_DPAPI_SYSTEM, "DPAPI_SYSTEM"},
                       {static_cast<EncryptionMethod>(7), "UNKNOWN"}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Pass 0 calls DecryptProperty and pass 1 DecryptBytes, and both must fail with the same
        // error. The try block sits inside the loop so that a throw from the first does not skip
        // the second.
        for (int bytes = 0; bytes < 2; ++bytes)
        {
            try
            {
                if (bytes)
                    ZEVPropertyUtils::DecryptBytes("abc", c.method);
                else
                    ZEVPropertyUtils::DecryptProperty("c2VjcmV0", c.method);
                ADD_FAILURE() << "no exception";
            }
            catch (ErrorException const& e)
            {
                EXPECT_STREQ("HY000", e.GetSQLState().c_str());
                EXPECT_EQ(101, e.GetComponentId());
                EXPECT_EQ("ZEVUnsupportedEncryptionMethod", N(e.GetMessageKeyOrText()));
                ASSERT_EQ(1u, e.GetMessageParams().size());
                EXPECT_EQ(c.name, N(e.GetMessageParams()[0]));
            }
        }
    }
}

// A refused sign-in names the password's blank, never the password, when the password is what the
// server refused: a role refused once its password was accepted is not told to change it.
TEST(UtilsTest, APasswordsBlankIsNamedOnlyWhenThePasswordIsRefused)
{
    struct Case
    {
        char const* state;
        char const* text;
        char const* password;
        // The message key expected, or empty when nothing may be raised. Two things must hold
        // together: the password has a blank at an end, and the server's text says password
        // authentication failed. State 28000 alone is not enough, as the role and pg_hba.conf
        // cases show.
        char const* key;
    } const cases[] = {
        {"28P01", "FATAL:  password authentication failed for user \"u\"", "s3cr3t-Qz ", "ZEVConnectSecretFault"},
        {"28000", "FATAL:  password authentication failed for user \"u\"", " s3cr3t-Qz", "ZEVConnectSecretFault"},
        {"28000", "FATAL:  role \"u\" is not permitted to log in", "s3cr3t-Qz ", ""},
        {"28000", "FATAL:  no pg_hba.conf entry for host \"127.0.0.1\", user \"u\"", "s3cr3t-Qz ", ""},
        {"28P01", "FATAL:  password authentication failed for user \"u\"", "s3cr3t-Qz", ""},
        {"08001", "could not connect to server: Connection refused", "s3cr3t-Qz ", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.state) + " " + c.text);
        ZEVSettings settings;
        settings.m_user = "u";
        settings.m_password = c.password;
        // Stays empty when the call returns without throwing, which is the expected outcome for
        // the cases with an empty key.
        std::string raised;
        try
        {
            ZEVUtils::RaiseIfConnectValueFault(
                ZEVError(kadro_wstring(c.text), c.state, CONNECTION_BAD, std::string(), true), settings);
        }
        catch (ErrorException const& e)
        {
            raised = N(e.GetMessageKeyOrText());
            // The passwords in the table share the prefix "s3cr3t", so searching for it catches a
            // leak of the password with or without its blank.
            for (kadro_wstring const& param : e.GetMessageParams())
                EXPECT_EQ(std::string::npos, N(param).find("s3cr3t")) << N(param);
        }
        EXPECT_EQ(c.key, raised);
    }
}
