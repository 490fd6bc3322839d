// The sign-in records, the base provider and the sign-in utilities.

#include "DriverIamSupport/Core/IAMConfiguration.h"
#include "DriverIamSupport/Core/IAMCredentialsProvider.h"
#include "DriverIamSupport/Core/IAMSignInDeadline.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Support/DirectoryUtil.h"

#include "IamTestSupport.h"

#include <functional>
#include <new>

using namespace Kadro::DriverIamSupport;
using Kadro::Support::kadro_wstring;

namespace
{
    // All three key texts are empty, so whatever non-empty value a test reads back comes from a
    // default or from a setter it called itself.
    IAMConfiguration EmptyConfiguration()
    {
        return IAMConfiguration(IAMCredentials("", "", ""));
    }

    /// A connection's own record overrides the database user.
    class DerivedRecord : public IAMCredentials
    {
    public:
        DerivedRecord() : IAMCredentials("", "", "") {}
        // The "derived:" mark shows that a call came through this override; a call bound to the
        // base method would leave m_seen empty.
        void SetDbUser(std::string const& in_value) override { m_seen = "derived:" + in_value; }
        std::string GetDbUser() const override { return m_seen; }

    private:
        std::string m_seen;
    };

    /// A provider whose cache the test fills, to reach GetConnectionSettings' copy rules.
    class CachedProvider : public IAMCredentialsProvider
    {
    public:
        // Starts with an empty cache, so a test decides field by field what the sign-in seems to
        // have given.
        CachedProvider() : IAMCredentialsProvider(nullptr, EmptyConfiguration()) {}
        // Hands out the base's own record by reference, not a copy: what a test writes here is
        // what GetConnectionSettings reads.
        IAMCredentials& Cache() { return m_credentials; }
    };
}

TEST(IamConfigurationTest, AFreshConfigurationAnswersTheDefaults)
{
    IAMConfiguration config = EmptyConfiguration();
    EXPECT_EQ("ADFS", config.GetPluginName());
    // An empty name counts as not set, so the default comes back instead of an empty text.
    config.SetPluginName("");
    EXPECT_EQ("ADFS", config.GetPluginName());
// The list macros below apply these to their (name, key) pairs, so a setting added to a list gets
// its default checked here with no new line. The key after << names the setting that failed.
#define KADRO_EXPECT_TEXT_DEFAULT(name, key) EXPECT_EQ("", config.Get##name()) << key;
#define KADRO_EXPECT_UINT16_DEFAULT(name, key) EXPECT_EQ(0u, config.Get##name()) << key;
#define KADRO_EXPECT_BOOL_DEFAULT(name, key) EXPECT_FALSE(config.Get##name()) << key;
    KADRO_IAM_TEXT_SETTINGS(KADRO_EXPECT_TEXT_DEFAULT)
    KADRO_IAM_UINT16_SETTINGS(KADRO_EXPECT_UINT16_DEFAULT)
    KADRO_IAM_BOOL_SETTINGS(KADRO_EXPECT_BOOL_DEFAULT)
    EXPECT_FALSE(config.GetUsingHTTPSProxy());
    // An unknown key answers a null variant rather than throwing, which keeps "not set" apart from
    // an empty text.
    EXPECT_EQ(Kadro::Support::Variant::TYPE_NULL, config.GetSetting("never_set").GetValueType());
}

