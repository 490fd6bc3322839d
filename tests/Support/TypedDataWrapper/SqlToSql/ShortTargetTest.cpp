// Targets that keep less room than a value needs (a kind of value that neither grows nor throws):
// nothing is written past the room, integer digits and exponents are never cut, and what is cut
// is reported.

#include "SqlToSqlTestSupport.h"

#include <vector>

using namespace SqlToSqlTest;

namespace
{
    /// A character or binary value whose buffer holds at most its capacity; longer lengths are cut.
    class CappedSqlData : public SqlData
    {
    public:
        // The buffer gets its full size here, filled with zeros, and is never resized, so a
        // pointer taken from GetBuffer stays valid for the life of the value.
        CappedSqlData(SqlTypeMetadata* in_metadata, uint32_t in_capacity) :
            SqlData(in_metadata, 0), m_buffer(in_capacity)
        {
        }

        void* GetBuffer() override { return m_buffer.empty() ? nullptr : m_buffer.data(); }
        // A longer request is shortened without any signal: with a capacity of 5, asking for 7
        // leaves a length of 5. A converter has to read the length back before it writes.
        void SetLength(uint32_t in_length) override
        {
            m_length = (in_length < m_buffer.size()) ? in_length : static_cast<uint32_t>(m_buffer.size());
        }

    private:
        std::vector<unsigned char> m_buffer; // exactly the capacity, so ASan sees any write past it
    };

    class ShortTargetTest : public SqlToSqlFixture
    {
    protected:
        // An ordinary value supplies the metadata, and the capped value is built on that same
        // metadata object with its encoding already set.
        CappedSqlData& Capped(TDWType in_type, uint32_t in_capacity, EncodingType in_encoding = ENC_UTF_8)
        {
            SqlData& model = Value(in_type);
            model.GetMetadata()->SetEncoding(in_encoding);
            m_capped.emplace_back(new CappedSqlData(model.GetMetadata(), in_capacity));
            return *m_capped.back();
        }

        // Holding pointers keeps references returned by earlier Capped calls valid when the vector
        // grows.
        std::vector<std::unique_ptr<CappedSqlData>> m_capped;
    };
}

TEST_F(ShortTargetTest, FloatingPointTextKeepsItsIntegerDigitsAndExponent)
{
    struct Case
    {
        double m_value;
        uint32_t m_capacity;
        Outcome m_outcome;
        const char* m_text;
    };
    // "123.456" loses only fraction digits in 5 bytes, and "-123." may even end at its point. Two
    // bytes cannot hold the integer part 123, so nothing usable remains and the result is an
    // error. 1e20 is written as "1e+020", six characters, and fails with 5.
    const Case cases[] = {
        {123.456, 5, CutDown(), "123.4"},      {-123.456, 5, CutUp(), "-123."},
        {123.456, 2, RangeInvalid(), nullptr}, {1e20, 5, RangeInvalid(), nullptr},
        {1e20, 6, None(), "1e+020"},           {std::numeric_limits<double>::infinity(), 7, RangeInvalid(), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_value);
        CappedSqlData& target = Capped(TDW_SQL_VARCHAR, c.m_capacity);
        EXPECT_EQ(c.m_outcome, Convert(Fixed<double>(TDW_SQL_DOUBLE, c.m_value), target));
        if (nullptr != c.m_text)
        {
            EXPECT_EQ(c.m_text, Text(target));
        }
    }
    // Seven bytes hold three whole UTF-16 units and one spare byte. "2.75" needs eight bytes, so
    // it becomes "2.7" with a length of 6, and no half unit is written.
    CappedSqlData& wide = Capped(TDW_SQL_WVARCHAR, 7, ENC_UTF_16LE);
    EXPECT_EQ(CutDown(), Convert(Fixed<double>(TDW_SQL_DOUBLE, 2.75), wide));
    EXPECT_EQ(Utf16("2.7"), Text(wide));
    EXPECT_EQ(6, wide.GetConvertedLength());
}

TEST_F(ShortTargetTest, OtherTextAndBinaryValuesNeverOverrunTheirTarget)
{
    // Values whose text would be wrong if shortened are refused: -12345 needs six characters, a
    // GUID 36 and a date 10. Byte and hex data is cut and reported instead: "abcd" needs eight hex
    // digits where seven fit.
    EXPECT_EQ(RangeInvalid(), Convert(Fixed<int>(TDW_SQL_SINTEGER, -12345), Capped(TDW_SQL_CHAR, 5)));
    EXPECT_EQ(RangeInvalid(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 1), Capped(TDW_SQL_WCHAR, 1, ENC_UTF_16LE)));
    EXPECT_EQ(StringCut(), Convert(Fixed<long long>(TDW_SQL_SBIGINT, 1), Capped(TDW_SQL_BINARY, 3)));
    EXPECT_EQ(StringCut(), Convert(Bytes(TDW_SQL_BINARY, "abcd"), Capped(TDW_SQL_CHAR, 7)));
    EXPECT_EQ(StringCut(), Convert(Bytes(TDW_SQL_VARCHAR, "0011223344"), Capped(TDW_SQL_VARBINARY, 2)));
    EXPECT_EQ(RangeInvalid(), Convert(Value(TDW_SQL_GUID), Capped(TDW_SQL_CHAR, 35)));
    EXPECT_EQ(RangeInvalid(), Convert(Fixed(TDW_SQL_TYPE_DATE, TDWDate{2024, 1, 2}), Capped(TDW_SQL_CHAR, 9)));

    SqlData& utf8 = Bytes(TDW_SQL_VARCHAR, "\xC3\xA9\xC3\xA9\xC3\xA9");
    utf8.GetMetadata()->SetEncoding(ENC_UTF_8);
    CappedSqlData& utf16 = Capped(TDW_SQL_WVARCHAR, 4, ENC_UTF_16LE);
    EXPECT_EQ(StringCut(), Convert(utf8, utf16));
    // The length is given explicitly because the UTF-16 text contains zero bytes that would end a
    // C string after the first one. Two of the three characters fit into four bytes.
    EXPECT_EQ(std::string("\xE9\x00\xE9\x00", 4), Text(utf16));
    CappedSqlData& copy = Capped(TDW_SQL_CHAR, 3);
    EXPECT_EQ(StringCut(), Convert(Bytes(TDW_SQL_CHAR, "abcdef"), copy));
    EXPECT_EQ("abc", Text(copy));
}
