/*
 * Holds an exact decimal as sign x coefficient x 10^exponent and converts it from and to integers,
 * binary floating point, text and the ODBC numeric struct. The scale is stored as a negative
 * exponent: 123.45 is 12345 with exponent -2. Comparison, addition and rescaling work on copies of
 * the coefficient, so a refused addition or rescale leaves the operands as they were. Failures
 * come back as an overflow flag or an exception, depending on the method; the non-throwing text
 * Set leaves an invalid mark instead. Hashing goes through a normalized text, because one number
 * can be stored with different scales.
 */
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "PlatformAbstraction/DecimalToBinary.h"
#include "PlatformAbstraction/DigitRun.h"

#include "PlatformAbstraction/DigitRun.h"
#include "Support/FoundationToolsDecl.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/MurmurHashUtility.h"
#include "TDWThrow.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace Kadro
{
    namespace Support
    {
        // Validate reads fields from a raw buffer and demands exactly this size, so a layout
        // change has to be noticed at build time.
        static_assert(sizeof(TDWExactNumericType) == 68, "exponent, 14 words and count, sign, invalid mark");

        namespace
        {
            // The digit limit for parsed text, sums and rescaled values. It is tested with
            // DigitCount, apart from the overflow result of ScaleByPow10, which is about storage.
            const int EN_MAX_DIGITS = TDWExactNumericType::MAX_DIGITS;

            kadro_wstring EnText(const char* in_text, size_t in_length)
            {
                return kadro_wstring(std::string(in_text, in_length));
            }

            // Marked noreturn so that the parser can end a branch with it; the code after such a
            // call relies on the refused case being gone.
            [[noreturn]] void EnThrowString(const char* in_text, size_t in_length)
            {
                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_STRING, EnText(in_text, in_length), kadro_wstring("ToString"));
            }

            inline bool EnIsDigit(unsigned char in_c)
            {
                return in_c >= '0' && in_c <= '9';
            }

            // The value as an error message shows it.
            kadro_wstring EnValueText(const TDWExactNumericType& in_value)
            {
                // ToCharArray hands over an array made with new[], so it is freed here once its
                // text has been copied.
                size_t length = 0;
                char* text = in_value.ToCharArray(length, true);
                kadro_wstring result = EnText(text, length);
                delete[] text;
                return result;
            }

            // The integer part of a coefficient x 10^exponent, in place; false when it does not
            // fit. Exponents below -1000 leave nothing of any coefficient.
            bool EnToIntegerPart(LargeInteger& io_value, int32_t in_exponent)
            {
                // ScaleByPow10 reports overflow with true, so the result is negated at the end. A
                // negative exponent divides and drops the rest: 12345 with exponent -2 leaves 123.
                // A positive one multiplies and may overflow.
                if (0 == in_exponent)
                {
                    return true;
                }
                int exponent = (in_exponent < -1000) ? -1000 : in_exponent;
                return !io_value.ScaleByPow10(exponent, nullptr);
            }

            // The plain form the server prints: [sign] digits [. digits], 1 to 38 digits in all.
            struct EnPlainText
            {
                // Wide enough for 38 digits, since 10^38 is below 2^128.
                unsigned __int128 m_coefficient;
                int32_t m_exponent;
                bool m_negative;
            };

            // Reads the plain form in one pass into what the general reader would build; false
            // for any other text, which then takes the general reader, errors included.
            bool EnReadPlain(const char* in_text, size_t in_length, EnPlainText& out_plain)
            {
                // in_length must be at least 1, because the sign test reads the first character
                // before any comparison with end. ParseText refuses empty text beforehand.
                const char* const end = in_text + in_length;
                const char* p = in_text;
                out_plain.m_negative = ('-' == *p);
                if (('-' == *p) || ('+' == *p))
                {
                    ++p;
                }
                const char* const digitsBegin = p;
                unsigned __int128 value = 0;
                // Append adds digits to value and returns the first position it did not take. The
                // same value goes on through the fraction, so 12.34 is gathered as 1234 and the
                // point survives as a digit count.
                p = DigitRun::Append(p, end, value);
                const char* const integerEnd = p;
                size_t fractionDigits = 0;
                const bool hasPoint = (p < end) && ('.' == *p);
                if (hasPoint)
                {
                    const char* const fractionBegin = p + 1;
                    p = DigitRun::Append(fractionBegin, end, value);
                    fractionDigits = static_cast<size_t>(p - fractionBegin);
                }
                const size_t digits = static_cast<size_t>(integerEnd - digitsBegin) + fractionDigits;
                // Refuses leftover characters such as an exponent part, a text without digits, and
                // more digits than the 128-bit value can hold. Leading zeros count here, so a long
                // zero-padded number also takes the general reader.
                if ((p != end) || (0 == digits) || (digits > 38))
                {
                    return false;
                }
                // Zeros after a point are kept as scale: 12.50 is 1250 with exponent -2. A point
                // with nothing behind it, as in "10.", gives exponent 0 and keeps the zero in the
                // coefficient.
                int32_t exponent = -static_cast<int32_t>(fractionDigits);
                if (!hasPoint && (0 != value))
                {
                    // An integer gives its trailing zeros to the exponent.
                    const char* last = end;
                    // Stops before digitsBegin, because value is not zero and so some digit
                    // differs from '0'.
                    while ('0' == last[-1])
                    {
                        --last;
                    }
                    if (last != end)
                    {
                        exponent = static_cast<int32_t>(end - last);
                        // Read again without the zeros: 1200 becomes 12 with exponent 2. The
                        // general reader treats integers the same way, so both routes store the
                        // same fields for the same number.
                        value = 0;
                        DigitRun::Append(digitsBegin, last, value);
                    }
                }
                out_plain.m_coefficient = value;
                out_plain.m_exponent = exponent;
                return true;
            }

            // An IEEE 754 binary value taken apart: magnitude = significand x 2^power.
            struct EnBinaryParts
            {
                bool m_negative;
                // Set for +0 and -0 alike; the callers then store a plain zero and skip the power
                // of two.
                bool m_zero;
                uint64_t m_significand;
                int16_t m_power;
            };

            // Serves both widths: 23 and 8 bits for float, 52 and 11 for double. The power is
            // lowered by the fraction width because the significand is taken as an integer: the
            // double 1.0 has biased exponent 1023 and comes out as 2^52 x 2^-52.
            EnBinaryParts EnSplitBinary(uint64_t in_bits, int in_fractionBits, int in_exponentBits)
            {
                const uint64_t fractionMask = (1ull << in_fractionBits) - 1;
                const uint32_t exponentMask = (1u << in_exponentBits) - 1;
                const int bias = static_cast<int>(exponentMask >> 1);
                EnBinaryParts parts;
                // A float's bits are widened with zeros, so this shift leaves the sign bit alone
                // for both widths.
                parts.m_negative = 0 != (in_bits >> (in_fractionBits + in_exponentBits));
                uint32_t biased = static_cast<uint32_t>((in_bits >> in_fractionBits) & exponentMask);
                uint64_t mantissa = in_bits & fractionMask;
                parts.m_zero = (0 == biased && 0 == mantissa);
                if (0 == biased)
                {
                    // Subnormal: no hidden bit, the smallest exponent.
                    parts.m_significand = mantissa;
                    // The power is that of the smallest normal number, so it starts from 1 - bias
                    // and not 0 - bias: for double, 1 - 1023 - 52 = -1074.
                    parts.m_power = static_cast<int16_t>(1 - bias - in_fractionBits);
                }
                else
                {
                    parts.m_significand = mantissa | (1ull << in_fractionBits);
                    parts.m_power = static_cast<int16_t>(static_cast<int>(biased) - bias - in_fractionBits);
                }
                return parts;
            }
        }

        // Construction ------------------------------------------------------------------------

        TDWExactNumericType::TDWExactNumericType() : m_exponent(0), m_coefficient(), m_sign(1), m_isInvalid(false) {}

        // Common end of the integer routes. in_exponent is the negated scale, so 12345 with scale
        // 2 arrives with -2 and means 123.45. Clearing the invalid mark makes an object usable
        // again after a failed parse.
        void TDWExactNumericType::SetFromUnsigned(uint64_t in_magnitude, bool in_negative, int32_t in_exponent)
        {
            m_coefficient.Clear();
            m_coefficient = in_magnitude;
            m_exponent = in_exponent;
            m_sign = in_negative ? -1 : 1;
            m_isInvalid = false;
        }

        namespace
        {
            // Negates in unsigned arithmetic, where wrapping is defined: for -128 the widened bits
            // are 2^64 - 128, and 0 minus that is 128. Negating the most negative int64_t as a
            // signed value would overflow.
            template <typename T>
            uint64_t EnMagnitude(T in_value)
            {
                // Exact also for the most negative value of each width.
                return (in_value < 0) ? (0ull - static_cast<uint64_t>(static_cast<int64_t>(in_value)))
                                      : static_cast<uint64_t>(in_value);
            }
        }

        // Takes a magnitude with its sign apart. A negative in_sign makes the number negative; 0
        // counts as positive.
        TDWExactNumericType::TDWExactNumericType(uint64_t in_value, int32_t in_scale, int16_t in_sign) :
            TDWExactNumericType()
        {
            SetFromUnsigned(in_value, in_sign < 0, -in_scale);
        }
        TDWExactNumericType::TDWExactNumericType(uint32_t in_value, int32_t in_scale, int16_t in_sign) :
            TDWExactNumericType()
        {
            SetFromUnsigned(in_value, in_sign < 0, -in_scale);
        }
        TDWExactNumericType::TDWExactNumericType(uint16_t in_value, int32_t in_scale, int16_t in_sign) :
            TDWExactNumericType()
        {
            SetFromUnsigned(in_value, in_sign < 0, -in_scale);
        }
        TDWExactNumericType::TDWExactNumericType(uint8_t in_value, int32_t in_scale, int16_t in_sign) :
            TDWExactNumericType()
        {
            SetFromUnsigned(in_value, in_sign < 0, -in_scale);
        }
        // Here the sign comes from the value itself, so it is split into magnitude and sign before
        // it is stored.
        TDWExactNumericType::TDWExactNumericType(int16_t in_value, int32_t in_scale) : TDWExactNumericType()
        {
            SetFromUnsigned(EnMagnitude(in_value), in_value < 0, -in_scale);
        }
        TDWExactNumericType::TDWExactNumericType(int8_t in_value, int32_t in_scale) : TDWExactNumericType()
        {
            SetFromUnsigned(EnMagnitude(in_value), in_value < 0, -in_scale);
        }
        // The one-argument integer constructors go through the matching operator=, so the split
        // into sign and magnitude is written once per type.
        TDWExactNumericType::TDWExactNumericType(int8_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(uint8_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(int16_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(uint16_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(int32_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(uint32_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(int64_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(uint64_t in_value) : TDWExactNumericType()
        {
            *this = in_value;
        }
        TDWExactNumericType::TDWExactNumericType(float in_value) : TDWExactNumericType()
        {
            FromSingle(in_value);
        }
        TDWExactNumericType::TDWExactNumericType(double in_value) : TDWExactNumericType()
        {
            FromDouble(in_value);
        }

        // ODBC marks a positive number with sign 1 and stores val with the lowest byte first, the
        // order the byte form of Set expects. The scale comes from the argument, not from the
        // struct's own scale field.
        TDWExactNumericType::TDWExactNumericType(const SQL_NUMERIC_STRUCT& in_numeric, int16_t in_scale) :
            TDWExactNumericType()
        {
            Set(in_numeric.val, 16, 1 == in_numeric.sign, in_scale, true);
        }

        TDWExactNumericType::TDWExactNumericType(const TDWExactNumericType& in_other) :
            m_exponent(in_other.m_exponent), m_coefficient(in_other.m_coefficient), m_sign(in_other.m_sign),
            m_isInvalid(false)
        {
        }

        TDWExactNumericType::TDWExactNumericType(const char* in_text, size_t in_length, bool in_throwOnError) :
            TDWExactNumericType()
        {
            Set(in_text, in_length, in_throwOnError);
        }

        TDWExactNumericType& TDWExactNumericType::operator=(int8_t in_value)
        {
            SetFromUnsigned(EnMagnitude(in_value), in_value < 0, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(uint8_t in_value)
        {
            SetFromUnsigned(in_value, false, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(int16_t in_value)
        {
            SetFromUnsigned(EnMagnitude(in_value), in_value < 0, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(uint16_t in_value)
        {
            SetFromUnsigned(in_value, false, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(int32_t in_value)
        {
            SetFromUnsigned(EnMagnitude(in_value), in_value < 0, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(uint32_t in_value)
        {
            SetFromUnsigned(in_value, false, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(int64_t in_value)
        {
            SetFromUnsigned(EnMagnitude(in_value), in_value < 0, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(uint64_t in_value)
        {
            SetFromUnsigned(in_value, false, 0);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(float in_value)
        {
            FromSingle(in_value);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(double in_value)
        {
            FromDouble(in_value);
            return *this;
        }
        TDWExactNumericType& TDWExactNumericType::operator=(const TDWExactNumericType& in_other)
        {
            m_exponent = in_other.m_exponent;
            m_coefficient = in_other.m_coefficient;
            m_sign = in_other.m_sign;
            m_isInvalid = in_other.m_isInvalid;
            return *this;
        }

        // Setters -----------------------------------------------------------------------------

        void TDWExactNumericType::Set(const unsigned char* in_bytes, int16_t in_length, bool in_positive,
                                      int16_t in_scale, bool in_throwOnError)
        {
            // The bound of 55 bytes keeps the word index below inside the array: byte 54 goes to
            // word 13. When throwing is off, a refused length changes nothing but the mark.
            if (in_length < 0 || in_length >= 56)
            {
                if (!in_throwOnError)
                {
                    m_isInvalid = true;
                    return;
                }
                if (in_length < 0)
                {
                    TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_RANGE, kadro_wstring("Negative value length"),
                                      kadro_wstring("Set"));
                }
                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_RANGE, kadro_wstring("Value length out-of-range"),
                                  kadro_wstring("Set"));
            }
            uint32_t words[LargeInteger::WORD_ARRAY_SIZE] = {};
            for (int i = 0; i < in_length; ++i)
            {
                // The lowest byte comes first: 0x39, 0x30 become 0x3039, which is 12345. The array
                // starts zeroed, so a last word with fewer than four bytes has zeros on top.
                words[i / 4] |= static_cast<uint32_t>(in_bytes[i]) << (8 * (i % 4));
            }
            uint16_t count = static_cast<uint16_t>((in_length + 3) / 4);
            // Zero words at the top are not counted: a 16-byte input holding a small number ends
            // with a count of 1, and one holding zero with 0.
            while (count > 0 && 0 == words[count - 1])
            {
                --count;
            }
            m_coefficient = LargeInteger(words, count);
            m_exponent = -in_scale;
            m_sign = in_positive ? 1 : -1;
        }

        // Both forms share FromString; the quiet one turns an exception into the invalid mark. The
        // number fields are no result then: after an empty text, for instance, they still hold the
        // former value.
        void TDWExactNumericType::Set(const char* in_text, size_t in_length, bool in_throwOnError)
        {
            if (in_throwOnError)
            {
                FromString(in_text, in_length);
                return;
            }
            try
            {
                FromString(in_text, in_length);
            }
            catch (...)
            {
                m_isInvalid = true;
            }
        }

        void TDWExactNumericType::FromString(const char* in_text, size_t in_length)
        {
            // Cleared before parsing and not after, because the parser sets the mark itself when
            // there are too many digits.
            m_isInvalid = false;
            ParseText(in_text, in_length);
        }

        // Tries the plain form first and falls back to a general reader for exponent parts, long
        // inputs and error reporting. That reader finds where the digits start and end, works out
        // the exponent, and copies the digits last, so the coefficient is filled after length and
        // scale have passed.
        void TDWExactNumericType::ParseText(const char* in_text, size_t in_length)
        {
            const unsigned char* text = reinterpret_cast<const unsigned char*>(in_text);
            // A null pointer counts as an empty text, whatever length comes with it.
            const size_t length = (nullptr == in_text) ? 0 : in_length;
            if (0 == length)
            {
                EnThrowString("", 0);
            }
            EnPlainText plain;
            if (EnReadPlain(in_text, length, plain))
            {
                m_sign = plain.m_negative ? -1 : 1;
                m_exponent = plain.m_exponent;
                // The 128-bit value is handed over as its upper and lower 64 bits.
                m_coefficient.SetFromHalves(static_cast<uint64_t>(plain.m_coefficient >> 64),
                                            static_cast<uint64_t>(plain.m_coefficient));
                return;
            }
            // Start from zero, since this object may hold an earlier number.
            m_sign = 1;
            m_exponent = 0;
            m_coefficient.Clear();

            size_t pos = 0;
            if ('+' == text[0] || '-' == text[0])
            {
                m_sign = ('-' == text[0]) ? -1 : 1;
                ++pos;
            }
            if (pos == length)
            {
                // A lone sign is not a number.
                EnThrowString(in_text, length);
            }

            // Leading zeros are skipped so that they do not count against the digit limit.
            // zeroSeen remembers them, because 0e5 has no digit left in its run and is still a
            // number.
            bool zeroSeen = false;
            bool leadingPoint = false;
            size_t leadingFractionZeros = 0;
            while (pos < length && '0' == text[pos])
            {
                zeroSeen = true;
                ++pos;
            }
            if (pos == length)
            {
                // Only zeros: the digit string is the last one.
                --pos;
            }
            else if ('.' == text[pos] && pos + 1 < length)
            {
                // .0e3 has no zero before the point but one right after it, which makes it a
                // number; .e3 has neither and is refused further down.
                if (!zeroSeen)
                {
                    zeroSeen = ('0' == text[pos + 1]);
                }
                leadingPoint = true;
                ++pos;
                while (pos < length && '0' == text[pos])
                {
                    // These zeros are no coefficient digits, yet they move the point: in 0.005e1
                    // two are counted here and the run is 5, so the fraction is 3 characters long.
                    ++leadingFractionZeros;
                    ++pos;
                }
                if (pos == length)
                {
                    // Nothing but zeros after the point: the last one becomes the run, so it is
                    // taken off the count to keep the fraction length right.
                    --pos;
                    --leadingFractionZeros;
                }
            }

            // The digit run: up to the first byte above '9'.
            const size_t runStart = pos;
            // The value length stands for no point in the run. A point passed together with the
            // leading zeros is recorded in leadingPoint instead.
            size_t pointPosition = length; // none
            while (pos < length && text[pos] <= '9')
            {
                // A second point is refused at once. Other bytes below '0', such as blanks, also
                // enter the run and are refused by the copy loop further down.
                if ('.' == text[pos])
                {
                    if (leadingPoint || pointPosition != length)
                    {
                        EnThrowString(in_text, length);
                    }
                    pointPosition = pos;
                }
                ++pos;
            }
            size_t runEnd = pos;
            const bool hasPoint = leadingPoint || pointPosition != length;

            int64_t exponent = 0;
            if (!hasPoint)
            {
                // Without a point, trailing zeros go to the exponent: 1200e3 leaves the run 12
                // with exponent 2, which the exponent part raises to 5. At least one character
                // stays, so a zero keeps its digit.
                while (runEnd - runStart > 1 && '0' == text[runEnd - 1])
                {
                    --runEnd;
                    ++exponent;
                }
            }
            // A point inside the run takes up a position without being a digit.
            size_t digitCount = (runEnd - runStart) - ((pointPosition != length) ? 1 : 0);

            // What follows the run: nothing, or an exponent part.
            bool hasExponentPart = false;
            if (pos < length)
            {
                if ('e' != text[pos] && 'E' != text[pos])
                {
                    EnThrowString(in_text, length);
                }
                hasExponentPart = true;
            }

            if (0 == digitCount)
            {
                // With no digit in the run, the text counts as a number if a zero was skipped
                // before it. A lone point ends here.
                if (!zeroSeen)
                {
                    EnThrowString(in_text, length);
                }
            }
            else if (digitCount > static_cast<size_t>(EN_MAX_DIGITS))
            {
                // Marked before the throw, so the object stays invalid even when the exception
                // leaves through the throwing Set. The length is tested before the characters, so
                // an overlong run with a stray character gets the range error too.
                m_isInvalid = true;
                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_RANGE, EnText(in_text, length), kadro_wstring("ToString"));
            }

            if (hasPoint)
            {
                // Counts the characters after the point. In 12.5e1 the run is 4 long with the
                // point at 2, which gives 4 - 2 - 1 = 1. With the point before the run, the whole
                // run counts, plus the zeros skipped ahead of it.
                size_t fractionChars = leadingFractionZeros;
                if (pointPosition != length)
                {
                    fractionChars += runEnd - pointPosition - 1;
                }
                else
                {
                    fractionChars += runEnd - runStart;
                }
                // Tested before the exponent part is added, so a longer fraction is refused even
                // if a positive exponent would bring the sum back into range.
                if (fractionChars > 32767)
                {
                    EnThrowString(in_text, length);
                }
                exponent = -static_cast<int64_t>(fractionChars);
            }

            if (hasExponentPart)
            {
                short exponentPart = 0;
                // A failure in the exponent part is reported with the whole text, so the error
                // shows the number the caller passed and not just the piece after the e.
                try
                {
                    exponentPart = NumberConverter::ConvertStringToInt16(in_text + pos + 1, length - pos - 1, true);
                }
                catch (...)
                {
                    EnThrowString(in_text, length);
                }
                exponent += exponentPart;
            }
            // The scale (-exponent) must fit in 16 bits.
            if (exponent < -32767 || exponent > 32767)
            {
                // 10e32767 ends here, because its trailing zero raises the exponent to 32768.
                EnThrowString(in_text, length);
            }

            // The digits, without the point; anything else in the run is refused as text that
            // is not a number.
            char digits[EN_MAX_DIGITS + 1];
            // digits is large enough: digitCount was tested against EN_MAX_DIGITS above, and the
            // point is not copied.
            size_t count = 0;
            // The value of up to 19 digits as they are copied (wraps harmlessly beyond).
            uint64_t shortValue = 0;
            for (size_t i = runStart; i < runEnd; ++i)
            {
                if (i == pointPosition)
                {
                    continue;
                }
                if (!EnIsDigit(text[i]))
                {
                    EnThrowString(in_text, length);
                }
                digits[count++] = static_cast<char>(text[i]);
                shortValue = shortValue * 10 + static_cast<uint64_t>(text[i] - '0');
            }
            m_exponent = static_cast<int32_t>(exponent);
            // A zero whose digits were skipped as leading zeros, such as 0e5. It keeps the sign
            // and the exponent stored before.
            if (0 == count)
            {
                m_coefficient.Clear();
                return;
            }
            // 10^19 - 1 is below 2^64, so up to 19 digits are already complete in shortValue and
            // need no conversion from text.
            if (count <= 19)
            {
                m_coefficient = LargeInteger(shortValue);
                return;
            }
            m_coefficient.FromString(digits, static_cast<int>(count));
        }

        // Turns significand x 2^power into a decimal and rounds it to in_maxDigits significant
        // digits. The callers pass 9 for float and 17 for double, the digit counts that suffice to
        // get the same binary value back.
        void TDWExactNumericType::SetFromBinary(uint64_t in_significand, int16_t in_powerOfTwo, bool in_negative,
                                                int in_maxDigits)
        {
            m_coefficient.Clear();
            m_exponent = 0;
            m_sign = in_negative ? -1 : 1;
            m_isInvalid = false;
            // The call stores the coefficient and returns the decimal exponent that belongs to it;
            // both are needed before the digits are counted.
            int exponent = m_coefficient.SetValueScaleByPow2(in_significand, in_powerOfTwo);
            int digits = m_coefficient.DigitCount();
            if (digits > in_maxDigits)
            {
                m_coefficient.ScaleByPow10AndRound(in_maxDigits - digits);
                // What the coefficient loses in digits the exponent gains: 20 digits cut to 17 are
                // scaled by 10^-3, and the exponent grows by 3.
                exponent += digits - in_maxDigits;
            }
            m_exponent = exponent;
        }

        void TDWExactNumericType::FromSingle(float in_value)
        {
            uint32_t bits;
            // Copies the bit pattern, since reading it through a cast pointer would break the
            // aliasing rules.
            std::memcpy(&bits, &in_value, sizeof(bits));
            EnBinaryParts parts = EnSplitBinary(bits, 23, 8);
            if (parts.m_zero)
            {
                // -0.0f also ends here and becomes a positive zero, so the sign of a zero is not
                // carried over.
                SetFromUnsigned(0, false, 0);
                return;
            }
            SetFromBinary(parts.m_significand, parts.m_power, parts.m_negative, 9);
        }

        void TDWExactNumericType::FromDouble(double in_value)
        {
            uint64_t bits;
            std::memcpy(&bits, &in_value, sizeof(bits));
            EnBinaryParts parts = EnSplitBinary(bits, 52, 11);
            if (parts.m_zero)
            {
                SetFromUnsigned(0, false, 0);
                return;
            }
            SetFromBinary(parts.m_significand, parts.m_power, parts.m_negative, 17);
        }

        // Queries ------------------------------------------------------------------------------

        int16_t TDWExactNumericType::GetPrecision() const
        {
            // Digits needed to write the number without a leading zero: 12345 with exponent -2
            // needs 5, 12 with exponent 3 needs 5 (12000), and 5 with exponent -3 needs 3 (.005),
            // because there the scale exceeds the digit count.
            int digits = m_coefficient.DigitCount();
            if (m_exponent >= 0)
            {
                return static_cast<int16_t>(digits + m_exponent);
            }
            int64_t scale = -static_cast<int64_t>(m_exponent);
            return static_cast<int16_t>((digits > scale) ? digits : scale);
        }

        bool TDWExactNumericType::HasFraction() const
        {
            if (m_exponent >= 0 || m_coefficient.IsZero())
            {
                return false;
            }
            // Splits a copy at the decimal point and looks at the rest: 150 with exponent -2
            // leaves 50 and has a fraction, 200 with exponent -2 leaves 0 and has none.
            LargeInteger value(m_coefficient);
            LargeInteger remainder;
            value.ScaleByPow10(m_exponent, &remainder);
            return !remainder.IsZero();
        }

        // Orders by value, so 1.5 and 1.50 are equal. Zeros and differing signs are settled first;
        // what remains is a comparison of magnitudes at a common exponent. The invalid mark plays
        // no part.
        int TDWExactNumericType::Compare(const TDWExactNumericType& in_other) const
        {
            bool thisZero = m_coefficient.IsZero();
            bool otherZero = in_other.m_coefficient.IsZero();
            // Zeros come before the sign test, since a zero may carry either sign and still has to
            // equal another zero.
            if (thisZero && otherZero)
            {
                return 0;
            }
            if (thisZero)
            {
                return (in_other.m_sign < 0) ? 1 : -1;
            }
            if (otherZero)
            {
                return (m_sign < 0) ? -1 : 1;
            }
            if (m_sign != in_other.m_sign)
            {
                return (m_sign < in_other.m_sign) ? -1 : 1;
            }
            LargeInteger thisValue(m_coefficient);
            LargeInteger otherValue(in_other.m_coefficient);
            // More than 135 digits of difference always passes 448 bits.
            int64_t difference = static_cast<int64_t>(m_exponent) - in_other.m_exponent;
            if (difference > 0)
            {
                // The side with the larger exponent is multiplied up, which loses no digits. If
                // that overflows, its magnitude is the larger one, so the answer is its sign: of
                // two negative numbers, the one larger in magnitude is the smaller value.
                if (difference > 135 || thisValue.ScaleByPow10(static_cast<int>(difference), nullptr))
                {
                    return m_sign;
                }
            }
            else if (difference < 0)
            {
                if (difference < -135 || otherValue.ScaleByPow10(static_cast<int>(-difference), nullptr))
                {
                    // Here the other side has the larger magnitude, hence the turned sign.
                    return -m_sign;
                }
            }
            // 1.5 against 2 becomes 15 against 20 and gives -1; for -1.5 against -2 the sign turns
            // this into 1.
            return thisValue.Compare(otherValue) * m_sign;
        }

        // The comparisons with an integer build a temporary number with exponent 0 and leave the
        // work to Compare, so 2.00 == 2 holds.
        bool TDWExactNumericType::operator==(int32_t in_value) const
        {
            return 0 == Compare(TDWExactNumericType(in_value));
        }
        bool TDWExactNumericType::operator>=(int32_t in_value) const
        {
            return Compare(TDWExactNumericType(in_value)) >= 0;
        }
        bool TDWExactNumericType::operator<(int32_t in_value) const
        {
            return Compare(TDWExactNumericType(in_value)) < 0;
        }

        // Arithmetic and scale ----------------------------------------------------------------

        TDWExactNumericType TDWExactNumericType::operator+(const TDWExactNumericType& in_other) const
        {
            TDWExactNumericType result;
            LargeInteger left(m_coefficient);
            LargeInteger right(in_other.m_coefficient);
            // The sum takes the smaller exponent, so no digit is dropped: 1.5 + 2 is computed as
            // 15 + 20 with exponent -1.
            int32_t exponent = (m_exponent < in_other.m_exponent) ? m_exponent : in_other.m_exponent;
            // A reference, so that the scaling below changes left or right itself. With equal
            // exponents it names right, but then the difference is 0 and nothing is scaled.
            LargeInteger& scaled = (m_exponent > in_other.m_exponent) ? left : right;
            int64_t difference = static_cast<int64_t>(m_exponent) - in_other.m_exponent;
            if (difference < 0)
            {
                difference = -difference;
            }
            // A zero needs no scaling and so cannot cause a failure, however far the exponents lie
            // apart.
            if (difference > 0 && !scaled.IsZero())
            {
                // The digit test stands first: it refuses a large difference before the cast to
                // int and before the multiplication.
                if (scaled.DigitCount() + difference > EN_MAX_DIGITS ||
                    scaled.ScaleByPow10(static_cast<int>(difference), nullptr))
                {
                    TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("+"));
                }
            }
            if (m_sign == in_other.m_sign)
            {
                result.m_coefficient = left + right;
                result.m_sign = m_sign;
            }
            else
            {
                // Coefficients are unsigned, so the smaller magnitude is taken from the larger,
                // whose sign the result gets: 5 + -8 is 8 - 5 with a minus.
                int order = left.Compare(right);
                if (order > 0)
                {
                    result.m_coefficient = left - right;
                    result.m_sign = m_sign;
                }
                else if (order < 0)
                {
                    result.m_coefficient = right - left;
                    result.m_sign = in_other.m_sign;
                }
                else
                {
                    result.m_coefficient.Clear();
                    result.m_sign = in_other.m_sign;
                }
            }
            // A sum may have one digit more than its operands, as 99 + 1 does, so the limit is
            // tested again.
            if (result.m_coefficient.DigitCount() > EN_MAX_DIGITS)
            {
                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("+"));
            }
            result.m_exponent = exponent;
            return result;
        }

        // Returns whether nonzero digits were dropped; out_overflow says that the scale was
        // refused. shift is the number of digits to add, or to cut when negative: 123.45 has
        // exponent -2, so scale 4 gives 2 and the coefficient 1234500, while scale 1 gives -1 and
        // 1234 with truncation.
        bool TDWExactNumericType::SetScale(int16_t in_scale, bool& out_overflow)
        {
            // Worked on a copy: a value that cannot take the scale stays as it was.
            int64_t shift = static_cast<int64_t>(in_scale) + m_exponent;
            out_overflow = false;
            if (0 == shift)
            {
                return false;
            }
            LargeInteger value(m_coefficient);
            LargeInteger remainder;
            if (shift > 0)
            {
                // A zero takes a larger scale without limit, since adding digits does not change
                // its coefficient.
                if (!value.IsZero() && (value.DigitCount() + shift > EN_MAX_DIGITS ||
                                        value.ScaleByPow10(static_cast<int>(shift), nullptr)))
                {
                    out_overflow = true;
                    return false;
                }
            }
            else
            {
                // The cut digits are kept in remainder, which decides about truncation. The lower
                // limit keeps the cast in range and does not alter the result, because a cut of
                // 1000 digits already leaves zero.
                value.ScaleByPow10(static_cast<int>((shift < -1000) ? -1000 : shift), &remainder);
                if (in_scale < 0 && !remainder.IsZero())
                {
                    // Dropped digits left of the decimal point are lost, not truncated.
                    bool lostInteger = true;
                    if (m_exponent < 0)
                    {
                        // The remainder still has the old exponent, so shifting by it leaves the
                        // dropped digits before the point. At scale -2, 1234.5 has remainder 345
                        // and so 34, an overflow; 1200.5 has remainder 5 and so 0, a mere
                        // truncation.
                        LargeInteger integerPart(remainder);
                        integerPart.ScaleByPow10(m_exponent, nullptr);
                        lostInteger = !integerPart.IsZero();
                    }
                    if (lostInteger)
                    {
                        out_overflow = true;
                        return true;
                    }
                }
            }
            m_coefficient = value;
            m_exponent = -in_scale;
            return !remainder.IsZero();
        }

        bool TDWExactNumericType::SetScale(int16_t in_scale)
        {
            bool overflow = false;
            bool truncated = SetScale(in_scale, overflow);
            if (overflow)
            {
                // The other overload leaves the value alone on overflow, so the message shows the
                // number as it was.
                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, EnValueText(*this), kadro_wstring("SetScale"));
            }
            return truncated;
        }

        // Uses the same shift as SetScale, but rounds the dropped digits into the result instead
        // of reporting them, and raises an exception when the value cannot take the scale.
        void TDWExactNumericType::Round(int16_t in_scale)
        {
            int64_t shift = static_cast<int64_t>(in_scale) + m_exponent;
            LargeInteger value(m_coefficient);
            if (shift > 0 && !value.IsZero() && value.DigitCount() + shift > EN_MAX_DIGITS)
            {
                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("Round"));
            }
            // A zero skips the test above and may arrive with a very large shift, so it is limited
            // before it becomes an int.
            int clamped = (shift < -1000) ? -1000 : ((shift > 1000) ? 1000 : static_cast<int>(shift));
            // Rounding can add a digit: 9.99 at scale 1 gives 100 with exponent -1, where cutting
            // would give 99. So the count is tested again, and the fields are written after that.
            if (value.ScaleByPow10AndRound(clamped) || value.DigitCount() > EN_MAX_DIGITS)
            {
                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("Round"));
            }
            m_coefficient = value;
            m_exponent = -in_scale;
        }

        // Fits the value into in_precision digits with in_scale of them after the point. 123.45
        // fits precision 4 and scale 1 as 1234 with exponent -1, losing the 5; precision 3 is
        // refused.
        void TDWExactNumericType::Adjust(uint16_t in_precision, int16_t in_scale, bool* out_truncated)
        {
            auto throwRange = [this]()
            { TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_RANGE, EnValueText(*this), kadro_wstring("Adjust")); };
            // Tested before the value is touched: a scale above the precision would leave fewer
            // digits than places after the point.
            if (static_cast<int>(in_precision) < static_cast<int>(in_scale))
            {
                throwRange();
            }
            bool truncated = SetScale(in_scale);
            if (nullptr != out_truncated)
            {
                *out_truncated = truncated;
            }
            // Tested after the rescaling, because the digit count depends on it. By then the value
            // has its new scale and out_truncated is written, even if the exception follows.
            if (m_coefficient.DigitCount() > in_precision)
            {
                throwRange();
            }
        }

        // Text -----------------------------------------------------------------------------------

        char* TDWExactNumericType::ToCharArray(size_t& out_length, bool in_leadingZero) const
        {
            // A zero is written without a sign but with its scale: exponent -2 gives 0.00. The
            // size scale + 3 covers the first zero, the point and the terminator. The caller owns
            // the array returned here or below and frees it with delete[].
            if (m_coefficient.IsZero())
            {
                size_t scale = (m_exponent < 0) ? static_cast<size_t>(-static_cast<int64_t>(m_exponent)) : 0;
                char* text = new char[scale + 3];
                size_t length = 0;
                text[length++] = '0';
                if (scale > 0)
                {
                    text[length++] = '.';
                    std::memset(text + length, '0', scale);
                    length += scale;
                }
                text[length] = '\0';
                out_length = length;
                return text;
            }
            int digits = m_coefficient.DigitCount();
            int64_t absExponent = (m_exponent < 0) ? -static_cast<int64_t>(m_exponent) : m_exponent;
            // The 4 extra bytes are for the sign, the leading zero, the point and the terminator.
            char* text = new char[absExponent + digits + 4];
            size_t length = 0;
            if (m_sign < 0)
            {
                text[length++] = '-';
            }
            if (m_exponent < 0)
            {
                // When no digit stands left of the point, a zero is put there on request: 5 with
                // exponent -2 gets one, 125 with exponent -2 does not.
                if (in_leadingZero && absExponent >= digits)
                {
                    text[length++] = '0';
                }
                length += m_coefficient.ToString(text + length, static_cast<int>(absExponent));
            }
            else
            {
                length += m_coefficient.ToString(text + length, 0);
                // The zeros go over the terminator, so it is written again behind them: 12 with
                // exponent 3 gives 12000.
                std::memset(text + length, '0', static_cast<size_t>(m_exponent));
                length += static_cast<size_t>(m_exponent);
                text[length] = '\0';
            }
            out_length = length;
            return text;
        }

        // Writes the coefficient as an integer followed by the exponent, so 123.45 becomes
        // 12345e-2, and leaves out an exponent of 0. The caller provides the buffer; GetDouble
        // uses one of SCIENTIFIC_BUFFER_SIZE bytes.
        size_t TDWExactNumericType::ToCharArrayInScientific(char* out_buffer) const
        {
            KD_SUPPORT_ASSERT(nullptr != out_buffer);
            if (m_coefficient.IsZero())
            {
                out_buffer[0] = '0';
                out_buffer[1] = '\0';
                return 1;
            }
            size_t length = 0;
            if (m_sign < 0)
            {
                out_buffer[length++] = '-';
            }
            length += m_coefficient.ToString(out_buffer + length, 0);
            if (0 != m_exponent)
            {
                out_buffer[length++] = 'e';
                uint32_t absExponent =
                    static_cast<uint32_t>((m_exponent < 0) ? -static_cast<int64_t>(m_exponent) : m_exponent);
                if (m_exponent < 0)
                {
                    out_buffer[length++] = '-';
                }
                // As many digits as the largest number of the exponent's bit length has.
                int bits = (0 == absExponent) ? 0 : 32 - __builtin_clz(absExponent);
                // Exponent 8 takes 4 bits and the largest 4-bit number is 15, so two digits are
                // written, e08. Exponent 7 takes 3 bits and stays e7.
                int width = LargeInteger::s_maxDigits[bits];
                char digits[16];
                int count = 0;
                uint32_t rest = absExponent;
                do
                {
                    // The digits come out lowest first, which is why they are collected here and
                    // copied backwards after the padding.
                    digits[count++] = static_cast<char>('0' + rest % 10);
                    rest /= 10;
                } while (0 != rest);
                for (int i = count; i < width; ++i)
                {
                    out_buffer[length++] = '0';
                }
                while (count > 0)
                {
                    out_buffer[length++] = digits[--count];
                }
            }
            out_buffer[length] = '\0';
            return length;
        }

        // Writes a text that no longer shows the scale, so that Hash gives 1.5 and 1.50 the same
        // result. A zero gives 0 whatever its sign and scale.
        size_t TDWExactNumericType::ToCharKey(char* out_buffer) const
        {
            KD_SUPPORT_ASSERT(nullptr != out_buffer);
            if (m_coefficient.IsZero())
            {
                out_buffer[0] = '0';
                out_buffer[1] = '\0';
                return 1;
            }
            int digits = m_coefficient.DigitCount();
            int64_t absExponent = (m_exponent < 0) ? -static_cast<int64_t>(m_exponent) : m_exponent;
            // Values too long for a key share the single key X and so one hash for a given seed;
            // the hash alone cannot tell them apart.
            if (absExponent + digits + 2 > EN_MAX_DIGITS)
            {
                out_buffer[0] = 'X';
                out_buffer[1] = '\0';
                return 1;
            }
            size_t length = 0;
            if (m_sign < 0)
            {
                out_buffer[length++] = '-';
            }
            if (m_exponent < 0)
            {
                length += m_coefficient.ToString(out_buffer + length, static_cast<int>(absExponent));
                // The point stops this loop, so zeros of the integer part survive: 10.00 is cut to
                // "10." and then to "10".
                while ('0' == out_buffer[length - 1])
                {
                    --length;
                }
                if ('.' == out_buffer[length - 1])
                {
                    --length;
                }
            }
            else
            {
                length += m_coefficient.ToString(out_buffer + length, 0);
                // Nothing is trimmed here, since these zeros carry value: 2 with exponent 1 and 20
                // with exponent 0 both give 20.
                std::memset(out_buffer + length, '0', static_cast<size_t>(m_exponent));
                length += static_cast<size_t>(m_exponent);
            }
            out_buffer[length] = '\0';
            return length;
        }

        uint32_t TDWExactNumericType::Hash(uint32_t in_seed) const
        {
            // The key text is hashed and not the fields, because those differ between equal
            // numbers: 150 with exponent -2 against 15 with exponent -1.
            char key[KEY_BUFFER_SIZE];
            size_t length = ToCharKey(key);
            return MurmurHashUtility::Hash(reinterpret_cast<const unsigned char*>(key), static_cast<uint32_t>(length),
                                           in_seed);
        }

        // Checks a raw image of the struct before it is used as a number. The word count must lie
        // within the array, because it bounds later reads of the words, and the sign must be 1 or
        // -1, because Compare multiplies by it and returns it.
        void TDWExactNumericType::Validate(const void*, const void* in_data, uint32_t in_length)
        {
            KD_SUPPORT_ASSERT(nullptr != in_data);
            KD_SUPPORT_ASSERT(sizeof(TDWExactNumericType) == in_length);
            // Read field by field from the raw bytes: the buffer need not be aligned.
            const unsigned char* bytes = static_cast<const unsigned char*>(in_data);
            uint16_t count = 0;
            std::memcpy(&count,
                        bytes + offsetof(TDWExactNumericType, m_coefficient) +
                            LargeInteger::WORD_ARRAY_SIZE * sizeof(uint32_t),
                        sizeof(count));
            if (count > LargeInteger::WORD_ARRAY_SIZE)
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_NUMERIC);
            }
            int8_t sign = 0;
            std::memcpy(&sign, bytes + offsetof(TDWExactNumericType, m_sign), sizeof(sign));
            if (1 != sign && -1 != sign)
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_NUMERIC);
            }
        }

        // Extraction ------------------------------------------------------------------------------

        template <typename T>
        T TDWExactNumericType::GetSigned(bool& out_overflow) const
        {
            // The fraction is cut, not rounded, and that is not reported: 1.9 gives 1 and -1.9
            // gives -1. The flag is cleared first and set when the scaling overflows; the range of
            // T is left to the LargeInteger getter.
            out_overflow = false;
            if (m_coefficient.IsZero())
            {
                return 0;
            }
            LargeInteger value(m_coefficient);
            if (!EnToIntegerPart(value, m_exponent))
            {
                out_overflow = true;
                return 0;
            }
            bool negative = m_sign < 0;
            // sizeof(T) picks the getter. The branches for the other widths are compiled as well,
            // so the results are cast to T.
            if (sizeof(T) == 1)
            {
                return static_cast<T>(value.GetInt8(negative, out_overflow));
            }
            if (sizeof(T) == 2)
            {
                return static_cast<T>(value.GetInt16(negative, out_overflow));
            }
            if (sizeof(T) == 4)
            {
                return static_cast<T>(value.GetInt32(negative, out_overflow));
            }
            return static_cast<T>(value.GetInt64(negative, out_overflow));
        }

        template <typename T>
        T TDWExactNumericType::GetUnsigned(bool& out_overflow) const
        {
            out_overflow = false;
            if (m_coefficient.IsZero())
            {
                return 0;
            }
            if (m_sign < 0)
            {
                // A value between -1 and 0 counts as 0: -0.5 passes, while -1 has an integer part
                // and -300 does not fit int8_t, so both of these set the flag.
                bool integerOverflow = false;
                int8_t integerPart = GetInt8(integerOverflow);
                out_overflow = integerOverflow || 0 != integerPart;
                return 0;
            }
            LargeInteger value(m_coefficient);
            if (!EnToIntegerPart(value, m_exponent))
            {
                out_overflow = true;
                return 0;
            }
            if (sizeof(T) == 1)
            {
                return static_cast<T>(value.GetUInt8(out_overflow));
            }
            if (sizeof(T) == 2)
            {
                return static_cast<T>(value.GetUInt16(out_overflow));
            }
            if (sizeof(T) == 4)
            {
                return static_cast<T>(value.GetUInt32(out_overflow));
            }
            return static_cast<T>(value.GetUInt64(out_overflow));
        }

        // This and the getters after it name the concrete types, which instantiates the two
        // templates here, where their bodies are visible.
        int8_t TDWExactNumericType::GetInt8(bool& out_overflow) const
        {
            return GetSigned<int8_t>(out_overflow);
        }
        int16_t TDWExactNumericType::GetInt16(bool& out_overflow) const
        {
            return GetSigned<int16_t>(out_overflow);
        }
        int32_t TDWExactNumericType::GetInt32(bool& out_overflow) const
        {
            return GetSigned<int32_t>(out_overflow);
        }
        int64_t TDWExactNumericType::GetInt64(bool& out_overflow) const
        {
            return GetSigned<int64_t>(out_overflow);
        }
        uint8_t TDWExactNumericType::GetUInt8(bool& out_overflow) const
        {
            return GetUnsigned<uint8_t>(out_overflow);
        }
        uint16_t TDWExactNumericType::GetUInt16(bool& out_overflow) const
        {
            return GetUnsigned<uint16_t>(out_overflow);
        }
        uint32_t TDWExactNumericType::GetUInt32(bool& out_overflow) const
        {
            return GetUnsigned<uint32_t>(out_overflow);
        }
        uint64_t TDWExactNumericType::GetUInt64(bool& out_overflow) const
        {
            return GetUnsigned<uint64_t>(out_overflow);
        }

        double TDWExactNumericType::GetDouble(bool& out_overflow) const
        {
            out_overflow = false;
            // A coefficient of up to 128 bits goes to the binary rounding as its leading digits,
            // without being printed and read back; only a value those leave undecided is.
            uint16_t const words = m_coefficient.GetWordCount();
            // Four words are 128 bits, the width of the integer used below. A count of 0 or more
            // than 4 takes the text route.
            if ((0 < words) && (words <= 4))
            {
                unsigned __int128 coefficient = 0;
                for (uint16_t i = words; i > 0; --i)
                {
                    // Starts with the highest word, since the words are stored lowest first.
                    coefficient = (coefficient << 32) | m_coefficient.GetWords()[i - 1];
                }
                DecimalNumber number;
                number.m_negative = (m_sign < 0);
                number.m_exponent = m_exponent;
                // Below 10^19 the coefficient fits in the 64-bit m_leading, so the leading digits
                // are the whole number.
                if (coefficient < DigitRun::POW10[19])
                {
                    uint64_t const value = static_cast<uint64_t>(coefficient);
                    int const digits = NumberConverter::GetNumberOfDigits(static_cast<unsigned long long>(value));
                    number.m_digitCount = digits;
                    number.m_leadingCount = digits;
                    number.m_leading = value;
                }
                else
                {
                    // 20 to 39 digits: the divisor that leaves the leading 19 is 10^1 to 10^20.
                    long const digits = m_coefficient.DigitCount();
                    // A 21-digit coefficient is divided by 10^2, a 38-digit one by 10^19. For 39
                    // digits the divisor 10^20 is built from the entry for 10^19.
                    unsigned __int128 const scale = (digits <= 38)
                                                        ? DigitRun::POW10[digits - 19]
                                                        : static_cast<unsigned __int128>(DigitRun::POW10[19]) * 10;
                    unsigned __int128 const leading = coefficient / scale;
                    number.m_digitCount = digits;
                    number.m_leadingCount = 19;
                    number.m_leading = static_cast<uint64_t>(leading);
                    // Tells the rounding that nonzero digits follow the 19 it gets, which matters
                    // for a value close to the middle between two doubles.
                    number.m_inexactTail = (coefficient != leading * scale);
                }
                double value = 0;
                // An infinite result is not returned from here; the text route below takes over,
                // where infinity sets the overflow flag.
                if (TryDecimalToDouble(number, value) && std::isfinite(value))
                {
                    return value;
                }
            }
            char text[SCIENTIFIC_BUFFER_SIZE];
            size_t length = ToCharArrayInScientific(text);
            bool failed = false;
            double result = NumberConverter::ConvertStringToFloatingPoint<double>(text, length, false, &failed);
            // Infinity and NaN are turned into 0.0 with the flag set, so callers have to look at
            // the flag to tell this from a real zero.
            if (failed || std::isinf(result) || std::isnan(result))
            {
                out_overflow = true;
                return 0.0;
            }
            return result;
        }

        float TDWExactNumericType::GetSingle(bool& out_overflow) const
        {
            out_overflow = false;
            int16_t binaryExponent = 0;
            // The float is built from its bits: the significand includes the hidden bit, and the
            // binary exponent gets the bias 127. 0x800000 with exponent 0 gives 0x3F800000, which
            // is 1.0.
            uint32_t significand = m_coefficient.GetTop24Bits(m_exponent, binaryExponent);
            int biased = binaryExponent + 127;
            // A biased exponent of 255 is reserved for infinity and NaN, and one below 0 has no
            // place in the 8-bit field.
            if (biased >= 255 || biased < 0)
            {
                out_overflow = true;
                return 0.0f;
            }
            // A subnormal significand that rounded up to 2^23 carries into the exponent field.
            uint32_t bits =
                (0 == biased) ? significand : ((static_cast<uint32_t>(biased) << 23) | (significand & 0x7FFFFFu));
            if (0 == bits && !m_coefficient.IsZero())
            {
                // Underflow: the whole built float is zero, not just its fraction bits.
                out_overflow = true;
                return 0.0f;
            }
            // The sign is added after the zero test, which would otherwise see the sign bit and
            // miss an underflow of a negative value.
            if (m_sign < 0)
            {
                bits |= 0x80000000u;
            }
            float result;
            std::memcpy(&result, &bits, sizeof(result));
            return result;
        }

        // Returns the fraction as an integer of in_digits digits, without the sign: 1.25 with 9
        // digits gives 250000000, the billionths in which TDWTime holds its fraction.
        uint32_t TDWExactNumericType::GetFraction(bool& out_truncated, bool& out_overflow, uint16_t in_digits) const
        {
            out_truncated = false;
            out_overflow = false;
            if (m_exponent >= 0)
            {
                return 0;
            }
            LargeInteger value(m_coefficient);
            int64_t scale = -static_cast<int64_t>(m_exponent);
            if (scale != in_digits)
            {
                LargeInteger dropped;
                // The scale is brought to in_digits first: 1.25 with one digit has shift -1, which
                // leaves 12 and drops 5, so the truncation flag is set and the result is 2.
                int64_t shift = in_digits - scale;
                if (shift < -1000)
                {
                    shift = -1000;
                }
                if (value.ScaleByPow10(static_cast<int>(shift), &dropped))
                {
                    out_overflow = true;
                    return 0;
                }
                out_truncated = !dropped.IsZero();
            }
            LargeInteger fraction;
            // Dividing by 10^in_digits leaves the fraction as the remainder; the quotient, the
            // integer part, stays in value and is not used.
            value.ScaleByPow10(-static_cast<int>(in_digits), &fraction);
            bool tooLarge = false;
            uint32_t result = fraction.GetUInt32(tooLarge);
            // Nine digits fit in 32 bits, but ten may not: 0.5 with 10 digits would be 5000000000.
            if (tooLarge)
            {
                out_overflow = true;
                return 0;
            }
            return result;
        }

        // Fills an ODBC struct at the requested precision and scale. On overflow it returns early
        // and leaves out_numeric as it was; nonzero digits cut by the rescaling set out_truncated.
        void TDWExactNumericType::ToSqlNumericStruct(SQL_NUMERIC_STRUCT& out_numeric, int16_t in_precision,
                                                     int16_t in_scale, bool& out_overflow, bool& out_truncated) const
        {
            // Both arguments are limited to what the struct's one-byte fields can take; the scale
            // may be negative there.
            int precision = (in_precision < 0) ? 0 : ((in_precision > 127) ? 127 : in_precision);
            int scale = (in_scale < -128) ? -128 : ((in_scale > 127) ? 127 : in_scale);
            out_overflow = false;
            out_truncated = false;
            // Works on a copy, because SetScale changes its object and this method is const.
            TDWExactNumericType copy(*this);
            if (copy.GetScale() != scale)
            {
                out_truncated = copy.SetScale(static_cast<int16_t>(scale), out_overflow);
                if (out_overflow)
                {
                    return;
                }
            }
            // Tested at the final scale: 123.45 at scale 1 has precision 4 and does not fit 3.
            if (copy.GetPrecision() > precision)
            {
                out_overflow = true;
                return;
            }
            // The bytes go through a local array, so the struct is first written after the last
            // overflow test.
            uint8_t bytes[16];
            uint8_t digitCount = 0;
            copy.m_coefficient.GetAsSqlStructArr(bytes, digitCount, out_overflow);
            if (out_overflow)
            {
                return;
            }
            std::memcpy(out_numeric.val, bytes, sizeof(bytes));
            // By the ODBC convention, 1 stands for positive and 0 for negative.
            out_numeric.sign = (m_sign > 0) ? 1 : 0;
            out_numeric.scale = static_cast<SQLSCHAR>(scale);
            // The requested precision is stored, after limiting, and not the number of digits the
            // value happens to use.
            out_numeric.precision = static_cast<SQLCHAR>(precision);
        }
    }
}
