// Conversions end to end through unixODBC, pyodbc and the stand-in in front of PostgreSQL: one row
// holding a value of every server type the driver maps, read with SQLGetData into every C type,
// each cell compared with what the test works out from the row's literals; one value of every C
// type bound as a parameter, echoed back by the server as text; columns into buffers of every
// length; and values that once converted wrongly.

#include "ConversionsFixture.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
    /// What one SQLGetData call returned: "<SQLRETURN>|<SQLSTATE or ->" and, when it succeeded,
    /// the value as odbc_conversions prints it.
    struct Cell
    {
        std::string status;
        std::string value;
        bool operator==(const Cell& in_other) const { return status == in_other.status && value == in_other.value; }
    };

    void PrintTo(const Cell& in_cell, std::ostream* out_stream)
    {
        *out_stream << in_cell.status << " " << in_cell.value;
    }

    using Key = std::pair<int, std::string>;

    const std::vector<std::string> INTEGER_TARGETS = {"STINYINT", "UTINYINT", "TINYINT", "SSHORT",  "USHORT", "SHORT",
                                                      "SLONG",    "ULONG",    "LONG",    "SBIGINT", "UBIGINT"};
    const std::vector<std::string> DATETIME_TARGETS = {"DATE",      "TIME",      "TIMESTAMP",
                                                       "TYPE_DATE", "TYPE_TIME", "TYPE_TIMESTAMP"};
    const std::vector<std::string> SINGLE_INTERVALS = {"INTERVAL_YEAR", "INTERVAL_MONTH",  "INTERVAL_DAY",
                                                       "INTERVAL_HOUR", "INTERVAL_MINUTE", "INTERVAL_SECOND"};
    const std::vector<std::string> MULTI_INTERVALS = {
        "INTERVAL_YEAR_TO_MONTH",  "INTERVAL_DAY_TO_HOUR",    "INTERVAL_DAY_TO_MINUTE",   "INTERVAL_DAY_TO_SECOND",
        "INTERVAL_HOUR_TO_MINUTE", "INTERVAL_HOUR_TO_SECOND", "INTERVAL_MINUTE_TO_SECOND"};

    Cell Ok(const std::string& in_value)
    {
        return {"0|-", in_value};
    }
    Cell Cut(const std::string& in_value)
    {
        return {"1|01S07", in_value};
    }
    Cell Err(const std::string& in_state)
    {
        return {"-1|" + in_state, ""};
    }

    std::string Hex(const std::string& in_bytes)
    {
        std::string out;
        char pair[3];
        for (unsigned char c : in_bytes)
        {
            std::snprintf(pair, sizeof pair, "%02x", c);
            out += pair;
        }
        return out;
    }

    std::string LittleEndian(long long in_value, int in_width)
    {
        std::string bytes;
        for (int i = 0; i < in_width; ++i)
            bytes += static_cast<char>((static_cast<unsigned long long>(in_value) >> (8 * i)) & 0xff);
        return Hex(bytes);
    }

    /// The range of an integer C type.
    std::pair<long double, long double> Range(const std::string& in_target)
    {
        if ("STINYINT" == in_target || "TINYINT" == in_target)
            return {-128, 127};
        if ("UTINYINT" == in_target)
            return {0, 255};
        if ("SSHORT" == in_target || "SHORT" == in_target)
            return {-32768, 32767};
        if ("USHORT" == in_target)
            return {0, 65535};
        if ("SLONG" == in_target || "LONG" == in_target)
            return {-2147483648.0L, 2147483647.0L};
        if ("ULONG" == in_target)
            return {0, 4294967295.0L};
        if ("SBIGINT" == in_target)
            return {-9223372036854775808.0L, 9223372036854775807.0L};
        return {0, 18446744073709551615.0L};
    }

    std::string IntegerText(long double in_value)
    {
        char text[40];
        if (in_value < 0)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(in_value));
        else
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(in_value));
        return text;
    }

    /// The interval fields odbc_conversions prints for a single-field interval of whole part
    /// in_whole (and microseconds in_micros for SECOND).
    std::string SingleInterval(const std::string& in_target, long long in_whole, bool in_negative, long in_micros)
    {
        const std::string sign = in_negative ? "1" : "0";
        const std::string w = std::to_string(in_whole);
        if ("INTERVAL_YEAR" == in_target)
            return "1|" + sign + "|" + w + "-0";
        if ("INTERVAL_MONTH" == in_target)
            return "2|" + sign + "|0-" + w;
        if ("INTERVAL_DAY" == in_target)
            return "3|" + sign + "|" + w + " 0:0:0.0";
        if ("INTERVAL_HOUR" == in_target)
            return "4|" + sign + "|0 " + w + ":0:0.0";
        if ("INTERVAL_MINUTE" == in_target)
            return "5|" + sign + "|0 0:" + w + ":0.0";
        return "6|" + sign + "|0 0:0:" + w + "." + std::to_string(in_micros);
    }

    /// Every cell of a number column of value in_value, from an in_width-byte image (0 for a
    /// numeric, whose binary image the test leaves aside).
    void NumberCells(std::map<Key, Cell>& io_cells, int in_column, long double in_value, const std::string& in_text,
                     int in_width, bool in_exact, bool in_sintegerGap)
    {
        const long double whole = std::trunc(in_value);
        const bool fractional = whole != in_value;
        auto put = [&](const std::string& in_target, const Cell& in_cell) {
            io_cells[{in_column, in_target}] = in_cell;
        };
        put("CHAR", Ok(in_text));
        put("WCHAR", Ok(in_text));
        if (0 < in_width)
            put("BINARY", Ok(in_exact ? LittleEndian(static_cast<long long>(in_value), in_width)
                                      : (4 == in_width ? [&] {
                                            float f = static_cast<float>(in_value);
                                            return Hex(std::string(reinterpret_cast<const char*>(&f), 4));
                                        }()
                                                       : [&] {
                                                             double d = static_cast<double>(in_value);
                                                             return Hex(std::string(reinterpret_cast<const char*>(&d), 8));
                                                         }())));
        if (0 == in_value || 1 == in_value)
            put("BIT", Ok(IntegerText(in_value)));
        else if (0 < in_value && in_value < 2)
            put("BIT", Cut("1"));
        else
            put("BIT", Err("22003"));
        for (const std::string& target : INTEGER_TARGETS)
        {
            const auto range = Range(target);
            if (whole < range.first || whole > range.second || (in_value < 0 && 0 == range.first))
                put(target, Err("22003"));
            else
                put(target, fractional ? Cut(IntegerText(whole)) : Ok(IntegerText(whole)));
        }
        const std::string numeric =
            "38|0|" + std::string((in_value < 0) ? "-" : "") + IntegerText(std::fabs(static_cast<double>(whole)));
        put("NUMERIC", fractional ? Cut(numeric) : Ok(numeric));
        put("FLOAT", Ok(Format("%.9g", static_cast<float>(in_value))));
        put("DOUBLE", Ok(Format("%.17g", static_cast<double>(in_value))));
        for (const std::string& target : DATETIME_TARGETS)
            put(target, Err("07006"));
        put("GUID", Err("07006"));
        // Intervals take the whole part; the default leading precision is two digits.
        const bool fits = std::fabs(static_cast<double>(whole)) < 100;
        for (const std::string& target : SINGLE_INTERVALS)
        {
            const bool second = "INTERVAL_SECOND" == target;
            const long micros = static_cast<long>(std::llround(std::fabs(static_cast<double>(in_value - whole)) * 1e6));
            if (!fits)
                put(target, Err("22015"));
            else if (second)
                put(target, Ok(SingleInterval(target, std::llabs(static_cast<long long>(whole)), in_value < 0,
                                              fractional ? micros : 0)));
            else
                put(target, (fractional ? Cut : Ok)(
                                SingleInterval(target, std::llabs(static_cast<long long>(whole)), in_value < 0, 0)));
        }
        for (const std::string& target : MULTI_INTERVALS)
            put(target, Err("22015"));
        if (in_sintegerGap)
            put("INTERVAL_MINUTE_TO_SECOND", Err("07006"));
    }

    /// Every cell of a text column whose text is no number, date or interval.
    void TextCells(std::map<Key, Cell>& io_cells, int in_column, const std::string& in_text)
    {
        auto put = [&](const std::string& in_target, const Cell& in_cell) {
            io_cells[{in_column, in_target}] = in_cell;
        };
        put("CHAR", Ok(in_text));
        put("WCHAR", Ok(in_text));
        put("BINARY", Ok(Hex(in_text)));
        for (const auto* group : {&INTEGER_TARGETS, &DATETIME_TARGETS, &SINGLE_INTERVALS, &MULTI_INTERVALS})
            for (const std::string& target : *group)
                put(target, Err("22018"));
        for (const char* target : {"BIT", "NUMERIC", "FLOAT", "DOUBLE"})
            put(target, Err("22018"));
        // Not 36 characters: too long or too short for a GUID's text.
        put("GUID", Err("22003"));
    }

    /// Every cell of a text column holding a whole number: the number's cells, with the text's own
    /// character and binary forms, and text's refusals for the date, time and GUID targets.
    void TextNumberCells(std::map<Key, Cell>& io_cells, int in_column, long long in_value)
    {
        const std::string text = std::to_string(in_value);
        NumberCells(io_cells, in_column, in_value, text, 1, true, false);
        io_cells[{in_column, "BINARY"}] = Ok(Hex(text));
        for (const std::string& target : DATETIME_TARGETS)
            io_cells[{in_column, target}] = Err("22018");
        io_cells[{in_column, "GUID"}] = Err("22003");
        // A lone number read as a multi-field interval is the interval parser's affair, left aside.
        for (const std::string& target : MULTI_INTERVALS)
            io_cells.erase({in_column, target});
    }

    /// Every C type not listed yet for a column is not convertible from it.
    void RestUnconvertible(std::map<Key, Cell>& io_cells, int in_column)
    {
        for (const auto* group : {&INTEGER_TARGETS, &DATETIME_TARGETS, &SINGLE_INTERVALS, &MULTI_INTERVALS})
            for (const std::string& target : *group)
                io_cells.insert({{in_column, target}, Err("07006")});
        for (const char* target : {"BIT", "NUMERIC", "FLOAT", "DOUBLE", "GUID", "CHAR", "WCHAR", "BINARY"})
            io_cells.insert({{in_column, target}, Err("07006")});
    }

    /// The row of odbc_conversions' query, cell by cell, worked out from its literals.
    std::map<Key, Cell> ExpectedCells()
    {
        std::map<Key, Cell> cells;
        NumberCells(cells, 1, -32768, "-32768", 2, true, false);
        NumberCells(cells, 2, 2147483647.0L, "2147483647", 4, true, true);
        NumberCells(cells, 3, -9223372036854775808.0L, "-9223372036854775808", 8, true, false);
        NumberCells(cells, 4, 12345.678L, "12345.678", 0, true, false);
        NumberCells(cells, 5, 1.5L, "1.5", 4, false, false);
        NumberCells(cells, 6, -0.25L, "-0.25", 8, false, false);
        NumberCells(cells, 17, 7, "7", 2, true, false);
        // boolean (described as text, "1" for true) and varchar '42'
        TextNumberCells(cells, 15, 1);
        TextNumberCells(cells, 18, 42);
        TextCells(cells, 7, "h\xc3\xa9llo w\xc3\xb6rld");
        TextCells(cells, 8, "ab   "); // char(5) comes padded
        cells[{9, "CHAR"}] = Ok("DEADBEEF");
        cells[{9, "WCHAR"}] = Ok("DEADBEEF");
        cells[{9, "BINARY"}] = Ok("deadbeef");
        // date 2024-02-29
        for (const char* target : {"CHAR", "WCHAR"})
            cells[{10, target}] = Ok("2024-02-29");
        cells[{10, "BINARY"}] = Ok("e80702001d00");
        for (const char* target : {"DATE", "TYPE_DATE"})
            cells[{10, target}] = Ok("2024-02-29");
        for (const char* target : {"TIMESTAMP", "TYPE_TIMESTAMP"})
            cells[{10, target}] = Ok("2024-02-29 00:00:00.000000000");
        // time 13:45:56.789: the driver's time value holds whole seconds (its image has a zero
        // fraction), and a TIME structure has no fraction
        for (const char* target : {"CHAR", "WCHAR"})
            cells[{11, target}] = Ok("13:45:56.789");
        cells[{11, "BINARY"}] =
            Ok(LittleEndian(13, 2) + LittleEndian(45, 2) + LittleEndian(56, 2) + LittleEndian(0, 4));
        for (const char* target : {"TIME", "TYPE_TIME"})
            cells[{11, target}] = Ok("13:45:56");
        // A time into a timestamp takes today's date and no fraction.
        char today[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
        for (const char* target : {"TIMESTAMP", "TYPE_TIMESTAMP"})
            cells[{11, target}] = Ok(std::string(today) + " 13:45:56.000000000");
        // timestamp and timestamptz (the session is in UTC): both are SQL_TYPE_TIMESTAMP, so the
        // zoned one reads as text without its offset
        const std::string stampImage = LittleEndian(2024, 2) + LittleEndian(2, 2) + LittleEndian(29, 2) +
                                       LittleEndian(13, 2) + LittleEndian(45, 2) + LittleEndian(56, 2) +
                                       LittleEndian(789000000, 4);
        for (int column : {12, 13})
        {
            const std::string text = "2024-02-29 13:45:56.789";
            cells[{column, "CHAR"}] = Ok(text);
            cells[{column, "WCHAR"}] = Ok(text);
            cells[{column, "BINARY"}] = Ok(stampImage);
            for (const char* target : {"DATE", "TYPE_DATE"})
                cells[{column, target}] = Cut("2024-02-29");
            for (const char* target : {"TIME", "TYPE_TIME"})
                cells[{column, target}] = Cut("13:45:56");
            for (const char* target : {"TIMESTAMP", "TYPE_TIMESTAMP"})
                cells[{column, target}] = Ok("2024-02-29 13:45:56.789000000");
        }
        // interval: described as text, and its text is no single ODBC interval literal
        TextCells(cells, 14, "3 days 04:05:06.5");
        // uuid
        const std::string uuid = "12345678-9abc-def0-1234-56789abcdef0";
        cells[{16, "CHAR"}] = Ok("12345678-9ABC-DEF0-1234-56789ABCDEF0");
        cells[{16, "WCHAR"}] = Ok("12345678-9ABC-DEF0-1234-56789ABCDEF0");
        cells[{16, "BINARY"}] = Ok("78563412bc9af0de123456789abcdef0");
        cells[{16, "GUID"}] = Ok(uuid);
        for (int column : {9, 10, 11, 16})
            RestUnconvertible(cells, column);
        return cells;
    }

    /// A sign, digits, a point with fraction digits, an exponent: text a number may lose only
    /// fraction digits of.
    bool IsNumberText(const std::string& in_text)
    {
        size_t at = ('-' == in_text[0] || '+' == in_text[0]) ? 1 : 0;
        const size_t digits = at;
        while (at < in_text.size() && std::isdigit(static_cast<unsigned char>(in_text[at])))
            ++at;
        if (at == digits)
            return false;
        if (at < in_text.size() && '.' == in_text[at])
            for (++at; at < in_text.size() && std::isdigit(static_cast<unsigned char>(in_text[at]));)
                ++at;
        if (at < in_text.size() && ('e' == in_text[at] || 'E' == in_text[at]))
        {
            ++at;
            if (at < in_text.size() && ('-' == in_text[at] || '+' == in_text[at]))
                ++at;
            while (at < in_text.size() && std::isdigit(static_cast<unsigned char>(in_text[at])))
                ++at;
        }
        return at == in_text.size();
    }
}

