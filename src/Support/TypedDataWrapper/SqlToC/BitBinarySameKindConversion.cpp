/*
 * Writes SQL binary values as hexadecimal text and single bits as C numbers, digits or one-field
 * intervals. The binary conversions read the buffer size from io_targetLength, overwrite it with
 * the full length needed, and shorten the text with a truncation notice when it does not fit. The
 * bit conversions cannot shorten a value, so a lack of room is posted as out of range instead. A
 * null target is not written to, but the length is still reported.
 */
#include "Support/TypedDataWrapper/SqlToC/BitBinarySameKindFunctors.h"

#include "Support/TypeConverter.h"

#include <cstring>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            // Two hex digits are written for a source byte. The target receives as many whole
            // bytes as fit, then the terminator.
            void BinaryTypesConversion::ConvertToChar(const void* in_source, int64_t in_sourceLength, void* io_target,
                                                      int64_t& io_targetLength, IConversionListener& io_listener)
            {
                // io_targetLength carries the capacity in and the length out, so it must be read
                // here before it is overwritten below.
                const int64_t buffer = Capacity(io_targetLength);
                const int64_t bytes = Capacity(in_sourceLength);
                // The length leaves out the terminator and describes the whole value even when the
                // text is cut, so a caller can size a second attempt from it.
                io_targetLength = 2 * bytes;
                int64_t written = bytes;
                // The extra 1 is the terminator: 3 source bytes need 7 characters.
                if (2 * bytes + 1 > buffer)
                {
                    PostStringTruncation(io_listener);
                    // With 3 source bytes and a buffer of 6 this gives (6 - 1) / 2 = 2 bytes, so 4
                    // digits and the terminator. A buffer of 1 or 2 gives 0 and receives an empty
                    // string.
                    written = (0 < buffer) ? (buffer - 1) / 2 : -1;
                }
                // No room even for the terminator: nothing is written.
                if ((nullptr == io_target) || (written < 0))
                {
                    return;
                }
                char* text = static_cast<char*>(io_target);
                TypeConverter::ConvertToHexString(static_cast<const unsigned char*>(in_source),
                                                  static_cast<unsigned long long>(written), text, false);
                text[2 * written] = '\0';
            }

            // Works like ConvertToChar, except that capacity and reported length are in bytes
            // while the digits are counted in code units.
            void BinaryTypesConversion::ConvertToWChar(const void* in_source, int64_t in_sourceLength, void* io_target,
                                                       int64_t& io_targetLength, EncodingType in_encoding,
                                                       IConversionListener& io_listener)
            {
                const int64_t unit = CodeUnitBytes(in_encoding);
                const int64_t buffer = Capacity(io_targetLength);
                const int64_t bytes = Capacity(in_sourceLength);
                io_targetLength = 2 * bytes * unit;
                int64_t characters = 2 * bytes;
                // For 3 source bytes and a 2-byte unit this needs 14 bytes. A buffer of 12 leaves
                // (12 - 2) / 2 = 5 units, which the mask lowers to 4 digits, or 2 source bytes.
                if (unit * (characters + 1) > buffer)
                {
                    PostStringTruncation(io_listener);
                    // Whole bytes only: an even number of digits.
                    characters = (unit <= buffer) ? (((buffer - unit) / unit) & ~int64_t(1)) : -1;
                }
                if ((nullptr == io_target) || (characters < 0))
                {
                    return;
                }
                // The extra element leaves room after the digits and keeps the buffer non-empty
                // when no digit fits.
                std::vector<char> digits(static_cast<size_t>(characters) + 1);
                TypeConverter::ConvertToHexString(static_cast<const unsigned char*>(in_source),
                                                  static_cast<unsigned long long>(characters / 2), digits.data(),
                                                  false);
                // Widening is bounded by the original capacity, since io_targetLength already
                // holds the full length by now.
                WidenText(digits.data(), static_cast<size_t>(characters), io_target, buffer, in_encoding, true);
            }

            // Builds the value in a local byte image and copies it out in one step, so a target
            // that is too small is left untouched. The bit is expected to be 0 or 1, because the
            // character case adds it to '0'.
            void BitTypesConversion::ConvertToFixed(uint8_t in_bit, TDWType in_target, void* io_target,
                                                    int64_t in_capacity, int64_t& io_targetLength,
                                                    IConversionListener& io_listener)
            {
                // The image is sized for the numeric struct, the largest target here. Clearing it
                // first lets the integer cases set one byte only, and it also supplies the
                // terminator of the character case.
                unsigned char value[C_NUMERIC_SIZE];
                std::memset(value, 0, sizeof(value));
                int64_t size = 0;
                switch (in_target)
                {
                case TDW_C_STINYINT:
                case TDW_C_UTINYINT:
                case TDW_C_TINYINT:
                case TDW_C_BINARY:
                    size = 1;
                    value[0] = in_bit;
                    break;
                case TDW_C_SSHORT:
                case TDW_C_USHORT:
                case TDW_C_SHORT:
                    size = 2;
                    // Setting the first byte alone gives the right integer on a little-endian
                    // host, where the lowest byte comes first.
                    value[0] = in_bit;
                    break;
                case TDW_C_SLONG:
                case TDW_C_ULONG:
                case TDW_C_LONG:
                    size = 4;
                    value[0] = in_bit;
                    break;
                case TDW_C_SBIGINT:
                case TDW_C_UBIGINT:
                    size = 8;
                    value[0] = in_bit;
                    break;
                case TDW_C_FLOAT:
                {
                    size = 4;
                    // A floating-point 1 does not have the byte pattern of an integer 1, so the
                    // bit is converted to a number before its bytes are copied.
                    const float number = in_bit;
                    std::memcpy(value, &number, sizeof(number));
                    break;
                }
                case TDW_C_DOUBLE:
                {
                    size = 8;
                    const double number = in_bit;
                    std::memcpy(value, &number, sizeof(number));
                    break;
                }
                case TDW_C_NUMERIC:
                    // Precision 1, scale 0, positive, the bit as the value.
                    size = C_NUMERIC_SIZE;
                    // Byte 1, the scale, keeps the 0 from the memset. Byte 3 is the lowest byte of
                    // the magnitude.
                    value[0] = 1;
                    value[2] = 1;
                    value[3] = in_bit;
                    break;
                // A target type not listed above ends up here and is treated as narrow text.
                default:
                    // C CHAR: the digit and its terminator; the length counts the digit.
                    value[0] = static_cast<unsigned char>('0' + in_bit);
                    io_targetLength = 1;
                    if (in_capacity < 2)
                    {
                        PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                    if (nullptr != io_target)
                    {
                        std::memcpy(io_target, value, 2);
                    }
                    return;
                }
                // The needed size is reported before the capacity check, so it is set on the
                // failure path too.
                io_targetLength = size;
                if (in_capacity < size)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                if (nullptr != io_target)
                {
                    std::memcpy(io_target, value, static_cast<size_t>(size));
                }
            }

            // The null check comes before any look at the capacity, so asking only for the length
            // posts nothing here, unlike in ConvertToFixed.
            void BitTypesConversion::ConvertToWChar(uint8_t in_bit, void* io_target, int64_t in_capacity,
                                                    int64_t& io_targetLength, EncodingType in_encoding,
                                                    IConversionListener& io_listener)
            {
                io_targetLength = CodeUnitBytes(in_encoding);
                if (nullptr == io_target)
                {
                    return;
                }
                const char digit = static_cast<char>('0' + in_bit);
                if (!WidenText(&digit, 1, io_target, in_capacity, in_encoding, true))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                }
            }

            // There is no capacity argument: a non-null target must have room for a whole C
            // interval.
            void BitTypesConversion::ConvertToSingleFieldInterval(uint8_t in_bit, TDWType in_target, void* io_target,
                                                                  int64_t& io_targetLength,
                                                                  uint64_t in_leadingPrecision,
                                                                  IConversionListener& io_listener)
            {
                const IntervalKind kind = GetIntervalKind(in_target);
                io_targetLength = C_INTERVAL_SIZE;
                CInterval interval;
                interval.m_type = kind.m_code;
                // The target's leading precision limits the digits of the field. A bit of 1 has
                // one digit, so it does not fit a precision of 0.
                const bool fits = DigitCount(in_bit) <= in_leadingPrecision;
                if (fits)
                {
                    interval.m_fields[GetCIntervalField(kind.m_lead)] = in_bit;
                }
                else
                {
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_TOO_LARGE);
                }
                // The struct is stored after an overflow as well. It then carries the interval
                // kind, but the bit has not been put into its field.
                if (nullptr != io_target)
                {
                    Store(io_target, interval);
                }
            }
        }
    }
}
