/*
 * Reads SQL text into an ordered list of the session parameter changes it makes. ZEVSettingSteps
 * starts CollectSteps at depth 0; that splits the text into tokens, recognises statements by their
 * first words, and calls itself on the body of each DO block it opens. All levels append to one
 * vector, so a body's steps stand where its block stood in the outer text. ZEVResetNames is a
 * filter over the same list, which keeps both entry points in agreement about what counts as a
 * RESET.
 */
#include "Core/ZEVResetNames.h"

#include "Support/StatementLexer.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <strings.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            namespace ResetLexer = Support::StatementLexer;

            /// A DO block's body inside another body goes no deeper than this.
            constexpr int MAX_BODY_DEPTH = 8;

            // One token with its own copy of the source text, quotes and prefix included, so
            // BodyText and NameAt can still tell the quoting forms apart.
            struct ResetToken
            {
                ResetLexer::Kind m_kind;
                std::string m_text;
            };

            std::vector<ResetToken> ResetTokens(std::string const& in_text, bool in_backslashEscapes)
            {
                std::vector<ResetToken> tokens;
                ResetLexer::Utf8Reader reader(in_text, in_backslashEscapes);
                ResetLexer::Token token{};
                while (reader.Next(token))
                {
                    if (ResetLexer::Kind::COMMENT == token.m_kind)
                    {
                        continue;
                    }
                    std::string text = in_text.substr(static_cast<std::size_t>(token.m_start),
                                                      static_cast<std::size_t>(token.m_end - token.m_start));
                    // Only a run made wholly of blanks is dropped; one that also holds punctuation
                    // stays, because CollectSteps and SetNames search the tokens for the semicolon
                    // that ends a statement.
                    if (ResetLexer::Kind::OTHER == token.m_kind)
                    {
                        bool blank = true;
                        for (char const c : text)
                        {
                            blank = blank && ResetLexer::IsBlank(static_cast<unsigned char>(c));
                        }
                        if (blank)
                        {
                            continue;
                        }
                    }
                    tokens.push_back(ResetToken{token.m_kind, std::move(text)});
                }
                return tokens;
            }

            // The kind is compared as well as the text, so a quoted name or a string spelling a
            // keyword does not pass for the keyword.
            bool IsWord(ResetToken const& in_token, char const* in_word)
            {
                return (ResetLexer::Kind::WORD == in_token.m_kind) &&
                       (0 == strcasecmp(in_token.m_text.c_str(), in_word));
            }

            std::string Lower(std::string in_text)
            {
                for (char& c : in_text)
                {
                    // The cast to unsigned char is needed because std::tolower is undefined for
                    // negative values, which the bytes of a UTF-8 name can be where char is
                    // signed.
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                return in_text;
            }

            /// The body of a DO block given as a constant: a dollar quote's inside, or a '' or E''
            /// string's with its doubled quotes (and, where the string takes them, its backslash
            /// escapes) read; empty for another constant.
            std::string BodyText(ResetToken const& in_token, bool in_backslashEscapes)
            {
                std::string const& text = in_token.m_text;
                if (ResetLexer::Kind::DOLLAR_QUOTED == in_token.m_kind)
                {
                    // The search starts at 1 to pass the opening dollar. For $a$x$a$ it finds
                    // index 2, so the tag is 3 characters long, the closing tag starts at 4 and
                    // the body is "x".
                    std::size_t const tagEnd = text.find('$', 1);
                    if (std::string::npos == tagEnd)
                    {
                        return std::string();
                    }
                    std::size_t const tag = tagEnd + 1;
                    // Requiring room for two tags keeps the opening one from being taken for its
                    // own closing one. Without a matching end the body runs to the end of the
                    // text.
                    std::size_t const end =
                        ((text.size() >= 2 * tag) && (0 == text.compare(text.size() - tag, tag, text, 0, tag)))
                            ? text.size() - tag
                            : text.size();
                    return text.substr(tag, end - tag);
                }
                // Setting bit 0x20 lower-cases the letter, so E and e are both taken as the
                // prefix; the opening quote must then stand at index 1 instead of 0.
                bool const escaped = !text.empty() && ('e' == (text[0] | 0x20));
                std::size_t const open = escaped ? 1 : 0;
                if ((text.size() <= open) || ('\'' != text[open]))
                {
                    return std::string();
                }
                bool const backslashes = escaped || in_backslashEscapes;
                std::string body;
                // The last quote is left out only if it is not the opening one, hence the minimum
                // length of open + 2. A string without a closing quote is read to its end.
                std::size_t const end =
                    ((text.size() >= open + 2) && ('\'' == text.back())) ? text.size() - 1 : text.size();
                for (std::size_t at = open + 1; at < end; ++at)
                {
                    char const c = text[at];
                    // A backslash with nothing after it before the end is kept as a plain
                    // character by the code below.
                    if (backslashes && ('\\' == c) && (at + 1 < end))
                    {
                        // A line break must stay one: it ends a -- comment in the body.
                        char const next = text[++at];
                        body += ('n' == next) ? '\n' : (('r' == next) ? '\r' : (('t' == next) ? '\t' : next));
                        continue;
                    }
                    body += c;
                    // The first quote of a pair is already in the body and the second is skipped,
                    // so 'a''b' reads as a'b.
                    if (('\'' == c) && (at + 1 < end) && ('\'' == text[at + 1]))
                    {
                        ++at;
                    }
                }
                return body;
            }

            /// The name the token at in_at gives (a word lower-cased, a quoted or U& name read), empty
            /// for another token or none.
            std::string NameAt(std::vector<ResetToken> const& in_tokens, std::size_t in_at)
            {
                // Lets a caller pass the index after the last token, as happens when the text ends
                // with RESET.
                if (in_at >= in_tokens.size())
                {
                    return std::string();
                }
                ResetToken const& token = in_tokens[in_at];
                if (ResetLexer::Kind::WORD == token.m_kind)
                {
                    return Lower(token.m_text);
                }
                if (ResetLexer::Kind::QUOTED_NAME != token.m_kind)
                {
                    return std::string();
                }
                // A quoted name that does not begin with its quote is the U& form, the one whose
                // escapes are read.
                bool const unicode = '"' != token.m_text[0];
                char escape = '\\';
                // UESCAPE and its string are two further tokens, so both must exist before they
                // are read. The string needs at least three characters, as in '!', whose character
                // at index 1 replaces the default backslash.
                if (unicode && (in_at + 2 < in_tokens.size()) && IsWord(in_tokens[in_at + 1], "uescape") &&
                    (ResetLexer::Kind::STRING == in_tokens[in_at + 2].m_kind) &&
                    (in_tokens[in_at + 2].m_text.size() >= 3))
                {
                    escape = in_tokens[in_at + 2].m_text[1];
                }
                return Lower(Support::StatementLexer::QuotedNameText(token.m_text, unicode ? escape : 0));
            }

            /// A block's own word that a statement of its body may follow.
            bool IsBlockWord(ResetToken const& in_token)
            {
                return IsWord(in_token, "begin") || IsWord(in_token, "then") || IsWord(in_token, "else") ||
                       IsWord(in_token, "loop");
            }

            /// The parameters a SET at in_at (after its SET) gives the session for good: its name, or
            /// for SET SESSION CHARACTERISTICS the ones its modes set; none for SET LOCAL.
            void SetNames(std::vector<ResetToken> const& in_tokens, std::size_t in_at,
                          std::vector<ZEVSettingStep>& io_steps)
            {
                // The caller guarantees a token at in_at; each look past it is checked here.
                std::size_t at = in_at;
                // SET LOCAL lasts only until the transaction ends, so it leaves no step.
                if (IsWord(in_tokens[at], "local"))
                {
                    return;
                }
                // SESSION is passed over only when something follows it, which keeps the index
                // valid for the reads below.
                if (IsWord(in_tokens[at], "session") && (at + 1 < in_tokens.size()))
                {
                    ++at;
                }
                if (!IsWord(in_tokens[at], "characteristics"))
                {
                    io_steps.push_back(ZEVSettingStep{ZEVSettingStep::SET, NameAt(in_tokens, at)});
                    return;
                }
                // One statement can give several steps, so the modes are scanned up to the
                // semicolon. ISOLATION LEVEL READ COMMITTED, READ ONLY gives the isolation step
                // and then the read-only one; the first READ gives none because neither ONLY nor
                // WRITE follows it.
                for (; (at < in_tokens.size()) && (std::string::npos == in_tokens[at].m_text.find(';')); ++at)
                {
                    if (IsWord(in_tokens[at], "isolation"))
                    {
                        io_steps.push_back(ZEVSettingStep{ZEVSettingStep::SET, "default_transaction_isolation"});
                    }
                    else if (IsWord(in_tokens[at], "read") && (at + 1 < in_tokens.size()) &&
                             (IsWord(in_tokens[at + 1], "only") || IsWord(in_tokens[at + 1], "write")))
                    {
                        io_steps.push_back(ZEVSettingStep{ZEVSettingStep::SET, "default_transaction_read_only"});
                    }
                }
            }

            // Walks the tokens with two pieces of state: atStart, true until the first token of a
            // statement that is not of kind OTHER, and inDo, true from a leading DO to the next
            // semicolon. in_depth is 0 for the text itself and above 0 in a block's body, where
            // the rules for what may start a statement are looser.
            void CollectSteps(std::string const& in_text, bool in_backslashEscapes, int in_depth,
                              std::vector<ZEVSettingStep>& io_steps)
            {
                std::vector<ResetToken> const tokens = ResetTokens(in_text, in_backslashEscapes);
                bool atStart = true;
                bool inDo = false;
                for (std::size_t at = 0; at < tokens.size(); ++at)
                {
                    ResetToken const& token = tokens[at];
                    if (ResetLexer::Kind::OTHER == token.m_kind)
                    {
                        // The semicolon is searched for rather than compared, since a token of
                        // this kind may hold other characters beside it. Punctuation without one
                        // leaves both flags as they are.
                        if (std::string::npos != token.m_text.find(';'))
                        {
                            atStart = true;
                            inDo = false;
                        }
                        continue;
                    }
                    // Saved before the flag is cleared, because the checks further down still need
                    // to know whether this token came first.
                    bool const startsStatement = atStart;
                    if (atStart)
                    {
                        inDo = IsWord(token, "do");
                        atStart = false;
                    }
                    bool const constant =
                        (ResetLexer::Kind::STRING == token.m_kind) || (ResetLexer::Kind::DOLLAR_QUOTED == token.m_kind);
                    // inDo lasts past the first constant, so in DO LANGUAGE 'plpgsql' $$...$$ both
                    // constants are read; the language name gives no step. At the depth limit a
                    // constant is no longer opened, which bounds the recursion.
                    if (constant && inDo && (in_depth < MAX_BODY_DEPTH))
                    {
                        // The block's body is text the server runs.
                        CollectSteps(BodyText(token, in_backslashEscapes), in_backslashEscapes, in_depth + 1, io_steps);
                        continue;
                    }
                    // A statement of a body may follow the block's own words.
                    bool const bodyStatement =
                        startsStatement || ((0 != in_depth) && (0 != at) && IsBlockWord(tokens[at - 1]));
                    // SET needs a stricter place than RESET inside a body, because UPDATE t SET a
                    // = 1 has the word too. There it follows t and is passed over, while in IF b
                    // THEN SET a = 1 it follows a block word and counts.
                    if (bodyStatement && IsWord(token, "set") && (at + 1 < tokens.size()))
                    {
                        SetNames(tokens, at + 1, io_steps);
                        continue;
                    }
                    // Both words are required: DISCARD PLANS, for one, leaves no step.
                    if (startsStatement && IsWord(token, "discard") && (at + 1 < tokens.size()) &&
                        IsWord(tokens[at + 1], "all"))
                    {
                        io_steps.push_back(ZEVSettingStep{ZEVSettingStep::DISCARD_ALL, "all"});
                        continue;
                    }
                    // A RESET starts a statement (in a body, where the block's words come before
                    // it, anywhere): "reset" elsewhere is a name (SELECT 1 AS reset).
                    if (!IsWord(token, "reset") || (!startsStatement && (0 == in_depth)))
                    {
                        continue;
                    }
                    // A step is recorded even when no name can be read after the RESET; its name
                    // is then empty.
                    io_steps.push_back(ZEVSettingStep{ZEVSettingStep::RESET, NameAt(tokens, at + 1)});
                }
            }
        }

        std::vector<ZEVSettingStep> ZEVSettingSteps(std::string const& in_text, bool in_backslashEscapes)
        {
            std::vector<ZEVSettingStep> steps;
            CollectSteps(in_text, in_backslashEscapes, 0, steps);
            return steps;
        }

        // For "SET a = 1; RESET b; DISCARD ALL" only "b" is returned: DISCARD ALL is a step of its
        // own kind and does not appear as "all" here.
        std::vector<std::string> ZEVResetNames(std::string const& in_text, bool in_backslashEscapes)
        {
            std::vector<std::string> names;
            for (ZEVSettingStep const& step : ZEVSettingSteps(in_text, in_backslashEscapes))
            {
                if (ZEVSettingStep::RESET == step.m_kind)
                {
                    names.push_back(step.m_name);
                }
            }
            return names;
        }
    }
}
