/*
 * Turns ODBC escape clauses and parameter markers, handed over as a clause type and a list of
 * argument strings, into SQL text for the server. The call operator picks the form by type:
 * literals gain a keyword or a cast, intervals are rebuilt field by field, and scalar functions
 * and procedure calls are looked up by name in a table. The matching row supplies a rewrite
 * function and a target word, and the rewrite builds the result, sometimes changing the arguments
 * in place. Markers are numbered from one shared counter in the order they are requested, so Reset
 * must precede a text whose numbering starts at 1.
 */
#include "DataEngine/ZEVReplacer.h"

#include <charconv>
#include <cstdio>
#include <string>

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            // Makes a C string joinable with + to other kadro_wstring values. The pointer must not
            // be null, since a std::string is built straight from it; OnText therefore tests its
            // optional target first.
            kadro_wstring Text(char const* in_text)
            {
                return kadro_wstring(std::string(in_text));
            }

            // The brackets are needed because :: binds tighter than other operators: for a || b
            // the cast must cover the whole expression, (a || b)::text, and not b alone.
            kadro_wstring CastAsText(kadro_wstring const& in_expr)
            {
                return Text("(") + in_expr + Text(")::text");
            }

            /// A quoted literal or NULL: EXTRACT needs it cast to a time first.
            bool DoesRequireCastToTime(kadro_wstring const& in_expr)
            {
                const int length = in_expr.GetLength();
                if (0 == length)
                {
                    return false;
                }
                // Only the first and last code units are examined, so '10:20:30' qualifies, while
                // a column name or '10:20:30'::time does not.
                if ((u'\'' == in_expr.CodeUnitAt(0)) && (u'\'' == in_expr.CodeUnitAt(length - 1)))
                {
                    return true;
                }
                return in_expr.IsEqual(Text("null"), false);
            }

            // Compares whole names with letter case ignored, which lets the tables below hold one
            // upper-case spelling per name.
            bool Is(kadro_wstring const& in_name, char const* in_candidate)
            {
                return in_name.IsEqual(Text(in_candidate), false);
            }

            /// name(A1, A2, ...).
            kadro_wstring Generic(kadro_wstring const& in_name, std::vector<kadro_wstring> const& in_args)
            {
                kadro_wstring result = in_name + Text("(");
                // Entry 0 is the function name, so the arguments start at 1. The lists {NOW} and
                // {NOW, empty} both come out as NOW().
                for (size_t i = 1; i < in_args.size(); ++i)
                {
                    if (i > 1)
                    {
                        result += Text(", ");
                    }
                    result += in_args[i];
                }
                return result + Text(")");
            }

            // The casts are written into the caller's vector, so a rewrite that needs an argument
            // without its cast must copy it before this call.
            void CastArgumentsAsText(std::vector<kadro_wstring>& io_args)
            {
                for (size_t i = 1; i < io_args.size(); ++i)
                {
                    io_args[i] = CastAsText(io_args[i]);
                }
            }

            // An absent argument has two forms, a list that ends after the name and a list whose
            // entry 1 is an empty string; both count as empty here.
            bool FirstArgumentEmpty(std::vector<kadro_wstring> const& in_args)
            {
                return (in_args.size() < 2) || in_args[1].IsEmpty();
            }

            /// The unit of TIMESTAMPADD and TIMESTAMPDIFF: trailing blanks removed in place, then
            /// the SQL_TSI_ prefix dropped.
            kadro_wstring IntervalUnit(kadro_wstring& io_arg)
            {
                io_arg.RTrim();
                // The prefix is cut by length, not compared: SQL_TSI_DAY gives DAY, and an
                // argument of eight units or fewer gives an empty unit, which matches no named
                // unit in the callers.
                return (io_arg.GetLength() > 8) ? io_arg.Substr(8) : Text("");
            }

            // Gives the server's type name for an ODBC type constant. The first four units (SQL_)
            // are cut, then the rest is mapped, shortened or returned unchanged: SQL_WVARCHAR
            // becomes VARCHAR and SQL_INTEGER becomes INTEGER. The argument itself loses its
            // trailing blanks.
            kadro_wstring ConvertTypeName(kadro_wstring& io_arg)
            {
                io_arg.RTrim();
                kadro_wstring type = (io_arg.GetLength() > 4) ? io_arg.Substr(4) : Text("");
                struct Mapping
                {
                    char const* from;
                    char const* to;
                } const mappings[] = {
                    {"BINARY", "BYTEA"},     {"DOUBLE", "DOUBLE PRECISION"},
                    {"LONGVARCHAR", "TEXT"}, {"VARBINARY", "BYTEA"},
                    {"WCHAR", "CHAR"},       {"WLONGVARCHAR", "TEXT"},
                    {"WVARCHAR", "VARCHAR"},
                };
                for (int i = 0; i < 3; ++i)
                {
                    if (Is(type, mappings[i].from))
                    {
                        return Text(mappings[i].to);
                    }
                }
                // SQL_TYPE_TIMESTAMP has become TYPE_TIMESTAMP by now and leaves as TIMESTAMP. The
                // length is tested first so that Substr has five units to take.
                if ((type.GetLength() >= 5) && Is(type.Substr(0, 5), "TYPE_"))
                {
                    return type.Substr(5);
                }
                // Continues at the row where the first loop stopped. Both loops compare the whole
                // name, so BINARY cannot catch VARBINARY, nor LONGVARCHAR catch WLONGVARCHAR.
                for (size_t i = 3; i < sizeof(mappings) / sizeof(mappings[0]); ++i)
                {
                    if (Is(type, mappings[i].from))
                    {
                        return Text(mappings[i].to);
                    }
                }
                // The qualifier's underscores turn into blanks: INTERVAL_DAY_TO_SECOND becomes
                // INTERVAL DAY TO SECOND.
                if ((type.GetLength() >= 8) && Is(type.Substr(0, 8), "INTERVAL"))
                {
                    return type.Replace(Text("_"), Text(" "));
                }
                return type;
            }

            // The interval fields in order, and the separators that end each one's value.
            struct IntervalField
            {
                char const* word;
                char16_t separator;
                // Tried when the separator does not occur in the rest of the text.
                char16_t fallback;
            };
            // The order from largest to smallest field is relied on: ReplaceInterval uses the
            // index as a rank and walks every row from the first field named to the last.
            const IntervalField s_intervalFields[6] = {
                {"YEAR", u'-', u' '}, {"MONTH", u' ', u' '},  {"DAY", u' ', u' '},
                {"HOUR", u':', u' '}, {"MINUTE", u':', u' '}, {"SECOND", u' ', u' '},
            };

            // One scalar function call as the rewrites see it: the name as written, the table
            // row's target (a new name, a keyword or an EXTRACT field) and the arguments from
            // io_args[1] on.
            struct FunctionCall
            {
                // Both references point at data of the running ReplaceFunction call and its
                // caller, so a FunctionCall must not be kept after the rewrite returns.
                kadro_wstring const& name;
                char const* target;
                std::vector<kadro_wstring>& args;

                // Needs entry 0 to exist, or the unsigned subtraction would wrap around;
                // ReplaceFunction runs a rewrite only for lists of two entries or more. An empty
                // entry 1 still counts as one argument.
                size_t Arguments() const { return args.size() - 1; }
            };

            // A rewrite returns the complete replacement text and is free to change the arguments
            // while building it.
            typedef kadro_wstring (*FunctionRewrite)(FunctionCall& io_call);

            // Also the way out for rewrites that meet an argument count they have no form for: the
            // call goes on under its own name and the server decides about it.
            kadro_wstring AsWritten(FunctionCall& io_call)
            {
                return Generic(io_call.name, io_call.args);
            }

            // Only the name changes; the arguments keep their order and text. The row must have a
            // target, because it is used without a null test.
            kadro_wstring Renamed(FunctionCall& io_call)
            {
                return Generic(Text(io_call.target), io_call.args);
            }

            // The target, or the name as written when the row has none, on arguments read as text.
            kadro_wstring OnText(FunctionCall& io_call)
            {
                CastArgumentsAsText(io_call.args);
                return Generic(nullptr == io_call.target ? io_call.name : Text(io_call.target), io_call.args);
            }

            // Drops any arguments and brackets, since the server reads these words without them:
            // CURDATE() becomes CURRENT_DATE.
            kadro_wstring Keyword(FunctionCall& io_call)
            {
                return Text(io_call.target);
            }

            // CURRENT_TIME and CURRENT_TIMESTAMP: a precision, when given, stays.
            kadro_wstring CurrentTime(FunctionCall& io_call)
            {
                // An empty argument must lose its brackets too, as CURRENT_TIME() is not valid
                // SQL, while CURRENT_TIME(3) keeps them.
                return FirstArgumentEmpty(io_call.args) ? Text(io_call.target)
                                                        : Generic(Text(io_call.target), io_call.args);
            }

            kadro_wstring Left(FunctionCall& io_call)
            {
                std::vector<kadro_wstring>& args = io_call.args;
                if (2 != io_call.Arguments())
                {
                    return AsWritten(io_call);
                }
                // LEFT(name, 3) becomes substring(name::text, 1 ,3): start at the first character
                // and take as many as asked for.
                return Text("substring(") + args[1] + Text("::text, 1 ,") + args[2] + Text(")");
            }

            kadro_wstring Right(FunctionCall& io_call)
            {
                std::vector<kadro_wstring>& args = io_call.args;
                if (2 != io_call.Arguments())
                {
                    return AsWritten(io_call);
                }
                args[1] = CastAsText(args[1]);
                // The start is counted back from the end: for 'abcdef' and 2 it is 6 - 2 + 1 = 5,
                // which yields 'ef'. The first argument appears twice in the result, so the server
                // may evaluate it twice.
                return Text("substring(") + args[1] + Text(", ") + Text("length(") + args[1] + Text(") - ") + args[2] +
                       Text(" +1)");
            }

            // POSITION has no start argument, so a search from a later place is built from a
            // substring and the offset added back. The plain form is used when no start is given
            // or the start is literally 1.
            kadro_wstring Locate(FunctionCall& io_call)
            {
                std::vector<kadro_wstring>& args = io_call.args;
                size_t const arguments = io_call.Arguments();
                // A copy is taken so that trimming it for the comparison leaves args[3] as written
                // for the longer form below.
                kadro_wstring start = (3 == arguments) ? args[3] : Text("");
                if ((2 == arguments) || ((3 == arguments) && (start.Trim() == Text("1"))))
                {
                    return Text("POSITION(") + CastAsText(args[1]) + Text(" IN ") + CastAsText(args[2]) + Text(")");
                }
                if (3 != arguments)
                {
                    return AsWritten(io_call);
                }
                const kadro_wstring x = CastAsText(args[1]);
                const kadro_wstring y = CastAsText(args[2]);
                const kadro_wstring& s = args[3];
                // The position of x counted within the part of y that begins at s; it is 0 when x
                // does not occur there.
                const kadro_wstring p =
                    Text("POSITION(") + x + Text(" IN SUBSTRING( ") + y + Text(" FROM ") + s + Text("))");
                // A hit is moved back to a position in the whole string: for 'b' in 'abcb' from 3
                // the substring is 'cb', p is 2, and 3 + 2 - 1 = 4. The = 0 branch is needed
                // because a miss would otherwise come out as s - 1. A start of 1 or less searches
                // the whole string.
                return Text("CASE WHEN ") + s + Text(" <= 1 ") + Text("THEN POSITION(") + x + Text(" IN ") + y +
                       Text(")") + Text(" WHEN ") + p + Text(" = 0 THEN 0") + Text(" ELSE ") + s + Text(" + ") + p +
                       Text(" - 1 END");
            }

            kadro_wstring Substring(FunctionCall& io_call)
            {
                // Only the form with start and length gets its first argument cast; with any other
                // count the call passes through untouched.
                if (3 == io_call.Arguments())
                {
                    io_call.args[1] = CastAsText(io_call.args[1]);
                }
                return AsWritten(io_call);
            }

            kadro_wstring Insert(FunctionCall& io_call)
            {
                std::vector<kadro_wstring>& args = io_call.args;
                if (4 != io_call.Arguments())
                {
                    return AsWritten(io_call);
                }
                args[1] = CastAsText(args[1]);
                const kadro_wstring& x = args[1];
                // Joins what stands before the start, the new text, and what follows the replaced
                // stretch. With 'abcdef', 2, 3 and 'X' that is 'a', 'X' and the part from 2 + 3 =
                // 5, 'ef', giving 'aXef'.
                return Text("SUBSTRING(") + x + Text(" FROM 1 FOR (") + args[2] + Text(")-1) || ") + args[4] +
                       Text(" || SUBSTRING(") + x + Text(" FROM (") + args[2] + Text(") + (") + args[3] + Text("))");
            }

            kadro_wstring Rand(FunctionCall& io_call)
            {
                if (FirstArgumentEmpty(io_call.args))
                {
                    return Text("RANDOM()");
                }
                // The seed has to be set in the same query that draws the number. The inner SELECT
                // does both, and the outer one returns only the column random, which the server
                // names after the function, so the result is a single value.
                return Text("(SELECT random FROM (SELECT SETSEED(") + io_call.args[1] + Text("), RANDOM()) AS RAND)");
            }

            kadro_wstring Space(FunctionCall& io_call)
            {
                return Text("REPEAT(' ',") + io_call.args[1] + Text(")");
            }

            // The server's TO_CHAR template 'Day' spells out the day; the brackets let the
            // argument be any expression.
            kadro_wstring DayName(FunctionCall& io_call)
            {
                return Text("TO_CHAR(") + Text("(") + io_call.args[1] + Text(")") + Text(", 'Day')");
            }

            kadro_wstring MonthName(FunctionCall& io_call)
            {
                return Text("TO_CHAR(") + Text("(") + io_call.args[1] + Text(")") + Text("::DATE, 'Month')");
            }

            // A field of the argument read as a date.
            kadro_wstring DateField(FunctionCall& io_call)
            {
                // CURRENT_DATE with target DOY gives CAST(EXTRACT(DOY FROM (CURRENT_DATE)::DATE)
                // AS INTEGER). The cast lets a quoted literal be used as well as a typed
                // expression.
                return ZEVReplacer::CastPart(Text("(") + io_call.args[1] + Text(")::DATE"), io_call.target);
            }

            // ODBC counts the days of the week from 1 (Sunday), the server from 0.
            kadro_wstring DayOfWeek(FunctionCall& io_call)
            {
                // Sunday's 0 becomes 1 and Saturday's 6 becomes 7.
                return DateField(io_call) + Text("+1");
            }

            // A field of the argument; a quoted literal or NULL is read as a time first.
            kadro_wstring TimeField(FunctionCall& io_call)
            {
                kadro_wstring const& expr = io_call.args[1];
                // A bare literal has no type from which EXTRACT could be resolved. Other
                // expressions keep their own type, so a timestamp column is read directly.
                if (DoesRequireCastToTime(expr))
                {
                    return ZEVReplacer::CastPart(Text("(") + expr + Text(")::TIME"), io_call.target);
                }
                return ZEVReplacer::CastPart(Text("(") + expr + Text(")"), io_call.target);
            }

            kadro_wstring TimestampDiff(FunctionCall& io_call)
            {
                std::vector<kadro_wstring>& args = io_call.args;
                if (3 != io_call.Arguments())
                {
                    return AsWritten(io_call);
                }
                struct Unit
                {
                    char const* unit;
                    char const* datePart;
                } const units[] = {
                    {"SECOND", "second"}, {"MINUTE", "minute"}, {"HOUR", "hour"},
                    {"DAY", "day"},       {"WEEK", "week"},     {"MONTH", "month"},
                    {"YEAR", "year"},     {"QUARTER", "qtr"},   {"FRAC_SECOND", "microsecond"},
                };
                // Trims args[1] in place as well, so the fallback at the end prints the unit
                // argument without trailing blanks.
                const kadro_wstring unit = IntervalUnit(args[1]);
                // Unit names are matched whole, so SECOND does not catch FRAC_SECOND.
                // TIMESTAMPDIFF(SQL_TSI_DAY, a, b) becomes DATEDIFF(day,a,b).
                for (Unit const& u : units)
                {
                    if (Is(unit, u.unit))
                    {
                        return Text("DATEDIFF(") + Text(u.datePart) + Text(",") + args[2] + Text(",") + args[3] +
                               Text(")");
                    }
                }
                return AsWritten(io_call);
            }

            // Adds an interval made at run time: the count is joined to a unit word as text and
            // that text is cast to INTERVAL. This lets the count be a column or a parameter, which
            // an interval literal could not hold.
            kadro_wstring TimestampAdd(FunctionCall& io_call)
            {
                std::vector<kadro_wstring>& args = io_call.args;
                if (3 != io_call.Arguments())
                {
                    return AsWritten(io_call);
                }
                kadro_wstring unit = IntervalUnit(args[1]);
                if (Is(unit, "WEEK"))
                {
                    // Weeks are expressed in days and, below, quarters in months. The product is
                    // formed before ||, so a count of 2 gives the text 14day, and a quarter count
                    // of 2 gives 6month.
                    args[2] = Text("(") + args[2] + Text("*7 || 'day')");
                }
                else if (Is(unit, "QUARTER"))
                {
                    args[2] = Text("(") + args[2] + Text("*3 || 'month')");
                }
                else if (Is(unit, "FRAC_SECOND"))
                {
                    args[2] = Text("(") + args[2] + Text("*0.000001 || 'second')");
                }
                else
                {
                    // Remaining units serve as the interval word themselves in lower case: MONTH
                    // with 2 gives (2 || 'month'). Unlike TimestampDiff, no list is consulted, so
                    // the server judges an unknown unit.
                    args[2] = Text("(") + args[2] + Text(" || '") + unit.ToLower() + Text("')");
                }
                return Text("(") + Text("(") + args[3] + Text(")::TIMESTAMP + ") + Text("(") + args[2] +
                       Text(")::INTERVAL)");
            }

            kadro_wstring Convert(FunctionCall& io_call)
            {
                std::vector<kadro_wstring>& args = io_call.args;
                if (2 != io_call.Arguments())
                {
                    return AsWritten(io_call);
                }
                const kadro_wstring type = ConvertTypeName(args[2]);
                // CONVERT(x, SQL_DOUBLE) becomes CAST(x AS DOUBLE PRECISION ).
                return Text("CAST(") + args[1] + Text(" AS ") + type + Text(" )");
            }

            // The scalar functions the server names or writes otherwise, by ODBC name (any letter
            // case); a function not listed goes through as written.
            struct FunctionRow
            {
                char const* name;
                FunctionRewrite rewrite;
                // Its meaning depends on the rewrite: a function name, a keyword or an EXTRACT
                // field. It may be null only for OnText and for rewrites that do not read it.
                char const* target;
            };
            // A call is rewritten by one row at most and its result is not looked up again. LOG
            // and LOG10 depend on this: LOG10 becomes LOG, the server's base-10 logarithm, and
            // must not then turn into LN.
            const FunctionRow s_functionRows[] = {
                {"ASCII", OnText, nullptr},
                {"CEILING", Renamed, "CEIL"},
                {"CHAR", Renamed, "CHR"},
                {"CHARACTER_LENGTH", OnText, nullptr},
                {"CONCAT", OnText, "TEXTCAT"},
                {"CONVERT", Convert, nullptr},
                {"CURDATE", Keyword, "CURRENT_DATE"},
                {"CURRENT_DATE", Keyword, "CURRENT_DATE"},
                {"CURRENT_TIME", CurrentTime, "CURRENT_TIME"},
                {"CURRENT_TIMESTAMP", CurrentTime, "CURRENT_TIMESTAMP"},
                {"CURTIME", Keyword, "CURRENT_TIME"},
                {"DATABASE", Renamed, "CURRENT_DATABASE"},
                {"DAYNAME", DayName, nullptr},
                {"DAYOFMONTH", DateField, "DAY"},
                {"DAYOFWEEK", DayOfWeek, "DOW"},
                {"DAYOFYEAR", DateField, "DOY"},
                {"HOUR", TimeField, "HOUR"},
                {"IFNULL", Renamed, "COALESCE"},
                {"INSERT", Insert, nullptr},
                {"LCASE", OnText, "LOWER"},
                {"LEFT", Left, nullptr},
                {"LENGTH", OnText, nullptr},
                {"LOCATE", Locate, nullptr},
                {"LOG", Renamed, "LN"},
                {"LOG10", Renamed, "LOG"},
                {"LTRIM", OnText, nullptr},
                {"MINUTE", TimeField, "MINUTE"},
                {"MONTH", DateField, "MONTH"},
                {"MONTHNAME", MonthName, nullptr},
                {"POWER", Renamed, "POW"},
                {"QUARTER", DateField, "QUARTER"},
                {"RAND", Rand, nullptr},
                {"RIGHT", Right, nullptr},
                {"RTRIM", OnText, nullptr},
                {"SECOND", TimeField, "SECOND"},
                {"SPACE", Space, nullptr},
                {"SUBSTRING", Substring, nullptr},
                {"TIMESTAMPADD", TimestampAdd, nullptr},
                {"TIMESTAMPDIFF", TimestampDiff, nullptr},
                {"TRUNCATE", Renamed, "TRUNC"},
                {"UCASE", OnText, "UPPER"},
                {"USER", Keyword, "CURRENT_USER"},
                {"WEEK", DateField, "WEEK"},
                {"YEAR", DateField, "YEAR"},
            };
        }

        ZEVReplacer::ZEVReplacer() : m_numParams(0), m_oneOutputParamOnly(false), m_numberMarkers(true) {}

        ZEVReplacer::~ZEVReplacer() {}

        // Restores the state of a new replacer: the next marker is ($1), and numbering is on again
        // even if it had been switched off.
        void ZEVReplacer::Reset()
        {
            m_numParams = 0;
            m_oneOutputParamOnly = false;
            m_numberMarkers = true;
        }

        // EXTRACT's result is not an integer type on the server, while the ODBC functions built on
        // this return integers, hence the outer cast. The caller brackets and casts in_expr as
        // needed; it is inserted as given.
        kadro_wstring ZEVReplacer::CastPart(kadro_wstring const& in_expr, char const* in_field)
        {
            return Text("CAST(EXTRACT(") + Text(in_field) + Text(" FROM ") + in_expr + Text(") AS INTEGER)");
        }

        // Writes one marker without a terminating zero and returns its length in units. The
        // template serves both the UTF-8 and the UTF-16 path, and the characters written are all
        // ASCII, so one unit each suffices in either.
        template <typename Unit>
        int32_t ZEVReplacer::NextMarker(Unit (&out_units)[16])
        {
            // With numbering off the marker is a plain question mark and the parameter count stays
            // unchanged.
            if (!m_numberMarkers)
            {
                out_units[0] = static_cast<Unit>('?');
                return 1;
            }
            // Counted before writing, so the first marker is 1 and m_numParams equals the number
            // of the latest marker.
            ++m_numParams;
            char digits[8];
            // Eight digits reach 99,999,999. With the two brackets and the dollar sign a marker
            // takes at most 11 of the 16 units.
            std::to_chars_result const written = std::to_chars(digits, digits + sizeof digits, m_numParams);
            int32_t length = 0;
            out_units[length++] = static_cast<Unit>('(');
            out_units[length++] = static_cast<Unit>('$');
            for (char const* digit = digits; digit != written.ptr; ++digit)
            {
                out_units[length++] = static_cast<Unit>(*digit);
            }
            out_units[length++] = static_cast<Unit>(')');
            return length;
        }

        // Draws from the same counter as the PARAM case of operator(), so markers made either way
        // form one series. The returned length is what bounds the append, as the buffer has no
        // terminator.
        bool ZEVReplacer::AppendMarker(std::string& io_text)
        {
            char units[16];
            io_text.append(units, static_cast<std::size_t>(NextMarker(units)));
            return true;
        }

        kadro_wstring ZEVReplacer::operator()(ODBCEscaper::ESC_TYPE in_type, std::vector<kadro_wstring>& io_args)
        {
            // Handled before the arguments are looked at, so a marker needs none and copies none.
            if (ODBCEscaper::PARAM == in_type)
            {
                // Written as UTF-16 directly: an array's insert has thousands of markers.
                char16_t units[16];
                int32_t const length = NextMarker(units);
                kadro_wstring marker;
                marker.SetImpl(new icu::UnicodeString(units, length));
                return marker;
            }
            // An empty list yields an empty string, which lets the cases below use the first entry
            // without a test.
            const kadro_wstring first = io_args.empty() ? Text("") : io_args[0];
            switch (in_type)
            {
            // Keeps the function's name and skips the table; only FN, CALL and RESULT go through
            // ReplaceFunction.
            case ODBCEscaper::FUNC:
                return Generic(first, io_args);
            case ODBCEscaper::LIKEESCAPE:
                if (FirstArgumentEmpty(io_args))
                {
                    return Text("LIKE ") + first;
                }
                return first + Text(" ESCAPE ") + io_args[1];
            case ODBCEscaper::DATE:
                return Text("DATE ") + first;
            case ODBCEscaper::ESCAPE:
                return Text("ESCAPE ") + first;
            case ODBCEscaper::TIME:
                return Text("TIME ") + first;
            case ODBCEscaper::TIMESTAMP:
                return Text("TIMESTAMP ") + first;
            case ODBCEscaper::GUID:
                return first + Text("::UUID ");
            case ODBCEscaper::INTERVAL:
                return ReplaceInterval(first);
            case ODBCEscaper::OUTERJOIN:
            {
                kadro_wstring result = Text("(");
                // Starts at entry 0, unlike the function forms: here the first entry is part of
                // the join text and not a name.
                for (size_t i = 0; i < io_args.size(); ++i)
                {
                    if (i > 0)
                    {
                        result += Text(" ");
                    }
                    result += io_args[i];
                }
                return result + Text(")");
            }
            case ODBCEscaper::CALL:
                // Each call clause sets the flag anew, so after several clauses it describes the
                // last one, until Reset clears it.
                m_oneOutputParamOnly = false;
                return Text("CALL ") + ReplaceFunction(io_args);
            case ODBCEscaper::RESULT:
                m_oneOutputParamOnly = true;
                return Text("CALL ") + ReplaceFunction(io_args);
            case ODBCEscaper::FN:
                return ReplaceFunction(io_args);
            default:
                break;
            }
            const int type = static_cast<int>(in_type);
            // The range test keeps an unexpected type value from reading outside type_name.
            const char* name = ((type >= 0) && (type <= 13)) ? ODBCEscaper::type_name[type] : "UNKNOWN";
            return Text("ZEVReplacer undefined case: ") + Text(name);
        }

        // Finds the table row for the name and lets it build the text. The rewrites work directly
        // on io_args, so afterwards the caller's vector may hold cast or trimmed arguments.
        kadro_wstring ZEVReplacer::ReplaceFunction(std::vector<kadro_wstring>& io_args)
        {
            if (io_args.empty())
            {
                return Text("");
            }
            const kadro_wstring name = io_args[0];
            // A name alone, with no argument entry at all, is returned without a lookup and
            // without brackets. Past this point entry 1 exists, which the rewrites that read
            // args[1] unchecked depend on.
            if (1 == io_args.size())
            {
                return name;
            }
            for (FunctionRow const& row : s_functionRows)
            {
                // The first match ends the search, so a second row with the same name would have
                // no effect.
                if (Is(name, row.name))
                {
                    FunctionCall call{name, row.target, io_args};
                    return row.rewrite(call);
                }
            }
            return Generic(name, io_args);
        }

        // Rewrites a literal with a trailing qualifier into one that names each field inside the
        // quotes: '3 04:05:06' DAY TO SECOND becomes interval '3 DAY 04 HOUR 05 MINUTE 06 SECOND'.
        // The text is normalised first, then the fields present are found, and last the value is
        // cut at each field's separator.
        kadro_wstring ZEVReplacer::ReplaceInterval(kadro_wstring const& in_literal)
        {
            kadro_wstring text = in_literal.IsNull() ? Text("") : in_literal;
            // A leading minus goes inside the quotes.
            text.RegexReplace(Text("-\\s*'"), Text("'-"), kadro_wstring::KADRO_REGEX_REPLACE_FIRST_ONLY);
            // Of SECOND's two precisions only the fraction's stays; every other precision goes.
            text.RegexReplace(Text("SECOND\\s*\\((?:[^,)]+,)?([^,)]+)\\)"), Text("SECOND($1)"),
                              kadro_wstring::KADRO_REGEX_CASE_INSENSITIVE);
            // Must follow the SECOND step, which writes the word in capitals directly before its
            // bracket. The lookbehind relies on that form; with a blank between them the bracket
            // would match here and be removed.
            text.RegexReplace(Text("(?<!SECOND)\\s*\\([^)]*\\)"), Text(""));

            // The qualifier's words in any case: a lower-case qualifier is as good as an upper-case one.
            kadro_wstring upper = text;
            // The upper-case copy only answers which words occur. All cutting is done on text,
            // whose positions the code below uses.
            upper.ToUpper();
            int first = -1;
            int last = -1;
            for (int i = 0; i < 6; ++i)
            {
                if (upper.Find(Text(s_intervalFields[i].word)) >= 0)
                {
                    // The first hit fixes first and each later hit moves last. DAY TO SECOND gives
                    // 2 and 5; a single field such as DAY gives 2 for both.
                    first = (first < 0) ? i : first;
                    last = i;
                }
            }
            if (first < 0)
            {
                // No qualifier: nothing to cut; the server reads the literal as it stands.
                return Text("interval ") + text;
            }

            const int length = text.GetLength();
            int closing = -1;
            // Searched from the end so that the closing quote is found and not the opening one. It
            // stays -1 when there is no quote.
            for (int i = length - 1; i >= 0; --i)
            {
                if (u'\'' == text.CodeUnitAt(i))
                {
                    closing = i;
                    break;
                }
            }
            // Gives the position of the separator at or after in_from, or -1 when it does not
            // occur.
            auto findFrom = [&](int in_from, char16_t in_separator) -> int
            {
                for (int i = in_from; i < length; ++i)
                {
                    if (in_separator == text.CodeUnitAt(i))
                    {
                        return i;
                    }
                }
                return -1;
            };

            kadro_wstring result = Text("interval");
            int position = 0;
            // Runs over every field between the two, named or not: DAY TO SECOND also yields HOUR
            // and MINUTE, as the value contains them. With a single field the loop is skipped and
            // the code after it does all the work.
            for (int field = first; field < last; ++field)
            {
                // The first value starts with the opening quote and perhaps the sign moved inside
                // it: neither ends the value ('-1-2' YEAR TO MONTH).
                int searchFrom = position;
                if ((field == first) && (searchFrom < length) && (u'\'' == text.CodeUnitAt(searchFrom)))
                {
                    ++searchFrom;
                    if ((searchFrom < length) && (u'-' == text.CodeUnitAt(searchFrom)))
                    {
                        ++searchFrom;
                    }
                }
                // The search begins behind the quote and sign, but the cut below still begins at
                // position, so both stay part of the first value.
                int end = findFrom(searchFrom, s_intervalFields[field].separator);
                if (end < 0)
                {
                    end = findFrom(searchFrom, s_intervalFields[field].fallback);
                }
                if (end < 0)
                {
                    end = length;
                }
                // For '1-2' YEAR TO MONTH the first piece is '1 with its opening quote, followed
                // by YEAR; the rest is left for the last field.
                result +=
                    Text(" ") + text.Substr(position, end - position) + Text(" ") + Text(s_intervalFields[field].word);
                // Steps over the separator, but not past the end of the text, so later Substr
                // calls start within it.
                position = (end < length) ? end + 1 : length;
            }
            // The last value ends before the closing quote. If that quote is missing or already
            // passed, the value is empty and the length is not negative.
            const int valueEnd = (closing > position) ? closing : position;
            // The closing quote is written after the last word, which puts the whole list inside
            // one literal: '5' DAY becomes interval '5 DAY'. The word comes from the table, and
            // nothing behind the original closing quote is copied.
            result += Text(" ") + text.Substr(position, valueEnd - position) + Text(" ") +
                      Text(s_intervalFields[last].word) + Text("'");
            return result;
        }
    }
}
