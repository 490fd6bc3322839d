/*
 * Checks three groups of conversions: binary values written as hexadecimal text, values copied
 * into a C type of the same kind, and a BIT sent to many targets, plus the refusal of numbers for
 * intervals of several fields. Each table row gives a source value, a buffer size and the expected
 * diagnostic, bytes and length. Utf16 and Leading supply the functor settings that some targets
 * need before they convert.
 */
#include "SqlToCTestSupport.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    const std::vector<unsigned char> BYTES{0x01, 0xAB};

    // Pins the encoding to two-byte units, which the expected bytes and lengths in the wide rows
    // assume.
    template <TDWType S>
    std::function<void(SqlToCFunctor<S, TDW_C_WCHAR>&)> Utf16()
    {
        return [](SqlToCFunctor<S, TDW_C_WCHAR>& io_functor) { io_functor.m_targetEncoding = ENC_UTF_16LE; };
    }

    template <TDWType T>
    std::function<void(SqlToCFunctor<TDW_SQL_BIT, T>&)> Leading(uint64_t in_precision)
    {
        return [=](SqlToCFunctor<TDW_SQL_BIT, T>& io_functor) { io_functor.m_targetLeadingPrecision = in_precision; };
    }
}

// Each source byte becomes two digits, and only whole pairs are written: a 4-byte buffer has room
// for three digits and the terminator but gets "01". Cutting is the 01004 warning, not a refusal,
// and the length stays 4 so the caller can size a new buffer. One byte holds just the terminator;
// in UTF-16 it holds nothing, as a terminator takes two.
TEST(BitBinarySameKindTest, BinaryAsHexadecimalText)
{
    RunCases({
        {"into 5", ConvBytes<TDW_SQL_BINARY, TDW_C_CHAR>(BYTES, 5), "", Text("01AB"), 4},
        {"into 4", ConvBytes<TDW_SQL_VARBINARY, TDW_C_CHAR>(BYTES, 4), "01004", Text("01"), 4},
        {"into 3", ConvBytes<TDW_SQL_BINARY, TDW_C_CHAR>(BYTES, 3), "01004", Text("01"), 4},
        {"into 1", ConvBytes<TDW_SQL_BINARY, TDW_C_CHAR>(BYTES, 1), "01004", {0}, 4},
        {"into 0", ConvBytes<TDW_SQL_BINARY, TDW_C_CHAR>(BYTES, 0), "01004", {}, 4},
        {"empty into 1", ConvBytes<TDW_SQL_LONGVARBINARY, TDW_C_CHAR>({}, 1), "", {0}, 0},
        {"UTF-16 into 10", ConvBytes<TDW_SQL_BINARY, TDW_C_WCHAR>(BYTES, 10, Utf16<TDW_SQL_BINARY>()), "",
         WideText("01AB", 2), 8},
        {"UTF-16 into 6", ConvBytes<TDW_SQL_BINARY, TDW_C_WCHAR>(BYTES, 6, Utf16<TDW_SQL_BINARY>()), "01004",
         WideText("01", 2), 8},
        {"UTF-16 into 1",
         ConvBytes<TDW_SQL_VARBINARY, TDW_C_WCHAR>(BYTES, 1, Utf16<TDW_SQL_VARBINARY>()),
         "01004",
         {},
         8},
        {"no buffer", ConvBytes<TDW_SQL_BINARY, TDW_C_CHAR>(BYTES, 3, {}, true), "01004", {}, 4},
    });
}

// Sources and targets share one representation, so the expected bytes are those of the source. The
// extreme and negative values, such as year -44, would show a lost sign or high byte.
TEST(BitBinarySameKindTest, SameKindValuesAreCopied)
{
    TDWDate date;
    date.m_year = -44;
    date.m_month = 3;
    date.m_day = 15;
    RunCases({
        {"UTINYINT", Conv<TDW_SQL_UTINYINT, TDW_C_UTINYINT>(uint8_t(200), 1), "", {200}, 1},
        {"STINYINT", Conv<TDW_SQL_STINYINT, TDW_C_STINYINT>(int8_t(-1), 1), "", {0xFF}, 1},
        {"SSMALLINT to SHORT", Conv<TDW_SQL_SSMALLINT, TDW_C_SHORT>(int16_t(-2), 2), "", BytesOf<int16_t>(-2), 2},
        {"SINTEGER to LONG", Conv<TDW_SQL_SINTEGER, TDW_C_LONG>(int32_t(-3), 4), "", BytesOf<int32_t>(-3), 4},
        {"UBIGINT", Conv<TDW_SQL_UBIGINT, TDW_C_UBIGINT>(~uint64_t(0), 8), "", BytesOf(~uint64_t(0)), 8},
        {"REAL to FLOAT", Conv<TDW_SQL_REAL, TDW_C_FLOAT>(1.25f, 4), "", BytesOf(1.25f), 4},
        {"FLOAT to DOUBLE", Conv<TDW_SQL_FLOAT, TDW_C_DOUBLE>(-0.5, 8), "", BytesOf(-0.5), 8},
        {"DATE", Conv<TDW_SQL_TYPE_DATE, TDW_C_TYPE_DATE>(date, 6), "", BytesOf(date), 6},
        {"no buffer", Conv<TDW_SQL_SBIGINT, TDW_C_SBIGINT>(int64_t(1), 8, {}, true), "", {}, 8},
    });
}

