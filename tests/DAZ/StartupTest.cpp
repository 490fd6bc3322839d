/*
 * Drives the process-wide start-up and tear-down of the driver through Initialize and
 * Uninitialize, and checks what each leaves in the static singletons. The calls are counted, so a
 * successful Initialize needs its own Uninitialize, while one that throws needs none. A test
 * shapes the coming start-up beforehand, by writing ini settings and message files or by swapping
 * the driver options, then starts, inspects the statics, stops and often reads the log file.
 * Because that state belongs to the whole process, a test that left it running would spoil the
 * ones after it; the fixture's destructor checks for this.
 */
#include "DAZ/DAZDriverFactory.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZException.h"
#include "DAZ/IDriver.h"
#include "DAZ/SharedSingletonManager.h"

#include "MessageFiles.h"
#include "Support/AutoPtr.h"
#include "Support/DMCharacteristics.h"
#include "Support/ILogger.h"
#include "Support/KadroSecurity.h"
#include "Support/Platform.h"
#include "Support/SingletonWrapperT.h"
#include "Support/ThreadPool.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    // Matches a whole log line at INFO level: month, day, time with milliseconds, level, a number
    // and the logging function. Group 1 captures what follows the function name, so the tests
    // compare just the version text.
    std::regex const VERSION_LINE(R"(^[A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2}\.\d{3} INFO  \d+ )"
                                  R"(Kadro::DAZ::SharedSingletonManager::LogVersions: (.*)$)");

    /// The start-up's settings come from a private ini file; the test driver names the
    /// directory of its library as given here. Every test leaves the process stopped.
    class StartupTest : public MessageFixture
    {
    protected:
        // Options are installed before the test body runs, so a test that never calls SetOptions
        // still starts a driver with this location.
        StartupTest()
        {
            DriverOptions options;
            options.location = Dir() + "/lib/";
            m_options.Attach(new ScopedDriverOptions(options));
        }

        // Runs after each test body, so a missing Uninitialize or a leaked driver fails the very
        // test that caused it.
        ~StartupTest() override
        {
            EXPECT_EQ(nullptr, DAZDriverSingleton::GetDAZDriver());
            EXPECT_EQ(0, LiveDrivers());
        }

        std::string LogDir() const { return Dir() + "/logs"; }

        // Replaces the whole set of options, not single fields. A default DriverOptions therefore
        // drops the location given by the constructor; start from CurrentDriverOptions() to keep
        // it.
        void SetOptions(DriverOptions const& in_options)
        {
            // The old object goes first. With a single Attach the new one would be constructed
            // while the old one was still alive, and their lifetimes would overlap.
            m_options.Attach(nullptr);
            m_options.Attach(new ScopedDriverOptions(in_options));
        }

        // Destroyed after the destructor's body and before the base fixture, so the options are
        // still in force while the final checks run.
        AutoPtr<ScopedDriverOptions> m_options;
    };

    /// Waits a little, then records that it ran to its end.
    class SlowTask : public ITask
    {
    public:
        void Run() override
        {
            // Long enough for the task to be still under way when the test goes on to tear down
            // and start again.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            m_done = true;
        }

        // Written on a pool thread and read on the test's thread, hence atomic.
        std::atomic<bool> m_done{false};
    };

    // Does nothing when called; the test compares only its address.
    void NoteThreadEvent(ThreadEventID, void*) {}
}

