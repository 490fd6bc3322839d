// What the builders of each source family hand their converters, seen through conversions: the
// three narrow character rows convert alike, the same-kind interval cells give a C DEFAULT request
// a leading precision of 2, wide-text cells keep the encoding of their build time, and no later
// change of the metadata reaches a built converter.

#include "SqlToCConvertersTestSupport.h"

#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace SqlToCConvTest;

namespace
{
    class FamiliesTest : public Fixture
    {
    protected:
        /// Builds from the target's metadata as it stands and converts into a buffer of in_size.
        Outcome Run(SqlData& in_source, SqlCData& io_target, size_t in_size)
        {
            // Each call builds a new converter, so whatever the caller has set on the target's
            // metadata by now is what gets captured. Tests that change the metadata between
            // building and converting call Build and ConvertInto themselves instead.
            AutoPtr<ISqlToCConverter> converter = Build(in_source, io_target);
            return ConvertInto(*converter, in_source, io_target, in_size);
        }

        // Joins SQLSTATE, length and written bytes into one string, so a single comparison covers
        // all three and a mismatch prints them together. The bytes are copied by range, so zeros
        // inside them count too.
        static std::string Describe(const Outcome& in_outcome)
        {
            return in_outcome.m_state + "/" + std::to_string(in_outcome.m_length) + "/" +
                   std::string(in_outcome.m_bytes.begin(), in_outcome.m_bytes.end());
        }
    };

    // Gives the expected bytes of an ODBC interval structure: type code at offset 0, sign at 4,
    // fields from offset 8 in structure order (day, hour, minute, second, fraction, or year,
    // month). Fields not passed and the two padding bytes at offset 6 stay zero, so the
    // converter's output must have them zero as well.
    std::vector<unsigned char> IntervalStruct(int32_t in_code, int16_t in_sign, std::vector<uint32_t> in_fields)
    {
        std::vector<unsigned char> bytes(28, 0);
        std::memcpy(bytes.data(), &in_code, 4);
        std::memcpy(bytes.data() + 4, &in_sign, 2);
        // Field f lands at 8 + 4 * f, so {123, 4} puts 123 at offset 8 and 4 at offset 12. Five
        // fields fill the 28 bytes exactly; a sixth would be written past the end.
        for (size_t f = 0; f < in_fields.size(); ++f)
        {
            std::memcpy(bytes.data() + 8 + 4 * f, &in_fields[f], 4);
        }
        return bytes;
    }
}

TEST_F(FamiliesTest, NarrowCharacterRowsConvertAlike)
{
    struct Case
    {
        const char* text;
        TDWType target;
        size_t buffer;
    };
    // Texts that convert are mixed with texts that cannot, such as 30 February or -7 for an
    // unsigned type. No expected outcome is given, because the test compares the three source rows
    // with each other and does not judge the result itself.
    const Case cases[] = {
        {"42", TDW_C_SLONG, 4},
        {"-7", TDW_C_UTINYINT, 1},
        {"12.5", TDW_C_SSHORT, 2},
        {"1", TDW_C_BIT, 1},
        {"2.5e3", TDW_C_DOUBLE, 8},
        {"123.456", TDW_C_NUMERIC, 19},
        {"2024-02-29", TDW_C_TYPE_DATE, 6},
        {"2024-02-30", TDW_C_TYPE_DATE, 6},
        {"13:45:30", TDW_C_TYPE_TIME, 6},
        {"2024-02-29 13:45:30.123456", TDW_C_TYPE_TIMESTAMP, 16},
        {"1 02:03:04.5", TDW_C_INTERVAL_DAY_TO_SECOND, 28},
        {"123", TDW_C_INTERVAL_DAY, 28},
        {"12345678-9ABC-DEF0-1234-56789ABCDEF0", TDW_C_GUID, 16},
        {"abcdef", TDW_C_BINARY, 4},
        {"not a number", TDW_C_SBIGINT, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " as " + std::to_string(c.target));
        std::string first;
        for (TDWType source : {TDW_SQL_CHAR, TDW_SQL_VARCHAR, TDW_SQL_LONGVARCHAR})
        {
            SqlCData& target = Target(c.target, c.buffer);
            // C NUMERIC gets precision 10 and scale 2, so 123.456 has one fraction digit more than
            // the target keeps. For other targets the current value is written back, which changes
            // nothing.
            target.GetMetadata()->SetPrecision(TDW_C_NUMERIC == c.target ? 10 : target.GetMetadata()->GetPrecision());
            target.GetMetadata()->SetScale(TDW_C_NUMERIC == c.target ? 2 : target.GetMetadata()->GetScale());
            const Outcome outcome = Run(TextSource(source, c.text), target, c.buffer);
            EXPECT_TRUE(outcome.m_canariesIntact);
            // CHAR is first in the list, so its outcome becomes the reference for VARCHAR and
            // LONGVARCHAR. The comparison of CHAR with itself holds trivially.
            if (TDW_SQL_CHAR == source)
            {
                first = Describe(outcome);
            }
            EXPECT_EQ(first, Describe(outcome)) << "from " << source;
        }
    }
}

