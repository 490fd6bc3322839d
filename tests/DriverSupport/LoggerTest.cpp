/*
 * Exercises DSLogger from setting text to bytes on disk: parsing of sizes and counts, the choice
 * of directory and file name, the banner, filtering, file permissions and the fallback to standard
 * error. Configuration reaches a logger by two routes, process-wide settings stored before it is
 * constructed, or a connection's map passed to UpdateLoggingConfigs afterwards. The tests then
 * read the resulting file, path or captured standard error. LoggerTest points HOME into a
 * temporary directory so that default paths stay inside it.
 */
#include "DriverSupport/DSLogger.h"

#include "DriverSupport/DSConnectionUtils.h"
#include "DriverSupport/DSLoggerFactory.h"
#include "DriverSupport/DSProductHelper.h"
#include "DriverSupportTestSupport.h"
#include "ScopedState.h"
#include "Support/ErrorException.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;
using namespace DSTest;

namespace
{
    // Only text ended by a newline counts as a line: "a\nb" gives just "a". Empty lines are kept,
    // so indexes match the file.
    std::vector<std::string> Lines(std::string const& in_path)
    {
        std::vector<std::string> lines;
        std::string const text = ReadFile(in_path);
        size_t start = 0;
        for (size_t end = text.find('\n'); std::string::npos != end; end = text.find('\n', start))
        {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // A directory that cannot be opened gives the same empty list as an empty one. Names come in
    // readdir order, unsorted.
    std::vector<std::string> DirectoryEntries(std::string const& in_dir)
    {
        std::vector<std::string> names;
        DIR* dir = opendir(in_dir.c_str());
        if (nullptr == dir)
            return names;
        while (dirent* entry = readdir(dir))
        {
            std::string const name = entry->d_name;
            if (("." != name) && (".." != name))
                names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    // For user u1 and process 42 this gives "u1_42_", the text expected directly before the log
    // file name.
    std::string UserProcessPrefix()
    {
        return N(Platform::s_platform->GetCurrentUserName()) + "_" + std::to_string(getpid()) + "_";
    }

    /// The logger writes nowhere near the working directory: HOME points into the test's own
    /// directory, and the settings reader starts empty.
    class LoggerTest : public ProductFixture
    {
    protected:
        LoggerTest()
        {
            // The file names expected below derive from this driver name: lower case without
            // spaces, "loggertestdriver". The base constructor has already reset the product
            // state, so this is what the tests see.
            SetProduct(UniqueName("absent") + ".did", "Logger Test Driver", "Acme");
            mkdir(m_home.c_str(), 0700);
            mkdir(m_logs.c_str(), 0700);
        }

        // The order of these members matters: both paths are built from m_dir, and HOME is set
        // from m_home. Destruction runs in reverse, so m_dir goes last.
        KadroTest::TempDir m_dir;
        std::string const m_home = m_dir.Path() + "/home";
        std::string const m_logs = m_dir.Path() + "/logs";
        ScopedEnv m_homeVariable{"HOME", m_home.c_str()};
        ScopedEnv m_noIni{"KADROINI", nullptr};
    };
}

TEST_F(LoggerTest, LogFileSizesReadWithTheirUnits)
{
    // Units are powers of 1024, so 1.5G is 1.5 * 1073741824 = 1610612736. Text that is not a
    // non-negative number with a known unit falls back to 20 MB, while a plain 0 stays 0. Values
    // too large for 64 bits stop at UINT64_MAX: 20000000000G would be about 2.1e19, above the
    // limit of about 1.8e19.
    struct Case
    {
        char const* text;
        uint64_t expected;
    } const cases[] = {
        {"10MB", 10485760},
        {"10 mb", 10485760},
        {"10M", 10485760},
        {"10485760", 10485760},
        {"1.5G", 1610612736},
        {"2k", 2048},
        {"2 KB ", 2048},
        {"10B", 10},
        {"10", 10},
        {"0", 0},
        {"", 20971520},
        {"MB", 20971520},
        {"-5", 20971520},
        {"abc", 20971520},
        {"nan", 20971520},
        {"12x", 20971520},
        {"   ", 20971520},
        {"20000000000G", UINT64_MAX},
        {"1e30", UINT64_MAX},
        {"inf", UINT64_MAX},
        {"18446744073709551615", UINT64_MAX},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, DSLogger::ConvertLogFileSize(c.text));
    }
}

TEST_F(LoggerTest, LogFileCountsFallBackToFifty)
{
    // Unlike a size, a count of 0 also falls back. 4294967295 is the largest 32-bit value and is
    // accepted; one more no longer fits and gives 50 instead of wrapping to 0.
    struct Case
    {
        char const* text;
        uint32_t expected;
    } const cases[] = {
        {"7", 7}, {"0", 50}, {"", 50}, {"x", 50}, {"-1", 50}, {"4294967296", 50}, {"4294967295", UINT32_MAX}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, DSLogger::ConvertLogFileCount(c.text));
    }
}

TEST_F(LoggerTest, ByDefaultTheLogGoesToTheHomeDirectoryNeverTheWorkingDirectory)
{
    // A working directory of its own: other shards write next to the test program.
    std::string const cwd = m_dir.Path() + "/cwd";
    mkdir(cwd.c_str(), 0700);
    KadroTest::ScopedWorkingDirectory inside(cwd);
    // Taken before the logger exists, so a file it creates here at any point shows up as a
    // difference.
    std::vector<std::string> const before = DirectoryEntries(".");
    // The level has to be stored before construction, since this logger gets no connection
    // settings later.
    KadroSettingReader::SetSetting("LogLevel", "TRACE", true);
    DSLogger logger(W(DSProductHelper::GetStandardizedDriverLogFileName()));
    logger.LogInfo("Kadro::DriverSupport", "T", "F", "hello %d", 1);
    EXPECT_EQ(m_home + "/loggertestdriver.log", N(logger.GetLogFilePath()));
    EXPECT_TRUE(FileExists(m_home + "/loggertestdriver.log"));
    EXPECT_EQ(before, DirectoryEntries("."));
}

TEST_F(LoggerTest, ARelativeHomeIsNotTakenForTheLogDirectory)
{
    // Overrides the HOME that the fixture set, for this test only.
    ScopedEnv relative("HOME", "relative/home");
    std::string const directory = DSLogger::GetDefaultLogDirectory();
    // The password entry's directory, or none at all.
    EXPECT_TRUE(directory.empty() || ('/' == directory[0])) << directory;
    // Also catches a relative HOME made absolute by putting the working directory in front of it.
    EXPECT_EQ(std::string::npos, directory.find("relative/home"));
}

TEST_F(LoggerTest, AConnectionWithoutLogLevelKeepsTheDriverWideSettings)
{
    KadroSettingReader::SetSetting("LogLevel", "ERROR", true);
    DSLogger logger(W("conn_1.log"));
    std::string const path = N(logger.GetLogFilePath());
    // Without a LogLevel key the other logging keys of the map have no effect either: LogPath is
    // given, yet the path stays the same.
    logger.UpdateLoggingConfigs(Settings({{"LogPath", m_logs}, {"LogFileCount", "3"}}));
    EXPECT_EQ(path, N(logger.GetLogFilePath()));
    EXPECT_EQ(LOG_ERROR, logger.GetLogLevel());
}

TEST_F(LoggerTest, AConnectionLogFileIsCreatedPrivateWithItsNameAndTheBanner)
{
    std::string const name = DSProductHelper::GetStandardizedConnectionLogFileName(4);
    ASSERT_EQ("loggertestdriver_connection_4.log", name);
    DSLogger logger(W(name));
    // The directory comes from LogPath and the file name from the constructor; together they form
    // the path checked below.
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "debug"}, {"LogPath", m_logs}}));
    logger.LogDebug("Kadro::RuvadirERIDIZE", "ZEVConnection", "Connect", "connected to %s", "warehouse");

    std::string const path = m_logs + "/" + name;
    EXPECT_EQ(path, N(logger.GetLogFilePath()));
    struct stat status;
    ASSERT_EQ(0, stat(path.c_str(), &status));
    // The mask keeps only the permission bits, dropping the file type: the owner may read and
    // write, nobody else.
    EXPECT_EQ(0600u, status.st_mode & 0777);

    std::vector<std::string> const lines = Lines(path);
    // One line naming the file, four banner lines and the one logged above.
    ASSERT_EQ(6u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" INFO ")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("Kadro::DriverSupport::DSLogger::Start: Log file: " + path)) << lines[0];
    // The order is part of the check, as entry i is looked for in lines[i + 1]. The version is the
    // one SetProduct records, and the last entry holds only for a 64-bit build.
    char const* const banner[] = {"Vendor name: Acme", "Driver name: Logger Test Driver", "Driver version: 1.4.27.1000",
                                  "loaded this 64-bit driver"};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(banner[i]);
        EXPECT_NE(std::string::npos, lines[i + 1].find("Kadro::DriverSupport::DSProductHelper::LogProductInfo: "));
        EXPECT_NE(std::string::npos, lines[i + 1].find(banner[i]));
    }
    EXPECT_NE(std::string::npos, lines[5].find("ZEVConnection::Connect: connected to warehouse"));
}

