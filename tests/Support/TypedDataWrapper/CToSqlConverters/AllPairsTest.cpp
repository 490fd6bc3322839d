/*
 * Sweeps the C-to-SQL converters: for each pair of C and SQL types that the factory has a builder
 * for, boundary values are converted into columns of several shapes, and the SQLSTATE, lengths and
 * guard bytes are checked. SourceValues supplies the input bytes and Shapes the columns; Value and
 * Column turn them into fixture objects with matching encodings. A conversion that reports nothing
 * is compared, where CrossCheckable allows it, with the same value sent through VARCHAR text by
 * ThroughText. The fixture's lists hold what is built and are emptied after each shape, so
 * references must not be kept beyond that.
 */
#include "ConvertersTestSupport.h"

#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

using namespace Kadro::Support;
using namespace CToSqlConvTest;

namespace
{
    // Takes the object's memory as it is, in the machine's byte order and including padding, so T
    // has to be a plain trivially copyable type.
    template <typename T>
    std::string BytesOf(const T& in_value)
    {
        return std::string(reinterpret_cast<const char*>(&in_value), sizeof(in_value));
    }

    // For an unsigned T the list repeats itself: min() is 0 and T(-1) wraps to max(), so uint8_t
    // gives 0, 255, 0, 1, 255. The repeats only convert the same value again.
    template <typename T>
    std::vector<std::string> IntegerValues()
    {
        return {BytesOf(std::numeric_limits<T>::min()), BytesOf(std::numeric_limits<T>::max()), BytesOf(T(0)),
                BytesOf(T(1)), BytesOf(T(-1))};
    }

    // Always writes the day_second member of the union. A year-month interval reads the same
    // memory, so in_a then serves as the year and in_b as the month. interval_type stays 0; the C
    // type in the metadata has to tell the converter which interval it is.
    SQL_INTERVAL_STRUCT Interval(bool in_negative, uint32_t in_a, uint32_t in_b, uint32_t in_c, uint32_t in_d,
                                 uint32_t in_e)
    {
        SQL_INTERVAL_STRUCT value{};
        value.interval_sign = in_negative ? 1 : 0;
        value.intval.day_second = {in_a, in_b, in_c, in_d, in_e};
        return value;
    }