// C LONG from CHAR and LONGVARCHAR is the signed 32-bit value C SLONG gives.
TEST_F(FamiliesTest, CharacterToCLongIsCSlong)
{
    for (TDWType source : {TDW_SQL_CHAR, TDW_SQL_LONGVARCHAR})
    {
        // Both ends of the signed 32-bit range, the first value above it (2^31), and a text with
        // fraction digits to drop, so that success, error and warning paths are all compared.
        for (const char* text : {"-2147483648", "2147483647", "2147483648", "12.75"})
        {
            SCOPED_TRACE(text);
            const Outcome asLong = Run(TextSource(source, text), Target(TDW_C_LONG, 4), 4);
            const Outcome asSlong = Run(TextSource(source, text), Target(TDW_C_SLONG, 4), 4);
            EXPECT_EQ(Describe(asSlong), Describe(asLong));
        }
    }
    // Agreement between the two types would also hold if both were wrong in the same way, so one
    // value is checked against its bytes. It is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(BytesOf(int32_t(-2147483647 - 1)),
              Run(TextSource(TDW_SQL_CHAR, "-2147483648"), Target(TDW_C_LONG, 4), 4).m_bytes);
}

// A same-kind interval cell reached through C DEFAULT takes 2 as the target's leading precision,
// whatever the C DEFAULT metadata holds; asked by its own type it takes the metadata's.
TEST_F(FamiliesTest, SameKindIntervalCellsGiveCDefaultLeadingPrecisionTwo)
{
    // 123 days and, below, 456 seconds have three leading digits: too many for a leading precision
    // of 2, but within the 3, 5 and 7 used in this test.
    TDWDayHourInterval dayHours;
    dayHours.m_day = 123;
    dayHours.m_hour = 4;
    TDWSecondInterval seconds;
    seconds.m_second = 456;
    // The source declares a leading precision of 3, so the value is valid in its own column and a
    // refusal has to come from the target's side.
    auto leading3 = [](SqlTypeMetadata& io_metadata) { io_metadata.SetLengthOrIntervalPrecision(3); };

    SqlCData& byDefault = Target(TDW_C_DEFAULT, 28);
    // A precision of 7 would let both values through, so the two 22015 results below show that
    // this setting is not consulted for C DEFAULT.
    byDefault.GetMetadata()->SetLengthOrIntervalPrecision(7);
    EXPECT_EQ("22015", Run(ValueSource(TDW_SQL_INTERVAL_DAY_TO_HOUR, dayHours, leading3), byDefault, 28).m_state);
    EXPECT_EQ("22015", Run(ValueSource(TDW_SQL_INTERVAL_SECOND, seconds, leading3), byDefault, 28).m_state);

    // The first type is the source's own kind and the second a different one, so the metadata's
    // precision is shown to count for both.
    for (TDWType explicitType : {TDW_C_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_HOUR})
    {
        SqlCData& target = Target(explicitType, 28);
        target.GetMetadata()->SetLengthOrIntervalPrecision(5);
        const Outcome outcome = Run(ValueSource(TDW_SQL_INTERVAL_DAY_TO_HOUR, dayHours, leading3), target, 28);
        EXPECT_EQ("", outcome.m_state);
        // As hours the value is 123 * 24 + 4 = 2956, four digits and so within the precision of 5.
        // It goes into the hour slot, the second field, while the day slot stays 0.
        EXPECT_EQ(TDW_C_INTERVAL_HOUR == explicitType ? IntervalStruct(SQL_IS_HOUR, 0, {0, 123 * 24 + 4})
                                                      : IntervalStruct(SQL_IS_DAY_TO_HOUR, 0, {123, 4}),
                  outcome.m_bytes);
    }
    SqlCData& explicitSeconds = Target(TDW_C_INTERVAL_SECOND, 28);
    explicitSeconds.GetMetadata()->SetLengthOrIntervalPrecision(5);
    // Seconds are the fourth field, after day, hour and minute, which stay 0 for a single-field
    // interval.
    EXPECT_EQ(IntervalStruct(SQL_IS_SECOND, 0, {0, 0, 0, 456}),
              Run(ValueSource(TDW_SQL_INTERVAL_SECOND, seconds, leading3), explicitSeconds, 28).m_bytes);
}

