// SQLCancel over the statement states: an ODBC 2 application's cursor closed, a cursor's fetches
// ended, a call waiting or running on another thread ended, a cancel with nothing to end leaving the
// last function's records; and data at execution, its pieces, its cancel and a refused piece.

#include "StatementStatesFixture.h"

#include "BoundedThread.h"
#include "ThreadSignal.h"

#include "FakeScript.h"
#include "RecordingLogger.h"

#include "Attributes/ConnectionAttributes.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZMetadataTypes.h"
#include "DAZ/DAZResultTypes.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/Descriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Statement/Statement.h"
#include "Statement/States/StatementStateRunner.h"
#include "Support/AttributeData.h"
#include "Support/EncodingInfo.h"
#include "Support/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace HandlesTest
{
    TEST_F(StatementStatesTest, CancelOfAnOdbc2ApplicationClosesTheCursor)
    {
        OpenCursor();
        // An ODBC 3 application: nothing happens.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        EXPECT_EQ(StmtState::S5, State());

        m_connection->GetDiagManager().SetODBCVersion(SQL_OV_ODBC2);
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_statement->SQLCancel());
        EXPECT_EQ(std::vector<std::string>{"01S05 CancelTreatedAsCloseWarn"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    // SQLCancel answered success: with a cursor open and nothing running, the cursor's fetches
    // fail with HY008 (after a SQLGetData too) until it closes; a new cursor fetches again.
    TEST_F(StatementStatesTest, ACancelWhileACursorIsOpenEndsItsFetches)
    {
        OpenCursor();
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        char value[8] = {};
        SQLLEN indicator = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"HY008 OperationCanceled"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetchScroll(SQL_FETCH_NEXT, 0));
        EXPECT_EQ(std::vector<std::string>{"HY008 OperationCanceled"}, Diagnostics());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        OpenCursor();
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
    }

    // A cancel that finds nothing running and has nothing to end (anything but an ODBC 2
    // application's cursor or data at execution) has no effect at all: it answers SQL_SUCCESS, even
    // after a warning, and the last function's records stay for the thread that ran it.
    TEST_F(StatementStatesTest, ACancelWithNothingToEndLeavesTheLastFunctionsRecords)
    {
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});
        struct Case
        {
            char const* name;
            SQLUINTEGER version;
            bool cursor;
            std::function<SQLRETURN()> last;
            SQLRETURN code;
            std::string record;
        };
        std::vector<Case> const cases = {
            {"refused", SQL_OV_ODBC3, false, [&] { return m_statement->SQLFetch(); }, SQL_ERROR, "HY010 FuncSeqErr"},
            {"refused, ODBC 2", SQL_OV_ODBC2, false, [&] { return m_statement->SQLFetch(); }, SQL_ERROR,
             "HY010 FuncSeqErr"},
            {"refused beside a cursor", SQL_OV_ODBC3, true, [&] { return ExecDirect("SELECT name"); }, SQL_ERROR,
             "24000 InvalidCursorState"},
            {"warned", SQL_OV_ODBC3, false,
             [&]
             {
                 return m_statement->SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE,
                                                     reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0);
             },
             SQL_SUCCESS_WITH_INFO, "01S02 OptAttrValChangedWarn"},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            m_connection->GetDiagManager().SetODBCVersion(c.version);
            if (c.cursor)
            {
                OpenCursor();
            }
            StmtState const before = State();
            ASSERT_EQ(c.code, c.last());
            ASSERT_EQ(std::vector<std::string>{c.record}, Diagnostics());
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
            EXPECT_EQ(std::vector<std::string>{c.record}, Diagnostics());
            EXPECT_EQ(before, State());
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
        }
    }

    // Two threads: a first cancel ends a call waiting for the connection lock (HY008), and the
    // canceling thread, which cannot know that the call has returned, cancels again before the
    // call's thread reads its records. That cancel is too late and leaves them: the call never
    // answers SQL_ERROR without its record. The next function withdraws it and runs.
    TEST_F(StatementStatesTest, ACancelAfterTheCallItEndedLeavesThatCallsRecord)
    {
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});
        std::atomic<SQLRETURN> executed{SQL_SUCCESS};
        KadroTest::ThreadSignal returned;
        {
            // Another statement's call holds the connection.
            Kadro::Support::CriticalSectionGuard other(*m_connection->GetCriticalSection());
            KadroTest::BoundedThread caller(
                [&]
                {
                    std::vector<unsigned char> text = ManagerText("SELECT name");
                    executed = m_connection->SQLExecDirectW(m_statement, text.data(), SQL_NTS);
                    returned.Raise();
                });
            // A cancel that comes before the call waits is withdrawn by it: again until one ends it.
            for (int i = 0; (i < 600) && !returned.IsRaised(); ++i)
            {
                EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
                returned.WaitFor(std::chrono::milliseconds(100));
            }
            caller.Join();
        }
        EXPECT_EQ(SQL_ERROR, executed.load());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        EXPECT_EQ(std::vector<std::string>{"HY008 OperationCanceled"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(SQL_SUCCESS, ExecDirect("SELECT name")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S5, State());
    }

    TEST_F(StatementStatesTest, DataAtExecution)
    {
        KadroFake::Script().queries["INSERT ?"] = Query({KadroFake::FakeResult::RowCount(1)}, 1);
        char token[4] = {};
        SQLLEN indicator = SQL_DATA_AT_EXEC;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, token,
                                                             0, &indicator));
        ASSERT_EQ(SQL_NEED_DATA, ExecDirect("INSERT ?")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S8, State());
        EXPECT_TRUE(m_statement->GetCurrentState()->IsNeedDataState());

        // Only the sequence's own functions.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLPutData(const_cast<char*>("ab"), 2));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLNumParams(&count));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFreeStmt(SQL_CLOSE));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetCursorNameW(name.data(), 32, &length));
        EXPECT_EQ(StmtState::S8, State());

        SQLPOINTER value = nullptr;
        ASSERT_EQ(SQL_NEED_DATA, m_statement->SQLParamData(&value)) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(static_cast<SQLPOINTER>(token), value);
        EXPECT_EQ(StmtState::S9, State());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLParamData(&value));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        EXPECT_EQ(StmtState::S9, State());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLPutData(const_cast<char*>("ab"), 2))
            << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S10, State());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLPutData(const_cast<char*>("cd"), 2));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLParamData(&value)) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S4, State());
        EXPECT_FALSE(m_statement->GetCurrentState()->IsNeedDataState());
        SQLLEN rows = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
        EXPECT_EQ(1, rows);
    }

    TEST_F(StatementStatesTest, CancellingDataAtExecutionReturnsToWhereTheSequenceBegan)
    {
        KadroFake::Script().queries["INSERT ?"] = Query({KadroFake::FakeResult::RowCount(1)}, 1);
        char token[4] = {};
        SQLLEN indicator = SQL_DATA_AT_EXEC;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, token,
                                                             0, &indicator));
        // Entered by SQLExecDirect: back to S1.
        ASSERT_EQ(SQL_NEED_DATA, ExecDirect("INSERT ?"));
        SQLPOINTER value = nullptr;
        ASSERT_EQ(SQL_NEED_DATA, m_statement->SQLParamData(&value));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->GetCurrentState()->IsNeedDataState());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());

        // Entered by SQLExecute: back to the prepared statement, which runs again.
        ASSERT_EQ(SQL_SUCCESS,
                  m_statement->SQLSetStmtAttrW(SQL_ATTR_ENABLE_AUTO_IPD, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0));
        ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT ?")) << ::testing::PrintToString(Diagnostics());
        StmtState const prepared = State();
        ASSERT_EQ(SQL_NEED_DATA, m_statement->SQLExecute());
        ASSERT_EQ(SQL_NEED_DATA, m_statement->SQLParamData(&value));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLPutData(const_cast<char*>("ab"), 2));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        EXPECT_EQ(prepared, State());
        ASSERT_EQ(SQL_NEED_DATA, m_statement->SQLExecute());
        ASSERT_EQ(SQL_NEED_DATA, m_statement->SQLParamData(&value));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLPutData(const_cast<char*>("ab"), 2));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLParamData(&value)) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S4, State());
    }

    TEST_F(StatementStatesTest, ARejectedPieceEndsTheSequence)
    {
        KadroFake::Script().queries["INSERT ?"] = Query({KadroFake::FakeResult::RowCount(1)}, 1);
        SQLINTEGER token = 0;
        SQLLEN indicator = SQL_DATA_AT_EXEC;
        // A whole value may not come in pieces: the second piece is refused.
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &token,
                                                             0, &indicator));
        ASSERT_EQ(SQL_NEED_DATA, ExecDirect("INSERT ?"));
        SQLPOINTER value = nullptr;
        ASSERT_EQ(SQL_NEED_DATA, m_statement->SQLParamData(&value));
        SQLINTEGER piece = 7;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLPutData(&piece, sizeof(piece)))
            << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLPutData(&piece, sizeof(piece)));
        EXPECT_EQ(1u, Diagnostics().size());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->GetCurrentState()->IsNeedDataState());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLPutData(&piece, sizeof(piece)));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, ACancelFromAnotherThreadEndsARunningExecution)
    {
        KadroFake::Script().defaultQuery = Query({KadroFake::FakeResult::RowCount(1)});
        KadroFake::Script().DelayAt("QueryExecutor::Execute", std::chrono::milliseconds(10000));
        std::atomic<SQLRETURN> result{SQL_SUCCESS};
        KadroTest::BoundedThread runner([&] { result = ExecDirect("SELECT slow"); });
        // The execution is seen running within the delay it sleeps in, or the test fails.
        auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10000);
        while ((0 == KadroFake::Script().CountOf("QueryExecutor::Execute")) &&
               (std::chrono::steady_clock::now() < until))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(0u, KadroFake::Script().CountOf("QueryExecutor::Execute"));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        runner.Join();
        EXPECT_EQ(SQL_ERROR, result.load());
        std::vector<std::string> const diagnostics = Diagnostics();
        ASSERT_FALSE(diagnostics.empty());
        EXPECT_EQ("HY008", diagnostics[0].substr(0, 5));
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());

        // The cancel does not outlive its call: the next execution runs.
        KadroFake::Script().DelayAt("QueryExecutor::Execute", std::chrono::milliseconds(0));
        EXPECT_EQ(SQL_SUCCESS, ExecDirect("SELECT 1")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S4, State());
    }
}
