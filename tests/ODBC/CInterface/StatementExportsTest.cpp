// The statement and descriptor exports over the fake data store, reached only through the
// exported functions: allocation and freeing, the road of each statement function to the
// statement's state with its arguments, the ANSI conversions around the wide methods, statement
// attributes, descriptor fields and copies, diagnostics on statement and descriptor handles,
// asynchronous execution and invalid handles. The statement's state is a recording stand-in, so
// what arrives at the state is what the export passed.

#include "../DriverManagerWideText.h"
#include "ExportsTestSupport.h"

#include "CInterface/CInterfaceUtilities.h"
#include "ScopedState.h"
#include "Statement/Statement.h"
#include "Statement/StatementState.h"
#include "Support/Variant.h"
#include "Tasks/DoTask.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Kadro::ODBC;
using ExportsTestSupport::ExportsTest;
using Kadro::Support::kadro_wstring;
using Kadro::Support::Variant;

namespace
{
    using ODBCTest::Wide;

    int WideUnit()
    {
        return CInterfaceUtilities::WideUnitSize();
    }

    /// Wide text of the driver manager's encoding as UTF-16, SQL_NTS read up to its NUL.
    std::u16string ReadWide(void const* in_text, int in_length)
    {
        if (SQL_NTS != in_length)
            return ODBCTest::ReadWide(in_text, in_length);
        int length = 0;
        unsigned char const* bytes = static_cast<unsigned char const*>(in_text);
        for (uint32_t value = 1; value; ++length)
        {
            value = 0;
            std::memcpy(&value, bytes + length * WideUnit(), static_cast<size_t>(WideUnit()));
        }
        return ODBCTest::ReadWide(in_text, length - 1);
    }

    /// What a state method writes into a wide buffer of in_room code units: the text cut to fit
    /// with a NUL, and 01004 for a cut; returns the full length in code units.
    SQLSMALLINT WriteWide(Statement& in_statement, void* out_buffer, int in_room, std::u16string const& in_text)
    {
        if (out_buffer && (in_room > 0))
        {
            std::vector<unsigned char> bytes = Wide(in_text.substr(0, static_cast<size_t>(in_room - 1)));
            std::memcpy(out_buffer, bytes.data(), bytes.size());
        }
        if (out_buffer && (static_cast<int>(in_text.size()) >= in_room))
            in_statement.GetDiagManager().PostWarning(Kadro::Support::DIAG_01004, Kadro::Support::ODBC_ERROR,
                                                      "StrRightTruncWarn", -1, -1);
        return static_cast<SQLSMALLINT>(in_text.size());
    }

    /// What the recording state saw, and how it answers.
    struct Recording
    {
        std::vector<std::string> calls;
        std::vector<std::u16string> texts;
        std::vector<int> lengths;
        std::vector<Variant> catalogArguments;
        CatalogFunctionId catalogId = Kadro::DAZ::DAZ_TABLES_METADATA;
        SQLUSMALLINT freeOption = 0;
        std::u16string columnName = u"column_one";

        // An execution waits for the test to let it go, so an asynchronous call stays pending.
        bool holdExecutions = false;
        // SQLSetCursorName (a call that never runs as a task) waits likewise.
        bool holdCursorNames = false;
        // SQLCancel fails in the state.
        bool failCancels = false;
        std::mutex lock;
        std::condition_variable released;
        bool release = false;
        int executionsStarted = 0;

        void WaitForRelease(bool in_hold)
        {
            std::unique_lock<std::mutex> guard(lock);
            ++executionsStarted;
            released.notify_all();
            if (in_hold)
                released.wait(guard, [this] { return release; });
        }

        void WaitUntilStarted(int in_count)
        {
            std::unique_lock<std::mutex> guard(lock);
            released.wait(guard, [&] { return executionsStarted >= in_count; });
        }

        void Release()
        {
            std::lock_guard<std::mutex> guard(lock);
            release = true;
            released.notify_all();
        }
    };

    Recording* s_recording = nullptr;

    class RecordingState : public StatementState
    {
    public:
        explicit RecordingState(Statement* in_statement) : StatementState(in_statement) {}

        StateTransition SQLExecDirectW(void* in_text, SQLINTEGER in_length) override
        {
            Record("SQLExecDirectW", in_text, in_length);
            s_recording->WaitForRelease(s_recording->holdExecutions);
            return StateTransition();
        }

        StatementState* SQLCancel() override
        {
            if (s_recording->failCancels)
                throw Kadro::Support::ErrorException(Kadro::Support::DIAG_GENERAL_ERROR, Kadro::Support::ODBC_ERROR,
                                                     "GenErr");
            return StatementState::SQLCancel();
        }

        StateTransition SQLPrepareW(void* in_text, SQLINTEGER in_length) override
        {
            Record("SQLPrepareW", in_text, in_length);
            return StateTransition();
        }

        StateTransition SQLExecute() override
        {
            s_recording->calls.push_back("SQLExecute");
            return StateTransition();
        }

        StateTransition SQLFetch() override
        {
            s_recording->calls.push_back("SQLFetch");
            return StateTransition(nullptr, SQL_NO_DATA);
        }

        // Failures the frames turn into the statement's records.
        void SQLNumResultCols(SQLSMALLINT*) override { throw std::runtime_error("the state failed"); }

        void SQLBindCol(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) override
        {
            throw Kadro::Support::ErrorException(Kadro::Support::DIAG_INVALID_DSCPTR_INDEX, Kadro::Support::ODBC_ERROR,
                                                 "InvalidDescIndex", -1, 3);
        }

        void SQLRowCount(SQLLEN* out_rowCount) override
        {
            s_recording->calls.push_back("SQLRowCount");
            *out_rowCount = 42;
        }

        StatementState* SQLFreeStmt(SQLUSMALLINT in_option) override
        {
            s_recording->calls.push_back("SQLFreeStmt");
            s_recording->freeOption = in_option;
            return nullptr;
        }

        void SQLDescribeColW(SQLUSMALLINT, void* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength,
                             SQLSMALLINT* out_dataType, SQLULEN* out_columnSize, SQLSMALLINT*, SQLSMALLINT*) override
        {
            s_recording->calls.push_back("SQLDescribeColW");
            s_recording->lengths.push_back(in_bufferLength);
            const SQLSMALLINT length = WriteWide(*m_statement, out_name, in_bufferLength, s_recording->columnName);
            if (out_nameLength)
                *out_nameLength = length;
            if (out_dataType)
                *out_dataType = SQL_INTEGER;
            if (out_columnSize)
                *out_columnSize = 10;
        }

        StateTransition SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT in_field, SQLPOINTER out_value,
                                         SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length,
                                         SQLLEN* out_numeric) override
        {
            s_recording->calls.push_back("SQLColAttributeW");
            s_recording->lengths.push_back(in_bufferLength);
            if (SQL_DESC_NAME == in_field)
            {
                // Counted in bytes.
                const SQLSMALLINT length =
                    WriteWide(*m_statement, out_value, in_bufferLength / WideUnit(), s_recording->columnName);
                if (out_length)
                    *out_length = static_cast<SQLSMALLINT>(length * WideUnit());
            }
            else if (out_numeric)
            {
                *out_numeric = 7;
            }
            return StateTransition();
        }

        void SQLGetCursorNameW(void* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length) override
        {
            s_recording->calls.push_back("SQLGetCursorNameW");
            const SQLSMALLINT length = WriteWide(*m_statement, out_name, in_bufferLength, s_recording->columnName);
            if (out_length)
                *out_length = length;
        }

        void SQLSetCursorNameW(void* in_name, SQLSMALLINT in_length) override
        {
            Record("SQLSetCursorNameW", in_name, in_length);
            s_recording->WaitForRelease(s_recording->holdCursorNames);
        }

        StateTransition ExecuteCatalogFunction(CatalogFunctionId in_id,
                                               std::vector<Variant> const& in_arguments) override
        {
            s_recording->calls.push_back("ExecuteCatalogFunction");
            s_recording->catalogId = in_id;
            s_recording->catalogArguments = in_arguments;
            s_recording->WaitForRelease(s_recording->holdExecutions);
            return StateTransition();
        }