// Every column into every C type, with the allocation checks of the sanitizers and canaries
// around each buffer: values where the literal converts, the right SQLSTATE where it does not.
TEST_F(ConversionsTest, EveryServerTypeIntoEveryCType)
{
    const CommandResult run = Run("getdata");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Lines(run.output, "canary").empty()) << run.output;
    const std::map<Key, Cell> expected = ExpectedCells();
    size_t compared = 0;
    for (const std::string& line : Lines(run.output, "cell"))
    {
        // column|C type|rc|state|indicator|value
        const std::vector<std::string> f = Split(line, 6);
        ASSERT_EQ(6u, f.size()) << line;
        const int column = std::stoi(f[0]);
        const auto it = expected.find({column, f[1]});
        if (expected.end() == it)
            continue;
        ++compared;
        const Cell actual{f[2] + "|" + f[3], ('0' == f[2][0] || '1' == f[2][0]) ? f[5] : std::string()};
        EXPECT_EQ(it->second, actual) << "column " << column << " into " << f[1];
    }
    EXPECT_EQ(expected.size(), compared) << "every expected cell was read";
}

// One value of every C type bound as a parameter, boundary values included, into its own SQL type,
// into text, from text, and across kinds; the server echoes each as text. Refusals carry the
// SQLSTATE of the conversion that failed, before anything reaches the server.
TEST_F(ConversionsTest, EveryCTypeAsAParameter)
{
    const std::map<std::string, std::string> expected = {
        {"stinyint", "0|-|-128"},
        {"utinyint", "0|-|255"},
        {"tinyint", "0|-|-128"},
        {"bit", "0|-|true"},
        {"sshort", "0|-|-32768"},
        {"ushort", "0|-|65535"},
        {"short", "0|-|-32768"},
        {"slong", "0|-|-2147483648"},
        {"ulong", "0|-|4294967295"},
        {"long", "0|-|-2147483648"},
        {"sbigint", "0|-|-9223372036854775808"},
        {"ubigint", "0|-|18446744073709551615"},
        {"float", "0|-|0.5"},
        {"double", "0|-|1e+308"},
        {"doublenumeric", "0|-|-0.125"},
        // The structure's own precision and scale are not read: the application scale is 0, so
        // 12345678 does not fit numeric(10,3), nor decimal(10,3).
        {"numeric", "-1|22003|"},
        {"numericneg", "-1|22003|"},
        {"char", "0|-|it's \\ h\xc3\xa9"},
        {"charlength", "0|-|it's"},
        {"charinteger", "0|-|-2147483648"},
        {"chardate", "0|-|2024-02-29"},
        {"charnumeric", "0|-|-99999.999"},
        {"wchar", "0|-|w\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"},
        {"wcharlength", "0|-|w\xc3\xa9"},
        {"binary", "0|-|\\x00ff1080"},
        {"typedatelow", "0|-|0001-01-01"},
        {"datehigh", "0|-|9999-12-31"},
        {"typetime", "0|-|23:59:59"},
        {"time", "0|-|23:59:59"},
        {"typetimestamp", "0|-|9999-12-31 23:59:59.999999"},
        {"timestamp", "0|-|2024-02-29 00:00:00"},
        {"timestampdate", "0|-|2024-02-29"},
        {"guid", "0|-|12345678-9abc-def0-1234-56789abcdef0"},
        {"slongvarchar", "0|-|-2147483648"},
        {"null", "0|-|NULL"},
        {"stinyinttext", "0|-|-128"},
        {"utinyinttext", "0|-|255"},
        {"bittext", "0|-|1"},
        {"sshorttext", "0|-|-32768"},
        {"ushorttext", "0|-|65535"},
        {"ulongtext", "0|-|4294967295"},
        {"sbiginttext", "0|-|-9223372036854775808"},
        {"ubiginttext", "0|-|18446744073709551615"},
        {"floattext", "0|-|0.5"},
        {"doubletext", "0|-|-0.125"},
        {"numerictext", "0|-|-12345678"},
        {"datetext", "0|-|9999-12-31"},
        {"timetext", "0|-|23:59:59"},
        {"timetextexact", "0|-|23:59:59"},
        {"timetextshort", "-1|22003|"},
        {"timestamptext", "0|-|9999-12-31 23:59:59.999999"},
        {"guidtext", "0|-|12345678-9ABC-DEF0-1234-56789ABCDEF0"},
        {"guidwideshort", "-1|22001|"},
        {"guidshort", "-1|22001|"},
        {"binarytext", "0|-|abc"},
        // Text cannot carry a zero byte: refused, not cut.
        {"binaryzerotext", "-1|22021|"},
        {"intervaldaysecondtext", "0|-|3 days 04:05:06.5"},
        {"intervalyearmonthtext", "0|-|2 years 11 mons"},
        {"charbigint", "0|-|-9223372036854775808"},
        {"chardouble", "0|-|-1.5e+300"},
        {"charreal", "0|-|0.5"},
        {"charbit", "0|-|true"},
        {"chartime", "0|-|23:59:59"},
        {"chartimestamp", "0|-|2024-02-29 13:45:56.789"},
        {"charguid", "0|-|12345678-9abc-def0-1234-56789abcdef0"},
        {"charbinary", "0|-|\\x00ff1080"},
        {"charsmallintrange", "-1|22003|"},
        {"charintegerbad", "-1|22P02|"},
        {"wcharinteger", "0|-|-42"},
        {"slongsmallint", "-1|22003|"},
        {"doublereal", "-1|22003|"},
        {"ubigintbigint", "-1|22003|"},
        {"tinyintbit", "-1|22003|"},
        {"utinyintinteger", "0|-|255"},
        {"floatdouble", "0|-|0.5"},
        {"sbigintdouble", "0|-|-9.223372036854776e+18"},
        {"datetimestamp", "0|-|9999-12-31 00:00:00"},
        {"timestamptime", "0|-|00:00:00"},
        {"numericscale", "0|-|12345.678"},
        // Binary floating values reach the server whole: the server compares them with the same
        // literal.
        {"doubleexact", "0|-|true"},
        {"doubleexactnumeric", "0|-|0.30000000000000004"},
        {"floatexact", "0|-|true"},
        {"sbigintdoubleexact", "0|-|true"},
        {"timestamptimefraction", "-1|22008|"},
    };
    const CommandResult run = Run("params");
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::map<std::string, std::string> actual;
    for (const std::string& line : Lines(run.output, "param"))
    {
        const size_t bar = line.find('|');
        actual[line.substr(0, bar)] = line.substr(bar + 1);
    }
    EXPECT_EQ(expected, actual) << run.output;
}

