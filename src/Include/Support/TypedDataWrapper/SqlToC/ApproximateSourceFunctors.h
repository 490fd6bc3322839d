#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_APPROXIMATESOURCEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_APPROXIMATESOURCEFUNCTORS_H

// REAL (held as float), FLOAT and DOUBLE (held as double) into every numeric C type, text, raw
// bytes and single-field C intervals. Range checks compare the exact value with exact bounds,
// and NaN and the infinities never reach a cast: they are out of range (22003) for integers, BIT
// and C NUMERIC, an interval field overflow (22015) for intervals. Text keeps its integer digits and exponent or is
// refused; only fraction digits may be cut.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/SqlToC/NumericTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class ApproxNumTypesConversion
            {
            public:
                /// Digits of the text of a REAL and of a FLOAT or DOUBLE.
                static const unsigned short SINGLE_TEXT_PRECISION = 7;
                static const unsigned short DOUBLE_TEXT_PRECISION = 15;

                /// The text of the value into C CHAR; io_targetLength is the capacity in (a value of
                /// 0 or less has no room), the full text length out.
                template <TDWType S, bool TERMINATE>
                static void ConvertToChar(const void* in_source, int64_t /*in_sourceLength*/, void* io_target,
                                          int64_t& io_targetLength, IConversionListener& io_listener)
                {
                    WriteText(LoadAsDouble<S>(in_source), TextPrecision<S>(), io_target, io_targetLength, ENC_UTF_8,
                              false, TERMINATE, io_listener);
                }

                /// The same text as code units of the encoding; the capacity is in bytes (negative
                /// lengths by the capacity rule), the length out the full text's in bytes.
                template <TDWType S, bool TERMINATE>
                static void ConvertToWChar(const void* in_source, int64_t /*in_sourceLength*/, void* io_target,
                                           int64_t& io_targetLength, EncodingType in_encoding,
                                           IConversionListener& io_listener)
                {
                    WriteText(LoadAsDouble<S>(in_source), TextPrecision<S>(), io_target, io_targetLength, in_encoding,
                              true, TERMINATE, io_listener);
                }

                /// The value into a single-field C interval, in_target naming which.
                template <TDWType S, TDWType T>
                static void ConvertToSingleFieldInterval(const void* in_source, int64_t /*in_sourceLength*/,
                                                         void* io_target, int64_t& io_targetLength,
                                                         uint64_t in_leadingPrecision, int16_t in_fractionPrecision,
                                                         IConversionListener& io_listener)
                {
                    typedef typename SqlValue<S>::type R;
                    WriteInterval<R>(Load<R>(in_source), T, io_target, io_targetLength, in_leadingPrecision,
                                     in_fractionPrecision, io_listener);
                }

                /// The value into C integer type C (exact bounds) or C BIT.
                template <typename C>
                static void ConvertToInteger(double in_value, void* io_target, IConversionListener& io_listener)
                {
                    if (!CheckIntegerRange(in_value, std::is_signed<C>::value, sizeof(C) * 8, io_listener))
                    {
                        return;
                    }
                    if (in_value != std::floor(in_value))
                    {
                        PostFractionalTruncationBySign(io_listener, in_value < 0);
                    }
                    if (nullptr != io_target)
                    {
                        Store(io_target, static_cast<C>(std::trunc(in_value)));
                    }
                }

                static void ConvertToBit(double in_value, void* io_target, IConversionListener& io_listener);

                /// A double into C FLOAT: beyond the single range is out of range; NaN stays NaN.
                static void ConvertDoubleToFloat(double in_value, void* io_target, IConversionListener& io_listener);

                /// The value into the ODBC numeric structure; NaN and the infinities are out of range.
                static void ConvertToNumeric(double in_value, bool in_isSingle, void* io_target, int16_t in_precision,
                                             int16_t in_scale, IConversionListener& io_listener);

                /// Whether the value lies in the range of an integer of the given width and
                /// signedness, compared exactly; posts 22003 when not (NaN is invalid).
                static bool CheckIntegerRange(double in_value, bool in_isSigned, unsigned int in_bits,
                                              IConversionListener& io_listener);

                /// The text rules of both character targets.
                static void WriteText(double in_value, unsigned short in_precision, void* io_target,
                                      int64_t& io_targetLength, EncodingType in_encoding, bool in_isWide,
                                      bool in_terminate, IConversionListener& io_listener);

                template <typename R>
                static void WriteInterval(R in_value, TDWType in_target, void* io_target, int64_t& io_targetLength,
                                          uint64_t in_leadingPrecision, int16_t in_fractionPrecision,
                                          IConversionListener& io_listener);

            private:
                template <TDWType S>
                static double LoadAsDouble(const void* in_source)
                {
                    // A single widens to a double exactly.
                    return static_cast<double>(Load<typename SqlValue<S>::type>(in_source));
                }

                template <TDWType S>
                static constexpr unsigned short TextPrecision()
                {
                    return (TDW_SQL_REAL == S) ? SINGLE_TEXT_PRECISION : DOUBLE_TEXT_PRECISION;
                }
            };
        }

        template <>
        struct SqlToCFamilyBody<SqlToCFamily::APPROXIMATE_SOURCES>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t in_sourceLength, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                using SqlToC::ApproxNumTypesConversion;
                typedef typename SqlToC::SqlValue<S>::type R;
                const R value = SqlToC::Load<R>(in_source);
                if constexpr (SqlToC::IsCInteger(T))
                {
                    typedef typename SqlToC::CValue<T>::type C;
                    io_targetLength = sizeof(C);
                    ApproxNumTypesConversion::ConvertToInteger<C>(value, io_target, io_listener);
                }
                else if constexpr (TDW_C_BIT == T)
                {
                    io_targetLength = 1;
                    ApproxNumTypesConversion::ConvertToBit(value, io_target, io_listener);
                }
                else if constexpr (TDW_C_FLOAT == T)
                {
                    io_targetLength = sizeof(float);
                    ApproxNumTypesConversion::ConvertDoubleToFloat(value, io_target, io_listener);
                }
                else if constexpr (TDW_C_DOUBLE == T)
                {
                    static_assert(TDW_SQL_REAL == S, "FLOAT and DOUBLE to C DOUBLE are same-kind copies");
                    io_targetLength = sizeof(double);
                    if (nullptr != io_target)
                    {
                        SqlToC::Store(io_target, static_cast<double>(value));
                    }
                }
                else if constexpr (TDW_C_BINARY == T)
                {
                    io_targetLength = in_functor.m_targetLength;
                    if (in_functor.m_targetLength < static_cast<int64_t>(sizeof(R)))
                    {
                        SqlToC::PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                    io_targetLength = sizeof(R);
                    if (nullptr != io_target)
                    {
                        SqlToC::Store(io_target, value);
                    }
                }
                else if constexpr (TDW_C_NUMERIC == T)
                {
                    io_targetLength = SqlToC::C_NUMERIC_SIZE;
                    ApproxNumTypesConversion::ConvertToNumeric(value, TDW_SQL_REAL == S, io_target,
                                                               in_functor.m_targetPrecision, in_functor.m_targetScale,
                                                               io_listener);
                }
                else if constexpr (TDW_C_CHAR == T)
                {
                    ApproxNumTypesConversion::ConvertToChar<S, true>(in_source, in_sourceLength, io_target,
                                                                     io_targetLength, io_listener);
                }
                else if constexpr (TDW_C_WCHAR == T)
                {
                    ApproxNumTypesConversion::ConvertToWChar<S, true>(in_source, in_sourceLength, io_target,
                                                                      io_targetLength, in_functor.m_targetEncoding,
                                                                      io_listener);
                }
                else
                {
                    static_assert(SqlToC::IsCInterval(T), "single-field intervals are what is left");
                    ApproxNumTypesConversion::ConvertToSingleFieldInterval<S, T>(
                        in_source, in_sourceLength, io_target, io_targetLength, in_functor.m_targetLeadingPrecision,
                        in_functor.m_targetPrecision, io_listener);
                }
            }
        };
    }
}

#endif