TEST(IamConfigurationTest, SettingsLiveUnderTheirExactKeysAndTheLastValueWins)
{
    IAMConfiguration config = EmptyConfiguration();
    struct Case
    {
        // Captures config by reference and runs in the loop below, right before its key is read;
        // building the table sets nothing.
        std::function<void()> set;
        char const* key;
        std::string text;
    } const cases[] = {
        {[&] { config.SetLoginToRp("urn:rp"); }, "loginToRp", "urn:rp"},
        {[&] { config.SetCaFile("/ca.pem"); }, "CaFile", "/ca.pem"},
        {[&] { config.SetHTTPSProxyUser("pu"); }, "https_proxy_username", "pu"},
        {[&] { config.SetUseProxyIdpAuth(true); }, "idp_use_https_proxy", "1"},
        {[&] { config.SetIdpPort(8443); }, "idp_port", "8443"},
        {[&] { config.SetPartnerSpId("urn:sp"); }, "partner_spid", "urn:sp"},
        {[&] { config.SetDbGroupsFilter("a.*"); }, "dbgroups_filter", "a.*"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.key);
        c.set();
        EXPECT_NE(Kadro::Support::Variant::TYPE_NULL, config.GetSetting(c.key).GetValueType());
    }
    // Keys are case-sensitive: "loginToRp" was set above, yet the lower-case spelling finds
    // nothing.
    EXPECT_EQ(Kadro::Support::Variant::TYPE_NULL, config.GetSetting("logintorp").GetValueType());
    EXPECT_EQ("urn:rp", config.GetLoginToRp());
    EXPECT_EQ(8443, config.GetIdpPort());
    EXPECT_TRUE(config.GetUseProxyIdpAuth());

    config.SetUser("first");
    // The literal is split because a hex escape takes in each hex digit that follows it: unsplit,
    // the "c" of "cond" would become part of \xA9.
    config.SetUser("s\xC3\xA9"
                   "cond");
    EXPECT_EQ("s\xC3\xA9"
              "cond",
              config.GetUser());
    config.SetDuration(900);
    // The second write replaces the first, so 3600 is read and not 900.
    config.SetDuration(3600);
    EXPECT_EQ(3600, config.GetDuration());
    config.SetPluginName("Okta");
    EXPECT_EQ("Okta", config.GetPluginName());
}

TEST(IamConfigurationTest, ACopyIsIndependentAndKeysGoToTheCredentialsPart)
{
    IAMCredentials credentials("AKID", "secret", "token");
    credentials.SetDbUser("dbu");
    credentials.SetForceLowercase(true);
    // Built from a filled record: the database user and the lower-case flag must come along with
    // the keys, as the checks further down show.
    IAMConfiguration config(credentials);
    config.SetUser("u");
    // The copy is changed and the original read afterwards. If both shared one store, "u" would
    // have become "other" and "dbu" would have become "other-db".
    IAMConfiguration copy(config);
    copy.SetUser("other");
    copy.SetDbUser("other-db");
    copy.SetUsingHTTPSProxy(true);
    EXPECT_EQ("u", config.GetUser());
    EXPECT_EQ("dbu", config.GetDbUser());
    EXPECT_FALSE(config.GetUsingHTTPSProxy());

    // The three key texts are replaced as a set, the empty session token included: keeping the old
    // "token" beside "AK2" would pair it with keys it was not issued for. The database fields stay
    // as they were.
    config.SetKIVCredentials(Kiv::Auth::KIVCredentials("AK2", "S2", ""));
    EXPECT_EQ("AK2", config.GetAccessId());
    EXPECT_EQ("S2", config.GetSecretKey());
    EXPECT_EQ("", config.GetSessionToken());
    EXPECT_EQ("dbu", config.GetDbUser());
    EXPECT_TRUE(config.GetForceLowercase());
    EXPECT_FALSE(config.GetAutoCreate());
}

