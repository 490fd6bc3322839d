// Reading a handle's diagnostics: header and record fields, the string rules and the order of
// records (ranks within a row, rows ascending, sorted again after a later posting).

#include "Diagnostics/DiagManager.h"
#include "KadroText.h"

#include "OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::WideBuffer;

namespace
{
    using KadroTest::W;

    // Each test gets a fresh manager over a fake message source, posts records directly and reads
    // them back through the ODBC-style entry points. The helpers read one attribute of a record by
    // its 1-based position in sorted order, not in posting order.
    class DiagFieldsTest : public ::testing::Test
    {
    protected:
        DiagFieldsTest() : m_diagnostics(m_messages, W(""), W("")) {}

        // Passes no message buffer and no length pointer and still expects SQL_SUCCESS, so leaving
        // outputs out does not count as truncation. The expectation is not fatal: a failed read is
        // reported and the test goes on with whatever the buffer holds.
        std::string State(SQLSMALLINT in_record)
        {
            WideBuffer state;
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagRecW(in_record, state.Data(), nullptr, nullptr, 0, nullptr));
            return state.Text();
        }

        SQLLEN Row(SQLSMALLINT in_record)
        {
            // The row number is written at SQLLEN width, so a narrower variable here would be
            // overrun on a 64-bit build.
            SQLLEN row = 0;
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(in_record, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
            return row;
        }

        // Must stay declared before the manager: members are built in declaration order and the
        // manager's constructor takes this source.
        OdbcTest::FakeMessageSource m_messages;
        DiagManager m_diagnostics;
    };
}

TEST_F(DiagFieldsTest, WithoutRecordsOnlyTheHeaderAnswers)
{
    WideBuffer buffer;
    // Starts at a value the call would not return, so the later 0 proves that the field was
    // written.
    SQLINTEGER count = -1;
    // A positive number past the last record means no data, while 0 and negative numbers are
    // errors for this function, because it has no header form.
    EXPECT_EQ(SQL_NO_DATA, m_diagnostics.SQLGetDiagRecW(1, buffer.Data(), nullptr, nullptr, 0, nullptr));
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagRecW(0, buffer.Data(), nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagRecW(-1, buffer.Data(), nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr));
    EXPECT_EQ(0, count);
    // Record 0 names the header, which has no SQLSTATE, so this is an error. The same field on the
    // absent record 1 is a valid question without an answer, hence SQL_NO_DATA.
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_SQLSTATE, buffer.Data(), 12, nullptr));
    EXPECT_EQ(SQL_NO_DATA, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_SQLSTATE, buffer.Data(), 12, nullptr));
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    SQLLEN rowCount = -1;
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_ROW_COUNT, &rowCount, 0, nullptr));
    EXPECT_EQ(0, rowCount);
    // Header fields ignore the record number: even -4 is accepted.
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(-4, SQL_DIAG_CURSOR_ROW_COUNT, &rowCount, 0, nullptr));
    EXPECT_EQ(0, rowCount);

    // Before any execution: the unknown statement, an empty text and code 0.
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_DYNAMIC_FUNCTION, buffer.Data(), 100, &length));
    EXPECT_EQ("", buffer.Text());
    EXPECT_EQ(0, length);
    SQLINTEGER code = -1;
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &code, 0, nullptr));
    EXPECT_EQ(0, code);
}

// The rank orders records within one row, higher ranks first. It depends on both the state
// constant and the SQLSTATE text, as the cases below show.
TEST_F(DiagFieldsTest, RanksFollowClassAndODBCSpecificStates)
{
    struct Case
    {
        // Given apart from the text because one text can have several ranks: S1000 ranks 201 when
        // it comes from DIAG_GENERAL_ERROR but 251 from DIAG_40002. The reverse also holds:
        // DIAG_01000 ranks 1 with 01P01 and 100 with 02000.
        DiagState diagState;
        char const* sqlState;
        int32_t rank;
    };
    Case const cases[] = {
        {DIAG_01004, "01004", 1},   // an ISO warning
        {DIAG_01S02, "01S02", 200}, // an ODBC warning ranks with the errors
        {DIAG_01S07, "01000", 200}, // its ODBC 2.x form, still ODBC-specific
        {DIAG_01000, "01P01", 1},   // a custom warning
        {DIAG_01000, "02000", 100}, // class 02
        {DIAG_42000, "42000", 201},
        {DIAG_GENERAL_ERROR, "HY000", 201},
        {DIAG_GENERAL_ERROR, "S1000", 201},
        {DIAG_GENERAL_ERROR, "57014", 201}, // a custom error
        {DIAG_42S02, "42S02", 200},
        {DIAG_40001, "40001", 251},
        {DIAG_25S01, "25S01", 250},
        {DIAG_08007, "08007", 251},
        {DIAG_INVALID_TRANSACTION_OPCODE, "S1012", 251},
        {DIAG_40002, "S1000", 251},
        {DIAG_IM007, "IM007", 200},
        {DIAG_IM009, "IM009", 201},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.sqlState);
        DiagRecord record;
        kadro_wstring const text("t");
        record.InitializeRecord(-1, -1, c.diagState, SQLState(c.sqlState), 0, &text, true);
        // The rank is computed twice, once by the static function and once through the record's
        // own stored value, and both must agree, since a sort by the stored value relies on it.
        EXPECT_EQ(c.rank, DiagManager::GetSqlStateRank(record));
        record.UpdateRank();
        EXPECT_EQ(c.rank, record.GetRank());
    }
}

