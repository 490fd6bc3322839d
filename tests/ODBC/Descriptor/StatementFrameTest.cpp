// The statement function frame and the cancel protocol, with a state that a test scripts.

#include "HandlesTestSupport.h"

#include "FakeScript.h"

#include "Descriptor/AppDescriptor.h"
#include "Exceptions/ODBCInternalException.h"
#include "Statement/Statement.h"
#include "Statement/StatementState.h"
#include "Support/DiagState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace HandlesTest
{
    using Kadro::ODBC::Statement;
    using Kadro::ODBC::StatementState;
    using Kadro::ODBC::StateTransition;

    /// What the scripted state does.
    struct StateScript
    {
        // Set by Wait() just before it starts polling. Nothing sets it back to false, so it tells
        // of the first entry only; a test that needs a second signal has to reset it.
        std::atomic<bool> entered{false};
        // Written by the test thread and polled by the thread held in Wait(), hence atomic.
        // SetUp() turns it to true, so a test that wants to hold a function must set it to false
        // before it starts the calling thread.
        std::atomic<bool> release{false};
        /// SQLBindParameter waits for the release too.
        bool waitInBind = false;
        // Picks the outcome of SQLPrepareW: 1 throws std::bad_alloc, 2 throws std::runtime_error,
        // 3 posts a warning and returns SQL_NEED_DATA, and other values post the warning and
        // succeed.
        int prepareFailure = 0;
        int transitions = 0;
    };

    // The factory for initial states receives nothing but the statement, so the states reach the
    // script through this global. It points into the running fixture and is null outside SetUp()
    // to TearDown().
    StateScript* g_script = nullptr;

    // A state whose functions succeed, fail or hang as the script says, while the statement around
    // it is the real one. What the tests see in return codes, records and locking is therefore the
    // work of the statement frame.
    class ScriptedState : public StatementState
    {
    public:
        using StatementState::StatementState;

        void SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_target, SQLLEN in_bufferLength,
                        SQLLEN* in_strLenOrInd) override
        {
            // The target and the buffer length change places here. The one length-or-indicator
            // pointer is passed twice because an ODBC descriptor keeps the length pointer and the
            // indicator pointer as separate fields.
            m_statement->GetARD()->SqlBindCol(in_column, in_cType, in_bufferLength, in_target, in_strLenOrInd,
                                              in_strLenOrInd);
        }

        void SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_cType,
                              SQLSMALLINT in_sqlType, SQLULEN in_columnSize, SQLSMALLINT in_decimalDigits,
                              SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd) override
        {
            if (g_script->waitInBind)
            {
                Wait();
            }
            // The real bind runs after the hold, so a test that releases it still gets the normal
            // result of binding into the descriptors.
            StatementState::SQLBindParameter(in_parameter, in_ioType, in_cType, in_sqlType, in_columnSize,
                                             in_decimalDigits, in_value, in_bufferLength, in_strLenOrInd);
        }

        StateTransition SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) override
        {
            throw Kadro::ODBC::NoDataException(kadro_wstring("NoMoreData"));
        }

        // The cancel check comes after the hold, so a cancel made while the function is held ends
        // it with an exception. Without one, the successor is again a ScriptedState, which lets a
        // test execute repeatedly under the same script.
        StateTransition SQLExecute() override
        {
            Wait();
            m_statement->CheckAndThrowCanceledOperation();
            return StateTransition(new ScriptedState(m_statement), SQL_SUCCESS);
        }

        // Holds without a cancel check afterwards: this plays the function that a cancel cannot
        // interrupt and has to wait for.
        void SQLSetStmtAttrW(SQLINTEGER, SQLPOINTER, SQLINTEGER) override { Wait(); }

        StateTransition SQLPrepareW(void*, SQLINTEGER) override
        {
            switch (g_script->prepareFailure)
            {
            case 1:
                throw std::bad_alloc();
            case 2:
                throw std::runtime_error("broken");
            case 3:
                m_statement->GetDiagManager().PostWarning(Kadro::Support::DIAG_01000, 1, kadro_wstring("TestWarning"),
                                                          -1, -1);
                // The explicit code must survive the warning posted above: the test expects
                // SQL_NEED_DATA here, not SQL_SUCCESS_WITH_INFO.
                return StateTransition(nullptr, SQL_NEED_DATA);
            default:
                m_statement->GetDiagManager().PostWarning(Kadro::Support::DIAG_01000, 1, kadro_wstring("TestWarning"),
                                                          -1, -1);
                // The default transition names no warning; the frame has to turn the posted record
                // into SQL_SUCCESS_WITH_INFO.
                return StateTransition();
            }
        }

        // Accepts any length, so an error for a bad length can only come from the frame before it
        // calls the state.
        StateTransition SQLExecDirectW(void*, SQLINTEGER) override { return StateTransition(); }

    private:
        void Wait()
        {
            // Must precede the loop: WaitUntilEntered() watches this flag while the function is
            // still held.
            g_script->entered = true;
            // There is no time limit here. A test that sets release to false must set it to true
            // before it joins the thread, or the join hangs.
            while (!g_script->release)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };

    StatementState* MakeScriptedState(Statement* in_statement)
    {
        return new ScriptedState(in_statement);
    }

    class StatementFrameTest : public DriverTest
    {
    protected:
        void SetUp() override
        {
            g_script = &m_script;
            // The factory is a static member shared by all statements, so the old value is kept
            // for TearDown(). The replacement has to be in place before the statement is allocated
            // below.
            m_savedFactory = Statement::s_makeInitialState;
            Statement::s_makeInitialState = &MakeScriptedState;
            DriverTest::SetUp();
            Connect(m_connection);
            SQLHANDLE handle = nullptr;
            // A failed allocation leaves SetUp() at once, and GoogleTest then skips the test body,
            // so no test runs with a null m_statement.
            ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
            m_script.release = true;
        }

        void TearDown() override
        {
            // The base teardown goes first, so whatever it still does with the statement finds the
            // scripted factory and the script in place.
            DriverTest::TearDown();
            Statement::s_makeInitialState = m_savedFactory;
            g_script = nullptr;
        }

        // Counts the recorded calls that equal the text exactly. Tests call ClearCalls() first so
        // that calls made during SetUp() do not count.
        int Count(std::string const& in_call)
        {
            std::vector<std::string> const calls = KadroFake::Script().Calls();
            return static_cast<int>(std::count(calls.begin(), calls.end(), in_call));
        }

        /// Whether the thread sleeps (blocked on a lock) within the patience, ten seconds unless given.
        static bool WaitUntilBlocked(std::atomic<pid_t> const& in_thread,
                                     std::chrono::milliseconds in_patience = std::chrono::seconds(10))
        {
            auto const deadline = std::chrono::steady_clock::now() + in_patience;
            // The check runs before the deadline is looked at, so even a very short patience gives
            // at least one look.
            do
            {
                // Zero means that the thread has not yet stored its id.
                if (0 != in_thread)
                {
                    std::ifstream stat("/proc/self/task/" + std::to_string(in_thread) + "/stat");
                    std::string line;
                    std::getline(stat, line);
                    // The thread name stands in parentheses and may itself hold spaces or a ')',
                    // so the last ')' is the one to find. In "1234 (a b) S 1" it is at index 9,
                    // and the state letter is at 9 + 2 = 11.
                    size_t const end = line.rfind(')');
                    // An unreadable file leaves the line empty and the search at npos, which
                    // counts as not asleep. The letter S covers a timed sleep as well as a lock
                    // wait, so callers need another check to tell a thread in Wait() from one that
                    // is blocked.
                    if ((std::string::npos != end) && (end + 2 < line.size()) && ('S' == line[end + 2]))
                    {
                        return true;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } while (std::chrono::steady_clock::now() < deadline);
            return false;
        }

        /// Until the thread sleeps or says it has ended, for at most 10 s.
        static void WaitUntilBlockedOrEnded(std::atomic<pid_t> const& in_thread, std::atomic<bool> const& in_ended)
        {
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!in_ended && (std::chrono::steady_clock::now() < deadline))
            {
                // Patience is cut into slices of 1 ms so that in_ended is looked at in between. An
                // ended thread has no stat entry to read, and a single long wait would use up its
                // whole time. Running out of time is not reported; the caller's own checks decide.
                if (WaitUntilBlocked(in_thread, std::chrono::milliseconds(1)))
                {
                    return;
                }
            }
        }

        void WaitUntilEntered()
        {
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_script.entered && (std::chrono::steady_clock::now() < deadline))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A fatal assertion in a helper returns from the helper alone. The test is marked as
            // failed but goes on, so it still reaches its release and its joins.
            ASSERT_TRUE(m_script.entered);
        }

        /// A SQLCancel from another thread while in_runner is held inside its function: the cancel
        /// must wait (asleep) until the function is let go, then return.
        void ExpectCancelWaitsFor(std::thread& io_runner)
        {
            std::atomic<bool> cancelReturned{false};
            std::atomic<pid_t> cancelThread{0};
            std::thread canceler(
                [&]()
                {
                    // Stored before the cancel, since the watcher cannot find the thread without
                    // its id.
                    cancelThread = gettid();
                    m_statement->SQLCancel();
                    cancelReturned = true;
                });
            // Asleep means waiting for the function; a cancel that did not wait has returned.
            WaitUntilBlockedOrEnded(cancelThread, cancelReturned);
            // Not a fatal assertion: returning here would destroy a joinable std::thread, which
            // ends the process.
            EXPECT_FALSE(cancelReturned);
            // The release has to come before both joins, because the runner waits for it and the
            // canceler waits for the runner. The canceler also uses locals of this method by
            // reference, so it must be joined before the return.
            m_script.release = true;
            io_runner.join();
            canceler.join();
            EXPECT_TRUE(cancelReturned);
        }

        // GoogleTest builds a new fixture for each test, so each one starts with the default
        // script.
        StateScript m_script;
        StatementState* (*m_savedFactory)(Statement*) = nullptr;
        Statement* m_statement = nullptr;
    };

    TEST_F(StatementFrameTest, ResultCodesAndExceptions)
    {
        // The script is still at 0 here, so this is the success with a warning.
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_statement->SQLPrepareW(nullptr, SQL_NTS));
        m_script.prepareFailure = 3;
        EXPECT_EQ(SQL_NEED_DATA, m_statement->SQLPrepareW(nullptr, SQL_NTS));
        m_script.prepareFailure = 1;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLPrepareW(nullptr, SQL_NTS));
        // Comparing the whole list also proves that the warnings of the two calls before are gone.
        EXPECT_EQ(std::vector<std::string>{"HY001 MemAllocErr"}, States(m_statement->GetDiagManager()));
        m_script.prepareFailure = 2;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLPrepareW(nullptr, SQL_NTS));
        EXPECT_EQ(std::vector<std::string>{"HY000 GenErr1"}, States(m_statement->GetDiagManager()));

        // The state reports the end of data by an exception, which must become a return code and
        // leave no diagnostic record.
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLGetData(1, SQL_C_CHAR, nullptr, 0, nullptr));
        EXPECT_TRUE(States(m_statement->GetDiagManager()).empty());

        // A C type the row descriptor refuses is a wrong buffer type.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindCol(1, SQL_DECIMAL, nullptr, 0, nullptr));
        EXPECT_EQ(std::vector<std::string>{"HY003 IllegalDescConciseType"}, States(m_statement->GetDiagManager()));
    }

    TEST_F(StatementFrameTest, ExecDirectRefusesAnEmptyLengthBeforeTheState)
    {
        // SQL_NTS is -3, so -1 and -4 sit on either side of the one negative length that is
        // accepted.
        for (SQLINTEGER length : {0, -1, -4})
        {
            EXPECT_EQ(SQL_ERROR, m_statement->SQLExecDirectW(nullptr, length)) << length;
            EXPECT_EQ(std::vector<std::string>{"HY090 InvalidStrOrBuffLen"}, States(m_statement->GetDiagManager()));
        }
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecDirectW(nullptr, SQL_NTS));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecDirectW(nullptr, 5));
    }

    TEST_F(StatementFrameTest, CursorNamesAndCursorAttributes)
    {
        for (char const* reserved : {"SQL_CURSOR1", "SQLCUR", "SQL_CUR"})
        {
            EXPECT_THROW(m_statement->SetCursorName(kadro_wstring(reserved)), Kadro::Support::ErrorException);
        }
        // No name has been accepted so far, so this is the statement's own name, and it begins
        // with the reserved prefix.
        EXPECT_EQ(0, m_statement->GetCursorName().Find(kadro_wstring("SQL_CUR")));
        // The prefix check is case-sensitive and looks at the start alone: lower case passes, and
        // so does "MySQL_CUR", which has the prefix in the middle. An empty name is accepted too.
        for (char const* accepted : {"sql_cur1", "MySQL_CUR", ""})
        {
            m_statement->SetCursorName(kadro_wstring(accepted));
            EXPECT_TRUE(m_statement->GetCursorName() == kadro_wstring(accepted));
        }
        for (int attribute : {-2, -1, 6, 7, 10, 12})
        {
            EXPECT_TRUE(Statement::IsSpecialAttrToSetOnStmt(attribute)) << attribute;
        }
        // These values lie next to the accepted ones, such as 5 and 8 around 6 and 7, or 11
        // between 10 and 12, so a check by range would fail here.
        for (int attribute : {-3, 0, 5, 8, 11, 13, 14})
        {
            EXPECT_FALSE(Statement::IsSpecialAttrToSetOnStmt(attribute)) << attribute;
        }
        EXPECT_STREQ("SQL_ATTR_QUERY_TIMEOUT", Statement::GetStmtAttrName(0));
        EXPECT_EQ(nullptr, Statement::GetStmtAttrName(SQL_ATTR_KEYSET_SIZE));
        EXPECT_STREQ("SQL_DESC_DATA_SOURCE_TYPE", Statement::GetColAttrName(16385));
    }

    TEST_F(StatementFrameTest, ACancelOfAnIdleStatementIsDroppedAtTheNextEntry)
    {
        m_statement->GetDiagManager().PostWarning(Kadro::Support::DIAG_01000, 1, kadro_wstring("TestWarning"), -1, -1);
        KadroFake::Script().ClearCalls();
        // It has no effect at all: the records stay the last function's.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        EXPECT_EQ(std::vector<std::string>{"01000 TestWarning"}, States(m_statement->GetDiagManager()));
        EXPECT_EQ(0, Count("Statement::OnCancel"));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecute());
        // The first execute drops the pending cancel and succeeds. The second finds nothing
        // pending, so the count stays at 1.
        EXPECT_EQ(1, Count("Statement::ClearCancel"));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecute());
        EXPECT_EQ(1, Count("Statement::ClearCancel"));
    }

    TEST_F(StatementFrameTest, ACancelReachesARunningCancelableFunction)
    {
        m_script.release = false;
        SQLRETURN executed = SQL_SUCCESS;
        std::thread runner([&]() { executed = m_statement->SQLExecute(); });
        WaitUntilEntered();
        EXPECT_TRUE(m_statement->IsInCancelableFunction());
        // The function is still held at this point, so the cancel must return without waiting for
        // it; a cancel that waited would hang the test here.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        m_script.release = true;
        runner.join();
        // After the release the state's own check finds the cancel and throws, which the frame
        // reports as SQL_ERROR with HY008. The plain variable can be read because the join comes
        // first.
        EXPECT_EQ(SQL_ERROR, executed);
        EXPECT_EQ(std::vector<std::string>{"HY008 OperationCanceled"}, States(m_statement->GetDiagManager()));
        EXPECT_FALSE(m_statement->IsInCancelableFunction());
    }

    TEST_F(StatementFrameTest, ACancelWaitsForANonCancelableFunction)
    {
        m_script.release = false;
        std::thread runner([&]() { m_statement->SQLSetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, nullptr, 0); });
        WaitUntilEntered();
        ExpectCancelWaitsFor(runner);
    }

    TEST_F(StatementFrameTest, AFunctionBeginningWhileACancelRunsWaitsForItAndWithdrawsIt)
    {
        KadroFake::Script().ClearCalls();
        SQLRETURN cancelled = SQL_ERROR;
        SQLRETURN executed = SQL_ERROR;
        // Both threads are declared outside the block because they can be joined only after the
        // guard has let go of the task lock. A join inside it would wait for a cancel that waits
        // for this thread.
        std::thread canceler;
        std::thread runner;
        bool enteredDuringCancel = true;
        {
            // The cancel has found nothing running when it stops at the task lock this test holds.
            Kadro::Support::CriticalSectionGuard taskGuard(m_statement->GetTaskLock());
            std::atomic<pid_t> cancelThread{0};
            canceler = std::thread(
                [&]()
                {
                    cancelThread = gettid();
                    cancelled = m_statement->SQLCancel();
                });
            // The cancel must be asleep at the lock before the runner starts; this fixes the order
            // that the test is about.
            EXPECT_TRUE(WaitUntilBlocked(cancelThread));
            // If the function did get past the cancel, it would be held in Wait() with entered
            // set, and the sample taken below would show it.
            m_script.release = false;
            std::atomic<pid_t> runnerThread{0};
            runner = std::thread(
                [&]()
                {
                    runnerThread = gettid();
                    executed = m_statement->SQLExecute();
                });
            // The function marks itself running, finds the cancel under way and waits for it.
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_statement->IsInCancelableFunction() && (std::chrono::steady_clock::now() < deadline))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(m_statement->IsInCancelableFunction());
            // Asleep: waiting for the cancel, or (had it not waited) inside the function's work.
            EXPECT_TRUE(WaitUntilBlocked(runnerThread));
            // Sampled while the guard still stops the cancel; once the block ends, the function
            // may enter at any moment.
            enteredDuringCancel = m_script.entered;
        }
        canceler.join();
        WaitUntilEntered();
        m_script.release = true;
        runner.join();
        EXPECT_FALSE(enteredDuringCancel);
        EXPECT_EQ(SQL_SUCCESS, cancelled);
        // The cancel came before the function: it is withdrawn, and the function runs whole.
        EXPECT_EQ(SQL_SUCCESS, executed);
        EXPECT_TRUE(States(m_statement->GetDiagManager()).empty());
        EXPECT_EQ(0, Count("Statement::OnCancel"));
        EXPECT_EQ(1, Count("Statement::ClearCancel"));
    }

    /// SQLBindParameter of one integer into the statement's own parameter descriptors.
    SQLRETURN BindInteger(Statement& in_statement, SQLINTEGER& in_value)
    {
        // The descriptor gets the address, not the number, so the caller's variable must outlive
        // the binding. A C integer has a fixed size, so the buffer length can be 0, and the null
        // indicator pointer means that the value is not NULL.
        return in_statement.SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &in_value, 0, nullptr);
    }

    TEST_F(StatementFrameTest, ACancelWaitsForABindOfTheStatementsOwnParameters)
    {
        // The bind takes no cancel lock; the cancel still acts only after it, as after any function
        // it cannot reach.
        m_script.release = false;
        // A plain bool is enough, since it is written before the thread that reads it is created.
        m_script.waitInBind = true;
        SQLINTEGER value = 7;
        SQLRETURN bound = SQL_ERROR;
        std::thread runner([&]() { bound = BindInteger(*m_statement, value); });
        WaitUntilEntered();
        ExpectCancelWaitsFor(runner);
        EXPECT_EQ(SQL_SUCCESS, bound);
    }

    TEST_F(StatementFrameTest, ABindWithdrawsACancelOfTheIdleStatement)
    {
        KadroFake::Script().ClearCalls();
        SQLINTEGER value = 7;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        EXPECT_EQ(SQL_SUCCESS, BindInteger(*m_statement, value));
        EXPECT_EQ(1, Count("Statement::ClearCancel"));
        EXPECT_EQ(SQL_SUCCESS, BindInteger(*m_statement, value));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecute());
        // The first bind has already used up the cancel, so neither the second bind nor the
        // execute clears anything and the count stays at 1.
        EXPECT_EQ(1, Count("Statement::ClearCancel"));
        EXPECT_EQ(0, Count("Statement::OnCancel"));
    }

    TEST_F(StatementFrameTest, BindsAndCancelsOfOneStatementRaceSafely)
    {
        // For ThreadSanitizer: every cancel either waits for a bind or is withdrawn by the next one.
        KadroFake::Script().ClearCalls();
        SQLINTEGER value = 7;
        std::atomic<int> failedBinds{0};
        std::atomic<int> failedCancels{0};
        std::thread binder(
            [&]()
            {
                for (int i = 0; i < 300; ++i)
                {
                    // Failures are added up and checked after the joins. Release is true and
                    // waitInBind is false here, so no call is held and the two loops of 300
                    // overlap freely.
                    failedBinds += (SQL_SUCCESS == BindInteger(*m_statement, value)) ? 0 : 1;
                }
            });
        std::thread canceler(
            [&]()
            {
                for (int i = 0; i < 300; ++i)
                {
                    failedCancels += (SQL_SUCCESS == m_statement->SQLCancel()) ? 0 : 1;
                }
            });
        binder.join();
        canceler.join();
        EXPECT_EQ(0, failedBinds);
        EXPECT_EQ(0, failedCancels);
        // The last cancel may have come after the last bind and still be pending; one more bind
        // must succeed all the same.
        EXPECT_EQ(SQL_SUCCESS, BindInteger(*m_statement, value));
        EXPECT_EQ(0, Count("Statement::OnCancel"));
    }
}
