/*
 * Turns character text into approximate numerics, exact numerics and bits, reporting each failure
 * as a conversion result instead of letting the parsers' ErrorException escape where it is caught
 * here. Approximate targets and bits trim blanks and check for special words before parsing a
 * number. Float and double share one template that parses as double and then applies the target's
 * limits. Exact targets are parsed into a local numeric first, then fitted to the target's
 * metadata. Bits go through the exact parser, so their range checks see the undiluted decimal
 * value.
 */
#include "TextToNumberCvt.h"

#include "NumericCvt.h"

#include "Support/ErrorException.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"

#include <cmath>
#include <limits>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Moves the caller's own pointer and length past the blanks, so code after this call
            // works on the trimmed text. False means nothing but blanks was there.
            bool TrimmedNotEmpty(const char*& io_text, size_t& io_length)
            {
                ConvHelpers::TrimBlanks(io_text, io_length);
                return 0 != io_length;
            }

            // Failures return before the final store, so *out_value keeps its old content unless
            // the conversion succeeds.
            template <class T>
            AutoPtr<ConversionResult> StringToApproxNumImpl(const char* in_text, size_t in_length, T* out_value)
            {
                if (!TrimmedNotEmpty(in_text, in_length))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                T value = 0;
                switch (ConvHelpers::GetSpecialWord(in_text, in_length))
                {
                case ConvHelpers::SPECIAL_POS_INF:
                    value = std::numeric_limits<T>::infinity();
                    break;
                case ConvHelpers::SPECIAL_NEG_INF:
                    value = -std::numeric_limits<T>::infinity();
                    break;
                case ConvHelpers::SPECIAL_NAN:
                    value = std::numeric_limits<T>::quiet_NaN();
                    break;
                case ConvHelpers::SPECIAL_NONE:
                {
                    double parsed = 0;
                    try
                    {
                        // Parsing as double even for a float target keeps a value such as 1e39
                        // finite, so the range test below can reject it before the narrowing cast.
                        parsed = NumberConverter::ConvertStringToFloatingPoint<double>(in_text, in_length, true);
                    }
                    catch (const ErrorException&)
                    {
                        return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                    }
                    // Trimming has put any minus sign at index 0, and the text is known to be
                    // non-empty, so this read is in bounds.
                    const TypeConversionOverflowSpecifier side =
                        ('-' == in_text[0]) ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE;
                    const double magnitude = std::fabs(parsed);
                    // NaN has to be tested first: it compares false with everything and would
                    // otherwise fall through to the cast. Unlike the word NaN, a NaN from the
                    // parser is out of range for float.
                    if (std::isnan(parsed))
                    {
                        if (std::is_same<T, float>::value)
                        {
                            return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(side);
                        }
                        value = std::numeric_limits<T>::quiet_NaN();
                    }
                    else if (magnitude < static_cast<double>(std::numeric_limits<T>::min()))
                    {
                        // Magnitudes below the smallest normal value become plain zero without a
                        // diagnostic, and the sign is dropped: -1e-40 into a float stores 0.
                        value = 0;
                    }
                    else if (std::is_same<T, float>::value
                                 ? (magnitude >= static_cast<double>(std::numeric_limits<float>::max()))
                                 : std::isinf(parsed))
                    {
                        // For float, 1e39 reports too large and -1e39 too small; the largest float
                        // itself is also refused. For double, only an infinite parse result lands
                        // here.
                        return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(side);
                    }
                    else
                    {
                        value = static_cast<T>(parsed);
                    }
                    break;
                }
                }
                // With a null pointer the text is still fully checked, and the caller gets just
                // the result.
                if (nullptr != out_value)
                {
                    *out_value = value;
                }
                return SqlToSqlNoResult();
            }
        }

        const ConversionResult* SqlToSqlParseExact(const char* in_text, size_t in_length,
                                                   TDWExactNumericType& out_value)
        {
            // The raising parser tells too many digits (value marked invalid) from bad text.
            try
            {
                out_value.Set(in_text, in_length, true);
            }
            catch (const ErrorException&)
            {
                return out_value.IsValid() ? ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST()
                                           : ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID);
            }
            // Without an exception, a value marked invalid counts as bad text, the reverse of its
            // meaning in the handler above.
            return out_value.IsValid() ? nullptr : ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST();
        }

        // The shared template is local to this file, so other units reach it through these two
        // specializations; the pointer type selects T.
        template <>
        AutoPtr<ConversionResult> StringToApproxNum<float>(const char* in_text, size_t in_length, float* out_value)
        {
            return StringToApproxNumImpl(in_text, in_length, out_value);
        }

        template <>
        AutoPtr<ConversionResult> StringToApproxNum<double>(const char* in_text, size_t in_length, double* out_value)
        {
            return StringToApproxNumImpl(in_text, in_length, out_value);
        }

        namespace
        {
            AutoPtr<ConversionResult> TextToExactNumeric(SqlData& in_source, SqlData& io_target, bool in_wide)
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                // Set before the text is loaded, so the length is in place even when the
                // conversion then fails.
                io_target.SetConvertedLength(sizeof(TDWExactNumericType));
                SqlToSqlSourceText text;
                if (!text.Load(in_source, in_wide))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                TDWExactNumericType value;
                SingleRowConversionListener listener;
                const char* first = nullptr;
                const char* last = nullptr;
                // Any posted result ends the conversion here, even if the parser returned true,
                // and the target value is not written.
                if (!StringTypesConversion::DoConvertCharToSqlExactNumeric(text.Data(), text.Length(), value, listener,
                                                                           first, last) ||
                    listener.HasResult())
                {
                    return listener.TakeResult();
                }
                // The parsed value carries the scale of its text; this step brings it to the scale
                // and precision in the target's metadata and supplies the final result.
                return KDNExactNumToKDNExactNumCvt::ConvertNumeric(
                    &value, value.GetScale(), &SqlToSqlValue<TDWExactNumericType>(io_target), io_target.GetMetadata());
            }
        }

        // The character type only decides whether the source is loaded as narrow or wide text; the
        // rest is shared.
        template <>
        AutoPtr<ConversionResult> CharToExactNumCvt<char*>::Convert(SqlData& in_source, SqlData& io_target)
        {
            return TextToExactNumeric(in_source, io_target, false);
        }

        template <>
        AutoPtr<ConversionResult> CharToExactNumCvt<wchar_t*>::Convert(SqlData& in_source, SqlData& io_target)
        {
            return TextToExactNumeric(in_source, io_target, true);
        }

        AutoPtr<ConversionResult> StringToBit(const char* in_text, size_t in_length, unsigned char& out_bit)
        {
            // Trimming must run first because the word check reads the trimmed text. Blank text
            // and special words are reported as out of range here, whereas blank text for an
            // approximate target is an invalid character value.
            if (!TrimmedNotEmpty(in_text, in_length) ||
                (ConvHelpers::SPECIAL_NONE != ConvHelpers::GetSpecialWord(in_text, in_length)))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            TDWExactNumericType value;
            const ConversionResult* failure = SqlToSqlParseExact(in_text, in_length, value);
            if (nullptr != failure)
            {
                // The parser hands back a shared result, so the caller is given its own copy to
                // own.
                return failure->Clone();
            }
            // The sign is tested before any fraction is dropped, so -0.5 is too small rather than
            // a truncated 0.
            if (value < 0)
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
            }
            if (value >= 2)
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
            }
            // Only values from 0 up to but not including 2 get here. 1 stores 1 with no result;
            // 0.5 stores 0 and 1.99 stores 1, both with a fractional truncation result, so the bit
            // is written in that case too.
            const bool exact = (value == 0) || (value == 1);
            out_bit = (value >= 1) ? 1 : 0;
            return exact ? SqlToSqlNoResult()
                         : ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(CONV_FRACTIONAL_ROUNDED_DOWN);
        }
    }
}
