// The driver base: its defaults from the settings, its version text, its log and the rest of its
// operations. The whole property table is checked in PropertyTablesTest.

#include "FakeStoreFixture.h"

#include "DAZ/DAZDriver.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZMessageSource.h"
#include "DAZ/ODBCSemantics.h"
#include "DAZ/ServerSemantics.h"
#include "DAZ/SharedSingletonManager.h"
#include "Support/AttributeData.h"
#include "Support/DirectoryUtil.h"
#include "Support/ICredentialFactory.h"
#include "Support/ILogger.h"
#include "Support/Platform.h"
#include "Support/UtilityFactory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    /// A driver that sets nothing itself.
    class BaseDriver : public DAZDriver
    {
    public:
        // No test here opens an environment on this driver, so null is enough. Tests that need a
        // real environment use the installed driver from the fixture instead.
        IEnvironment* CreateEnvironment() override { return nullptr; }
        using DAZDriver::GetDAZMessageSource;
    };

    class DriverTest : public SettingsFixture
    {
    };

    /// The platform object for a scope, however the scope ends.
    class ScopedPlatform
    {
    public:
        ScopedPlatform() { Platform::InitializePlatform(false); }
        ~ScopedPlatform() { Platform::UninitializePlatform(); }
        // A copy would run UninitializePlatform a second time for a single InitializePlatform.
        ScopedPlatform(ScopedPlatform const&) = delete;
        ScopedPlatform& operator=(ScopedPlatform const&) = delete;
    };

    bool Exists(std::string const& in_path)
    {
        // stat succeeds for directories as well as files, and each kind of failure, such as a path
        // that may not be searched, reads as absent.
        struct stat status;
        return 0 == stat(in_path.c_str(), &status);
    }

    std::string UserName()
    {
        // getpwuid returns storage that a later call may overwrite, so the name is copied out at
        // once. It returns null when the user ID has no entry, and the name is then left empty.
        struct passwd const* entry = getpwuid(getuid());
        return (nullptr == entry) ? std::string() : std::string(entry->pw_name);
    }
}

// Each row writes a single setting and then builds a new driver, so no row sees the value of the
// one before. A bad value must bring back the default rather than be clamped: 101 percent gives
// 80, not 100.
TEST_F(DriverTest, MemoryManagerSettingsFallBackWhenMissingMalformedOrOutOfRange)
{
    struct Case
    {
        std::string setting;
        std::string text;
        DAZDriverPropertyKey key;
        // Wide enough for every property in the table, including the UINT64_MAX row.
        uint64_t stored;
    };
    // The rows sit on both sides of each limit. A percentage is kept from 0 to 100, so 0 is a real
    // value there, while a strategy is kept from 1 to 3 and a memory limit of 0 falls back to
    // 2048. 70000 does not fit in 16 bits, and 18446744073709551616 is one more than UINT64_MAX,
    // so both must be refused and not wrapped. Text with a stray letter, such as 12MB or x7, is
    // refused whole; its digits are not used.
    Case const cases[] = {
        {"MemoryManagerThresholdPercent", "150", DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, 80},
        {"MemoryManagerThresholdPercent", "0", DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, 0},
        {"MemoryManagerThresholdPercent", "100", DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, 100},
        {"MemoryManagerThresholdPercent", "101", DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, 80},
        {"MemoryManagerThresholdPercent", "abc", DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, 80},
        {"MemoryManagerThresholdPercent", "70000", DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, 80},
        {"MemoryManagerStrategy", "4", DAZ_DRIVER_PROP_MEM_STRATEGY, 2},
        {"MemoryManagerStrategy", "3", DAZ_DRIVER_PROP_MEM_STRATEGY, 3},
        {"MemoryManagerStrategy", "1", DAZ_DRIVER_PROP_MEM_STRATEGY, 1},
        {"MemoryManagerStrategy", "0", DAZ_DRIVER_PROP_MEM_STRATEGY, 2},
        {"MemoryManagerStrategy", "-1", DAZ_DRIVER_PROP_MEM_STRATEGY, 2},
        {"MemoryManagerMemoryLimit", "0", DAZ_DRIVER_PROP_MEM_LIMIT, 2048},
        {"MemoryManagerMemoryLimit", "512", DAZ_DRIVER_PROP_MEM_LIMIT, 512},
        {"MemoryManagerMemoryLimit", "18446744073709551615", DAZ_DRIVER_PROP_MEM_LIMIT, UINT64_MAX},
        {"MemoryManagerMemoryLimit", "18446744073709551616", DAZ_DRIVER_PROP_MEM_LIMIT, 2048},
        {"MemoryManagerMemoryLimit", "12MB", DAZ_DRIVER_PROP_MEM_LIMIT, 2048},
        {"MemoryManagerSwapDiskLimit", "7", DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT, 7},
        {"MemoryManagerSwapDiskLimit", "x7", DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT, 0},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.setting + "=" + test.text);
        WriteIni(test.setting + "=" + test.text);
        BaseDriver driver;
        AttributeData* value = driver.GetProperty(test.key);
        // The properties are held in two integer kinds and the getter has to match the stored one.
        // Both results widen to uint64_t, so one comparison serves the whole table.
        uint64_t const stored =
            (ATTR_UINT16 == value->GetType()) ? value->GetUInt16Value() : value->GetUIntNativeValue();
        EXPECT_EQ(test.stored, stored);
    }
}

