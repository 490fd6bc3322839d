#ifndef KADRO_SUPPORT_KADRO_WSTRING_H
#define KADRO_SUPPORT_KADRO_WSTRING_H

#include "Support/EncodingType.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class SqlData;

        /// Text as UTF-16 code units. The null string (no value) differs from the empty string.
        /// Copies are deep; one thread at a time may change an instance.
        class kadro_wstring
        {
        public:
            enum CaseInsensitiveBehaviour : int
            {
                CASE_INSENSITIVE_DEFAULT = 0,
                CASE_INSENSITIVE_TURKISH_I = 1
            };

            enum Locale : int
            {
                LOCALE_DEFAULT = 0,
                LOCALE_US = 1
            };

            /// Orders map keys case-insensitively; keys equal under the behaviour are one key.
            class CaseInsensitiveComparator
            {
            public:
                CaseInsensitiveComparator(CaseInsensitiveBehaviour in_behaviour = CASE_INSENSITIVE_DEFAULT) :
                    m_behaviour(in_behaviour)
                {
                }

                bool operator()(kadro_wstring const& in_left, kadro_wstring const& in_right) const
                {
                    return in_left.Compare(in_right, m_behaviour) < 0;
                }

            private:
                CaseInsensitiveBehaviour m_behaviour;
            };

            // Regular-expression flags; the bits of KADRO_REGEX_VALID_FLAGS go to ICU unchanged.
            static const unsigned int KADRO_REGEX_CASE_INSENSITIVE = 2;
            static const unsigned int KADRO_REGEX_REPLACE_FIRST_ONLY = 0x80000000u;
            static const unsigned int KADRO_REGEX_VALID_FLAGS = 0x2E;

            // Process encodings: written at start-up only, read without locks afterwards.
            static EncodingType s_appCharEncoding;
            static EncodingType s_driverManagerEncoding;
            static EncodingType s_databaseCharEncoding;
            static EncodingType s_databaseWCharEncoding;

            kadro_wstring();
            kadro_wstring(kadro_wstring const& in_other);
            kadro_wstring(char const* in_text);
            kadro_wstring(char const* in_text, int in_length);
            kadro_wstring(std::string const& in_text);
            kadro_wstring(wchar_t const* in_text);
            kadro_wstring(wchar_t const* in_text, int in_count);
            kadro_wstring(std::wstring const& in_text);
            kadro_wstring(unsigned char const* in_buffer, int in_length, EncodingType in_encoding);
            /// A character or wide-character SQL value, decoded with its metadata's encoding; SQL
            /// NULL gives the null string.
            explicit kadro_wstring(SqlData& in_data);
            ~kadro_wstring();

            kadro_wstring& operator=(kadro_wstring const& in_other);
            kadro_wstring& operator=(char const* in_text);
            kadro_wstring& operator=(std::string const& in_text);
            kadro_wstring& operator=(wchar_t const* in_text);

            /// Takes ownership of the storage (null allowed), freeing the old storage.
            void SetImpl(icu::UnicodeString* in_impl);
            void Clear();
            void Swap(kadro_wstring& io_other);

            static void InitializeAppCharEncoding();
            static void SetDriverManagerEncoding(EncodingType in_encoding);
            static void SetDatabaseCharEncoding(EncodingType in_encoding);
            static void SetDatabaseWCharEncoding(EncodingType in_encoding);
            static char const* GetEncodingName(EncodingType in_encoding);

            bool IsNull() const { return nullptr == m_string; }
            /// True for the null string and for the empty string.
            bool IsEmpty() const { return GetLength() == 0; }

            // Inline: every text a call reads or writes asks for these.
            int GetLength() const { return m_string ? m_string->length() : 0; }
            int GetLengthInBytes() const;
            char16_t const* GetConstBuffer() const { return m_string ? m_string->getBuffer() : nullptr; }
            char16_t* GetWritableBuffer(int in_bytes);
            void ReleaseWritableBuffer(int in_bytes);

            char16_t CodeUnitAt(int in_index) const;
            int32_t Char32At(int in_index) const;
            int32_t CharAt(int in_index) const { return Char32At(in_index); }
            bool IsAlpha(int in_index) const;
            bool IsAlphaNumeric(int in_index) const;
            bool IsWhitespace(int in_index) const;

            std::string GetAsAnsiString(EncodingType in_encoding) const;
            std::wstring GetAsPlatformWString() const;

            bool operator==(kadro_wstring const& in_other) const;
            bool operator!=(kadro_wstring const& in_other) const { return !(*this == in_other); }
            bool operator<(kadro_wstring const& in_other) const;

            bool IsEqual(kadro_wstring const& in_other, bool in_caseSensitive = true) const;
            bool IsEqual(kadro_wstring const& in_other, CaseInsensitiveBehaviour in_behaviour) const;
            int Compare(kadro_wstring const& in_other, bool in_caseSensitive = true) const;
            int Compare(kadro_wstring const& in_other, CaseInsensitiveBehaviour in_behaviour) const;
            int Compare(kadro_wstring const& in_other, int in_length) const;
            int Compare(kadro_wstring const& in_other, int in_length, bool in_caseSensitive) const;
            int Compare(kadro_wstring const& in_other, int in_start, int in_length) const;
            bool StartsWith(kadro_wstring const& in_prefix) const;

            kadro_wstring operator+(kadro_wstring const& in_other) const;
            kadro_wstring& operator+=(kadro_wstring const& in_other);

            kadro_wstring Substr(int in_start, int in_length) const;
            kadro_wstring Substr(int in_start) const;
            kadro_wstring& Remove(int in_start, int in_length);
            kadro_wstring& Replace(kadro_wstring const& in_old, kadro_wstring const& in_new);
            kadro_wstring& Trim();
            kadro_wstring& LTrim();
            kadro_wstring& RTrim();
            kadro_wstring& ToUpper(Locale in_locale = LOCALE_DEFAULT);
            kadro_wstring& ToLower(Locale in_locale = LOCALE_DEFAULT);
            kadro_wstring& ShrinkToNullChar(int in_start = 0);

            int Find(kadro_wstring const& in_string, int in_start = 0) const;
            int FindLast(kadro_wstring const& in_string, int in_start = 0) const;

            /// Next token from io_position; the position becomes -1 after the last token.
            kadro_wstring Tokenize(int& io_position, kadro_wstring const& in_delimiter) const;

            bool RegexMatch(kadro_wstring const& in_pattern, int& io_start, int& out_length,
                            unsigned int in_flags = 0) const;
            kadro_wstring& RegexReplace(kadro_wstring const& in_pattern, kadro_wstring const& in_replacement,
                                        unsigned int in_flags = 0);

            /// The elements of [in_begin, in_end) in order, the separator between each two
            /// neighbours; an empty range gives the empty string. A null or empty element adds
            /// nothing but keeps its separators. A result beyond the size limits stops the process.
            template <typename Iter>
            static kadro_wstring Join(Iter in_begin, Iter in_end, kadro_wstring const& in_separator)
            {
                size_t count = 0;
                const size_t total = GetCombinedSize(in_begin, in_end, count);
                if (0 == count)
                {
                    return kadro_wstring("", 0);
                }
                const int32_t separatorLength = in_separator.GetLength();
                const int32_t length = CheckJoinSize(count, total, static_cast<size_t>(separatorLength));
                std::unique_ptr<icu::UnicodeString> buffer(new icu::UnicodeString(length, 0, 0));
                for (Iter it = in_begin; it != in_end; ++it)
                {
                    if ((it != in_begin) && (0 != separatorLength))
                    {
                        buffer->append(in_separator.GetConstBuffer(), separatorLength);
                    }
                    const int32_t elementLength = (*it).GetLength();
                    if (0 != elementLength)
                    {
                        buffer->append((*it).GetConstBuffer(), elementLength);
                    }
                }
                kadro_wstring result;
                result.SetImpl(buffer.release());
                return result;
            }

            /// The sum of the elements' lengths in code units; out_count gets their number. A sum
            /// beyond the size type stops the process.
            template <typename Iter>
            static size_t GetCombinedSize(Iter in_begin, Iter in_end, size_t& out_count)
            {
                size_t total = 0;
                out_count = 0;
                for (Iter it = in_begin; it != in_end; ++it)
                {
                    total = AddCombinedSize(total, static_cast<size_t>((*it).GetLength()));
                    ++out_count;
                }
                return total;
            }

            /// The length of a join of in_count elements of in_total code units with a separator of
            /// in_separatorLength. Stops the process when n times the separator or the sum overflows
            /// the size type, when the length exceeds half its maximum, or when the result would
            /// take more than 2147483647 bytes.
            static int32_t CheckJoinSize(size_t in_count, size_t in_total, size_t in_separatorLength);

            /// in_total + in_length; an overflow of the size type stops the process.
            static size_t AddCombinedSize(size_t in_total, size_t in_length);

            /// The underlying storage; null for the null string.
            icu::UnicodeString const* GetImpl() const { return m_string; }

        private:
            void AssignBytes(void const* in_bytes, int in_length, EncodingType in_encoding);
            int CompareCaseInsensitive(kadro_wstring const& in_other, int in_length,
                                       CaseInsensitiveBehaviour in_behaviour) const;

            icu::UnicodeString* m_string;
        };

        kadro_wstring operator+(std::string const& in_left, kadro_wstring const& in_right);
        kadro_wstring operator+(char const* in_left, kadro_wstring const& in_right);
        kadro_wstring operator+(wchar_t const* in_left, kadro_wstring const& in_right);

    }
}

#endif
