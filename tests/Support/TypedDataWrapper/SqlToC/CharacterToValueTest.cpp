/*
 * Checks the conversion of character text, narrow and wide, into C integers, floating-point
 * values, bits, numerics, dates, times and GUIDs. Parse turns a literal into source bytes and
 * wraps the conversion in a callable; a table row pairs that callable with the expected
 * diagnostic, target bytes and length, and RunCases takes the whole table. An empty byte list
 * means that no value is expected, either because the text is refused or because there is no
 * target buffer. Precision, scale and source encoding reach the functor through a setup callback.
 */
#include "SqlToCTestSupport.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    // Wide source types get the text as two-byte units and the others get its characters as they
    // are, both without a terminator, so "42" becomes 34 00 32 00 or 34 32. The inner lambda
    // copies in_setUp because the returned callable can run after Parse has returned.
    template <TDWType S, TDWType T>
    std::function<Outcome()> Parse(const std::string& in_text, size_t in_buffer,
                                   std::function<void(SqlToCFunctor<S, T>&)> in_setUp = {}, bool in_nullTarget = false)
    {
        const std::vector<unsigned char> bytes = SqlToC::IsWideCharacterSource(S)
                                                     ? WideText(in_text, 2, false)
                                                     : std::vector<unsigned char>(in_text.begin(), in_text.end());
        return ConvBytes<S, T>(
            bytes, in_buffer,
            [=](SqlToCFunctor<S, T>& io_functor)
            {
                if constexpr (SqlToC::IsWideCharacterSource(S))
                {
                    // The encoding has to match the byte order of the units built above. It is set
                    // before in_setUp runs, so a case can still override it.
                    io_functor.m_sourceEncoding = ENC_UTF_16LE;
                }
                if (in_setUp)
                {
                    in_setUp(io_functor);
                }
            },
            in_nullTarget);
    }

    std::vector<unsigned char> GuidBytes()
    {
        TDWGuid guid("12345678-9ABC-DEF0-0123-456789ABCDEF", true);
        // The TDWGuid object is larger than the GUID value, whose 16 bytes come first; only those
        // belong to the C GUID that the rows expect.
        const std::vector<unsigned char> bytes = BytesOf(guid);
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + 16);
    }
}

TEST(CharacterToValueTest, IntegersParseWithBlanksSignsAndFractions)
{
    // A fraction is cut toward zero: 12.7 gives 12 with 01S07:D, -12.7 gives -12 with 01S07:U, and
    // 12.000 gives no warning because only zeros are lost. With 22003 the suffix L marks a value
    // above the range, such as 300 for a signed byte, and S one below it, such as -1 for an
    // unsigned byte. Infinity is accepted in shortened forms such as "inf" and "Infin", whereas
    // "in" is 22018. 2^63 is one above the signed 64-bit maximum but fits the unsigned type.
    // Without a buffer, 1.5 still posts its warning.
    RunCases({
        {"42 with blanks", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("  42  ", 4), "", BytesOf<int32_t>(42), 4},
        {"12.7", Parse<TDW_SQL_VARCHAR, TDW_C_SLONG>("12.7", 4), "01S07:D", BytesOf<int32_t>(12), 4},
        {"-12.7", Parse<TDW_SQL_CHAR, TDW_C_SSHORT>("-12.7", 2), "01S07:U", BytesOf<int16_t>(-12), 2},
        {"12.000", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("12.000", 4), "", BytesOf<int32_t>(12), 4},
        {"inf", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("inf", 4), "22003:L", {}, 4},
        {"Infin", Parse<TDW_SQL_LONGVARCHAR, TDW_C_UBIGINT>("Infin", 8), "22003:L", {}, 8},
        {"INFINITY", Parse<TDW_SQL_CHAR, TDW_C_STINYINT>("INFINITY", 1), "22003:L", {}, 1},
        {"-Inf", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("-Inf", 4), "22003:S", {}, 4},
        {"nan", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("nan", 4), "22003:I", {}, 4},
        {"in", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("in", 4), "22018", {}, 4},
        {"empty", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("", 4), "22018", {}, 4},
        {"blanks", Parse<TDW_SQL_CHAR, TDW_C_SLONG>("   ", 4), "22018", {}, 4},
        {"300 to STINYINT", Parse<TDW_SQL_CHAR, TDW_C_STINYINT>("300", 1), "22003:L", {}, 1},
        {"-1 to UTINYINT", Parse<TDW_SQL_CHAR, TDW_C_UTINYINT>("-1", 1), "22003:S", {}, 1},
        {"2^63 to SBIGINT", Parse<TDW_SQL_CHAR, TDW_C_SBIGINT>("9223372036854775808", 8), "22003:L", {}, 8},
        {"2^63 to UBIGINT", Parse<TDW_SQL_CHAR, TDW_C_UBIGINT>("9223372036854775808", 8), "",
         BytesOf<uint64_t>(uint64_t(1) << 63), 8},
        {"VARCHAR to C LONG", Parse<TDW_SQL_VARCHAR, TDW_C_LONG>("-7", 4), "", BytesOf<int32_t>(-7), 4},
        {"WVARCHAR to C LONG", Parse<TDW_SQL_WVARCHAR, TDW_C_LONG>("-7", 4), "", BytesOf<int32_t>(-7), 4},
        {"WLONGVARCHAR to C LONG", Parse<TDW_SQL_WLONGVARCHAR, TDW_C_LONG>("x", 4), "22018", {}, 4},
        {"wide 42", Parse<TDW_SQL_WCHAR, TDW_C_USHORT>("42", 2), "", BytesOf<uint16_t>(42), 2},
        {"no buffer", Parse<TDW_SQL_CHAR, TDW_C_SBIGINT>("1.5", 8, {}, true), "01S07:D", {}, 8},
    });
}

