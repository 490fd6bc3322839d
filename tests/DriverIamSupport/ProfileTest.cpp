// The profile files and the profile credentials provider: the reader's
// quirks, the writer's file, and chains of roles and plug-ins resolved
// against the fake token service.

#include "DriverIamSupport/Core/IAMFactory.h"
#include "DriverIamSupport/Core/IAMProfileConfigLoader.h"
#include "DriverIamSupport/Core/IAMProfileCredentialsProvider.h"

#include "CloudClient/core/utils/StringUtils.h"
#include "IamPeers.h"
#include "IamTestSupport.h"
#include "JwtSigner.h"
#include "PipeRelease.h"
#include "ScopedState.h"
#include "TestSecrets.h"
#include "TextFiles.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Kadro::DriverIamSupport;

namespace
{
    void WriteText(std::string const& in_path, std::string const& in_text)
    {
        std::ofstream(in_path, std::ios::binary | std::ios::trunc) << in_text;
    }

    /// "name{key=value,...}" for each profile, in name order, with the credentials as "@id/secret/token".
    std::string Describe(std::map<std::string, IAMProfile> const& in_profiles)
    {
        std::string text;
        for (auto const& entry : in_profiles)
        {
            IAMProfile const& p = entry.second;
            text +=
                (text.empty() ? "" : " ") + entry.first + (entry.first == p.m_name ? "" : "<" + p.m_name + ">") + "{";
            std::string pairs;
            for (auto const& pair : p.m_allPairs)
            {
                pairs += (pairs.empty() ? "" : ",") + pair.first + "=" + pair.second;
            }
            text += pairs + "}";
            if (!p.m_credentials.GetKIVAccessKeyId().empty())
            {
                text += "@" + p.m_credentials.GetKIVAccessKeyId() + "/" + p.m_credentials.GetKIVSecretKey() + "/" +
                        p.m_credentials.GetSessionToken();
            }
        }
        return text;
    }

    std::string Read(std::string const& in_text)
    {
        KadroTest::TempDir dir;
        WriteText(dir.Path() + "/f", in_text);
        IAMConfigFileProfileConfigLoader loader(dir.Path() + "/f", false);
        bool const loaded = loader.Load();
        EXPECT_EQ(loaded, !loader.GetProfiles().empty());
        return Describe(loader.GetProfiles());
    }
}

TEST(ProfileFileTest, SectionsAndPairsAreReadWithTheFilesQuirks)
{
    struct Case
    {
        char const* what;
        std::string text;
        std::string expected;
    } const cases[] = {
        {"plain header", "[dev]\na=b\n", "dev{a=b}"},
        {"profile prefix", "[profile dev]\na=b\n", "dev{a=b}"},
        {"blanks inside brackets", "[ dev ]\na=b", "dev{a=b}"},
        {"prefix inside the name", "[myprofile x]\na=b\n", "myx{a=b}"},
        {"header right after a header", "[a]\n[b]\nk=v\n", "a{k=v}"},
        {"brackets in a pair line start a section", "[a]\nk=v\nkey=[x]\nz=1\n", "a{k=v} x{z=1}"},
        {"section without pairs", "[a]\nk=v\n[b]\n", "a{k=v}"},
        {"empty name joins the next", "[ ]\nk=v\n[b]\nz=1\n", "b{k=v,z=1}"},
        {"capitals and blanks", "[a]\n KIV_ACCESS_KEY_ID = AKid \nkiv_secret_access_key=SeCret\n",
         "a{kiv_access_key_id=AKid,kiv_secret_access_key=SeCret}@AKid/SeCret/"},
        {"one-sided and doubled =", "[a]\nkey=\n=value\na=b=c\nk==v\n", "a{k=v}"},
        {"short lines", "[a]\nab\na=\nx=y\n[]\n", "a{x=y}"},
        {"no comment syntax", "# note [x] here\n# k = v\n", "x{# k=v}"},
        {"repeated section replaces", "[a]\nk=1\nj=2\n[b]\nq=0\n[a]\nk=3\nk=4\n", "a{k=4} b{q=0}"},
        {"windows line ends and a byte-order mark", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a{k=v}"},
        {"secret without key id", "[a]\nkiv_secret_access_key=s\n", "a{kiv_secret_access_key=s}"},
        {"last line without newline", "[a]\nkiv_access_key_id=AK\nkiv_session_token=t",
         "a{kiv_access_key_id=AK,"
         "kiv_session_token=t}@AK//t"},
        {"nothing before a section", "k=v\n", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, Read(c.text));
    }
    IAMConfigFileProfileConfigLoader missing("/nonexistent/credentials", false);
    EXPECT_FALSE(missing.Load());
}

TEST(ProfileFileTest, WritingReplacesTheFileAtomicallyForItsOwnerOnly)
{
    KadroTest::TempDir dir;
    std::string const path = dir.Path() + "/config";
    std::string const elsewhere = dir.Path() + "/elsewhere";
    WriteText(elsewhere, "untouched");
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), path.c_str()));

    IAMProfile dev;
    dev.m_name = "dev";
    dev.m_credentials = Kiv::Auth::KIVCredentials("AK", "SK", "");
    dev.m_region = "eu-north-1";
    dev.m_allPairs = {{"plugin_name", "JWT"}, {"kiv_access_key_id", "AK"}};
    IAMProfile ops;
    ops.m_name = "ops";
    ops.m_roleZid = "zid:role/ops";
    ops.m_sourceProfile = "dev";
    IAMConfigFileProfileConfigLoader writer(path, true);
    ASSERT_TRUE(writer.Persist({{"dev", dev}, {"ops", ops}}));

    EXPECT_EQ("[profile dev]\nkiv_access_key_id=AK\nkiv_secret_access_key=SK\nregion=eu-north-1\n\n"
              "[profile ops]\nkiv_access_key_id=\nkiv_secret_access_key=\nrole_zid=zid:role/ops\n"
              "source_profile=dev\n\n",
              IamTest::ReadWholeFile(path));
    struct stat info;
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    EXPECT_EQ("untouched", IamTest::ReadWholeFile(elsewhere));

    IAMConfigFileProfileConfigLoader reader(path, false);
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ("AK", reader.GetProfiles().at("dev").m_credentials.GetKIVAccessKeyId());
    EXPECT_EQ(0u, reader.GetProfiles().at("dev").m_allPairs.count("plugin_name"));

    IAMConfigFileProfileConfigLoader unwritable(dir.Path() + "/no/such/folder/config", false);
    EXPECT_FALSE(unwritable.Persist({{"dev", dev}}));
}

class ProfileProviderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_peers = new IamTest::IdpPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override
    {
        s_peers->Reset();
        s_peers->Configure("{\"static_keys\": [\"AKSTATIC\"]}");
        ::mkdir((m_home.Path() + "/.kiv").c_str(), 0700);
    }

    void Credentials(std::string const& in_text) { WriteText(m_home.Path() + "/credentials", in_text); }
    void Config(std::string const& in_text) { WriteText(m_home.Path() + "/.kiv/config", in_text); }

    IAMConfiguration Settings(std::string const& in_profile = "")
    {
        IAMConfiguration config(IAMCredentials("", "", ""));
        config.SetProfileName(in_profile);
        config.SetCaFile(s_peers->CaFile());
        return config;
    }

    std::string ErrorOf(IAMProfileCredentialsProvider& io_provider)
    {
        return IamTest::SignInErrorText([&] { io_provider.GetKIVCredentials(); });
    }

    KadroTest::TempDir m_home;
    KadroTest::ScopedEnv m_homeEnv{"HOME", m_home.Path().c_str()};
    KadroTest::ScopedEnv m_credentialsEnv{"KIV_SHARED_CREDENTIALS_FILE", (m_home.Path() + "/credentials").c_str()};
    KadroTest::ScopedEnv m_defaultEnv{"KIV_DEFAULT_PROFILE", nullptr};
    IamTest::ScopedEndpoints m_endpoints{*s_peers};
    IamTest::RecordingLogger m_log;
    static IamTest::IdpPeers* s_peers;
};

IamTest::IdpPeers* ProfileProviderTest::s_peers = nullptr;

TEST_F(ProfileProviderTest, TheProfileNameFallsBackToTheEnvironmentThenDefault)
{
    Credentials("[default]\nkiv_access_key_id=AKDEF\nkiv_secret_access_key=" + std::string(KadroTest::PROFILE_SECRET) +
                "\n"
                "[chosen]\nkiv_access_key_id=AKENV\nkiv_secret_access_key=s2\nkiv_session_token=t2\n");
    IAMProfileCredentialsProvider byDefault(&m_log, Settings());
    EXPECT_EQ("AKDEF", byDefault.GetKIVCredentials().GetKIVAccessKeyId());
    {
        KadroTest::ScopedEnv chosen("KIV_DEFAULT_PROFILE", "chosen");
        IAMProfileCredentialsProvider byEnvironment(&m_log, Settings());
        Kiv::Auth::KIVCredentials const keys = byEnvironment.GetKIVCredentials();
        EXPECT_EQ("AKENV", keys.GetKIVAccessKeyId());
        EXPECT_EQ("t2", keys.GetSessionToken());
        IAMProfileCredentialsProvider named(&m_log, Settings("default"));
        EXPECT_EQ("AKDEF", named.GetKIVCredentials().GetKIVAccessKeyId());
    }
    EXPECT_TRUE(KadroTest::HoldsNoSecret(m_log.Lines()));
}