// The row is the first sort key and the rank only the second. The postings are deliberately out of
// order, so reading them back in posting order would fail.
TEST_F(DiagFieldsTest, ErrorsComeBeforeWarningsAndRowsInAscendingOrder)
{
    m_diagnostics.PostWarning(DIAG_01004, ODBC_ERROR, W("StrRightTruncWarn"), -1, -1);
    m_diagnostics.PostError(DIAG_42000, ODBC_ERROR, W("Syntax"), 2, -1);
    m_diagnostics.PostError(DIAG_42000, ODBC_ERROR, W("Syntax"), -1, -1);
    m_diagnostics.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, W("GenErr"), -1, -1);
    // A warning in row -2, ODBC's value for an unknown row. It comes ahead of the errors in row -1
    // because the lower row number wins before ranks are compared.
    m_diagnostics.PostPreformattedWarning(DIAG_01S07, 0, W("unknown row"), -2, -1);
    m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("Range"), 1, 2);

    EXPECT_EQ("01S07", State(1));
    EXPECT_EQ(-2, Row(1));
    // Both errors are in row -1 with rank 201, so their order is a tie. Comparing them as a set
    // keeps the test from fixing an order that the ranks do not decide.
    std::set<std::string> const errors = {State(2), State(3)};
    EXPECT_EQ((std::set<std::string>{"42000", "HY000"}), errors);
    // With rank 1 the warning closes the group of row -1, although it was posted first of all.
    EXPECT_EQ("01004", State(4));
    EXPECT_EQ(-1, Row(4));
    EXPECT_EQ("22003", State(5));
    EXPECT_EQ(1, Row(5));
    EXPECT_EQ("42000", State(6));
    EXPECT_EQ(2, Row(6));
}

TEST_F(DiagFieldsTest, TransactionErrorsPrecedeODBCSpecificErrorsOfTheSameRow)
{
    // Posted lowest rank first: 42S02 has rank 200 and 40001 has 251, so the read has to swap
    // them.
    m_diagnostics.PostError(DIAG_42S02, ODBC_ERROR, W("NoTable"), 3, -1);
    m_diagnostics.PostError(DIAG_40001, ODBC_ERROR, W("Serialization"), 3, -1);
    EXPECT_EQ("40001", State(1));
    EXPECT_EQ("42S02", State(2));
}

TEST_F(DiagFieldsTest, ALaterPostingIsPlacedByTheNextRead)
{
    m_diagnostics.PostWarning(DIAG_01004, ODBC_ERROR, W("StrRightTruncWarn"), -1, -1);
    m_diagnostics.PostWarning(DIAG_01S02, ODBC_ERROR, W("OptValChanged"), -1, -1);
    // 01S02 has rank 200 and 01004 only 1, so the second posting is read first.
    EXPECT_EQ("01S02", State(1));
    EXPECT_EQ("01004", State(2));
    EXPECT_EQ("01S02", State(1)); // reading again does not reorder

    // Posted after the records were already read in order. The manager has to notice that its
    // order is stale, or the new error would stay in third place.
    m_diagnostics.PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, W("NullArg"), -1, -1);
    EXPECT_EQ("HY009", State(1));
    EXPECT_EQ("01S02", State(2));
    EXPECT_EQ("01004", State(3));
}