// The same row and Python values as parameters through pyodbc, which reads with the wide
// functions and binds each Python type as it chooses.
TEST_F(ConversionsTest, EveryServerTypeAndParameterThroughPyodbc)
{
    const CommandResult run =
        RunCommand({PYTHON, KADRO_PYODBC_CONVERSIONS, "DSN=KadroConversions;UID=scram_user;PWD=scram-pass"},
                   [this]
                   {
                       std::vector<std::string> env = m_odbc.UnixOdbcEnv();
                       for (const std::string& entry : HostProgramEnv())
                           env.push_back(entry);
                       return env;
                   }());
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Lines(run.output, "bad").empty()) << run.output;
    EXPECT_EQ(17u + 15u, Lines(run.output, "ok").size()) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;
}

namespace
{
    /// UTF-8 to UTF-16LE bytes (unixODBC's SQLWCHAR).
    std::string Utf16(const std::string& in_text)
    {
        std::string out;
        auto unit = [&](unsigned in_unit)
        {
            out += static_cast<char>(in_unit & 0xff);
            out += static_cast<char>(in_unit >> 8);
        };
        for (size_t i = 0; i < in_text.size();)
        {
            const unsigned char b = static_cast<unsigned char>(in_text[i]);
            const int extra = (b < 0x80) ? 0 : (b < 0xe0) ? 1 : (b < 0xf0) ? 2 : 3;
            unsigned code = (0 == extra) ? b : (b & (0x3f >> extra));
            for (int k = 1; k <= extra; ++k)
                code = (code << 6) | (static_cast<unsigned char>(in_text[i + k]) & 0x3f);
            i += 1 + extra;
            if (code >= 0x10000)
            {
                unit(0xd800 + ((code - 0x10000) >> 10));
                unit(0xdc00 + ((code - 0x10000) & 0x3ff));
            }
            else
                unit(code);
        }
        return out;
    }
}