// Follows the count through 1, 2, 1 and 0: the inner pair of calls must change nothing, and only
// the step to 0 takes the singletons away.
TEST_F(StartupTest, OnlyTheFirstStartUpAndTheLastTearDownDoWork)
{
    SharedSingletonManager::Initialize(false);
    IDriver* driver = DAZDriverSingleton::GetDAZDriver();
    ASSERT_NE(nullptr, driver);
    // The start-up passes the process ID to the driver as its instance ID.
    EXPECT_EQ(static_cast<uint64_t>(getpid()), driver->GetInstanceID());
    EXPECT_NE(nullptr, Platform::s_platform);
    EXPECT_NE(nullptr, DMCharacteristics::GetCurrent());
    EXPECT_NE(nullptr, SingletonWrapperT<KadroSecurity>::GetInstance());
    // The start-up creates the pool but does not start it; starting it is left to its user.
    EXPECT_TRUE(SingletonWrapperT<ThreadPool>::GetInstance()->IsStopped());
    SqlConverterFactory* converters = SingletonWrapperT<SqlConverterFactory>::GetInstance();
    EXPECT_NE(nullptr, SingletonWrapperT<SqlDataFactory>::GetInstance());
    EXPECT_NE(nullptr, SingletonWrapperT<SqlDataTypeUtilities>::GetInstance());
    EXPECT_NE(nullptr, SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance());
    EXPECT_NE(nullptr, SingletonWrapperT<SqlCDataTypeUtilities>::GetInstance());
    EXPECT_NE(nullptr, SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance());
    ASSERT_NE(nullptr, SqlCDataPool::s_poolInstance);
    // The process pool makes values of the process metadata.
    int16_t const signedLong = -16; // SQL_C_SLONG
    AutoPtr<SqlCData> value = SqlCDataPool::s_poolInstance->Get(signedLong);
    EXPECT_FALSE(value.IsNull());
    // The value goes back while the pool exists, since the last tear-down below removes the pool.
    SqlCDataPool::s_poolInstance->Release(value);
    // The number of factory calls so far. An unchanged number after the inner pair shows that no
    // second driver was made, even briefly.
    int const calls = FactoryCalls();

    SharedSingletonManager::Initialize(false);
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(calls, FactoryCalls());
    EXPECT_EQ(driver, DAZDriverSingleton::GetDAZDriver());
    // The driver must not be told that it is unloading while one start-up is still open.
    EXPECT_FALSE(driver->IsDriverUnloading());
    EXPECT_EQ(converters, SingletonWrapperT<SqlConverterFactory>::GetInstance());
    EXPECT_NE(nullptr, DMCharacteristics::GetCurrent());

    // The count reaches 0 here, so this call does the real tear-down.
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(nullptr, DAZDriverSingleton::GetDAZDriver());
    EXPECT_EQ(nullptr, DMCharacteristics::GetCurrent());
    EXPECT_EQ(nullptr, Platform::s_platform);
    EXPECT_EQ(nullptr, SqlCDataPool::s_poolInstance);
}

TEST_F(StartupTest, AValuePoolThatExistsBeforeStartUpIsKept)
{
    // Declared before the pool that is built on it and still in scope when Uninitialize deletes
    // that pool.
    SqlCTypeMetadataFactory factory;
    SqlCDataPool* pool = new SqlCDataPool(factory);
    // From here the static pointer owns the pool, so the test must not delete it.
    SqlCDataPool::s_poolInstance = pool;
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(pool, SqlCDataPool::s_poolInstance);
    // The tear-down deletes it with the rest.
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(nullptr, SqlCDataPool::s_poolInstance);
}

TEST_F(StartupTest, AFailingTypeCreatorLeavesNothingBehind)
{
    // Each round lets one of the creators numbered 1 to 6 throw, so the start-up is broken off at
    // a different point and must undo whatever it had built by then.
    for (int creator = 1; creator <= 6; ++creator)
    {
        SCOPED_TRACE(creator);
        DriverOptions failing;
        failing.failingCreator = creator;
        SetOptions(failing);
        // No Uninitialize follows, because a start-up that threw was not counted.
        EXPECT_THROW(SharedSingletonManager::Initialize(false), std::runtime_error);
        EXPECT_EQ(nullptr, DAZDriverSingleton::GetDAZDriver());
        EXPECT_EQ(nullptr, SqlCDataPool::s_poolInstance);
        EXPECT_EQ(0, LiveDrivers());
    }
    // After six failures a normal start-up must succeed and be undone by a single tear-down, which
    // shows that the failures left no count behind.
    SetOptions(DriverOptions());
    SharedSingletonManager::Initialize(false);
    EXPECT_NE(nullptr, SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance());
    SharedSingletonManager::Uninitialize();
}

