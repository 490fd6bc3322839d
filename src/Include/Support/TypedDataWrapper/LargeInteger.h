#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_LARGEINTEGER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_LARGEINTEGER_H

// Unsigned integer of at most 448 bits: the coefficient of an exact numeric value.
// Fourteen 32-bit words, least significant first; no heap memory.

#include <array>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class LargeInteger
        {
        public:
            static constexpr uint16_t WORD_ARRAY_SIZE = 14;

            /// Entry k holds 10^(k+1): 10^1 .. 10^134.
            static const std::array<LargeInteger, 134> s_powersOfTen;

            /// Entry k holds 5^(k+1): 5^1 .. 5^165.
            static const std::array<LargeInteger, 165> s_powersOfFive;

            /// Entry b: decimal digits of 2^b - 1 (entry 0 is 1).
            static const std::array<uint8_t, 449> s_maxDigits;

            constexpr LargeInteger() : m_words{}, m_wordCount(0) {}

            /// Copies the words and takes the count as given (callers strip high zero words).
            LargeInteger(const uint32_t* in_words, uint16_t in_wordCount);

            LargeInteger(const uint8_t& in_value) : LargeInteger(static_cast<uint32_t>(in_value)) {}
            LargeInteger(const uint16_t& in_value) : LargeInteger(static_cast<uint32_t>(in_value)) {}
            constexpr LargeInteger(const uint32_t& in_value) : m_words{}, m_wordCount(0)
            {
                m_words[0] = in_value;
                m_wordCount = (0 == in_value) ? 0 : 1;
            }
            constexpr LargeInteger(const uint64_t& in_value) : m_words{}, m_wordCount(0)
            {
                m_words[0] = static_cast<uint32_t>(in_value);
                m_words[1] = static_cast<uint32_t>(in_value >> 32);
                m_wordCount = (0 != m_words[1]) ? 2 : ((0 != m_words[0]) ? 1 : 0);
            }

            LargeInteger(const LargeInteger&) = default;
            LargeInteger& operator=(const LargeInteger&) = default;

            LargeInteger& operator=(uint32_t in_value);
            LargeInteger& operator=(uint64_t in_value);
            LargeInteger& operator=(int32_t in_value);
            LargeInteger& operator=(int64_t in_value);

            void Clear();

            /// Sets the value in_high x 2^64 + in_low.
            void SetFromHalves(uint64_t in_high, uint64_t in_low)
            {
                *this = LargeInteger(in_low);
                m_words[2] = static_cast<uint32_t>(in_high);
                m_words[3] = static_cast<uint32_t>(in_high >> 32);
                if (0 != in_high)
                {
                    m_wordCount = (0 != m_words[3]) ? 4 : 3;
                }
            }

            /// Throws on a sum of 2^448 or more ("Add").
            LargeInteger operator+(const LargeInteger& in_other) const;

            /// this - other; throws when the right operand is larger ("Subtract").
            LargeInteger operator-(const LargeInteger& in_other) const;

            /// Multiplies (exponent > 0) or truncating-divides (exponent < 0) by a power of ten.
            /// Returns true on overflow (the value is then meaningless). For a division and a
            /// non-null, zero remainder object, the remainder receives value mod 10^-exponent.
            bool ScaleByPow10(int in_exponent, LargeInteger* io_remainder = nullptr);

            /// As ScaleByPow10, a division rounding half up on the first dropped digit.
            bool ScaleByPow10AndRound(int in_exponent);

            /// Replaces the value by C and returns E with C x 10^E = significand x 2^power,
            /// exactly or to 19 significant digits.
            int16_t SetValueScaleByPow2(uint64_t in_significand, int16_t in_powerOfTwo);

            bool operator>(const LargeInteger& in_other) const { return Compare(in_other) > 0; }
            bool operator>(int32_t in_value) const;
            int Compare(const LargeInteger& in_other) const;

            int8_t GetInt8(bool in_negative, bool& out_overflow) const;
            int16_t GetInt16(bool in_negative, bool& out_overflow) const;
            int32_t GetInt32(bool in_negative, bool& out_overflow) const;
            int64_t GetInt64(bool in_negative, bool& out_overflow) const;

            uint8_t GetUInt8(bool& out_overflow) const;
            uint16_t GetUInt16(bool& out_overflow) const;
            uint32_t GetUInt32(bool& out_overflow) const;
            uint64_t GetUInt64(bool& out_overflow) const;

            /// Fills the 16 value bytes of a SQL_NUMERIC_STRUCT.
            void GetAsSqlStructArr(uint8_t (&out_array)[16], uint8_t& out_precision, bool& out_overflow) const;

            /// Decimal digits; 1 for zero.
            uint16_t DigitCount() const;

            /// 24-bit significand and unbiased binary exponent of value x 10^exponent as a float.
            uint32_t GetTop24Bits(int in_exponent, int16_t& out_binaryExponent) const;

            /// Replaces value x 10^exponent by an integer and a power of 2^32 (see GetTop24Bits).
            static void AdjustLargeIntegerToScale(LargeInteger& io_value, int in_exponent, int16_t& out_wordExponent);

            /// Writes the decimal text with exactly in_fracDigitCount digits after a point (none
            /// when <= 0) and a NUL; returns the characters before the NUL. The buffer holds at
            /// least max(DigitCount(), in_fracDigitCount) + 2 characters.
            int ToString(char* out_string, int in_fracDigitCount) const;

            /// Sets the value from exactly in_length decimal digits (1 to 135).
            void FromString(const char* in_digits, int in_length);

            /// Throws KD_ERR_INVALID_NUMERIC when the word count is impossible.
            void Validate() const;

            constexpr bool IsZero() const { return 0 == m_wordCount; }
            constexpr uint16_t GetWordCount() const { return m_wordCount; }
            const uint32_t* GetWords() const { return m_words; }

        private:
            friend struct LargeIntegerTables;

            // Building block of the constant tables (usable at compile time).
            constexpr void MultiplyBySmall(uint32_t in_factor)
            {
                uint64_t carry = 0;
                for (uint16_t i = 0; i < m_wordCount; ++i)
                {
                    uint64_t product = static_cast<uint64_t>(m_words[i]) * in_factor + carry;
                    m_words[i] = static_cast<uint32_t>(product);
                    carry = product >> 32;
                }
                if (0 != carry && m_wordCount < WORD_ARRAY_SIZE)
                {
                    m_words[m_wordCount++] = static_cast<uint32_t>(carry);
                }
            }

            uint32_t m_words[WORD_ARRAY_SIZE];
            uint16_t m_wordCount;
        };
    }
}

#endif