// Columns of every family into CHAR, WCHAR (UTF-16) and BINARY buffers of every length from 0 to
// 80 bytes (so 0, 1, 2, n-1, n and n+1 for each), canaries after each: nothing is written past
// the buffer nor into one below a code unit; a value that fits arrives whole and terminated; one
// that does not is cut at whole code units to a terminated front of the value with 01004, or
// refused with nothing written.
TEST_F(ConversionsTest, BufferLengthSweepWithCanaries)
{
    const CommandResult run = Run("sweep");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<Key, Cell> cells = ExpectedCells();
    const std::vector<std::string> lines = Lines(run.output, "sweep");
    EXPECT_EQ(8u * 3u * 81u, lines.size());
    for (const std::string& line : lines)
    {
        SCOPED_TRACE(line.substr(0, 60));
        const std::vector<std::string> f = Split(line, 7);
        ASSERT_EQ(7u, f.size());
        const int column = std::stoi(f[0]);
        const std::string& kind = f[1];
        const size_t size = std::stoul(f[2]);
        const int rc = std::stoi(f[3]);
        const long indicator = std::stol(f[5]);
        const std::string buffer = Unhex(f[6]);
        const auto cell = cells.find({column, kind});
        if (cells.end() == cell)
            continue; // the numeric's binary image, which the test leaves aside
        const std::string& form = cell->second.value;
        const std::string full = ("BINARY" == kind) ? Unhex(form) : ("WCHAR" == kind) ? Utf16(form) : form;
        const size_t unit = ("WCHAR" == kind) ? 2 : ("CHAR" == kind) ? 1 : 0;
        const size_t needed = full.size() + unit;
        const std::string fence(buffer.size() - size, '\xa5');
        EXPECT_EQ(fence, buffer.substr(size)) << "written past the buffer";
        if (size < std::max<size_t>(unit, 1) || -1 == rc)
        {
            EXPECT_EQ(std::string(size, '\xa5'), buffer.substr(0, size)) << "nothing written";
            if (-1 == rc)
            {
                EXPECT_NE("01004", f[4]);
            }
            else
            {
                EXPECT_EQ("01004", f[4]);
            }
            continue;
        }
        if (size >= needed)
        {
            EXPECT_EQ(0, rc);
            EXPECT_EQ(static_cast<long>(full.size()), indicator);
            EXPECT_EQ(full + std::string(unit, '\0'), buffer.substr(0, needed));
            continue;
        }
        EXPECT_EQ(1, rc);
        EXPECT_EQ("01004", f[4]);
        // A long text column may not know its whole length while it streams.
        if (SQL_NO_TOTAL != indicator)
        {
            EXPECT_EQ(static_cast<long>(full.size()), indicator);
        }
        // A front of the value, whole code units, terminated.
        const size_t room = size - unit;
        size_t kept = (0 == unit) ? size : (room / unit) * unit;
        // Bytes as hexadecimal text are cut at whole bytes: pairs of digits.
        if ((9 == column) && (0 != unit))
            kept = (kept / (2 * unit)) * (2 * unit);
        // A number loses fraction digits only, and a point left last goes too.
        if ((0 != unit) && IsNumberText(form) && (kept >= unit) && ('.' == full[kept - unit]))
            kept -= unit;
        EXPECT_EQ(full.substr(0, kept) + std::string(unit, '\0'), buffer.substr(0, kept + unit));
    }
}

