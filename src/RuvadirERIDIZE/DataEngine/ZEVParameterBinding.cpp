/*
 * Turns a query's bound parameter values into the parallel lists the server protocol takes: text,
 * value pointers, formats and type OIDs. Convert drives the work. For each value it has Text write
 * the wire text into m_storage, points m_values at it, or at null for a NULL, and has TypeOf
 * choose the OID, where 0 leaves the type to the server. FitIn then tells whether a statement
 * parsed earlier can take these types, while LeaveToContext and NameAsText adjust them after
 * conversion, so they have to follow it. The sender functions at the end pass the finished lists
 * to the client. Since m_values points into m_storage, whatever moves or rewrites a string has to
 * renew its pointer.
 */
#include "DataEngine/ZEVParameterBinding.h"

#include "Core/ZEVClient.h"
#include "DataEngine/ZEVResultSet.h"
#include "DataEngine/ZEVServerTypeCatalog.h"
#include "DataEngine/ZEVServerTypes.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/SQLState.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>
#include <sqlucode.h>

#include "Product/ZEVProductUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {

            // Strips spaces alone, at both ends; tabs and line breaks stay. The date and time
            // cases of Text call it first, because Unwrap compares from the very first and last
            // characters.
            std::string Trimmed(std::string const& in_text)
            {
                std::size_t const first = in_text.find_first_not_of(' ');
                if (std::string::npos == first)
                {
                    // With nothing but spaces, or nothing at all, there is no first character to
                    // count from, so the result is empty.
                    return std::string();
                }
                return in_text.substr(first, in_text.find_last_not_of(' ') - first + 1);
            }

            /// The text between the escape's opening and "'}" when the text is that escape.
            bool Unwrap(std::string& io_text, char const* in_open, std::size_t in_minimum)
            {
                // in_minimum is the length of the shortest complete escape. It has to be at least
                // 2, or size() - 2 below would wrap around for a short text. It also keeps the
                // opening's quote from being counted again as the closing one, as in "{d '}". On
                // false the text is left as it was, so a caller can try another opening.
                std::size_t const open = std::strlen(in_open);
                if ((io_text.size() >= in_minimum) && (0 == io_text.compare(0, open, in_open)) &&
                    (0 == io_text.compare(io_text.size() - 2, 2, "'}")))
                {
                    io_text = io_text.substr(open, io_text.size() - open - 2);
                    return true;
                }
                return false;
            }

            bool IsBinaryType(int16_t in_type)
            {
                return (SQL_BINARY == in_type) || (SQL_VARBINARY == in_type) || (SQL_LONGVARBINARY == in_type);
            }

            // True for a byte that may not stand as itself in bytea's escape form: whatever lies
            // outside printable ASCII (32 to 126), the quote and the backslash. OctalEscapedLength
            // and OctalEscape both ask here, which keeps the counted length equal to the written
            // one.
            bool NeedsOctalEscape(unsigned char in_byte)
            {
                return (in_byte < 32) || (in_byte > 126) || ('\'' == in_byte) || ('\\' == in_byte);
            }

            /// A value sent as m_value that a parameter of m_parameter reads as the same value, and
            /// every operator on it means the same: an integer in a wider integer, text sent untyped
            /// (0) in a text type. Nothing crosses a family (an integer divides as no numeric does,
            /// compares as no text does).
            struct Widening
            {
                Oid m_value;
                Oid m_parameter;
            };
            // The pairs run one way. An int2 value fits an int8 parameter, but an int8 value has
            // no pair leading to int4, since it might not fit. Equal types are not listed, as
            // ZEVTakesWithoutLoss compares those itself.
            constexpr Widening WIDENINGS[] = {{ZEV_OID_INT2, ZEV_OID_INT4}, {ZEV_OID_INT2, ZEV_OID_INT8},
                                              {ZEV_OID_INT4, ZEV_OID_INT8}, {0, ZEV_OID_TEXT},
                                              {0, ZEV_OID_VARCHAR},         {0, ZEV_OID_BPCHAR}};

            /// A type and the types a value of it is assigned to by a cast of PostgreSQL's own
            /// (assignment or implicit), among the types the context may need; every type is
            /// assigned to a text type too.
            struct Assignment
            {
                Oid m_value;
                // Rows with fewer than six targets are filled up with 0. That padding is never
                // matched, because Assigns returns before the search for a context that is not in
                // ASSIGNED_CONTEXTS, and 0 is not in it.
                Oid m_targets[6];
            };
            // An empty row is not the same as no row. Bool has an empty one, so Assigns answers
            // false for bool into int4; for a value type without a row it answers true. Removing
            // an empty row would therefore reverse the answer.
            constexpr Assignment ASSIGNMENTS[] = {
                {ZEV_OID_INT2, {ZEV_OID_INT4, ZEV_OID_INT8, ZEV_OID_FLOAT4, ZEV_OID_FLOAT8, ZEV_OID_NUMERIC}},
                {ZEV_OID_INT4,
                 {ZEV_OID_INT2, ZEV_OID_INT8, ZEV_OID_FLOAT4, ZEV_OID_FLOAT8, ZEV_OID_NUMERIC, ZEV_OID_MONEY}},
                {ZEV_OID_INT8,
                 {ZEV_OID_INT2, ZEV_OID_INT4, ZEV_OID_FLOAT4, ZEV_OID_FLOAT8, ZEV_OID_NUMERIC, ZEV_OID_MONEY}},
                {ZEV_OID_FLOAT4, {ZEV_OID_INT2, ZEV_OID_INT4, ZEV_OID_INT8, ZEV_OID_FLOAT8, ZEV_OID_NUMERIC}},
                {ZEV_OID_FLOAT8, {ZEV_OID_INT2, ZEV_OID_INT4, ZEV_OID_INT8, ZEV_OID_FLOAT4, ZEV_OID_NUMERIC}},
                {ZEV_OID_NUMERIC,
                 {ZEV_OID_INT2, ZEV_OID_INT4, ZEV_OID_INT8, ZEV_OID_FLOAT4, ZEV_OID_FLOAT8, ZEV_OID_MONEY}},
                {ZEV_OID_DATE, {ZEV_OID_TIMESTAMP, ZEV_OID_TIMESTAMPTZ}},
                {ZEV_OID_TIME, {ZEV_OID_INTERVAL, ZEV_OID_TIMETZ}},
                {ZEV_OID_TIMESTAMP, {ZEV_OID_DATE, ZEV_OID_TIME, ZEV_OID_TIMESTAMPTZ}},
                {ZEV_OID_BOOL, {}},
                {ZEV_OID_UUID, {}}};

            /// The context types whose casts ASSIGNMENTS lists; any other (a type of the user's)
            /// is left to take the value as it is sent.
            constexpr Oid ASSIGNED_CONTEXTS[] = {
                ZEV_OID_BOOL,      ZEV_OID_BYTEA,       ZEV_OID_INT2,     ZEV_OID_INT4, ZEV_OID_INT8, ZEV_OID_FLOAT4,
                ZEV_OID_FLOAT8,    ZEV_OID_NUMERIC,     ZEV_OID_MONEY,    ZEV_OID_DATE, ZEV_OID_TIME, ZEV_OID_TIMETZ,
                ZEV_OID_TIMESTAMP, ZEV_OID_TIMESTAMPTZ, ZEV_OID_INTERVAL, ZEV_OID_UUID, ZEV_OID_JSON, ZEV_OID_JSONB};

            // Looks for the exact pair, with the parameter's type first and the value's second.
            // Swapping the arguments would turn a widening into a narrowing.
            bool Widens(Oid in_parameter, Oid in_value)
            {
                for (Widening const& widening : WIDENINGS)
                {
                    if ((widening.m_value == in_value) && (widening.m_parameter == in_parameter))
                    {
                        return true;
                    }
                }
                return false;
            }

            /// Whether PostgreSQL assigns a value of in_value to in_context without a cast written.
            bool Assigns(Oid in_value, Oid in_context)
            {
                // Text types are absent from ASSIGNED_CONTEXTS, so a text context returns true
                // here for whatever value type, in keeping with the rule that each type is
                // assigned to text.
                if ((in_value == in_context) ||
                    (std::end(ASSIGNED_CONTEXTS) ==
                     std::find(std::begin(ASSIGNED_CONTEXTS), std::end(ASSIGNED_CONTEXTS), in_context)))
                {
                    return true;
                }
                for (Assignment const& assignment : ASSIGNMENTS)
                {
                    if (assignment.m_value == in_value)
                    {
                        // The value's row settles the answer. A float8 value in a money context
                        // finds its row, money is not among the targets, and the result is false;
                        // a numeric value finds money and gives true.
                        return std::end(assignment.m_targets) !=
                               std::find(std::begin(assignment.m_targets), std::end(assignment.m_targets), in_context);
                    }
                }
                // A type the table does not list is sent as it is.
                return true;
            }

            /// A float's shortest digits written without an exponent, as a literal of the type that
            /// reads it untyped must be (money reads no "1e+015"): 1.5e15f is 1500000000000000, not
            /// its binary value's 1500000014041088. False when it has none or is not finite.
            template <typename T>
            bool FixedFloatText(std::string const& in_text, std::string& out_text)
            {
                // Without an exponent the text already is a plain literal. False tells the caller
                // to keep its own text, and out_text is not touched.
                if (std::string::npos == in_text.find_first_of("eE"))
                {
                    return false;
                }
                char const* const end = in_text.data() + in_text.size();
                T value = 0;
                // Read as T and not always as double: a float has to be read as a float for
                // to_chars below to find the float's own shortest digits. The test on read.ptr
                // turns down text with anything left over after the number.
                std::from_chars_result const read = std::from_chars(in_text.data(), end, value);
                if ((std::errc() != read.ec) || (end != read.ptr) || !std::isfinite(value))
                {
                    return false;
                }
                char text[64];
                // With no precision given, to_chars writes the fewest digits that read back to the
                // same value. The scientific form puts one digit before the point, which the
                // arithmetic below relies on. 64 characters are ample, as a double's longest such
                // text takes 24.
                std::to_chars_result const written =
                    std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific);
                if (std::errc() != written.ec)
                {
                    return false;
                }
                // "-d.ddde+XX": the digits, then where the point goes among them.
                std::string const scientific(text, written.ptr);
                std::size_t const e = scientific.find('e');
                bool const negative = ('-' == scientific[0]);
                std::string digits;
                // Collects the digits without sign and point, so "-1.5e+15" gives "15". The sign
                // is put back when out_text is built.
                for (std::size_t i = negative ? 1 : 0; i < e; ++i)
                {
                    if ('.' != scientific[i])
                    {
                        digits += scientific[i];
                    }
                }
                // The number of digits that stand before the decimal point. Scientific form has
                // one there already, hence the exponent plus 1: "1.5e+15" gives 16, and "5e-01"
                // gives 0.
                long const point = std::strtol(scientific.c_str() + e + 1, nullptr, 10) + 1;
                long const count = static_cast<long>(digits.size());
                out_text = negative ? "-" : "";
                if (point <= 0)
                {
                    // The point lies before the digits, with -point zeros between them. 1.5e-07
                    // has digits "15" and point -6, which gives "0.00000015".
                    out_text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
                }
                else if (point >= count)
                {
                    // The point lies at or after the last digit, so zeros fill the gap and no
                    // point is written. For 1.5e+15 the digits "15" get 16 - 2 = 14 zeros.
                    out_text += digits + std::string(static_cast<std::size_t>(point - count), '0');
                }
                else
                {
                    // The point falls among the digits. 1.2345e+02 has digits "12345" and point 3,
                    // which gives "123.45".
                    out_text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                                digits.substr(static_cast<std::size_t>(point));
                }
                return true;
            }
        }

        // The test for reusing a parsed statement. A parameter of type 0 takes nothing here, not
        // even an untyped value, as its type is unknown; FitIn covers the untyped match earlier,
        // by comparing with the types the statement was parsed with.
        bool ZEVTakesWithoutLoss(Oid in_parameter, Oid in_value)
        {
            return (0 != in_parameter) && ((in_parameter == in_value) || Widens(in_parameter, in_value));
        }

        // False means the value cannot keep its type in this context, and LeaveToContext then
        // sends it untyped. If either side is 0 there is nothing to compare, so the answer is
        // true.
        bool ZEVAssignsWithoutCast(Oid in_value, Oid in_context)
        {
            // Bytes go as their escape text, which no other type reads as the bytes' value: they
            // keep their type, and the server refuses them where it takes none.
            return (0 == in_value) || (0 == in_context) || (ZEV_OID_BYTEA == in_value) || Assigns(in_value, in_context);
        }

        // Throws when a value's text is longer than one message may be; a length equal to the
        // limit passes. in_length counts the characters as sent, after escaping, and in_position
        // counts from zero while the message counts from one.
        void ZEVCheckSentLength(std::size_t in_length, std::size_t in_position)
        {
            if (in_length <= PQ_MAX_MESSAGE_LENGTH)
            {
                return;
            }
            KDTHROW(ErrorException(SQLState("54000"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVParameterTooLong"),
                                   std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_position + 1)),
                                                              kadro_wstring(std::to_string(in_length)),
                                                              kadro_wstring(std::to_string(PQ_MAX_MESSAGE_LENGTH))}));
        }

        // The length OctalEscape would give with in_doubled false, found without building the
        // text, so that an oversized value is refused before memory is taken for it.
        std::size_t ZEVBoundParameters::OctalEscapedLength(std::string const& in_data)
        {
            std::size_t length = in_data.size();
            for (char const ch : in_data)
            {
                if (NeedsOctalEscape(static_cast<unsigned char>(ch)))
                {
                    // One byte becomes four characters, a backslash and three octal digits, and
                    // size() has already counted one of them. The two bytes 'A' and 0 give 2 + 3 =
                    // 5, for "A\000".
                    length += 3;
                }
            }
            return length;
        }

        namespace
        {
            /// A parameter's description by its server type's row.
            ZEVParameterDescription ListedDescription(Oid in_type, ZEVSettings const& in_settings)
            {
                bool const wide = in_settings.m_useUnicode;
                int16_t const varchar = wide ? SQL_WVARCHAR : SQL_VARCHAR;
                int16_t const longVarchar = wide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
                int64_t const maxVarchar = in_settings.m_maxVarchar;
                // -1 marks a figure that the type does not set. The descriptions below that carry
                // a length, or a precision and scale, fill in just those places.
                auto plain = [](int16_t in_sqlType) { return ZEVParameterDescription{in_sqlType, -1, -1, -1}; };
                ZEVServerType const* const known = ZEVFindServerType(in_type);
                // A type with no row and a type whose row says UNLISTED are treated alike, so the
                // pointer is followed only when there is one.
                switch ((nullptr == known) ? ZEVParameterRule::UNLISTED : known->m_parameter)
                {
                case ZEVParameterRule::UNLISTED:
                    // SQL type 0: the caller decides.
                    return plain(0);
                case ZEVParameterRule::BOOLEAN:
                    return in_settings.m_boolsAsChar ? ZEVParameterDescription{SQL_VARCHAR, 5, -1, -1} : plain(SQL_BIT);
                case ZEVParameterRule::BYTEA:
                    return in_settings.m_byteaAsLongVarBinary
                               ? ZEVParameterDescription{SQL_LONGVARBINARY, 0, -1, -1}
                               : ZEVParameterDescription{SQL_VARBINARY, in_settings.m_maxBytea, -1, -1};
                case ZEVParameterRule::BIGINT:
                    return plain(SQL_BIGINT);
                case ZEVParameterRule::SMALLINT:
                    return plain(SQL_SMALLINT);
                case ZEVParameterRule::INTEGER:
                    return plain(SQL_INTEGER);
                case ZEVParameterRule::TEXT:
                    return in_settings.m_textAsLongVarchar
                               ? ZEVParameterDescription{longVarchar, in_settings.m_maxLongVarchar, -1, -1}
                               : ZEVParameterDescription{varchar, maxVarchar, -1, -1};
                case ZEVParameterRule::LONG_TEXT:
                    return ZEVParameterDescription{longVarchar, maxVarchar, -1, -1};
                case ZEVParameterRule::REAL:
                    return plain(SQL_REAL);
                case ZEVParameterRule::FLOAT:
                    return plain(SQL_FLOAT);
                case ZEVParameterRule::DECIMAL:
                    // Money, as its columns are described: PostgreSQL's default 2 fractional digits
                    // (the executor puts the session's), so a client that binds as described keeps them.
                    return ZEVParameterDescription{SQL_DECIMAL, -1, 38, 2};
                case ZEVParameterRule::FIXED_CHAR:
                    return ZEVParameterDescription{static_cast<int16_t>(wide ? SQL_WCHAR : SQL_CHAR), maxVarchar, -1,
                                                   -1};
                case ZEVParameterRule::VARCHAR:
                    return ZEVParameterDescription{varchar, maxVarchar, -1, -1};
                case ZEVParameterRule::UNSIZED_VARCHAR:
                    return ZEVParameterDescription{varchar, -1, -1, -1};
                case ZEVParameterRule::DATE:
                    return plain(SQL_TYPE_DATE);
                case ZEVParameterRule::TIME:
                    return plain(SQL_TYPE_TIME);
                case ZEVParameterRule::TIMESTAMP:
                    return plain(SQL_TYPE_TIMESTAMP);
                case ZEVParameterRule::NUMERIC:
                    return ZEVParameterDescription{SQL_NUMERIC, -1, 28, 6};
                case ZEVParameterRule::GUID:
                    return plain(SQL_GUID);
                case ZEVParameterRule::LONG_BINARY:
                    return ZEVParameterDescription{SQL_LONGVARBINARY, 0, -1, -1};
                case ZEVParameterRule::SUPER:
                    return ZEVParameterDescription{longVarchar, 4194304, -1, -1};
                }
                // The switch has no default, so a rule without a case of its own ends here and is
                // reported like an unlisted type. A new rule needs a case above and one that gives
                // a nonzero SQL type, or ZEVDescribeParameterType will throw for it.
                return plain(0);
            }
        }

        bool ZEVIsListedParameterType(Oid in_type)
        {
            // The settings shape a listed type's description, never whether it has one: no settings
            // are made for the question.
            ZEVServerType const* const known = ZEVFindServerType(in_type);
            // Has to agree with the switch in ListedDescription: a type accepted here is one that
            // ZEVDescribeParameterType describes without throwing.
            return (nullptr != known) && (ZEVParameterRule::UNLISTED != known->m_parameter);
        }

        ZEVParameterDescription ZEVDescribeParameterType(Oid in_type, ZEVSettings const& in_settings)
        {
            // SQL type 0 is how ListedDescription reports that it has no description. Here it
            // becomes an error, so a caller never receives a description with type 0.
            ZEVParameterDescription const described = ListedDescription(in_type, in_settings);
            if (0 == described.m_sqlType)
            {
                // The message names the type; no server state belongs in its middle.
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVUnknownType"),
                                       std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_type).c_str())}));
            }
            return described;
        }

        // Ends in a throw for whatever type it is given. Text relies on that, since its default
        // case has no break and would otherwise run on into the plain text path. in_number counts
        // from one, unlike the position ZEVCheckSentLength takes.
        void ZEVRefuseParameterType(int16_t in_sqlType, std::size_t in_number)
        {
            // A table of its own (no process singleton): this runs once, on a refusal.
            kadro_wstring const name = SqlDataTypeUtilities().GetStringForSqlType(in_sqlType);
            KDTHROW(ErrorException(SQLState("HYC00"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVParameterTypeNotSupported"),
                                   std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_number).c_str()), name}));
        }

        // Puts a name in double quotes and doubles each quote inside it, so that it stays one
        // identifier with its case kept: a"b becomes "a""b".
        std::string ZEVQuoteIdentifier(std::string const& in_name)
        {
            std::string quoted("\"");
            for (char const c : in_name)
            {
                if ('"' == c)
                {
                    quoted += c;
                }
                quoted += c;
            }
            quoted += '"';
            return quoted;
        }

        // Writes bytes in bytea's escape form. With in_doubled each backslash is written twice,
        // which makes an escaped byte five characters long and no longer what OctalEscapedLength
        // counts.
        std::string ZEVBoundParameters::OctalEscape(std::string const& in_data, bool in_doubled)
        {
            std::string text;
            // Room for a mix of plain and escaped bytes. It is no limit: data made up of escaped
            // bytes takes four or five characters each, and the string grows.
            text.reserve(in_data.size() * 2);
            for (char const ch : in_data)
            {
                unsigned char const b = static_cast<unsigned char>(ch);
                if (NeedsOctalEscape(b))
                {
                    text += in_doubled ? "\\\\" : "\\";
                    // The top two bits and then two groups of three. Byte 0xC3 is 195 = 3 * 64 + 0
                    // * 8 + 3 and is written \303. The byte was made unsigned first, so values
                    // above 127 shift as positive numbers.
                    text += static_cast<char>('0' + ((b >> 6) & 3));
                    text += static_cast<char>('0' + ((b >> 3) & 7));
                    text += static_cast<char>('0' + (b & 7));
                }
                else
                {
                    text += ch;
                }
            }
            return text;
        }

        // Sets up in_total positions as untyped, empty texts in format 0, which is text. They are
        // not NULL, because each pointer leads to an empty string, so a position that Convert does
        // not fill afterwards is sent as an empty text.
        void ZEVBoundParameters::Reset(std::size_t in_total)
        {
            m_storage.assign(in_total, std::string());
            m_values.assign(in_total, nullptr);
            m_formats.assign(in_total, 0);
            m_types.assign(in_total, 0);
            for (std::size_t i = 0; i < in_total; ++i)
            {
                // Taken after all the strings are in place, since assigning the vector may move
                // them.
                m_values[i] = m_storage[i].c_str();
            }
        }

        void ZEVBoundParameters::Text(ZEVParameterValue const& in_value, std::size_t in_position, bool& out_isNull,
                                      std::string& out_text) const
        {
            // NULL is settled before the type is looked at, so a NULL passes even with an SQL type
            // that the switch below would refuse.
            out_isNull = in_value.m_isNull;
            if (out_isNull)
            {
                out_text.clear();
                return;
            }
            std::string const& data = in_value.m_data;
            int16_t const type = in_value.m_sqlType;
            if (IsBinaryType(type))
            {
                // The escape form needs no byte of the value to pass as itself but printable ones.
                bool const hex = ((in_position < m_types.size()) && (ZEV_OID_GEOMETRY == m_types[in_position])) ||
                                 ((in_position < m_declared.size()) && (ZEV_OID_GEOMETRY == m_declared[in_position]));
                if (hex)
                {
                    // Hex takes two characters a byte. The length is checked before the text is
                    // built, so a value that is too long costs no allocation.
                    ZEVCheckSentLength(2 * data.size(), in_position);
                    static char const HEX[] = "0123456789ABCDEF";
                    std::string text;
                    text.reserve(2 * data.size());
                    for (char const ch : data)
                    {
                        // High half first, then low: byte 0x3F gives "3F". Without the cast, a
                        // byte above 127 could be negative and index outside HEX.
                        text += HEX[static_cast<unsigned char>(ch) >> 4];
                        text += HEX[static_cast<unsigned char>(ch) & 0x0F];
                    }
                    out_text = std::move(text);
                    return;
                }
                // Counted and written in the same undoubled form. The text travels as a parameter
                // value and not inside a quoted literal, so one backslash is enough.
                ZEVCheckSentLength(OctalEscapedLength(data), in_position);
                out_text = OctalEscape(data, false);
                return;
            }
            if (SQL_BIT == type)
            {
                // A bit without data counts as NULL. Convert passes the changed out_isNull on to
                // TypeOf, so the position becomes untyped as well.
                if (data.empty())
                {
                    out_isNull = true;
                    out_text.clear();
                    return;
                }
                // Both a zero byte and the character '0' mean false, so the value may come as a
                // raw byte or as a digit. Only the first character is looked at.
                out_text = (('\0' != data[0]) && ('0' != data[0])) ? "1" : "0";
                return;
            }
            // The types that break out share the plain path below the switch, where the data is
            // sent as it stands. The date and time types return from their own cases.
            switch (type)
            {
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_LONGVARCHAR:
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            case SQL_WLONGVARCHAR:
            case SQL_NUMERIC:
            case SQL_DECIMAL:
            case SQL_INTEGER:
            case SQL_SMALLINT:
            case SQL_FLOAT:
            case SQL_REAL:
            case SQL_DOUBLE:
            case SQL_BIGINT:
            case SQL_GUID:
                break;
            case SQL_DATE:
            case SQL_TYPE_DATE:
            {
                std::string text = Trimmed(data);
                // 16 is the length of "{d '2024-01-31'}": 4 for the opening, 10 for the date and 2
                // for the closing. A timestamp escape is tried next, and its time part stays in
                // the text. Text that is neither goes on merely trimmed.
                if (!Unwrap(text, "{d '", 16))
                {
                    Unwrap(text, "{ts '", 26);
                }
                out_text = std::move(text);
                return;
            }
            case SQL_TIME:
            case SQL_TYPE_TIME:
            {
                std::string text = Trimmed(data);
                // 14 is the length of "{t '10:20:30'}", 4 + 8 + 2. A time given as a timestamp
                // escape keeps its date part in the text.
                if (!Unwrap(text, "{t '", 14))
                {
                    Unwrap(text, "{ts '", 26);
                }
                out_text = std::move(text);
                return;
            }
            case SQL_TIMESTAMP:
            case SQL_TYPE_TIMESTAMP:
            {
                std::string text = Trimmed(data);
                // 26 is the length of "{ts '2024-01-31 10:20:30'}", 5 + 19 + 2; a fraction only
                // makes it longer. Text without the escape is sent trimmed and otherwise
                // unchanged.
                if (Unwrap(text, "{ts '", 26))
                {
                    // The escape's timestamp goes with all nine fraction digits.
                    TDWTimestamp const timestamp(text.c_str(), text.size(), false);
                    // A timestamp that does not parse is still sent, without its escape, and its
                    // reading is left to the server.
                    if (timestamp.IsValid())
                    {
                        out_text = timestamp.ToString(9, true);
                        return;
                    }
                }
                out_text = std::move(text);
                return;
            }
            default:
                ZEVRefuseParameterType(type, in_position + 1);
            }
            if (nullptr != std::memchr(data.data(), '\0', data.size()))
            {
                // A text value ends at its first zero byte: the rest would be lost without a word.
                KDTHROW(ErrorException(
                    SQLState("22021"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT, kadro_wstring("ZEVParameterNulByte"),
                    std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_position + 1).c_str())}));
            }
            ZEVCheckSentLength(data.size(), in_position);
            // Assigned in place: the storage keeps its room from the array's previous query.
            out_text.assign(data);
        }

        // Chooses the OID a value is sent under, from its SQL type and, for text and bytes, the
        // declared type at its position. The numbers are PostgreSQL's built-in OIDs, 23 for int4
        // and 1700 for numeric, and later steps compare them with the ZEV_OID constants. Returning
        // 0 lets the server decide.
        Oid ZEVBoundParameters::TypeOf(int16_t in_sqlType, bool in_isNull, std::size_t in_position) const
        {
            // A NULL has no text whose reading a type could settle, so the statement types it.
            // FitIn treats such a position separately for that reason.
            if (in_isNull)
            {
                return 0;
            }
            // The declared types may cover fewer positions than there are values, or none, so the
            // index is checked before it is used.
            bool const hasDeclared = in_position < m_declared.size();
            uint32_t const declared = hasDeclared ? m_declared[in_position] : 0;
            switch (in_sqlType)
            {
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            case SQL_LONGVARCHAR:
            case SQL_WLONGVARCHAR:
                // Text goes untyped: the server reads it as whatever the statement needs there
                // (an integer, a boolean, a domain), as it reads a quoted literal. Only a
                // procedure's declared cursor or super parameter is named.
                if (hasDeclared && ((ZEV_OID_REFCURSOR == declared) || (ZEV_OID_SUPER == declared)))
                {
                    return declared;
                }
                return 0;
            case SQL_NUMERIC:
            case SQL_DECIMAL:
                return 1700;
            case SQL_INTEGER:
                return 23;
            case SQL_SMALLINT:
                return 21;
            case SQL_FLOAT:
            case SQL_DOUBLE:
                return 701;
            case SQL_REAL:
                return 700;
            case SQL_DATE:
            case SQL_TYPE_DATE:
                return 1082;
            case SQL_TIME:
            case SQL_TYPE_TIME:
                return 1083;
            case SQL_TIMESTAMP:
            case SQL_TYPE_TIMESTAMP:
                return 1114;
            case SQL_GUID:
                return 2950;
            case SQL_BIT:
                return 16;
            case SQL_BIGINT:
                return 20;
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
                // Bytes go as bytea: untyped, their escape text would be taken for text where the
                // statement leaves the type open (SELECT ?) and come back as the escapes. A
                // procedure's declared varbyte parameter keeps its own type (written in hex).
                if (hasDeclared && (ZEV_OID_GEOMETRY == declared))
                {
                    return declared;
                }
                return 17;
            default:
                // Convert does not get this far: Text has already refused a type not listed above,
                // and a NULL has returned 0.
                return 25;
            }
        }

        // An exchange, so io_lists ends up with what this object held before. Swapping vectors
        // moves no string, so the pointers in m_values stay right as long as the values and the
        // storage change hands together.
        void ZEVBoundParameters::TakeLists(ZEVBoundLists& io_lists)
        {
            m_storage.swap(io_lists.m_storage);
            m_values.swap(io_lists.m_values);
            m_formats.swap(io_lists.m_formats);
            m_types.swap(io_lists.m_types);
        }

        void ZEVBoundParameters::KeepLists(ZEVBoundLists& out_lists)
        {
            // Only the room of a text's few small values is worth keeping for another text: an
            // array's thousands of positions, or a long value, are let go.
            static std::size_t const KEPT_POSITIONS = 64;
            static std::size_t const KEPT_VALUE_ROOM = 1024;
            // Above the limit nothing is handed over and out_lists stays as it was; 64 positions
            // are still kept.
            if (m_storage.size() > KEPT_POSITIONS)
            {
                return;
            }
            for (std::string& value : m_storage)
            {
                if (value.capacity() > KEPT_VALUE_ROOM)
                {
                    // Swapping with a temporary frees the memory, which clear() would not do. The
                    // pointer in m_values for this position is stale from here on, so the lists
                    // have to pass through Assign before they are sent again.
                    std::string().swap(value);
                }
            }
            TakeLists(out_lists);
        }

        void ZEVBoundParameters::Assign(ZEVParameterSet const& in_set)
        {
            std::size_t const count = in_set.size();
            // Every position below the count is written again, its pointer included. The four
            // vectors always have one size; a re-execution usually keeps it.
            if (m_storage.size() != count)
            {
                // Resizing to the same count for all four keeps the positions parallel. The
                // strings that remain keep their room, but growth may move them, and the pointers
                // are right again only once Convert has run.
                m_storage.resize(count);
                m_values.resize(count);
                m_formats.resize(count, 0);
                m_types.resize(count);
            }
            // The lists already have the needed size, so Convert skips its growth step and just
            // rewrites each position.
            Convert(in_set, 0);
        }

        // Writes a set of values from position in_start on, growing the lists when they are too
        // short. Several sets can follow one another: a set of three at start 3 fills positions 3
        // to 5 and leaves 0 to 2 as they are.
        void ZEVBoundParameters::Convert(ZEVParameterSet const& in_set, std::size_t in_start)
        {
            std::size_t const needed = in_start + in_set.size();
            if (m_values.size() < needed)
            {
                std::size_t const old = m_storage.size();
                m_storage.resize(needed);
                m_values.resize(needed, nullptr);
                m_formats.resize(needed, 0);
                m_types.resize(needed, 0);
                // Growing moved the strings: point every value at its storage again.
                for (std::size_t i = 0; i < old; ++i)
                {
                    // A null pointer marks a NULL value and has to stay null; pointing it at its
                    // empty string would turn the NULL into an empty text. Short strings keep
                    // their characters inside the object, so moving it changes their address.
                    if (nullptr != m_values[i])
                    {
                        m_values[i] = m_storage[i].c_str();
                    }
                }
                for (std::size_t i = old; i < needed; ++i)
                {
                    m_values[i] = m_storage[i].c_str();
                }
            }
            for (std::size_t i = 0; i < in_set.size(); ++i)
            {
                std::size_t const p = in_start + i;
                bool isNull = false;
                // Text comes first because it may itself decide that the value is NULL, which the
                // two lines below need to know. If it throws, the earlier positions are already
                // converted and the later ones still hold what they had.
                Text(in_set[i], p, isNull, m_storage[p]);
                // The pointer is read after Text has finished, as writing the string may have
                // given it a new buffer.
                m_values[p] = isNull ? nullptr : m_storage[p].c_str();
                m_types[p] = TypeOf(in_set[i].m_sqlType, isNull, p);
            }
        }

        // Whether these values can run on a statement that is already parsed. in_parsed holds the
        // types it was parsed with and in_types those its parameters have. One position that does
        // not fit makes the whole answer false. An int2 value fits an int4 parameter by widening,
        // while an int8 value does not.
        bool ZEVBoundParameters::FitIn(std::vector<Oid> const& in_parsed, std::vector<Oid> const& in_types) const
        {
            for (std::size_t p = 0; p < m_types.size(); ++p)
            {
                Oid const value = m_types[p];
                // The same type as at parsing fits without further question. This also lets an
                // untyped value, NULL included, through where the statement was parsed untyped.
                if ((p < in_parsed.size()) && (value == in_parsed[p]))
                {
                    continue;
                }
                if (nullptr == m_values[p])
                {
                    // A NULL run fresh is typed by the statement (coalesce(?, 5) is an integer): only
                    // a parameter the server typed so takes it.
                    return false;
                }
                // A position beyond in_types counts as type 0, which ZEVTakesWithoutLoss refuses,
                // so a missing type leads to false and not to a guess.
                Oid const parameter = (p < in_types.size()) ? in_types[p] : 0;
                if (!ZEVTakesWithoutLoss(parameter, value))
                {
                    return false;
                }
            }
            return true;
        }

        // in_context[k] is the type the statement needs at position in_start + k, and the loop
        // ends with the shorter of the two lists. It has to run after Convert, which would
        // otherwise write the types and texts over again. NULLs are passed over, being untyped
        // already.
        void ZEVBoundParameters::LeaveToContext(std::vector<Oid> const& in_context, std::size_t in_start)
        {
            for (std::size_t k = 0; (k < in_context.size()) && (in_start + k < m_types.size()); ++k)
            {
                std::size_t const p = in_start + k;
                if ((nullptr != m_values[p]) && !ZEVAssignsWithoutCast(m_types[p], in_context[k]))
                {
                    // No cast takes it there (a float into money, a bit into an integer): its text
                    // is read as the context's own literal, or refused by that type's reading.
                    Oid const own = m_types[p];
                    // The value's own type is kept aside first, because it decides below how the
                    // digits are read. A float4 "1.5e+15" meant for money becomes untyped with the
                    // text "1500000000000000".
                    m_types[p] = 0;
                    std::string fixed;
                    if (((ZEV_OID_FLOAT8 == own) && FixedFloatText<double>(m_storage[p], fixed)) ||
                        ((ZEV_OID_FLOAT4 == own) && FixedFloatText<float>(m_storage[p], fixed)))
                    {
                        m_storage[p] = std::move(fixed);
                        // The string was replaced, so its pointer has to be taken anew. When
                        // FixedFloatText returns false, text and pointer both stay and only the
                        // type has changed.
                        m_values[p] = m_storage[p].c_str();
                    }
                }
            }
        }

        // Gives the listed positions the text type where they are still untyped, NULLs among them.
        // A position that already has a type keeps it, and one beyond the end is ignored. Like
        // LeaveToContext, it works on the types Convert has set.
        void ZEVBoundParameters::NameAsText(std::vector<std::size_t> const& in_positions)
        {
            for (std::size_t const p : in_positions)
            {
                if ((p < m_types.size()) && (0 == m_types[p]))
                {
                    m_types[p] = ZEV_OID_TEXT;
                }
            }
        }

        namespace ZEVParameterSender
        {
            namespace
            {
                ZEVClient::BindValues ValuesOf(ZEVBoundParameters const& in_params)
                {
                    // The four go together: a count and three lists of that length. No value
                    // lengths are passed along, so each value ends at its zero byte, which is why
                    // Text refuses character data with one inside.
                    return ZEVClient::BindValues{in_params.Count(), in_params.Values(), in_params.Formats(),
                                                 in_params.Types()};
                }
            }

            ZEVResultSet* RunWithValues(ZEVClient& in_client, std::string const& in_sql,
                                        ZEVBoundParameters const& in_params, int32_t in_number, bool in_singleRowMode)
            {
                KD_TRACE(3, "Sending a statement with %d bound parameters", in_params.Count());
                // The same in_number goes to the send and to the read that follows. One result is
                // fetched here; reading any further ones is up to the caller.
                in_client.SendWithValues(in_sql, ValuesOf(in_params), in_singleRowMode, in_number);
                return in_client.GetNextResult(in_number);
            }

            void Parse(ZEVClient& in_client, std::string const& in_sql, std::string const& in_name,
                       int in_parameterCount, Oid const* in_types, int32_t in_number)
            {
                // Only types and their count go out with the parse, no values. The name given here
                // is the one a later run has to use.
                in_client.ParseStatement(in_sql, in_name, in_parameterCount, in_types, in_number, "ZEVPrepareError");
            }

            void SendParsedWithValues(ZEVClient& in_client, std::string const& in_sql, std::string const& in_name,
                                      Oid const* in_types, int in_describe, ZEVBoundParameters const& in_params,
                                      int32_t in_number)
            {
                // Sends and returns without reading a result, unlike the two Run functions, so the
                // caller has to fetch the results itself.
                in_client.SendParsedPrepared(in_sql, in_name, in_types, in_describe, ValuesOf(in_params), in_number);
            }

            ZEVResultSet* RunPreparedWithValues(ZEVClient& in_client, std::string const& in_name,
                                                ZEVBoundParameters const& in_params, int32_t in_number,
                                                std::unique_ptr<ZEVResultSet>* io_spare)
            {
                // Needs a statement already parsed under in_name. Neither its SQL nor a separate
                // type list is given here, so whether the values suit its parameters has to be
                // settled beforehand, which is what FitIn answers.
                in_client.SendPrepared(in_name, ValuesOf(in_params), in_number);
                return in_client.GetNextResult(in_number, io_spare);
            }
        }
    }
}