TEST(CharacterToValueTest, WideTextAboveLatin1IsNoNumber)
{
    // ARABIC-INDIC DIGIT FOUR, U+0664.
    const std::vector<unsigned char> text{0x64, 0x06};
    // Unicode classes this character as a decimal digit, yet it must not be read as 4: both the
    // number and the date conversion answer 22018.
    RunCases({
        {"to SLONG",
         ConvBytes<TDW_SQL_WCHAR, TDW_C_SLONG>(text, 4,
                                               [](SqlToCFunctor<TDW_SQL_WCHAR, TDW_C_SLONG>& io_functor)
                                               { io_functor.m_sourceEncoding = ENC_UTF_16LE; }),
         "22018",
         {},
         4},
        {"to DATE",
         ConvBytes<TDW_SQL_WCHAR, TDW_C_TYPE_DATE>(text, 6,
                                                   [](SqlToCFunctor<TDW_SQL_WCHAR, TDW_C_TYPE_DATE>& io_functor)
                                                   { io_functor.m_sourceEncoding = ENC_UTF_16LE; }),
         "22018",
         {},
         6},
    });
}

TEST(CharacterToValueTest, NumbersBitDatesAndGuid)
{
    // Precision 5 and scale 1 turn 123.45 into the unscaled integer 1234, and the lost 0.05 is
    // what posts 01S07.
    auto numeric = [](SqlToCFunctor<TDW_SQL_CHAR, TDW_C_NUMERIC>& io_functor)
    {
        io_functor.m_targetPrecision = 5;
        io_functor.m_targetScale = 1;
    };
    auto wideNumeric = [](SqlToCFunctor<TDW_SQL_WCHAR, TDW_C_NUMERIC>& io_functor)
    {
        io_functor.m_targetPrecision = 5;
        io_functor.m_targetScale = 1;
    };
    auto milliseconds = [](SqlToCFunctor<TDW_SQL_CHAR, TDW_C_TYPE_TIMESTAMP>& io_functor)
    { io_functor.m_targetPrecision = 3; };
    // Precision 3 keeps three of the nine fraction digits, so .678901234 is expected as 678000000
    // nanoseconds: cut, not rounded up to 679.
    const SqlToC::CTimestamp stamp = {2024, 1, 2, 3, 4, 5, 678000000};
    // The third argument of NumericBytes is the sign, 1 for positive and 0 for negative. Date
    // fields are 16-bit little-endian, so 2024 (0x07E8) appears as E8 07. Empty or blank text is
    // 22018 for dates, while a malformed GUID is 22003:I. 1e39 is refused because the largest
    // float is about 3.4e38.
    RunCases({
        {"1.5 to DOUBLE", Parse<TDW_SQL_CHAR, TDW_C_DOUBLE>("1.5", 8), "", BytesOf(1.5), 8},
        {"1e39 to FLOAT", Parse<TDW_SQL_CHAR, TDW_C_FLOAT>("1e39", 4), "22003:L", {}, 4},
        {"wide -2.5 to FLOAT", Parse<TDW_SQL_WCHAR, TDW_C_FLOAT>("-2.5", 4), "", BytesOf(-2.5f), 4},
        {"1 to BIT", Parse<TDW_SQL_CHAR, TDW_C_BIT>("1", 1), "", {1}, 1},
        {"2 to BIT", Parse<TDW_SQL_CHAR, TDW_C_BIT>("2", 1), "22003:L", {}, 1},
        {"123.45 to NUMERIC(5,1)", Parse<TDW_SQL_CHAR, TDW_C_NUMERIC>("123.45", 19, numeric), "01S07:D",
         NumericBytes(5, 1, 1, 1234), 19},
        {"wide -123.45 to NUMERIC(5,1)", Parse<TDW_SQL_WCHAR, TDW_C_NUMERIC>("-123.45", 19, wideNumeric), "01S07:U",
         NumericBytes(5, 1, 0, 1234), 19},
        {"abc to NUMERIC", Parse<TDW_SQL_CHAR, TDW_C_NUMERIC>("abc", 19, numeric), "22018", {}, 19},
        {"date", Parse<TDW_SQL_CHAR, TDW_C_TYPE_DATE>("2024-02-29", 6), "", {0xE8, 0x07, 2, 0, 29, 0}, 6},
        {"date escape", Parse<TDW_SQL_CHAR, TDW_C_TYPE_DATE>("{d '2024-02-29'}", 6), "", {0xE8, 0x07, 2, 0, 29, 0}, 6},
        {"date with a time",
         Parse<TDW_SQL_CHAR, TDW_C_TYPE_DATE>("2024-02-29 10:00:00", 6),
         "01S07:D",
         {0xE8, 0x07, 2, 0, 29, 0},
         6},
        {"no date", Parse<TDW_SQL_CHAR, TDW_C_TYPE_DATE>("tomorrow", 6), "22018", {}, 6},
        {"empty date", Parse<TDW_SQL_VARCHAR, TDW_C_TYPE_DATE>("", 6), "22018", {}, 6},
        {"blank date", Parse<TDW_SQL_CHAR, TDW_C_TYPE_DATE>("   ", 6), "22018", {}, 6},
        {"empty timestamp", Parse<TDW_SQL_CHAR, TDW_C_TYPE_TIMESTAMP>("", 16), "22018", {}, 16},
        {"time", Parse<TDW_SQL_WVARCHAR, TDW_C_TYPE_TIME>("13:05:09", 6), "", {13, 0, 5, 0, 9, 0}, 6},
        {"timestamp to milliseconds",
         Parse<TDW_SQL_CHAR, TDW_C_TYPE_TIMESTAMP>("2024-01-02 03:04:05.678901234", 16, milliseconds), "01S07:D",
         BytesOf(stamp), 16},
        {"GUID", Parse<TDW_SQL_CHAR, TDW_C_GUID>("12345678-9ABC-DEF0-0123-456789ABCDEF", 16), "", GuidBytes(), 16},
        {"wide GUID in braces", Parse<TDW_SQL_WCHAR, TDW_C_GUID>("{12345678-9ABC-DEF0-0123-456789ABCDEF}", 16), "",
         GuidBytes(), 16},
        {"no GUID", Parse<TDW_SQL_CHAR, TDW_C_GUID>("xyz", 16), "22003:I", {}, 16},
    });
}
