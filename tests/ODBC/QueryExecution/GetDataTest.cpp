// SQLGetData on the cursor's row: values in parts of 1, 3 and 7 bytes into CHAR and WCHAR (UTF-16
// and UTF-32), reassembled byte for byte; repeated calls, probes, type changes and refusals.

#include "CursorTestSupport.h"

#include "Exceptions/ODBCInternalException.h"
#include "Support/ErrorException.h"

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
                    EXPECT_EQ(SQL_NO_TOTAL, length);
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

TEST_F(GetDataTest, ZeroLengthProbeLeavesTheValueUnread)
{
    ForwardOnlyCursor& cursor = OnRow({{SQL_VARCHAR, Support::ENC_UTF_8}}, {std::string("hello")});
    int64_t length = 0;
    EXPECT_EQ("", Outcome([&] { cursor.GetData(m_ard, 1, SQL_C_CHAR, nullptr, 0, &length); }));
    EXPECT_EQ(SQL_NO_TOTAL, length);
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
}
