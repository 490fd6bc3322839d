// Numbers and text into intervals, intervals into text, numbers and other intervals: fields fit
// the leading precision (tested in 64 bits), fractions are rescaled or cut with a warning, and
// parts a target cannot hold are refused.

#include "SqlToSqlTestSupport.h"

#include "Support/ConversionUtilities.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include <limits>
#include <sstream>

using namespace SqlToSqlTest;

namespace
{
    /// Restores the interval padding switch when a test ends.
    class PaddingSwitch
    {
    public:
        // The old value is saved in the initialiser list, before the body overwrites the static.
        // The switch is shared by the whole process, so a test that changed it without restoring
        // it would alter the text produced in later tests.
        explicit PaddingSwitch(bool in_value) : m_saved(ConversionUtilities::s_padIntervalLeadingField)
        {
            ConversionUtilities::s_padIntervalLeadingField = in_value;
        }
        // Runs on an early return or an exception too, so a failed assertion cannot leave the
        // switch changed. Nested switches unwind in reverse order, each putting back what it
        // found.
        ~PaddingSwitch() { ConversionUtilities::s_padIntervalLeadingField = m_saved; }

    private:
        bool m_saved;
    };

    class IntervalConvertersTest : public SqlToSqlFixture
    {
    protected:
        /// An interval value or target with its leading and seconds precision.
        SqlData& Interval(TDWType in_type, uint64_t in_leading, int16_t in_seconds = -1)
        {
            SqlData& value = Value(in_type);
            value.GetMetadata()->SetLengthOrIntervalPrecision(in_leading);
            // The default of -1 means the type has no seconds field and leaves the precision as it
            // was. 0 is a real precision, whole seconds with no fraction digits, and must be set.
            if (in_seconds >= 0)
            {
                value.GetMetadata()->SetPrecision(in_seconds);
            }
            return value;
        }

        /// An interval value from its fields, leading first; a '-' before them sets the sign.
        SqlData& Make(TDWType in_type, uint64_t in_leading, int16_t in_seconds, std::vector<uint32_t> in_fields,
                      bool in_negative = false)
        {
            SqlData& value = Interval(in_type, in_leading, in_seconds);
            // The buffer is treated as a run of 32-bit fields followed directly by the sign flag,
            // the layout Show reads back. The number of fields must therefore match the type: one
            // too few or too many puts the sign in the wrong place. Types that end in seconds need
            // a last field for the fraction, counted in units of the seconds precision, so 5 at
            // precision 1 is half a second.
            uint32_t* fields = static_cast<uint32_t*>(value.GetBuffer());
            for (size_t i = 0; i < in_fields.size(); ++i)
            {
                // Fields are stored unchecked, which lets a case build values that break the
                // rules, such as hour 24 below a day field.
                fields[i] = in_fields[i];
            }
            *reinterpret_cast<bool*>(fields + in_fields.size()) = in_negative;
            return value;
        }

        /// The target's fields, leading first, and "-" when negative.
        static std::string Show(SqlData& in_value)
        {
            // Year, month, day, hour and minute intervals keep this count of one. The count also
            // locates the sign flag, so a wrong one would print a wrong sign as well as wrong
            // fields.
            int count = 1;
            switch (in_value.GetMetadata()->GetTDWType())
            {
            case TDW_SQL_INTERVAL_DAY_TO_HOUR:
            case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
            case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            case TDW_SQL_INTERVAL_SECOND:
                // A seconds interval belongs here although it has a single named field: its
                // fraction takes a second slot. The larger counts below include that slot too, so
                // day to second has five: day, hour, minute, second and fraction.
                count = 2;
                break;
            case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
            case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
                count = 3;
                break;
            case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
                count = 4;
                break;
            case TDW_SQL_INTERVAL_DAY_TO_SECOND:
                count = 5;
                break;
            default:
                break;
            }
            const uint32_t* fields = static_cast<const uint32_t*>(in_value.GetBuffer());
            std::ostringstream text;
            // The sign is read from the flag, not from the fields, which are unsigned. A negative
            // zero therefore shows as "-0" and can be told from zero.
            if (*reinterpret_cast<const bool*>(fields + count))
            {
                text << "-";
            }
            for (int i = 0; i < count; ++i)
            {
                text << ((0 == i) ? "" : ",") << fields[i];
            }
            return text.str();
        }

        static TDWExactNumericType Exact(const std::string& in_text)
        {
            return TDWExactNumericType(in_text.data(), in_text.size(), true);
        }

