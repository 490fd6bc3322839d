/*
 * Checks logging from the parsing of level names down to the size of a rotated log file. The level
 * and filter cases use a logger subclass that keeps formatted lines in memory, so they see what
 * passes the base class's filter without a file. The file cases, apart from the one for the
 * explicit constructor, write an ini first, build a DAZFileLogger that takes its level, namespace,
 * path and rotation limits from it, log some messages and then look at what reached the disk.
 * Where the logger sits in an inner scope, it is destroyed before the file is examined.
 */
#include "DAZ/DAZException.h"
#include "DAZ/DAZFileLogger.h"
#include "DAZ/DAZLogger.h"
#include "Logging/LogTimestamp.h"

#include "DAZTestSupport.h"
#include "Support/ErrorException.h"
#include "Support/KadroSettingReader.h"
#include "Support/Thread.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    /// Keeps every line it is asked to write, formatted.
    class RecordingLogger : public DAZLogger
    {
    public:
        RecordingLogger(LogLevel in_level, std::string const& in_namespace) : DAZLogger(in_level, in_namespace) {}

        // Reached only for messages that passed the level and namespace filter, so the size of
        // m_lines shows what was let through. The text has to be built during the call, because
        // in_arguments is not valid after it; a message of more than 1023 characters is cut to
        // leave room for the terminator.
        void LogLine(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                     char const* in_functionName, char const* in_format, va_list in_arguments) override
        {
            char text[1024];
            vsnprintf(text, sizeof(text), in_format, in_arguments);
            m_lines.push_back({in_level, in_namespaceName, in_className, in_functionName, text});
        }

        // Lines stay in the order in which they were logged, which lets the tests address them by
        // index.
        std::vector<LoggedLine> m_lines;
    };

    // A whole log line: time to the millisecond, the level word, the thread id, where, what.
    std::regex const
        LINE_FORMAT(R"(^[A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2}\.\d{3} (FATAL|ERROR|WARN |INFO |DEBUG|TRACE) )"
                    R"((\d+) ([^ ]*)::([^ ]*)::([^ ]*): (.*)$)");

    class LoggerTest : public SettingsFixture
    {
    protected:
        // The tests never create this directory themselves. A log file found in it therefore shows
        // that the logger made the directory, and its absence shows that nothing was opened.
        std::string LogDir() const { return Dir() + "/logs"; }
    };
}

TEST(DAZLoggerLevels, TextsParseToLevels)
{
    // known: whether the text names a level (only the numbers 0 to 6 do); what names none leaves
    // logging off, and the caller says so.
    struct Case
    {
        char const* text;
        LogLevel level;
        bool known;
    } const cases[] = {
        {"log_debug", LOG_DEBUG, true},  {"DEBUG", LOG_DEBUG, true},
        {"Debug", LOG_DEBUG, true},      {"5", LOG_DEBUG, true},
        {"LOG_", LOG_OFF, false},        {"LOG_7", LOG_OFF, false},
        {"7", LOG_OFF, false},           {"100", LOG_OFF, false},
        {"-3", LOG_OFF, false},          {"", LOG_OFF, true},
        {"Off", LOG_OFF, true},          {"0", LOG_OFF, true},
        {"fatal", LOG_FATAL, true},      {"LOG_ERROR", LOG_ERROR, true},
        {"2", LOG_ERROR, true},          {"Warning", LOG_WARNING, true},
        {"LOG_3", LOG_WARNING, true},    {"INFO", LOG_INFO, true},
        {"LOG_TRACE", LOG_TRACE, true},  {"6", LOG_TRACE, true},
        {"Warn", LOG_OFF, false},        {"verbose", LOG_OFF, false},
        {"99999999999", LOG_OFF, false}, {"-1", LOG_OFF, false},
    };
    // Each text goes through the narrow, the wide and the reporting form of the conversion, which
    // have to agree. For "LOG_7" all three give LOG_OFF, and only ParseLogLevel tells this apart
    // from a real "Off" by returning false.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.level, DAZLogger::ConvertStringToLogLevel(std::string(c.text)));
        EXPECT_EQ(c.level, DAZLogger::ConvertStringToLogLevel(W(c.text)));
        // Starts at a level other than LOG_OFF, so that the check below fails if ParseLogLevel
        // leaves its output untouched for a text it does not know.
        LogLevel parsed = LOG_TRACE;
        EXPECT_EQ(c.known, DAZLogger::ParseLogLevel(c.text, parsed));
        EXPECT_EQ(c.level, parsed);
    }
}