TEST_F(FamiliesTest, IntervalParsersBelongToTheirConverters)
{
    SqlCData& target = Target(TDW_C_INTERVAL_DAY, 28);
    // Both converters exist before either is used, one from narrow and one from wide text, so any
    // parser shared between them would show up in the steps that follow.
    AutoPtr<ISqlToCConverter> first = Build(TextSource(TDW_SQL_VARCHAR, "12"), target);
    AutoPtr<ISqlToCConverter> second = Build(TextSource(TDW_SQL_WVARCHAR, "34"), target);
    EXPECT_EQ("", ConvertInto(*first, TextSource(TDW_SQL_VARCHAR, "12"), target, 28).m_state);
    // Replacing the pointer releases the first converter while the second has yet to run. If the
    // second relied on a parser held by the first, its conversion below would use an object that
    // is gone.
    first = AutoPtr<ISqlToCConverter>();
    const Outcome outcome = ConvertInto(*second, TextSource(TDW_SQL_WVARCHAR, "34"), target, 28);
    EXPECT_EQ("", outcome.m_state);
    // The two texts differ, so a 12 here would mean that the first converter's value had leaked
    // into the second.
    EXPECT_EQ(IntervalStruct(SQL_IS_DAY, 0, {34}), outcome.m_bytes);
}

// Every value a converter hands its functor is the one of its build time.
TEST_F(FamiliesTest, LaterMetadataChangesDoNotReachABuiltConverter)
{
    {
        // Wide text as bytes, cut at the buffer length of build time.
        SqlCData& target = Target(TDW_C_BINARY, 5);
        SqlData& source = TextSource(TDW_SQL_WVARCHAR, "abcd");
        AutoPtr<ISqlToCConverter> converter = Build(source, target);
        // From here on both the metadata and the real buffer have room for the full 8 bytes, so a
        // stop after 5 can come only from the length captured by Build.
        target.GetMetadata()->SetOctetLength(100);
        const Outcome outcome = ConvertInto(*converter, source, target, 100);
        EXPECT_EQ("01004", outcome.m_state);
        // The cut counts bytes, not characters: 5 bytes of UTF-16LE end after the low byte of 'c'.
        EXPECT_EQ(std::vector<unsigned char>({'a', 0, 'b', 0, 'c'}), outcome.m_bytes);
        // The reported length is that of the whole value, four characters of two bytes, and not
        // the 5 bytes written.
        EXPECT_EQ(8, outcome.m_length);
    }
    {
        // A leading precision of 3 lets 100 days through, also after the metadata says 2.
        SqlCData& target = Target(TDW_C_INTERVAL_DAY, 28);
        SqlData& hundred = ValueSource(TDW_SQL_SINTEGER, int32_t(100));
        // This run builds its own converter before the precision is raised, which shows that 100,
        // with three digits, really is refused at the default. Without it the success below would
        // prove little.
        EXPECT_EQ("22015", Run(hundred, target, 28).m_state) << "the default leading precision is 2";
        target.GetMetadata()->SetLengthOrIntervalPrecision(3);
        AutoPtr<ISqlToCConverter> converter = Build(hundred, target);
        target.GetMetadata()->SetLengthOrIntervalPrecision(2);
        const Outcome outcome = ConvertInto(*converter, hundred, target, 28);
        EXPECT_EQ("", outcome.m_state);
        EXPECT_EQ(IntervalStruct(SQL_IS_DAY, 0, {100}), outcome.m_bytes);
    }
    {
        // Precision and scale of a C NUMERIC.
        SqlCData& target = Target(TDW_C_NUMERIC, 19);
        target.GetMetadata()->SetPrecision(10);
        target.GetMetadata()->SetScale(2);
        SqlData& source = TextSource(TDW_SQL_VARCHAR, "123.45");
        AutoPtr<ISqlToCConverter> converter = Build(source, target);
        // A precision of 3 with scale 0 has no room for 123.45 with its fraction. The empty state
        // and the unchanged value show that the converter still works with 10 and 2.
        target.GetMetadata()->SetPrecision(3);
        target.GetMetadata()->SetScale(0);
        const Outcome outcome = ConvertInto(*converter, source, target, 19);
        EXPECT_EQ("", outcome.m_state);
        // The bytes are precision, scale, sign (1 for positive) and then a 16-byte little-endian
        // integer. 12345 is 0x3039, so 0x39 comes first, and the resize below supplies the zero
        // high bytes.
        std::vector<unsigned char> expected = {10, 2, 1, 0x39, 0x30}; // 12345 at scale 2
        expected.resize(19, 0);
        EXPECT_EQ(expected, outcome.m_bytes);
    }
}

