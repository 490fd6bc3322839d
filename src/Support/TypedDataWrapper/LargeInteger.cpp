/*
 * Implements an unsigned integer of up to 448 bits, kept as 14 words of 32 bits, lowest first,
 * plus a count of the words in use. Free helpers work on bare word arrays; the methods wrap them
 * and use power tables built at compile time for decimal scaling, digit counting and conversion.
 * Much of the code relies on two rules: the top counted word is not zero, and words above the
 * count are zero. A sign is not stored, so callers pass it in where it matters.
 */
#include "Support/TypedDataWrapper/LargeInteger.h"

#include "Support/FoundationToolsDecl.h"
#include "TDWThrow.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            constexpr uint16_t LI_WORDS = LargeInteger::WORD_ARRAY_SIZE;
            constexpr char const* LI_UNIT = "TypedDataWrapper/LargeInteger";
            constexpr uint32_t LI_BILLION = 1000000000u;
            // The index equals the exponent here, so entry 9 is 10^9, the largest power of ten
            // below 2^32. The power tables of the class are shifted by one instead: their entry k
            // holds the power k + 1.
            constexpr uint32_t LI_SMALL_POW10[10] = {1,      10,      100,      1000,      10000,
                                                     100000, 1000000, 10000000, 100000000, 1000000000};

            inline int LiBitLength(uint32_t in_word)
            {
                return (0 == in_word) ? 0 : 32 - __builtin_clz(in_word);
            }

            inline uint16_t LiTrimCount(const uint32_t* in_words, int in_count)
            {
                while (in_count > 0 && 0 == in_words[in_count - 1])
                {
                    --in_count;
                }
                return static_cast<uint16_t>(in_count);
            }

            // Array plus array. The destination is zero or one of the operands.
            void LiAdd(uint32_t* io_dest, uint16_t& io_destCount, const uint32_t* in_a, uint16_t in_aCount,
                       const uint32_t* in_b, uint16_t in_bCount)
            {
                if (0 == in_aCount && 0 == in_bCount)
                {
                    io_destCount = 0;
                    return;
                }
                // A zero operand reduces the sum to a copy. The copy takes LI_WORDS words whatever
                // the count, so operand arrays must have full length.
                if (0 == in_aCount || 0 == in_bCount)
                {
                    const uint32_t* src = (0 == in_aCount) ? in_b : in_a;
                    uint16_t count = (0 == in_aCount) ? in_bCount : in_aCount;
                    if (src != io_dest)
                    {
                        std::memcpy(io_dest, src, sizeof(uint32_t) * LI_WORDS);
                    }
                    io_destCount = count;
                    return;
                }
                uint16_t n = (in_aCount > in_bCount) ? in_aCount : in_bCount;
                uint16_t start = 0;
                // Low words that are zero in both operands are skipped. Their destination words
                // need no write, since the destination is either zero or one of those operands.
                while (start < n && (start >= in_aCount || 0 == in_a[start]) &&
                       (start >= in_bCount || 0 == in_b[start]))
                {
                    ++start;
                }
                uint64_t carry = 0;
                for (uint16_t i = start; i < n; ++i)
                {
                    uint64_t sum = carry;
                    sum += (i < in_aCount) ? in_a[i] : 0;
                    sum += (i < in_bCount) ? in_b[i] : 0;
                    io_dest[i] = static_cast<uint32_t>(sum);
                    carry = sum >> 32;
                }
                if (0 != carry)
                {
                    if (n >= LI_WORDS)
                    {
                        TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("Add"));
                    }
                    io_dest[n] = static_cast<uint32_t>(carry);
                    ++n;
                }
                io_destCount = n;
            }

            // Array plus a 64-bit value, rippling the carry upward.
            void LiAddValue(uint32_t* io_words, uint16_t& io_count, uint64_t in_value)
            {
                if (0 == in_value)
                {
                    return;
                }
                uint64_t carry = in_value;
                uint16_t i = 0;
                while (0 != carry)
                {
                    if (i >= LI_WORDS)
                    {
                        TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("Add"));
                    }
                    // The carry starts as the full 64-bit value: its low half goes into this word,
                    // its high half and the overflow bit move up. Adding 1 to the single word
                    // 0xFFFFFFFF gives the words 0 and 1 and raises the count from 1 to 2.
                    uint64_t sum = static_cast<uint64_t>(io_words[i]) + (carry & 0xFFFFFFFFu);
                    io_words[i] = static_cast<uint32_t>(sum);
                    carry = (carry >> 32) + (sum >> 32);
                    ++i;
                }
                if (i > io_count)
                {
                    io_count = i;
                }
            }

            // Product into a zero destination.
            void LiMultiply(uint32_t* out_dest, uint16_t& out_destCount, const uint32_t* in_a, uint16_t in_aCount,
                            const uint32_t* in_b, uint16_t in_bCount)
            {
                if (0 == in_aCount || 0 == in_bCount)
                {
                    out_destCount = 0;
                    return;
                }
                if (1 == in_aCount && 1 == in_a[0])
                {
                    std::memcpy(out_dest, in_b, sizeof(uint32_t) * LI_WORDS);
                    out_destCount = in_bCount;
                    return;
                }
                if (1 == in_bCount && 1 == in_b[0])
                {
                    std::memcpy(out_dest, in_a, sizeof(uint32_t) * LI_WORDS);
                    out_destCount = in_aCount;
                    return;
                }
                uint16_t bStart = 0;
                // The loop has no bound of its own: it stops because a trimmed, non-zero in_b
                // contains a non-zero word.
                while (0 == in_b[bStart])
                {
                    ++bStart;
                }
                for (uint16_t k = 0; k < in_aCount; ++k)
                {
                    if (0 == in_a[k])
                    {
                        continue;
                    }
                    uint32_t partial[LI_WORDS] = {};
                    uint64_t carry = 0;
                    for (uint16_t j = bStart; j < in_bCount; ++j)
                    {
                        // The largest word product plus the largest carry, (2^32 - 1)^2 + (2^32 -
                        // 1), is still below 2^64.
                        uint64_t product = static_cast<uint64_t>(in_a[k]) * in_b[j] + carry;
                        carry = product >> 32;
                        uint32_t word = static_cast<uint32_t>(product);
                        if (k + j >= LI_WORDS)
                        {
                            // A zero word beyond the array is harmless, so it takes a non-zero one
                            // to count as overflow. A carry still pending is caught after the
                            // loop.
                            if (0 != word)
                            {
                                TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("Multiply"));
                            }
                            continue;
                        }
                        partial[k + j] = word;
                    }
                    if (0 != carry)
                    {
                        if (k + in_bCount >= LI_WORDS)
                        {
                            TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("Multiply"));
                        }
                        partial[k + in_bCount] = static_cast<uint32_t>(carry);
                    }
                    uint16_t partialCount = LiTrimCount(partial, LI_WORDS);
                    // Rows are added one by one onto the destination, so it must hold zero with
                    // count 0 on entry. This sum can also throw when it passes 448 bits.
                    LiAdd(out_dest, out_destCount, out_dest, out_destCount, partial, partialCount);
                }
            }

            // Multiplies every word by a factor below 2^32; false when the value no longer fits.
            bool LiMulSmall(uint32_t* io_words, uint16_t& io_count, uint32_t in_factor)
            {
                uint64_t carry = 0;
                for (uint16_t i = 0; i < io_count; ++i)
                {
                    uint64_t product = static_cast<uint64_t>(io_words[i]) * in_factor + carry;
                    io_words[i] = static_cast<uint32_t>(product);
                    carry = product >> 32;
                }
                if (0 != carry)
                {
                    // The words already hold the product modulo 2^448, so the old value is gone
                    // when false is returned.
                    if (io_count >= LI_WORDS)
                    {
                        return false;
                    }
                    io_words[io_count++] = static_cast<uint32_t>(carry);
                }
                return true;
            }

            // Divides by a divisor below 2^32 from the top down; returns the remainder.
            uint32_t LiDivSmall(uint32_t* io_words, uint16_t& io_count, uint32_t in_divisor)
            {
                uint64_t remainder = 0;
                for (int i = io_count - 1; i >= 0; --i)
                {
                    // The remainder is below the divisor, so the quotient fits one word. Dividing
                    // 2^32, the words 0 and 1, by 10 gives 0 with remainder 1 for the upper word,
                    // then 429496729 with remainder 6 for the lower, and the count falls to 1.
                    uint64_t current = (remainder << 32) | io_words[i];
                    io_words[i] = static_cast<uint32_t>(current / in_divisor);
                    remainder = current % in_divisor;
                }
                io_count = LiTrimCount(io_words, io_count);
                return static_cast<uint32_t>(remainder);
            }

            // Number of decimal digits of one word; 1 for zero.
            uint16_t CountUInt32Digits(uint32_t in_value)
            {
                uint16_t out_count = 1;
                // The bound of 10 keeps the index inside the table, because a 32-bit value has at
                // most 10 digits.
                while (out_count < 10 && in_value >= LI_SMALL_POW10[out_count])
                {
                    ++out_count;
                }
                KD_SUPPORT_ASSERT(out_count != 0);
                return out_count;
            }
        }

        // Constant tables, computed at compile time.
        struct LargeIntegerTables
        {
            // Entry k becomes in_base^(k + 1), since the current power is stored before it is
            // multiplied. Readers therefore index with exponent - 1, and exponent 0 needs a path
            // of its own.
            template <size_t N>
            static constexpr std::array<LargeInteger, N> Powers(uint32_t in_base)
            {
                std::array<LargeInteger, N> result{};
                LargeInteger current(in_base);
                for (size_t k = 0; k < N; ++k)
                {
                    result[k] = current;
                    current.MultiplyBySmall(in_base);
                }
                return result;
            }

            static constexpr int CompareWords(const LargeInteger& in_a, const LargeInteger& in_b)
            {
                // The counts can decide first because a longer trimmed value is larger.
                if (in_a.m_wordCount != in_b.m_wordCount)
                {
                    return (in_a.m_wordCount > in_b.m_wordCount) ? 1 : -1;
                }
                for (int i = in_a.m_wordCount - 1; i >= 0; --i)
                {
                    if (in_a.m_words[i] != in_b.m_words[i])
                    {
                        return (in_a.m_words[i] > in_b.m_words[i]) ? 1 : -1;
                    }
                }
                return 0;
            }

            // Entry b is the digit count of 2^b - 1, the largest value of b bits. The candidate
            // gains one set bit per pass, and digits rises while the candidate reaches the next
            // power of ten: for b = 7, 127 reaches 10 and 100 but not 1000, so the entry is 3.
            static constexpr std::array<uint8_t, 449> MaxDigits(const std::array<LargeInteger, 134>& in_tens)
            {
                std::array<uint8_t, 449> result{};
                result[0] = 1;
                LargeInteger allOnes; // 2^b - 1
                for (size_t b = 1; b <= 448; ++b)
                {
                    size_t w = (b - 1) / 32;
                    allOnes.m_words[w] |= (1u << ((b - 1) % 32));
                    allOnes.m_wordCount = static_cast<uint16_t>(w + 1);
                    uint8_t digits = 1;
                    while (digits <= 134 && CompareWords(allOnes, in_tens[digits - 1]) >= 0)
                    {
                        ++digits;
                    }
                    result[b] = digits;
                }
                return result;
            }
        };

        namespace
        {
            constexpr std::array<LargeInteger, 134> LI_TENS = LargeIntegerTables::Powers<134>(10);
        }

        constexpr std::array<LargeInteger, 134> LargeInteger::s_powersOfTen = LI_TENS;
        // The table ends at 5^165 because its 384 bits times a 64-bit significand just fill the
        // 448 bits; SetValueScaleByPow2 depends on this limit.
        constexpr std::array<LargeInteger, 165> LargeInteger::s_powersOfFive = LargeIntegerTables::Powers<165>(5);
        constexpr std::array<uint8_t, 449> LargeInteger::s_maxDigits = LargeIntegerTables::MaxDigits(LI_TENS);

        static_assert(LargeInteger::s_maxDigits[0] == 1, "entry 0");
        static_assert(LargeInteger::s_maxDigits[4] == 2, "2^4 - 1 = 15");
        static_assert(LargeInteger::s_maxDigits[448] == 135, "2^448 - 1 has 135 digits");
        static_assert(LargeInteger::s_powersOfTen[133].GetWordCount() == 14, "10^134 takes 446 bits");
        static_assert(LargeInteger::s_powersOfFive[164].GetWordCount() == 12, "5^165 takes 384 bits");

        // The count is taken over as given, so the caller must not count leading zero words:
        // Compare and DigitCount would misjudge such a value. Words past the count stay zero from
        // the initialiser.
        LargeInteger::LargeInteger(const uint32_t* in_words, uint16_t in_wordCount) : m_words{}, m_wordCount(0)
        {
            KD_SUPPORT_ASSERT(in_wordCount <= WORD_ARRAY_SIZE);
            std::memcpy(m_words, in_words, sizeof(uint32_t) * in_wordCount);
            m_wordCount = in_wordCount;
        }

        LargeInteger& LargeInteger::operator=(uint32_t in_value)
        {
            Clear();
            *this = LargeInteger(in_value);
            return *this;
        }

        LargeInteger& LargeInteger::operator=(uint64_t in_value)
        {
            Clear();
            *this = LargeInteger(in_value);
            return *this;
        }

        // The sign is dropped and the magnitude kept. Negating in unsigned arithmetic also covers
        // the smallest value: INT32_MIN becomes 2147483648, which int32_t could not hold. The
        // int64_t overload works alike.
        LargeInteger& LargeInteger::operator=(int32_t in_value)
        {
            uint32_t magnitude =
                (in_value < 0) ? (0u - static_cast<uint32_t>(in_value)) : static_cast<uint32_t>(in_value);
            return *this = magnitude;
        }

        LargeInteger& LargeInteger::operator=(int64_t in_value)
        {
            uint64_t magnitude =
                (in_value < 0) ? (0ull - static_cast<uint64_t>(in_value)) : static_cast<uint64_t>(in_value);
            return *this = magnitude;
        }

        void LargeInteger::Clear()
        {
            // The words must be zeroed along with the count, because several methods read words 0
            // and 1 without regard to the count.
            std::memset(m_words, 0, sizeof(m_words));
            m_wordCount = 0;
        }

        LargeInteger LargeInteger::operator+(const LargeInteger& in_other) const
        {
            LargeInteger result;
            LiAdd(result.m_words, result.m_wordCount, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount);
            return result;
        }

        // Works on magnitudes, so a larger right side throws: at once when it has more words, or
        // through the leftover borrow when the counts match. With more words on the left, the
        // non-zero top word absorbs the borrow at the latest.
        LargeInteger LargeInteger::operator-(const LargeInteger& in_other) const
        {
            LargeInteger result;
            uint16_t a = m_wordCount;
            uint16_t b = in_other.m_wordCount;
            if (a < b)
            {
                TDW_THROW_INVALID_ARG("Subtract", LI_UNIT);
            }
            int64_t borrow = 0;
            for (uint16_t i = 0; i < b; ++i)
            {
                int64_t diff = static_cast<int64_t>(m_words[i]) - in_other.m_words[i] - borrow;
                // A negative difference is at least -2^32, so adding 2^32 once brings it back into
                // word range and the next word pays for it: 0 - 1 gives 4294967295 with borrow 1.
                borrow = (diff < 0) ? 1 : 0;
                result.m_words[i] = static_cast<uint32_t>(diff + (borrow << 32));
            }
            if (a == b && 0 != borrow)
            {
                TDW_THROW_INVALID_ARG("Subtract", LI_UNIT);
            }
            for (uint16_t i = b; i < a; ++i)
            {
                int64_t diff = static_cast<int64_t>(m_words[i]) - borrow;
                borrow = (diff < 0) ? 1 : 0;
                result.m_words[i] = static_cast<uint32_t>(diff + (borrow << 32));
            }
            result.m_wordCount = LiTrimCount(result.m_words, a);
            return result;
        }

        // Works in place, nine digits at a time, since 10^9 is the largest power that fits a
        // 32-bit factor. True means overflow while scaling up, and the value is then no longer
        // usable. Scaling down truncates and returns false; the part cut off is added to
        // io_remainder if given, so the caller must pass it holding zero to get the remainder
        // alone.
        bool LargeInteger::ScaleByPow10(int in_exponent, LargeInteger* io_remainder)
        {
            if (0 == m_wordCount || 0 == in_exponent)
            {
                return false;
            }
            if (in_exponent > 0)
            {
                int currentExponent = in_exponent;
                while (currentExponent > 8)
                {
                    if (!LiMulSmall(m_words, m_wordCount, LI_BILLION))
                    {
                        return true;
                    }
                    currentExponent -= 9;
                }
                if (currentExponent > 0 && !LiMulSmall(m_words, m_wordCount, LI_SMALL_POW10[currentExponent]))
                {
                    return true;
                }
                return false;
            }

            int remaining = -in_exponent;
            int removed = 0;
            while (remaining > 0)
            {
                int step = (remaining > 8) ? 9 : remaining;
                uint32_t passRemainder = LiDivSmall(m_words, m_wordCount, LI_SMALL_POW10[step]);
                if (nullptr != io_remainder && 0 != passRemainder)
                {
                    // Digits cut in this pass sit above those cut before, so they weigh
                    // 10^removed. For 123456789012 and exponent -11 the first pass leaves 123 and
                    // cuts 456789012, the second divides by 100 and cuts 23; together 23 * 10^9 +
                    // 456789012 = 23456789012.
                    LargeInteger part(passRemainder);
                    if (removed > 0)
                    {
                        LargeInteger scaled;
                        const LargeInteger& power = s_powersOfTen[removed - 1];
                        LiMultiply(scaled.m_words, scaled.m_wordCount, part.m_words, part.m_wordCount, power.m_words,
                                   power.m_wordCount);
                        part = scaled;
                    }
                    *io_remainder = *io_remainder + part;
                }
                removed += step;
                remaining -= step;
                // Another pass could read s_powersOfTen[removed - 1], whose last index is 133, so
                // the loop must end once removed passes 134.
                if (0 == m_wordCount || removed > 134)
                {
                    // Nothing left to divide: the quotient is zero and the remainder complete.
                    Clear();
                    break;
                }
            }
            return false;
        }

        // Rounds half up by the first dropped digit alone, as lower digits cannot change that
        // choice. For 12350 and -2, one digit is cut to give 1235, the division by 10 yields 123
        // and digit 5, and the result is 124. Non-negative exponents just scale, with true for
        // overflow.
        bool LargeInteger::ScaleByPow10AndRound(int in_exponent)
        {
            if (in_exponent >= 0)
            {
                return ScaleByPow10(in_exponent, nullptr);
            }
            if (0 == m_wordCount)
            {
                return false;
            }
            ScaleByPow10(in_exponent + 1, nullptr);
            uint32_t lastDigit = LiDivSmall(m_words, m_wordCount, 10);
            if (lastDigit >= 5)
            {
                LiAddValue(m_words, m_wordCount, 1);
            }
            return false;
        }

        namespace
        {
            // Rounds to 19 significant digits; returns the digits removed.
            int LiRoundTo19(LargeInteger& io_value)
            {
                // Nineteen digits stay below 2^64, so the result fits words 0 and 1, which
                // SetValueScaleByPow2 counts on. Rounding up a run of nines gives 10^19, a
                // 20-digit number, but that is still below 2^64.
                int digits = io_value.DigitCount();
                if (digits <= 19)
                {
                    return 0;
                }
                io_value.ScaleByPow10AndRound(19 - digits);
                return digits - 19;
            }
        }

        // Sets the value to v and returns e so that in_significand * 2^in_powerOfTwo equals v *
        // 10^e, apart from the rounding to 19 digits that large powers need. Significand 3 with
        // power -2 gives 3 * 5^2 = 75 and -2, which is 0.75.
        int16_t LargeInteger::SetValueScaleByPow2(uint64_t in_significand, int16_t in_powerOfTwo)
        {
            Clear();
            *this = in_significand;
            if (0 == in_significand || 0 == in_powerOfTwo)
            {
                return 0;
            }
            int exponent = 0;
            if (in_powerOfTwo > 0)
            {
                int wordShift = in_powerOfTwo / 32;
                int bitShift = in_powerOfTwo % 32;
                // Twelve words is the furthest a two-word value can move inside the array. A move
                // multiplies by 2^384, and rounding to 19 digits makes it two words again for the
                // next one. For significand 1 and power 400, 2^384 has 116 digits, so 97 are
                // removed and the bit shift below applies the remaining 16 bits.
                while (wordShift >= 12)
                {
                    uint32_t low = m_words[0];
                    uint32_t high = m_words[1];
                    Clear();
                    m_words[12] = low;
                    m_words[13] = high;
                    m_wordCount = (0 != high) ? 14 : 13;
                    exponent += LiRoundTo19(*this);
                    wordShift -= 12;
                }
                // At most 11 words remain, so the pair ends at index 12 or below and index 13
                // stays free for bits carried out by the shift.
                if (wordShift > 0)
                {
                    uint32_t low = m_words[0];
                    uint32_t high = m_words[1];
                    Clear();
                    m_words[wordShift] = low;
                    m_words[wordShift + 1] = high;
                    m_wordCount = LiTrimCount(m_words, wordShift + 2);
                }
                // A bit shift of 0 must skip this loop, because shifting a 32-bit word by 32 is
                // undefined.
                if (bitShift > 0)
                {
                    uint32_t carry = 0;
                    for (uint16_t i = 0; i < m_wordCount; ++i)
                    {
                        uint32_t word = m_words[i];
                        m_words[i] = (word << bitShift) | carry;
                        carry = word >> (32 - bitShift);
                    }
                    if (0 != carry)
                    {
                        m_words[m_wordCount++] = carry;
                    }
                }
                return static_cast<int16_t>(exponent);
            }

            // Uses 2^-n = 5^n * 10^-n: the value is multiplied by a power of five and the decimal
            // exponent drops by n. As an int, even -32768 can be negated.
            int remaining = -static_cast<int>(in_powerOfTwo);
            // Rounding back to 19 digits keeps the next product within 384 + 64 bits. The loop
            // runs only above 165, so at least 1 remains afterwards and the index remaining - 1 is
            // valid.
            while (remaining > 165)
            {
                LargeInteger product;
                const LargeInteger& power = s_powersOfFive[164];
                LiMultiply(product.m_words, product.m_wordCount, m_words, m_wordCount, power.m_words,
                           power.m_wordCount);
                *this = product;
                exponent += LiRoundTo19(*this);
                exponent -= 165;
                remaining -= 165;
            }
            LargeInteger product;
            const LargeInteger& power = s_powersOfFive[remaining - 1];
            LiMultiply(product.m_words, product.m_wordCount, m_words, m_wordCount, power.m_words, power.m_wordCount);
            *this = product;
            exponent -= remaining;
            return static_cast<int16_t>(exponent);
        }

        bool LargeInteger::operator>(int32_t in_value) const
        {
            // The stored value has no sign, so it exceeds any negative argument.
            return m_wordCount > 1 || in_value < 0 || m_words[0] > static_cast<uint32_t>(in_value);
        }

        int LargeInteger::Compare(const LargeInteger& in_other) const
        {
            return LargeIntegerTables::CompareWords(*this, in_other);
        }

        namespace
        {
            // Returns 0 with out_overflow set when the magnitude does not fit. The negative limit
            // is one higher than the positive one: int8_t takes up to 127, or 128 with in_negative
            // set, which becomes -128.
            template <typename T>
            T LiGetSigned(const LargeInteger& in_value, bool in_negative, bool& out_overflow)
            {
                out_overflow = false;
                if (in_value.GetWordCount() > 2)
                {
                    out_overflow = true;
                    return 0;
                }
                const uint32_t* words = in_value.GetWords();
                uint64_t magnitude = (static_cast<uint64_t>(words[1]) << 32) | words[0];
                using U = typename std::make_unsigned<T>::type;
                uint64_t maxPositive = static_cast<uint64_t>(static_cast<U>(~U(0)) >> 1);
                uint64_t limit = in_negative ? maxPositive + 1 : maxPositive;
                if (magnitude > limit)
                {
                    out_overflow = true;
                    return 0;
                }
                if (in_negative)
                {
                    // Two's complement of the magnitude, exact also for the most negative value.
                    return static_cast<T>(static_cast<U>(0ull - magnitude));
                }
                return static_cast<T>(magnitude);
            }

            // Unlike the signed version, an overflow still returns the low bits: 300 as uint8_t
            // sets the flag and returns 44. Types below four bytes need the extra test of word 0,
            // since the word count cannot tell 300 from 200.
            template <typename T>
            T LiGetUnsigned(const LargeInteger& in_value, bool& out_overflow)
            {
                const uint32_t* words = in_value.GetWords();
                uint64_t low64 = (static_cast<uint64_t>(words[1]) << 32) | words[0];
                uint16_t maxWords = (sizeof(T) > 4) ? 2 : 1;
                out_overflow = in_value.GetWordCount() > maxWords;
                if (sizeof(T) < 4 && words[0] > static_cast<uint32_t>(static_cast<T>(~T(0))))
                {
                    out_overflow = true;
                }
                return static_cast<T>(low64);
            }
        }

        int8_t LargeInteger::GetInt8(bool in_negative, bool& out_overflow) const
        {
            return LiGetSigned<int8_t>(*this, in_negative, out_overflow);
        }
        int16_t LargeInteger::GetInt16(bool in_negative, bool& out_overflow) const
        {
            return LiGetSigned<int16_t>(*this, in_negative, out_overflow);
        }
        int32_t LargeInteger::GetInt32(bool in_negative, bool& out_overflow) const
        {
            return LiGetSigned<int32_t>(*this, in_negative, out_overflow);
        }
        int64_t LargeInteger::GetInt64(bool in_negative, bool& out_overflow) const
        {
            return LiGetSigned<int64_t>(*this, in_negative, out_overflow);
        }
        uint8_t LargeInteger::GetUInt8(bool& out_overflow) const
        {
            return LiGetUnsigned<uint8_t>(*this, out_overflow);
        }
        uint16_t LargeInteger::GetUInt16(bool& out_overflow) const
        {
            return LiGetUnsigned<uint16_t>(*this, out_overflow);
        }
        uint32_t LargeInteger::GetUInt32(bool& out_overflow) const
        {
            return LiGetUnsigned<uint32_t>(*this, out_overflow);
        }
        uint64_t LargeInteger::GetUInt64(bool& out_overflow) const
        {
            return LiGetUnsigned<uint64_t>(*this, out_overflow);
        }

        // Writes the magnitude as 16 bytes, lowest first, and its digit count as the precision.
        // Above 128 bits it sets out_overflow and leaves array and precision untouched; a
        // four-word value of 39 digits sets it too, but after both were written.
        void LargeInteger::GetAsSqlStructArr(uint8_t (&out_array)[16], uint8_t& out_precision, bool& out_overflow) const
        {
            if (m_wordCount > 4)
            {
                out_overflow = true;
                return;
            }
            out_overflow = false;
            std::memset(out_array, 0, sizeof(out_array));
            for (int i = 0; i < 4; ++i)
            {
                for (int b = 0; b < 4; ++b)
                {
                    out_array[i * 4 + b] = static_cast<uint8_t>(m_words[i] >> (8 * b));
                }
            }
            uint16_t digits = DigitCount();
            out_precision = static_cast<uint8_t>(digits);
            out_overflow = digits > 38;
        }

        uint16_t LargeInteger::DigitCount() const
        {
            if (0 == m_wordCount)
            {
                return 1;
            }
            // The bit length leaves two possible digit counts, n or n - 1, and one comparison with
            // 10^(n - 1) decides. Both 9 and 12 have 4 bits, so n is 2; 9 is below 10 and gives 1,
            // while 12 gives 2.
            int bits = 32 * (m_wordCount - 1) + LiBitLength(m_words[m_wordCount - 1]);
            uint16_t n = s_maxDigits[bits];
            // Values up to 7 have one digit, and for them n - 2 would be a negative index.
            if (bits < 4)
            {
                return n;
            }
            return (Compare(s_powersOfTen[n - 2]) < 0) ? static_cast<uint16_t>(n - 1) : n;
        }

        // Multiplies io_value by 10^in_exponent approximately, keeping the leading bits in the
        // array and the rest of the magnitude in out_wordExponent. For a non-zero value and
        // exponent, the top word of io_value afterwards stands at word position out_wordExponent +
        // 1 of the true result, which is how GetTop24Bits reads it.
        void LargeInteger::AdjustLargeIntegerToScale(LargeInteger& io_value, int in_exponent, int16_t& out_wordExponent)
        {
            out_wordExponent = 0;
            if (0 == io_value.m_wordCount)
            {
                return;
            }
            int exponent = in_exponent;
            int w = 0;
            int d = io_value.DigitCount();
            // Nineteen digits fit two words, which is what the moves below carry. The digits cut
            // go into the exponent: 25 digits with exponent -10 become 19 digits with exponent -4.
            if (d >= 20)
            {
                io_value.ScaleByPow10(-(d - 19), nullptr);
                exponent += d - 19;
                d = 19;
            }
            auto moveLowWordsTo12 = [](LargeInteger& io_v)
            {
                uint32_t low = io_v.m_words[0];
                uint32_t high = io_v.m_words[1];
                io_v.Clear();
                io_v.m_words[12] = low;
                io_v.m_words[13] = high;
                io_v.m_wordCount = LiTrimCount(io_v.m_words, 14);
            };
            if (exponent < 0)
            {
                // Moving up by twelve words multiplies by 2^384, which gives the division bits to
                // work on. For 5 and -1, 5 * 2^384 / 10 = 2^383 takes 12 words, so w is 12 - 14 =
                // -2 and the top word stands at position -1, just below the binary point.
                moveLowWordsTo12(io_value);
                // Dividing by the whole power at once would leave fewer than 19 digits, so it is
                // done in parts. A pass cuts back to 19 digits, which is two words, so w falls by
                // 12 and the pair moves up again.
                while (exponent + io_value.DigitCount() < 19)
                {
                    int cut = io_value.DigitCount() - 19;
                    io_value.ScaleByPow10(-cut, nullptr);
                    exponent += cut;
                    w += io_value.m_wordCount - 14;
                    moveLowWordsTo12(io_value);
                }
                io_value.ScaleByPow10(exponent, nullptr);
                w += io_value.m_wordCount - 14;
            }
            else if (exponent > 0)
            {
                // A product of at most 134 digits stays below 10^134 and so fits 14 words. A pass
                // scales up to that size, keeps the two top words and counts the twelve dropped
                // ones in w.
                while (exponent + d > 134)
                {
                    bool overflow = io_value.ScaleByPow10(134 - d, nullptr);
                    KD_SUPPORT_ASSERT(!overflow);
                    w += io_value.m_wordCount - 2;
                    uint16_t count = io_value.m_wordCount;
                    uint32_t low = io_value.m_words[count - 2];
                    uint32_t high = io_value.m_words[count - 1];
                    io_value.Clear();
                    io_value.m_words[0] = low;
                    io_value.m_words[1] = high;
                    io_value.m_wordCount = 2;
                    // Must come before d is refreshed, since 134 - d is the exponent this pass has
                    // just applied.
                    exponent -= 134 - d;
                    d = io_value.DigitCount();
                }
                bool overflow = io_value.ScaleByPow10(exponent, nullptr);
                KD_SUPPORT_ASSERT(!overflow);
                w += io_value.m_wordCount - 2;
            }
            out_wordExponent = static_cast<int16_t>(w);
        }

        // Returns 24 leading bits s, rounded half up, and an exponent b such that the scaled value
        // is about s * 2^(b - 23); 1 with exponent 0 gives s = 2^23 and b = 0. Below 2^-126, b is
        // fixed at -127 and s counts units of 2^-149. Nothing limits b upwards, so 2^128 returns
        // 128.
        uint32_t LargeInteger::GetTop24Bits(int in_exponent, int16_t& out_binaryExponent) const
        {
            if (0 == m_wordCount)
            {
                out_binaryExponent = -127;
                return 0;
            }
            LargeInteger value(*this);
            int topPosition;
            if (0 != in_exponent)
            {
                int16_t w = 0;
                AdjustLargeIntegerToScale(value, in_exponent, w);
                topPosition = w + 1;
            }
            else
            {
                topPosition = value.m_wordCount - 1;
            }
            uint32_t top = value.m_words[value.m_wordCount - 1];
            bool hasNext = value.m_wordCount >= 2;
            uint32_t next = hasNext ? value.m_words[value.m_wordCount - 2] : 0;
            int bitLength = LiBitLength(top);
            // b is the position of the highest set bit relative to the binary point. For 5 and -1
            // the top word is 2^31 at position -1, so b = -32 + 32 - 1 = -1, matching 0.5 = 2^-1.
            int b = 32 * topPosition + bitLength - 1;
            uint32_t s;
            uint32_t roundBit = 0;
            if (bitLength > 24)
            {
                s = top >> (bitLength - 24);
                roundBit = (top >> (bitLength - 25)) & 1u;
            }
            else if (24 == bitLength)
            {
                s = top;
                roundBit = hasNext ? (next >> 31) : 0;
            }
            else
            {
                // Missing low bits come from the next word. With 20 bits in the top word, fill is
                // 4: the upper 4 bits of next are appended and its bit 27 decides the rounding.
                int fill = 24 - bitLength;
                s = top << fill;
                if (hasNext)
                {
                    s |= next >> (32 - fill);
                    roundBit = (next >> (31 - fill)) & 1u;
                }
            }
            // A subnormal result loses more bits further down and is rounded there; rounding here
            // as well would round it twice.
            if (b >= -126)
            {
                s += roundBit;
            }
            // Rounding up 0xFFFFFF carries into bit 24; halving restores 2^23 with the exponent
            // one higher.
            if (s >= (1u << 24))
            {
                s >>= 1;
                ++b;
            }
            if (b <= -127)
            {
                // k is the number of further bits that fall below 2^-149. The shift stops one
                // short so that the last dropped bit can round: for b = -150, k is 24, s >> 23 is
                // 1, and the result is 0 + 1 = 1.
                int k = -126 - b;
                if (k > 31)
                {
                    s = 0;
                }
                else
                {
                    s >>= (k - 1);
                    s = (s >> 1) + (s & 1u);
                }
                b = -127;
            }
            out_binaryExponent = static_cast<int16_t>(b);
            return s;
        }

        // Returns the length without the terminator. 12345 with 2 fraction digits gives "123.45",
        // 5 with 3 gives ".005" without a leading zero, and zero gives "0" whatever the count. The
        // caller's buffer needs up to 137 characters when the point falls inside the digits, and
        // in_fracDigitCount + 2 when that count reaches or exceeds the number of digits.
        int LargeInteger::ToString(char* out_string, int in_fracDigitCount) const
        {
            if (0 == m_wordCount)
            {
                out_string[0] = '0';
                out_string[1] = '\0';
                return 1;
            }
            // Base-10^9 groups, least significant first.
            uint32_t groups[16];
            // 448 bits are at most 135 digits, or 15 groups of nine, so 16 groups and 136
            // characters are enough.
            int groupCount = 0;
            LargeInteger work(*this);
            while (0 != work.m_wordCount)
            {
                groups[groupCount++] = LiDivSmall(work.m_words, work.m_wordCount, LI_BILLION);
            }
            char digits[136];
            int length = 0;
            for (int g = groupCount - 1; g >= 0; --g)
            {
                uint32_t group = groups[g];
                // The top group has its natural width, while lower ones keep their leading zeros:
                // 1000000005 becomes "1" and "000000005".
                int width = (g == groupCount - 1) ? CountUInt32Digits(group) : 9;
                for (int i = width - 1; i >= 0; --i)
                {
                    digits[length + i] = static_cast<char>('0' + group % 10);
                    group /= 10;
                }
                length += width;
            }
            char* out = out_string;
            if (in_fracDigitCount <= 0)
            {
                std::memcpy(out, digits, length);
                out += length;
            }
            else if (length <= in_fracDigitCount)
            {
                *out++ = '.';
                for (int i = 0; i < in_fracDigitCount - length; ++i)
                {
                    *out++ = '0';
                }
                std::memcpy(out, digits, length);
                out += length;
            }
            else
            {
                int integerDigits = length - in_fracDigitCount;
                std::memcpy(out, digits, integerDigits);
                out += integerDigits;
                char* decimalPosition = out;
                *out++ = '.';
                std::memcpy(out, digits + integerDigits, in_fracDigitCount);
                out += in_fracDigitCount;
                KD_SUPPORT_ASSERT(decimalPosition < out);
                KD_SUPPORT_ASSERT(out - decimalPosition - 1 == in_fracDigitCount);
            }
            *out = '\0';
            return static_cast<int>(out - out_string);
        }

        namespace
        {
            // 1 to 9 digit characters to a 32-bit value; 0 for other lengths. Returns the
            // position of the first non-digit, or -1.
            uint32_t FastStringToInt(const char* in_text, int in_length, int& out_badPosition)
            {
                out_badPosition = -1;
                if (in_length < 1 || in_length > 9)
                {
                    return 0;
                }
                uint32_t value = 0;
                for (int i = 0; i < in_length; ++i)
                {
                    unsigned char c = static_cast<unsigned char>(in_text[i]);
                    if (c < '0' || c > '9')
                    {
                        out_badPosition = i;
                        return 0;
                    }
                    value = value * 10 + (c - '0');
                }
                return value;
            }
        }

        // Accepts digits only; a sign, point or blank throws. Members are written after the whole
        // string has been checked and converted, so the old value survives a throw. A string of
        // 135 digits can still exceed 2^448, about 7.27 * 10^134, and then throws the arithmetic
        // error.
        void LargeInteger::FromString(const char* in_digits, int in_length)
        {
            if (in_length <= 0 || nullptr == in_digits)
            {
                TDW_THROW_INVALID_ARG("FromString", LI_UNIT);
            }
            if (in_length > 135)
            {
                // Outside the contract; refused before any storage is written.
                TDW_THROW_INVALID_ARG("FromString", LI_UNIT);
            }
            if (in_length <= 19)
            {
                // Up to 19 digits fit in one 64-bit word: a single pass, no chunk products.
                uint64_t value = 0;
                for (int i = 0; i < in_length; ++i)
                {
                    // Characters below '0' wrap to a large unsigned number, so the single test
                    // against 9 rejects both sides.
                    unsigned digit = static_cast<unsigned char>(in_digits[i]) - static_cast<unsigned>('0');
                    if (digit > 9)
                    {
                        TDW_THROW_INVALID_ARG("FromString", LI_UNIT);
                    }
                    value = value * 10 + digit;
                }
                std::memset(m_words, 0, sizeof(m_words));
                m_words[0] = static_cast<uint32_t>(value);
                m_words[1] = static_cast<uint32_t>(value >> 32);
                m_wordCount = (0 != m_words[1]) ? 2 : ((0 != m_words[0]) ? 1 : 0);
                return;
            }
            if (in_length <= 38)
            {
                // Below 10^38 < 2^128: the leading digits and the last 19 as two 64-bit words,
                // joined by one 128-bit product.
                int const headLength = in_length - 19;
                uint64_t head = 0;
                uint64_t tail = 0;
                for (int i = 0; i < in_length; ++i)
                {
                    unsigned digit = static_cast<unsigned char>(in_digits[i]) - static_cast<unsigned>('0');
                    if (digit > 9)
                    {
                        TDW_THROW_INVALID_ARG("FromString", LI_UNIT);
                    }
                    uint64_t& part = (i < headLength) ? head : tail;
                    part = part * 10 + digit;
                }
                unsigned __int128 const value = static_cast<unsigned __int128>(head) * 10000000000000000000ULL +
                                                static_cast<unsigned __int128>(tail);
                std::memset(m_words, 0, sizeof(m_words));
                for (int i = 0; i < 4; ++i)
                {
                    m_words[i] = static_cast<uint32_t>(value >> (32 * i));
                }
                m_wordCount = LiTrimCount(m_words, 4);
                return;
            }
            // Chunks of nine from the right; chunk k weighs 10^(9k).
            uint64_t accumulators[LI_WORDS + 2] = {};
            // 39 digits give (39 + 8) / 9 = 5 chunks: four of nine digits and a leftmost one of
            // three.
            int chunkCount = (in_length + 8) / 9;
            for (int k = 0; k < chunkCount; ++k)
            {
                int end = in_length - 9 * k;
                int start = (end > 9) ? end - 9 : 0;
                int badPosition = -1;
                uint32_t chunk = FastStringToInt(in_digits + start, end - start, badPosition);
                if (badPosition >= 0)
                {
                    TDW_THROW_INVALID_ARG("FromString", LI_UNIT);
                }
                if (0 == chunk)
                {
                    continue;
                }
                // Table entry 9k - 1 is 10^(9k). Chunk 0 weighs 1, which the table does not hold,
                // so a null weight stands for it.
                const uint32_t* weight = (0 == k) ? nullptr : s_powersOfTen[9 * k - 1].m_words;
                uint16_t weightCount = (0 == k) ? 1 : s_powersOfTen[9 * k - 1].m_wordCount;
                for (uint16_t j = 0; j < weightCount; ++j)
                {
                    uint64_t word = (nullptr == weight) ? 1 : weight[j];
                    uint64_t product = word * chunk;
                    uint64_t before = accumulators[j];
                    accumulators[j] += product;
                    // Up to 15 products of nearly 2^62 can meet in one entry and pass 2^64, so a
                    // wrap has to be noticed. The lost 2^64 in units of word j is 2^32 in units of
                    // word j + 1.
                    if (accumulators[j] < before)
                    {
                        accumulators[j + 1] += 1ull << 32;
                    }
                }
            }
            uint32_t words[LI_WORDS] = {};
            uint64_t carry = 0;
            for (int i = 0; i < LI_WORDS + 2; ++i)
            {
                // Neighbouring accumulators overlap by 32 bits: word i is made of its own low
                // half, the high half of the entry below and the running carry.
                uint64_t below = (i > 0) ? (accumulators[i - 1] >> 32) : 0;
                uint64_t total = (accumulators[i] & 0xFFFFFFFFu) + below + carry;
                if (i >= LI_WORDS)
                {
                    // The two extra entries collect bits from 2^448 upward; a non-zero one means
                    // that the number does not fit.
                    if (0 != total || (accumulators[i] >> 32) != 0)
                    {
                        TDW_THROW_SUPPORT(KD_ERR_TDW_NUMERIC_ARITHMETIC, kadro_wstring("RadixTwoConversion"));
                    }
                    continue;
                }
                words[i] = static_cast<uint32_t>(total);
                carry = total >> 32;
            }
            std::memcpy(m_words, words, sizeof(words));
            m_wordCount = LiTrimCount(m_words, LI_WORDS);
        }

        void LargeInteger::Validate() const
        {
            // Tests the range of the count and does not look at the words.
            if (m_wordCount > WORD_ARRAY_SIZE)
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_NUMERIC);
            }
        }
    }
}
