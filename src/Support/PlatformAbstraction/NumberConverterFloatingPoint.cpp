// The floating-point half of NumberConverter, the printer modp_dtoa3 and the parser atod.

#include "DecimalToBinary.h"
#include "DigitRun.h"
#include "Support/ConversionUtilities.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        // ParseWord matches texts against these narrow words and DoubleToCharArrayHelper prints
        // them. The longest, -INFINITY, has 9 characters. That is the upper length limit in
        // ParseWord, and with its NUL it must also fit PRINT_BUFFER_SIZE.
        const std::string POS_INF_STR("INFINITY");
        const std::string NEG_INF_STR("-INFINITY");
        const std::string NAN_STR("NaN");
        const kadro_wstring POS_INF_WSTR(reinterpret_cast<unsigned char const*>("INFINITY"), -3, ENC_UTF_8);
        const kadro_wstring NEG_INF_WSTR(reinterpret_cast<unsigned char const*>("-INFINITY"), -3, ENC_UTF_8);
        const kadro_wstring NAN_WSTR(reinterpret_cast<unsigned char const*>("NaN"), -3, ENC_UTF_8);

        // While this is true, ConvertStringToFloatingPoint and ParsePlain skip their shortcuts,
        // and ParseText scans with ScanStrtodNumber instead of ScanAtodNumber. The words of
        // ParseWord are still tried first, and the free function atod does not look at the flag.
        bool ConversionUtilities::s_UseStdlibStrtod = false;

        namespace
        {
            // Callers of the ConvertDouble functions must supply this many bytes. A long result
            // such as -1.79769313486232e+308 takes 22 characters and a NUL.
            const size_t PRINT_BUFFER_SIZE = 25;

            // The fast parser copies at most this many characters; a longer text is never
            // consumed whole.
            const int32_t ATOD_MAX_TEXT = 1279;

            // atod's grammar: characters 1 to 32 skipped, a sign, digits with one optional '.',
            // an optional exponent whose digits are read while its value is below 309. Returns
            // the end; out_hasDigits tells whether the mantissa had a digit.
            char const* ScanAtodNumber(char const* in_text, DecimalNumber& out_number, bool& out_hasDigits)
            {
                out_number = DecimalNumber();
                out_hasDigits = false;
                char const* p = in_text;
                // A NUL lies outside this range and outside every class tested below, so the scan
                // cannot run past the terminator. The text must therefore be NUL-terminated.
                while ((static_cast<unsigned char>(*p) >= 1) && (static_cast<unsigned char>(*p) <= 32))
                {
                    ++p;
                }
                if (('+' == *p) || ('-' == *p))
                {
                    out_number.m_negative = ('-' == *p);
                    ++p;
                }

                // The mantissa's bounds point into the caller's text, after the sign and before
                // any exponent. That text has to stay alive until the number has been converted.
                out_number.m_textBegin = p;
                while (('0' <= *p) && ('9' >= *p))
                {
                    out_hasDigits = true;
                    out_number.AddDigit(*p, false);
                    ++p;
                }
                if ('.' == *p)
                {
                    ++p;
                    while (('0' <= *p) && ('9' >= *p))
                    {
                        out_hasDigits = true;
                        out_number.AddDigit(*p, true);
                        ++p;
                    }
                }
                out_number.m_textEnd = p;
                if (('e' == *p) || ('E' == *p))
                {
                    ++p;
                    bool negativeExponent = false;
                    if (('+' == *p) || ('-' == *p))
                    {
                        negativeExponent = ('-' == *p);
                        ++p;
                    }
                    long value = 0;
                    // The limit is tested before each digit, so value cannot grow past 3089. In
                    // 1e3090 the loop stops after 309 and leaves the last 0 unread, which makes a
                    // whole-text check fail. Leading zeros do not count against it: 1e0005 is read
                    // to its end.
                    while (('0' <= *p) && ('9' >= *p) && (value < 309))
                    {
                        value = value * 10 + (*p - '0');
                        ++p;
                    }
                    out_number.m_exponent += negativeExponent ? -value : value;
                }
                return p;
            }

            // The consumed count of atod: the end's offset when the number ends in a digit (a
            // trailing '.' aside) and the mantissa had one; otherwise -1.
            int32_t ConsumedCount(char const* in_start, char const* in_end, bool in_hasDigits)
            {
                char const* last = in_end;
                // With this step "12." counts as 3 characters, since the digit before the point
                // decides. "12e" and "12e+" end in neither a digit nor a point and give -1, as
                // does a lone ".".
                if ((last > in_start) && ('.' == last[-1]))
                {
                    --last;
                }
                if (in_hasDigits && (last > in_start) && ('0' <= last[-1]) && ('9' >= last[-1]))
                {
                    return static_cast<int32_t>(in_end - in_start);
                }
                return -1;
            }

            bool IsDecimalDigit(char in_char)
            {
                // A character below '0' wraps to a huge unsigned value, so one comparison rejects
                // both sides of the range: '/' gives 47 - 48, which becomes 4294967295.
                return static_cast<unsigned>(static_cast<unsigned char>(in_char)) - static_cast<unsigned>('0') <= 9;
            }

            // The start of a plain number: a text of a length the fast parser copies, and an
            // optional sign, which io_text passes; the mantissa starts there.
            bool ScanPlainSign(char const*& io_text, size_t in_length, DecimalNumber& io_number)
            {
                // A text longer than the general path would copy is refused here too, so that the
                // in-place scan does not accept what ParseText rejects.
                if ((0 == in_length) || (in_length > static_cast<size_t>(ATOD_MAX_TEXT)))
                {
                    return false;
                }
                if (('+' == *io_text) || ('-' == *io_text))
                {
                    io_number.m_negative = ('-' == *io_text);
                    ++io_text;
                }
                io_number.m_textBegin = io_text;
                return true;
            }

            // The rest of a plain number after its mantissa: nothing, or an exponent of 1 to 3
            // digits; false when anything else follows.
            bool ScanPlainExponent(char const* in_text, char const* in_end, DecimalNumber& io_number)
            {
                char const* p = in_text;
                if ((p < in_end) && (('e' == *p) || ('E' == *p)))
                {
                    ++p;
                    bool negativeExponent = false;
                    if ((p < in_end) && (('+' == *p) || ('-' == *p)))
                    {
                        negativeExponent = ('-' == *p);
                        ++p;
                    }
                    char const* const exponentBegin = p;
                    long exponent = 0;
                    // Stopping after three digits keeps this in step with atod's scan, whose limit
                    // of 309 cannot stop it before a third digit. In 1e0005 the scan stops after
                    // 000, p is not at the end, and the text goes to the general parser, which
                    // reads the exponent as 5.
                    while ((p < in_end) && IsDecimalDigit(*p) && (p - exponentBegin < 3))
                    {
                        exponent = exponent * 10 + (*p - '0');
                        ++p;
                    }
                    // An exponent mark without digits, as in "1e" or "1e-", is no plain number.
                    // The general path with atod's grammar refuses it as well, through
                    // ConsumedCount.
                    if (p == exponentBegin)
                    {
                        return false;
                    }
                    // Added, not assigned, because m_exponent may already be negative from the
                    // fraction digits: 12.50e3 arrives with -2 and leaves with 1, so 1250 times 10
                    // gives 12500.
                    io_number.m_exponent += negativeExponent ? -exponent : exponent;
                }
                return p == in_end;
            }

            // The plain form the server prints ([sign] digits [. digits] [e [sign] 1 to 3 digits])
            // read in place, without the copy and NUL search of the general path. It builds the
            // number atod's scan would build; anything else (blanks, words, longer exponents,
            // stray bytes) returns false and takes the general path, errors included.
            __attribute__((noinline)) bool ScanPlainNumberByDigit(char const* in_text, size_t in_length,
                                                                  DecimalNumber& out_number)
            {
                // Built in a local the text cannot alias, so that it stays in registers.
                DecimalNumber number;
                char const* p = in_text;
                char const* const end = in_text + in_length;
                if (!ScanPlainSign(p, in_length, number))
                {
                    return false;
                }
                bool hasDigits = false;
                while ((p < end) && IsDecimalDigit(*p))
                {
                    hasDigits = true;
                    number.AddDigit(*p, false);
                    ++p;
                }
                if ((p < end) && ('.' == *p))
                {
                    ++p;
                    while ((p < end) && IsDecimalDigit(*p))
                    {
                        hasDigits = true;
                        number.AddDigit(*p, true);
                        ++p;
                    }
                }
                number.m_textEnd = p;
                if (!hasDigits)
                {
                    return false;
                }
                if (!ScanPlainExponent(p, end, number))
                {
                    return false;
                }
                // The result is stored only on success, so a false return leaves out_number as it
                // was.
                out_number = number;
                return true;
            }

            // The plain form with at most 19 mantissa digits (the usual case) read eight digits at
            // a time: all of them are significant to the value, so the number atod's scan builds
            // follows from the digits' value and count. Longer mantissas are read digit by digit.
            bool ScanPlainNumber(char const* in_text, size_t in_length, DecimalNumber& out_number)
            {
                // Built in a local the text cannot alias, so that it stays in registers.
                DecimalNumber number;
                char const* p = in_text;
                char const* const end = in_text + in_length;
                if (!ScanPlainSign(p, in_length, number))
                {
                    return false;
                }
                uint64_t value = 0;
                // The integer and fraction digits run into the same value, as if there were no
                // point. The point survives only as the negative exponent set below: 12.50 becomes
                // 1250 with exponent -2.
                char const* const integerEnd = DigitRun::Append(p, end, value);
                size_t digits = static_cast<size_t>(integerEnd - p);
                p = integerEnd;
                if ((p < end) && ('.' == *p))
                {
                    char const* const fractionBegin = p + 1;
                    p = DigitRun::Append(fractionBegin, end, value);
                    const size_t fractionDigits = static_cast<size_t>(p - fractionBegin);
                    digits += fractionDigits;
                    number.m_exponent = -static_cast<long>(fractionDigits);
                }
                // Nineteen digits reach at most 9999999999999999999, which is below 2 to the power
                // 64. Twenty may not fit, so the value gathered so far is dropped and the text is
                // read again from its start, sign included. Leading zeros count towards the 19,
                // which costs only speed.
                if (digits > 19)
                {
                    return ScanPlainNumberByDigit(in_text, in_length, out_number);
                }
                if (0 == digits)
                {
                    return false;
                }
                number.m_textEnd = p;
                // Leading zeros are not significant: 007 has three digits here but a count of 1. A
                // value of zero leaves the leading fields as a new DecimalNumber has them.
                if (0 != value)
                {
                    const int significant = DigitRun::DigitCount(value);
                    number.m_leading = value;
                    number.m_leadingCount = significant;
                    number.m_digitCount = significant;
                }
                if (!ScanPlainExponent(p, end, number))
                {
                    return false;
                }
                out_number = number;
                return true;
            }

            // Declared without a general body, so only the two targets specialised below can be
            // used. Each goes straight to its own conversion; narrowing a parsed double to float
            // would round twice, which can differ from rounding once.
            template <typename T>
            T ToTarget(DecimalNumber const& in_number);

            template <>
            double ToTarget<double>(DecimalNumber const& in_number)
            {
                return DecimalToDouble(in_number);
            }

            template <>
            float ToTarget<float>(DecimalNumber const& in_number)
            {
                return DecimalToFloat(in_number);
            }

            // Both parsers, for either target; false when the text does not convert.
            template <typename T>
            bool ParseText(char const* in_source, int in_length, T& out_value)
            {
                if (in_length < 0)
                {
                    return false;
                }
                // A counted text is a number only as a whole: an embedded NUL is not an end.
                if ((in_length > 0) && (nullptr != std::memchr(in_source, '\0', static_cast<size_t>(in_length))))
                {
                    return false;
                }
                DecimalNumber number;
                if (ConversionUtilities::s_UseStdlibStrtod)
                {
                    size_t size = static_cast<size_t>(in_length) + 1;
                    char local[4096];
                    // Declared outside the branch so that its memory lives as long as copy is
                    // used. Only texts of 4096 characters or more need it, since the NUL takes one
                    // byte of the local buffer.
                    std::vector<char> heap;
                    char* copy = local;
                    if (size > sizeof(local))
                    {
                        heap.resize(size);
                        copy = heap.data();
                    }
                    std::memcpy(copy, in_source, static_cast<size_t>(in_length));
                    copy[in_length] = '\0';
                    char const* end = ScanStrtodNumber(copy, number);
                    // The scan must reach the end of the counted text, so trailing characters are
                    // a failure. An empty text passes if the scan stops where it began.
                    if ((end != copy + in_length) || ((end == copy) && (0 != in_length)))
                    {
                        return false;
                    }
                    out_value = ToTarget<T>(number);
                    return true;
                }

                // Empty text converts to 0 without an error. ConsumedCount would report -1 for it,
                // so it has to be handled before the scan.
                if (0 == in_length)
                {
                    out_value = 0;
                    return true;
                }
                char local[ATOD_MAX_TEXT + 1];
                int32_t count = (in_length < ATOD_MAX_TEXT) ? in_length : ATOD_MAX_TEXT;
                std::memcpy(local, in_source, static_cast<size_t>(count));
                local[count] = '\0';
                bool hasDigits = false;
                char const* end = ScanAtodNumber(local, number, hasDigits);
                // in_length is positive here, so the -1 of a malformed number can never match. Nor
                // can a text cut to ATOD_MAX_TEXT, because the count then stays below in_length.
                if (ConsumedCount(local, end, hasDigits) != in_length)
                {
                    return false;
                }
                // The number still holds pointers into local, so it must be converted before this
                // function returns.
                out_value = ToTarget<T>(number);
                return true;
            }

            // The in-place scan when the general parser's grammar is atod's; the same value.
            template <typename T>
            bool ParsePlain(char const* in_source, size_t in_length, T& out_value)
            {
                DecimalNumber number;
                if (ConversionUtilities::s_UseStdlibStrtod || !ScanPlainNumber(in_source, in_length, number))
                {
                    return false;
                }
                // An integer the target holds exactly is that value whatever the rounding mode.
                if ((0 == number.m_exponent) && (number.m_digitCount == number.m_leadingCount) &&
                    (number.m_leading <= (1ULL << std::numeric_limits<T>::digits)))
                {
                    // Through a signed integer: some compilers turn an unsigned 64-bit value into
                    // a double with a subtraction, which gives -0 for 0 when rounding downward.
                    const T value = static_cast<T>(static_cast<int64_t>(number.m_leading));
                    // The sign is applied to the floating-point value, because an integer has no
                    // negative zero and "-0" would lose its sign.
                    out_value = number.m_negative ? -value : value;
                    return true;
                }
                out_value = ToTarget<T>(number);
                return true;
            }

            // The general parser with its error handling: it returns the value, throws when
            // in_throwOnError is set, or returns 0 and sets *out_failed. With neither, a failure
            // looks the same as the text "0". Success does not touch *out_failed, so the caller
            // has to clear it first.
            template <typename T>
            T ParseOrFail(char const* in_source, size_t in_length, bool in_throwOnError, bool* out_failed)
            {
                int length = kadro_number_cast_throw<int, unsigned long>(in_length, "ConvertStringToDoubleImpl",
                                                                         __FILE__, __LINE__);
                T value = 0;
                if (ParseText<T>(in_source, length, value))
                {
                    return value;
                }
                if (kadro_trace_mode)
                {
                    // The source is a counted text that need not end in a NUL, so the trace gets a
                    // terminated copy.
                    std::string text(in_source, in_length);
                    kadro_trace(1, __func__, __FILE__, __LINE__, "Failed to convert \"%s\"", text.c_str());
                }
                if (in_throwOnError)
                {
                    KDTHROW(NumberConversionInvalidDataException(KDN_LOCALIZABLE_DIAG1(
                        SUPPORT_ERROR, kadro_wstring("StrToNumConvFailed"), kadro_wstring(in_source, length))));
                }
                if (nullptr != out_failed)
                {
                    *out_failed = true;
                }
                return 0;
            }

            // The words of the non-finite values: 3 to 9 characters starting (after a '-') with
            // i or n, compared without regard to case as strncasecmp does.
            template <typename T>
            bool ParseWord(char const* in_source, size_t in_length, T& out_value)
            {
                if ((in_length < 3) || (in_length > 9))
                {
                    return false;
                }
                // Reading the second character is within bounds because the length is at least 3.
                // This cheap test sends most numbers away before any comparison; a leading '+' is
                // not accepted.
                char first = ('-' == in_source[0]) ? in_source[1] : in_source[0];
                if (('i' != first) && ('I' != first) && ('n' != first) && ('N' != first))
                {
                    return false;
                }
                // Comparing only in_length characters accepts every prefix of at least three
                // letters, so "inf" and "Infin" both mean infinity.
                if (0 == strncasecmp(in_source, POS_INF_STR.c_str(), in_length))
                {
                    out_value = std::numeric_limits<T>::infinity();
                    return true;
                }
                // The minimum of 4 keeps "-in" from passing as a prefix of -INFINITY; the shortest
                // accepted form is "-inf".
                if ((in_length >= 4) && (0 == strncasecmp(in_source, NEG_INF_STR.c_str(), in_length)))
                {
                    out_value = -std::numeric_limits<T>::infinity();
                    return true;
                }
                // NaN has to match in full and has no signed form, so "-nan" falls through to
                // false.
                if ((3 == in_length) && (0 == strncasecmp(in_source, NAN_STR.c_str(), 3)))
                {
                    out_value = std::numeric_limits<T>::quiet_NaN();
                    return true;
                }
                return false;
            }

            // Every text but the short integers: the plain form in place, the words, then the
            // general parser.
            template <typename T>
            __attribute__((noinline)) T ParseAnyText(char const* in_source, size_t in_length, bool in_throwOnError,
                                                     bool* out_failed)
            {
                T word = 0;
                if (ParsePlain<T>(in_source, in_length, word))
                {
                    return word;
                }
                // The NUL test must come first because strncasecmp stops at a NUL: the word
                // INFINITY followed by a NUL, with a length of 9, would otherwise compare as
                // equal.
                if ((nullptr == std::memchr(in_source, '\0', in_length)) && ParseWord<T>(in_source, in_length, word))
                {
                    return word;
                }
                return ParseOrFail<T>(in_source, in_length, in_throwOnError, out_failed);
            }

            size_t DoubleToCharArrayHelper(double in_value, unsigned short in_precision, char* out_buffer)
            {
                KD_ASSERT(out_buffer);
                // NaN and the infinities must be handled before modp_dtoa3. NaN would fail both of
                // its range tests and reach a cast to an integer, which is undefined, and an
                // infinity would be printed by snprintf in its own spelling.
                if (std::isnan(in_value))
                {
                    bytecopy(out_buffer, PRINT_BUFFER_SIZE, NAN_STR.c_str(), NAN_STR.size() + 1);
                    return NAN_STR.size();
                }
                if (std::isinf(in_value))
                {
                    std::string const& word = (in_value > 0) ? POS_INF_STR : NEG_INF_STR;
                    bytecopy(out_buffer, PRINT_BUFFER_SIZE, word.c_str(), word.size() + 1);
                    return word.size();
                }
                int numCharacters = modp_dtoa3(out_buffer, in_precision, in_value);
                KD_ASSERT(numCharacters <= 25);
                size_t n = static_cast<size_t>(numCharacters);
                // Exponents get at least three digits: 1e+20 becomes 1e+020.
                if ((n > 4) && ('e' == out_buffer[n - 4]))
                {
                    KD_ASSERT(n + 1 < PRINT_BUFFER_SIZE + 1);
                    // The tail is moved from right to left so that each character is read before
                    // it is overwritten. For 1e+20, n is 5: the NUL goes to index 6, '0' to 5, '2'
                    // to 4 and the new '0' to 3. An exponent that already has three digits, as in
                    // 1e+100, has no 'e' at n - 4 and is left alone.
                    out_buffer[n + 1] = '\0';
                    out_buffer[n] = out_buffer[n - 1];
                    out_buffer[n - 1] = out_buffer[n - 2];
                    out_buffer[n - 2] = '0';
                    ++n;
                }
                return n;
            }
        }

        size_t NumberConverter::ConvertDouble32ToCharArray(float in_value, char* out_buffer)
        {
            // Widening to double is exact but exposes the float's error: 0.1f becomes about
            // 0.10000000149. Seven digits round that away and print 0.1.
            return DoubleToCharArrayHelper(static_cast<double>(in_value), 7, out_buffer);
        }

        size_t NumberConverter::ConvertDouble64ToCharArray(double in_value, char* out_buffer)
        {
            return DoubleToCharArrayHelper(in_value, 15, out_buffer);
        }

        template <typename T>
        T NumberConverter::ConvertStringToFloatingPoint(char const* in_source, size_t in_length, bool in_throwOnError,
                                                        bool* out_failed)
        {
            KD_ASSERT(in_source);
            if (nullptr != out_failed)
            {
                *out_failed = false;
            }
            // A short integer the target holds exactly is that value whatever the rounding mode.
            uint64_t magnitude = 0;
            bool negative = false;
            // For length 0 the subtraction wraps to the largest size_t, so this one test admits
            // lengths 1 to 8 and also protects the index of the last character. The magnitude test
            // matters for float, whose limit is 16777216: 16777217 goes on to the full parser,
            // which rounds it.
            if ((in_length - 1 < 8) && !ConversionUtilities::s_UseStdlibStrtod &&
                DigitRun::ReadShortInteger(in_source, in_length, magnitude, negative) &&
                (magnitude <= (1ULL << std::numeric_limits<T>::digits)) && IsDecimalDigit(in_source[in_length - 1]))
            {
                const T value = static_cast<T>(static_cast<int64_t>(magnitude)); // see ParsePlain
                return negative ? -value : value;
            }
            return ParseAnyText<T>(in_source, in_length, in_throwOnError, out_failed);
        }

        // The template's body is in this source file, so other files can use only the types
        // instantiated here. A new target type needs a line here and a ToTarget specialisation.
        template double NumberConverter::ConvertStringToFloatingPoint<double>(char const*, size_t, bool, bool*);
        template float NumberConverter::ConvertStringToFloatingPoint<float>(char const*, size_t, bool, bool*);

        template <typename T>
        T NumberConverter::ConvertStringToType(char const* in_source, size_t in_length, bool in_throwOnError)
        {
            return ConvertStringToFloatingPoint<T>(in_source, in_length, in_throwOnError, nullptr);
        }

        template double NumberConverter::ConvertStringToType<double>(char const*, size_t, bool);

        // Goes directly to the general parser, without the in-place scan or the words. With atod's
        // grammar, "INFINITY" is therefore a failure here, while ConvertStringToFloatingPoint
        // accepts it.
        double NumberConverter::ConvertStringToDoubleImpl(char const* in_source, size_t in_length, bool in_throwOnError,
                                                          bool* out_failed)
        {
            return ParseOrFail<double>(in_source, in_length, in_throwOnError, out_failed);
        }

        // A NaN has all exponent bits set and a fraction that is not zero; with a zero fraction
        // the same exponent means infinity. Testing the bits also works under compiler options
        // that let floating-point comparisons assume there are no NaNs, and memcpy reads them
        // without breaking the aliasing rules.
        bool NumberConverter::IsNan(double const& in_value)
        {
            uint64_t bits = 0;
            std::memcpy(&bits, &in_value, sizeof(bits));
            return ((bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL) && (0 != (bits & 0x000FFFFFFFFFFFFFULL));
        }

        bool NumberConverter::IsNan(float const& in_value)
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &in_value, sizeof(bits));
            return ((bits & 0x7F800000U) == 0x7F800000U) && (0 != (bits & 0x007FFFFFU));
        }
    }
}