TEST(DAZLoggerLevels, EveryLevelWordHasFiveCharacters)
{
    // The position in the table is the number of the level. Short words are padded with blanks to
    // five characters, which keeps the columns after them aligned and is what LINE_FORMAT expects,
    // as in "WARN " and "INFO ".
    char const* const words[] = {"OFF  ", "FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
    for (int level = 0; level <= 6; ++level)
    {
        EXPECT_STREQ(words[level], DAZLogger::ConvertLogLevelToCString(static_cast<LogLevel>(level)));
    }
    // Values just outside 0 to 6 on either side still give a word of five characters instead of
    // reading past a table.
    EXPECT_STREQ("UNKWN", DAZLogger::ConvertLogLevelToCString(static_cast<LogLevel>(7)));
    EXPECT_STREQ("UNKWN", DAZLogger::ConvertLogLevelToCString(static_cast<LogLevel>(-1)));
}

// A message is written when its level number is not above the logger's and its namespace starts
// with the logger's. LOG_ERROR (2) passes a logger at LOG_WARNING (3), while LOG_FATAL (1) is
// still above LOG_OFF (0). "Kadro::ODBC::Inner" passes the filter "Kadro::ODBC", but the shorter
// "Kadro" does not.
TEST_F(LoggerTest, MessagesAreFilteredByLevelAndNamespacePrefix)
{
    struct Case
    {
        LogLevel loggerLevel;
        char const* loggerNamespace;
        LogLevel messageLevel;
        char const* messageNamespace;
        bool written;
    } const cases[] = {
        {LOG_TRACE, "Kadro::ODBC", LOG_INFO, "Kadro::DAZ", false},
        {LOG_TRACE, "Kadro::ODBC", LOG_INFO, "Kadro::ODBC", true},
        {LOG_TRACE, "Kadro::ODBC", LOG_INFO, "Kadro::ODBC::Inner", true},
        {LOG_TRACE, "Kadro::ODBC", LOG_INFO, "Kadro", false},
        {LOG_TRACE, "", LOG_INFO, "Kadro::DAZ", true},
        {LOG_TRACE, "", LOG_INFO, "Kadro::ODBC", true},
        {LOG_ERROR, "", LOG_WARNING, "Kadro::DAZ", false},
        {LOG_WARNING, "", LOG_ERROR, "Kadro::DAZ", true},
        {LOG_WARNING, "", LOG_WARNING, "Kadro::DAZ", true},
        {LOG_OFF, "", LOG_FATAL, "Kadro::DAZ", false},
        {LOG_FATAL, "", LOG_FATAL, "Kadro::DAZ", true},
        {LOG_DEBUG, "", LOG_TRACE, "Kadro::DAZ", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(DAZLogger::ConvertLogLevelToCString(c.loggerLevel)) + " '" + c.loggerNamespace +
                     "' <- " + DAZLogger::ConvertLogLevelToCString(c.messageLevel) + " " + c.messageNamespace);
        RecordingLogger logger(c.loggerLevel, c.loggerNamespace);
        // The public interface has one method for each level, so the level in the table has to be
        // turned into a call. LOG_TRACE is the one level of the table that ends in the default
        // branch.
        switch (c.messageLevel)
        {
        case LOG_FATAL:
            logger.LogFatal(c.messageNamespace, "C", "F", "m %d", 1);
            break;
        case LOG_ERROR:
            logger.LogError(c.messageNamespace, "C", "F", "m %d", 1);
            break;
        case LOG_WARNING:
            logger.LogWarning(c.messageNamespace, "C", "F", "m %d", 1);
            break;
        case LOG_INFO:
            logger.LogInfo(c.messageNamespace, "C", "F", "m %d", 1);
            break;
        case LOG_DEBUG:
            logger.LogDebug(c.messageNamespace, "C", "F", "m %d", 1);
            break;
        default:
            logger.LogTrace(c.messageNamespace, "C", "F", "m %d", 1);
            break;
        }
        // Has to stop the test on a mismatch, since the checks below index the first line and
        // would read from an empty vector.
        ASSERT_EQ(c.written ? 1u : 0u, logger.m_lines.size());
        if (c.written)
        {
            EXPECT_EQ(c.messageLevel, logger.m_lines[0].level);
            EXPECT_EQ("m 1", logger.m_lines[0].text);
        }
    }
}

TEST_F(LoggerTest, FunctionEntranceIsATraceLine)
{
    RecordingLogger logger(LOG_TRACE, "");
    logger.LogFunctionEntrance("Kadro::DAZ", "DAZColumn", "LogColumn");
    ASSERT_EQ(1u, logger.m_lines.size());
    EXPECT_EQ(LOG_TRACE, logger.m_lines[0].level);
    EXPECT_EQ("+++++ enter +++++", logger.m_lines[0].text);
    EXPECT_EQ("LogColumn", logger.m_lines[0].functionName);

    // Entrance lines carry LOG_TRACE (6), so a logger at LOG_DEBUG (5) drops them.
    RecordingLogger quiet(LOG_DEBUG, "");
    quiet.LogFunctionEntrance("Kadro::DAZ", "DAZColumn", "LogColumn");
    EXPECT_TRUE(quiet.m_lines.empty());
}

TEST_F(LoggerTest, LevelAndLocaleAreStoredAsGiven)
{
    WriteIni("DriverLocale=fr-FR");
    RecordingLogger logger(LOG_INFO, "");
    EXPECT_EQ("fr-FR", logger.GetLocale());
    // The setter takes 9 without a range check, unlike the constructor, which ends the process for
    // a level of 7 in the last test of this group.
    logger.SetLogLevel(static_cast<LogLevel>(9));
    EXPECT_EQ(9, static_cast<int>(logger.GetLogLevel()));
    logger.SetLocale("de-DE");
    EXPECT_EQ("de-DE", logger.GetLocale());
}

TEST_F(LoggerTest, SettingsGiveLevelNamespaceAndLocale)
{
    WriteIni("LogLevel=LOG_WARNING\nLogNamespace=Kadro::ODBC\nDriverLocale=ja-JP\nLogPath=" + LogDir());
    DAZFileLogger logger(W("settings.log"));
    EXPECT_EQ(LOG_WARNING, logger.GetLogLevel());
    EXPECT_EQ("ja-JP", logger.GetLocale());
    // Only the second of the three calls passes both filters: the first has the wrong namespace,
    // and the third is LOG_INFO (4) against a limit of LOG_WARNING (3).
    logger.LogWarning("Kadro::DAZ", "C", "F", "dropped");
    logger.LogWarning("Kadro::ODBC", "C", "F", "kept");
    logger.LogInfo("Kadro::ODBC", "C", "F", "too fine");
    // The logger is still alive here, so a line has to reach the file during the log call and not
    // only when the logger is destroyed.
    std::vector<std::string> const lines = ReadLines(LogDir() + "/settings.log");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Kadro::ODBC::C::F: kept"));
}

TEST_F(LoggerTest, AnErrorExceptionBeforeAnyDriverIsLoggedUnformatted)
{
    RecordingLogger logger(LOG_ERROR, "");
    // With no driver to supply message texts, the logged line is the exception's own ToString,
    // which still contains the message key. A failure before start-up can thus be identified from
    // the log.
    DAZException error(W("FuncNotSupported"), 3, 4);
    logger.LogError("Kadro::DAZ", "C", "F", error);
    ASSERT_EQ(1u, logger.m_lines.size());
    EXPECT_EQ(N(error.ToString()), logger.m_lines[0].text);
    EXPECT_NE(std::string::npos, logger.m_lines[0].text.find("FuncNotSupported"));
}

TEST_F(LoggerTest, TheExceptionBeingHandledIsLoggedThroughTheLogger)
{
    RecordingLogger logger(LOG_ERROR, "");
    try
    {
        throw DAZException(W("CellmarkingNotSupported"));
    }
    catch (...)
    {
        // Called inside the handler, because only there is an exception current. The function gets
        // no exception argument and has to find out the type itself: a DAZException gives a text
        // with its key, a std::runtime_error just its what() text.
        ErrorException::LogCurrentException(logger, "Kadro::DAZ", "C", "F");
    }
    try
    {
        throw std::runtime_error("plain failure");
    }
    catch (...)
    {
        ErrorException::LogCurrentException(logger, "Kadro::DAZ", "C", "G");
    }
    ASSERT_EQ(2u, logger.m_lines.size());
    EXPECT_EQ(LOG_ERROR, logger.m_lines[0].level);
    EXPECT_NE(std::string::npos, logger.m_lines[0].text.find("CellmarkingNotSupported"));
    EXPECT_EQ("plain failure", logger.m_lines[1].text);

    // The exception is logged as LOG_ERROR (2), so a logger that stops at LOG_FATAL (1) keeps
    // nothing.
    RecordingLogger fatalOnly(LOG_FATAL, "");
    try
    {
        throw std::runtime_error("not logged");
    }
    catch (...)
    {
        ErrorException::LogCurrentException(fatalOnly, "Kadro::DAZ", "C", "F");
    }
    EXPECT_TRUE(fatalOnly.m_lines.empty());
}

TEST(DAZLogTimestamp, MillisecondsAlwaysTakeThreeDigits)
{
    // The local time zone of the scope is UTC; members go in reverse order, so the zone is
    // read again after TZ is restored.
    struct ZoneRefresh
    {
        ~ZoneRefresh() { tzset(); }
    };
    struct UtcZone
    {
        // TZ is already set when the body runs, because members are built first; tzset then makes
        // the C library take up the new zone. The object needs a name so that it lives until the
        // test ends.
        UtcZone() : m_tz("TZ", "UTC") { tzset(); }
        ZoneRefresh m_refresh;
        ScopedEnv m_tz;
    } const utc;
    struct Case
    {
        long nanoseconds;
        char const* text;
    } const cases[] = {
        {42000000, "Mar 07 09:05:03.042"},
        {0, "Mar 07 09:05:03.000"},
        {999999999, "Mar 07 09:05:03.999"},
        {7500000, "Mar 07 09:05:03.007"},
    };
    // Nanoseconds are cut to whole milliseconds, not rounded: 7500000 gives 7 and is printed as
    // 007. With 999999999 the result stays at .999, as rounding up would need a carry into the
    // seconds.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        // 7 March 2024 09:05:03 UTC.
        struct timespec const time = {1709802303, c.nanoseconds};
        // A fresh string for each case, since AppendLogTimestamp adds to what is there.
        std::string line;
        AppendLogTimestamp(time, line);
        EXPECT_EQ(c.text, line);
    }
}

