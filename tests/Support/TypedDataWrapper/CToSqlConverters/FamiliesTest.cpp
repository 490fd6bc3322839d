/*
 * Checks the converters family by family against tables of exact results, such as text, binary
 * images, numbers, bits, dates, GUIDs and intervals. A typical case builds a source and a guarded
 * column, converts once, and compares the SQLSTATE with the expected one. It then looks at the
 * declared length, which is the first SetLength call, at the converted length and at the guard
 * bytes. The two lengths differ by design: the first is an upper bound set before writing, the
 * second is what the conversion reports afterwards. Stored bytes are compared mainly for clean
 * conversions.
 */
#include "ConvertersTestSupport.h"

#include "Support/ConversionUtilities.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <cmath>
#include <limits>

using namespace Kadro::Support;
using namespace CToSqlConvTest;

namespace
{
    class FamiliesTest : public ConvertersFixture
    {
    protected:
        SqlCData& Text(TDWType in_type, const std::string& in_text, EncodingType in_encoding)
        {
            // Narrow text is always UTF-8 here; the encoding names the wide text's.
            const bool wide = TDW_C_WCHAR == in_type;
            SqlCData& data = CValue(in_type, wide ? Widen(in_text, in_encoding) : in_text);
            data.GetMetadata()->SetEncoding(wide ? in_encoding : ENC_UTF_8);
            return data;
        }

        // Guarded alone leaves the encoding at whatever the metadata starts with; tests whose
        // limits or text depend on the code unit size go through here.
        GuardedSqlData& Column(TDWType in_type, uint64_t in_length, EncodingType in_encoding)
        {
            GuardedSqlData& target = Guarded(in_type, in_length);
            target.GetMetadata()->SetEncoding(in_encoding);
            return target;
        }

        /// The declared length: the first SetLength of the conversion.
        static uint32_t Declared(const GuardedSqlData& in_target) { return in_target.GetSetLengths().front(); }
    };

    // Sets a global flag for one scope. The destructor puts the old value back even when an
    // assertion or exception leaves the test early, so the setting cannot leak into other tests.
    class ScopedSwitch
    {
    public:
        // The old value is saved in the initializer list, before the body overwrites the flag.
        ScopedSwitch(bool& io_switch, bool in_value) : m_switch(io_switch), m_old(io_switch) { io_switch = in_value; }
        ~ScopedSwitch() { m_switch = m_old; }

    private:
        bool& m_switch;
        bool m_old;
    };

    /// The 68 bytes of an exact numeric value.
    std::string Image(const TDWExactNumericType& in_value)
    {
        return std::string(reinterpret_cast<const char*>(&in_value), sizeof(in_value));
    }
}

TEST_F(FamiliesTest, TextIntoTextIsCopiedOrTranscodedWholeOrRefused)
{
    struct Case
    {
        EncodingType source;
        EncodingType column;
        std::string text;
        uint64_t length;
        std::string state;
        uint32_t declared;
        int64_t converted;
    };
    // Text is limited to four bytes per character of the column, so length 10 allows 40 bytes.
    // When transcoding, the ten Latin-1 characters declare 10 * 4 = 40 bytes and use 10 * 2 = 20
    // in UTF-16. A refused copy reports the limit as converted (40), whereas a refused transcoding
    // reports 0.
    const Case cases[] = {
        {ENC_UTF_8, ENC_UTF_8, "", 10, "", 0, 0},
        {ENC_UTF_8, ENC_UTF_8, std::string(300, 'a'), 0, "", 300, 300},    // no column limit
        {ENC_UTF_8, ENC_UTF_8, std::string(40, 'a'), 10, "", 40, 40},      // 10 characters of up to 4 bytes
        {ENC_UTF_8, ENC_UTF_8, std::string(41, 'a'), 10, "22001", 40, 40}, // one byte too many
        {ENC_LATIN1, ENC_UTF_16LE, "abcdefghij", 0, "", 40, 20},           // transcoded, then shrunk
        {ENC_LATIN1, ENC_UTF_16LE, "abcdefghij", 2, "22001", 8, 0},        // cut: refused whole
        {ENC_UTF_16LE, ENC_UTF_16LE, std::string("a\0b", 3), 0, "", 3, 3}, // odd bytes copied as they are
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text.size() << " bytes into " << c.length);
        // The size of the code unit selects the C type: UTF-16 sources become wide text, UTF-8 and
        // Latin-1 sources narrow text.
        const TDWType cType = (2 == EncodingInfo::GetNumBytesInCodeUnit(c.source)) ? TDW_C_WCHAR : TDW_C_CHAR;
        // CValue is used directly because Text would force UTF-8 on narrow sources and widen wide
        // ones, which would destroy the three-byte UTF-16 case.
        SqlCData& source = CValue(cType, c.text);
        source.GetMetadata()->SetEncoding(c.source);
        GuardedSqlData& target = Column(TDW_SQL_WVARCHAR, c.length, c.column);
        EXPECT_EQ(c.state, Convert(source, target));
        // Declared reads the first recorded length without checking that there is one, so it may
        // be called only after a conversion that set a length.
        EXPECT_EQ(c.declared, Declared(target));
        EXPECT_EQ(c.converted, target.GetConvertedLength());
        EXPECT_TRUE(target.GuardsIntact());
        // Only a plain copy leaves the source bytes in the column; transcoded rows are checked by
        // their lengths.
        if (c.state.empty() && c.source == c.column)
        {
            EXPECT_EQ(c.text, target.Bytes());
        }
    }
}