        static std::string ExactText(SqlData& in_value)
        {
            size_t length = 0;
            // The returned array belongs to the caller and comes with its length. It is copied
            // into the string first and then freed with the array form of delete.
            char* text = Get<TDWExactNumericType>(in_value).ToCharArray(length, true);
            std::string result(text, length);
            delete[] text;
            return result;
        }

        SqlData& Narrow(const std::string& in_text)
        {
            SqlData& value = Bytes(TDW_SQL_VARCHAR, in_text);
            value.GetMetadata()->SetEncoding(ENC_UTF_8);
            return value;
        }
    };
}

TEST_F(IntervalConvertersTest, NumbersFillTheOneFieldOfASingleFieldInterval)
{
    struct Case
    {
        std::string m_label;
        SqlData* m_source;
        TDWType m_target;
        uint64_t m_leading;
        int16_t m_seconds;
        Outcome m_outcome;
        // Null where the target's content is not checked, which here goes with a refused value.
        const char* m_fields;
    };
    // NaN compares false with any limit, so a plain range test would let it through; it is
    // expected to be refused as an invalid field. The infinities count as overflow in the
    // direction of their sign.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Leading precision counts digits: at 2, -45 fits and -450 is too small, while at 0 even the
    // value 0 has one digit too many. A cut goes toward zero, so 2.5 becomes 2 (cut down) and -2.5
    // becomes -2 (cut up). Exact and floating sources differ at the limit: decimal 999999999.5 is
    // cut to 999999999, but the same double is refused. For seconds the fraction is scaled to the
    // target, so 1.25 at precision 3 gives 250; 2.500 at precision 1 warns although only zeros are
    // dropped.
    const Case cases[] = {
        {"smallint -45", &Fixed<short>(TDW_SQL_SSMALLINT, -45), TDW_SQL_INTERVAL_HOUR, 2, -1, None(), "-45"},
        {"smallint -450", &Fixed<short>(TDW_SQL_SSMALLINT, -450), TDW_SQL_INTERVAL_HOUR, 2, -1, FieldTooSmall(),
         nullptr},
        {"usmallint 450", &Fixed<unsigned short>(TDW_SQL_USMALLINT, 450), TDW_SQL_INTERVAL_HOUR, 2, -1, FieldTooLarge(),
         nullptr},
        {"precision 0", &Fixed<int>(TDW_SQL_SINTEGER, 0), TDW_SQL_INTERVAL_DAY, 0, -1, FieldTooLarge(), nullptr},
        {"int 999999999", &Fixed<int>(TDW_SQL_SINTEGER, 999999999), TDW_SQL_INTERVAL_DAY, 9, -1, None(), "999999999"},
        {"bigint 1e9", &Fixed<long long>(TDW_SQL_SBIGINT, 1000000000), TDW_SQL_INTERVAL_DAY, 9, -1, FieldTooLarge(),
         nullptr},
        {"bigint min", &Fixed<long long>(TDW_SQL_SBIGINT, std::numeric_limits<long long>::min()), TDW_SQL_INTERVAL_DAY,
         9, -1, FieldTooSmall(), nullptr},
        {"bit 1", &Fixed<unsigned char>(TDW_SQL_BIT, 1), TDW_SQL_INTERVAL_YEAR, 2, -1, None(), "1"},
        {"tinyint -7", &Fixed<signed char>(TDW_SQL_STINYINT, -7), TDW_SQL_INTERVAL_SECOND, 2, 6, None(), "-7,0"},
        {"numeric -12.75", &Fixed(TDW_SQL_NUMERIC, Exact("-12.75")), TDW_SQL_INTERVAL_MINUTE, 2, -1, CutUp(), "-12"},
        {"numeric 12.00", &Fixed(TDW_SQL_NUMERIC, Exact("12.00")), TDW_SQL_INTERVAL_MINUTE, 2, -1, None(), "12"},
        {"numeric 999999999.5", &Fixed(TDW_SQL_DECIMAL, Exact("999999999.5")), TDW_SQL_INTERVAL_DAY, 9, -1, CutDown(),
         "999999999"},
        {"numeric 3.25", &Fixed(TDW_SQL_NUMERIC, Exact("3.25")), TDW_SQL_INTERVAL_SECOND, 2, 6, None(), "3,250000"},
        {"numeric 3.1234567", &Fixed(TDW_SQL_NUMERIC, Exact("3.1234567")), TDW_SQL_INTERVAL_SECOND, 2, 6, CutDown(),
         "3,123456"},
        {"numeric 3", &Fixed(TDW_SQL_NUMERIC, Exact("3")), TDW_SQL_INTERVAL_SECOND, 2, 6, None(), "3,0"},
        {"numeric 2.500 p1", &Fixed(TDW_SQL_NUMERIC, Exact("2.500")), TDW_SQL_INTERVAL_SECOND, 2, 1, CutDown(), "2,5"},
        {"double 2.5", &Fixed<double>(TDW_SQL_DOUBLE, 2.5), TDW_SQL_INTERVAL_DAY, 2, -1, CutDown(), "2"},
        {"double -2.5", &Fixed<double>(TDW_SQL_DOUBLE, -2.5), TDW_SQL_INTERVAL_DAY, 2, -1, CutUp(), "-2"},
        {"double 1e10", &Fixed<double>(TDW_SQL_DOUBLE, 1e10), TDW_SQL_INTERVAL_DAY, 9, -1, FieldTooLarge(), nullptr},
        {"double 999999999.5", &Fixed<double>(TDW_SQL_DOUBLE, 999999999.5), TDW_SQL_INTERVAL_DAY, 9, -1,
         FieldTooLarge(), nullptr},
        {"real 1e9", &Fixed<float>(TDW_SQL_REAL, 1e9f), TDW_SQL_INTERVAL_DAY, 9, -1, FieldTooLarge(), nullptr},
        {"double 1.25", &Fixed<double>(TDW_SQL_DOUBLE, 1.25), TDW_SQL_INTERVAL_SECOND, 2, 3, None(), "1,250"},
        {"double nan", &Fixed<double>(TDW_SQL_DOUBLE, nan), TDW_SQL_INTERVAL_DAY, 9, -1, FieldInvalid(), nullptr},
        {"real nan second", &Fixed<float>(TDW_SQL_REAL, std::numeric_limits<float>::quiet_NaN()),
         TDW_SQL_INTERVAL_SECOND, 9, 6, FieldInvalid(), nullptr},
        {"double inf", &Fixed<double>(TDW_SQL_DOUBLE, inf), TDW_SQL_INTERVAL_HOUR, 9, -1, FieldTooLarge(), nullptr},
        {"double -inf", &Fixed<double>(TDW_SQL_DOUBLE, -inf), TDW_SQL_INTERVAL_SECOND, 9, 6, FieldTooSmall(), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_label);
        SqlData& target = Interval(c.m_target, c.m_leading, c.m_seconds);
        EXPECT_EQ(c.m_outcome, Convert(*c.m_source, target));
        if (nullptr != c.m_fields)
        {
            EXPECT_EQ(c.m_fields, Show(target));
        }
        // One 32-bit field plus the sign flag is padded to 8 bytes, and seconds plus fraction plus
        // flag to 12. The check also runs for refused values, so the length has to be set on those
        // paths as well.
        EXPECT_EQ((TDW_SQL_INTERVAL_SECOND == c.m_target) ? 12 : 8, target.GetConvertedLength());
    }
}