TEST_F(LoggerTest, EveryLevelThatLogsNamesTheFileOnItsFirstLine)
{
    // Names and numbers are both accepted as levels. Even at fatal, where ordinary information
    // would be filtered out, the line naming the file must appear.
    for (char const* level : {"fatal", "error", "4", "trace"})
    {
        SCOPED_TRACE(level);
        // This directory does not exist yet, so the logger has to create it; its parent does
        // exist.
        std::string const logs = m_dir.Path() + "/level_" + level;
        DSLogger logger(W("conn_9.log"));
        logger.UpdateLoggingConfigs(Settings({{"LogLevel", level}, {"LogPath", logs}}));
        std::vector<std::string> const lines = Lines(logs + "/conn_9.log");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::string::npos, lines[0].find("Log file: " + logs + "/conn_9.log")) << lines[0];
    }
    // Logging off makes no file and says nothing.
    std::string const off = m_dir.Path() + "/level_off";
    // Capture begins before construction, so output from the constructor would be noticed too.
    testing::internal::CaptureStderr();
    DSLogger logger(W("conn_9.log"));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "off"}, {"LogPath", off}}));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(FileExists(off + "/conn_9.log"));
}

TEST_F(LoggerTest, ARelativeLogPathIsRefusedWithAWarningThatNamesItAndTheFileUsedInstead)
{
    std::string const cwd = m_dir.Path() + "/cwd_relative";
    mkdir(cwd.c_str(), 0700);
    KadroTest::ScopedWorkingDirectory inside(cwd);
    struct Case
    {
        char const* path;
        bool driverWide;
    } const cases[] = {{"logs", false}, {"./logs", false}, {"../up", false}, {"logs", true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + (c.driverWide ? " (driver-wide)" : ""));
        std::string const file = m_home + "/conn_5.log";
        // All cases share one file name. Removing the file first makes the first line read below
        // belong to this case.
        unlink(file.c_str());
        testing::internal::CaptureStderr();
        std::string captured;
        {
            if (c.driverWide)
            {
                // A driver-wide path is taken up during construction, so the settings precede the
                // logger and the warning is expected without any UpdateLoggingConfigs call.
                KadroSettingReader::SetSetting("LogLevel", "info", true);
                KadroSettingReader::SetSetting("LogPath", c.path, true);
                DSLogger logger(W("conn_5.log"));
                EXPECT_EQ(file, N(logger.GetLogFilePath()));
                // These settings outlive the logger, so they are emptied again before the case
                // ends.
                KadroSettingReader::SetSetting("LogLevel", "", true);
                KadroSettingReader::SetSetting("LogPath", "", true);
            }
            else
            {
                DSLogger logger(W("conn_5.log"));
                logger.UpdateLoggingConfigs(Settings({{"LogLevel", "info"}, {"LogPath", c.path}}));
                EXPECT_EQ(file, N(logger.GetLogFilePath()));
            }
            // The logger's block has closed by now, so anything written during its destruction is
            // captured as well.
            captured = testing::internal::GetCapturedStderr();
        }
        // Full equality means that standard error holds this one warning and nothing else. The log
        // file gets the warning too, checked below at WARN level.
        EXPECT_EQ("Logger Test Driver: LogPath \"" + std::string(c.path) +
                      "\" is not an absolute path and is ignored; the log is written to " + file + "\n",
                  captured);
        std::string const text = ReadFile(file);
        EXPECT_NE(std::string::npos, Lines(file).at(0).find("Log file: " + file)) << text;
        EXPECT_NE(std::string::npos, text.find(" WARN ")) << text;
        EXPECT_NE(std::string::npos, text.find("LogPath \"" + std::string(c.path) + "\" is not an absolute path"));
        // The working directory was created empty for this test, so any entry means that a
        // relative path was followed.
        EXPECT_EQ(std::vector<std::string>{}, DirectoryEntries("."));
    }
}

