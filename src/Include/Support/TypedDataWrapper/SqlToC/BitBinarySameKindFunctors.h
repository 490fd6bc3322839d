#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_BITBINARYSAMEKINDFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_BITBINARYSAMEKINDFUNCTORS_H

// Four small families: binary values as hexadecimal text; values whose storage already is the C
// layout, copied; BIT into every C type it supports; and every number refused for the C
// intervals of more than one field.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class BinaryTypesConversion
            {
            public:
                /// Two upper-case hexadecimal digits a byte and a terminator into C CHAR; only whole
                /// bytes are written, with 01004 when not all fit. The length out is 2 x bytes.
                static void ConvertToChar(const void* in_source, int64_t in_sourceLength, void* io_target,
                                          int64_t& io_targetLength, IConversionListener& io_listener);

                /// The same text as code units of the encoding; io_targetLength is the buffer length
                /// in bytes in and the whole text's length in bytes out.
                static void ConvertToWChar(const void* in_source, int64_t in_sourceLength, void* io_target,
                                           int64_t& io_targetLength, EncodingType in_encoding,
                                           IConversionListener& io_listener);
            };

            class BitTypesConversion
            {
            public:
                /// The bit as C type in_target (a number, C CHAR or C BINARY) into a buffer of
                /// in_capacity bytes: refused with 22003 when the buffer is smaller than the type.
                static void ConvertToFixed(uint8_t in_bit, TDWType in_target, void* io_target, int64_t in_capacity,
                                           int64_t& io_targetLength, IConversionListener& io_listener);

                static void ConvertToWChar(uint8_t in_bit, void* io_target, int64_t in_capacity,
                                           int64_t& io_targetLength, EncodingType in_encoding,
                                           IConversionListener& io_listener);

                static void ConvertToSingleFieldInterval(uint8_t in_bit, TDWType in_target, void* io_target,
                                                         int64_t& io_targetLength, uint64_t in_leadingPrecision,
                                                         IConversionListener& io_listener);
            };
        }

        template <>
        struct SqlToCFamilyBody<SqlToCFamily::BIT_BINARY_AND_SAME_KIND>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t in_sourceLength, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                if constexpr (SqlToC::IsCInterval(T) && !SqlToC::GetIntervalKind(T).IsSingleField())
                {
                    // A number has one field to give; the target length stays as the caller set it.
                    SqlToC::PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_INVALID);
                }
                else if constexpr (SqlToC::IsBinarySource(S))
                {
                    io_targetLength = in_functor.m_targetLength;
                    if constexpr (TDW_C_CHAR == T)
                    {
                        SqlToC::BinaryTypesConversion::ConvertToChar(in_source, in_sourceLength, io_target,
                                                                     io_targetLength, io_listener);
                    }
                    else
                    {
                        static_assert(TDW_C_WCHAR == T, "binary into C WCHAR");
                        SqlToC::BinaryTypesConversion::ConvertToWChar(in_source, in_sourceLength, io_target,
                                                                      io_targetLength, in_functor.m_targetEncoding,
                                                                      io_listener);
                    }
                }
                else if constexpr ((TDW_SQL_BIT == S) && (TDW_C_BIT != T))
                {
                    const uint8_t bit = (0 != SqlToC::Load<uint8_t>(in_source)) ? 1 : 0;
                    if constexpr (TDW_C_WCHAR == T)
                    {
                        SqlToC::BitTypesConversion::ConvertToWChar(
                            bit, io_target, SqlToC::Capacity(in_functor.m_targetLength), io_targetLength,
                            in_functor.m_targetEncoding, io_listener);
                    }
                    else if constexpr (SqlToC::IsCInterval(T))
                    {
                        SqlToC::BitTypesConversion::ConvertToSingleFieldInterval(
                            bit, T, io_target, io_targetLength, in_functor.m_targetLeadingPrecision, io_listener);
                    }
                    else
                    {
                        SqlToC::BitTypesConversion::ConvertToFixed(bit, T, io_target,
                                                                   SqlToC::Capacity(in_functor.m_targetLength),
                                                                   io_targetLength, io_listener);
                    }
                }
                else
                {
                    // Same kind: the stored value already has the C layout.
                    typedef typename SqlToC::SqlValue<S>::type V;
                    io_targetLength = sizeof(V);
                    if (nullptr != io_target)
                    {
                        SqlToC::Store(io_target, SqlToC::Load<V>(in_source));
                    }
                }
            }
        };
    }
}

#endif
