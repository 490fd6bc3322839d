#ifndef KADRO_SUPPORT_DECIMALTOBINARY_H
#define KADRO_SUPPORT_DECIMALTOBINARY_H

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// A decimal number as scanned: value = (its significant digits as an integer) x 10^m_exponent.
        /// The first 19 significant digits are kept as an integer; the whole digit text is read
        /// again from the scanned text only when the exact comparison needs it.
        struct DecimalNumber
        {
            DecimalNumber() :
                m_leading(0), m_leadingCount(0), m_digitCount(0), m_exponent(0), m_negative(false),
                m_inexactTail(false), m_textBegin(nullptr), m_textEnd(nullptr)
            {
            }

            /// One mantissa digit; fraction digits move the exponent.
            void AddDigit(char in_digit, bool in_fraction)
            {
                if (in_fraction)
                {
                    --m_exponent;
                }
                if ((0 == m_digitCount) && ('0' == in_digit))
                {
                    return;
                }
                ++m_digitCount;
                if (m_leadingCount < 19)
                {
                    m_leading = m_leading * 10 + static_cast<uint64_t>(in_digit - '0');
                    ++m_leadingCount;
                }
                else if ('0' != in_digit)
                {
                    m_inexactTail = true;
                }
            }

            uint64_t m_leading;
            int m_leadingCount;
            long m_digitCount;
            long m_exponent;
            bool m_negative;
            // A non-zero digit beyond the first 19.
            bool m_inexactTail;
            // The mantissa's digits and point in the scanned text.
            char const* m_textBegin;
            char const* m_textEnd;
        };

        /// The nearest double (ties to even), correctly rounded for any number of digits; beyond
        /// the range an infinity or a zero of the sign.
        double DecimalToDouble(DecimalNumber const& in_number);

        /// DecimalToDouble when the leading 19 digits decide the value (most texts); false when
        /// only the exact comparison, which reads the digit text, can.
        bool TryDecimalToDouble(DecimalNumber const& in_number, double& out_value);

        /// The same for float, rounded once (no detour through double).
        float DecimalToFloat(DecimalNumber const& in_number);

        /// The grammar of kadro_strtod: white space (9 to 13, 32), a sign, digits with one optional
        /// '.', an optional exponent. Returns the end of the number, or in_text when there is none.
        char const* ScanStrtodNumber(char const* in_text, DecimalNumber& out_number);
    }
}

#endif
