// Start-up and shut-down of the runtime's process-wide parts, on their own and
// through the process's use count from many threads.

#include "CloudClient/core/Kiv.h"
#include "CloudClient/core/crypto/Hash.h"
#include "CloudClient/core/utils/EnumParseOverflowContainer.h"
#include "CloudClient/core/utils/Json.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace Kiv;
using Utils::Logging::LogLevel;

namespace
{
    /// An MD5 that answers every text with one fixed byte.
    class FixedHash : public Utils::Crypto::Hash
    {
    public:
        Utils::Crypto::HashResult Calculate(const std::string&) override
        {
            // The value is copied into the buffer, so a local byte is enough; its only job is to
            // be recognisable in the digest later.
            const unsigned char byte = 0x5a;
            return Utils::ByteBuffer(&byte, 1);
        }
        // The stream is left unread; both overloads give the same digest, so it does not matter
        // which one a caller picks.
        Utils::Crypto::HashResult Calculate(std::istream&) override { return Calculate(std::string()); }
    };

    class FixedHashFactory : public Utils::Crypto::HashFactory
    {
    public:
        std::shared_ptr<Utils::Crypto::Hash> CreateImplementation() const override
        {
            return std::make_shared<FixedHash>();
        }
    };

    // Lists the names in the order readdir gives them, which is unspecified, so callers should not
    // rely on positions among several files. A directory that cannot be opened gives an empty
    // list, which the caller's size check then reports.
    std::vector<std::string> FilesIn(const std::string& in_dir)
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(in_dir.c_str()))
        {
            while (dirent* entry = ::readdir(dir))
            {
                // Leaves out "." and "..", which readdir also returns and which would spoil the
                // file count; hidden files are skipped with them.
                if (entry->d_name[0] != '.')
                {
                    names.emplace_back(entry->d_name);
                }
            }
            ::closedir(dir);
        }
        return names;
    }
}

/// Each test runs the runtime's start-up and shut-down itself, in a home of
/// its own with monitoring off, and puts back what the test program set up.
class RuntimeTest : public ::testing::Test
{
protected:
    RuntimeTest() : m_home("HOME", m_dir.Path().c_str()), m_csm("KIV_CSM_ENABLED", nullptr) {}
    // The body runs before the members are destroyed, so the program's own set-up is repeated
    // while m_dir and both environment overrides still exist.
    ~RuntimeTest() override
    {
        Monitoring::CleanupMonitoring();
        KivTest::CloudRuntimeEnvironment().SetUp();
    }

    // Has to stay the first member: m_home is initialised from its path, and since it is destroyed
    // last, the directory outlives both overrides.
    KadroTest::TempDir m_dir;
    KivTest::ScopedEnv m_home;
    KivTest::ScopedEnv m_csm;
};

TEST_F(RuntimeTest, DefaultOptionsSetEverythingUpWithoutALogSystemAndShutDownTakesItDown)
{
    const SDKOptions options;
    // The defaults come first because the rest of the test leans on them: with the level at Off, a
    // null log system is the right result after start-up.
    EXPECT_EQ(LogLevel::Off, options.logLevel);
    EXPECT_STREQ("kiv_sdk_", options.logFilePrefix);
    EXPECT_TRUE(options.initCleanupCurl);
    EXPECT_FALSE(options.installSigPipeHandler);
    EXPECT_TRUE(options.cryptoOptions.initCleanupOpenSSL);

    // Takes down monitoring left from the program's set-up, so that finding it initialised below
    // is the work of this InitAPI.
    Monitoring::CleanupMonitoring();
    InitAPI(options);
    EXPECT_EQ(nullptr, Utils::Logging::GetLogSystem());
    EXPECT_NE(nullptr, GetEnumOverflowContainer());
    EXPECT_TRUE(Monitoring::IsMonitoringInitialized());
    EXPECT_NE(nullptr, Utils::Crypto::CreateMD5Implementation());
    EXPECT_NE(nullptr, Http::CreateHttpClient(Client::ClientConfiguration()));
    // The JSON library allocates through the runtime from now on.
    EXPECT_EQ("{\"a\":1}", Utils::Json::JsonView(Utils::Json::JsonValue("{ \"a\" : 1 }")).WriteCompact());

    ShutdownAPI(options);
    EXPECT_EQ(nullptr, GetEnumOverflowContainer());
    EXPECT_FALSE(Monitoring::IsMonitoringInitialized());
    // Once shut down, the create functions answer null, so code that runs this late has to check
    // what it gets.
    EXPECT_EQ(nullptr, Utils::Crypto::CreateMD5Implementation());
    EXPECT_EQ(nullptr, Http::CreateHttpClient(Client::ClientConfiguration()));

    // After shut-down a new start-up starts afresh.
    InitAPI(options);
    EXPECT_NE(nullptr, GetEnumOverflowContainer());
    EXPECT_NE(nullptr, Utils::Crypto::CreateMD5Implementation());
    ShutdownAPI(options);
}

