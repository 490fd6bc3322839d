// The statement states joined to the statement, over the fake data store: a new statement starts
// in S1, and each function passes the state machine's gate, does its work on the query manager and
// the descriptors, and moves the statement as the state tables say.

#include "HandlesTestSupport.h"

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
            size_t const unit =
                Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
            std::vector<unsigned char> bytes((in_text.size() + 1) * unit, 0);
            for (size_t i = 0; i < in_text.size(); ++i)
            {
                bytes[i * unit] = static_cast<unsigned char>(in_text[i]);
            }
            return bytes;
        }

        std::string Narrow(std::vector<unsigned char> const& in_bytes, size_t in_chars)
        {
            size_t const unit =
                Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
            std::string text;
            for (size_t i = 0; i < in_chars && (i * unit) < in_bytes.size(); ++i)
            {
                text.push_back(static_cast<char>(in_bytes[i * unit]));
            }
            return text;
        }

        Variant Name(char const* in_text)
        {
            return (nullptr == in_text) ? Variant() : Variant(kadro_wstring(in_text));
        }

        KadroFake::FakeResult TwoNames()
        {
            KadroFake::FakeColumn name;
            name.name = "NAME";
            name.sqlType = SQL_VARCHAR;
            name.columnSize = 20;
            return KadroFake::FakeResult::Rows({name}, {{std::string("alpha")}, {std::string("beta")}});
        }
    }

    class StatementStatesTest : public DriverTest
    {
    protected:
        void SetUp() override
        {
            // Statements keep their attributes over the connection's full attribute store.
            Kadro::ODBC::Connection::s_attributesFactory = &Kadro::ODBC::ConnectionAttributes::Create;
            DriverTest::SetUp();
            Connect(m_connection);
            m_statement = AllocStatement();
            ASSERT_NE(nullptr, m_statement->GetAttributes());
        }

        void TearDown() override
        {
            DriverTest::TearDown();
            Kadro::ODBC::Connection::s_attributesFactory = m_savedAttributesFactory;
        }

        Statement* AllocStatement()
        {
            SQLHANDLE handle = nullptr;
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            return m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        }

        StmtState State() const
        {
            StatementStateRunner* runner = dynamic_cast<StatementStateRunner*>(m_statement->GetCurrentState());
            EXPECT_NE(nullptr, runner);
            return (nullptr == runner) ? StmtState::S10 : runner->GetState();
        }

        std::vector<std::string> Diagnostics() { return States(m_statement->GetDiagManager()); }

        static int16_t Count(Kadro::ODBC::Descriptor* in_descriptor)
        {
            int16_t count = -1;
            int32_t length = 0;
            in_descriptor->GetHeaderField(SQL_DESC_COUNT, &count, &length);
            return count;
        }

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
            return m_statement->ExecuteCatalogFunction(
                Kadro::DAZ::DAZ_TABLES_METADATA, {Name(in_catalog), Name(in_schema), Name(in_table), Name(in_types)});
        }

        /// A result set on the statement: the table list of two rows (S5).
        void OpenCursor()
        {
            KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = TwoNames();
            ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr))
                << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(StmtState::S5, State());
        }

        Statement* m_statement = nullptr;
        Kadro::ODBC::ConnectionAttributesFactory m_savedAttributesFactory =
            Kadro::ODBC::Connection::s_attributesFactory;
    };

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
        SQLSMALLINT count = -1;
        SQLLEN rowCount = 0;
        SQLLEN numeric = 0;
        char buffer[16] = {};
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
            std::vector<std::string> const expected =
                c.diagnostic.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.diagnostic};
            EXPECT_EQ(expected, Diagnostics());
            EXPECT_EQ(StmtState::S1, State());
        }
    }

    TEST_F(StatementStatesTest, PreparingMovesToPreparedWithoutResultMetadata)
    {
        KadroFake::FakeQuery query;
        query.parameterCount = 2;
        KadroFake::Script().queries["INSERT INTO t VALUES (?, ?)"] = query;
        // The fake registers parameters without describing them: no automatic IPD here.
        ASSERT_EQ(SQL_SUCCESS,
                  m_statement->SQLSetStmtAttrW(SQL_ATTR_ENABLE_AUTO_IPD, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0));

        ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT INTO t VALUES (?, ?)")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S2, State());
        EXPECT_TRUE(m_statement->GetPreparedBySQLPrepare());
        EXPECT_NE(nullptr, m_statement->GetQueryManager());

        SQLSMALLINT count = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumParams(&count));
        EXPECT_EQ(2, count);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(0, count);

        SQLLEN numeric = -1;
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, &length, &numeric));
        EXPECT_EQ(0, numeric);
        EXPECT_EQ(8, length);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_NAME, nullptr, 0, &length, &numeric));
        EXPECT_EQ(std::vector<std::string>{"07005 PreparedStmtNotCursorSpec"}, Diagnostics());

        SQLSMALLINT type = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeColW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07005 PreparedStmtNotCursorSpec"}, Diagnostics());

        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE,
                                                          reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0));
        EXPECT_EQ(std::vector<std::string>{"HY011 AttrCantBeSetNow"}, Diagnostics());

        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S2, State());
    }

    TEST_F(StatementStatesTest, AFailedPreparationInS1LeavesNoQuery)
    {
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42000, 1,
                                                                                         kadro_wstring("SyntaxError")));
        EXPECT_EQ(SQL_ERROR, Prepare("SELEC 1"));
        EXPECT_EQ(std::vector<std::string>{"42000 SyntaxError"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
    }

    TEST_F(StatementStatesTest, AFailedRepreparationGoesBackToS1WhateverItsState)
    {
        // HY090 included: no prepared state may be left without its query.
        for (Kadro::Support::DiagState state :
             {Kadro::Support::DIAG_42000, Kadro::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH})
        {
            ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
            ASSERT_EQ(StmtState::S2, State());
            KadroFake::Script().FailAt("DataEngine::Prepare",
                                       Kadro::Support::ErrorException(state, 1, kadro_wstring("Refused")));
            EXPECT_EQ(SQL_ERROR, Prepare("SELECT 2"));
            EXPECT_EQ(1u, Diagnostics().size());
            EXPECT_EQ(StmtState::S1, State());
            EXPECT_EQ(nullptr, m_statement->GetQueryManager());
            EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
            EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        }
    }

    TEST_F(StatementStatesTest, AFailedExecDirectLeavesNoQuery)
    {
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42S02, 1,
                                                                                         kadro_wstring("NoSuchTable")));
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT * FROM missing"));
        EXPECT_EQ(std::vector<std::string>{"42S02 NoSuchTable"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());

        // In a prepared state the prepared query is gone too: the statement is back in S1.
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        KadroFake::Script().FailAt("DataEngine::Prepare", Kadro::Support::ErrorException(Kadro::Support::DIAG_42S02, 1,
                                                                                         kadro_wstring("NoSuchTable")));
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT * FROM missing"));
        EXPECT_EQ(std::vector<std::string>{"42S02 NoSuchTable"}, Diagnostics());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, EachStatementsSQLGetDataAnswersForItsOwnColumns)
    {
        // What SQLGetData keeps of one statement's columns (its C values, the conversions found
        // legal) serves the statement's next query only where a column has the same SQL type.
        auto const query = [](KadroFake::FakeColumn const& in_column, std::string const& in_value)
        {
            KadroFake::FakeQuery rows;
            rows.results = {KadroFake::FakeResult::Rows({in_column}, {{in_value}})};
            return rows;
        };
        KadroFake::Script().queries["SELECT text"] = query({"t", SQL_VARCHAR}, "12");
        KadroFake::Script().queries["SELECT bytes"] = query({"b", SQL_VARBINARY}, "\x01");
        KadroFake::Script().queries["SELECT number"] = query({"n", SQL_INTEGER}, "-34");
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
            if (SQL_SUCCESS != rc)
            {
                std::vector<std::string> const diagnostics = Diagnostics();
                read = diagnostics.empty() ? std::to_string(rc) : diagnostics.front();
            }
            else if (SQL_C_SLONG == step.cType)
            {
                SQLINTEGER number = 0;
                std::memcpy(&number, value, sizeof(number));
                read = std::to_string(number);
            }
            else
            {
                read = value;
            }
            EXPECT_EQ(step.expected, read);
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        }
    }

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
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        EXPECT_EQ(SQL_SUCCESS,
                  m_statement->SQLDescribeColW(1, name.data(), 32, &nameLength, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ("NAME", Narrow(name, static_cast<size_t>(nameLength)));
        EXPECT_EQ(SQL_VARCHAR, type);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeColW(2, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07009 InvalidDescIndex"}, Diagnostics());

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(StmtState::S6, State());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("alpha", value);
        EXPECT_EQ(5, indicator);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
        EXPECT_EQ(1u, row);

        // A forward-only cursor neither positions nor changes rows.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
        EXPECT_EQ(std::vector<std::string>{"HY109 InvalidForwardSetPosOper"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        // No new statement while the cursor is open (abandonment is off by default).
        EXPECT_EQ(SQL_ERROR, ExecDirect("SELECT 1"));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetCursorNameW(Wide("mine").data(), SQL_NTS));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());
        EXPECT_EQ(StmtState::S6, State());

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_STREQ("beta", value);
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_CHAR, value, sizeof(value), &indicator));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorState"}, Diagnostics());

        // Closing a cursor of a statement not prepared by SQLPrepare forgets the query.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_statement->HasCursor());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
        EXPECT_FALSE(m_statement->GetIRD()->IsPopulated());
    }

    TEST_F(StatementStatesTest, AFirstFetchWithoutRowsStillReachesS6)
    {
        KadroFake::FakeResult empty = TwoNames();
        empty.rows.clear();
        KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = empty;
        ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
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
        SQLULEN fetched = 99;
        SQLUSMALLINT status[2] = {77, 77};
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &fetched, status));
        EXPECT_EQ(StmtState::S7, State());
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
        EXPECT_EQ(77, status[1]);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
        // A null row count pointer is allowed.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, nullptr, nullptr));
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &fetched, status));
        EXPECT_EQ(0u, fetched);
        EXPECT_EQ(StmtState::S7, State());
    }

    TEST_F(StatementStatesTest, FreeStmtCloseUnbindAndResetParameters)
    {
        OpenCursor();
        SQLINTEGER column = 0;
        SQLLEN indicator = 0;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, &column, 0, &indicator));
        SQLINTEGER parameter = 0;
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
        EXPECT_EQ(1, Count(m_statement->GetIPD()));

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());

        // SQL_DROP frees the handle before the statement is reached; here it is an unknown option.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLFreeStmt(SQL_DROP));
        EXPECT_EQ(std::vector<std::string>{"HY092 InvalidFreeStmtOptionIdent"}, Diagnostics());
    }

    namespace
    {
        KadroFake::PropertyMaker UInt16(uint16_t in_value)
        {
            return [in_value]() { return AttributeData::MakeNewUInt16AttributeData(in_value); };
        }

        KadroFake::PropertyMaker UInt32(uint32_t in_value)
        {
            return [in_value]() { return AttributeData::MakeNewUInt32AttributeData(in_value); };
        }
    }

    TEST_F(StatementStatesTest, BindingColumns)
    {
        SQLINTEGER target = 0;
        SQLLEN indicator = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindCol(0, SQL_C_SLONG, &target, 0, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HYC00 BookmarkColumnNotSupported"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindCol(1, 12345, &target, 0, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HYC00 SqlCTypeNotSupported"}, Diagnostics());
        EXPECT_EQ(0, Count(m_statement->GetARD()));
        char text[8] = {};
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindCol(1, SQL_C_CHAR, text, -8, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY090 InvalidStrOrBuffLen"}, Diagnostics());
        EXPECT_EQ(0, Count(m_statement->GetARD()));

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(2, SQL_C_SLONG, &target, 0, &indicator));
        EXPECT_EQ(2, Count(m_statement->GetARD()));
        // Unbinding does not look at the C type.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(2, 12345, nullptr, 0, nullptr));
        EXPECT_EQ(0, Count(m_statement->GetARD()));
    }

    TEST_F(StatementStatesTest, BindingColumnsAboveTheSelectLimit)
    {
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_MAX_COLUMNS_IN_SELECT] = UInt16(3);
        Statement* statement = AllocStatement();
        Connection* connection = AllocConnection();
        Connect(connection);
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        SQLINTEGER target = 0;
        EXPECT_EQ(SQL_SUCCESS, statement->SQLBindCol(3, SQL_C_SLONG, &target, 0, nullptr));
        EXPECT_EQ(SQL_ERROR, statement->SQLBindCol(4, SQL_C_SLONG, &target, 0, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07009 InvalidDescIndex"}, States(statement->GetDiagManager()));
        int16_t count = Count(statement->GetARD());
        EXPECT_EQ(3, count);
    }

    TEST_F(StatementStatesTest, BindingParametersFillsBothParameterDescriptors)
    {
        struct Case
        {
            SQLSMALLINT sqlType;
            SQLULEN columnSize;
            SQLSMALLINT digits;
            SQLSMALLINT field;
            SQLLEN expected;
        };
        std::vector<Case> const cases = {
            {SQL_DECIMAL, 12, 3, SQL_DESC_PRECISION, 12},
            {SQL_DECIMAL, 12, 3, SQL_DESC_SCALE, 3},
            {SQL_TYPE_TIMESTAMP, 26, 6, SQL_DESC_PRECISION, 6},
            {SQL_VARCHAR, 50, 0, SQL_DESC_LENGTH, 50},
        };
        char buffer[64] = {};
        SQLLEN indicator = 0;
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.sqlType);
            ASSERT_EQ(SQL_SUCCESS,
                      m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, c.sqlType, c.columnSize, c.digits,
                                                    buffer, sizeof(buffer), &indicator))
                << ::testing::PrintToString(Diagnostics());
            SQLLEN value = 0;
            SQLINTEGER length = 0;
            ImplParamDescriptor* ipd = m_statement->GetIPD();
            ASSERT_EQ(SQL_SUCCESS, ipd->SQLGetDescFieldW(1, c.field, &value, sizeof(value), &length));
            if (SQL_DESC_LENGTH != c.field)
            {
                value = static_cast<SQLSMALLINT>(value);
            }
            EXPECT_EQ(c.expected, value);
            SQLSMALLINT type = 0;
            ASSERT_EQ(SQL_SUCCESS, ipd->SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &type, 0, &length));
            EXPECT_EQ(c.sqlType, type);
            SQLPOINTER data = nullptr;
            ASSERT_EQ(SQL_SUCCESS, m_statement->GetAPD()->SQLGetDescFieldW(1, SQL_DESC_DATA_PTR, &data, 0, &length));
            EXPECT_EQ(static_cast<SQLPOINTER>(buffer), data);
        }
    }

    TEST_F(StatementStatesTest, RefusedParameterBindingsLeaveTheDescriptorsAsTheyWere)
    {
        char buffer[16] = {};
        SQLLEN indicator = 0;
        // An output character parameter without a buffer may only have no length.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                                                             nullptr, 0, &indicator));
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, nullptr,
                                                           10, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY009 InvalidArgumentValue"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer,
                                                           -5, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY090 InvalidStrOrBuffLen"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_INPUT, 12345, SQL_VARCHAR, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY003 SqlCTypeNotSupported"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, 12345, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY004 SqlTypeNotSupported"}, Diagnostics());
        // A parameter type the IPD refuses fails after the record was made: it is dropped again.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, 99, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY105 InvalidParameterType"}, Diagnostics());
        EXPECT_EQ(1, Count(m_statement->GetAPD()));
        EXPECT_EQ(1, Count(m_statement->GetIPD()));
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(0, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        EXPECT_EQ(1u, Diagnostics().size());
        EXPECT_EQ(1, Count(m_statement->GetAPD()));
        EXPECT_EQ(1, Count(m_statement->GetIPD()));
    }

    /// One SQLBindParameter call's arguments that shape the IPD record.
    struct ParameterShape
    {
        SQLSMALLINT ioType;
        SQLSMALLINT cType;
        SQLSMALLINT sqlType;
        SQLULEN columnSize;
        SQLSMALLINT digits;
    };

    class ParameterRebindTest : public StatementStatesTest
    {
    protected:
        SQLRETURN Bind(ParameterShape const& in_shape)
        {
            return m_statement->SQLBindParameter(1, in_shape.ioType, in_shape.cType, in_shape.sqlType,
                                                 in_shape.columnSize, in_shape.digits, m_buffer, sizeof(m_buffer),
                                                 &m_indicator);
        }

        /// A field of IPD record 1, read at the width of its kind.
        SQLLEN Field(SQLSMALLINT in_field)
        {
            SQLLEN value = 0;
            SQLINTEGER length = 0;
            EXPECT_EQ(SQL_SUCCESS,
                      m_statement->GetIPD()->SQLGetDescFieldW(1, in_field, &value, sizeof(value), &length));
            return (SQL_DESC_LENGTH == in_field) ? value : static_cast<SQLSMALLINT>(value);
        }

        char m_buffer[32] = {};
        SQLLEN m_indicator = 0;
    };

    TEST_F(ParameterRebindTest, TheSameShapeAgainRewritesWhatOtherWritersChangedSinceTheLastBind)
    {
        ParameterShape const decimal{SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2};
        Statement* other = nullptr;
        struct Case
        {
            char const* name;
            std::function<SQLRETURN(ImplParamDescriptor&)> meddle;
        };
        std::vector<Case> const cases = {
            {"precision field", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescFieldW(1, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(5), 0); }},
            {"scale field", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescFieldW(1, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(0), 0); }},
            {"type field", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_NUMERIC), 0); }},
            {"parameter type field",
             [](ImplParamDescriptor& ipd) {
                 return ipd.SQLSetDescFieldW(1, SQL_DESC_PARAMETER_TYPE,
                                             reinterpret_cast<SQLPOINTER>(SQL_PARAM_INPUT_OUTPUT), 0);
             }},
            {"whole record", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescRec(1, SQL_NUMERIC, 0, 0, 4, 1, nullptr, nullptr, nullptr); }},
            {"copy from another statement",
             [&](ImplParamDescriptor& ipd)
             {
                 SQLHANDLE handle = nullptr;
                 EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
                 other = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
                 EXPECT_EQ(SQL_SUCCESS, other->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 7, 5,
                                                                m_buffer, sizeof(m_buffer), &m_indicator));
                 return ipd.SQLCopyDesc(other->GetIPD());
             }},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(SQL_SUCCESS, Bind(decimal)) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(SQL_SUCCESS, c.meddle(*m_statement->GetIPD()));
            bool const changed = (SQL_DECIMAL != Field(SQL_DESC_CONCISE_TYPE)) || (10 != Field(SQL_DESC_PRECISION)) ||
                                 (2 != Field(SQL_DESC_SCALE)) || (SQL_PARAM_INPUT != Field(SQL_DESC_PARAMETER_TYPE));
            EXPECT_TRUE(changed);
            ASSERT_EQ(SQL_SUCCESS, Bind(decimal)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(SQL_DECIMAL, Field(SQL_DESC_CONCISE_TYPE));
            EXPECT_EQ(10, Field(SQL_DESC_PRECISION));
            EXPECT_EQ(2, Field(SQL_DESC_SCALE));
            EXPECT_EQ(SQL_PARAM_INPUT, Field(SQL_DESC_PARAMETER_TYPE));
        }
    }

    TEST_F(ParameterRebindTest, AfterAResetOfTheParametersTheSameShapeBindsBothDescriptorsAgain)
    {
        ParameterShape const decimal{SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2};
        ASSERT_EQ(SQL_SUCCESS, Bind(decimal));
        ASSERT_EQ(SQL_SUCCESS, Bind(decimal));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS));
        AppDescriptor& apd = *m_statement->GetAPD();
        EXPECT_EQ(0, Count(&apd));
        ASSERT_EQ(SQL_SUCCESS, Bind(decimal)) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(1, Count(&apd));
        SQLSMALLINT type = 0;
        SQLPOINTER data = nullptr;
        SQLLEN octetLength = 0;
        SQLINTEGER length = 0;
        ASSERT_EQ(SQL_SUCCESS, apd.SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &type, 0, &length));
        ASSERT_EQ(SQL_SUCCESS, apd.SQLGetDescFieldW(1, SQL_DESC_DATA_PTR, &data, 0, &length));
        ASSERT_EQ(SQL_SUCCESS, apd.SQLGetDescFieldW(1, SQL_DESC_OCTET_LENGTH, &octetLength, 0, &length));
        EXPECT_EQ(SQL_C_CHAR, type);
        EXPECT_EQ(static_cast<SQLPOINTER>(m_buffer), data);
        EXPECT_EQ(static_cast<SQLLEN>(sizeof(m_buffer)), octetLength);
        EXPECT_EQ(SQL_DECIMAL, Field(SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ(10, Field(SQL_DESC_PRECISION));
        EXPECT_EQ(2, Field(SQL_DESC_SCALE));
    }

    TEST_F(ParameterRebindTest, AnotherShapeIsBoundWhateverTheRecordHeld)
    {
        struct Case
        {
            char const* name;
            ParameterShape first;
            ParameterShape second;
            SQLSMALLINT field;
            SQLLEN before;
            SQLLEN after;
        };
        SQLSMALLINT const in = SQL_PARAM_INPUT;
        std::vector<Case> const cases = {
            {"size",
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 2},
             {in, SQL_C_CHAR, SQL_DECIMAL, 12, 2},
             SQL_DESC_PRECISION,
             10,
             12},
            {"digits",
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 2},
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 3},
             SQL_DESC_SCALE,
             2,
             3},
            {"SQL type",
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 2},
             {in, SQL_C_CHAR, SQL_NUMERIC, 10, 2},
             SQL_DESC_CONCISE_TYPE,
             SQL_DECIMAL,
             SQL_NUMERIC},
            {"C type",
             {in, SQL_C_ULONG, SQL_INTEGER, 0, 0},
             {in, SQL_C_SLONG, SQL_INTEGER, 0, 0},
             SQL_DESC_UNSIGNED,
             SQL_TRUE,
             SQL_FALSE},
            {"direction",
             {in, SQL_C_CHAR, SQL_VARCHAR, 20, 0},
             {SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0},
             SQL_DESC_PARAMETER_TYPE,
             in,
             SQL_PARAM_INPUT_OUTPUT},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Twice: the second bind of a shape is the one that may leave the record as it is.
            ASSERT_EQ(SQL_SUCCESS, Bind(c.first)) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(SQL_SUCCESS, Bind(c.first)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(c.before, Field(c.field));
            ASSERT_EQ(SQL_SUCCESS, Bind(c.second)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(c.after, Field(c.field));
            ASSERT_EQ(SQL_SUCCESS, Bind(c.first)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(c.before, Field(c.field));
        }
    }

    TEST_F(ParameterRebindTest, TheApplicationRecordBoundAgainHoldsWhatABindOfANewRecordWrites)
    {
        // The oracle: the same arguments bound once on a statement of their own, whose record is new.
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        Statement* fresh = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        SQLLEN other = 0;
        char otherBuffer[8] = {};
        auto const bind = [&](Statement& in_statement)
        {
            return in_statement.SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 12, 4, m_buffer,
                                                 sizeof(m_buffer), &m_indicator);
        };
        ASSERT_EQ(SQL_SUCCESS, bind(*fresh));
        auto const set = [](SQLSMALLINT in_field, SQLLEN in_value)
        {
            return [in_field, in_value](Statement& s)
            { return s.GetAPD()->SQLSetDescFieldW(1, in_field, reinterpret_cast<SQLPOINTER>(in_value), 0); };
        };
        struct Case
        {
            char const* name;
            std::vector<std::function<SQLRETURN(Statement&)>> meddle;
        };
        std::function<SQLRETURN(Statement&)> const reset = [](Statement& s) { return s.SQLFreeStmt(SQL_RESET_PARAMS); };
        std::function<SQLRETURN(Statement&)> const rebind = bind;
        std::vector<Case> const cases = {
            {"nothing", {}},
            {"precision", {set(SQL_DESC_PRECISION, 5)}},
            {"scale", {set(SQL_DESC_SCALE, 1)}},
            {"octet length", {set(SQL_DESC_OCTET_LENGTH, 4)}},
            {"concise type", {set(SQL_DESC_CONCISE_TYPE, SQL_C_CHAR)}},
            {"data pointer", {set(SQL_DESC_DATA_PTR, reinterpret_cast<SQLLEN>(otherBuffer))}},
            {"indicator pointer", {set(SQL_DESC_INDICATOR_PTR, reinterpret_cast<SQLLEN>(&other))}},
            {"reset", {reset}},
            {"precision, then reset", {set(SQL_DESC_PRECISION, 5), reset}},
            {"precision, bind, reset", {set(SQL_DESC_PRECISION, 5), rebind, reset}},
            {"reset, precision", {reset, rebind, set(SQL_DESC_PRECISION, 5)}},
        };
        std::vector<SQLSMALLINT> const fields = {
            SQL_DESC_CONCISE_TYPE, SQL_DESC_TYPE,     SQL_DESC_OCTET_LENGTH,  SQL_DESC_PRECISION,       SQL_DESC_SCALE,
            SQL_DESC_LENGTH,       SQL_DESC_DATA_PTR, SQL_DESC_INDICATOR_PTR, SQL_DESC_OCTET_LENGTH_PTR};
        auto const read = [](Statement& in_statement, SQLSMALLINT in_field)
        {
            // Every field read into a zeroed word: each writes its own width.
            SQLLEN value = 0;
            SQLINTEGER length = 0;
            EXPECT_EQ(SQL_SUCCESS,
                      in_statement.GetAPD()->SQLGetDescFieldW(1, in_field, &value, sizeof(value), &length));
            return value;
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Twice first: the second bind is the one that may leave the record as it is.
            ASSERT_EQ(SQL_SUCCESS, bind(*m_statement)) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(SQL_SUCCESS, bind(*m_statement)) << ::testing::PrintToString(Diagnostics());
            for (auto const& step : c.meddle)
            {
                ASSERT_EQ(SQL_SUCCESS, step(*m_statement)) << ::testing::PrintToString(Diagnostics());
            }
            ASSERT_EQ(SQL_SUCCESS, bind(*m_statement)) << ::testing::PrintToString(Diagnostics());
            for (SQLSMALLINT const field : fields)
            {
                EXPECT_EQ(read(*fresh, field), read(*m_statement, field)) << "field " << field;
            }
        }
    }

    TEST_F(StatementStatesTest, DescribingParametersReadsTheParameterDescriptor)
    {
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT ?"));
        char buffer[16] = {};
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 3, buffer,
                                                             sizeof(buffer), nullptr));
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = -1;
        SQLSMALLINT nullable = -1;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLDescribeParam(1, &type, &size, &digits, &nullable))
            << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(SQL_DECIMAL, type);
        EXPECT_EQ(3, digits);
        EXPECT_EQ(SQL_NULLABLE, nullable);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeParam(2, &type, &size, &digits, &nullable));
        EXPECT_EQ(1u, Diagnostics().size());
    }

    TEST_F(StatementStatesTest, ColumnAttributesOfAResult)
    {
        OpenCursor();
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT length = 0;
        SQLLEN numeric = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_NAME, name.data(), 64, &length, &numeric));
        size_t const unit = Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
        EXPECT_EQ(static_cast<SQLSMALLINT>(4 * unit), length);
        EXPECT_EQ("NAME", Narrow(name, 4));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_CONCISE_TYPE, nullptr, 0, &length, &numeric));
        EXPECT_EQ(SQL_VARCHAR, numeric);
        EXPECT_EQ(8, length);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(1, numeric);
        // No numeric pointer: nothing written, no error.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, nullptr));

        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_DATA_PTR, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(std::vector<std::string>{"HY091 InvalidDescFieldIdent"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_ALLOC_TYPE, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(std::vector<std::string>{"HY091 InvalidColAttrFieldIdent"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(5, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(std::vector<std::string>{"07009 InvalidDescIndex"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, RowCounts)
    {
        struct Case
        {
            uint64_t dataStoreCount;
            SQLLEN expected;
            SQLRETURN code;
            std::vector<std::string> diagnostics;
        };
        std::vector<Case> const cases = {
            {7, 7, SQL_SUCCESS, {}},
            {9223372036854775807ull, 9223372036854775807ll, SQL_SUCCESS, {}},
            {9223372036854775808ull, -1, SQL_SUCCESS_WITH_INFO, {"01000 SQLRowcountTruncation"}},
            {Kadro::DAZ::ROW_COUNT_UNKNOWN, -1, SQL_SUCCESS, {}},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.dataStoreCount);
            KadroFake::FakeResult result = TwoNames();
            result.rowCount = c.dataStoreCount;
            KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = result;
            ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
            SQLLEN count = 0;
            EXPECT_EQ(c.code, m_statement->SQLRowCount(&count));
            EXPECT_EQ(c.expected, count);
            EXPECT_EQ(c.diagnostics, Diagnostics());
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(nullptr));
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        }
    }

    TEST_F(StatementStatesTest, TheCursorName)
    {
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT length = 0;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLGetCursorNameW(name.data(), 32, &length));
        EXPECT_EQ("SQL_CUR", Narrow(name, static_cast<size_t>(length)).substr(0, 7));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLSetCursorNameW(Wide("orders").data(), SQL_NTS));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLGetCursorNameW(name.data(), 32, &length));
        EXPECT_EQ("orders", Narrow(name, static_cast<size_t>(length)));
        // A buffer too short truncates with a warning.
        std::vector<unsigned char> small(64, 0);
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_statement->SQLGetCursorNameW(small.data(), 3, &length));
        EXPECT_EQ(6, length);
    }

    TEST_F(StatementStatesTest, TheEnumerationRequestsOfSQLTables)
    {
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
        EXPECT_EQ((std::vector<std::string>{"%", "", "", "TABLE"}), KadroFake::Script().lastCatalogRestrictions);
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(0, count);
    }

    TEST_F(StatementStatesTest, CatalogArgumentChecksComeBeforeTheDataEngine)
    {
        EXPECT_EQ(SQL_ERROR, m_statement->ExecuteCatalogFunction(Kadro::DAZ::DAZ_PRIMARY_KEYS_METADATA,
                                                                 {Name(nullptr), Name(nullptr), Name(nullptr)}));
        EXPECT_EQ(std::vector<std::string>{"HY009 InvalidNullTableName"}, Diagnostics());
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
        ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_FALSE(m_statement->GetPreparedBySQLPrepare());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, Diagnostics());
    }

    TEST_F(StatementStatesTest, AbandoningAnOpenCursor)
    {
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_ALLOW_CURSOR_ABANDONMENT] = UInt32(1);
        Connection* connection = AllocConnection();
        Connect(connection);
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        OpenCursor();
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
        EXPECT_FALSE(connection->HasOpenCursors());
    }

    TEST_F(StatementStatesTest, MoreResultsAfterTheLastResult)
    {
        OpenCursor();
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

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

    TEST_F(StatementStatesTest, TheEndOfATransactionFollowsTheCursorBehaviour)
    {
        struct Case
        {
            uint16_t behaviour;
            bool prepared;
            StmtState expected;
        };
        std::vector<Case> const cases = {
            {SQL_CB_DELETE, false, StmtState::S1},   {SQL_CB_CLOSE, false, StmtState::S1},
            {SQL_CB_PRESERVE, false, StmtState::S5}, {SQL_CB_DELETE, true, StmtState::S1},
            {SQL_CB_CLOSE, true, StmtState::S2},     {SQL_CB_PRESERVE, true, StmtState::S2},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.behaviour << (c.prepared ? " prepared" : " cursor"));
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
            EXPECT_EQ(StmtState::S5 == c.expected, connection->HasOpenCursors());
        }
        EXPECT_EQ(SQL_ERROR, m_statement->EndTransaction(7, false));
        EXPECT_EQ(std::vector<std::string>{"HY000 InvalidTransType"}, Diagnostics());
    }

    namespace
    {
        KadroFake::FakeQuery Query(std::vector<KadroFake::FakeResult> in_results, uint16_t in_parameters = 0)
        {
            KadroFake::FakeQuery query;
            query.results = std::move(in_results);
            query.parameterCount = in_parameters;
            return query;
        }
    }

    TEST_F(StatementStatesTest, ExecutingDirectlyFollowsTheResult)
    {
        KadroFake::Script().queries["UPDATE t"] = Query({KadroFake::FakeResult::RowCount(3)});
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});

        ASSERT_EQ(SQL_SUCCESS, ExecDirect("UPDATE t")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S4, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        SQLLEN rows = 0;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
        EXPECT_EQ(3, rows);
        SQLSMALLINT count = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
        EXPECT_EQ(0, count);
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
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    TEST_F(StatementStatesTest, MoreResultsWalksABatch)
    {
        KadroFake::Script().queries["BATCH"] =
            Query({TwoNames(), KadroFake::FakeResult::RowCount(4), KadroFake::FakeResult::RowCount(5)});
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("BATCH")) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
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
        EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
    }

    TEST_F(StatementStatesTest, APreparedStatementExecutesAgainAndAgain)
    {
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT name"));
        StmtState const prepared = State();
        ASSERT_TRUE(StmtState::S2 == prepared || StmtState::S3 == prepared);
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
        // Driver property 36 is clear: S3 always opens a cursor, S2 never does.
        EXPECT_EQ(StmtState::S3 == prepared ? StmtState::S5 : StmtState::S4, State());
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
        EXPECT_NE(nullptr, m_statement->GetQueryManager());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
    }

    TEST_F(StatementStatesTest, AFailedExecutionOfAPreparedStatementKeepsIt)
    {
        KadroFake::FakeQuery failing = Query({KadroFake::FakeResult::RowCount(0)});
        failing.posts.push_back(KadroFake::FakePost{
            true, Kadro::Support::ErrorException(Kadro::Support::DIAG_23000, 1, kadro_wstring("Duplicate"))});
        KadroFake::Script().queries["INSERT"] = failing;
        ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT"));
        EXPECT_EQ(SQL_ERROR, m_statement->SQLExecute());
        EXPECT_EQ(StmtState::S2, State());
        EXPECT_FALSE(Diagnostics().empty());
        EXPECT_NE(nullptr, m_statement->GetQueryManager());

        // Executed directly, the same failure leaves nothing behind.
        EXPECT_EQ(SQL_ERROR, ExecDirect("INSERT"));
        EXPECT_EQ(StmtState::S1, State());
        EXPECT_EQ(nullptr, m_statement->GetQueryManager());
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
                    std::vector<unsigned char> text = Wide("SELECT name");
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

    TEST_F(StatementStatesTest, EachFunctionNamesItsStateAtTraceAndOnlyThere)
    {
        KadroFake::RecordingLogger* log = dynamic_cast<KadroFake::RecordingLogger*>(m_statement->GetLog());
        ASSERT_NE(nullptr, log);
        KadroFake::Script().queries["SELECT name"] = Query({TwoNames()});
        for (Kadro::Support::LogLevel level : {Kadro::Support::LOG_DEBUG, Kadro::Support::LOG_TRACE})
        {
            SCOPED_TRACE(Kadro::Support::LOG_TRACE == level ? "trace" : "debug");
            log->SetLogLevel(level);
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
        KadroFake::Script().defaultQuery = Query({KadroFake::FakeResult::RowCount(1)});
        log->SetLogLevel(Kadro::Support::LOG_INFO);
        log->Clear();
        ASSERT_EQ(SQL_SUCCESS, Prepare("CREATE USER u PASSWORD 'hunter2'"));
        EXPECT_TRUE(log->LinesContaining("Preparing query").empty());
        EXPECT_TRUE(log->LinesContaining("hunter2").empty());

        log->SetLogLevel(Kadro::Support::LOG_DEBUG);
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("CREATE USER u PASSWORD 'hunter2'"));
        std::vector<KadroFake::LoggedLine> const lines = log->LinesContaining("Preparing query");
        ASSERT_EQ(1u, lines.size());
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
            found = found || (("StatementState4" == line.className) && ("SQLRowCount" == line.functionName));
        }
        EXPECT_TRUE(found);
    }

    TEST_F(StatementStatesTest, ACancelFromAnotherThreadEndsARunningExecution)
    {
        KadroFake::Script().defaultQuery = Query({KadroFake::FakeResult::RowCount(1)});
        KadroFake::Script().DelayAt("QueryExecutor::Execute", std::chrono::milliseconds(10000));
        std::atomic<SQLRETURN> result{SQL_SUCCESS};
        std::thread runner([&] { result = ExecDirect("SELECT slow"); });
        while (0 == KadroFake::Script().CountOf("QueryExecutor::Execute"))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
        runner.join();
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

    /// A driver that translates statement texts before preparing them and whose SQLExecute follows
    /// the result actually produced.
    class DriverPropertiesTest : public StatementStatesTest
    {
    protected:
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
        ASSERT_EQ(StmtState::S2, State());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S5, State());
        EXPECT_TRUE(m_connection->HasOpenCursors());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        EXPECT_EQ(StmtState::S3, State());
    }

    TEST_F(StatementStatesTest, SQLExecuteInS2NeverOpensACursorByDefault)
    {
        KadroFake::Script().queries["SELECT"] = Query({KadroFake::FakeResult::Rows({}, {})});
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT"));
        ASSERT_EQ(StmtState::S2, State());
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(StmtState::S4, State());
        EXPECT_FALSE(m_connection->HasOpenCursors());
    }

    TEST_F(StatementStatesTest, APreparationWhoseTransactionCannotBeginKeepsThePreparedQuery)
    {
        KadroFake::Script().supportsTransactions = true;
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_TXN_CAPABLE] = UInt16(SQL_TC_ALL);
        Connection* connection = AllocConnection();
        Connect(connection);
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT 1"));
        StmtState const prepared = State();
        Kadro::ODBC::QueryManager* manager = m_statement->GetQueryManager();
        ASSERT_NE(nullptr, manager);

        ASSERT_TRUE(SQL_SUCCEEDED(
            connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
        KadroFake::Script().FailAt(
            "Connection::BeginTransaction",
            Kadro::Support::ErrorException(Kadro::Support::DIAG_08S01, 1, kadro_wstring("LinkFailure")));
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
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT count = 0;
        SQLSMALLINT length = 0;
        SQLLEN numeric = 0;
        SQLULEN row = 0;
        char cell[16] = {};
        SQLLEN indicator = 0;
        char token[4] = {};
        SQLLEN atExecution = SQL_DATA_AT_EXEC;

        struct Call
        {
            char const* name;
            std::function<SQLRETURN(Statement&)> call;
        };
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
            {"SQLSetCursorName", [&](Statement& s) { return s.SQLSetCursorNameW(Wide("mine").data(), SQL_NTS); }},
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
            m_statement = AllocStatement();
            c.enter();
            ASSERT_EQ(c.state, State()) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(calls.size(), c.answers.size());
            for (size_t i = 0; i < calls.size(); ++i)
            {
                SCOPED_TRACE(calls[i].name);
                EXPECT_EQ(c.answers[i].empty() ? SQL_SUCCESS : SQL_ERROR, calls[i].call(*m_statement));
                std::vector<std::string> const expected =
                    c.answers[i].empty() ? std::vector<std::string>{} : std::vector<std::string>{c.answers[i]};
                EXPECT_EQ(expected, Diagnostics());
                EXPECT_EQ(c.state, State());
            }
            // What SQLFreeStmt let through was done: the bound column and parameter are gone.
            int16_t const kept = (StmtState::S8 == c.state) ? 1 : 0;
            EXPECT_EQ(kept, m_statement->GetAPD()->GetHeader().GetCount());
            EXPECT_EQ(0, m_statement->GetARD()->GetHeader().GetCount());
            if (StmtState::S6 == c.state)
            {
                EXPECT_EQ(c.canGetData ? SQL_SUCCESS : SQL_ERROR,
                          m_statement->SQLGetData(1, SQL_C_CHAR, cell, sizeof(cell), &indicator));
            }
        }
    }

    // SQLDescribeCol reads each answer from the column: its concise type, size, decimal digits and
    // nullability; an unnamed column has an empty name.
    TEST_F(StatementStatesTest, DescribingAColumnGivesItsTypeSizeDigitsAndNullability)
    {
        auto column = [](char const* in_name, int16_t in_type, uint64_t in_size, int16_t in_nullable)
        {
            KadroFake::FakeColumn c;
            c.name = in_name;
            c.sqlType = in_type;
            c.columnSize = in_size;
            c.nullable = in_nullable;
            return c;
        };
        struct Case
        {
            KadroFake::FakeColumn column;
            SQLSMALLINT type;
            SQLULEN size;
            SQLSMALLINT digits;
        };
        std::vector<Case> const cases = {
            {column("V", SQL_VARCHAR, 20, SQL_NULLABLE), SQL_VARCHAR, 20, 0},
            {column("W", SQL_WVARCHAR, 30, SQL_NO_NULLS), SQL_WVARCHAR, 30, 0},
            {column("I", SQL_INTEGER, 0, SQL_NULLABLE_UNKNOWN), SQL_INTEGER, 10, 0},
            // A double's size is its binary precision: the 53 bits of an IEEE 754 significand.
            {column("D", SQL_DOUBLE, 0, SQL_NULLABLE), SQL_DOUBLE, 53, 0},
            {column("", SQL_BIGINT, 0, SQL_NO_NULLS), SQL_BIGINT, 19, 0},
        };
        std::vector<KadroFake::FakeColumn> columns;
        std::vector<std::optional<std::string>> cells;
        for (Case const& c : cases)
        {
            columns.push_back(c.column);
            cells.push_back(std::nullopt);
        }
        KadroFake::Script().queries["SELECT all"] = Query({KadroFake::FakeResult::Rows(columns, {cells})});
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT all")) << ::testing::PrintToString(Diagnostics());
        for (size_t i = 0; i < cases.size(); ++i)
        {
            Case const& c = cases[i];
            SCOPED_TRACE(c.column.name + " " + std::to_string(c.column.sqlType));
            std::vector<unsigned char> name(64, 0xff);
            SQLSMALLINT nameLength = -1;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = -1;
            SQLSMALLINT nullable = -1;
            SQLUSMALLINT const number = static_cast<SQLUSMALLINT>(i + 1);
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLDescribeColW(number, name.data(), 32, &nameLength, &type, &size,
                                                                &digits, &nullable))
                << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(static_cast<SQLSMALLINT>(c.column.name.size()), nameLength);
            EXPECT_EQ(c.column.name, Narrow(name, static_cast<size_t>(nameLength)));
            EXPECT_EQ(0, name[static_cast<size_t>(nameLength) * Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(
                                                                    kadro_wstring::s_driverManagerEncoding)]);
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(c.size, size);
            EXPECT_EQ(c.digits, digits);
            EXPECT_EQ(c.column.nullable, nullable);
            // Every output is optional.
            EXPECT_EQ(SQL_SUCCESS,
                      m_statement->SQLDescribeColW(number, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
        }
    }
}
