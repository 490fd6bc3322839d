#ifndef KADRO_SUPPORT_DIGITRUN_H
#define KADRO_SUPPORT_DIGITRUN_H

// Reading a run of decimal digits eight bytes at a time: the number readers of the plain texts
// the server sends spend most of their time here, one digit per loop turn otherwise.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the digit words are read little-endian");

namespace Kadro
{
    namespace Support
    {
        namespace DigitRun
        {
            constexpr uint64_t ZEROS = 0x3030303030303030ULL;
            constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;

            /// 10^0 .. 10^19.
            constexpr uint64_t POW10[20] = {1ULL,
                                            10ULL,
                                            100ULL,
                                            1000ULL,
                                            10000ULL,
                                            100000ULL,
                                            1000000ULL,
                                            10000000ULL,
                                            100000000ULL,
                                            1000000000ULL,
                                            10000000000ULL,
                                            100000000000ULL,
                                            1000000000000ULL,
                                            10000000000000ULL,
                                            100000000000000ULL,
                                            1000000000000000ULL,
                                            10000000000000000ULL,
                                            100000000000000000ULL,
                                            1000000000000000000ULL,
                                            10000000000000000000ULL};

            inline uint64_t Load8(const char* in_text)
            {
                uint64_t word;
                std::memcpy(&word, in_text, sizeof(word));
                return word;
            }

            /// How many of the eight bytes (first in memory first) are digits before the first
            /// byte that is not. A byte below '0' borrows from the next one, and one far above
            /// '9' carries into it, but either is itself marked first, so the count holds.
            inline unsigned LeadingDigits(uint64_t in_word)
            {
                const uint64_t offset = in_word - ZEROS;
                const uint64_t marks = (offset | (offset + 0x7676767676767676ULL)) & HIGH_BITS;
                return (0 == marks) ? 8u : static_cast<unsigned>(__builtin_ctzll(marks)) / 8u;
            }

            /// The value of eight digit bytes, the first in memory the most significant.
            inline uint64_t EightDigits(uint64_t in_word)
            {
                uint64_t value = (in_word & 0x0F0F0F0F0F0F0F0FULL) * 2561 >> 8;
                value = (value & 0x00FF00FF00FF00FFULL) * 6553601 >> 16;
                return (value & 0x0000FFFF0000FFFFULL) * 42949672960001ULL >> 32;
            }

            /// The 1 to 7 bytes at in_text in the low bytes of a word, zero bytes above them: two
            /// overlapping loads, never a byte past the text.
            inline uint64_t LoadShort(const char* in_text, size_t in_count)
            {
                if (in_count >= 4)
                {
                    uint32_t low;
                    uint32_t high;
                    std::memcpy(&low, in_text, sizeof(low));
                    std::memcpy(&high, in_text + in_count - 4, sizeof(high));
                    return low | (static_cast<uint64_t>(high) << (8 * (in_count - 4)));
                }
                const size_t middle = in_count >> 1;
                return static_cast<uint64_t>(static_cast<unsigned char>(in_text[0])) |
                       (static_cast<uint64_t>(static_cast<unsigned char>(in_text[middle])) << (8 * middle)) |
                       (static_cast<uint64_t>(static_cast<unsigned char>(in_text[in_count - 1]))
                        << (8 * (in_count - 1)));
            }

            /// The 1 to 8 bytes at in_text in the top bytes of a word, zero bytes below them: at
            /// most three loads, never a byte past the text.
            inline uint64_t LoadTop(const char* in_text, size_t in_count)
            {
                const unsigned low = static_cast<unsigned>(64 - 8 * in_count);
                if (in_count >= 4)
                {
                    uint32_t head;
                    uint32_t tail;
                    std::memcpy(&head, in_text, sizeof(head));
                    std::memcpy(&tail, in_text + in_count - 4, sizeof(tail));
                    return (static_cast<uint64_t>(tail) << 32) | (static_cast<uint64_t>(head) << low);
                }
                const size_t middle = in_count >> 1;
                return (static_cast<uint64_t>(static_cast<unsigned char>(in_text[0])) << low) |
                       (static_cast<uint64_t>(static_cast<unsigned char>(in_text[middle])) << (low + 8 * middle)) |
                       (static_cast<uint64_t>(static_cast<unsigned char>(in_text[in_count - 1])) << 56);
            }

            /// 1 to 8 digits read in one word; false when a byte is not a digit.
            inline __attribute__((always_inline)) bool ReadShortDigits(const char* in_text, size_t in_count,
                                                                       uint64_t& out_value)
            {
                const unsigned low = static_cast<unsigned>(64 - 8 * in_count);
                // '0' bytes below the text: leading zeros.
                const uint64_t word = LoadTop(in_text, in_count) | ((ZEROS >> 1) >> (63 - low));
                if (8 != LeadingDigits(word))
                {
                    return false;
                }
                out_value = EightDigits(word);
                return true;
            }