    private:
        static void Record(char const* in_name, void* in_text, int in_length)
        {
            s_recording->calls.push_back(in_name);
            s_recording->texts.push_back(ReadWide(in_text, in_length));
            s_recording->lengths.push_back(in_length);
        }
    };

    StatementState* MakeRecordingState(Statement* in_statement)
    {
        return new RecordingState(in_statement);
    }

    std::string Text(Variant const& in_value)
    {
        kadro_wstring const& text = in_value.GetWStringValue();
        return text.IsNull() ? "<null>" : text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    /// Three threads calling on a statement (SQLRowCount, SQLGetDiagRec) and its ARD
    /// (SQLGetDescField) until they find the handle gone, caller i at most (i + 1) * CALLS_PER_STEP
    /// times; started together once all run. A disconnect is refused while any call is under way,
    /// so the callers end one after the other and the last one calls alone: the disconnect goes
    /// ahead between two of its calls, and its next call meets the disconnect under way.
    class RacingCallers
    {
    public:
        RacingCallers(SQLHSTMT in_stmt, SQLHDESC in_ard) : m_seen(3)
        {
            std::atomic<int> ready{0};
            for (int caller = 0; caller < 3; ++caller)
            {
                m_callers.emplace_back(
                    [this, &ready, caller, in_stmt, in_ard]
                    {
                        ++ready;
                        while (!m_go)
                            std::this_thread::yield();
                        for (SQLRETURN rc = SQL_SUCCESS;
                             (SQL_INVALID_HANDLE != rc) && (m_seen[caller].size() < Limit(caller));)
                        {
                            SQLLEN rows = 0;
                            SQLINTEGER native = 0;
                            SQLSMALLINT count = 0;
                            if (0 == caller)
                                rc = SQLRowCount(in_stmt, &rows);
                            else if (1 == caller)
                                rc = SQLGetDiagRec(SQL_HANDLE_STMT, in_stmt, 1, nullptr, &native, nullptr, 0, nullptr);
                            else
                                rc = SQLGetDescField(in_ard, 0, SQL_DESC_COUNT, &count, 0, nullptr);
                            m_seen[caller].push_back(rc);
                        }
                    });
            }
            while (ready < 3)
                std::this_thread::yield();
            m_go = true;
        }

        /// Each caller ran on the live handles, and ended finding them gone or after all its calls;
        /// once gone they stay gone.
        void JoinAndCheck()
        {
            for (std::thread& caller : m_callers)
                caller.join();
            for (size_t caller = 0; caller < m_seen.size(); ++caller)
            {
                std::vector<SQLRETURN> const& codes = m_seen[caller];
                ASSERT_FALSE(codes.empty());
                EXPECT_TRUE((SQL_INVALID_HANDLE == codes.back()) || (Limit(caller) == codes.size()));
                for (size_t i = 0; i + 1 < codes.size(); ++i)
                    EXPECT_TRUE((SQL_SUCCESS == codes[i]) || (SQL_NO_DATA == codes[i])) << codes[i];
            }
        }

    private:
        static constexpr size_t CALLS_PER_STEP = 300;
        static size_t Limit(size_t in_caller) { return (in_caller + 1) * CALLS_PER_STEP; }

        std::atomic<bool> m_go{false};
        std::vector<std::thread> m_callers;
        std::vector<std::vector<SQLRETURN>> m_seen;
    };

    class StatementExportsTest : public ExportsTest
    {
    protected:
        StatementExportsTest() : m_makeState(Statement::s_makeInitialState, &MakeRecordingState)
        {
            s_recording = &m_recording;
        }

        ~StatementExportsTest() override { s_recording = nullptr; }

        /// An environment, a connected connection and a statement on it.
        void AllocStatement()
        {
            AllocBoth();
            ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt));
        }

        void FreeAll()
        {
            if (m_stmt)
            {
                EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, m_stmt));
            }
            EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
            FreeBoth();
        }

        Statement* StatementObject()
        {
            return Driver::GetDriverUnchecked()->GetStatementHandleMap().MapStatementHandle(m_stmt);
        }

        SQLHDESC StatementDescriptor(SQLINTEGER in_attribute)
        {
            SQLHDESC descriptor = SQL_NULL_HDESC;
            EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, in_attribute, &descriptor, 0, nullptr));
            return descriptor;
        }

        Recording m_recording;
        KadroTest::ScopedValue<StatementState* (*)(Statement*)> m_makeState;
        SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    };
}

TEST_F(StatementExportsTest, StatementsAndDescriptorsAreAllocatedAndFreedThroughTheExports)
{
    AllocStatement();
    SQLHDESC ard = StatementDescriptor(SQL_ATTR_APP_ROW_DESC);
    SQLHDESC ird = StatementDescriptor(SQL_ATTR_IMP_ROW_DESC);
    SQLSMALLINT allocType = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    EXPECT_EQ(SQL_DESC_ALLOC_AUTO, allocType);

    // An explicit descriptor becomes the statement's ARD and, when freed, gives the implicit one back.
    SQLHDESC explicitDesc = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &explicitDesc));
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(explicitDesc, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    EXPECT_EQ(SQL_DESC_ALLOC_USER, allocType);
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_APP_ROW_DESC, explicitDesc, 0));
    EXPECT_EQ(explicitDesc, StatementDescriptor(SQL_ATTR_APP_ROW_DESC));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, explicitDesc));
    EXPECT_EQ(ard, StatementDescriptor(SQL_ATTR_APP_ROW_DESC));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescField(explicitDesc, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));

    // An implicit descriptor is not the application's to free.
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_DESC, ird));
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));

    // Freeing the statement takes its descriptors with it.
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(m_stmt, SQL_DROP));
    SQLLEN rows = 5;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(m_stmt, &rows));
    EXPECT_EQ(-1, rows);
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescField(ard, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    m_stmt = SQL_NULL_HSTMT;
    FreeAll();
}

TEST_F(StatementExportsTest, EachExportReachesTheStateWithItsArguments)
{
    AllocStatement();
    char const* text = "SELECT 1 FROM t";
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)text, SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)text, 8));
    std::vector<unsigned char> wide = Wide(u"SELECT 2");
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirectW(m_stmt, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, (SQLCHAR*)"SELECT ?", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(m_stmt));
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(m_stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(m_stmt, SQL_CLOSE));
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(m_stmt, &rows));
    EXPECT_EQ(42, rows);
    std::vector<std::string> const calls = {"SQLExecDirectW", "SQLExecDirectW", "SQLExecDirectW", "SQLPrepareW",
                                            "SQLExecute",     "SQLFetch",       "SQLFreeStmt",    "SQLRowCount"};
    EXPECT_EQ(calls, m_recording.calls);
    std::vector<std::u16string> const texts = {u"SELECT 1 FROM t", u"SELECT 1", u"SELECT 2", u"SELECT ?"};
    EXPECT_EQ(texts, m_recording.texts);
    EXPECT_EQ(SQL_CLOSE, m_recording.freeOption);

    // A catalog call: the names converted, a NULL name kept apart from an empty one.
    EXPECT_EQ(SQL_SUCCESS,
              SQLTables(m_stmt, nullptr, 0, (SQLCHAR*)"", 0, (SQLCHAR*)"tab%", SQL_NTS, (SQLCHAR*)"TABLE", 5));
    EXPECT_EQ(Kadro::DAZ::DAZ_TABLES_METADATA, m_recording.catalogId);
    ASSERT_EQ(4u, m_recording.catalogArguments.size());
    EXPECT_EQ("", Text(m_recording.catalogArguments[1]));
    EXPECT_EQ("tab%", Text(m_recording.catalogArguments[2]));
    EXPECT_EQ("TABLE", Text(m_recording.catalogArguments[3]));
    std::vector<unsigned char> column = Wide(u"c1");
    EXPECT_EQ(SQL_SUCCESS, SQLColumnsW(m_stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(wide.data()),
                                       SQL_NTS, reinterpret_cast<SQLWCHAR*>(column.data()), 1));
    EXPECT_EQ(Kadro::DAZ::DAZ_COLUMNS_METADATA, m_recording.catalogId);
    ASSERT_EQ(4u, m_recording.catalogArguments.size());
    EXPECT_EQ("<null>", Text(m_recording.catalogArguments[1]));
    EXPECT_EQ("SELECT 2", Text(m_recording.catalogArguments[2]));
    EXPECT_EQ("c", Text(m_recording.catalogArguments[3]));
    EXPECT_EQ(SQL_SUCCESS, SQLGetTypeInfoW(m_stmt, SQL_INTEGER));
    EXPECT_EQ(Kadro::DAZ::DAZ_TYPE_INFO_METADATA, m_recording.catalogId);
    FreeAll();
}

