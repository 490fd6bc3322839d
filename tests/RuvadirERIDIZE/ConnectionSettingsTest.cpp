// Reading the connection keys into the settings record: aliases, defaults and checks. Each
// connect goes to a loopback port nobody listens on, so the whole record is read and the
// session then fails.

#include "DriverTestSupport.h"

#include "DriverSupport/DSMinTLSVersion.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <openssl/x509.h>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;
using namespace Kadro::DriverSupport;
using namespace DriverTest;

namespace
{
    // Compares only the first in_prefix.size() characters. A text shorter than the prefix is
    // unequal and does not throw. An empty prefix matches every text, which is why ExpectRefusal
    // handles an empty expectation by itself.
    bool StartsWith(std::string const& in_text, std::string const& in_prefix)
    {
        return 0 == in_text.compare(0, in_prefix.size(), in_prefix);
    }

    /// Connection keys and the error their connect ends with (its start, or all of it).
    struct Refusal
    {
        std::vector<std::pair<std::string, std::string>> values;
        std::string error;
    };

    // Fixture of the settings tests. A test puts its keys together with Base, lets ReadOnly try
    // the connect, and compares the returned record or the error text. An error that starts with
    // "08001 ZEVConnectionError" is the good outcome: the keys passed the checks and only the
    // closed port stopped the connect. A refused key ends the connect earlier, with its own state
    // and message. The tests therefore rely on nothing listening on that port.
    class SettingsTest : public DriverFixture
    {
    protected:
        /// An empty in_error: the keys pass, and the connect fails only on the closed port.
        void ExpectRefusal(std::vector<std::pair<std::string, std::string>> const& in_values,
                           std::string const& in_error, bool in_whole = true)
        {
            std::string error;
            ReadOnly(in_values, &error);
            // The empty expectation has to be tested first. In the branch for starts it would
            // match any error, a refusal included.
            if (in_error.empty())
            {
                EXPECT_TRUE(StartsWith(error, "08001 ZEVConnectionError")) << error;
            }
            else if (in_whole)
            {
                EXPECT_EQ(in_error, error);
            }
            else
            {
                EXPECT_TRUE(StartsWith(error, in_error)) << error;
            }
        }

        // in_whole holds for the whole list, so cases that need a full match and cases that need
        // only the start go into separate calls. The trace names the expected error, which tells
        // the cases apart when one fails.
        void ExpectRefusals(std::vector<Refusal> const& in_cases, bool in_whole)
        {
            for (Refusal const& c : in_cases)
            {
                SCOPED_TRACE(c.error);
                ExpectRefusal(c.values, c.error, in_whole);
            }
        }
    };
}

TEST_F(SettingsTest, KeysThatAreNotGivenTakeTheirDefaults)
{
    std::string error;
    ZEVSettings const s = ReadOnly(Base(), &error);
    // Shows that the connect got as far as the network, so the values below come from a record
    // that was read to its end and not from one abandoned at a refusal.
    EXPECT_TRUE(StartsWith(error, "08001 ZEVConnectionError")) << error;
    EXPECT_EQ("127.0.0.1", s.m_server);
    EXPECT_EQ("someone", s.m_user);
    EXPECT_EQ("s3cret-Pa55", s.m_password);
    EXPECT_EQ("db", s.m_database);
    // With no SSLmode given the connect verifies fully. Connection strings that leave the key out
    // depend on this default and on the TLS 1.2 minimum below.
    EXPECT_EQ("verify-full", s.m_sslMode);
    EXPECT_EQ(DS_TLS_1_2, s.m_minTls);
    EXPECT_EQ(1u, s.m_keepAlive);
    EXPECT_EQ(0u, s.m_keepAliveTime);
    EXPECT_EQ(100, s.m_fetchSize);
    EXPECT_EQ(255u, s.m_maxVarchar);
    EXPECT_EQ(8190u, s.m_maxLongVarchar);
    EXPECT_EQ(255u, s.m_maxBytea);
    EXPECT_TRUE(s.m_useUnicode);
    EXPECT_TRUE(s.m_textAsLongVarchar);
    EXPECT_TRUE(s.m_byteaAsLongVarBinary);
    EXPECT_TRUE(s.m_boolsAsChar);
    EXPECT_FALSE(s.m_moneyAsDecimal);
    EXPECT_TRUE(s.m_useSystemTrustStore);
    EXPECT_TRUE(s.m_databaseMetadataCurrentDbOnly);
    EXPECT_TRUE(s.m_isODBC3);
    EXPECT_FALSE(s.m_iamEnabled);
    EXPECT_FALSE(s.m_useKerberos);
    // Without IAM the secret access key is a copy of the password all the same.
    EXPECT_EQ("s3cret-Pa55", s.m_secretAccessKey);
    // Base brings a port of its own, so the default shows only when that is blanked: an empty Port
    // counts as not given and becomes 5439.
    EXPECT_EQ(5439u, ReadOnly(Base({{"Port", ""}})).m_port);
}