TEST_F(ProfileProviderTest, AProfileInBothFilesComesFromTheCredentialsFileAlone)
{
    Credentials("[dev]\nkiv_access_key_id=AKCRED\nkiv_secret_access_key=s\n");
    Config("[profile dev]\nkiv_access_key_id=AKCONF\nkiv_secret_access_key=s\nkiv_session_token=conf\n"
           "[profile other]\nkiv_access_key_id=AKOTHER\nkiv_secret_access_key=s\n");
    IAMProfileCredentialsProvider dev(&m_log, Settings("dev"));
    Kiv::Auth::KIVCredentials const keys = dev.GetKIVCredentials();
    EXPECT_EQ("AKCRED", keys.GetKIVAccessKeyId());
    EXPECT_EQ("", keys.GetSessionToken());
    IAMProfileCredentialsProvider other(&m_log, Settings("other"));
    EXPECT_EQ("AKOTHER", other.GetKIVCredentials().GetKIVAccessKeyId());
}

TEST_F(ProfileProviderTest, ARoleChainAssumesEachRoleWithTheKeysOfItsSourceOnce)
{
    Credentials("[base]\nkiv_access_key_id=AKSTATIC\nkiv_secret_access_key=" + std::string(KadroTest::STATIC_SECRET) +
                "\n");
    Config("[profile top]\nrole_zid=zid:role/top\nsource_profile=middle\n"
           "[profile middle]\nrole_zid=zid:role/middle\nsource_profile=base\n"
           "[profile blank]\nplugin_name =   \nkiv_access_key_id=AKBLANK\nkiv_secret_access_key=s\n");
    auto provider = IAMFactory::CreateProfileCredentialsProvider(&m_log, Settings("top"));
    Kiv::Auth::KIVCredentials const keys = provider->GetKIVCredentials();
    EXPECT_EQ(0u, Kiv::Utils::StringUtils::Trim(keys.GetKIVAccessKeyId()).find("ASIAFAKE"));
    provider->GetKIVCredentials();
    std::string const requests = s_peers->Requests();
    EXPECT_EQ(2u, KadroTest::CountOccurrences(requests, "Action=AssumeRole&")) << requests;
    EXPECT_NE(std::string::npos, requests.find("Credential=AKSTATIC/")) << requests;
    EXPECT_NE(std::string::npos, requests.find("Credential=ASIAFAKE")) << requests;
    std::size_t const session = requests.find("RoleSessionName=odbc-");
    ASSERT_NE(std::string::npos, session);
    std::string const millis = requests.substr(session + 21, 14);
    EXPECT_EQ(13u, millis.find_first_not_of("0123456789")) << millis;
    EXPECT_TRUE(KadroTest::HoldsNoSecret(m_log.Lines()));

    IAMProfileCredentialsProvider blank(&m_log, Settings("blank"));
    EXPECT_EQ("AKBLANK", blank.GetKIVCredentials().GetKIVAccessKeyId());
}

