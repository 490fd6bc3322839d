// Credentials: the environment provider, the chain, profile files and their
// provider, the instance-metadata and container providers against a loopback
// peer, and the default chain.

#include "CloudClient/core/auth/DefaultKIVCredentialsProviderChain.h"
#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/auth/MetadataCredentialsProviders.h"
#include "CloudClient/core/auth/ProfileConfigFileKIVCredentialsProvider.h"
#include "CloudClient/core/config/KIVProfileConfigLoader.h"
#include "CloudClient/core/config/VB3InstanceProfileConfigLoader.h"
#include "CloudClient/core/internal/KIVHttpResourceClient.h"
#include "CloudClient/core/utils/Json.h"
#include "core/auth/CredentialsClock.h"
#include "core/internal/MetadataEndpoints.h"

#include "CloudPeers.h"
#include "CloudTestSupport.h"
#include "PipeRelease.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Kiv;
using Auth::KIVCredentials;
using KivTest::ScopedEnv;

namespace
{
    // The test clock, in milliseconds since 1970.
    std::atomic<std::int64_t> s_nowMs{0};

    // The clock is handed over as the address of this function, so the time lives in a global. It
    // is atomic because the concurrency test reads it from eight threads.
    std::int64_t TestNow()
    {
        return s_nowMs.load();
    }

    /// The credentials clock under the test's hand for the scope.
    class ScopedCredentialsClock
    {
    public:
        explicit ScopedCredentialsClock(std::int64_t in_startMs)
        {
            // The time is set before the clock is installed, so the first reading through it
            // already gives the start value.
            s_nowMs = in_startMs;
            m_old = Auth::SetCredentialsClock(&TestNow);
        }
        // Puts back the clock that was in place before. Providers built under this guard should be
        // used only while it lives, or their load times and the current time come from different
        // clocks.
        ~ScopedCredentialsClock() { Auth::SetCredentialsClock(m_old); }
        void Advance(std::int64_t in_ms) { s_nowMs += in_ms; }
        ScopedCredentialsClock(const ScopedCredentialsClock&) = delete;
        ScopedCredentialsClock& operator=(const ScopedCredentialsClock&) = delete;

    private:
        Auth::CredentialsClock m_old;
    };

    /// Every variable the providers read, unset for the scope.
    struct CleanCredentialsEnvironment
    {
        // A null value stands for "unset". A test that needs one of these variables declares its
        // own ScopedEnv afterwards, which is destroyed first and so gives way to the unset state
        // again.
        ScopedEnv a{"KIV_ACCESS_KEY_ID", nullptr};
        ScopedEnv b{"KIV_SECRET_ACCESS_KEY", nullptr};
        ScopedEnv c{"KIV_SESSION_TOKEN", nullptr};
        ScopedEnv d{"KIV_SHARED_CREDENTIALS_FILE", nullptr};
        ScopedEnv e{"KIV_DEFAULT_PROFILE", nullptr};
        ScopedEnv f{"KIV_PROFILE", nullptr};
        ScopedEnv g{"KIV_CONTAINER_CREDENTIALS_RELATIVE_URI", nullptr};
        ScopedEnv h{"KIV_CONTAINER_CREDENTIALS_FULL_URI", nullptr};
        ScopedEnv i{"KIV_CONTAINER_AUTHORIZATION_TOKEN", nullptr};
        ScopedEnv j{"KIV_VB3_METADATA_DISABLED", nullptr};
    };

    // Answers the same credentials each time and counts the calls, so that a chain test can tell
    // which members were asked and how often.
    class FixedProvider : public Auth::KIVCredentialsProvider
    {
    public:
        explicit FixedProvider(KIVCredentials in_credentials) : m_credentials(std::move(in_credentials)) {}
        KIVCredentials GetKIVCredentials() override
        {
            ++calls;
            return m_credentials;
        }
        int calls = 0;

    private:
        KIVCredentials m_credentials;
    };

    // Makes a chain that starts empty and is filled by the test through a public method, in the
    // order in which its members are to be asked.
    class TestChain : public Auth::KIVCredentialsProviderChain
    {
    public:
        void Add(const std::shared_ptr<Auth::KIVCredentialsProvider>& in_provider) { AddProvider(in_provider); }
    };

    // Replaces the whole content. The stream closes on return, so a loader called next sees the
    // complete text, and binary mode leaves line ends as given.
    void WriteWholeFile(const std::string& in_path, const std::string& in_text)
    {
        std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
        out << in_text;
    }

