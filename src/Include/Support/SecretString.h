#ifndef KADRO_SUPPORT_SECRETSTRING_H
#define KADRO_SUPPORT_SECRETSTRING_H

#include <cstddef>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// Overwrites the whole buffer of a string (its capacity, not only its length) and empties it;
        /// the buffer stays allocated for reuse.
        void WipeText(std::string& io_text);

        /// A password, key or token: its bytes are overwritten before any buffer that held them is
        /// given back or reused (destruction, assignment, moving out). It has no stream output, so it
        /// is not logged by accident; the text is read with Text() or where a std::string const& is
        /// taken.
        class SecretString
        {
        public:
            SecretString() = default;
            explicit SecretString(std::string in_text)
            {
                m_text.swap(in_text);
                WipeText(in_text);
            }
            SecretString(SecretString const& in_other) : m_text(in_other.m_text) {}
            SecretString(SecretString&& in_other) noexcept
            {
                m_text.swap(in_other.m_text);
                WipeText(in_other.m_text);
            }
            ~SecretString() { WipeText(m_text); }

            SecretString& operator=(SecretString const& in_other)
            {
                if (this != &in_other)
                {
                    Assign(in_other.m_text);
                }
                return *this;
            }
            SecretString& operator=(SecretString&& in_other) noexcept
            {
                if (this != &in_other)
                {
                    WipeText(m_text);
                    m_text.swap(in_other.m_text);
                    WipeText(in_other.m_text);
                }
                return *this;
            }
            SecretString& operator=(std::string const& in_text)
            {
                Assign(in_text);
                return *this;
            }
            /// Takes the text's buffer and wipes what is left in the source.
            SecretString& operator=(std::string&& in_text) noexcept
            {
                WipeText(m_text);
                m_text.swap(in_text);
                WipeText(in_text);
                return *this;
            }

            std::string const& Text() const { return m_text; }
            operator std::string const&() const { return m_text; }
            char const* c_str() const { return m_text.c_str(); }
            bool empty() const { return m_text.empty(); }
            size_t size() const { return m_text.size(); }

            void Clear() { WipeText(m_text); }

            friend bool operator==(SecretString const& in_left, std::string const& in_right)
            {
                return in_left.m_text == in_right;
            }
            friend bool operator==(std::string const& in_left, SecretString const& in_right)
            {
                return in_left == in_right.m_text;
            }
            friend bool operator==(SecretString const& in_left, char const* in_right)
            {
                return in_left.m_text == in_right;
            }
            friend bool operator==(char const* in_left, SecretString const& in_right)
            {
                return in_right.m_text == in_left;
            }
            friend bool operator==(SecretString const& in_left, SecretString const& in_right)
            {
                return in_left.m_text == in_right.m_text;
            }

        private:
            void Assign(std::string const& in_text)
            {
                // Wiped before the assignment: a buffer too small for the new text is freed clean.
                WipeText(m_text);
                m_text = in_text;
            }

            std::string m_text;
        };
    }
}

#endif