TEST_F(StartupTest, TheDriverGivesTheTransferLimitsEncodingsAndThreadEvents)
{
    // Three different limits are used so that a mix-up between them would show. The 0 for the
    // extra chunk is the lowest value accepted, and must arrive as 0 rather than be replaced by a
    // default.
    DriverOptions options = CurrentDriverOptions();
    options.retrieveChunk = 100;
    options.pushChunk = 200;
    options.extraChunk = 0;
    options.charEncoding = ENC_LATIN1;
    options.wcharEncoding = ENC_UTF_32LE;
    options.eventHandler = &NoteThreadEvent;
    SetOptions(options);
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(100, DAZDriverSingleton::m_maxRetrieveDataChunkSize);
    EXPECT_EQ(200, DAZDriverSingleton::m_maxPushParamDataChunkSize);
    EXPECT_EQ(0, DAZDriverSingleton::m_maxExtraRetrieveDataChunkSize);
    EXPECT_EQ(ENC_LATIN1, kadro_wstring::s_databaseCharEncoding);
    EXPECT_EQ(ENC_UTF_32LE, kadro_wstring::s_databaseWCharEncoding);
    EXPECT_EQ(&NoteThreadEvent, SingletonWrapperT<ThreadPool>::GetInstance()->GetThreadEventHandler());
    SharedSingletonManager::Uninitialize();

    // The limits are statics that outlive a tear-down, so a second start-up with default options
    // must overwrite 100, 200 and 0 with 65532.
    SetOptions(DriverOptions());
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(65532, DAZDriverSingleton::m_maxRetrieveDataChunkSize);
    EXPECT_EQ(65532, DAZDriverSingleton::m_maxPushParamDataChunkSize);
    EXPECT_EQ(65532, DAZDriverSingleton::m_maxExtraRetrieveDataChunkSize);
    SharedSingletonManager::Uninitialize();
}

TEST_F(StartupTest, TheVersionsAreLoggedAtInfoWhateverTheLevel)
{
    // At this level an ordinary INFO line would be filtered out, yet both version lines are
    // expected in the file.
    WriteIni("LogLevel=Error\nLogPath=" + LogDir() + "\nERRORMESSAGESPATH=" + m_messages);
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(LOG_ERROR, DAZDriverSingleton::GetDAZDriver()->GetDriverLog()->GetLogLevel());
    SharedSingletonManager::Uninitialize();

    std::vector<std::string> const lines = ReadLines(LogDir() + "/driver.log");
    // Has to be an ASSERT, as the lines are indexed below. The exact count also shows that nothing
    // else was logged.
    ASSERT_EQ(2u, lines.size());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, VERSION_LINE)) << lines[0];
    EXPECT_EQ("SDK Version: 10.01.20.1165", match[1].str());
    ASSERT_TRUE(std::regex_match(lines[1], match, VERSION_LINE)) << lines[1];
    EXPECT_EQ("DAZI Version: 10.01.1165", match[1].str());
}

TEST_F(StartupTest, WithLoggingOffNothingIsWritten)
{
    // No LogLevel is given, which leaves the level at LOG_OFF even though a path is set.
    WriteIni("LogPath=" + LogDir());
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(LOG_OFF, DAZDriverSingleton::GetDAZDriver()->GetDriverLog()->GetLogLevel());
    SharedSingletonManager::Uninitialize();
    struct stat status;
    // A non-zero result means the path does not exist: with logging off, not even the directory is
    // created.
    EXPECT_NE(0, stat(LogDir().c_str(), &status));
}

TEST_F(StartupTest, AnUnwritableLogDirectorySendsTheStartUpLinesToStandardError)
{
    // A plain file stands where the parent directory should be. No directory can be made beneath
    // it whatever rights the user has, so the test also works for root.
    std::string const blocker = Dir() + "/plain-file";
    WriteFile(blocker, "x");
    WriteIni("LogLevel=Info\nLogPath=" + blocker + "/logs");
    // Capturing has to begin before the start-up, which is when the version lines are written.
    testing::internal::CaptureStderr();
    SharedSingletonManager::Initialize(false);
    SharedSingletonManager::Uninitialize();
    std::string const captured = testing::internal::GetCapturedStderr();
    // Only version lines are counted, so other output on standard error does not disturb the
    // result.
    int versionLines = 0;
    std::istringstream in(captured);
    for (std::string line; std::getline(in, line);)
        versionLines += std::regex_match(line, VERSION_LINE) ? 1 : 0;
    EXPECT_EQ(2, versionLines) << captured;
}