// Values that once converted wrongly, each on every road it takes through unixODBC: a number is
// never cut to another number in a text buffer (SQLGetData, a bound column, SQLGetData in parts,
// an output parameter),
// infinity fits a float, empty text is no date, money keeps its cents,
// truncated text reports its whole length, an interval literal keeps its inner sign, parameters
// keep their declared precision, and a type that takes no pieces says so (HY019) instead of
// failing on its first piece.
TEST_F(ConversionsTest, ValuesThatOnceConvertedWrongly)
{
    const CommandResult run = Run("faults");
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::map<std::string, std::string> facts;
    for (const std::string& line : Lines(run.output, "fault"))
    {
        const size_t first = line.find('|');
        const size_t second = line.find('|', first + 1);
        facts[line.substr(0, second)] = line.substr(second + 1);
    }
    const std::pair<const char*, const char*> expected[] = {
        // rc|state|indicator|buffer in hex (the byte after the buffer included)
        {"bigint_char3|getdata", "-1|22003|"},
        {"bigint_char3|bound", "-1|22003|"},
        {"negative_char2|getdata", "-1|22003|"},
        {"negative_char2|bound", "-1|22003|"},
        {"exponent_char5|getdata", "-1|22003|"},
        {"exponent_char5|bound", "-1|22003|"},
        {"numeric_char6|getdata", "1|01004|8|2d31323300"},
        {"numeric_char6|bound", "1|01004|8|2d31323300"},
        {"numeric_char4|getdata", "-1|22003|"},
        {"numeric_char4|bound", "-1|22003|"},
        {"bigint_wchar8|getdata", "-1|22003|"},
        {"bigint_wchar8|bound", "-1|22003|"},
        {"bigint_parts3|part0", "-1|22003|"},
        {"numeric_parts6|part0", "1|01004|8|-123"},
        {"numeric_parts6|part1", "100|"},
        {"bigint_out3|output", "-1|22003|"},
        {"numeric_out6|output", "1|01004|8|2d31323300a5a5"},
        {"numeric_out4|output", "-1|22003|"},
        {"infinity_float|getdata", "0|-|4|0000807f"},
        {"infinity_float|bound", "0|-|4|0000807f"},
        {"minus_infinity_float|getdata", "0|-|4|000080ff"},
        {"empty_date|getdata", "-1|22018|"},
        {"empty_date|bound", "-1|22018|"},
        {"money_describe|3", "38|2"},
        {"text_parts4|part0", "1|01004|11|hel"},
        {"text_parts4|part1", "1|01004|8|lo "},
        {"decimal20_text21|param", "-1|22003|"},
        {"decimal20_text20|param", "0|-|12345678901234567890"},
        {"numeric38_into_38_2|param", "-1|22003|"},
        {"date_two_pieces|pushed", "0|-|-1|HY019|"},
        {"long_two_pieces|pushed", "0|-|-1|HY019|"},
        {"date_one_piece|pushed", "0|-|0|-|2024-02-29"},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.first);
        ASSERT_EQ(1u, facts.count(e.first)) << run.output;
        EXPECT_EQ(0u, facts[e.first].rfind(e.second, 0)) << facts[e.first];
    }
    // A negative year interval: type 1 (year), sign 1, 5 years; the inner and outer sign cancel.
    EXPECT_EQ(0u, facts["interval_year_text|getdata"].rfind("0|-|", 0)) << facts["interval_year_text|getdata"];
    EXPECT_NE(std::string::npos, facts["interval_year_text|getdata"].find("|0100000001000000050000"));
    EXPECT_NE(std::string::npos, facts["interval_year_double_minus|getdata"].find("|0100000000000000050000"));
    // Money read as a double keeps its cents.
    const std::string money = facts["money_numeric|getdata"];
    EXPECT_EQ(0u, money.rfind("0|-|8|", 0)) << money;
    double value = 0;
    const std::string hex = money.substr(money.rfind('|') + 1);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * static_cast<size_t>(i), 2), nullptr, 16));
    std::memcpy(&value, bytes, sizeof value);
    EXPECT_EQ(-1234.56, value);
}
