// The statement states joined to the statement, over the fake data store: a new statement starts
// in S1, and each function passes the state machine's gate, does its work on the query manager and
// the descriptors, and moves the statement as the state tables say.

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
    // Drives one statement through its functions and checks, after the steps that matter, the
    // return code, the diagnostic records and the state it is left in. A test fills the shared
    // fake script with results or failures, then prepares, executes or calls a catalog function,
    // walks the cursor and leaves through a close. In these tests S2 and S3 are prepared, S4 has
    // run without a cursor, S5 to S7 hold a cursor and S8 waits for data at execution. Properties
    // of a connection must be scripted before it connects, so tests that need them make a second
    // connection and point m_statement at its statement.
    TEST_F(StatementStatesTest, ANewStatementStartsAllocated)
    {
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->HasCursor());

        struct Case
        {
            char const* name;
            std::function<SQLRETURN(Statement&)> call;
            SQLRETURN code;
            std::string diagnostic;
        };
        // The lambdas in the table write through these locals by reference, so they are declared
        // before it and outlive the loop. Their values are not checked, because a refused call has
        // nothing to give back.
        SQLSMALLINT count = -1;
        SQLLEN rowCount = 0;
        SQLLEN numeric = 0;
        char buffer[16] = {};
        // Null pointers and a zero length can stand in for real arguments because the state
        // refuses the call. The last two rows are the exceptions that S1 accepts: SQLMoreResults
        // reports that there is no data, and SQLFreeStmt with SQL_CLOSE succeeds without a cursor
        // to close. SQLCloseCursor, which does need a cursor, fails with 24000.
        std::vector<Case> const cases = {
            {"SQLFetch", [](Statement& s) { return s.SQLFetch(); }, SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLExecute", [](Statement& s) { return s.SQLExecute(); }, SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLGetData", [&](Statement& s) { return s.SQLGetData(1, SQL_C_CHAR, buffer, sizeof(buffer), &rowCount); },
             SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLNumResultCols", [&](Statement& s) { return s.SQLNumResultCols(&count); }, SQL_ERROR,
             "HY010 FuncSeqErr"},
            {"SQLNumParams", [&](Statement& s) { return s.SQLNumParams(&count); }, SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLRowCount", [&](Statement& s) { return s.SQLRowCount(&rowCount); }, SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLColAttribute",
             [&](Statement& s) { return s.SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, nullptr, &numeric); },
             SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLDescribeParam",
             [&](Statement& s) { return s.SQLDescribeParam(1, nullptr, nullptr, nullptr, nullptr); }, SQL_ERROR,
             "HY010 FuncSeqErr"},
            {"SQLParamData", [](Statement& s) { return s.SQLParamData(nullptr); }, SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLPutData", [](Statement& s) { return s.SQLPutData(nullptr, 0); }, SQL_ERROR, "HY010 FuncSeqErr"},
            {"SQLCloseCursor", [](Statement& s) { return s.SQLCloseCursor(); }, SQL_ERROR, "24000 InvalidCursorState"},
            {"SQLSetPos", [](Statement& s) { return s.SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE); }, SQL_ERROR,
             "HY010 FuncSeqErr"},
            {"SQLGetStmtAttr(ROW_NUMBER)",
             [&](Statement& s) { return s.SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &rowCount, 0, nullptr); }, SQL_ERROR,
             "24000 InvalidCursorState"},
            {"SQLFreeStmt(4)", [](Statement& s) { return s.SQLFreeStmt(4); }, SQL_ERROR,
             "HY092 InvalidFreeStmtOptionIdent"},
            {"SQLMoreResults", [](Statement& s) { return s.SQLMoreResults(); }, SQL_NO_DATA, ""},
            {"SQLFreeStmt(SQL_CLOSE)", [](Statement& s) { return s.SQLFreeStmt(SQL_CLOSE); }, SQL_SUCCESS, ""},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.code, c.call(*m_statement));
            // An empty diagnostic stands for no records. Comparing the whole list also catches a
            // record left over from the call before: SQLMoreResults runs right after a refused
            // SQLFreeStmt and must still show an empty list.
            std::vector<std::string> const expected =
                c.diagnostic.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.diagnostic};
            EXPECT_EQ(expected, Diagnostics());
            // The state is checked inside the loop because the calls share one statement, and a
            // call that moved it would change the answers of the rows below.
            EXPECT_EQ(StmtState::S1, State());
        }
    }

    TEST_F(StatementStatesTest, PreparingMovesToPreparedWithoutResultMetadata)
    {
        // The query is given parameters but no results, so the preparation finds no result columns
        // and ends in S2. A preparation that finds columns would end in S3.
        KadroFake::FakeQuery query;
        query.parameterCount = 2;
        KadroFake::Script().queries["INSERT INTO t VALUES (?, ?)"] = query;
        // The fake registers parameters without describing them: no automatic IPD here.
        ASSERT_EQ(SQL_SUCCESS,
                  m_statement->SQLSetStmtAttrW(SQL_ATTR_ENABLE_AUTO_IPD, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0));

        ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT INTO t VALUES (?, ?)")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S2, State());
        // This flag separates a prepared statement from one executed directly. It decides whether
        // closing a cursor goes back to a prepared state or forgets the query.
        EXPECT_TRUE(m_statement->GetPreparedBySQLPrepare());
        EXPECT_NE(nullptr, m_statement->GetQueryManager());

        SQLSMALLINT count = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumParams(&count));
        EXPECT_EQ(2, count);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        // The count starts at -1 and was 2 after SQLNumParams, so a 0 here shows that
        // SQLNumResultCols wrote it.
        EXPECT_EQ(0, count);

        SQLLEN numeric = -1;
        SQLSMALLINT length = 0;
        // SQL_DESC_COUNT belongs to the whole result and not to a column, so it is answered with 0
        // even here. The name asked for below needs a column 1, which this statement does not
        // have, and gives 07005.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, &length, &numeric));
        EXPECT_EQ(0, numeric);
        EXPECT_EQ(8, length);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_NAME, nullptr, 0, &length, &numeric));
        EXPECT_EQ(std::vector<std::string>{"07005 PreparedStmtNotCursorSpec"}, Diagnostics());

        SQLSMALLINT type = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeColW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07005 PreparedStmtNotCursorSpec"}, Diagnostics());

        // An attribute of the cursor is fixed once the statement is prepared, even when the value
        // asked for is the default one. The record is HY011 here, while with a cursor open the
        // same call answers 24000.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE,
                                                          reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0));
        EXPECT_EQ(std::vector<std::string>{"HY011 AttrCantBeSetNow"}, Diagnostics());

        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        // With nothing executed there is no next result, and the prepared query stays. The same
        // answer after an execution's last result does move the statement, as
        // MoreResultsAfterTheLastResult shows.
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S2, State());
    }

    TEST_F(StatementStatesTest, AFailedPreparationInS1LeavesNoQuery)
    {
        // The failure is armed for the engine's own preparation, so the call has already passed
        // the state's gate when it fails. One armed failure serves one preparation; later tests
        // count on the next one succeeding.
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42000, 1,
                                                                                         kadro_wstring("SyntaxError")));
        EXPECT_EQ(SQL_ERROR, Prepare("SELEC 1"));
        EXPECT_EQ(std::vector<std::string>{"42000 SyntaxError"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
        // The flag has to be cleared along with the query. If it stayed set, the statement would
        // look prepared with nothing to execute.
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
    }

    TEST_F(StatementStatesTest, AFailedRepreparationGoesBackToS1WhateverItsState)
    {
        // HY090 included: no prepared state may be left without its query.
        for (Kadro::Support::DiagState state :
             {Kadro::Support::DIAG_42000, Kadro::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH})
        {
            // Each round starts from S1, where the failed preparation of the round before left the
            // statement, and needs a preparation that works. This one does because the earlier
            // failure has been used up.
            ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
            ASSERT_EQ(StmtState::S2, State());
            // Armed after the first preparation and not before it, or "SELECT 1" would take the
            // failure and the statement would not reach S2.
            KadroFake::Script().FailAt("DataEngine::Prepare",
                                       Kadro::Support::ErrorException(state, 1, kadro_wstring("Refused")));
            EXPECT_EQ(SQL_ERROR, Prepare("SELECT 2"));
            EXPECT_EQ(1u, Diagnostics().size());
            EXPECT_EQ(StmtState::S1, State());
            EXPECT_EQ(nullptr, m_statement->GetQueryManager());
            // Asking for an execution confirms from the outside what the null query manager says:
            // nothing of "SELECT 1" can still run.
            EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
            EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        }
    }

    TEST_F(StatementStatesTest, AFailedExecDirectLeavesNoQuery)
    {
        // SQLExecDirect prepares before it executes, so a failure armed at the engine's
        // preparation ends it too. The record keeps the SQLSTATE and the message of the exception
        // that was thrown.
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42S02, 1,
                                                                                         kadro_wstring("NoSuchTable")));
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT * FROM missing"));
        EXPECT_EQ(std::vector<std::string>{"42S02 NoSuchTable"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());

        // In a prepared state the prepared query is gone too: the statement is back in S1.
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        // Armed a second time because the first direct execution used up its failure, which is
        // also why the preparation just above succeeds.
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42S02, 1,
                                                                                         kadro_wstring("NoSuchTable")));
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT * FROM missing"));
        EXPECT_EQ(std::vector<std::string>{"42S02 NoSuchTable"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
        // HY010 shows that the earlier "SELECT 1" has not come back as the query to execute.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, EachStatementsSQLGetDataAnswersForItsOwnColumns)
    {
        // What SQLGetData keeps of one statement's columns (its C values, the conversions found
        // legal) serves the statement's next query only where a column has the same SQL type.
        auto const query = [](KadroFake::FakeColumn const& in_column, std::string const& in_value)
        {
            // The result has one column and one row. The column's SQL type is what the steps below
            // vary, while the statement and the column number stay the same.
            KadroFake::FakeQuery rows;
            rows.results = {KadroFake::FakeResult::Rows({in_column}, {{in_value}})};
            return rows;
        };
        KadroFake::Script().queries["SELECT text"] = query({"t", SQL_VARCHAR}, "12");
        KadroFake::Script().queries["SELECT bytes"] = query({"b", SQL_VARBINARY}, "\x01");
        KadroFake::Script().queries["SELECT number"] = query({"n", SQL_INTEGER}, "-34");
        // The order of the steps is the test. The first two read column 1 with the same C type,
        // once from a VARCHAR and once from a VARBINARY: a conversion remembered by column number
        // alone would let the second through. The later steps return to types seen before, now
        // with another type in between, and the fifth changes the C type for a column type already
        // read.
        struct Step
        {
            char const* text;
            SQLSMALLINT cType;
            std::string expected; // the value read, or the refusal
        } const steps[] = {
            {"SELECT text", SQL_C_SLONG, "12"},    {"SELECT bytes", SQL_C_SLONG, "07006 DataConvNotSupported"},
            {"SELECT number", SQL_C_SLONG, "-34"}, {"SELECT text", SQL_C_SLONG, "12"},
            {"SELECT number", SQL_C_CHAR, "-34"},  {"SELECT bytes", SQL_C_SLONG, "07006 DataConvNotSupported"},
        };
        for (Step const& step : steps)
        {
            SCOPED_TRACE(std::string(step.text) + " as " + std::to_string(step.cType));
            ASSERT_EQ(SQL_SUCCESS, ExecDirect(step.text)) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
            char value[16] = {};
            SQLLEN indicator = 0;
            SQLRETURN const rc = m_statement->SQLGetData(1, step.cType, value, sizeof(value), &indicator);
            std::string read;
            // A refusal is turned into text as well, so that one string comparison covers values
            // and errors. If a call failed without a record, its return code would appear in the
            // place of the record.
            if (SQL_SUCCESS != rc)
            {
                std::vector<std::string> const diagnostics = Diagnostics();
                read = diagnostics.empty() ? std::to_string(rc) : diagnostics.front();
            }
            else if (SQL_C_SLONG == step.cType)
            {
                SQLINTEGER number = 0;
                // The bytes are copied because a char buffer need not be aligned for an integer
                // and may not be read through an integer pointer.
                std::memcpy(&number, value, sizeof(number));
                read = std::to_string(number);
            }
            else
            {
                read = value;
            }
            EXPECT_EQ(step.expected, read);
            // The cursor is still open after a refused SQLGetData too. Without the close, the next
            // step's SQLExecDirect would fail with 24000.
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        }
    }

    // Follows one cursor from S5 through S6 back to S1. Refused calls are placed between the steps
    // that work, to show that an error neither moves the statement nor disturbs the row it stands
    // on.
    TEST_F(StatementStatesTest, ACatalogResultIsFetchedThroughTheCursorStates)
    {
        OpenCursor();
        EXPECT_TRUE(m_statement->HasCursor());
        EXPECT_TRUE(m_connection->HasOpenCursors());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());

        char value[16] = {};
        SQLLEN indicator = 0;
        // Nothing to read before the first fetch.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        SQLULEN row = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());

        SQLSMALLINT count = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(1, count);
        // SQLDescribeColW counts its buffer in characters, and 64 bytes hold the 32 passed below
        // at two bytes each. The length comes back in characters too, as Narrow expects.
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        EXPECT_EQ(SQL_SUCCESS,
                  m_statement->SQLDescribeColW(1, name.data(), 32, &nameLength, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ("NAME", Narrow(name, static_cast<size_t>(nameLength)));
        EXPECT_EQ(SQL_VARCHAR, type);
        // The result has a single column, so 2 is the first number out of range. The null name
        // pointer plays no part in the refusal.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeColW(2, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07009 InvalidDescIndex"}, Diagnostics());

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(StmtState::S6, State());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("alpha", value);
        // The indicator gives the length of the value without its terminator: five characters for
        // "alpha", though the buffer has room for 16.
        EXPECT_EQ(5, indicator);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
        // Rows are numbered from 1. The same request failed with 24000 before the fetch, when
        // there was no current row.
        EXPECT_EQ(1u, row);

        // A forward-only cursor neither positions nor changes rows.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
        EXPECT_EQ(std::vector<std::string>{"HY109 InvalidForwardSetPosOper"}, Diagnostics());
        // SQLFetch has put the cursor in S6, and the two ways of fetching cannot be mixed on one
        // cursor. ExtendedFetchUsesTheRowsetSizeAndItsOwnArguments shows the refusal in the other
        // direction.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        // No new statement while the cursor is open (abandonment is off by default).
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT 1"));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetCursorNameW(ManagerText("mine").data(), SQL_NTS));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        EXPECT_EQ(StmtState::S6, State());

        // The refused calls above must not have used up a row: this fetch has to give "beta", the
        // second of the two.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("beta", value);
        // The third fetch runs past the two rows. The cursor stays open, which is why it still has
        // to be closed below, but there is no row left for SQLGetData to read.
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());

        // Closing a cursor of a statement not prepared by SQLPrepare forgets the query.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->HasCursor());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
        // The row descriptor described the columns of the query that is now gone, so it has to be
        // emptied with it.
        EXPECT_FALSE(m_statement->GetIRD()->IsPopulated());
    }

    TEST_F(StatementStatesTest, AFirstFetchWithoutRowsStillReachesS6)
    {
        KadroFake::FakeResult empty = TwoNames();
        // Only the rows are removed. The column stays, so this is still a result set and the
        // catalog call opens a cursor on it.
        empty.rows.clear();
        KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = empty;
        ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
        // The move to S6 depends on a fetch having run and not on a row having been found. The
        // second fetch gives the same answer and stays in S6.
        EXPECT_EQ(StmtState::S6, State());
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
        EXPECT_EQ(StmtState::S6, State());
        char value[8] = {};
        SQLLEN indicator = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, ExtendedFetchUsesTheRowsetSizeAndItsOwnArguments)
    {
        OpenCursor();
        // Both variables start with values that the call would not write, so that an untouched one
        // can be told from a written one.
        SQLULEN fetched = 99;
        SQLUSMALLINT status[2] = {77, 77};
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &fetched, status));
        EXPECT_EQ(StmtState::S7, State());
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
        // The rowset size was left at its default of one row, so just the first entry is written.
        // The second keeps its 77, which shows that the driver does not write beyond the rowset
        // into the caller's array.
        EXPECT_EQ(77, status[1]);
        // S7 accepts further extended fetches but not SQLFetch. The refusal takes no row, so the
        // next extended fetch still gets the second one.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        // A null row count pointer is allowed.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, nullptr, nullptr));
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &fetched, status));
        // The count is written at the end of the data too: it held 1 from the first call and must
        // now be 0, or a caller would process an old row again.
        EXPECT_EQ(0u, fetched);
        EXPECT_EQ(StmtState::S7, State());
    }

    TEST_F(StatementStatesTest, FreeStmtCloseUnbindAndResetParameters)
    {
        // A cursor is opened first to show that unbinding leaves it alone: the statement is still
        // in S5 after SQL_UNBIND, and SQL_CLOSE is what ends the cursor.
        OpenCursor();
        SQLINTEGER column = 0;
        SQLLEN indicator = 0;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, &column, 0, &indicator));
        SQLINTEGER parameter = 0;
        // One SQLBindParameter fills two descriptors: the application's side goes to the APD and
        // the SQL side to the IPD, so both counts become 1.
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                             &parameter, 0, nullptr));
        EXPECT_EQ(1, Count(m_statement->GetARD()));
        EXPECT_EQ(1, Count(m_statement->GetAPD()));
        EXPECT_EQ(1, Count(m_statement->GetIPD()));

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_UNBIND));
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_EQ(0, Count(m_statement->GetARD()));

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS));
        EXPECT_EQ(0, Count(m_statement->GetAPD()));
        // SQL_RESET_PARAMS empties the APD alone. The IPD keeps its record, so a count of 1 here
        // is expected and is not a leftover to clear.
        EXPECT_EQ(1, Count(m_statement->GetIPD()));

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());

        // SQL_DROP frees the handle before the statement is reached; here it is an unknown option.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFreeStmt(SQL_DROP));
        EXPECT_EQ(std::vector<std::string>{"HY092 InvalidFreeStmtOptionIdent"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, TheCursorName)
    {
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT length = 0;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLGetCursorNameW(name.data(), 32, &length));
        // A statement that was not given a cursor name has a generated one. Its first seven
        // characters are compared because the rest is not fixed.
        EXPECT_EQ("SQL_CUR", Narrow(name, static_cast<size_t>(length)).substr(0, 7));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLSetCursorNameW(ManagerText("orders").data(), SQL_NTS));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLGetCursorNameW(name.data(), 32, &length));
        EXPECT_EQ("orders", Narrow(name, static_cast<size_t>(length)));
        // A buffer too short truncates with a warning.
        std::vector<unsigned char> small(64, 0);
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_statement->SQLGetCursorNameW(small.data(), 3, &length));
        // The length reported is that of the full name, 6 for "orders", and not of the part that
        // fitted. Room for three characters includes the terminator, and the caller can use the
        // length to ask again with a larger buffer.
        EXPECT_EQ(6, length);
    }

    TEST_F(StatementStatesTest, TheEnumerationRequestsOfSQLTables)
    {
        // Just the catalog list is scripted. The single column counted below therefore shows that
        // "%" with an empty schema and an empty table was taken as a request for the catalogs,
        // although the call also names a table type.
        KadroFake::Script().catalog[Kadro::DAZ::DAZ_CATALOGS_METADATA] = TwoNames();
        ASSERT_EQ(SQL_SUCCESS, Tables("%", "", "", "TABLE"));
        EXPECT_EQ(1u, KadroFake::Script().CountOf("DataEngine::MakeNewMetadataResult"));
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(1, count);
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());

        // With SQL_ATTR_METADATA_ID on the same arguments are an ordinary table request.
        KadroFake::Script().catalog.erase(Kadro::DAZ::DAZ_CATALOGS_METADATA);
        ASSERT_EQ(SQL_SUCCESS,
                  m_statement->SQLSetStmtAttrW(SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0))
            << ::testing::PrintToString(Diagnostics());
        ASSERT_EQ(SQL_SUCCESS, Tables("%", "", "", "TABLE"));
        // The arguments must reach the engine unchanged, with "%" as plain text. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ((std::vector<std::string>{"%", "", "", "TABLE"}), KadroFake::Script().lastCatalogRestrictions);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(0, count);
    }

    TEST_F(StatementStatesTest, CatalogArgumentChecksComeBeforeTheDataEngine)
    {
        // The three arguments are the catalog, the schema and the table. Primary keys can be asked
        // for one given table only, so the null in the last place is refused, while the other two
        // nulls draw no record.
        EXPECT_EQ(SQL_ERROR, m_statement->ExecuteCatalogFunction(Kadro::DAZ::DAZ_PRIMARY_KEYS_METADATA,
                                                                 {Name(nullptr), Name(nullptr), Name(nullptr)}));
        EXPECT_EQ(std::vector<std::string>{"HY009 InvalidNullTableName"}, Diagnostics());
        // A count of zero shows that the refusal came before the engine was asked for a result.
        EXPECT_EQ(0u, KadroFake::Script().CountOf("DataEngine::MakeNewMetadataResult"));
        EXPECT_EQ(StmtState::S1, State());

        // In a prepared state a failed catalog call has already dropped the prepared query.
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        EXPECT_EQ(SQL_ERROR, m_statement->ExecuteCatalogFunction(Kadro::DAZ::DAZ_PRIMARY_KEYS_METADATA,
                                                                 {Name(nullptr), Name(nullptr), Name(nullptr)}));
        EXPECT_EQ(1u, Diagnostics().size());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    TEST_F(StatementStatesTest, ACatalogCallReplacesAPreparedStatement)
    {
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        // This works from a prepared state without a close in between, since a prepared statement
        // has no cursor open yet. The table list takes the place of the prepared query.
        ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
        // The query behind the cursor came from a catalog call, so there is no prepared text to
        // execute.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, AbandoningAnOpenCursor)
    {
        // The fixture's own connection is already connected, so the property is scripted first and
        // a second connection is made that can take it up. The first one keeps the default, under
        // which a new statement over an open cursor is refused.
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_ALLOW_CURSOR_ABANDONMENT] = UInt32(1);
        Connection* connection = AllocConnection();
        Connect(connection);
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        // OpenCursor, Tables, Prepare and State all work on m_statement, so pointing it at the new
        // statement moves the helpers to the second connection as well.
        m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        OpenCursor();
        // One row is read from the first cursor so that it no longer stands at its start. The
        // "alpha" read later can then come only from a new cursor.
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        // A new catalog result replaces the cursor: still one open cursor on the connection.
        ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_TRUE(connection->HasOpenCursors());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        char value[16] = {};
        SQLLEN indicator = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("alpha", value);
        // A preparation under the open cursor moves to the prepared states.
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        EXPECT_EQ(StmtState::S2, State());
        // The connection must forget the abandoned cursor as well. If it were still counted, the
        // connection would report an open cursor that no statement has.
        EXPECT_FALSE(connection->HasOpenCursors());
    }

    TEST_F(StatementStatesTest, MoreResultsAfterTheLastResult)
    {
        // The table list is a single result, so asking for the next one ends the cursor. The
        // statement was not prepared by SQLPrepare, and it therefore goes to S1 and gives up its
        // query.
        OpenCursor();
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    TEST_F(StatementStatesTest, TheEndOfATransactionFollowsTheCursorBehaviour)
    {
        struct Case
        {
            uint16_t behaviour;
            bool prepared;
            StmtState expected;
        };
        // Deleting drops prepared queries and cursors alike, so both cases end in S1. Closing ends
        // cursors but keeps prepared queries: the cursor case goes to S1 and the prepared one
        // stays in S2. Preserving changes neither, which makes it the one behaviour that leaves
        // S5.
        std::vector<Case> const cases = {
            {SQL_CB_DELETE, false, StmtState::S1},   {SQL_CB_CLOSE, false, StmtState::S1},
            {SQL_CB_PRESERVE, false, StmtState::S5}, {SQL_CB_DELETE, true, StmtState::S1},
            {SQL_CB_CLOSE, true, StmtState::S2},     {SQL_CB_PRESERVE, true, StmtState::S2},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.behaviour << (c.prepared ? " prepared" : " cursor"));
            // Each case needs a connection of its own, made after the property is set, since the
            // behaviour belongs to the connection and not to the statement.
            KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_CURSOR_COMMIT_BEHAVIOR] = UInt16(c.behaviour);
            Connection* connection = AllocConnection();
            Connect(connection);
            SQLHANDLE handle = nullptr;
            ASSERT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
            if (c.prepared)
            {
                ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
            }
            else
            {
                OpenCursor();
            }
            EXPECT_EQ(SQL_SUCCESS, m_statement->EndTransaction(SQL_COMMIT, false));
            EXPECT_EQ(c.expected, State());
            // S5 is the one expected state with a cursor, so the connection's view must be true
            // there and false in the other cases.
            EXPECT_EQ(StmtState::S5 == c.expected, connection->HasOpenCursors());
        }
        // m_statement is still the one from the last case, a prepared statement. 7 is neither
        // SQL_COMMIT nor SQL_ROLLBACK, and the call is refused with a record.
        EXPECT_EQ(SQL_ERROR, m_statement->EndTransaction(7, false));
        EXPECT_EQ(std::vector<std::string>{"HY000 InvalidTransType"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, ExecutingDirectlyFollowsTheResult)
    {
        KadroFake::Script().queries["UPDATE t"] = Query({KadroFake::FakeResult::RowCount(3)});
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});

        ASSERT_EQ(SQL_SUCCESS, ExecDirect("UPDATE t")) << ::testing::PrintToString(Diagnostics());
        // An update gives a row count and no result set, so the statement has been executed but
        // has no cursor, and the connection counts none.
        EXPECT_EQ(StmtState::S4, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        SQLLEN rows = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
        EXPECT_EQ(3, rows);
        SQLSMALLINT count = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(0, count);
        // The record differs from the one in S1: there a fetch is out of sequence, HY010, while
        // here a statement has run and what is missing is its cursor, 24000.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        // Executed directly: nothing to execute again.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());

        // From S4 a new statement may run at once.
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT name")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_TRUE(m_connection->HasOpenCursors());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        char value[16] = {};
        SQLLEN indicator = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("alpha", value);

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
        // S1 and not a prepared state, because SQLExecDirect leaves nothing to go back to when its
        // cursor is closed.
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    TEST_F(StatementStatesTest, MoreResultsWalksABatch)
    {
        // The batch mixes a result set with two row counts, so moving through it has to close a
        // cursor, pass from S5 to S4 and then stay in S4. The counts 4 and 5 differ so that a
        // stale one would be noticed.
        KadroFake::Script().queries["BATCH"] =
            Query({TwoNames(), KadroFake::FakeResult::RowCount(4), KadroFake::FakeResult::RowCount(5)});
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("BATCH")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        // Just one of the two names has been fetched. SQLMoreResults drops the remaining row and
        // closes the cursor without a call to SQLCloseCursor.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLMoreResults()) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S4, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        SQLLEN rows = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
        EXPECT_EQ(4, rows);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S4, State());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
        EXPECT_EQ(5, rows);
        // The third call finds nothing after the count of 5. As with a single result, a directly
        // executed batch then ends in S1 without its query.
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    TEST_F(StatementStatesTest, APreparedStatementExecutesAgainAndAgain)
    {
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT name"));
        StmtState const prepared = State();
        // Both prepared states are accepted, because the test is about running again and not about
        // what the fake tells of the columns. The checks below follow whichever state was reached.
        ASSERT_TRUE(StmtState::S2 == prepared || StmtState::S3 == prepared);
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
        // Driver property 36 is clear: S3 always opens a cursor, S2 never does.
        EXPECT_EQ(StmtState::S3 == prepared ? StmtState::S5 : StmtState::S4, State());
        // The way back depends on the state reached: S5 has a cursor for SQLCloseCursor to close,
        // while in S4 there is none and SQLFreeStmt is used. Either way the statement returns to
        // the prepared state it came from.
        if (StmtState::S5 == State())
        {
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
            EXPECT_EQ(StmtState::S3, State());
        }
        else
        {
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
            EXPECT_EQ(StmtState::S2, State());
        }
        // The query manager has to survive the close, since the next SQLExecute runs on it without
        // another preparation.
        EXPECT_NE(nullptr, m_statement->GetQueryManager());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
    }

    TEST_F(StatementStatesTest, AFailedExecutionOfAPreparedStatementKeepsIt)
    {
        // The failure is part of the query and not armed with FailAt, so the preparation succeeds
        // and the execution is what fails. It also stays in place, which lets the direct execution
        // below fail in the same way.
        KadroFake::FakeQuery failing = Query({KadroFake::FakeResult::RowCount(0)});
        failing.posts.push_back(KadroFake::FakePost{
            true, Kadro::Support::ErrorException(Kadro::Support::DIAG_23000, 1, kadro_wstring("Duplicate"))});
        KadroFake::Script().queries["INSERT"] = failing;
        ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT"));
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        // Back in S2 with its query, the statement could be executed again, for instance with
        // other parameter values. A failed preparation, in contrast, costs the statement its
        // query.
        EXPECT_EQ(StmtState::S2, State());
        EXPECT_FALSE(Diagnostics().empty());
        EXPECT_NE(nullptr, m_statement->GetQueryManager());

        // Executed directly, the same failure leaves nothing behind.
        EXPECT_EQ(SQL_ERROR, ExecDirect("INSERT"));
        EXPECT_EQ(StmtState::S1, State());
        // The earlier prepared query is gone as well, since the direct execution had replaced it
        // before it failed.
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    TEST_F(StatementStatesTest, EachFunctionNamesItsStateAtTraceAndOnlyThere)
    {
        // The cast reaches the fake's recorder behind the statement's log. The null check stops
        // the test here if the log is of another kind.
        KadroFake::RecordingLogger* log = dynamic_cast<KadroFake::RecordingLogger*>(m_statement->GetLog());
        ASSERT_NE(nullptr, log);
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});
        // Debug is the level just below trace in detail, so an empty list there shows that the
        // entries belong to trace alone. The same calls run in both rounds, and the close at the
        // end of each brings the statement back to S1 for the next.
        for (Kadro::Support::LogLevel level : {Kadro::Support::LOG_DEBUG, Kadro::Support::LOG_TRACE})
        {
            SCOPED_TRACE(Kadro::Support::LOG_TRACE == level ? "trace" : "debug");
            log->SetLogLevel(level);
            // Without this, lines written while the test was being set up, or in the round before,
            // would be counted too.
            log->Clear();
            // Functions that move the state and functions that only pass its gate.
            ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT name")) << ::testing::PrintToString(Diagnostics());
            SQLLEN rows = 0;
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
            char value[16] = {};
            SQLLEN indicator = 0;
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
            std::vector<std::string> entries;
            for (KadroFake::LoggedLine const& line : log->Lines())
            {
                // The state classes are StatementState1 to StatementState10.
                if ((0 == line.className.rfind("StatementState", 0)) && (line.className.size() > 14) &&
                    (0 != std::isdigit(static_cast<unsigned char>(line.className[14]))))
                {
                    entries.push_back(line.className + " " + line.functionName);
                }
            }
            // An entry names the state that answered the call and not the one it led to: SQLFetch
            // is logged under state 5 although it moves the statement to S6, and SQLGetData right
            // after it under state 6.
            std::vector<std::string> const expected =
                (Kadro::Support::LOG_TRACE == level)
                    ? std::vector<std::string>{"StatementState1 SQLExecDirect", "StatementState5 SQLRowCount",
                                               "StatementState5 SQLFetch", "StatementState6 SQLGetData",
                                               "StatementState6 SQLCloseCursor"}
                    : std::vector<std::string>{};
            EXPECT_EQ(expected, entries);
        }
    }

    TEST_F(StatementStatesTest, PreparedTextsAreLoggedOnlyAtDebugAndWithoutSecrets)
    {
        KadroFake::RecordingLogger* log = dynamic_cast<KadroFake::RecordingLogger*>(m_statement->GetLog());
        ASSERT_NE(nullptr, log);
        // The default query answers texts that have no entry of their own, so the statements below
        // run without being scripted one by one.
        KadroFake::Script().defaultQuery = Query({KadroFake::FakeResult::RowCount(1)});
        log->SetLogLevel(Kadro::Support::LOG_INFO);
        log->Clear();
        // The preparation has to succeed, or the two empty searches that follow would prove
        // nothing about what is logged at this level.
        ASSERT_EQ(SQL_SUCCESS, Prepare("CREATE USER u PASSWORD 'hunter2'"));
        EXPECT_TRUE(log->LinesContaining("Preparing query").empty());
        EXPECT_TRUE(log->LinesContaining("hunter2").empty());

        log->SetLogLevel(Kadro::Support::LOG_DEBUG);
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("CREATE USER u PASSWORD 'hunter2'"));
        std::vector<KadroFake::LoggedLine> const lines = log->LinesContaining("Preparing query");
        // The search covers the log since it was cleared, so exactly one line also confirms that
        // the earlier preparation at info level wrote none.
        ASSERT_EQ(1u, lines.size());
        // The statement's text is still logged, with the quoted word after PASSWORD replaced by
        // stars. Checking for the stars shows that the line was masked and not just left out.
        EXPECT_NE(std::string::npos, lines[0].text.find("PASSWORD '***'"));
        EXPECT_TRUE(log->LinesContaining("hunter2").empty());

        // At TRACE each function names the state that answers it.
        log->SetLogLevel(Kadro::Support::LOG_TRACE);
        log->Clear();
        SQLLEN rows = 0;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
        bool found = false;
        for (KadroFake::LoggedLine const& line : log->Lines())
        {
            // The direct execution gave a row count and left the statement in S4, so it is state 4
            // that answers SQLRowCount.
            found = found || (("StatementState4" == line.className) && ("SQLRowCount" == line.functionName));
        }
        EXPECT_TRUE(found);
    }

    /// A driver that translates statement texts before preparing them and whose SQLExecute follows
    /// the result actually produced.
    class DriverPropertiesTest : public StatementStatesTest
    {
    protected:
        // Set in the constructor because googletest calls SetUp after it, and the fixture's SetUp
        // is where the driver is built and connected. Properties scripted in a test body would
        // come after that.
        DriverPropertiesTest()
        {
            KadroFake::Script().driver.properties[Kadro::DAZ::DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE] = []
            { return AttributeData::MakeNewInt32AttributeData(1); };
            KadroFake::Script().driver.properties[Kadro::DAZ::DAZ_DRIVER_PROP_CURSOR_STATE_ON_RESULT_SET] = []
            { return AttributeData::MakeNewUInt32AttributeData(1); };
        }
    };

    TEST_F(DriverPropertiesTest, TheTextIsTranslatedBeforeItIsPrepared)
    {
        // The count of 2 is scripted for the translated text alone. Reading it back through
        // SQLRowCount shows that "SELECT now()" was prepared and not the text passed in.
        KadroFake::Script().nativeSql["SELECT {fn NOW()}"] = "SELECT now()";
        KadroFake::Script().queries["SELECT now()"] = Query({KadroFake::FakeResult::RowCount(2)});
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT {fn NOW()}")) << ::testing::PrintToString(Diagnostics());
        SQLLEN rows = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
        EXPECT_EQ(2, rows);
    }

    TEST_F(DriverPropertiesTest, SQLExecuteFollowsTheResultProduced)
    {
        // A result set without columns: prepared without result metadata (S2), yet it gives rows.
        KadroFake::Script().queries["SELECT"] = Query({KadroFake::FakeResult::Rows({}, {})});
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT"));
        // S2 is what makes the test meaningful: by default an execution from S2 would end in S4,
        // as SQLExecuteInS2NeverOpensACursorByDefault shows with the same query.
        ASSERT_EQ(StmtState::S2, State());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_TRUE(m_connection->HasOpenCursors());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        // The statement was prepared into S2 but comes back to S3, the prepared state with a
        // result set, because the execution has shown that the query gives one.
        EXPECT_EQ(StmtState::S3, State());
    }

    TEST_F(StatementStatesTest, SQLExecuteInS2NeverOpensACursorByDefault)
    {
        // The same query as in the test above, run without the driver property. The result set
        // arrives all the same, but the state chosen at preparation decides, so no cursor is
        // opened and the connection counts none.
        KadroFake::Script().queries["SELECT"] = Query({KadroFake::FakeResult::Rows({}, {})});
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT"));
        ASSERT_EQ(StmtState::S2, State());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S4, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
    }

    TEST_F(StatementStatesTest, APreparationWhoseTransactionCannotBeginKeepsThePreparedQuery)
    {
        // Both settings describe what the second connection can do and are in place before it
        // connects. With them, a preparation outside autocommit has to begin a transaction.
        KadroFake::Script().supportsTransactions = true;
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_TXN_CAPABLE] = UInt16(SQL_TC_ALL);
        Connection* connection = AllocConnection();
        Connect(connection);
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        StmtState const prepared = State();
        // The pointer is kept to compare later. An equal state alone would not show whether the
        // old query had survived or had been replaced.
        Kadro::ODBC::QueryManager* manager = m_statement->GetQueryManager();
        ASSERT_NE(nullptr, manager);

        // The first preparation ran in autocommit, where the armed failure could not be met.
        // Turning autocommit off now makes the next preparation begin a transaction first.
        // SQL_SUCCEEDED also accepts an answer with a warning.
        ASSERT_TRUE(SQL_SUCCEEDED(
            connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
        KadroFake::Script().FailAt(
            "Connection::BeginTransaction",
            Kadro::Support::ErrorException(Kadro::Support::DIAG_08S01, 1, kadro_wstring("LinkFailure")));
        // The transaction begins before the old query is given up, so this failure costs nothing.
        // Compare AFailedRepreparationGoesBackToS1WhateverItsState, where the engine's own
        // preparation fails later, the old query is already gone and the statement falls back to
        // S1.
        EXPECT_EQ(SQL_ERROR, Prepare("SELECT 2"));
        EXPECT_EQ(std::vector<std::string>{"08S01 LinkFailure"}, Diagnostics());
        EXPECT_EQ(prepared, State());
        EXPECT_EQ(manager, m_statement->GetQueryManager());
    }

    // The functions that change no state run only the state's gate before their work: each state
    // answers as its table says and stays, and a cursor's SQLGetData gate is left as it was.
    TEST_F(StatementStatesTest, FunctionsThatChangeNoStateAnswerAsTheirStateSaysAndLeaveIt)
    {
        KadroFake::Script().queries["UPDATE t"] = Query({KadroFake::FakeResult::RowCount(3)});
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});
        KadroFake::Script().queries["INSERT ?"] = Query({KadroFake::FakeResult::RowCount(1)}, 1);
        // 64 bytes serve both ways of counting a buffer: SQLDescribeColW is given 32 characters,
        // SQLColAttributeW the size in bytes.
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT count = 0;
        SQLSMALLINT length = 0;
        SQLLEN numeric = 0;
        SQLULEN row = 0;
        char cell[16] = {};
        SQLLEN indicator = 0;
        char token[4] = {};
        // Bound by address and read when the statement is executed, so it must keep
        // SQL_DATA_AT_EXEC until then. It is kept apart from indicator, which SQLGetData
        // overwrites.
        SQLLEN atExecution = SQL_DATA_AT_EXEC;

        struct Call
        {
            char const* name;
            std::function<SQLRETURN(Statement&)> call;
        };
        // The order counts, since the answers of a state are matched to the calls by position. The
        // two SQLFreeStmt calls come last so that they take away what SQLBindCol and
        // SQLBindParameter bound just before. Pointers are shared between calls because the values
        // written are not looked at.
        std::vector<Call> const calls = {
            {"SQLNumResultCols", [&](Statement& s) { return s.SQLNumResultCols(&count); }},
            {"SQLDescribeCol", [&](Statement& s)
             { return s.SQLDescribeColW(1, name.data(), 32, &length, &count, &row, &count, &count); }},
            {"SQLColAttribute(NAME)",
             [&](Statement& s) { return s.SQLColAttributeW(1, SQL_DESC_NAME, name.data(), 64, &length, &numeric); }},
            {"SQLColAttribute(COUNT)",
             [&](Statement& s) { return s.SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, nullptr, &numeric); }},
            {"SQLRowCount", [&](Statement& s) { return s.SQLRowCount(&numeric); }},
            {"SQLNumParams", [&](Statement& s) { return s.SQLNumParams(&count); }},
            {"SQLSetCursorName",
             [&](Statement& s) { return s.SQLSetCursorNameW(ManagerText("mine").data(), SQL_NTS); }},
            {"SQLGetStmtAttr(ROW_NUMBER)",
             [&](Statement& s) { return s.SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr); }},
            {"SQLSetStmtAttr(CURSOR_TYPE)",
             [&](Statement& s) {
                 return s.SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY),
                                          0);
             }},
            {"SQLBindCol", [&](Statement& s) { return s.SQLBindCol(2, SQL_C_CHAR, cell, sizeof(cell), &indicator); }},
            {"SQLBindParameter", [&](Statement& s)
             { return s.SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, 0, token, 4, &indicator); }},
            {"SQLFreeStmt(UNBIND)", [&](Statement& s) { return s.SQLFreeStmt(SQL_UNBIND); }},
            {"SQLFreeStmt(RESET_PARAMS)", [&](Statement& s) { return s.SQLFreeStmt(SQL_RESET_PARAMS); }},
        };

        std::string const ok;
        std::string const sequence = "HY010 FuncSeqErr";
        std::string const cursor = "24000 InvalidCursorState";
        struct StateCase
        {
            char const* name;
            std::function<void()> enter;
            StmtState state;
            /// One per call: the record it posts, empty for SQL_SUCCESS.
            std::vector<std::string> answers;
            /// In S6: whether SQLGetData may read after the calls.
            bool canGetData;
        };
        // Reading two rows against each other shows what a state changes. Between S5 and S6 on a
        // row just the eighth answer differs, that of the row number: 24000 before a fetch,
        // success after it. In S4 the column calls fail too, and the name asked of SQLColAttribute
        // gives 07005 where SQLDescribeCol gives 24000.
        std::vector<StateCase> const cases = {
            {"S4 after an update",
             [&] { ASSERT_EQ(SQL_SUCCESS, ExecDirect("UPDATE t")); },
             StmtState::S4,
             {ok, cursor, "07005 PreparedStmtNotCursorSpec", ok, ok, ok, cursor, cursor, cursor, ok, ok, ok, ok},
             false},
            {"S5 before a fetch",
             [&] { ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT name")); },
             StmtState::S5,
             {ok, ok, ok, ok, ok, ok, cursor, cursor, cursor, ok, ok, ok, ok},
             false},
            {"S6 on a row",
             [&]
             {
                 ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT name"));
                 ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
             },
             StmtState::S6,
             {ok, ok, ok, ok, ok, ok, cursor, ok, cursor, ok, ok, ok, ok},
             true},
            {"S6 past the last row",
             [&]
             {
                 // The query has two rows, so the third fetch is the one that leaves the cursor
                 // past its end while the state stays S6.
                 ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT name"));
                 ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
                 ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
                 ASSERT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
             },
             StmtState::S6,
             // The gate lets the row number through; the cursor past its end has no row to number.
             {ok, ok, ok, ok, ok, ok, cursor, "24000 InvalidCursorPos", cursor, ok, ok, ok, ok},
             false},
            {"S8 waiting for data",
             [&]
             {
                 // The parameter is bound before the execution, because that is when its indicator
                 // is read. SQL_DATA_AT_EXEC there makes SQLExecDirect stop with SQL_NEED_DATA and
                 // wait in S8.
                 ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20,
                                                                      0, token, 0, &atExecution));
                 ASSERT_EQ(SQL_NEED_DATA, ExecDirect("INSERT ?"));
             },
             StmtState::S8,
             {sequence, sequence, sequence, sequence, sequence, sequence, sequence, sequence, sequence, sequence,
              sequence, sequence, sequence},
             false},
        };
        for (StateCase const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A new statement for each case starts in S1 without bindings, so a cursor or a
            // parameter left by the case before cannot disturb it. The enter functions reach it
            // because they read m_statement when they are called.
            m_statement = AllocStatement();
            c.enter();
            // An ASSERT that fails inside enter leaves just that function. This check stops the
            // test before the calls run in the wrong state.
            ASSERT_EQ(c.state, State()) << ::testing::PrintToString(Diagnostics());
            // The answers are read by index below, so a call added to the list without an answer
            // in each case must stop the test here and not read past the end.
            ASSERT_EQ(calls.size(), c.answers.size());
            for (size_t i = 0; i < calls.size(); ++i)
            {
                SCOPED_TRACE(calls[i].name);
                EXPECT_EQ(c.answers[i].empty() ? SQL_SUCCESS : SQL_ERROR, calls[i].call(*m_statement));
                std::vector<std::string> const expected =
                    c.answers[i].empty() ? std::vector<std::string>{} : std::vector<std::string>{c.answers[i]};
                EXPECT_EQ(expected, Diagnostics());
                // Checked after each call and not once at the end, so that a call which moved the
                // statement is named by the trace and does not spoil the answers after it.
                EXPECT_EQ(c.state, State());
            }
            // What SQLFreeStmt let through was done: the bound column and parameter are gone.
            int16_t const kept = (StmtState::S8 == c.state) ? 1 : 0;
            EXPECT_EQ(kept, m_statement->GetAPD()->GetHeader().GetCount());
            EXPECT_EQ(0, m_statement->GetARD()->GetHeader().GetCount());
            if (StmtState::S6 == c.state)
            {
                // Asking for the row number or the column data above must not have opened or
                // closed the way to SQLGetData: it still reads on a row and still fails past the
                // last one.
                EXPECT_EQ(c.canGetData ? SQL_SUCCESS : SQL_ERROR,
                          m_statement->SQLGetData(1, SQL_C_CHAR, cell, sizeof(cell), &indicator));
            }
        }
    }
}