// An ANSI statement text reaches the state whole and exact, short or long, plain or not, counted
// (a NUL inside included) or ended by its NUL.
TEST_F(StatementExportsTest, AnsiTextReachesTheStateWhole)
{
    AllocStatement();
    auto const plain = [](size_t in_length)
    {
        std::string text = "SELECT ";
        while (text.size() < in_length)
            text += static_cast<char>('a' + text.size() % 26);
        return text.substr(0, in_length);
    };
    std::vector<std::string> texts = {"", "S", "SELECT 1", "SELECT '\xC3\xA9'", std::string("SELECT 1\0 2", 11)};
    for (size_t length : {254u, 255u, 256u, 257u, 1023u, 1500u})
        texts.push_back(plain(length));
    texts.push_back(plain(250) + "\xC3\xA9");
    for (std::string const& text : texts)
    {
        std::u16string expected;
        for (size_t i = 0; i < text.size(); ++i)
        {
            bool const pair = (0xC3 == static_cast<unsigned char>(text[i]));
            expected += pair ? static_cast<char16_t>(0xC0 | (static_cast<unsigned char>(text[i + 1]) & 0x3F))
                             : static_cast<char16_t>(text[i]);
            i += pair ? 1 : 0;
        }
        SCOPED_TRACE(text.size());
        bool const hasNul = (text.find('\0') != std::string::npos);
        if (!hasNul && !text.empty())
        {
            m_recording.texts.clear();
            EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)text.c_str(), SQL_NTS));
            ASSERT_EQ(1u, m_recording.texts.size());
            EXPECT_EQ(expected, m_recording.texts[0]);
        }
        if (text.empty())
            continue;
        m_recording.texts.clear();
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)text.data(), static_cast<SQLINTEGER>(text.size())));
        ASSERT_EQ(1u, m_recording.texts.size());
        EXPECT_EQ(expected, m_recording.texts[0]);
        EXPECT_EQ(static_cast<int>(expected.size()), m_recording.lengths.back());
    }
    FreeAll();
}

// A failure of the state is the statement's only record, never the connection's: an ErrorException
// as it is, any other exception as HY000; the records read back through the diagnostic exports.
TEST_F(StatementExportsTest, FailuresOfTheStateBecomeTheStatementsRecords)
{
    AllocStatement();
    SQLSMALLINT count = -1;
    EXPECT_EQ(SQL_ERROR, SQLNumResultCols(m_stmt, &count));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(SQL_HANDLE_STMT, m_stmt));
    EXPECT_TRUE(States(SQL_HANDLE_DBC, m_dbc).empty()) << "nothing posted to the connection";
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    EXPECT_EQ(SQL_ERROR, SQLBindCol(m_stmt, 1, SQL_C_LONG, &value, 0, &indicator));
    EXPECT_EQ(std::vector<std::string>{"07009"}, States(SQL_HANDLE_STMT, m_stmt));
    SQLINTEGER number = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, 0, SQL_DIAG_NUMBER, &number, 0, nullptr));
    EXPECT_EQ(1, number);
    SQLINTEGER column = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr));
    EXPECT_EQ(3, column);
    FreeAll();
}

TEST_F(StatementExportsTest, AnsiOutputsAreConvertedAndCutInTheApplicationsBuffer)
{
    AllocStatement();
    // SQLDescribeCol: three bytes and a NUL, the full length, 01004.
    SQLCHAR name[4] = {'x', 'x', 'x', 'x'};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT dataType = 0;
    SQLULEN columnSize = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              SQLDescribeCol(m_stmt, 1, name, sizeof name, &nameLength, &dataType, &columnSize, nullptr, nullptr));
    EXPECT_STREQ("col", reinterpret_cast<char*>(name));
    EXPECT_EQ(10, nameLength);
    EXPECT_EQ(SQL_INTEGER, dataType);
    EXPECT_EQ(10u, columnSize);
    // Cut by the wide method, by the conversion back, or by both.
    std::vector<std::string> states = States(SQL_HANDLE_STMT, m_stmt);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ("01004", states[0]);

    // A negative length with a buffer never reaches the statement: HY090 as the only record.
    m_recording.calls.clear();
    EXPECT_EQ(SQL_ERROR, SQLDescribeCol(m_stmt, 1, name, -1, &nameLength, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLColAttribute(m_stmt, 1, SQL_DESC_NAME, name, -1, &nameLength, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_STMT, m_stmt));
    EXPECT_TRUE(m_recording.calls.empty());

    // A wide buffer larger than a 16-bit length holds is a cast error, not a silent cut.
    std::vector<SQLCHAR> large(16384);
    const SQLRETURN largeResult =
        SQLDescribeCol(m_stmt, 1, large.data(), 16384, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (2 == CInterfaceUtilities::WideMaxUnitsPerCodePoint())
    {
        EXPECT_EQ(SQL_ERROR, largeResult);
        EXPECT_EQ(std::vector<std::string>{"HY000"}, States(SQL_HANDLE_STMT, m_stmt));
    }
    else
    {
        EXPECT_EQ(SQL_SUCCESS, largeResult);
    }

    // SQLColAttribute: a string field in bytes, its length in characters; a numeric field passes
    // a negative length on untouched.
    SQLCHAR attribute[64] = {};
    SQLSMALLINT attributeLength = 0;
    EXPECT_EQ(SQL_SUCCESS,
              SQLColAttribute(m_stmt, 1, SQL_DESC_NAME, attribute, sizeof attribute, &attributeLength, nullptr));
    EXPECT_STREQ("column_one", reinterpret_cast<char*>(attribute));
    EXPECT_EQ(10, attributeLength);
    EXPECT_EQ(static_cast<SQLSMALLINT>(64 * 4), m_recording.lengths.back()) << "four bytes per byte of room";
    SQLLEN numeric = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(m_stmt, 1, SQL_DESC_TYPE, nullptr, -5, nullptr, &numeric));
    EXPECT_EQ(7, numeric);
    EXPECT_EQ(-5, m_recording.lengths.back());

    // The cursor name both ways.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetCursorName(m_stmt, name, sizeof name, &nameLength));
    EXPECT_STREQ("col", reinterpret_cast<char*>(name));
    EXPECT_EQ(10, nameLength);
    EXPECT_EQ(SQL_ERROR, SQLGetCursorName(m_stmt, name, -1, &nameLength));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLSetCursorName(m_stmt, (SQLCHAR*)"my_cursor", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLSetCursorName(m_stmt, (SQLCHAR*)"my_cursor", 2));
    ASSERT_LE(2u, m_recording.texts.size());
    EXPECT_EQ(u"my_cursor", m_recording.texts[m_recording.texts.size() - 2]);
    EXPECT_EQ(u"my", m_recording.texts.back());
    EXPECT_EQ(SQL_ERROR, SQLSetCursorName(m_stmt, (SQLCHAR*)"my_cursor", -7));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_STMT, m_stmt));
    FreeAll();
}

