#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_FIXEDCOPYGUIDFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_FIXEDCOPYGUIDFUNCTORS_H

// Fixed-size SQL values copied byte for byte into C BINARY (whole or refused, never cut), and
// GUID values into text and C GUID.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class GuidTypesConversion
            {
            public:
                /// 36 characters and a terminator into C CHAR; in_capacity below 37 is 22003.
                static void ConvertGuidToChar(const TDWGuid& in_source, void* io_target, int64_t in_capacity,
                                              int64_t& io_targetLength, IConversionListener& io_listener);

                /// The same text as code units of the encoding; io_targetLength is the capacity in
                /// bytes in and the length in bytes out (left as it was when the text does not fit).
                static void ConvertGuidToWChar(const TDWGuid& in_source, int64_t& io_sourceLength, void* io_target,
                                               int64_t& io_targetLength, EncodingType& io_encoding,
                                               IConversionListener& io_listener);

                /// The 16 bytes of the ODBC SQLGUID.
                static void ConvertGuidToGuid(const TDWGuid& in_source, void* io_target, int64_t& io_targetLength);
            };

            class FixedTypesConversion
            {
            public:
                /// The in_size bytes of a value into C BINARY: refused with 22003 (nothing written,
                /// the length the capacity) when in_capacity is smaller. in_flagOffset, when not
                /// negative, is the offset of the value's last meaningful byte: the padding after it
                /// is written as zeros.
                static void CopyToBinary(const void* in_source, int64_t in_size, int64_t in_flagOffset, void* io_target,
                                         int64_t in_capacity, int64_t& io_targetLength,
                                         IConversionListener& io_listener);

                /// The 10-byte image of a time: hour, minute, second (16 bits each), fraction (32
                /// bits), packed; io_targetLength is the capacity in, below 10 refused with 22003.
                static void ConvertToTDWTime(const void* in_source, int64_t in_sourceLength, void* io_target,
                                             int64_t& io_targetLength, IConversionListener& io_listener);
            };

            /// Offset of the meaningful last byte of a copied value; -1 when it has no padding.
            template <typename V>
            constexpr int64_t PaddingStart()
            {
                return -1;
            }
            template <>
            constexpr int64_t PaddingStart<TDWGuid>()
            {
                return 16;
            }
            template <>
            constexpr int64_t PaddingStart<TDWSingleFieldInterval>()
            {
                return IntervalFlagOffset<TDWSingleFieldInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWSecondInterval>()
            {
                return IntervalFlagOffset<TDWSecondInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWYearMonthInterval>()
            {
                return IntervalFlagOffset<TDWYearMonthInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWDayHourInterval>()
            {
                return IntervalFlagOffset<TDWDayHourInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWDayMinuteInterval>()
            {
                return IntervalFlagOffset<TDWDayMinuteInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWDaySecondInterval>()
            {
                return IntervalFlagOffset<TDWDaySecondInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWHourMinuteInterval>()
            {
                return IntervalFlagOffset<TDWHourMinuteInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWHourSecondInterval>()
            {
                return IntervalFlagOffset<TDWHourSecondInterval>();
            }
            template <>
            constexpr int64_t PaddingStart<TDWMinuteSecondInterval>()
            {
                return IntervalFlagOffset<TDWMinuteSecondInterval>();
            }
        }

        template <>
        struct SqlToCFamilyBody<SqlToCFamily::FIXED_COPIES_AND_GUID>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t /*in_sourceLength*/, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                typedef typename SqlToC::SqlValue<S>::type V;
                if constexpr (TDW_C_BINARY == T)
                {
                    SqlToC::FixedTypesConversion::CopyToBinary(in_source, sizeof(V), SqlToC::PaddingStart<V>(),
                                                               io_target, in_functor.m_targetLength, io_targetLength,
                                                               io_listener);
                }
                else
                {
                    static_assert(TDW_SQL_GUID == S, "only GUID converts to anything but C BINARY here");
                    const TDWGuid guid = SqlToC::Load<TDWGuid>(in_source);
                    if constexpr (TDW_C_CHAR == T)
                    {
                        SqlToC::GuidTypesConversion::ConvertGuidToChar(
                            guid, io_target, SqlToC::Capacity(in_functor.m_targetLength), io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_WCHAR == T)
                    {
                        io_targetLength = in_functor.m_targetLength;
                        int64_t sourceLength = sizeof(TDWGuid);
                        EncodingType encoding = in_functor.m_targetEncoding;
                        SqlToC::GuidTypesConversion::ConvertGuidToWChar(guid, sourceLength, io_target, io_targetLength,
                                                                        encoding, io_listener);
                    }
                    else
                    {
                        static_assert(TDW_C_GUID == T, "GUID to C GUID");
                        SqlToC::GuidTypesConversion::ConvertGuidToGuid(guid, io_target, io_targetLength);
                    }
                }
            }
        };
    }
}

#endif
