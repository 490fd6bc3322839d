// Statements of one connection working on threads of their own while another thread ends the
// connection's transaction (SQLEndTran, or autocommit switched on), over the fake data store: no
// call waits for another for good, and in manual commit every execution runs inside a transaction
// that the data store began and had not ended.

#include "HandlesTestSupport.h"

#include "BoundedThread.h"
#include "ThreadSignal.h"

#include "FakeScript.h"

#include "Attributes/ConnectionAttributes.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "Statement/Statement.h"
#include "Support/AttributeData.h"
#include "Support/EncodingInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace HandlesTest
{
    using Kadro::ODBC::Statement;
    using Kadro::Support::AttributeData;

    namespace
    {
        constexpr std::chrono::seconds BOUND{60};

        char const* const INSERT = "INSERT INTO t VALUES (?)";
        char const* const SELECT = "SELECT name FROM t";
        char const* const UPDATES = "UPDATE t; UPDATE u";

        /// What ends the transaction on the fourth thread.
        enum class Ender
        {
            COMMIT,
            ROLLBACK,
            AUTOCOMMIT_ON
        };

        char const* EnderName(Ender in_ender)
        {
            switch (in_ender)
            {
            case Ender::COMMIT:
                return "SQLEndTran(SQL_COMMIT)";
            case Ender::ROLLBACK:
                return "SQLEndTran(SQL_ROLLBACK)";
            default:
                return "SQL_ATTR_AUTOCOMMIT on";
            }
        }
    }

    class TransactionThreadsTest : public DriverTest
    {
    protected:
        TransactionThreadsTest()
        {
            KadroFake::Script().supportsTransactions = true;
            KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_TXN_CAPABLE] = []
            { return AttributeData::MakeNewUInt16AttributeData(SQL_TC_DML); };
            // Results outlive the transaction, as the driver's do in its default mode.
            for (Kadro::DAZ::DAZConnPropertyKey const key :
                 {Kadro::DAZ::DAZ_CONN_CURSOR_COMMIT_BEHAVIOR, Kadro::DAZ::DAZ_CONN_CURSOR_ROLLBACK_BEHAVIOR})
            {
                KadroFake::Script().connectionProperties[key] = []
                { return AttributeData::MakeNewUInt16AttributeData(SQL_CB_PRESERVE); };
            }
            KadroFake::FakeColumn name;
            name.name = "NAME";
            name.sqlType = SQL_VARCHAR;
            name.columnSize = 20;
            KadroFake::FakeQuery select;
            select.results = {KadroFake::FakeResult::Rows({name}, {{std::string("alpha")}, {std::string("beta")}})};
            KadroFake::Script().queries[SELECT] = select;
            KadroFake::FakeQuery insert;
            insert.results = {KadroFake::FakeResult::RowCount(1)};
            insert.parameterCount = 1;
            KadroFake::Script().queries[INSERT] = insert;
            KadroFake::FakeQuery updates;
            updates.results = {KadroFake::FakeResult::RowCount(1), KadroFake::FakeResult::RowCount(2)};
            KadroFake::Script().queries[UPDATES] = updates;
        }

        void SetUp() override
        {
            // Statements keep their attributes over the connection's full attribute store.
            Kadro::ODBC::Connection::s_attributesFactory = &Kadro::ODBC::ConnectionAttributes::Create;
            DriverTest::SetUp();
        }

        void TearDown() override
        {
            DriverTest::TearDown();
            Kadro::ODBC::Connection::s_attributesFactory = m_savedAttributesFactory;
        }

        /// A connected connection in manual-commit mode.
        Connection* ManualCommit()
        {
            Connection* connection = AllocConnection();
            Connect(connection);
            EXPECT_EQ(SQL_SUCCESS, SetAutocommit(connection, SQL_AUTOCOMMIT_OFF));
            return connection;
        }

        static SQLRETURN SetAutocommit(Connection* in_connection, SQLULEN in_value)
        {
            return in_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(in_value),
                                                    SQL_IS_UINTEGER);
        }

        Statement* AllocStatement(Connection* in_connection)
        {
            SQLHANDLE handle = nullptr;
            EXPECT_EQ(SQL_SUCCESS, in_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            Statement* statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
            // The fake registers parameters without describing them: no automatic IPD here.
            EXPECT_EQ(SQL_SUCCESS,
                      statement->SQLSetStmtAttrW(SQL_ATTR_ENABLE_AUTO_IPD, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0));
            return statement;
        }

        /// SQLExecDirect as the export runs it: through the connection, which begins the transaction.
        static SQLRETURN ExecDirect(Connection* in_connection, Statement* in_statement, std::string const& in_text)
        {
            std::vector<unsigned char> text = ManagerText(in_text);
            return in_connection->SQLExecDirectW(in_statement, text.data(), SQL_NTS);
        }

        static SQLRETURN Prepare(Statement* in_statement, std::string const& in_text)
        {
            std::vector<unsigned char> text = ManagerText(in_text);
            return in_statement->SQLPrepareW(text.data(), SQL_NTS);
        }

        static SQLRETURN End(Connection* in_connection, Ender in_ender)
        {
            switch (in_ender)
            {
            case Ender::COMMIT:
                return in_connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT);
            case Ender::ROLLBACK:
                return in_connection->SQLEndTran(SQL_HANDLE_DBC, SQL_ROLLBACK);
            default:
                return SetAutocommit(in_connection, SQL_AUTOCOMMIT_ON);
            }
        }

        /// The position of the first call named in_call at or after in_from in the fake's record;
        /// the record's size when there is none.
        static size_t Find(std::vector<std::string> const& in_calls, std::string const& in_call, size_t in_from)
        {
            for (size_t i = in_from; i < in_calls.size(); ++i)
            {
                if (in_call == in_calls[i])
                {
                    return i;
                }
            }
            return in_calls.size();
        }

        /// Runs in_body on a thread of its own; WaitUntilAsleep waits, within the bound, until that
        /// thread sleeps (waits for a lock) once in_ready answers true, or has ended (false then).
        struct SleepingThread
        {
            SleepingThread(std::function<void()> in_body) :
                thread(
                    [this, body = std::move(in_body)]
                    {
                        id = KadroTest::ThreadId();
                        started.Raise();
                        body();
                        done = true;
                    })
            {
            }

            bool WaitUntilAsleep(std::function<bool()> const& in_ready = nullptr)
            {
                if (!started.Wait())
                {
                    return false;
                }
                auto const deadline = std::chrono::steady_clock::now() + BOUND;
                while (in_ready && !in_ready())
                {
                    if (std::chrono::steady_clock::now() > deadline)
                    {
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return KadroTest::WaitUntilAsleep(id);
            }

            pid_t id = 0;
            std::atomic<bool> done{false};
            KadroTest::ThreadSignal started;
            KadroTest::BoundedThread thread;
        };

        /// "" when every execution in the record ran inside a transaction the data store began and
        /// had not ended yet, and every transaction ended once; else what went wrong first.
        static std::string ExecutionsOutsideATransaction(std::vector<std::string> const& in_calls)
        {
            bool open = false;
            for (size_t i = 0; i < in_calls.size(); ++i)
            {
                std::string const& call = in_calls[i];
                if ("Connection::BeginTransaction" == call)
                {
                    if (open)
                    {
                        return "call " + std::to_string(i) + ": a transaction began inside another";
                    }
                    open = true;
                }
                else if (("Connection::Commit" == call) || ("Connection::Rollback" == call))
                {
                    if (!open)
                    {
                        return "call " + std::to_string(i) + ": " + call + " without a transaction";
                    }
                    open = false;
                }
                else if (("QueryExecutor::Execute" == call) && !open)
                {
                    return "call " + std::to_string(i) + ": an execution outside any transaction";
                }
            }
            return "";
        }

        Kadro::ODBC::ConnectionAttributesFactory m_savedAttributesFactory =
            Kadro::ODBC::Connection::s_attributesFactory;
    };

    // The end of a transaction is told to every statement under the statement's own lock, with the
    // transaction manager's lock and the statement list's held. A statement function that begins a
    // transaction (SQLPrepare, SQLMoreResults) while that end waits for another statement waits for
    // the end before it takes its own lock, and one that checks its cursor name against the other
    // statements' (SQLSetCursorName) needs neither lock: none holds its lock while the end waits for
    // it. Each case: statement B's fetch holds B while the end has ended the transaction on the data
    // store and waits to tell B; statement A's call then comes, and B's fetch is let go. Every call
    // returns, and a transaction the call begins is a new one, begun after the end.
    TEST_F(TransactionThreadsTest, AStatementCallDuringTheEndOfATransactionNeverHoldsTheEndUp)
    {
        struct Call
        {
            char const* name;
            /// Whether it begins a transaction in manual commit.
            bool begins;
            std::function<void(Connection*, Statement*)> before;
            std::function<SQLRETURN(Statement*)> call;
        };
        std::vector<Call> const calls = {
            {"SQLPrepare", true, nullptr, [](Statement* s) { return Prepare(s, INSERT); }},
            {"SQLMoreResults", true,
             [](Connection* c, Statement* s) { ASSERT_EQ(SQL_SUCCESS, ExecDirect(c, s, UPDATES)); },
             [](Statement* s) { return s->SQLMoreResults(); }},
            {"SQLSetCursorName", false, nullptr,
             [](Statement* s)
             {
                 std::vector<unsigned char> name = ManagerText("mine");
                 return s->SQLSetCursorNameW(name.data(), SQL_NTS);
             }},
        };
        // The fake counts the calls it held over all cases.
        size_t held = 0;
        for (Ender const ender : {Ender::COMMIT, Ender::ROLLBACK, Ender::AUTOCOMMIT_ON})
        {
            for (Call const& call : calls)
            {
                SCOPED_TRACE(std::string(EnderName(ender)) + " and " + call.name);
                KadroFake::Script().ClearCalls();
                Connection* connection = ManualCommit();
                // B first in the list: the end tells B, then A.
                Statement* holder = AllocStatement(connection);
                Statement* caller = AllocStatement(connection);
                ASSERT_EQ(SQL_SUCCESS, ExecDirect(connection, holder, SELECT));
                if (call.before)
                {
                    call.before(connection, caller);
                }
                ASSERT_TRUE(connection->IsTransactionOpen());

                KadroFake::Script().HoldAt("Result::Move");
                SQLRETURN fetched = SQL_ERROR;
                KadroTest::BoundedThread fetch([&] { fetched = holder->SQLFetch(); });
                ASSERT_TRUE(KadroFake::Script().WaitUntilHeld("Result::Move", ++held, BOUND));

                // Ended on the data store, the end waits for B's fetch to tell B.
                char const* const endCall = (Ender::ROLLBACK == ender) ? "Connection::Rollback" : "Connection::Commit";
                SQLRETURN ended = SQL_ERROR;
                SleepingThread end([&] { ended = End(connection, ender); });
                ASSERT_TRUE(end.WaitUntilAsleep([&] { return 0 != KadroFake::Script().CountOf(endCall); }));
                size_t const endAt = Find(KadroFake::Script().Calls(), endCall, 0);

                // A's call comes: it waits for the end, or needs nothing the end holds.
                SQLRETURN answered = SQL_ERROR;
                SleepingThread calling([&] { answered = call.call(caller); });
                ASSERT_TRUE(calling.WaitUntilAsleep() || calling.done.load());

                KadroFake::Script().ReleaseHeld("Result::Move");
                fetch.Join();
                end.thread.Join();
                calling.thread.Join();
                EXPECT_EQ(SQL_SUCCESS, fetched);
                EXPECT_EQ(SQL_SUCCESS, ended);
                EXPECT_TRUE(SQL_SUCCEEDED(answered)) << ::testing::PrintToString(States(caller->GetDiagManager()));

                // A transaction the call began is a new one, begun after the end. With autocommit
                // switched on none is left open: one that began between the end and the switch was
                // committed by the switch.
                std::vector<std::string> const record = KadroFake::Script().Calls();
                size_t const begunAt = Find(record, "Connection::BeginTransaction", endAt);
                if (Ender::AUTOCOMMIT_ON != ender)
                {
                    EXPECT_EQ(call.begins, begunAt < record.size());
                }
                EXPECT_EQ(call.begins && (Ender::AUTOCOMMIT_ON != ender), connection->IsTransactionOpen());
                EXPECT_EQ("", ExecutionsOutsideATransaction(record));
                if (Ender::AUTOCOMMIT_ON != ender)
                {
                    ASSERT_EQ(SQL_SUCCESS, End(connection, Ender::ROLLBACK));
                }
            }
        }
    }

    // Three statements, each on a thread of its own, prepare, bind and execute INSERTs while a
    // fourth thread ends the transaction over and over (SQLEndTran with COMMIT and ROLLBACK in turn,
    // or autocommit switched on and off again). Every call returns, every INSERT runs once, and in
    // manual commit every one runs inside a transaction begun on the data store and not yet ended.
    TEST_F(TransactionThreadsTest, StatementsInsertingOnThreadsWhileAnotherEndsTheTransactionNeverWaitForGood)
    {
        for (bool const switching : {false, true})
        {
            SCOPED_TRACE(switching ? "autocommit switched" : "SQLEndTran");
            KadroFake::Script().ClearCalls();
            Connection* connection = ManualCommit();
            int const rounds = 150;
            std::vector<Statement*> statements;
            for (int i = 0; i < 3; ++i)
            {
                statements.push_back(AllocStatement(connection));
            }
            std::atomic<int> working{3};
            std::atomic<int> failures{0};
            std::vector<std::unique_ptr<KadroTest::BoundedThread>> inserting;
            for (Statement* statement : statements)
            {
                inserting.push_back(std::make_unique<KadroTest::BoundedThread>(
                    [&, statement]
                    {
                        SQLINTEGER value = 0;
                        for (int round = 0; round < rounds; ++round)
                        {
                            value = round;
                            if ((SQL_SUCCESS != Prepare(statement, INSERT)) ||
                                (SQL_SUCCESS != statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG,
                                                                            SQL_INTEGER, 0, 0, &value, 0, nullptr)) ||
                                (SQL_SUCCESS != connection->SQLExecute(statement)))
                            {
                                ++failures;
                            }
                        }
                        --working;
                    }));
            }
            int ends = 0;
            KadroTest::BoundedThread ending(
                [&]
                {
                    while (0 != working.load())
                    {
                        ++ends;
                        if (switching)
                        {
                            if ((SQL_SUCCESS != SetAutocommit(connection, SQL_AUTOCOMMIT_ON)) ||
                                (SQL_SUCCESS != SetAutocommit(connection, SQL_AUTOCOMMIT_OFF)))
                            {
                                ++failures;
                            }
                        }
                        else if (SQL_SUCCESS !=
                                 connection->SQLEndTran(SQL_HANDLE_DBC, (0 == ends % 2) ? SQL_COMMIT : SQL_ROLLBACK))
                        {
                            ++failures;
                        }
                        std::this_thread::yield();
                    }
                });
            for (auto& thread : inserting)
            {
                thread->Join();
            }
            ending.Join();
            EXPECT_EQ(0, failures.load());
            EXPECT_LT(0, ends);
            std::vector<std::string> const record = KadroFake::Script().Calls();
            size_t executions = 0;
            for (std::string const& call : record)
            {
                executions += ("QueryExecutor::Execute" == call) ? 1 : 0;
            }
            EXPECT_EQ(3u * rounds, executions);
            if (!switching)
            {
                EXPECT_EQ("", ExecutionsOutsideATransaction(record));
            }
            ASSERT_EQ(SQL_SUCCESS, End(connection, Ender::ROLLBACK));
        }
    }
}
