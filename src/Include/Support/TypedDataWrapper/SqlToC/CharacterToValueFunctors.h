#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_CHARACTERTOVALUEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_CHARACTERTOVALUEFUNCTORS_H

// Text of a character column parsed into every C number, C BIT, C NUMERIC, the ODBC date, time
// and timestamp structures and C GUID, through the shared text parsers. Wide text is first
// narrowed to one byte a code unit (a character above 255 is an invalid character value), so both
// families parse alike.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class StringTypesConversion
            {
            public:
                /// 8-bit text into C type in_target (a number, BIT, NUMERIC, DATE, TIME, TIMESTAMP
                /// or GUID). in_precision and in_scale are the C NUMERIC's, in_precision also the
                /// fraction digits a C TIMESTAMP keeps. FLOAT and DOUBLE leave the length as given.
                static void ConvertCharToValue(TDWType in_target, const char* in_text, int64_t in_length,
                                               void* io_target, int64_t& io_targetLength, int16_t in_precision,
                                               int16_t in_scale, IConversionListener& io_listener);

                /// Wide text narrowed, then as ConvertCharToValue. A failed narrowing posts 22018 and
                /// writes nothing; C integers and C GUID then leave the length as it was.
                static void ConvertWCharToValue(TDWType in_target, const void* in_text, int64_t in_length,
                                                EncodingType in_encoding, void* io_target, int64_t& io_targetLength,
                                                int16_t in_precision, int16_t in_scale,
                                                IConversionListener& io_listener);

                // The wide shells by target.
                template <TDWType T>
                static void ConvertWCharToCNum(const void* in_text, int64_t in_length, void* io_target,
                                               int64_t& io_targetLength, EncodingType in_encoding,
                                               IConversionListener& io_listener)
                {
                    ConvertWCharToValue(T, in_text, in_length, in_encoding, io_target, io_targetLength, 0, 0,
                                        io_listener);
                }
                static void ConvertWCharToDate(const void* in_text, int64_t in_length, EncodingType in_encoding,
                                               void* io_target, int64_t& io_targetLength,
                                               IConversionListener& io_listener)
                {
                    ConvertWCharToValue(TDW_C_TYPE_DATE, in_text, in_length, in_encoding, io_target, io_targetLength, 0,
                                        0, io_listener);
                }
                static void ConvertWCharToTime(const void* in_text, int64_t in_length, EncodingType in_encoding,
                                               void* io_target, int64_t& io_targetLength,
                                               IConversionListener& io_listener)
                {
                    ConvertWCharToValue(TDW_C_TYPE_TIME, in_text, in_length, in_encoding, io_target, io_targetLength, 0,
                                        0, io_listener);
                }
                static void ConvertWCharToTimestamp(const void* in_text, int64_t in_length, EncodingType in_encoding,
                                                    void* io_target, int64_t& io_targetLength, int16_t in_precision,
                                                    IConversionListener& io_listener)
                {
                    ConvertWCharToValue(TDW_C_TYPE_TIMESTAMP, in_text, in_length, in_encoding, io_target,
                                        io_targetLength, in_precision, 0, io_listener);
                }
                static void ConvertWCharToGuid(const void* in_text, int64_t in_length, EncodingType in_encoding,
                                               void* io_target, int64_t& io_targetLength,
                                               IConversionListener& io_listener)
                {
                    ConvertWCharToValue(TDW_C_GUID, in_text, in_length, in_encoding, io_target, io_targetLength, 0, 0,
                                        io_listener);
                }
                static void ConvertWCharToExactNum(const void* in_text, int64_t in_length, EncodingType in_encoding,
                                                   void* io_target, int64_t& io_targetLength, int16_t in_precision,
                                                   int16_t in_scale, IConversionListener& io_listener)
                {
                    ConvertWCharToValue(TDW_C_NUMERIC, in_text, in_length, in_encoding, io_target, io_targetLength,
                                        in_precision, in_scale, io_listener);
                }
            };

            /// The members a character functor may hold, read where they exist.
            template <typename F>
            int16_t TargetPrecisionOf(const F& in_functor)
            {
                if constexpr (F::TARGET_TYPE == TDW_C_NUMERIC || F::TARGET_TYPE == TDW_C_TYPE_TIMESTAMP)
                {
                    return in_functor.m_targetPrecision;
                }
                else
                {
                    (void)in_functor;
                    return 0;
                }
            }

            template <typename F>
            int16_t TargetScaleOf(const F& in_functor)
            {
                if constexpr (F::TARGET_TYPE == TDW_C_NUMERIC)
                {
                    return in_functor.m_targetScale;
                }
                else
                {
                    (void)in_functor;
                    return 0;
                }
            }
        }

        template <>
        struct SqlToCFamilyBody<SqlToCFamily::CHARACTER_TO_VALUE>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t in_sourceLength, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                if constexpr (SqlToC::IsWideCharacterSource(S))
                {
                    SqlToC::StringTypesConversion::ConvertWCharToValue(
                        T, in_source, in_sourceLength, in_functor.m_sourceEncoding, io_target, io_targetLength,
                        SqlToC::TargetPrecisionOf(in_functor), SqlToC::TargetScaleOf(in_functor), io_listener);
                }
                else
                {
                    SqlToC::StringTypesConversion::ConvertCharToValue(
                        T, static_cast<const char*>(in_source), in_sourceLength, io_target, io_targetLength,
                        SqlToC::TargetPrecisionOf(in_functor), SqlToC::TargetScaleOf(in_functor), io_listener);
                }
            }
        };
    }
}

#endif
