// SQLGetData on the cursor's row: values in parts of 1, 3 and 7 bytes into CHAR and WCHAR (UTF-16
// and UTF-32), reassembled byte for byte; repeated calls, probes, type changes and refusals.

#include "CursorTestSupport.h"

#include "Exceptions/ODBCInternalException.h"
#include "Support/ErrorException.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

using namespace Kadro;
using namespace Kadro::ODBC;
using namespace QueryExecutionTest;

namespace
{
    const unsigned char CANARY = 0xAB;

    const std::u32string TEXT = U"Gr\u00fc\u00dfe \u20ac 12 \U0001F600\U0001F680 \u0130z";

    std::string Utf8()
    {
        return std::string(u8"Gr\u00fc\u00dfe \u20ac 12 \U0001F600\U0001F680 \u0130z");
    }

    std::string Utf16le()
    {
        std::string out;
        auto unit = [&out](char32_t in_unit)
        {
            out.push_back(static_cast<char>(in_unit & 0xFF));
            out.push_back(static_cast<char>((in_unit >> 8) & 0xFF));
        };
        for (char32_t c : TEXT)
        {
            if (c > 0xFFFF)
            {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
            {
                unit(c);
            }
        }
        return out;
    }

    std::string Utf32le()
    {
        std::string out;
        for (char32_t c : TEXT)
        {
            for (int i = 0; i < 4; ++i)
            {
                out.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
            }
        }
        return out;
    }

    /// What a call threw: "" for nothing, "NoData" for SQL_NO_DATA, else the SQLSTATE and key.
    std::string Outcome(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
            return "";
        }
        catch (NoDataException const&)
        {
            return "NoData";
        }
        catch (Support::ErrorException const& e)
        {
            return std::string(e.GetSQLState().c_str()) + " " + OdbcTest::Utf8(e.GetMessageKeyOrText());
        }
    }
}

class GetDataTest : public CursorFixture
{
protected:
    /// A cursor over one row, standing on it.
    ForwardOnlyCursor& OnRow(std::vector<MemoryColumn> const& in_columns, MemoryRow const& in_row)
    {
        // The cursor closes its result when it goes: it goes first.
        m_cursor.reset();
        m_result = std::make_unique<MemoryResultSet>(in_columns, std::vector<MemoryRow>{in_row, in_row});
        m_cursor = MakeCursor(*m_result);
        EXPECT_EQ(SQL_SUCCESS, m_cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        m_diagnostics.Clear();
        return *m_cursor;
    }

    std::unique_ptr<MemoryResultSet> m_result;
    std::unique_ptr<ForwardOnlyCursor> m_cursor; // declared after the result: destroyed before it
    RowBindings m_ard;
};

TEST_F(GetDataTest, PartsReassembleByteForByte)
{
    struct Case
    {
        char const* name;
        MemoryColumn column;
        int16_t cType;
        Support::EncodingType wide;
        int64_t unit;
        std::string expected;
    } cases[] = {
        {"UTF-8 into CHAR", {SQL_VARCHAR, Support::ENC_UTF_8}, SQL_C_CHAR, Support::ENC_UTF_16LE, 1, Utf8()},
        {"UTF-16 into WCHAR", {SQL_WVARCHAR, Support::ENC_UTF_16LE}, SQL_C_WCHAR, Support::ENC_UTF_16LE, 2, Utf16le()},
        {"UTF-32 into WCHAR", {SQL_WVARCHAR, Support::ENC_UTF_32LE}, SQL_C_WCHAR, Support::ENC_UTF_32LE, 4, Utf32le()},
    };
    for (Case const& c : cases)
    {
        for (int64_t part : {1, 3, 7})
        {
            SCOPED_TRACE(std::string(c.name) + ", parts of " + std::to_string(part));
            m_encodings.wideEncoding = c.wide;
            ForwardOnlyCursor& cursor = OnRow({{SQL_INTEGER}, c.column}, {std::string("5"), Utf8()});
            const int64_t bufferLength = part + c.unit;
            const int64_t room = (bufferLength / c.unit) * c.unit - c.unit;
            if (room <= 0)
            {
                continue;
            }
            std::string reassembled;
            int calls = 0;
            for (;;)
            {
                std::vector<unsigned char> buffer(static_cast<size_t>(bufferLength + 8), CANARY);
                int64_t length = 12345;
                m_diagnostics.Clear();
                const std::string outcome =
                    Outcome([&] { cursor.GetData(m_ard, 2, c.cType, buffer.data(), bufferLength, &length); });
                if ("NoData" == outcome)
                {
                    break;
                }
                ASSERT_EQ("", outcome);
                ASSERT_LT(++calls, 1000);
                const int64_t remaining = static_cast<int64_t>(c.expected.size() - reassembled.size());
                const int64_t expected = std::min(room, remaining);
                reassembled.append(reinterpret_cast<char const*>(buffer.data()), static_cast<size_t>(expected));
                for (int64_t i = 0; i < c.unit; ++i)
                {
                    EXPECT_EQ(0, buffer[static_cast<size_t>(expected + i)]);
                }
                for (size_t i = static_cast<size_t>(bufferLength); i < buffer.size(); ++i)
                {
                    EXPECT_EQ(CANARY, buffer[i]) << "past the buffer";
                }
                std::vector<PostedRecord> records = Records();
                if (remaining > room)
                {
                    // The whole length left, as bound columns report it.
                    EXPECT_EQ(remaining, length);
                    ASSERT_EQ(1u, records.size());
                    EXPECT_EQ("01004", records[0].sqlState);
                    EXPECT_EQ(1, records[0].row);
                    EXPECT_EQ(2, records[0].column);
                }
                else
                {
                    EXPECT_EQ(expected, length);
                    EXPECT_TRUE(records.empty());
                }
            }
            EXPECT_EQ(c.expected, reassembled);
            // Once more: still no data.
            char buffer[16];
            EXPECT_EQ("NoData", Outcome([&] { cursor.GetData(m_ard, 2, c.cType, buffer, 16, nullptr); }));
        }
    }
}

TEST_F(GetDataTest, FixedWidthValueOnceThenNoData)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_INTEGER}}, {std::string("-42")});
    int32_t value = 0;
    int64_t indicator = 0;
    // A zero-length buffer first is a probe, not recorded: the value can be read after it.
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_SLONG, &value, 0, &indicator); }));
    value = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_SLONG, &value, 4, &indicator); }));
    EXPECT_EQ(-42, value);
    EXPECT_EQ("NoData", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_SLONG, &value, 4, &indicator); }));
}