TEST_F(LoggerTest, FileLinesHaveTheFixedLayout)
{
    WriteIni("LogLevel=6\nLogPath=" + LogDir());
    {
        DAZFileLogger logger(W("layout.log"));
        logger.LogInfo("Kadro::DAZ", "DAZColumn", "LogColumn", "value %d of %s", 42, "x");
        logger.LogWarning("Kadro::DAZ", "DAZColumn", "LogColumn", "careful");
        logger.LogFunctionEntrance("Kadro::DAZ", "DAZColumn", "LogColumn");
    }
    std::vector<std::string> const lines = ReadLines(LogDir() + "/layout.log");
    ASSERT_EQ(3u, lines.size());
    char const* const levels[] = {"INFO ", "WARN ", "TRACE"};
    char const* const texts[] = {"value 42 of x", "careful", "+++++ enter +++++"};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE(lines[i]);
        std::smatch match;
        // Groups 3 to 5 cannot contain blanks but may contain colons. The greedy third group takes
        // as much as still leaves two names behind it, so "Kadro::DAZ::DAZColumn::LogColumn"
        // splits into "Kadro::DAZ", "DAZColumn" and "LogColumn".
        ASSERT_TRUE(std::regex_match(lines[i], match, LINE_FORMAT));
        EXPECT_EQ(levels[i], match[1].str());
        // The lines were written by this very thread, so its id can be compared directly.
        EXPECT_EQ(std::to_string(Thread::GetThreadId()), match[2].str());
        EXPECT_EQ("Kadro::DAZ", match[3].str());
        EXPECT_EQ("DAZColumn", match[4].str());
        EXPECT_EQ("LogColumn", match[5].str());
        EXPECT_EQ(texts[i], match[6].str());
    }
    struct stat status;
    ASSERT_EQ(0, stat((LogDir() + "/layout.log").c_str(), &status));
    // The mask removes the file type bits. What remains has to be read and write for the owner and
    // nothing for group and others.
    EXPECT_EQ(0600u, status.st_mode & 0777u);
}