TEST_F(StatementExportsTest, StatementAttributesInBothForms)
{
    AllocStatement();
    SQLULEN maxRows = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)25, 0));
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttrW(m_stmt, SQL_ATTR_MAX_ROWS, &maxRows, 0, nullptr));
    EXPECT_EQ(25u, maxRows);
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttrW(m_stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)31, 0));
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_MAX_ROWS, &maxRows, 0, nullptr));
    EXPECT_EQ(31u, maxRows);

    // The ANSI forms refuse an attribute nobody knows with HY092 before the statement.
    EXPECT_EQ(SQL_ERROR, SQLGetStmtAttr(m_stmt, 987654, &maxRows, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY092"}, States(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(m_stmt, 987654, (SQLPOINTER)1, 0));
    EXPECT_EQ(std::vector<std::string>{"HY092"}, States(SQL_HANDLE_STMT, m_stmt));
    FreeAll();
}

TEST_F(StatementExportsTest, DescriptorFieldsRecordsAndCopies)
{
    AllocStatement();
    SQLHDESC apd = StatementDescriptor(SQL_ATTR_APP_PARAM_DESC);
    SQLHDESC ipd = StatementDescriptor(SQL_ATTR_IMP_PARAM_DESC);
    SQLHDESC ird = StatementDescriptor(SQL_ATTR_IMP_ROW_DESC);

    // Integer fields travel in the pointer.
    EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 0, SQL_DESC_ARRAY_SIZE, (SQLPOINTER)3, 0));
    SQLULEN arraySize = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescFieldW(apd, 0, SQL_DESC_ARRAY_SIZE, &arraySize, 0, nullptr));
    EXPECT_EQ(3u, arraySize);
    SQLULEN paramsetSize = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_PARAMSET_SIZE, &paramsetSize, 0, nullptr));
    EXPECT_EQ(3u, paramsetSize) << "the statement attribute is the APD's header field";

    // A string field in ANSI form: the name arrives as wide text, is read back cut between whole
    // characters with its full length and 01004.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescRec(ipd, 1, SQL_INTEGER, 0, 4, 10, 0, nullptr, nullptr, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ipd, 1, SQL_DESC_NAME, (SQLPOINTER) "param_alpha", SQL_NTS));
    SQLCHAR name[5] = {};
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetDescField(ipd, 1, SQL_DESC_NAME, name, sizeof name, &length));
    EXPECT_STREQ("para", reinterpret_cast<char*>(name));
    EXPECT_EQ(11, length);
    EXPECT_EQ(std::vector<std::string>{"01004"}, States(SQL_HANDLE_DESC, ipd));
    std::vector<unsigned char> wideName(64, 0);
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescFieldW(ipd, 1, SQL_DESC_NAME, wideName.data(),
                                            static_cast<SQLINTEGER>(wideName.size()), &length));
    EXPECT_EQ(u"param_alpha", ReadWide(wideName.data(), SQL_NTS));
    EXPECT_EQ(11 * WideUnit(), length) << "the wide form counts bytes";
    EXPECT_EQ(SQL_ERROR, SQLGetDescField(ipd, 1, SQL_DESC_NAME, name, -1, &length));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_DESC, ipd));
    SQLSMALLINT count = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ipd, 0, SQL_DESC_COUNT, &count, -1, nullptr)) << "not a string field";
    EXPECT_EQ(1, count);

    // The record form: the name in characters, the other outputs as the wide method writes them.
    SQLCHAR recordName[32] = {};
    SQLSMALLINT recordNameLength = 0;
    SQLSMALLINT type = 0;
    SQLSMALLINT precision = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescRec(ipd, 1, recordName, sizeof recordName, &recordNameLength, &type, nullptr,
                                         nullptr, &precision, nullptr, nullptr));
    EXPECT_STREQ("param_alpha", reinterpret_cast<char*>(recordName));
    EXPECT_EQ(11, recordNameLength);
    EXPECT_EQ(SQL_INTEGER, type);
    EXPECT_EQ(SQL_ERROR,
              SQLGetDescRec(ipd, 1, recordName, -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_DESC, ipd));
    EXPECT_NE(SQL_ERROR,
              SQLGetDescRec(ipd, 1, nullptr, -1, nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr))
        << "no name buffer: the length is not the export's to judge";

    // Copies: into an explicit descriptor, never into the IRD; an invalid target posts nothing on
    // the source.
    SQLHDESC explicitDesc = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &explicitDesc));
    EXPECT_EQ(SQL_SUCCESS, SQLCopyDesc(apd, explicitDesc));
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(explicitDesc, 0, SQL_DESC_ARRAY_SIZE, &arraySize, 0, nullptr));
    EXPECT_EQ(3u, arraySize);
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(apd, ird));
    EXPECT_EQ(std::vector<std::string>{"HY016"}, States(SQL_HANDLE_DESC, ird));
    EXPECT_EQ(SQL_ERROR, SQLGetDescField(apd, 0, 9999, &arraySize, 0, nullptr));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLCopyDesc(apd, m_stmt));
    EXPECT_EQ(1u, States(SQL_HANDLE_DESC, apd).size()) << "the source keeps its own record";
    EXPECT_LE(1u, LogLines("Invalid descriptor handle."));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, explicitDesc));
    FreeAll();
}

TEST_F(StatementExportsTest, HandlesOfTheWrongKindAreNotFound)
{
    AllocStatement();
    SQLHDESC ard = StatementDescriptor(SQL_ATTR_APP_ROW_DESC);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescField(m_stmt, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLSetDescField(m_dbc, 0, SQL_DESC_COUNT, (SQLPOINTER)1, 0));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecDirect(ard, (SQLCHAR*)"SELECT 1", SQL_NTS));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLTables(ard, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    SQLLEN rows = 5;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(ard, &rows));
    EXPECT_EQ(-1, rows);
    SQLSMALLINT nameLength = 5;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetCursorNameW(ard, nullptr, 0, &nameLength));
    EXPECT_EQ(0, nameLength);
    EXPECT_LE(4u, LogLines("Invalid statement handle."));
    EXPECT_LE(2u, LogLines("Invalid descriptor handle."));
    EXPECT_TRUE(m_recording.calls.empty());
    EXPECT_TRUE(States(SQL_HANDLE_STMT, m_stmt).empty());
    EXPECT_TRUE(States(SQL_HANDLE_DESC, ard).empty());
    EXPECT_EQ(SQL_ERROR, SQLCancelHandle(SQL_HANDLE_DESC, ard));
    EXPECT_EQ(SQL_SUCCESS, SQLCancelHandle(SQL_HANDLE_STMT, m_stmt));
    FreeAll();
}

TEST_F(StatementExportsTest, AnAsynchronousExecutionIsPolledUntilItsResult)
{
    AllocStatement();
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0));
    m_recording.holdExecutions = true;
    StatementObject()->SetPreparedBySQLPrepare(true);
    std::vector<unsigned char> text = Wide(u"SELECT 3");
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLExecDirectW(m_stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS));
    // The application may reuse its text at once.
    std::vector<unsigned char> other = Wide(u"DROP ALL");
    std::memcpy(text.data(), other.data(), text.size());
    m_recording.WaitUntilStarted(1);

    // While the call is pending: another function answers SQL_ERROR without a record; the
    // attributes stay as they are (HY010, HY011 for a cursor attribute of a prepared statement);
    // the statement is not freed under its task.
    EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
    EXPECT_TRUE(States(SQL_HANDLE_STMT, m_stmt).empty());
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLExecDirectW(m_stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS));
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttrW(m_stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)5, 0));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttrW(m_stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0));
    EXPECT_EQ(std::vector<std::string>{"HY011"}, States(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_STMT, m_stmt));

    m_recording.Release();
    SQLRETURN result = SQL_STILL_EXECUTING;
    for (int i = 0; (SQL_STILL_EXECUTING == result) && (i < 2000); ++i)
    {
        result = SQLExecDirectW(m_stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
        if (SQL_STILL_EXECUTING == result)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(SQL_SUCCESS, result);
    ASSERT_EQ(1u, m_recording.texts.size());
    EXPECT_EQ(u"SELECT 3", m_recording.texts[0]);

    // The next call starts a new execution; functions that never run on the pool answer at once.
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLTables(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    result = SQL_STILL_EXECUTING;
    for (int i = 0; (SQL_STILL_EXECUTING == result) && (i < 2000); ++i)
    {
        result = SQLTables(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        if (SQL_STILL_EXECUTING == result)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(SQL_SUCCESS, result);
    EXPECT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, (SQLCHAR*)"SELECT 4", SQL_NTS));
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(m_stmt, &rows));
    FreeAll();
}

// A call that begins on another thread while SQLFreeHandle waits for a running call finds the
// handle gone at once (it never reaches the statement being freed), and the free ends after the
// running call.
TEST_F(StatementExportsTest, ACallBegunWhileTheStatementIsFreedFindsTheHandleGone)
{
    AllocStatement();
    SQLHDESC ard = StatementDescriptor(SQL_ATTR_APP_ROW_DESC);
    m_recording.holdExecutions = true;
    std::atomic<bool> executed{false};
    std::thread runner(
        [&]
        {
            EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT 1", SQL_NTS));
            executed = true;
        });
    m_recording.WaitUntilStarted(1);
    std::atomic<SQLRETURN> freed{SQL_STILL_EXECUTING};
    std::thread freer([&] { freed = SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); });

    // The free waits for the execution; meanwhile the handle and its descriptors are gone. The
    // free closes the statement before its descriptors: both are watched through their records,
    // which a call reads without the statement's lock that the execution holds.
    std::chrono::steady_clock::time_point const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto [type, handle] : {std::pair<SQLSMALLINT, SQLHANDLE>{SQL_HANDLE_STMT, m_stmt}, {SQL_HANDLE_DESC, ard}})
    {
        SQLRETURN seen = SQL_SUCCESS;
        while ((SQL_INVALID_HANDLE != seen) && (std::chrono::steady_clock::now() < deadline))
        {
            SQLINTEGER native = 0;
            seen = SQLGetDiagRec(type, handle, 1, nullptr, &native, nullptr, 0, nullptr);
            if (SQL_INVALID_HANDLE != seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(SQL_INVALID_HANDLE, seen) << type;
    }
    EXPECT_FALSE(executed.load());
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(m_stmt, &rows));
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(SQL_STILL_EXECUTING, freed.load());

    m_recording.Release();
    runner.join();
    freer.join();
    EXPECT_TRUE(executed.load());
    EXPECT_EQ(SQL_SUCCESS, freed.load());
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(m_stmt, &rows));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_STMT, m_stmt));
    m_stmt = SQL_NULL_HSTMT;
    FreeAll();
}