// A column's value converter is kept from row to row and built again when the type asked for
// changes, for a result of one column as for wider ones.
TEST_F(GetDataTest, EachRowConvertsToTheTypeAskedForThen)
{
    for (size_t width : {1u, 3u})
    {
        SCOPED_TRACE(std::to_string(width) + " columns");
        std::vector<MemoryRow> rows;
        for (char const* value : {"7", "-8", "9", "10"})
        {
            rows.push_back(MemoryRow(width, std::string(value)));
        }
        MemoryResultSet result(std::vector<MemoryColumn>(width, MemoryColumn{SQL_INTEGER}), rows);
        auto cursor = MakeCursor(result);
        struct Read
        {
            int16_t cType;
            std::string expected;
        } const reads[] = {{SQL_C_SLONG, "7"}, {SQL_C_CHAR, "-8"}, {SQL_C_CHAR, "9"}, {SQL_C_SBIGINT, "10"}};
        for (Read const& read : reads)
        {
            ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
            for (uint16_t column = 1; column <= width; ++column)
            {
                unsigned char buffer[16] = {};
                int64_t length = 0;
                EXPECT_EQ("", Outcome([&] { cursor->GetData(m_ard, column, read.cType, buffer, 16, &length); }));
                std::string got;
                if (SQL_C_SLONG == read.cType)
                {
                    int32_t value = 0;
                    std::memcpy(&value, buffer, sizeof(value));
                    got = std::to_string(value);
                }
                else if (SQL_C_SBIGINT == read.cType)
                {
                    int64_t value = 0;
                    std::memcpy(&value, buffer, sizeof(value));
                    got = std::to_string(value);
                }
                else
                {
                    got = reinterpret_cast<char const*>(buffer);
                }
                EXPECT_EQ(read.expected, got) << "column " << column;
            }
        }
        EXPECT_EQ(SQL_NO_DATA, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
    }
}

// The converter kept for a column from row to row must not keep the room of an earlier buffer:
// a number into a smaller text or binary buffer on a later row is refused, never written past it.
TEST_F(GetDataTest, EachRowFitsTheBufferGivenThen)
{
    struct Read
    {
        char const* value;
        int64_t bufferLength;
        /// The bytes written (text up to its terminator), or "" when refused.
        std::string expected;
        /// The SQLSTATE of a refusal, or "".
        std::string refused;
    };
    struct Case
    {
        int16_t cType;
        std::vector<Read> reads;
    } const cases[] = {
        {SQL_C_CHAR,
         {{"7", 16, "7", ""}, {"-12345", 3, "", "22003"}, {"-12345", 7, "-12345", ""}, {"42", 16, "42", ""}}},
        {SQL_C_BINARY,
         {{"7", 16, std::string("\x07\0\0\0", 4), ""},
          {"9", 2, "", "22003"},
          {"258", 4, std::string("\x02\x01\0\0", 4), ""}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE("C type " + std::to_string(c.cType));
        std::vector<MemoryRow> rows;
        for (Read const& read : c.reads)
        {
            rows.push_back(MemoryRow{std::string(read.value)});
        }
        MemoryResultSet result({{SQL_INTEGER}}, rows);
        auto cursor = MakeCursor(result);
        for (Read const& read : c.reads)
        {
            SCOPED_TRACE(std::string(read.value) + " into " + std::to_string(read.bufferLength) + " bytes");
            ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
            std::vector<unsigned char> buffer(static_cast<size_t>(read.bufferLength) + 8, CANARY);
            int64_t length = 0;
            const std::string outcome =
                Outcome([&] { cursor->GetData(m_ard, 1, c.cType, buffer.data(), read.bufferLength, &length); });
            for (size_t i = static_cast<size_t>(read.bufferLength); i < buffer.size(); ++i)
            {
                ASSERT_EQ(CANARY, buffer[i]) << "past the buffer at " << i;
            }
            EXPECT_EQ(read.refused, outcome.substr(0, read.refused.size()));
            if (!read.refused.empty())
            {
                continue;
            }
            EXPECT_EQ("", outcome);
            if (SQL_C_CHAR == c.cType)
            {
                EXPECT_EQ(read.expected, reinterpret_cast<char const*>(buffer.data()));
            }
            else
            {
                ASSERT_EQ(static_cast<int64_t>(read.expected.size()), length);
                EXPECT_EQ(read.expected,
                          std::string(reinterpret_cast<char const*>(buffer.data()), read.expected.size()));
            }
        }
    }
}

TEST_F(GetDataTest, ZeroLengthProbeLeavesTheValueUnread)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_VARCHAR, Support::ENC_UTF_8}}, {std::string("hello")});
    int64_t length = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_CHAR, nullptr, 0, &length); }));
    EXPECT_EQ(5, length);
    ASSERT_EQ(1u, Records().size());
    EXPECT_EQ("01004", Records()[0].sqlState);
    char buffer[16];
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_CHAR, buffer, 16, &length); }));
    EXPECT_EQ(5, length);
    EXPECT_STREQ("hello", buffer);
}