TEST_F(StartupTest, AFailedFirstStartUpIsTriedAgainByTheNext)
{
    DriverOptions failing = CurrentDriverOptions();
    failing.failFactory = true;
    SetOptions(failing);
    EXPECT_THROW(SharedSingletonManager::Initialize(false), std::runtime_error);
    EXPECT_EQ(nullptr, DAZDriverSingleton::GetDAZDriver());
    EXPECT_EQ(nullptr, DMCharacteristics::GetCurrent());
    EXPECT_EQ(nullptr, Platform::s_platform);
    // Throws again instead of merely raising the count, so the first failure did not pass for a
    // completed start-up.
    EXPECT_THROW(SharedSingletonManager::Initialize(false), std::runtime_error);

    DriverOptions working = failing;
    working.failFactory = false;
    SetOptions(working);
    // Taken after both failures; exactly one further factory call must follow.
    int const calls = FactoryCalls();
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(calls + 1, FactoryCalls());
    EXPECT_NE(nullptr, DAZDriverSingleton::GetDAZDriver());
    // One tear-down matches the one start-up that succeeded.
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(nullptr, DAZDriverSingleton::GetDAZDriver());
}

TEST_F(StartupTest, APoolStillRunningAtTheLastTearDownIsStoppedAndJoinedBeforeItIsReplaced)
{
    SharedSingletonManager::Initialize(false);
    ThreadPool* pool = SingletonWrapperT<ThreadPool>::GetInstance();
    pool->Start();
    // The pool works on this local object itself, so it must live until the pool has been joined,
    // which the second Initialize sees to.
    SlowTask task;
    pool->PostTask(task);
    SharedSingletonManager::Uninitialize();
    // Left in place: its owner has not stopped it.
    EXPECT_EQ(pool, SingletonWrapperT<ThreadPool>::GetInstance());
    EXPECT_FALSE(pool->IsStopped());

    // Has to stop the old pool and wait for its thread before putting a new one in place. The
    // finished task is the proof: without the wait, m_done could still be false after the 200 ms
    // task was posted.
    SharedSingletonManager::Initialize(false);
    EXPECT_TRUE(task.m_done.load());
    // The new pool is recognised by its state, stopped and without threads. Comparing addresses
    // would prove nothing, since it may be allocated where the old one was.
    ThreadPool* fresh = SingletonWrapperT<ThreadPool>::GetInstance();
    EXPECT_TRUE(fresh->IsStopped());
    EXPECT_EQ(0u, fresh->GetThreadCount());
    SharedSingletonManager::Uninitialize();
}

// Traces an exception to its log text: the key finds code 17 and its text in package 2, SQLFoo
// replaces %1%, and the line gives "Kadro::DAZ::C::F: " followed by "[Kadro][DAZ] (17) Not
// supported: SQLFoo."
TEST_F(StartupTest, LogErrorGivesAnErrorsTextThroughTheDriversMessages)
{
    WriteIni("LogLevel=Error\nLogPath=" + LogDir() + "\nERRORMESSAGESPATH=" + m_messages);
    WriteLocaleFile("en-US", "ODBCMessages",
                    MessagesDocument(PackageElement("2", "DAZ", {{"FuncNotSupported", "17", "Not supported: %1%."}})));
    SharedSingletonManager::Initialize(false);
    ILogger* log = DAZDriverSingleton::GetDAZDriver()->GetDriverLog();
    log->LogError("Kadro::DAZ", "C", "F", DAZException(DIAG_GENERAL_ERROR, W("FuncNotSupported"), {W("SQLFoo")}));
    SharedSingletonManager::Uninitialize();
    std::string const text = ReadFile(LogDir() + "/driver.log");
    EXPECT_NE(std::string::npos, text.find("ERROR ")) << text;
    EXPECT_NE(std::string::npos, text.find("Kadro::DAZ::C::F: [Kadro][DAZ] (17) Not supported: SQLFoo.")) << text;
}

