// The statement states joined to the statement, over the fake data store: a new statement starts
// in S1, and each function passes the state machine's gate, does its work on the query manager and
// the descriptors, and moves the statement as the state tables say.

#include "HandlesTestSupport.h"

#include "FakeScript.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZMetadataTypes.h"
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

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace HandlesTest
{
    using Kadro::ODBC::AppDescriptor;
    using Kadro::ODBC::ImplParamDescriptor;
    using Kadro::ODBC::Statement;
    using Kadro::ODBC::StatementStateRunner;
    using Kadro::ODBC::StmtState;
    using Kadro::Support::AttributeData;
    using Kadro::Support::Variant;

    namespace
    {
        /// Text in the driver manager's wide encoding (ASCII only), NUL-terminated.
        std::vector<unsigned char> Wide(std::string const& in_text)
        {
            // The unit width is read at every call, so the helpers follow the driver manager
            // encoding in force instead of assuming a size.
            size_t const unit =
                Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
            // The extra unit is the terminator that SQL_NTS relies on, and the zero fill supplies
            // it along with the upper bytes of each character. With 2-byte units, "mine" takes (4
            // + 1) * 2 = 10 bytes.
            std::vector<unsigned char> bytes((in_text.size() + 1) * unit, 0);
            for (size_t i = 0; i < in_text.size(); ++i)
            {
                // Only the first byte of a unit is written, which puts the character in place for
                // a little-endian encoding. Text outside ASCII would need real conversion.
                bytes[i * unit] = static_cast<unsigned char>(in_text[i]);
            }
            return bytes;
        }

        // The reverse of Wide. in_chars counts characters, not bytes, because that is how the wide
        // ODBC functions report a name's length.
        std::string Narrow(std::vector<unsigned char> const& in_bytes, size_t in_chars)
        {
            size_t const unit =
                Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
            std::string text;
            // The second condition stops at the end of the buffer, so a reported length that is
            // too large yields a shorter text and a failed comparison, not a read past the end.
            for (size_t i = 0; i < in_chars && (i * unit) < in_bytes.size(); ++i)
            {
                text.push_back(static_cast<char>(in_bytes[i * unit]));
            }
            return text;
        }

        // A null pointer becomes an empty Variant, which stays distinct from a Variant holding an
        // empty string, so a test can pass "argument not given" and "empty" as different things.
        Variant Name(char const* in_text)
        {
            return (nullptr == in_text) ? Variant() : Variant(kadro_wstring(in_text));
        }

        // One VARCHAR column and two rows. The fetch tests depend on the row order, "alpha" before
        // "beta", and on there being exactly two rows before the end of data.
        KadroFake::FakeResult TwoNames()
        {
            KadroFake::FakeColumn name;
            name.name = "NAME";
            name.sqlType = SQL_VARCHAR;
            name.columnSize = 20;
            return KadroFake::FakeResult::Rows({name}, {{std::string("alpha")}, {std::string("beta")}});
        }
    }

    // Gives each test a fresh connection with one statement on it. The helpers call the statement
    // object directly, so what a test sees is the work of the statement and its state machine.
    class StatementStatesTest : public DriverTest
    {
    protected:
        // The order matters: the statement is allocated on m_connection, which Connect has to set
        // up first, and Connect in turn builds on the base fixture.
        void SetUp() override
        {
            DriverTest::SetUp();
            Connect(m_connection);
            m_statement = AllocStatement();
        }

        // Allocates through the connection as an application would, then maps the opaque handle
        // back to its object. The check is an EXPECT because gtest's ASSERT macros can only be
        // used in functions returning void.
        Statement* AllocStatement()
        {
            SQLHANDLE handle = nullptr;
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            return m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        }

        // Reads the state from the runner behind the statement's current state object. If the cast
        // fails, S10 is returned, a state that no test here expects, so the caller's comparison
        // fails too and nothing dereferences null.
        StmtState State() const
        {
            StatementStateRunner* runner = dynamic_cast<StatementStateRunner*>(m_statement->GetCurrentState());
            EXPECT_NE(nullptr, runner);
            return (nullptr == runner) ? StmtState::S10 : runner->GetState();
        }

        // Each record is rendered as its SQLSTATE, a space and the message key, such as "HY010
        // FuncSeqErr". Comparing whole vectors also checks the number and order of the records.
        std::vector<std::string> Diagnostics() { return States(m_statement->GetDiagManager()); }

        // Starts from -1 so that a read which writes nothing cannot pass for the 0 of a descriptor
        // without records.
        static int16_t Count(Kadro::ODBC::Descriptor* in_descriptor)
        {
            int16_t count = -1;
            int32_t length = 0;
            in_descriptor->GetHeaderField(SQL_DESC_COUNT, &count, &length);
            return count;
        }

        // The encoded text lives only until this function returns, so nothing in a test may count
        // on the buffer after the call. SQL_NTS makes the callee find the length from the
        // terminator that Wide adds.
        SQLRETURN Prepare(std::string const& in_text)
        {
            std::vector<unsigned char> text = Wide(in_text);
            return m_statement->SQLPrepareW(text.data(), SQL_NTS);
        }

        SQLRETURN ExecDirect(std::string const& in_text)
        {
            std::vector<unsigned char> text = Wide(in_text);
            return m_statement->SQLExecDirectW(text.data(), SQL_NTS);
        }

        /// SQLTables with the four arguments (null for a NULL pointer).
        SQLRETURN Tables(char const* in_catalog, char const* in_schema, char const* in_table, char const* in_types)
        {
            // The arguments are positional for this metadata kind: catalog, schema, table, table
            // types. Swapping two of them would still compile, since all four are plain Variants.
            return m_statement->ExecuteCatalogFunction(
                Kadro::DAZ::DAZ_TABLES_METADATA, {Name(in_catalog), Name(in_schema), Name(in_table), Name(in_types)});
        }

        /// A result set on the statement: the table list of two rows (S5).
        void OpenCursor()
        {
            // The result has to be scripted before the call, as the fake looks it up by metadata
            // kind while the function runs.
            KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = TwoNames();
            // A fatal failure leaves only this helper, not the test that called it. The
            // diagnostics are streamed so that the log shows why the call was refused.
            ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr))
                << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(StmtState::S5, State());
        }

        // Borrowed from the driver's handle map; the fixture does not delete it.
        Statement* m_statement = nullptr;
    };

    TEST_F(StatementStatesTest, ANewStatementStartsAllocated)
    {
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->HasCursor());

        // One row per function called on the same S1 statement. Because every row must leave the
        // state at S1, rows do not depend on one another and can be added in any place.
        struct Case
        {
            char const* name;
            std::function<SQLRETURN(Statement&)> call;
            SQLRETURN code;
            std::string diagnostic;
        };
        // Output targets captured by reference in the lambdas below, so they must be declared
        // before the table and outlive it.
        SQLSMALLINT count = -1;
        SQLLEN rowCount = 0;
        SQLLEN numeric = 0;
        char buffer[16] = {};
        // Functions that need a prepared or executed statement give HY010, while those that need a
        // cursor give 24000. Asking for more results and closing are harmless here: they post no
        // record, and SQL_CLOSE succeeds even though no cursor is open.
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
            // An empty text in the table means no record at all, not a record with empty text. As
            // one statement serves all rows, the comparison also shows that each call drops the
            // records of the call before it; otherwise they would add up.
            std::vector<std::string> const expected =
                c.diagnostic.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.diagnostic};
            EXPECT_EQ(expected, Diagnostics());
            EXPECT_EQ(StmtState::S1, State());
        }
    }

    TEST_F(StatementStatesTest, PreparingMovesToPreparedWithoutResultMetadata)
    {
        // Only the parameter count is set, so the query describes no result columns. That is what
        // puts the statement in S2 and not in the prepared state for queries with a result.
        KadroFake::FakeQuery query;
        query.parameterCount = 2;
        // The fake finds the query by its text, so this key and the text prepared below must match
        // exactly.
        KadroFake::Script().queries["INSERT INTO t VALUES (?, ?)"] = query;

        ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT INTO t VALUES (?, ?)"));
        EXPECT_EQ(StmtState::S2, State());
        EXPECT_TRUE(m_statement->GetPreparedBySQLPrepare());
        EXPECT_NE(nullptr, m_statement->GetQueryManager());

        // Starting at -1 proves that the counts are really written, above all the 0 columns read
        // further down.
        SQLSMALLINT count = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumParams(&count));
        EXPECT_EQ(2, count);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(0, count);

        SQLLEN numeric = -1;
        SQLSMALLINT length = 0;
        // SQL_DESC_COUNT is a header field: the column number plays no part and the answer is a
        // valid 0 even without a result set. The name asked for next belongs to a column record,
        // so it fails with 07005.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, &length, &numeric));
        EXPECT_EQ(0, numeric);
        EXPECT_EQ(8, length);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_NAME, nullptr, 0, &length, &numeric));
        EXPECT_EQ(std::vector<std::string>{"07005 PreparedStmtNotCursorSpec"}, Diagnostics());

        SQLSMALLINT type = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeColW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07005 PreparedStmtNotCursorSpec"}, Diagnostics());

        // The cursor type must be chosen before preparing. Even setting it to forward-only, the
        // default in ODBC, is refused in S2.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE,
                                                          reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0));
        EXPECT_EQ(std::vector<std::string>{"HY011 AttrCantBeSetNow"}, Diagnostics());

        // Prepared is not executed, so there is nothing to fetch yet. None of the refused calls in
        // this test may move the statement, which the last check on S2 confirms.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S2, State());
    }

    TEST_F(StatementStatesTest, AFailedPreparationInS1LeavesNoQuery)
    {
        // The exception is raised from inside the data engine's prepare step, and the statement
        // has to turn it into one diagnostic record with the same SQLSTATE and message.
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42000, 1,
                                                                                         kadro_wstring("SyntaxError")));
        EXPECT_EQ(SQL_ERROR, Prepare("SELEC 1"));
        EXPECT_EQ(std::vector<std::string>{"42000 SyntaxError"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        // Both the query manager and the flag must be unset: either one left over would make the
        // statement look prepared while it is in S1.
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
    }

    TEST_F(StatementStatesTest, AFailedRepreparationGoesBackToS1WhateverItsState)
    {
        // HY090 included: no prepared state may be left without its query.
        for (Kadro::Support::DiagState state :
             {Kadro::Support::DIAG_42000, Kadro::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH})
        {
            // The second pass starts from what the first left behind, with no clean-up. That this
            // call succeeds shows both that a statement can be prepared again after a failure and
            // that a scripted failure is used up by one call.
            ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
            ASSERT_EQ(StmtState::S2, State());
            KadroFake::Script().FailAt("DataEngine::Prepare",
                                       Kadro::Support::ErrorException(state, 1, kadro_wstring("Refused")));
            // The earlier "SELECT 1" does not survive the failed attempt: the statement falls from
            // S2 to S1 and does not stay prepared with the old text.
            EXPECT_EQ(SQL_ERROR, Prepare("SELECT 2"));
            EXPECT_EQ(1u, Diagnostics().size());
            EXPECT_EQ(StmtState::S1, State());
            EXPECT_EQ(nullptr, m_statement->GetQueryManager());
            // Confirms the same from the caller's side: with the query gone, executing is a
            // sequence error and does not run the old statement.
            EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
            EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        }
    }

    TEST_F(StatementStatesTest, AFailedExecDirectLeavesNoQuery)
    {
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42S02, 1,
                                                                                         kadro_wstring("NoSuchTable")));
        // Direct execution goes through the same prepare step of the data engine, so a failure
        // scripted there stops it before anything is executed.
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT * FROM missing"));
        EXPECT_EQ(std::vector<std::string>{"42S02 NoSuchTable"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());

        // In a prepared state the prepared query is gone too: the statement is back in S1.
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        // Scripted anew because the first failure was spent by the call above, and only after
        // Prepare, which would otherwise have consumed it.
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42S02, 1,
                                                                                         kadro_wstring("NoSuchTable")));
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT * FROM missing"));
        EXPECT_EQ(std::vector<std::string>{"42S02 NoSuchTable"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, ACatalogResultIsFetchedThroughTheCursorStates)
    {
        OpenCursor();
        EXPECT_TRUE(m_statement->HasCursor());
        // The connection reports open cursors as well, so the statement's and the connection's
        // view have to agree, here and again after the close.
        EXPECT_TRUE(m_connection->HasOpenCursors());
        // The result came from a catalog function and not from SQLPrepare. This flag decides where
        // closing leads: with it unset the statement returns to S1 at the end of the test.
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());

        char value[16] = {};
        SQLLEN indicator = 0;
        // Nothing to read before the first fetch.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        SQLULEN row = 0;
        // In S5 the cursor stands before the first row, so there is no row number to give either.
        // The same call answers 1 once a row is fetched.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());

        SQLSMALLINT count = 0;
        // Column metadata is available as soon as the cursor is open, before any row is fetched.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(1, count);
        // 64 bytes hold the 32 characters announced to SQLDescribeColW when a unit takes 2 bytes.
        // The length comes back in characters, so for "NAME" it is 4 and Narrow picks bytes 0, 2,
        // 4 and 6.
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        EXPECT_EQ(SQL_SUCCESS,
                  m_statement->SQLDescribeColW(1, name.data(), 32, &nameLength, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ("NAME", Narrow(name, static_cast<size_t>(nameLength)));
        EXPECT_EQ(SQL_VARCHAR, type);
        // The result has a single column, so number 2 is the first one out of range.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeColW(2, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07009 InvalidDescIndex"}, Diagnostics());

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(StmtState::S6, State());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("alpha", value);
        // The indicator holds the length of the data without the terminator: 5 for "alpha",
        // although 6 bytes are written.
        EXPECT_EQ(5, indicator);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
        EXPECT_EQ(1u, row);

        // A forward-only cursor neither positions nor changes rows.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
        EXPECT_EQ(std::vector<std::string>{"HY109 InvalidForwardSetPosOper"}, Diagnostics());
        // Once SQLFetch has been used on a cursor, SQLExtendedFetch is out of sequence on it. The
        // extended fetch test checks the opposite order.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        // No new statement while the cursor is open (abandonment is off by default).
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT 1"));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        // The temporary vector lives until the end of the full expression, so its pointer is valid
        // throughout the call.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetCursorNameW(Wide("mine").data(), SQL_NTS));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        EXPECT_EQ(StmtState::S6, State());

        // Getting "beta" shows that the refused calls above left the cursor on the first row: the
        // next fetch moves by exactly one.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("beta", value);
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
        // After the end of data there is no current row, and the column cannot be read again even
        // though the cursor is still open.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());

        // Closing a cursor of a statement not prepared by SQLPrepare forgets the query.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->HasCursor());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
        // The row descriptor is emptied with the query, so no column metadata of the closed result
        // can be read from it.
        EXPECT_FALSE(m_statement->GetIRD()->IsPopulated());
    }

    TEST_F(StatementStatesTest, AFirstFetchWithoutRowsStillReachesS6)
    {
        // Only the rows are removed. The column stays, so the call still opens a cursor, one with
        // metadata but no data.
        KadroFake::FakeResult empty = TwoNames();
        empty.rows.clear();
        KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = empty;
        ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
        EXPECT_EQ(StmtState::S6, State());
        // Fetching again at the end is not a sequence error: it repeats SQL_NO_DATA and the state
        // stays S6.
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
        // 99 and 77 are markers that show what the call writes. No rowset size is set, so one row
        // is fetched: the count becomes 1, status[0] is filled in and status[1] must keep its 77.
        SQLULEN fetched = 99;
        SQLUSMALLINT status[2] = {77, 77};
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &fetched, status));
        EXPECT_EQ(StmtState::S7, State());
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
        EXPECT_EQ(77, status[1]);
        // S7 is the state of a cursor read by SQLExtendedFetch, and SQLFetch may not be mixed in.
        // The refusal does not move the cursor, so the next extended fetch still finds the second
        // row.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        // A null row count pointer is allowed.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, nullptr, nullptr));
        // Both rows are used up. The row count is written on this path too: it goes from 1 to 0
        // and does not keep the value of the last successful fetch.
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &fetched, status));
        EXPECT_EQ(0u, fetched);
        EXPECT_EQ(StmtState::S7, State());
    }

    TEST_F(StatementStatesTest, FreeStmtCloseUnbindAndResetParameters)
    {
        OpenCursor();
        SQLINTEGER column = 0;
        SQLLEN indicator = 0;
        // A bound column is recorded in the ARD. A bound parameter needs a record in two
        // descriptors: the APD for the application's buffer and the IPD for the SQL type.
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, &column, 0, &indicator));
        SQLINTEGER parameter = 0;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                             &parameter, 0, nullptr));
        EXPECT_EQ(1, Count(m_statement->GetARD()));
        EXPECT_EQ(1, Count(m_statement->GetAPD()));
        EXPECT_EQ(1, Count(m_statement->GetIPD()));

        // Unbinding touches only the column bindings: the cursor stays open in S5 and the
        // parameter records remain.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_UNBIND));
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_EQ(0, Count(m_statement->GetARD()));

        // Only the application's side of the parameters is reset. The IPD keeps its record, so the
        // parameter's SQL type is still described there.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS));
        EXPECT_EQ(0, Count(m_statement->GetAPD()));
        EXPECT_EQ(1, Count(m_statement->GetIPD()));

        // The cursor was opened by a catalog function, so closing it leads back to S1, as
        // SQLCloseCursor does.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());

        // SQL_DROP frees the handle before the statement is reached; here it is an unknown option.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFreeStmt(SQL_DROP));
        EXPECT_EQ(std::vector<std::string>{"HY092 InvalidFreeStmtOptionIdent"}, Diagnostics());
    }
}