TEST_F(GetDataTest, TypeChangeInsideAValue)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_VARCHAR, Support::ENC_UTF_8}}, {std::string("abcdefghij")});
    char buffer[4];
    int64_t length = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_CHAR, buffer, 4, &length); }));
    EXPECT_EQ("HY000 ChangeTypesInMultipartSQLGetDataNotSupported",
              Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_WCHAR, buffer, 4, &length); }));
    // SQL_C_DEFAULT of a character column is SQL_C_CHAR: no change.
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_DEFAULT, buffer, 4, &length); }));
    EXPECT_STREQ("def", buffer);
}

TEST_F(GetDataTest, OtherColumnRestartsAValue)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_VARCHAR, Support::ENC_UTF_8}},
                                      {std::string("one"), std::string("two")});
    char buffer[16];
    int64_t length = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 2, SQL_C_CHAR, buffer, 16, &length); }));
    EXPECT_STREQ("two", buffer);
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_CHAR, buffer, 16, &length); }));
    EXPECT_STREQ("one", buffer);
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 2, SQL_C_CHAR, buffer, 16, &length); }));
    EXPECT_STREQ("two", buffer);
    EXPECT_EQ(3, length);
}

TEST_F(GetDataTest, NullValue)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_INTEGER}}, {std::nullopt, std::nullopt});
    char buffer[8];
    int64_t indicator = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_CHAR, buffer, 8, &indicator); }));
    EXPECT_EQ(SQL_NULL_DATA, indicator);
    EXPECT_EQ("22002 NullIndPtrNotSupplied",
              Outcome([&] { cursor.GetData(m_ard, 2, SQL_C_SLONG, buffer, 8, nullptr); }));
}

TEST_F(GetDataTest, Refusals)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_VARCHAR, Support::ENC_UTF_8}}, {std::string("x")});
    char buffer[8];
    EXPECT_EQ("07009 InvalidColNumInResultSet",
              Outcome([&] { cursor.GetData(m_ard, 2, SQL_C_CHAR, buffer, 8, nullptr); }));
    EXPECT_EQ("07009 BookmarkColumnNotSupported",
              Outcome([&] { cursor.GetData(m_ard, 0, SQL_C_CHAR, buffer, 8, nullptr); }));
    EXPECT_EQ("07009 InvalidDescIndex", Outcome([&] { cursor.GetData(m_ard, 1, SQL_ARD_TYPE, buffer, 8, nullptr); }));

    // A rowset of two rows, then a rowset of three that held one.
    std::vector<MemoryRow> rows(3, MemoryRow{std::string("x")});
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, rows);
    auto wide = MakeCursor(result);
    wide->FetchRowset(SQL_FETCH_NEXT, 0, 2, m_ard, nullptr, nullptr);
    EXPECT_EQ("HY109 InvalidCursorPos", Outcome([&] { wide->GetData(m_ard, 1, SQL_C_CHAR, buffer, 8, nullptr); }));
    wide->FetchRowset(SQL_FETCH_NEXT, 0, 3, m_ard, nullptr, nullptr);
    EXPECT_EQ("07009 InvalidColNumInResultSet",
              Outcome([&] { wide->GetData(m_ard, 1, SQL_C_CHAR, buffer, 8, nullptr); }));
}

