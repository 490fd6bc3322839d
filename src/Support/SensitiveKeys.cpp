/*
 * Decides whether a setting looks secret, either from its key name or from a URI with a user part
 * in its value. Names are first reduced to a plain upper-case form, so the word searches need no
 * case or separator handling; values are scanned as they are.
 */
#include "Support/SensitiveKeys.h"

#include <cctype>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// The ASCII letters and digits of the key, upper-cased; separators dropped so that
            /// "key_id" and "KeyId" read alike.
            std::string NormaliseKeyName(kadro_wstring const& in_key)
            {
                std::string text;
                for (int i = 0; i < in_key.GetLength(); ++i)
                {
                    // The range test comes before the cast, which would otherwise cut U+0141 down
                    // to 0x41 and read it as "A".
                    char16_t const unit = in_key.CodeUnitAt(i);
                    if ((unit < 0x80) && isalnum(static_cast<unsigned char>(unit)))
                    {
                        text += static_cast<char>(toupper(static_cast<unsigned char>(unit)));
                    }
                }
                return text;
            }

            void EraseKeyWord(std::string& io_text, char const* in_word)
            {
                std::string const word(in_word);
                for (size_t at = io_text.find(word); std::string::npos != at; at = io_text.find(word, at))
                {
                    // The underscore cannot occur in normalised text, so the parts on either side
                    // do not join into a new word: "UNICODEKEY" becomes "_KEY".
                    io_text.replace(at, word.size(), "_");
                }
            }
        }

        bool IsSensitiveKeyName(kadro_wstring const& in_key)
        {
            std::string text = NormaliseKeyName(in_key);
            // Words that hold a sensitive word without being one.
            EraseKeyWord(text, "UNICODE");
            for (char const* word : SENSITIVE_KEY_WORDS)
            {
                if (std::string::npos != text.find(word))
                {
                    return true;
                }
            }
            // Each KEY is judged by what follows: "KEYID" passes, but "KEYIDKEY" is sensitive
            // because its second KEY ends the text.
            for (size_t at = text.find("KEY"); std::string::npos != at; at = text.find("KEY", at + 3))
            {
                if (0 != text.compare(at + 3, 2, "ID"))
                {
                    return true;
                }
            }
            return false;
        }

        bool HoldsUriCredentials(kadro_wstring const& in_value)
        {
            // Any '@' after the scheme: where the user part ends is not told apart from a path.
            bool scheme = false;
            for (int i = 0; i < in_value.GetLength(); ++i)
            {
                char16_t const unit = in_value.CodeUnitAt(i);
                if (scheme && (u'@' == unit))
                {
                    return true;
                }
                if ((u':' == unit) && (i + 2 < in_value.GetLength()) && (u'/' == in_value.CodeUnitAt(i + 1)) &&
                    (u'/' == in_value.CodeUnitAt(i + 2)))
                {
                    scheme = true;
                }
            }
            return false;
        }
    }
}