// The class and the subclass have separate origins: IM007 is ODBC's in both, while IM009 has an
// ODBC class with an ISO subclass.
TEST_F(DiagFieldsTest, OriginsAndNamesOfARecord)
{
    struct Case
    {
        DiagState state;
        char const* classOrigin;
        char const* subclassOrigin;
    };
    Case const cases[] = {
        {DIAG_08S01, "ISO 9075", "ODBC 3.0"},
        {DIAG_IM007, "ODBC 3.0", "ODBC 3.0"},
        {DIAG_IM009, "ODBC 3.0", "ISO 9075"},
        {DIAG_GENERAL_ERROR, "ISO 9075", "ISO 9075"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.classOrigin);
        // Without clearing, the records of earlier cases would remain and record 1 might not be
        // the one just posted.
        m_diagnostics.Clear();
        m_diagnostics.PostError(c.state, ODBC_ERROR, W("K"), -1, -1);
        WideBuffer buffer;
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_CLASS_ORIGIN, buffer.Data(), 100, &length));
        EXPECT_EQ(c.classOrigin, buffer.Text());
        // Either origin text has 8 characters of 2 bytes each, so 16 fits all the cases. The
        // terminator is not counted.
        EXPECT_EQ(16, length); // bytes
        EXPECT_EQ(SQL_SUCCESS,
                  m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_SUBCLASS_ORIGIN, buffer.Data(), 100, &length));
        EXPECT_EQ(c.subclassOrigin, buffer.Text());

        for (SQLSMALLINT field : {SQLSMALLINT(SQL_DIAG_SERVER_NAME), SQLSMALLINT(SQL_DIAG_CONNECTION_NAME)})
        {
            WideBuffer name;
            // Reset so that the 0 expected below must come from this call and not from an earlier
            // one.
            length = -1;
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(1, field, name.Data(), 100, &length));
            EXPECT_EQ("", name.Text());
            EXPECT_EQ(0, length);
        }
    }
}

// For SQLGetDiagFieldW both the buffer length and the returned length are in bytes. The text here
// has 10 characters, so it needs 20 bytes plus 2 for the terminator.
TEST_F(DiagFieldsTest, StringFieldsCountBytesAndReportCutting)
{
    m_diagnostics.PostPreformattedError(DIAG_GENERAL_ERROR, 3, W("0123456789"), -1, -1);
    struct Case
    {
        SQLSMALLINT bufferLength;
        SQLRETURN rc;
        char const* text;
        // Offset in bytes from which the buffer must keep its initial fill; it lies just after the
        // terminator.
        size_t untouchedFrom;
    };
    // With 20 bytes there is room for 10 units, one of them the terminator, so 9 characters
    // remain. With 9 bytes the odd byte is dropped: 4 units, 3 characters, and nothing written
    // from byte 8 on. With 2 bytes only the terminator fits.
    Case const cases[] = {
        {22, SQL_SUCCESS, "0123456789", 22},
        {20, SQL_SUCCESS_WITH_INFO, "012345678", 20},
        {9, SQL_SUCCESS_WITH_INFO, "012", 8},
        {2, SQL_SUCCESS_WITH_INFO, "", 2},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.bufferLength);
        WideBuffer buffer;
        SQLSMALLINT length = -1;
        EXPECT_EQ(c.rc,
                  m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, buffer.Data(), c.bufferLength, &length));
        EXPECT_EQ(c.text, buffer.Text());
        EXPECT_TRUE(buffer.UntouchedFrom(c.untouchedFrom));
        // The length is that of the whole text however much was cut, so a caller can size a second
        // attempt from it.
        EXPECT_EQ(20, length);
    }

    // Truncated string fields are not warnings of the handle.
    EXPECT_FALSE(m_diagnostics.HasWarning());
    SQLINTEGER count = 0;
    m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
    EXPECT_EQ(1, count);

    // No buffer: the length alone. Zero room: nothing written, cut.
    SQLSMALLINT length = -1;
    // A null buffer is a question about the length and succeeds, whereas a real buffer with zero
    // room below counts as cut. The pointer, not the length, tells the two apart.
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, nullptr, 0, &length));
    EXPECT_EQ(20, length);
    WideBuffer untouched;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, untouched.Data(), 0, &length));
    EXPECT_TRUE(untouched.UntouchedFrom(0));
}