// Calls that do not run through the task frame count too: the free waits for them.
TEST_F(StatementExportsTest, FreeingAStatementWaitsForACallOutsideTheTaskFrame)
{
    AllocStatement();
    m_recording.holdCursorNames = true;
    std::atomic<SQLRETURN> named{SQL_STILL_EXECUTING};
    std::thread namer([&] { named = SQLSetCursorName(m_stmt, (SQLCHAR*)"c1", SQL_NTS); });
    m_recording.WaitUntilStarted(1);
    std::atomic<SQLRETURN> freed{SQL_STILL_EXECUTING};
    std::thread freer([&] { freed = SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(SQL_STILL_EXECUTING, freed.load());

    m_recording.Release();
    namer.join();
    freer.join();
    EXPECT_EQ(SQL_SUCCESS, named.load());
    EXPECT_EQ(SQL_SUCCESS, freed.load());
    m_stmt = SQL_NULL_HSTMT;
    FreeAll();
}

// A cancel that fails while a function of the statement runs answers SQL_ERROR with its record on
// the statement, as one that fails while nothing runs does.
TEST_F(StatementExportsTest, ACancelThatFailsLeavesItsRecordAlsoWhileAFunctionRuns)
{
    AllocStatement();
    m_recording.failCancels = true;
    EXPECT_EQ(SQL_ERROR, SQLCancel(m_stmt));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(SQL_HANDLE_STMT, m_stmt));

    m_recording.holdExecutions = true;
    std::atomic<SQLRETURN> executed{SQL_STILL_EXECUTING};
    std::thread runner([&] { executed = SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT 1", SQL_NTS); });
    m_recording.WaitUntilStarted(1);
    EXPECT_EQ(SQL_ERROR, SQLCancel(m_stmt));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(SQL_HANDLE_STMT, m_stmt));
    m_recording.Release();
    runner.join();
    EXPECT_TRUE(SQL_SUCCEEDED(executed.load()));
    FreeAll();
}

// SQLDisconnect deletes the connection's statements: while a call on one of them is under way it is
// refused with HY010 and the statement, its descriptors and the connection serve on; once the call
// has returned it disconnects and the statement's handle is gone.
TEST_F(StatementExportsTest, ADisconnectMeetingACallUnderWayIsRefusedAndLeavesTheStatementUsable)
{
    AllocStatement();
    SQLHDESC ird = StatementDescriptor(SQL_ATTR_IMP_ROW_DESC);
    m_recording.holdCursorNames = true;
    std::atomic<SQLRETURN> named{SQL_STILL_EXECUTING};
    std::thread namer([&] { named = SQLSetCursorName(m_stmt, (SQLCHAR*)"c1", SQL_NTS); });
    m_recording.WaitUntilStarted(1);
    EXPECT_EQ(SQL_ERROR, SQLDisconnect(m_dbc));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
    m_recording.Release();
    namer.join();
    EXPECT_EQ(SQL_SUCCESS, named.load());
    SQLSMALLINT allocType = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(m_stmt, &rows));

    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(m_stmt, &rows));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescField(ird, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    m_stmt = SQL_NULL_HSTMT;
    FreeBoth();
}

// A free that is refused leaves the handle usable: an implicit descriptor, and a statement whose
// asynchronous call still runs.
TEST_F(StatementExportsTest, AFreeThatIsRefusedLeavesTheHandleUsable)
{
    AllocStatement();
    SQLHDESC ird = StatementDescriptor(SQL_ATTR_IMP_ROW_DESC);
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_DESC, ird));
    SQLSMALLINT allocType = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));

    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0));
    m_recording.holdExecutions = true;
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT 1", SQL_NTS));
    m_recording.WaitUntilStarted(1);
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_STMT, m_stmt));
    m_recording.Release();
    SQLRETURN result = SQL_STILL_EXECUTING;
    for (int i = 0; (SQL_STILL_EXECUTING == result) && (i < 2000); ++i)
    {
        result = SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
        if (SQL_STILL_EXECUTING == result)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(SQL_SUCCESS, result);
    // The statement and its descriptors serve on.
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(m_stmt, &rows));
    FreeAll();
}

// Threads calling on a statement and on its descriptor while another frees it: each call either
// runs on the live statement or finds the handle gone, never a statement being deleted (under
// AddressSanitizer and ThreadSanitizer).
TEST_F(StatementExportsTest, CallsRacingAFreeRunOrFindTheHandleGone)
{
    AllocBoth();
    ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
    for (int round = 0; round < 150; ++round)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt));
        SQLHDESC ard = SQL_NULL_HDESC;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
        RacingCallers callers(stmt, ard);
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
        callers.JoinAndCheck();
    }
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    FreeBoth();
}

// Threads calling on a connection's statement and on its descriptor while another thread
// disconnects: each call runs on the live statement or finds the handle gone, never a statement
// being deleted; a disconnect that meets a call under way is refused with HY010 and tried again
// (under AddressSanitizer and ThreadSanitizer).
TEST_F(StatementExportsTest, CallsRacingADisconnectRunOrFindTheHandleGone)
{
    AllocBoth();
    for (int round = 0; round < 60; ++round)
    {
        ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt));
        SQLHDESC ard = SQL_NULL_HDESC;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
        RacingCallers callers(stmt, ard);
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        std::vector<std::string> states;
        SQLRETURN const disconnected = DisconnectOnceIdle(states);
        EXPECT_EQ(SQL_SUCCESS, disconnected) << (states.empty() ? std::string() : states[0]);
        if (SQL_SUCCESS != disconnected)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        callers.JoinAndCheck();
    }
    FreeBoth();
}

namespace
{
    /// The exports over the fake data store with the statements' own states: every statement text
    /// gives a result set of one character column and 50 rows.
    class DisconnectRaceTest : public ExportsTest
    {
    protected:
        DisconnectRaceTest()
        {
            std::vector<KadroFake::FakeRow> rows;
            for (int i = 0; i < 50; ++i)
                rows.push_back({std::to_string(i)});
            KadroFake::Script().defaultQuery.results = {KadroFake::FakeResult::Rows({{"a"}}, rows)};
        }

