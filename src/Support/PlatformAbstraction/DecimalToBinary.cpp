/*
 * Converts decimal text to the nearest double or float, with ties going to the even mantissa.
 * ScanStrtodNumber reads the text into a DecimalNumber, and DecimalToBinaryFloatFast tries range
 * checks, one operation on exact operands and extended precision, in that order. When these cannot
 * decide, CollectExactDigits reads the digits again from the text, and RoundExactly moves an
 * estimated candidate until big-integer comparisons place the value between its two midpoints. The
 * scanned text must therefore stay alive until the conversion is done. FloatTarget supplies the
 * limits of each type, so both share the same code.
 */
#include "DecimalToBinary.h"

#include "Support/KadroAssert.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Digits beyond this many never change the rounding of a double or float: a midpoint
            // between two neighbours has at most 767 significant digits, so a truncated text with
            // a non-zero sticky digit lies on the same side of every midpoint as the whole text.
            const size_t MAX_EXACT_DIGITS = 800;

            /// Non-negative big integer, 32-bit limbs, least significant first, kept in place: the
            /// exact comparison runs for every cell the leading digits cannot decide (large
            /// exponents such as 1e300 among them), so it must not allocate.
            class BigInt
            {
            public:
                // The largest operands: MAX_EXACT_DIGITS + 1 digits (below 2^2661), or 5^1125 (below
                // 2^2613: 10^-1125 is the smallest unit those digits can have within the double's
                // range) times a candidate's 55 bits, and the other side shifted to about the same
                // size. That is 84 limbs at most; 96 leave a margin.
                static constexpr size_t MAX_LIMBS = 96;

                // The limbs stay uninitialised; a size of 0 stands for zero.
                BigInt() {}

                // Zero pushes no limb, in keeping with that rule, and 2^32 becomes the limbs 0 and
                // 1.
                explicit BigInt(uint64_t in_value)
                {
                    while (0 != in_value)
                    {
                        Push(static_cast<uint32_t>(in_value));
                        in_value >>= 32;
                    }
                }

                // Copies only the limbs in use, since the rest have no defined value and copying
                // them would cost time.
                BigInt(BigInt const& in_other) : m_size(in_other.m_size)
                {
                    std::memcpy(m_limbs, in_other.m_limbs, m_size * sizeof(uint32_t));
                }

                BigInt& operator=(BigInt const& in_other)
                {
                    m_size = in_other.m_size;
                    // memmove() allows assignment to itself, where source and target overlap.
                    std::memmove(m_limbs, in_other.m_limbs, m_size * sizeof(uint32_t));
                    return *this;
                }

                // Takes nine digits at a time, the most whose power of ten fits a limb. The
                // odd-sized chunk comes first so that the others are full: 20 digits are read as
                // 2, 9 and 9. The input must hold only the characters '0' to '9'; a count of 0
                // gives zero.
                static BigInt FromDigits(char const* in_digits, size_t in_count)
                {
                    BigInt result;
                    size_t pos = 0;
                    size_t first = in_count % 9;
                    if (0 == first)
                    {
                        first = 9;
                    }
                    while (pos < in_count)
                    {
                        size_t count = (0 == pos) ? first : 9;
                        uint32_t chunk = 0;
                        uint32_t scale = 1;
                        for (size_t i = 0; i < count; ++i)
                        {
                            chunk = chunk * 10 + static_cast<uint32_t>(in_digits[pos + i] - '0');
                            scale *= 10;
                        }
                        result.MulAdd(scale, chunk);
                        pos += count;
                    }
                    return result;
                }

                // Multiplies and adds in place. The 64-bit product cannot overflow: (2^32 - 1)^2
                // plus a carry of at most 2^32 - 1 is (2^32 - 1) x 2^32.
                void MulAdd(uint32_t in_factor, uint32_t in_addend)
                {
                    uint64_t carry = in_addend;
                    for (size_t i = 0; i < m_size; ++i)
                    {
                        uint64_t product = static_cast<uint64_t>(m_limbs[i]) * in_factor + carry;
                        m_limbs[i] = static_cast<uint32_t>(product);
                        carry = product >> 32;
                    }
                    if (0 != carry)
                    {
                        Push(static_cast<uint32_t>(carry));
                    }
                    // A factor of 0 turns all limbs to zero, and they must go to keep the size
                    // meaningful.
                    Trim();
                }

                // 5^13 = 1220703125 is the largest power of five that fits a limb, so the power is
                // applied in steps of 13. For 5^30 that is 13, 13 and a last factor 5^4 = 625.
                void MulPow5(long in_power)
                {
                    static const uint32_t s_pow5[14] = {1,       5,        25,        125,       625,
                                                        3125,    15625,    78125,     390625,    1953125,
                                                        9765625, 48828125, 244140625, 1220703125};
                    while (in_power >= 13)
                    {
                        MulAdd(s_pow5[13], 0);
                        in_power -= 13;
                    }
                    if (in_power > 0)
                    {
                        MulAdd(s_pow5[in_power], 0);
                    }
                }

                // Schoolbook product by the two 32-bit halves of the factor: this x low + (this x
                // high) x 2^32. A low half of 0 leaves an empty number, which Add() then fills up
                // again.
                BigInt MulU64(uint64_t in_factor) const
                {
                    BigInt low(*this);
                    low.MulAdd(static_cast<uint32_t>(in_factor), 0);
                    uint32_t high = static_cast<uint32_t>(in_factor >> 32);
                    if (0 == high)
                    {
                        return low;
                    }
                    BigInt upper(*this);
                    upper.MulAdd(high, 0);
                    upper.ShiftLeft(32);
                    low.Add(upper);
                    return low;
                }

                void Add(BigInt const& in_other)
                {
                    // Padding with zeros lets the loop below cover the longer operand. The final
                    // carry may add one more limb.
                    while (m_size < in_other.m_size)
                    {
                        Push(0);
                    }
                    uint64_t carry = 0;
                    for (size_t i = 0; i < m_size; ++i)
                    {
                        uint64_t sum = static_cast<uint64_t>(m_limbs[i]) + carry +
                                       ((i < in_other.m_size) ? in_other.m_limbs[i] : 0);
                        m_limbs[i] = static_cast<uint32_t>(sum);
                        carry = sum >> 32;
                    }
                    if (0 != carry)
                    {
                        Push(static_cast<uint32_t>(carry));
                    }
                }

                // Shifts by the odd bits first and then by whole limbs: 70 bits are 6 bits and 2
                // limbs. Zero returns at once, because limbs added to it would break the rule that
                // the top limb is not zero.
                void ShiftLeft(long in_bits)
                {
                    if ((0 == m_size) || (in_bits <= 0))
                    {
                        return;
                    }
                    size_t words = static_cast<size_t>(in_bits / 32);
                    unsigned bits = static_cast<unsigned>(in_bits % 32);
                    // Skipped for 0 bits, since shifting a 32-bit limb right by 32 is undefined.
                    if (0 != bits)
                    {
                        uint32_t carry = 0;
                        for (size_t i = 0; i < m_size; ++i)
                        {
                            uint32_t next = m_limbs[i] >> (32 - bits);
                            m_limbs[i] = (m_limbs[i] << bits) | carry;
                            carry = next;
                        }
                        if (0 != carry)
                        {
                            Push(carry);
                        }
                    }
                    if (0 == words)
                    {
                        return;
                    }
                    // Checked after the bit shift, which may itself have added a limb. Written as
                    // a subtraction, the check cannot overflow.
                    KD_ASSERT(words <= MAX_LIMBS - m_size);
                    std::memmove(m_limbs + words, m_limbs, m_size * sizeof(uint32_t));
                    std::memset(m_limbs, 0, words * sizeof(uint32_t));
                    m_size += words;
                }

                // Sizes can be compared first only because neither number has a zero as its top
                // limb. With equal sizes, the highest differing limb decides.
                static int Compare(BigInt const& in_left, BigInt const& in_right)
                {
                    if (in_left.m_size != in_right.m_size)
                    {
                        return (in_left.m_size < in_right.m_size) ? -1 : 1;
                    }
                    for (size_t i = in_left.m_size; i > 0; --i)
                    {
                        if (in_left.m_limbs[i - 1] != in_right.m_limbs[i - 1])
                        {
                            return (in_left.m_limbs[i - 1] < in_right.m_limbs[i - 1]) ? -1 : 1;
                        }
                    }
                    return 0;
                }

            private:
                void Push(uint32_t in_limb)
                {
                    KD_ASSERT(m_size < MAX_LIMBS);
                    m_limbs[m_size++] = in_limb;
                }

                // Restores the rule that the top limb is not zero, on which Compare() relies. Zero
                // itself ends with size 0.
                void Trim()
                {
                    while ((0 != m_size) && (0 == m_limbs[m_size - 1]))
                    {
                        --m_size;
                    }
                }

                // Only the first m_size limbs are ever read.
                uint32_t m_limbs[MAX_LIMBS];
                size_t m_size = 0;
            };

            /// The significant digits of a number as the exact comparison takes them: no leading
            /// or trailing zeros, at most MAX_EXACT_DIGITS of the text's and a sticky '1' for a
            /// non-zero digit beyond them.
            struct ExactDigits
            {
                // One place more than the digits kept, for the sticky digit.
                char m_digits[MAX_EXACT_DIGITS + 1];
                size_t m_count = 0;
            };

            /// A binary floating-point format: mantissa bits, exponent of the smallest subnormal's
            /// unit and of the largest finite value's unit.
            struct BinaryFormat
            {
                int m_mantissaBits;
                long m_minUnitExponent;
                long m_maxUnitExponent;
            };

            // The largest double is (2^53 - 1) x 2^971 and the smallest subnormal 2^-1074.
            const BinaryFormat DOUBLE_FORMAT = {53, -1074, 971};
            // The largest float is (2^24 - 1) x 2^104 and the smallest subnormal 2^-149.
            const BinaryFormat FLOAT_FORMAT = {24, -149, 104};

            /// The exact decimal value D x 10^E against candidate midpoints M x 2^k.
            class ExactComparer
            {
            public:
                // Splits 10^E into 5^E and 2^E. A non-negative E multiplies the digits by the
                // power of five, a negative one puts 5^-E on the candidate's side, so both sides
                // stay integers without a division. The work is done once here and reused by each
                // comparison.
                ExactComparer(ExactDigits const& in_digits, long in_exponent) : m_exponent(in_exponent)
                {
                    m_value = BigInt::FromDigits(in_digits.m_digits, in_digits.m_count);
                    m_fivePower = BigInt(1);
                    if (in_exponent >= 0)
                    {
                        m_value.MulPow5(in_exponent);
                    }
                    else
                    {
                        m_fivePower.MulPow5(-in_exponent);
                    }
                }

                /// Sign of (D x 10^E) - (in_mantissa x 2^in_binaryExponent).
                int Compare(uint64_t in_mantissa, long in_binaryExponent) const
                {
                    BigInt left(m_value);
                    BigInt right = m_fivePower.MulU64(in_mantissa);
                    // Both sides are shifted relative to the lower of the two binary exponents, so
                    // neither shift is negative. For 3 x 10^-1 against 5 x 2^-4, the left side is
                    // 3 shifted by 3, which is 24, and the right side is 5 x 5 = 25 unshifted. So
                    // 0.3 is below 0.3125.
                    long lowest = (m_exponent < in_binaryExponent) ? m_exponent : in_binaryExponent;
                    left.ShiftLeft(m_exponent - lowest);
                    right.ShiftLeft(in_binaryExponent - lowest);
                    return BigInt::Compare(left, right);
                }

            private:
                long m_exponent;
                BigInt m_value;
                BigInt m_fivePower;
            };

            /// Candidate m x 2^e: either e is the smallest unit exponent and m < 2^P, or
            /// 2^(P-1) <= m < 2^P.
            struct Candidate
            {
                uint64_t m_mantissa;
                long m_exponent;
                // Set by StepUp() on leaving the finite range. The mantissa and exponent then no
                // longer describe a usable value.
                bool m_infinite;
            };

            // Gives RoundExactly its starting point from at most 19 digits in long double
            // arithmetic. An error here costs extra steps there, as the exact comparisons decide
            // the result.
            Candidate Estimate(ExactDigits const& in_digits, long in_exponent, BinaryFormat const& in_format)
            {
                // 19 digits are the most that always fit 64 bits: 10^19 - 1 is below 2^64. The
                // digits left out are made up for in the scale.
                size_t used = (in_digits.m_count < 19) ? in_digits.m_count : 19;
                uint64_t leading = 0;
                for (size_t i = 0; i < used; ++i)
                {
                    leading = leading * 10 + static_cast<uint64_t>(in_digits.m_digits[i] - '0');
                }
                long scale = in_exponent + static_cast<long>(in_digits.m_count - used);
                long double estimate = static_cast<long double>(leading) * powl(10.0L, static_cast<long double>(scale));

                const uint64_t top = 1ULL << in_format.m_mantissaBits;
                Candidate result = {0, in_format.m_minUnitExponent, false};
                // An estimate that underflowed to zero starts from mantissa 0 at the smallest
                // unit, from which the search can still step up.
                if (!(estimate > 0.0L))
                {
                    return result;
                }
                int binaryExponent = 0;
                long double fraction = frexpl(estimate, &binaryExponent);
                long exponent = static_cast<long>(binaryExponent) - in_format.m_mantissaBits;
                uint64_t mantissa = static_cast<uint64_t>(llroundl(ldexpl(fraction, in_format.m_mantissaBits)));
                // The fraction lies in [0.5, 1), so rounding can carry it to exactly 2^P. Halving
                // that mantissa and raising the exponent keeps the same value.
                if (mantissa >= top)
                {
                    mantissa >>= 1;
                    ++exponent;
                }
                // Below the normal range the unit cannot shrink any further, so the estimate is
                // rounded again in the fixed smallest unit. The mantissa then has fewer bits.
                if (exponent < in_format.m_minUnitExponent)
                {
                    mantissa = static_cast<uint64_t>(
                        llroundl(ldexpl(estimate, static_cast<int>(-in_format.m_minUnitExponent))));
                    exponent = in_format.m_minUnitExponent;
                    if (mantissa >= top)
                    {
                        mantissa >>= 1;
                        ++exponent;
                    }
                }
                // Starts from the largest finite value instead of infinity, so that the exact
                // comparison decides whether the number really overflows.
                if (exponent > in_format.m_maxUnitExponent)
                {
                    mantissa = top - 1;
                    exponent = in_format.m_maxUnitExponent;
                }
                result.m_mantissa = mantissa;
                result.m_exponent = exponent;
                return result;
            }

            // Moves to the next larger value. At 2^P the mantissa becomes 2^(P-1) with the next
            // exponent, which is the same value in the required form. A subnormal that reaches
            // 2^(P-1) becomes normal without a change of exponent.
            void StepUp(Candidate& io_candidate, BinaryFormat const& in_format)
            {
                const uint64_t top = 1ULL << in_format.m_mantissaBits;
                ++io_candidate.m_mantissa;
                if (io_candidate.m_mantissa == top)
                {
                    io_candidate.m_mantissa = top >> 1;
                    ++io_candidate.m_exponent;
                }
                if (io_candidate.m_exponent > in_format.m_maxUnitExponent)
                {
                    io_candidate.m_infinite = true;
                }
            }

            // True for a power of two whose lower neighbour is only half a unit away. At the
            // smallest exponent the spacing does not change, so the answer there is false.
            bool IsBinadeBottom(Candidate const& in_candidate, BinaryFormat const& in_format)
            {
                return (in_candidate.m_mantissa == (1ULL << (in_format.m_mantissaBits - 1))) &&
                       (in_candidate.m_exponent > in_format.m_minUnitExponent);
            }

            // The inverse of StepUp(). The mantissa must not be 0, which RoundExactly makes sure
            // of before it calls.
            void StepDown(Candidate& io_candidate, BinaryFormat const& in_format)
            {
                if (IsBinadeBottom(io_candidate, in_format))
                {
                    io_candidate.m_mantissa = (1ULL << in_format.m_mantissaBits) - 1;
                    --io_candidate.m_exponent;
                }
                else
                {
                    --io_candidate.m_mantissa;
                }
            }

            /// Rounds D x 10^E (D without leading zeros, not empty) to the format, ties to even.
            Candidate RoundExactly(ExactDigits const& in_digits, long in_exponent, BinaryFormat const& in_format)
            {
                // For 9007199254740993, which is 2^53 + 1, the estimate rounds to 4503599627370497
                // x 2^1. The value is below the upper midpoint 9007199254740995 and equals the
                // lower one, 9007199254740993. The mantissa is odd, so it steps down to
                // 4503599627370496 x 2^1 = 9007199254740992.
                Candidate candidate = Estimate(in_digits, in_exponent, in_format);
                ExactComparer exact(in_digits, in_exponent);
                // The estimate is within a few units; each round moves one unit.
                for (int round = 0; round < 1000; ++round)
                {
                    // The midpoint above m x 2^e is (m + 1/2) x 2^e, written as (2m + 1) x 2^(e-1)
                    // to stay an integer. For the largest finite value it is the border to
                    // infinity.
                    int above = exact.Compare(2 * candidate.m_mantissa + 1, candidate.m_exponent - 1);
                    if (above > 0)
                    {
                        StepUp(candidate, in_format);
                        if (candidate.m_infinite)
                        {
                            return candidate;
                        }
                        continue;
                    }
                    if (0 == above)
                    {
                        // Exactly on the midpoint an odd mantissa moves up to the even neighbour.
                        // From the largest finite value, which is odd, this leads to infinity.
                        if (candidate.m_mantissa & 1)
                        {
                            StepUp(candidate, in_format);
                        }
                        return candidate;
                    }
                    // Zero has no lower neighbour, and the expression below would wrap around for
                    // an unsigned 0.
                    if (0 == candidate.m_mantissa)
                    {
                        return candidate;
                    }
                    // At the bottom of a binade the lower neighbour is half a unit away, so the
                    // midpoint is a quarter unit below: (4m - 1) x 2^(e-2). Using the ordinary
                    // midpoint there would accept values that belong to the neighbour.
                    int below = IsBinadeBottom(candidate, in_format)
                                    ? exact.Compare(4 * candidate.m_mantissa - 1, candidate.m_exponent - 2)
                                    : exact.Compare(2 * candidate.m_mantissa - 1, candidate.m_exponent - 1);
                    if (below < 0)
                    {
                        StepDown(candidate, in_format);
                        continue;
                    }
                    if ((0 == below) && (candidate.m_mantissa & 1))
                    {
                        StepDown(candidate, in_format);
                    }
                    return candidate;
                }
                return candidate;
            }

            // The fast paths let the processor round, so they hold only in this mode. The exact
            // path decides by integer comparison and does not depend on it.
            bool IsRoundToNearest()
            {
                return FE_TONEAREST == fegetround();
            }

            // The significant digits, read again from the scanned text, and the exponent of
            // their last one. A text longer than MAX_EXACT_DIGITS keeps that many and a sticky
            // '1' one place further when any digit beyond them is not zero.
            void CollectExactDigits(DecimalNumber const& in_number, ExactDigits& out_digits, long& out_exponent)
            {
                // Significant digits seen, and how many of them end with the last non-zero one.
                size_t seen = 0;
                size_t throughLastNonZero = 0;
                for (char const* p = in_number.m_textBegin; p < in_number.m_textEnd; ++p)
                {
                    // Skips the decimal point and the leading zeros; zeros after the first
                    // significant digit count.
                    if (('0' > *p) || ('9' < *p) || ((0 == seen) && ('0' == *p)))
                    {
                        continue;
                    }
                    // Digits beyond the limit are still counted and checked for being non-zero,
                    // but not stored.
                    if (seen < MAX_EXACT_DIGITS)
                    {
                        out_digits.m_digits[seen] = *p;
                    }
                    ++seen;
                    if ('0' != *p)
                    {
                        throughLastNonZero = seen;
                    }
                }
                // Trailing zeros move into the exponent.
                out_exponent = in_number.m_exponent + static_cast<long>(seen - throughLastNonZero);
                // For 1200 with exponent 0, four digits are seen and two end with the last
                // non-zero one, which gives 12 x 10^2. With 900 significant digits and a non-zero
                // last one, the sticky digit takes place 801, whose exponent is 900 - 800 - 1 = 99
                // above that of the last digit.
                out_digits.m_count = throughLastNonZero;
                if (throughLastNonZero > MAX_EXACT_DIGITS)
                {
                    // The last non-zero digit lies beyond the kept ones: it is the sticky digit.
                    out_exponent += static_cast<long>(throughLastNonZero - MAX_EXACT_DIGITS) - 1;
                    out_digits.m_digits[MAX_EXACT_DIGITS] = '1';
                    out_digits.m_count = MAX_EXACT_DIGITS + 1;
                }
            }

            // Exact in long double: 10^k = 2^k x 5^k and 5^27 < 2^64.
            long double ExactPowerOfTen(int in_power)
            {
                long double result = 1.0L;
                for (int i = 0; i < in_power; ++i)
                {
                    result *= 10.0L;
                }
                return result;
            }

            // One correctly rounded operation in 64-bit precision, then a rounding to the target
            // that is safe unless the result lies next to one of the target's midpoints.
            bool ExtendedPrecision(uint64_t in_mantissa, long in_exponent, int in_extraBits, long double in_min,
                                   long double in_max, long double& out_value)
            {
                // 27 is the last power that is exact in 64 bits of precision; 5^28 needs more. An
                // inexact power would add a second rounding error that the test below does not
                // allow for.
                if ((in_exponent < -27) || (in_exponent > 27))
                {
                    return false;
                }
                // Filled once, on first use; a function-local static is initialised by only one
                // thread.
                static const long double* const s_powers = []()
                {
                    static long double powers[28];
                    for (int i = 0; i < 28; ++i)
                    {
                        powers[i] = ExactPowerOfTen(i);
                    }
                    return powers;
                }();
                long double value = static_cast<long double>(in_mantissa);
                // Negative exponents divide by an exact power rather than multiply by an inexact
                // reciprocal, so there is just one rounding.
                value = (in_exponent >= 0) ? value * s_powers[in_exponent] : value / s_powers[-in_exponent];
                // A subnormal keeps fewer mantissa bits, so its midpoints would not lie where the
                // test below looks. Such values and those beyond the largest finite one go to the
                // exact path.
                if ((value < in_min) || (value > in_max))
                {
                    return false;
                }
                uint64_t bits = 0;
#if (defined(__x86_64__) || defined(__i386__)) && (64 == LDBL_MANT_DIG)
                // The x87 format stores the 64-bit significand, integer bit included, in its low
                // eight bytes: for a normal value that is frexpl's fraction times 2^64, read
                // without two library calls.
                std::memcpy(&bits, &value, sizeof bits);
#else
                int binaryExponent = 0;
                bits = static_cast<uint64_t>(ldexpl(frexpl(value, &binaryExponent), 64));
#endif
                // The bits that the rounding to the target drops; they equal half exactly on a
                // midpoint.
                uint64_t low = bits & ((1ULL << in_extraBits) - 1);
                uint64_t half = 1ULL << (in_extraBits - 1);
                // The value may be off by its own rounding, so one unit on either side of the
                // midpoint is refused too: 1023, 1024 and 1025 for a double. 1e23 is such a case:
                // it is 5^23 x 2^23, and the odd 5^23 needs 54 bits, so the dropped bits are
                // exactly 1024.
                if ((low + 1 >= half) && (low <= half + 1))
                {
                    return false;
                }
                out_value = value;
                return true;
            }

            // The power of ten of the first significant digit: 3 digits with exponent -2, as in
            // 1.25, give 0.
            long LeadingDigitPosition(DecimalNumber const& in_number)
            {
                return in_number.m_digitCount - 1 + in_number.m_exponent;
            }

            /// What the conversion needs to know of its target type.
            template <typename T>
            struct FloatTarget;

            template <>
            struct FloatTarget<double>
            {
                // Leading digit positions beyond which the value is an infinity or a zero.
                static constexpr long MAX_LEADING_POSITION = 309;
                // Below 10^-325 a value is less than half of the smallest subnormal, about 4.9 x
                // 10^-324, and rounds to zero. The limit also bounds the operands of the exact
                // comparison.
                static constexpr long MIN_LEADING_POSITION = -325;
                // Exact operands and one correctly rounded operation.
                static constexpr uint64_t MAX_EXACT_MANTISSA = 1ULL << 53;
                // 5^22 is below 2^53 but 5^23 is not, so 10^22 is the last power of ten a double
                // holds exactly.
                static constexpr long MAX_EXACT_POWER = 22;
                // Bits of a 64-bit long double mantissa below the target's.
                static constexpr int EXTRA_BITS = 11;
                static constexpr long double MIN = DBL_MIN;
                static constexpr long double MAX = DBL_MAX;
                static const BinaryFormat& Format() { return DOUBLE_FORMAT; }
                static double ExactPower(long in_power)
                {
                    static const double s_exactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
                    return s_exactPowers[in_power];
                }
            };

            template <>
            struct FloatTarget<float>
            {
                static constexpr long MAX_LEADING_POSITION = 39;
                // The smallest float subnormal is about 1.4 x 10^-45, so anything below 10^-47
                // rounds to zero.
                static constexpr long MIN_LEADING_POSITION = -47;
                static constexpr uint64_t MAX_EXACT_MANTISSA = 1ULL << 24;
                // 5^10 = 9765625 fits the 24 bits of a float, while 5^11 = 48828125 does not.
                static constexpr long MAX_EXACT_POWER = 10;
                static constexpr int EXTRA_BITS = 40;
                static constexpr long double MIN = FLT_MIN;
                static constexpr long double MAX = FLT_MAX;
                static const BinaryFormat& Format() { return FLOAT_FORMAT; }
                static float ExactPower(long in_power)
                {
                    static const float s_exactPowers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
                    return s_exactPowers[in_power];
                }
            };

            // Rounded once, straight to T: a float never takes a detour through double. Decides
            // from the leading 19 digits alone; false when only the exact comparison can.
            template <typename T>
            bool DecimalToBinaryFloatFast(DecimalNumber const& in_number, T& out_value)
            {
                using Target = FloatTarget<T>;
                // Multiplied in at the end, so a negative zero keeps its sign and the rounding
                // works on magnitudes alone.
                const T sign = in_number.m_negative ? T(-1) : T(1);
                if (0 == in_number.m_digitCount)
                {
                    out_value = sign * T(0);
                    return true;
                }
                // The two range checks come before any path that can return false. They keep the
                // exponents of the exact path small enough for the fixed number of limbs.
                if (LeadingDigitPosition(in_number) > Target::MAX_LEADING_POSITION)
                {
                    out_value = sign * std::numeric_limits<T>::infinity();
                    return true;
                }
                if (LeadingDigitPosition(in_number) < Target::MIN_LEADING_POSITION)
                {
                    out_value = sign * T(0);
                    return true;
                }
                if (!IsRoundToNearest())
                {
                    return false;
                }
                // m_leading holds only the leading digits, so each digit left out raises the
                // exponent by one: 25 digits of which 19 are kept add 6.
                long const exponent = in_number.m_exponent + (in_number.m_digitCount - in_number.m_leadingCount);
                if (in_number.m_inexactTail)
                {
                    // The value lies strictly between the leading 19 digits and one unit more, in
                    // their place: when both bounds round to the same value, so does the value.
                    long double low = 0;
                    long double high = 0;
                    // Both bounds must pass the midpoint test by themselves, or their equality
                    // would prove nothing. The leading digits plus one are at most 10^19, which
                    // still fits 64 bits.
                    if (ExtendedPrecision(in_number.m_leading, exponent, Target::EXTRA_BITS, Target::MIN, Target::MAX,
                                          low) &&
                        ExtendedPrecision(in_number.m_leading + 1, exponent, Target::EXTRA_BITS, Target::MIN,
                                          Target::MAX, high) &&
                        (static_cast<T>(low) == static_cast<T>(high)))
                    {
                        out_value = sign * static_cast<T>(low);
                        return true;
                    }
                    return false;
                }
                uint64_t const mantissa = in_number.m_leading;
                // Mantissa and power are both exact in T, so a single multiplication or division
                // rounds correctly. For 0.1 this is 1 / 10, and for 1.5e3 it is 15 x 100.
                if ((mantissa <= Target::MAX_EXACT_MANTISSA) && (exponent >= -Target::MAX_EXACT_POWER) &&
                    (exponent <= Target::MAX_EXACT_POWER))
                {
                    T value = static_cast<T>(mantissa);
                    value =
                        (exponent >= 0) ? value * Target::ExactPower(exponent) : value / Target::ExactPower(-exponent);
                    out_value = sign * value;
                    return true;
                }
                long double extended = 0;
                if (ExtendedPrecision(mantissa, exponent, Target::EXTRA_BITS, Target::MIN, Target::MAX, extended))
                {
                    out_value = sign * static_cast<T>(extended);
                    return true;
                }
                return false;
            }

            template <typename T>
            T DecimalToBinaryFloat(DecimalNumber const& in_number)
            {
                // The slow path starts only after the fast one has ruled out zero and far
                // out-of-range numbers, so there is at least one significant digit for
                // RoundExactly.
                T value = 0;
                if (DecimalToBinaryFloatFast(in_number, value))
                {
                    return value;
                }
                const T sign = in_number.m_negative ? T(-1) : T(1);
                long exponent = 0;
                ExactDigits digits;
                CollectExactDigits(in_number, digits, exponent);
                Candidate result = RoundExactly(digits, exponent, FloatTarget<T>::Format());
                if (result.m_infinite)
                {
                    return sign * std::numeric_limits<T>::infinity();
                }
                // The mantissa has no more bits than T and the exponent is not below the smallest
                // unit, so neither the cast nor ldexp() rounds again, even for subnormals.
                return sign * std::ldexp(static_cast<T>(result.m_mantissa), static_cast<int>(result.m_exponent));
            }
        }

        // On false out_value is left untouched, and the caller needs DecimalToDouble() for the
        // result.
        bool TryDecimalToDouble(DecimalNumber const& in_number, double& out_value)
        {
            return DecimalToBinaryFloatFast(in_number, out_value);
        }

        double DecimalToDouble(DecimalNumber const& in_number)
        {
            return DecimalToBinaryFloat<double>(in_number);
        }

        float DecimalToFloat(DecimalNumber const& in_number)
        {
            return DecimalToBinaryFloat<float>(in_number);
        }

        // Reads optional white space, a sign, digits with an optional point, and an exponent, and
        // returns the position after them. Returning in_text itself means that no number was
        // found. The text must be zero-terminated. The separator is '.' in any locale, and words
        // such as "inf" are not accepted.
        char const* ScanStrtodNumber(char const* in_text, DecimalNumber& out_number)
        {
            out_number = DecimalNumber();
            char const* p = in_text;
            while ((' ' == *p) || (('\t' <= *p) && ('\r' >= *p)))
            {
                ++p;
            }
            if (('+' == *p) || ('-' == *p))
            {
                out_number.m_negative = ('-' == *p);
                ++p;
            }

            // The sign is left out of the remembered range, as CollectExactDigits needs only the
            // digits and the point.
            out_number.m_textBegin = p;
            bool sawDigit = false;
            while (('0' <= *p) && ('9' >= *p))
            {
                sawDigit = true;
                out_number.AddDigit(*p, false);
                ++p;
            }
            if ('.' == *p)
            {
                char const* fraction = p + 1;
                // A point needs a digit on at least one side: "5." and ".5" are read whole, while
                // a lone "." is no number.
                DecimalNumber withFraction = out_number;
                while (('0' <= *fraction) && ('9' >= *fraction))
                {
                    sawDigit = true;
                    withFraction.AddDigit(*fraction, true);
                    ++fraction;
                }
                if (sawDigit)
                {
                    out_number = withFraction;
                    p = fraction;
                }
            }
            if (!sawDigit)
            {
                // Drops a sign that was already read, so a failed scan leaves an empty number.
                out_number = DecimalNumber();
                return in_text;
            }
            // Set before the exponent is read; otherwise its digits would be collected as digits
            // of the mantissa.
            out_number.m_textEnd = p;

            if (('e' == *p) || ('E' == *p))
            {
                char const* q = p + 1;
                bool negativeExponent = false;
                if (('+' == *q) || ('-' == *q))
                {
                    negativeExponent = ('-' == *q);
                    ++q;
                }
                // Without a digit here the 'e' is not part of the number: for "1e+" the returned
                // position is that of the 'e'.
                if (('0' <= *q) && ('9' >= *q))
                {
                    // Leading zeros do not count towards the digit limit below, so "1e0000000005"
                    // is still 1e5.
                    while ('0' == *q)
                    {
                        ++q;
                    }
                    long value = 0;
                    int count = 0;
                    while (('0' <= *q) && ('9' >= *q))
                    {
                        // Nine digits fit even a 32-bit long; the rest are only counted, to be
                        // recognised as too large.
                        if (count < 9)
                        {
                            value = value * 10 + (*q - '0');
                        }
                        ++count;
                        ++q;
                    }
                    // Limits the exponent before it is added to the one from the digits. 1e99999
                    // becomes 1e19999, which is still an infinity.
                    if ((count > 8) || (value > 19999))
                    {
                        value = 19999;
                    }
                    // Added to the exponent from the fraction: 1.25e3 is 125 x 10^-2 and becomes
                    // 125 x 10^1.
                    out_number.m_exponent += negativeExponent ? -value : value;
                    p = q;
                }
            }
            return p;
        }
    }
}

// out_end may be null. Otherwise it receives the position after the number, or in_text when there
// is none, which lets the caller tell a failed conversion from a real zero.
double kadro_strtod(char const* in_text, char** out_end)
{
    Kadro::Support::DecimalNumber number;
    char const* end = Kadro::Support::ScanStrtodNumber(in_text, number);
    if (nullptr != out_end)
    {
        *out_end = const_cast<char*>(end);
    }
    if (end == in_text)
    {
        return 0.0;
    }
    return Kadro::Support::DecimalToDouble(number);
}