// The source column's precision and scale play no part in a C NUMERIC.
TEST_F(FamiliesTest, NumericTargetsTakeOnlyTheTargetsPrecisionAndScale)
{
    std::string first;
    // The pairs become precision 1 with scale 0 and precision 30 with scale 29. Either leaves a
    // single integer digit, so -98.7 would fit neither if the source's numbers were applied.
    for (int16_t precision : {int16_t(1), int16_t(30)})
    {
        SqlTypeMetadata& metadata = SourceMetadata(TDW_SQL_VARCHAR);
        metadata.SetEncoding(ENC_UTF_8);
        metadata.SetPrecision(precision);
        metadata.SetScale(static_cast<int16_t>(precision - 1));
        SqlCData& target = Target(TDW_C_NUMERIC, 19);
        target.GetMetadata()->SetPrecision(10);
        target.GetMetadata()->SetScale(2);
        const Outcome outcome = Run(Source(metadata, Encode("-98.7", ENC_UTF_8)), target, 19);
        EXPECT_EQ("", outcome.m_state);
        // Describe always puts two slashes in its text, so an empty string can only mean the first
        // round. The second round is then compared with the first.
        if (first.empty())
        {
            first = Describe(outcome);
        }
        EXPECT_EQ(first, Describe(outcome));
    }
}

// Numbers and BIT have cells for the multi-field C intervals only to refuse every value there.
TEST_F(FamiliesTest, MultiFieldIntervalsFromNumbersAreAlwaysRefused)
{
    // The values are as small as 1 and 5 and would fit any interval field, so the refusals follow
    // from the kind of target and not from the size of the number. Callables are used so that the
    // source is made anew for each target.
    const std::function<SqlData&()> sources[] = {
        [this]() -> SqlData& { return ValueSource(TDW_SQL_SSMALLINT, int16_t(5)); },
        [this]() -> SqlData& { return ValueSource(TDW_SQL_BIT, uint8_t(1)); },
        [this]() -> SqlData& { return ValueSource(TDW_SQL_NUMERIC, TDWExactNumericType(uint64_t(1), 0, 1)); },
        [this]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, 1.0); },
    };
    for (const std::function<SqlData&()>& source : sources)
    {
        for (TDWType target :
             {TDW_C_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_YEAR_TO_MONTH})
        {
            SCOPED_TRACE(target);
            const Outcome outcome = Run(source(), Target(target, 28), 28);
            EXPECT_EQ("22015", outcome.m_state);
            EXPECT_TRUE(outcome.m_bytes.empty());
        }
    }
}

