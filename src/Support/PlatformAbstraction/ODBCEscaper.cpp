#include "Support/ODBCEscaper.h"

#include "PlatformAbstraction/EscapeLexer.h"

#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/StatementLexer.h"

#include "Tools/KadroTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // By the scanner's state: outside a clause, in an outer join, in arguments, after a
            // call's closing parenthesis.
            char const* const s_escaperStateNames[] = {"init", "oj", "args", "junk"};
            char const* const s_escaperStopSets[] = {"?{", "{}?", ",)(}?{", "}"};

            kadro_wstring EscaperEmpty()
            {
                return kadro_wstring("", 0);
            }

            // Trace lines show at most this much of a text: a statement traced whole at every
            // step would make the trace quadratic in its length.
            const int s_escaperTraceTextMax = 256;

            // A text may carry credentials (ALTER USER ... PASSWORD '...'): the trace shows it with
            // its string constants hidden. The scan's pieces start and end outside constants.
            std::string EscaperUtf8(kadro_wstring const& in_text)
            {
                if (in_text.GetLength() > s_escaperTraceTextMax)
                {
                    return StatementLexer::WithoutConstants(in_text.Substr(0, s_escaperTraceTextMax))
                               .GetAsAnsiString(ENC_UTF_8) +
                           "...";
                }
                return StatementLexer::WithoutConstants(in_text).GetAsAnsiString(ENC_UTF_8);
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

        namespace
        {
            // How the one-pass rewrite reads an ASCII character.
            enum AsciiUnitKind : uint8_t
            {
                ASCII_PLAIN = 0,
                ASCII_WORD = 1,
                // ? { ' " - / $
                ASCII_SPECIAL = 2
            };

            // Characters beyond ASCII read as plain: the copy finds them.
            AsciiUnitKind AsciiKindOf(char16_t in_unit)
            {
                switch (in_unit)
                {
                case u'?':
                case u'{':
                case u'\'':
                case u'"':
                case u'-':
                case u'/':
                case u'$':
                    return ASCII_SPECIAL;
                default:
                    return EscapeLexer::IsAsciiWordUnit(in_unit) ? ASCII_WORD : ASCII_PLAIN;
                }
            }

            // The in_length units at in_word are in_keyword (upper case) in any case.
            bool IsAsciiKeyword(char16_t const* in_word, int in_length, char const* in_keyword)
            {
                for (int i = 0; i < in_length; ++i)
                {
                    char16_t const unit =
                        ((in_word[i] >= u'a') && (in_word[i] <= u'z')) ? (in_word[i] - 32) : in_word[i];
                    if ((0 == in_keyword[i]) || (static_cast<char16_t>(in_keyword[i]) != unit))
                    {
                        return false;
                    }
                }
                return 0 == in_keyword[in_length];
            }

            // The units appended narrowed; false when one of them is no ASCII character.
            bool AppendAsciiUnits(std::string& io_text, char16_t const* in_units, int in_count)
            {
                std::size_t const at = io_text.size();
                io_text.resize(at + static_cast<std::size_t>(in_count));
                char* const out = &io_text[0] + at;
                char16_t seen = 0;
                for (int i = 0; i < in_count; ++i)
                {
                    seen |= in_units[i];
                    out[i] = static_cast<char>(in_units[i]);
                }
                return seen < 0x80;
            }

            // The end of a unit quoted by in_quote from in_quote's position, or just past the
            // quote when none closes it (then it is a character like any other).
            int AsciiQuotedEnd(char16_t const* in_text, int in_length, int in_open, char16_t in_quote)
            {
                for (int i = in_open + 1; i < in_length; ++i)
                {
                    if (in_quote == in_text[i])
                    {
                        return i + 1;
                    }
                }
                return in_open + 1;
            }
        }

        char const* const ODBCEscaper::type_name[14] = {"UNKNOWN",   "PARAM", "FUNC",     "LIKEESCAPE", "DATE",
                                                        "ESCAPE",    "GUID",  "INTERVAL", "TIME",       "TIMESTAMP",
                                                        "OUTERJOIN", "CALL",  "RESULT",   "FN"};

        // One nesting level of the rewrite: the clause being collected, where its text goes, and
        // one function per thing the scan stops at. A clause inside a clause (an escape, a
        // CONVERT( or a LIKE) runs a scanner of its own one level down, writing into the text
        // this level collects.
        class ODBCEscaper::ClauseScanner
        {
        public:
            ClauseScanner(ODBCEscaper& in_escaper, IReplacer& in_replacer, int in_depth, kadro_wstring& io_result) :
                m_escaper(in_escaper), m_replacer(in_replacer), m_text(*in_escaper.m_text),
                m_buffer(m_text.GetConstBuffer()), m_length(m_text.GetLength()), m_depth(in_depth), m_result(io_result)
            {
            }

            ClauseScanner(ClauseScanner const&) = delete;
            ClauseScanner& operator=(ClauseScanner const&) = delete;

            /// Rewrites from in_start; the position after what this level took.
            int Run(int in_start)
            {
                if (m_depth > MAX_NESTING_DEPTH)
                {
                    ThrowEscapeNestingError(in_start);
                }
                m_pos = in_start;
                for (;;)
                {
                    if (kadro_trace_mode)
                    {
                        KD_TRACE(3, "-- state=%s start=%d depth=%d round=%d etype:%s result:[%s], args[%d]:[%s]",
                                 s_escaperStateNames[m_state], m_pos, m_depth, m_level, type_name[m_kind],
                                 EscaperUtf8(m_result).c_str(), static_cast<int>(m_args.size()),
                                 EscaperArgsText(m_args).c_str());
                    }
                    int const stop = m_escaper.Scan(m_pos, s_escaperStopSets[m_state]);
                    if (stop > m_pos)
                    {
                        kadro_wstring piece = m_text.Substr(m_pos, stop - m_pos);
                        if (kadro_trace_mode)
                        {
                            KD_TRACE(3, "%s += [%s]", s_escaperStateNames[m_state], EscaperUtf8(piece).c_str());
                        }
                        // The first piece (most of a long text before its first marker) becomes the
                        // target itself rather than a second copy of it.
                        kadro_wstring& target = Target();
                        if (target.IsEmpty())
                        {
                            target.Swap(piece);
                        }
                        else
                        {
                            target += piece;
                        }
                    }
                    if (stop >= m_length)
                    {
                        return EndOfText();
                    }
                    if (kadro_trace_mode)
                    {
                        KD_TRACE(3, "query[%d]='%c' etype:%s", stop, static_cast<char>(m_text.CodeUnitAt(stop)),
                                 type_name[m_kind]);
                    }
                    if (Flow::Done == Stop(stop))
                    {
                        return m_pos;
                    }
                }
            }

        private:
            enum State
            {
                ESCAPER_INIT = 0,
                ESCAPER_OJ = 1,
                ESCAPER_ARGS = 2,
                ESCAPER_JUNK = 3
            };

            enum class Flow
            {
                Continue,
                // This level is done; m_pos is where it ended.
                Done
            };

            Flow Stop(int in_stop)
            {
                if (m_text.IsAlpha(in_stop))
                {
                    return Word(in_stop);
                }
                char16_t const unit = m_text.CodeUnitAt(in_stop);
                m_pos = in_stop + 1;
                switch (unit)
                {
                case u'(':
                    Target() += kadro_wstring("(");
                    ++m_level;
                    return Flow::Continue;
                case u')':
                    return CloseParenthesis(in_stop);
                case u',':
                    Comma();
                    return Flow::Continue;
                case u'?':
                    Marker();
                    return Flow::Continue;
                case u'{':
                    return OpenBrace(in_stop);
                case u'}':
                    return CloseBrace(in_stop);
                default:
                    // Not in any stop set in use; keep it as text.
                    Target() += m_text.Substr(in_stop, 1);
                    return Flow::Continue;
                }
            }

            // The text ended. A clause open at depth 0 is copied through as written.
            int EndOfText()
            {
                if ((0 == m_depth) && (ESCAPER_INIT != m_state) && (m_clauseStart >= 0))
                {
                    m_result.Remove(m_clauseResultLength, m_result.GetLength());
                    m_result += m_text.Substr(m_clauseStart);
                    KD_TRACE(3, "open escape at %d copied through", m_clauseStart);
                }
                return m_length;
            }

            // The first letter of a word-initial CONVERT( or LIKE.
            Flow Word(int in_stop)
            {
                if (ESCAPER_INIT != m_state)
                {
                    // A clause of its own, nested in the text being collected.
                    m_pos = Nested(in_stop);
                    return Flow::Continue;
                }
                char16_t const unit = m_text.CodeUnitAt(in_stop);
                if ((u'L' == unit) || (u'l' == unit))
                {
                    return Like(in_stop);
                }
                Convert(in_stop);
                return Flow::Continue;
            }

            // CONVERT( opens a function clause: its name, then its arguments.
            void Convert(int in_stop)
            {
                if (0 != m_level)
                {
                    ThrowEscapeSyntaxError(in_stop);
                }
                int const paren = m_text.Find(kadro_wstring("("), in_stop);
                if (paren < 0)
                {
                    ThrowEscapeSyntaxError(in_stop);
                }
                int nameEnd = paren;
                while ((nameEnd > in_stop) && m_text.IsWhitespace(nameEnd - 1))
                {
                    --nameEnd;
                }
                m_args.clear();
                m_args.push_back(m_text.Substr(in_stop, nameEnd - in_stop));
                m_args.push_back(EscaperEmpty());
                m_kind = FUNC;
                m_level = 1;
                m_pos = paren + 1;
                m_state = ESCAPER_ARGS;
                MarkClauseStart(in_stop);
            }

            // LIKE with an escape character, in either form, as one clause.
            Flow Like(int in_stop)
            {
                EscapeLexer::Match like;
                // Only a construct that starts at this LIKE is taken: a later one would carry the
                // text in between through unrewritten.
                if (!EscapeLexer::LikeEscape(m_buffer, m_length, in_stop, like))
                {
                    m_result += kadro_wstring("LIKE");
                    m_pos = in_stop + 4;
                    return (m_depth > 0) ? Flow::Done : Flow::Continue;
                }
                int const patternStart = like.Start(2);
                int const patternEnd = like.End(2);
                int const escapeGroup = like.Has(3) ? 3 : 4;
                int const escapeStart = like.Start(escapeGroup);
                int const escapeEnd = like.End(escapeGroup);
                int const matchEnd = like.End(0);

                m_result += m_text.Substr(in_stop, patternStart - in_stop);
                m_args.clear();
                kadro_wstring const marker("?");
                kadro_wstring pattern = m_text.Substr(patternStart, patternEnd - patternStart);
                if (pattern == marker)
                {
                    pattern = m_replacer(PARAM, m_args);
                }
                kadro_wstring escape = m_text.Substr(escapeStart, escapeEnd - escapeStart);
                if (escape == marker)
                {
                    escape = m_replacer(PARAM, m_args);
                }
                m_args.push_back(pattern);
                m_args.push_back(escape);
                Replace(LIKEESCAPE);
                m_pos = matchEnd;
                m_kind = LIKEESCAPE;
                m_state = ESCAPER_INIT;
                return (m_depth > 0) ? Flow::Done : Flow::Continue;
            }

            Flow CloseParenthesis(int in_stop)
            {
                --m_level;
                if (m_level > 0)
                {
                    Target() += kadro_wstring(")");
                    return Flow::Continue;
                }
                if (m_level < 0)
                {
                    ThrowEscapeSyntaxError(in_stop);
                }
                if ((CALL == m_kind) || (RESULT == m_kind) || (FN == m_kind))
                {
                    // What follows up to the "}" is kept after the rewritten call.
                    m_state = ESCAPER_JUNK;
                    return Flow::Continue;
                }
                Replace(m_kind);
                if (m_depth > 0)
                {
                    return Flow::Done;
                }
                m_state = ESCAPER_INIT;
                return Flow::Continue;
            }

            void Comma()
            {
                if (1 == m_level)
                {
                    m_args.push_back(EscaperEmpty());
                    return;
                }
                Target() += kadro_wstring(",");
            }

            void Marker()
            {
                kadro_wstring replacement = m_replacer(PARAM, m_args);
                if (kadro_trace_mode)
                {
                    KD_TRACE(3, "%s + (?): [%s]", s_escaperStateNames[m_state], EscaperUtf8(replacement).c_str());
                }
                Target() += replacement;
            }

            Flow OpenBrace(int in_stop)
            {
                if (ESCAPER_INIT != m_state)
                {
                    m_pos = Nested(in_stop);
                    if (kadro_trace_mode)
                    {
                        KD_TRACE(3, "unnest to depth:%d result=[%s] args:[%s]", m_depth, EscaperUtf8(m_result).c_str(),
                                 EscaperArgsText(m_args).c_str());
                    }
                    return Flow::Continue;
                }
                if (!EscapeLexer::EscapeType(m_buffer, m_length, in_stop + 1, m_type))
                {
                    // Unknown escape: the rest of the statement goes through untouched.
                    if (kadro_trace_mode)
                    {
                        KD_TRACE(3, "find@pos=%d > unknown escape type: [%s] %s", in_stop + 1,
                                 EscaperUtf8(m_text.Substr(in_stop, s_escaperTraceTextMax + 1)).c_str(),
                                 "copied through");
                    }
                    m_result += m_text.Substr(in_stop);
                    m_pos = m_length;
                    return Flow::Done;
                }
                m_kind = KindAt(m_type.Start(1));
                m_args.clear();
                switch (m_kind)
                {
                case OUTERJOIN:
                    OuterJoin(in_stop);
                    return Flow::Continue;
                case CALL:
                case RESULT:
                case FN:
                    Call(in_stop);
                    return Flow::Continue;
                default:
                    return LiteralClause();
                }
            }

            // The clause kind named by the keyword at in_keywordStart.
            ESC_TYPE KindAt(int in_keywordStart) const
            {
                char16_t keyword = m_text.CodeUnitAt(in_keywordStart);
                char16_t const next = (in_keywordStart + 1 < m_length) ? m_text.CodeUnitAt(in_keywordStart + 1) : 0;
                if ((keyword >= u'A') && (keyword <= u'Z'))
                {
                    keyword = static_cast<char16_t>(keyword - u'A' + u'a');
                }
                switch (keyword)
                {
                case u'c':
                    return CALL;
                case u'd':
                    return DATE;
                case u'e':
                    return ESCAPE;
                case u'f':
                    return FN;
                case u'g':
                    return GUID;
                case u'i':
                    return INTERVAL;
                case u'o':
                    return OUTERJOIN;
                case u't':
                    return ((u's' == next) || (u'S' == next)) ? TIMESTAMP : TIME;
                default:
                    // "?=call"
                    return RESULT;
                }
            }

            // {d '...'}, {t ...}, {ts ...}, {escape ...}, {guid ...}, {interval ...}: the whole
            // clause was matched; its literal is the one argument.
            Flow LiteralClause()
            {
                int const matchEnd = m_type.End(0);
                int const literalStart = m_type.Start(2);
                int const literalEnd = m_type.End(2);
                m_args.push_back(m_text.Substr(literalStart, literalEnd - literalStart));
                if (EndsWithAlphaNumeric(m_result))
                {
                    m_result += kadro_wstring(" ");
                }
                m_result += m_replacer(m_kind, m_args);
                m_pos = matchEnd;
                if (m_depth > 0)
                {
                    return Flow::Done;
                }
                m_args.clear();
                return Flow::Continue;
            }

            // {oj ...}: the join text up to the "}" is the argument.
            void OuterJoin(int in_stop)
            {
                MarkClauseStart(in_stop);
                m_args.push_back(EscaperEmpty());
                m_pos = m_type.End(0);
                m_state = ESCAPER_OJ;
            }

            // {call name(...)}, {?=call ...}, {fn name(...)}: the name, then the arguments when
            // there are parentheses.
            void Call(int in_stop)
            {
                MarkClauseStart(in_stop);
                int const nameStart = m_type.Start(3);
                int const nameEnd = m_type.End(3);
                int const headEnd = m_type.Start(4);
                m_args.push_back(m_text.Substr(nameStart, nameEnd - nameStart));
                if (u'}' == m_text.CodeUnitAt(headEnd))
                {
                    m_pos = headEnd;
                }
                else
                {
                    m_args.push_back(EscaperEmpty());
                    m_level = 1;
                    m_pos = m_type.End(0);
                }
                m_state = ESCAPER_ARGS;
            }

            Flow CloseBrace(int in_stop)
            {
                if ((ESCAPER_ARGS == m_state) && (0 != m_level))
                {
                    // The clause closes with parentheses still open.
                    ThrowEscapeSyntaxError(in_stop);
                }
                Replace(m_kind);
                m_result += m_junk;
                m_junk = EscaperEmpty();
                if (m_depth > 0)
                {
                    return Flow::Done;
                }
                m_state = ESCAPER_INIT;
                return Flow::Continue;
            }

            // A clause at the top level remembers where it starts, so that a text ending inside
            // it gives the clause back as written instead of losing it.
            void MarkClauseStart(int in_stop)
            {
                if (0 == m_depth)
                {
                    m_clauseStart = in_stop;
                    m_clauseResultLength = m_result.GetLength();
                }
            }

            int Nested(int in_start)
            {
                return ClauseScanner(m_escaper, m_replacer, m_depth + 1, Target()).Run(in_start);
            }

            // Where the text read now goes: the result, the current argument, or what follows a
            // call's closing parenthesis.
            kadro_wstring& Target()
            {
                switch (m_state)
                {
                case ESCAPER_INIT:
                    return m_result;
                case ESCAPER_JUNK:
                    return m_junk;
                default:
                    // The replacer may have emptied the list during a marker's call.
                    if (m_args.empty())
                    {
                        m_args.push_back(EscaperEmpty());
                    }
                    return m_args.back();
                }
            }

            // The collected clause replaced by the replacer's text.
            void Replace(ESC_TYPE in_type)
            {
                for (size_t i = 1; i < m_args.size(); ++i)
                {
                    RemoveLeadingWhiteSpace(m_args[i]);
                }
                if (kadro_trace_mode)
                {
                    KD_TRACE(3, "< %s result:[%s] args:[%s]", type_name[in_type], EscaperUtf8(m_result).c_str(),
                             EscaperArgsText(m_args).c_str());
                }
                if (EndsWithAlphaNumeric(m_result))
                {
                    m_result += kadro_wstring(" ");
                }
                m_result += m_replacer(in_type, m_args);
                m_args.clear();
                if (kadro_trace_mode)
                {
                    KD_TRACE(3, "> [%s]", EscaperUtf8(m_result).c_str());
                }
            }

            ODBCEscaper& m_escaper;
            IReplacer& m_replacer;
            kadro_wstring const& m_text;
            char16_t const* const m_buffer;
            int const m_length;
            int const m_depth;
            kadro_wstring& m_result;

            std::vector<kadro_wstring> m_args;
            kadro_wstring m_junk = EscaperEmpty();
            ESC_TYPE m_kind = UNKNOWN;
            int m_level = 0;
            State m_state = ESCAPER_INIT;
            int m_pos = 0;
            int m_clauseStart = -1;
            int m_clauseResultLength = 0;
            /// The head of the clause whose "{" this level read last.
            EscapeLexer::Match m_type = {};
        };

        ODBCEscaper::ODBCEscaper(bool in_backslashEscapes) : m_text(nullptr), m_backslashEscapes(in_backslashEscapes) {}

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
                // No dump of the text's bytes: they would show its constants, credentials included.
                KD_TRACE(3, "< [%s] units=%d", EscaperUtf8(in_text).c_str(), in_text.GetLength());
            }

            kadro_wstring result = EscaperEmpty();
            int end = ClauseScanner(*this, in_replacer, 0, result).Run(0);
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "> %d/%d [%s]", end, in_text.GetLength(), EscaperUtf8(result).c_str());
            }
            return result;
        }

        bool ODBCEscaper::ApplyAscii(IReplacer& in_replacer, kadro_wstring const& in_text, std::string& out_text)
        {
            // The units of Scan read as they read in ASCII text; whatever needs more than a marker
            // (a brace, a word-initial CONVERT( or LIKE) gives the text to Apply. Every unit but
            // a marker is copied once, which finds a character beyond ASCII wherever it stands.
            char16_t const* const text = in_text.GetConstBuffer();
            int const length = in_text.GetLength();
            out_text.clear();
            out_text.reserve(static_cast<std::size_t>(length) + 8);
            int from = 0;
            int i = 0;
            while (i < length)
            {
                char16_t const unit = text[i];
                AsciiUnitKind const kind = AsciiKindOf(unit);
                if (ASCII_PLAIN == kind)
                {
                    ++i;
                    continue;
                }
                char16_t const next = (i + 1 < length) ? text[i + 1] : u'\0';
                if (u'?' == unit)
                {
                    if (!AppendAsciiUnits(out_text, text + from, i - from) || !in_replacer.AppendMarker(out_text))
                    {
                        return false;
                    }
                    from = ++i;
                }
                else if (u'{' == unit)
                {
                    return false;
                }
                else if (ASCII_WORD == kind)
                {
                    // Words are read whole, so each starts where \b does.
                    int end = i + 1;
                    while ((end < length) && EscapeLexer::IsAsciiWordUnit(text[end]))
                    {
                        ++end;
                    }
                    if ((i + 1 == end) && ((u'E' == unit) || (u'e' == unit)) && (u'\'' == next))
                    {
                        // E'...': left open, the E and its quote alone.
                        int const close = EscapeLexer::BackslashQuotedEnd(text, length, end + 1);
                        i = (close < 0) ? end + 1 : close;
                        continue;
                    }
                    int const size = end - i;
                    if (((4 == size) && IsAsciiKeyword(text + i, size, "LIKE")) ||
                        ((7 == size) && IsAsciiKeyword(text + i, size, "CONVERT") && (end < length) &&
                         (u'(' == text[end])))
                    {
                        return false;
                    }
                    i = end;
                }
                else if (u'\'' == unit)
                {
                    if (StatementLexer::TakesBackslashes(text, length, i, m_backslashEscapes))
                    {
                        int const close = EscapeLexer::BackslashQuotedEnd(text, length, i + 1);
                        i = (close < 0) ? i + 1 : close;
                    }
                    else
                    {
                        i = AsciiQuotedEnd(text, length, i, u'\'');
                    }
                }
                else if (u'"' == unit)
                {
                    i = AsciiQuotedEnd(text, length, i, u'"');
                }
                else if ((u'-' == unit) && (u'-' == next))
                {
                    i += 2;
                    while ((i < length) && (u'\n' != text[i]) && (u'\r' != text[i]))
                    {
                        ++i;
                    }
                }
                else if ((u'/' == unit) && (u'*' == next))
                {
                    // Block comments nest; one left open runs to the end.
                    int depth = 1;
                    i += 2;
                    while ((depth > 0) && (i < length))
                    {
                        if ((u'/' == text[i]) && (i + 1 < length) && (u'*' == text[i + 1]))
                        {
                            ++depth;
                            i += 2;
                        }
                        else if ((u'*' == text[i]) && (i + 1 < length) && (u'/' == text[i + 1]))
                        {
                            --depth;
                            i += 2;
                        }
                        else
                        {
                            ++i;
                        }
                    }
                    if (depth > 0)
                    {
                        i = length;
                    }
                }
                else if ((u'$' == unit) &&
                         ((0 == i) || !(EscapeLexer::IsAsciiWordUnit(text[i - 1]) || (u'$' == text[i - 1]))))
                {
                    // $tag$ opens a body that runs to the same tag, letter case included.
                    int tagEnd = i + 1;
                    if ((tagEnd < length) && EscapeLexer::IsAsciiWordUnit(text[tagEnd]) &&
                        !((text[tagEnd] >= u'0') && (text[tagEnd] <= u'9')))
                    {
                        while ((tagEnd < length) && EscapeLexer::IsAsciiWordUnit(text[tagEnd]))
                        {
                            ++tagEnd;
                        }
                    }
                    if ((tagEnd < length) && (u'$' == text[tagEnd]))
                    {
                        char16_t const* const close =
                            std::search(text + tagEnd + 1, text + length, text + i, text + tagEnd + 1);
                        i = (text + length == close) ? length : static_cast<int>(close - text) + (tagEnd + 1 - i);
                    }
                    else
                    {
                        ++i;
                    }
                }
                else
                {
                    ++i;
                }
            }
            return AppendAsciiUnits(out_text, text + from, length - from);
        }

        bool ODBCEscaper::Rewrites(kadro_wstring const& in_text)
        {
            // Where the rewrite's first level would stop first; at the end it copies the text whole.
            return Scan(in_text, 0, s_escaperStopSets[0]) < in_text.GetLength();
        }

        int ODBCEscaper::Scan(kadro_wstring const& in_text, int in_start, char const* in_subset)
        {
            if (in_text.IsEmpty())
            {
                return 0;
            }
            EscaperTextScope scope(m_text, in_text);
            int stop = Scan(std::min(std::max(in_start, 0), in_text.GetLength()), in_subset);
            if (kadro_trace_mode)
            {
                KD_TRACE(3, "[%s] > %d/%d", EscaperUtf8(in_text).c_str(), stop, in_text.GetLength());
            }
            return stop;
        }

        // Takes the scan's units one at a time and finds the end of a string, a block comment
        // (they nest) or a dollar-quoted body itself. One left open runs to the end of the text, as
        // the server reads it: looking again for a missing closer at every opener would make the
        // scan quadratic.
        int ODBCEscaper::Scan(int in_start, char const* in_subset)
        {
            kadro_wstring const& text = *m_text;
            char16_t const* const buffer = text.GetConstBuffer();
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
                EscapeLexer::Match match;
                while (position < length)
                {
                    if ((u'\'' == buffer[position]) &&
                        StatementLexer::TakesBackslashes(buffer, length, position, m_backslashEscapes))
                    {
                        // A string whose backslashes escape, as the statement lexer reads it with
                        // the server's setting; one left open is its quote alone, as a '...' left
                        // open is to the units.
                        int const close = EscapeLexer::BackslashQuotedEnd(buffer, length, position + 1);
                        if (close < 0)
                        {
                            break;
                        }
                        position = close;
                        continue;
                    }
                    if (!EscapeLexer::ScanUnit(buffer, length, position, match))
                    {
                        break;
                    }
                    position = EscapeLexer::UnitEnd(buffer, length, match);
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
    }
}