        /// A new statement of the connection whose functions run asynchronously.
        void AllocAsyncStatement(SQLHSTMT& out_stmt)
        {
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &out_stmt));
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(out_stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0));
        }

        /// A connection over a fake that declares statement-level asynchronous execution, and one
        /// asynchronous statement on it.
        void ConnectWithAsyncStatement(SQLHSTMT& out_stmt);

        SQLHDESC Descriptor(SQLHSTMT in_stmt, SQLINTEGER in_attribute)
        {
            SQLHDESC descriptor = SQL_NULL_HDESC;
            EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(in_stmt, in_attribute, &descriptor, 0, nullptr));
            return descriptor;
        }
    };

    /// Waits (at most 10 s) until the fake has seen in_count calls named in_call in all.
    bool WaitForCalls(char const* in_call, size_t in_count)
    {
        for (int i = 0; i < 10000; ++i)
        {
            if (KadroFake::Script().CountOf(in_call) >= in_count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
}

// A disconnect refused because a call on another statement is under way changes nothing on the
// idle statements: a statement's open cursor stays open and the records of its last call stay
// readable. The refusal's own record stays on the connection while other statements execute.
TEST_F(DisconnectRaceTest, ARefusedDisconnectLeavesTheCursorsAndRecordsOfTheOtherStatements)
{
    AllocBoth();
    ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
    SQLHSTMT idle = SQL_NULL_HSTMT;
    SQLHSTMT running = SQL_NULL_HSTMT;
    SQLHSTMT other = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &idle));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &running));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &other));
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(idle, (SQLCHAR*)"SELECT a", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(idle));
    char value[8] = {};
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_ERROR, SQLGetData(idle, 9, SQL_C_CHAR, value, sizeof value, &indicator));
    ASSERT_EQ(std::vector<std::string>{"07009"}, States(SQL_HANDLE_STMT, idle));

    // A fetch on the other statement that waits until it is cancelled (a fetch takes no
    // connection lock, so the disconnect meets it under way).
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(running, (SQLCHAR*)"SELECT a", SQL_NTS));
    size_t const moves = KadroFake::Script().CountOf("Result::Move");
    KadroFake::Script().DelayAt("Result::Move", std::chrono::seconds(30));
    std::atomic<SQLRETURN> fetched{SQL_STILL_EXECUTING};
    std::thread fetcher([&] { fetched = SQLFetch(running); });
    ASSERT_TRUE(WaitForCalls("Result::Move", moves + 1));
    EXPECT_EQ(SQL_ERROR, SQLDisconnect(m_dbc));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
    // Executions and catalog calls of a third statement leave the connection's records alone.
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)"SELECT a", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(other, SQL_CLOSE));
    EXPECT_EQ(SQL_SUCCESS, SQLPrepare(other, (SQLCHAR*)"SELECT a", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(other));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(other, SQL_CLOSE));
    SQLTables(other, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
    EXPECT_EQ(SQL_SUCCESS, SQLCancel(running));
    fetcher.join();
    EXPECT_EQ(SQL_ERROR, fetched.load());
    EXPECT_EQ(std::vector<std::string>{"HY008"}, States(SQL_HANDLE_STMT, running));
    KadroFake::Script().DelayAt("Result::Move", std::chrono::milliseconds(0));

    EXPECT_EQ(std::vector<std::string>{"07009"}, States(SQL_HANDLE_STMT, idle));
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(idle));
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(idle, 1, SQL_C_CHAR, value, sizeof value, &indicator));
    EXPECT_STREQ("1", value);
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFetch(idle));
    FreeBoth();
}

// Disconnects refused again and again (a fetch on another statement is under way) while a thread
// calls on an idle statement with an open cursor: a refused disconnect never closes the statements,
// not even for a moment, so no call finds its handle gone, and the cursor stays open.
TEST_F(DisconnectRaceTest, RefusedDisconnectsNeverCloseTheStatementsForAMoment)
{
    AllocBoth();
    ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
    SQLHSTMT idle = SQL_NULL_HSTMT;
    SQLHSTMT running = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &idle));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &running));
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(idle, (SQLCHAR*)"SELECT a", SQL_NTS));
    SQLHDESC ard = Descriptor(idle, SQL_ATTR_APP_ROW_DESC);
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(running, (SQLCHAR*)"SELECT a", SQL_NTS));
    size_t const moves = KadroFake::Script().CountOf("Result::Move");
    KadroFake::Script().DelayAt("Result::Move", std::chrono::seconds(30));
    std::atomic<SQLRETURN> fetched{SQL_STILL_EXECUTING};
    std::thread fetcher([&] { fetched = SQLFetch(running); });
    ASSERT_TRUE(WaitForCalls("Result::Move", moves + 1));

    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::atomic<long> gone{0};
    std::thread caller(
        [&]
        {
            while (!stop.load())
            {
                SQLSMALLINT columns = 0;
                SQLINTEGER count = 0;
                for (SQLRETURN const rc :
                     {SQLNumResultCols(idle, &columns), SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr)})
                {
                    if (SQL_INVALID_HANDLE == rc)
                        ++gone;
                }
                calls += 2;
            }
        });
    int refused = 0;
    for (int i = 0; i < 3000; ++i)
    {
        if (SQL_ERROR == SQLDisconnect(m_dbc) && std::vector<std::string>{"HY010"} == States(SQL_HANDLE_DBC, m_dbc))
            ++refused;
    }
    stop = true;
    caller.join();
    EXPECT_EQ(3000, refused);
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(0, gone.load()) << "of " << calls.load() << " calls";

    EXPECT_EQ(SQL_SUCCESS, SQLCancel(running));
    fetcher.join();
    EXPECT_EQ(SQL_ERROR, fetched.load());
    KadroFake::Script().DelayAt("Result::Move", std::chrono::milliseconds(0));
    // The cursor is still open: it fetches, and a new execution is refused until it is closed.
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(idle));
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(idle, (SQLCHAR*)"SELECT a", SQL_NTS));
    EXPECT_EQ(std::vector<std::string>{"24000"}, States(SQL_HANDLE_STMT, idle));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    FreeBoth();
}