// BIT, binary, GUID and interval values into C WCHAR use the driver manager's encoding of the
// build time; numbers and dates the target metadata's.
TEST_F(FamiliesTest, WideTextEncodingComesFromWhereTheFamilyTakesIt)
{
    const TDWGuid guid("12345678-9ABC-DEF0-1234-56789ABCDEF0", true);
    TDWSingleFieldInterval days;
    days.m_value = 15;
    TDWDate date;
    date.m_year = 2024;
    date.m_month = 2;
    date.m_day = 29;
    struct Case
    {
        std::string name;
        std::function<SqlData&()> source;
        std::string text;
        // Tells which setting decides the expected encoding: true for s_driverManagerEncoding,
        // false for the encoding in the target's metadata.
        bool fromDriverManager;
    };
    const Case cases[] = {
        {"GUID", [&]() -> SqlData& { return ValueSource(TDW_SQL_GUID, guid); }, "12345678-9ABC-DEF0-1234-56789ABCDEF0",
         true},
        {"BIT", [&]() -> SqlData& { return ValueSource(TDW_SQL_BIT, uint8_t(1)); }, "1", true},
        {"VARBINARY", [&]() -> SqlData& { return Source(TDW_SQL_VARBINARY, {0x0F}); }, "0F", true},
        {"INTERVAL DAY", [&]() -> SqlData& { return ValueSource(TDW_SQL_INTERVAL_DAY, days); }, "15", true},
        {"INTEGER", [&]() -> SqlData& { return ValueSource(TDW_SQL_SINTEGER, int32_t(15)); }, "15", false},
        {"DOUBLE", [&]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, 1.5); }, "1.5", false},
        {"DATE", [&]() -> SqlData& { return ValueSource(TDW_SQL_TYPE_DATE, date); }, "2024-02-29", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The two settings start out different and are swapped after Build. A family that read its
        // own setting too late, or the other setting at build time, would produce the wrong code
        // unit width. The static is set again in each round because the previous round left it at
        // UTF-32LE.
        kadro_wstring::s_driverManagerEncoding = ENC_UTF_16LE;
        SqlCData& target = Target(TDW_C_WCHAR, 200);
        target.GetMetadata()->SetEncoding(ENC_UTF_32LE);
        SqlData& source = c.source();
        AutoPtr<ISqlToCConverter> converter = Build(source, target);
        kadro_wstring::s_driverManagerEncoding = ENC_UTF_32LE;
        target.GetMetadata()->SetEncoding(ENC_UTF_16LE);
        const Outcome outcome = ConvertInto(*converter, source, target, 200);
        EXPECT_EQ("", outcome.m_state);
        const EncodingType expected = c.fromDriverManager ? ENC_UTF_16LE : ENC_UTF_32LE;
        std::vector<unsigned char> text = Encode(c.text, expected);
        // Compared before the terminator is appended, because the reported length leaves it out:
        // "15" in UTF-16LE reports 4 bytes although 6 are written.
        EXPECT_EQ(static_cast<int64_t>(text.size()), outcome.m_length);
        // The terminator is one whole code unit, so its size follows the expected encoding: 2
        // bytes for UTF-16 and 4 for UTF-32.
        text.insert(text.end(), (ENC_UTF_16LE == expected) ? 2 : 4, 0);
        EXPECT_EQ(text, outcome.m_bytes);
    }
}

// An empty text or byte string is a value like any other: it may arrive without a buffer of its own.
TEST_F(FamiliesTest, EmptyValuesConvert)
{
    struct Case
    {
        TDWType source;
        TDWType target;
        // An empty state means the conversion succeeds. "error" is a marker and no SQLSTATE; it
        // selects the branch below that checks just the class of the error.
        std::string state;
        std::vector<unsigned char> bytes;
    };
    // Text targets still receive a terminator of one code unit, while C BINARY has none and gets
    // no bytes at all. In both cases the reported length is 0.
    const Case cases[] = {
        {TDW_SQL_VARCHAR, TDW_C_CHAR, "", {0}},           {TDW_SQL_WVARCHAR, TDW_C_WCHAR, "", {0, 0}},
        {TDW_SQL_VARCHAR, TDW_C_WCHAR, "", {0, 0}},       {TDW_SQL_WVARCHAR, TDW_C_CHAR, "", {0}},
        {TDW_SQL_VARCHAR, TDW_C_BINARY, "", {}},          {TDW_SQL_VARBINARY, TDW_C_CHAR, "", {0}},
        {TDW_SQL_VARBINARY, TDW_C_BINARY, "", {}},        {TDW_SQL_VARCHAR, TDW_C_SLONG, "error", {}},
        {TDW_SQL_WVARCHAR, TDW_C_TYPE_DATE, "error", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target));
        SqlTypeMetadata& metadata = SourceMetadata(c.source);
        metadata.SetEncoding((TDW_SQL_WVARCHAR == c.source) ? ENC_UTF_16LE : ENC_UTF_8);
        SqlCData& target = Target(c.target, 16);
        target.GetMetadata()->SetEncoding((TDW_C_WCHAR == c.target) ? ENC_UTF_16LE : ENC_UTF_8);
        const Outcome outcome = Run(Source(metadata, {}), target, 16);
        EXPECT_TRUE(outcome.m_canariesIntact);
        if (c.state.empty())
        {
            EXPECT_EQ("", outcome.m_state);
            EXPECT_EQ(c.bytes, outcome.m_bytes);
            EXPECT_EQ(0, outcome.m_length);
        }
        else
        {
            // Which error an empty text is for a number or a date is the parser's to say.
            EXPECT_EQ("22", outcome.m_state.substr(0, 2));
            EXPECT_TRUE(outcome.m_bytes.empty());
        }
    }
}