TEST_F(SettingsTest, AliasesAreTriedInOrderAndAnEmptyValueCountsAsAbsent)
{
    // A row holds the keys under test and the values the record must end with. Fetch stands before
    // CacheSize: 7 and 500 give 7, while an empty Fetch lets the 500 through. KeepAliveTime stands
    // before KeepAlivesIdle in the same way, 40 against 30.
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> values;
        std::string user;
        std::string server;
        int32_t fetch;
        uint32_t keepAliveTime;
    } const cases[] = {
        {{{"UID", "first"}, {"User", "third"}}, "first", "127.0.0.1", 100, 0},
        {{{"UID", ""}, {"Username", "second"}}, "second", "127.0.0.1", 100, 0},
        {{{"Server", ""}, {"Host", "127.0.0.1"}, {"Servername", ""}}, "someone", "127.0.0.1", 100, 0},
        {{{"Fetch", ""}, {"CacheSize", "500"}}, "someone", "127.0.0.1", 500, 0},
        {{{"Fetch", "7"}, {"CacheSize", "500"}}, "someone", "127.0.0.1", 7, 0},
        {{{"KeepAlivesIdle", "30"}}, "someone", "127.0.0.1", 100, 30},
        {{{"keepalivetime", "40"}, {"KeepAlivesIdle", "30"}}, "someone", "127.0.0.1", 100, 40},
    };
    for (Case const& c : cases)
    {
        std::vector<std::pair<std::string, std::string>> values = Base();
        // The later position goes first. Erasing the server at 0 first would move UID to position
        // 1, and this line would then remove the password instead.
        values.erase(values.begin() + 2); // UID
        values.erase(values.begin());     // Server
        values.insert(values.end(), c.values.begin(), c.values.end());
        // The two flags tell whether the row brings a user or a server of its own. Where it does
        // not, the usual one is put back below, so that the connect is not refused for a missing
        // required key that the row is not about.
        bool hasUser = false;
        bool hasServer = false;
        for (auto const& v : c.values)
        {
            // An empty UID does not count as a user. In the second row it is Username that sets
            // the flag, and no further UID is added that would stand before "second".
            hasUser = hasUser || (v.first == "UID" && !v.second.empty()) || v.first == "Username";
            hasServer = hasServer || (v.first == "Host");
        }
        if (!hasUser)
            values.push_back({"UID", "someone"});
        // The row with the empty Server and the filled Host must stay as it is: a Server added
        // here would supply the address, and the fall to Host would go untested.
        if (!hasServer)
            values.push_back({"Server", "127.0.0.1"});
        SCOPED_TRACE(c.user + " " + std::to_string(c.fetch));
        ZEVSettings const s = ReadOnly(values);
        EXPECT_EQ(c.user, s.m_user);
        EXPECT_EQ(c.server, s.m_server);
        EXPECT_EQ(c.fetch, s.m_fetchSize);
        EXPECT_EQ(c.keepAliveTime, s.m_keepAliveTime);
    }
}

// The log names the value given and the number used instead (Fetch's too: 0 once passed on
// without a word, and the warning once named no value).
TEST_F(SettingsTest, NumbersOutOfRangeTakeTheDefault)
{
    // The three numbers are what the record must hold after the one key is read, so a row also
    // shows that the other two keep their defaults. "99999999999" is a number, but too large for
    // 32 bits, and is treated like "abc".
    struct Case
    {
        std::string key;
        std::string value;
        int32_t fetch;
        uint32_t maxVarchar;
        uint32_t maxBytea;
        int32_t used; // the number the warning names; 0 for none
    } const cases[] = {
        {"Fetch", "0", 100, 255, 255, 100},        {"CacheSize", "0", 100, 255, 255, 100},
        {"CacheSize", "abc", 100, 255, 255, 100},  {"MaxVarchar", "-5", 100, 255, 255, 255},
        {"MaxVarchar", "4000", 100, 4000, 255, 0}, {"MaxBytea", "99999999999", 100, 255, 255, 255},
        {"Fetch", "-3", 100, 255, 255, 100},       {"Fetch", "abc", 100, 255, 255, 100},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.key + "=" + c.value);
        ZEVSettings const s = ReadOnly(Base({{c.key, c.value}}));
        EXPECT_EQ(c.fetch, s.m_fetchSize);
        EXPECT_EQ(c.maxVarchar, s.m_maxVarchar);
        EXPECT_EQ(c.maxBytea, s.m_maxBytea);
        // The warning uses the key as the caller wrote it: a bad CacheSize is reported as
        // CacheSize, not as Fetch. Key and value together differ from row to row, so text logged
        // for an earlier row cannot satisfy or spoil a later one.
        std::string const warning = "The value \"" + c.value + "\" of the connection setting " + c.key +
                                    " is not a whole number of at least 1: ";
        std::string const log = AllLogText();
        // For an accepted value the search leaves out the number at the end, so a warning with any
        // replacement would be found. MaxVarchar=4000 is the row that takes this branch.
        if (0 == c.used)
        {
            EXPECT_EQ(std::string::npos, log.find(warning)) << log;
        }
        else
        {
            EXPECT_NE(std::string::npos, log.find(warning + std::to_string(c.used) + " is used.")) << log;
        }
    }
}

TEST_F(SettingsTest, BulkWorkersAreNoneUnlessAskedFor)
{
    // Unlike Fetch, 0 is a proper value here and also the default. A negative, unreadable or
    // oversized number therefore ends as no workers, not as some positive count.
    struct Case
    {
        std::string value;
        uint32_t expected;
    } const cases[] = {{"", 0}, {"0", 0}, {"3", 3}, {"-2", 0}, {"abc", 0}, {"99999999999", 0}};
    EXPECT_EQ(0u, ReadOnly(Base({})).m_bulkWorkers);
    for (Case const& c : cases)
    {
        SCOPED_TRACE("BulkWorkers=" + c.value);
        EXPECT_EQ(c.expected, ReadOnly(Base({{"BulkWorkers", c.value}})).m_bulkWorkers);
    }
}