// Prints in_value into out_buffer, which needs 25 bytes, and returns the length without the NUL.
// Values in the middle range are split into an integer part and a scaled fraction, rounded and
// written as digits; the rest go to snprintf. in_precision is cut to 15, the last index of both
// tables.
int modp_dtoa3(char* out_buffer, unsigned short in_precision, double in_value)
{
    static const double s_powers10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static const double s_inversePowers10[16] = {1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
    unsigned precision = (in_precision > 15) ? 15 : in_precision;
    // Turns -0.0 into 0.0, which snprintf would otherwise print as "-0".
    double value = (0.0 == in_value) ? 0.0 : in_value;
    bool negative = value < 0;
    double a = negative ? -value : value;

    // Zero, values too small for the requested decimals and values above 2147483647 are left to
    // snprintf. Only this path can yield an exponent, as in 1e+20, so it is the one whose output
    // DoubleToCharArrayHelper may widen.
    if ((a > 2147483647.0) || (a < s_inversePowers10[precision]))
    {
        return std::snprintf(out_buffer, 25, "%.*g", static_cast<int>(precision), value);
    }

    long long integer = static_cast<long long>(a);
    unsigned digits = (0 == integer) ? 0 : Kadro::Support::NumberConverter::GetNumberOfDigits<long long>(integer);
    // Integer digits use up the precision: 123.456 with precision 7 has 3 of them and keeps 4
    // decimals. The inner minimum stops the unsigned subtraction from wrapping when the integer
    // part is longer than the precision. An integer part of 0 uses none, so zeros after the point
    // count: 0.00012345678 with precision 7 prints as 0.0001235.
    unsigned fractionDigits = precision - ((digits < precision) ? digits : precision);
    unsigned long long fraction = 0;
    if (fractionDigits > 0)
    {
        double scaled = (a - static_cast<double>(integer)) * s_powers10[fractionDigits];
        fraction = static_cast<unsigned long long>(scaled);
        double rest = scaled - static_cast<double>(fraction);
        // A tie goes to the even digit, except that a fraction of 0 is rounded up. With precision
        // 3, 12.25 scales to 2.5 and prints 12.2, while 12.75 scales to 7.5 and prints 12.8.
        if ((rest > 0.5) || ((0.5 == rest) && ((0 == fraction) || (fraction & 1))))
        {
            ++fraction;
        }
        // Rounding may fill the fraction completely, and the carry then moves to the integer part.
        // With precision 3, 9.9999 scales to 99.99, rounds to 100 and prints as 10.
        if (static_cast<double>(fraction) >= s_powers10[fractionDigits])
        {
            fraction = 0;
            ++integer;
        }
    }
    else
    {
        // No decimals are left, so the remainder only rounds the integer, with ties going to even:
        // with precision 3, 1234.5 gives 1234 and 1235.5 gives 1236. All integer digits are
        // printed, even beyond the precision.
        double rest = a - static_cast<double>(integer);
        if ((rest > 0.5) || ((0.5 == rest) && (integer & 1)))
        {
            ++integer;
        }
    }

    // Built backwards, then reversed.
    char text[32];
    int n = 0;
    if ((fractionDigits > 0) && (0 != fraction))
    {
        unsigned written = 0;
        bool significant = false;
        // The loop runs for a fixed number of places, not until fraction is 0, so that zeros after
        // the point are kept: 1.05 with precision 3 has fraction 5 in two places and writes '5'
        // and '0'. Trailing zeros come first in this order and are dropped until a digit other
        // than 0 appears.
        while (written < fractionDigits)
        {
            char digit = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
            ++written;
            if (significant || ('0' != digit))
            {
                significant = true;
                text[n++] = digit;
            }
        }
        text[n++] = '.';
    }
    // The body runs at least once, so an integer part of 0 still prints its digit, as in 0.5.
    do
    {
        text[n++] = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (0 != integer);
    if (negative)
    {
        text[n++] = '-';
    }
    for (int i = 0; i < n; ++i)
    {
        out_buffer[i] = text[n - 1 - i];
    }
    out_buffer[n] = '\0';
    return n;
}

// Parses the number at the start of in_text. Without io_length the text must be NUL-terminated.
// With it, the value passed in is the text's length and the value handed back is the count of
// characters used, or -1 for a malformed number: "12abc" with 5 gives 12 and a count of 2. Callers
// must compare the count themselves if the whole text has to be a number.
double atod(char const* in_text, int32_t* io_length)
{
    using namespace Kadro::Support;
    DecimalNumber number;
    bool hasDigits = false;
    if (nullptr == io_length)
    {
        ScanAtodNumber(in_text, number, hasDigits);
        return DecimalToDouble(number);
    }
    KD_ASSERT(*io_length >= 0);
    if (0 == *io_length)
    {
        return 0.0;
    }
    char local[ATOD_MAX_TEXT + 1];
    int32_t count = (*io_length < ATOD_MAX_TEXT) ? *io_length : ATOD_MAX_TEXT;
    // The copy supplies the terminator the scan depends on, so a counted in_text needs none of its
    // own.
    std::memcpy(local, in_text, static_cast<size_t>(count));
    local[count] = '\0';
    char const* end = ScanAtodNumber(local, number, hasDigits);
    *io_length = ConsumedCount(local, end, hasDigits);
    return DecimalToDouble(number);
}