// Calls of several kinds, each failing on a statement or descriptor of its own, race SQLDisconnect:
// every SQL_ERROR comes with a record that SQLGetDiagRec reads on the same handle (unless the
// handle is gone by then: SQL_INVALID_HANDLE), whether the error comes from the handle's own frame,
// from the export around it, or from the task frame (under AddressSanitizer and ThreadSanitizer).
// The disconnect is refused while any call is under way: caller i makes at most (i + 1) * 60 calls,
// so the callers end one after the other and the last ones meet the disconnect going ahead.
TEST_F(DisconnectRaceTest, CallsRacingADisconnectReturnEachErrorWithItsRecord)
{
    struct Call
    {
        char const* name;
        char const* state;     // the SQLSTATE of its record
        SQLINTEGER descriptor; // 0: the record is on the statement; else on this descriptor of it
        bool needsCursor;      // the call runs on an open cursor
        // The call on the statement, that descriptor of it and its row descriptor (ARD).
        std::function<SQLRETURN(SQLHSTMT, SQLHDESC, SQLHDESC)> run;
    };
    static thread_local char value[8];
    static thread_local SQLLEN indicator;
    std::vector<Call> const calls = {
        {"SQLGetData of a column beyond the result", "07009", 0, true,
         [](SQLHSTMT s, SQLHDESC, SQLHDESC) { return SQLGetData(s, 9, SQL_C_CHAR, value, sizeof value, &indicator); }},
        {"SQLDescribeCol of a column beyond the result", "07009", 0, true,
         [](SQLHSTMT s, SQLHDESC, SQLHDESC)
         { return SQLDescribeCol(s, 9, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"SQLBindCol of an unknown C type", "HYC00", 0, false,
         [](SQLHSTMT s, SQLHDESC, SQLHDESC) { return SQLBindCol(s, 1, 9999, value, sizeof value, &indicator); }},
        {"SQLGetStmtAttr of an unknown attribute", "HY092", 0, false,
         [](SQLHSTMT s, SQLHDESC, SQLHDESC) { return SQLGetStmtAttr(s, 987654, value, sizeof value, nullptr); }},
        {"SQLSetStmtAttr of an unknown attribute", "HY092", 0, false,
         [](SQLHSTMT s, SQLHDESC, SQLHDESC) { return SQLSetStmtAttr(s, 987654, nullptr, 0); }},
        {"SQLExecDirect of a negative length", "HY090", 0, false,
         [](SQLHSTMT s, SQLHDESC, SQLHDESC) { return SQLExecDirect(s, (SQLCHAR*)"SELECT a", -7); }},
        {"SQLTables of a negative length", "HY090", 0, false,
         [](SQLHSTMT s, SQLHDESC, SQLHDESC)
         { return SQLTables(s, (SQLCHAR*)"c", -7, nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"SQLGetDescField of an unknown field", "HY091", SQL_ATTR_APP_ROW_DESC, false,
         [](SQLHSTMT, SQLHDESC d, SQLHDESC) { return SQLGetDescField(d, 0, 9999, value, sizeof value, nullptr); }},
        {"SQLSetDescField of the row descriptor", "HY016", SQL_ATTR_IMP_ROW_DESC, false,
         [](SQLHSTMT, SQLHDESC d, SQLHDESC)
         { return SQLSetDescField(d, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_INTEGER, 0); }},
        {"SQLCopyDesc into the row descriptor", "HY016", SQL_ATTR_IMP_ROW_DESC, false,
         [](SQLHSTMT, SQLHDESC d, SQLHDESC ard) { return SQLCopyDesc(ard, d); }},
    };

    AllocBoth();
    for (int round = 0; round < 8; ++round)
    {
        ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
        std::vector<SQLHSTMT> statements(calls.size(), SQL_NULL_HSTMT);
        std::vector<SQLHDESC> descriptors(calls.size(), SQL_NULL_HDESC);
        std::vector<SQLHDESC> ards(calls.size(), SQL_NULL_HDESC);
        for (size_t i = 0; i < calls.size(); ++i)
        {
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statements[i]));
            if (calls[i].descriptor)
                descriptors[i] = Descriptor(statements[i], calls[i].descriptor);
            ards[i] = Descriptor(statements[i], SQL_ATTR_APP_ROW_DESC);
        }
        // Each call once on its own: its error and its record.
        if (0 == round)
        {
            for (size_t i = 0; i < calls.size(); ++i)
            {
                if (calls[i].needsCursor)
                {
                    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(statements[i], (SQLCHAR*)"SELECT a", SQL_NTS));
                    ASSERT_EQ(SQL_SUCCESS, SQLFetch(statements[i]));
                }
                EXPECT_EQ(SQL_ERROR, calls[i].run(statements[i], descriptors[i], ards[i])) << calls[i].name;
                EXPECT_EQ(std::vector<std::string>{calls[i].state}, calls[i].descriptor
                                                                        ? States(SQL_HANDLE_DESC, descriptors[i])
                                                                        : States(SQL_HANDLE_STMT, statements[i]))
                    << calls[i].name;
            }
        }

        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::string> faults(calls.size());
        std::vector<std::thread> callers;
        for (size_t i = 0; i < calls.size(); ++i)
        {
            callers.emplace_back(
                [&, i]
                {
                    Call const& call = calls[i];
                    SQLHSTMT const stmt = statements[i];
                    SQLSMALLINT const type = call.descriptor ? SQL_HANDLE_DESC : SQL_HANDLE_STMT;
                    SQLHANDLE const handle = call.descriptor ? descriptors[i] : stmt;
                    ++ready;
                    while (!go)
                        std::this_thread::yield();
                    for (size_t made = 0; made < (i + 1) * 60; ++made)
                    {
                        if (call.needsCursor && !SQL_SUCCEEDED(SQLFetch(stmt)))
                        {
                            SQLFreeStmt(stmt, SQL_CLOSE);
                            if (SQL_INVALID_HANDLE == SQLExecDirect(stmt, (SQLCHAR*)"SELECT a", SQL_NTS))
                                return;
                            continue;
                        }
                        SQLRETURN const rc = call.run(stmt, descriptors[i], ards[i]);
                        if (SQL_INVALID_HANDLE == rc)
                            return;
                        if (SQL_ERROR != rc)
                        {
                            faults[i] = "answered " + std::to_string(rc);
                            return;
                        }
                        SQLCHAR state[6] = {};
                        SQLINTEGER native = 0;
                        SQLSMALLINT length = 0;
                        SQLRETURN const read = SQLGetDiagRec(type, handle, 1, state, &native, nullptr, 0, &length);
                        if (SQL_INVALID_HANDLE == read)
                            return;
                        if (!SQL_SUCCEEDED(read) || (std::string(call.state) != reinterpret_cast<char*>(state)))
                        {
                            faults[i] = "SQL_ERROR, then SQLGetDiagRec answered " + std::to_string(read) + " " +
                                        reinterpret_cast<char*>(state);
                            return;
                        }
                    }
                });
        }
        while (ready < static_cast<int>(calls.size()))
            std::this_thread::yield();
        go = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        std::vector<std::string> states;
        SQLRETURN const disconnected = DisconnectOnceIdle(states);
        // A disconnect refused with no record, or another, is a fault too.
        EXPECT_EQ(SQL_SUCCESS, disconnected) << ::testing::PrintToString(states);
        for (std::thread& caller : callers)
            caller.join();
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ("", faults[i]) << calls[i].name << ", round " << round;
        if (SQL_SUCCESS != disconnected)
        {
            EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
            break;
        }
    }
    FreeBoth();
}

namespace
{
    /// Statement-level asynchronous execution, which the fake data store does not declare unless asked.
    void DeclareStatementAsyncMode()
    {
        KadroFake::Script().driver.properties[Kadro::DAZ::DAZ_DRIVER_PROP_ASYNC_MODE] = []
        { return Kadro::Support::AttributeData::MakeNewUInt32AttributeData(SQL_AM_STATEMENT); };
    }

    /// Calls in_call again for as long as it answers SQL_STILL_EXECUTING (at most 10 s).
    SQLRETURN PollUntilDone(std::function<SQLRETURN()> const& in_call)
    {
        SQLRETURN result = SQL_STILL_EXECUTING;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((SQL_STILL_EXECUTING == (result = in_call())) && (std::chrono::steady_clock::now() < deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return result;
    }

    /// in_call on a thread of its own; SQL_STILL_EXECUTING when it has not returned within 10 s,
    /// after which in_unblock lets it go on, so the test ends either way.
    SQLRETURN CallWithin10s(std::function<SQLRETURN()> const& in_call, std::function<void()> const& in_unblock)
    {
        std::promise<SQLRETURN> answered;
        std::future<SQLRETURN> answer = answered.get_future();
        std::thread caller([&] { answered.set_value(in_call()); });
        bool const returned = std::future_status::ready == answer.wait_for(std::chrono::seconds(10));
        if (!returned)
            in_unblock();
        caller.join();
        return returned ? answer.get() : SQL_STILL_EXECUTING;
    }

    SQLRETURN DisconnectWithin10s(SQLHDBC in_dbc, std::function<void()> const& in_unblock)
    {
        return CallWithin10s([in_dbc] { return SQLDisconnect(in_dbc); }, in_unblock);
    }
}

// An asynchronous function counts as a call on the connection's statements from its posting until
// its result is taken: SQLDisconnect answers HY010 at once while it runs (an execution holding the
// connection lock for its command, a fetch holding none), and changes nothing; the function then
// ends and is polled to its result, and the next SQLDisconnect goes ahead.
TEST_F(DisconnectRaceTest, ADisconnectWhileAnAsynchronousFunctionRunsIsRefusedAtOnce)
{
    struct Case
    {
        char const* name;
        char const* held; // the fake's call the function waits in
        bool needsCursor; // the function runs on an open cursor
        SQLRETURN (*run)(SQLHSTMT);
    };
    Case const cases[] = {
        {"SQLExecDirect", "QueryExecutor::Execute", false,
         [](SQLHSTMT s) { return SQLExecDirect(s, (SQLCHAR*)"SELECT a", SQL_NTS); }},
        {"SQLFetch", "Result::Move", true, [](SQLHSTMT s) { return SQLFetch(s); }},
    };
    DeclareStatementAsyncMode();
    AllocBoth();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLHSTMT other = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &other));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)"SELECT a", SQL_NTS));
        if (c.needsCursor)
        {
            ASSERT_EQ(SQL_SUCCESS, PollUntilDone([&] { return SQLExecDirect(stmt, (SQLCHAR*)"SELECT a", SQL_NTS); }));
        }
        KadroFake::Script().HoldAt(c.held);
        ASSERT_EQ(SQL_STILL_EXECUTING, c.run(stmt));
        ASSERT_TRUE(KadroFake::Script().WaitUntilHeld(c.held, 1, std::chrono::seconds(10)));

        EXPECT_EQ(SQL_ERROR, DisconnectWithin10s(m_dbc, [&] { KadroFake::Script().ReleaseHeld(c.held); }));
        EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
        // Nothing changed: the function is still pending, and the other statement keeps its result.
        EXPECT_EQ(SQL_STILL_EXECUTING, c.run(stmt));
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(other, &columns));
        EXPECT_EQ(1, columns);

        KadroFake::Script().ReleaseHeld(c.held);
        EXPECT_EQ(SQL_SUCCESS, PollUntilDone([&] { return c.run(stmt); }));
        EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
        EXPECT_EQ(SQL_INVALID_HANDLE, c.run(stmt));
        EXPECT_EQ(SQL_INVALID_HANDLE, SQLNumResultCols(other, &columns));
    }
    FreeBoth();
}