TEST_F(SettingsTest, SwitchesReadTheBooleanWords)
{
    // UseUnicode is on by default, so the empty value reading as off shows that a switch given
    // empty is not taken as absent, unlike an empty Port or Fetch. A word that is not one of the
    // off words turns the switch on, "2" included.
    struct Case
    {
        std::string value;
        bool expected;
    } const cases[] = {{"no", false},    {"NO", false}, {"N", false}, {"0", false}, {"", false},
                       {"false", false}, {"yes", true}, {"2", true},  {"1", true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE("UseUnicode=" + c.value);
        EXPECT_EQ(c.expected, ReadOnly(Base({{"UseUnicode", c.value}})).m_useUnicode);
    }
}

// The reference's sentence on switches, against every switch of a connection: each word it names
// before "every other value is on" reads off, each one after it on, whatever the switch and its
// default.
TEST_F(SettingsTest, EverySwitchReadsTheWordsAsTheReferenceSays)
{
    // The expected words are read from the reference text itself, so a change to that sentence
    // changes what is tested. The sentence must keep its landmarks: the "Switches" bullet, the
    // turning phrase, and the word "Write" after it.
    std::string const reference = DSTest::ReadFile(KADRO_SETTINGS_REFERENCE);
    size_t const start = reference.find("- **Switches.**");
    ASSERT_NE(std::string::npos, start);
    size_t const turn = reference.find("every other value is on", start);
    size_t const end = reference.find("Write", turn);
    // This check covers the turning phrase too: if that is not found, turn is npos, the search
    // that starts there finds nothing, and end is npos as well.
    ASSERT_NE(std::string::npos, end);
    // Collects the words between pairs of backquotes that open in the given range. After a word
    // the search goes on behind its closing quote, so that a closing quote is not taken for an
    // opening one. When no quote is left, find returns npos, the largest size_t, which also ends
    // the loop.
    auto quoted = [&](size_t in_from, size_t in_to)
    {
        std::vector<std::string> words;
        for (size_t open = reference.find('`', in_from); open < in_to; open = reference.find('`', open))
        {
            size_t const close = reference.find('`', open + 1);
            words.push_back(reference.substr(open + 1, close - open - 1));
            open = close + 1;
        }
        return words;
    };
    std::vector<std::string> off = quoted(start, turn);
    off.push_back(""); // "off for an empty value"
    std::vector<std::string> const on = quoted(turn, end);
    // Guards against an empty run: if the sentence were reworded and no words were found, the
    // loops below would pass without testing anything. The six include the empty value added by
    // hand.
    ASSERT_GE(off.size(), 6u);
    ASSERT_GE(on.size(), 3u);
    // Ties a key to the record's field through a pointer to member, so that one loop can check
    // them all. A new switch needs only a new row.
    struct Switch
    {
        char const* key;
        bool ZEVSettings::*member;
    } const switches[] = {
        {"BoolsAsChar", &ZEVSettings::m_boolsAsChar},
        {"TextAsLongVarchar", &ZEVSettings::m_textAsLongVarchar},
        {"ByteaAsLongVarBinary", &ZEVSettings::m_byteaAsLongVarBinary},
        {"UseUnicode", &ZEVSettings::m_useUnicode},
        {"MoneyAsDecimal", &ZEVSettings::m_moneyAsDecimal},
        {"ReadOnly", &ZEVSettings::m_readOnly},
        {"UseSystemTrustStore", &ZEVSettings::m_useSystemTrustStore},
        {"EnableTableTypes", &ZEVSettings::m_enableTableTypes},
        {"DatabaseMetadataCurrentDbOnly", &ZEVSettings::m_databaseMetadataCurrentDbOnly},
        {"EnforceSingleStatement", &ZEVSettings::m_enforceSingleStatement},
    };
    for (Switch const& s : switches)
    {
        for (bool const expected : {false, true})
        {
            // The off words are tried when false is expected and the on words when true is.
            // Switches that are on by default and switches that are off by default both go through
            // the two lists, so a default cannot pass for a word that was read.
            for (std::string const& word : expected ? on : off)
            {
                SCOPED_TRACE(std::string(s.key) + "=" + word);
                // The member is read from the temporary record within the same expression, while
                // the record still exists.
                EXPECT_EQ(expected, ReadOnly(Base({{s.key, word}})).*s.member);
                // Any case of a word.
                std::string upper = word;
                // The parameter is an unsigned char because toupper is undefined for negative
                // values other than EOF, which a plain char may hold.
                std::transform(upper.begin(), upper.end(), upper.begin(),
                               [](unsigned char in_c) { return static_cast<char>(std::toupper(in_c)); });
                // The empty value has no other case, and words of one character are not repeated
                // either. Each repeat costs another connect.
                if (upper.size() > 1)
                {
                    EXPECT_EQ(expected, ReadOnly(Base({{s.key, upper}})).*s.member) << upper;
                }
            }
        }
    }
}

TEST_F(SettingsTest, TheTlsModeIsLowerCasedAndAnUnknownModeIsRefused)
{
    EXPECT_EQ("verify-full", ReadOnly(Base({{"SSLmode", "VERIFY-FULL"}})).m_sslMode);
    EXPECT_EQ("require", ReadOnly(Base({{"sslmode", "Require"}})).m_sslMode);
    std::string error;
    // Case is forgiven, spelling is not: the underscore makes this an unknown mode. It is refused
    // with the accepted names listed, and no other mode is put in its place.
    ReadOnly(Base({{"SSLmode", "verify_full"}}), &error);
    EXPECT_EQ("HY024 ZEVInvalidSettingValue SSLmode|verify_full|disable, allow, prefer, require, verify-ca and "
              "verify-full",
              error);
}

TEST_F(SettingsTest, TheMinimumTlsVersionIsOnlyLoweredWhenNamed)
{
    // The rows cover the accepted spellings. The "TLS" or "TLSv" in front and the blanks around it
    // are dropped, the dot may be missing ("12" is 1.2), and a minor version may stand alone ("3"
    // is 1.3). An empty value leaves the default of 1.2.
    struct Case
    {
        std::string value;
        DSMinTLSVersion expected;
    } const cases[] = {{"1.1", DS_TLS_1_1}, {"TLSv1.0", DS_TLS_1_0}, {"12", DS_TLS_1_2},
                       {"", DS_TLS_1_2},    {"1.3", DS_TLS_1_3},     {"TLSv1.3", DS_TLS_1_3},
                       {"13", DS_TLS_1_3},  {"3", DS_TLS_1_3},       {" TLS 1.3 ", DS_TLS_1_3}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE("Min_TLS=" + c.value);
        std::string error;
        EXPECT_EQ(c.expected, ReadOnly(Base({{"Min_TLS", c.value}}), &error).m_minTls);
        // The version alone would not prove that the value was accepted: "12" expects 1.2, which
        // is also the default. The missing HY024 shows that it was not refused.
        EXPECT_EQ(std::string::npos, error.find("HY024")) << error;
    }
    EXPECT_EQ(DS_TLS_1_1, ReadOnly(Base({{"MIN_TLS", "1"}})).m_minTls);
    EXPECT_EQ(DS_TLS_1_3, ReadOnly(Base({{"MIN_TLS", "TLSv1.3"}})).m_minTls);
}

TEST_F(SettingsTest, AMinimumTlsVersionThatNamesNoneIsRefused)
{
    // "4" and "14" lie just past the highest version that can be named, in the short and the
    // two-digit form. None of these values may fall back to the default quietly, since the caller
    // would then not learn which minimum applies.
    for (std::string const value : {"9", "4", "14", "bogus", "TLS", "unrestricted", "-1"})
    {
        SCOPED_TRACE("Min_TLS=" + value);
        std::string error;
        ReadOnly(Base({{"Min_TLS", value}}), &error);
        EXPECT_EQ("HY024 ZEVInvalidSettingValue Min_TLS|" + value + "|1.0, 1.1, 1.2 and 1.3", error);
        ReadOnly(Base({{"MIN_TLS", value}}), &error);
        // The message writes the key as Min_TLS even when it was given as MIN_TLS, so both
        // connects must end with the same text.
        EXPECT_EQ("HY024 ZEVInvalidSettingValue Min_TLS|" + value + "|1.0, 1.1, 1.2 and 1.3", error);
    }
}

TEST_F(SettingsTest, TlsSettingsThatCannotBeHonouredAreRefused)
{
    std::string error;
    // Refused only when switched on. The last connect below gives the same key as 0, which asks
    // for nothing the driver lacks, and gets as far as the port.
    ReadOnly(Base({{"AllowSelfSignedServerCert", "1"}}), &error);
    EXPECT_EQ("HYC00 ZEVUnsupportedTlsSetting AllowSelfSignedServerCert", error);
    ReadOnly(Base({{"CheckCertRevocation", "true"}}), &error);
    EXPECT_EQ("HYC00 ZEVUnsupportedTlsSetting CheckCertRevocation", error);
    ZEVSettings const s = ReadOnly(Base({{"AllowSelfSignedServerCert", "0"}}), &error);
    EXPECT_TRUE(StartsWith(error, "08001 ZEVConnectionError")) << error;
}

TEST_F(SettingsTest, TheSystemTrustStoreStandsInForAMissingCertificatePath)
{
    EXPECT_EQ("/my/ca.pem", N(ReadOnly(Base({{"SSLCertPath", "/my/ca.pem"}})).m_sslCertPath));
    // With the trust store switched off and no SSLCertPath given, the path stays empty; no file is
    // put in its place.
    EXPECT_TRUE(ReadOnly(Base({{"UseSystemTrustStore", "0"}})).m_sslCertPath.IsEmpty());
    // On Debian OpenSSL's default bundle is the system's certificate authorities.
    std::string const bundle = X509_get_default_cert_file();
    // On a machine without a readable bundle at this place the check is left out instead of
    // failing.
    if (0 == access(bundle.c_str(), R_OK))
    {
        EXPECT_EQ(bundle, N(ReadOnly(Base()).m_sslCertPath));
    }
}

TEST_F(SettingsTest, FetchModesExcludeOneAnotherWithAWarningEach)
{
    // With all three modes on, UseDeclareFetch wins and the other two are switched off. Each
    // warning names the mode dropped and then the mode kept, and the order of the two warnings is
    // part of the check.
    RecordingListener listener;
    ZEVSettings const s = ReadOnly(
        Base({{"SingleRowMode", "1"}, {"UseDeclareFetch", "1"}, {"UseMultipleStatements", "1"}}), nullptr, &listener);
    EXPECT_FALSE(s.m_singleRowMode);
    EXPECT_TRUE(s.m_useDeclareFetch);
    EXPECT_FALSE(s.m_useMultipleStatements);
    EXPECT_EQ((std::vector<std::string>{"01S02 ZEVOptionsGetResultSetsWarning SingleRowMode|UseDeclareFetch",
                                        "01S02 ZEVOptionsGetResultSetsWarning UseMultipleStatements|UseDeclareFetch"}),
              listener.m_posts);

    // A listener of its own, because m_posts of the first still holds the two warnings from above.
    // Without UseDeclareFetch the next in rank, SingleRowMode, wins over UseMultipleStatements.
    RecordingListener second;
    ZEVSettings const t = ReadOnly(Base({{"SingleRowMode", "1"}, {"UseMultipleStatements", "1"}}), nullptr, &second);
    EXPECT_TRUE(t.m_singleRowMode);
    EXPECT_FALSE(t.m_useMultipleStatements);
    EXPECT_EQ((std::vector<std::string>{"01S02 ZEVOptionsGetResultSetsWarning UseMultipleStatements|SingleRowMode"}),
              second.m_posts);
    // DeclareFetchMode is another name for the same switch.
    EXPECT_TRUE(ReadOnly(Base({{"DeclareFetchMode", "1"}})).m_useDeclareFetch);
}

TEST_F(SettingsTest, ProxyCredentialsAreTheBase64OfUserAndPassword)
{
    ZEVSettings const s = ReadOnly(Base({{"ProxyHost", "proxy"}, {"ProxyPort", "3128"}, {"ProxyUid", "u"}}));
    EXPECT_EQ("proxy", s.m_proxyHost);
    EXPECT_EQ(3128u, s.m_proxyPort);
    // The colon is there even without a password: the two bytes of "u:" make three base64
    // characters and one "=" of padding.
    EXPECT_EQ("dTo=", s.m_proxyCredentials); // "u:"
    EXPECT_EQ(
        "QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
        ReadOnly(Base({{"ProxyHost", "p"}, {"ProxyUid", "Aladdin"}, {"ProxyPwd", "open sesame"}})).m_proxyCredentials);
    // Without a ProxyHost the other proxy keys have no effect: the user gives no credentials, and
    // the port stays 0 although 1 was given.
    ZEVSettings const none = ReadOnly(Base({{"ProxyUid", "u"}, {"ProxyPort", "1"}}));
    EXPECT_EQ("", none.m_proxyCredentials);
    EXPECT_EQ(0u, none.m_proxyPort);
}

TEST_F(SettingsTest, MissingAndBadRequiredValuesFailTheConnect)
{
    // A key left out and a key given empty fail differently: a missing UID is 28000
    // DAZReqSettingNotFound, an empty one HY000 ZEVEmptyKeyError. In the last row idp_port is
    // given without IAM, so it is not read and the connect goes on to the port. Only the starts
    // are compared, because that last error carries more text.
    ExpectRefusals(
        {
            {{{"Server", "127.0.0.1"}, {"PWD", "x"}, {"Database", "d"}}, "28000 DAZReqSettingNotFound UID"},
            {{{"Server", "127.0.0.1"}, {"UID", "u"}, {"Database", "d"}}, "28000 DAZReqSettingNotFound PWD"},
            {{{"UID", "u"}, {"PWD", "x"}, {"Database", "d"}}, "28000 DAZReqSettingNotFound Servername"},
            {{{"Server", "127.0.0.1"}, {"UID", "u"}, {"PWD", "x"}}, "28000 DAZReqSettingNotFound Database"},
            {Base({{"UID", ""}}), "HY000 ZEVEmptyKeyError UID"},
            {Base({{"Database", ""}}), "HY000 ZEVEmptyKeyError Database"},

            {Base({{"idp_port", "1"}}), "08001 ZEVConnectionError"},
        },
        false);
}

TEST_F(SettingsTest, APortOrSignInNumberThatIsNoNumberNamesTheKeyTheValueAndTheRange)
{
    // The message ends with the accepted range: Port starts at 1, the sign-in numbers at 0, and
    // both end at 65535. The sign-in rows need IAM=1, without which those keys are not read. A
    // blank in front of an otherwise good number is refused too, with the cause and the corrected
    // setting spelled out.
    ExpectRefusals(
        {
            {Base({{"Port", "abc"}}), "HY024 ZEVSettingNotANumber Port|abc|1|65535"},
            {Base({{"Port", "65536"}}), "HY024 ZEVSettingNotANumber Port|65536|1|65535"},
            {Base({{"Port", "-1"}}), "HY024 ZEVSettingNotANumber Port|-1|1|65535"},
            // 0 names no port a connect could reach.
            {Base({{"Port", "0"}}), "HY024 ZEVSettingNotANumber Port|0|1|65535"},
            {Base({{"Port", " 5439"}}),
             "HY024 ZEVSettingNotANumberFault Port| 5439|1|65535|it begins with a blank, which is part of the value; "
             "write it without the blank (Port=5439)"},
            {Base({{"IAM", "1"}, {"idp_port", "x"}}), "HY024 ZEVSettingNotANumber idp_port|x|0|65535"},
            {Base({{"IAM", "1"}, {"idp_response_timeout", "70000"}}),
             "HY024 ZEVSettingNotANumber idp_response_timeout|70000|0|65535"},
            {Base({{"IAM", "1"}, {"duration", "1h"}}), "HY024 ZEVSettingNotANumber duration|1h|0|65535"},
            {Base({{"IAM", "1"}, {"listen_port", "port"}}), "HY024 ZEVSettingNotANumber listen_port|port|0|65535"},
        },
        true);
    // A number in range reaches the session, which then fails on the closed port.
    std::string error;
    // The upper end itself is accepted; 65536 above is the first number refused.
    EXPECT_EQ(65535u, ReadOnly(Base({{"Port", "65535"}}), &error).m_port);
    EXPECT_TRUE(StartsWith(error, "08001 ZEVConnectionError")) << error;
}

TEST_F(SettingsTest, ACertificateFileThatCannotBeReadIsNamedBeforeAVerifyingConnect)
{
    KadroTest::TempDir dir;
    std::string const missing = dir.Path() + "/no-such-ca.pem";
    // A file that is there but holds no certificate, as /etc/hostname.
    std::string const text = dir.Path() + "/hostname";
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before a connect opens it.
    std::ofstream(text) << "db-host\n";
    // Three ways for the path to fail: nothing there, a directory, and a readable file without a
    // certificate. The first two are reported as unreadable with the system's reason, the third as
    // holding none.
    struct Case
    {
        std::string path;
        std::string error;
    } const cases[] = {
        {missing, "08S01 ZEVCertificateFileUnreadable " + missing + "|No such file or directory"},
        {dir.Path(), "08S01 ZEVCertificateFileUnreadable " + dir.Path() + "|Is a directory"},
        {text, "08S01 ZEVCertificateFileHoldsNone " + text + "|no certificate or crl found"},
    };
    // Both verifying modes must name the file itself, so that the caller does not get a general
    // connection error for a wrong path.
    for (char const* mode : {"verify-full", "verify-ca"})
    {
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(mode) + " " + c.path);
            std::string error;
            ReadOnly(Base({{"SSLmode", mode}, {"SSLCertPath", c.path}}), &error);
            EXPECT_EQ(c.error, error);
        }
    }
    // The modes that check nothing never read the file.
    std::string error;
    ReadOnly(Base({{"SSLmode", "require"}, {"SSLCertPath", missing}}), &error);
    EXPECT_TRUE(StartsWith(error, "08001 ZEVConnectionError")) << error;
}