TEST_F(LoggerTest, ALogDirectoryThatCannotBeMadeIsReportedOnceWithItsReason)
{
    // Two levels are missing here, "no" and "such". The logger creates a missing last directory
    // but not its parent, so opening the file must fail.
    std::string const missing = m_dir.Path() + "/no/such";
    testing::internal::CaptureStderr();
    {
        DSLogger logger(W("conn_6.log"));
        logger.UpdateLoggingConfigs(Settings({{"LogLevel", "info"}, {"LogPath", missing}}));
        logger.LogInfo("Kadro::RuvadirERIDIZE", "ZEVConnection", "Connect", "first line");
        logger.LogInfo("Kadro::RuvadirERIDIZE", "ZEVConnection", "Connect", "second line");
    }
    std::string const captured = testing::internal::GetCapturedStderr();
    std::string const warning = "Logger Test Driver: the log file \"" + missing + "/conn_6.log\" cannot be written (" +
                                missing + "/: No such file or directory), so log lines go to standard error.";
    // Position 0 puts the warning ahead of the redirected log lines, so a reader learns first why
    // they appear there.
    ASSERT_EQ(0u, captured.find(warning)) << captured;
    // Equal first and last positions mean a single occurrence, although two lines were logged
    // after the failure.
    EXPECT_EQ(captured.find("cannot be written"), captured.rfind("cannot be written")) << "said once";
    EXPECT_NE(std::string::npos, captured.find("ZEVConnection::Connect: first line\n"));
    EXPECT_NE(std::string::npos, captured.find("ZEVConnection::Connect: second line\n"));
    EXPECT_FALSE(FileExists(missing));
}