void DisconnectRaceTest::ConnectWithAsyncStatement(SQLHSTMT& out_stmt)
{
    DeclareStatementAsyncMode();
    AllocBoth();
    ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
    AllocAsyncStatement(out_stmt);
}

// The function's result not yet taken, the function still counts: a disconnect is refused until
// the application polls it or frees its statement, and the free gives the count back.
TEST_F(DisconnectRaceTest, AnAsynchronousResultNotYetTakenCountsUntilTheStatementIsFreed)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ConnectWithAsyncStatement(stmt);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLExecDirect(stmt, (SQLCHAR*)"SELECT a", SQL_NTS));
    // The run's end is seen on the statement itself (a poll would take the result).
    Statement* const object = Driver::GetDriverUnchecked()->GetStatementHandleMap().MapStatementHandle(stmt);
    ASSERT_NE(nullptr, object);
    IODBCTask* const task = object->GetTask();
    ASSERT_NE(nullptr, task);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!task->IsFinished() && (std::chrono::steady_clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(task->IsFinished());

    EXPECT_EQ(SQL_ERROR, SQLDisconnect(m_dbc));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    FreeBoth();
}

namespace
{
    /// A pool that takes no task.
    class RefusingRunner : public Kadro::Support::ITask::Runner
    {
    public:
        bool CancelTask(Kadro::Support::ITask&) override { return false; }
        bool IsSynchronous() const override { return false; }
        void PostTask(Kadro::Support::ITask&) override
        {
            throw Kadro::Support::ErrorException(Kadro::Support::DIAG_GENERAL_ERROR, Kadro::Support::SUPPORT_ERROR,
                                                 "CannotPostTaskToInactiveThreadPool");
        }
    };

    class ScopedTaskPool
    {
    public:
        explicit ScopedTaskPool(Kadro::Support::ITask::Runner* in_runner) { TaskPool::SetForTests(in_runner); }
        ~ScopedTaskPool() { TaskPool::SetForTests(nullptr); }
        ScopedTaskPool(ScopedTaskPool const&) = delete;
        ScopedTaskPool& operator=(ScopedTaskPool const&) = delete;
    };
}

// A function the pool refuses to take answers its error and counts no longer: the disconnect
// goes ahead.
TEST_F(DisconnectRaceTest, AnAsynchronousFunctionThePoolRefusesLeavesNothingCounted)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ConnectWithAsyncStatement(stmt);
    if (HasFatalFailure())
        return;
    {
        RefusingRunner refusing;
        ScopedTaskPool const pool(&refusing);
        EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"SELECT a", SQL_NTS));
        EXPECT_EQ(std::vector<std::string>{"HY000"}, States(SQL_HANDLE_STMT, stmt));
    }
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecDirect(stmt, (SQLCHAR*)"SELECT a", SQL_NTS));
    FreeBoth();
}

namespace
{
    /// The statements' own states over the fake data store, for frees racing their calls.
    class DescriptorFreeRaceTest : public DisconnectRaceTest
    {
    };
}

// An explicit descriptor that is the ARD of two statements is not freed while another thread's
// call on one of them is under way (a fetch writing into its buffers, or an execution), with the
// other statement fetching beside it: the free answers HY010 at once and changes nothing. Once the
// calls end it goes ahead, and the statements fall back to their own ARDs (under AddressSanitizer
// and ThreadSanitizer).
TEST_F(DescriptorFreeRaceTest, AFreeOfAnARDAnotherThreadsCallUsesIsRefusedAtOnce)
{
    struct Case
    {
        char const* name;
        char const* held;
        bool needsCursor;
        std::function<SQLRETURN(SQLHSTMT)> run;
    };
    std::vector<Case> const cases = {
        {"SQLFetch", "Result::Move", true, [](SQLHSTMT s) { return SQLFetch(s); }},
        {"SQLExecDirect", "QueryExecutor::Execute", false,
         [](SQLHSTMT s) { return SQLExecDirect(s, (SQLCHAR*)"SELECT a", SQL_NTS); }},
    };
    AllocBoth();
    ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        SQLHSTMT busy = SQL_NULL_HSTMT;
        SQLHSTMT beside = SQL_NULL_HSTMT;
        SQLHDESC shared = SQL_NULL_HDESC;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &busy));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &beside));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &shared));
        SQLHDESC const ownARD = Descriptor(busy, SQL_ATTR_APP_ROW_DESC);
        SQLHDESC const besideARD = Descriptor(beside, SQL_ATTR_APP_ROW_DESC);
        for (SQLHSTMT stmt : {busy, beside})
        {
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, shared, 0));
        }
        char value[8] = {};
        SQLLEN length = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(busy, 1, SQL_C_CHAR, value, sizeof(value), &length));
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(beside, (SQLCHAR*)"SELECT a", SQL_NTS));
        if (c.needsCursor)
        {
            ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(busy, (SQLCHAR*)"SELECT a", SQL_NTS));
        }

        KadroFake::Script().HoldAt(c.held);
        std::future<SQLRETURN> busyCall = std::async(std::launch::async, [&] { return c.run(busy); });
        ASSERT_TRUE(KadroFake::Script().WaitUntilHeld(c.held, 1, std::chrono::seconds(10)));
        std::future<SQLRETURN> besideFetch = std::async(std::launch::async, [&] { return SQLFetch(beside); });
        EXPECT_EQ(SQL_ERROR, CallWithin10s([&] { return SQLFreeHandle(SQL_HANDLE_DESC, shared); },
                                           [&] { KadroFake::Script().ReleaseHeld(c.held); }));
        // Posted where a descriptor free's refusals go (an implicit one's HY017 too): the connection.
        EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
        KadroFake::Script().ReleaseHeld(c.held);
        ASSERT_EQ(std::future_status::ready, busyCall.wait_for(std::chrono::seconds(10)));
        ASSERT_EQ(std::future_status::ready, besideFetch.wait_for(std::chrono::seconds(10)));
        EXPECT_EQ(SQL_SUCCESS, busyCall.get());
        EXPECT_EQ(SQL_SUCCESS, besideFetch.get());
        // The refused free changed nothing: both fetch through the shared bindings.
        EXPECT_EQ(shared, Descriptor(busy, SQL_ATTR_APP_ROW_DESC));
        value[0] = '\0';
        EXPECT_EQ(SQL_SUCCESS, SQLFetch(beside));
        EXPECT_STREQ("1", value);

        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, shared));
        EXPECT_EQ(ownARD, Descriptor(busy, SQL_ATTR_APP_ROW_DESC));
        EXPECT_EQ(besideARD, Descriptor(beside, SQL_ATTR_APP_ROW_DESC));
        value[0] = '\0';
        EXPECT_EQ(SQL_SUCCESS, SQLFetch(busy));
        EXPECT_EQ(SQL_SUCCESS, SQLFetch(beside));
        EXPECT_STREQ("", value);
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, busy));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, beside));
    }
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    FreeBoth();
}

// A statement's pending asynchronous function counts as a call under way on it, though no call
// runs on its handle meanwhile: the free of its explicit ARD answers HY010 until the function's
// result is taken, and then goes ahead.
TEST_F(DescriptorFreeRaceTest, AFreeOfAnARDWhileItsStatementsAsynchronousFunctionIsPendingIsRefused)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ConnectWithAsyncStatement(stmt);
    if (HasFatalFailure())
        return;
    SQLHDESC shared = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &shared));
    SQLHDESC const ownARD = Descriptor(stmt, SQL_ATTR_APP_ROW_DESC);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, shared, 0));
    auto const execute = [&] { return SQLExecDirect(stmt, (SQLCHAR*)"SELECT a", SQL_NTS); };
    KadroFake::Script().HoldAt("QueryExecutor::Execute");
    ASSERT_EQ(SQL_STILL_EXECUTING, execute());
    ASSERT_TRUE(KadroFake::Script().WaitUntilHeld("QueryExecutor::Execute", 1, std::chrono::seconds(10)));

    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_DESC, shared));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
    KadroFake::Script().ReleaseHeld("QueryExecutor::Execute");
    EXPECT_EQ(SQL_SUCCESS, PollUntilDone(execute));
    EXPECT_EQ(shared, Descriptor(stmt, SQL_ATTR_APP_ROW_DESC));

    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, shared));
    EXPECT_EQ(ownARD, Descriptor(stmt, SQL_ATTR_APP_ROW_DESC));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    FreeBoth();
}