TEST_F(StartupTest, MessagesBesideTheLibraryAndSubstitutionWarningsInTheDriverLog)
{
    // Without ERRORMESSAGESPATH the messages are looked for under the driver's location, in a
    // directory named after the locale.
    WriteIni("LogLevel=Warning\nLogPath=" + LogDir());
    MakeDirectory(Dir() + "/lib");
    MakeDirectory(Dir() + "/lib/en-US");
    WriteFile(Dir() + "/lib/en-US/ODBCMessages.xml",
              MessagesDocument(
                  PackageElement("2", "DAZ", {{"K", "5", "only %1% here, not %3%"}, {"Twice", "6", "%1% and %1%"}})));
    SharedSingletonManager::Initialize(false);
    {
        // The inner block releases this reference before the tear-down, so the test does not keep
        // the message source alive past it.
        SharedPtr<IMessageSource> source = DAZDriverSingleton::GetDAZDriver()->GetMessageSource();
        kadro_wstring text;
        // Placeholders count from 1, the logged indexes from 0. Here %1% becomes "a", %3% asks for
        // index 2 of two parameters and stays as it is, and "b" at index 1 is never used, which
        // gives two warnings.
        source->LoadMessage("en-US", W("K"), 2, {W("a"), W("b")}, text);
        EXPECT_EQ("[Kadro][DAZ] (5) only a here, not %3%", N(text));
        // One parameter fills both places, which is allowed but logged as a repeated use of index
        // 0.
        source->LoadMessage("en-US", W("Twice"), 2, {W("p")}, text);
        EXPECT_EQ("[Kadro][DAZ] (6) p and p", N(text));
    }
    SharedSingletonManager::Uninitialize();
    // Searched as one text rather than line by line, because these warnings contain a line break
    // before their final period.
    std::string const log = ReadFile(LogDir() + "/driver.log");
    EXPECT_NE(std::string::npos, log.find("WARN ")) << log;
    EXPECT_NE(std::string::npos, log.find("GetParameterizedMessage: The parameter with index = 2 is out of range in "
                                          "error message [Kadro][DAZ] (5)\n."))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("The parameter with index = 1 has not been used in error message [Kadro][DAZ] (5)\n."))
        << log;
    EXPECT_NE(std::string::npos, log.find("The parameter with index = 0 has been used multiple times in error" +
                                          std::string(29, ' ') + "message [Kadro][DAZ] (6)\n."))
        << log;
}

TEST_F(StartupTest, ABrokenMessageFileIsLoggedAndTheProcessGoesOn)
{
    WriteIni("LogLevel=Error\nLogPath=" + LogDir() + "\nERRORMESSAGESPATH=" + m_messages);
    WriteLocaleFile("en-US", "ODBCMessages",
                    "<Messages><Package ID=\"2\" DefaultComponent=\"DAZ\"><Error Key=\"K\" NativeErrorCode=\"x\">"
                    "k</Error></Package></Messages>");
    SharedSingletonManager::Initialize(false);
    kadro_wstring text;
    int code = 0;
    // A failed load does not throw: the caller gets the reason as the message text and -1 as the
    // code. Code starts at 0, so the -1 must come from this call.
    DAZDriverSingleton::GetDAZDriver()->GetMessageSource()->LoadMessage("en-US", W("K"), 2, text, code);
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(-1, code);
    EXPECT_NE(std::string::npos, N(text).find("XML_Parse() failed while parsing error message file.")) << N(text);
    std::string const log = ReadFile(LogDir() + "/driver.log");
    EXPECT_NE(std::string::npos,
              log.find("Exception occured at line 1 of file '" + m_messages + "/en-US/ODBCMessages.xml'"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("DAZXmlMessageReader::ParseXMLFile: Parsing error occurred at line 1 of file"))
        << log;
    EXPECT_NE(std::string::npos, log.find("DAZMessageManager::GetErrorMessage: Exception caught - in_locale='en-US' "
                                          "in_messageID='K' in_messageParameters=[] in_sourceComponentID=2 : "
                                          "XML_Parse() failed while parsing error message file."))
        << log;
}

TEST_F(StartupTest, ManyCyclesInOneProcess)
{
    WriteIni("LogLevel=Info\nLogPath=" + LogDir() + "\nERRORMESSAGESPATH=" + m_messages);
    WriteLocaleFile("en-US", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "1", "k %1%"}})));
    // Each cycle opens and closes the same log file, so the total of 40 times 3 lines is reached
    // only if a new start-up appends to it.
    for (int i = 0; i < 40; ++i)
    {
        SharedSingletonManager::Initialize(false);
        IDriver* driver = DAZDriverSingleton::GetDAZDriver();
        ASSERT_NE(nullptr, driver);
        kadro_wstring text;
        driver->GetMessageSource()->LoadMessage("en-US", W("K"), 2, {W(std::to_string(i))}, text);
        EXPECT_EQ("[Kadro][DAZ] (1) k " + std::to_string(i), N(text));
        driver->GetDriverLog()->LogInfo("Kadro::DAZ", "C", "F", "cycle %d", i);
        SharedSingletonManager::Uninitialize();
    }
    // Two version lines and one of our own per cycle.
    EXPECT_EQ(120u, ReadLines(LogDir() + "/driver.log").size());
}

