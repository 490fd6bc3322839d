/*
 * Rewrites four forms of SQL: reads of pg_class's relhasoids, a set-returning function inside
 * CASE, select-list aliases named by later items or WHERE, and FROM subqueries without an alias.
 * RewriteWarehouseSql takes the rules in turn; for each, Lexer cuts the text into tokens and
 * Statement arranges them as a tree of bracket groups. The rule walks the tree and returns edits
 * by byte offset, which Apply puts into the text for the next rule. Scopes tells the rules which
 * FROM items a name can be read from. Where the meaning of a name is in doubt, the rules leave the
 * text as it came.
 */
#include "WarehouseSql.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Stands for an absent index. It is the largest size_t, so "index < NONE" holds for
            // every real index; a range must be tested for NONE before it is compared.
            constexpr size_t NONE = size_t(-1);

            /// No rewritten text grows past this: aliases that name each other twice over would
            /// double it with every item.
            constexpr size_t MAX_REWRITTEN_TEXT = 1024 * 1024;

            /// No text nested deeper in brackets is read (the rules walk the levels recursively, on a
            /// session thread's stack); it passes as it came.
            constexpr size_t MAX_BRACKET_DEPTH = 1000;

            bool IsSpaceChar(char in_c)
            {
                return in_c == ' ' || in_c == '\t' || in_c == '\n' || in_c == '\r' || in_c == '\f' || in_c == '\v';
            }

            bool IsWordStart(char in_c)
            {
                const unsigned char c = static_cast<unsigned char>(in_c);
                // Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one word
                // without decoding it.
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
            }

            bool IsDigit(char in_c)
            {
                return in_c >= '0' && in_c <= '9';
            }

            bool IsWordChar(char in_c)
            {
                // A dollar sign continues a word but does not begin one: a$1 is one word, while $1
                // is a parameter.
                return IsWordStart(in_c) || IsDigit(in_c) || in_c == '$';
            }

            bool IsOperatorChar(char in_c)
            {
                // strchr also finds the NUL that ends its list, so a zero byte needs a test of its
                // own.
                return std::strchr("+-*/<>=~!@#%^&|`?", in_c) != nullptr && in_c != 0;
            }

            // Cuts the text into tokens that cover it without gaps. Each call of Next moves m_pos
            // forward by at least one byte and leaves it at or before m_length, which is what ends
            // the loop in Run. The text is borrowed and must outlive the lexer.
            class Lexer
            {
            public:
                Lexer(const char* in_text, size_t in_length) : m_text(in_text), m_length(in_length) {}

                std::vector<SqlToken> Run()
                {
                    std::vector<SqlToken> tokens;
                    while (m_pos < m_length)
                    {
                        const size_t start = m_pos;
                        const SqlTokenKind kind = Next();
                        tokens.push_back({kind, start, m_pos});
                    }
                    return tokens;
                }

            private:
                // Gives NUL past the end, so a look ahead by one or two characters needs no bounds
                // check.
                char At(size_t in_pos) const { return in_pos < m_length ? m_text[in_pos] : '\0'; }

                // The order of the tests matters. Comments come before operators, because their
                // first characters are operator characters too, and a dollar sign is settled
                // before words, which may contain one.
                SqlTokenKind Next()
                {
                    const char c = m_text[m_pos];
                    if (IsSpaceChar(c))
                    {
                        while (m_pos < m_length && IsSpaceChar(m_text[m_pos]))
                            ++m_pos;
                        return SqlTokenKind::SPACE;
                    }
                    if (c == '-' && At(m_pos + 1) == '-')
                    {
                        // Stops before the line break, which becomes part of the next space token.
                        while (m_pos < m_length && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
                            ++m_pos;
                        return SqlTokenKind::COMMENT;
                    }
                    if (c == '/' && At(m_pos + 1) == '*')
                        return BlockComment();
                    if (c == '\'')
                        return Quoted('\'', false, SqlTokenKind::STRING);
                    if (c == '"')
                        return Quoted('"', false, SqlTokenKind::QUOTED_NAME);
                    if (c == '$')
                        return Dollar();
                    if (IsWordStart(c))
                        return Word();
                    if (IsDigit(c) || (c == '.' && IsDigit(At(m_pos + 1))))
                        return Number();
                    if (c == ':' && (At(m_pos + 1) == ':' || At(m_pos + 1) == '='))
                    {
                        // Kept as one token, because the rules ask for "::" and ":=" as a whole. A
                        // single colon falls through to the one-byte case at the end.
                        m_pos += 2;
                        return SqlTokenKind::PUNCT;
                    }
                    if (IsOperatorChar(c))
                    {
                        // A run of operator characters, ending before a comment begins.
                        const size_t start = m_pos;
                        while (m_pos < m_length && IsOperatorChar(m_text[m_pos]) &&
                               !(m_text[m_pos] == '-' && At(m_pos + 1) == '-') &&
                               !(m_text[m_pos] == '/' && At(m_pos + 1) == '*'))
                            ++m_pos;
                        // Made of SQL's own operator characters only, it ends before a trailing sign,
                        // as PostgreSQL reads it: "=>-1" is "=>" and "-1".
                        const auto sign = [&](size_t in_end)
                        { return m_text[in_end - 1] == '+' || m_text[in_end - 1] == '-'; };
                        // Only a run without any of these characters gives up its trailing signs:
                        // "*-" is cut to "*", while "@-" stays one operator. At least one
                        // character remains in either case.
                        if (std::find_if(m_text + start, m_text + m_pos,
                                         [](char in_c)
                                         { return std::strchr("~!@#^&|`?%", in_c) != nullptr; }) == m_text + m_pos)
                        {
                            while (m_pos - start > 1 && sign(m_pos))
                                --m_pos;
                        }
                        return SqlTokenKind::OPERATOR;
                    }
                    // Brackets, commas, semicolons, single dots and whatever else is left are
                    // tokens of one byte, so Statement meets each bracket by itself.
                    ++m_pos;
                    return SqlTokenKind::PUNCT;
                }

                SqlTokenKind BlockComment()
                {
                    int depth = 0;
                    while (m_pos < m_length)
                    {
                        if (m_text[m_pos] == '/' && At(m_pos + 1) == '*')
                        {
                            ++depth;
                            m_pos += 2;
                        }
                        else if (m_text[m_pos] == '*' && At(m_pos + 1) == '/')
                        {
                            m_pos += 2;
                            if (--depth == 0)
                                return SqlTokenKind::COMMENT;
                        }
                        else
                            ++m_pos;
                    }
                    return SqlTokenKind::UNTERMINATED;
                }

                /// From the opening quote at m_pos: the quote doubled stands for itself; with
                /// in_backslash a backslash escapes the next character.
                SqlTokenKind Quoted(char in_quote, bool in_backslash, SqlTokenKind in_kind)
                {
                    ++m_pos;
                    while (m_pos < m_length)
                    {
                        const char c = m_text[m_pos];
                        if (in_backslash && c == '\\')
                        {
                            // Passes over the escaped character, even a quote. When the backslash
                            // is the last byte this goes one past the end, which the assignment
                            // after the loop puts right.
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        if (c == in_quote)
                        {
                            // In 'it''s' the second quote is followed by another, so both are
                            // passed over and the string goes on to the last one.
                            if (At(m_pos) == in_quote)
                            {
                                ++m_pos;
                                continue;
                            }
                            return in_kind;
                        }
                    }
                    m_pos = m_length;
                    return SqlTokenKind::UNTERMINATED;
                }

                // Tells three uses of the dollar sign apart: $1 is a parameter, $$ or $tag$ opens
                // a string that runs to the same mark, and a sign that fits neither is a token of
                // one byte.
                SqlTokenKind Dollar()
                {
                    if (IsDigit(At(m_pos + 1)))
                    {
                        ++m_pos;
                        while (m_pos < m_length && IsDigit(m_text[m_pos]))
                            ++m_pos;
                        return SqlTokenKind::PARAMETER;
                    }
                    size_t end = m_pos + 1;
                    if (IsWordStart(At(end)))
                    {
                        // The tag takes letters and digits but no dollar sign, since that one
                        // closes the mark.
                        while (end < m_length && (IsWordStart(m_text[end]) || IsDigit(m_text[end])))
                            ++end;
                    }
                    if (At(end) != '$')
                    {
                        ++m_pos;
                        return SqlTokenKind::PUNCT;
                    }
                    const std::string delimiter(m_text + m_pos, end + 1 - m_pos);
                    // The body is searched for nothing but the mark. Quotes, brackets and comment
                    // signs within "$f$ it's ( $f$" therefore have no effect on the rest of the
                    // text.
                    const char* const found = Find(m_text + end + 1, m_text + m_length, delimiter);
                    if (found == nullptr)
                    {
                        m_pos = m_length;
                        return SqlTokenKind::UNTERMINATED;
                    }
                    m_pos = size_t(found - m_text) + delimiter.size();
                    return SqlTokenKind::STRING;
                }

                static const char* Find(const char* in_begin, const char* in_end, const std::string& in_what)
                {
                    // The delimiter holds at least two dollar signs, so a result equal to in_end
                    // can only mean that nothing was found.
                    const char* const found = std::search(in_begin, in_end, in_what.begin(), in_what.end());
                    return found == in_end ? nullptr : found;
                }

                SqlTokenKind Word()
                {
                    const size_t start = m_pos;
                    while (m_pos < m_length && IsWordChar(m_text[m_pos]))
                        ++m_pos;
                    const size_t length = m_pos - start;
                    // Setting this bit folds an ASCII capital to its small letter, so E'...' and
                    // e'...' are treated alike.
                    const char first = char(m_text[start] | 0x20);
                    // The quote must follow the letter directly. In "e 'x'" the letter is a word
                    // and the string a token of its own, read without backslash escapes.
                    if (length == 1 && At(m_pos) == '\'')
                    {
                        if (first == 'e')
                            return Quoted('\'', true, SqlTokenKind::STRING);
                        if (first == 'b' || first == 'x' || first == 'n')
                            return Quoted('\'', false, SqlTokenKind::STRING);
                    }
                    if (length == 1 && first == 'u' && At(m_pos) == '&' &&
                        (At(m_pos + 1) == '\'' || At(m_pos + 1) == '"'))
                    {
                        // Steps over the "&" so that Quoted starts at the quote. The token still
                        // begins at the letter, by which Name tells this form from a plain quoted
                        // name.
                        ++m_pos;
                        return At(m_pos) == '\'' ? Quoted('\'', false, SqlTokenKind::STRING)
                                                 : Quoted('"', false, SqlTokenKind::QUOTED_NAME);
                    }
                    return SqlTokenKind::WORD;
                }

                SqlTokenKind Number()
                {
                    while (m_pos < m_length && (IsDigit(m_text[m_pos]) || m_text[m_pos] == '.'))
                    {
                        // "1..2" is not one number; stop before a second dot.
                        if (m_text[m_pos] == '.' && At(m_pos + 1) == '.')
                            break;
                        ++m_pos;
                    }
                    // An exponent is taken only when digits follow: "1e5" and "1.5e-3" are single
                    // numbers, but "1em" is the number 1 and the word em.
                    if ((At(m_pos) == 'e' || At(m_pos) == 'E') &&
                        (IsDigit(At(m_pos + 1)) ||
                         ((At(m_pos + 1) == '+' || At(m_pos + 1) == '-') && IsDigit(At(m_pos + 2)))))
                    {
                        // Passes the "e" and the character after it, be it a sign or the first
                        // digit; the loop takes the remaining digits.
                        m_pos += 2;
                        while (m_pos < m_length && IsDigit(m_text[m_pos]))
                            ++m_pos;
                    }
                    return SqlTokenKind::NUMBER;
                }

                const char* m_text;
                size_t m_length;
                size_t m_pos = 0;
            };
        }

        std::vector<SqlToken> TokenizeSql(const char* in_text, size_t in_length)
        {
            return Lexer(in_text, in_length).Run();
        }

        const std::map<std::string, std::set<std::string>>& WarehouseSqlKnownRelations()
        {
            // Built at the first call and kept for the rest of the program, so callers may hold
            // the reference. Names are in lower case, as Name gives them for unquoted words. A
            // relation counts as known only through its entry here, and pg_class has none, so
            // SelectAliases leaves a SELECT that reads pg_class as it came.
            static const std::map<std::string, std::set<std::string>> relations = {
                {"pg_namespace", {"oid", "nspname", "nspowner", "nspacl"}},
                {"pg_proc_info",
                 {"prooid",     "proname",     "pronamespace",   "proowner",    "prolang",     "prokind",
                  "prosecdef",  "proisstrict", "proretset",      "provolatile", "pronargs",    "pronargdefaults",
                  "prorettype", "proargtypes", "proallargtypes", "proargmodes", "proargnames", "proargdefaults",
                  "prosrc",     "probin",      "proacl"}},
            };
            return relations;
        }

        namespace
        {
            /// One element of a bracket level: a token, or a whole bracketed group.
            struct Elem
            {
                size_t sig;   // index into the significant tokens (the group's opening bracket)
                size_t group; // NONE for a token
            };

            // Groups lie in one flat vector and refer to each other by index, because growth would
            // break pointers. "f(a, b)" gives group 0 with the elements "f" and a group, and group
            // 1 with "a", the comma and "b". A rule that walks one group's elements thus never
            // meets a keyword or comma from deeper brackets.
            struct Group
            {
                size_t open;  // significant index of the opening bracket (NONE: the whole text)
                size_t close; // of the closing bracket
                std::vector<Elem> elems;
                size_t parent;     // the group it stands in (NONE: the whole text)
                size_t parentElem; // its element there
            };

            /// The text's significant tokens (no space, no comments) and its bracket levels.
            class Statement
            {
            public:
                // Keeps a reference to the text, and the tokens are offsets into it. The text must
                // outlive the statement and stay unchanged while the statement is in use.
                explicit Statement(const std::string& in_text) : m_text(in_text) {}

                // To be called once, before the other methods. False means an unfinished token,
                // brackets that do not pair or too much depth; the groups are then incomplete and
                // must not be used.
                bool Parse()
                {
                    for (const SqlToken& t : TokenizeSql(m_text.data(), m_text.size()))
                    {
                        if (t.kind == SqlTokenKind::UNTERMINATED)
                            return false;
                        if (t.kind != SqlTokenKind::SPACE && t.kind != SqlTokenKind::COMMENT)
                            m_sig.push_back(t);
                    }
                    // Group 0 is the whole text. Its close lies one past the last token and its
                    // open is NONE, so neither may be looked up as a token.
                    m_groups.push_back({NONE, m_sig.size(), {}, NONE, NONE});
                    // The stack of groups still open, with group 0 at the bottom, where it stays
                    // to the end.
                    std::vector<size_t> open{0};
                    for (size_t i = 0; i < m_sig.size(); ++i)
                    {
                        if (IsPunct(i, "(") || IsPunct(i, "["))
                        {
                            // The stack also counts group 0: the 1000th bracket inside another is
                            // still read, and the 1001st is refused.
                            if (open.size() > MAX_BRACKET_DEPTH)
                                return false;
                            const size_t parent = open.back();
                            const size_t parentElem = m_groups[parent].elems.size();
                            // The index stored is the one the new group gets two steps further
                            // down. That push can move the vector, so no reference to the parent
                            // is held across it.
                            m_groups[parent].elems.push_back({i, m_groups.size()});
                            open.push_back(m_groups.size());
                            m_groups.push_back({i, NONE, {}, parent, parentElem});
                        }
                        else if (IsPunct(i, ")") || IsPunct(i, "]"))
                        {
                            // With only group 0 on the stack, this closing bracket has no partner.
                            if (open.size() < 2)
                                return false;
                            Group& g = m_groups[open.back()];
                            // A round bracket closed by a square one, or the other way round,
                            // makes the text unreadable.
                            if (Text(g.open) != (IsPunct(i, ")") ? "(" : "["))
                                return false;
                            g.close = i;
                            open.pop_back();
                        }
                        else
                            m_groups[open.back()].elems.push_back({i, NONE});
                    }
                    return open.size() == 1;
                }

                const std::string& Source() const { return m_text; }
                size_t GroupCount() const { return m_groups.size(); }
                const Group& GroupAt(size_t in_index) const { return m_groups[in_index]; }
                const SqlToken& Sig(size_t in_index) const { return m_sig[in_index]; }

                std::string Text(size_t in_sig) const
                {
                    return m_text.substr(m_sig[in_sig].begin, m_sig[in_sig].end - m_sig[in_sig].begin);
                }

                bool IsPunct(size_t in_sig, const char* in_what) const
                {
                    // Compares the whole token, so "=" does not match the start of "=>", and a
                    // bracket inside a string is no bracket, as the kind is tested too.
                    const SqlToken& t = m_sig[in_sig];
                    return (t.kind == SqlTokenKind::PUNCT || t.kind == SqlTokenKind::OPERATOR) &&
                           t.end - t.begin == std::strlen(in_what) &&
                           m_text.compare(t.begin, t.end - t.begin, in_what) == 0;
                }

                bool IsWord(size_t in_sig, const char* in_word) const
                {
                    // Only an unquoted word can be a keyword: "select" in double quotes is a name
                    // and does not match.
                    const SqlToken& t = m_sig[in_sig];
                    return t.kind == SqlTokenKind::WORD && t.end - t.begin == std::strlen(in_word) &&
                           strncasecmp(m_text.data() + t.begin, in_word, t.end - t.begin) == 0;
                }

                /// Element tests: a group is never a word or a punctuation mark.
                bool ElemWord(const Elem& in_e, const char* in_word) const
                {
                    return in_e.group == NONE && IsWord(in_e.sig, in_word);
                }
                bool ElemPunct(const Elem& in_e, const char* in_what) const
                {
                    return in_e.group == NONE && IsPunct(in_e.sig, in_what);
                }
                bool ElemIsParenGroup(const Elem& in_e) const
                {
                    return in_e.group != NONE && IsPunct(m_groups[in_e.group].open, "(");
                }

                /// The name a word or quoted name stands for: a word folded to lower case, a
                /// quoted name as written. Empty for anything else.
                std::string Name(size_t in_sig) const
                {
                    const SqlToken& t = m_sig[in_sig];
                    if (t.kind == SqlTokenKind::WORD)
                    {
                        std::string name = Text(in_sig);
                        for (char& c : name)
                            if (c >= 'A' && c <= 'Z')
                                c = char(c - 'A' + 'a');
                        return name;
                    }
                    // The test of the first byte leaves out U&"...", whose escapes are not decoded
                    // here. Such a name gives an empty text, which the rules take as no plain
                    // name.
                    if (t.kind == SqlTokenKind::QUOTED_NAME && m_text[t.begin] == '"')
                    {
                        std::string name;
                        for (size_t i = t.begin + 1; i + 1 < t.end; ++i)
                        {
                            // A doubled quote is added once and its second half skipped: "a""b" in
                            // quotes gives a"b.
                            name += m_text[i];
                            if (m_text[i] == '"')
                                ++i;
                        }
                        return name;
                    }
                    return std::string();
                }

                size_t ElemBegin(const Elem& in_e) const { return m_sig[in_e.sig].begin; }
                size_t ElemEnd(const Elem& in_e) const
                {
                    // A group ends with its closing bracket, which is not among its own elements.
                    return in_e.group == NONE ? m_sig[in_e.sig].end : m_sig[m_groups[in_e.group].close].end;
                }
                /// The last significant token of an element.
                size_t ElemLastSig(const Elem& in_e) const
                {
                    return in_e.group == NONE ? in_e.sig : m_groups[in_e.group].close;
                }

                /// Bytes of the elements [in_first, in_last) of a group.
                std::string Slice(const Group& in_g, size_t in_first, size_t in_last) const
                {
                    // An empty range has no first element to take an offset from. Otherwise the
                    // bytes are copied as written, with the spacing and comments between the
                    // elements.
                    if (in_first >= in_last)
                        return std::string();
                    const size_t begin = ElemBegin(in_g.elems[in_first]);
                    return m_text.substr(begin, ElemEnd(in_g.elems[in_last - 1]) - begin);
                }

                /// The significant tokens of elements [in_first, in_last), for comparing two
                /// pieces whatever their spacing, comments and the letter case of their words.
                std::string Normal(const Group& in_g, size_t in_first, size_t in_last) const
                {
                    std::string normal;
                    if (in_first >= in_last)
                        return normal;
                    // Walks tokens and not elements, so the contents of nested brackets are
                    // compared as well.
                    for (size_t s = in_g.elems[in_first].sig; s <= ElemLastSig(in_g.elems[in_last - 1]); ++s)
                    {
                        normal += m_sig[s].kind == SqlTokenKind::WORD ? Name(s) : Text(s);
                        // The separator keeps neighbours apart, so that "a b" and "ab" do not come
                        // out equal.
                        normal += '\x01';
                    }
                    return normal;
                }

                /// A bracketed query: a group that begins with a query keyword, or with a bracketed
                /// query that a set operation or ORDER BY, LIMIT... follows.
                bool IsSubquery(const Elem& in_e) const
                {
                    if (!ElemIsParenGroup(in_e))
                        return false;
                    const std::vector<Elem>& e = m_groups[in_e.group].elems;
                    if (e.empty())
                        return false;
                    if (ElemWord(e[0], "select") || ElemWord(e[0], "with") || ElemWord(e[0], "values"))
                        return true;
                    // Looks into a leading bracket. "((select 1) union select 2)" is a query, but
                    // "((select 1) + 1)" is an expression that starts with one, and the words
                    // below tell the two apart.
                    if (!IsSubquery(e[0]))
                        return false;
                    if (e.size() == 1)
                        return true;
                    for (const char* word : {"union", "intersect", "except", "order", "limit", "offset", "fetch"})
                        if (ElemWord(e[1], word))
                            return true;
                    return false;
                }

                /// The whole text, or a bracketed query: a level whose SELECTs have their own names.
                bool IsQueryGroup(size_t in_group) const
                {
                    // The parent's element has to be asked, because IsSubquery judges the bracket
                    // as it stands there. Group 0 has no parent and counts as a query.
                    const Group& g = m_groups[in_group];
                    return g.parent == NONE || IsSubquery(m_groups[g.parent].elems[g.parentElem]);
                }

            private:
                const std::string& m_text;
                std::vector<SqlToken> m_sig;
                std::vector<Group> m_groups;
            };

            // Replaces the bytes [begin, end) of the statement's text. With begin equal to end it
            // only inserts.
            struct Edit
            {
                size_t begin;
                size_t end;
                std::string text;
            };

            std::string Apply(const std::string& in_text, std::vector<Edit> in_edits)
            {
                // The rules go group by group, not from left to right, so edits arrive out of text
                // order.
                std::sort(in_edits.begin(), in_edits.end(),
                          [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
                std::string out;
                size_t at = 0;
                for (const Edit& e : in_edits)
                {
                    // An edit that begins inside the one before it is dropped: after [5, 20), an
                    // edit at [8, 10) refers to bytes that are already replaced. An insertion
                    // exactly at the end of the previous edit still goes in.
                    if (e.begin < at)
                        continue;
                    out.append(in_text, at, e.begin - at);
                    out += e.text;
                    at = e.end;
                }
                // The rest after the last edit; with no edits this is the whole text.
                out.append(in_text, at, std::string::npos);
                return out;
            }

            bool IsAnyWord(const Statement& in_s, const Elem& in_e, std::initializer_list<const char*> in_words)
            {
                for (const char* w : in_words)
                    if (in_s.ElemWord(in_e, w))
                        return true;
                return false;
            }

            /// A word of a list of words, each between spaces.
            bool IsListedWord(const Statement& in_s, const Elem& in_e, const char* in_words)
            {
                if (in_e.group != NONE || in_s.Sig(in_e.sig).kind != SqlTokenKind::WORD)
                    return false;
                // The word is sought with a space on either side, so "or" is not found inside
                // "order". The lists must therefore begin and end with a space and be in lower
                // case, to which Name folds the word.
                return std::strstr(in_words, (" " + in_s.Name(in_e.sig) + " ").c_str()) != nullptr;
            }

            // Words that end a WHERE clause when met at its own bracket level. Inside brackets
            // they are not seen, as a group is a single element there.
            const std::initializer_list<const char*> AFTER_WHERE = {"group", "having",    "window", "order",
                                                                    "limit", "offset",    "fetch",  "for",
                                                                    "union", "intersect", "except", "returning"};
            // The same words with WHERE added. They end a FROM list and also the select list of a
            // SELECT that has no FROM.
            const std::initializer_list<const char*> AFTER_FROM = {"where",     "group",  "having",   "window", "order",
                                                                   "limit",     "offset", "fetch",    "for",    "union",
                                                                   "intersect", "except", "returning"};
            // These words part the SELECTs of one level, each of which has its own names.
            const std::initializer_list<const char*> SET_OPERATIONS = {"union", "intersect", "except"};

            /// PostgreSQL's reserved keywords, and those that name only types and functions: never a
            /// column, nor an alias of a FROM item.
            const char* const RESERVED =
                " all analyse analyze and any array as asc asymmetric both case cast check collate column "
                "constraint create current_catalog current_date current_role current_time current_timestamp "
                "current_user default deferrable desc distinct do else end except false fetch for foreign from "
                "grant group having in initially intersect into lateral leading limit localtime localtimestamp "
                "not null offset on only or order placing primary references returning select session_user some "
                "symmetric table then to trailing true union unique user using variadic when where window with "
                "authorization binary collation concurrently cross current_schema freeze full ilike inner is "
                "isnull join left like natural notnull outer overlaps right similar tablesample verbose ";

            /// PostgreSQL's column-name keywords: types and built-in forms (CHARACTER VARYING, TIME
            /// ZONE, EXTRACT, ...) where the rules cannot tell them from a column, so they leave them.
            const char* const COLUMN_NAME_KEYWORDS =
                " between bigint bit boolean char character coalesce dec decimal exists extract float greatest "
                "grouping inout int integer interval least national nchar none normalize nullif numeric out "
                "overlay position precision real row setof smallint substring time timestamp treat trim values "
                "varchar xmlattributes xmlconcat xmlelement xmlexists xmlforest xmlnamespaces xmlparse xmlpi "
                "xmlroot xmlserialize xmltable ";

            /// Keywords an operand follows.
            const char* const BEFORE_OPERAND =
                " select distinct all where having on by and or not like ilike between symmetric asymmetric "
                "escape case when then else in from for placing both leading trailing overlaps variadic "
                "returning ";

            /// Statement words that give a level outside its SELECTs a table of its own to read
            /// (UPDATE's target, DELETE's, ...).
            const std::initializer_list<const char*> TARGET_STATEMENT = {"insert", "update", "delete", "merge",
                                                                         "returning"};

            // ---- the SELECTs of a level ----

            /// One SELECT of a level: its own elements [begin, end) and the element ranges of its
            /// select list, FROM list and WHERE (NONE when absent).
            struct Core
            {
                // The positions count elements of the group, not tokens or bytes. The range
                // [begin, end) starts at the word SELECT and runs on through GROUP BY, ORDER BY
                // and the like, which lie in none of the three clause ranges.
                size_t begin = NONE, end = NONE;
                size_t listBegin = NONE, listEnd = NONE;
                size_t fromBegin = NONE, fromEnd = NONE;
                size_t whereBegin = NONE, whereEnd = NONE;
            };

            // OTHER stands for the rest of a SELECT, such as DISTINCT ON, GROUP BY and ORDER BY,
            // and for a place outside the SELECTs of a level.
            enum class Clause
            {
                LIST,
                FROM,
                WHERE,
                OTHER
            };

            Clause ClauseOf(const Core& in_core, size_t in_elem)
            {
                const auto within = [in_elem](size_t in_begin, size_t in_end)
                { return in_begin != NONE && in_elem >= in_begin && in_elem < in_end; };
                if (within(in_core.listBegin, in_core.listEnd))
                    return Clause::LIST;
                if (within(in_core.fromBegin, in_core.fromEnd))
                    return Clause::FROM;
                if (within(in_core.whereBegin, in_core.whereEnd))
                    return Clause::WHERE;
                return Clause::OTHER;
            }

            // Finds the SELECTs of one level from left to right. "select a from t union select b
            // from u" has nine elements and gives two cores: one over [0, 4) with the list [1, 2)
            // and FROM [3, 4), and one over [5, 9) with [6, 7) and [8, 9). Subqueries are single
            // elements here and get cores through their own groups.
            std::vector<Core> Cores(const Statement& in_s, const Group& in_g)
            {
                std::vector<Core> cores;
                const std::vector<Elem>& e = in_g.elems;
                size_t i = 0;
                while (i < e.size())
                {
                    if (!in_s.ElemWord(e[i], "select"))
                    {
                        ++i;
                        continue;
                    }
                    Core core;
                    core.begin = i;
                    ++i;
                    // ALL, DISTINCT and DISTINCT ON (...) are passed over, so that they are not
                    // read as part of the first select item.
                    if (i < e.size() && in_s.ElemWord(e[i], "all"))
                        ++i;
                    else if (i < e.size() && in_s.ElemWord(e[i], "distinct"))
                    {
                        ++i;
                        if (i + 1 < e.size() && in_s.ElemWord(e[i], "on") && in_s.ElemIsParenGroup(e[i + 1]))
                            i += 2;
                    }
                    // The statement's end, or INSERT's ON CONFLICT, ends the SELECT.
                    auto last = [&](size_t in_at)
                    {
                        return in_s.ElemPunct(e[in_at], ";") ||
                               (in_s.ElemWord(e[in_at], "on") && in_at + 1 < e.size() &&
                                in_s.ElemWord(e[in_at + 1], "conflict"));
                    };
                    auto ends = [&](size_t in_at, std::initializer_list<const char*> in_words)
                    { return last(in_at) || IsAnyWord(in_s, e[in_at], in_words); };
                    // The FROM of "IS DISTINCT FROM" is no clause.
                    auto from = [&](size_t in_at)
                    { return in_s.ElemWord(e[in_at], "from") && !in_s.ElemWord(e[in_at - 1], "distinct"); };
                    // The checks for FROM look one element back, which is always there because the
                    // SELECT word comes first.
                    core.listBegin = i;
                    while (i < e.size() && !from(i) && !ends(i, AFTER_FROM) && !ends(i, {"into"}))
                        ++i;
                    // The list also ends at INTO. No FROM range is then recorded for that SELECT,
                    // even if a FROM comes later, so it has no items for the rules to read.
                    core.listEnd = i;
                    if (i < e.size() && in_s.ElemWord(e[i], "from"))
                    {
                        core.fromBegin = ++i;
                        while (i < e.size() && !ends(i, AFTER_FROM))
                            ++i;
                        core.fromEnd = i;
                    }
                    if (i < e.size() && in_s.ElemWord(e[i], "where"))
                    {
                        core.whereBegin = ++i;
                        while (i < e.size() && !ends(i, AFTER_WHERE))
                            ++i;
                        core.whereEnd = i;
                    }
                    // Takes in the clauses after WHERE up to a set operation, another SELECT or
                    // the statement's end. An ORDER BY behind the last SELECT of a union thus
                    // counts as part of that SELECT.
                    while (i < e.size() && !last(i) && !in_s.ElemWord(e[i], "select") &&
                           !IsAnyWord(in_s, e[i], SET_OPERATIONS))
                        ++i;
                    core.end = i;
                    cores.push_back(core);
                }
                return cores;
            }

            /// The elements [first, last) of a group split at its commas.
            std::vector<std::pair<size_t, size_t>> SplitCommas(const Statement& in_s, const Group& in_g,
                                                               size_t in_first, size_t in_last)
            {
                // The parts are half-open element ranges without the commas. "a, f(b, c)" gives
                // [0, 1) and [2, 4): the comma in the brackets belongs to another group and does
                // not split. An empty range gives no parts.
                std::vector<std::pair<size_t, size_t>> parts;
                size_t start = in_first;
                for (size_t i = in_first; i < in_last; ++i)
                {
                    if (in_s.ElemPunct(in_g.elems[i], ","))
                    {
                        parts.push_back({start, i});
                        start = i + 1;
                    }
                }
                if (in_first < in_last)
                    parts.push_back({start, in_last});
                return parts;
            }

            // ---- where a name is a column ----

            /// Whether an operand can begin at element i of group g: after an operator, a comma, an
            /// opening bracket or a keyword an operand follows; not after another operand (whose label it
            /// is), a type's or a form's keyword, a qualifier or a cast, nor as EXTRACT's field.
            bool OperandStartsAt(const Statement& in_s, size_t in_group, size_t in_elem)
            {
                const Group& g = in_s.GroupAt(in_group);
                // The first element of a bracket can be an operand whatever stands before the
                // bracket, except after EXTRACT: in "extract(year from d)" the word year is the
                // field.
                if (in_elem == 0)
                {
                    if (g.parent == NONE || g.parentElem == 0)
                        return true;
                    return !in_s.ElemWord(in_s.GroupAt(g.parent).elems[g.parentElem - 1], "extract");
                }
                const Elem& prev = g.elems[in_elem - 1];
                // After a closing bracket a name can only be a label or an alias, as in "(a + b)
                // total".
                if (prev.group != NONE)
                    return false;
                const SqlTokenKind kind = in_s.Sig(prev.sig).kind;
                // Punctuation and operators want an operand next, apart from the dot, which makes
                // the name part of a longer one, and "::", which makes it a type.
                if (kind == SqlTokenKind::PUNCT || kind == SqlTokenKind::OPERATOR)
                    return !in_s.ElemPunct(prev, ".") && !in_s.ElemPunct(prev, "::");
                // After a word, only the listed keywords let an operand begin. In "a b" the second
                // name is a label, whereas in "not b" it is read.
                return IsListedWord(in_s, prev, BEFORE_OPERAND);
            }

            /// Whether the name at element i of group g is read as a column: an unqualified name where an
            /// operand begins, and no keyword, function, qualifier, named argument or literal's type.
            bool StandsAsColumn(const Statement& in_s, size_t in_group, size_t in_elem)
            {
                const std::vector<Elem>& e = in_s.GroupAt(in_group).elems;
                // An empty name covers numbers, strings and operators. The keyword lists match
                // unquoted words only, so a column written in quotes as "order" still passes.
                if (e[in_elem].group != NONE || in_s.Name(e[in_elem].sig).empty() ||
                    IsListedWord(in_s, e[in_elem], RESERVED) || IsListedWord(in_s, e[in_elem], COLUMN_NAME_KEYWORDS))
                    return false;
                if (in_elem + 1 < e.size())
                {
                    // Only a round bracket makes the name a function: "a[1]" still reads the
                    // column a. A string right behind the name makes it the type of a literal, as
                    // date does before a quoted text.
                    const Elem& next = e[in_elem + 1];
                    if (in_s.ElemPunct(next, ".") || in_s.ElemIsParenGroup(next) || in_s.ElemPunct(next, "=>") ||
                        in_s.ElemPunct(next, ":=") ||
                        (next.group == NONE && in_s.Sig(next.sig).kind == SqlTokenKind::STRING))
                        return false;
                }
                return OperandStartsAt(in_s, in_group, in_elem);
            }

            // ---- the items of a FROM list ----

            typedef std::set<std::string> Columns;

            // What one entry of a FROM list offers to names. When known is false, columns may lack
            // some of them, so a name that is not in it proves nothing; the rules must then leave
            // unqualified names alone.
            struct FromItem
            {
                std::string name;       // what the item is called by (its alias, else its relation's or
                                        // function's name); empty: nothing
                bool known = false;     // its columns are known
                Columns columns;        // all of them, when known; renamed ones otherwise
                bool pgClass = false;   // pg_catalog.pg_class under its own column names
                size_t group = NONE;    // where a subquery item stands: its group
                size_t subquery = NONE; // and its element there
            };

            /// The alias after a FROM item at element `at`: [AS] name [(columns)].
            struct Alias
            {
                std::string name;   // empty: none
                size_t list = NONE; // the column list's group
            };

            Alias ReadAlias(const Statement& in_s, const std::vector<Elem>& in_e, size_t in_at, size_t in_last)
            {
                Alias alias;
                if (in_at < in_last && in_s.ElemWord(in_e[in_at], "as"))
                    ++in_at;
                // Without AS, the next word may already belong to the join or the next clause.
                // LEFT, JOIN, ON and WHERE are in the reserved list, so in "t left join u" the
                // word left is not taken as t's alias.
                if (in_at >= in_last || in_e[in_at].group != NONE || IsListedWord(in_s, in_e[in_at], RESERVED))
                    return alias;
                alias.name = in_s.Name(in_e[in_at].sig);
                // A bracket after the name holds new column names: "t as x (a, b)" gives the name
                // x and the group of (a, b).
                if (!alias.name.empty() && in_at + 1 < in_last && in_s.ElemIsParenGroup(in_e[in_at + 1]))
                    alias.list = in_e[in_at + 1].group;
                return alias;
            }

            /// The names of a column list (or column definition list); false when one is not plain.
            bool ListColumns(const Statement& in_s, size_t in_list, Columns& io_columns)
            {
                const Group& list = in_s.GroupAt(in_list);
                bool plain = true;
                for (const auto& part : SplitCommas(in_s, list, 0, list.elems.size()))
                {
                    // Only the first element of each part is the name. In a definition list such
                    // as (a int, b text) the type behind it is ignored.
                    const std::string name =
                        list.elems[part.first].group == NONE ? in_s.Name(list.elems[part.first].sig) : std::string();
                    if (name.empty())
                        plain = false;
                    else
                        io_columns.insert(name);
                }
                return plain;
            }

            /// The alias of a select item [first, last) written "... AS name"; empty without one.
            std::string ItemAlias(const Statement& in_s, const Group& in_g, size_t in_first, size_t in_last)
            {
                // Needs an expression, AS and a name, so at least three elements: "a + b as c" has
                // five and gives c. A label without AS is not recognised, nor is the AS of CAST,
                // which stands inside brackets.
                if (in_last < in_first + 3 || !in_s.ElemWord(in_g.elems[in_last - 2], "as") ||
                    in_g.elems[in_last - 1].group != NONE)
                    return std::string();
                return in_s.Name(in_g.elems[in_last - 1].sig);
            }

            /// The SELECTs of every bracketed query, the FROM items of each read once.
            class Scopes
            {
            public:
                explicit Scopes(const Statement& in_s) :
                    m_s(in_s), m_cores(in_s.GroupCount()), m_items(in_s.GroupCount())
                {
                    // The SELECTs of each level are found at once, FROM lists only on demand.
                    // Groups that are no query keep an empty entry, so the vectors can be indexed
                    // by any group.
                    for (size_t g = 0; g < in_s.GroupCount(); ++g)
                    {
                        if (in_s.IsQueryGroup(g))
                            m_cores[g] = Cores(in_s, in_s.GroupAt(g));
                        m_items[g].resize(m_cores[g].size());
                    }
                    // Every top-level word is tried, not just the first, because WITH may stand
                    // before the INSERT or UPDATE. FOR UPDATE sets the flag too, which only makes
                    // Visible more careful.
                    m_targetStatement = false;
                    for (const Elem& e : in_s.GroupAt(0).elems)
                        m_targetStatement = m_targetStatement || IsAnyWord(in_s, e, TARGET_STATEMENT);
                    // WITH name [(columns)] AS [NOT] [MATERIALIZED] (...): a name of the statement's own.
                    for (size_t g = 0; g < in_s.GroupCount(); ++g)
                    {
                        const std::vector<Elem>& e = in_s.GroupAt(g).elems;
                        // The name needs a word or comma before it and at least two elements
                        // behind it, which the bounds of the loop ensure.
                        for (size_t i = 1; i + 2 < e.size(); ++i)
                        {
                            // A column list may stand between the name and AS, which moves AS one
                            // element on.
                            const size_t as = in_s.ElemIsParenGroup(e[i + 1]) ? i + 2 : i + 1;
                            if ((in_s.ElemWord(e[i - 1], "with") || in_s.ElemWord(e[i - 1], "recursive") ||
                                 in_s.ElemPunct(e[i - 1], ",")) &&
                                e[i].group == NONE && as + 1 < e.size() && in_s.ElemWord(e[as], "as") &&
                                (in_s.ElemIsParenGroup(e[as + 1]) || in_s.ElemWord(e[as + 1], "not") ||
                                 in_s.ElemWord(e[as + 1], "materialized")))
                                m_withNames.insert(in_s.Name(e[i].sig));
                        }
                    }
                }

                const std::vector<Core>& CoresOf(size_t in_group) const { return m_cores[in_group]; }

                const std::vector<FromItem>& ItemsOf(size_t in_group, size_t in_core)
                {
                    // Read at the first request and kept. The vectors get their final size in the
                    // constructor, so the references handed out, and the pointers Visible
                    // collects, stay valid as long as the object lives.
                    Items& items = m_items[in_group][in_core];
                    if (!items.read)
                    {
                        const Core& core = m_cores[in_group][in_core];
                        // A SELECT without FROM gets an empty list, which still counts as a scope
                        // when names are looked up.
                        if (core.fromBegin != NONE)
                            ReadFromItems(in_group, core.fromBegin, core.fromEnd, items.list);
                        items.read = true;
                    }
                    return items.list;
                }

                /// The FROM items a name at element i of group g can be read from, the innermost
                /// SELECT's first, and the clause of that SELECT it stands in; false when a level around
                /// it may read a table whose columns are not known here (an UPDATE's target, ...).
                bool Visible(size_t in_group, size_t in_elem, std::vector<const std::vector<FromItem>*>& out_scopes,
                             Clause* out_clause = nullptr)
                {
                    size_t level = in_group;
                    size_t elem = in_elem;
                    // A name in plain brackets belongs to the query around them, so the climb
                    // starts at that query's level.
                    if (!LevelOf(level, elem))
                        return false;
                    bool ownFrom = true;
                    for (bool innermost = true;; innermost = false)
                    {
                        // NONE means a place outside the SELECTs of this level, such as the body
                        // of a WITH query seen from the statement around it. No items are added
                        // then.
                        const size_t core = CoreAt(level, elem);
                        if (innermost && out_clause != nullptr)
                            *out_clause = core == NONE ? Clause::OTHER : ClauseOf(m_cores[level][core], elem);
                        // Pointers are pushed from the inside out, and the lookups rely on that
                        // order to let an inner item hide an outer one of the same name.
                        if (core != NONE && ownFrom)
                            out_scopes.push_back(&ItemsOf(level, core));
                        const Group& g = m_s.GroupAt(level);
                        // The whole text is reached. If it also writes to a table, only a name
                        // inside the list, FROM or WHERE of a SELECT at this level is accepted;
                        // elsewhere it may mean a column of that table.
                        if (g.parent == NONE)
                            return !m_targetStatement ||
                                   (core != NONE && ClauseOf(m_cores[level][core], elem) != Clause::OTHER);
                        // A FROM item sees the levels around its SELECT, not the items beside it.
                        ownFrom = !IsFromItem(level);
                        // Goes on from the place of the subquery in the level around it. This
                        // comes after the test for a FROM item, which needs the inner level.
                        level = g.parent;
                        elem = g.parentElem;
                        if (!LevelOf(level, elem))
                            return false;
                    }
                }

            private:
                struct Items
                {
                    bool read = false;
                    std::vector<FromItem> list;
                };

                /// Moves from a group that is no query up to the level it belongs to; false through a
                /// bracketed INSERT, UPDATE, DELETE or MERGE.
                bool LevelOf(size_t& io_group, size_t& io_elem) const
                {
                    // The loop ends because group 0 is a query group. In "where (a = 1)" a name in
                    // the brackets is moved to the bracket's own place in the WHERE clause.
                    while (!m_s.IsQueryGroup(io_group))
                    {
                        const Group& g = m_s.GroupAt(io_group);
                        // In "with d as (delete from t returning relhasoids)" the name belongs to
                        // t, whose columns are not known here.
                        if (!g.elems.empty() && IsAnyWord(m_s, g.elems[0], TARGET_STATEMENT))
                            return false;
                        io_elem = g.parentElem;
                        io_group = g.parent;
                    }
                    return true;
                }

                size_t CoreAt(size_t in_level, size_t in_elem) const
                {
                    const std::vector<Core>& cores = m_cores[in_level];
                    // The cores of a level do not overlap, so the first one that contains the
                    // element is the only one.
                    for (size_t c = 0; c < cores.size(); ++c)
                        if (in_elem >= cores[c].begin && in_elem < cores[c].end)
                            return c;
                    return NONE;
                }

                /// A group at the start of an item of a FROM list (or of a bracketed join there), LATERAL
                /// apart.
                bool IsFromItem(size_t in_group) const
                {
                    // Must not be called for group 0, which has no parent. Visible returns before
                    // that can happen, and the recursion goes up only from a parent that is no
                    // query, which group 0 is not.
                    const Group& g = m_s.GroupAt(in_group);
                    const std::vector<Elem>& e = m_s.GroupAt(g.parent).elems;
                    size_t first = 0;
                    if (m_s.IsQueryGroup(g.parent))
                    {
                        // The parent is a query, so the group must stand in the FROM range of one
                        // of its SELECTs. A subquery in WHERE or the select list fails here and
                        // does see the FROM items around it.
                        const size_t core = CoreAt(g.parent, g.parentElem);
                        if (core == NONE || ClauseOf(m_cores[g.parent][core], g.parentElem) != Clause::FROM)
                            return false;
                        first = m_cores[g.parent][core].fromBegin;
                    }
                    else if (!IsFromItem(g.parent))
                        return false;
                    const size_t k = g.parentElem;
                    // A subquery in an ON condition follows neither a comma nor JOIN, so it is no
                    // item and sees the tables being joined. One behind LATERAL is told apart in
                    // the same way.
                    return k == first || m_s.ElemPunct(e[k - 1], ",") || m_s.ElemWord(e[k - 1], "join");
                }

                /// The column names of a subquery's first SELECT; false when one is not plain.
                bool OutputNames(size_t in_group, Columns& out_names) const
                {
                    const Group& g = m_s.GroupAt(in_group);
                    const std::vector<Core>& cores = m_cores[in_group];
                    // The first SELECT names the columns of a whole union. A query that begins
                    // with WITH, VALUES or another bracket is not followed, so its columns stay
                    // unknown.
                    if (cores.empty() || !m_s.ElemWord(g.elems[0], "select"))
                        return false;
                    // Takes "x as a", "a" and "t.a". An item such as "t.*", "a + 1" or "a b" has
                    // no name that can be told here, and one of these makes the whole column set
                    // unknown.
                    for (const auto& item : SplitCommas(m_s, g, cores[0].listBegin, cores[0].listEnd))
                    {
                        std::string name = ItemAlias(m_s, g, item.first, item.second);
                        const size_t n = item.second - item.first;
                        const std::vector<Elem>& e = g.elems;
                        if (name.empty() && n == 1 && e[item.first].group == NONE)
                            name = m_s.Name(e[item.first].sig);
                        else if (name.empty() && n == 3 && m_s.ElemPunct(e[item.first + 1], ".") &&
                                 e[item.first + 2].group == NONE)
                            name = m_s.Name(e[item.first + 2].sig);
                        if (name.empty())
                            return false;
                        out_names.insert(name);
                    }
                    return true;
                }

                /// The items of the FROM list [first, last) of a group.
                void ReadFromItems(size_t in_group, size_t in_first, size_t in_last, std::vector<FromItem>& io_items)
                {
                    const std::vector<Elem>& e = m_s.GroupAt(in_group).elems;
                    // Set after a comma or JOIN and cleared by the item's first element. What
                    // follows, such as an alias or an ON condition, is then passed over, since
                    // ReadAlias has already looked at what matters.
                    bool itemStart = true;
                    for (size_t i = in_first; i < in_last; ++i)
                    {
                        if (m_s.ElemPunct(e[i], ",") || m_s.ElemWord(e[i], "join"))
                        {
                            itemStart = true;
                            continue;
                        }
                        // LATERAL and ONLY leave itemStart set, so the element behind them is read
                        // as the item.
                        if (!itemStart || m_s.ElemWord(e[i], "lateral") || m_s.ElemWord(e[i], "only"))
                            continue;
                        itemStart = false;
                        FromItem item;
                        if (m_s.IsSubquery(e[i]))
                        {
                            const Alias alias = ReadAlias(m_s, e, i + 1, in_last);
                            item.name = alias.name;
                            // A column list after the alias gives the names; without one they come
                            // from the subquery's own select list.
                            item.known = alias.list != NONE ? ListColumns(m_s, alias.list, item.columns)
                                                            : OutputNames(e[i].group, item.columns);
                            // Recorded so that SubqueryAliases can find the place behind the
                            // closing bracket.
                            item.group = in_group;
                            item.subquery = i;
                        }
                        else if (m_s.ElemIsParenGroup(e[i]))
                        {
                            // A bracketed join: its items, or one item under the join's alias.
                            std::vector<FromItem> inner;
                            // The brackets hold a FROM list of their own, which is read in the
                            // same way, down through nested joins.
                            ReadFromItems(e[i].group, 0, m_s.GroupAt(e[i].group).elems.size(), inner);
                            const Alias alias = ReadAlias(m_s, e, i + 1, in_last);
                            if (alias.name.empty())
                            {
                                // Without an alias for the join, its items can be named from
                                // outside as if the brackets were not there.
                                io_items.insert(io_items.end(), inner.begin(), inner.end());
                                continue;
                            }
                            // Under an alias the join is a single item with the columns of all its
                            // parts, and it is known only if each of them is. A column list would
                            // rename them, so it makes the item unknown.
                            item.name = alias.name;
                            item.known = alias.list == NONE;
                            for (const FromItem& joined : inner)
                            {
                                item.known = item.known && joined.known;
                                item.columns.insert(joined.columns.begin(), joined.columns.end());
                            }
                        }
                        else if (e[i].group == NONE)
                            ReadRelation(e, i, in_last, item);
                        // An item that could not be understood goes in as well, with known false,
                        // and so keeps the rules from acting on unqualified names.
                        io_items.push_back(item);
                    }
                }

                /// A relation or a function at element i, with its alias.
                void ReadRelation(const std::vector<Elem>& in_e, size_t in_at, size_t in_last, FromItem& out_item) const
                {
                    size_t nameAt = in_at;
                    std::string schema;
                    // With a schema the relation's name is two elements further on: in
                    // "pg_catalog.pg_class c" it is at in_at + 2 and the alias behind that.
                    if (in_at + 2 < in_last && m_s.ElemPunct(in_e[in_at + 1], ".") && in_e[in_at + 2].group == NONE)
                    {
                        schema = m_s.Name(in_e[in_at].sig);
                        nameAt = in_at + 2;
                    }
                    const std::string name = m_s.Name(in_e[nameAt].sig);
                    size_t next = nameAt + 1;
                    if (next < in_last && m_s.ElemIsParenGroup(in_e[next]))
                    {
                        // A function: its columns known only through a column definition list.
                        ++next;
                        // WITH ORDINALITY stands between the call and its alias and has to be
                        // passed over to find the alias.
                        if (next + 1 < in_last && m_s.ElemWord(in_e[next], "with") &&
                            m_s.ElemWord(in_e[next + 1], "ordinality"))
                            next += 2;
                        const Alias alias = ReadAlias(m_s, in_e, next, in_last);
                        out_item.name = alias.name.empty() ? name : alias.name;
                        out_item.known = alias.list != NONE && ListColumns(m_s, alias.list, out_item.columns);
                        return;
                    }
                    const Alias alias = ReadAlias(m_s, in_e, next, in_last);
                    out_item.name = alias.name.empty() ? name : alias.name;
                    // Unqualified, a name the statement gives a WITH query is that query's.
                    const bool catalog = schema == "pg_catalog" || (schema.empty() && m_withNames.count(name) == 0);
                    const auto known = WarehouseSqlKnownRelations().find(name);
                    // The name alone is not enough: a table called pg_namespace in some other
                    // schema can have other columns, so its item stays unknown.
                    if (catalog && known != WarehouseSqlKnownRelations().end())
                    {
                        out_item.known = true;
                        out_item.columns = known->second;
                        // System columns can be read by name although "*" does not show them, so
                        // an alias called xmin must count as a column too.
                        for (const char* system : {"tableoid", "xmin", "cmin", "xmax", "cmax", "ctid"})
                            out_item.columns.insert(system);
                    }
                    // Renamed columns are columns by their new names.
                    if (alias.list != NONE)
                        out_item.known = ListColumns(m_s, alias.list, out_item.columns) && out_item.known;
                    // With a column list, relhasoids may go by another name, so such an item does
                    // not count as pg_class.
                    out_item.pgClass = catalog && name == "pg_class" && alias.list == NONE;
                }

                const Statement& m_s;
                std::vector<std::vector<Core>> m_cores;
                std::vector<std::vector<Items>> m_items;
                bool m_targetStatement;
                std::set<std::string> m_withNames;
            };

            // ---- relhasoids ----

            /// The pg_class item a name qualifies, the innermost SELECT's first.
            bool QualifiesPgClass(const std::vector<const std::vector<FromItem>*>& in_scopes,
                                  const std::string& in_name)
            {
                // The first SELECT outwards that has an item of this name decides, even if that
                // item is not pg_class. In "from pg_class c where exists (select 1 from t c where
                // c.relhasoids)" the inner c is t, and the answer is false.
                for (const std::vector<FromItem>* items : in_scopes)
                {
                    const FromItem* named = nullptr;
                    for (const FromItem& item : *items)
                    {
                        if (item.name != in_name)
                            continue;
                        if (named != nullptr)
                            return false; // the same name twice: PostgreSQL refuses it
                        named = &item;
                    }
                    if (named != nullptr)
                        return named->pgClass;
                }
                return false;
            }

            /// An unqualified relhasoids reads pg_class's: the innermost SELECT whose items may have it
            /// reads pg_class once and no item of known columns has it.
            bool ReadsPgClass(const std::vector<const std::vector<FromItem>*>& in_scopes)
            {
                // With "from pg_class c, pg_namespace n" the count is one and n is known not to
                // have the column, so the answer is true. With an unknown table t in place of
                // pg_namespace it is false, since t may have a relhasoids too. A SELECT that
                // surely lacks the column passes the question outwards.
                for (const std::vector<FromItem>* items : in_scopes)
                {
                    int pgClass = 0;
                    for (const FromItem& item : *items)
                    {
                        if (item.pgClass)
                            ++pgClass;
                        else if (!item.known || item.columns.count("relhasoids") > 0)
                            return false;
                    }
                    // Two pg_class items in one SELECT would make the unqualified name ambiguous,
                    // so the text is left for PostgreSQL to judge.
                    if (pgClass > 0)
                        return pgClass == 1;
                }
                return false;
            }

            // Replaces each relhasoids that surely means pg_class's column with the constant
            // false. A qualified name is judged by what its qualifier stands for, an unqualified
            // one by the FROM items in sight; a name that fails a test is left alone.
            std::vector<Edit> RelHasOids(const Statement& in_s)
            {
                std::vector<Edit> edits;
                Scopes scopes(in_s);
                for (size_t g = 0; g < in_s.GroupCount(); ++g)
                {
                    const std::vector<Elem>& e = in_s.GroupAt(g).elems;
                    for (size_t i = 0; i < e.size(); ++i)
                    {
                        if (!in_s.ElemWord(e[i], "relhasoids"))
                            continue;
                        std::vector<const std::vector<FromItem>*> visible;
                        // Where the replaced text starts. It moves back over the qualifiers, so
                        // that "c.relhasoids" becomes "false" and not "c.false".
                        size_t first = i;
                        if (i >= 2 && in_s.ElemPunct(e[i - 1], "."))
                        {
                            // c.relhasoids, pg_class.relhasoids, pg_catalog.pg_class.relhasoids
                            const size_t table = i - 2;
                            // The element before the dot must be a name and not a bracket, and a
                            // dot or round bracket behind relhasoids would make it a qualifier or
                            // a function.
                            if (e[table].group != NONE || (i + 1 < e.size() && (in_s.ElemPunct(e[i + 1], ".") ||
                                                                                in_s.ElemIsParenGroup(e[i + 1]))))
                                continue;
                            first = table;
                            const std::string name = in_s.Name(e[table].sig);
                            if (table >= 2 && in_s.ElemPunct(e[table - 1], "."))
                            {
                                // Three names are accepted only as pg_catalog.pg_class.relhasoids.
                                // The check that an operand starts here then looks at the element
                                // before the schema.
                                first = table - 2;
                                if (e[first].group != NONE || in_s.Name(e[first].sig) != "pg_catalog" ||
                                    name != "pg_class")
                                    continue;
                            }
                            // Visible must run before QualifiesPgClass, because it fills the
                            // scopes the latter searches.
                            if (!OperandStartsAt(in_s, g, first) || !scopes.Visible(g, i, visible) ||
                                !QualifiesPgClass(visible, name))
                                continue;
                        }
                        else
                        {
                            // Not in ORDER BY or GROUP BY, where an output column of the name comes first.
                            Clause clause = Clause::OTHER;
                            // Visible also reports the clause here, which the two tests behind it
                            // rely on; the evaluation from left to right gives that order.
                            if (!StandsAsColumn(in_s, g, i) || !scopes.Visible(g, i, visible, &clause) ||
                                (clause != Clause::LIST && clause != Clause::WHERE) || !ReadsPgClass(visible))
                                continue;
                        }
                        edits.push_back({in_s.ElemBegin(e[first]), in_s.ElemEnd(e[i]), "false"});
                    }
                }
                return edits;
            }

            // ---- a set-returning function inside CASE ----

            const std::initializer_list<const char*> SET_RETURNING = {"generate_series",
                                                                      "generate_subscripts",
                                                                      "unnest",
                                                                      "regexp_matches",
                                                                      "regexp_split_to_table",
                                                                      "json_array_elements",
                                                                      "json_array_elements_text",
                                                                      "jsonb_array_elements",
                                                                      "jsonb_array_elements_text",
                                                                      "json_each",
                                                                      "jsonb_each",
                                                                      "json_object_keys",
                                                                      "jsonb_object_keys"};

            // In "case when x then unnest(a) else unnest(b) end" the elements run from 0 to 9. The
            // first branch has the condition [2, 3), the result [4, 6) and its call at 4; the ELSE
            // branch has the result [7, 9) and its call at 7.
            struct Branch
            {
                size_t condBegin = NONE, condEnd = NONE; // NONE for ELSE
                size_t begin, end;                       // the result
                size_t call = NONE;                      // the function's word
            };

            /// Rewrites one CASE at [in_case, in_end] (the END) of a group when it qualifies.
            bool SetReturningCase(const Statement& in_s, const Group& in_g, size_t in_case, size_t in_end,
                                  std::vector<Edit>& io_edits)
            {
                // PostgreSQL takes no set-returning function inside CASE, so the call is moved
                // outside and CASE into its arguments: "case when x then unnest(a) else unnest(b)
                // end" becomes "unnest(CASE WHEN x THEN a ELSE b END)". This needs the same call
                // in every branch, ELSE included. A false answer leaves io_edits as it was.
                const std::vector<Elem>& e = in_g.elems;
                // The subject, then WHEN/THEN/ELSE at this CASE's own depth.
                size_t subjectEnd = NONE;
                std::vector<Branch> branches;
                // Counts CASEs nested in this one at the same bracket level. Their WHEN, THEN and
                // ELSE are passed over as part of a branch.
                int depth = 0;
                size_t pendingWhen = NONE;
                for (size_t i = in_case + 1; i < in_end; ++i)
                {
                    if (in_s.ElemWord(e[i], "case"))
                        ++depth;
                    else if (in_s.ElemWord(e[i], "end") && depth > 0)
                        --depth;
                    if (depth > 0)
                        continue;
                    const bool when = in_s.ElemWord(e[i], "when");
                    const bool then = in_s.ElemWord(e[i], "then");
                    const bool otherwise = in_s.ElemWord(e[i], "else");
                    if (!when && !then && !otherwise)
                        continue;
                    // The subject lies between CASE and the first keyword. In "case when ..."
                    // there is nothing between them, and the subject comes out empty.
                    if (subjectEnd == NONE)
                        subjectEnd = i;
                    // The next keyword at this depth closes the result of the branch before it.
                    if (!branches.empty() && branches.back().end == NONE)
                        branches.back().end = i;
                    if (when)
                        pendingWhen = i + 1;
                    else if (then)
                    {
                        // A THEN without a WHEN before it is no CASE that can be taken apart.
                        if (pendingWhen == NONE)
                            return false;
                        Branch b;
                        b.condBegin = pendingWhen;
                        b.condEnd = i;
                        b.begin = i + 1;
                        b.end = NONE;
                        branches.push_back(b);
                        pendingWhen = NONE;
                    }
                    else
                    {
                        Branch b;
                        b.begin = i + 1;
                        b.end = NONE;
                        branches.push_back(b);
                    }
                }
                if (branches.size() < 2 || branches.back().condBegin != NONE)
                    return false; // no ELSE: a row of NULL that one call cannot give
                // The loop closes a branch only when another keyword follows, so the last one ends
                // at the END.
                branches.back().end = in_end;
                for (Branch& b : branches)
                {
                    // Looks for the one call of each branch at this bracket level. Its name must
                    // have a bracket behind it, hence the bound of i + 1. A call inside further
                    // brackets is not seen, and the branch then fails for want of one.
                    for (size_t i = b.begin; i + 1 < b.end; ++i)
                    {
                        // A function of that name in a schema of the user's own is the user's.
                        const bool qualified = i > b.begin && in_s.ElemPunct(e[i - 1], ".");
                        // "unnest(a)" and "pg_catalog.unnest(a)" count; with another schema in
                        // front the name is passed over.
                        if (IsAnyWord(in_s, e[i], SET_RETURNING) && in_s.ElemIsParenGroup(e[i + 1]) &&
                            (!qualified ||
                             (i - 1 > b.begin && e[i - 2].group == NONE && in_s.Name(e[i - 2].sig) == "pg_catalog")))
                        {
                            // Two such calls in one branch cannot be turned into a single call
                            // outside the CASE.
                            if (b.call != NONE)
                                return false;
                            b.call = i;
                        }
                    }
                    if (b.call == NONE)
                        return false;
                }
                // The same function in the same surroundings in every branch.
                const Branch& first = branches.front();
                // What stands before the arguments, the function's name included, and what stands
                // behind them must agree in all branches, because the new text writes them once.
                // "unnest(a)::text" and "unnest(b)::text" share the prefix "unnest" and the suffix
                // "::text".
                const std::string prefix = in_s.Normal(in_g, first.begin, first.call + 1);
                const std::string suffix = in_s.Normal(in_g, first.call + 2, first.end);
                std::vector<std::vector<std::pair<size_t, size_t>>> args;
                for (const Branch& b : branches)
                {
                    if (in_s.Normal(in_g, b.begin, b.call + 1) != prefix ||
                        in_s.Normal(in_g, b.call + 2, b.end) != suffix)
                        return false;
                    const Group& call = in_s.GroupAt(e[b.call + 1].group);
                    args.push_back(SplitCommas(in_s, call, 0, call.elems.size()));
                    // Equal counts let the loops below use the same argument index k for each
                    // branch.
                    if (args.back().size() != args.front().size())
                        return false;
                }
                const std::string subject = in_s.Slice(in_g, in_case + 1, subjectEnd);
                // Prefix and suffix are taken from the first branch as it is written; the others
                // differ from it at most in spacing, comments and letter case.
                std::string text = in_s.Slice(in_g, first.begin, first.call + 1) + "(";
                const Group& firstCall = in_s.GroupAt(e[first.call + 1].group);
                for (size_t k = 0; k < args.front().size(); ++k)
                {
                    // An argument that is the same in all branches is written once, without a
                    // CASE: generate_series(1, n) and generate_series(1, m) give
                    // "generate_series(1, CASE WHEN x THEN n ELSE m END)".
                    bool same = true;
                    for (size_t b = 1; b < branches.size(); ++b)
                    {
                        const Group& call = in_s.GroupAt(e[branches[b].call + 1].group);
                        same = same && in_s.Normal(call, args[b][k].first, args[b][k].second) ==
                                           in_s.Normal(firstCall, args[0][k].first, args[0][k].second);
                    }
                    if (k > 0)
                        text += ", ";
                    if (same)
                    {
                        text += in_s.Slice(firstCall, args[0][k].first, args[0][k].second);
                        continue;
                    }
                    text += "CASE";
                    // Each CASE built here repeats the subject, since its conditions are the
                    // values the subject is compared with.
                    if (!subject.empty())
                        text += " " + subject;
                    for (size_t b = 0; b < branches.size(); ++b)
                    {
                        const Group& call = in_s.GroupAt(e[branches[b].call + 1].group);
                        const std::string arg = in_s.Slice(call, args[b][k].first, args[b][k].second);
                        if (branches[b].condBegin == NONE)
                            text += " ELSE " + arg;
                        else
                            text += " WHEN " + in_s.Slice(in_g, branches[b].condBegin, branches[b].condEnd) + " THEN " +
                                    arg;
                    }
                    text += " END";
                }
                text += ")";
                // Copied from the end of the closing bracket on, so the spacing between the call
                // and what follows stays as written.
                if (first.call + 2 < first.end)
                {
                    const size_t closeEnd = in_s.ElemEnd(e[first.call + 1]);
                    text += in_s.Source().substr(closeEnd, in_s.ElemEnd(e[first.end - 1]) - closeEnd);
                }
                // The edit covers CASE to END. It is added only here, after the last test that can
                // fail.
                io_edits.push_back({in_s.ElemBegin(e[in_case]), in_s.ElemEnd(e[in_end]), text});
                return true;
            }

            std::vector<Edit> SetReturningCases(const Statement& in_s)
            {
                std::vector<Edit> edits;
                for (size_t g = 0; g < in_s.GroupCount(); ++g)
                {
                    const Group& group = in_s.GroupAt(g);
                    const std::vector<Elem>& e = group.elems;
                    for (size_t i = 0; i < e.size(); ++i)
                    {
                        if (!in_s.ElemWord(e[i], "case"))
                            continue;
                        // Finds the END that belongs to this CASE: a nested CASE raises the depth,
                        // and its END lowers it again.
                        int depth = 0;
                        size_t end = NONE;
                        for (size_t j = i + 1; j < e.size() && end == NONE; ++j)
                        {
                            if (in_s.ElemWord(e[j], "case"))
                                ++depth;
                            else if (in_s.ElemWord(e[j], "end"))
                            {
                                if (depth == 0)
                                    end = j;
                                else
                                    --depth;
                            }
                        }
                        // After a rewrite the search goes on behind the END, because the text
                        // between is replaced as a whole. When the CASE does not qualify, the
                        // search enters it, so a nested CASE still gets its own try.
                        if (end != NONE && SetReturningCase(in_s, group, i, end, edits))
                            i = end;
                    }
                }
                return edits;
            }

            // ---- select-list aliases named by later items and by WHERE ----

            /// Writes the elements [first, last) of group g with every alias of in_aliases that stands
            /// as a column replaced, descending into brackets but not into subqueries; answers whether
            /// one was.
            bool Substitute(const Statement& in_s, size_t in_group, size_t in_first, size_t in_last,
                            const std::map<std::string, std::string>& in_aliases, std::string& out_text)
            {
                // Appends to out_text and keeps in "at" the source position up to which the text
                // is already written. The range is written out even when nothing was replaced;
                // callers look at the answer and then use the source instead.
                bool replaced = false;
                if (in_first >= in_last)
                    return false;
                const std::string& text = in_s.Source();
                const std::vector<Elem>& e = in_s.GroupAt(in_group).elems;
                size_t at = in_s.ElemBegin(e[in_first]);
                for (size_t i = in_first; i < in_last; ++i)
                {
                    if (e[i].group != NONE)
                    {
                        // A subquery has names of its own, so it is copied unchanged with the text
                        // around it.
                        if (in_s.IsSubquery(e[i]))
                            continue;
                        const Group& inner = in_s.GroupAt(e[i].group);
                        std::string innerText;
                        if (Substitute(in_s, e[i].group, 0, inner.elems.size(), in_aliases, innerText))
                        {
                            // The inner text runs from the first to the last element in the
                            // brackets, so the brackets themselves are copied from the source
                            // before and after it.
                            const size_t begin = in_s.Sig(inner.elems[0].sig).begin;
                            out_text.append(text, at, begin - at);
                            out_text += innerText;
                            at = in_s.ElemEnd(inner.elems.back());
                            replaced = true;
                        }
                        continue;
                    }
                    // Tokens that are no names give an empty text, which is never a key in the
                    // map, as items without an alias are not entered.
                    const auto found = in_aliases.find(in_s.Name(e[i].sig));
                    if (found == in_aliases.end() || !StandsAsColumn(in_s, in_group, i))
                        continue;
                    out_text.append(text, at, in_s.ElemBegin(e[i]) - at);
                    // The brackets keep the meaning next to other operators: with "a + b as c",
                    // the item "c * 2" becomes "(a + b) * 2".
                    out_text += "(" + found->second + ")";
                    at = in_s.ElemEnd(e[i]);
                    replaced = true;
                }
                out_text.append(text, at, in_s.ElemEnd(e[in_last - 1]) - at);
                return replaced;
            }

            // Writes out aliases where they are read: "a + 1 as x, x * 2 as y ... where y > 4"
            // gets "(a + 1) * 2 as y" and "where ((a + 1) * 2) > 4". GROUP BY and ORDER BY are not
            // touched, since PostgreSQL reads output names there itself.
            std::vector<Edit> SelectAliases(const Statement& in_s)
            {
                std::vector<Edit> edits;
                Scopes scopes(in_s);
                for (size_t g = 0; g < in_s.GroupCount(); ++g)
                {
                    const Group& group = in_s.GroupAt(g);
                    for (const Core& core : scopes.CoresOf(g))
                    {
                        // Every column the SELECT and the SELECTs around it can read is known, and a
                        // column of the alias's name is what the name means.
                        std::vector<const std::vector<FromItem>*> visible;
                        // Asks from the SELECT word itself, which lies in no clause. In a
                        // statement that also writes to a table, a top-level SELECT is therefore
                        // refused by Visible and left as it came.
                        if (core.fromBegin == NONE || !scopes.Visible(g, core.begin, visible))
                            continue;
                        Columns columns;
                        bool known = true;
                        for (const std::vector<FromItem>* items : visible)
                        {
                            for (const FromItem& item : *items)
                            {
                                known = known && item.known;
                                columns.insert(item.columns.begin(), item.columns.end());
                            }
                        }
                        // One unknown item is enough to leave this SELECT alone, as the name might
                        // be a column of that item.
                        if (!known)
                            continue;
                        std::map<std::string, std::string> aliases;
                        std::set<std::string> repeated;
                        // Items go from left to right and an alias is entered after its own item,
                        // so an item sees only the aliases before it, never its own.
                        for (const auto& item : SplitCommas(in_s, group, core.listBegin, core.listEnd))
                        {
                            const std::string alias = ItemAlias(in_s, group, item.first, item.second);
                            // Leaves out AS and the name, so the rewritten item keeps its label.
                            const size_t exprEnd = alias.empty() ? item.second : item.second - 2;
                            std::string expr;
                            const bool replaced = Substitute(in_s, g, item.first, exprEnd, aliases, expr);
                            // Gives up the whole rule and not just this item, because edits
                            // already gathered would leave the statement half rewritten.
                            if (expr.size() > MAX_REWRITTEN_TEXT)
                                return {};
                            if (replaced)
                            {
                                edits.push_back({in_s.ElemBegin(group.elems[item.first]),
                                                 in_s.ElemEnd(group.elems[exprEnd - 1]), expr});
                            }
                            else
                                expr = in_s.Slice(group, item.first, exprEnd);
                            // A real column of the same name wins over the alias, and an alias
                            // found twice before stays out even when it comes a third time.
                            if (alias.empty() || columns.count(alias) > 0 || repeated.count(alias) > 0)
                                continue;
                            if (aliases.count(alias) > 0)
                            {
                                // Named twice: no reference to it is clear.
                                aliases.erase(alias);
                                repeated.insert(alias);
                                continue;
                            }
                            // Stores the text after substitution, so chains resolve in one pass:
                            // when y is built on x, a reader of y gets x's expression along with
                            // it.
                            aliases[alias] = expr;
                        }
                        std::string where;
                        // WHERE sees the aliases of the whole list, as the map is complete by now.
                        if (core.whereBegin != NONE &&
                            Substitute(in_s, g, core.whereBegin, core.whereEnd, aliases, where))
                        {
                            edits.push_back({in_s.ElemBegin(group.elems[core.whereBegin]),
                                             in_s.ElemEnd(group.elems[core.whereEnd - 1]), where});
                        }
                    }
                }
                return edits;
            }

            // ---- a subquery in FROM without an alias ----

            std::vector<Edit> SubqueryAliases(const Statement& in_s)
            {
                // Looks through the FROM items of each SELECT for subqueries without a name and
                // puts a made-up one behind the closing bracket: "from (select 1) where" becomes
                // "from (select 1) AS standin_subquery_1 where".
                std::vector<Edit> edits;
                // Runs on through the whole statement, so two subqueries never get the same
                // made-up name, whatever level they stand in.
                int counter = 0;
                Scopes scopes(in_s);
                for (size_t g = 0; g < in_s.GroupCount(); ++g)
                {
                    const std::vector<Elem>& e = in_s.GroupAt(g).elems;
                    for (size_t c = 0; c < scopes.CoresOf(g).size(); ++c)
                    {
                        const Core& core = scopes.CoresOf(g)[c];
                        for (const FromItem& item : scopes.ItemsOf(g, c))
                        {
                            // The SELECT's own items: a bracketed join needs none, and what it joins
                            // is left as it came.
                            if (item.group != g || !item.name.empty() ||
                                (item.subquery + 1 < core.fromEnd && in_s.ElemWord(e[item.subquery + 1], "as")))
                                continue;
                            // The same offset serves as begin and end of the edit, which makes it
                            // an insertion that takes nothing away.
                            const size_t end = in_s.ElemEnd(e[item.subquery]);
                            edits.push_back({end, end, " AS standin_subquery_" + std::to_string(++counter)});
                        }
                    }
                }
                return edits;
            }

            struct Rule
            {
                // The bit that RewriteWarehouseSql reports when the finder beside it returned at
                // least one edit.
                WarehouseSqlRule rule;
                std::vector<Edit> (*find)(const Statement&);
            };

            // Applied from top to bottom, each on the text the ones before it left. A new rule
            // must therefore be able to read their output.
            const Rule RULES[] = {
                {RULE_RELHASOIDS, &RelHasOids},
                {RULE_SET_RETURNING_CASE, &SetReturningCases},
                {RULE_SELECT_ALIAS, &SelectAliases},
                {RULE_SUBQUERY_ALIAS, &SubqueryAliases},
            };
        }

        unsigned RewriteWarehouseSql(const char* in_text, size_t in_length, std::string& out_text)
        {
            unsigned applied = 0;
            std::string text(in_text, in_length);
            for (const Rule& rule : RULES)
            {
                // Parsed anew for each rule, as an applied edit shifts the offsets behind it. The
                // statement refers to "text", which is assigned only after the rule has finished
                // with it.
                Statement statement(text);
                // Ends the loop but keeps what earlier rules did. Text that cannot be read from
                // the start goes through with nothing applied and the answer 0.
                if (!statement.Parse())
                    break;
                const std::vector<Edit> edits = rule.find(statement);
                if (edits.empty())
                    continue;
                text = Apply(text, edits);
                // Drops the work of all rules, earlier ones included, and leaves out_text
                // untouched, so the caller still has only the original.
                if (text.size() > MAX_REWRITTEN_TEXT)
                    return 0;
                applied |= rule.rule;
            }
            // out_text is written only when a rule changed something. On 0 the caller must go on
            // with its own text and not read out_text.
            if (applied != 0)
                out_text = std::move(text);
            return applied;
        }
    }
}
