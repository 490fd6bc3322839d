/*
 * Rewrites a statement so that its $n markers become SQL literals of the parameter values.
 * ZEVReplaceBindParameter first converts each value, then has the marker scanner list where the
 * markers stand, and last builds the new text in one pass and swaps it in. A value that cannot be
 * written throws during the conversion, so the caller's text is then still as it was. The scanner
 * follows PostgreSQL's lexical rules for strings, identifiers, comments and dollar quotes, since a
 * $1 inside one of those is plain text. No state is kept between calls.
 */
#include "DataEngine/ZEVParameterLiterals.h"

#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>
#include <sqlucode.h>

#include "Product/ZEVProductUtils.h"

#include <cstring>

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            // Bytes that may continue a PostgreSQL identifier. Those from 0x80 up belong to
            // multibyte characters, and the dollar counts too, which is why the $1 in tab$1 is
            // part of a name and no marker.
            bool IsIdentifierByte(char in_c)
            {
                unsigned char const c = static_cast<unsigned char>(in_c);
                return ((c >= 'a') && (c <= 'z')) || ((c >= 'A') && (c <= 'Z')) || ((c >= '0') && (c <= '9')) ||
                       ('_' == c) || ('$' == c) || (c >= 0x80);
            }

            bool IsTagStart(char in_c)
            {
                unsigned char const c = static_cast<unsigned char>(in_c);
                return ((c >= 'a') && (c <= 'z')) || ((c >= 'A') && (c <= 'Z')) || ('_' == c) || (c >= 0x80);
            }

            bool IsTagByte(char in_c)
            {
                return IsTagStart(in_c) || ((in_c >= '0') && (in_c <= '9'));
            }

            [[noreturn]] void ThrowParameterError(SQLState const& in_state, char const* in_key, uint16_t in_position,
                                                  int16_t in_sqlType, bool in_withType)
            {
                std::vector<kadro_wstring> parameters{kadro_wstring(std::to_string(in_position).c_str())};
                if (in_withType)
                {
                    parameters.emplace_back(std::to_string(in_sqlType).c_str());
                }
                KDTHROW(ErrorException(in_state, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT, kadro_wstring(in_key),
                                       parameters));
            }
        }

        // Character types and GUID come back null, so their literals go without a cast and the
        // server takes the type from the context. The older and newer ODBC codes of date, time and
        // timestamp (SQL_DATE, SQL_TYPE_DATE) share a name.
        char const* ZEVConvertToLiteral::TypeName(int16_t in_sqlType)
        {
            switch (in_sqlType)
            {
            case SQL_NUMERIC:
            case SQL_DECIMAL:
                return "DECIMAL";
            case SQL_INTEGER:
                return "INT4";
            case SQL_SMALLINT:
            case SQL_TINYINT:
                return "INT2";
            case SQL_FLOAT:
            case SQL_DOUBLE:
                return "FLOAT8";
            case SQL_REAL:
                return "FLOAT4";
            case SQL_DATE:
            case SQL_TYPE_DATE:
                return "DATE";
            case SQL_TIME:
            case SQL_TYPE_TIME:
                return "TIME";
            case SQL_TIMESTAMP:
            case SQL_TYPE_TIMESTAMP:
                return "TIMESTAMP";
            case SQL_BIT:
                return "BOOL";
            case SQL_BIGINT:
                return "INT8";
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
                return "BYTEA";
            default:
                return nullptr;
            }
        }

        // The text it's becomes E'it''s', and 5 with INT4 becomes E'5'::INT4. Zero bytes are not
        // looked for here: the call operator refuses them before it calls this.
        std::string ZEVConvertToLiteral::MakeStringLiteral(char const* in_text, std::size_t in_length,
                                                           char const* in_typeName)
        {
            std::string literal("E'");
            literal.reserve(in_length + 16);
            for (std::size_t i = 0; i < in_length; ++i)
            {
                char const c = in_text[i];
                if (('\'' == c) || ('\\' == c))
                {
                    literal += c;
                }
                literal += c;
            }
            literal += '\'';
            if (nullptr != in_typeName)
            {
                literal += "::";
                literal += in_typeName;
            }
            return literal;
        }

        std::string ZEVConvertToLiteral::MakeByteaLiteral(char const* in_data, std::size_t in_length)
        {
            static char const HEX[] = "0123456789ABCDEF";
            std::string literal("'\\x");
            literal.reserve(2 * in_length + 12);
            for (std::size_t i = 0; i < in_length; ++i)
            {
                // The cast keeps the table index within 0 to 15: 0xAF gives A, then F, while a
                // negative char shifted right would index before the table.
                unsigned char const b = static_cast<unsigned char>(in_data[i]);
                literal += HEX[b >> 4];
                literal += HEX[b & 0x0F];
            }
            literal += "'::BYTEA";
            return literal;
        }

        // The checks come in a fixed order: the type first, so that even a NULL of an unlisted
        // type raises; then NULL; then binary and BIT, whose bytes may be zero; and only then the
        // search for a zero byte in the values sent as text.
        std::string ZEVConvertToLiteral::operator()(ZEVParameterValue const& in_value, uint16_t in_position) const
        {
            char const* const typeName = TypeName(in_value.m_sqlType);
            switch (in_value.m_sqlType)
            {
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_LONGVARCHAR:
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            case SQL_WLONGVARCHAR:
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
            case SQL_GUID:
            case SQL_BIT:
            case SQL_TINYINT:
            case SQL_BIGINT:
            case SQL_NUMERIC:
            case SQL_DECIMAL:
            case SQL_INTEGER:
            case SQL_SMALLINT:
            case SQL_FLOAT:
            case SQL_REAL:
            case SQL_DOUBLE:
            case SQL_DATE:
            case SQL_TIME:
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_TYPE_TIMESTAMP:
                break;
            default:
                // An empty literal would change what the statement means.
                ThrowParameterError(SQLState(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION), "ZEVParameterNoLiteral",
                                    in_position, in_value.m_sqlType, true);
            }
            if (in_value.m_isNull)
            {
                return (nullptr == typeName) ? std::string("NULL") : std::string("NULL::") + typeName;
            }
            std::string const& data = in_value.m_data;
            switch (in_value.m_sqlType)
            {
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
                // '\x, two digits a byte, '::BYTEA
                ZEVCheckSentLength(2 * data.size() + 11, in_position - 1);
                // The length was checked by formula beforehand, so a value too long raises before
                // its literal is built: two bytes make 2 * 2 + 11 = 15 characters, as in
                // '\x41FF'::BYTEA.
                return MakeByteaLiteral(data.data(), data.size());
            // Handled ahead of the zero byte search, which would refuse a BIT whose byte is 0. An
            // empty value, the byte 0 and the digit '0' give E'0'::BOOL, anything else E'1'::BOOL.
            case SQL_BIT:
                // The converted BIT value is one byte, 0 or not.
                return MakeStringLiteral(((!data.empty()) && ('\0' != data[0]) && ('0' != data[0])) ? "1" : "0", 1,
                                         typeName);
            default:
                break;
            }
            if (std::string::npos != data.find('\0'))
            {
                // The server's text types cannot hold it, and cutting the value there would
                // silently change it.
                ThrowParameterError(SQLState("22021"), "ZEVParameterNulByte", in_position, in_value.m_sqlType, false);
            }
            std::string literal = MakeStringLiteral(data.data(), data.size(), typeName);
            // The length is known only now, since each quote and backslash counts twice. The check
            // takes a position from 0, while in_position counts from 1.
            ZEVCheckSentLength(literal.size(), in_position - 1);
            return literal;
        }

        // Walks the text once. Each branch leaves i past what it consumed, so the inside of a
        // string, name, comment or dollar quote is not tested for a marker; one left open runs to
        // the end of the text. The markers come out in text order, which ZEVReplaceBindParameter
        // needs to copy the text between them. In SELECT '$1', $2 only the second counts: position
        // 13, length 2, number 2.
        std::vector<ZEVMarker> ZEVFindParameterMarkers(std::string const& in_sql, bool in_backslashEscapes)
        {
            std::vector<ZEVMarker> markers;
            std::size_t const n = in_sql.size();
            std::size_t i = 0;
            while (i < n)
            {
                char const c = in_sql[i];
                bool const afterIdentifier = (i > 0) && IsIdentifierByte(in_sql[i - 1]);
                if ('\'' == c)
                {
                    // The E must stand alone to make an escape string: in E'a\'$1' the backslash
                    // hides the quote and $1 stays inside, while in type'a\' the e only ends a
                    // word.
                    bool const escapeString = (i > 0) && (('E' == in_sql[i - 1]) || ('e' == in_sql[i - 1])) &&
                                              ((i < 2) || !IsIdentifierByte(in_sql[i - 2]));
                    bool const backslashes = escapeString || in_backslashEscapes;
                    ++i;
                    while (i < n)
                    {
                        if (backslashes && ('\\' == in_sql[i]))
                        {
                            // At the end of the text this may step past n; i is compared with n
                            // before it is used as an index again.
                            i += 2;
                            continue;
                        }
                        if ('\'' == in_sql[i])
                        {
                            if ((i + 1 < n) && ('\'' == in_sql[i + 1]))
                            {
                                i += 2;
                                continue;
                            }
                            break;
                        }
                        ++i;
                    }
                    ++i;
                }
                else if ('"' == c)
                {
                    // A doubled quote needs no case of its own: "a""b" reads as two quoted names
                    // side by side, and the scan ends at the same place.
                    std::size_t const end = in_sql.find('"', i + 1);
                    i = (std::string::npos == end) ? n : end + 1;
                }
                else if (('-' == c) && (i + 1 < n) && ('-' == in_sql[i + 1]))
                {
                    std::size_t const end = in_sql.find('\n', i + 2);
                    i = (std::string::npos == end) ? n : end + 1;
                }
                else if (('/' == c) && (i + 1 < n) && ('*' == in_sql[i + 1]))
                {
                    // The server nests block comments.
                    int depth = 1;
                    i += 2;
                    while ((i < n) && (depth > 0))
                    {
                        if (('/' == in_sql[i]) && (i + 1 < n) && ('*' == in_sql[i + 1]))
                        {
                            ++depth;
                            i += 2;
                        }
                        else if (('*' == in_sql[i]) && (i + 1 < n) && ('/' == in_sql[i + 1]))
                        {
                            --depth;
                            i += 2;
                        }
                        else
                        {
                            ++i;
                        }
                    }
                }
                else if (('$' == c) && !afterIdentifier)
                {
                    // Digits are tried before a tag, which cannot begin with one. A number outside
                    // 1 to 65535 is passed over without a marker and so stays in the text.
                    if ((i + 1 < n) && (in_sql[i + 1] >= '0') && (in_sql[i + 1] <= '9'))
                    {
                        std::size_t end = i + 1;
                        while ((end < n) && (in_sql[end] >= '0') && (in_sql[end] <= '9'))
                        {
                            ++end;
                        }
                        std::string const digits = in_sql.substr(i + 1, end - i - 1);
                        uint32_t number = 0;
                        // Five digits reach at most 99999, so stoul cannot overflow; a longer run
                        // keeps number at 0 and is no marker. The length kept covers the digits as
                        // written: $007 is number 7 with length 4.
                        if (digits.size() <= 5)
                        {
                            number = static_cast<uint32_t>(std::stoul(digits));
                        }
                        if ((number >= 1) && (number <= 65535))
                        {
                            markers.push_back(ZEVMarker{i, end - i, number});
                        }
                        i = end;
                        continue;
                    }
                    // A dollar quote: $tag$ ... $tag$ (the tag may be empty).
                    std::size_t tagEnd = i + 1;
                    if ((tagEnd < n) && IsTagStart(in_sql[tagEnd]))
                    {
                        while ((tagEnd < n) && IsTagByte(in_sql[tagEnd]))
                        {
                            ++tagEnd;
                        }
                    }
                    if ((tagEnd < n) && ('$' == in_sql[tagEnd]))
                    {
                        // The tag keeps both dollars, so a body opened by $f$ is closed by $f$
                        // alone, and a $$ or $1 within it is skipped.
                        std::string const tag = in_sql.substr(i, tagEnd - i + 1);
                        std::size_t const close = in_sql.find(tag, tagEnd + 1);
                        i = (std::string::npos == close) ? n : close + tag.size();
                        continue;
                    }
                    ++i;
                }
                else
                {
                    ++i;
                }
            }
            return markers;
        }

        // The result is built beside the text and the inserted literals are not scanned again: a
        // value that holds $2 goes in as it is.
        void ZEVReplaceBindParameter(std::string& io_sql, ZEVParameterSet const& in_values, bool in_backslashEscapes,
                                     ILogger* in_logger)
        {
            if (in_values.empty())
            {
                return;
            }
            ZEVConvertToLiteral const convert;
            std::vector<std::string> literals;
            literals.reserve(in_values.size());
            for (std::size_t k = 0; k < in_values.size(); ++k)
            {
                literals.push_back(convert(in_values[k], static_cast<uint16_t>(k + 1)));
            }
            // The literals carry the application's data: only their number is traced.
            KD_TRACE(2, "Param Literals ($1, ... $%u): [%u values not shown]", static_cast<unsigned>(literals.size()),
                     static_cast<unsigned>(literals.size()));
            if ((nullptr != in_logger) && (in_logger->GetLogLevel() >= LOG_DEBUG))
            {
                in_logger->LogDebug("Kadro::RuvadirERIDIZE", "ZEVClient", "ReplaceBindParameter",
                                    "Param Literals ($1, ... $%u): [%u values not shown]",
                                    static_cast<unsigned>(literals.size()), static_cast<unsigned>(literals.size()));
            }
            std::string result;
            std::size_t done = 0;
            for (ZEVMarker const& marker : ZEVFindParameterMarkers(io_sql, in_backslashEscapes))
            {
                // In a = $1 OR b = $2 the first round copies the 4 characters before position 4,
                // adds the first literal and sets done to 6; the second copies the 8 characters up
                // to position 14.
                result.append(io_sql, done, marker.m_position - done);
                if (marker.m_number <= literals.size())
                {
                    // Markers count from 1, the list from 0. A marker used twice takes the same
                    // literal twice.
                    result += literals[marker.m_number - 1];
                }
                else
                {
                    result.append(io_sql, marker.m_position, marker.m_length);
                }
                done = marker.m_position + marker.m_length;
            }
            result.append(io_sql, done, std::string::npos);
            io_sql.swap(result);
        }
    }
}