TEST_F(LoggerTest, APercentSignInANameIsPrintedAsItIs)
{
    WriteIni("LogLevel=Trace\nLogPath=" + LogDir());
    {
        DAZFileLogger logger(W("percent.log"));
        // Read as conversions, %n and %s would write through and read from the argument list.
        logger.LogWarning("Kadro::%s", "Cl%nass", "F%%", "x %d", 5);
        logger.LogFunctionEntrance("Kadro::%n", "%s", "%d");
    }
    std::vector<std::string> const lines = ReadLines(LogDir() + "/percent.log");
    ASSERT_EQ(2u, lines.size());
    // The message is still formatted, "x %d" becoming "x 5", while the names around it are copied.
    // "F%%" keeps both signs; as part of a format string it would have come out as "F%".
    EXPECT_NE(std::string::npos, lines[0].find(" Kadro::%s::Cl%nass::F%%: x 5"));
    EXPECT_NE(std::string::npos, lines[1].find(" Kadro::%n::%s::%d: +++++ enter +++++"));
}

TEST_F(LoggerTest, NothingIsCreatedWhileLoggingIsOff)
{
    // The ini names a path but no level, and logging is then off. Even a fatal message must not
    // lead to a directory, let alone a file.
    WriteIni("LogPath=" + LogDir());
    {
        DAZFileLogger logger(W("off.log"));
        EXPECT_EQ(LOG_OFF, logger.GetLogLevel());
        logger.LogFatal("Kadro::DAZ", "C", "F", "not written");
        logger.LogError("Kadro::DAZ", "C", "F", DAZException(W("K")));
    }
    struct stat status;
    EXPECT_NE(0, stat(LogDir().c_str(), &status));
}

