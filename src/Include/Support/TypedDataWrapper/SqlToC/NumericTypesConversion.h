#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_NUMERICTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_NUMERICTYPESCONVERSION_H

// Exact numeric values into C numbers, the ODBC numeric structure, single-field C intervals and
// the C BINARY image. Every family that targets C NUMERIC ends in ConvertToExactNumeric.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlToC/PrimitiveTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class NumericTypesConversion
            {
            public:
                /// Size of the exact numeric's C BINARY image.
                static const int64_t EXACT_IMAGE_SIZE = 68;

                /// The value into the ODBC numeric structure at the given precision and scale (into
                /// a scratch structure when the target is null). Posts the overflow by sign (and
                /// writes nothing) or the fractional truncation by sign.
                static void ConvertToExactNumeric(const TDWExactNumericType& in_value, void* io_target,
                                                  int16_t in_precision, int16_t in_scale,
                                                  IConversionListener& io_listener);

                /// The value as C integer or C FLOAT/DOUBLE type T: the integer part (truncated
                /// toward zero) or the nearest binary value; out of range by sign, dropped
                /// fraction digits by sign.
                template <typename T>
                static void ConvertToIntOrApproxNum(const TDWExactNumericType& in_value, void* io_target,
                                                    int64_t& io_targetLength, IConversionListener& io_listener)
                {
                    io_targetLength = static_cast<int64_t>(sizeof(T));
                    bool overflow = false;
                    const T result = Get<T>(in_value, overflow);
                    if (overflow)
                    {
                        PostNumericOutOfRangeBySign(io_listener, !in_value.IsPositive());
                        return;
                    }
                    if (nullptr != io_target)
                    {
                        Store(io_target, result);
                    }
                    if constexpr (std::is_integral<T>::value)
                    {
                        if (in_value.HasFraction())
                        {
                            PostFractionalTruncationBySign(io_listener, !in_value.IsPositive());
                        }
                    }
                }

                /// An integer source as the one field of the single-field C interval of ODBC code
                /// CODE (1 YEAR, 2 MONTH, 3 DAY, 4 HOUR, 5 MINUTE, 6 SECOND).
                template <typename T, int CODE>
                static void ConvertIntToSingleFieldInterval(const void* in_source, void* io_target,
                                                            int64_t& io_targetLength, uint64_t in_leadingPrecision,
                                                            IConversionListener& io_listener)
                {
                    static_assert((1 <= CODE) && (CODE <= 6), "a single-field interval");
                    constexpr TDWType TARGETS[] = {TDW_C_INTERVAL_YEAR, TDW_C_INTERVAL_MONTH,  TDW_C_INTERVAL_DAY,
                                                   TDW_C_INTERVAL_HOUR, TDW_C_INTERVAL_MINUTE, TDW_C_INTERVAL_SECOND};
                    const T value = Load<T>(in_source);
                    PrimitiveTypesConversion::WriteIntegerInterval(IsNegative(value), Magnitude(value),
                                                                   TARGETS[CODE - 1], in_leadingPrecision, io_target,
                                                                   io_targetLength, io_listener);
                }

                /// The value as the one field of a single-field C interval; for C INTERVAL_SECOND
                /// also the first in_fractionPrecision fraction digits.
                static void ConvertExactNumToSingleFieldInterval(const TDWExactNumericType& in_value, TDWType in_target,
                                                                 void* io_target, int64_t& io_targetLength,
                                                                 int16_t in_fractionPrecision,
                                                                 uint64_t in_leadingPrecision,
                                                                 IConversionListener& io_listener);

                /// The value's decimal text and a terminator into C CHAR (in_isWide false) or C WCHAR
                /// in in_encoding, through the shared exact-number text: integer digits that do not
                /// fit are 22003, cut fraction digits 01004. The length out is the whole text's,
                /// also after a cut (in bytes for C WCHAR).
                static void ConvertToText(const TDWExactNumericType& in_value, void* io_target,
                                          int64_t& io_targetLength, bool in_isWide, EncodingType in_encoding,
                                          IConversionListener& io_listener);

                /// C BIT: 0 and 1 as they are, between them cut with 01S07, else 22003.
                static void ConvertToBit(const TDWExactNumericType& in_value, void* io_target, int64_t& io_targetLength,
                                         IConversionListener& io_listener);

                /// Characters of the value's whole decimal text.
                static int64_t TextLength(const TDWExactNumericType& in_value);

                /// The 68-byte image: exponent, 14 words (unused ones zero), word count, padding,
                /// sign (1 or -1), invalid mark, padding; little-endian.
                static void WriteExactImage(const TDWExactNumericType& in_value, unsigned char* out_image);

            private:
                template <typename T>
                static T Get(const TDWExactNumericType& in_value, bool& out_overflow);
            };

            // clang-format off
            template <> inline int8_t NumericTypesConversion::Get<int8_t>(const TDWExactNumericType& v, bool& o) { return v.GetInt8(o); }
            template <> inline uint8_t NumericTypesConversion::Get<uint8_t>(const TDWExactNumericType& v, bool& o) { return v.GetUInt8(o); }
            template <> inline int16_t NumericTypesConversion::Get<int16_t>(const TDWExactNumericType& v, bool& o) { return v.GetInt16(o); }
            template <> inline uint16_t NumericTypesConversion::Get<uint16_t>(const TDWExactNumericType& v, bool& o) { return v.GetUInt16(o); }
            template <> inline int32_t NumericTypesConversion::Get<int32_t>(const TDWExactNumericType& v, bool& o) { return v.GetInt32(o); }
            template <> inline uint32_t NumericTypesConversion::Get<uint32_t>(const TDWExactNumericType& v, bool& o) { return v.GetUInt32(o); }
            template <> inline int64_t NumericTypesConversion::Get<int64_t>(const TDWExactNumericType& v, bool& o) { return v.GetInt64(o); }
            template <> inline uint64_t NumericTypesConversion::Get<uint64_t>(const TDWExactNumericType& v, bool& o) { return v.GetUInt64(o); }
            template <> inline float NumericTypesConversion::Get<float>(const TDWExactNumericType& v, bool& o) { return v.GetSingle(o); }
            template <> inline double NumericTypesConversion::Get<double>(const TDWExactNumericType& v, bool& o) { return v.GetDouble(o); }
            // clang-format on
        }
    }
}

#endif