TEST_F(ProfileProviderTest, ChainsEndAtLoopsAtTheLimitAndAtMissingProfiles)
{
    // p0 .. p100 are roles over the next profile, p101 holds keys: 102 profiles from p0, 101 from p1.
    std::string chain;
    for (int i = 0; i <= 100; ++i)
    {
        chain += "[p" + std::to_string(i) + "]\nrole_zid=zid:role/p" + std::to_string(i) + "\nsource_profile=p" +
                 std::to_string(i + 1) + "\n";
    }
    Credentials(chain + "[p101]\nkiv_access_key_id=AKSTATIC\nkiv_secret_access_key=s\n"
                        "[a]\nrole_zid=r\nsource_profile=b\n[b]\nrole_zid=r\nsource_profile=a\n"
                        "[self]\nrole_zid=r\nsource_profile=self\n[orphan]\nrole_zid=r\n"
                        "[denied]\nrole_zid=zid:role/denied\nsource_profile=p101\n"
                        "[empty]\nregion=eu\n");
    struct Case
    {
        char const* profile;
        std::string expected;
    } const cases[] = {
        {"a", "Chained profiles loop, please update profile settings."},
        {"self", "Chained profiles loop, please update profile settings."},
        {"orphan", "No KIV profile found: "},
        {"nowhere", "No KIV profile found: nowhere"},
        {"denied", "AccessDenied: Not authorized to assume the role"},
        {"p0", "Maximum chained profiles reached, please update profile settings."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.profile);
        IAMProfileCredentialsProvider provider(&m_log, Settings(c.profile));
        EXPECT_EQ(c.expected, ErrorOf(provider));
    }

    // 101 loads through one provider pass, the 102nd fails (and from p0 it failed before any request).
    IAMProfileCredentialsProvider longest(&m_log, Settings("p0"));
    for (int i = 1; i <= 101; ++i)
    {
        ASSERT_EQ("p" + std::to_string(i), longest.LoadProfile("p" + std::to_string(i)).m_name);
    }
    EXPECT_EQ("Maximum chained profiles reached, please update profile settings.",
              IamTest::SignInErrorText([&] { longest.LoadProfile("a"); }));

    IAMProfileCredentialsProvider empty(&m_log, Settings("empty"));
    EXPECT_EQ("", empty.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_EQ("Chained profiles loop, please update profile settings.", ErrorOf(empty));
}

// A profile written in two sections cannot tell which was meant: the sign-in says so (not "Chained
// profiles loop"). A credentials file others could have written is used with a warning naming it;
// one that is not a regular file (a pipe) is not read, and never waited on.
TEST_F(ProfileProviderTest, TheFileItselfIsNamedWhenItIsInDoubt)
{
    std::string const file = m_home.Path() + "/credentials";
    Credentials("[twice]\nkiv_access_key_id=AKONE\n[other]\nkiv_access_key_id=AKO\nkiv_secret_access_key=s\n"
                "[twice]\nkiv_secret_access_key=s\n");
    IAMProfileCredentialsProvider twice(&m_log, Settings("twice"));
    EXPECT_EQ("The profile twice has more than one section in " + file + "; keep one.", ErrorOf(twice));
    IAMProfileCredentialsProvider other(&m_log, Settings("other"));
    EXPECT_EQ("AKO", other.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_FALSE(m_log.Has("The credentials file")) << m_log.Lines();

    Credentials("[p]\nkiv_access_key_id=AKP\nkiv_secret_access_key=s\n");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0666));
    IAMProfileCredentialsProvider writable(&m_log, Settings("p"));
    EXPECT_EQ("AKP", writable.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_TRUE(m_log.Has("The credentials file " + file + " may be written by others.")) << m_log.Lines();

    std::string const pipe = m_home.Path() + "/pipe";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    KadroTest::ScopedEnv named("KIV_SHARED_CREDENTIALS_FILE", pipe.c_str());
    IAMProfileCredentialsProvider piped(&m_log, Settings("p"));
    KadroTest::PipeRelease release(pipe);
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ("No KIV profile found: p", ErrorOf(piped));
    release.Done();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(m_log.Has("The credentials file " + pipe + " is not a regular file; it is not read.")) << m_log.Lines();
}

TEST_F(ProfileProviderTest, APluginProfileSignsInWithItsPairsAndTheSettingsOverThem)
{
    KadroTest::JwtSigner signer;
    s_peers->Configure("{\"jwt_public_key\": \"" + signer.PublicKey() + "\"}");
    std::string const token =
        signer.Token("{\"upn\":\"pat@corp\",\"exp\":" + std::to_string(std::time(nullptr) + 600) + "}");
    Credentials("[web]\nplugin_name = jwt \nweb_identity_token=" + token +
                "\nrole_zid=zid:role/from-profile\nrole_session_name=from-profile\n");
    IAMConfiguration config = Settings("web");
    config.SetPluginName("ADFS");
    config.SetRoleSessionName("from-settings");
    IAMProfileCredentialsProvider provider(&m_log, config);
    IAMCredentials record("", "", "");
    provider.GetConnectionSettings(record);
    EXPECT_EQ("pat@corp", record.GetDbUser());
    EXPECT_TRUE(record.GetAutoCreate());
    EXPECT_EQ(0u, Kiv::Utils::StringUtils::Trim(provider.GetKIVCredentials().GetKIVAccessKeyId()).find("ASIAFAKE"));
    std::string const requests = s_peers->Requests();
    EXPECT_EQ(1u, KadroTest::CountOccurrences(requests, "Action=AssumeRoleWithWebIdentity")) << requests;
    EXPECT_NE(std::string::npos, requests.find("RoleSessionName=from-settings")) << requests;
    EXPECT_NE(std::string::npos, requests.find("RoleZid=zid%3Arole%2Ffrom-profile")) << requests;
}

TEST_F(ProfileProviderTest, TheProviderKeepsItsOwnCopyOfTheSettings)
{
    Credentials("[base]\nkiv_access_key_id=AKSTATIC\nkiv_secret_access_key=s\n"
                "[role]\nrole_zid=zid:role/r\nsource_profile=base\n");
    std::unique_ptr<IAMProfileCredentialsProvider> provider;
    {
        IAMConfiguration const config = Settings("role");
        provider.reset(new IAMProfileCredentialsProvider(&m_log, config));
    }
    EXPECT_EQ(0u, Kiv::Utils::StringUtils::Trim(provider->GetKIVCredentials().GetKIVAccessKeyId()).find("ASIAFAKE"));
}
