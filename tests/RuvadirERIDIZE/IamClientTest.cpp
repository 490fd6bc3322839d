// The cloud sign-in: what it decides before it reaches any service (the TLS check, the kind of
// cloud credentials, the requests it builds), the whole exchange against a scripted management
// API, and the process's cache of its credentials.

#include "DriverTestSupport.h"

#include "BoundedThread.h"
#include "BrowserStub.h"
#include "ScopedState.h"

#include "Core/ZEVConnection.h"
#include "Core/ZEVConnectionKeys.h"
#include "FakeHttp.h"
#include "IAM/ZEVIamClient.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;
using namespace std::string_literals;

namespace
{
    /// What the settings check refuses the settings with ("" when it takes them).
    std::string ValidationError(ZEVSettings const& in_settings)
    {
        try
        {
            // Only ErrorException is turned into text; another kind of exception passes through
            // and fails the test by itself.
            ZEVIamClient::ValidateConnectionAttributes(in_settings);
        }
        catch (ErrorException const& e)
        {
            return Describe(e);
        }
        return std::string();
    }
}

TEST(IamClientTest, TheKindOfCredentialsFollowsAuthTypeThenTheOtherKeys)
{
    // Most rows set more keys than their result needs, which is what shows the order: with a
    // plug-in, the instance profile, a profile and both keys all given, the plug-in is chosen. A
    // non-empty authType other than "Profile" comes back as it is, and "Profile" without a name
    // gives nothing even when both keys are there.
    struct Case
    {
        char const* name;
        std::string authType;
        std::string plugin;
        bool instanceProfile;
        std::string profile;
        std::string accessKey;
        std::string secretKey;
        // An empty text means that no kind could be chosen.
        std::string expected;
    } const cases[] = {
        {"Profile with the instance profile", "Profile", "", true, "p", "", "", "InstanceProfile"},
        {"Profile without a profile name", "Profile", "", false, "", "AK", "SK", ""},
        {"Profile with a name", "Profile", "", false, "p", "", "", "Profile"},
        {"another text unchanged", "static", "okta", true, "p", "AK", "SK", "static"},
        {"a plug-in wins over keys", "", "okta", true, "p", "AK", "SK", "Plugin"},
        {"then the instance profile", "", "", true, "p", "AK", "SK", "InstanceProfile"},
        {"then a profile", "", "", false, "p", "AK", "SK", "Profile"},
        {"then both keys", "", "", false, "", "AK", "SK", "Static"},
        {"one key is not enough", "", "", false, "", "AK", "", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no key carries over from the row before.
        ZEVSettings settings;
        settings.m_authType = c.authType;
        settings.m_pluginName = W(c.plugin);
        settings.m_instanceProfile = c.instanceProfile;
        settings.m_profile = c.profile;
        settings.m_accessKeyId = c.accessKey;
        settings.m_secretAccessKey = c.secretKey;
        EXPECT_EQ(c.expected, ZEVIamClient::InferCredentialsProvider(settings));
    }
}

TEST(IamClientTest, SignInTakesOnlyAFullyVerifiedConnection)
{
    // The two messages separate modes that do not insist on TLS (prefer, disable and an empty
    // mode) from those that do but check less than the full server identity (require and
    // verify-ca).
    struct Case
    {
        char const* mode;
        char const* error;
    } const cases[] = {
        {"verify-full", ""},
        {"verify-ca", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSLmode verify-full."},
        {"require", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSLmode verify-full."},
        {"prefer", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSL connection."},
        {"disable", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSL connection."},
        {"", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSL connection."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ZEVSettings settings;
        settings.m_sslMode = c.mode;
        EXPECT_EQ(c.error, ValidationError(settings));
    }
}

TEST(IamClientTest, SignInNeedsARegionFromTheSettingOrTheClustersHostName)
{
    // A host of six labels gives its third as the region, so analytics.abc123.ap-south-1 and so on
    // yields ap-south-1, while the same form with five labels yields none. The region is checked
    // wherever it came from: a space, an underscore or capitals are refused, and the error repeats
    // the text as it was found.
    struct Case
    {
        char const* server;
        char const* region;
        char const* error;
    } const cases[] = {
        {"db.example", "eu-west-1", ""},
        {"analytics.abc123.ap-south-1.talvenor.velmarkiv.com", "", ""},
        {"", "", ""}, // the cluster look-up names what is missing
        {"db.example", "", "HY024 ZEVInvalidRegion "},
        {"abc123.eu-west-1.talvenor.velmarkiv.com", "", "HY024 ZEVInvalidRegion "},
        {"db.example", "eu west", "HY024 ZEVInvalidRegion eu west"},
        {"", "eu_west_1", "HY024 ZEVInvalidRegion eu_west_1"},
        {"analytics.abc123.AP-SOUTH-1.talvenor.velmarkiv.com", "", "HY024 ZEVInvalidRegion AP-SOUTH-1"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.server) + " / " + c.region);
        ZEVSettings settings;
        // Passes the TLS check, so that the region alone decides the result.
        settings.m_sslMode = "verify-full";
        settings.m_server = c.server;
        settings.m_region = c.region;
        EXPECT_EQ(c.error, ValidationError(settings));
    }
}

namespace
{
    /// Puts back an empty sign-in cache when the test ends, however it ends.
    struct ScopedEmptyIamCache
    {
        // The cache belongs to the whole process, so an entry left behind could serve a later
        // test. A destructor also runs when an ASSERT returns early or an exception leaves the
        // test.
        ~ScopedEmptyIamCache() { ZEVConnection::SetIamCachedSettings(ZEVCredentials(), std::string()); }
    };

    // Settings that are complete for static keys. Tests copy them and change one or two fields, so
    // a new default here reaches the request bodies they compare.
    ZEVSettings SignInSettings()
    {
        ZEVSettings settings;
        settings.m_iamEnabled = true;
        settings.m_sslMode = "verify-full";
        // Without a server the sign-in first looks up the cluster's address. Tests that want the
        // credentials request alone set a server.
        settings.m_server = "";
        settings.m_database = "dev";
        settings.m_accessKeyId = "AKIDTEST";
        settings.m_secretAccessKey = "test-secret";
        settings.m_region = "eu-west-1";
        settings.m_clusterId = "analytics";
        settings.m_endpointUrl = W("https://mgmt.example");
        settings.m_port = 5439;
        return settings;
    }

    /// The connection keys of a sign-in, as the ODBC layer hands them over.
    Kadro::DAZ::DAZConnSettingsMap SignInKeys(std::vector<std::pair<std::string, std::string>> const& in_changes = {})
    {
        // The base keys go in first and the changes after them, so a change replaces a base value
        // of the same name or adds a new key. It cannot remove one; tests that need a key gone
        // erase it from the returned map.
        Kadro::DAZ::DAZConnSettingsMap keys;
        for (auto const& pair : std::vector<std::pair<std::string, std::string>>{{"IAM", "1"},
                                                                                 {"SSLmode", "verify-full"},
                                                                                 {"Database", "dev"},
                                                                                 {"UID", "alice"},
                                                                                 {"PWD", "alice-password"},
                                                                                 {"AccessKeyID", "AKIDTEST"},
                                                                                 {"SecretAccessKey", "test-secret"},
                                                                                 {"Region", "eu-west-1"},
                                                                                 {"ClusterId", "analytics"},
                                                                                 {"Port", "5439"}})
        {
            keys[W(pair.first)] = Variant(W(pair.second));
        }
        for (auto const& change : in_changes)
        {
            keys[W(change.first)] = Variant(W(change.second));
        }
        return keys;
    }

    // A complete cache entry with user, password and expiry, the last in milliseconds since 1970.
    // Tests blank one part at a time to see the entry refused.
    ZEVCredentials Issued(int64_t in_expiry)
    {
        ZEVCredentials credentials;
        credentials.SetDbUser("IAM:alice");
        credentials.SetDbPassword("temporary");
        credentials.SetExpirationTime(in_expiry);
        return credentials;
    }

    // Runs the action and returns the text of the ErrorException it throws, or an empty string
    // when it returns normally, so that success and failure can be compared in one check.
    std::string Error(std::function<void()> const& in_action)
    {
        try
        {
            in_action();
        }
        catch (ErrorException const& e)
        {
            return Describe(e);
        }
        return std::string();
    }

    // The part that the sign-in errors expected below have in common; the tests add the specific
    // text to it.
    char const* const CONNECTION_ERROR = "08S01 ZEVConnectionError [SQLState 08S01] ";
}

TEST(IamCacheTest, CachedCredentialsServeOnlyTheSameKeyBeforeTheirMargin)
{
    // Declared before anything is stored, so the cache is emptied on each way out of the test.
    ScopedEmptyIamCache restore;
    // A fixed moment is enough because the current time is passed in as an argument, so the result
    // does not depend on the clock.
    int64_t const expiry = 1700000000000;
    ZEVSettings const settings = SignInSettings();
    std::string const key = ZEVConnection::IamCacheKey(SignInKeys(), "");
    // An ASSERT, since the rows below mean nothing without a usable key.
    ASSERT_EQ(32u, key.size());
    ZEVConnection::SetIamCachedSettings(Issued(expiry), key);

    // The margin is 60000 ms: an entry that expires at 1700000000000 still serves at 1699999940000
    // and is refused one millisecond later. The other refusals use a time ten minutes before
    // expiry, so their cause is the key or the profile setting and not the age.
    struct Case
    {
        char const* name;
        std::function<void(ZEVSettings&)> change;
        std::string key;
        int64_t now;
        bool served;
    } const cases[] = {
        {"the same key, well before expiry", [](ZEVSettings&) {}, key, expiry - 600000, true},
        {"the last millisecond before the margin", [](ZEVSettings&) {}, key, expiry - 60000, true},
        {"inside the margin", [](ZEVSettings&) {}, key, expiry - 59999, false},
        {"expired", [](ZEVSettings&) {}, key, expiry + 1, false},
        {"another key", [](ZEVSettings&) {}, ZEVConnection::IamCacheKey(SignInKeys({{"DbUser", "bob"}}), ""),
         expiry - 600000, false},
        {"no key", [](ZEVSettings&) {}, std::string(), expiry - 600000, false},
        {"a profile sign-in", [](ZEVSettings& s) { s.m_authType = "Profile"; }, key, expiry - 600000, false},
        {"a profile name", [](ZEVSettings& s) { s.m_profile = "p"; }, key, expiry - 600000, false},
        {"the instance profile", [](ZEVSettings& s) { s.m_instanceProfile = true; }, key, expiry - 600000, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy, so that the change of one row does not reach the next.
        ZEVSettings changed = settings;
        c.change(changed);
        EXPECT_EQ(c.served, ZEVConnection::IsValidIamCachedSettings(changed, c.key, c.now));
    }

    // An entry without a user, a password or an expiry serves nobody.
    struct Incomplete
    {
        char const* name;
        std::function<void(ZEVCredentials&)> change;
    } const incompletes[] = {
        {"no user", [](ZEVCredentials& c) { c.SetDbUser(""); }},
        {"no password", [](ZEVCredentials& c) { c.SetDbPassword(""); }},
        {"no expiry", [](ZEVCredentials& c) { c.SetExpirationTime(0); }},
    };
    for (Incomplete const& c : incompletes)
    {
        SCOPED_TRACE(c.name);
        ZEVCredentials credentials = Issued(expiry);
        c.change(credentials);
        // Replaces the entry of the previous row under the same key. The time 1 used below is far
        // ahead of the expiry in the first two rows, so there the missing user or password is the
        // sole reason for the refusal.
        ZEVConnection::SetIamCachedSettings(credentials, key);
        EXPECT_FALSE(ZEVConnection::IsValidIamCachedSettings(settings, key, 1));
    }
}

// Every connection key is part of the cache's key but those that cannot change what a sign-in
// answers: a new sign-in key is in it without a row here.
TEST(IamCacheTest, EveryKeyButTheConnectionsOwnSelectsTheCachedSignIn)
{
    // Written out by hand and not taken from the table, so that a flag changed in the table by
    // mistake shows up as a difference. A key that newly keeps the sign-in must be added both here
    // and there.
    std::set<std::string> const keepsSignIn = {"DSN",
                                               "DRIVER",
                                               "Port",
                                               "SSLCertPath",
                                               "UseSystemTrustStore",
                                               "Min_TLS",
                                               "AllowSelfSignedServerCert",
                                               "CheckCertRevocation",
                                               "KeepAlive",
                                               "KeepAliveTime",
                                               "KeepAliveInterval",
                                               "KeepAliveCount",
                                               "UseKerberos",
                                               "KerberosServiceName",
                                               "CaPath",
                                               "CaFile",
                                               "https_proxy_host",
                                               "https_proxy_port",
                                               "https_proxy_username",
                                               "https_proxy_password",
                                               "idp_use_https_proxy",
                                               "Fetch",
                                               "BulkWorkers",
                                               "SingleRowMode",
                                               "UseDeclareFetch",
                                               "UseMultipleStatements",
                                               "EnforceSingleStatement",
                                               "UseUnicode",
                                               "BoolsAsChar",
                                               "MoneyAsDecimal",
                                               "TextAsLongVarchar",
                                               "ByteaAsLongVarBinary",
                                               "MaxVarchar",
                                               "MaxLongVarchar",
                                               "MaxBytea",
                                               "LogLevel",
                                               "LogPath",
                                               "LogFileCount",
                                               "LogFileSize",
                                               "UseLogPrefix",
                                               "ActivityId",
                                               "ProxyHost",
                                               "ProxyPort",
                                               "ProxyUid",
                                               "ProxyPwd",
                                               "ReadOnly",
                                               "EnableTableTypes",
                                               "DatabaseMetadataCurrentDbOnly",
                                               "IgnoreTransactions",
                                               "MaxCatalogNameLen",
                                               "MaxColumnNameLen",
                                               "MaxSchemaNameLen",
                                               "MaxTableNameLen",
                                               "LOCALE"};
    // The point of comparison for the whole test: a key that keeps the sign-in must leave this
    // value as it is, and another key must change it.
    std::string const base = ZEVConnection::IamCacheKey(SignInKeys(), "");
    ASSERT_FALSE(base.empty());
    for (ZEVSettingKey const& entry : ZEV_CONNECTION_SETTING_KEYS)
    {
        std::string const name = N(entry.name);
        SCOPED_TRACE(name);
        bool const keeps = keepsSignIn.count(name) != 0;
        // Checks the table's flag here and its effect on the cache key below, since a correct flag
        // that the key computation ignored would still mix up sign-ins.
        EXPECT_EQ(keeps, entry.keepsSignIn);
        // A value changed, or given where there was none.
        EXPECT_EQ(keeps, base == ZEVConnection::IamCacheKey(SignInKeys({{name, "changed value"}}), ""));
        // Under an alias where the name is not given: the same as under the name.
        for (wchar_t const* alias : entry.aliases)
        {
            // Unused alias slots hold a null pointer.
            if (nullptr != alias)
            {
                // The name must be erased from the second map because the base keys may already
                // contain it, as with Region; otherwise both spellings would be present and the
                // alias would not be tested alone.
                Kadro::DAZ::DAZConnSettingsMap byName = SignInKeys({{name, "aliased"}});
                Kadro::DAZ::DAZConnSettingsMap byAlias = SignInKeys();
                byAlias.erase(W(name));
                byAlias[W(N(alias))] = Variant(W("aliased"));
                EXPECT_EQ(ZEVConnection::IamCacheKey(byName, ""), ZEVConnection::IamCacheKey(byAlias, "")) << N(alias);
            }
        }
    }

    // The sign-in user and password by name; an empty value counts as not given.
    EXPECT_NE(base, ZEVConnection::IamCacheKey(SignInKeys({{"UID", "bob"}}), ""));
    EXPECT_NE(base, ZEVConnection::IamCacheKey(SignInKeys({{"PWD", "other-password"}}), ""));
    // A missing UID and an empty one must give the same key, or the same sign-in would be cached
    // twice.
    Kadro::DAZ::DAZConnSettingsMap withoutUser = SignInKeys();
    withoutUser.erase(W("UID"));
    EXPECT_EQ(ZEVConnection::IamCacheKey(withoutUser, ""), ZEVConnection::IamCacheKey(SignInKeys({{"UID", ""}}), ""));
    // The identity the default chain found, and nothing else, tells two default-chain sign-ins apart.
    EXPECT_NE(base, ZEVConnection::IamCacheKey(SignInKeys(), "AKIDOTHER\0secret\0"s));
    // The s suffix keeps the zero bytes inside the text: the first identity is 9 characters long.
    // As plain C strings both would end after AKID and compare equal, and the difference in the
    // second part would be lost.
    EXPECT_NE(ZEVConnection::IamCacheKey(SignInKeys(), "AKID\0one\0"s),
              ZEVConnection::IamCacheKey(SignInKeys(), "AKID\0two\0"s));
    // Calculated again after all the variations to show that equal input still gives the equal
    // key.
    EXPECT_EQ(base, ZEVConnection::IamCacheKey(SignInKeys(), ""));
    // The key holds no value of the settings.
    EXPECT_EQ(std::string::npos, base.find("test-secret"));
}

TEST(IamClientTest, TheCredentialsRequestTakesTheSettingsThenWhatTheProviderReported)
{
    ZEVSettings settings = SignInSettings();
    // With no cluster id in the settings, the identifier comes from the first label of the server
    // name, here analytics.
    settings.m_clusterId = "";
    settings.m_server = "analytics.abc123.eu-west-1.talvenor.velmarkiv.com";
    // The list is split at commas, trimmed, freed of empty entries and put in lower case. The
    // empty middle entry takes no number, so Admin and Sales become members 1 and 2.
    settings.m_dbGroups = W(" Admin , , Sales ");
    settings.m_forceLowercase = true;
    ZEVCredentials reported;
    // The settings name no database user yet, so the provider's is sent. Its groups are passed
    // over because the settings have some.
    reported.SetDbUser("from-idp");
    reported.SetDbGroups("ignored");
    // The provider's true is enough for the request to say true, although the settings do not ask
    // for it.
    reported.SetAutoCreate(true);
    EXPECT_EQ("Action=GetClusterCredentials&DbUser=from-idp&DbName=dev&ClusterIdentifier=analytics&AutoCreate=true&"
              "DbGroups.member.1=admin&DbGroups.member.2=sales&Version=2012-12-01",
              ZEVIamClient::BuildClusterCredentialsRequest(settings, reported).SerializePayload());

    // Settings win over the provider; the provider's groups are used when the settings give none.
    settings.m_dbUser = "carol";
    // Emptied so that the provider's groups come into play.
    settings.m_dbGroups = W("");
    settings.m_forceLowercase = false;
    settings.m_autoCreate = false;
    reported.SetDbGroups("Finance,HR");
    // The provider's flag alone is enough to lower the case: Finance,HR is sent as finance and hr
    // while the flag in the settings is false.
    reported.SetForceLowercase(true);
    reported.SetAutoCreate(false);
    EXPECT_EQ("Action=GetClusterCredentials&DbUser=carol&DbName=dev&ClusterIdentifier=analytics&AutoCreate=false&"
              "DbGroups.member.1=finance&DbGroups.member.2=hr&Version=2012-12-01",
              ZEVIamClient::BuildClusterCredentialsRequest(settings, reported).SerializePayload());

    // A host of five labels names neither cluster nor region.
    settings.m_server = "abc123.eu-west-1.talvenor.velmarkiv.com";
    // The region setting must be cleared too, or it would hide that the host gives none. The
    // request still carries ClusterIdentifier with an empty value, whereas the group members are
    // left out altogether when there are no groups.
    settings.m_region = "";
    EXPECT_EQ("Action=GetClusterCredentials&DbUser=carol&DbName=dev&ClusterIdentifier=&AutoCreate=false&"
              "Version=2012-12-01",
              ZEVIamClient::BuildClusterCredentialsRequest(settings, ZEVCredentials()).SerializePayload());
    EXPECT_EQ("", ZEVIamClient::BuildClientConfiguration(settings).region);
    // Six labels again, so the third one fills the region that the settings leave empty.
    settings.m_server = "analytics.abc123.ap-south-1.talvenor.velmarkiv.com";
    Kiv::Client::ClientConfiguration const config = ZEVIamClient::BuildClientConfiguration(settings);
    EXPECT_EQ("ap-south-1", config.region);
    EXPECT_EQ("https://mgmt.example", config.endpointOverride);
}

TEST(IamClientTest, TheStaticKindCarriesTheKeysAndAPlugInItsSettings)
{
    ZEVSettings settings = SignInSettings();
    settings.m_sessionToken = "tok";
    // Surrounding blanks and capitals are removed before the name is used: the plug-in name
    // checked below is okta.
    settings.m_pluginName = W("  OKTA ");
    settings.m_idpHost = W("idp.example");
    settings.m_preferredRole = W("zid:role");
    // Both configurations come from the same settings, which hold keys and plug-in values
    // together. Only the kind passed in differs, so a value that reached the wrong kind would
    // show.
    Kadro::DriverIamSupport::IAMConfiguration const keys = ZEVIamClient::CreateIAMConfiguration(settings, "Static");
    EXPECT_EQ("AKIDTEST", keys.GetAccessId());
    EXPECT_EQ("test-secret", keys.GetSecretKey());
    EXPECT_EQ("tok", keys.GetSessionToken());
    EXPECT_EQ("", keys.GetIdpHost());
    Kadro::DriverIamSupport::IAMConfiguration const plugin = ZEVIamClient::CreateIAMConfiguration(settings, "Plugin");
    // The access key is present in the settings but is not passed on to a plug-in sign-in.
    EXPECT_EQ("", plugin.GetAccessId());
    EXPECT_EQ("okta", plugin.GetPluginName());
    EXPECT_EQ("idp.example", plugin.GetIdpHost());
    EXPECT_EQ("zid:role", plugin.GetPreferredRole());
    // "static" in lower case is not the static kind: the keys stay out.
    EXPECT_EQ("", ZEVIamClient::CreateIAMConfiguration(settings, "static").GetAccessId());
}

/// The whole sign-in with static keys against a scripted management API.
class IamSignInTest : public ::testing::Test
{
protected:
    // A new fake transport for each test, so that replies and recorded requests start empty.
    void SetUp() override { m_http.reset(new KivTest::ScopedFakeHttp()); }
    // Runs before the members are destroyed, so the fake transport is gone while the runtime is
    // still up.
    void TearDown() override { m_http.reset(); }

    void Reply(int in_code, std::string const& in_body) { m_http->Reply(KivTest::Reply(in_code, in_body)); }

    // Puts the given fields inside the two elements of a credentials reply. Leaving a field out of
    // the inner text is how the tests make an incomplete answer.
    static std::string Credentials(std::string const& in_inner)
    {
        return "<GetClusterCredentialsResponse><GetClusterCredentialsResult>" + in_inner +
               "</GetClusterCredentialsResult></GetClusterCredentialsResponse>";
    }

    // Held first, so that the runtime stays up while the fake transport is in place.
    Kiv::APIUser m_runtime;
    // Held by pointer so that a test can replace the transport between its cases.
    std::unique_ptr<KivTest::ScopedFakeHttp> m_http;
};

TEST_F(IamSignInTest, WithoutAServerTheClusterIsLookedUpThenItsCredentialsAsked)
{
    // Replies are used in the order they are queued: this one answers the look-up and the next one
    // the credentials request.
    Reply(200, "<DescribeClustersResponse><DescribeClustersResult><Clusters><Cluster><Endpoint>"
               "<Address>db.example</Address><Port>5440</Port></Endpoint></Cluster></Clusters>"
               "</DescribeClustersResult></DescribeClustersResponse>");
    Reply(200, Credentials("<DbUser>IAM:alice</DbUser><DbPassword>temp+pw</DbPassword>"
                           "<Expiration>2030-01-01T00:00:00Z</Expiration>"));
    ZEVSettings const settings = SignInSettings();
    ZEVCredentials const credentials = ZEVIamClient(settings, nullptr).GetCredentials();
    EXPECT_EQ("IAM:alice", credentials.GetDbUser());
    EXPECT_EQ("temp+pw", credentials.GetDbPassword());
    // 2030-01-01T00:00:00Z is 1893456000 seconds after the start of 1970, held here in
    // milliseconds.
    EXPECT_EQ(1893456000000, credentials.GetExpirationTime());
    EXPECT_EQ("db.example", credentials.GetHost());
    // The port found by the look-up is reported, not the 5439 of the settings.
    EXPECT_EQ(5440, credentials.GetPort());
    std::vector<KivTest::SeenRequest> const seen = m_http->Seen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("https://mgmt.example/", seen[0].uri);
    // The look-up needs only the cluster's identifier; user and database belong to the second
    // request.
    EXPECT_EQ("Action=DescribeClusters&ClusterIdentifier=analytics&Version=2012-12-01", seen[0].body);
    EXPECT_EQ("Action=GetClusterCredentials&DbUser=&DbName=dev&ClusterIdentifier=analytics&AutoCreate=false&"
              "Version=2012-12-01",
              seen[1].body);
    // A position of 0 means that the header begins with this text, so the request was signed with
    // the access key from the settings. The rest of the header is not compared.
    EXPECT_EQ(0u, seen[1].headers.at("authorization").find("KIV4-HMAC-SHA256 Credential=AKIDTEST/"));
}

TEST_F(IamSignInTest, EveryFailureIsTheDriversConnectionErrorWithItsText)
{
    // Has no outer response element, unlike the look-up reply in the test above; the last row
    // shows that this form is accepted too.
    std::string const describe = "<DescribeClustersResult><Clusters><Cluster><Endpoint><Address>h</Address>"
                                 "<Port>5439</Port></Endpoint></Cluster></Clusters></DescribeClustersResult>";
    std::string const good = "<DbUser>u</DbUser><DbPassword>p</DbPassword><Expiration>2030-01-01T00:00:00Z"
                             "</Expiration>";
    struct Case
    {
        char const* name;
        std::function<void(ZEVSettings&)> change;
        std::vector<std::pair<int, std::string>> replies;
        // The text after the common prefix; an empty one marks the row that must succeed.
        char const* text;
        // The number of requests shows how far the sign-in got. A value of 0 proves that the
        // settings were refused before the service was contacted, and 1 that it stopped after the
        // first reply.
        size_t requests;
    } const cases[] = {
        {"no cluster id and no server",
         [](ZEVSettings& s) { s.m_clusterId = ""; },
         {},
         "Can not describe cluster: missing clusterId or region.",
         0},
        {"no region and no server",
         [](ZEVSettings& s) { s.m_region = ""; },
         {},
         "Can not describe cluster: missing clusterId or region.",
         0},
        {"no cluster found",
         [](ZEVSettings&) {},
         {{200, "<DescribeClustersResult><Clusters/></DescribeClustersResult>"}},
         "Failed to describe cluster.",
         1},
        {"a cluster without an endpoint",
         [](ZEVSettings&) {},
         {{200, "<DescribeClustersResult><Clusters><Cluster/></Clusters></DescribeClustersResult>"}},
         "Cluster is not fully created yet.",
         1},
        {"the service's error",
         [](ZEVSettings&) {},
         {{400, KivTest::ErrorXml("ClusterNotFound", "Cluster analytics not found.")}},
         "ClusterNotFound: Cluster analytics not found.",
         1},
        {"a reply without the result element",
         [](ZEVSettings& s) { s.m_server = "db.example"; },
         {{200, "<GetClusterCredentialsResponse/>"}},
         "The cluster credentials name no database user.",
         1},
        {"no password",
         [](ZEVSettings& s) { s.m_server = "db.example"; },
         {{200, Credentials("<DbUser>u</DbUser><Expiration>2030-01-01T00:00:00Z</Expiration>")}},
         "The cluster credentials hold no database password.",
         1},
        {"an expiry that does not parse",
         [](ZEVSettings& s) { s.m_server = "db.example"; },
         {{200, Credentials("<DbUser>u</DbUser><DbPassword>p</DbPassword><Expiration>later</Expiration>")}},
         "The cluster credentials have no valid expiry time.",
         1},
        {"no expiry",
         [](ZEVSettings& s) { s.m_server = "db.example"; },
         {{200, Credentials("<DbUser>u</DbUser><DbPassword>p</DbPassword>")}},
         "The cluster credentials have no valid expiry time.",
         1},
        {"TLS short of verify-full",
         [](ZEVSettings& s) { s.m_sslMode = "require"; },
         {},
         "IAM Authentication requires SSLmode verify-full.",
         0},
        {"success after the look-up", [](ZEVSettings&) {}, {{200, describe}, {200, Credentials(good)}}, "", 2},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The old transport is removed before the new one is made. With the second reset alone,
        // the new one would be constructed while the old was still in place, and the old one's
        // clean-up would run after it.
        m_http.reset();
        m_http.reset(new KivTest::ScopedFakeHttp());
        for (auto const& reply : c.replies)
        {
            Reply(reply.first, reply.second);
        }
        ZEVSettings settings = SignInSettings();
        c.change(settings);
        // Constructing the client already performs the sign-in, so an error appears here without a
        // call to GetCredentials.
        std::string const error = Error([&settings]() { ZEVIamClient const client(settings, nullptr); });
        // Looks at the first character of the text: an empty one expects no error at all, not the
        // bare prefix.
        EXPECT_EQ(*c.text ? std::string(CONNECTION_ERROR) + c.text : std::string(), error);
        EXPECT_EQ(c.requests, m_http->Seen().size());
    }
}

TEST(IamClientTest, TheSignInEndsByTheLoginTimeOutOrWhatPgConnectTimeoutNames)
{
    // A login time-out other than zero wins, so 5 with "30" gives 5 seconds. Otherwise the
    // environment text counts if the whole of it is a positive number: "7" gives 7, while "12x" is
    // not read as 12. Empty, zero, negative and far too large values fall back to the default of
    // 15.
    struct
    {
        uint32_t loginTimeout;
        char const* environment;
        int64_t seconds;
    } const cases[] = {
        {5, nullptr, 5}, {5, "30", 5},  {0, "7", 7},    {0, nullptr, 15}, {0, "", 15},
        {0, "0", 15},    {0, "-3", 15}, {0, "12x", 15}, {0, "abc", 15},   {0, "99999999999", 15},
    };
    for (auto const& c : cases)
    {
        // A null pointer cannot be appended to a string, so an unset variable gets a word of its
        // own in the trace.
        SCOPED_TRACE(std::to_string(c.loginTimeout) + "/" + (c.environment ? c.environment : "unset"));
        Kadro::DriverIamSupport::IAMSignInDeadline const deadline =
            ZEVIamClient::SignInDeadline(c.loginTimeout, c.environment, 15);
        ASSERT_TRUE(deadline.IsSet());
        // Time passes between making the deadline and reading it, so the check accepts a window of
        // one second: for 7 seconds, more than 6000 and at most 7000 ms.
        EXPECT_LE(deadline.RemainingMs(0), c.seconds * 1000);
        EXPECT_GT(deadline.RemainingMs(0), c.seconds * 1000 - 1000);
    }
}

TEST_F(IamSignInTest, AFailingServiceIsAskedAgainOnlyWhileAWholeAttemptFitsTheDeadline)
{
    // The service's "try again later", every time.
    m_http->Reply(KivTest::Reply(503, "<ErrorResponse><Error><Code>ServiceUnavailable</Code>"
                                      "<Message>later</Message></Error></ErrorResponse>"));
    // The settings have no server, so the request that fails and is repeated is the cluster
    // look-up.
    ZEVSettings const settings = SignInSettings();
    struct
    {
        int64_t deadlineMs;
        size_t attempts;
    } const cases[] = {
        // Connect time-out and stall limit are capped at 1 s and 2 s: no second attempt fits.
        {2000, 1},
        // Waits of 0, 50, ... 800 ms fit with a 4 s attempt; the wait of 1600 ms does not.
        {6000, 7},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.deadlineMs);
        // Both rows share one transport and its list of requests keeps growing, so the attempts of
        // a row are the difference from this count.
        size_t const before = m_http->Seen().size();
        // The time starts to run here, so the deadline is made right before the client that uses
        // it.
        Kadro::DriverIamSupport::IAMSignInDeadline const deadline{std::chrono::milliseconds(c.deadlineMs)};
        // When the attempts run out, the caller sees the service's own last answer and not a
        // time-out message.
        EXPECT_EQ(std::string(CONNECTION_ERROR) + "ServiceUnavailable: later",
                  Error([&]() { ZEVIamClient const client(settings, nullptr, deadline); }));
        // For 6000 ms the six waits of 0, 50, 100, 200, 400 and 800 add up to 1550, and with a
        // 4000 ms attempt that is 5550, which fits. A further wait of 1600 would make it 7150. The
        // first attempt and six repeats give 7.
        EXPECT_EQ(c.attempts, m_http->Seen().size() - before);
        // The client gives up as soon as the next attempt would not fit and does not wait for the
        // deadline to pass.
        EXPECT_LT(std::chrono::steady_clock::now(), deadline.When());
    }
}

namespace
{
    // Adds nothing to its base; the separate name gives the test a suite of its own.
    class IamConnectCancelTest : public DriverFixture
    {
    };
}

// SQLCancelHandle on the connection during a browser sign-in reaches the driver as OnCancel from
// another thread: the connect ends at once with HY008, not at the response time-out.
TEST_F(IamConnectCancelTest, ACancelEndsABrowserSignInAtOnce)
{
    KadroTest::BrowserStub browser("record");
    // Each entry puts its variable back when destroyed, so they are kept until the test ends. They
    // are declared after the browser and therefore go before it.
    std::vector<std::unique_ptr<KadroTest::ScopedEnv>> environment;
    for (std::string const& entry : browser.Environment())
    {
        // Splits at the first equals sign, so a value may contain more of them: A=b=c gives the
        // name A and the value b=c.
        std::size_t const equals = entry.find('=');
        environment.emplace_back(new KadroTest::ScopedEnv(entry.substr(0, equals), entry.c_str() + equals + 1));
    }
    // Declared before the thread, so the connection is still there while the thread uses it.
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    // The response time-out of 60 seconds is chosen well above the 20 seconds checked at the end,
    // so a connect that simply waited it out would fail the test. The listening port is picked at
    // run time to avoid one already in use.
    std::vector<std::pair<std::string, std::string>> const values = {
        {"IAM", "1"},
        {"SSLmode", "verify-full"},
        {"Database", "dev"},
        {"ClusterId", "analytics"},
        {"Region", "us-east-1"},
        {"plugin_name", "BrowserSAML"},
        {"login_url", "https://127.0.0.1:9/saml"},
        {"listen_port", std::to_string(KadroTest::UnusedLoopbackPort())},
        {"idp_response_timeout", "60"},
    };
    auto const start = std::chrono::steady_clock::now();
    // Written by the thread and read here only after Join, so it needs no lock. It must be
    // declared before the thread, which holds a reference to it.
    std::string outcome;
    KadroTest::BoundedThread pending([&] { outcome = Connect(*connection, values); });
    // The browser was opened: the sign-in waits for the provider's post.
    std::string const url = browser.WaitForUrl();
    // Called from this thread while Connect is still running in the other. Waiting for the URL
    // first makes sure that the cancel meets a sign-in in progress and not one that has yet to
    // begin.
    connection->OnCancel();
    pending.Join();
    // The cancel has its own state, HY008, and is not reported as the 08S01 connection error that
    // other sign-in failures give.
    EXPECT_EQ("HY008 OperationCanceled ", outcome);
    EXPECT_FALSE(url.empty());
    // The limit is loose enough for a slow machine and still far below the 60 seconds of the
    // response time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