TEST_F(GetDataTest, BinaryColumnAsCharIsIllegalOnlyWhenTheMatrixSaysSo)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_VARBINARY}}, {std::string("\x01\x02", 2)});
    int32_t value = 0;
    EXPECT_EQ("07006 DataConvNotSupported",
              Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_SLONG, &value, 4, nullptr); }));
    unsigned char bytes[8] = {0};
    int64_t length = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_BINARY, bytes, 8, &length); }));

    // A type found convertible on an earlier row says nothing of another one.
    ASSERT_EQ(SQL_SUCCESS, cursor.FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
    for (int64_t bufferLength : {0, 4})
    {
        EXPECT_EQ("07006 DataConvNotSupported",
                  Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_SLONG, &value, bufferLength, nullptr); }));
    }
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_BINARY, bytes, 8, &length); }));
    EXPECT_EQ(2, length);
}

namespace
{
    std::string Hex(std::string const& in_bytes, int in_unit)
    {
        static const char DIGITS[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char b : in_bytes)
        {
            for (unsigned char digit : {DIGITS[b >> 4], DIGITS[b & 0x0F]})
            {
                out.push_back(static_cast<char>(digit));
                out.append(static_cast<size_t>(in_unit - 1), '\0');
            }
        }
        return out;
    }

    /// Whether in_part, in the target's encoding, ends where a part may: after a whole character
    /// of 8-bit text, after a whole code unit of wide text (a surrogate pair may be split).
    bool EndsWhereAPartMay(std::string const& in_part, int16_t in_cType, int64_t in_unit)
    {
        if (in_part.empty() || (SQL_C_BINARY == in_cType))
        {
            return true;
        }
        if (1 < in_unit)
        {
            return 0 == in_part.size() % static_cast<size_t>(in_unit);
        }
        // UTF-8: the last lead byte announces no more bytes than follow it.
        size_t lead = in_part.size() - 1;
        while ((lead > 0) && (0x80 == (static_cast<unsigned char>(in_part[lead]) & 0xC0)))
        {
            --lead;
        }
        const unsigned char first = static_cast<unsigned char>(in_part[lead]);
        const size_t need = (first < 0x80) ? 1 : (first < 0xE0) ? 2 : (first < 0xF0) ? 3 : 4;
        return in_part.size() - lead == need;
    }
}