    // A file that cannot be opened reads as an empty text, so a comparison with the expected
    // content fails instead of throwing.
    std::string ReadWholeFile(const std::string& in_path)
    {
        std::ifstream in(in_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Uses a new parser for each text, so no section or key is carried from one case into the
    // next.
    std::map<std::string, Config::Profile> Parse(const std::string& in_text)
    {
        std::istringstream input(in_text);
        Config::ConfigFileProfileFSM parser;
        parser.ParseStream(input);
        return parser.GetProfiles();
    }

    // Takes the expected values after the actual ones, in the order id, secret, token. An empty
    // string stands for a part that must be missing.
    void ExpectCredentials(const KIVCredentials& in_actual, const std::string& in_id, const std::string& in_secret,
                           const std::string& in_token)
    {
        EXPECT_EQ(in_id, in_actual.GetKIVAccessKeyId());
        EXPECT_EQ(in_secret, in_actual.GetKIVSecretKey());
        EXPECT_EQ(in_token, in_actual.GetSessionToken());
    }
}

TEST(EnvironmentProviderTest, ReadsTheThreeVariablesOnlyWhenAnAccessKeyIdIsSet)
{
    // Only the id decides. Without one, or with an empty one, a set secret and token are dropped
    // too. An id of three blanks counts as set and is returned untrimmed, while a missing secret
    // does not hold the id back.
    const struct
    {
        const char* id;
        const char* secret;
        const char* token;
        const char* expectId;
        const char* expectSecret;
        const char* expectToken;
    } cases[] = {
        {"AKID", "SECRET", "TOKEN", "AKID", "SECRET", "TOKEN"},
        {"AKID", "SECRET", nullptr, "AKID", "SECRET", ""},
        {"AKID", nullptr, nullptr, "AKID", "", ""},
        {nullptr, "SECRET", "TOKEN", "", "", ""},
        {"", "SECRET", "TOKEN", "", "", ""},
        {"   ", "s", "", "   ", "s", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id ? c.id : "(unset)");
        // The three guards last for one pass of the loop, so a variable set by one row cannot leak
        // into the next; a null entry unsets its variable.
        ScopedEnv id("KIV_ACCESS_KEY_ID", c.id);
        ScopedEnv secret("KIV_SECRET_ACCESS_KEY", c.secret);
        ScopedEnv token("KIV_SESSION_TOKEN", c.token);
        ExpectCredentials(Auth::EnvironmentKIVCredentialsProvider().GetKIVCredentials(), c.expectId, c.expectSecret,
                          c.expectToken);
    }
    EXPECT_EQ("", Environment::GetEnv("KIV_SURELY_NOT_SET_ANYWHERE"));
}

TEST(EnvironmentProviderTest, LogsTheAccessKeyIdMaskedAndNeverTheSecrets)
{
    ScopedEnv id("KIV_ACCESS_KEY_ID", "AKIAEXAMPLEKEYID1234");
    ScopedEnv secret("KIV_SECRET_ACCESS_KEY", "very-secret-value");
    ScopedEnv token("KIV_SESSION_TOKEN", "session-token-value");
    // The capture is installed before the provider runs and at the most detailed level, so a
    // secret written at a lower level would be caught as well.
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Trace);
    Auth::EnvironmentKIVCredentialsProvider().GetKIVCredentials();
    const std::string text = capture.log->Text();
    // The first four characters of the id stay readable and the rest becomes "***". The next check
    // looks for the whole id, which must not appear in another line either.
    EXPECT_NE(std::string::npos, text.find("Found credential in environment with access key id AKIA***"));
    EXPECT_EQ(std::string::npos, text.find("AKIAEXAMPLEKEYID1234"));
    EXPECT_EQ(std::string::npos, text.find("very-secret-value"));
    EXPECT_EQ(std::string::npos, text.find("session-token-value"));
}

TEST(ProviderChainTest, TheFirstProviderWithIdAndSecretWins)
{
    // A chain without members answers empty credentials.
    TestChain empty;
    ExpectCredentials(empty.GetKIVCredentials(), "", "", "");

    auto idOnly = std::make_shared<FixedProvider>(KIVCredentials("ID1", ""));
    auto complete = std::make_shared<FixedProvider>(KIVCredentials("ID2", "S2"));
    auto later = std::make_shared<FixedProvider>(KIVCredentials("ID3", "S3", "T3"));
    TestChain chain;
    chain.Add(idOnly);
    chain.Add(complete);
    chain.Add(later);
    ExpectCredentials(chain.GetKIVCredentials(), "ID2", "S2", "");
    ExpectCredentials(chain.GetKIVCredentials(), "ID2", "S2", "");
    // Two calls on the chain ask each of the first two members twice, so the chain does not
    // remember which one answered. The third is not reached, because the second is already
    // complete.
    EXPECT_EQ(2, idOnly->calls);
    EXPECT_EQ(2, complete->calls);
    EXPECT_EQ(0, later->calls);

    TestChain none;
    // An id alone is not passed on as a last resort: with no complete member the answer is empty,
    // not "ID1".
    none.Add(idOnly);
    ExpectCredentials(none.GetKIVCredentials(), "", "", "");
}

TEST(ProviderChainTest, RefreshIsDueOnlyStrictlyAfterTheFrequency)
{
    ScopedCredentialsClock clock(1000000000000);
    Auth::AnonymousKIVCredentialsProvider provider;
    // Refresh is due before anything has been loaded. Reload then sets the starting point: exactly
    // 300000 ms later it is not yet due, and at 300001 ms it is.
    EXPECT_TRUE(provider.IsTimeToRefresh(300000));
    provider.Reload();
    clock.Advance(300000);
    EXPECT_FALSE(provider.IsTimeToRefresh(300000));
    clock.Advance(1);
    EXPECT_TRUE(provider.IsTimeToRefresh(300000));
}

TEST(ProfileFileTest, TheParserFollowsItsStatesLineByLine)
{
    // The less obvious rows follow from what the parser expects next. Straight after "[one]" it
    // expects a key line, so "[two]" is dropped for lack of an equals sign and "k=v" goes to
    // "one". Later, "note = see [two] here" is taken as a header, so the note is lost and "x=y"
    // goes to "two".
    const struct
    {
        const char* name;
        std::string text;
        // Maps a profile name to its key and value pairs. An empty map means that the text must
        // yield no profile at all.
        std::map<std::string, std::map<std::string, std::string>> expected;
    } cases[] = {
        {"plain and prefixed headers name the same profile; the later wins whole",
         "[default]\na=1\nb=2\n[profile default]\nc=3\n",
         {{"default", {{"c", "3"}}}}},
        {"a second header right after a header is an ignored key line", "[one]\n[two]\nk=v\n", {{"one", {{"k", "v"}}}}},
        {"a bracketed word in a value starts a new section",
         "[one]\nk=v\nnote = see [two] here\nx=y\n",
         {{"one", {{"k", "v"}}}, {"two", {{"x", "y"}}}}},
        {"equals signs after the first stay; blanks are trimmed",
         "[p]\n  key  =  a=b=c  \n",
         {{"p", {{"key", "a=b=c"}}}}},
        {"two-character lines are skipped, three are read", "[p]\nk=\nab=\n[]\n", {{"p", {{"ab", ""}}}}},
        {"a section with an empty name lends its keys to the next",
         "[ ]\nx=1\n[named]\ny=2\n",
         {{"named", {{"x", "1"}, {"y", "2"}}}}},
        {"no comment syntax: a # line with = is a key", "[p]\n# note\n#k=v\n", {{"p", {{"#k", "v"}}}}},
        {"keys before any header are ignored; no final newline needed", "lost=1\n[p]\nk=v", {{"p", {{"k", "v"}}}}},
        {"CRLF line ends read like LF", "[p]\r\nk = v\r\n", {{"p", {{"k", "v"}}}}},
        {"two blanks after profile keep one", "[profile  x]\nk=v\n", {{" x", {{"k", "v"}}}}},
        {"a section without keys leaves no trace", "[empty]\n", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto profiles = Parse(c.text);
        // Comparing the sizes first catches profiles that should not be there, since the loop
        // below looks up only the expected names.
        ASSERT_EQ(c.expected.size(), profiles.size());
        for (const auto& expected : c.expected)
        {
            auto found = profiles.find(expected.first);
            // Has to be an ASSERT: it leaves the test before the end iterator would be
            // dereferenced.
            ASSERT_NE(profiles.end(), found) << expected.first;
            EXPECT_EQ(expected.first, found->second.GetName());
            // The whole map is compared, so a key too many fails as well as a missing one.
            EXPECT_EQ(expected.second, found->second.GetAllKeyValPairs());
        }
    }
}

TEST(ProfileFileTest, KnownKeysFillTheProfileCaseSensitively)
{
    // Three sections for three cases: "p" holds the recognised keys, "q" spells the id key in
    // upper case, and "r" has an id but no secret.
    const auto profiles = Parse("[p]\nregion=eu-west-1\nkiv_access_key_id=AK\nkiv_secret_access_key=SK\n"
                                "kiv_session_token=TK\nrole_zid=zid:role\nexternal_id=ext\nsource_profile=base\n"
                                "[q]\nKIV_ACCESS_KEY_ID=AK\nkiv_secret_access_key=SK\n"
                                "[r]\nkiv_access_key_id=ONLY\n");
    const Config::Profile& p = profiles.at("p");
    EXPECT_EQ("eu-west-1", p.GetRegion());
    ExpectCredentials(p.GetCredentials(), "AK", "SK", "TK");
    EXPECT_EQ("zid:role", p.GetRoleZid());
    EXPECT_EQ("ext", p.GetExternalId());
    EXPECT_EQ("base", p.GetSourceProfile());
    // An upper-case key is only a pair; a secret without an id is no credential.
    ExpectCredentials(profiles.at("q").GetCredentials(), "", "", "");
    // The unrecognised spelling is still kept as an ordinary pair and can be read by its exact
    // key.
    EXPECT_EQ("AK", profiles.at("q").GetValue("KIV_ACCESS_KEY_ID"));
    ExpectCredentials(profiles.at("r").GetCredentials(), "ONLY", "", "");
}

TEST(ProfileFileTest, LoadingAndWritingFiles)
{
    KadroTest::TempDir dir;
    const std::string path = dir.Path() + "/credentials";
    Config::KIVConfigFileProfileConfigLoader missing(path, false);
    EXPECT_FALSE(missing.Load());
    WriteWholeFile(path, "");
    // An existing but empty file is reported like a missing one: Load is true only when there is
    // something to use.
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(missing.GetProfiles().empty());

    Config::Profile profile;
    profile.SetName("b");
    // The secret and the token are empty on purpose, to show below how each of them is written.
    profile.SetCredentials(KIVCredentials("AK", "", ""));
    profile.SetRegion("us-west-2");
    profile.SetExternalId("not written");
    Config::Profile other;
    other.SetName("a");
    other.SetCredentials(KIVCredentials("AK2", "SK2", "TK2"));
    other.SetRoleZid("zid:r");
    other.SetSourceProfile("b");
    // The map sorts by name, so "a" is written before "b" although it is listed second here.
    const std::map<std::string, Config::Profile> profiles{{"b", profile}, {"a", other}};

    Config::KIVConfigFileProfileConfigLoader credentials(path, false);
    ASSERT_TRUE(credentials.PersistProfiles(profiles));
    // An empty secret still gets its line, while an empty token, region or role gets none. The
    // external id set above is not written, so it does not survive a save and a load.
    EXPECT_EQ("[a]\nkiv_access_key_id=AK2\nkiv_secret_access_key=SK2\nkiv_session_token=TK2\nrole_zid=zid:r\n"
              "source_profile=b\n\n[b]\nkiv_access_key_id=AK\nkiv_secret_access_key=\nregion=us-west-2\n\n",
              ReadWholeFile(path));
    struct stat info
    {
    };
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    // The mask drops the file type bits. The file already existed, made by a plain stream, so
    // saving must also narrow the rights of an older file and not only set them on a new one.
    EXPECT_EQ(0600u, info.st_mode & 0777);

    const std::string configPath = dir.Path() + "/config";
    // The second argument selects the config file form, whose headers read "[profile a]" instead
    // of "[a]". Finding the header at position 0 shows that the file begins with it.
    Config::KIVConfigFileProfileConfigLoader config(configPath, true);
    ASSERT_TRUE(config.PersistProfiles(profiles));
    EXPECT_EQ(0u, ReadWholeFile(configPath).find("[profile a]\n"));
    // Both forms load back to the same two profiles, so the prefix is no part of the profile's
    // name.
    ASSERT_TRUE(config.Load());
    ASSERT_TRUE(credentials.Load());
    EXPECT_EQ(2u, config.GetProfiles().size());
    ExpectCredentials(config.GetProfiles().at("a").GetCredentials(), "AK2", "SK2", "TK2");
    ExpectCredentials(credentials.GetProfiles().at("a").GetCredentials(), "AK2", "SK2", "TK2");

    // A link planted where the file goes is not followed.
    const std::string target = dir.Path() + "/target";
    // The link's target holds a known text, so a write through the link would show even if the
    // save reported failure.
    WriteWholeFile(target, "keep");
    const std::string link = dir.Path() + "/link";
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    EXPECT_FALSE(Config::KIVConfigFileProfileConfigLoader(link, false).PersistProfiles(profiles));
    EXPECT_EQ("keep", ReadWholeFile(target));
}

// Only a regular file is read, and a pipe is never waited on; a file others could have written
// (a link, writable by others, in a folder others may write) is read with a warning naming it.
TEST(ProfileFileTest, OnlyRegularFilesAreReadAndDoubtfulOnesAreNamedInAWarning)
{
    KadroTest::TempDir dir;
    const std::string keys = "[p]\nkiv_access_key_id=AK\nkiv_secret_access_key=SK\n";
    const std::string plain = dir.Path() + "/plain";
    WriteWholeFile(plain, keys);
    ::chmod(plain.c_str(), 0600);
    const std::string writable = dir.Path() + "/writable";
    WriteWholeFile(writable, keys);
    ::chmod(writable.c_str(), 0666);
    const std::string link = dir.Path() + "/link";
    // The link leads to the plain file, which gives no warning of its own, so a warning in this
    // case can only concern the link.
    ASSERT_EQ(0, ::symlink(plain.c_str(), link.c_str()));
    const std::string open = dir.Path() + "/open";
    ASSERT_EQ(0, ::mkdir(open.c_str(), 0700));
    // The mode given to mkdir is cut by the process's umask, so the write right for others has to
    // be set by chmod.
    ASSERT_EQ(0, ::chmod(open.c_str(), 0777));
    WriteWholeFile(open + "/credentials", keys);
    const std::string pipe = dir.Path() + "/pipe";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    // An empty warning means that no warning about the file may appear. The flag says whether Load
    // must succeed; a warning alone does not make it fail.
    struct Case
    {
        std::string path;
        bool read;
        std::string warning;
    } const cases[] = {
        {plain, true, ""},
        {writable, true, "The credentials file " + writable + " may be written by others."},
        {link, true, "The credentials file " + link + " is a symbolic link."},
        {open + "/credentials", true,
         "The credentials file " + open + "/credentials is in a folder others may write (" + open + ")."},
        {pipe, false, "The credentials file " + pipe + " is not a regular file; it is not read."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // A new capture for each case keeps the warnings of one file from satisfying or spoiling
        // the check of another.
        KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Warn);
        Config::KIVConfigFileProfileConfigLoader loader(c.path, false);
        KadroTest::PipeRelease release(pipe);
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = loader.Load();
        release.Done();
        // Opening a pipe for reading normally blocks until a writer comes. The time limit is what
        // shows that Load did not wait, and the steady clock is not moved by changes of the system
        // time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(c.read, loaded);
        const std::string text = capture.log->Text();
        if (c.warning.empty())
        {
            // Searches for the common start of the warnings, not for one full text, so any of them
            // fails the plain file.
            EXPECT_EQ(std::string::npos, text.find("The credentials file")) << text;
        }
        else
        {
            EXPECT_NE(std::string::npos, text.find(c.warning)) << text;
        }
    }
}

TEST(ProfileFileTest, TheFilesLiveUnderTheHomeDirectoryUnlessTheEnvironmentNamesOne)
{
    // Must come before the guards below: with KIV_SHARED_CREDENTIALS_FILE left over from the
    // caller's shell, the second path would not come from HOME.
    CleanCredentialsEnvironment clean;
    ScopedEnv home("HOME", "/home/tester");
    using Provider = Auth::ProfileConfigFileKIVCredentialsProvider;
    // The doubled slash is part of the expected result. The system reads it as a single one, but a
    // comparison of path texts must allow for it.
    EXPECT_EQ("/home/tester//.kiv/config", Provider::GetConfigProfileFilename());
    EXPECT_EQ("/home/tester//.kiv/credentials", Provider::GetCredentialsProfileFilename());
    ScopedEnv named("KIV_SHARED_CREDENTIALS_FILE", "/somewhere/creds");
    EXPECT_EQ("/somewhere/creds", Provider::GetCredentialsProfileFilename());
    // The variable moves the credentials file only; the config file stays under the home
    // directory.
    EXPECT_EQ("/home/tester//.kiv/config", Provider::GetConfigProfileFilename());
}

TEST(ProfileFileTest, WithoutAHomeDirectoryNoFileIsNamedOrRead)
{
    CleanCredentialsEnvironment clean;
    // A home of blanks is no home, and the password database is not asked then.
    ScopedEnv home("HOME", "   ");
    using Provider = Auth::ProfileConfigFileKIVCredentialsProvider;
    EXPECT_EQ("", Provider::GetConfigProfileFilename());
    EXPECT_EQ("", Provider::GetCredentialsProfileFilename());
    Provider provider;
    // With both names empty the provider still answers, with empty credentials, and does not
    // throw.
    EXPECT_EQ("", provider.GetKIVCredentials().GetKIVAccessKeyId());
    // A file the environment names is still read.
    KadroTest::TempDir dir;
    const std::string named = dir.Path() + "/creds";
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before the provider below opens it.
    std::ofstream(named) << "[default]\nkiv_access_key_id = NAMED\nkiv_secret_access_key = S\n";
    ScopedEnv file("KIV_SHARED_CREDENTIALS_FILE", named.c_str());
    EXPECT_EQ("NAMED", Provider().GetKIVCredentials().GetKIVAccessKeyId());
}

class ProfileProviderTest : public ::testing::Test
{
protected:
    // HOME is pointed at the temporary folder, and the ".kiv" folder is made in it because the
    // tests write their files there directly. Neither file exists until a test writes it.
    ProfileProviderTest() : m_home("HOME", m_dir.Path().c_str()) { ::mkdir((m_dir.Path() + "/.kiv").c_str(), 0700); }
    std::string CredentialsPath() const { return m_dir.Path() + "/.kiv/credentials"; }
    std::string ConfigPath() const { return m_dir.Path() + "/.kiv/config"; }

    // The order of these members matters: m_home is initialised from the path of m_dir, so the
    // folder must be declared first. On destruction HOME is restored before the folder object
    // goes.
    CleanCredentialsEnvironment m_clean;
    KadroTest::TempDir m_dir;
    ScopedEnv m_home;
};

TEST_F(ProfileProviderTest, TheProfileComesFromTheEnvironmentAtConstruction)
{
    // KIV_DEFAULT_PROFILE is preferred to KIV_PROFILE, and an empty value counts as unset for
    // both. So "" with "x" gives "x", "d" with "x" gives "d", and nothing usable gives "default".
    const struct
    {
        const char* defaultProfile;
        const char* profile;
        const char* expected;
    } cases[] = {{"", "x", "x"}, {"d", "x", "d"}, {nullptr, nullptr, "default"}, {nullptr, "", "default"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        ScopedEnv a("KIV_DEFAULT_PROFILE", c.defaultProfile);
        ScopedEnv b("KIV_PROFILE", c.profile);
        Auth::ProfileConfigFileKIVCredentialsProvider provider;
        EXPECT_EQ(c.expected, provider.GetProfileName());
    }
    ScopedEnv a("KIV_PROFILE", "first");
    Auth::ProfileConfigFileKIVCredentialsProvider provider;
    // Changes the variable after the provider was built; the name it answers must still be the
    // earlier one.
    ScopedEnv b("KIV_PROFILE", "second");
    EXPECT_EQ("first", provider.GetProfileName());
    // A name passed to the constructor is preferred to the variable, which reads "second" at this
    // point.
    EXPECT_EQ("named", Auth::ProfileConfigFileKIVCredentialsProvider("named", 300000).GetProfileName());
}

TEST_F(ProfileProviderTest, TheCredentialsFileWinsAndTheConfigFileStandsInOnlyWithoutIt)
{
    // Only the config file exists at first. Its profile "onlyconfig" appears in no credentials
    // file, so the later blocks can tell which of the two files was read.
    WriteWholeFile(ConfigPath(), "[profile default]\nkiv_access_key_id=CFG\nkiv_secret_access_key=CFGS\n"
                                 "[profile onlyconfig]\nkiv_access_key_id=OC\nkiv_secret_access_key=OCS\n");
    {
        // No credentials file: the config file is read, with its prefixed headers.
        Auth::ProfileConfigFileKIVCredentialsProvider provider;
        ExpectCredentials(provider.GetKIVCredentials(), "CFG", "CFGS", "");
    }
    WriteWholeFile(CredentialsPath(), "[default]\nkiv_access_key_id=CRED\nkiv_secret_access_key=CREDS\n"
                                      "kiv_session_token=CREDT\n");
    {
        Auth::ProfileConfigFileKIVCredentialsProvider provider;
        ExpectCredentials(provider.GetKIVCredentials(), "CRED", "CREDS", "CREDT");
    }
    {
        // The credentials file has profiles, so the config file is never read.
        Auth::ProfileConfigFileKIVCredentialsProvider provider("onlyconfig", 300000);
        // The fallback is decided by file and not by profile: a credentials file that loads hides
        // the config file even for a name it does not contain.
        ExpectCredentials(provider.GetKIVCredentials(), "", "", "");
    }
    {
        // Naming a file that does not exist counts as having no credentials file, so the config
        // file is used again, although the default credentials file still lies in the home
        // directory.
        ScopedEnv named("KIV_SHARED_CREDENTIALS_FILE", (m_dir.Path() + "/missing").c_str());
        Auth::ProfileConfigFileKIVCredentialsProvider provider("onlyconfig", 300000);
        ExpectCredentials(provider.GetKIVCredentials(), "OC", "OCS", "");
    }
}

TEST_F(ProfileProviderTest, FilesAreReadAgainOnlyAfterTheReloadInterval)
{
    // The clock is installed before the provider exists, so load times and interval checks are all
    // taken from the test's time.
    ScopedCredentialsClock clock(1700000000000);
    WriteWholeFile(CredentialsPath(), "[default]\nkiv_access_key_id=ONE\nkiv_secret_access_key=S\n");
    Auth::ProfileConfigFileKIVCredentialsProvider provider;
    ExpectCredentials(provider.GetKIVCredentials(), "ONE", "S", "");
    WriteWholeFile(CredentialsPath(), "[default]\nkiv_access_key_id=TWO\nkiv_secret_access_key=S\n");
    clock.Advance(1);
    // The file has already changed, but only 1 ms has passed since the load, so the old id is
    // still served.
    EXPECT_EQ("ONE", provider.GetKIVCredentials().GetKIVAccessKeyId());
    // Now exactly 300000 ms after the load, which is not enough; the further millisecond below
    // makes the reload due and brings the new id.
    clock.Advance(299999);
    EXPECT_EQ("ONE", provider.GetKIVCredentials().GetKIVAccessKeyId());
    clock.Advance(1);
    EXPECT_EQ("TWO", provider.GetKIVCredentials().GetKIVAccessKeyId());

    // The path named at construction stays the path.
    ScopedEnv named("KIV_SHARED_CREDENTIALS_FILE", (m_dir.Path() + "/other").c_str());
    WriteWholeFile(m_dir.Path() + "/other", "[default]\nkiv_access_key_id=OTHER\nkiv_secret_access_key=S\n");
    // Makes another reload due. Had the provider looked up its path again, the answer would now be
    // "OTHER".
    clock.Advance(300001);
    EXPECT_EQ("TWO", provider.GetKIVCredentials().GetKIVAccessKeyId());
}

TEST_F(ProfileProviderTest, ConcurrentCallersReloadOnceAndAllSeeTheCredentials)
{
    // The clock stands still during this test, so after the first load no further one falls due.
    ScopedCredentialsClock clock(1700000000000);
    WriteWholeFile(CredentialsPath(), "[default]\nkiv_access_key_id=ID\nkiv_secret_access_key=S\n");
    Auth::ProfileConfigFileKIVCredentialsProvider provider;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // The threads use the provider and the counter by reference, which holds only because all
        // of them are joined before either goes out of scope.
        threads.emplace_back(
            [&]()
            {
                for (int i = 0; i < 50; ++i)
                {
                    if (provider.GetKIVCredentials().GetKIVAccessKeyId() == "ID")
                    {
                        ++good;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // Eight threads make 50 calls each. A caller that got empty credentials while another was
    // still loading would bring the total below 400.
    EXPECT_EQ(400, good.load());
}

/// The plain-http loopback peer standing in for the local credential services.
class LocalServicesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One peer process serves the whole suite, so what a test scripts or counts has to be
        // cleared between tests, which SetUp does.
        s_peer = new KivTest::PythonPeer(KIV_TEST_DIR "/cloud_service_peer.py", {"--plain"});
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        // The body "{}" is there to make PeerCall send a POST. The reset comes first, since the
        // tests compare absolute request counts.
        KivTest::PeerCall(s_peer->PlainUrl("/_reset"), "{}");
        // Both services are redirected to the peer, so a chain that builds its own clients, as the
        // default chain does, reaches it too.
        Internal::SetInstanceMetadataEndpoint(s_peer->PlainUrl(""));
        Internal::SetContainerCredentialsEndpoint(s_peer->PlainUrl(""));
    }
    void TearDown() override
    {
        Internal::SetInstanceMetadataEndpoint("");
        Internal::SetContainerCredentialsEndpoint("");
    }

    /// The resource client's configuration with millisecond back-off.
    static Client::ClientConfiguration FastConfig()
    {
        Client::ClientConfiguration config = Internal::MakeDefaultHttpResourceClientConfiguration();
        // Four retries after the first attempt, with the smallest back-off unit. The retries are
        // the same in number as in the preset, but tests that use them up take milliseconds
        // instead of seconds.
        config.retryStrategy = std::make_shared<Client::DefaultRetryStrategy>(4, 1);
        return config;
    }
    // Sets the peer's answers for one path. The replies are spliced in as raw JSON, a list of
    // status and body pairs: "/x" with [[404, "no"]] sends {"/x": [[404, "no"]]}. Quotes inside a
    // body must therefore be escaped by the caller.
    static void Script(const std::string& in_path, const std::string& in_replies)
    {
        KivTest::PeerCall(s_peer->PlainUrl("/_script"), "{\"" + in_path + "\": " + in_replies + "}");
    }
    // The number of requests the peer has had for a path. The path is appended directly, so it
    // must start with a slash.
    static int Count(const std::string& in_path)
    {
        return std::stoi(KivTest::PeerCall(s_peer->PlainUrl("/_count" + in_path)));
    }
    // A header of the latest request the peer saw on a path. The caller gives the header name in
    // lower case.
    static std::string LastHeader(const std::string& in_path, const std::string& in_header)
    {
        Utils::Json::JsonValue last(KivTest::PeerCall(s_peer->PlainUrl("/_last" + in_path)));
        return Utils::Json::JsonView(last).GetObject("headers").GetString(in_header);
    }

    static KivTest::PythonPeer* s_peer;
    // The fixture is built anew for each test, so each starts without credentials in its
    // environment and leaves the caller's variables as they were.
    CleanCredentialsEnvironment m_clean;
};

// A static data member that is only declared in its class needs this one definition outside it, or
// the program does not link.
KivTest::PythonPeer* LocalServicesTest::s_peer = nullptr;

TEST_F(LocalServicesTest, TheResourceClientPresetAndItsBackOff)
{
    const Client::ClientConfiguration config = Internal::MakeDefaultHttpResourceClientConfiguration();
    EXPECT_EQ(2u, config.maxConnections);
    EXPECT_EQ(Http::Scheme::HTTP, config.scheme);
    EXPECT_EQ(1000, config.connectTimeoutMs);
    EXPECT_EQ(5000, config.requestTimeoutMs);
    EXPECT_TRUE(config.proxyHost.empty());
    const Client::KIVError<Client::CoreErrors> error(Client::CoreErrors::SERVICE_UNAVAILABLE, true);
    // The first retry follows at once and the wait then doubles from 2000 ms: retry 1 waits 2000,
    // retry 2 waits 4000 and retry 3 waits 8000.
    const std::int64_t waits[] = {0, 2000, 4000, 8000};
    for (std::int64_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(config.retryStrategy->ShouldRetry(error, i));
        EXPECT_EQ(waits[i], config.retryStrategy->CalculateDelayBeforeNextRetry(error, i));
    }
    // Retries are counted from 0, so refusing number 4 allows four retries, or five attempts in
    // all.
    EXPECT_FALSE(config.retryStrategy->ShouldRetry(error, 4));
}

TEST_F(LocalServicesTest, TheMetadataClientFetchesTheFirstRoleAndCutsTheZone)
{
    Internal::VB3MetadataClient client(FastConfig(), s_peer->PlainUrl(""));
    Utils::Json::JsonValue document(client.GetDefaultCredentials());
    EXPECT_EQ("AKIAMETA", Utils::Json::JsonView(document).GetString("AccessKeyId"));
    // The client first asks for the list of roles and then for one document. The counts show that
    // it takes the first role and leaves the second alone.
    EXPECT_EQ(1, Count("/latest/meta-data/iam/security-credentials/role-a"));
    EXPECT_EQ(0, Count("/latest/meta-data/iam/security-credentials/role-b"));
    EXPECT_EQ("us-west-2", client.GetCurrentRegion());

    // The region is the zone up to its last digit: "ap-south-12b" keeps both digits and becomes
    // "ap-south-12". A zone without digits is returned whole.
    const struct
    {
        const char* zone;
        const char* region;
    } zones[] = {{"us-east-1a", "us-east-1"}, {"ap-south-12b", "ap-south-12"}, {"nodigits", "nodigits"}};
    for (const auto& z : zones)
    {
        SCOPED_TRACE(z.zone);
        Script("/latest/meta-data/placement/availability-zone", std::string("[[200, \"") + z.zone + "\"]]");
        EXPECT_EQ(z.region, client.GetCurrentRegion());
    }
    Script("/latest/meta-data/placement/availability-zone", "[[404, \"\"]]");
    EXPECT_EQ("", client.GetCurrentRegion());
}

TEST_F(LocalServicesTest, ABlankRoleListAsksNothingFurther)
{
    // The doubled backslash leaves the newline escape to the peer's JSON reader, so the reply
    // consists of blanks and a line break, not of a backslash and a letter.
    Script("/latest/meta-data/iam/security-credentials", "[[200, \"  \\n \"]]");
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Warn);
    Internal::VB3MetadataClient client(FastConfig(), s_peer->PlainUrl(""));
    EXPECT_EQ("", client.GetDefaultCredentials());
    EXPECT_EQ(0, Count("/latest/meta-data/iam/security-credentials/role-a"));
    // Exactly one message: the blank list is reported once, as a failure to get credentials, and
    // not retried as if the service were down.
    EXPECT_EQ(1u, capture.log->Messages("Initial call to vb3Metadataservice to get credentials failed").size());
}

TEST_F(LocalServicesTest, RetryableStatusesAreTriedFiveTimesOthersOnce)
{
    Internal::VB3MetadataClient client(FastConfig(), s_peer->PlainUrl(""));
    // Server errors such as 500 and 503 are retried, one attempt plus four retries, while 403 and
    // 404 are final at once. The caller gets an empty text either way and cannot tell them apart.
    const struct
    {
        int status;
        int attempts;
    } cases[] = {{404, 1}, {403, 1}, {500, 5}, {503, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        // Each status has a path of its own, so the counts of the cases do not add up.
        const std::string path = "/status/" + std::to_string(c.status);
        Script(path, "[[" + std::to_string(c.status) + ", \"no\"]]");
        EXPECT_EQ("", client.GetResource(path.c_str()));
        EXPECT_EQ(c.attempts, Count(path));
    }
}

TEST_F(LocalServicesTest, TheInstanceProviderLoadsTheInstanceProfileOnItsInterval)
{
    ScopedCredentialsClock clock(1700000000000);
    auto client = std::make_shared<Internal::VB3MetadataClient>(FastConfig(), s_peer->PlainUrl(""));
    // The loader files what it fetches under the fixed profile name "InstanceProfile", together
    // with the region worked out from the zone.
    auto loader = std::make_shared<Config::VB3InstanceProfileConfigLoader>(client);
    Auth::InstanceProfileCredentialsProvider provider(loader, 300000);
    ExpectCredentials(provider.GetKIVCredentials(), "AKIAMETA", "meta-secret", "meta-token");
    EXPECT_EQ("us-west-2", loader->GetProfiles().at("InstanceProfile").GetRegion());
    clock.Advance(300000);
    provider.GetKIVCredentials();
    // At exactly 300000 ms the first answer is still in use, so the peer has seen one request; one
    // millisecond later the provider asks again.
    EXPECT_EQ(1, Count("/latest/meta-data/iam/security-credentials/role-a"));
    clock.Advance(1);
    provider.GetKIVCredentials();
    EXPECT_EQ(2, Count("/latest/meta-data/iam/security-credentials/role-a"));

    // A broken document keeps the profile it had.
    Script("/latest/meta-data/iam/security-credentials/role-a", "[[200, \"{not json\"]]");
    // Makes a reload due while the peer serves text that does not parse, so the credentials
    // checked next must come from the earlier load.
    clock.Advance(300001);
    ExpectCredentials(provider.GetKIVCredentials(), "AKIAMETA", "meta-secret", "meta-token");
}

TEST_F(LocalServicesTest, ContainerCredentialsReloadWhenTheyExpireWithinFiveSeconds)
{
    const std::int64_t start = 1700000000000;
    ScopedCredentialsClock clock(start);
    // Builds a reply whose body is itself a JSON document, so its quotes are escaped once for C++
    // and once for the script around it. The expiry times used are whole seconds, so a text form
    // precise to the second loses nothing.
    auto document = [](const char* in_id, std::int64_t in_expiresMs)
    {
        const std::string expiration =
            Utils::DateTime::FromMicros(in_expiresMs * 1000).ToGmtString(Utils::DateFormat::ISO_8601);
        return std::string("[[200, \"{\\\"AccessKeyId\\\": \\\"") + in_id +
               "\\\", \\\"SecretAccessKey\\\": \\\"S\\\", \\\"Token\\\": \\\"T\\\", \\\"Expiration\\\": \\\"" +
               expiration + "\\\"}\"]]";
    };
    Script("/container/creds", document("FIRST", start + 60000));
    auto client = std::make_shared<Internal::YTRCredentialsClient>(FastConfig(), s_peer->PlainUrl("").c_str(),
                                                                   "/container/creds", "the-token");
    Auth::TaskRoleCredentialsProvider provider(client, 300000);
    ExpectCredentials(provider.GetKIVCredentials(), "FIRST", "S", "T");
    // The token passed to the client arrives as the whole value of the Authorization header, with
    // no scheme word in front.
    EXPECT_EQ("the-token", LastHeader("/container/creds", "authorization"));

    // The new document is in place before the clock moves, so a reload that came too early would
    // show as "SECOND" in the next check.
    Script("/container/creds", document("SECOND", start + 600000));
    clock.Advance(60000 - 5000); // expires in exactly 5000 ms: kept
    EXPECT_EQ("FIRST", provider.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_EQ(1, Count("/container/creds"));
    clock.Advance(1); // 4999 ms left: reloaded
    // Only 55001 ms have passed, far less than the reload interval of 300000, so this reload can
    // only be due to the expiry.
    EXPECT_EQ("SECOND", provider.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_EQ(2, Count("/container/creds"));

    // A failed reload keeps the credentials and asks again on the next call.
    Script("/container/creds", "[[200, \"garbage\"]]");
    // Now 355002 ms after the start. The second document runs until 600000, with 244998 ms left,
    // so here the interval makes the reload due and not the expiry.
    clock.Advance(300001);
    EXPECT_EQ("SECOND", provider.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_EQ("SECOND", provider.GetKIVCredentials().GetKIVAccessKeyId());
    // Both calls reached the peer although the clock stood still between them: a failed reload
    // does not restart the interval. That makes two more requests on top of the earlier two.
    EXPECT_EQ(4, Count("/container/creds"));
}

TEST_F(LocalServicesTest, CredentialsAreFetchedOnlyFromPermittedAddresses)
{
    const struct
    {
        const char* url;
        bool permitted;
    } cases[] = {
        {"https://creds.example/x", true},       {"http://127.0.0.1:9/x", true},
        {"http://localhost:9/x", true},          {"http://169.254.170.2/v2/creds", true},
        {"http://169.254.169.254/latest", true}, {"http://10.0.0.5/creds", false},
        {"http://creds.example/x", false},       {"http://127.0.0.1.evil.example/", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.permitted, Internal::IsPermittedCredentialsUrl(c.url));
    }
    // A refused full URI gets no request at all, so its token goes nowhere.
    Internal::YTRCredentialsClient refused(FastConfig(), "http://192.0.2.1:9", "/creds", "secret-token");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("", refused.GetYTRCredentials());
    // The preset allows 1000 ms for connecting, so an attempt on this documentation address would
    // normally run into that limit. An answer within a second points to a refusal before any
    // connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(LocalServicesTest, TheDefaultChainTakesItsLastMemberFromTheEnvironment)
{
    using namespace Auth;
    // Builds a new chain on every call, because the environment is read when the chain is
    // constructed. The result lists the kinds of its members in the order they are asked.
    auto kinds = []()
    {
        DefaultKIVCredentialsProviderChain chain;
        std::vector<std::string> names;
        for (const auto& provider : chain.GetProviders())
        {
            auto* p = provider.get();
            // A cast to the wrong type gives null and the next one is tried; a provider of some
            // other kind shows as "?" and fails the comparison.
            names.push_back(dynamic_cast<EnvironmentKIVCredentialsProvider*>(p)         ? "env"
                            : dynamic_cast<ProfileConfigFileKIVCredentialsProvider*>(p) ? "profile"
                            : dynamic_cast<TaskRoleCredentialsProvider*>(p)             ? "container"
                            : dynamic_cast<InstanceProfileCredentialsProvider*>(p)      ? "instance"
                                                                                        : "?");
        }
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ((Names{"env", "profile", "instance"}), kinds());
    // The letter case of "true" does not matter, but the word must match exactly: the next loop
    // shows that a leading blank, "1" and "yes" leave the instance provider in.
    for (const char* value : {"TRUE", "True", "true"})
    {
        ScopedEnv off("KIV_VB3_METADATA_DISABLED", value);
        EXPECT_EQ((Names{"env", "profile"}), kinds()) << value;
    }
    for (const char* value : {" true", "1", "yes"})
    {
        ScopedEnv off("KIV_VB3_METADATA_DISABLED", value);
        EXPECT_EQ((Names{"env", "profile", "instance"}), kinds()) << value;
    }
    {
        ScopedEnv off("KIV_VB3_METADATA_DISABLED", "false");
        ScopedEnv full("KIV_CONTAINER_CREDENTIALS_FULL_URI", s_peer->PlainUrl("/full").c_str());
        // The container provider takes the place of the instance provider, so a chain never shows
        // both here.
        EXPECT_EQ((Names{"env", "profile", "container"}), kinds());
    }
    {
        ScopedEnv relative("KIV_CONTAINER_CREDENTIALS_RELATIVE_URI", "/relative/creds");
        // Both addresses are set. The relative one wins and is resolved against the container
        // endpoint that SetUp pointed at the peer.
        ScopedEnv full("KIV_CONTAINER_CREDENTIALS_FULL_URI", s_peer->PlainUrl("/full").c_str());
        ScopedEnv token("KIV_CONTAINER_AUTHORIZATION_TOKEN", "tok");
        // This document has no token and no expiration; an id and a secret are enough for the
        // chain to accept it.
        Script("/relative/creds",
               "[[200, \"{\\\"AccessKeyId\\\": \\\"REL\\\", \\\"SecretAccessKey\\\": \\\"S\\\"}\"]]");
        DefaultKIVCredentialsProviderChain chain;
        EXPECT_EQ("REL", chain.GetKIVCredentials().GetKIVAccessKeyId());
        EXPECT_EQ(0, Count("/full"));
    }
}

TEST_F(LocalServicesTest, TheEnvironmentComesBeforeProfilesAndProfilesBeforeTheServices)
{
    KadroTest::TempDir dir;
    const std::string credentials = dir.Path() + "/credentials";
    WriteWholeFile(credentials, "[default]\nkiv_access_key_id=PROFILE\nkiv_secret_access_key=PS\n");
    // The home folder holds no ".kiv" folder, so the profile is found only while
    // KIV_SHARED_CREDENTIALS_FILE names the file. Once the blocks below have ended, the profile
    // provider has nothing to offer.
    ScopedEnv home("HOME", dir.Path().c_str());
    {
        ScopedEnv id("KIV_ACCESS_KEY_ID", "ENV");
        ScopedEnv secret("KIV_SECRET_ACCESS_KEY", "ES");
        // The profile is available here as well, so the answer "ENV" shows the order of the
        // members and not just the lack of another source.
        ScopedEnv file("KIV_SHARED_CREDENTIALS_FILE", credentials.c_str());
        ExpectCredentials(Auth::DefaultKIVCredentialsProviderChain().GetKIVCredentials(), "ENV", "ES", "");
    }
    {
        // An id without a secret in the environment falls through to the profile.
        ScopedEnv id("KIV_ACCESS_KEY_ID", "ENV");
        ScopedEnv file("KIV_SHARED_CREDENTIALS_FILE", credentials.c_str());
        ExpectCredentials(Auth::DefaultKIVCredentialsProviderChain().GetKIVCredentials(), "PROFILE", "PS", "");
    }
    // Neither: the instance metadata service (the loopback peer) answers.
    ExpectCredentials(Auth::DefaultKIVCredentialsProviderChain().GetKIVCredentials(), "AKIAMETA", "meta-secret",
                      "meta-token");
}
