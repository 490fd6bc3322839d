#include "DataEngine/ZEVStatementSplitter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            bool IsAsciiLetter(unsigned char in_c)
            {
                return ((in_c >= 'a') && (in_c <= 'z')) || ((in_c >= 'A') && (in_c <= 'Z'));
            }

            bool IsDigit(unsigned char in_c)
            {
                return (in_c >= '0') && (in_c <= '9');
            }

            /// A byte that may start an identifier (every byte of a multi-byte character may).
            bool IsIdentifierStart(unsigned char in_c)
            {
                return IsAsciiLetter(in_c) || ('_' == in_c) || (in_c >= 0x80);
            }

            bool IsIdentifierPart(unsigned char in_c)
            {
                return IsIdentifierStart(in_c) || IsDigit(in_c) || ('$' == in_c);
            }

            bool IsBlank(unsigned char in_c)
            {
                return (' ' == in_c) || ('\t' == in_c) || ('\n' == in_c) || ('\r' == in_c) || ('\f' == in_c) ||
                       ('\v' == in_c);
            }

            bool SameWord(std::string const& in_text, std::size_t in_begin, std::size_t in_end, char const* in_word)
            {
                std::size_t const length = std::strlen(in_word);
                if (in_end - in_begin != length)
                {
                    return false;
                }
                for (std::size_t i = 0; i < length; ++i)
                {
                    unsigned char c = static_cast<unsigned char>(in_text[in_begin + i]);
                    if ((c >= 'A') && (c <= 'Z'))
                    {
                        c = static_cast<unsigned char>(c - 'A' + 'a');
                    }
                    if (c != static_cast<unsigned char>(in_word[i]))
                    {
                        return false;
                    }
                }
                return true;
            }

            /// A parameter marker $n of the statement being read.
            struct Marker
            {
                std::size_t m_begin;
                std::size_t m_end;
                uint16_t m_number;
            };

            /// Where the words that open a statement have got to in telling whether it is
            /// CREATE [OR REPLACE] FUNCTION or PROCEDURE, whose BEGIN ... END body may hold
            /// semicolons.
            enum RoutineState
            {
                ROUTINE_START,
                ROUTINE_CREATE,
                ROUTINE_OR,
                ROUTINE_OR_REPLACE,
                ROUTINE_YES,
                ROUTINE_NO
            };

            class Splitter
            {
            public:
                explicit Splitter(std::string const& in_text) :
                    m_text(in_text), m_start(0), m_hasContent(false), m_brackets(0), m_blocks(0),
                    m_routine(ROUTINE_START)
                {
                }

                std::vector<ZEVStatementPiece> Run()
                {
                    std::size_t position = 0;
                    while (position < m_text.size())
                    {
                        position = Step(position);
                    }
                    EndStatement(m_text.size());
                    return m_pieces;
                }

            private:
                /// Reads the token at in_position; the position after it.
                std::size_t Step(std::size_t in_position)
                {
                    unsigned char const c = At(in_position);
                    unsigned char const next = At(in_position + 1);
                    if (IsBlank(c))
                    {
                        return in_position + 1;
                    }
                    if (('-' == c) && ('-' == next))
                    {
                        return LineCommentEnd(in_position + 2);
                    }
                    if (('/' == c) && ('*' == next))
                    {
                        return BlockCommentEnd(in_position + 2);
                    }
                    if ((';' == c) && (0 == m_brackets) && (0 == m_blocks))
                    {
                        EndStatement(in_position);
                        m_start = in_position + 1;
                        return in_position + 1;
                    }
                    m_hasContent = true;
                    if ('\'' == c)
                    {
                        return StringEnd(in_position + 1, EscapesBackslashes(in_position));
                    }
                    if ('"' == c)
                    {
                        return QuotedEnd(in_position + 1, '"');
                    }
                    if ('$' == c)
                    {
                        return Dollar(in_position);
                    }
                    if (IsIdentifierStart(c))
                    {
                        return Word(in_position);
                    }
                    if ('(' == c)
                    {
                        ++m_brackets;
                    }
                    else if ((')' == c) && (m_brackets > 0))
                    {
                        --m_brackets;
                    }
                    return in_position + 1;
                }

                unsigned char At(std::size_t in_position) const
                {
                    return (in_position < m_text.size()) ? static_cast<unsigned char>(m_text[in_position]) : 0;
                }

                bool FollowsIdentifier(std::size_t in_position) const
                {
                    return (in_position > 0) && IsIdentifierPart(At(in_position - 1));
                }

                /// A quote right after a word-initial E opens an escape string.
                bool EscapesBackslashes(std::size_t in_quote) const
                {
                    return (in_quote > 0) && (('E' == At(in_quote - 1)) || ('e' == At(in_quote - 1))) &&
                           !FollowsIdentifier(in_quote - 1);
                }

                std::size_t LineCommentEnd(std::size_t in_position) const
                {
                    std::size_t const end = m_text.find_first_of("\n\r", in_position);
                    return (std::string::npos == end) ? m_text.size() : end + 1;
                }

                /// Block comments nest; one left open runs to the end of the text.
                std::size_t BlockCommentEnd(std::size_t in_position) const
                {
                    int depth = 1;
                    std::size_t i = in_position;
                    while (i + 1 < m_text.size())
                    {
                        if (('/' == At(i)) && ('*' == At(i + 1)))
                        {
                            ++depth;
                            i += 2;
                        }
                        else if (('*' == At(i)) && ('/' == At(i + 1)))
                        {
                            i += 2;
                            if (0 == --depth)
                            {
                                return i;
                            }
                        }
                        else
                        {
                            ++i;
                        }
                    }
                    return m_text.size();
                }

                /// The end of a string whose body starts at in_position: a doubled quote stays
                /// inside it, and in an escape string a backslash takes the next byte along.
                std::size_t StringEnd(std::size_t in_position, bool in_backslashes) const
                {
                    std::size_t i = in_position;
                    while (i < m_text.size())
                    {
                        unsigned char const c = At(i);
                        if (in_backslashes && ('\\' == c))
                        {
                            i += 2;
                            continue;
                        }
                        if ('\'' == c)
                        {
                            if ('\'' == At(i + 1))
                            {
                                i += 2;
                                continue;
                            }
                            return i + 1;
                        }
                        ++i;
                    }
                    return m_text.size();
                }

                std::size_t QuotedEnd(std::size_t in_position, char in_quote) const
                {
                    std::size_t const end = m_text.find(in_quote, in_position);
                    return (std::string::npos == end) ? m_text.size() : end + 1;
                }

                /// A "$" opens a dollar-quoted body ($$ or $tag$), is a parameter marker ($n), or
                /// is part of a word.
                std::size_t Dollar(std::size_t in_position)
                {
                    if (FollowsIdentifier(in_position))
                    {
                        return in_position + 1;
                    }
                    std::size_t i = in_position + 1;
                    if (IsDigit(At(i)))
                    {
                        return MarkerEnd(in_position);
                    }
                    if (IsIdentifierStart(At(i)))
                    {
                        while ((i < m_text.size()) && IsIdentifierPart(At(i)) && ('$' != At(i)))
                        {
                            ++i;
                        }
                    }
                    if ('$' != At(i))
                    {
                        return in_position + 1;
                    }
                    std::string const tag = m_text.substr(in_position, i + 1 - in_position);
                    std::size_t const close = m_text.find(tag, i + 1);
                    return (std::string::npos == close) ? m_text.size() : close + tag.size();
                }

                std::size_t MarkerEnd(std::size_t in_position)
                {
                    std::size_t i = in_position + 1;
                    uint32_t number = 0;
                    bool fits = true;
                    while (IsDigit(At(i)))
                    {
                        number = number * 10 + (At(i) - '0');
                        fits = fits && (number <= std::numeric_limits<uint16_t>::max());
                        if (!fits)
                        {
                            number = 0;
                        }
                        ++i;
                    }
                    if (fits && (0 != number))
                    {
                        m_markers.push_back(Marker{in_position, i, static_cast<uint16_t>(number)});
                    }
                    return i;
                }

                std::size_t Word(std::size_t in_position)
                {
                    std::size_t end = in_position;
                    while ((end < m_text.size()) && IsIdentifierPart(At(end)))
                    {
                        ++end;
                    }
                    // The quote of an E'...' after it is read by the next step.
                    TrackRoutine(in_position, end);
                    return end;
                }

                void TrackRoutine(std::size_t in_begin, std::size_t in_end)
                {
                    switch (m_routine)
                    {
                    case ROUTINE_START:
                        m_routine = SameWord(m_text, in_begin, in_end, "create") ? ROUTINE_CREATE : ROUTINE_NO;
                        return;
                    case ROUTINE_CREATE:
                    case ROUTINE_OR_REPLACE:
                        if (SameWord(m_text, in_begin, in_end, "function") ||
                            SameWord(m_text, in_begin, in_end, "procedure"))
                        {
                            m_routine = ROUTINE_YES;
                        }
                        else if ((ROUTINE_CREATE == m_routine) && SameWord(m_text, in_begin, in_end, "or"))
                        {
                            m_routine = ROUTINE_OR;
                        }
                        else
                        {
                            m_routine = ROUTINE_NO;
                        }
                        return;
                    case ROUTINE_OR:
                        m_routine = SameWord(m_text, in_begin, in_end, "replace") ? ROUTINE_OR_REPLACE : ROUTINE_NO;
                        return;
                    case ROUTINE_YES:
                        TrackBody(in_begin, in_end);
                        return;
                    case ROUTINE_NO:
                        return;
                    }
                }

                /// BEGIN ... END of a routine's body, with the CASE ... END inside it.
                void TrackBody(std::size_t in_begin, std::size_t in_end)
                {
                    if (SameWord(m_text, in_begin, in_end, "begin"))
                    {
                        ++m_blocks;
                    }
                    else if ((m_blocks > 0) && SameWord(m_text, in_begin, in_end, "case"))
                    {
                        ++m_blocks;
                    }
                    else if ((m_blocks > 0) && SameWord(m_text, in_begin, in_end, "end"))
                    {
                        --m_blocks;
                    }
                }

                void EndStatement(std::size_t in_end)
                {
                    if (m_hasContent)
                    {
                        m_pieces.push_back(Piece(in_end));
                    }
                    m_hasContent = false;
                    m_brackets = 0;
                    m_blocks = 0;
                    m_routine = ROUTINE_START;
                    m_markers.clear();
                }

                /// The statement from m_start to in_end, blanks around it dropped, its markers
                /// numbered by rank.
                ZEVStatementPiece Piece(std::size_t in_end) const
                {
                    std::size_t begin = m_start;
                    std::size_t end = in_end;
                    while ((begin < end) && IsBlank(At(begin)))
                    {
                        ++begin;
                    }
                    while ((end > begin) && IsBlank(At(end - 1)))
                    {
                        --end;
                    }
                    ZEVStatementPiece piece;
                    for (Marker const& marker : m_markers)
                    {
                        piece.m_markers.push_back(marker.m_number);
                    }
                    std::sort(piece.m_markers.begin(), piece.m_markers.end());
                    piece.m_markers.erase(std::unique(piece.m_markers.begin(), piece.m_markers.end()),
                                          piece.m_markers.end());
                    std::size_t copied = begin;
                    for (Marker const& marker : m_markers)
                    {
                        std::size_t const rank = static_cast<std::size_t>(
                            std::lower_bound(piece.m_markers.begin(), piece.m_markers.end(), marker.m_number) -
                            piece.m_markers.begin());
                        piece.m_text.append(m_text, copied, marker.m_begin - copied);
                        piece.m_text += "$" + std::to_string(rank + 1);
                        copied = marker.m_end;
                    }
                    piece.m_text.append(m_text, copied, end - copied);
                    return piece;
                }

                std::string const& m_text;
                std::size_t m_start;
                bool m_hasContent;
                int m_brackets;
                int m_blocks;
                RoutineState m_routine;
                std::vector<Marker> m_markers;
                std::vector<ZEVStatementPiece> m_pieces;
            };
        }

        std::vector<ZEVStatementPiece> ZEVSplitStatements(std::string const& in_text)
        {
            return Splitter(in_text).Run();
        }
    }
}
