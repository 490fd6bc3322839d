/*
 * Checks when ODBC connections begin, end and refuse transactions, and how the environment and the
 * statements learn of it, against a scripted fake data store. A test scripts the fake's answers,
 * connects, runs statements, then compares return codes, diagnostic records, the environment's
 * transaction count, the connection state number and the calls the fake counted. The script is
 * shared by the connections of a test, so its call counts add up across them. Expected state
 * numbers follow the ODBC connection states: 2 is allocated but not connected, 5 is connected with
 * a statement, 6 has a transaction in progress or, here, an open cursor in autocommit.
 */
#include "HandlesTestSupport.h"
#include "KadroText.h"
#include "OdbcTestSupport.h"
#include "TestStatement.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace HandlesTest
{
    namespace
    {
        using Kadro::Support::AttributeData;
        using Kadro::Support::ErrorException;

        using KadroTest::AsPointer;

        // The failure the tests script into the fake data store. Its SQLSTATE and message key are
        // what the tests expect back as "08S01 StoreFailed", so a change here has to be matched in
        // those expectations.
        ErrorException StoreError()
        {
            return ErrorException(Kadro::Support::DIAG_08S01, 2, kadro_wstring("StoreFailed"), -1, -1);
        }
    }

    class TransactionsTest : public DriverTest
    {
    protected:
        // Runs before the test body, so manual commit is accepted by default; a test that needs a
        // data source without transactions calls SetTransactions again before it connects.
        TransactionsTest() { SetTransactions(SQL_TC_DML); }

        // Scripts both places where transaction support is reported, the flag and the connection
        // property, so the two cannot disagree. SQL_TC_NONE turns the flag off and any other value
        // turns it on.
        void SetTransactions(uint16_t in_capable)
        {
            KadroFake::Script().supportsTransactions = (SQL_TC_NONE != in_capable);
            // The capability is captured by value because the script keeps the lambda and may call
            // it after this function has returned.
            KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_TXN_CAPABLE] = [in_capable]
            { return AttributeData::MakeNewUInt16AttributeData(in_capable); };
        }

        /// A connected connection in manual-commit mode.
        Connection* ManualCommit()
        {
            // Connects before switching autocommit off, so the attribute is set on a live
            // connection. A refused switch is recorded as a test failure, but the connection is
            // still returned and the test goes on.
            Connection* connection = AllocConnection();
            Connect(connection);
            EXPECT_EQ(SQL_SUCCESS, connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_OFF),
                                                                 SQL_IS_UINTEGER));
            return connection;
        }

        // Reads the running total of the shared script, not one connection's share; a test that
        // loops over several connections has to compare against a count taken beforehand.
        size_t Count(char const* in_call) { return KadroFake::Script().CountOf(in_call); }
    };

    // In autocommit the execution reaches the statement without a begin being sent, so the
    // connection stays in state 5 instead of moving to 6.
    TEST_F(TransactionsTest, AutocommitNeedsNoTransaction)
    {
        Connect(m_connection);
        TestStatement* statement = TestStatement::Add(m_connection);
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLExecute(statement));
        EXPECT_EQ(1, statement->m_executions);
        EXPECT_EQ(0u, Count("Connection::BeginTransaction"));
        EXPECT_EQ(0, m_environment->GetTransactionCount());
        EXPECT_EQ(5, m_connection->GetStateManager().GetCurrentStateNumber());
    }

    TEST_F(TransactionsTest, ManualCommitWithoutTransactionSupportRefusesOnTheStatement)
    {
        SetTransactions(SQL_TC_NONE);
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_DATA_SOURCE_READ_ONLY] = []
        { return AttributeData::MakeNewWStringAttributeData(kadro_wstring("N")); };
        Connection* connection = AllocConnection();
        Connect(connection);
        // Refused, and remembered for after the connect, since the data source has no transactions.
        EXPECT_EQ(SQL_ERROR,
                  connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
        EXPECT_EQ(std::vector<std::string>{"HYC00 TransNotSupported"}, States(connection->GetDiagManager()));
        // Forced into manual commit, an execution is refused on the statement itself; the
        // connection keeps the records of its own last function.
        connection->GetTransactionManager().SetAutoCommitEnabled(false);
        TestStatement* statement = TestStatement::Add(connection);
        EXPECT_EQ(SQL_ERROR, connection->SQLExecute(statement));
        // The refusal comes before the statement is run, so its execution counter has not moved.
        EXPECT_EQ(0, statement->m_executions);
        EXPECT_EQ(std::vector<std::string>{"HYC00 TransNotSupported"}, States(statement->GetDiagManager()));
        EXPECT_EQ(std::vector<std::string>{"HYC00 TransNotSupported"}, States(connection->GetDiagManager()));
        // The record just seen on the connection is left over from the refused SQLSetConnectAttr.
        // Clearing it and executing again shows that the refused execution itself adds nothing
        // there.
        connection->GetDiagManager().Clear();
        EXPECT_EQ(SQL_ERROR, connection->SQLExecute(statement));
        EXPECT_TRUE(States(connection->GetDiagManager()).empty());
    }

    // A read-only data source has nothing to commit, so switching autocommit off is accepted
    // although transactions are unsupported, and the connection goes on working in autocommit.
    TEST_F(TransactionsTest, ReadOnlyDataSourceAcceptsAutocommitOffAndKeepsItOn)
    {
        SetTransactions(SQL_TC_NONE);
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_DATA_SOURCE_READ_ONLY] = []
        { return AttributeData::MakeNewWStringAttributeData(kadro_wstring("Y")); };
        Connection* connection = AllocConnection();
        Connect(connection);
        EXPECT_EQ(SQL_SUCCESS,
                  connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
        // 99 is neither SQL_AUTOCOMMIT_OFF (0) nor SQL_AUTOCOMMIT_ON (1), so a successful call
        // that wrote nothing could not pass for "on".
        SQLUINTEGER value = 99;
        SQLRETURN const rc = connection->SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr);
        // Two answers are accepted: no value reported for the attribute, or a value of "on". The
        // next check settles the mode through the transaction manager.
        EXPECT_TRUE((SQL_NO_DATA == rc) || (SQL_AUTOCOMMIT_ON == value));
        EXPECT_TRUE(connection->GetTransactionManager().GetAutoCommitEnabled());
    }

    TEST_F(TransactionsTest, RefusedBeginUndoesTheBookkeepingUntilTheStatementsAreTold)
    {
        Connection* connection = ManualCommit();
        TestStatement* statement = TestStatement::Add(connection);
        // The scripted failure covers one begin: the last execution of this test begins a
        // transaction with the script unchanged.
        KadroFake::Script().FailAt("Connection::BeginTransaction", StoreError());
        EXPECT_EQ(SQL_ERROR, connection->SQLExecute(statement));
        EXPECT_EQ(std::vector<std::string>{"08S01 StoreFailed"}, States(statement->GetDiagManager()));
        // The failed begin must not leave the environment counting a transaction that does not
        // exist; what remains is a pending completion, recorded as a rollback, that the statements
        // have yet to hear about.
        EXPECT_EQ(0, m_environment->GetTransactionCount());
        EXPECT_FALSE(connection->IsTransactionOpen());
        EXPECT_TRUE(connection->GetTransactionManager().IsStatementCompletionPending());
        EXPECT_EQ(SQL_ROLLBACK, connection->GetTransactionManager().GetCompletionType());

        // No new transaction before the statements have heard how the last one ended.
        EXPECT_EQ(SQL_ERROR, connection->SQLExecute(statement));
        EXPECT_EQ(std::vector<std::string>{"HY000 InvalidTransState"}, States(statement->GetDiagManager()));

        // An execution in autocommit mode tells them.
        connection->GetTransactionManager().SetAutoCommitEnabled(true);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
        // An assertion that stops the test, because the next line reads the first element and
        // would go out of bounds if the statement had been told nothing.
        ASSERT_EQ(1u, statement->m_ends.size());
        EXPECT_EQ(SQL_ROLLBACK, statement->m_ends[0].first);
        // With the pending completion delivered, manual commit may begin a transaction again, and
        // this time the begin succeeds.
        connection->GetTransactionManager().SetAutoCommitEnabled(false);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
        EXPECT_TRUE(connection->IsTransactionOpen());
    }

    // Only the first statement executes, yet both statements on the connection must hear of the
    // commit, since the transaction belongs to the connection and not to the statement that began
    // it.
    TEST_F(TransactionsTest, CommitEndsOnceAndTellsEveryStatementOnce)
    {
        Connection* connection = ManualCommit();
        TestStatement* first = TestStatement::Add(connection);
        TestStatement* second = TestStatement::Add(connection);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(first));
        EXPECT_EQ(6, connection->GetStateManager().GetCurrentStateNumber());
        EXPECT_EQ(1, m_environment->GetTransactionCount());

        EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
        EXPECT_EQ(1u, Count("Connection::Commit"));
        std::vector<std::pair<SQLSMALLINT, bool>> const once = {{SQL_COMMIT, false}};
        EXPECT_EQ(once, first->m_ends);
        EXPECT_EQ(once, second->m_ends);
        EXPECT_EQ(0, m_environment->GetTransactionCount());
        EXPECT_EQ(5, connection->GetStateManager().GetCurrentStateNumber());

        // A second commit finds no open transaction: it still succeeds, but the count of commits
        // sent stays at 1 and the statement's list of ends keeps its single entry.
        EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
        EXPECT_EQ(1u, Count("Connection::Commit"));
        EXPECT_EQ(once, first->m_ends);
    }

    // Compares a disconnect during a working transaction, which is refused, with one after a
    // failed commit, which goes through. Without the second, a connection whose commit cannot
    // succeed could not be closed.
    TEST_F(TransactionsTest, FailedCommitSuspendsAndDisconnectIsThenAllowed)
    {
        Connection* connection = ManualCommit();
        TestStatement* statement = TestStatement::Add(connection);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));

        // A healthy transaction keeps the connection connected.
        EXPECT_EQ(SQL_ERROR, connection->SQLDisconnect());
        EXPECT_EQ(std::vector<std::string>{"25000 OutstandingTransDuringDisconn"},
                  States(connection->GetDiagManager()));
        EXPECT_TRUE(connection->IsConnected());

        KadroFake::Script().FailAt("Connection::Commit", StoreError());
        EXPECT_EQ(SQL_ERROR, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
        EXPECT_EQ(std::vector<std::string>{"08S01 StoreFailed"}, States(connection->GetDiagManager()));
        // The failed commit did not end the transaction, so the state stays 6, and the suspended
        // flag is what tells this apart from a working transaction.
        EXPECT_EQ(6, connection->GetStateManager().GetCurrentStateNumber());
        EXPECT_TRUE(connection->GetTransactionManager().IsInSuspendedState());

        EXPECT_EQ(SQL_SUCCESS, connection->SQLDisconnect());
        EXPECT_FALSE(connection->IsConnected());
        // Disconnecting also drops the manual-commit setting: the connection is back in autocommit
        // and in state 2.
        EXPECT_TRUE(connection->GetTransactionManager().GetAutoCommitEnabled());
        EXPECT_EQ(2, connection->GetStateManager().GetCurrentStateNumber());
    }

    // A statement awaiting data at execution runs its execution when the data is in: an end of
    // the transaction meanwhile would leave that execution outside the transaction it began in, so
    // it is refused (HY010), on the connection and from the environment, as is one while an
    // asynchronous function of a statement is under way; the transaction stays as it was.
    TEST_F(TransactionsTest, AnEndWaitsForAStatementAwaitingDataOrRunningAsynchronously)
    {
        Connection* connection = ManualCommit();
        TestStatement* statement = TestStatement::Add(connection);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
        // Pairs the call that puts the connection into an unfinished condition with the call that
        // takes it out. Both run in the same pass of the loop, so one kind cannot cause the
        // refusals expected of the next.
        struct Unfinished
        {
            char const* name;
            std::function<void()> enter;
            std::function<void()> leave;
        };
        Unfinished const kinds[] = {
            {"need data", [&] { connection->OnChildStatementEnteringNeedData(); },
             [&] { connection->OnChildStatementExitingNeedData(); }},
            {"asynchronous", [&] { connection->OnChildStatementStartAsync(); },
             [&] { connection->OnChildStatementFinishAsync(); }},
        };
        for (Unfinished const& kind : kinds)
        {
            SCOPED_TRACE(kind.name);
            kind.enter();
            // Commit and rollback are each tried on the connection and through the environment,
            // which makes four refusals per kind; the counts below show that none of them reached
            // the data store.
            for (SQLSMALLINT const completion : {SQL_COMMIT, SQL_ROLLBACK})
            {
                EXPECT_EQ(SQL_ERROR, connection->SQLEndTran(SQL_HANDLE_DBC, completion));
                EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, States(connection->GetDiagManager()));
                EXPECT_EQ(SQL_ERROR, m_environment->SQLEndTran(completion));
            }
            EXPECT_EQ(0u, Count("Connection::Commit"));
            EXPECT_EQ(0u, Count("Connection::Rollback"));
            EXPECT_TRUE(connection->IsTransactionOpen());
            EXPECT_TRUE(statement->m_ends.empty());
            kind.leave();
        }
        // With both conditions left, the same call that was refused in the loop succeeds, and
        // exactly one rollback is sent.
        EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_ROLLBACK));
        EXPECT_EQ(1u, Count("Connection::Rollback"));
        EXPECT_FALSE(connection->IsTransactionOpen());
    }

    // Whether a transaction is open is the data store's answer alone: after the application's own
    // COMMIT text ended it, SQLEndTran sends nothing, the isolation level may be set and the
    // disconnect goes ahead; the next statement begins a new one.
    TEST_F(TransactionsTest, TheDataStoresAnswerIsTheOneRecordOfTheTransaction)
    {
        Connection* connection = ManualCommit();
        TestStatement* statement = TestStatement::Add(connection);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
        // The execution opened a transaction, and the isolation level cannot change while one is
        // open. The same call succeeds further down once the fake reports the transaction ended.
        EXPECT_EQ(SQL_ERROR, connection->SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION, AsPointer(SQL_TXN_SERIALIZABLE),
                                                           SQL_IS_UINTEGER));
        EXPECT_EQ(std::vector<std::string>{"HY011 TransOpenIsolationCantBeSet"}, States(connection->GetDiagManager()));
        // Ends the transaction inside the fake without a commit or rollback call from the driver,
        // as COMMIT text run by the application would.
        Fake(connection).EndTransactionByText();
        EXPECT_FALSE(connection->IsTransactionOpen());
        EXPECT_EQ(5, connection->GetStateManager().GetCurrentStateNumber());
        EXPECT_EQ(SQL_SUCCESS, connection->SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION, AsPointer(SQL_TXN_SERIALIZABLE),
                                                             SQL_IS_UINTEGER));
        EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_ROLLBACK));
        EXPECT_EQ(0u, Count("Connection::Rollback"));
        EXPECT_EQ(0, m_environment->GetTransactionCount());
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
        // One begin came from the first execution and one from the execution after the text had
        // ended that transaction.
        EXPECT_EQ(2u, Count("Connection::BeginTransaction"));
        Fake(connection).EndTransactionByText();
        EXPECT_EQ(SQL_SUCCESS, connection->SQLDisconnect());
        EXPECT_EQ(0, m_environment->GetTransactionCount());
    }

    // In autocommit a transaction the application's own BEGIN opened is ended by SQLEndTran, with
    // or without statements; with none open nothing is sent.
    TEST_F(TransactionsTest, InAutocommitAnEndEndsTheTransactionTheDataStoreReports)
    {
        // The call name has to match the completion type, since it is the key under which the
        // fake's calls are counted.
        struct Case
        {
            SQLSMALLINT completion;
            char const* call;
            bool withStatement;
        };
        Case const cases[] = {{SQL_COMMIT, "Connection::Commit", true},
                              {SQL_ROLLBACK, "Connection::Rollback", true},
                              {SQL_COMMIT, "Connection::Commit", false}};
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.call) + (c.withStatement ? " with a statement" : " without statements"));
            Connection* connection = AllocConnection();
            Connect(connection);
            if (c.withStatement)
            {
                TestStatement::Add(connection);
            }
            // The total carries over between cases, so a baseline is taken. The first case goes
            // from 0 commits to 1; the third also commits, starts at 1 and must end at 2.
            size_t const before = Count(c.call);
            EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, c.completion));
            EXPECT_EQ(before, Count(c.call));
            Fake(connection).BeginTransactionByText();
            EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, c.completion));
            EXPECT_EQ(before + 1, Count(c.call));
            EXPECT_FALSE(connection->IsTransactionOpen());
        }
    }

    TEST_F(TransactionsTest, SecondConcurrentTransactionNeedsMultipleActiveTransactions)
    {
        for (char const* multiple : {"N", "Y"})
        {
            SCOPED_TRACE(multiple);
            // A string copy for the lambda to capture by value, and for a comparison by content
            // below; comparing the raw pointers would compare addresses.
            std::string const answer = multiple;
            KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_MULTIPLE_ACTIVE_TXN] = [answer]
            { return AttributeData::MakeNewWStringAttributeData(kadro_wstring(answer)); };
            Connection* first = ManualCommit();
            Connection* second = ManualCommit();
            // Begins directly with no statement, so a refusal is looked for in the connection's
            // own diagnostics.
            EXPECT_TRUE(first->BeginTransaction(nullptr));
            bool const began = second->BeginTransaction(nullptr);
            if ("Y" == answer)
            {
                EXPECT_TRUE(began);
                EXPECT_EQ(2, m_environment->GetTransactionCount());
            }
            else
            {
                EXPECT_FALSE(began);
                EXPECT_EQ(std::vector<std::string>{"HY000 MultipleTransNotSupported"},
                          States(second->GetDiagManager()));
                EXPECT_EQ(1, m_environment->GetTransactionCount());
            }
            // Both connections are rolled back, even where the second never began. This takes the
            // environment's count from 1 or 2 back to 0, so the next pass does not start with a
            // transaction left over.
            first->RollbackAllTransactions(false);
            second->RollbackAllTransactions(false);
            EXPECT_EQ(0, m_environment->GetTransactionCount());
        }
    }

    // Autocommit cannot be switched on over open work, so the pending transaction is committed as
    // part of setting the attribute, and the state drops from 6 to 5.
    TEST_F(TransactionsTest, SwitchingAutocommitOnInATransactionCommitsFirst)
    {
        Connection* connection = ManualCommit();
        TestStatement* statement = TestStatement::Add(connection);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
        EXPECT_EQ(SQL_SUCCESS,
                  connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER));
        EXPECT_EQ(1u, Count("Connection::Commit"));
        EXPECT_FALSE(connection->IsTransactionOpen());
        EXPECT_EQ(5, connection->GetStateManager().GetCurrentStateNumber());
    }

    // No transaction is begun here: the open cursor alone puts the connection in state 6, and
    // closing it returns the connection to 5.
    TEST_F(TransactionsTest, OpenCursorInAutocommitIsC6UntilItCloses)
    {
        Connect(m_connection);
        TestStatement* statement = TestStatement::Add(m_connection);
        statement->OpenCursor();
        EXPECT_EQ(6, m_connection->GetStateManager().GetCurrentStateNumber());
        EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(SQL_ATTR_PACKET_SIZE, AsPointer(4096), 0));
        EXPECT_EQ(std::vector<std::string>{"HY011 AttrCantBeSetNow"}, States(m_connection->GetDiagManager()));
        EXPECT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
        EXPECT_EQ(5, m_connection->GetStateManager().GetCurrentStateNumber());
    }

    // When the data source keeps cursors across a commit, a commit from the environment is
    // followed at once by a new begin. One commit and two begins are therefore counted, and the
    // connection is still in state 6.
    TEST_F(TransactionsTest, EnvironmentCommitPreservingCursorsBeginsAgain)
    {
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_CURSOR_COMMIT_BEHAVIOR] = []
        { return AttributeData::MakeNewUInt16AttributeData(SQL_CB_PRESERVE); };
        Connection* connection = ManualCommit();
        TestStatement* statement = TestStatement::Add(connection);
        EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
        EXPECT_EQ(SQL_SUCCESS, m_environment->SQLEndTran(SQL_COMMIT));
        EXPECT_EQ(1u, Count("Connection::Commit"));
        EXPECT_EQ(2u, Count("Connection::BeginTransaction"));
        EXPECT_EQ(6, connection->GetStateManager().GetCurrentStateNumber());
    }

    TEST_F(TransactionsTest, TheStateReadWhileOtherStatementsChangeItIsAlwaysOneThatHeld)
    {
        // One cursor stays open, so the connection is C6 throughout in autocommit mode, whatever
        // the other statements open, close, begin or end meanwhile.
        Connect(m_connection);
        TestStatement* held = TestStatement::Add(m_connection);
        held->OpenCursor();
        // The statements are added before any thread starts, so the threads change cursor and
        // transaction state but not the connection's set of statements.
        std::vector<TestStatement*> statements;
        for (int i = 0; i < 4; ++i)
        {
            statements.push_back(TestStatement::Add(m_connection));
        }
        std::atomic<bool> done{false};
        std::atomic<int> otherStates{0};
        std::thread reader(
            [&]()
            {
                while (!done)
                {
                    if (6 != m_connection->GetStateManager().GetCurrentStateNumber())
                    {
                        ++otherStates;
                    }
                    // Both flags start at the values the check below rejects, so a call that left
                    // either one unset would be counted as a wrong state.
                    bool inTransaction = true;
                    bool autoCommit = false;
                    m_connection->GetTransactionManager().GetTransactionAndAutoCommitStatus(inTransaction, autoCommit);
                    if (inTransaction || !autoCommit)
                    {
                        ++otherStates;
                    }
                }
            });
        std::vector<std::thread> writers;
        for (TestStatement* statement : statements)
        {
            // The statement pointer is captured by value because the loop variable is gone by the
            // time the thread runs. Each writer has its own statement, so what they contend for is
            // the connection: 4 writers with 20000 rounds give 80000 opens and closes.
            writers.emplace_back(
                [statement, this]()
                {
                    for (int i = 0; i < 20000; ++i)
                    {
                        statement->OpenCursor();
                        // In autocommit this succeeds without opening a transaction, which is why
                        // the reader may insist on seeing none throughout.
                        EXPECT_TRUE(m_connection->BeginTransaction(statement));
                        m_connection->CompleteStatementTransactions();
                        EXPECT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
                    }
                });
        }
        for (std::thread& writer : writers)
        {
            writer.join();
        }
        // Set only after the writers have joined, so the reader keeps sampling for as long as they
        // run. The reader is joined before its counter is checked and before the locals it refers
        // to go out of scope.
        done = true;
        reader.join();
        EXPECT_EQ(0, otherStates);
        // Every open and close counted: the held cursor is the only one left.
        EXPECT_TRUE(m_connection->HasOpenCursors());
        // Closing the last cursor must bring the connection back to 5. An open or close lost among
        // the threads would leave the cursor count wrong and show up here or in the check before.
        EXPECT_EQ(SQL_SUCCESS, held->SQLCloseCursor());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(5, m_connection->GetStateManager().GetCurrentStateNumber());
    }
}