// A certificate or key file is read by its absolute path only: a relative one is refused whatever the
// mode, before the file or the network is tried; what in the value makes it relative is named.
TEST_F(SettingsTest, ARelativeCertificateOrKeyPathIsRefused)
{
    // The rows with "require" show that the path is checked even in a mode that does not read the
    // file. Where quotes or a leading blank hide an absolute path, the message names that cause
    // and shows the setting without it. CaFile and CaPath belong to sign-in, so their rows switch
    // IAM on.
    ExpectRefusals(
        {
            {Base({{"SSLCertPath", "ca.crt"}}), "HY024 ZEVRelativeFilePath SSLCertPath|ca.crt"},
            {Base({{"SSLmode", "require"}, {"SSLCertPath", "./ca.crt"}}),
             "HY024 ZEVRelativeFilePath SSLCertPath|./ca.crt"},
            {Base({{"SSLCertPath", "\"/etc/ca.crt\""}}),
             "HY024 ZEVRelativeFilePathFault SSLCertPath|\"/etc/ca.crt\"|its quotes are part of the value (a "
             "connection string or a DSN entry needs none); write it without them (SSLCertPath=/etc/ca.crt)"},
            {Base({{"SSLCertPath", " /etc/ca.crt"}}),
             "HY024 ZEVRelativeFilePathFault SSLCertPath| /etc/ca.crt|it begins with a blank, which is part of the "
             "value; write it without the blank (SSLCertPath=/etc/ca.crt)"},
            {Base({{"IAM", "1"}, {"CaFile", "ca.pem"}}), "HY024 ZEVRelativeFilePath CaFile|ca.pem"},
            {Base({{"IAM", "1"}, {"CaPath", "certs/"}}), "HY024 ZEVRelativeFilePath CaPath|certs/"},
        },
        true);
    // An absolute path passes on to the file.
    std::string error;
    // The file does not exist, but "require" does not open it. What is left to test is the check
    // on the path's form, which an absolute path passes.
    ReadOnly(Base({{"SSLmode", "require"}, {"SSLCertPath", "/no/such/ca.crt"}}), &error);
    EXPECT_TRUE(StartsWith(error, "08001 ZEVConnectionError")) << error;
}

