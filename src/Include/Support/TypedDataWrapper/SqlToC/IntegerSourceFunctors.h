/*
 * Loads one integer from the source pointer and lets the target type pick a single branch at
 * compile time. C integer, BIT, floating and NUMERIC targets have a fixed size, so their length is
 * set before the conversion and stands even when the value is refused. Text and interval targets
 * leave the length to the shared conversion routines, which take buffer capacity, encoding or
 * leading precision from the functor.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTEGERSOURCEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTEGERSOURCEFUNCTORS_H

// The eight SQL integer types into C integers of another kind, C BIT, C FLOAT and DOUBLE, C
// NUMERIC, decimal text and single-field C intervals. Values that do not fit are refused, never
// wrapped or clamped; text fits whole with its terminator or not at all.

#include "Support/TypedDataWrapper/SqlToC/NumericTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/PrimitiveTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        template <>
        struct SqlToCFamilyBody<SqlToCFamily::INTEGER_SOURCES>
        {
            // in_source must point at a value of type S. In the integer, BIT and floating branches
            // io_target may be null: the length is still set, range checks still run, and just the
            // store is skipped.
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t /*in_sourceLength*/, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                using SqlToC::PrimitiveTypesConversion;
                typedef typename SqlToC::SqlValue<S>::type V;
                const V value = SqlToC::Load<V>(in_source);
                if constexpr (SqlToC::IsCInteger(T))
                {
                    typedef typename SqlToC::CValue<T>::type C;
                    io_targetLength = sizeof(C);
                    // For example, 300 into an unsigned 8-bit target exceeds 255, so it posts the
                    // too-large overflow and leaves the target untouched, with the length at 1.
                    PrimitiveTypesConversion::ConvertIntToInt<C>(value, io_target, io_listener);
                }
                else if constexpr (TDW_C_BIT == T)
                {
                    io_targetLength = 1;
                    // The sign has to be tested first because Magnitude drops it: -1 has magnitude
                    // 1, would pass the next check and be stored as 255.
                    if (SqlToC::IsNegative(value))
                    {
                        SqlToC::PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_SMALL);
                        return;
                    }
                    if (SqlToC::Magnitude(value) >= 2)
                    {
                        SqlToC::PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_LARGE);
                        return;
                    }
                    if (nullptr != io_target)
                    {
                        SqlToC::Store(io_target, static_cast<uint8_t>(value));
                    }
                }
                else if constexpr ((TDW_C_FLOAT == T) || (TDW_C_DOUBLE == T))
                {
                    typedef typename SqlToC::CValue<T>::type C;
                    io_targetLength = sizeof(C);
                    if (nullptr != io_target)
                    {
                        // No range check is needed, as even the largest 64-bit integer lies within
                        // float's range. Low digits can still be rounded away without a post:
                        // 16777217 becomes 16777216 as a float.
                        SqlToC::Store(io_target, static_cast<C>(value));
                    }
                }
                else if constexpr (TDW_C_NUMERIC == T)
                {
                    io_targetLength = SqlToC::C_NUMERIC_SIZE;
                    SqlToC::NumericTypesConversion::ConvertToExactNumeric(TDWExactNumericType(value), io_target,
                                                                          in_functor.m_targetPrecision,
                                                                          in_functor.m_targetScale, io_listener);
                }
                else if constexpr (TDW_C_CHAR == T)
                {
                    // Signed values travel with the capacity as a separate argument, so
                    // io_targetLength is purely an output on this path.
                    if constexpr (std::is_signed<V>::value)
                    {
                        PrimitiveTypesConversion::ConvertIntToCharHelper(
                            value, io_target, static_cast<uint64_t>(SqlToC::Capacity(in_functor.m_targetLength)),
                            io_targetLength, io_listener);
                    }
                    else
                    {
                        // ConvertIntToChar reads this as the buffer's capacity and then overwrites
                        // it with the text's length, so it must be set before the call.
                        io_targetLength = in_functor.m_targetLength;
                        PrimitiveTypesConversion::ConvertIntToChar<V>(in_source, io_target, io_targetLength,
                                                                      io_listener);
                    }
                }
                else if constexpr (TDW_C_WCHAR == T)
                {
                    io_targetLength = in_functor.m_targetLength;
                    PrimitiveTypesConversion::ConvertIntToWChar<V>(in_source, sizeof(V), io_target, io_targetLength,
                                                                   in_functor.m_targetEncoding, io_listener);
                }
                else
                {
                    // Multi-field intervals pass this check too; ConvertIntToSingleFieldInterval
                    // rejects them at compile time by requiring a code from 1 to 6. DAY has code 3
                    // and selects TARGETS[2].
                    static_assert(SqlToC::IsCInterval(T), "single-field intervals are what is left");
                    SqlToC::NumericTypesConversion::ConvertIntToSingleFieldInterval<V,
                                                                                    SqlToC::GetIntervalKind(T).m_code>(
                        in_source, io_target, io_targetLength, in_functor.m_targetLeadingPrecision, io_listener);
                }
            }
        };
    }
}

#endif