TEST_F(DriverTest, SwapFilesAreEncryptedOnlyWhenTheSettingReadsOne)
{
    // Spelling out std::string and the unsigned suffix gives all the pairs one type, which the
    // braced list needs for its own type to be deduced. The text "true" is in the list to show
    // that it counts as off.
    for (std::pair<std::string, uint32_t> const& test :
         {std::make_pair(std::string("1"), 1u), std::make_pair(std::string("true"), 0u),
          std::make_pair(std::string("0"), 0u)})
    {
        SCOPED_TRACE(test.first);
        WriteIni("EncryptSwapFile=" + test.first);
        BaseDriver driver;
        EXPECT_EQ(test.second, driver.GetProperty(DAZ_DRIVER_PROP_ENCRYPT_SWAP_FILE)->GetUInt32Value());
    }
}

TEST_F(DriverTest, TheVersionTextIsMajorMinorAndBuildInTenCharacters)
{
    struct Case
    {
        int32_t major, minor, third, build;
        std::string text;
    };
    // Major and minor are padded to two digits and build to four, which with the two dots makes
    // ten characters. The third number does not appear: 2, 3, 9, 45 gives 02.03.0045. A minus sign
    // uses up one of the padded places, so -1 becomes -1 and not -01.
    Case const cases[] = {
        {2, 3, 9, 45, "02.03.0045"},
        {10, 1, 0, 1165, "10.01.1165"},
        {12, 34, 56, 7890, "12.34.7890"},
        // Longer numbers are cut to ten characters; nothing beyond the text is read.
        {123, 4, 0, 123456, "123.04.123"},
        {-1, 0, 0, 0, "-1.00.0000"},
    };
    // One driver serves all the rows, so each call must also replace the version text left by the
    // row before.
    BaseDriver driver;
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.text);
        driver.SetDefaultDriverVersion(test.major, test.minor, test.third, test.build);
        EXPECT_EQ(test.text, N(*driver.GetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION)->GetWStringValue()));
    }
}

TEST_F(DriverTest, ThePropertyStoreReplacesAndClears)
{
    BaseDriver driver;
    driver.SetProperty(DAZ_DRIVER_PROP_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(W("first")));
    driver.SetProperty(DAZ_DRIVER_PROP_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(W("second")));
    EXPECT_EQ("second", N(*driver.GetProperty(DAZ_DRIVER_PROP_DRIVER_NAME)->GetWStringValue()));
    // Clearing removes the defaults along with the values set above, so the lookup throws instead
    // of returning null. It works again once SetDefaultPropertyValues has put an entry for the key
    // back.
    driver.ClearPropertyValues();
    ExpectThrows([&] { driver.GetProperty(DAZ_DRIVER_PROP_DRIVER_NAME); }, "DAZDriverPropNotFound", "HY000", {"3"});
    driver.SetDefaultPropertyValues();
    EXPECT_EQ("", N(*driver.GetProperty(DAZ_DRIVER_PROP_DRIVER_NAME)->GetWStringValue()));
}