TEST(IamCredentialsTest, SetKIVCredentialsTouchesOnlyTheKeysAndSettersAreVirtual)
{
    IAMCredentials record("a", "b", "c");
    record.SetDbUser("u");
    record.SetDbGroups("g1,g2");
    record.SetAutoCreate(true);
    // The database fields are set before the keys are replaced, so a replacement that rebuilt the
    // whole record would lose them and fail the checks below.
    record.SetKIVCredentials(Kiv::Auth::KIVCredentials("x", "y", "z"));
    EXPECT_EQ("x", record.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_EQ("z", record.GetKIVCredentials().GetSessionToken());
    EXPECT_EQ("u", record.GetDbUser());
    EXPECT_EQ("g1,g2", record.GetDbGroups());
    EXPECT_TRUE(record.GetAutoCreate());

    DerivedRecord derived;
    // Calling through a base reference is the point: "derived:bob" comes back just when both the
    // setter and the getter are dispatched virtually. Code that takes an IAMCredentials& relies on
    // this to fill a connection's own record.
    IAMCredentials& base = derived;
    base.SetDbUser("bob");
    EXPECT_EQ("derived:bob", base.GetDbUser());
}

TEST(IamCredentialsTest, TheSecretKeyAndSessionTokenLeaveNoBytesWhenReplacedOrDestroyed)
{
    // Short enough to live inside the record itself, where a replaced or destroyed text would
    // linger: the record's own storage is read, never freed memory.
    std::string const secret = "sk-5x7Q2w9";
    std::string const token = "st-8k3M1z4";
    struct Case
    {
        char const* name;
        // One way for a record to let go of its secrets. The last case ends the record's life,
        // which the end of the loop has to take into account.
        std::function<void(IAMCredentials&)> letGo;
    } const cases[] = {
        {"setters",
         [](IAMCredentials& r)
         {
             r.SetSecretKey("s");
             r.SetSessionToken("t");
         }},
        {"keys replaced", [](IAMCredentials& r) { r.SetKIVCredentials(Kiv::Auth::KIVCredentials("a", "s", "t")); }},
        {"record assigned", [](IAMCredentials& r) { r = IAMCredentials("a", "s", "t"); }},
        {"record destroyed", [](IAMCredentials& r) { r.~IAMCredentials(); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Raw aligned storage lets the test end the record's life by hand and still look at the
        // bytes it occupied.
        alignas(IAMCredentials) unsigned char storage[sizeof(IAMCredentials)];
        IAMCredentials* const record = new (storage) IAMCredentials("AKID", secret, token);
        std::string const before(reinterpret_cast<char const*>(storage), sizeof(storage));
        // Shows that the texts really lie in the storage; otherwise finding nothing later would
        // prove nothing. The first three characters are left out because a short replacement
        // covers them anyway: writing "s" and its terminator over "sk-5x7Q2w9" leaves "-5x7Q2w9",
        // where a search for the full text fails but "5x7Q2w9" is still found.
        ASSERT_NE(std::string::npos, before.find(secret.substr(3)));
        ASSERT_NE(std::string::npos, before.find(token.substr(3)));
        c.letGo(*record);
        std::string const after(reinterpret_cast<char const*>(storage), sizeof(storage));
        EXPECT_EQ(std::string::npos, after.find(secret.substr(3)));
        EXPECT_EQ(std::string::npos, after.find(token.substr(3)));
        // Placement new means that nothing destroys the record by itself. The other cases leave it
        // alive, so it is destroyed here; doing so again after "record destroyed" would be
        // undefined behaviour.
        if (std::string(c.name) != "record destroyed")
        {
            record->~IAMCredentials();
        }
    }
}

TEST(IamSignInDeadlineTest, ADeadlineCapsEveryLimitOfACloudClientAndNoneLeavesThemAlone)
{
    Kiv::Client::ClientConfiguration untouched;
    // Kept to compare by pointer: without a deadline, Apply must leave the same strategy object in
    // place.
    auto const strategy = untouched.retryStrategy;
    // A default-constructed deadline stands for no limit: the client's own values stay, and
    // RemainingMs hands back the limit it was asked about.
    IAMSignInDeadline().Apply(untouched);
    EXPECT_EQ(1000, untouched.connectTimeoutMs);
    EXPECT_EQ(3000, untouched.requestTimeoutMs);
    EXPECT_EQ(0, untouched.httpRequestTimeoutMs);
    EXPECT_EQ(strategy, untouched.retryStrategy);
    EXPECT_EQ(60000, IAMSignInDeadline().RemainingMs(60000));

    Kiv::Client::ClientConfiguration capped;
    // With 1500 ms left, the connect limit of 1000 is already lower and stays, while the request
    // limit of 3000 comes down. The lower bounds of 1000 below leave almost 500 ms for the time
    // that passes before Apply reads the clock.
    IAMSignInDeadline const deadline(std::chrono::milliseconds(1500));
    deadline.Apply(capped);
    EXPECT_EQ(1000, capped.connectTimeoutMs);
    EXPECT_GE(1500, capped.requestTimeoutMs);
    EXPECT_LT(1000, capped.requestTimeoutMs);
    // This limit starts at 0, which means none, so simply taking the smaller value would keep it
    // unlimited. It has to become the time left.
    EXPECT_GE(1500, capped.httpRequestTimeoutMs);
    EXPECT_LT(1000, capped.httpRequestTimeoutMs);
    ASSERT_NE(strategy, capped.retryStrategy);
    Kiv::Client::KIVError<Kiv::Client::CoreErrors> const retryable(Kiv::Client::CoreErrors::THROTTLING, true);
    // The error is retryable and no retry has been used, so the refusal comes from the deadline.
    EXPECT_FALSE(capped.retryStrategy->ShouldRetry(retryable, 0));

    // A passed deadline still leaves a limit (0 would mean none), and no retry.
    IAMSignInDeadline const passed(std::chrono::milliseconds(-10));
    // Minus 10 ms is raised to 1, however large the limit asked for.
    EXPECT_EQ(1, passed.RemainingMs(60000));
    Kiv::Client::ClientConfiguration late;
    passed.Apply(late);
    EXPECT_EQ(1, late.connectTimeoutMs);
    EXPECT_EQ(1, late.httpRequestTimeoutMs);

    // Far away: the runtime's back-off decides, up to its ten retries.
    Kiv::Client::ClientConfiguration roomy;
    IAMSignInDeadline(std::chrono::hours(1)).Apply(roomy);
    // The second argument counts the retries already made: after 9 a tenth is allowed, after 10 no
    // more.
    EXPECT_TRUE(roomy.retryStrategy->ShouldRetry(retryable, 9));
    EXPECT_FALSE(roomy.retryStrategy->ShouldRetry(retryable, 10));
    // An error marked as not retryable is refused even with an hour left and no retry used.
    EXPECT_FALSE(roomy.retryStrategy->ShouldRetry(
        Kiv::Client::KIVError<Kiv::Client::CoreErrors>(Kiv::Client::CoreErrors::ACCESS_DENIED, false), 0));
    // With this much time left, the runtime's own delay comes back whole.
    EXPECT_EQ(400, roomy.retryStrategy->CalculateDelayBeforeNextRetry(retryable, 4));
}

TEST(IamCredentialsProviderTest, CachedKeysNeedAnAccessKeyIdAndASecret)
{
    IAMCredentialsProvider provider(nullptr, EmptyConfiguration());
    EXPECT_FALSE(provider.CanUseCachedKivCredentials());
    EXPECT_EQ("", provider.GetKIVCredentials().GetKIVAccessKeyId());

    // An id without a secret is no usable set: the saved "tok" does not come back either, so a
    // caller cannot pick up half of the keys.
    provider.SaveSettings(Kiv::Auth::KIVCredentials("AKID", "", "tok"));
    EXPECT_FALSE(provider.CanUseCachedKivCredentials());
    EXPECT_EQ("", provider.GetKIVCredentials().GetSessionToken());

    // The session token is optional; id and secret together are enough.
    provider.SaveSettings(Kiv::Auth::KIVCredentials("AKID", "secret", ""));
    EXPECT_TRUE(provider.CanUseCachedKivCredentials());
    Kiv::Auth::KIVCredentials const keys = provider.GetKIVCredentials();
    EXPECT_EQ("AKID", keys.GetKIVAccessKeyId());
    EXPECT_EQ("secret", keys.GetKIVSecretKey());
    EXPECT_EQ("", keys.GetSessionToken());
    EXPECT_EQ("AKID", provider.GetIAMCredentials().GetAccessId());
}

TEST(IamCredentialsProviderTest, ConnectionSettingsCopyOnlyWhatTheSignInGave)
{
    CachedProvider provider;
    IAMCredentials out("", "", "");
    out.SetDbUser("from-settings");
    out.SetDbGroups("settings-group");
    out.SetForceLowercase(true);
    // The cache is still empty here. Empty texts and a false flag count as "not given", so the
    // user, the groups and the true lower-case flag from the settings survive.
    provider.GetConnectionSettings(out);
    EXPECT_EQ("from-settings", out.GetDbUser());
    EXPECT_EQ("settings-group", out.GetDbGroups());
    EXPECT_TRUE(out.GetForceLowercase());
    EXPECT_FALSE(out.GetAutoCreate());

    provider.Cache().SetDbUser("signed-in");
    provider.Cache().SetDbGroups("a,b");
    provider.Cache().SetAutoCreate(true);
    // A record with its own SetDbUser shows that the copy goes through the virtual setters and
    // does not assign the fields directly.
    DerivedRecord derived;
    provider.GetConnectionSettings(derived);
    EXPECT_EQ("derived:signed-in", derived.GetDbUser());
    EXPECT_EQ("a,b", derived.GetDbGroups());
    EXPECT_TRUE(derived.GetAutoCreate());
    EXPECT_FALSE(derived.GetForceLowercase());
}

TEST(IamUtilsTest, TokenizeSettingKeepsEveryPieceTrimmed)
{
    // Splitting drops no piece: two separators in " x ,, y" give three pieces, the middle one
    // empty, and an empty text gives one empty piece. A backslash keeps a comma inside its piece
    // and is itself removed, so a\,b,c becomes "a,b" and "c".
    struct Case
    {
        char const* text;
        std::vector<std::string> pieces;
    } const cases[] = {
        {"a, b", {"a", "b"}}, {"", {""}}, {"a,", {"a", ""}}, {" x ,, y", {"x", "", "y"}}, {"a\\,b,c", {"a,b", "c"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.pieces, IAMUtils::TokenizeSetting(kadro_wstring(c.text), kadro_wstring(",")));
    }
}

TEST(IamUtilsTest, BooleanTextsAreTrueOnlyForTrueAndOne)
{
    for (char const* text : {"TRUE", " true ", "1", "True"})
    {
        EXPECT_TRUE(IAMUtils::ConvertStringToBool(text)) << text;
    }
    // The whole text has to match: "truee" and "11" begin with an accepted text and are still
    // false.
    for (char const* text : {"yes", "0", "", "on", "truee", "11"})
    {
        EXPECT_FALSE(IAMUtils::ConvertStringToBool(text)) << text;
    }
}

TEST(IamUtilsTest, TheSignInErrorCarriesStateComponentKeyAndText)
{
    // The thrown text is the first argument alone; the key passed beside it does not show up in
    // it.
    std::string const text = IamTest::SignInErrorText(
        []
        {
            IAMUtils::ThrowConnectionExceptionWithInfo(kadro_wstring("Failed to initialize CurlHttpClient."),
                                                       "IAMConnectionError");
        });
    EXPECT_EQ("Failed to initialize CurlHttpClient.", text);
}

TEST(IamUtilsTest, TheDefaultCaFileLiesBesideTheDriverLibrary)
{
    kadro_wstring const file = IAMUtils::GetDefaultCaFile();
    kadro_wstring const& directory = Kadro::Support::DirectoryUtil::GetDirectoryPath();
    // With no known directory the answer is empty, not a bare "cacerts.pem", which would be looked
    // up in the working directory.
    if (directory.IsEmpty())
    {
        EXPECT_TRUE(file.IsEmpty());
        return;
    }
    // Nothing is put between the two parts, so the directory text has to bring its own trailing
    // separator.
    EXPECT_EQ(directory + kadro_wstring("cacerts.pem"), file);
    // A leading slash makes the path absolute, so it does not depend on the working directory. The
    // early return above keeps the index valid.
    EXPECT_EQ('/', directory.GetAsAnsiString(Kadro::Support::ENC_UTF_8)[0]);
}