// The files the driver names none of, the protocol client takes from PostgreSQL's variables (a
// client certificate, its key, a revocation list, and the trusted authorities when neither
// SSLCertPath nor the system's trust store names them): a relative one there is refused as well.
TEST_F(SettingsTest, ARelativeCertificateOrKeyPathInTheEnvironmentIsRefused)
{
    char const* const variables[] = {"PGSSLCERT", "PGSSLKEY", "PGSSLCRL", "PGSSLROOTCERT"};
    // PGSSLROOTCERT matters only when nothing else names the authorities, so its refusal needs
    // UseSystemTrustStore=0 and no SSLCertPath. An empty variable counts as not set, and an
    // absolute path is let through without a check here that the file exists.
    struct Case
    {
        char const* variable;
        char const* value;
        std::vector<std::pair<std::string, std::string>> values;
        std::string error; // empty: the variable is read or set aside, the connect goes on
    } const cases[] = {
        {"PGSSLCERT", "client.crt", Base(), "HY024 ZEVRelativeFilePathVariable PGSSLCERT|client.crt"},
        {"PGSSLKEY", "./client.key", Base({{"SSLmode", "require"}}),
         "HY024 ZEVRelativeFilePathVariable PGSSLKEY|./client.key"},
        {"PGSSLCRL", "root.crl", Base(), "HY024 ZEVRelativeFilePathVariable PGSSLCRL|root.crl"},
        {"PGSSLROOTCERT", "ca.crt", Base({{"UseSystemTrustStore", "0"}}),
         "HY024 ZEVRelativeFilePathVariable PGSSLROOTCERT|ca.crt"},
        // SSLCertPath names the authorities: the variable is not read.
        {"PGSSLROOTCERT", "ca.crt", Base({{"SSLmode", "require"}, {"SSLCertPath", "/no/such/ca.crt"}}), ""},
        {"PGSSLCERT", "/no/such/client.crt", Base(), ""},
        {"PGSSLKEY", "", Base(), ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // The four variables are cleared before the case sets its own; one inherited from the
        // shell could otherwise be refused in place of the one under test. The order matters,
        // because clearing afterwards would remove the case's value. Holding the guards by pointer
        // lets the vector grow without moving them.
        std::vector<std::unique_ptr<DSTest::ScopedEnv>> unset;
        for (char const* variable : variables)
            unset.push_back(std::make_unique<DSTest::ScopedEnv>(variable, nullptr));
        DSTest::ScopedEnv const given(c.variable, c.value);
        ExpectRefusal(c.values, c.error);
    }
}

// The connection service (PGSERVICE) names files the driver names none of as the variables do, and
// stands before them: a relative one there is refused with the service and its line named.
TEST_F(SettingsTest, ARelativeCertificateOrKeyPathInTheConnectionServiceIsRefused)
{
    KadroTest::TempDir dir;
    std::string const services = dir.Path() + "/services";
    // Two services with one relative path each, and one whose paths are all absolute. The last
    // names no sslkey, which leaves room for PGSSLKEY to be read beside it.
    std::ofstream(services) << "[relative-root]\nsslrootcert=ca.crt\n[relative-key]\nsslkey=keys/client.key\n"
                               "[absolute]\nsslrootcert=/no/such/ca.crt\nsslcert=/no/such/client.crt\n";
    DSTest::ScopedEnv const file("PGSERVICEFILE", services.c_str());
    // The root certificate must come from the service alone; a value from the shell could change
    // what the "relative-root" rows end with.
    DSTest::ScopedEnv const root("PGSSLROOTCERT", nullptr);
    DSTest::ScopedEnv const defaultRoot("PGSSLDEFAULTROOTCERT", nullptr);
    // The third and fourth rows fix the order of the sources. A relative sslkey in the service is
    // refused even though PGSSLKEY is absolute, so the service is looked at first. With
    // "absolute", which has no sslkey, the relative PGSSLKEY is reached and refused under the
    // variable's own name.
    struct Case
    {
        char const* service;
        char const* variable; // PGSSLKEY's value, or null
        std::vector<std::pair<std::string, std::string>> values;
        std::string error; // empty: the connect goes on
    } const cases[] = {
        {"relative-root", nullptr, Base({{"UseSystemTrustStore", "0"}}),
         "HY024 ZEVRelativeFilePathService relative-root|sslrootcert|ca.crt"},
        {"relative-key", nullptr, Base(), "HY024 ZEVRelativeFilePathService relative-key|sslkey|keys/client.key"},
        // The service's file stands before the variable's, whichever of them is absolute.
        {"relative-key", "/no/such/client.key", Base(),
         "HY024 ZEVRelativeFilePathService relative-key|sslkey|keys/client.key"},
        {"absolute", "client.key", Base(), "HY024 ZEVRelativeFilePathVariable PGSSLKEY|client.key"},
        // SSLCertPath names the authorities: the service's are not read.
        {"relative-root", nullptr, Base({{"SSLmode", "require"}, {"SSLCertPath", "/no/such/ca.crt"}}), ""},
        {"absolute", nullptr, Base({{"UseSystemTrustStore", "0"}}), ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.service) + " " + (c.variable ? c.variable : "-"));
        // Set anew for each case and gone at the end of the round, so that neither the service nor
        // the key carries over to the next row.
        DSTest::ScopedEnv const service("PGSERVICE", c.service);
        DSTest::ScopedEnv const key("PGSSLKEY", c.variable);
        ExpectRefusal(c.values, c.error);
    }
}

