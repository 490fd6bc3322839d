#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_PRIMITIVETYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_PRIMITIVETYPESCONVERSION_H

// Integer values into C integers, decimal text and single-field C intervals. The templates over
// the integer types reduce a value to its sign and 64-bit magnitude and share one routine each,
// so every width follows the same rules.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            /// The magnitude of an integer, exact also for the most negative value.
            template <typename T>
            inline uint64_t Magnitude(T in_value)
            {
                if constexpr (std::is_signed<T>::value)
                {
                    return (in_value < 0) ? (static_cast<uint64_t>(-(static_cast<int64_t>(in_value) + 1)) + 1u)
                                          : static_cast<uint64_t>(in_value);
                }
                else
                {
                    return static_cast<uint64_t>(in_value);
                }
            }

            template <typename T>
            inline bool IsNegative(T in_value)
            {
                if constexpr (std::is_signed<T>::value)
                {
                    return in_value < 0;
                }
                else
                {
                    (void)in_value;
                    return false;
                }
            }

            class PrimitiveTypesConversion
            {
            public:
                /// Longest decimal text of a 64-bit integer with its terminator.
                static const size_t INTEGER_TEXT_SIZE = 21;

                /// The value as C integer C: refused (too large or too small) unless it fits, never
                /// wrapped. The length is the caller's.
                template <typename C, typename V>
                static void ConvertIntToInt(V in_value, void* io_target, IConversionListener& io_listener)
                {
                    if (IsNegative(in_value))
                    {
                        const bool fits =
                            std::is_signed<C>::value &&
                            (static_cast<int64_t>(in_value) >= static_cast<int64_t>(std::numeric_limits<C>::min()));
                        if (!fits)
                        {
                            PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_SMALL);
                            return;
                        }
                    }
                    else if (static_cast<uint64_t>(in_value) > static_cast<uint64_t>(std::numeric_limits<C>::max()))
                    {
                        PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_LARGE);
                        return;
                    }
                    if (nullptr != io_target)
                    {
                        Store(io_target, static_cast<C>(in_value));
                    }
                }

                /// Decimal text of a value into out_text (no terminator); returns its length.
                static size_t FormatInteger(bool in_isNegative, uint64_t in_magnitude,
                                            char (&out_text)[INTEGER_TEXT_SIZE]);

                /// Decimal text into a C CHAR buffer of in_capacity bytes: the whole text and its
                /// terminator, or 22003 and nothing written. Returns true when written.
                static bool WriteIntegerChar(bool in_isNegative, uint64_t in_magnitude, void* io_target,
                                             int64_t in_capacity, int64_t& out_length,
                                             IConversionListener& io_listener);

                /// Decimal text in the encoding into a C WCHAR buffer of in_capacity bytes; the
                /// length is the text's in bytes also when it does not fit (22003, nothing written).
                static void WriteIntegerWChar(bool in_isNegative, uint64_t in_magnitude, void* io_target,
                                              int64_t in_capacity, int64_t& out_length, EncodingType in_encoding,
                                              IConversionListener& io_listener);

                /// Signed sources into C CHAR; in_capacity is the buffer's size.
                template <typename T>
                static bool ConvertIntToCharHelper(T in_value, void* io_target, uint64_t in_capacity,
                                                   int64_t& out_length, IConversionListener& io_listener)
                {
                    const int64_t capacity = (in_capacity > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                                                 ? std::numeric_limits<int64_t>::max()
                                                 : static_cast<int64_t>(in_capacity);
                    return WriteIntegerChar(IsNegative(in_value), Magnitude(in_value), io_target, capacity, out_length,
                                            io_listener);
                }

                /// Unsigned sources into C CHAR; io_length is the capacity in, the length out.
                template <typename T>
                static void ConvertIntToChar(const void* in_source, void* io_target, int64_t& io_length,
                                             IConversionListener& io_listener)
                {
                    const T value = Load<T>(in_source);
                    WriteIntegerChar(false, Magnitude(value), io_target, Capacity(io_length), io_length, io_listener);
                }

                /// Any integer source into C WCHAR; io_length is the capacity in bytes in, the
                /// length in bytes out.
                template <typename T>
                static void ConvertIntToWChar(const void* in_source, uint32_t /*in_sourceLength*/, void* io_target,
                                              int64_t& io_length, EncodingType in_encoding,
                                              IConversionListener& io_listener)
                {
                    const T value = Load<T>(in_source);
                    WriteIntegerWChar(IsNegative(value), Magnitude(value), io_target, Capacity(io_length), io_length,
                                      in_encoding, io_listener);
                }

                /// The value as the one field of a single-field C interval (YEAR, MONTH, DAY, HOUR,
                /// MINUTE or SECOND) with leading precision in_leadingPrecision.
                static void WriteIntegerInterval(bool in_isNegative, uint64_t in_magnitude, TDWType in_target,
                                                 uint64_t in_leadingPrecision, void* io_target, int64_t& out_length,
                                                 IConversionListener& io_listener);
            };
        }
    }
}

#endif
