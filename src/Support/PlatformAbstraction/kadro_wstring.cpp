/*
 * Implements a text type over an optional icu::UnicodeString: a null pointer is the null string,
 * which differs from an empty one, and each object deletes the storage it holds. Constructors from
 * bytes, wide characters and SQL data go through AssignBytes, which decodes with the process
 * converter, or with ICU directly while no platform object exists. The GetAs methods choose
 * between the same two routes on the way out. Lengths and positions count UTF-16 code units, not
 * characters. The encoding settings are plain statics without a lock, so set them before other
 * threads build strings.
 */
#include "Support/kadro_wstring.h"

#include "ICU/ICUDirectConverter.h"
#include "Support/EncodingInfo.h"
#include "Support/ICUUtils.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/WideStringConverter.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace Kadro
{
    namespace Support
    {
        // Strings built before the setters run, such as static objects at load, use these UTF-8
        // defaults.
        EncodingType kadro_wstring::s_appCharEncoding = ENC_UTF_8;
        EncodingType kadro_wstring::s_driverManagerEncoding = ENC_UTF_8;
        EncodingType kadro_wstring::s_databaseCharEncoding = ENC_UTF_8;
        EncodingType kadro_wstring::s_databaseWCharEncoding = ENC_UTF_8;

        namespace
        {
            // Zero means that the language has not been looked up yet, which is what makes the
            // cached value fill itself on first use.
            enum LocaleLanguage
            {
                LOCALE_LANGUAGE_UNKNOWN = 0,
                LOCALE_LANGUAGE_TURKEY = 1,
                LOCALE_LANGUAGE_OTHER = 2
            };

            // Racing threads compute and store the same value.
            std::atomic<int> g_localeLanguage(LOCALE_LANGUAGE_UNKNOWN);

            // The encoding is given explicitly, so the result does not depend on the application
            // encoding in force at the first call.
            kadro_wstring const& LowercaseIWithDotCombiningCharacter()
            {
                static const unsigned char s_bytes[] = {0x69, 0xCC, 0x87};
                static const kadro_wstring s_text(s_bytes, 3, ENC_UTF_8);
                return s_text;
            }

            kadro_wstring const& LowercaseI()
            {
                static const kadro_wstring s_text("i");
                return s_text;
            }

            // Built while the library loads, like the other constant texts.
            const bool s_turkishConstantsBuilt = (LowercaseIWithDotCombiningCharacter(), LowercaseI(), true);

            // Reduces a comparison result to -1, 0 or 1, so callers do not come to depend on the
            // size of what ICU returns.
            int CompareSign(int in_value)
            {
                return (in_value < 0) ? -1 : ((in_value > 0) ? 1 : 0);
            }

            // Assumes in_low is not above in_high. The callers ensure this by clamping the start
            // first and then the count to length - start.
            int ClampIndex(int in_value, int in_low, int in_high)
            {
                return (in_value < in_low) ? in_low : ((in_value > in_high) ? in_high : in_value);
            }

            uint32_t GetFoldOption()
            {
                int language = g_localeLanguage.load(std::memory_order_relaxed);
                if (LOCALE_LANGUAGE_UNKNOWN == language)
                {
                    char const* code = icu::Locale::getDefault().getLanguage();
                    language = ((0 == std::strcmp(code, "tr")) || (0 == std::strcmp(code, "az")))
                                   ? LOCALE_LANGUAGE_TURKEY
                                   : LOCALE_LANGUAGE_OTHER;
                    g_localeLanguage.store(language, std::memory_order_relaxed);
                }
                KD_ASSERT((LOCALE_LANGUAGE_TURKEY == language) || (LOCALE_LANGUAGE_OTHER == language));
                return (LOCALE_LANGUAGE_TURKEY == language) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
            }

            icu::Locale const& GetIcuLocale(kadro_wstring::Locale in_locale)
            {
                switch (in_locale)
                {
                case kadro_wstring::LOCALE_DEFAULT:
                    return icu::Locale::getDefault();
                case kadro_wstring::LOCALE_US:
                    return icu::Locale::getUS();
                default:
                    kadro_abort(__func__, __FILE__, __LINE__, "Invalid enum value %ld", static_cast<long>(in_locale));
                }
            }

            // The ICU error name goes only to the trace; the exception carries the pattern, so the
            // message can show which expression failed.
            [[noreturn]] void ThrowRegexError(UErrorCode in_status, kadro_wstring const& in_pattern)
            {
                KD_TRACE(1, "ICURegexError = %s", u_errorName(in_status));
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("ICURegexError"),
                                       std::vector<kadro_wstring>(1, in_pattern)));
            }

            // ICU calls do nothing when handed a failed status, so checking after each call
            // reports the first failure. Warnings do not count as failures.
            void CheckRegexStatus(UErrorCode in_status, kadro_wstring const& in_pattern)
            {
                if (U_FAILURE(in_status))
                {
                    ThrowRegexError(in_status, in_pattern);
                }
            }

            bool IsTrimmedByTrim(UChar32 in_char)
            {
                return (0x20 == in_char) || u_isWhitespace(in_char);
            }

            // The process converter, or null while no platform object exists (static objects
            // built at load, the first steps of start-up): callers then go through ICU directly.
            IWStringConverter* GetPlatformConverter()
            {
                Platform* platform = Platform::s_platform;
                return (nullptr == platform) ? nullptr : platform->GetWStringConverter();
            }

            // Sizes the buffer with the converter's bound so that one conversion suffices.
            std::string EncodeThroughConverter(IWStringConverter& in_converter, kadro_wstring const& in_text,
                                               EncodingType in_encoding)
            {
                int byteLength = in_converter.GetUpperBoundLengthAsEncoding(in_text, in_encoding);
                // The callers have already dealt with null and empty text, so a bound of 0 here is
                // an error.
                KD_ASSERT(byteLength);
                std::string result(static_cast<size_t>(byteLength), '\0');
                bool isTruncated = false;
                byteLength = in_converter.ConvertFromWString(in_text, reinterpret_cast<unsigned char*>(&result[0]),
                                                             byteLength, in_encoding, isTruncated);
                KD_ASSERT(!isTruncated);
                // The bound may exceed what was written, so the result is cut to the real byte
                // count.
                result.resize(static_cast<size_t>(byteLength));
                return result;
            }
        }

        kadro_wstring::kadro_wstring() : m_string(nullptr) {}

        // Copies the content, never the pointer, so two strings do not share storage. A null
        // source gives a null copy.
        kadro_wstring::kadro_wstring(kadro_wstring const& in_other) :
            m_string(in_other.m_string ? new icu::UnicodeString(*in_other.m_string) : nullptr)
        {
        }

        namespace
        {
            // A C string ends at its first zero byte. With an application encoding of
            // wider code units ("UTF-16", "UTF-32") a terminator of that width would be
            // looked for past the end of ordinary narrow text.
            int NarrowTextLength(char const* in_text, int in_length, EncodingType in_encoding)
            {
                // Here -3 stands for zero-terminated text. For single-byte code units it is passed
                // on unchanged; for wider ones the length is measured here.
                if ((-3 == in_length) && (EncodingInfo::GetNumBytesInCodeUnit(in_encoding) > 1))
                {
                    const size_t length = strlen(in_text);
                    KD_ASSERT(length <= static_cast<size_t>(INT32_MAX));
                    return static_cast<int>(length);
                }
                return in_length;
            }
        }

        // A null pointer gives the null string, while a pointer to an empty text gives an empty,
        // non-null one.
        kadro_wstring::kadro_wstring(char const* in_text) : m_string(nullptr)
        {
            if (nullptr != in_text)
            {
                AssignBytes(in_text, NarrowTextLength(in_text, -3, s_appCharEncoding), s_appCharEncoding);
            }
        }

        // The length is in bytes, or -3 for text that ends at its first zero byte. Any other
        // negative value fails the assertion in AssignBytes.
        kadro_wstring::kadro_wstring(char const* in_text, int in_length) : m_string(nullptr)
        {
            if (nullptr != in_text)
            {
                AssignBytes(in_text, NarrowTextLength(in_text, in_length, s_appCharEncoding), s_appCharEncoding);
            }
        }

        // The size is passed explicitly, so zero bytes inside the text are kept. An empty
        // std::string gives an empty string, not a null one.
        kadro_wstring::kadro_wstring(std::string const& in_text) : m_string(nullptr)
        {
            KD_ASSERT(in_text.size() <= static_cast<size_t>(INT32_MAX));
            AssignBytes(in_text.data(), static_cast<int>(in_text.size()), s_appCharEncoding);
        }

        kadro_wstring::kadro_wstring(wchar_t const* in_text) : m_string(nullptr)
        {
            if (nullptr != in_text)
            {
                // Treats wchar_t as a 4-byte little-endian unit, as on the usual Linux targets. A
                // platform with 2-byte wchar_t would need another encoding here.
                AssignBytes(in_text, -3, ENC_UTF_32LE);
            }
        }

        // The count is in wchar_t units and becomes bytes: 5 units are passed as 20. Any negative
        // count means zero-terminated text, unlike the char constructor, which accepts only -3.
        kadro_wstring::kadro_wstring(wchar_t const* in_text, int in_count) : m_string(nullptr)
        {
            if (nullptr != in_text)
            {
                AssignBytes(in_text, (in_count < 0) ? -3 : in_count * 4, ENC_UTF_32LE);
            }
        }

        kadro_wstring::kadro_wstring(std::wstring const& in_text) : m_string(nullptr)
        {
            // Checked against a quarter of the int range because the size is multiplied by 4 on
            // the next line.
            KD_ASSERT(in_text.size() <= static_cast<size_t>(INT32_MAX / 4));
            AssignBytes(in_text.data(), static_cast<int>(in_text.size() * 4), ENC_UTF_32LE);
        }

        kadro_wstring::kadro_wstring(unsigned char const* in_buffer, int in_length, EncodingType in_encoding) :
            m_string(nullptr)
        {
            if (nullptr != in_buffer)
            {
                AssignBytes(in_buffer, in_length, in_encoding);
            }
        }

        // SQL NULL becomes the null string, while character data of length 0 becomes an empty one.
        // The bytes are decoded with the encoding named in the metadata, not with the application
        // encoding. A length that does not fit an int makes the cast throw.
        kadro_wstring::kadro_wstring(SqlData& in_data) : m_string(nullptr)
        {
            SqlTypeMetadata* typeMeta = in_data.GetMetadata();
            KD_ASSERT(typeMeta && typeMeta->IsAnyCharacterType());
            if (in_data.IsNull())
            {
                return;
            }
            const int length =
                kadro_number_cast_throw<int, unsigned long>(in_data.GetLength(), __func__, __FILE__, __LINE__);
            AssignBytes(in_data.GetBuffer(), length, typeMeta->GetEncoding());
        }

        kadro_wstring::~kadro_wstring()
        {
            delete m_string;
        }

        // Reuses the existing storage when both sides have some. Otherwise the copy is made before
        // SetImpl deletes the old text, so a failed allocation leaves this string as it was.
        kadro_wstring& kadro_wstring::operator=(kadro_wstring const& in_other)
        {
            if (this == &in_other)
            {
                return *this;
            }
            if ((nullptr != m_string) && (nullptr != in_other.m_string))
            {
                // Into the storage this string has: a short text needs no allocation at all.
                *m_string = *in_other.m_string;
                // ICU reports a failed allocation by marking the string bogus instead of throwing,
                // so the failure is turned into an exception here. A source that was bogus already
                // is simply copied.
                if (m_string->isBogus() && !in_other.m_string->isBogus())
                {
                    throw std::bad_alloc();
                }
                return *this;
            }
            SetImpl(in_other.m_string ? new icu::UnicodeString(*in_other.m_string) : nullptr);
            return *this;
        }

        // Converts into a temporary and swaps, so this string keeps its old text if the conversion
        // throws. The temporary then frees the old storage. A null pointer makes this string null.
        kadro_wstring& kadro_wstring::operator=(char const* in_text)
        {
            kadro_wstring temp(in_text);
            Swap(temp);
            return *this;
        }

        kadro_wstring& kadro_wstring::operator=(std::string const& in_text)
        {
            kadro_wstring temp(in_text);
            Swap(temp);
            return *this;
        }

        kadro_wstring& kadro_wstring::operator=(wchar_t const* in_text)
        {
            kadro_wstring temp(in_text);
            Swap(temp);
            return *this;
        }

        // Replaces the text with in_length bytes decoded from in_encoding, or with zero-terminated
        // text when the length is -3. The callers filter out null pointers first. Whatever route
        // is taken, the result is non-null unless the converter leaves its output null.
        void kadro_wstring::AssignBytes(void const* in_bytes, int in_length, EncodingType in_encoding)
        {
            KD_ASSERT((-3 == in_length) || (0 <= in_length));
            if (0 == in_length)
            {
                // No bytes: the empty string on every path. Settled here because the converter
                // makes its own empty result through this constructor.
                SetImpl(new icu::UnicodeString());
                return;
            }
            IWStringConverter* converter = GetPlatformConverter();
            if (nullptr == converter)
            {
                // The decoded string comes back as a raw pointer, and SetImpl makes this object
                // its owner.
                SetImpl(ICUDirectConverter::Decode(in_bytes, in_length, in_encoding));
                return;
            }
            // Decode into a temporary: a conversion that throws from a constructor would
            // otherwise leave half-made storage that no destructor frees.
            kadro_wstring decoded;
            converter->ConvertToWString(static_cast<unsigned char const*>(in_bytes), in_length, in_encoding, decoded);
            Swap(decoded);
        }

        // Takes ownership of the pointer and deletes the previous storage. Passing the current
        // pointer again does nothing; without that test the string would delete what it is about
        // to keep.
        void kadro_wstring::SetImpl(icu::UnicodeString* in_impl)
        {
            if (in_impl != m_string)
            {
                delete m_string;
                m_string = in_impl;
            }
        }

        // Leaves the null string, not an empty one, so a cleared string no longer equals an empty
        // string.
        void kadro_wstring::Clear()
        {
            SetImpl(nullptr);
        }

        // Exchanges pointers only, so it cannot throw. The assignments and AssignBytes rely on
        // this for their last step.
        void kadro_wstring::Swap(kadro_wstring& io_other)
        {
            icu::UnicodeString* temp = m_string;
            m_string = io_other.m_string;
            io_other.m_string = temp;
        }

        void kadro_wstring::InitializeAppCharEncoding()
        {
            Platform::LogToStdErr("kadro_wstring::InitializeAnsiEncoding()");
            EncodingType encoding = KadroSettingReader::GetAppCharEncoding();
            if (ENC_INVALID == encoding)
            {
                // Not configured: the platform's default 8-bit encoding.
                encoding = ICUUtils::GetDefaultAnsiEncoding();
            }
            // Affects only conversions made from now on; strings that already exist hold UTF-16
            // and do not change.
            s_appCharEncoding = encoding;
        }

        void kadro_wstring::SetDriverManagerEncoding(EncodingType in_encoding)
        {
            Platform::LogToStdErr("kadro_wstring::SetDriverManagerEncoding()");
            s_driverManagerEncoding = in_encoding;
        }

        void kadro_wstring::SetDatabaseCharEncoding(EncodingType in_encoding)
        {
            s_databaseCharEncoding = in_encoding;
        }

        void kadro_wstring::SetDatabaseWCharEncoding(EncodingType in_encoding)
        {
            s_databaseWCharEncoding = in_encoding;
        }

        char const* kadro_wstring::GetEncodingName(EncodingType in_encoding)
        {
            return ICUUtils::GetEncoding(in_encoding);
        }

        // Two bytes for each UTF-16 code unit, without a terminator: a character outside the basic
        // plane takes two units and counts as 4 bytes.
        int kadro_wstring::GetLengthInBytes() const
        {
            return 2 * GetLength();
        }

        // Opens the storage for direct writing, with room for at least in_bytes bytes.
        // ReleaseWritableBuffer must follow before the string is used in any other way, because
        // ICU treats a string with an open buffer as unusable until then.
        char16_t* kadro_wstring::GetWritableBuffer(int in_bytes)
        {
            KD_ASSERT(0 <= in_bytes);
            // Rounds an odd byte count up, so 5 bytes get 3 units.
            int units = in_bytes / 2 + in_bytes % 2;
            if (nullptr == m_string)
            {
                // Creates an empty string with the capacity reserved, since there is no storage to
                // open yet.
                m_string = new icu::UnicodeString(units, 0, 0);
            }
            char16_t* buffer = m_string->getBuffer(units);
            if (nullptr == buffer)
            {
                KDTHROW(std::bad_alloc());
            }
            return buffer;
        }

        // Ends the writing begun by GetWritableBuffer and sets the new length. With -3 ICU looks
        // for the terminating zero itself. Otherwise the byte count is rounded down, so 5 bytes
        // keep 2 whole units. A null string has no open buffer and is left alone.
        void kadro_wstring::ReleaseWritableBuffer(int in_bytes)
        {
            if (nullptr == m_string)
            {
                return;
            }
            m_string->releaseBuffer((-3 == in_bytes) ? -1 : in_bytes / 2);
        }

        // Returns one UTF-16 unit, which may be half of a surrogate pair; Char32At gives the whole
        // character. Both require a non-null string and an index inside it.
        char16_t kadro_wstring::CodeUnitAt(int in_index) const
        {
            KD_ASSERT(m_string);
            KD_ASSERT((in_index >= 0) && (in_index < m_string->length()));
            return m_string->charAt(in_index);
        }

        int32_t kadro_wstring::Char32At(int in_index) const
        {
            KD_ASSERT(m_string);
            KD_ASSERT((in_index >= 0) && (in_index < m_string->length()));
            return m_string->char32At(in_index);
        }

        // Tests the whole character at the index, even when the index falls on either half of a
        // surrogate pair. A null string answers false for any index, while a non-null one asserts
        // that the index is in range. IsAlphaNumeric and IsWhitespace follow the same rules.
        bool kadro_wstring::IsAlpha(int in_index) const
        {
            if (nullptr == m_string)
            {
                return false;
            }
            KD_ASSERT((in_index >= 0) && in_index < (m_string->length()));
            return u_isalpha(m_string->char32At(in_index));
        }

        bool kadro_wstring::IsAlphaNumeric(int in_index) const
        {
            if (nullptr == m_string)
            {
                return false;
            }
            KD_ASSERT((in_index >= 0) && in_index < (m_string->length()));
            return u_isalnum(m_string->char32At(in_index));
        }

        bool kadro_wstring::IsWhitespace(int in_index) const
        {
            if (nullptr == m_string)
            {
                return false;
            }
            KD_ASSERT((in_index >= 0) && in_index < (m_string->length()));
            return u_isWhitespace(m_string->char32At(in_index));
        }

        // Accepts only encodings with single-byte code units, which includes UTF-8. Null and empty
        // strings both give an empty result, so the difference between them is lost here.
        std::string kadro_wstring::GetAsAnsiString(EncodingType in_encoding) const
        {
            KD_ASSERT(EncodingInfo::GetNumBytesInCodeUnit(in_encoding) == 1);
            if ((nullptr == m_string) || m_string->isEmpty())
            {
                return std::string();
            }
            IWStringConverter* converter = GetPlatformConverter();
            if (nullptr == converter)
            {
                return ICUDirectConverter::Encode(*m_string, in_encoding);
            }
            return EncodeThroughConverter(*converter, *this, in_encoding);
        }

        // Produces one wchar_t per character, so a surrogate pair becomes a single element. Null
        // and empty strings both give an empty result.
        std::wstring kadro_wstring::GetAsPlatformWString() const
        {
            if ((nullptr == m_string) || m_string->isEmpty())
            {
                return std::wstring();
            }
            IWStringConverter* converter = GetPlatformConverter();
            if (nullptr == converter)
            {
                std::string bytes = ICUDirectConverter::Encode(*m_string, ENC_UTF_32LE);
                size_t destByteLength = bytes.size();
                KD_ASSERT(0 == (destByteLength % sizeof(wchar_t)));
                std::wstring result(destByteLength / sizeof(wchar_t), L'\0');
                // The bytes are copied instead of cast, because a char buffer need not be aligned
                // for wchar_t.
                std::memcpy(&result[0], bytes.data(), destByteLength);
                return result;
            }
            int byteLength = converter->GetUpperBoundLengthAsEncoding(*this, ENC_UTF_32LE);
            KD_ASSERT(byteLength);
            // Rounds up to whole wchar_t elements so that the buffer holds at least byteLength
            // bytes: a bound of 10 gives 3 elements, or 12 bytes, where wchar_t has 4.
            std::wstring result((static_cast<size_t>(byteLength) + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
            bool isTruncated = false;
            byteLength = converter->ConvertFromWString(*this, reinterpret_cast<unsigned char*>(&result[0]), byteLength,
                                                       ENC_UTF_32LE, isTruncated);
            KD_ASSERT(!isTruncated);
            KD_ASSERT(byteLength % sizeof(wchar_t) == 0);
            // The second byteLength is the number of bytes really written, so the unused tail of
            // the estimate is cut off.
            result.resize(static_cast<size_t>(byteLength) / sizeof(wchar_t));
            return result;
        }

        bool kadro_wstring::operator==(kadro_wstring const& in_other) const
        {
            if ((nullptr == m_string) || (nullptr == in_other.m_string))
            {
                // With at least one side null, the pointers match only if both are null. A null
                // string therefore never equals an empty one.
                return m_string == in_other.m_string;
            }
            return *m_string == *in_other.m_string;
        }

        // Null sorts before every non-null string, including an empty one, and two nulls are not
        // less than each other. This agrees with operator== and gives ordered containers a
        // consistent order. The comparison is by UTF-16 code unit, not by the rules of a language.
        bool kadro_wstring::operator<(kadro_wstring const& in_other) const
        {
            if (nullptr == in_other.m_string)
            {
                return false;
            }
            if (nullptr == m_string)
            {
                return true;
            }
            return m_string->compare(*in_other.m_string) < 0;
        }

        bool kadro_wstring::IsEqual(kadro_wstring const& in_other, bool in_caseSensitive) const
        {
            if ((nullptr == m_string) || (nullptr == in_other.m_string))
            {
                return m_string == in_other.m_string;
            }
            return 0 == Compare(in_other, in_caseSensitive);
        }

        // Lets the caller choose the treatment of the letter I. The null test comes first, so null
        // equals only null in either mode.
        bool kadro_wstring::IsEqual(kadro_wstring const& in_other, CaseInsensitiveBehaviour in_behaviour) const
        {
            if ((nullptr == m_string) || (nullptr == in_other.m_string))
            {
                return m_string == in_other.m_string;
            }
            return 0 == Compare(in_other, in_behaviour);
        }

        // Shared end of the case-insensitive comparisons; callers must have handled null on both
        // sides. A negative length compares the whole strings. Otherwise each side is cut to at
        // most that many units, so ABCx and abcd are equal at length 3.
        int kadro_wstring::CompareCaseInsensitive(kadro_wstring const& in_other, int in_length,
                                                  CaseInsensitiveBehaviour in_behaviour) const
        {
            KD_ASSERT(m_string);
            KD_ASSERT(in_other.m_string);
            int thisLength = (in_length < 0) ? m_string->length() : ClampIndex(in_length, 0, m_string->length());
            int otherLength =
                (in_length < 0) ? in_other.m_string->length() : ClampIndex(in_length, 0, in_other.m_string->length());
            switch (in_behaviour)
            {
            case CASE_INSENSITIVE_DEFAULT:
                return CompareSign(
                    m_string->caseCompare(0, thisLength, *in_other.m_string, 0, otherLength, GetFoldOption()));

            case CASE_INSENSITIVE_TURKISH_I:
            {
                // Works on copies, because folding and replacing would otherwise change the
                // operands.
                icu::UnicodeString left(*m_string, 0, thisLength);
                icu::UnicodeString right(*in_other.m_string, 0, otherLength);
                left.foldCase(U_FOLD_CASE_DEFAULT);
                right.foldCase(U_FOLD_CASE_DEFAULT);
                icu::UnicodeString const& dotted = *LowercaseIWithDotCombiningCharacter().GetImpl();
                icu::UnicodeString const& plain = *LowercaseI().GetImpl();
                left.findAndReplace(dotted, plain);
                right.findAndReplace(dotted, plain);
                return CompareSign(left.compare(right));
            }

            default:
                kadro_abort(__func__, __FILE__, __LINE__, "Invalid enum value %ld", static_cast<long>(in_behaviour));
            }
        }

        // Null sorts before any non-null string, and two nulls compare equal. The type of the
        // second argument picks the overload: true compares the whole strings with case, whereas
        // the integer 1 compares only the first unit of this string.
        int kadro_wstring::Compare(kadro_wstring const& in_other, bool in_caseSensitive) const
        {
            if (nullptr == m_string)
            {
                return (nullptr == in_other.m_string) ? 0 : -1;
            }
            if (nullptr == in_other.m_string)
            {
                return 1;
            }
            if (in_caseSensitive)
            {
                return CompareSign(m_string->compare(*in_other.m_string));
            }
            return CompareCaseInsensitive(in_other, -1, CASE_INSENSITIVE_DEFAULT);
        }

        int kadro_wstring::Compare(kadro_wstring const& in_other, CaseInsensitiveBehaviour in_behaviour) const
        {
            if (nullptr == m_string)
            {
                return (nullptr == in_other.m_string) ? 0 : -1;
            }
            if (nullptr == in_other.m_string)
            {
                return 1;
            }
            return CompareCaseInsensitive(in_other, -1, in_behaviour);
        }

        // Forwards to the overload with start and length, so only this string is cut to in_length
        // while in_other is compared in full.
        int kadro_wstring::Compare(kadro_wstring const& in_other, int in_length) const
        {
            return Compare(in_other, 0, in_length);
        }

        // The two modes treat the length differently. With case, only this string is cut: abcdef
        // against abc at length 3 gives 0, but abc against abcdef at length 3 gives -1. Without
        // case both sides are cut, and the second pair also gives 0.
        int kadro_wstring::Compare(kadro_wstring const& in_other, int in_length, bool in_caseSensitive) const
        {
            if (in_caseSensitive)
            {
                return Compare(in_other, 0, in_length);
            }
            if (nullptr == m_string)
            {
                return (nullptr == in_other.m_string) ? 0 : -1;
            }
            if (nullptr == in_other.m_string)
            {
                return 1;
            }
            // A negative length would mean the whole string to CompareCaseInsensitive, so it
            // becomes 0, and two non-null strings then compare equal.
            return CompareCaseInsensitive(in_other, (in_length < 0) ? 0 : in_length, CASE_INSENSITIVE_DEFAULT);
        }

        // Compares a range of this string with all of in_other. The range is clamped instead of
        // asserted: for a 5-unit string, start 3 and length 10 select the last 2 units, and a
        // negative start counts as 0.
        int kadro_wstring::Compare(kadro_wstring const& in_other, int in_start, int in_length) const
        {
            if (nullptr == m_string)
            {
                return (nullptr == in_other.m_string) ? 0 : -1;
            }
            if (nullptr == in_other.m_string)
            {
                return 1;
            }
            int length = m_string->length();
            int start = ClampIndex(in_start, 0, length);
            int count = ClampIndex(in_length, 0, length - start);
            return CompareSign(m_string->compare(start, count, *in_other.m_string));
        }

        // False if either side is null; an empty prefix matches every non-null string.
        bool kadro_wstring::StartsWith(kadro_wstring const& in_prefix) const
        {
            if ((nullptr == m_string) || (nullptr == in_prefix.m_string))
            {
                return false;
            }
            return m_string->startsWith(*in_prefix.m_string);
        }

        kadro_wstring kadro_wstring::operator+(kadro_wstring const& in_other) const
        {
            kadro_wstring result(*this);
            if ((nullptr == result.m_string) && (nullptr != in_other.m_string))
            {
                // Gives the result storage even when in_other is empty, so null plus empty is
                // empty, and only null plus null stays null.
                result.m_string = new icu::UnicodeString();
            }
            result += in_other;
            return result;
        }

        // Appending a null string changes nothing, so a null string stays null. Appending any
        // other text to a null string copies that text, and the result is then non-null.
        kadro_wstring& kadro_wstring::operator+=(kadro_wstring const& in_other)
        {
            if (nullptr == in_other.m_string)
            {
                return *this;
            }
            if (nullptr == m_string)
            {
                m_string = new icu::UnicodeString(*in_other.m_string);
                return *this;
            }
            m_string->append(*in_other.m_string);
            return *this;
        }

        // The left text is decoded with the application encoding before it is joined. The overload
        // for char pointers works the same way, and there a null pointer acts as a null string.
        kadro_wstring operator+(std::string const& in_left, kadro_wstring const& in_right)
        {
            return kadro_wstring(in_left) + in_right;
        }

        kadro_wstring operator+(char const* in_left, kadro_wstring const& in_right)
        {
            return kadro_wstring(in_left) + in_right;
        }

        kadro_wstring operator+(wchar_t const* in_left, kadro_wstring const& in_right)
        {
            return kadro_wstring(in_left) + in_right;
        }

        // Out-of-range values are clamped, never reported. For hello, start 3 and length 10 give
        // lo, and a start beyond the end gives an empty string. A null string gives a null result.
        // The cut is by code unit and can split a surrogate pair.
        kadro_wstring kadro_wstring::Substr(int in_start, int in_length) const
        {
            kadro_wstring result;
            if (nullptr != m_string)
            {
                int length = m_string->length();
                int start = ClampIndex(in_start, 0, length);
                int count = ClampIndex(in_length, 0, length - start);
                result.m_string = new icu::UnicodeString(*m_string, start, count);
            }
            return result;
        }

        kadro_wstring kadro_wstring::Substr(int in_start) const
        {
            // The full length is more than what is left after in_start, and the clamp in the other
            // overload trims it to the remainder.
            return Substr(in_start, GetLength());
        }

        // Uses the same clamping as Substr: a negative length removes nothing, and one that is too
        // long removes up to the end. Returns this string so that calls can be chained.
        kadro_wstring& kadro_wstring::Remove(int in_start, int in_length)
        {
            if (nullptr != m_string)
            {
                int length = m_string->length();
                int start = ClampIndex(in_start, 0, length);
                int count = ClampIndex(in_length, 0, length - start);
                m_string->remove(start, count);
            }
            return *this;
        }

        // Replaces each occurrence from left to right, matching by exact code units. A null
        // argument or an empty in_old leaves the text as it is; an empty in_old would otherwise
        // give the loop nothing to advance over. An empty in_new deletes the matches.
        kadro_wstring& kadro_wstring::Replace(kadro_wstring const& in_old, kadro_wstring const& in_new)
        {
            if ((nullptr == m_string) || (nullptr == in_old.m_string) || (nullptr == in_new.m_string) ||
                in_old.m_string->isEmpty())
            {
                return *this;
            }
            int oldLength = in_old.m_string->length();
            int newLength = in_new.m_string->length();
            int pos = m_string->indexOf(*in_old.m_string, 0);
            while (pos >= 0)
            {
                m_string->replace(pos, oldLength, *in_new.m_string);
                // The search goes on after the inserted text, so a replacement that contains the
                // old text is not matched again. Replacing a by aa in aba gives aaba, then looks
                // from 2, finds 3 and ends with aabaa.
                pos = m_string->indexOf(*in_old.m_string, pos + newLength);
            }
            return *this;
        }

        // Removes whitespace at both ends as ICU defines it, so line breaks go as well as spaces
        // and tabs. No-break spaces stay, because u_isWhitespace excludes them.
        kadro_wstring& kadro_wstring::Trim()
        {
            if (nullptr == m_string)
            {
                return *this;
            }
            int end = m_string->length();
            while (end > 0)
            {
                // An index on the second half of a surrogate pair still yields the whole
                // character, and U16_LENGTH then steps back over both units.
                UChar32 c = m_string->char32At(end - 1);
                if (!IsTrimmedByTrim(c))
                {
                    break;
                }
                end -= U16_LENGTH(c);
            }
            int start = 0;
            // Stops at end, so a text made up only of whitespace, where end is already 0, is not
            // scanned twice.
            while (start < end)
            {
                UChar32 c = m_string->char32At(start);
                if (!IsTrimmedByTrim(c))
                {
                    break;
                }
                start += U16_LENGTH(c);
            }
            // The tail goes first because removing the front would shift the position held in end.
            m_string->truncate(end);
            m_string->remove(0, start);
            return *this;
        }

        // Removes only spaces and tabs, so a leading line break stops it, unlike Trim. RTrim
        // applies the same rule at the other end. Both characters are single units, so no
        // surrogate handling is needed.
        kadro_wstring& kadro_wstring::LTrim()
        {
            if (nullptr != m_string)
            {
                int start = 0;
                int length = m_string->length();
                while ((start < length) && ((0x20 == m_string->charAt(start)) || (0x09 == m_string->charAt(start))))
                {
                    ++start;
                }
                m_string->remove(0, start);
            }
            return *this;
        }

        kadro_wstring& kadro_wstring::RTrim()
        {
            if (nullptr != m_string)
            {
                int end = m_string->length();
                while ((end > 0) && ((0x20 == m_string->charAt(end - 1)) || (0x09 == m_string->charAt(end - 1))))
                {
                    --end;
                }
                m_string->truncate(end);
            }
            return *this;
        }

        kadro_wstring& kadro_wstring::ToUpper(Locale in_locale)
        {
            // Resolved before the null test, so an invalid locale value aborts even for a null
            // string. ToLower does the same.
            icu::Locale const& locale = GetIcuLocale(in_locale);
            if (nullptr != m_string)
            {
                // The length may change, since the German sharp s becomes SS, so positions found
                // before the call may no longer fit.
                m_string->toUpper(locale);
            }
            return *this;
        }

        kadro_wstring& kadro_wstring::ToLower(Locale in_locale)
        {
            icu::Locale const& locale = GetIcuLocale(in_locale);
            if (nullptr != m_string)
            {
                m_string->toLower(locale);
            }
            return *this;
        }

        // Cuts the text at the first zero unit at or after in_start, for instance after a buffer
        // was filled with a terminated text. Without such a unit the text keeps its full length.
        kadro_wstring& kadro_wstring::ShrinkToNullChar(int in_start)
        {
            if (nullptr != m_string)
            {
                int start = ClampIndex(in_start, 0, m_string->length());
                int pos = m_string->indexOf(static_cast<char16_t>(0), start);
                if (pos >= 0)
                {
                    m_string->truncate(pos);
                }
            }
            return *this;
        }

        // Returns a position counted from the beginning of the string, not from in_start, or -1.
        // An empty search text is never found, and a start outside the string is clamped.
        int kadro_wstring::Find(kadro_wstring const& in_string, int in_start) const
        {
            if ((nullptr == m_string) || (nullptr == in_string.m_string) || in_string.m_string->isEmpty())
            {
                return -1;
            }
            int start = ClampIndex(in_start, 0, m_string->length());
            return m_string->indexOf(*in_string.m_string, start);
        }

        // Here in_start is the lower limit of the search, not the point from which it runs
        // backwards. In abcabc, looking for bc from 2 gives 4, and from 5 gives -1 because no full
        // match is left.
        int kadro_wstring::FindLast(kadro_wstring const& in_string, int in_start) const
        {
            if ((nullptr == m_string) || (nullptr == in_string.m_string) || in_string.m_string->isEmpty())
            {
                return -1;
            }
            int length = m_string->length();
            int start = ClampIndex(in_start, 0, length);
            return m_string->lastIndexOf(*in_string.m_string, start, length - start);
        }

        // Returns the next token and moves io_position past its delimiter; start with 0 and go on
        // until it is -1. The last token arrives together with -1, so use it before testing. For
        // a;b with delimiter ; the first call gives a and 2, the second gives b and -1.
        kadro_wstring kadro_wstring::Tokenize(int& io_position, kadro_wstring const& in_delimiter) const
        {
            // Also covers a text that ends with a delimiter: for a; the first call leaves position
            // 2, which equals the length, and the next call returns a null string with -1.
            if ((nullptr == m_string) || (-1 == io_position) || (io_position >= m_string->length()))
            {
                io_position = -1;
                return kadro_wstring();
            }
            int start = (io_position < 0) ? 0 : io_position;
            // With a null or empty delimiter the rest of the text is returned as one token.
            bool searchable = (nullptr != in_delimiter.m_string) && !in_delimiter.m_string->isEmpty();
            kadro_wstring token;
            while (true)
            {
                int found = searchable ? m_string->indexOf(*in_delimiter.m_string, start) : -1;
                if (found < 0)
                {
                    io_position = -1;
                    token += Substr(start);
                    return token;
                }

                // A backslash right before the delimiter escapes it: the token keeps the delimiter
                // (without the backslash) and runs on to the next one.
                int backslash = m_string->indexOf(static_cast<char16_t>('\\'), start);
                int next = found + in_delimiter.m_string->length();
                if ((backslash >= 0) && (backslash + 1 == found))
                {
                    // In b\;c with delimiter ; the delimiter is at 2 and the backslash at 1. The
                    // token collects b and ; here, and the search resumes at 3. No further
                    // delimiter is found, so c is added and the token is b;c.
                    token += Substr(start, backslash - start);
                    token += in_delimiter;
                    // An escaped delimiter at the very end completes the last token, so -1 is set
                    // here instead of searching an empty remainder.
                    if (next >= m_string->length())
                    {
                        io_position = -1;
                        return token;
                    }
                    start = next;
                    continue;
                }

                io_position = next;
                token += Substr(start, found - start);
                return token;
            }
        }

        // Looks for the first match at or after io_start. On success io_start becomes the start of
        // the match and out_length its length, both in code units; without a match both are left
        // alone. A match may have length 0, so a caller looping over matches has to move on by
        // itself.
        bool kadro_wstring::RegexMatch(kadro_wstring const& in_pattern, int& io_start, int& out_length,
                                       unsigned int in_flags) const
        {
            KD_ASSERT(!(in_flags & (~KADRO_REGEX_VALID_FLAGS)));
            KD_ASSERT(m_string && in_pattern.m_string);

            UErrorCode status = U_ZERO_ERROR;
            icu::RegexMatcher matcher(*in_pattern.m_string, *m_string, in_flags, status);
            CheckRegexStatus(status, in_pattern);

            // This form of find resets the matcher and starts at the given index. An index outside
            // the text sets an error status, which is thrown below.
            bool found = matcher.find(io_start, status);
            CheckRegexStatus(status, in_pattern);
            if (!found)
            {
                return false;
            }
            int32_t matchStart = matcher.start(status);
            CheckRegexStatus(status, in_pattern);
            int32_t matchEnd = matcher.end(status);
            CheckRegexStatus(status, in_pattern);
            io_start = matchStart;
            out_length = matchEnd - matchStart;
            return true;
        }

        // In the replacement text ICU reads a dollar sign with a number as a capture group and a
        // backslash as an escape, so literal ones must be escaped.
        kadro_wstring& kadro_wstring::RegexReplace(kadro_wstring const& in_pattern, kadro_wstring const& in_replacement,
                                                   unsigned int in_flags)
        {
            KD_ASSERT(m_string && in_pattern.m_string && in_replacement.m_string);

            UErrorCode status = U_ZERO_ERROR;
            // Only bits within the valid mask may reach ICU; the first-only choice is read from
            // the unmasked flags below.
            icu::RegexMatcher matcher(*in_pattern.m_string, *m_string, in_flags & KADRO_REGEX_VALID_FLAGS, status);
            CheckRegexStatus(status, in_pattern);

            // The matcher refers to this string's text while it works, so the result is built
            // separately and assigned only after the status check. A failure therefore leaves the
            // text unchanged.
            icu::UnicodeString result = (in_flags & KADRO_REGEX_REPLACE_FIRST_ONLY)
                                            ? matcher.replaceFirst(*in_replacement.m_string, status)
                                            : matcher.replaceAll(*in_replacement.m_string, status);
            CheckRegexStatus(status, in_pattern);
            *m_string = result;
            return *this;
        }

        // Computes the length of in_count joined parts, where in_total is the sum of their lengths
        // in code units. Three parts totalling 10 with a separator of 2 give 10 + 2 * 2 = 14. Each
        // assertion comes before the arithmetic it protects, since unsigned overflow would wrap
        // without notice.
        int32_t kadro_wstring::CheckJoinSize(size_t in_count, size_t in_total, size_t in_separatorLength)
        {
            KD_ASSERT((0 == in_separatorLength) || (in_count <= SIZE_MAX / in_separatorLength));
            // Zero parts are handled apart, because in_count - 1 would wrap to the largest size_t.
            const size_t separators = (0 == in_count) ? 0 : (in_count - 1) * in_separatorLength;
            KD_ASSERT(in_total <= SIZE_MAX - separators);
            const size_t length = in_total + separators;
            KD_ASSERT(length <= SIZE_MAX / 2);
            // The limit applies to the size in bytes, two per unit, so that GetLengthInBytes still
            // fits an int.
            KD_ASSERT(length * 2 <= static_cast<size_t>(INT32_MAX));
            return static_cast<int32_t>(length);
        }

        size_t kadro_wstring::AddCombinedSize(size_t in_total, size_t in_length)
        {
            // Tests by subtraction, which cannot wrap, before the sum is formed.
            KD_ASSERT(in_length <= SIZE_MAX - in_total);
            return in_total + in_length;
        }
    }
}
