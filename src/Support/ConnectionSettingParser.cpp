/*
 * Converts between ODBC connection strings and maps of settings. ParseConnectionString walks the
 * text as UTF-8 bytes, one key and value pair at a time, and fills two maps: one with the
 * unescaped values and one with the values as they were written. The two BuildConnectionString
 * overloads go the other way, for plain settings and for a browse-connect request, and write
 * values as they get them. FormatAttrValue supplies the bracing and escaping that the parser
 * undoes. Parse errors name a key and not the text, which may hold a password.
 */
#include "Support/ConnectionSettingParser.h"
#include "Support/SensitiveKeys.h"

#include "Support/KadroThrow.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        kadro_wstring const ConnectionSettingParser::DRIVER_STR("DRIVER");
        kadro_wstring const ConnectionSettingParser::DSN_STR("DSN");
        kadro_wstring const ConnectionSettingParser::KEYVALUE_SEPARATOR_STR("=");
        kadro_wstring const ConnectionSettingParser::KEYVALUE_TERMINATOR_STR(";");

        namespace
        {
            // The browse-connect marks.
            char const OPTIONAL_MARK = '*';
            char const LABEL_MARK = ':';
            char const LIST_OPEN = '{';
            char const LIST_CLOSE = '}';
            char const LIST_SEPARATOR = ',';

            // Accepts the blank and bytes 9 to 13 (tab, line feed, vertical tab, form feed,
            // carriage return) whatever the locale. Bytes of multi-byte UTF-8 characters are 128
            // or more and do not match.
            bool IsConnStrSpace(unsigned char in_byte)
            {
                return (' ' == in_byte) || ((in_byte >= 9) && (in_byte <= 13));
            }

            // Returns the text's size when nothing but blanks is left, so callers have to compare
            // the result with the length before they index.
            size_t SkipConnStrSpace(std::string const& in_text, size_t in_pos)
            {
                while ((in_pos < in_text.size()) && IsConnStrSpace(static_cast<unsigned char>(in_text[in_pos])))
                {
                    ++in_pos;
                }
                return in_pos;
            }

            kadro_wstring ConnStrFromUtf8(std::string const& in_text)
            {
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                     static_cast<int>(in_text.size()), ENC_UTF_8);
            }

            std::string ConnStrToUtf8(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(ENC_UTF_8);
            }

            [[noreturn]] void ThrowConnStrError()
            {
                KDTHROW(SupportException(SupportError(KD_ERR_PARSE_CONN_STR)));
            }

            /// A connection string that cannot be read, told by the key it stopped at, never by its
            /// text: the text may be the rest of a password. in_previousKey is empty before the first
            /// pair.
            [[noreturn]] void ThrowConnStrError(char const* in_firstKey, char const* in_laterKey,
                                                kadro_wstring const& in_previousKey)
            {
                // Without an earlier key there is nothing to name, so the first-pair message goes
                // out without a parameter.
                if (in_previousKey.IsEmpty())
                {
                    KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring(in_firstKey)));
                }
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring(in_laterKey),
                                       std::vector<kadro_wstring>{in_previousKey}));
            }

            // Lists the characters that make FormatAttrValue put a value in braces. Testing single
            // bytes works on UTF-8 because these are ASCII and do not occur inside a multi-byte
            // character.
            bool IsOdbcSpecial(char in_byte)
            {
                switch (in_byte)
                {
                case '!':
                case '(':
                case ')':
                case '*':
                case ',':
                case ';':
                case '=':
                case '?':
                case '@':
                case '[':
                case ']':
                case '{':
                case '}':
                    return true;
                default:
                    return false;
                }
            }
        }

        // Adds the pairs to both maps and returns true when DRIVER comes before any DSN. Keys
        // already in io_settings keep their value, whether they came from the caller or from
        // earlier in the string. An exception leaves the pairs read so far in the maps. An empty
        // string adds nothing and returns false.
        bool ConnectionSettingParser::ParseConnectionString(kadro_wstring const& in_connectionString,
                                                            ConnSettingMap& io_settings, ConnSettingMap& io_rawValues)
        {
            if (in_connectionString.IsNull())
            {
                ThrowConnStrError();
            }

            // The delimiters are ASCII, so the UTF-8 form can be searched and cut byte by byte
            // without splitting a character.
            std::string const text = ConnStrToUtf8(in_connectionString);
            size_t const length = text.size();
            bool driverFirst = false;
            bool driverOrDsnSeen = false;
            size_t pos = 0;
            kadro_wstring previousKey;
            // After an unbraced secret value every later "key" may be a piece of that value (in
            // "PWD=a;b=c;d" the "b"): an error then names the secret's key, never such a piece.
            kadro_wstring secretKey;
            // Captures by reference, so it sees the secretKey in force at the time of each call.
            auto const namedKey = [&](kadro_wstring const& in_key) -> kadro_wstring const&
            { return secretKey.IsEmpty() ? in_key : secretKey; };

            while (pos < length)
            {
                pos = SkipConnStrSpace(text, pos);
                if ((pos < length) && (';' == text[pos]))
                {
                    // Empty pairs are ignored.
                    ++pos;
                    continue;
                }

                // A key ends at '='; a ';' before it ends a pair that has none (such as the rest of
                // an unbraced value that held a ';').
                size_t const equals = text.find_first_of("=;", pos);
                if ((std::string::npos == equals) || (';' == text[equals]))
                {
                    ThrowConnStrError("ConnStrFirstPairHasNoEquals", "ConnStrPairHasNoEquals", namedKey(previousKey));
                }
                // Blanks before the key are already skipped, so " =x" is rejected just as "=x" is.
                if (equals == pos)
                {
                    ThrowConnStrError("ConnStrFirstPairHasNoKey", "ConnStrPairHasNoKey", namedKey(previousKey));
                }
                kadro_wstring key = ConnStrFromUtf8(text.substr(pos, equals - pos));
                // Removes the blanks between key and '=', so "DSN =x" yields the key "DSN".
                key.Trim();

                // The first of the two keywords decides and later ones change nothing.
                // "UID=u;DRIVER=d;DSN=s" gives true, "DSN=s;DRIVER=d" gives false. Case is
                // ignored.
                if (!driverOrDsnSeen)
                {
                    if (key.IsEqual(DRIVER_STR, false))
                    {
                        driverOrDsnSeen = true;
                        driverFirst = true;
                    }
                    else if (key.IsEqual(DSN_STR, false))
                    {
                        driverOrDsnSeen = true;
                    }
                }

                // Blanks after '=' are not part of the value. For "DSN=" at the end of the text
                // pos equals length, and the value comes out empty.
                pos = SkipConnStrSpace(text, equals + 1);

                std::string value;
                std::string raw;
                // A braced value may hold ';' and '=' freely. For "{x;}}y}" the loop reads x and
                // ';', turns the doubled brace into one, adds y and stops at the single brace:
                // value is "x;}y", raw is the whole "{x;}}y}".
                if ((pos < length) && ('{' == text[pos]))
                {
                    size_t i = pos + 1;
                    bool closed = false;
                    while (i < length)
                    {
                        if ('}' == text[i])
                        {
                            // The doubled brace has to be tested before the closing one, otherwise
                            // the value would end at its first half.
                            if ((i + 1 < length) && ('}' == text[i + 1]))
                            {
                                value += '}';
                                i += 2;
                                continue;
                            }
                            closed = true;
                            break;
                        }
                        value += text[i];
                        ++i;
                    }
                    // The text ran out before a single '}' was found, so where the value ends is
                    // unknown and the pair is refused.
                    if (!closed)
                    {
                        KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                               kadro_wstring("ConnStrBraceNotClosed"),
                                               std::vector<kadro_wstring>{namedKey(key)}));
                    }
                    // Keeps the outer braces and the doubled ones, so the raw value can be written
                    // back into a connection string unchanged.
                    raw = text.substr(pos, i + 1 - pos);
                    pos = i + 1;
                }
                else
                {
                    // An unbraced value runs to the next ';' or the end of the text. Further '='
                    // signs belong to it, as in "PWD=a=b" with the value "a=b", and blanks before
                    // the ';' are kept.
                    size_t end = text.find(';', pos);
                    if (std::string::npos == end)
                    {
                        end = length;
                    }
                    value = text.substr(pos, end - pos);
                    raw = value;
                    pos = end;
                    // Not needed for a braced secret, whose end is marked, so what follows it
                    // cannot be a piece of it.
                    if (IsSensitiveKeyName(key))
                    {
                        secretKey = key;
                    }
                }

                previousKey = key;
                // The first occurrence of a key wins. One test covers both inserts, so the raw and
                // the unescaped value of a newly added key come from the same pair.
                if (io_settings.find(key) == io_settings.end())
                {
                    io_rawValues.insert(ConnSettingMap::value_type(key, Variant(ConnStrFromUtf8(raw))));
                    io_settings.insert(ConnSettingMap::value_type(key, Variant(ConnStrFromUtf8(value))));
                }

                // After a braced value the ";" is optional.
                pos = SkipConnStrSpace(text, pos);
                if ((pos < length) && (';' == text[pos]))
                {
                    ++pos;
                }
                // Without this, blanks after the last ';', as in "DSN=a; ", would start another
                // round and fail for want of an '='.
                pos = SkipConnStrSpace(text, pos);
            }
            return driverFirst;
        }

        // Writes the DRIVER or DSN pair first and the rest in map order, each closed by ';'.
        // Values are not escaped here, so one with special characters must already be braced, as
        // raw values from ParseConnectionString or results of FormatAttrValue are. The order
        // matters because ParseConnectionString reports which of the two keywords came first.
        kadro_wstring ConnectionSettingParser::BuildConnectionString(ConnSettingMap const& in_settings,
                                                                     bool in_driverFirst)
        {
            kadro_wstring result("");
            if (in_settings.empty())
            {
                return result;
            }
            kadro_wstring const& firstKey = in_driverFirst ? DRIVER_STR : DSN_STR;
            // Stays at end() when the key is missing. Nothing is then written up front, and the
            // second loop skips no pair.
            ConnSettingMap::const_iterator first = in_settings.end();
            for (ConnSettingMap::const_iterator it = in_settings.begin(); it != in_settings.end(); ++it)
            {
                if (it->first.IsEqual(firstKey, false))
                {
                    first = it;
                    break;
                }
            }

            if (first != in_settings.end())
            {
                result +=
                    first->first + KEYVALUE_SEPARATOR_STR + first->second.GetWStringValue() + KEYVALUE_TERMINATOR_STR;
            }
            for (ConnSettingMap::const_iterator it = in_settings.begin(); it != in_settings.end(); ++it)
            {
                // The leading pair is already in the result and must not appear twice.
                if (it != first)
                {
                    result +=
                        it->first + KEYVALUE_SEPARATOR_STR + it->second.GetWStringValue() + KEYVALUE_TERMINATOR_STR;
                }
            }
            return result;
        }

        // Writes a browse-connect request: an optional '*', the key, an optional ':' and label,
        // '=', then the value or a list of choices. An optional UID labelled User without values
        // becomes "*UID:User={};", and with the choices a and b it becomes "*UID:User={a,b};".
        kadro_wstring ConnectionSettingParser::BuildConnectionString(ConnSettingRequestMap const& in_settings)
        {
            kadro_wstring result("");
            for (ConnSettingRequestMap::const_iterator it = in_settings.begin(); it != in_settings.end(); ++it)
            {
                ConnectionSetting const& setting = it->second;
                if (setting.IsOptional())
                {
                    result += kadro_wstring(std::string(1, OPTIONAL_MARK));
                }
                result += it->first;
                kadro_wstring label;
                setting.GetLabel(label);
                if (!label.IsEmpty())
                {
                    result += kadro_wstring(std::string(1, LABEL_MARK)) + label;
                }
                result += KEYVALUE_SEPARATOR_STR;
                std::vector<Variant> const& values = setting.GetValues();
                // A single value stands without list braces. No value at all takes the other
                // branch and gives "{}".
                if (1 == values.size())
                {
                    result += values[0].GetWStringValue();
                }
                else
                {
                    result += kadro_wstring(std::string(1, LIST_OPEN));
                    for (size_t i = 0; i < values.size(); ++i)
                    {
                        if (0 != i)
                        {
                            result += kadro_wstring(std::string(1, LIST_SEPARATOR));
                        }
                        result += values[i].GetWStringValue();
                    }
                    result += kadro_wstring(std::string(1, LIST_CLOSE));
                }
                result += KEYVALUE_TERMINATOR_STR;
            }
            return result;
        }

        // Makes a value fit for a connection string so that ParseConnectionString reads special
        // characters back unchanged: "a;b" becomes "{a;b}" and "a}b" becomes "{a}}b}". A value
        // without special characters gets no braces, and a null value stays null.
        kadro_wstring ConnectionSettingParser::FormatAttrValue(kadro_wstring const& in_value)
        {
            if (in_value.IsNull())
            {
                return in_value;
            }
            std::string const text = ConnStrToUtf8(in_value);
            std::string escaped;
            // Room for the two outer braces; doubled braces may still make the string grow.
            escaped.reserve(text.size() + 2);
            bool special = false;
            for (char c : text)
            {
                if (IsOdbcSpecial(c))
                {
                    special = true;
                }
                escaped += c;
                // '}' is itself a special character, so a value with a doubled brace also gets the
                // outer braces that give the doubling its meaning.
                if ('}' == c)
                {
                    escaped += '}';
                }
            }
            if (special)
            {
                escaped = "{" + escaped + "}";
            }
            return ConnStrFromUtf8(escaped);
        }
    }
}
