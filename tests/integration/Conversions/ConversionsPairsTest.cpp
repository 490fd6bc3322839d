// Every C type bound as a parameter into every SQL type through unixODBC and the stand-in in front
// of PostgreSQL, boundary values of each family among them, and a NULL and a value at execution of
// every SQL type: each result compared with what the test works out from the C type, the SQL type
// and the value, the server's own text of floats and intervals included.

#include "ConversionsFixture.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // ---- the expected result of every (C type, SQL type, value) of the crossparams scenario ----

    std::string Ok3(const std::string& in_echo)
    {
        return "0|-|" + in_echo;
    }
    std::string Warn3(const std::string& in_state, const std::string& in_echo)
    {
        return "1|" + in_state + "|" + in_echo;
    }
    std::string Err3(const std::string& in_state)
    {
        return "-1|" + in_state + "|";
    }

    bool In(const std::string& in_name, std::initializer_list<const char*> in_names)
    {
        for (const char* name : in_names)
            if (in_name == name)
                return true;
        return false;
    }

    bool IsTextSql(const std::string& in_sql)
    {
        return In(in_sql, {"CHAR", "VARCHAR", "LONGVARCHAR", "WCHAR", "WVARCHAR", "WLONGVARCHAR", "VARCHAR(10)",
                           "WVARCHAR(10)"});
    }
    bool IsBinarySql(const std::string& in_sql)
    {
        return In(in_sql, {"BINARY", "VARBINARY", "LONGVARBINARY"});
    }
    bool IsIntegerSql(const std::string& in_sql)
    {
        return In(in_sql, {"TINYINT", "SMALLINT", "INTEGER", "BIGINT"});
    }
    bool IsApproxSql(const std::string& in_sql)
    {
        return In(in_sql, {"REAL", "FLOAT", "DOUBLE"});
    }
    bool IsExactSql(const std::string& in_sql)
    {
        return In(in_sql, {"NUMERIC", "DECIMAL"});
    }
    bool IsIntervalName(const std::string& in_name)
    {
        return 0 == in_name.rfind("INTERVAL_", 0);
    }
    bool IsYearMonth(const std::string& in_name)
    {
        return In(in_name, {"INTERVAL_YEAR", "INTERVAL_MONTH", "INTERVAL_YEAR_TO_MONTH"});
    }
    bool IsSingleField(const std::string& in_name)
    {
        return IsIntervalName(in_name) && std::string::npos == in_name.find("_TO_");
    }
    bool IsIntegerC(const std::string& in_c)
    {
        return In(in_c, {"STINYINT", "UTINYINT", "TINYINT", "SSHORT", "USHORT", "SHORT", "SLONG", "ULONG", "LONG",
                         "SBIGINT", "UBIGINT"});
    }
    bool IsDateC(const std::string& in_c)
    {
        return In(in_c, {"DATE", "TYPE_DATE"});
    }
    bool IsTimeC(const std::string& in_c)
    {
        return In(in_c, {"TIME", "TYPE_TIME"});
    }
    bool IsTimestampC(const std::string& in_c)
    {
        return In(in_c, {"TIMESTAMP", "TYPE_TIMESTAMP"});
    }

    /// The pairs of the conversion matrix: every other pair is refused with 07006 at binding.
    bool Convertible(const std::string& in_c, const std::string& in_sql)
    {
        if (In(in_c, {"CHAR", "WCHAR", "BINARY"}) || IsTextSql(in_sql))
            return true;
        const bool number = "BIT" == in_sql || IsIntegerSql(in_sql) || IsApproxSql(in_sql) || IsExactSql(in_sql) ||
                            IsSingleField(in_sql);
        if (IsIntegerC(in_c) || In(in_c, {"BIT", "NUMERIC", "FLOAT", "DOUBLE"}))
            return number;
        if (IsDateC(in_c))
            return In(in_sql, {"TYPE_DATE", "TYPE_TIMESTAMP"});
        if (IsTimeC(in_c))
            return In(in_sql, {"TYPE_TIME", "TYPE_TIMESTAMP"});
        if (IsTimestampC(in_c))
            return In(in_sql, {"TYPE_DATE", "TYPE_TIME", "TYPE_TIMESTAMP"});
        if ("GUID" == in_c)
            return "GUID" == in_sql;
        if (IsIntervalName(in_c) && IsIntervalName(in_sql))
            return IsYearMonth(in_c) == IsYearMonth(in_sql);
        return IsSingleField(in_c) && (IsIntegerSql(in_sql) || IsExactSql(in_sql));
    }

    using Int128 = __int128;

    std::string Text128(Int128 in_value)
    {
        if (0 == in_value)
            return "0";
        std::string digits;
        const bool negative = in_value < 0;
        unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(in_value) : in_value;
        while (magnitude)
        {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
            magnitude /= 10;
        }
        return (negative ? "-" : "") + digits;
    }

    Int128 Parse128(const std::string& in_text)
    {
        Int128 value = 0;
        const bool negative = !in_text.empty() && '-' == in_text[0];
        for (size_t i = negative ? 1 : 0; i < in_text.size(); ++i)
            value = value * 10 + (in_text[i] - '0');
        return negative ? -value : value;
    }

    int Digits(Int128 in_value)
    {
        return static_cast<int>(Text128(in_value < 0 ? -in_value : in_value).size());
    }

    /// The server's text of a binary floating value: the shortest digits that read back to it,
    /// in positional form for decimal exponents from -4 up to (not including) in_positional.
    template <class T>
    std::string PgFloat(T in_value, int in_positional)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, in_value, std::chars_format::scientific);
        std::string text(buffer, result.ptr);
        std::string sign;
        if ('-' == text[0])
        {
            sign = "-";
            text.erase(0, 1);
        }
        const size_t e = text.find('e');
        const int exponent = std::stoi(text.substr(e + 1));
        std::string digits = text.substr(0, e);
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        if (exponent < -4 || exponent >= in_positional)
        {
            std::string mantissa = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "");
            char tail[16];
            std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
            return sign + mantissa + tail;
        }
        if (exponent < 0)
            return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        if (static_cast<int>(digits.size()) <= exponent + 1)
            return sign + digits + std::string(static_cast<size_t>(exponent + 1) - digits.size(), '0');
        return sign + digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
               digits.substr(static_cast<size_t>(exponent) + 1);
    }

    std::string PgReal(float in_value)
    {
        return PgFloat(in_value, 6);
    }
    std::string PgDouble(double in_value)
    {
        return PgFloat(in_value, 15);
    }

    /// The server's ISO 8601 text of an interval of months, days and microseconds.
    std::string PgInterval(long long in_months, long long in_days, long long in_micros)
    {
        if (0 == in_months && 0 == in_days && 0 == in_micros)
            return "PT0S";
        std::string text = "P";
        auto part = [&](long long in_value, char in_unit)
        {
            if (0 != in_value)
                text += std::to_string(in_value) + in_unit;
        };
        part(in_months / 12, 'Y');
        part(in_months % 12, 'M');
        part(in_days, 'D');
        const long long hours = in_micros / 3600000000LL;
        const long long minutes = (in_micros % 3600000000LL) / 60000000LL;
        const long long seconds = in_micros % 60000000LL;
        if (0 != in_micros)
            text += 'T';
        part(hours, 'H');
        part(minutes, 'M');
        if (0 != seconds)
        {
            const long long magnitude = std::llabs(seconds);
            text += (seconds < 0 ? "-" : "") + std::to_string(magnitude / 1000000);
            if (0 != magnitude % 1000000)
            {
                char fraction[8];
                std::snprintf(fraction, sizeof fraction, "%06lld", magnitude % 1000000);
                std::string trimmed = fraction;
                trimmed.erase(trimmed.find_last_not_of('0') + 1);
                text += "." + trimmed;
            }
            text += 'S';
        }
        return text;
    }

    /// An interval value: months, or microseconds for the day-time intervals.
    struct Interval
    {
        bool m_yearMonth;
        long long m_total;
    };

    const long long MICROS_PER_SECOND = 1000000LL;

    /// The unit of an interval type's field by name, in months or microseconds.
    long long Unit(const std::string& in_field)
    {
        static const std::map<std::string, long long> UNITS = {{"YEAR", 12},
                                                               {"MONTH", 1},
                                                               {"DAY", 86400 * MICROS_PER_SECOND},
                                                               {"HOUR", 3600 * MICROS_PER_SECOND},
                                                               {"MINUTE", 60 * MICROS_PER_SECOND},
                                                               {"SECOND", MICROS_PER_SECOND}};
        return UNITS.at(in_field);
    }

    /// The first and last fields of an interval type: INTERVAL_DAY_TO_MINUTE is DAY and MINUTE.
    std::pair<std::string, std::string> Fields(const std::string& in_type)
    {
        const std::string body = in_type.substr(9);
        const size_t to = body.find("_TO_");
        if (std::string::npos == to)
            return {body, body};
        return {body.substr(0, to), body.substr(to + 4)};
    }

    /// What the server echoes for an interval value sent as a value of the SQL interval type: 22015
    /// when the value has a part below the type's last field or a leading field over nine digits.
    std::string IntervalEcho(const Interval& in_value, const std::string& in_sql)
    {
        const auto fields = Fields(in_sql);
        // the seconds keep their fraction
        const long long last = ("SECOND" == fields.second) ? 1 : Unit(fields.second);
        const long long first = Unit(fields.first);
        if (0 != in_value.m_total % last || std::llabs(in_value.m_total / first) > 999999999)
            return Err3("22015");
        if (in_value.m_yearMonth)
            return Ok3(PgInterval(in_value.m_total, 0, 0));
        // Days travel as days only when the type has a day field.
        const long long day = Unit("DAY");
        if ("DAY" == fields.first)
            return Ok3(PgInterval(0, in_value.m_total / day, in_value.m_total % day));
        return Ok3(PgInterval(0, 0, in_value.m_total));
    }

    /// A whole number of units of a single-field interval.
    Interval SingleInterval(const std::string& in_sql, long long in_value)
    {
        return {IsYearMonth(in_sql), in_value * Unit(Fields(in_sql).first)};
    }

    /// An application interval as the scenario prints it: "<negative>,<y>-<m>" or
    /// "<negative>,<d> <h>:<m>:<s>.<microseconds>".
    struct CInterval
    {
        bool m_negative;
        long long m_fields[6]; // year, month, day, hour, minute, second
        long long m_micros;
    };

    CInterval ParseCInterval(const std::string& in_text)
    {
        CInterval v{};
        v.m_negative = '1' == in_text[0];
        const std::string body = in_text.substr(2);
        if (std::string::npos != body.find('-'))
            std::sscanf(body.c_str(), "%lld-%lld", &v.m_fields[0], &v.m_fields[1]);
        else
            std::sscanf(body.c_str(), "%lld %lld:%lld:%lld.%lld", &v.m_fields[2], &v.m_fields[3], &v.m_fields[4],
                        &v.m_fields[5], &v.m_micros);
        return v;
    }

    Interval IntervalOf(const CInterval& in_value)
    {
        const int sign = in_value.m_negative ? -1 : 1;
        if (0 != in_value.m_fields[0] || 0 != in_value.m_fields[1])
            return {true, sign * (12 * in_value.m_fields[0] + in_value.m_fields[1])};
        static const char* const UNITS[] = {"DAY", "HOUR", "MINUTE", "SECOND"};
        long long micros = in_value.m_micros;
        for (int f = 2; f < 6; ++f)
            micros += in_value.m_fields[f] * Unit(UNITS[f - 2]);
        return {false, sign * micros};
    }

    /// The ODBC literal text of an application interval of the type: the leading field as it is,
    /// the others in two digits, the seconds with the six digits of the default precision.
    std::string CIntervalText(const std::string& in_c, const CInterval& in_value)
    {
        const auto fields = Fields(in_c);
        static const std::vector<std::string> ORDER = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
        const size_t first = std::find(ORDER.begin(), ORDER.end(), fields.first) - ORDER.begin();
        const size_t last = std::find(ORDER.begin(), ORDER.end(), fields.second) - ORDER.begin();
        std::string text = in_value.m_negative ? "-" : "";
        for (size_t f = first; f <= last; ++f)
        {
            char part[32];
            std::snprintf(part, sizeof part, f == first ? "%lld" : "%02lld", in_value.m_fields[f]);
            if (f != first)
                text += (3 == f) ? " " : (1 == f) ? "-" : ":";
            text += part;
        }
        if ("SECOND" == fields.second)
        {
            char fraction[16];
            std::snprintf(fraction, sizeof fraction, ".%06lld", in_value.m_micros);
            text += fraction;
        }
        return text;
    }

    /// The range of a server integer type.
    std::pair<Int128, Int128> ServerRange(const std::string& in_sql)
    {
        if ("SMALLINT" == in_sql)
            return {-32768, 32767};
        if ("INTEGER" == in_sql)
            return {-2147483648LL, 2147483647LL};
        return {-static_cast<Int128>(9223372036854775807LL) - 1, 9223372036854775807LL};
    }

    /// A whole number (an integer, BIT or SQL_NUMERIC_STRUCT source) into a numeric target.
    std::string WholeNumber(const std::string& in_c, Int128 in_value, const std::string& in_sql)
    {
        const std::string text = Text128(in_value);
        if (IsTextSql(in_sql))
            return Ok3(text);
        if ("BIT" == in_sql)
            return (0 == in_value || 1 == in_value) ? Ok3(1 == in_value ? "true" : "false") : Err3("22003");
        if (IsIntegerSql(in_sql))
        {
            const auto range = ServerRange(in_sql);
            return (in_value < range.first || in_value > range.second) ? Err3("22003") : Ok3(text);
        }
        if ("REAL" == in_sql)
            return Ok3(PgReal(static_cast<float>(in_value)));
        if (IsApproxSql(in_sql))
            return Ok3(PgDouble(static_cast<double>(in_value)));
        // A numeric structure is brought to the column's scale and then holds its precision:
        // NUMERIC(38,2) keeps 36 integer digits, DECIMAL(20,0) 20.
        if ("NUMERIC" == in_c && IsExactSql(in_sql) && Digits(in_value) > ("NUMERIC" == in_sql ? 36 : 20))
            return Err3("22003");
        if ("NUMERIC" == in_sql && "NUMERIC" == in_c)
            return Ok3(text + ".00"); // brought to the column's scale 2
        if (IsExactSql(in_sql))
            return Ok3(text); // integers keep scale 0
        // single-field intervals of leading precision 9
        if (Digits(in_value) > 9)
            return Err3("22015");
        return IntervalEcho(SingleInterval(in_sql, static_cast<long long>(in_value)), in_sql);
    }

    /// A binary floating value into a numeric target.
    std::string Approximate(bool in_float, double in_value, const std::string& in_sql)
    {
        const double whole = std::trunc(in_value);
        const bool fraction = whole != in_value;
        if (IsTextSql(in_sql))
        {
            // 7 or 15 significant digits, the exponent in three digits
            std::string text = Format(in_float ? "%.7g" : "%.15g", in_value);
            const size_t e = text.find('e');
            if (std::string::npos != e && text.size() - e == 4)
                text.insert(e + 2, "0");
            return Ok3(text);
        }
        if ("BIT" == in_sql)
        {
            if (in_value < 0)
                return Err3("22003");
            if (in_value >= 2)
                return Err3("22003");
            return fraction ? Warn3("01S07", in_value >= 1 ? "true" : "false") : Ok3(1 == in_value ? "true" : "false");
        }
        if (IsIntegerSql(in_sql))
        {
            const auto range = ServerRange(in_sql);
            if (in_value < static_cast<double>(range.first) || in_value > static_cast<double>(range.second))
                return Err3("22003");
            return Ok3(Text128(static_cast<Int128>(whole)));
        }
        if ("REAL" == in_sql)
            return std::fabs(in_value) > 3.4028234663852886e38 ? Err3("22003")
                                                               : Ok3(PgReal(static_cast<float>(in_value)));
        if (IsApproxSql(in_sql))
            return Ok3(PgDouble(in_value));
        if (IsExactSql(in_sql))
        {
            // NUMERIC(38,2) and DECIMAL(20,0): integer digits beyond precision minus scale overflow
            const int integerDigits = "NUMERIC" == in_sql ? 36 : 20;
            if (std::fabs(whole) >= std::pow(10.0, integerDigits))
                return Err3("22003");
            if ("DECIMAL" == in_sql)
            {
                if (!fraction)
                    return Ok3(Text128(static_cast<Int128>(whole)));
                // Past the bound scale (0) the float's shortest digits go whole with 01S07, and the
                // target (CAST to numeric) keeps them.
                char digits[64];
                const std::to_chars_result written =
                    in_float ? std::to_chars(digits, digits + sizeof digits, static_cast<float>(in_value),
                                             std::chars_format::fixed)
                             : std::to_chars(digits, digits + sizeof digits, in_value, std::chars_format::fixed);
                return Warn3("01S07", std::string(digits, written.ptr));
            }
            return Ok3(Format("%.2f", in_value));
        }
        if (std::fabs(in_value) > 1e9 || Digits(static_cast<Int128>(whole)) > 9)
            return Err3("22015");
        if ("INTERVAL_SECOND" == in_sql)
            return IntervalEcho({false, std::llround(in_value * MICROS_PER_SECOND)}, in_sql);
        const std::string echo = IntervalEcho(SingleInterval(in_sql, static_cast<long long>(whole)), in_sql);
        return fraction ? "1|01S07" + echo.substr(3) : echo;
    }

    /// What a character source's literal gives in each non-character target, as the test knows
    /// the literal: the server's own text of the value, or the state of the refusal.
    const std::map<std::pair<std::string, std::string>, std::string>& CharacterCases()
    {
        static const std::map<std::pair<std::string, std::string>, std::string> CASES = {
            {{"BIT", "0"}, Ok3("false")},
            {{"BIT", "1"}, Ok3("true")},
            {{"BIT", "2"}, Err3("22003")},
            {{"SMALLINT", "-32768"}, Ok3("-32768")},
            {{"SMALLINT", "32767"}, Ok3("32767")},
            {{"SMALLINT", "32768"}, Err3("22003")},
            {{"INTEGER", "-2147483648"}, Ok3("-2147483648")},
            {{"INTEGER", "2147483647"}, Ok3("2147483647")},
            {{"INTEGER", "2147483648"}, Err3("22003")},
            // Text for a number goes to the server as it is: the server's refusal.
            {{"INTEGER", "12x"}, Err3("22P02")},
            {{"BIGINT", "-9223372036854775808"}, Ok3("-9223372036854775808")},
            {{"BIGINT", "9223372036854775807"}, Ok3("9223372036854775807")},
            {{"BIGINT", "9223372036854775808"}, Err3("22003")},
            {{"REAL", "-3.4028235e+38"}, Ok3("-3.4028235e+38")},
            {{"REAL", "1.5"}, Ok3("1.5")},
            {{"REAL", "1e39"}, Err3("22003")},
            {{"DOUBLE", "-1.7976931348623157e+308"}, Ok3("-1.7976931348623157e+308")},
            {{"DOUBLE", "0.30000000000000004"}, Ok3("0.30000000000000004")},
            {{"DOUBLE", "1e309"}, Err3("22003")},
            {{"NUMERIC", "-999999999999999999999999999999999999.99"}, Ok3("-999999999999999999999999999999999999.99")},
            {{"NUMERIC", "0.5"}, Ok3("0.5")},
            {{"NUMERIC", "1e2"}, Ok3("100")},
            {{"NUMERIC", "x"}, Err3("22P02")},
            {{"DECIMAL", "99999999999999999999"}, Ok3("99999999999999999999")},
            {{"DECIMAL", "-1"}, Ok3("-1")},
            // the text is held to the column's precision before it is sent
            {{"DECIMAL", "100000000000000000000"}, Err3("22003")},
            {{"BINARY", "00FF1080"}, Ok3("\\x00ff1080")},
            {{"BINARY", ""}, Ok3("\\x")},
            {{"BINARY", "0G"}, Err3("22018")},
            {{"TYPE_DATE", "0001-01-01"}, Ok3("0001-01-01")},
            {{"TYPE_DATE", "9999-12-31"}, Ok3("9999-12-31")},
            {{"TYPE_DATE", "2023-02-29"}, Err3("22008")},
            {{"TYPE_TIME", "00:00:00"}, Ok3("00:00:00")},
            {{"TYPE_TIME", "23:59:59"}, Ok3("23:59:59")},
            {{"TYPE_TIME", "24:00:01"}, Err3("22008")},
            {{"TYPE_TIMESTAMP", "0001-01-01 00:00:00"}, Ok3("0001-01-01 00:00:00")},
            {{"TYPE_TIMESTAMP", "9999-12-31 23:59:59.999999"}, Ok3("9999-12-31 23:59:59.999999")},
            {{"TYPE_TIMESTAMP", "2024-13-01 00:00:00"}, Err3("22008")},
            // 999,999,999 years are more months than the server's interval holds.
            {{"INTERVAL_YEAR", "999999999"}, Err3("22008")},
            {{"INTERVAL_YEAR", "-1"}, Ok3("P-1Y")},
            {{"INTERVAL_YEAR", "x"}, Err3("22018")},
            {{"INTERVAL_MONTH", "x"}, Err3("22018")},
            {{"INTERVAL_DAY", "x"}, Err3("22018")},
            {{"INTERVAL_HOUR", "x"}, Err3("22018")},
            {{"INTERVAL_MINUTE", "x"}, Err3("22018")},
            {{"INTERVAL_MONTH", "999999999"}, Ok3("P83333333Y3M")},
            {{"INTERVAL_MONTH", "-1"}, Ok3("P-1M")},
            {{"INTERVAL_DAY", "999999999"}, Ok3("P999999999D")},
            {{"INTERVAL_DAY", "-1"}, Ok3("P-1D")},
            {{"INTERVAL_HOUR", "999999999"}, Ok3("PT999999999H")},
            {{"INTERVAL_HOUR", "-1"}, Ok3("PT-1H")},
            {{"INTERVAL_MINUTE", "999999999"}, Ok3("PT16666666H39M")},
            {{"INTERVAL_MINUTE", "-1"}, Ok3("PT-1M")},
            {{"INTERVAL_SECOND", "999999999.999999"}, Ok3("PT277777H46M39.999999S")},
            {{"INTERVAL_SECOND", "-0.5"}, Ok3("PT-0.5S")},
            {{"INTERVAL_YEAR_TO_MONTH", "999999999-11"}, Err3("22008")},
            {{"INTERVAL_YEAR_TO_MONTH", "-0-1"}, Ok3("P-1M")},
            {{"INTERVAL_YEAR_TO_MONTH", "1-12"}, Err3("22018")},
            {{"INTERVAL_DAY_TO_HOUR", "999999999 23"}, Ok3("P999999999DT23H")},
            {{"INTERVAL_DAY_TO_HOUR", "-1 00"}, Ok3("P-1D")},
            // a bare value's hours carry into the days
            {{"INTERVAL_DAY_TO_HOUR", "1 24"}, Ok3("P2D")},
            {{"INTERVAL_DAY_TO_MINUTE", "999999999 23:59"}, Ok3("P999999999DT23H59M")},
            {{"INTERVAL_DAY_TO_MINUTE", "-1 00:01"}, Ok3("P-1DT-1M")},
            {{"INTERVAL_DAY_TO_SECOND", "99999 23:59:59.999999"}, Ok3("P99999DT23H59M59.999999S")},
            {{"INTERVAL_DAY_TO_SECOND", "-3 04:05:06.5"}, Ok3("P-3DT-4H-5M-6.5S")},
            {{"INTERVAL_HOUR_TO_MINUTE", "999999999:59"}, Ok3("PT999999999H59M")},
            {{"INTERVAL_HOUR_TO_MINUTE", "-1:00"}, Ok3("PT-1H")},
            {{"INTERVAL_HOUR_TO_SECOND", "999999:59:59.999999"}, Ok3("PT999999H59M59.999999S")},
            {{"INTERVAL_HOUR_TO_SECOND", "-1:00:00.5"}, Ok3("PT-1H-0.5S")},
            {{"INTERVAL_MINUTE_TO_SECOND", "999999:59.999999"}, Ok3("PT16666H39M59.999999S")},
            {{"INTERVAL_MINUTE_TO_SECOND", "-1:00.5"}, Ok3("PT-1M-0.5S")},
            {{"GUID", "12345678-9abc-def0-1234-56789abcdef0"}, Ok3("12345678-9abc-def0-1234-56789abcdef0")},
            // 35 characters: not a GUID's text
            {{"GUID", "12345678-9abc-def0-1234-56789abcdef"}, Err3("22003")},
        };
        return CASES;
    }

    /// What a binary source's image gives in each target (the images are those of odbc_conversions).
    std::string BinaryCase(const std::string& in_sql, const std::string& in_hex)
    {
        if (IsTextSql(in_sql))
        {
            const std::string bytes = Unhex(in_hex);
            return (std::string::npos != bytes.find('\0')) ? Err3("22021") : Ok3(bytes);
        }
        if (IsBinarySql(in_sql))
            return Ok3("\\x" + in_hex);
        static const std::map<std::string, std::string> IMAGES = {
            {"BIT", "true"},
            {"SMALLINT", "-32768"},
            {"INTEGER", "2147483647"},
            {"BIGINT", "-9223372036854775808"},
            {"REAL", "-0.5"},
            {"FLOAT", "1e+308"},
            {"DOUBLE", "1e+308"},
            {"TYPE_DATE", "2024-02-29"},
            {"TYPE_TIME", "23:59:58"},
            {"TYPE_TIMESTAMP", "9999-12-31 23:59:59.999999"},
            {"GUID", "12345678-9abc-def0-1234-56789abcdef0"},
            // single fields: 7 with the negative flag; two fields 7 and 11; more: 7, 11, 12 (13),
            // and the fraction 500000 last for the types with seconds (11 for SECOND alone)
            {"INTERVAL_YEAR", "P-7Y"},
            {"INTERVAL_MONTH", "P-7M"},
            {"INTERVAL_DAY", "P-7D"},
            {"INTERVAL_HOUR", "PT-7H"},
            {"INTERVAL_MINUTE", "PT-7M"},
            {"INTERVAL_SECOND", "PT7.000011S"},
            {"INTERVAL_YEAR_TO_MONTH", "P7Y11M"},
            {"INTERVAL_DAY_TO_HOUR", "P7DT11H"},
            {"INTERVAL_DAY_TO_MINUTE", "P7DT11H12M"},
            {"INTERVAL_DAY_TO_SECOND", "P7DT11H12M13.5S"},
            {"INTERVAL_HOUR_TO_MINUTE", "PT7H11M"},
            {"INTERVAL_HOUR_TO_SECOND", "PT7H11M12.5S"},
            {"INTERVAL_MINUTE_TO_SECOND", "PT7M11.5S"},
        };
        static const std::map<std::string, size_t> SIZES = {{"BIT", 1},
                                                            {"TINYINT", 1},
                                                            {"SMALLINT", 2},
                                                            {"INTEGER", 4},
                                                            {"BIGINT", 8},
                                                            {"REAL", 4},
                                                            {"FLOAT", 8},
                                                            {"DOUBLE", 8},
                                                            {"TYPE_DATE", 6},
                                                            {"TYPE_TIME", 10},
                                                            {"TYPE_TIMESTAMP", 16},
                                                            {"GUID", 16},
                                                            {"INTERVAL_YEAR", 8},
                                                            {"INTERVAL_MONTH", 8},
                                                            {"INTERVAL_DAY", 8},
                                                            {"INTERVAL_HOUR", 8},
                                                            {"INTERVAL_MINUTE", 8},
                                                            {"INTERVAL_SECOND", 12},
                                                            {"INTERVAL_YEAR_TO_MONTH", 12},
                                                            {"INTERVAL_DAY_TO_HOUR", 12},
                                                            {"INTERVAL_HOUR_TO_MINUTE", 12},
                                                            {"INTERVAL_DAY_TO_MINUTE", 16},
                                                            {"INTERVAL_MINUTE_TO_SECOND", 16},
                                                            {"INTERVAL_HOUR_TO_SECOND", 20},
                                                            {"INTERVAL_DAY_TO_SECOND", 24}};
        // An image of any other size than the value's (NUMERIC and DECIMAL get only such) is refused.
        const auto size = SIZES.find(in_sql);
        if (SIZES.end() == size || in_hex.size() != 2 * size->second)
            return Err3("22003");
        return Ok3(IMAGES.at(in_sql));
    }

    std::string Today()
    {
        char today[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
        return today;
    }

    /// A date, time or timestamp source (printed "YYYY-MM-DD", "HH:MM:SS" or
    /// "YYYY-MM-DD HH:MM:SS.nnnnnnnnn").
    std::string DateTime(const std::string& in_c, const std::string& in_value, const std::string& in_sql)
    {
        std::string date, time = "00:00:00";
        long fraction = 0;
        if (IsDateC(in_c))
            date = in_value;
        else if (IsTimeC(in_c))
            time = in_value;
        else
        {
            date = in_value.substr(0, 10);
            time = in_value.substr(11, 8);
            fraction = std::stol(in_value.substr(20));
        }
        // Fractions are written in the six digits of the default precision, none when zero.
        const std::string fractionText = (0 == fraction) ? "" : "." + Format("%06.0f", fraction / 1000.0);
        if (IsTextSql(in_sql))
        {
            if (IsDateC(in_c))
                return Ok3(date);
            if (IsTimeC(in_c))
                return Ok3(time);
            return Ok3(date + " " + time + fractionText);
        }
        if ("TYPE_DATE" == in_sql)
            return ("00:00:00" != time || 0 != fraction) ? Err3("22008") : Ok3(date);
        if ("TYPE_TIME" == in_sql)
            return (0 != fraction) ? Err3("22008") : Ok3(time);
        // A time alone takes today's date.
        return Ok3((IsTimeC(in_c) ? Today() : date) + " " + time + fractionText);
    }

    std::string Upper(std::string in_text)
    {
        for (char& c : in_text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return in_text;
    }

    /// The expected "<SQLRETURN>|<SQLSTATE or ->|<server text>" of one case.
    std::string CrossExpected(const std::string& in_c, const std::string& in_sql, const std::string& in_value)
    {
        if (!Convertible(in_c, in_sql))
            return Err3("07006");
        if (In(in_sql, {"VARCHAR(10)", "WVARCHAR(10)"}))
        {
            // What fits a 40-character column, held to 10 characters.
            const std::string full = CrossExpected(in_c, "VARCHAR", in_value);
            const std::string text = full.substr(4);
            if (0 != full.rfind("0|-|", 0))
                return full;
            // The server typed the parameter (text): the column size text is bound with limits
            // nothing. Bytes are held to 10 characters of up to four bytes.
            if (In(in_c, {"CHAR", "WCHAR"}))
                return full;
            if ("BINARY" == in_c)
                return text.size() > 40 ? Err3("22001") : full;
            if (text.size() <= 10)
                return full;
            if (IsIntegerC(in_c) || "NUMERIC" == in_c)
                return Err3("22003");
            if (In(in_c, {"FLOAT", "DOUBLE"}))
            {
                // the mantissa is cut, the exponent kept
                const std::string exponent = text.substr(text.find('e'));
                return Warn3("01S07", text.substr(0, 10 - exponent.size()) + exponent);
            }
            return Err3("22001");
        }
        if (In(in_c, {"CHAR", "WCHAR"}))
        {
            if (IsTextSql(in_sql))
                // The server typed the parameter: the column size (40) limits nothing.
                return Ok3(in_value);
            const std::string sql = "FLOAT" == in_sql ? "DOUBLE" : IsBinarySql(in_sql) ? "BINARY" : in_sql;
            const auto it = CharacterCases().find({sql, in_value});
            return CharacterCases().end() == it ? "unknown literal" : it->second;
        }
        if ("BINARY" == in_c)
            return BinaryCase(in_sql, in_value);
        if (IsIntegerC(in_c) || In(in_c, {"BIT", "NUMERIC"}))
            return WholeNumber(in_c, Parse128(in_value), in_sql);
        if ("FLOAT" == in_c)
            return Approximate(true, static_cast<double>(std::stof(in_value)), in_sql);
        if ("DOUBLE" == in_c)
            return Approximate(false, std::stod(in_value), in_sql);
        if (IsDateC(in_c) || IsTimeC(in_c) || IsTimestampC(in_c))
            return DateTime(in_c, in_value, in_sql);
        if ("GUID" == in_c)
            return Ok3(IsTextSql(in_sql) ? Upper(in_value) : in_value);
        // intervals
        const CInterval value = ParseCInterval(in_value);
        if (IsTextSql(in_sql))
        {
            // the text's leading field is held to the application's leading precision, 2 digits
            const std::string text = CIntervalText(in_c, value);
            const size_t start = value.m_negative ? 1 : 0;
            const size_t end = text.find_first_not_of("0123456789", start);
            const size_t leadingDigits = ((std::string::npos == end) ? text.size() : end) - start;
            return leadingDigits > 2 ? Err3("22015") : Ok3(text);
        }
        const Interval total = IntervalOf(value);
        if (IsIntervalName(in_sql))
            return IntervalEcho(total, in_sql);
        // numbers take the leading field; a second's fraction is dropped for the integers and
        // refused by an exact target whose scale is shorter than its six digits
        const long long lead =
            total.m_total / (Fields(in_c).first == "SECOND" ? MICROS_PER_SECOND : Unit(Fields(in_c).first));
        if (IsExactSql(in_sql) && "INTERVAL_SECOND" == in_c)
        {
            // refused when the fraction's digits (six of them) are more than the scale, else
            // brought to the scale
            if (0 != value.m_micros)
                return Err3("22003");
            return Ok3(Text128(lead) + ("NUMERIC" == in_sql ? ".00" : ""));
        }
        return WholeNumber(in_c, lead, in_sql);
    }
}

// Every (C type, SQL type) pair bound as a parameter and executed: nothing the driver reads or
// writes leaves the application's buffer changed, and no pair is refused as unknown.
TEST_F(ConversionsTest, EveryPairAsAParameter)
{
    const CommandResult run = Run("crossparams");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Lines(run.output, "scribbled").empty()) << run.output;
    EXPECT_TRUE(Lines(run.output, "xfetch").empty()) << run.output;
    std::map<std::string, size_t> perPair;
    for (const std::string& line : Lines(run.output, "xparam"))
    {
        // C type|SQL type|value|rc|state|server text
        const std::vector<std::string> f = Split(line, 6);
        ASSERT_EQ(6u, f.size()) << line;
        ++perPair[f[0] + "|" + f[1]];
        const std::string actual = f[3] + "|" + f[4] + "|" + f[5];
        if ("TINYINT" == f[1] || IsIntervalName(f[1]))
        {
            // The driver sends no parameter of these types: it refuses them as SQL types it does
            // not support (HYC00), unless the value's conversion failed first.
            if (Convertible(f[0], f[1]))
            {
                const std::string converted = ("TINYINT" == f[1]) ? Err3("22003") : CrossExpected(f[0], f[1], f[2]);
                EXPECT_TRUE(Err3("HYC00") == actual || (0 == converted.rfind("-1|", 0) && converted == actual)) << line;
            }
            else
            {
                EXPECT_EQ(Err3("07006"), actual) << line;
            }
            continue;
        }
        EXPECT_EQ(CrossExpected(f[0], f[1], f[2]), actual) << f[0] << " into " << f[1] << ": " << f[2];
    }
    // A NULL of every type, and every type's first literal sent at execution time in two pieces
    const std::vector<std::string> nulls = Lines(run.output, "xnull");
    EXPECT_EQ(38u, nulls.size());
    for (const std::string& line : nulls)
    {
        const std::vector<std::string> f = Split(line, 5);
        ASSERT_EQ(5u, f.size()) << line;
        // (a NULL needs no server type: even TINYINT's goes)
        EXPECT_EQ(Ok3("NULL"), f[2] + "|" + f[3] + "|" + f[4]) << line;
    }
    const std::vector<std::string> pushed = Lines(run.output, "xpushed");
    EXPECT_EQ(38u, pushed.size());
    for (const std::string& line : pushed)
    {
        const std::vector<std::string> f = Split(line, 5);
        ASSERT_EQ(5u, f.size()) << line;
        // Text pushed in pieces is not held to the column size it was bound with (VARCHAR(10)
        // takes the 12 characters of "it's \ hé 😀"), as the value bound whole is not.
        // TINYINT's first literal, -128, fails its conversion to the pushed value's unsigned type
        // (HY000) before the type is refused; the interval types are refused (HYC00).
        const std::string expected = ("TINYINT" == f[0])    ? Err3("HY000")
                                     : IsIntervalName(f[0]) ? Err3("HYC00")
                                                            : CrossExpected("CHAR", f[0], f[1]);
        EXPECT_EQ(expected, f[2] + "|" + f[3] + "|" + f[4]) << line;
    }
    // every pair ran
    EXPECT_EQ(38u * 38u, perPair.size());
    for (const auto& pair : perPair)
    {
        EXPECT_LE(1u, pair.second) << pair.first;
    }
}