TEST_F(DriverTest, TheLogIsMadeOnceAndNamedWithThePrefixWhenAskedFor)
{
    std::string const logs = Dir() + "/logs";
    WriteIni("LogLevel=Info\nLogPath=" + logs);
    {
        BaseDriver driver;
        ILogger* log = driver.GetDriverLog();
        ASSERT_NE(nullptr, log);
        // A second call must hand back the same logger, not open another one on the same file.
        EXPECT_EQ(log, driver.GetDriverLog());
        log->LogInfo("Kadro::DAZ", "DriverTest", "Log", "plain");
        EXPECT_EQ("", N(DAZDriver::GetDriverLogPrefix()));
    }
    EXPECT_TRUE(Exists(logs + "/driver.log"));

    WriteIni("LogLevel=Info\nUseLogPrefix=1\nLogPath=" + logs);
    // The expected prefix is built from the running process: user ann in process 321 would give
    // ann_321_driver.log. It can't be a fixed text, as both parts change from run to run.
    std::string const prefix = UserName() + "_" + std::to_string(getpid()) + "_";
    {
        // Declared before the driver and therefore destroyed after it, so the platform object is
        // there for the whole life of the driver and its log.
        ScopedPlatform platform;
        BaseDriver driver;
        driver.GetDriverLog()->LogInfo("Kadro::DAZ", "DriverTest", "Log", "prefixed");
        EXPECT_EQ(prefix, N(DAZDriver::GetDriverLogPrefix()));
    }
    EXPECT_TRUE(Exists(logs + "/" + prefix + "driver.log"));
    // Finding the file is not enough; the message must have gone into the prefixed file and not
    // into the driver.log left by the first half.
    EXPECT_NE(std::string::npos, ReadFile(logs + "/" + prefix + "driver.log").find("prefixed"));
}

TEST_F(DriverTest, TheRestOfTheOperationsAnswerAsABaseDriver)
{
    BaseDriver driver;
    EXPECT_EQ(nullptr, driver.GetEventHandler());
    EXPECT_FALSE(driver.IsDriverUnloading());
    // The flag starts out false, so the check before this call shows that the call itself is what
    // changes the answer.
    driver.SetDriverUnloadingFlag();
    EXPECT_TRUE(driver.IsDriverUnloading());

    driver.SetInstanceID(4242);
    EXPECT_EQ(4242u, driver.GetInstanceID());
    EXPECT_EQ(N(DirectoryUtil::GetDirectoryPath()), N(driver.GetDriverLocation()));

    // The message source is shared: every caller gets the driver's own, with a reference more.
    SharedPtr<IMessageSource> source = driver.GetMessageSource();
    // This compares addresses, not contents. The cast turns the driver's source into the interface
    // type that the shared pointer holds, so that both sides point to the same base part.
    EXPECT_EQ(static_cast<IMessageSource*>(&driver.GetDAZMessageSource()), source.Get());
    EXPECT_EQ(source.Get(), driver.GetMessageSource().Get());

    EXPECT_FALSE(driver.CreateUtilityFactory().IsNull());
    EXPECT_FALSE(driver.CreateODBCSemantics().IsNull());
    AutoPtr<ServerSemantics> server = driver.CreateServerSemantics();
    // An assertion that ends the test, because the next check goes through the pointer.
    ASSERT_FALSE(server.IsNull());
    EXPECT_EQ("10.01.1165", N(server->GetDAZIVersion()));
}

TEST_F(DriverTest, AnInstalledDriverMakesCredentialFactoriesThroughTheSecurityServices)
{
    // The options are declared before the start-up so that they are in place when it runs, and
    // they are undone only after it has ended. The driver is then taken from the singleton, not
    // built locally as in the other tests.
    ScopedDriverOptions options(DriverOptions{});
    ScopedStartUp started;
    EXPECT_FALSE(DAZDriverSingleton::GetDAZDriver()->CreateCredentialFactory().IsNull());
}