TEST_F(LoggerTest, AnUnwritableLogDirectorySendsTheSameLinesToStandardError)
{
    // A directory below a plain file can be made by no one, root included.
    std::string const blocker = Dir() + "/plain-file";
    WriteFile(blocker, "x");
    WriteIni("LogLevel=Info\nLogPath=" + blocker + "/logs");
    DAZFileLogger logger(W("lost.log"));
    testing::internal::CaptureStderr();
    logger.LogError("Kadro::DAZ", "DAZColumn", "LogColumn", "first %s", "line");
    logger.LogInfo("Kadro::DAZ", "DAZColumn", "LogColumn", "second %d", 2);
    std::string const captured = testing::internal::GetCapturedStderr();

    std::vector<std::string> lines;
    std::istringstream in(captured);
    // Standard error may carry other output as well, so only lines in the complete log format are
    // counted. All of the captured text is shown if the count is wrong.
    for (std::string line; std::getline(in, line);)
    {
        if (std::regex_match(line, LINE_FORMAT))
            lines.push_back(line);
    }
    ASSERT_EQ(2u, lines.size()) << captured;
    EXPECT_NE(std::string::npos, lines[0].find("ERROR "));
    EXPECT_NE(std::string::npos, lines[0].find("Kadro::DAZ::DAZColumn::LogColumn: first line"));
    EXPECT_NE(std::string::npos, lines[1].find("Kadro::DAZ::DAZColumn::LogColumn: second 2"));
}