TEST_F(SettingsTest, AnEncryptedPasswordThatCannotBeDecryptedFailsTheConnect)
{
    std::vector<std::pair<std::string, std::string>> values = Base();
    values.erase(values.begin() + 3); // PWD
    values.push_back({"EPWD", "c2VjcmV0"});
    std::string error;
    ZEVSettings const s = ReadOnly(values, &error);
    EXPECT_EQ("HY000 ZEVUnsupportedEncryptionMethod DPAPI_USER", error);
    // The encrypted text must not end up in the record as if it were the password.
    EXPECT_EQ("", s.m_password);
    // The proxy password takes the same path. The plain password from Base is still there, so only
    // EPROXYPWD can cause the error, and SystemWideEncryption changes the method named from
    // DPAPI_USER to DPAPI_SYSTEM.
    ReadOnly(Base({{"ProxyHost", "p"}, {"ProxyUid", "u"}, {"EPROXYPWD", "c2VjcmV0"}, {"SystemWideEncryption", "1"}}),
             &error);
    EXPECT_EQ("HY000 ZEVUnsupportedEncryptionMethod DPAPI_SYSTEM", error);
}

TEST_F(SettingsTest, SignInKeysAreReadOnlyWithIamAndSignInRequiresFullVerification)
{
    // Without IAM the sign-in keys are not read at all: the duration stays 0 and is not raised to
    // the minimum of 900, as the same 60 is below.
    ZEVSettings const off = ReadOnly(Base({{"AccessKeyID", "AK"}, {"IAMDuration", "60"}}));
    EXPECT_EQ("", off.m_accessKeyId);
    EXPECT_EQ(0, off.m_iamDuration);

    std::string error;
    // Values are adjusted as they are read: the region loses its blanks and its capitals, and a
    // duration of 60 is raised to 900. The plain-http endpoint makes the sign-in stop early, so
    // the test needs no network.
    ZEVSettings const on = ReadOnly(Base({{"IAM", "1"},
                                          {"AccessKeyID", "AK"},
                                          {"IAMDuration", "60"},
                                          {"Region", "  EU-North-1 "},
                                          {"https_proxy_password", "pp"},
                                          {"idp_port", "8443"},
                                          {"EndpointUrl", "http://127.0.0.1:9"}}),
                                    &error);
    EXPECT_EQ("AK", on.m_accessKeyId);
    EXPECT_EQ(900, on.m_iamDuration);
    EXPECT_EQ("eu-north-1", on.m_region);
    EXPECT_EQ("", on.m_httpsProxyPassword); // no user, no password
    EXPECT_EQ(8443, on.m_idpPort);
    // The sign-in ran and refused the plain-http endpoint before sending anything.
    EXPECT_EQ("08S01 ZEVConnectionError [SQLState 08S01] Refused endpoint: a service endpoint must use https", error);
    // The upper end of the same range: 7200 is cut to 3600. A duration out of range is adjusted,
    // while an idp_port out of range is refused, as the last check shows.
    EXPECT_EQ(3600, ReadOnly(Base({{"IAM", "1"}, {"IAMDuration", "7200"}})).m_iamDuration);

    // Two different refusals: "prefer" could end without TLS and is told that SSL is required,
    // while "verify-ca" has TLS but not the full verification that sign-in asks for.
    ReadOnly(Base({{"IAM", "1"}, {"SSLmode", "prefer"}}), &error);
    EXPECT_EQ("08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSL connection.", error);
    ReadOnly(Base({{"IAM", "1"}, {"SSLmode", "verify-ca"}}), &error);
    EXPECT_EQ("08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSLmode verify-full.", error);
    ReadOnly(Base({{"IAM", "1"}, {"idp_port", "70000"}}), &error);
    EXPECT_EQ("HY024 ZEVSettingNotANumber idp_port|70000|0|65535", error);
}

