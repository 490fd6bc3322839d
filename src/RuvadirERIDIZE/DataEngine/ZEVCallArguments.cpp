/*
 * Splits the text after a call's opening bracket into its arguments, one lexer token at a time. A
 * comment becomes a blank, tokens of the other special kinds are copied whole, and only the bytes
 * of plain tokens are searched for brackets, commas and markers. One argument is built at a time,
 * with the bracket depth beside it, and is trimmed and stored when a comma or the closing bracket
 * turns up at depth zero. Text after that closing bracket stays unread.
 */
#include "DataEngine/ZEVCallArguments.h"

#include "Support/StatementLexer.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            bool IsCallNameByte(char in_c)
            {
                // A plain char may be signed, and bytes of 0x80 and up would then compare as
                // negative numbers.
                unsigned char const c = static_cast<unsigned char>(in_c);
                return ((c >= '0') && (c <= '9')) || ((c >= 'A') && (c <= 'Z')) || ((c >= 'a') && (c <= 'z')) ||
                       ('_' == c) || ('$' == c) || (c >= 0x80);
            }

            std::string TrimmedCallText(std::string const& in_text)
            {
                std::size_t first = 0;
                std::size_t last = in_text.size();
                while ((first < last) && Support::StatementLexer::IsBlank(in_text[first]))
                {
                    ++first;
                }
                while ((last > first) && Support::StatementLexer::IsBlank(in_text[last - 1]))
                {
                    --last;
                }
                return in_text.substr(first, last - first);
            }
        }

        bool ZEVReadCallArguments(std::string const& in_rest, bool in_backslashEscapes,
                                  std::vector<ZEVCallArgument>& out_arguments)
        {
            namespace Lexer = Support::StatementLexer;
            out_arguments.clear();
            Lexer::Utf8Reader reader(in_rest, in_backslashEscapes);
            Lexer::Token token{};
            ZEVCallArgument argument{std::string(), false};
            int depth = 0;
            auto const finish = [&]
            {
                argument.m_text = TrimmedCallText(argument.m_text);
                out_arguments.push_back(argument);
                argument = ZEVCallArgument{std::string(), false};
            };
            while (reader.Next(token))
            {
                std::size_t const start = static_cast<std::size_t>(token.m_start);
                std::size_t const end = static_cast<std::size_t>(token.m_end);
                if (Lexer::Kind::COMMENT == token.m_kind)
                {
                    // A comment parts what stands around it as a blank does; a line comment kept
                    // in a rewritten call would hide what follows it.
                    argument.m_text += ' ';
                    continue;
                }
                if (Lexer::Kind::OTHER != token.m_kind)
                {
                    // Words, constants, dollar quotes and quoted names are copied whole.
                    argument.m_text.append(in_rest, start, end - start);
                    continue;
                }
                for (std::size_t i = start; i < end; ++i)
                {
                    char const c = in_rest[i];
                    // Depth counts the brackets opened within the argument: in "f(a, b), c)" the
                    // first comma and the first ")" stay in the text, and the second comma ends
                    // "f(a, b)".
                    if ((0 == depth) && ((',' == c) || (')' == c)))
                    {
                        finish();
                        if (')' == c)
                        {
                            // "()" and "( )" hold no argument.
                            if ((1 == out_arguments.size()) && out_arguments.front().m_text.empty())
                            {
                                // Only a lone empty argument is dropped; "a,)" still gives two,
                                // the second one empty.
                                out_arguments.clear();
                            }
                            return true;
                        }
                        continue;
                    }
                    if ('(' == c)
                    {
                        ++depth;
                    }
                    else if (')' == c)
                    {
                        --depth;
                    }
                    else if (('$' == c) && (i + 1 < in_rest.size()) && (in_rest[i + 1] >= '0') &&
                             (in_rest[i + 1] <= '9') && ((0 == i) || !IsCallNameByte(in_rest[i - 1])))
                    {
                        // A $ after a name byte, as in a$1, belongs to the name and marks nothing.
                        argument.m_marker = true;
                    }
                    argument.m_text += c;
                }
            }
            // The arguments finished so far stay in out_arguments; the one being built is lost.
            return false;
        }
    }
}
