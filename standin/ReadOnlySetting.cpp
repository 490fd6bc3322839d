/*
 * Recognizes one statement, the setting of "readonly", and writes PostgreSQL's equivalent.
 * RewriteReadOnlySetting drives a Scanner from left to right over the text, without backtracking,
 * and gives up at the first thing that does not fit. On false out_query is untouched, so the
 * caller can try another rewrite or pass the query on.
 */
#include "ReadOnlySetting.h"

#include <cctype>
#include <strings.h>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Reads by position and length, because the text is not taken to end in a NUL. It
            // keeps the caller's pointer, so the text must outlive it; words come back as copies.
            class Scanner
            {
            public:
                Scanner(const char* in_text, size_t in_length) : m_text(in_text), m_length(in_length) {}

                bool AtEnd() const { return m_pos == m_length; }

                /// Skips white space; answers whether there was any.
                bool SkipSpace()
                {
                    const size_t start = m_pos;
                    // The cast matters: isspace is undefined for negative values, which a plain
                    // char can hold for bytes above 127.
                    while (m_pos < m_length && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
                        ++m_pos;
                    return m_pos > start;
                }

                bool Take(char in_c)
                {
                    if (m_pos < m_length && m_text[m_pos] == in_c)
                    {
                        ++m_pos;
                        return true;
                    }
                    return false;
                }

                /// A run of letters, digits and underscores.
                std::string Word()
                {
                    const size_t start = m_pos;
                    while (m_pos < m_length &&
                           (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
                        ++m_pos;
                    return std::string(m_text + start, m_pos - start);
                }

            private:
                const char* m_text;
                size_t m_length;
                size_t m_pos = 0;
            };

            bool Is(const std::string& in_word, const char* in_keyword)
            {
                return strcasecmp(in_word.c_str(), in_keyword) == 0;
            }
        }

        bool RewriteReadOnlySetting(const char* in_query, size_t in_length, std::string& out_query)
        {
            if (in_length > MAX_READONLY_QUERY)
                return false;
            Scanner s(in_query, in_length);
            s.SkipSpace();
            if (!Is(s.Word(), "set") || !s.SkipSpace() || !Is(s.Word(), "readonly"))
                return false;
            // Space is optional around "=" but required on both sides of TO: "readonly=on" and
            // "readonly to on" both match.
            const bool spaced = s.SkipSpace();
            if (!s.Take('='))
            {
                if (!spaced || !Is(s.Word(), "to") || !s.SkipSpace())
                    return false;
            }
            s.SkipSpace();
            // A quoted value gives an empty word, which matches none of the keywords, so the
            // statement is left alone.
            const std::string value = s.Word();
            const char* canonical = nullptr;
            if (Is(value, "true") || Is(value, "on"))
                canonical = "true";
            else if (Is(value, "false") || Is(value, "off"))
                canonical = "false";
            else
                return false;
            s.SkipSpace();
            if (s.Take(';'))
                s.SkipSpace();
            // Anything after one semicolon, such as a second statement or a comment, makes the
            // whole text unfit; replacing it would lose that part.
            if (!s.AtEnd())
                return false;
            out_query = std::string("SET default_transaction_read_only = ") + canonical;
            return true;
        }
    }
}