// Four threads make 25 start and stop pairs each, so the count keeps moving between 0 and 4 and
// real start-ups and tear-downs meet. The fixture then checks that it ended at 0.
TEST_F(StartupTest, StartUpAndTearDownFromSeveralThreads)
{
    std::atomic<int> withoutDriver(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&withoutDriver]
            {
                for (int i = 0; i < 25; ++i)
                {
                    SharedSingletonManager::Initialize(false);
                    // Between its own two calls a thread holds one start-up open, so a driver must
                    // be there whatever the others do.
                    if (nullptr == DAZDriverSingleton::GetDAZDriver())
                        ++withoutDriver;
                    SharedSingletonManager::Uninitialize();
                }
            });
    }
    // Joining first makes the counter final and keeps it alive for as long as the threads refer to
    // it.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, withoutDriver.load());
}

// Calls SetInstance directly, without a start-up, to show that a null driver is installed without
// touching the limits or the previous driver.
TEST_F(StartupTest, InstallingNoDriverReadsNothing)
{
    uint64_t id = 0;
    // The test owns this driver. It is deleted at the end of the body, before the fixture counts
    // live drivers.
    AutoPtr<IDriver> driver(DAZDriverFactory(id));
    // The limit is static and would carry over to later tests, so it is put back at the end.
    int32_t const savedLimit = DAZDriverSingleton::m_maxRetrieveDataChunkSize;
    DAZDriverSingleton::SetInstance(driver.Get(), 42);
    EXPECT_EQ(driver.Get(), DAZDriverSingleton::GetDAZDriver());
    EXPECT_EQ(42u, driver->GetInstanceID());
    // A marker value: had the next call refreshed the limits, -5 would be gone.
    DAZDriverSingleton::m_maxRetrieveDataChunkSize = -5;
    DAZDriverSingleton::SetInstance(nullptr, 0);
    EXPECT_EQ(nullptr, DAZDriverSingleton::GetDAZDriver());
    EXPECT_EQ(-5, DAZDriverSingleton::m_maxRetrieveDataChunkSize);
    EXPECT_EQ(42u, driver->GetInstanceID());
    DAZDriverSingleton::m_maxRetrieveDataChunkSize = savedLimit;
}

// Each EXPECT_DEATH runs its statement in a child process. The test process itself never starts
// the driver, so the fixture's final checks still hold.
TEST_F(StartupTest, InternalFaultsEndTheProcess)
{
    DriverOptions negative = CurrentDriverOptions();
    negative.pushChunk = -1;
    SetOptions(negative);
    EXPECT_DEATH(SharedSingletonManager::Initialize(false),
                 "DAZ_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE was -1, must be non-negative.");
    // Valid options again, so the remaining deaths cannot come from the negative chunk size.
    SetOptions(DriverOptions());
    // A tear-down without a start-up finds the count at 0 and ends the process.
    EXPECT_DEATH(SharedSingletonManager::Uninitialize(), "s_initCount");
    // Both calls share one child, because the conflict arises only when a start-up of the other
    // kind is already open.
    EXPECT_DEATH(
        {
            SharedSingletonManager::Initialize(false);
            SharedSingletonManager::Initialize(true);
        },
        "Can't initialize Server with ODBC or OLEDB.");
}