TEST_F(RuntimeTest, ALogLevelInstallsTheLogSystemAndWritesTheStartLine)
{
    // A caller's log system.
    auto captured = std::make_shared<KivTest::CapturingLogSystem>(LogLevel::Info);
    SDKOptions options;
    options.logLevel = LogLevel::Info;
    // The lambda keeps its own shared pointer, and so does the test, which can therefore still
    // read the captured lines after the runtime has let go of the log system.
    options.createLogSystem = [captured]() { return captured; };
    InitAPI(options);
    EXPECT_EQ(captured.get(), Utils::Logging::GetLogSystem());
    // This is a copy, so its size stays that from before shut-down and can be compared with the
    // live count afterwards.
    auto lines = captured->Lines();
    // The start line comes first; the later steps may log lines of their own.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines[0].find("Kiv_Init_Cleanup"));
    // The expected ending has 8 characters: a space, the 6 of "1.7.41" and the newline.
    EXPECT_EQ(" 1.7.41\n", lines[0].substr(lines[0].size() - 8));
    ShutdownAPI(options);
    EXPECT_EQ(nullptr, Utils::Logging::GetLogSystem());
    // Shut-down writes nothing.
    EXPECT_EQ(lines.size(), captured->Lines().size());

    // The built-in one, writing under the prefix.
    const std::string prefix = m_dir.Path() + "/logs/run_";
    ASSERT_EQ(0, ::mkdir((m_dir.Path() + "/logs").c_str(), 0700));
    SDKOptions fileOptions;
    fileOptions.logLevel = LogLevel::Info;
    // The option holds a plain character pointer, so prefix has to live until fileOptions is no
    // longer used.
    fileOptions.logFilePrefix = prefix.c_str();
    InitAPI(fileOptions);
    ASSERT_NE(nullptr, Utils::Logging::GetLogSystem());
    EXPECT_EQ(LogLevel::Info, Utils::Logging::GetLogSystem()->GetLogLevel());
    // The file is read only after this call, so the test does not depend on lines being flushed
    // while the runtime is up.
    ShutdownAPI(fileOptions);
    EXPECT_EQ(nullptr, Utils::Logging::GetLogSystem());
    const auto files = FilesIn(m_dir.Path() + "/logs");
    ASSERT_EQ(1u, files.size());
    // A position of 0 means the name starts with the last part of the prefix; what follows it is
    // left open.
    EXPECT_EQ(0u, files[0].find("run_"));
    std::ifstream file(m_dir.Path() + "/logs/" + files[0]);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("1.7.41\n"));
}

TEST_F(RuntimeTest, ACallersFactoryTakesTheSlotUntilShutDown)
{
    SDKOptions options;
    options.cryptoOptions.createMD5Factory = []() { return std::make_shared<FixedHashFactory>(); };
    // Empties the factory slots the program's set-up filled, so the hashes created below come from
    // this InitAPI.
    Utils::Crypto::CleanupCrypto();
    InitAPI(options);
    auto md5 = Utils::Crypto::CreateMD5Implementation();
    ASSERT_NE(nullptr, md5);
    auto digest = md5->Calculate("anything");
    ASSERT_TRUE(digest.IsSuccess());
    // A real MD5 digest has 16 bytes, so a length of 1 already shows that the caller's factory
    // answered.
    ASSERT_EQ(1u, digest.GetResult().GetLength());
    EXPECT_EQ(0x5a, digest.GetResult()[0]);
    // The other slots got the built-in ones.
    auto sha = Utils::Crypto::CreateSha256Implementation();
    ASSERT_NE(nullptr, sha);
    // SHA-256 gives 256 bits, which is 32 bytes.
    EXPECT_EQ(32u, sha->Calculate("anything").GetResult().GetLength());
    ShutdownAPI(options);
}

TEST_F(RuntimeTest, UsersFromManyThreadsStartTheRuntimeOnceAndTheLastOneShutsItDown)
{
    // The counts below are absolute, so the test stops here if some other user is still alive.
    ASSERT_EQ(0, APIUser::UseCountForTesting());
    std::atomic<int> missing{0};
    auto work = [&missing](int in_rounds)
    {
        for (int i = 0; i < in_rounds; ++i)
        {
            // Lives until the end of the round, so the checks run while this thread itself holds
            // the runtime and the count must be at least 1.
            APIUser user;
            if (!GetEnumOverflowContainer() || !Monitoring::IsMonitoringInitialized() ||
                !Utils::Crypto::CreateSha256Implementation() || APIUser::UseCountForTesting() < 1)
            {
                ++missing;
            }
        }
    };

    {
        // While one user holds the runtime, the others never restart it.
        APIUser holder;
        EXPECT_EQ(1, APIUser::UseCountForTesting());
        // The address is kept as a mark of this start-up: a different one after the threads are
        // done would mean the runtime was restarted under the holder.
        Utils::EnumParseOverflowContainer* container = GetEnumOverflowContainer();
        ASSERT_NE(nullptr, container);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back(work, 25);
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        // The 4 threads made 100 users between them, and after the joins they are gone, leaving
        // just the holder.
        EXPECT_EQ(1, APIUser::UseCountForTesting());
        EXPECT_EQ(container, GetEnumOverflowContainer());
    }
    EXPECT_EQ(0, APIUser::UseCountForTesting());
    EXPECT_EQ(nullptr, GetEnumOverflowContainer());
    EXPECT_FALSE(Monitoring::IsMonitoringInitialized());

    // Without a holder the users start and stop it between them, always balanced.
    std::vector<std::thread> threads;
    // Now the count may fall to 0 between rounds, so start-up and shut-down can race with new
    // users; a user that saw a half-built runtime would add to missing.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(work, 25);
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // Covers both halves, 200 rounds in total.
    EXPECT_EQ(0, missing.load());
    EXPECT_EQ(0, APIUser::UseCountForTesting());
    EXPECT_EQ(nullptr, GetEnumOverflowContainer());
    EXPECT_FALSE(Monitoring::IsMonitoringInitialized());
}
