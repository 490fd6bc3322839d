/*
 * Converts integers to decimal text and back, for narrow and wide strings, and narrows an unsigned
 * long to int with a range check. Writing goes through one routine that fills a buffer from its
 * end towards its start, with zero and the 64-bit minimum handled before it. Reading has two
 * paths: a checked parser with a strict and a lenient mode, and a quicker one that expects digits
 * and falls back in steps to a loop taking one digit at a time. Wide text is turned into UTF-8
 * before it is parsed. Malformed text and values out of range raise different exception types.
 */
#include "Support/NumberConverter.h"

#include "DigitRun.h"

#include "Support/KadroThrow.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>
#include <type_traits>
#include <typeinfo>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // The two characters for n start at offset 2 * n, so 42 is read from offset 84. The
            // array holds 200 characters and the terminator.
            const char s_digitPairs[201] = "00010203040506070809"
                                           "10111213141516171819"
                                           "20212223242526272829"
                                           "30313233343536373839"
                                           "40414243444546474849"
                                           "50515253545556575859"
                                           "60616263646566676869"
                                           "70717273747576777879"
                                           "80818283848586878889"
                                           "90919293949596979899";

            // The text is 20 characters long without its terminator; CopyMinimumIntToBuffer relies
            // on that count.
            const char s_int64MinText[] = "-9223372036854775808";

            // Widest text of each type plus the terminator.
            template <typename T>
            struct WidestText
            {
                // digits10 is one less than the longest digit count of these types, so one is
                // added for that digit, one for the terminator and, for signed types, one for the
                // minus. For int this is 9 + 3 = 12, which "-2147483648" and its terminator fill
                // exactly.
                static const size_t s_size = std::is_signed<T>::value ? std::numeric_limits<T>::digits10 + 3
                                                                      : std::numeric_limits<T>::digits10 + 2;
            };

            // Gives the absolute value as an unsigned 64-bit number. The subtraction is done in
            // unsigned arithmetic, which wraps by definition, so even the 64-bit minimum gives
            // 2^63, where negating it as a signed value would overflow.
            template <typename T>
            unsigned long long Magnitude(T in_value)
            {
                if (std::is_signed<T>::value && (in_value < 0))
                {
                    // Going through long long first extends the sign: -5 becomes 2^64 - 5, and 0
                    // minus that wraps round to 5.
                    return 0ULL - static_cast<unsigned long long>(static_cast<long long>(in_value));
                }
                return static_cast<unsigned long long>(in_value);
            }

            [[noreturn]] void ThrowNumToStrFailed()
            {
                KDTHROW(NumberConversionInvalidDataException(kadro_wstring("NumToStrConvFailed")));
            }

            // Places the int64 minimum, which has no positive twin, ending before in_end.
            char* CopyMinimumIntToBuffer(char* io_buffer, size_t in_room)
            {
                // in_room does not count the terminator, which ConvertToString has already written
                // just past it.
                if (in_room < 20)
                {
                    KDTHROW(NumberConversionInvalidDataException(
                        KDN_LOCALIZABLE_DIAG1(SUPPORT_ERROR, kadro_wstring("StrToNumConvFailed"),
                                              kadro_wstring(reinterpret_cast<unsigned char const*>(s_int64MinText), -3,
                                                            kadro_wstring::s_appCharEncoding))));
                }
                // The text is right-aligned like all other results, so with a room of 24 it starts
                // at offset 4.
                char* start = io_buffer + in_room - 20;
                bytecopy(start, 20, s_int64MinText, 20);
                return start;
            }

            // Writes the digits backwards ending at in_end; in_limit is the lowest writable byte
            // (null: no length test). Returns null when the text does not fit.
            char* WriteDigitsBackwards(unsigned long long in_value, bool in_negative, char* in_end,
                                       char const* in_limit)
            {
                char* pos = in_end;
                // Two digits are taken per division while at least two bytes are free. For 1234
                // the loop places "34", then "12", and ends with 0; for 105 it places "05" and
                // leaves 1 to the loop below.
                while ((in_value >= 10) && ((nullptr == in_limit) || (pos - in_limit >= 2)))
                {
                    pos -= 2;
                    std::memcpy(pos, s_digitPairs + 2 * (in_value % 100), 2);
                    in_value /= 100;
                }
                // Takes the leading digit left over by the pairs, or single digits when fewer than
                // two bytes are free. With one free byte and the value 12 it writes '2', then
                // finds pos at the limit and returns null.
                while (0 != in_value)
                {
                    if ((nullptr != in_limit) && (pos == in_limit))
                    {
                        return nullptr;
                    }
                    *--pos = static_cast<char>('0' + in_value % 10);
                    in_value /= 10;
                }
                if (in_negative)
                {
                    // The sign needs a byte of its own, so a number whose digits just fill the
                    // buffer still fails when it is negative.
                    if ((nullptr != in_limit) && (pos == in_limit))
                    {
                        return nullptr;
                    }
                    *--pos = '-';
                }
                return pos;
            }

            // Builds the text in a local buffer sized by WidestText, which is why
            // WriteDigitsBackwards can be called without a limit. A change to that size must keep
            // room for the longest value of T.
            template <typename T>
            std::string IntegerToNarrow(T in_value)
            {
                char buffer[WidestText<T>::s_size];
                char* end = buffer + sizeof(buffer) - 1;
                *end = '\0';
                if (0 == in_value)
                {
                    return std::string("0");
                }
                // The is_signed test matters for unsigned long long: 2^63 cast to long long equals
                // the minimum on the usual two's complement platforms and would otherwise come out
                // with a minus sign.
                if (std::is_signed<T>::value &&
                    (static_cast<long long>(in_value) == std::numeric_limits<long long>::min()))
                {
                    return std::string(s_int64MinText);
                }
                bool negative = std::is_signed<T>::value && (in_value < 0);
                char* start = WriteDigitsBackwards(Magnitude(in_value), negative, end, nullptr);
                // The digits end at end but rarely start at buffer, so the string is built from
                // the range between the two pointers.
                return std::string(start, end);
            }

            // The narrow text consists of ASCII digits and perhaps a minus, which are the same
            // bytes in UTF-8, so it can be decoded as such.
            template <typename T>
            kadro_wstring IntegerToWide(T in_value)
            {
                std::string text = IntegerToNarrow(in_value);
                return kadro_wstring(reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size()),
                                     ENC_UTF_8);
            }

            // Turns the offending input into wide text for an exception message. The length passes
            // through the checked cast, so one above the int maximum is reported there instead of
            // being cut to a wrong or negative number.
            kadro_wstring ParameterText(char const* in_text, size_t in_length)
            {
                int length = kadro_number_cast_throw<int, unsigned long>(in_length, "Orig", __FILE__, __LINE__);
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text), length,
                                     kadro_wstring::s_appCharEncoding);
            }

            // Reports text that is not a number, as opposed to ThrowOutOfRange, which is for a
            // number the target type cannot hold. Callers can tell the two apart by exception
            // type.
            [[noreturn]] void ThrowInvalidData(kadro_wstring const& in_text)
            {
                KDTHROW(NumberConversionInvalidDataException(
                    KDN_LOCALIZABLE_DIAG1(SUPPORT_ERROR, kadro_wstring("StrToNumConvFailed"), in_text)));
            }

            // The key selects the message: the callers pass separate ones for overflow, for
            // underflow and for a minus sign before an unsigned type.
            [[noreturn]] void ThrowOutOfRange(char const* in_key, kadro_wstring const& in_text)
            {
                KDTHROW(NumberConversionOutOfRangeException(
                    KDN_LOCALIZABLE_DIAG1(SUPPORT_ERROR, kadro_wstring(in_key), in_text)));
            }

            // One accumulation step with the exact range test; false when it leaves the range.
            template <typename T>
            bool Accumulate(T& io_value, int in_digit, bool in_negative)
            {
                // The tests run in 64 bits with the signedness of T, so narrow types are not
                // caught by their own overflow.
                typedef typename std::conditional<std::is_signed<T>::value, long long, unsigned long long>::type Wide;
                const Wide max = static_cast<Wide>(std::numeric_limits<T>::max());
                const Wide min = static_cast<Wide>(std::numeric_limits<T>::min());
                const Wide value = static_cast<Wide>(io_value);
                const Wide digit = static_cast<Wide>(in_digit);
                if (!in_negative)
                {
                    // The first test ensures that value * 10 cannot overflow in the second, so
                    // their order matters. For signed char, 12 passes 12 > 127 / 10, then 120 >
                    // 127 - 8 refuses the digit 8.
                    if ((value > max / 10) || (value * 10 > max - digit))
                    {
                        return false;
                    }
                    io_value = static_cast<T>(value * 10 + digit);
                }
                else
                {
                    // Mirror of the test above: for signed char, -120 < -128 + 8 is false, so -128
                    // is accepted, while the digit 9 fails against -119.
                    if ((value < min / 10) || (value * 10 < min + digit))
                    {
                        return false;
                    }
                    io_value = static_cast<T>(value * 10 - digit);
                }
                return true;
            }

            // The strict-or-lenient parser. in_counted: exactly in_length characters are read;
            // otherwise up to the terminator.
            /// The characters a leading sign takes (0 or 1); a minus before an unsigned type is
            /// out of its range.
            template <typename T>
            size_t ReadSign(char const* in_strValue, size_t in_length, bool& out_negative)
            {
                out_negative = false;
                if ('+' == in_strValue[0])
                {
                    return 1;
                }
                if ('-' != in_strValue[0])
                {
                    return 0;
                }
                // This applies to the sign itself, not the value, so "-0" is also refused for an
                // unsigned type.
                if (!std::is_signed<T>::value)
                {
                    ThrowOutOfRange("StrToNumConvFailedUnsigned", ParameterText(in_strValue, in_length));
                }
                out_negative = true;
                return 1;
            }

            // Strict mode accepts an optional sign followed by digits and nothing else. Lenient
            // mode takes the leading digits and stops at the first other character: "12abc" gives
            // 12, and "abc" or " 12" gives 0, since blanks are not skipped. A value out of range
            // throws in both modes.
            template <typename T>
            T StringToInteger(char const* in_strValue, size_t in_length, bool in_counted, bool in_strict)
            {
                KD_ASSERT(in_strValue);
                // Without in_counted the passed length is ignored, which is why such callers pass
                // 0.
                size_t length = in_counted ? in_length : std::strlen(in_strValue);
                // An empty counted text is an error even in lenient mode, whereas an empty
                // terminated one goes on and gives 0 there. Leaving here also keeps ReadSign from
                // reading a character that the caller did not count.
                if (in_counted && (0 == length))
                {
                    ThrowInvalidData(ParameterText(in_strValue, 0));
                }

                bool negative = false;
                size_t pos = ReadSign<T>(in_strValue, length, negative);

                // Nothing follows the optional sign: the text is empty, "+" or "-".
                if (pos == length)
                {
                    if (in_strict)
                    {
                        ThrowInvalidData(ParameterText(in_strValue, length));
                    }
                    return 0;
                }

                T value = 0;
                bool outOfRange = false;
                for (; pos < length; ++pos)
                {
                    unsigned char c = static_cast<unsigned char>(in_strValue[pos]);
                    if ((c < '0') || (c > '9'))
                    {
                        if (in_strict)
                        {
                            ThrowInvalidData(ParameterText(in_strValue, length));
                        }
                        break;
                    }
                    // After the range is left, the loop goes on checking characters but adds
                    // nothing more. In strict mode "99999x" read as short is therefore reported as
                    // invalid data, not as an overflow; in lenient mode it is an overflow.
                    if (!outOfRange && !Accumulate(value, c - '0', negative))
                    {
                        outOfRange = true;
                    }
                }
                if (outOfRange)
                {
                    ThrowOutOfRange(negative ? "StrToNumConvFailedUnderflow" : "StrToNumConvFailedOverflow",
                                    ParameterText(in_strValue, length));
                }
                return value;
            }

            std::string WideToUtf8(kadro_wstring const& in_value)
            {
                return in_value.GetAsAnsiString(ENC_UTF_8);
            }
        }

        // The language sets entries without an initialiser to zero. An index must be taken as
        // unsigned char, since a plain char may be negative.
        const unsigned char NumberConverter::s_isDigitLookupTable[256] = {
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,
        };

        // Writes the number right-aligned into the caller's buffer and returns a pointer to its
        // first character, which is usually not io_buffer. With a length of 8, the value 42 has
        // its terminator at offset 7 and starts at offset 5. The result lives only as long as that
        // buffer. A length too small for the value throws.
        template <typename T>
        char* NumberConverter::ConvertToString(T in_value, unsigned short in_bufferLength, char* io_buffer)
        {
            KD_ASSERT(io_buffer);
            // Zero needs two bytes and the terminator is written before any test.
            KD_ASSERT(in_bufferLength >= 2);
            char* end = io_buffer + in_bufferLength - 1;
            *end = '\0';
            // WriteDigitsBackwards writes nothing for zero, so the digit is placed here.
            if (0 == in_value)
            {
                end[-1] = '0';
                return end - 1;
            }
            if (std::is_signed<T>::value && (static_cast<long long>(in_value) == std::numeric_limits<long long>::min()))
            {
                return CopyMinimumIntToBuffer(io_buffer, in_bufferLength - 1);
            }
            bool negative = std::is_signed<T>::value && (in_value < 0);
            // Passing io_buffer as the limit turns on the length test. With a length of 3, 1234
            // gets "34" into the two usable bytes, then null comes back and the call throws.
            char* start = WriteDigitsBackwards(Magnitude(in_value), negative, end, io_buffer);
            if (nullptr == start)
            {
                ThrowNumToStrFailed();
            }
            return start;
        }

        // The template body is in this source file, so a type that other sources are to use needs
        // its own instantiation here.
        template char* NumberConverter::ConvertToString<signed char>(signed char, unsigned short, char*);
        template char* NumberConverter::ConvertToString<unsigned char>(unsigned char, unsigned short, char*);
        template char* NumberConverter::ConvertToString<short>(short, unsigned short, char*);
        template char* NumberConverter::ConvertToString<unsigned short>(unsigned short, unsigned short, char*);
        template char* NumberConverter::ConvertToString<int>(int, unsigned short, char*);
        template char* NumberConverter::ConvertToString<unsigned int>(unsigned int, unsigned short, char*);
        template char* NumberConverter::ConvertToString<long long>(long long, unsigned short, char*);
        template char* NumberConverter::ConvertToString<unsigned long long>(unsigned long long, unsigned short, char*);

        template <typename T>
        kadro_wstring NumberConverter::ConvertToWString(T in_value)
        {
            return IntegerToWide(in_value);
        }

        template kadro_wstring NumberConverter::ConvertToWString<signed char>(signed char);
        template kadro_wstring NumberConverter::ConvertToWString<short>(short);
        template kadro_wstring NumberConverter::ConvertToWString<int>(int);
        template kadro_wstring NumberConverter::ConvertToWString<long long>(long long);
        template kadro_wstring NumberConverter::ConvertToWString<unsigned char>(unsigned char);
        template kadro_wstring NumberConverter::ConvertToWString<unsigned short>(unsigned short);
        template kadro_wstring NumberConverter::ConvertToWString<unsigned int>(unsigned int);
        template kadro_wstring NumberConverter::ConvertToWString<unsigned long long>(unsigned long long);

        // The named functions let callers fix the integer width without naming a template
        // argument; the work is the same as in ConvertToWString.
        kadro_wstring NumberConverter::ConvertInt8ToWString(signed char in_value)
        {
            return IntegerToWide(in_value);
        }

        kadro_wstring NumberConverter::ConvertInt16ToWString(short in_value)
        {
            return IntegerToWide(in_value);
        }

        kadro_wstring NumberConverter::ConvertInt32ToWString(int in_value)
        {
            return IntegerToWide(in_value);
        }

        kadro_wstring NumberConverter::ConvertInt64ToWString(long long in_value)
        {
            return IntegerToWide(in_value);
        }

        // The native variants take 64-bit values, so they behave exactly like the Int64 and UInt64
        // ones.
        kadro_wstring NumberConverter::ConvertIntNativeToWString(long long in_value)
        {
            return IntegerToWide(in_value);
        }

        kadro_wstring NumberConverter::ConvertUInt16ToWString(unsigned short in_value)
        {
            return IntegerToWide(in_value);
        }

        kadro_wstring NumberConverter::ConvertUInt32ToWString(unsigned int in_value)
        {
            return IntegerToWide(in_value);
        }

        kadro_wstring NumberConverter::ConvertUInt64ToWString(unsigned long long in_value)
        {
            return IntegerToWide(in_value);
        }

        kadro_wstring NumberConverter::ConvertUIntNativeToWString(unsigned long long in_value)
        {
            return IntegerToWide(in_value);
        }

        std::string NumberConverter::ConvertInt32ToString(int in_value)
        {
            return IntegerToNarrow(in_value);
        }

        std::string NumberConverter::ConvertUInt16ToString(unsigned short in_value)
        {
            return IntegerToNarrow(in_value);
        }

        std::string NumberConverter::ConvertUInt32ToString(unsigned int in_value)
        {
            return IntegerToNarrow(in_value);
        }

        // Reads exactly in_length characters, so the text needs no terminator. An empty text
        // throws even when in_strict is false.
        short NumberConverter::ConvertStringToInt16(char const* in_value, size_t in_length, bool in_strict)
        {
            return StringToInteger<short>(in_value, in_length, true, in_strict);
        }

        short NumberConverter::ConvertWStringToInt16(kadro_wstring const& in_value, bool in_strict)
        {
            // The temporary UTF-8 string lives until the whole expression is finished, so the
            // pointer from c_str() stays valid during the parse. Splitting this line would need a
            // named string.
            return StringToInteger<short>(WideToUtf8(in_value).c_str(), 0, false, in_strict);
        }

        int NumberConverter::ConvertStringToInt32(char const* in_value, bool in_strict)
        {
            return StringToInteger<int>(in_value, 0, false, in_strict);
        }

        // The text is handed on as a terminated string, so parsing ends at the first null byte,
        // even if the string object is longer.
        int NumberConverter::ConvertStringToInt32(std::string const& in_value, bool in_strict)
        {
            return StringToInteger<int>(in_value.c_str(), 0, false, in_strict);
        }

        int NumberConverter::ConvertWStringToInt32(kadro_wstring const& in_value, bool in_strict)
        {
            return StringToInteger<int>(WideToUtf8(in_value).c_str(), 0, false, in_strict);
        }

        long long NumberConverter::ConvertWStringToIntNative(kadro_wstring const& in_value, bool in_strict)
        {
            return StringToInteger<long long>(WideToUtf8(in_value).c_str(), 0, false, in_strict);
        }

        // A leading minus throws an out-of-range exception for the unsigned readers, with or
        // without in_strict.
        unsigned short NumberConverter::ConvertStringToUInt16(char const* in_value, bool in_strict)
        {
            return StringToInteger<unsigned short>(in_value, 0, false, in_strict);
        }

        unsigned short NumberConverter::ConvertStringToUInt16(std::string const& in_value, bool in_strict)
        {
            return StringToInteger<unsigned short>(in_value.c_str(), 0, false, in_strict);
        }

        unsigned short NumberConverter::ConvertWStringToUInt16(kadro_wstring const& in_value, bool in_strict)
        {
            return StringToInteger<unsigned short>(WideToUtf8(in_value).c_str(), 0, false, in_strict);
        }

        // Counted like ConvertStringToInt16: no terminator is needed, and an empty text throws in
        // either mode.
        unsigned int NumberConverter::ConvertStringToUInt32(char const* in_value, size_t in_length, bool in_strict)
        {
            return StringToInteger<unsigned int>(in_value, in_length, true, in_strict);
        }

        unsigned int NumberConverter::ConvertStringToUInt32(std::string const& in_value, bool in_strict)
        {
            return StringToInteger<unsigned int>(in_value.c_str(), 0, false, in_strict);
        }

        unsigned int NumberConverter::ConvertWStringToUInt32(kadro_wstring const& in_value, bool in_strict)
        {
            return StringToInteger<unsigned int>(WideToUtf8(in_value).c_str(), 0, false, in_strict);
        }

        // All 64 bits are usable: Accumulate tests in unsigned long long here, so
        // 18446744073709551615 is accepted and one more is an overflow.
        unsigned long long NumberConverter::ConvertStringToUInt64(char const* in_value, bool in_strict)
        {
            return StringToInteger<unsigned long long>(in_value, 0, false, in_strict);
        }

        unsigned long long NumberConverter::ConvertStringToUIntNative(std::string const& in_value, bool in_strict)
        {
            return StringToInteger<unsigned long long>(in_value.c_str(), 0, false, in_strict);
        }

        unsigned long long NumberConverter::ConvertWStringToUIntNative(kadro_wstring const& in_value, bool in_strict)
        {
            return StringToInteger<unsigned long long>(WideToUtf8(in_value).c_str(), 0, false, in_strict);
        }

        namespace
        {
            // Every text the short path does not take: signs alone, leading zeros past 19
            // characters, bytes other than digits (whose arithmetic is kept), values out of range.
            template <typename T>
            __attribute__((noinline)) T IntegerFromLongText(char const* in_strValue, size_t in_length)
            {
                bool negative = false;
                size_t pos = ReadSign<T>(in_strValue, in_length, negative);
                T value = 0;
                bool outOfRange = false;
                // Unlike StringToInteger, this loop stops at the first digit that leaves the
                // range, as no later character can change the outcome. For unsigned char, "300"
                // fails at its last digit, because 30 > 255 / 10.
                for (; (pos < in_length) && !outOfRange; ++pos)
                {
                    // The caller guarantees digits; no character test here.
                    int digit = static_cast<unsigned char>(in_strValue[pos] - '0');
                    outOfRange = !Accumulate(value, digit, negative);
                }
                if (outOfRange)
                {
                    ThrowOutOfRange(negative ? "StrToNumConvFailedUnderflow" : "StrToNumConvFailedOverflow",
                                    ParameterText(in_strValue, in_length));
                }
                return value;
            }

            // Up to 8 characters with a sign first; others go on to the checked loop.
            template <typename T>
            __attribute__((noinline)) T IntegerFromShortSignedText(char const* in_strValue, size_t in_length)
            {
                uint64_t magnitude = 0;
                bool negative = false;
                T value = 0;
                // magnitude and value are used only if both calls succeed. Otherwise the text is
                // read again from its start, so nothing half done is carried over.
                if (DigitRun::ReadShortInteger(in_strValue, in_length, magnitude, negative) &&
                    DigitRun::ToInteger(magnitude, negative, value))
                {
                    return value;
                }
                return IntegerFromLongText<T>(in_strValue, in_length);
            }

            // Texts of 9 characters or more.
            template <typename T>
            __attribute__((noinline)) T IntegerFromMiddleText(char const* in_strValue, size_t in_length)
            {
                // An empty text also arrives here, because the length test in
                // ConvertStringToIntegerTypeUnsafe wraps for 0. It must leave before the first
                // character is read.
                if (0 == in_length)
                {
                    return 0;
                }
                // An optional sign and 1 to 19 digits, which fit 64 bits: read eight at a time, then
                // one exact range test.
                const bool negative = ('-' == in_strValue[0]);
                const size_t pos = (negative || ('+' == in_strValue[0])) ? 1 : 0;
                uint64_t magnitude = 0;
                T value = 0;
                // The unsigned subtraction checks both ends at once: 1 to 19 digits pass, and 0
                // would wrap to a huge number. Nineteen digits stay below 10^19, which is under
                // 2^64, whereas twenty may not fit and go to the loop with its test at each digit.
                if ((in_length - pos - 1 < 19) && DigitRun::ReadAll(in_strValue + pos, in_length - pos, magnitude) &&
                    DigitRun::ToInteger(magnitude, negative, value))
                {
                    return value;
                }
                return IntegerFromLongText<T>(in_strValue, in_length);
            }
        }

        // Chooses a reader by length and leaves the rare cases to separate functions that are kept
        // from being inlined here. There is no strict mode and no check that reports a character
        // other than a digit, so the caller must already know that the text is a number. An empty
        // text gives 0.
        template <typename T>
        T NumberConverter::ConvertStringToIntegerTypeUnsafe(char const* in_strValue, size_t in_length)
        {
            KD_ASSERT(in_strValue);
            // Lengths 1 to 8 pass; 0 wraps to the largest size_t and takes the other branch.
            if (in_length - 1 < 8)
            {
                // The usual case: digits in one word.
                uint64_t magnitude = 0;
                // A type with digits10 of 8 or more holds every number of eight digits, so the
                // comparison matters only for the 8-bit and 16-bit types. A value that is too
                // large is not reported here but goes on to the slower functions.
                if (DigitRun::ReadShortDigits(in_strValue, in_length, magnitude) &&
                    ((std::numeric_limits<T>::digits10 >= 8) ||
                     (magnitude <= static_cast<unsigned long long>(std::numeric_limits<T>::max()))))
                {
                    return static_cast<T>(magnitude);
                }
                return IntegerFromShortSignedText<T>(in_strValue, in_length);
            }
            return IntegerFromMiddleText<T>(in_strValue, in_length);
        }

        template unsigned char NumberConverter::ConvertStringToIntegerTypeUnsafe<unsigned char>(char const*, size_t);
        template signed char NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>(char const*, size_t);
        template short NumberConverter::ConvertStringToIntegerTypeUnsafe<short>(char const*, size_t);
        template unsigned short NumberConverter::ConvertStringToIntegerTypeUnsafe<unsigned short>(char const*, size_t);
        template int NumberConverter::ConvertStringToIntegerTypeUnsafe<int>(char const*, size_t);
        template unsigned int NumberConverter::ConvertStringToIntegerTypeUnsafe<unsigned int>(char const*, size_t);
        template long long NumberConverter::ConvertStringToIntegerTypeUnsafe<long long>(char const*, size_t);
        template unsigned long long NumberConverter::ConvertStringToIntegerTypeUnsafe<unsigned long long>(char const*,
                                                                                                          size_t);

        // The sign is not counted: Magnitude turns -42 into 42 before the digits are counted.
        template <typename T>
        unsigned char NumberConverter::GetNumberOfDigits(T in_value)
        {
            return static_cast<unsigned char>(DigitRun::DigitCount(Magnitude(in_value)));
        }

        template unsigned char NumberConverter::GetNumberOfDigits<signed char>(signed char);
        template unsigned char NumberConverter::GetNumberOfDigits<unsigned char>(unsigned char);
        template unsigned char NumberConverter::GetNumberOfDigits<short>(short);
        template unsigned char NumberConverter::GetNumberOfDigits<unsigned short>(unsigned short);
        template unsigned char NumberConverter::GetNumberOfDigits<int>(int);
        template unsigned char NumberConverter::GetNumberOfDigits<unsigned int>(unsigned int);
        template unsigned char NumberConverter::GetNumberOfDigits<long long>(long long);
        template unsigned char NumberConverter::GetNumberOfDigits<unsigned long long>(unsigned long long);

        namespace Impl
        {
            // Formats a value for the text of a cast exception.
            template <typename T>
            std::string SourceToStr(T in_value)
            {
                std::ostringstream stream;
                stream << in_value;
                return stream.str();
            }

            template std::string SourceToStr<unsigned long>(unsigned long);
        }

        // Narrows to int and reports a value that does not fit through ThrowNumberCastException.
        // It looks at the low 32 bits first and then checks that nothing was lost above them.
        template <>
        int kadro_number_cast_throw<int, unsigned long>(unsigned long in_value, char const* in_context,
                                                        char const* in_file, int in_line)
        {
            int low = static_cast<int>(static_cast<uint32_t>(in_value & 0xFFFFFFFFUL));
            // Bit 31 is set, so the low half does not fit a positive int: 2147483648 ends up here.
            if (low < 0)
            {
                Impl::ThrowNumberCastException(in_context, in_line, Impl::SourceToStr(in_value).c_str(),
                                               typeid(unsigned long).name(), typeid(int).name(), in_file,
                                               "due to being outside the maximum bound of the new type.");
            }
            // The low half looks valid but higher bits were dropped: 4294967301 is 2^32 + 5, gives
            // low = 5 and differs. As low is not negative at this point, the cast back adds no
            // sign bits.
            if (in_value != static_cast<unsigned long>(low))
            {
                Impl::ThrowNumberCastException(in_context, in_line, Impl::SourceToStr(in_value).c_str(),
                                               typeid(unsigned long).name(), typeid(int).name(), in_file,
                                               "due to being outside the bound of the new type.");
            }
            return low;
        }
    }
}
