/*
 * Cuts a text of SQL into its statements at the semicolons that really end one, and renumbers the
 * parameter markers of each. Tokens from the statement lexer go one by one through Step, which
 * feeds words to the tracking of routine bodies and single characters to Punctuation. A semicolon
 * outside parentheses and outside a routine's body reaches EndStatement, which has Piece build the
 * result and then clears the state kept per statement. Work is done on byte offsets into the
 * caller's text, and text is copied only when a piece is built.
 */
#include "DataEngine/ZEVStatementSplitter.h"

#include "Support/StatementLexer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace StatementLexer = Support::StatementLexer;

        namespace
        {
            // Compares ranges rather than calling isalpha, so the answer does not depend on the
            // locale.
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

            // Compares without regard to ASCII case, but folds only the text, so in_word must be
            // given in lower case. An empty range has length 0 and therefore matches no keyword,
            // which Step relies on.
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
                // Offset of the "$"; m_end is one past the last digit, so the pair spans exactly
                // what Piece replaces.
                std::size_t m_begin;
                std::size_t m_end;
                uint16_t m_number;
            };

            /// Where the words that open a statement have got to in telling whether it is
            /// CREATE [OR REPLACE] FUNCTION or PROCEDURE, whose BEGIN ... END body may hold
            /// semicolons.
            enum RoutineState
            {
                // The first word has to be CREATE; any other leads to ROUTINE_NO, which holds
                // until the statement ends. CREATE OR REPLACE VIEW goes through CREATE, OR and
                // OR_REPLACE before it ends in NO.
                ROUTINE_START,
                ROUTINE_CREATE,
                ROUTINE_OR,
                ROUTINE_OR_REPLACE,
                ROUTINE_YES,
                ROUTINE_NO
            };

            // Holds the state of one pass over one text. The pieces gather over the whole pass;
            // the other state is per statement, apart from the reader and the text.
            class Splitter
            {
            public:
                Splitter(std::string const& in_text, bool in_backslashEscapes) :
                    m_text(in_text), m_reader(in_text, in_backslashEscapes), m_start(0), m_hasContent(false),
                    m_brackets(0), m_blocks(0), m_routine(ROUTINE_START)
                {
                }

                std::vector<ZEVStatementPiece> Run()
                {
                    StatementLexer::Token token{};
                    while (m_reader.Next(token))
                    {
                        Step(token);
                    }
                    // The last statement needs no semicolon. An unclosed parenthesis or body also
                    // ends here, with the rest of the text as one piece.
                    EndStatement(m_text.size());
                    return m_pieces;
                }

            private:
                /// Reads one token of the statement lexer; positions are bytes.
                void Step(StatementLexer::Token const& in_token)
                {
                    std::size_t const begin = static_cast<std::size_t>(in_token.m_start);
                    std::size_t const end = static_cast<std::size_t>(in_token.m_end);
                    switch (in_token.m_kind)
                    {
                    // A comment does not count as content, so a stretch of comments alone gives no
                    // piece. Beside other content it stays in the piece, which is copied from the
                    // text. It also leaves m_routine as it is, so CREATE and FUNCTION may have a
                    // comment between them.
                    case StatementLexer::Kind::COMMENT:
                        return;
                    case StatementLexer::Kind::WORD:
                        m_hasContent = true;
                        // A word joined to a "$" is part of a name ("begin$1"), never a keyword.
                        if (!FollowsIdentifier(begin) && ('$' != At(end)))
                        {
                            TrackRoutine(begin, end);
                        }
                        else
                        {
                            // An empty range stands for a word that is no keyword: as the first
                            // word it still settles that this is no CREATE, and inside a body it
                            // changes nothing.
                            TrackRoutine(begin, begin);
                        }
                        return;
                    case StatementLexer::Kind::OTHER:
                        for (std::size_t i = begin; i < end; ++i)
                        {
                            Punctuation(i);
                        }
                        return;
                    // Semicolons and markers in these tokens never reach Punctuation, and a quoted
                    // name "begin" opens no block.
                    default:
                        // Strings, dollar-quoted bodies and quoted names.
                        m_hasContent = true;
                        return;
                    }
                }

                /// One character outside every token that quotes or comments.
                void Punctuation(std::size_t in_position)
                {
                    unsigned char const c = At(in_position);
                    // Tested before m_hasContent is set, so that blanks between two semicolons do
                    // not make an empty statement.
                    if (Support::StatementLexer::IsBlank(c))
                    {
                        return;
                    }
                    if ((';' == c) && (0 == m_brackets) && (0 == m_blocks))
                    {
                        EndStatement(in_position);
                        // Moved only after EndStatement, which still cuts from the old m_start.
                        // The semicolon belongs to neither piece.
                        m_start = in_position + 1;
                        return;
                    }
                    m_hasContent = true;
                    if ('(' == c)
                    {
                        ++m_brackets;
                    }
                    else if ((')' == c) && (m_brackets > 0))
                    {
                        // A ")" without its "(" is ignored; a count below 0 would keep later
                        // semicolons from ending a statement.
                        --m_brackets;
                    }
                    else if (('$' == c) && !FollowsIdentifier(in_position) && IsDigit(At(in_position + 1)))
                    {
                        ReadMarker(in_position);
                    }
                }

                // Gives 0 past the end, which is no digit, letter or "$", so callers may look one
                // byte ahead without checking the length.
                unsigned char At(std::size_t in_position) const
                {
                    return (in_position < m_text.size()) ? static_cast<unsigned char>(m_text[in_position]) : 0;
                }

                bool FollowsIdentifier(std::size_t in_position) const
                {
                    return (in_position > 0) && IsIdentifierPart(At(in_position - 1));
                }

                /// A parameter marker $n; the digits are read as the word after the "$".
                void ReadMarker(std::size_t in_position)
                {
                    std::size_t i = in_position + 1;
                    uint32_t number = 0;
                    bool fits = true;
                    while (IsDigit(At(i)))
                    {
                        number = number * 10 + (At(i) - '0');
                        fits = fits && (number <= std::numeric_limits<uint16_t>::max());
                        // Going back to 0 keeps the sum from overflowing however many digits
                        // follow, while fits stays false. For $70000 the fifth digit gives 70000,
                        // above 65535.
                        if (!fits)
                        {
                            number = 0;
                        }
                        ++i;
                    }
                    // $0 and numbers that do not fit are not recorded, so Piece copies them as
                    // written.
                    if (fits && (0 != number))
                    {
                        m_markers.push_back(Marker{in_position, i, static_cast<uint16_t>(number)});
                    }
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
                        // ROUTINE_YES lasts until EndStatement, so each later word of the routine
                        // comes this way.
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
                        // Raised so that the END of the CASE does not close the body. BEGIN, CASE,
                        // END, END takes the depth through 1, 2, 1, 0, and a semicolon splits
                        // again only at 0.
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
                        // Must come before the clearing below, since Piece reads m_start and
                        // m_markers.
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
                    while ((begin < end) && Support::StatementLexer::IsBlank(At(begin)))
                    {
                        ++begin;
                    }
                    while ((end > begin) && Support::StatementLexer::IsBlank(At(end - 1)))
                    {
                        --end;
                    }
                    ZEVStatementPiece piece;
                    for (Marker const& marker : m_markers)
                    {
                        piece.m_markers.push_back(marker.m_number);
                    }
                    // Sorted and without duplicates, the list gives the original number for each
                    // new one: markers $7, $3, $7 leave 3 and 7, so $1 stands for 3 and $2 for 7.
                    std::sort(piece.m_markers.begin(), piece.m_markers.end());
                    piece.m_markers.erase(std::unique(piece.m_markers.begin(), piece.m_markers.end()),
                                          piece.m_markers.end());
                    std::size_t copied = begin;
                    for (Marker const& marker : m_markers)
                    {
                        // Every number is in the list, so the search hits it exactly. In the same
                        // example 7 has rank 1 and is written as $2, and 3 has rank 0 and is
                        // written as $1.
                        std::size_t const rank = static_cast<std::size_t>(
                            std::lower_bound(piece.m_markers.begin(), piece.m_markers.end(), marker.m_number) -
                            piece.m_markers.begin());
                        piece.m_text.append(m_text, copied, marker.m_begin - copied);
                        piece.m_text += "$" + std::to_string(rank + 1);
                        // Skips the old marker, whose length may differ from the new one, as when
                        // $12 becomes $1. Markers were recorded in text order, so copied only
                        // moves forward.
                        copied = marker.m_end;
                    }
                    piece.m_text.append(m_text, copied, end - copied);
                    return piece;
                }

                // A reference, not a copy: the text must outlive the Splitter and stay unchanged
                // during the pass.
                std::string const& m_text;
                StatementLexer::Utf8Reader m_reader;
                std::size_t m_start;
                bool m_hasContent;
                int m_brackets;
                int m_blocks;
                RoutineState m_routine;
                std::vector<Marker> m_markers;
                std::vector<ZEVStatementPiece> m_pieces;
            };
        }

        // The Splitter lives only for this call, and the pieces hold copied text, so in_text is
        // not needed afterwards. "select 1;; select 2" gives two pieces.
        std::vector<ZEVStatementPiece> ZEVSplitStatements(std::string const& in_text, bool in_backslashEscapes)
        {
            return Splitter(in_text, in_backslashEscapes).Run();
        }
    }
}