TEST_F(LoggerTest, SizeAndCountSettingsRotateTheFile)
{
    EXPECT_EQ(20971520ul, DAZFileLogger::DEFAULT_MAX_FILE_SIZE);
    EXPECT_EQ(50u, DAZFileLogger::DEFAULT_MAX_FILE_COUNT);
    WriteIni("LogLevel=Info\nLogFileSize=1k\nLogFileCount=2\nLogPath=" + LogDir());
    {
        // A line here takes at least 53 bytes with its newline, so 100 lines make over 5000 bytes,
        // far more than two files of 1024 hold. A count of 2 includes the live file: rotated.log
        // and rotated.1.log exist, and rotated.2.log must not.
        DAZFileLogger logger(W("rotated.log"));
        for (int i = 0; i < 100; ++i)
            logger.LogInfo("Kadro::DAZ", "C", "F", "line %d", i);
    }
    struct stat status;
    ASSERT_EQ(0, stat((LogDir() + "/rotated.log").c_str(), &status));
    EXPECT_LT(status.st_size, 1024);
    EXPECT_EQ(0, stat((LogDir() + "/rotated.1.log").c_str(), &status));
    EXPECT_NE(0, stat((LogDir() + "/rotated.2.log").c_str(), &status));
}

TEST_F(LoggerTest, AZeroOrBadCountSettingFallsBackToTheDefault)
{
    for (char const* count : {"0", "abc", ""})
    {
        SCOPED_TRACE(count);
        WriteIni(std::string("LogLevel=Info\nLogFileCount=") + count + "\nLogFileSize=junk\nLogPath=" + LogDir());
        // A bad setting must not keep the program from logging, so building the logger and writing
        // a line both have to go through. The explicit constructor is stricter and throws for a
        // count of 0.
        EXPECT_NO_THROW(DAZFileLogger(W("count.log")).LogInfo("Kadro::DAZ", "C", "F", "fine"));
    }
}

TEST_F(LoggerTest, TheExplicitConstructorUsesThePathAsGiven)
{
    std::string const path = Dir() + "/explicit.log";
    {
        DAZFileLogger logger(W(path), LOG_DEBUG, "Kadro::DAZ", 1 << 20, 3);
        EXPECT_EQ(LOG_DEBUG, logger.GetLogLevel());
        logger.LogDebug("Kadro::DAZ", "C", "F", "here");
        logger.LogDebug("Kadro::ODBC", "C", "F", "elsewhere");
    }
    std::vector<std::string> const lines = ReadLines(path);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(": here"));
    // A count of 0 leaves no room even for the live file, and a caller who passes it in code gets
    // an exception instead of a default.
    EXPECT_THROW(DAZFileLogger(W(path), LOG_DEBUG, "", 1 << 20, 0), ErrorException);
}

TEST_F(LoggerTest, LinesOfSeveralThreadsNeverMix)
{
    WriteIni("LogLevel=Debug\nLogPath=" + LogDir());
    {
        DAZFileLogger logger(W("threads.log"));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            // The thread number is captured by value, because the loop variable changes while
            // earlier threads run. The logger is captured by reference, which holds because all
            // threads are joined before its scope ends.
            threads.emplace_back(
                [&logger, t]
                {
                    for (int i = 0; i < 200; ++i)
                        logger.LogDebug("Kadro::DAZ", "C", "F", "thread %d line %d %s", t, i,
                                        "some padding to make the line longer than a few bytes");
                });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    std::vector<std::string> const lines = ReadLines(LogDir() + "/threads.log");
    // Four threads with 200 lines each give 800. Two messages run together would lower the count,
    // and one split by another would break the format check below. The lines stay far below the
    // default file size, so no rotation moves part of them to another file.
    ASSERT_EQ(800u, lines.size());
    for (std::string const& line : lines)
        ASSERT_TRUE(std::regex_match(line, LINE_FORMAT)) << line;
}

TEST_F(LoggerTest, ALevelOutsideTheRangeIsAnInternalError)
{
    // The check runs in a child process, which has to end with this text on standard error; the
    // test process itself goes on.
    EXPECT_DEATH(RecordingLogger(static_cast<LogLevel>(7), ""), "Invalid Log Level");
}