// Unlike the field function, SQLGetDiagRecW takes and returns message lengths in characters, so
// 600 characters are reported as 600 and not 1200.
TEST_F(DiagFieldsTest, MessagesCountCharactersInSQLGetDiagRec)
{
    std::string const message(600, 'm');
    m_diagnostics.PostPreformattedError(DIAG_GENERAL_ERROR, 3, kadro_wstring(message), -1, -1);

    WideBuffer large(4000);
    SQLSMALLINT length = -1;
    SQLINTEGER native = 0;
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagRecW(1, nullptr, &native, large.Data(), 1000, &length));
    EXPECT_EQ(message, large.Text());
    EXPECT_EQ(600, length);
    EXPECT_EQ(3, native);

    WideBuffer small;
    // Room for 10 characters includes the terminator, which leaves 9 of the message and uses 20
    // bytes. The state and native code are not wanted and are passed as null.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_diagnostics.SQLGetDiagRecW(1, nullptr, nullptr, small.Data(), 10, &length));
    EXPECT_EQ(std::string(9, 'm'), small.Text());
    EXPECT_TRUE(small.UntouchedFrom(20));
    EXPECT_EQ(600, length);

    // The length alone.
    length = -1;
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagRecW(1, nullptr, nullptr, nullptr, 0, &length));
    EXPECT_EQ(600, length);
}

TEST_F(DiagFieldsTest, RefusedReadsAnswerErrorWithoutARecord)
{
    m_diagnostics.PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, W("NullArg"), -1, -1);
    WideBuffer buffer;
    SQLINTEGER number = 0;
    // A known identifier that is not answered here, neither for a record nor, further down, for
    // the header. It is refused just like the unknown 999.
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_RETURNCODE, &number, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagFieldW(1, 999, &number, 0, nullptr));
    // Negative buffer lengths are refused by both functions before anything is written, as the
    // untouched buffer shows.
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, buffer.Data(), -2, nullptr));
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagRecW(1, nullptr, nullptr, buffer.Data(), -1, nullptr));
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    // Record numbers are checked before the identifier.
    EXPECT_EQ(SQL_NO_DATA, m_diagnostics.SQLGetDiagFieldW(2, 999, &number, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_RETURNCODE, &number, 0, nullptr));

    // None of the refusals above may add a record: reading diagnostics must not change them, so
    // the one posted error is still alone.
    SQLINTEGER count = 0;
    m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
    EXPECT_EQ(1, count);

    // The refusal itself, as an exception.
    bool truncated = false;
    // GetField throws where the SQLGetDiagFieldW wrapper returns SQL_ERROR, and the message key
    // shows which check refused the read.
    EXPECT_EQ("InvalidDiagIdent",
              OdbcTest::ThrownKey([&] { m_diagnostics.GetField(1, 999, 0, true, &number, truncated, nullptr); }));
    EXPECT_EQ("NoBinaryDiagFields",
              OdbcTest::ThrownKey(
                  [&]
                  { m_diagnostics.GetField(1, SQL_DIAG_MESSAGE_TEXT, -1, true, buffer.Data(), truncated, nullptr); }));
}

TEST_F(DiagFieldsTest, NumericFieldsWithoutABufferAreSkipped)
{
    m_diagnostics.PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, W("NullArg"), 4, 2);
    // Header fields are in the list too and are asked with record number 1, which they ignore. A
    // null target just means that nothing is stored.
    for (SQLSMALLINT field : {SQLSMALLINT(SQL_DIAG_NUMBER), SQLSMALLINT(SQL_DIAG_ROW_COUNT),
                              SQLSMALLINT(SQL_DIAG_NATIVE), SQLSMALLINT(SQL_DIAG_ROW_NUMBER),
                              SQLSMALLINT(SQL_DIAG_COLUMN_NUMBER), SQLSMALLINT(SQL_DIAG_CURSOR_ROW_COUNT)})
    {
        SCOPED_TRACE(field);
        EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(1, field, nullptr, 0, nullptr));
    }

    // Numbers are written at any alignment, at their own width.
    unsigned char bytes[16];
    std::memset(bytes, 0xAB, sizeof(bytes));
    // The target starts at an odd offset inside the byte array, so writing through a typed pointer
    // would be misaligned. The value takes bytes 1 to 4; bytes 0 and 5 are guards that must keep
    // their fill.
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_COLUMN_NUMBER, bytes + 1, 0, nullptr));
    SQLINTEGER column = 0;
    std::memcpy(&column, bytes + 1, sizeof(column));
    EXPECT_EQ(2, column);
    EXPECT_EQ(0xAB, bytes[0]);
    EXPECT_EQ(0xAB, bytes[5]);
}
