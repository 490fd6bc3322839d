/*
 * Routes exact numerics, and the bytes of character and binary values, to the converter for the
 * requested C type. Run separates the two kinds of source at compile time: bytes are handed on
 * with their length, while a numeric is read as an object and then sent on by target type. Most of
 * the work is done in NumericTypesConversion, but the size check for the C BINARY image is made
 * here. Errors go to the listener.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_EXACTSOURCEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_EXACTSOURCEFUNCTORS_H

// NUMERIC and DECIMAL (held as TDWExactNumericType) into every C number, text, C BIT, the ODBC
// numeric structure, single-field C intervals and their C BINARY image; and the bytes of
// character and binary values into C BINARY.

#include "Support/TypedDataWrapper/SqlToC/NumericTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"
#include "Support/TypedDataWrapper/SqlToC/VariableTypesConversion.h"

namespace Kadro
{
    namespace Support
    {
        template <>
        struct SqlToCFamilyBody<SqlToCFamily::EXACT_SOURCES_AND_BYTES>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t in_sourceLength, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                using SqlToC::NumericTypesConversion;
                if constexpr (SqlToC::IsCharacterSource(S) || SqlToC::IsBinarySource(S))
                {
                    static_assert(TDW_C_BINARY == T, "bytes go to C BINARY only");
                    // The buffer size goes in through the length variable, so it has to be set
                    // before the call.
                    io_targetLength = in_functor.m_targetLength;
                    int64_t sourceLength = in_sourceLength;
                    SqlToC::VariableTypesConversion::ConvertSqlToCIdent(in_source, sourceLength, io_target,
                                                                        io_targetLength, io_listener);
                }
                else
                {
                    // The driver keeps the exact numeric as an object: it is read in place.
                    const TDWExactNumericType& value = *static_cast<const TDWExactNumericType*>(in_source);
                    // in_source must point to a live TDWExactNumericType, not to a packed image of
                    // one; in_sourceLength is not used for numerics.
                    if constexpr (SqlToC::IsCInteger(T) || (TDW_C_FLOAT == T) || (TDW_C_DOUBLE == T))
                    {
                        NumericTypesConversion::ConvertToIntOrApproxNum<typename SqlToC::CValue<T>::type>(
                            value, io_target, io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_NUMERIC == T)
                    {
                        // The converter is not given the length, so it is set here and stays at
                        // the structure's size even when the conversion posts an error.
                        io_targetLength = SqlToC::C_NUMERIC_SIZE;
                        NumericTypesConversion::ConvertToExactNumeric(value, io_target, in_functor.m_targetPrecision,
                                                                      in_functor.m_targetScale, io_listener);
                    }
                    else if constexpr (TDW_C_BINARY == T)
                    {
                        io_targetLength = in_functor.m_targetLength;
                        // The image is written whole or not at all, since part of a number would
                        // be a different number. A buffer of exactly EXACT_IMAGE_SIZE passes. On
                        // refusal the target is untouched and the length stays at the capacity.
                        if (in_functor.m_targetLength < NumericTypesConversion::EXACT_IMAGE_SIZE)
                        {
                            SqlToC::PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                            return;
                        }
                        io_targetLength = NumericTypesConversion::EXACT_IMAGE_SIZE;
                        // A null target still gets the length, but only after the capacity check
                        // above has passed.
                        if (nullptr != io_target)
                        {
                            NumericTypesConversion::WriteExactImage(value, static_cast<unsigned char*>(io_target));
                        }
                    }
                    else if constexpr (SqlToC::IsCInterval(T))
                    {
                        // T is also passed as an argument, so one function can serve all the
                        // single-field intervals.
                        NumericTypesConversion::ConvertExactNumToSingleFieldInterval(
                            value, T, io_target, io_targetLength, in_functor.m_targetPrecision,
                            in_functor.m_targetLeadingPrecision, io_listener);
                    }
                    else if constexpr (TDW_C_BIT == T)
                    {
                        NumericTypesConversion::ConvertToBit(value, io_target, io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_CHAR == T)
                    {
                        // Narrow and wide text share ConvertToText. The encoding is a constant
                        // here because m_targetEncoding is read only for wide targets. The
                        // capacity is whatever the caller left in io_targetLength.
                        NumericTypesConversion::ConvertToText(value, io_target, io_targetLength, false, ENC_UTF_8,
                                                              io_listener);
                    }
                    else
                    {
                        // A target type without a branch fails the build instead of being written
                        // as wide text.
                        static_assert(TDW_C_WCHAR == T, "C WCHAR is what is left");
                        NumericTypesConversion::ConvertToText(value, io_target, io_targetLength, true,
                                                              in_functor.m_targetEncoding, io_listener);
                    }
                }
            }
        };
    }
}

#endif
