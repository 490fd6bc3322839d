/*
 * Small helpers for conversions between text and numbers: they strip blanks and a sign, spot the
 * words for infinity and NaN, write a signed, zero-padded interval field, narrow a signed number
 * with a range check, and compute powers of ten. The functions do not call each other and keep no
 * state of their own; only the interval field reads a shared setting, which turns its padding on.
 */
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"

#include "Support/ConversionUtilities.h"
#include "Support/KadroAssert.h"

#include <cstring>
#include <limits>
#include <strings.h>
#include <typeinfo>

namespace Kadro
{
    namespace Support
    {
        // Moves the caller's pointer and length past leading spaces and at most one sign, so both
        // then describe the rest. Returns false only for a minus; empty or blank text counts as
        // positive. Tabs are not skipped, and "+-5" leaves "-5" for the caller.
        bool LTrimAndGetSign(const char*& io_text, size_t& io_length)
        {
            if (0 == io_length)
            {
                return true;
            }
            while (io_length > 0 && ' ' == *io_text)
            {
                ++io_text;
                --io_length;
            }
            if (0 == io_length)
            {
                return true;
            }
            if ('+' == *io_text)
            {
                ++io_text;
                --io_length;
                return true;
            }
            if ('-' == *io_text)
            {
                ++io_text;
                --io_length;
                return false;
            }
            return true;
        }

        // The number sits against the end of the buffer, and the sign and zeros are put in front
        // of it by moving the start pointer back. The result therefore points into io_buffer, not
        // necessarily at its start, and is valid only as long as that buffer.
        char* GetLeadingIntervalField(uint32_t in_value, bool in_isNegative, uint64_t in_leadingPrecision,
                                      char* io_buffer, uint16_t in_bufferLength)
        {
            typedef unsigned long long kadro_unsigned_native;
            KD_ASSERT(in_leadingPrecision <= static_cast<kadro_unsigned_native>(in_bufferLength - 2));
            KD_ASSERT(io_buffer);
            char* start = NumberConverter::ConvertToString(in_value, in_bufferLength, io_buffer);
            if (in_isNegative)
            {
                KD_ASSERT(start > io_buffer);
                *--start = '-';
            }
            if (!ConversionUtilities::s_padIntervalLeadingField)
            {
                return start;
            }
            const char* nul = io_buffer + in_bufferLength - 1;
            uint64_t length = static_cast<uint64_t>(nul - start);
            uint64_t digits = in_isNegative ? length - 1 : length;
            if (digits >= in_leadingPrecision)
            {
                return start;
            }
            // in_leadingPrecision <= in_bufferLength - 2 leaves room for the zeros and the sign.
            char* firstDigit = in_isNegative ? start + 1 : start;
            // With value 5, negative, precision 3 and a buffer of 12, the minus is at index 9 and
            // the digit at 10. Two zeros go to 8 and 9, overwriting that minus, so the sign is
            // written again at 7: "-005".
            size_t zeros = static_cast<size_t>(in_leadingPrecision - digits);
            firstDigit -= zeros;
            std::memset(firstDigit, '0', zeros);
            if (in_isNegative)
            {
                *--firstDigit = '-';
            }
            return firstDigit;
        }

        template <>
        unsigned int kadro_number_cast_throw<unsigned int, long long>(long long in_value, char const* in_context,
                                                                      char const* in_file, int in_line)
        {
            // The sign is tested first because the cast in the next test would turn -1 into a huge
            // positive value and give the wrong reason. With a 32-bit unsigned int, 4294967295
            // passes and 4294967296 throws.
            if (in_value < 0)
            {
                Impl::ThrowNumberCastException(in_context, in_line, std::to_string(in_value).c_str(),
                                               typeid(long long).name(), typeid(unsigned int).name(), in_file,
                                               "trying to assign a negative number to an unsigned type.");
            }
            if (static_cast<unsigned long long>(in_value) > std::numeric_limits<unsigned int>::max())
            {
                Impl::ThrowNumberCastException(in_context, in_line, std::to_string(in_value).c_str(),
                                               typeid(long long).name(), typeid(unsigned int).name(), in_file,
                                               "due to being outside the bound of the new type.");
            }
            return static_cast<unsigned int>(in_value);
        }

        namespace ConvHelpers
        {
            SpecialWord GetSpecialWord(const char* in_text, size_t in_length)
            {
                // Every word starts with one of these: a number is told apart at its first byte.
                const char first = (0 == in_length) ? '\0' : in_text[0];
                if (('I' != first) && ('i' != first) && ('-' != first) && ('N' != first) && ('n' != first))
                {
                    return SPECIAL_NONE;
                }
                // Comparing only in_length characters accepts each prefix from "INF" up to the
                // full word, in either case, so "infi" counts too. The text needs no terminator.
                if (in_length >= 3 && in_length <= 8 && 0 == strncasecmp(in_text, "INFINITY", in_length))
                {
                    return SPECIAL_POS_INF;
                }
                if (in_length >= 4 && in_length <= 9 && 0 == strncasecmp(in_text, "-INFINITY", in_length))
                {
                    return SPECIAL_NEG_INF;
                }
                if (3 == in_length && 0 == strncasecmp(in_text, "NaN", 3))
                {
                    return SPECIAL_NAN;
                }
                return SPECIAL_NONE;
            }

            uint64_t PowerOfTen(int in_exponent)
            {
                // 10^19 is the largest power of ten that fits in 64 unsigned bits; one more step
                // would wrap around.
                KD_ASSERT(in_exponent >= 0 && in_exponent <= 19);
                uint64_t result = 1;
                for (int i = 0; i < in_exponent; ++i)
                {
                    result *= 10;
                }
                return result;
            }
        }
    }
}