    /// Boundary values of each C type: in range, at the limits, just outside, and bad ones.
    std::vector<std::string> SourceValues(TDWType in_type)
    {
        switch (in_type)
        {
        case TDW_C_CHAR:
        case TDW_C_WCHAR:
            // Each text suits some targets and is malformed or out of range for others: "127.5"
            // has a fraction to lose in an integer column, 300 sevens overflow the numeric types,
            // and "1e400" is beyond the range of a double.
            return {"1",
                    "0",
                    "-128",
                    "127.5",
                    "abc",
                    "",
                    "0A0B",
                    "2024-02-29",
                    "23:59:59",
                    "2024-05-06 07:08:09.12",
                    "12",
                    "1 02:03:04.5",
                    "12345678-9ABC-DEF0-0123-456789ABCDEF",
                    std::string(300, '7'),
                    "1e400"};
        case TDW_C_BINARY:
        {
            std::vector<std::string> values;
            // The sizes include the exact images of fixed-size values, such as 4 for a 32-bit
            // integer, 20 for a GUID and 68 for an exact numeric, as well as sizes that match none
            // of them.
            for (size_t size : {0, 1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 68, 300})
            {
                values.push_back(std::string(size, '\x01'));
            }
            // The 68 bytes of 0x01 above have the right size but a word count of 0x0101, which is
            // refused. This real image of -42 gives the exact numeric columns one binary value
            // they can accept.
            values.push_back(BytesOf(TDWExactNumericType(static_cast<int64_t>(-42))));
            return values;
        }
        case TDW_C_BIT:
            // The zero byte needs the counted constructor: a string built from the literal "\0"
            // would end at once and hold no byte at all.
            return {std::string(1, '\0'), "\x01", "\x02", "\xFF"};
        case TDW_C_NUMERIC:
        {
            SQL_NUMERIC_STRUCT zero{}, small{}, negative{}, huge{};
            // In SQL_NUMERIC_STRUCT a sign of 1 is positive and 0 is negative, so the
            // zero-initialized structures would count as negative without this line.
            zero.sign = small.sign = huge.sign = 1;
            small.val[0] = 0x39; // 12345
            small.val[1] = 0x30;
            // Copied only after the digits of small are in place: 0x30 * 256 + 0x39 = 12345, since
            // val is little-endian. Clearing the sign then makes it -12345.
            negative = small;
            negative.sign = 0;
            // Sixteen bytes of 0xFF are 2^128 - 1, a number of 39 digits, one more than the widest
            // numeric shape (38, 0) can hold.
            std::memset(huge.val, 0xFF, sizeof(huge.val));
            return {BytesOf(zero), BytesOf(small), BytesOf(negative), BytesOf(huge)};
        }
        case TDW_C_STINYINT:
        case TDW_C_TINYINT:
            return IntegerValues<int8_t>();
        case TDW_C_UTINYINT:
            return IntegerValues<uint8_t>();
        case TDW_C_SSHORT:
        case TDW_C_SHORT:
            return IntegerValues<int16_t>();
        case TDW_C_USHORT:
            return IntegerValues<uint16_t>();
        case TDW_C_SLONG:
        case TDW_C_LONG:
            return IntegerValues<int32_t>();
        case TDW_C_ULONG:
            return IntegerValues<uint32_t>();
        case TDW_C_SBIGINT:
            return IntegerValues<int64_t>();
        case TDW_C_UBIGINT:
            return IntegerValues<uint64_t>();
        case TDW_C_FLOAT:
            return {BytesOf(0.5f),
                    BytesOf(-2.0f),
                    BytesOf(127.0f),
                    BytesOf(1e10f),
                    BytesOf(FLT_MAX),
                    BytesOf(std::numeric_limits<float>::quiet_NaN()),
                    BytesOf(-std::numeric_limits<float>::infinity())};
        case TDW_C_DOUBLE:
            // 9223372036854775808.0 is 2^63, the first value too large for a signed 64-bit
            // integer, though it fits an unsigned one. 1e39 has 40 digits and so exceeds a
            // precision of 38.
            return {BytesOf(0.5),
                    BytesOf(-2.0),
                    BytesOf(255.0),
                    BytesOf(9223372036854775808.0),
                    BytesOf(1e39),
                    BytesOf(DBL_MAX),
                    BytesOf(std::numeric_limits<double>::quiet_NaN()),
                    BytesOf(std::numeric_limits<double>::infinity())};
        case TDW_C_TYPE_DATE:
        {
            // Repeats the field order and widths of the ODBC date structure. Its three 16-bit
            // fields leave no padding, so BytesOf gives exactly 6 bytes.
            struct D
            {
                int16_t y;
                uint16_t m, d;
            };
            // 2024 is a leap year and 2023 is not, so the two 29 February dates differ in
            // validity. The last entry has a month that is too large and a day that is too small.
            return {BytesOf(D{2024, 2, 29}), BytesOf(D{-44, 3, 15}), BytesOf(D{2023, 2, 29}), BytesOf(D{9999, 12, 31}),
                    BytesOf(D{0, 13, 0})};
        }
        case TDW_C_TYPE_TIME:
        {
            struct T
            {
                uint16_t h, m, s;
            };
            return {BytesOf(T{8, 30, 0}), BytesOf(T{23, 59, 61}), BytesOf(T{24, 0, 0}), BytesOf(T{0, 0, 0})};
        }
        case TDW_C_TYPE_TIMESTAMP:
        {
            struct TS
            {
                int16_t y;
                uint16_t mo, d, h, mi, s;
                uint32_t f;
            };
            // The fraction counts billionths of a second: 120000000 is .12, 999999999 is the
            // largest that fits, and 1000000000 would be a whole second and is out of range.
            return {BytesOf(TS{2024, 5, 6, 7, 8, 9, 120000000}), BytesOf(TS{2024, 5, 6, 0, 0, 0, 0}),
                    BytesOf(TS{-1, 1, 1, 23, 59, 59, 999999999}), BytesOf(TS{2024, 13, 1, 0, 0, 0, 0}),
                    BytesOf(TS{2024, 1, 1, 0, 0, 0, 1000000000})};
        }
        case TDW_C_GUID:
        {
            // The first three GUID fields are stored low byte first, so 78 56 34 12 reads as
            // 12345678. The bytes spell the same GUID as the text in the character list.
            const unsigned char guid[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                            0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
            return {std::string(reinterpret_cast<const char*>(guid), 16), std::string(16, '\0')};
        }
        // Interval types are not named in the switch, so a newly added C type without its own case
        // would land here and be fed interval bytes.
        default:
            // The intervals: every field filled in, zero, the largest fields, and just outside.
            return {BytesOf(Interval(false, 5, 3, 2, 1, 500000)),
                    BytesOf(Interval(true, 12, 0, 0, 0, 0)),
                    BytesOf(Interval(false, 0, 0, 0, 0, 0)),
                    BytesOf(Interval(true, 999999999, 23, 59, 59, 999999)),
                    BytesOf(Interval(false, 1000000000, 24, 60, 60, 1000000000)),
                    BytesOf(Interval(false, 123, 11, 0, 0, 0))};
        }
    }

    // STANDARD as length and -1 as precision or scale keep the standard value of the type's
    // metadata. For interval columns the length field carries the leading precision instead.
    struct Shape
    {
        uint64_t length;
        int16_t precision;
        int16_t scale;
    };

    /// Column shapes of each SQL type: roomy, tight and empty columns, several precisions.
    std::vector<Shape> Shapes(TDWType in_type)
    {
        if (IsNarrowTextSql(in_type) || IsWideTextSql(in_type))
        {
            // Length 0 has two meanings for the converters: no limit when text or bytes are
            // copied, but no room at all when a number, GUID or interval is written as text.
            return {{200, -1, -1}, {8, -1, -1}, {1, -1, -1}, {0, -1, -1}};
        }
        if (IsBinarySql(in_type))
        {
            return {{0, -1, -1}, {2, -1, -1}, {100, -1, -1}};
        }
        if (TDW_SQL_NUMERIC == in_type || TDW_SQL_DECIMAL == in_type)
        {
            // With 12345 as input, (38, 0) has room, while (5, 2) leaves three integer digits and
            // (2, 0) only two, so both overflow.
            return {{STANDARD, 38, 0}, {STANDARD, 5, 2}, {STANDARD, 2, 0}};
        }
        if (TDW_SQL_TYPE_TIME == in_type || TDW_SQL_TYPE_TIMESTAMP == in_type)
        {
            return {{STANDARD, 0, -1}, {STANDARD, 6, -1}, {STANDARD, 9, -1}};
        }
        if (IsIntervalSql(in_type))
        {
            // Here the first number is the leading precision and the second the precision of the
            // fraction. A leading field of 999999999 needs nine digits, so only the middle shape
            // can take it.
            return {{2, 6, -1}, {9, 0, -1}, {1, 3, -1}};
        }
        return {{STANDARD, -1, -1}};
    }

    class AllPairsTest : public ConvertersFixture
    {
    protected:
        /// The application value with the test's encodings (narrow UTF-8, wide UTF-16LE).
        SqlCData& Value(TDWType in_type, const std::string& in_bytes)
        {
            const bool wide = TDW_C_WCHAR == in_type;
            // CValue takes the bytes as they come and does not transcode them, so wide text must
            // be widened first. The encoding set on the next line has to match.
            SqlCData& source = CValue(in_type, wide ? Widen(in_bytes, ENC_UTF_16LE) : in_bytes);
            source.GetMetadata()->SetEncoding(wide ? ENC_UTF_16LE : ENC_UTF_8);
            return source;
        }

        GuardedSqlData& Column(TDWType in_type, const Shape& in_shape)
        {
            GuardedSqlData& target = Guarded(in_type, in_shape.length, in_shape.precision, in_shape.scale);
            target.GetMetadata()->SetEncoding(IsWideTextSql(in_type) ? ENC_UTF_16LE : ENC_UTF_8);
            return target;
        }

        /// The same value reached through its text: the C value into VARCHAR(200), then the
        /// SQL-to-SQL conversion of that text into the column. Empty when either step reports.
        std::unique_ptr<GuardedSqlData> ThroughText(TDWType in_cType, const std::string& in_bytes, TDWType in_sqlType,
                                                    const Shape& in_shape)
        {
            if (nullptr == m_factory.GetCToSqlBuilder(in_cType, TDW_SQL_VARCHAR))
            {
                return nullptr;
            }
            // Column appends to m_guarded while the caller still holds a reference to its own
            // target. That works because the list stores pointers: growing it moves the pointers,
            // not the objects.
            GuardedSqlData& text = Column(TDW_SQL_VARCHAR, {200, -1, -1});
            // Warnings stop the detour as well as errors, since text that lost something no longer
            // stands for the same value.
            if (!Convert(Value(in_cType, in_bytes), text).empty())
            {
                return nullptr;
            }
            GuardedSqlData& target = Column(in_sqlType, in_shape);
            AutoPtr<ISqlToSqlConverter> converter = m_factory.CreateNewSqlToSqlConverter(text, target, &m_listener);
            AutoPtr<ConversionResult> result = converter->Convert(text, target);
            if (!result.IsNull())
            {
                return nullptr;
            }
            std::unique_ptr<GuardedSqlData> copy(new GuardedSqlData(target.GetMetadata()));
            // SetLength has to come before the copy: growing a variable-length value allocates a
            // new block and fills it, which would wipe bytes written earlier. For a fixed-size
            // type the call is only recorded, and the size is already right.
            copy->SetLength(target.GetLength());
            std::memcpy(copy->GetBuffer(), target.GetBuffer(), target.GetLength());
            return copy;
        }
    };

    /// Whether the value's text carries all of it into the column: not for float text (7 or 15
    /// digits), single-field interval text into another unit, bytes, bits or a time (whose text
    /// into a timestamp takes today's date).
    bool CrossCheckable(TDWType in_cType, TDWType in_sqlType)
    {
        const bool cInterval = in_cType >= TDW_C_INTERVAL_DAY && in_cType <= TDW_C_INTERVAL_YEAR_TO_MONTH;
        if (cInterval && IsIntervalSql(in_sqlType))
        {
            // The C and SQL intervals are numbered in the same order.
            return in_sqlType - TDW_SQL_INTERVAL_DAY == in_cType - TDW_C_INTERVAL_DAY;
        }
        // Wide text into a wide column is left out too, while narrow text into a wide column is
        // compared.
        return !IsBinarySql(in_sqlType) && TDW_C_BINARY != in_cType && TDW_C_BIT != in_cType &&
               TDW_C_TYPE_TIME != in_cType && TDW_C_FLOAT != in_cType && TDW_C_DOUBLE != in_cType &&
               !(TDW_C_WCHAR == in_cType && IsWideTextSql(in_sqlType));
    }

    /// Whether two SQL values of a type hold the same value.
    bool SameValue(TDWType in_type, GuardedSqlData& in_a, GuardedSqlData& in_b)
    {
        // Numerics are compared by value through Compare, not by their 68-byte images.
        if (TDW_SQL_NUMERIC == in_type || TDW_SQL_DECIMAL == in_type)
        {
            return 0 == static_cast<const TDWExactNumericType*>(in_a.GetBuffer())
                            ->Compare(*static_cast<const TDWExactNumericType*>(in_b.GetBuffer()));
        }
        // The stored time takes 12 bytes, but its four fields need only 10. Comparing field by
        // field keeps the remaining bytes from deciding the result.
        if (TDW_SQL_TYPE_TIME == in_type)
        {
            const TDWTime& a = *static_cast<const TDWTime*>(in_a.GetBuffer());
            const TDWTime& b = *static_cast<const TDWTime*>(in_b.GetBuffer());
            return a.m_hour == b.m_hour && a.m_minute == b.m_minute && a.m_second == b.m_second &&
                   a.m_fraction == b.m_fraction;
        }
        // The lengths are compared first, so memcmp runs only when both buffers hold that many
        // bytes.
        return in_a.GetLength() == in_b.GetLength() &&
               0 == std::memcmp(in_a.GetBuffer(), in_b.GetBuffer(), in_a.GetLength());
    }
}

// The loops step through the numeric range of both enumerations, so a new type inside the range
// joins the sweep as soon as the factory has a builder for it. No outcome is fixed per value here;
// these are rules that must hold whatever the state is.
TEST_F(AllPairsTest, EveryPairKeepsItsLengthsInsideTheValueAndAgreesWithItsText)
{
    const std::set<std::string> known = {"", "01004", "01S07", "22001", "22003", "22008", "22015", "22018", "22007"};
    int pairs = 0;
    int crossChecked = 0;
    for (int c = TDW_C_CHAR; c <= TDW_C_GUID; ++c)
    {
        const TDWType cType = static_cast<TDWType>(c);
        for (int s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
        {
            const TDWType sqlType = static_cast<TDWType>(s);
            if (nullptr == m_factory.GetCToSqlBuilder(cType, sqlType))
            {
                continue;
            }
            ++pairs;
            for (const Shape& shape : Shapes(sqlType))
            {
                // NULL first: the target becomes NULL and is otherwise left alone.
                {
                    GuardedSqlData& target = Column(sqlType, shape);
                    SqlCData& source = Value(cType, SourceValues(cType).front());
                    source.SetNull(true);
                    SCOPED_TRACE(testing::Message() << "C " << c << " -> SQL " << s << " NULL");
                    EXPECT_EQ("", Convert(source, target));
                    EXPECT_TRUE(target.IsNull());
                    // The column is new, so an empty record proves that the converter never called
                    // SetLength for a NULL source.
                    EXPECT_TRUE(target.GetSetLengths().empty());
                }
                for (const std::string& bytes : SourceValues(cType))
                {
                    SCOPED_TRACE(testing::Message()
                                 << "C " << c << " -> SQL " << s << " (" << shape.length << ", " << shape.precision
                                 << ", " << shape.scale << ") from " << testing::PrintToString(bytes));
                    // A new column for each value makes the recorded lengths and guard bytes
                    // evidence of this one conversion.
                    GuardedSqlData& target = Column(sqlType, shape);
                    std::string state;
                    try
                    {
                        state = Convert(Value(cType, bytes), target);
                    }
                    catch (const ErrorException& error)
                    {
                        // An ErrorException counts as a failure of this value only; the sweep goes
                        // on, and the trace names the pair, shape and input.
                        ADD_FAILURE() << "threw " << TdwTest::Narrow(error.GetMessageKeyOrText());
                        continue;
                    }
                    EXPECT_EQ(1u, known.count(state)) << state;
                    EXPECT_FALSE(target.IsNull());
                    EXPECT_TRUE(target.GuardsIntact());
                    // A variable-length target must have been given a length unless the value was
                    // refused with 22001. In that one case declared falls back to 0, and the
                    // checks below then demand a converted length of 0.
                    ASSERT_FALSE(target.GetSetLengths().empty() && 0 == FixedSizeOf(sqlType) && "22001" != state);
                    // The first SetLength is the size announced before writing. Later calls may
                    // shrink it, as a date's text does by announcing 11 and ending with 10.
                    const uint64_t declared = target.GetSetLengths().empty() ? 0 : target.GetSetLengths().front();
                    if (0 == FixedSizeOf(sqlType))
                    {
                        // converted <= declared <= what the value holds; shrunk to what was written.
                        EXPECT_GE(target.GetConvertedLength(), 0);
                        EXPECT_LE(static_cast<uint64_t>(target.GetConvertedLength()), declared);
                        EXPECT_LE(declared, target.GetCapacity());
                        EXPECT_EQ(static_cast<uint64_t>(target.GetConvertedLength()), target.GetLength());
                    }
                    else
                    {
                        // This holds for refused values too: a fixed-size column reports its full
                        // size whether or not a value was stored.
                        EXPECT_EQ(FixedSizeOf(sqlType), target.GetLength());
                        EXPECT_EQ(static_cast<int64_t>(FixedSizeOf(sqlType)), target.GetConvertedLength());
                    }
                    // A value that converted cleanly is the value its text converts to.
                    if (state.empty() && CrossCheckable(cType, sqlType))
                    {
                        std::unique_ptr<GuardedSqlData> viaText = ThroughText(cType, bytes, sqlType, shape);
                        if (viaText)
                        {
                            // Counted only when a comparison really takes place, as ThroughText
                            // returns null if either of its steps reported something.
                            ++crossChecked;
                            if (IsWideTextSql(sqlType))
                            {
                                EXPECT_EQ(Narrow(viaText->Bytes(), ENC_UTF_16LE), Narrow(target.Bytes(), ENC_UTF_16LE));
                            }
                            else
                            {
                                EXPECT_TRUE(SameValue(sqlType, *viaText, target));
                            }
                        }
                    }
                }
                // Dropped once per shape to keep the sweep from piling up values; each reference
                // obtained from Column or Value in this pass is dead afterwards.
                m_guarded.clear();
                m_cData.clear();
                m_buffers.clear();
            }
        }
    }
    // Pairs without a builder are skipped silently, so this count is what notices a converter that
    // disappears. It has to be changed whenever a pair is added or removed.
    EXPECT_EQ(789, pairs);
    // Without this check, the comparison through text could stop running altogether and the test
    // would still pass.
    EXPECT_GT(crossChecked, 0);
}