TEST_F(LoggerTest, ThePathIsTheSameWithOrWithoutATrailingSlash)
{
    DSLogger logger(W("conn_2.log"));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", m_logs}}));
    std::string const without = N(logger.GetLogFilePath());
    // The same logger is configured again, so this also shows that a second call computes the path
    // afresh.
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", m_logs + "/"}}));
    EXPECT_EQ(without, N(logger.GetLogFilePath()));
    EXPECT_EQ(m_logs + "/conn_2.log", without);
    // An empty path is no path: the default directory.
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", ""}}));
    EXPECT_EQ(m_home + "/conn_2.log", N(logger.GetLogFilePath()));
}

TEST_F(LoggerTest, TheUserAndProcessPrefixComesAndGoesWithUseLogPrefix)
{
    DSLogger logger(W("conn_3.log"));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "Info"}, {"LogPath", m_logs}, {"UseLogPrefix", "1"}}));
    EXPECT_EQ(m_logs + "/" + UserProcessPrefix() + "conn_3.log", N(logger.GetLogFilePath()));
    // Leaving the key out removes the prefix; the "1" from the previous call does not carry over.
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "Info"}, {"LogPath", m_logs}}));
    EXPECT_EQ(m_logs + "/conn_3.log", N(logger.GetLogFilePath()));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "Info"}, {"LogPath", m_logs}, {"UseLogPrefix", "no"}}));
    EXPECT_EQ(m_logs + "/conn_3.log", N(logger.GetLogFilePath()));
}

TEST_F(LoggerTest, LinesOutsideTheLogNamespaceAreDropped)
{
    struct Case
    {
        // The setting works as a prefix of the line's namespace: "Kadro" lets
        // "Kadro::DriverSupport" through, while a sibling namespace does not. An empty setting
        // filters nothing.
        char const* logNamespace;
        bool written;
    } const cases[] = {{"Kadro::RuvadirERIDIZE", false}, {"Kadro", true}, {"", true}, {"Kadro::DriverSupport", true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.logNamespace);
        KadroSettingReader::SetSetting("LogNamespace", c.logNamespace, true);
        // The loop variable is a reference into the array, so the subtraction gives the case's
        // index and each case gets its own file.
        std::string const name = UniqueName("ns") + std::to_string(&c - cases) + ".log";
        DSLogger logger(W(name));
        logger.UpdateLoggingConfigs(Settings({{"LogLevel", "Warning"}, {"LogPath", m_logs}}));
        logger.LogWarning("Kadro::DriverSupport", "DSCommonConnection", "Connect", "marker line");
        EXPECT_EQ(c.written, std::string::npos != ReadFile(m_logs + "/" + name).find("marker line"));
    }
}