            /// An optional sign and digits, 1 to 8 bytes in all, read in one word: false when a
            /// byte is out of place. A lone sign reads as zero.
            inline __attribute__((always_inline)) bool ReadShortInteger(const char* in_text, size_t in_count,
                                                                        uint64_t& out_magnitude, bool& out_negative)
            {
                const unsigned low = static_cast<unsigned>(64 - 8 * in_count);
                // '0' bytes below the text: leading zeros.
                uint64_t word = LoadTop(in_text, in_count) | ((ZEROS >> 1) >> (63 - low));
                out_negative = false;
                if (8 != LeadingDigits(word))
                {
                    // Only a sign may stand first; it reads as a leading zero.
                    const char first = in_text[0];
                    if (('-' != first) && ('+' != first))
                    {
                        return false;
                    }
                    word = (word & ~(0xFFULL << low)) | (0x30ULL << low);
                    if (8 != LeadingDigits(word))
                    {
                        return false;
                    }
                    out_negative = ('-' == first);
                }
                out_magnitude = EightDigits(word);
                return true;
            }

            /// Appends the digits that start at in_text (up to in_end or the first other byte) to
            /// io_value, as io_value x 10^n + digits; returns the first byte not read. The caller
            /// limits the count to what Value holds (the value wraps beyond).
            template <typename Value>
            inline __attribute__((always_inline)) const char* Append(const char* in_text, const char* in_end,
                                                                     Value& io_value)
            {
                const char* p = in_text;
                Value value = io_value;
                while (in_end - p >= 4)
                {
                    const size_t rest = static_cast<size_t>(in_end - p);
                    // Zero bytes above a short text are not digits.
                    const uint64_t word = (rest >= 8) ? Load8(p) : LoadShort(p, rest);
                    const unsigned count = LeadingDigits(word);
                    if (0 == count)
                    {
                        break;
                    }
                    // The bytes past the run leave through the top; zero bytes enter as zeros.
                    value = value * POW10[count] + EightDigits(word << (8 * (8 - count)));
                    p += count;
                    if (count < 8)
                    {
                        io_value = value;
                        return p;
                    }
                }
                // A tail of up to three bytes costs less one at a time.
                while (p < in_end)
                {
                    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
                    if (digit > 9)
                    {
                        break;
                    }
                    value = value * 10 + digit;
                    ++p;
                }
                io_value = value;
                return p;
            }

            /// The value of exactly in_count (1 to 19) bytes that must all be digits; false when
            /// one is not.
            inline __attribute__((always_inline)) bool ReadAll(const char* in_text, size_t in_count,
                                                               uint64_t& out_value)
            {
                uint64_t value = 0;
                while (in_count > 8)
                {
                    const uint64_t word = Load8(in_text);
                    if (8 != LeadingDigits(word))
                    {
                        return false;
                    }
                    value = value * 100000000ULL + EightDigits(word);
                    in_text += 8;
                    in_count -= 8;
                }
                // The last 1 to 8 bytes at the top of the word, '0' bytes below them.
                const unsigned low = static_cast<unsigned>(64 - 8 * in_count);
                const uint64_t word = LoadTop(in_text, in_count) | ((ZEROS >> 1) >> (63 - low));
                if (8 != LeadingDigits(word))
                {
                    return false;
                }
                out_value = value * POW10[in_count] + EightDigits(word);
                return true;
            }

            /// Decimal digits of in_value (one for zero), from its bit length and one comparison.
            inline int DigitCount(uint64_t in_value)
            {
                const uint64_t value = in_value | 1;
                const int bits = 64 - __builtin_clzll(value);
                const int guess = (bits * 1233) >> 12;
                return guess + 1 - ((value < POW10[guess]) ? 1 : 0);
            }

            /// The integer a sign and a magnitude write, when T holds it; false otherwise.
            template <typename T>
            inline bool ToInteger(uint64_t in_magnitude, bool in_negative, T& out_value)
            {
                if (in_negative && !std::is_signed<T>::value)
                {
                    return false;
                }
                const uint64_t limit =
                    in_negative ? 0ULL - static_cast<uint64_t>(static_cast<int64_t>(std::numeric_limits<T>::min()))
                                : static_cast<uint64_t>(std::numeric_limits<T>::max());
                if (in_magnitude > limit)
                {
                    return false;
                }
                out_value = in_negative ? static_cast<T>(0ULL - in_magnitude) : static_cast<T>(in_magnitude);
                return true;
            }
        }
    }
}

#endif