// The project's conversion rules hold through the converters: no NaN, infinity or out-of-range
// value reaches a cast, bounds are exact, and only fraction digits are dropped from text.
TEST_F(FamiliesTest, ConversionPoliciesHoldThroughTheConverters)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::string name;
        std::function<SqlData&()> source;
        TDWType target;
        size_t buffer;
        std::string state;
        std::string text; ///< for text targets, what is written
    };
    // 2^63 arrives as a double, an unsigned integer and a text. The largest signed 64-bit value is
    // 2^63 - 1, which rounds up to 2^63 as a double, so a plain "greater than the maximum" test in
    // doubles would let it through. For text, a 5-byte buffer holds four characters and the
    // terminator: 12.25 becomes "12.2", but 123456.5 would lose integer digits and is refused.
    const Case cases[] = {
        {"NaN to SLONG", [&]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, nan); }, TDW_C_SLONG, 4, "22003", ""},
        {"infinity to SBIGINT", [&]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, infinity); }, TDW_C_SBIGINT, 8,
         "22003", ""},
        {"NaN to NUMERIC", [&]() -> SqlData& { return ValueSource(TDW_SQL_FLOAT, nan); }, TDW_C_NUMERIC, 19, "22003",
         ""},
        {"infinity to INTERVAL DAY", [&]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, -infinity); },
         TDW_C_INTERVAL_DAY, 28, "22015", ""},
        {"2^63 to SBIGINT", [&]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, 9223372036854775808.0); },
         TDW_C_SBIGINT, 8, "22003", ""},
        {"UBIGINT 2^63 to SBIGINT", [&]() -> SqlData& { return ValueSource(TDW_SQL_UBIGINT, uint64_t(1) << 63); },
         TDW_C_SBIGINT, 8, "22003", ""},
        {"text 2^63 to SBIGINT", [&]() -> SqlData& { return TextSource(TDW_SQL_VARCHAR, "9223372036854775808"); },
         TDW_C_SBIGINT, 8, "22003", ""},
        {"-1 to UTINYINT", [&]() -> SqlData& { return ValueSource(TDW_SQL_SINTEGER, int32_t(-1)); }, TDW_C_UTINYINT, 1,
         "22003", ""},
        {"integer digits that do not fit", [&]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, 123456.5); },
         TDW_C_CHAR, 5, "22003", ""},
        {"fraction digits dropped", [&]() -> SqlData& { return ValueSource(TDW_SQL_DOUBLE, 12.25); }, TDW_C_CHAR, 5,
         "01S07", "12.2"},
        {"exact fraction digits dropped",
         [&]() -> SqlData& { return ValueSource(TDW_SQL_NUMERIC, TDWExactNumericType(uint64_t(1225), 2, 1)); },
         TDW_C_CHAR, 4, "01004", "12"}, // a point left last goes too
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Run(c.source(), Target(c.target, c.buffer), c.buffer);
        EXPECT_TRUE(outcome.m_canariesIntact);
        EXPECT_EQ(c.state, outcome.m_state);
        // The states listed here start with '2' for errors and '0' for warnings. An error must
        // leave no part of a value behind, while a warning comes with the shortened text.
        if ('2' == c.state[0])
        {
            // An interval structure may keep its type code and sign, never a field.
            const size_t kept = (TDW_C_INTERVAL_DAY == c.target) ? std::min<size_t>(8, outcome.m_bytes.size()) : 0;
            // The fields begin at offset 8, after type code and sign. Limiting that offset to the
            // vector's size keeps the start of the range valid when nothing was written, and the
            // check then passes on an empty range.
            EXPECT_TRUE(std::all_of(outcome.m_bytes.begin() + static_cast<long>(kept), outcome.m_bytes.end(),
                                    [](unsigned char in_byte) { return 0 == in_byte; }));
        }
        else
        {
            // The last byte is left out of the text because it is the terminator, which is checked
            // on its own in the next line.
            EXPECT_EQ(c.text, std::string(outcome.m_bytes.begin(), outcome.m_bytes.end() - 1));
            EXPECT_EQ(0, outcome.m_bytes.back());
        }
    }
}