TEST_F(LoggerTest, AnUnknownLevelSilencesTheConnectionLog)
{
    DSLogger logger(W("conn_5.log"));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "verbose"}, {"LogPath", m_logs}}));
    // An unrecognised level switches logging off; it does not fall back to a default level.
    EXPECT_EQ(LOG_OFF, logger.GetLogLevel());
    // Fatal is the most severe level, so if even this line leaves no file, lesser ones will not
    // either.
    logger.LogFatal("Kadro", "C", "F", "nothing");
    EXPECT_FALSE(FileExists(m_logs + "/conn_5.log"));
}

// The log file is never reached through a symbolic link and is not inherited by child programs.
TEST_F(LoggerTest, TheLogFileFollowsNoLinkAndClosesOnExec)
{
    std::string const target = m_dir.Path() + "/target";
    WriteFile(target, "untouched\n");
    // The link has the exact name the logger is about to open, so following it would change the
    // target.
    ASSERT_EQ(0, symlink(target.c_str(), (m_logs + "/linked.log").c_str()));
    {
        // The inner block destroys the logger before the target is read, so nothing is still
        // waiting to be written.
        DSLogger logger(W("linked.log"));
        logger.UpdateLoggingConfigs(Settings({{"LogLevel", "Debug"}, {"LogPath", m_logs}}));
        logger.LogDebug("Kadro", "C", "F", "must not reach the target");
    }
    EXPECT_EQ("untouched\n", ReadFile(target));

    DSLogger logger(W("open.log"));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "Debug"}, {"LogPath", m_logs}}));
    std::string const path = m_logs + "/open.log";
    bool found = false;
    // Each entry is named after an open descriptor and links to its file. The descriptor used for
    // the listing is already closed, so readlink fails for it and the length check skips it.
    for (std::string const& entry : DirectoryEntries("/proc/self/fd"))
    {
        char link[4096];
        ssize_t const length = readlink(("/proc/self/fd/" + entry).c_str(), link, sizeof(link));
        if ((length > 0) && (path == std::string(link, static_cast<size_t>(length))))
        {
            found = true;
            int const flags = fcntl(std::stoi(entry), F_GETFD);
            EXPECT_NE(0, flags & FD_CLOEXEC);
        }
    }
    // Without this the test would pass even if the log file were never found open.
    EXPECT_TRUE(found);
}

// A connection's settings logged through its own logger: the file never holds a password.
TEST_F(LoggerTest, TheConnectionLogFileNeverHoldsAPassword)
{
    DSLogger logger(W("secrets.log"));
    // Trace is the most detailed level, so the file receives as much as the logger can write. The
    // secrets travel in the same map that configures the logger.
    ConnSettingMap const settings = Settings({{"LogLevel", "Trace"},
                                              {"LogPath", m_logs},
                                              {"PWD", "pw-secret"},
                                              {"SessionToken", "token-secret"},
                                              {"client_secret", "client-secret"},
                                              {"Server", "warehouse.example.com"}});
    logger.UpdateLoggingConfigs(settings);
    DSConnectionUtils::LogConnectionSettings(&logger, settings, nullptr, kadro_wstring::CASE_INSENSITIVE_DEFAULT);
    std::string const text = ReadFile(m_logs + "/secrets.log");
    for (char const* secret : {"pw-secret", "token-secret", "client-secret"})
    {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    }
    // The key stays visible with its value masked. These two checks also keep the test from
    // passing on an empty file.
    EXPECT_NE(std::string::npos, text.find("PWD: *****"));
    EXPECT_NE(std::string::npos, text.find("Server: warehouse.example.com"));
}

TEST_F(LoggerTest, ErrorTextsInEnglishNeedADriver)
{
    ErrorException error(DIAG_GENERAL_ERROR, 110, W("SomeKey"));
    // No driver has been created here, so there is no source for the text and the result is a null
    // string.
    EXPECT_TRUE(DSLoggerFactory::GetErrorMessageEnUS(error).IsNull());
    Kadro::Support::AutoPtr<DSLogger> logger = DSLoggerFactory::CreateLogger(W("factory.log"));
    ASSERT_NE(nullptr, logger.Get());
    // No expectation follows: the call only has to return normally with a logger that belongs to
    // no driver.
    DSLoggerFactory::SetActivityId("activity", logger.Get());
}