TEST_F(FamiliesTest, TheTranscodingConverterIsReusedForEveryValue)
{
    SqlCData& source = CValue(TDW_C_CHAR, "hello");
    source.GetMetadata()->SetEncoding(ENC_LATIN1);
    GuardedSqlData& target = Column(TDW_SQL_WVARCHAR, 0, ENC_UTF_16LE);
    // Built once by hand, because the Convert helper creates a new converter for each call.
    AutoPtr<ICToSqlConverter> converter = Build(source, target);
    // The second round meets a target already shrunk to the 10 bytes of "hello" in UTF-16, so the
    // converter must declare its full length again and carry nothing over from the first round.
    for (int round = 0; round < 2; ++round)
    {
        AutoPtr<ConversionResult> result = converter->Convert(source, target);
        EXPECT_TRUE(result.IsNull());
        EXPECT_EQ("hello", Narrow(target.Bytes(), ENC_UTF_16LE));
    }
}

TEST_F(FamiliesTest, HexadecimalTextDeclaresItsCompletePairs)
{
    struct Case
    {
        TDWType cType;
        std::string text;
        TDWType sqlType;
        uint64_t length;
        std::string state;
        uint32_t declared;
        std::string bytes;
    };
    // The declared length is half the number of characters, capped by the column. "0x0A0B" has six
    // characters and declares 3 although its prefix yields no byte; "0A0B0C" into BINARY(2)
    // declares 2 and is refused.
    const Case cases[] = {
        {TDW_C_CHAR, "0x0A0B", TDW_SQL_VARBINARY, 0, "", 3, "\x0A\x0B"},
        // More pairs than the column holds: refused whole, never cut.
        {TDW_C_CHAR, "0A0B0C", TDW_SQL_BINARY, 2, "22001", 2, ""},
        {TDW_C_WCHAR, "0A0B0C", TDW_SQL_LONGVARBINARY, 0, "", 3, "\x0A\x0B\x0C"},
        {TDW_C_CHAR, "0G", TDW_SQL_VARBINARY, 0, "22018", 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        GuardedSqlData& target = Guarded(c.sqlType, c.length);
        EXPECT_EQ(c.state, Convert(Text(c.cType, c.text, ENC_UTF_16LE), target));
        EXPECT_EQ(c.declared, Declared(target));
        EXPECT_TRUE(target.GuardsIntact());
        if (c.state.empty())
        {
            // Bytes() stops at the current length, so this also proves that the prefixed text was
            // shrunk from 3 bytes to 2.
            EXPECT_EQ(c.bytes, target.Bytes());
        }
    }
    // A fixed-size target is given its size before the text is read, whatever the text's length.
    GuardedSqlData& integer = Guarded(TDW_SQL_SINTEGER);
    // The spaces around the number are accepted, and the single recorded length is the 4 bytes of
    // the integer, not the 6 of the text.
    EXPECT_EQ("", Convert(Text(TDW_C_CHAR, "  42  ", ENC_UTF_8), integer));
    EXPECT_EQ(std::vector<uint32_t>{4}, integer.GetSetLengths());
}

TEST_F(FamiliesTest, BinaryImagesMustHaveTheValueSizeExactly)
{
    struct Case
    {
        TDWType sqlType;
        std::string bytes;
        std::string state;
        uint32_t converted;
    };
    // The fields are little-endian: 08 00 is 8, 1E 00 is 30, 05 00 is 5, and 40 42 0F 00 is
    // 0x000F4240 = 1000000. Together they make a 10-byte image.
    const std::string time = std::string("\x08\x00\x1E\x00\x05\x00", 6) + std::string("\x40\x42\x0F\x00", 4);
    // The accepted size is that of the image, which need not be the stored size: a time is taken
    // from 10 bytes and refused from 12, though it is stored in 12. A GUID needs its 20-byte
    // stored form, not the plain 16 bytes. The converted length is the full column size even when
    // the image is refused.
    const Case cases[] = {
        {TDW_SQL_SINTEGER, std::string("\x01\x00\x00\x00", 4), "", 4},
        {TDW_SQL_SINTEGER, std::string("\x01\x00\x00", 3), "22003", 4},
        {TDW_SQL_SINTEGER, std::string(5, '\0'), "22003", 4},
        {TDW_SQL_SINTEGER, "", "22003", 4},
        {TDW_SQL_BIT, "\x07", "", 1}, // stored whatever it holds
        {TDW_SQL_TYPE_TIME, time, "", 12},
        {TDW_SQL_TYPE_TIME, time + std::string(2, '\0'), "22003", 12},
        {TDW_SQL_GUID, std::string(16, '\x11'), "22003", 20},
        {TDW_SQL_GUID, std::string(20, '\x11'), "", 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sqlType << " from " << c.bytes.size() << " bytes");
        GuardedSqlData& target = Guarded(c.sqlType);
        // A new column is filled with FILL_BYTE, so even a partial write before a refusal would
        // change this copy.
        const std::string before = target.Bytes();
        EXPECT_EQ(c.state, Convert(CValue(TDW_C_BINARY, c.bytes), target));
        EXPECT_EQ(c.converted, target.GetConvertedLength());
        EXPECT_TRUE(target.GuardsIntact());
        if (!c.state.empty())
        {
            EXPECT_EQ(before, target.Bytes()); // the old value stays
        }
    }
    GuardedSqlData& t = Guarded(TDW_SQL_TYPE_TIME);
    // The state was already checked in the table above. What matters here is that each part of the
    // packed image reaches the right field of the stored time.
    Convert(CValue(TDW_C_BINARY, time), t);
    const TDWTime& value = *static_cast<const TDWTime*>(t.GetBuffer());
    EXPECT_EQ(8, value.m_hour);
    EXPECT_EQ(30, value.m_minute);
    EXPECT_EQ(5, value.m_second);
    EXPECT_EQ(1000000u, value.m_fraction);
}

TEST_F(FamiliesTest, ExactNumericImagesAreCheckedBeforeTheyBecomeValues)
{
    // The magnitude exceeds 2^32 and so fills two 32-bit words. Several of the damaged images
    // below depend on that word count.
    const std::string good = Image(TDWExactNumericType(static_cast<int64_t>(-1234567890123LL)));
    // Offsets in the record: exponent 0, words 4..59, count 60, sign 64, invalid mark 65.
    auto with = [&good](size_t in_at, const std::string& in_bytes)
    {
        std::string image = good;
        // As many bytes are replaced as are put in, so the image stays at 68 bytes and a refusal
        // can come only from the damaged field, not from the size.
        image.replace(in_at, in_bytes.size(), in_bytes);
        return image;
    };
    struct Case
    {
        const char* what;
        std::string image;
        std::string state;
    };
    // There is room for 14 words, so a count of 15 is the first bad one. Zeroing 8 bytes at offset
    // 4 clears both counted words, while offset 40 lies in word (40 - 4) / 4 = 9, above the count
    // of 2. The exponent bytes 00 00 01 00 are 65536. Fourteen words of all ones are 2^448 - 1,
    // which has 135 digits, with a valid count and an exponent of 0.
    const Case cases[] = {
        {"a value", good, ""},
        {"zero", Image(TDWExactNumericType(static_cast<int32_t>(0))), ""},
        {"word count 15", with(60, std::string("\x0F\x00", 2)), "22003"},
        {"word count 65535", with(60, std::string("\xFF\xFF", 2)), "22003"},
        {"sign 0", with(64, std::string(1, '\0')), "22003"},
        {"invalid mark set", with(65, "\x01"), "22003"},
        {"top counted word zero", with(4, std::string(8, '\0')), "22003"},
        {"a word above the count", with(40, "\x01"), "22003"},
        {"a scale beyond 16 bits", with(0, std::string("\x00\x00\x01\x00", 4)), "22003"},
        {"135 digits",
         with(0, std::string(4, '\0'))
             .replace(4, 56, std::string(56, '\xFF'))
             .replace(60, 2, std::string("\x0E\x00", 2)),
         "22003"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (TDWType sqlType : {TDW_SQL_NUMERIC, TDW_SQL_DECIMAL})
        {
            GuardedSqlData& target = Guarded(sqlType);
            EXPECT_EQ(c.state, Convert(CValue(TDW_C_BINARY, c.image), target));
            EXPECT_EQ(68, target.GetConvertedLength());
            if (c.state.empty())
            {
                // An accepted image is stored byte for byte, without being normalized.
                EXPECT_EQ(c.image, target.Bytes());
            }
        }
    }
}

TEST_F(FamiliesTest, BinaryIntoTextIsCopiedWholeOrRefused)
{
    struct Case
    {
        TDWType sqlType;
        EncodingType encoding;
        size_t bytes;
        uint64_t length;
        std::string state;
        int64_t converted;
    };
    // For binary sources the limit counts code units, not four bytes per character as for text:
    // VARCHAR(3) takes 3 bytes and WVARCHAR(3) in UTF-16 takes 3 * 2 = 6, so the seventh byte is
    // refused. Length 0 sets no limit.
    const Case cases[] = {
        {TDW_SQL_VARCHAR, ENC_UTF_8, 5, 3, "22001", 3},     {TDW_SQL_VARCHAR, ENC_UTF_8, 5, 0, "", 5},
        {TDW_SQL_VARCHAR, ENC_UTF_8, 5, 5, "", 5},          {TDW_SQL_WVARCHAR, ENC_UTF_16LE, 6, 3, "", 6},
        {TDW_SQL_WVARCHAR, ENC_UTF_16LE, 7, 3, "22001", 6}, {TDW_SQL_VARBINARY, ENC_UTF_8, 0, 10, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes into " << c.length);
        GuardedSqlData& target = Column(c.sqlType, c.length, c.encoding);
        // A lone 0x81 is not valid UTF-8, so success shows that the bytes are copied without being
        // checked as text.
        const std::string bytes(c.bytes, '\x81');
        EXPECT_EQ(c.state, Convert(CValue(TDW_C_BINARY, bytes), target));
        EXPECT_EQ(c.converted, target.GetConvertedLength());
        // The length of the value follows the converted length after a refusal as well, so it ends
        // at the limit and not at the source size.
        EXPECT_EQ(static_cast<uint32_t>(c.converted), target.GetLength());
        EXPECT_TRUE(target.GuardsIntact());
        if (c.state.empty())
        {
            EXPECT_EQ(bytes, target.Bytes());
        }
    }
}

TEST_F(FamiliesTest, NumbersAsTextAreLimitedByTheColumnAndTheirLongestText)
{
    SQL_NUMERIC_STRUCT numeric{};
    numeric.sign = 1;
    numeric.val[0] = 7;
    const float f = 1.5f;
    const double d = 1.5;
    const int8_t tiny = -128;
    const uint8_t utiny = 255;
    const int32_t zero = 0;
    // Holding each value as raw bytes lets one table mix numbers of different C types.
    const std::string n(reinterpret_cast<const char*>(&numeric), sizeof(numeric));
    const std::string fl(reinterpret_cast<const char*>(&f), sizeof(f));
    const std::string db(reinterpret_cast<const char*>(&d), sizeof(d));
    const std::string ti(reinterpret_cast<const char*>(&tiny), 1);
    const std::string ut(reinterpret_cast<const char*>(&utiny), 1);
    const std::string ze(reinterpret_cast<const char*>(&zero), 4);
    struct Case
    {
        TDWType cType;
        std::string bytes;
        TDWType sqlType;
        uint64_t length;
        uint32_t declared;
        std::string state;
        std::string text;
    };
    // The declared length is the smaller of the column's limit and the longest text the C type can
    // need, not the length of the actual number: 1.5 as a float declares 14 bytes. "-128" needs
    // four characters, so CHAR(3) declares 3 and refuses it with 22003, since a cut number would
    // be a different number.
    const Case cases[] = {
        {TDW_C_NUMERIC, n, TDW_SQL_VARCHAR, 200, 136, "", "7"},
        {TDW_C_FLOAT, fl, TDW_SQL_VARCHAR, 200, 14, "", "1.5"},
        {TDW_C_DOUBLE, db, TDW_SQL_VARCHAR, 200, 24, "", "1.5"},
        {TDW_C_NUMERIC, n, TDW_SQL_WVARCHAR, 200, 274, "", "7"},
        {TDW_C_FLOAT, fl, TDW_SQL_WVARCHAR, 200, 28, "", "1.5"},
        {TDW_C_DOUBLE, db, TDW_SQL_WVARCHAR, 200, 48, "", "1.5"},
        {TDW_C_STINYINT, ti, TDW_SQL_VARCHAR, 100, 4, "", "-128"},
        {TDW_C_STINYINT, ti, TDW_SQL_CHAR, 3, 3, "22003", ""},
        {TDW_C_UTINYINT, ut, TDW_SQL_WVARCHAR, 10, 8, "", "255"},
        // A column of length 0 holds no text.
        {TDW_C_NUMERIC, n, TDW_SQL_VARCHAR, 0, 0, "22003", ""},
        {TDW_C_SLONG, ze, TDW_SQL_VARCHAR, 0, 0, "22003", ""},
        {TDW_C_DOUBLE, db, TDW_SQL_WCHAR, 0, 0, "22003", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cType << " -> " << c.sqlType << "(" << c.length << ")");
        GuardedSqlData& target = Column(c.sqlType, c.length, ENC_UTF_16LE);
        if (!IsWideTextSql(c.sqlType))
        {
            // Column was given UTF-16LE for the wide rows; narrow columns are switched to UTF-8
            // before the converter is built.
            target.GetMetadata()->SetEncoding(ENC_UTF_8);
        }
        EXPECT_EQ(c.state, Convert(CValue(c.cType, c.bytes), target));
        EXPECT_EQ(c.declared, Declared(target));
        EXPECT_TRUE(target.GuardsIntact());
        if (c.state.empty())
        {
            EXPECT_EQ(c.text, IsWideTextSql(c.sqlType) ? Narrow(target.Bytes(), ENC_UTF_16LE) : target.Bytes());
        }
    }
}

TEST_F(FamiliesTest, TinyintIsASignedByteInEveryPair)
{
    const int8_t minusOne = -1;
    const int8_t big = 127;
    struct Case
    {
        int8_t value;
        TDWType sqlType;
        std::string state;
    };
    // As an unsigned byte, -1 would read as 255 and fit these unsigned columns. The 22003 results
    // therefore prove that the sign is kept, while 127 fits both readings.
    const Case cases[] = {
        {minusOne, TDW_SQL_UTINYINT, "22003"}, {minusOne, TDW_SQL_USMALLINT, "22003"},
        {minusOne, TDW_SQL_UINTEGER, "22003"}, {minusOne, TDW_SQL_UBIGINT, "22003"},
        {minusOne, TDW_SQL_STINYINT, ""},      {big, TDW_SQL_UTINYINT, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.value) << " -> " << c.sqlType);
        // TDW_C_TINYINT without a stated sign must behave exactly like the explicitly signed type.
        for (TDWType cType : {TDW_C_TINYINT, TDW_C_STINYINT})
        {
            GuardedSqlData& target = Guarded(c.sqlType);
            const std::string before = target.Bytes();
            EXPECT_EQ(c.state, Convert(CValueOf(cType, c.value), target));
            if (c.state.empty())
            {
                // Reading one signed byte is enough because both accepted targets are one-byte
                // columns.
                EXPECT_EQ(c.value, *static_cast<const int8_t*>(target.GetBuffer()));
            }
            else
            {
                EXPECT_EQ(before, target.Bytes());
            }
        }
    }
}

TEST_F(FamiliesTest, BitIsOneCharacterWhateverTheColumn)
{
    // Neither 0 nor 1, which separates the two rules: as text a non-zero bit becomes "1", but a
    // BIT column keeps the 2 unchanged.
    const uint8_t two = 2;
    GuardedSqlData& narrow = Column(TDW_SQL_CHAR, 10, ENC_UTF_8);
    EXPECT_EQ("", Convert(CValueOf(TDW_C_BIT, two), narrow));
    // A single recorded length means that the size was exact from the start, with no shrinking
    // afterwards.
    EXPECT_EQ(std::vector<uint32_t>{1}, narrow.GetSetLengths());
    EXPECT_EQ("1", narrow.Bytes());
    for (EncodingType encoding : {ENC_UTF_16LE, ENC_UTF_32LE})
    {
        GuardedSqlData& wide = Column(TDW_SQL_WVARCHAR, 10, encoding);
        EXPECT_EQ("", Convert(CValueOf(TDW_C_BIT, two), wide));
        // One character takes one code unit: 2 bytes in UTF-16 and 4 in UTF-32.
        EXPECT_EQ(EncodingInfo::GetNumBytesInCodeUnit(encoding), wide.GetLength());
        EXPECT_EQ("1", Narrow(wide.Bytes(), encoding));
    }
    GuardedSqlData& bit = Guarded(TDW_SQL_BIT);
    EXPECT_EQ("", Convert(CValueOf(TDW_C_BIT, two), bit));
    EXPECT_EQ(2, *static_cast<const uint8_t*>(bit.GetBuffer()));
}

TEST_F(FamiliesTest, DatesTimesAndGuidsAsTextNeverClaimMoreThanTheyHold)
{
    struct
    {
        int16_t year;
        uint16_t month;
        uint16_t day;
    } date{2024, 2, 29};
    struct
    {
        uint16_t hour, minute, second;
    } time{8, 30, 0};
    GuardedSqlData& dateText = Column(TDW_SQL_VARCHAR, 20, ENC_UTF_8);
    EXPECT_EQ("", Convert(CValueOf(TDW_C_TYPE_DATE, date), dateText));
    // The date text is declared with 11 bytes and then shrunk to the 10 that "2024-02-29" fills.
    EXPECT_EQ((std::vector<uint32_t>{11, 10}), dateText.GetSetLengths());
    EXPECT_EQ("2024-02-29", dateText.Bytes());

    // A time with a fraction precision and the zero fraction kept: the text is limited by the
    // declared length, and so is the length reported.
    ScopedSwitch keep(ConversionUtilities::s_keepZeroTimeFraction, true);
    for (uint64_t precision : {0u, 1u, 2u, 6u, 9u})
    {
        SCOPED_TRACE(precision);
        SqlCData& source = CValueOf(TDW_C_TYPE_TIME, time);
        source.GetMetadata()->SetLengthOrIntervalPrecision(precision);
        GuardedSqlData& text = Column(TDW_SQL_VARCHAR, 40, ENC_UTF_8);
        EXPECT_EQ("", Convert(source, text));
        // Eight characters of time plus the precision leave no place for the decimal point. With
        // precision 6 the limit is 14, while "08:30:00.000000" would need 15, so the reported
        // length must stay at or below the limit.
        EXPECT_EQ(precision + 8, Declared(text));
        EXPECT_LE(text.GetConvertedLength(), static_cast<int64_t>(Declared(text)));
        EXPECT_EQ(static_cast<uint32_t>(text.GetConvertedLength()), text.GetLength());
        // Only the whole seconds are compared, since how much of the fraction fits depends on the
        // precision.
        EXPECT_EQ("08:30:00", text.Bytes().substr(0, 8));
        EXPECT_TRUE(text.GuardsIntact());
    }
    GuardedSqlData& timeValue = Guarded(TDW_SQL_TYPE_TIME);
    EXPECT_EQ("", Convert(CValueOf(TDW_C_TYPE_TIME, time), timeValue));
    EXPECT_EQ(12, timeValue.GetConvertedLength());

    const unsigned char guid[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const std::string guidBytes(reinterpret_cast<const char*>(guid), 16);
    struct Case
    {
        TDWType sqlType;
        uint64_t length;
        std::string state;
    };
    // The text of a GUID has 36 characters and is written whole or refused. Length 0 is refused
    // here, although it means no limit when text or bytes are copied.
    const Case cases[] = {
        {TDW_SQL_VARCHAR, 36, ""},  {TDW_SQL_VARCHAR, 35, "22001"},  {TDW_SQL_VARCHAR, 0, "22001"},
        {TDW_SQL_WVARCHAR, 36, ""}, {TDW_SQL_WVARCHAR, 10, "22001"}, {TDW_SQL_WCHAR, 35, "22001"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sqlType << "(" << c.length << ")");
        GuardedSqlData& target = Column(c.sqlType, c.length, ENC_UTF_16LE);
        EXPECT_EQ(c.state, Convert(CValue(TDW_C_GUID, guidBytes), target));
        EXPECT_TRUE(target.GuardsIntact());
        if (c.state.empty())
        {
            // The narrow columns carry UTF-16LE in their metadata as well, yet their text is
            // expected as one byte per character.
            const std::string text = IsWideTextSql(c.sqlType) ? Narrow(target.Bytes(), ENC_UTF_16LE) : target.Bytes();
            EXPECT_EQ("12345678-9ABC-DEF0-0123-456789ABCDEF", text);
        }
    }
}

TEST_F(FamiliesTest, IntervalTextIsSizedByTheSourcePrecisions)
{
    SQL_INTERVAL_STRUCT day{};
    day.interval_type = SQL_IS_DAY;
    day.intval.day_second.day = 5;
    GuardedSqlData& text = Column(TDW_SQL_VARCHAR, 10, ENC_UTF_8);
    EXPECT_EQ("", Convert(CValueOf(TDW_C_INTERVAL_DAY, day), text));
    // The bound comes from the precision and not from the value: 4 bytes are declared for a text
    // that turns out to be "5".
    EXPECT_EQ(4u, Declared(text));
    EXPECT_EQ("5", text.Bytes());

    // interval_type stays 0 here, so the kind of interval is known only from the C type in the
    // metadata.
    SQL_INTERVAL_STRUCT second{};
    second.intval.day_second.second = 12;
    second.intval.day_second.fraction = 500000;
    GuardedSqlData& secondText = Column(TDW_SQL_CHAR, 20, ENC_UTF_8);
    EXPECT_EQ("", Convert(CValueOf(TDW_C_INTERVAL_SECOND, second), secondText));
    EXPECT_EQ(11u, Declared(secondText));
    EXPECT_EQ("12.500000", secondText.Bytes());
    // "12.500000" has nine characters, one more than this column holds. Even though only zeros
    // would be lost, the text is refused, and the converted length reports the limit of 8.
    GuardedSqlData& shortText = Column(TDW_SQL_CHAR, 8, ENC_UTF_8);
    EXPECT_EQ("22001", Convert(CValueOf(TDW_C_INTERVAL_SECOND, second), shortText));
    EXPECT_EQ(8, shortText.GetConvertedLength());
    // A single digit is already too much for length 0, so an interval never treats it as
    // unlimited.
    GuardedSqlData& noText = Column(TDW_SQL_CHAR, 0, ENC_UTF_8);
    EXPECT_EQ("22001", Convert(CValueOf(TDW_C_INTERVAL_DAY, day), noText));
}