// The parts of the text are added up and then spread over the target's fields. For day to hour,
// "26:00" becomes 1 day 2 hours, and "1 25" is 24 + 25 = 49 hours, which becomes 2 days 1 hour.
TEST_F(IntervalConvertersTest, TextIsAddedUpIntoTheTargetsFields)
{
    struct Case
    {
        const char* m_text;
        TDWType m_target;
        uint64_t m_leading;
        int16_t m_seconds;
        Outcome m_outcome;
        const char* m_fields;
    };
    // The target decides how short text is read: "1:30" is 90 seconds for a seconds target, but
    // one hour and 30 minutes for hour to minute. A nonzero part with no field to hold it is
    // refused, as the 30 minutes of "1 02:30" are for day to hour. "1.50" at precision 1 warns,
    // while "1.000" does not because its whole fraction is zero. 49710 06:28:16 is 4,294,944,000 +
    // 23,296 = 4,294,967,296 seconds, exactly 2 to the power 32, which would wrap to 0 in 32 bits
    // and look valid.
    const Case cases[] = {
        {"  -5  ", TDW_SQL_INTERVAL_DAY, 2, -1, None(), "-5"},
        {"+5", TDW_SQL_INTERVAL_DAY, 2, -1, None(), "5"},
        {"- 5", TDW_SQL_INTERVAL_DAY, 2, -1, InvalidChar(), nullptr},
        {"--5", TDW_SQL_INTERVAL_DAY, 2, -1, InvalidChar(), nullptr},
        {"", TDW_SQL_INTERVAL_DAY, 2, -1, InvalidChar(), nullptr},
        {"   ", TDW_SQL_INTERVAL_DAY, 2, -1, InvalidChar(), nullptr},
        {"-", TDW_SQL_INTERVAL_DAY, 2, -1, InvalidChar(), nullptr},
        {"1 02:03:04.5", TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, None(), "1,2,3,4,500000"},
        {"7", TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, None(), "7,0,0,0,0"},
        {"26:00", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, None(), "1,2"},
        {"1 25", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, None(), "2,1"},
        {"1 02:30", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, FieldInvalid(), nullptr},
        {"1 2", TDW_SQL_INTERVAL_HOUR, 2, -1, None(), "26"},
        {"90", TDW_SQL_INTERVAL_HOUR, 2, -1, None(), "90"},
        {"100", TDW_SQL_INTERVAL_HOUR, 2, -1, FieldTooLarge(), nullptr},
        {"-100", TDW_SQL_INTERVAL_HOUR, 2, -1, FieldTooSmall(), nullptr},
        {"7", TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2, -1, None(), "7,0"},
        {"1:30", TDW_SQL_INTERVAL_SECOND, 9, 6, None(), "90,0"},
        {"1:30", TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2, -1, None(), "1,30"},
        {"1:30", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 6, None(), "1,30,0"},
        {"2:03.25", TDW_SQL_INTERVAL_SECOND, 9, 2, None(), "123,25"},
        {"5.5", TDW_SQL_INTERVAL_SECOND, 2, 3, None(), "5,500"},
        {".5", TDW_SQL_INTERVAL_SECOND, 2, 3, InvalidChar(), nullptr},
        {"1.05", TDW_SQL_INTERVAL_SECOND, 2, 1, CutDown(), "1,0"},
        {"-1.05", TDW_SQL_INTERVAL_SECOND, 2, 1, CutUp(), "-1,0"},
        {"1.50", TDW_SQL_INTERVAL_SECOND, 2, 1, CutDown(), "1,5"},
        {"1.000", TDW_SQL_INTERVAL_SECOND, 2, 1, None(), "1,0"},
        {"1.0123456789", TDW_SQL_INTERVAL_SECOND, 2, 9, FieldInvalid(), nullptr},
        {"1234567890", TDW_SQL_INTERVAL_DAY, 9, -1, FieldTooLarge(), nullptr},
        {"1 123", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, InvalidChar(), nullptr},
        // 4,320,000,000 seconds has ten digits: tested before it is narrowed to 32 bits.
        {"50000 00:00:00", TDW_SQL_INTERVAL_SECOND, 9, 6, FieldTooLarge(), nullptr},
        {"49710 06:28:16", TDW_SQL_INTERVAL_SECOND, 9, 6, FieldTooLarge(), nullptr},
        // A separator must be followed by its field.
        {"5:", TDW_SQL_INTERVAL_HOUR, 2, -1, InvalidChar(), nullptr},
        {"5.", TDW_SQL_INTERVAL_SECOND, 2, 6, InvalidChar(), nullptr},
        {"1:30:", TDW_SQL_INTERVAL_HOUR_TO_SECOND, 2, 6, InvalidChar(), nullptr},
        {"5 ", TDW_SQL_INTERVAL_DAY, 2, -1, None(), "5"},
        {"2-06", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, None(), "2,6"},
        {"2-06", TDW_SQL_INTERVAL_MONTH, 2, -1, None(), "30"},
        {"2-06", TDW_SQL_INTERVAL_YEAR, 2, -1, FieldInvalid(), nullptr},
        {"2-12", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, InvalidChar(), nullptr},
        {"7", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, None(), "7,0"},
        {"2-", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, InvalidChar(), nullptr},
        {"-2-06", TDW_SQL_INTERVAL_MONTH, 2, -1, None(), "-30"},
        // A literal is no interval text here: refused, never read with its inner sign lost.
        {"INTERVAL '-5' YEAR", TDW_SQL_INTERVAL_YEAR, 2, -1, InvalidChar(), nullptr},
        {"INTERVAL -'-5' YEAR", TDW_SQL_INTERVAL_YEAR, 2, -1, InvalidChar(), nullptr},
    };
    for (const Case& c : cases)
    {
        // The quotes make leading and trailing blanks visible, since several cases differ in
        // nothing else.
        SCOPED_TRACE(testing::Message() << "'" << c.m_text << "' into " << c.m_target);
        SqlData& target = Interval(c.m_target, c.m_leading, c.m_seconds);
        EXPECT_EQ(c.m_outcome, Convert(Narrow(c.m_text), target));
        if (nullptr != c.m_fields)
        {
            EXPECT_EQ(c.m_fields, Show(target));
        }
    }
    // UTF-16 text has to give the same fields as narrow text: "3 04" is 3 days 4 hours in both.
    SqlData& wide = Bytes(TDW_SQL_WVARCHAR, Utf16("3 04"));
    wide.GetMetadata()->SetEncoding(ENC_UTF_16LE);
    SqlData& dayHour = Interval(TDW_SQL_INTERVAL_DAY_TO_HOUR, 2);
    EXPECT_EQ(None(), Convert(wide, dayHour));
    EXPECT_EQ("3,4", Show(dayHour));
    // The four bytes are the little-endian units 0x0033, the digit 3, and 0x0100. The low byte of
    // the second is zero, so code that narrowed each unit to a byte would see "3" and a NUL
    // instead of a foreign character. The explicit length keeps the embedded zeros.
    SqlData& beyond = Bytes(TDW_SQL_WCHAR, std::string("3\0\x00\x01", 4));
    beyond.GetMetadata()->SetEncoding(ENC_UTF_16LE);
    EXPECT_EQ(InvalidChar(), Convert(beyond, dayHour));
}