// Values that are transcoded or shown as hexadecimal, read in parts of 1, 3 and 7 bytes: the parts
// reassemble the whole value, nothing is written past the buffer. A part of 8-bit text never ends
// inside a character: one too small for the next character holds the terminator only and reports
// truncation, and the application then offers a larger buffer and nothing is lost. A part of wide
// text fills its buffer in code units, as ODBC measures it.
TEST_F(GetDataTest, TranscodedAndHexPartsReassemble)
{
    const std::string binary("\x00\x01\x7F\x80\xFF\xAB\x10 xyz\xC3", 11);
    // The in-memory result stores each value (given in UTF-8) in its column's encoding.
    struct Case
    {
        char const* name;
        MemoryColumn column;
        std::string value;
        int16_t cType;
        Support::EncodingType wide;
        int64_t unit;
        std::string expected;
    } cases[] = {
        {"UTF-8 into WCHAR UTF-16",
         {SQL_VARCHAR, Support::ENC_UTF_8},
         Utf8(),
         SQL_C_WCHAR,
         Support::ENC_UTF_16LE,
         2,
         Utf16le()},
        {"UTF-8 into WCHAR UTF-32",
         {SQL_VARCHAR, Support::ENC_UTF_8},
         Utf8(),
         SQL_C_WCHAR,
         Support::ENC_UTF_32LE,
         4,
         Utf32le()},
        {"UTF-16 into CHAR UTF-8",
         {SQL_WVARCHAR, Support::ENC_UTF_16LE},
         Utf8(),
         SQL_C_CHAR,
         Support::ENC_UTF_16LE,
         1,
         Utf8()},
        {"binary into CHAR", {SQL_VARBINARY}, binary, SQL_C_CHAR, Support::ENC_UTF_16LE, 1, Hex(binary, 1)},
        {"binary into WCHAR UTF-16", {SQL_VARBINARY}, binary, SQL_C_WCHAR, Support::ENC_UTF_16LE, 2, Hex(binary, 2)},
        {"binary into WCHAR UTF-32", {SQL_VARBINARY}, binary, SQL_C_WCHAR, Support::ENC_UTF_32LE, 4, Hex(binary, 4)},
        {"binary into BINARY", {SQL_VARBINARY}, binary, SQL_C_BINARY, Support::ENC_UTF_16LE, 0, binary},
        {"text into BINARY", {SQL_VARCHAR, Support::ENC_UTF_8}, Utf8(), SQL_C_BINARY, Support::ENC_UTF_16LE, 0, Utf8()},
    };
    for (Case const& c : cases)
    {
        for (int64_t part : {1, 3, 7})
        {
            SCOPED_TRACE(std::string(c.name) + ", parts of " + std::to_string(part));
            m_encodings.wideEncoding = c.wide;
            ForwardOnlyCursor& cursor = OnRow({{SQL_INTEGER}, c.column}, {std::string("5"), c.value});
            const int64_t terminator = c.unit;
            std::string reassembled;
            int calls = 0;
            bool stalled = false;
            for (;;)
            {
                const int64_t room = stalled ? 8 : part;
                const int64_t bufferLength = room + terminator;
                std::vector<unsigned char> buffer(static_cast<size_t>(bufferLength + 8), CANARY);
                int64_t length = 12345;
                m_diagnostics.Clear();
                const std::string outcome =
                    Outcome([&] { cursor.GetData(m_ard, 2, c.cType, buffer.data(), bufferLength, &length); });
                if ("NoData" == outcome)
                {
                    break;
                }
                ASSERT_LT(++calls, 1000);
                if ("HY090 CharacterExceedsBuffer" == outcome)
                {
                    // Room for data but not for the next character: refused with nothing written
                    // or consumed, and the value goes on with more room. (A buffer with room for
                    // the terminator alone answers an empty part instead.)
                    ASSERT_FALSE(stalled) << "refused with 8 bytes of room";
                    for (size_t i = 0; i < buffer.size(); ++i)
                    {
                        ASSERT_EQ(CANARY, buffer[i]) << "written by a refused part";
                    }
                    stalled = true;
                    continue;
                }
                ASSERT_EQ("", outcome);
                for (size_t i = static_cast<size_t>(bufferLength); i < buffer.size(); ++i)
                {
                    ASSERT_EQ(CANARY, buffer[i]) << "past the buffer";
                }
                const bool truncated = !Records().empty();
                int64_t written = room;
                if (0 != terminator)
                {
                    // The terminator ends the part: text and hex hold no zero code unit.
                    written = 0;
                    while (written + terminator <= bufferLength)
                    {
                        bool zero = true;
                        for (int64_t i = 0; i < terminator; ++i)
                        {
                            zero = zero && (0 == buffer[static_cast<size_t>(written + i)]);
                        }
                        if (zero)
                        {
                            break;
                        }
                        written += terminator;
                    }
                    ASSERT_LE(written, room);
                }
                else if (!truncated)
                {
                    written = length;
                }
                const std::string piece(reinterpret_cast<char const*>(buffer.data()), static_cast<size_t>(written));
                EXPECT_TRUE(EndsWhereAPartMay(piece, c.cType, c.unit));
                if (truncated && (SQL_C_WCHAR == c.cType) && (SQL_VARBINARY != c.column.sqlType))
                {
                    EXPECT_EQ((bufferLength / c.unit - 1) * c.unit, written) << "a wide part fills its buffer";
                }
                reassembled += piece;
                if (truncated)
                {
                    // Binary data knows the whole length left from this part on; a transcoded
                    // value would have to be converted to the end to count it.
                    const bool transcoded = (SQL_C_BINARY != c.cType) && (SQL_VARBINARY != c.column.sqlType);
                    EXPECT_EQ(transcoded
                                  ? int64_t(SQL_NO_TOTAL)
                                  : static_cast<int64_t>(c.expected.size() - (reassembled.size() - piece.size())),
                              length);
                    ASSERT_EQ(1u, Records().size());
                    EXPECT_EQ("01004", Records()[0].sqlState);
                    EXPECT_EQ(2, Records()[0].column);
                    ASSERT_FALSE(stalled && (0 == written)) << "no progress with 8 bytes of room";
                    stalled = (0 == written);
                }
                else
                {
                    EXPECT_EQ(written, length);
                    stalled = false;
                }
            }
            EXPECT_EQ(c.expected, reassembled);
        }
    }
}

