/*
 * Covers logging from the level check through the line format to the hourly files, and the masking
 * of secrets in text meant for a log. Time comes from a replaceable clock that reads one shared
 * atomic, so the tests can predict the hour in a file name and move it. The file tests log through
 * DefaultLogSystem and read the file back, polling up to a deadline because a full batch may reach
 * the disk after the logging call has returned.
 */
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/LogRedaction.h"
#include "core/utils/LogClock.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include "TextFiles.h"
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using Kiv::Utils::DateFormat;
using Kiv::Utils::DateTime;
using Kiv::Utils::Logging::DefaultLogSystem;
using Kiv::Utils::Logging::LogLevel;

namespace
{
    using KadroTest::ReadFile;

    // Counts newline characters, so a line still being written without its end is not counted and
    // the polling loops wait for complete lines.
    std::size_t CountLines(const std::string& in_text)
    {
        return static_cast<std::size_t>(std::count(in_text.begin(), in_text.end(), '\n'));
    }

    // The log system's clock, moved by the tests.
    std::atomic<long long> s_logMicros{0};
    DateTime TestClock()
    {
        return DateTime::FromMicros(s_logMicros.load());
    }

    // Installs the test clock for a scope and then puts the previous one back. The time is stored
    // before the clock is switched, so the first reading is already right. Declare it before a log
    // system, so that lines written by that system's destructor still see the test's time.
    class ScopedLogClock
    {
    public:
        explicit ScopedLogClock(const char* in_iso)
        {
            s_logMicros = DateTime(in_iso, DateFormat::ISO_8601).Micros();
            m_old = Kiv::Utils::Logging::SetLogClock(&TestClock);
        }
        ~ScopedLogClock() { Kiv::Utils::Logging::SetLogClock(m_old); }

    private:
        Kiv::Utils::Logging::LogClock m_old;
    };
}

TEST(LoggingTest, NothingIsBuiltWithoutALogSystem)
{
    // A log system left installed by another test would make the macro build its text and void the
    // check below.
    ASSERT_EQ(nullptr, Kiv::Utils::Logging::GetLogSystem());
    bool built = false;
    auto text = [&]
    {
        built = true;
        return "x";
    };
    KIV_LOG_STREAM(LogLevel::Fatal, "Tag", text());
    EXPECT_FALSE(built);
}

TEST(LoggingTest, TheLevelDecidesAndLinesHaveThePrefix)
{
    ScopedLogClock clock("2001-01-01T10:00:00Z");
    KivTest::ScopedCapture capture(LogLevel::Warn);
    // With the capture at Warn, the first three levels pass and the last three are dropped, which
    // leaves three lines.
    for (LogLevel level :
         {LogLevel::Fatal, LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Debug, LogLevel::Trace})
    {
        KIV_LOG(level, "DateTime", "level %d", static_cast<int>(level));
    }
    std::vector<std::string> lines = capture.log->Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(0u, lines[0].find("[FATAL] 2001-01-01 10:00:00 DateTime [0x"));
    EXPECT_EQ(0u, lines[1].find("[ERROR] "));
    EXPECT_EQ(0u, lines[2].find("[WARN] "));
    EXPECT_NE(std::string::npos, lines[2].find("] level 3\n"));

    // These calls bypass the macro, and level 7 is kept although the capture is set to Warn, so
    // the filtering is not done by Log here. The placeholder for an unnamed level has to match its
    // exact spelling below.
    capture.log->Log(static_cast<LogLevel>(7), "T", "%s", "odd");
    std::ostringstream stream;
    stream << "streamed " << 42;
    capture.log->LogStream(LogLevel::Error, "T", stream);
    lines = capture.log->Lines();
    EXPECT_EQ(0u, lines[3].find("[UNKOWN] "));
    EXPECT_NE(std::string::npos, lines[4].find("] streamed 42\n"));
}