// A refused conversion still reports the size it needs: LONG into 3 bytes gives 4, NUMERIC into 18
// gives 19. Text needs the digit and a terminator, so 2 bytes, or 4 in UTF-16. The interval rows
// put the 1 in the target's own field; with leading precision 0 even one digit overflows, with or
// without a buffer.
TEST(BitBinarySameKindTest, BitIntoEveryType)
{
    RunCases({
        {"CHAR into 2", Conv<TDW_SQL_BIT, TDW_C_CHAR>(uint8_t(1), 2), "", Text("1"), 1},
        {"CHAR into 1", Conv<TDW_SQL_BIT, TDW_C_CHAR>(uint8_t(1), 1), "22003:I", {}, 1},
        {"BIT", Conv<TDW_SQL_BIT, TDW_C_BIT>(uint8_t(1), 1), "", {1}, 1},
        {"BINARY", Conv<TDW_SQL_BIT, TDW_C_BINARY>(uint8_t(0), 1), "", {0}, 1},
        {"BINARY into 0", Conv<TDW_SQL_BIT, TDW_C_BINARY>(uint8_t(0), 0), "22003:I", {}, 1},
        {"SSHORT", Conv<TDW_SQL_BIT, TDW_C_SSHORT>(uint8_t(1), 2), "", BytesOf<int16_t>(1), 2},
        {"ULONG", Conv<TDW_SQL_BIT, TDW_C_ULONG>(uint8_t(1), 4), "", BytesOf<uint32_t>(1), 4},
        {"LONG into 3", Conv<TDW_SQL_BIT, TDW_C_LONG>(uint8_t(1), 3), "22003:I", {}, 4},
        {"UBIGINT", Conv<TDW_SQL_BIT, TDW_C_UBIGINT>(uint8_t(1), 8), "", BytesOf<uint64_t>(1), 8},
        {"FLOAT", Conv<TDW_SQL_BIT, TDW_C_FLOAT>(uint8_t(1), 4), "", BytesOf(1.0f), 4},
        {"DOUBLE", Conv<TDW_SQL_BIT, TDW_C_DOUBLE>(uint8_t(0), 8), "", BytesOf(0.0), 8},
        {"NUMERIC", Conv<TDW_SQL_BIT, TDW_C_NUMERIC>(uint8_t(1), 19), "", NumericBytes(1, 0, 1, 1), 19},
        {"NUMERIC into 18", Conv<TDW_SQL_BIT, TDW_C_NUMERIC>(uint8_t(1), 18), "22003:I", {}, 19},
        {"UTF-16 WCHAR", Conv<TDW_SQL_BIT, TDW_C_WCHAR>(uint8_t(1), 4, Utf16<TDW_SQL_BIT>()), "", WideText("1", 2), 2},
        {"UTF-16 WCHAR into 3", Conv<TDW_SQL_BIT, TDW_C_WCHAR>(uint8_t(1), 3, Utf16<TDW_SQL_BIT>()), "22003:I", {}, 2},
        {"DAY", Conv<TDW_SQL_BIT, TDW_C_INTERVAL_DAY>(uint8_t(1), 28, Leading<TDW_C_INTERVAL_DAY>(2)), "",
         IntervalBytes(3, 0, {1}), 28},
        {"MINUTE", Conv<TDW_SQL_BIT, TDW_C_INTERVAL_MINUTE>(uint8_t(1), 28, Leading<TDW_C_INTERVAL_MINUTE>(2)), "",
         IntervalBytes(5, 0, {0, 0, 1}), 28},
        {"YEAR in precision 0", Conv<TDW_SQL_BIT, TDW_C_INTERVAL_YEAR>(uint8_t(1), 28, Leading<TDW_C_INTERVAL_YEAR>(0)),
         "22015:L", IntervalBytes(1, 0), 28},
        {"interval without buffer",
         Conv<TDW_SQL_BIT, TDW_C_INTERVAL_SECOND>(uint8_t(1), 28, Leading<TDW_C_INTERVAL_SECOND>(0), true),
         "22015:L",
         {},
         28},
    });
}

TEST(BitBinarySameKindTest, NumbersAreRefusedForMultiFieldIntervals)
{
    std::vector<Case> cases = {
        {"DOUBLE 1.5 to DAY TO HOUR", Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY_TO_HOUR>(1.5, 28), "22015:I", {}, 28},
        {"BIT to YEAR TO MONTH", Conv<TDW_SQL_BIT, TDW_C_INTERVAL_YEAR_TO_MONTH>(uint8_t(1), 28), "22015:I", {}, 28},
        {"UBIGINT to MINUTE TO SECOND",
         Conv<TDW_SQL_UBIGINT, TDW_C_INTERVAL_MINUTE_TO_SECOND>(uint64_t(1), 28),
         "22015:I",
         {},
         28},
    };
    RunCases(cases);
    // The length stays as the caller set it.
    SqlToCFunctor<TDW_SQL_NUMERIC, TDW_C_INTERVAL_HOUR_TO_SECOND> functor;
    const TDWExactNumericType value(int32_t(5));
    // In the rows above, 28 is both the buffer size and the struct size and cannot show whether
    // the length was written. Starting from -7, a length no conversion would report, makes any
    // write visible.
    EXPECT_EQ(-7, Call(functor, &value, sizeof(value), 28, -7).m_length);
}