TEST(SettingsRecordTest, ASettingsRecordMovedFromKeepsNoneOfItsSecrets)
{
    ZEVSettings source;
    // The secrets of the record, listed by pointer to member. A secret added to ZEVSettings must
    // be added here too, or its clearing goes untested.
    Kadro::Support::SecretString ZEVSettings::*const secrets[] = {
        &ZEVSettings::m_password,        &ZEVSettings::m_proxyCredentials, &ZEVSettings::m_httpsProxyPassword,
        &ZEVSettings::m_secretAccessKey, &ZEVSettings::m_sessionToken,     &ZEVSettings::m_clientSecret,
        &ZEVSettings::m_webIdentityToken};
    for (auto const secret : secrets)
    {
        // The text is short on purpose. A std::string commonly keeps so few characters inside the
        // object itself, where a move copies them and can leave the old bytes behind; a longer
        // text would hand over its heap buffer instead.
        source.*secret = std::string("pw-4711");
    }
    // The first move goes through the move constructor and the second through move assignment, so
    // both have to clear what they take from.
    ZEVSettings target = std::move(source);
    ZEVSettings overwritten;
    overwritten = std::move(target);
    for (auto const secret : secrets)
    {
        EXPECT_EQ("pw-4711", overwritten.*secret);
        // Reading the two records after the move is the point of the test: source was emptied by
        // the constructor, target by the assignment.
        for (ZEVSettings const* movedFrom : {&source, &target})
        {
            std::string const& text = (movedFrom->*secret).Text();
            // Looks through the whole capacity, not just the size, because an emptied string has
            // size 0 while its old characters may still lie behind it. The search leaves out the
            // first letter: emptying a string usually overwrites only that one with the
            // terminator, and "w-4711" would still be found.
            EXPECT_EQ(std::string::npos, std::string(text.data(), text.capacity()).find("w-4711"));
        }
    }
}