TEST_F(IntervalConvertersTest, IntervalsBecomeTheValuePartOfTheirLiteral)
{
    // Set explicitly so that the expected text does not depend on what the switch held before.
    PaddingSwitch padding(false);
    struct Case
    {
        std::string m_label;
        SqlData* m_source;
        Outcome m_outcome;
        const char* m_text;
    };
    // With padding off the leading field is written as it is, the inner fields take two digits and
    // the fraction is filled with zeros up to its precision: a fraction of 5 at precision 6 gives
    // "7.000005", and precision 0 drops the point too. Malformed sources are refused: 100 hours
    // exceed a leading precision of 2 but pass at 3, hour 24 is beyond an inner hour field, and a
    // fraction of 100 needs three digits where precision 2 allows up to 99.
    const Case cases[] = {
        {"day to second", &Make(TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, {3, 4, 5, 6, 250000}), None(),
         "3 04:05:06.250000"},
        {"negative day to second", &Make(TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, {3, 4, 5, 6, 250000}, true), None(),
         "-3 04:05:06.250000"},
        {"second", &Make(TDW_SQL_INTERVAL_SECOND, 2, 6, {7, 5}), None(), "7.000005"},
        {"second p0", &Make(TDW_SQL_INTERVAL_SECOND, 2, 0, {7, 0}), None(), "7"},
        {"hour to minute p2", &Make(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2, -1, {100, 5}), BadLeading(), nullptr},
        {"hour to minute p3", &Make(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 3, -1, {100, 5}), None(), "100:05"},
        {"year to month", &Make(TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, {2, 6}), None(), "2-06"},
        {"minute to second", &Make(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 2, {0, 9, 50}), None(), "0:09.50"},
        {"hour to second", &Make(TDW_SQL_INTERVAL_HOUR_TO_SECOND, 2, 0, {1, 2, 3, 0}), None(), "1:02:03"},
        {"day to minute", &Make(TDW_SQL_INTERVAL_DAY_TO_MINUTE, 2, -1, {1, 2, 3}, true), None(), "-1 02:03"},
        {"day", &Make(TDW_SQL_INTERVAL_DAY, 2, -1, {0}), None(), "0"},
        {"hour 24", &Make(TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, {1, 24}), FieldInvalid(), nullptr},
        {"day 1e9", &Make(TDW_SQL_INTERVAL_DAY, 9, -1, {1000000000}), FieldInvalid(), nullptr},
        {"fraction beyond precision", &Make(TDW_SQL_INTERVAL_SECOND, 2, 2, {1, 100}), FieldInvalid(), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_label);
        SqlData& target = Value(TDW_SQL_VARCHAR);
        target.GetMetadata()->SetEncoding(ENC_UTF_8);
        // Shorter than most of the expected texts on purpose: "3 04:05:06.250000" has 17
        // characters and must still arrive whole with no truncation result, so the column length
        // does not limit the write here.
        target.GetMetadata()->SetLengthOrIntervalPrecision(5);
        EXPECT_EQ(c.m_outcome, Convert(*c.m_source, target));
        if (nullptr != c.m_text)
        {
            EXPECT_EQ(c.m_text, Text(target));
            // Lengths are in bytes and leave out any terminator. The wide check below expects
            // twice as many, since each of these characters takes one 16-bit unit.
            EXPECT_EQ(static_cast<int64_t>(std::strlen(c.m_text)), target.GetConvertedLength());
            SqlData& wide = Value(TDW_SQL_WCHAR);
            wide.GetMetadata()->SetEncoding(ENC_UTF_16LE);
            EXPECT_EQ(None(), Convert(*c.m_source, wide));
            EXPECT_EQ(Utf16(c.m_text), Text(wide));
            EXPECT_EQ(static_cast<int64_t>(2 * std::strlen(c.m_text)), wide.GetConvertedLength());
        }
    }
    // Created while the first switch is still alive. This one is destroyed first and puts back
    // false, then the other puts back the original value.
    PaddingSwitch padded(true);
    SqlData& target = Value(TDW_SQL_CHAR);
    EXPECT_EQ(None(), Convert(Make(TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, {3, 4, 5, 6, 250000}, true), target));
    // The leading field is padded to its precision of 2, and the sign stands before the padding
    // instead of using up one of the digits.
    EXPECT_EQ("-03 04:05:06.250000", Text(target));
    // Uses the same target again, so the two characters must replace the longer text and its
    // length.
    EXPECT_EQ(None(), Convert(Make(TDW_SQL_INTERVAL_DAY, 2, -1, {0}), target));
    EXPECT_EQ("00", Text(target));
}