TEST(LoggingTest, DefaultLogSystemWritesInBatchesOfAHundred)
{
    KadroTest::TempDir dir;
    ScopedLogClock clock("2001-01-01T10:15:00Z");
    const std::string prefix = dir.Path() + "/kiv_sdk_";
    const std::string file = prefix + "2001-01-01-10.log";
    {
        DefaultLogSystem log(LogLevel::Info, prefix);
        // Stops one line short of a batch, so nothing may be in the file yet.
        for (int i = 0; i < 99; ++i)
        {
            log.Log(LogLevel::Info, "T", "line %d", i);
        }
        // Gives a write that comes too early the time to show up; too short a pause could miss one
        // but could not fail a correct run.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(0u, CountLines(ReadFile(file)));
        log.Log(LogLevel::Info, "T", "line %d", 99);
        // The deadline only keeps the test from hanging. The count after the loop is what reports
        // a timeout.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (CountLines(ReadFile(file)) < 100 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(100u, CountLines(ReadFile(file)));
        // This line starts a new batch, which is written when the log system is destroyed at the
        // end of the block, hence the total of 101.
        log.Log(LogLevel::Info, "T", "remainder");
    }
    std::string text = ReadFile(file);
    EXPECT_EQ(101u, CountLines(text));
    EXPECT_NE(std::string::npos, text.find("] remainder\n"));
    struct stat info;
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner only.
    EXPECT_EQ(0600u, info.st_mode & 0777);
}

TEST(LoggingTest, ANewGmtHourStartsANewFileAndTheSameHourAppends)
{
    KadroTest::TempDir dir;
    ScopedLogClock clock("2001-01-01T10:59:00Z");
    const std::string prefix = dir.Path() + "/kiv_sdk_";
    {
        DefaultLogSystem log(LogLevel::Info, prefix);
        log.Log(LogLevel::Info, "T", "first hour");
    } // written at destruction, still at 10:59
    {
        // A restart in the same hour appends to the hour's file.
        DefaultLogSystem log(LogLevel::Info, prefix);
        // A full batch is written while the clock still says 10:59, and with the line from the
        // first block it makes 101.
        for (int i = 0; i < 100; ++i)
        {
            log.Log(LogLevel::Info, "T", "same hour again");
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (CountLines(ReadFile(prefix + "2001-01-01-10.log")) < 101 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The clock moves only once the batch is on disk; moved earlier, it could send those lines
        // to the eleven o'clock file.
        s_logMicros = DateTime("2001-01-01T11:00:01Z", DateFormat::ISO_8601).Micros();
        log.Log(LogLevel::Info, "T", "next hour");
    }
    std::string ten = ReadFile(prefix + "2001-01-01-10.log");
    std::string eleven = ReadFile(prefix + "2001-01-01-11.log");
    EXPECT_EQ(101u, CountLines(ten));
    EXPECT_NE(std::string::npos, ten.find("first hour"));
    EXPECT_EQ(std::string::npos, ten.find("next hour"));
    EXPECT_EQ(1u, CountLines(eleven)) << eleven;
    EXPECT_NE(std::string::npos, eleven.find("next hour"));
}

TEST(LogRedactionTest, SecretsNeverReachALine)
{
    using namespace Kiv::Utils::Logging;
    EXPECT_EQ("***", RedactHeaderValue("Authorization", "KIV4-HMAC-SHA256 Credential=x"));
    EXPECT_EQ("***", RedactHeaderValue("x-vqr-security-token", "tok"));
    EXPECT_EQ("***", RedactHeaderValue("Proxy-Authorization", "Basic abc"));
    EXPECT_EQ("***", RedactHeaderValue("Set-Cookie", "a=b"));
    EXPECT_EQ("text/xml", RedactHeaderValue("content-type", "text/xml"));
    // Only the values of sensitive parameters are masked; their names and the bare flag stay
    // readable.
    EXPECT_EQ("https://h/p?X-Vqr-Signature=***&X-Vqr-Security-Token=***&flag",
              RedactUrl("https://h/p?X-Vqr-Signature=abc&X-Vqr-Security-Token=t%2F&flag"));
    EXPECT_EQ("https://h/p", RedactUrl("https://h/p"));
    // A line of name=value pairs, unlike a header line, has its values masked throughout, even the
    // date.
    EXPECT_EQ("host:h\nx-vqr-security-token:***\nX-Vqr-Date=***&X-Vqr-Signature=***\n",
              RedactHeaderLines("host:h\nx-vqr-security-token:secret\nX-Vqr-Date=1&X-Vqr-Signature=s\n"));
    // The blank after the colon goes with the value, but the line ending is preserved.
    EXPECT_EQ("Authorization:***\r\n", RedactHeaderLines("Authorization: Basic abc\r\n"));
    EXPECT_EQ("KIV4-HMAC-SHA256 Credential=a/b, SignedHeaders=host, Signature=***",
              RedactAuthorization("KIV4-HMAC-SHA256 Credential=a/b, SignedHeaders=host, Signature=abcdef"));
}
