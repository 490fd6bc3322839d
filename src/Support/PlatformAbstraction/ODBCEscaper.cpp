#include "Support/ODBCEscaper.h"

#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

#include "Tools/KadroTrace.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Case-insensitive (2), free-spacing (4) and multi-line (8).
            const unsigned int s_escaperRegexFlags = 14;

            // One unit of the scan, taken at a given position: a quoted identifier, the opener
            // of an E-string, a string, a line comment, the opener of a block comment, the opener
            // of a dollar quote, a word that does not start CONVERT( or LIKE, a run of other plain
            // characters, or one character. No unit starts at a character that needs attention
            // ($ , { ? } ( ) or at a word-initial CONVERT( or LIKE. Scan takes units one call at a
            // time, and finds the end of an E-string, block comment or dollar-quoted body itself:
            // a repetition inside one match keeps a backtrack frame per step and overflows ICU's
            // match stack on a long statement. Groups: 1 the E-string opener, 2 the block-comment
            // opener, 3 the dollar-quote opener and 4 its tag. The units follow the server's
            // lexical rules: brackets are array subscripts and constructors (ARRAY[?], a[?]), not
            // quotes; block comments nest; a line comment ends at a line feed or a carriage return.
            // A dollar quote opens only where an identifier cannot go on (a$b$ is a name). A
            // dollar quote or a block comment left open runs to the end of the text, as the server
            // reads it: looking again for a missing closer at every opener would make the scan
            // quadratic.
            char const* const s_scanPatternText =
                R"re((?: " [^"]* " | ` [^`]* ` | ( \b E ' ) | (?<! \b E ) ' [^']* ' | -- [^\n\r]* | ( / \* ) | ( (?<! [\w$] ) \$ ( (?: [^\W\d] [\w]* )? ) \$ ) | (?! \b (?: CONVERT \( | LIKE \b ) ) [\w]+ | [^$,{?}()"`'\-/\w]+ | (?! \b (?: CONVERT \( | LIKE \b ) ) [^$,{?}()] ))re";

            const int s_scanGroupEString = 1;
            const int s_scanGroupBlockComment = 2;
            const int s_scanGroupDollarQuote = 3;
            const int s_scanGroupDollarTag = 4;

            // The end of an E-string whose body starts at in_start (a backslash escapes the next
            // character), or -1 when it is not closed.
            int EStringEnd(kadro_wstring const& in_text, int in_start)
            {
                int const length = in_text.GetLength();
                for (int i = in_start; i < length; ++i)
                {
                    char16_t unit = in_text.CodeUnitAt(i);
                    if (u'\\' == unit)
                    {
                        ++i;
                    }
                    else if (u'\'' == unit)
                    {
                        return i + 1;
                    }
                }
                return -1;
            }

            // The end of a block comment whose body starts at in_start: comments nest, so the
            // comment ends at the "*/" that closes its own "/*"; the text's length when it is
            // never closed.
            int BlockCommentEnd(kadro_wstring const& in_text, int in_start)
            {
                int const length = in_text.GetLength();
                int depth = 1;
                for (int i = in_start; i + 1 < length; ++i)
                {
                    char16_t const unit = in_text.CodeUnitAt(i);
                    char16_t const next = in_text.CodeUnitAt(i + 1);
                    if ((u'/' == unit) && (u'*' == next))
                    {
                        ++depth;
                        ++i;
                    }
                    else if ((u'*' == unit) && (u'/' == next))
                    {
                        ++i;
                        if (0 == --depth)
                        {
                            return i + 1;
                        }
                    }
                }
                return length;
            }

            char const* const s_typePatternText =
                R"re( \s* (  (?:    (?: d | escape | guid | interval | ts | t ) \s*     ( (?: - \s* )?      ' [^']* '      [-().,:/\s\w]*    )  ) \s* [}]| oj | (?: call | fn | [?] \s* = \s* call ) \s* ((?: [\w.]+ | " [^"]* " | ` [^`]* ` | \[ [^\]]* \]  ) (?:  \s* [.] \s* (?: [\w.]+ | " [^"]* " | ` [^`]* ` | \[ [^\]]* \]  ))* ) \s*   ( [(] |[}] )) \s* )re";

            char const* const s_likeEscapePatternText =
                R"re((LIKE \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ ) \s* (?: ESCAPE \b \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ )| \{ \s* ESCAPE \b \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ ) \s* \} )))re";

            // Reached through functions so that a user in another file's static initialiser still
            // finds them built.
            SafeRegex& ScanPattern()
            {
                static SafeRegex s_re_scan(s_scanPatternText, s_escaperRegexFlags);
                return s_re_scan;
            }

            SafeRegex& TypePattern()
            {
                static SafeRegex s_re_type(s_typePatternText, s_escaperRegexFlags);
                return s_re_type;
            }

            SafeRegex& LikeEscapePattern()
            {
                static SafeRegex s_re_likeEscape(s_likeEscapePatternText, s_escaperRegexFlags);
                return s_re_likeEscape;
            }

            // Built while the library loads.
            struct EscaperPatternsAtLoad
            {
                EscaperPatternsAtLoad()
                {
                    ScanPattern();
                    TypePattern();
                    LikeEscapePattern();
                }
            } s_escaperPatternsAtLoad;

            enum EscaperState
            {
                ESCAPER_INIT = 0,
                ESCAPER_OJ = 1,
                ESCAPER_ARGS = 2,
                ESCAPER_JUNK = 3
            };

            char const* const s_escaperStateNames[] = {"init", "oj", "args", "junk"};
            char const* const s_escaperStopSets[] = {"?{", "{}?", ",)(}?{", "}"};

            kadro_wstring EscaperEmpty()
            {
                return kadro_wstring("", 0);
            }

            // Trace lines show at most this much of a text: a statement traced whole at every
            // step would make the trace quadratic in its length.
            const int s_escaperTraceTextMax = 256;

            std::string EscaperUtf8(kadro_wstring const& in_text)
            {
                if (in_text.GetLength() > s_escaperTraceTextMax)
                {
                    return in_text.Substr(0, s_escaperTraceTextMax).GetAsAnsiString(ENC_UTF_8) + "...";
                }
                return in_text.GetAsAnsiString(ENC_UTF_8);
            }

            std::string EscaperArgsText(std::vector<kadro_wstring> const& in_args)
            {
                std::vector<kadro_wstring> shown;
                for (kadro_wstring const& arg : in_args)
                {
                    if (shown.size() >= 16)
                    {
                        shown.push_back(kadro_wstring("..."));
                        break;
                    }
                    shown.push_back(arg.Substr(0, s_escaperTraceTextMax + 1));
                }
                return EscaperUtf8(kadro_wstring::Join(shown.begin(), shown.end(), kadro_wstring("] [")));
            }

            bool EndsWithAlphaNumeric(kadro_wstring const& in_text)
            {
                return !in_text.IsEmpty() && in_text.IsAlphaNumeric(in_text.GetLength() - 1);
            }

            void RemoveLeadingWhiteSpace(kadro_wstring& io_text)
            {
                int length = io_text.GetLength();
                int start = 0;
                while ((start < length) && io_text.IsWhitespace(start))
                {
                    ++start;
                }
                if (start > 0)
                {
                    io_text.Remove(0, start);
                }
            }

            // Statement text the rewriter cannot take apart safely: the position (UTF-16 code
            // units from 0) where it gave up.
            [[noreturn]] void ThrowEscapeSyntaxError(int in_position)
            {
                std::vector<kadro_wstring> parameters(1, NumberConverter::ConvertIntNativeToWString(in_position));
                KDTHROW(ErrorException(DIAG_42000, SUPPORT_ERROR, kadro_wstring("ODBCEscapeSyntaxErr"), parameters));
            }

            [[noreturn]] void ThrowEscapeNestingError(int in_position)
            {
                std::vector<kadro_wstring> parameters;
                parameters.push_back(NumberConverter::ConvertIntNativeToWString(in_position));
                parameters.push_back(NumberConverter::ConvertIntNativeToWString(ODBCEscaper::MAX_NESTING_DEPTH));
                KDTHROW(ErrorException(DIAG_42000, SUPPORT_ERROR, kadro_wstring("ODBCEscapeNestingErr"), parameters));
            }

            // The current text is set only while a public call runs, also when it leaves by an
            // exception.
            class EscaperTextScope
            {
            public:
                EscaperTextScope(kadro_wstring const*& io_slot, kadro_wstring const& in_text) : m_slot(io_slot)
                {
                    m_slot = &in_text;
                }
                ~EscaperTextScope() { m_slot = nullptr; }

                EscaperTextScope(EscaperTextScope const&) = delete;
                EscaperTextScope& operator=(EscaperTextScope const&) = delete;

            private:
                kadro_wstring const*& m_slot;
            };
        }

        char const* const ODBCEscaper::type_name[14] = {"UNKNOWN",   "PARAM", "FUNC",     "LIKEESCAPE", "DATE",
                                                        "ESCAPE",    "GUID",  "INTERVAL", "TIME",       "TIMESTAMP",
                                                        "OUTERJOIN", "CALL",  "RESULT",   "FN"};

        ODBCEscaper::ODBCEscaper() :
            m_scanRegex(ScanPattern()), m_typeRegex(TypePattern()), m_likeEscapeRegex(LikeEscapePattern()),
            m_text(nullptr)
        {
        }

        ODBCEscaper::~ODBCEscaper() {}

        kadro_wstring ODBCEscaper::Apply(IReplacer& in_replacer, kadro_wstring const& in_text)
        {
            if (in_text.IsEmpty())
            {
                return in_text;
            }
            EscaperTextScope scope(m_text, in_text);
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "< [%s] bytes=%d", EscaperUtf8(in_text).c_str(), in_text.GetLengthInBytes());
                KD_TDUMP(4, reinterpret_cast<unsigned char const*>(in_text.GetConstBuffer()),
                         in_text.GetLengthInBytes(), "text");
            }

            m_scanRegex.SetText(in_text);
            m_typeRegex.SetText(in_text);
            m_likeEscapeRegex.SetText(in_text);

            kadro_wstring result = EscaperEmpty();
            int end = Apply(in_replacer, 0, 0, result);
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "> %d/%d [%s]", end, in_text.GetLength(), EscaperUtf8(result).c_str());
            }
            return result;
        }

        int ODBCEscaper::Scan(kadro_wstring const& in_text, int in_start, char const* in_subset)
        {
            if (in_text.IsEmpty())
            {
                return 0;
            }
            EscaperTextScope scope(m_text, in_text);
            m_scanRegex.SetText(in_text);
            int stop = Scan(std::min(std::max(in_start, 0), in_text.GetLength()), in_subset);
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "[%s] > %d/%d", EscaperUtf8(in_text).c_str(), stop, in_text.GetLength());
            }
            return stop;
        }

        int ODBCEscaper::Scan(int in_start, char const* in_subset)
        {
            kadro_wstring const& text = *m_text;
            int const length = text.GetLength();
            char const* subset = (nullptr == in_subset) ? "" : in_subset;
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "< start=%d subset=\"%s\" input=[%s]", in_start, subset,
                         EscaperUtf8(text.Substr(in_start, s_escaperTraceTextMax + 1)).c_str());
            }

            int from = in_start;
            int position = in_start;
            for (;;)
            {
                while ((position < length) && m_scanRegex.LookingAt(position))
                {
                    int end = m_scanRegex.GetGroupEnd(0);
                    char16_t first = text.CodeUnitAt(position);
                    if (((u'E' == first) || (u'e' == first)) && m_scanRegex.HasGroup(s_scanGroupEString))
                    {
                        // Not closed: the E and the quote are plain characters.
                        int close = EStringEnd(text, end);
                        end = (close < 0) ? end : close;
                    }
                    else if ((u'/' == first) && m_scanRegex.HasGroup(s_scanGroupBlockComment))
                    {
                        end = BlockCommentEnd(text, end);
                    }
                    else if ((u'$' == first) && m_scanRegex.HasGroup(s_scanGroupDollarQuote))
                    {
                        int tagEnd = m_scanRegex.GetGroupEnd(s_scanGroupDollarTag);
                        // The closing tag is the opening one, letter case included.
                        kadro_wstring closer = text.Substr(position, tagEnd + 1 - position);
                        int close = text.Find(closer, end);
                        end = (close < 0) ? length : close + closer.GetLength();
                    }
                    position = end;
                }
                if (position >= length)
                {
                    KD_TRACE(3, "> %d END", length);
                    return length;
                }
                char16_t unit = text.CodeUnitAt(position);
                // Only the first letter of a CONVERT( or a LIKE stops the units on a letter.
                if (text.IsAlpha(position) ||
                    ((0 != unit) && (unit < 0x80) && (nullptr != std::strchr(subset, static_cast<char>(unit)))))
                {
                    KD_TRACE(3, "> %d '%c'", position, static_cast<char>(unit));
                    return position;
                }
                if (kadro_trace_mode)
                {
                    KD_TRACE(3, "skip <%d,%d> [%s]", from, position,
                             EscaperUtf8(text.Substr(from, std::min(position - from + 1, s_escaperTraceTextMax + 1)))
                                 .c_str());
                }
                ++position;
                from = position;
            }
        }

        int ODBCEscaper::Apply(IReplacer& in_replacer, int in_start, int in_depth, kadro_wstring& io_result)
        {
            if (in_depth > MAX_NESTING_DEPTH)
            {
                ThrowEscapeNestingError(in_start);
            }
            kadro_wstring const& text = *m_text;
            int const length = text.GetLength();

            std::vector<kadro_wstring> args;
            kadro_wstring junk = EscaperEmpty();
            ESC_TYPE kind = UNKNOWN;
            int level = 0;
            EscaperState state = ESCAPER_INIT;
            int pos = in_start;
            // Where the clause open at depth 0 starts, so that a text ending inside it gives the
            // clause back as written instead of losing it.
            int clauseStart = -1;
            int clauseResultLength = 0;

            auto target = [&]() -> kadro_wstring&
            {
                switch (state)
                {
                case ESCAPER_INIT:
                    return io_result;
                case ESCAPER_JUNK:
                    return junk;
                default:
                    // The replacer may have emptied the list during a marker's call.
                    if (args.empty())
                    {
                        args.push_back(EscaperEmpty());
                    }
                    return args.back();
                }
            };

            for (;;)
            {
                if (kadro_trace_mode)
                {
                    KD_TRACE(3, "-- state=%s start=%d depth=%d round=%d etype:%s result:[%s], args[%d]:[%s]",
                             s_escaperStateNames[state], pos, in_depth, level, type_name[kind],
                             EscaperUtf8(io_result).c_str(), static_cast<int>(args.size()),
                             EscaperArgsText(args).c_str());
                }

                int stop = Scan(pos, s_escaperStopSets[state]);
                if (stop > pos)
                {
                    kadro_wstring piece = text.Substr(pos, stop - pos);
                    if (kadro_trace_mode)
                    {
                        KD_TRACE(3, "%s += [%s]", s_escaperStateNames[state], EscaperUtf8(piece).c_str());
                    }
                    target() += piece;
                }
                if (stop >= length)
                {
                    if ((0 == in_depth) && (ESCAPER_INIT != state) && (clauseStart >= 0))
                    {
                        // The text ended inside a clause: copy the clause through as written.
                        io_result.Remove(clauseResultLength, io_result.GetLength());
                        io_result += text.Substr(clauseStart);
                        KD_TRACE(3, "open escape at %d copied through", clauseStart);
                    }
                    return length;
                }

                char16_t unit = text.CodeUnitAt(stop);
                if (kadro_trace_mode)
                {
                    KD_TRACE(3, "query[%d]='%c' etype:%s", stop, static_cast<char>(unit), type_name[kind]);
                }

                if (text.IsAlpha(stop))
                {
                    if (ESCAPER_INIT != state)
                    {
                        // A CONVERT( or LIKE inside a clause is a clause of its own, nested in the
                        // text being collected.
                        pos = Apply(in_replacer, stop, in_depth + 1, target());
                        continue;
                    }
                    if ((u'L' != unit) && (u'l' != unit))
                    {
                        if (0 != level)
                        {
                            ThrowEscapeSyntaxError(stop);
                        }
                        int paren = text.Find(kadro_wstring("("), stop);
                        if (paren < 0)
                        {
                            ThrowEscapeSyntaxError(stop);
                        }
                        int nameEnd = paren;
                        while ((nameEnd > stop) && text.IsWhitespace(nameEnd - 1))
                        {
                            --nameEnd;
                        }
                        args.clear();
                        args.push_back(text.Substr(stop, nameEnd - stop));
                        args.push_back(EscaperEmpty());
                        kind = FUNC;
                        level = 1;
                        pos = paren + 1;
                        state = ESCAPER_ARGS;
                        if (0 == in_depth)
                        {
                            clauseStart = stop;
                            clauseResultLength = io_result.GetLength();
                        }
                        continue;
                    }

                    // Only a construct that starts at this LIKE is taken: a later one would carry
                    // the text in between through unrewritten.
                    if (!m_likeEscapeRegex.LookingAt(stop))
                    {
                        io_result += kadro_wstring("LIKE");
                        pos = stop + 4;
                        if (in_depth > 0)
                        {
                            return pos;
                        }
                        continue;
                    }
                    int patternStart = m_likeEscapeRegex.GetGroupStart(2);
                    int patternEnd = m_likeEscapeRegex.GetGroupEnd(2);
                    int escapeGroup = m_likeEscapeRegex.HasGroup(3) ? 3 : 4;
                    int escapeStart = m_likeEscapeRegex.GetGroupStart(escapeGroup);
                    int escapeEnd = m_likeEscapeRegex.GetGroupEnd(escapeGroup);
                    int matchEnd = m_likeEscapeRegex.GetGroupEnd(0);

                    io_result += text.Substr(stop, patternStart - stop);
                    args.clear();
                    kadro_wstring const marker("?");
                    kadro_wstring pattern = text.Substr(patternStart, patternEnd - patternStart);
                    if (pattern == marker)
                    {
                        pattern = in_replacer(PARAM, args);
                    }
                    kadro_wstring escape = text.Substr(escapeStart, escapeEnd - escapeStart);
                    if (escape == marker)
                    {
                        escape = in_replacer(PARAM, args);
                    }
                    args.push_back(pattern);
                    args.push_back(escape);
                    DoReplace(in_replacer, LIKEESCAPE, args, io_result);
                    pos = matchEnd;
                    kind = LIKEESCAPE;
                    state = ESCAPER_INIT;
                    if (in_depth > 0)
                    {
                        return pos;
                    }
                    continue;
                }

                pos = stop + 1;
                switch (unit)
                {
                case u'(':
                    target() += kadro_wstring("(");
                    ++level;
                    break;

                case u')':
                    --level;
                    if (level > 0)
                    {
                        target() += kadro_wstring(")");
                    }
                    else if (level < 0)
                    {
                        ThrowEscapeSyntaxError(stop);
                    }
                    else if ((CALL == kind) || (RESULT == kind) || (FN == kind))
                    {
                        state = ESCAPER_JUNK;
                    }
                    else
                    {
                        DoReplace(in_replacer, kind, args, io_result);
                        if (in_depth > 0)
                        {
                            return pos;
                        }
                        state = ESCAPER_INIT;
                    }
                    break;

                case u',':
                    if (1 == level)
                    {
                        args.push_back(EscaperEmpty());
                    }
                    else
                    {
                        target() += kadro_wstring(",");
                    }
                    break;

                case u'?':
                {
                    kadro_wstring replacement = in_replacer(PARAM, args);
                    if (kadro_trace_mode)
                    {
                        KD_TRACE(3, "%s + (?): [%s]", s_escaperStateNames[state], EscaperUtf8(replacement).c_str());
                    }
                    target() += replacement;
                    break;
                }

                case u'{':
                    if (ESCAPER_INIT != state)
                    {
                        pos = Apply(in_replacer, stop, in_depth + 1, target());
                        if (kadro_trace_mode)
                        {
                            KD_TRACE(3, "unnest to depth:%d result=[%s] args:[%s]", in_depth,
                                     EscaperUtf8(io_result).c_str(), EscaperArgsText(args).c_str());
                        }
                        break;
                    }
                    if (!m_typeRegex.LookingAt(stop + 1))
                    {
                        // Unknown escape: the rest of the statement goes through untouched.
                        if (kadro_trace_mode)
                        {
                            KD_TRACE(3, "find@pos=%d > unknown escape type: [%s] %s", stop + 1,
                                     EscaperUtf8(text.Substr(stop, s_escaperTraceTextMax + 1)).c_str(),
                                     "copied through");
                        }
                        io_result += text.Substr(stop);
                        return length;
                    }
                    else
                    {
                        int keywordStart = m_typeRegex.GetGroupStart(1);
                        int matchEnd = m_typeRegex.GetGroupEnd(0);
                        char16_t keyword = text.CodeUnitAt(keywordStart);
                        char16_t next = (keywordStart + 1 < length) ? text.CodeUnitAt(keywordStart + 1) : 0;
                        if ((keyword >= u'A') && (keyword <= u'Z'))
                        {
                            keyword = static_cast<char16_t>(keyword - u'A' + u'a');
                        }
                        switch (keyword)
                        {
                        case u'c':
                            kind = CALL;
                            break;
                        case u'd':
                            kind = DATE;
                            break;
                        case u'e':
                            kind = ESCAPE;
                            break;
                        case u'f':
                            kind = FN;
                            break;
                        case u'g':
                            kind = GUID;
                            break;
                        case u'i':
                            kind = INTERVAL;
                            break;
                        case u'o':
                            kind = OUTERJOIN;
                            break;
                        case u't':
                            kind = ((u's' == next) || (u'S' == next)) ? TIMESTAMP : TIME;
                            break;
                        default:
                            kind = RESULT;
                            break;
                        }
                        args.clear();

                        if ((CALL != kind) && (RESULT != kind) && (FN != kind) && (OUTERJOIN != kind))
                        {
                            int literalStart = m_typeRegex.GetGroupStart(2);
                            int literalEnd = m_typeRegex.GetGroupEnd(2);
                            args.push_back(text.Substr(literalStart, literalEnd - literalStart));
                            if (EndsWithAlphaNumeric(io_result))
                            {
                                io_result += kadro_wstring(" ");
                            }
                            io_result += in_replacer(kind, args);
                            if (in_depth > 0)
                            {
                                return matchEnd;
                            }
                            args.clear();
                            pos = matchEnd;
                            break;
                        }

                        if (0 == in_depth)
                        {
                            clauseStart = stop;
                            clauseResultLength = io_result.GetLength();
                        }
                        if (OUTERJOIN == kind)
                        {
                            args.push_back(EscaperEmpty());
                            pos = matchEnd;
                            state = ESCAPER_OJ;
                            break;
                        }
                        int nameStart = m_typeRegex.GetGroupStart(3);
                        int nameEnd = m_typeRegex.GetGroupEnd(3);
                        int headEnd = m_typeRegex.GetGroupStart(4);
                        args.push_back(text.Substr(nameStart, nameEnd - nameStart));
                        if (u'}' == text.CodeUnitAt(headEnd))
                        {
                            pos = headEnd;
                        }
                        else
                        {
                            args.push_back(EscaperEmpty());
                            level = 1;
                            pos = matchEnd;
                        }
                        state = ESCAPER_ARGS;
                    }
                    break;

                case u'}':
                    if ((ESCAPER_ARGS == state) && (0 != level))
                    {
                        // The clause closes with parentheses still open.
                        ThrowEscapeSyntaxError(stop);
                    }
                    DoReplace(in_replacer, kind, args, io_result);
                    io_result += junk;
                    junk = EscaperEmpty();
                    if (in_depth > 0)
                    {
                        return pos;
                    }
                    state = ESCAPER_INIT;
                    break;

                default:
                    // Not in any stop set in use; keep it as text.
                    target() += text.Substr(stop, 1);
                    break;
                }
            }
        }

        void ODBCEscaper::DoReplace(IReplacer& in_replacer, ESC_TYPE in_type, std::vector<kadro_wstring>& io_args,
                                    kadro_wstring& io_result)
        {
            for (size_t i = 1; i < io_args.size(); ++i)
            {
                RemoveLeadingWhiteSpace(io_args[i]);
            }
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "< %s result:[%s] args:[%s]", type_name[in_type], EscaperUtf8(io_result).c_str(),
                         EscaperArgsText(io_args).c_str());
            }
            if (EndsWithAlphaNumeric(io_result))
            {
                io_result += kadro_wstring(" ");
            }
            io_result += in_replacer(in_type, io_args);
            io_args.clear();
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "> [%s]", EscaperUtf8(io_result).c_str());
            }
        }
    }
}