TEST_F(IntervalConvertersTest, SingleFieldIntervalsBecomeNumbers)
{
    struct Case
    {
        std::string m_label;
        SqlData* m_source;
        TDWType m_target;
        Outcome m_outcome;
        long long m_expected;
    };
    // Limits are tested on the signed value: 128 hours with the sign set is -128 and fits a signed
    // byte, 129 does not. A day interval of 0 with the sign set is refused by an unsigned target
    // because of the sign alone. The fraction of a seconds interval is cut toward zero with a
    // warning, so -7.5 becomes -7, which is a cut up.
    const Case cases[] = {
        {"hour 200", &Make(TDW_SQL_INTERVAL_HOUR, 9, -1, {200}), TDW_SQL_STINYINT, TooLarge(), 0},
        {"hour -128", &Make(TDW_SQL_INTERVAL_HOUR, 9, -1, {128}, true), TDW_SQL_STINYINT, None(), -128},
        {"hour -129", &Make(TDW_SQL_INTERVAL_HOUR, 9, -1, {129}, true), TDW_SQL_STINYINT, TooSmall(), 0},
        {"day -5", &Make(TDW_SQL_INTERVAL_DAY, 9, -1, {5}, true), TDW_SQL_UTINYINT, TooSmall(), 0},
        {"day -0", &Make(TDW_SQL_INTERVAL_DAY, 9, -1, {0}, true), TDW_SQL_UBIGINT, TooSmall(), 0},
        {"year 999999999", &Make(TDW_SQL_INTERVAL_YEAR, 9, -1, {999999999}), TDW_SQL_SINTEGER, None(), 999999999},
        {"year -999999999", &Make(TDW_SQL_INTERVAL_YEAR, 9, -1, {999999999}, true), TDW_SQL_SBIGINT, None(),
         -999999999},
        {"month 65536", &Make(TDW_SQL_INTERVAL_MONTH, 9, -1, {65536}), TDW_SQL_USMALLINT, TooLarge(), 0},
        {"second 7.5", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {7, 500000}), TDW_SQL_SSMALLINT, CutDown(), 7},
        {"second -7.5", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {7, 500000}, true), TDW_SQL_SSMALLINT, CutUp(), -7},
        {"second 7", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {7, 0}), TDW_SQL_SSMALLINT, None(), 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_label);
        SqlData& target = Value(c.m_target);
        EXPECT_EQ(c.m_outcome, Convert(*c.m_source, target));
        // An out-of-range result leaves nothing to compare, so m_expected is not used for those
        // rows.
        if (c.m_outcome.m_state != "22003")
        {
            long long stored = 0;
            // The read must match the width of the stored type; reading more bytes than were
            // written would mix in stale ones. The default branch is reached by the signed 64-bit
            // target, because the unsigned targets in the table are all refused.
            switch (c.m_target)
            {
            case TDW_SQL_STINYINT:
                stored = Get<signed char>(target);
                break;
            case TDW_SQL_SINTEGER:
                stored = Get<int>(target);
                break;
            case TDW_SQL_SSMALLINT:
                stored = Get<short>(target);
                break;
            default:
                stored = Get<long long>(target);
                break;
            }
            EXPECT_EQ(c.m_expected, stored);
        }
    }

    struct ExactCase
    {
        std::string m_label;
        SqlData* m_source;
        // Precision minus scale is the number of integer digits that fit: 4 and 2 leave room for
        // two, so 123 is too large, while 5 and 2 accept it.
        int16_t m_precision;
        int16_t m_scale;
        Outcome m_outcome;
        const char* m_text;
    };
    // A nonzero fraction warns whenever the target's scale is below the seconds precision, even if
    // no digit of value is lost: 5.25 is held as 250000 at precision 6, so scale 2 reports a cut
    // although "5.25" comes out. A fraction of 5 at precision 1 widens to "12.500" at scale 3 with
    // no warning. A minute source keeps no scale, so it prints "123" and not "123.00".
    const ExactCase exact[] = {
        {"second 5", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {5, 0}), 10, 2, None(), "5.00"},
        {"second 5.000005", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {5, 5}), 10, 2, CutDown(), "5.00"},
        {"second 5.25", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {5, 250000}), 10, 2, CutDown(), "5.25"},
        {"second -5.25", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {5, 250000}, true), 10, 2, CutUp(), "-5.25"},
        {"second 12.5", &Make(TDW_SQL_INTERVAL_SECOND, 9, 1, {12, 5}), 5, 3, None(), "12.500"},
        {"second 123", &Make(TDW_SQL_INTERVAL_SECOND, 9, 0, {123, 0}), 4, 2, TooLarge(), nullptr},
        {"minute 123", &Make(TDW_SQL_INTERVAL_MINUTE, 9, -1, {123}), 4, 2, TooLarge(), nullptr},
        {"minute -123", &Make(TDW_SQL_INTERVAL_MINUTE, 9, -1, {123}, true), 4, 2, TooSmall(), nullptr},
        {"minute 123 p5", &Make(TDW_SQL_INTERVAL_MINUTE, 9, -1, {123}), 5, 2, None(), "123"},
    };
    for (const ExactCase& c : exact)
    {
        SCOPED_TRACE(c.m_label);
        SqlData& target = Value(TDW_SQL_NUMERIC);
        target.GetMetadata()->SetPrecision(c.m_precision);
        target.GetMetadata()->SetScale(c.m_scale);
        EXPECT_EQ(c.m_outcome, Convert(*c.m_source, target));
        // The length is the size of the numeric object, not of its digits, and is expected for
        // refused values too.
        EXPECT_EQ(static_cast<int64_t>(sizeof(TDWExactNumericType)), target.GetConvertedLength());
        if (nullptr != c.m_text)
        {
            EXPECT_EQ(c.m_text, ExactText(target));
        }
    }
}