// The whole-value rules on transcoded and hexadecimal data read in one call: BufferLength 0 and
// null data pointers write nothing, NULL needs an indicator, an empty value completes at once.
TEST_F(GetDataTest, TranscodedValueEdges)
{
    m_encodings.wideEncoding = Support::ENC_UTF_16LE;
    ForwardOnlyCursor& cursor =
        OnRow({{SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_VARBINARY}, {SQL_VARBINARY}},
              {std::string(u8"\u00e9t\u00e9"), std::nullopt, std::string("\x12\x34", 2), std::string()});
    int64_t length = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_WCHAR, nullptr, 0, &length); }));
    EXPECT_EQ(SQL_NO_TOTAL, length);
    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_WCHAR, wide, sizeof(wide), &length); }));
    EXPECT_EQ(6, length);
    EXPECT_EQ(std::u16string(u"\u00e9t\u00e9"), std::u16string(wide));

    EXPECT_EQ("22002 NullIndPtrNotSupplied",
              Outcome([&] { cursor.GetData(m_ard, 2, SQL_C_WCHAR, wide, sizeof(wide), nullptr); }));
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 2, SQL_C_WCHAR, wide, sizeof(wide), &length); }));
    EXPECT_EQ(SQL_NULL_DATA, length);

    // Four hexadecimal digits and a terminator need 5 bytes: 9 would hold the value twice.
    m_diagnostics.Clear();
    char text[9];
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 3, SQL_C_CHAR, text, 9, &length); }));
    EXPECT_EQ(4, length);
    EXPECT_STREQ("1234", text);
    EXPECT_EQ('#', text[5]);
    EXPECT_TRUE(Records().empty());

    m_diagnostics.Clear();
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 4, SQL_C_CHAR, text, 1, &length); }));
    EXPECT_EQ(0, length);
    EXPECT_EQ(0, text[0]);
    EXPECT_EQ('#', text[1]);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ("NoData", Outcome([&] { cursor.GetData(m_ard, 4, SQL_C_CHAR, text, 1, &length); }));
}

// Bound columns take a transcoded or hexadecimal value in one call: the part that fits, whole
// characters only, and the full length of the value with 01004.
TEST_F(GetDataTest, BoundTranscodedColumnsReportTheFullLength)
{
    m_encodings.wideEncoding = Support::ENC_UTF_16LE;
    const std::string binary("\xDE\xAD\xBE\xEF\x01", 5);
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_VARBINARY}},
                           {{Utf8(), binary}, {std::string("ab"), std::string("\x0F", 1)}});
    auto cursor = MakeCursor(result);

    std::vector<unsigned char> wide(11 + 8, CANARY);
    std::vector<unsigned char> text(8 + 8, CANARY);
    int64_t wideLength = 0;
    int64_t textLength = 0;
    int64_t textIndicator = 0;
    RowBindings bindings;
    bindings.identity = 3;
    ColumnBinding first;
    first.cType = SQL_C_WCHAR;
    first.bufferLength = 11;
    first.data = wide.data();
    first.octetLength = &wideLength;
    first.indicator = &wideLength;
    first.changeCounter = 1;
    ColumnBinding second;
    second.cType = SQL_C_CHAR;
    second.bufferLength = 8;
    second.data = text.data();
    second.octetLength = &textLength;
    second.indicator = &textIndicator;
    second.changeCounter = 1;
    bindings.columns = {first, second};

    uint16_t status = 99;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, bindings, &status, nullptr));
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, status);
    // 11 bytes hold 4 UTF-16 units and a terminator.
    EXPECT_EQ(Utf16le().substr(0, 8), std::string(reinterpret_cast<char const*>(wide.data()), 8));
    EXPECT_EQ(0, wide[8]);
    EXPECT_EQ(0, wide[9]);
    for (size_t i = 10; i < wide.size(); ++i)
    {
        EXPECT_EQ(CANARY, wide[i]) << "byte " << i;
    }
    EXPECT_EQ(static_cast<int64_t>(Utf16le().size()), wideLength);
    // 8 bytes hold three bytes as six digits and a terminator.
    EXPECT_STREQ("DEADBE", reinterpret_cast<char const*>(text.data()));
    EXPECT_EQ(CANARY, text[7]);
    EXPECT_EQ(10, textLength);
    EXPECT_EQ(0, textIndicator);
    std::vector<PostedRecord> records = Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("01004", records[0].sqlState);
    EXPECT_EQ("01004", records[1].sqlState);

    m_diagnostics.Clear();
    EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, bindings, &status, nullptr));
    EXPECT_EQ(std::u16string(u"ab"), std::u16string(reinterpret_cast<char16_t const*>(wide.data())));
    EXPECT_EQ(4, wideLength);
    EXPECT_STREQ("0F", reinterpret_cast<char const*>(text.data()));
    EXPECT_EQ(2, textLength);
}

