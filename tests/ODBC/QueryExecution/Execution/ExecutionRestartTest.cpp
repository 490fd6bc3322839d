// Two executes of one prepared statement over a recording executor: the second keeps what the first
// built only while it still fits, so every change between them shows in what the data store sees,
// and a run that failed or was cancelled leaves nothing to the next.

#include "ExecutionTestSupport.h"

#include "Attributes/IStatementContext.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ExecutionTest
{
    namespace
    {
        /// What one execute gave: its code (or error) and each input as "set:param=value/type/changed",
        /// an integer value as #n.
        std::string Seen(std::string const& in_outcome, std::vector<SeenValue> const& in_inputs)
        {
            // The outcome leads the text and the inputs follow in the order they were recorded. A
            // run that handed over no input, such as one that failed or wants data, gives the bare
            // outcome.
            std::string text = in_outcome;
            for (SeenValue const& value : in_inputs)
            {
                std::string shown = value.bytes;
                // The size test matters for a null: its bytes are empty, so it skips the decoding
                // and shows as nothing after the equals sign, as in "0 1:1=/4/1". Other types show
                // their raw bytes.
                if ((SQL_INTEGER == value.sqlType) && (4 == value.bytes.size()))
                {
                    // Copied out instead of read through a cast pointer, because a string's bytes
                    // carry no promise of int32_t alignment.
                    int32_t number = 0;
                    std::memcpy(&number, value.bytes.data(), 4);
                    shown = "#" + std::to_string(number);
                }
                // The type is printed as its ODBC number, so 12 in the expected texts is
                // SQL_VARCHAR and 4 is SQL_INTEGER. The first value 123 of a fresh statement reads
                // "1:1=123/12/1".
                text += " " + std::to_string(value.set) + ":" + std::to_string(value.parameter) + "=" + shown + "/" +
                        std::to_string(value.sqlType) + "/" + (value.bindingChanged ? "1" : "0");
            }
            return text;
        }
    }

    // The bound buffers are members because binding stores only their addresses and the execute
    // reads them later. A local in a helper or a case's lambda would be gone by the time Run
    // executes.
    class ExecutionRestartTest : public ExecutionFixture
    {
    protected:
        /// Parameter 1, VARCHAR(10) from three character rows of 16 bytes, one set.
        void BindRows()
        {
            // Four bytes take the terminator along. SQL_NTS below makes the driver find the length
            // from it.
            std::memcpy(m_rows[0], "123", 4);
            std::memcpy(m_rows[1], "456", 4);
            std::memcpy(m_rows[2], "789", 4);
            // All three lengths are filled even though one set is bound at first: cases that raise
            // the set count, or shift the pointers by an offset, reach the later elements.
            m_lengths[0] = m_lengths[1] = m_lengths[2] = SQL_NTS;
            // The buffer length of 16 is also the step from one row to the next under column-wise
            // binding, so set 2 starts at m_rows[1] and set 3 at m_rows[2].
            Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, sizeof(m_rows[0]), m_lengths);
        }

        /// The execute's outcome and inputs, the recording cleared first.
        std::string Run()
        {
            // Without this the text would also hold the inputs of the run before, and a second
            // execute that sent nothing would look as if it had sent something.
            m_recording.inputs.clear();
            int16_t code = 0;
            // The code travels out through the captured variable, since Outcome gives back only
            // "ok" or the error's text. The code is used for "ok" alone; after an error it would
            // still be the initial 0.
            std::string const outcome = Outcome([&] { code = Execute(); });
            return Seen(("ok" == outcome) ? std::to_string(code) : outcome, m_recording.inputs);
        }

        /// SQLBindParameter of parameter 1 through the statement's state.
        void BindParameter(Statement& io_statement, SQLSMALLINT in_ioType, SQLSMALLINT in_cType, SQLSMALLINT in_sqlType,
                           SQLULEN in_columnSize, SQLPOINTER in_value, SQLLEN in_bufferLength,
                           SQLLEN* in_lengthOrIndicator)
        {
            // A failed ASSERT leaves this helper only. The calling case goes on to its run, so a
            // refused bind shows up there as a second failure.
            ASSERT_EQ(SQL_SUCCESS, io_statement.SQLBindParameter(1, in_ioType, in_cType, in_sqlType, in_columnSize, 0,
                                                                 in_value, in_bufferLength, in_lengthOrIndicator));
        }

        /// A new explicit descriptor of the connection, its record 1 the integer input m_integer.
        SQLHANDLE ExplicitInteger()
        {
            SQLHANDLE handle = nullptr;
            // EXPECT and not ASSERT here and below: the ASSERT macros return without a value and
            // so do not compile in a function that returns a handle.
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_DESC, nullptr, &handle));
            AppDescriptor& descriptor = *m_driver->GetAppDescriptor(handle);
            // The type has to come before the data pointer, because setting a type unbinds the
            // record's buffer.
            EXPECT_EQ(SQL_SUCCESS, descriptor.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE,
                                                               reinterpret_cast<SQLPOINTER>(SQL_C_SLONG), 0));
            // Length and indicator share m_lengths, which holds SQL_NTS after BindRows. For a
            // fixed-size C type such as SQL_C_SLONG that length is not used, so the value is still
            // the plain integer.
            EXPECT_EQ(SQL_SUCCESS, descriptor.SQLSetDescFieldW(1, SQL_DESC_OCTET_LENGTH_PTR, m_lengths, 0));
            EXPECT_EQ(SQL_SUCCESS, descriptor.SQLSetDescFieldW(1, SQL_DESC_INDICATOR_PTR, m_lengths, 0));
            // Set last, which binds the record for good. The address is kept, so the integer's
            // value at the time of the execute counts.
            EXPECT_EQ(SQL_SUCCESS, descriptor.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, &m_integer, 0));
            return handle;
        }

        /// Another statement of the connection.
        Statement& OtherStatement()
        {
            SQLHANDLE handle = nullptr;
            // The statement comes from the same connection as the test's own, so one explicit
            // descriptor can serve both.
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            return *m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        }

        /// What SQL_ATTR_APP_PARAM_DESC does with the descriptor's handle.
        void UseApd(SQLHANDLE in_descriptor)
        {
            // The handle is turned into the descriptor object first, since the statement takes the
            // object and not the handle.
            m_statement->SetAPDExplicitDescriptor(m_driver->GetAppDescriptor(in_descriptor));
        }

        /// Where the statement's attribute store puts an attribute held in a descriptor's header
        /// (the fixture's statement has no store of its own).
        void SetHeaderAttribute(Kadro::ODBC::IStatementContext::DescriptorKind in_kind, int in_field, void* in_value)
        {
            // The meaning of the pointer depends on the field: the address of the new size for
            // SQL_DESC_ARRAY_SIZE, the application's own pointer for the offset and processed
            // fields.
            m_statement->SetDescHeaderField(in_kind, in_field, in_value);
        }

        // Zero-filled, and the rows lie 16 bytes apart without gaps, which the bind offset and
        // row-wise cases rely on.
        char m_rows[3][16] = {};
        char m_other[16] = "abc";
        // As a length it cuts "123" to "12", which shows that the second run reads the new length
        // pointer.
        SQLLEN m_cut = 2;
        SQLLEN m_lengths[3] = {};
        // Doubles as a marker: the main test takes a value other than 42 after the second run as
        // output written by the driver, so a case that changes it must put 42 back.
        SQLINTEGER m_integer = 42;
        SQLCHAR m_bit = 1;
        SQLLEN m_integerLength = 4;
        // 99 marks an element nobody wrote. The test mentions the status array only when the first
        // element differs from it.
        SQLUSMALLINT m_statuses[3] = {99, 99, 99};
        // Leaves out the middle set, so of "123", "456" and "789" the first and the last are sent.
        SQLUSMALLINT m_operations[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
        // A copy to alter between two runs, so that m_operations keeps its values for other cases.
        SQLUSMALLINT m_changedOperations[3] = {};
        // 99 again means not written; the test reports the count only when it differs.
        SQLULEN m_processed = 99;
        // One row of m_rows, so set 1 reads "456". The same offset moves the length pointer by 16
        // bytes too, which with 8-byte SQLLEN is m_lengths[2], also SQL_NTS.
        SQLLEN m_offset = 16;
    };

    // A new case needs a change that works on a statement already bound by BindRows and executed
    // once, and the full text expected from the execute after it.
    TEST_F(ExecutionRestartTest, EveryChangeBetweenTwoExecutesIsSeenByTheSecond)
    {
        struct Case
        {
            // Names the case in the failure output; the test does not act on it.
            char const* change;
            std::function<void()> apply;
            // The expected text of Seen for the second run, with " status n", " processed n" and "
            // output n" appended in that order when those buffers were written.
            std::string second;
        };
        // In these texts the last digit of an input is 1 after a new bind or a type set through
        // the IPD. It is 0 when nothing changed or the change went through the APD or a header
        // field, even if the value differs.
        std::vector<Case> const cases = {
            {"nothing", [] {}, "0 1:1=123/12/0"},
            {"a new value in the bound buffer", [this] { std::memcpy(m_rows[0], "xy", 3); }, "0 1:1=xy/12/0"},
            {"the same binding again", [this] { BindRows(); }, "0 1:1=123/12/1"},
            {"another C and SQL type",
             [this] { Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0, &m_integerLength); },
             "0 1:1=#42/4/1"},
            {"the SQL type through the IPD",
             [this]
             {
                 // The buffer still holds the text "123", which now has to be converted, so the
                 // data store sees the integer 123 in place of the three characters.
                 ASSERT_EQ(SQL_SUCCESS, Ipd().SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE,
                                                               reinterpret_cast<SQLPOINTER>(SQL_INTEGER), 0));
             },
             "0 1:1=#123/4/1"},
            {"the C type through the APD",
             [this]
             {
                 // The buffer gets the four bytes of 42, to match the C type set next. The SQL
                 // type stays VARCHAR, so the data store sees the text "42" and the digit for a
                 // changed binding stays 0.
                 std::memcpy(m_rows[0], &m_integer, 4);
                 ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE,
                                                               reinterpret_cast<SQLPOINTER>(SQL_C_SLONG), 0));
                 // A type set alone unbinds the record's buffer.
                 ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, m_rows, 0));
             },
             "0 1:1=42/12/0"},
            // After a run with integers, one type changed alone to one the other cannot convert.
            {"a C type the SQL type cannot take",
             [this]
             {
                 // The run with integers comes first so that a conversion from integer to integer
                 // is already built when the C type changes under it.
                 Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0, &m_integerLength);
                 ASSERT_EQ("0 1:1=#42/4/1", Run());
                 ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE,
                                                               reinterpret_cast<SQLPOINTER>(SQL_C_TYPE_DATE), 0));
                 // Binds the record again after the type change. Otherwise the second run would
                 // meet an unbound parameter and not the conversion this case is about.
                 ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, m_rows, 0));
             },
             "07006 DataConvNotSupported 0 1"},
            {"an SQL type the C type cannot reach",
             [this]
             {
                 Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0, &m_integerLength);
                 ASSERT_EQ("0 1:1=#42/4/1", Run());
                 // Only the IPD's type changes, so the APD's buffer stays bound and no pointer has
                 // to be set again.
                 ASSERT_EQ(SQL_SUCCESS, Ipd().SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE,
                                                               reinterpret_cast<SQLPOINTER>(SQL_TYPE_DATE), 0));
             },
             "07006 DataConvNotSupported 0 1"},
            {"three sets", [this] { SetParamsetSize(3); }, "0 1:1=123/12/0 2:1=456/12/0 3:1=789/12/0"},
            {"three sets, the second ignored",
             [this]
             {
                 // The data store numbers the sets it receives, not the application's rows: with
                 // row 2 ignored, "789" from row 3 arrives as set 2.
                 SetParamsetSize(3);
                 SetOperations(m_operations);
             },
             "0 1:1=123/12/0 2:1=789/12/0"},
            // The operation array is the application's: its values change no descriptor.
            {"an ignored set proceeding in the same operation array",
             [this]
             {
                 SetParamsetSize(3);
                 // The array is filled before its address is handed over, so the run below already
                 // skips row 2.
                 std::memcpy(m_changedOperations, m_operations, sizeof(m_operations));
                 SetOperations(m_changedOperations);
                 ASSERT_EQ("0 1:1=123/12/0 2:1=789/12/0", Run());
                 // A plain memory write that no driver call announces. The next run has to read
                 // the array again, or it would still send two sets and not three.
                 m_changedOperations[1] = SQL_PARAM_PROCEED;
             },
             "0 1:1=123/12/0 2:1=456/12/0 3:1=789/12/0"},
            {"a bind offset",
             [this] { ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &m_offset, 0)); },
             "0 1:1=456/12/0"},
            {"a status array", [this] { SetStatusArray(m_statuses); }, "0 1:1=123/12/0 status 0"},
            {"a rows-processed pointer", [this] { SetProcessed(&m_processed); }, "0 1:1=123/12/0 processed 1"},
            {"SQL_RESET_PARAMS", [this] { m_statement->SQLFreeStmt(SQL_RESET_PARAMS); }, "07002 DescRecNotSeq -1 -1"},
            {"SQL_RESET_PARAMS and another binding",
             [this]
             {
                 // After the reset alone an execute fails with 07002, as the case before shows;
                 // the bind that follows makes the parameter complete again.
                 m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
                 Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0, &m_integerLength);
             },
             "0 1:1=#42/4/1"},
            // pyodbc around each execute: SQL_RESET_PARAMS, then the same SQLBindParameter. The
            // APD is found as it was; the value is read anew from the buffer.
            {"SQL_RESET_PARAMS and the same SQLBindParameter again",
             [this]
             {
                 // A C type of its own, so that the bind types the value afresh and can be made
                 // again as it was.
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0,
                               &m_integerLength);
                 ASSERT_EQ("0 1:1=#42/4/1", Run());
                 // Two rounds, so that keeping is tried on a run that was itself made after a
                 // reset.
                 for (SQLINTEGER value : {7, -8})
                 {
                     m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
                     BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0,
                                   &m_integerLength);
                     // Written after the bind, so a value captured by the bind would be the old
                     // one: the first round expects #7 where the buffer held 42 when it was bound.
                     m_integer = value;
                     ASSERT_EQ("0 1:1=#" + std::to_string(value) + "/4/1", Run());
                 }
                 m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0,
                               &m_integerLength);
                 // Back to the marker value, or the test would append " output -8" to the text.
                 // The null comes from the indicator, so this 42 is not sent.
                 m_integer = 42;
                 // The same pointers and types as before, yet the input is now null, with empty
                 // bytes. So the indicator is read anew at each execute just as the value is.
                 m_integerLength = SQL_NULL_DATA;
             },
             "0 1:1=/4/1"},
            {"SQL_RESET_PARAMS and the same SQLBindParameter with another buffer",
             [this]
             {
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, m_lengths);
                 ASSERT_EQ("0 1:1=123/12/1", Run());
                 m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
                 // Types, size and length pointer match the earlier bind and the data pointer
                 // alone differs. A run that went on with the old address would send "123".
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_other, 16, m_lengths);
             },
             "0 1:1=abc/12/1"},
            {"SQL_RESET_PARAMS and the same SQLBindParameter with another length",
             [this]
             {
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, m_lengths);
                 ASSERT_EQ("0 1:1=123/12/1", Run());
                 m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
                 // Here the length pointer alone differs. Its value 2 cuts "123" to "12", where
                 // the old SQL_NTS would send the whole text.
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, &m_cut);
             },
             "0 1:1=12/12/1"},
            {"SQL_RESET_PARAMS, a bind offset and the same SQLBindParameter",
             [this]
             {
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, m_lengths);
                 ASSERT_EQ("0 1:1=123/12/1", Run());
                 m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
                 // The offset sits in the APD's header and the bind below touches record 1, so the
                 // offset still applies: the bind names m_rows, and the value comes from 16 bytes
                 // further on, "456".
                 ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &m_offset, 0));
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, m_lengths);
             },
             "0 1:1=456/12/1"},
            {"SQL_RESET_PARAMS and the same SQLBindParameter of another SQL type",
             [this]
             {
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, m_lengths);
                 ASSERT_EQ("0 1:1=123/12/1", Run());
                 m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
                 // The C side is as before and the IPD's type alone differs, so "123" now has to
                 // arrive as an integer.
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, m_rows, 16, m_lengths);
             },
             "0 1:1=#123/4/1"},
            // After a run that sent a bit as an interval of hours, the same types with another
            // direction: such an interval cannot be read into a bit.
            {"the direction alone, to one the types cannot take",
             [this]
             {
                 Bind(1, SQL_PARAM_INPUT, SQL_C_BIT, SQL_INTERVAL_HOUR, 0, &m_bit, 1, &m_integerLength);
                 // Compares the first six characters, the code and the start of the first input.
                 // The value behind them is an interval and has no readable text to compare.
                 ASSERT_EQ("0 1:1=", Run().substr(0, 6));
                 // Types and buffers are the same and the direction alone changes. The run before
                 // had proved the way from bit to interval, and that says nothing about the way
                 // back.
                 Bind(1, SQL_PARAM_OUTPUT, SQL_C_BIT, SQL_INTERVAL_HOUR, 0, &m_bit, 1, &m_integerLength);
             },
             "07006 DataConvNotSupported 0 1"},
            {"an output parameter",
             [this] { Bind(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0, &m_integerLength); },
             "0 output 1001"},
            {"a value at execution", [this] { m_lengths[0] = SQL_DATA_AT_EXEC; }, std::to_string(SQL_NEED_DATA)},
            // After a run whose every value the driver converts itself, text to push at execution.
            {"a text value at execution after an integer",
             [this]
             {
                 Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0, &m_integerLength);
                 ASSERT_EQ("0 1:1=#42/4/1", Run());
                 // BindRows sets the lengths to SQL_NTS, so the next line must come after it.
                 BindRows();
                 // The run ends with SQL_NEED_DATA and no input recorded, since the value is still
                 // to be pushed. The expected text is therefore the bare code.
                 m_lengths[0] = SQL_DATA_AT_EXEC;
             },
             std::to_string(SQL_NEED_DATA)},
            {"SQLBindParameter with another C type",
             [this]
             { BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_VARCHAR, 10, &m_integer, 0, nullptr); },
             "0 1:1=42/12/1"},
            {"SQLBindParameter with another SQL type",
             [this]
             { BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, m_rows, 16, m_lengths); },
             "0 1:1=#123/4/1"},
            // Bound twice alike, the second bind only sets the pointers.
            {"SQLBindParameter again with another buffer",
             [this]
             {
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, m_lengths);
                 ASSERT_EQ("0 1:1=123/12/1", Run());
                 // No reset in between, unlike the case further up, so this covers a bind that
                 // finds its record still in place.
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_other, 16, m_lengths);
             },
             "0 1:1=abc/12/1"},
            {"SQLBindParameter again with another length",
             [this]
             {
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, m_lengths);
                 ASSERT_EQ("0 1:1=123/12/1", Run());
                 BindParameter(*m_statement, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_rows, 16, &m_cut);
             },
             "0 1:1=12/12/1"},
            {"SQLBindParameter with another direction",
             [this]
             { BindParameter(*m_statement, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &m_integer, 0, nullptr); },
             "0 output 1001"},
            {"SQLSetDescRec on the APD",
             [this] {
                 // Sets type, length and pointers in one call, so there is no separate step to
                 // bind the buffer again. The IPD keeps VARCHAR, which is why 42 arrives as text.
                 ASSERT_EQ(SQL_SUCCESS,
                           Apd().SQLSetDescRec(1, SQL_C_SLONG, 0, 4, 0, 0, &m_integer, &m_integerLength, nullptr));
             },
             "0 1:1=42/12/0"},
            {"SQLSetDescRec on the IPD",
             [this]
             { ASSERT_EQ(SQL_SUCCESS, Ipd().SQLSetDescRec(1, SQL_INTEGER, 0, 4, 10, 0, nullptr, nullptr, nullptr)); },
             "0 1:1=#123/4/1"},
            {"a bind type",
             [this]
             {
                 // Row-wise, the second row's length is the third column-wise one.
                 m_lengths[1] = 2;
                 // With a step of 16 bytes the second length is read at m_lengths[2], SQL_NTS, and
                 // gives "456". Reading m_lengths[1], still one element on, would give "45".
                 SetParamsetSize(2);
                 ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE,
                                                               reinterpret_cast<SQLPOINTER>(sizeof(m_rows[0])), 0));
             },
             "0 1:1=123/12/0 2:1=456/12/0"},
            {"SQLCopyDesc into the APD",
             [this]
             {
                 // The copy brings the C type and the pointers of the integer record into the
                 // statement's own APD. The IPD is not touched, so the value is still sent as
                 // VARCHAR.
                 SQLHANDLE const source = ExplicitInteger();
                 ASSERT_EQ(SQL_SUCCESS, Apd().SQLCopyDesc(m_driver->GetAppDescriptor(source)));
             },
             "0 1:1=42/12/0"},
            {"an explicit APD", [this] { UseApd(ExplicitInteger()); }, "0 1:1=42/12/0"},
            {"an explicit APD and back",
             [this]
             {
                 // Taken before the switch, as the pointer is needed to return to the same
                 // descriptor afterwards.
                 AppDescriptor* const own = &Apd();
                 UseApd(ExplicitInteger());
                 ASSERT_EQ("0 1:1=42/12/0", Run());
                 // The statement's own APD still holds the binding of BindRows, so the text "123"
                 // must be back although the last run sent 42.
                 m_statement->SetAPDExplicitDescriptor(own);
             },
             "0 1:1=123/12/0"},
            {"an explicit APD bound again through another statement",
             [this]
             {
                 SQLHANDLE const shared = ExplicitInteger();
                 UseApd(shared);
                 ASSERT_EQ("0 1:1=42/12/0", Run());
                 Statement& other = OtherStatement();
                 other.SetAPDExplicitDescriptor(m_driver->GetAppDescriptor(shared));
                 // This changes the shared APD, but the SQL type goes into the other statement's
                 // IPD. The test's statement gets no call at all, and must still notice that its C
                 // type and buffer are now those of "abc".
                 BindParameter(other, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, m_other, 16, m_lengths);
             },
             "0 1:1=abc/12/0"},
            {"an explicit APD changed through its own handle",
             [this]
             {
                 SQLHANDLE const shared = ExplicitInteger();
                 UseApd(shared);
                 ASSERT_EQ("0 1:1=42/12/0", Run());
                 // Goes through the driver's descriptor and not through the statement, so the
                 // statement is not told. As before, the type comes first and the pointer after
                 // it.
                 ASSERT_EQ(SQL_SUCCESS, m_driver->GetAppDescriptor(shared)->SQLSetDescFieldW(
                                            1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_CHAR), 0));
                 ASSERT_EQ(SQL_SUCCESS,
                           m_driver->GetAppDescriptor(shared)->SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, m_other, 0));
             },
             "0 1:1=abc/12/0"},
            {"SQL_ATTR_PARAMSET_SIZE",
             [this]
             {
                 // A local is enough here: the size is gone when the second run starts, so the
                 // header has to take the value during the call. Offset and processed pointers are
                 // members because they are used later.
                 SQLULEN size = 2;
                 SetHeaderAttribute(Kadro::ODBC::IStatementContext::APD, SQL_DESC_ARRAY_SIZE, &size);
             },
             "0 1:1=123/12/0 2:1=456/12/0"},
            {"SQL_ATTR_PARAMS_PROCESSED_PTR",
             [this]
             { SetHeaderAttribute(Kadro::ODBC::IStatementContext::IPD, SQL_DESC_ROWS_PROCESSED_PTR, &m_processed); },
             "0 1:1=123/12/0 processed 1"},
            {"SQL_ATTR_PARAM_BIND_OFFSET_PTR",
             [this] { SetHeaderAttribute(Kadro::ODBC::IStatementContext::APD, SQL_DESC_BIND_OFFSET_PTR, &m_offset); },
             "0 1:1=456/12/0"},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.change);
            // A statement of its own for each change.
            SQLHANDLE handle = nullptr;
            ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
            // A fresh recording, so that calls, inputs and settings of the last case do not reach
            // this one.
            m_recording = Recording();
            m_recording.numParams = 1;
            // Earlier cases change the integer and its indicator. Rows and lengths need no such
            // reset, as BindRows below writes them anew.
            m_integer = 42;
            m_integerLength = 4;
            PrepareRecorded();
            BindRows();
            // The common starting point: the first run reports the binding as changed, so a 0 in
            // the second run's text means that the data store was told of no change.
            ASSERT_EQ("0 1:1=123/12/1", Run());

            // A failed ASSERT inside the lambda ends the lambda and not this loop, so the
            // comparison below still runs for the case.
            c.apply();
            std::string second = Run();
            // These three checks add to the text just what was written. A case that expects no
            // suffix thus also proves that the buffer was left alone.
            if (99 != m_statuses[0])
            {
                second += " status " + std::to_string(m_statuses[0]);
            }
            if (99 != m_processed)
            {
                second += " processed " + std::to_string(m_processed);
            }
            // For an output parameter no input is recorded; the value written back, 1001 in the
            // expected texts, is the visible effect.
            if (42 != m_integer)
            {
                second += " output " + std::to_string(m_integer);
            }
            EXPECT_EQ(c.second, second);
            // Back to the markers, or the next case would report a status or a count that it never
            // received.
            m_statuses[0] = 99;
            m_processed = 99;
            // Manager and engine belong to this case's statement, and the next round prepares new
            // ones for its own.
            m_manager.reset();
            m_engine.reset();
        }
    }

    // Works on the fixture's statement throughout, with one prepare and one bind, so the
    // differences between the runs come from the failure and the cancel alone.
    TEST_F(ExecutionRestartTest, AFinishedRunIsKeptForTheNextExecuteAndAFailedOrCancelledOneIsNot)
    {
        m_recording.numParams = 1;
        PrepareRecorded();
        BindRows();
        ASSERT_EQ("0 1:1=123/12/1", Run());
        // The address of the source, not its content: equal text alone would not tell a kept
        // source from one built again with the same value.
        void const* const first = m_recording.inputs.at(0).source;
        ASSERT_EQ("0 1:1=123/12/0", Run());
        // Nothing changed: the data store reads the same source again.
        EXPECT_EQ(first, m_recording.inputs.at(0).source);

        // A run that failed is dropped: the next one is whole and fresh.
        m_recording.badDefault = true;
        // The second part of the text is an error raised inside the execute. No input follows it.
        EXPECT_EQ("07S01 NoDefaultHere 2 1", Run());
        m_recording.badDefault = false;
        // The digit stays 0 after the failure: the run is built anew, but the binding itself has
        // not changed since the data store last saw it.
        EXPECT_EQ("0 1:1=123/12/0", Run());

        // A cancel between two executes drops the finished run; the next execute runs whole.
        m_recording.calls.clear();
        m_manager->CancelOperation(false);
        // The list is compared whole, so the cancel must reach the executor once and nothing else
        // may be called with it.
        EXPECT_EQ(std::vector<std::string>({"CancelExecute"}), m_recording.calls);
        EXPECT_FALSE(Executor().HasExecution());
        // Cleared again so that the next list starts with the execute and does not hold the
        // cancel.
        m_recording.calls.clear();
        EXPECT_EQ("0 1:1=123/12/0", Run());
        // A whole run makes these two calls in this order, even with no parameter pushed at
        // execution.
        EXPECT_EQ(std::vector<std::string>({"FinalizePushedParamData", "Execute"}), m_recording.calls);
    }
}