TEST_F(IntervalConvertersTest, IntervalsBecomeIntervalsOfTheirFamily)
{
    struct Case
    {
        std::string m_label;
        SqlData* m_source;
        TDWType m_target;
        uint64_t m_leading;
        int16_t m_seconds;
        Outcome m_outcome;
        // Also set for some refused rows, where the fields written before the refusal are checked:
        // 5 days into hours at precision 2 reports an overflow but still leaves 120.
        const char* m_fields;
    };
    // Units are carried into larger fields: 1501 minutes are 1 day, 1 hour and 1 minute, and that
    // last minute makes day to hour fail, while 1500 passes. An inner field beyond its usual limit
    // is copied, not carried, when the target has the same field, so 1 day 30 hours stays "1,30,0"
    // in day to minute but adds up to 54 hours. Overflow outranks both a cut and a lost part: 2401
    // hours are 100 days and 1 hour, reported as too large at precision 2. 200,000,000 days are
    // 4,800,000,000 hours, more than 32 bits hold.
    const Case cases[] = {
        {"hour 49", &Make(TDW_SQL_INTERVAL_HOUR, 2, -1, {49}), TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, None(), "2,1"},
        {"hour 49 to day", &Make(TDW_SQL_INTERVAL_HOUR, 2, -1, {49}), TDW_SQL_INTERVAL_DAY, 2, -1, FieldInvalid(), "2"},
        {"minute 1501", &Make(TDW_SQL_INTERVAL_MINUTE, 9, -1, {1501}), TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1,
         FieldInvalid(), "1,1"},
        {"minute 1500", &Make(TDW_SQL_INTERVAL_MINUTE, 9, -1, {1500}), TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, None(),
         "1,1"},
        {"hour to minute 49:75", &Make(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2, -1, {49, 75}),
         TDW_SQL_INTERVAL_DAY_TO_MINUTE, 2, -1, None(), "2,1,75"},
        {"day 5 to hour", &Make(TDW_SQL_INTERVAL_DAY, 2, -1, {5}), TDW_SQL_INTERVAL_HOUR, 2, -1, FieldTooLarge(),
         "120"},
        {"day -5 to hour", &Make(TDW_SQL_INTERVAL_DAY, 2, -1, {5}, true), TDW_SQL_INTERVAL_HOUR, 2, -1, FieldTooSmall(),
         nullptr},
        {"day 200000000 to hour", &Make(TDW_SQL_INTERVAL_DAY, 9, -1, {200000000}), TDW_SQL_INTERVAL_HOUR, 9, -1,
         FieldTooLarge(), nullptr},
        {"day 999999999 to second", &Make(TDW_SQL_INTERVAL_DAY, 9, -1, {999999999}), TDW_SQL_INTERVAL_SECOND, 9, 6,
         FieldTooLarge(), nullptr},
        {"precision 0", &Make(TDW_SQL_INTERVAL_DAY, 2, -1, {0}), TDW_SQL_INTERVAL_DAY, 0, -1, FieldTooLarge(), nullptr},
        {"second 12.345678 to p3", &Make(TDW_SQL_INTERVAL_SECOND, 2, 6, {12, 345678}), TDW_SQL_INTERVAL_SECOND, 2, 3,
         CutDown(), "12,345"},
        {"second -12.345678 to p3", &Make(TDW_SQL_INTERVAL_SECOND, 2, 6, {12, 345678}, true), TDW_SQL_INTERVAL_SECOND,
         2, 3, CutUp(), "-12,345"},
        {"second 12.345 to p3", &Make(TDW_SQL_INTERVAL_SECOND, 2, 6, {12, 345000}), TDW_SQL_INTERVAL_SECOND, 2, 3,
         None(), "12,345"},
        {"second 0.5 to p3", &Make(TDW_SQL_INTERVAL_SECOND, 2, 1, {0, 5}), TDW_SQL_INTERVAL_SECOND, 2, 3, None(),
         "0,500"},
        {"second p0 to p0", &Make(TDW_SQL_INTERVAL_SECOND, 2, 0, {1, 0}), TDW_SQL_INTERVAL_SECOND, 2, 0, None(), "1,0"},
        {"second 0.5 to p0", &Make(TDW_SQL_INTERVAL_SECOND, 2, 1, {0, 5}), TDW_SQL_INTERVAL_SECOND, 2, 0, CutDown(),
         "0,0"},
        {"overflow beats a cut", &Make(TDW_SQL_INTERVAL_SECOND, 9, 1, {1000, 5}), TDW_SQL_INTERVAL_SECOND, 2, 0,
         FieldTooLarge(), nullptr},
        {"hour 2401 to day", &Make(TDW_SQL_INTERVAL_HOUR, 9, -1, {2401}), TDW_SQL_INTERVAL_DAY, 2, -1, FieldTooLarge(),
         nullptr},
        {"month 25", &Make(TDW_SQL_INTERVAL_MONTH, 2, -1, {25}), TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, None(), "2,1"},
        {"month 25 to year", &Make(TDW_SQL_INTERVAL_MONTH, 2, -1, {25}), TDW_SQL_INTERVAL_YEAR, 2, -1, FieldInvalid(),
         "2"},
        {"year to month to month", &Make(TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, {2, 6}), TDW_SQL_INTERVAL_MONTH, 2, -1,
         None(), "30"},
        {"fraction lost", &Make(TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, {0, 0, 0, 0, 1}), TDW_SQL_INTERVAL_DAY_TO_MINUTE,
         2, -1, FieldInvalid(), nullptr},
        {"negative zero", &Make(TDW_SQL_INTERVAL_DAY, 2, -1, {0}, true), TDW_SQL_INTERVAL_HOUR, 2, -1, None(), "-0"},
        {"1 day 30 hours to hour", &Make(TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, {1, 30}), TDW_SQL_INTERVAL_HOUR, 2, -1,
         None(), "54"},
        {"1 day 30 hours to day to minute", &Make(TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, {1, 30}),
         TDW_SQL_INTERVAL_DAY_TO_MINUTE, 2, -1, None(), "1,30,0"},
        {"1 day 30 hours to day", &Make(TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, {1, 30}), TDW_SQL_INTERVAL_DAY, 2, -1,
         FieldInvalid(), "1"},
        {"day to second to minute to second", &Make(TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, {1, 2, 3, 4, 5}),
         TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 9, 3, CutDown(), "1563,4,0"},
        {"second 3725 to hour to second", &Make(TDW_SQL_INTERVAL_SECOND, 9, 6, {3725, 0}),
         TDW_SQL_INTERVAL_HOUR_TO_SECOND, 2, 6, None(), "1,2,5,0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_label);
        SqlData& target = Interval(c.m_target, c.m_leading, c.m_seconds);
        EXPECT_EQ(c.m_outcome, Convert(*c.m_source, target));
        if (nullptr != c.m_fields)
        {
            EXPECT_EQ(c.m_fields, Show(target));
        }
        // Holds for refused rows as well: a failed conversion must not turn the target into a
        // null.
        EXPECT_FALSE(target.IsNull());
    }
}