// What SQLGetData keeps of a column for the statement's next cursor serves only a column of the
// same SQL type there: a conversion found legal for one type is checked again for another.
TEST_F(GetDataTest, WhatACursorHandsOverServesTheNextOnlyForTheSameSqlType)
{
    struct Case
    {
        char const* name;
        MemoryColumn first;
        std::string firstValue;
        MemoryColumn second;
        std::string secondValue;
        int16_t cType;
        std::string expected; // the value read on the second cursor, or its refusal
    } const cases[] = {
        {"integer, then integer", {SQL_INTEGER}, "12", {SQL_INTEGER}, "-34", SQL_C_SLONG, "-34"},
        {"text, then integer", {SQL_VARCHAR, Support::ENC_UTF_8}, "12", {SQL_INTEGER}, "56", SQL_C_SLONG, "56"},
        {"text, then binary",
         {SQL_VARCHAR, Support::ENC_UTF_8},
         "12",
         {SQL_VARBINARY},
         "\x01",
         SQL_C_SLONG,
         "07006 DataConvNotSupported"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeptGetData kept;
        {
            MemoryResultSet result({c.first}, {MemoryRow{c.firstValue}});
            auto cursor = MakeCursor(result);
            ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
            int32_t value = 0;
            int64_t indicator = 0;
            ASSERT_EQ("", Outcome([&] { cursor->GetData(m_ard, 1, c.cType, &value, 0, &indicator); }));
            EXPECT_EQ(12, value);
            cursor->HandOverGetData(kept);
        }
        MemoryResultSet result({c.second}, {MemoryRow{c.secondValue}});
        auto cursor = MakeCursor(result);
        cursor->TakeOverGetData(kept);
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        int32_t value = 0;
        int64_t indicator = 0;
        const std::string outcome = Outcome([&] { cursor->GetData(m_ard, 1, c.cType, &value, 0, &indicator); });
        EXPECT_EQ(c.expected, outcome.empty() ? std::to_string(value) : outcome);
    }
}

// A closed cursor opened again over the next execution's result reads that result as a new cursor
// would: the row limit and location start again, SQLGetData's C value serves only a column of the
// same SQL type, and a result of another width is refused so a new cursor is built for it.
TEST_F(GetDataTest, AClosedCursorReopensOverTheNextResultAsANewCursorWould)
{
    struct Case
    {
        char const* name;
        MemoryColumn first;
        std::string firstValue;
        std::vector<MemoryColumn> second;
        std::string secondValue;
        std::string expected; // SQLGetData's SQL_C_SLONG value on the reopened cursor, or its refusal
    } const cases[] = {
        {"integer, then integer", {SQL_INTEGER}, "12", {{SQL_INTEGER}}, "-34", "-34"},
        {"text, then integer", {SQL_VARCHAR, Support::ENC_UTF_8}, "12", {{SQL_INTEGER}}, "56", "56"},
        {"text, then binary",
         {SQL_VARCHAR, Support::ENC_UTF_8},
         "12",
         {{SQL_VARBINARY}},
         "\x01",
         "07006 DataConvNotSupported"},
        {"one column, then two", {SQL_INTEGER}, "12", {{SQL_INTEGER}, {SQL_INTEGER}}, "7", "not reopened"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryResultSet first({c.first}, {MemoryRow{c.firstValue}, MemoryRow{c.firstValue}});
        auto cursor = MakeCursor(first, 1);
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        int32_t value = 0;
        int64_t indicator = 0;
        ASSERT_EQ("", Outcome([&] { cursor->GetData(m_ard, 1, SQL_C_SLONG, &value, 0, &indicator); }));
        EXPECT_EQ(12, value);
        // The row limit of 1 ends this result after its first row.
        EXPECT_EQ(SQL_NO_DATA, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));

        cursor->Close();
        EXPECT_FALSE(cursor->IsOpen());
        EXPECT_TRUE(first.closed);

        std::vector<MemoryRow> rows;
        for (int r = 0; r < 3; ++r)
        {
            rows.push_back(MemoryRow(c.second.size(), c.secondValue));
        }
        MemoryResultSet second(c.second, rows);
        if (!cursor->Reopen(&second, Services(), 2, true))
        {
            EXPECT_EQ(c.expected, "not reopened");
            EXPECT_FALSE(cursor->IsOpen());
            continue;
        }
        ASSERT_TRUE(cursor->IsOpen());
        EXPECT_EQ(ForwardOnlyCursor::BEFORE_RESULT_SET, cursor->GetLocation());
        // Before the first fetch, as on a new cursor.
        EXPECT_EQ("07009 InvalidColNumInResultSet",
                  Outcome([&] { cursor->GetData(m_ard, 1, SQL_C_SLONG, &value, 0, &indicator); }));
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        value = 0;
        const std::string outcome = Outcome([&] { cursor->GetData(m_ard, 1, SQL_C_SLONG, &value, 0, &indicator); });
        EXPECT_EQ(c.expected, outcome.empty() ? std::to_string(value) : outcome);
        // The new row limit of 2 holds, not the first one.
        EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        EXPECT_EQ(SQL_NO_DATA, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        cursor.reset();
        EXPECT_TRUE(second.closed);
        m_diagnostics.Clear();
    }
}

// A reopened cursor's SQLGetData converter serves the next execution only as far as nothing it was
// made for changed: each of the column's type, the C type, the room of a text buffer, the ARD
// record read for SQL_ARD_TYPE and the result object changed between two executions is seen by
// the second.
TEST_F(GetDataTest, AReopenedCursorReadsWhatChangedSinceTheLastExecution)
{
    struct Read
    {
        int16_t targetType;
        int64_t bufferLength;
        /// The ARD's record of the column, read for SQL_ARD_TYPE.
        int16_t ardCType;
        uint64_t ardCounter;
        uint64_t ardIdentity;
    };
    const Read slong{SQL_C_SLONG, 16, 0, 0, 0};
    const Read text{SQL_C_CHAR, 16, 0, 0, 0};
    enum Second
    {
        SAME_RESULT,  // the first result object serves again, its columns kept
        SHARED_SET,   // another result object over the very same columns
        OTHER_COLUMNS // another result object with columns of its own
    };
    struct Case
    {
        char const* name;
        Second second;
        MemoryColumn column; // the other columns' one
        Read firstRead;
        Read secondRead;
        std::string secondValue;
        std::string expected; // the second read as text, or the SQLSTATE of its refusal
    } const cases[] = {
        {"same result, same read", SAME_RESULT, {SQL_INTEGER}, slong, slong, "-34", "-34"},
        {"same result, text now", SAME_RESULT, {SQL_INTEGER}, slong, text, "-34", "-34"},
        {"same result, less room", SAME_RESULT, {SQL_INTEGER}, text, {SQL_C_CHAR, 3, 0, 0, 0}, "-345", "22003"},
        {"same result, the record's type changes",
         SAME_RESULT,
         {SQL_INTEGER},
         {SQL_ARD_TYPE, 16, SQL_C_SLONG, 1, 5},
         {SQL_ARD_TYPE, 16, SQL_C_CHAR, 2, 5},
         "-34",
         "-34"},
        {"same result, another descriptor",
         SAME_RESULT,
         {SQL_INTEGER},
         {SQL_ARD_TYPE, 16, SQL_C_SLONG, 1, 5},
         {SQL_ARD_TYPE, 16, SQL_C_CHAR, 1, 6},
         "-34",
         "-34"},
        {"shared columns, another result", SHARED_SET, {SQL_INTEGER}, slong, slong, "-34", "-34"},
        {"other columns of the same type", OTHER_COLUMNS, {SQL_INTEGER}, slong, slong, "-34", "-34"},
        {"other columns of another type", OTHER_COLUMNS, {SQL_BIGINT}, text, text, "5000000000", "5000000000"},
    };
    auto read = [](ForwardOnlyCursor& io_cursor, Read const& in_read) -> std::string
    {
        RowBindings ard;
        ard.identity = in_read.ardIdentity;
        ard.columns.resize(1);
        ard.columns[0].cType = in_read.ardCType;
        ard.columns[0].changeCounter = in_read.ardCounter;
        unsigned char buffer[24];
        std::memset(buffer, CANARY, sizeof(buffer));
        int64_t length = 0;
        const std::string outcome =
            Outcome([&] { io_cursor.GetData(ard, 1, in_read.targetType, buffer, in_read.bufferLength, &length); });
        for (size_t i = static_cast<size_t>(in_read.bufferLength); i < sizeof(buffer); ++i)
        {
            EXPECT_EQ(CANARY, buffer[i]) << "past the buffer at " << i;
        }
        if (!outcome.empty())
        {
            return outcome.substr(0, 5);
        }
        const int16_t cType = (SQL_ARD_TYPE == in_read.targetType) ? in_read.ardCType : in_read.targetType;
        if (SQL_C_SLONG == cType)
        {
            int32_t value = 0;
            std::memcpy(&value, buffer, sizeof(value));
            return std::to_string(value);
        }
        return std::string(reinterpret_cast<char const*>(buffer));
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryResultSet first({{SQL_INTEGER}}, {MemoryRow{std::string("12")}});
        first.columnsIdentity = 7;
        auto cursor = MakeCursor(first);
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        EXPECT_EQ("12", read(*cursor, c.firstRead));
        cursor->Close();

        std::unique_ptr<MemoryResultSet> other;
        MemoryResultSet* second = &first;
        if (SAME_RESULT == c.second)
        {
            first.Serve({MemoryRow{c.secondValue}});
        }
        else if (SHARED_SET == c.second)
        {
            other = std::make_unique<MemoryResultSet>(first, std::vector<MemoryRow>{MemoryRow{c.secondValue}});
            second = other.get();
        }
        else
        {
            other = std::make_unique<MemoryResultSet>(std::vector<MemoryColumn>{c.column},
                                                      std::vector<MemoryRow>{MemoryRow{c.secondValue}});
            other->columnsIdentity = 8;
            second = other.get();
        }
        ASSERT_TRUE(cursor->Reopen(second, Services(), 0, true));
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, m_ard, nullptr, nullptr));
        EXPECT_EQ(c.expected, read(*cursor, c.secondRead));
        cursor.reset();
        EXPECT_TRUE(second->closed);
        m_diagnostics.Clear();
    }
}
