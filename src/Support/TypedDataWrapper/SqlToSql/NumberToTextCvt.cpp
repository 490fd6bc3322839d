/*
 * Turns floating-point and exact numeric values into narrow or wide text. Floating-point values
 * are first formatted into a local buffer by FormatApprox, which also marks how much of the text
 * may not be cut; WriteText then fits that text to the target and settles between success,
 * truncation and out of range. Exact numerics skip both steps: they are formatted straight into
 * the resized target, and a listener collects the outcome.
 */
#include "NumberToTextCvt.h"

#include "Support/IWStringConverter.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/NumericTypesConversion.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// The text of a finite value and how many of its leading characters must survive.
            struct ApproxText
            {
                char m_text[40];
                size_t m_length;
                // For 123.45 this is 3, the digits before the point; for 1.5e+020 it is all 8
                // characters.
                size_t m_protected;
            };

            void FormatApprox(double in_value, unsigned short in_precision, ApproxText& out_text)
            {
                char* text = out_text.m_text;
                size_t length = static_cast<size_t>(modp_dtoa3(text, in_precision, in_value));
                // Exponents get three digits: 1e+20 reads 1e+020.
                if ((length >= 5) && ('e' == text[length - 4]))
                {
                    // Moves the two exponent digits and the NUL one place to the right, which
                    // opens the gap for the extra zero. An exponent that already has three digits
                    // has its e five places from the end and doesn't enter this branch.
                    std::memmove(text + length - 1, text + length - 2, 3);
                    text[length - 2] = '0';
                    ++length;
                    text[length] = '\0';
                }
                bool pointDropped = false;
                if ('.' == text[length - 1])
                {
                    text[--length] = '\0';
                    pointDropped = true;
                }
                else if ((length > 5) && ('e' == text[length - 5]) && ('.' == text[length - 6]))
                {
                    // A point directly before the exponent is closed up: 1.e+020 becomes 1e+020.
                    // The six bytes moved are the five of the exponent and the NUL.
                    std::memmove(text + length - 6, text + length - 5, 6);
                    --length;
                    pointDropped = true;
                }
                out_text.m_length = length;
                const bool exponentForm = (length >= 5) && ('e' == text[length - 5]);
                if (pointDropped || exponentForm)
                {
                    // An exponent cannot be cut without changing the value's magnitude.
                    out_text.m_protected = length;
                    return;
                }
                const char* point = static_cast<const char*>(std::memchr(text, '.', length));
                // In plain notation only the point and what follows it may go. Text without a
                // point is all integer digits and is protected whole.
                out_text.m_protected = (nullptr == point) ? length : static_cast<size_t>(point - text);
            }

            AutoPtr<ConversionResult> WriteText(const char* in_text, size_t in_length, size_t in_protected,
                                                bool in_negative, SqlData& io_target, bool in_wide, bool in_terminate)
            {
                const uint64_t unit = in_wide ? SqlToSqlUnitBytes(io_target) : 1;
                const uint64_t terminator = in_terminate ? 1 : 0;
                // Lengths are in bytes and leave the terminator out. This first value describes
                // the full text and is lowered further down if the text gets cut.
                io_target.SetConvertedLength(static_cast<int64_t>(in_length * unit));
                const uint64_t room = SqlToSqlResize(io_target, (in_length + terminator) * unit) / unit;
                // The comparison keeps the unsigned subtraction from wrapping when there isn't
                // even room for the terminator.
                const uint64_t fits = (room < terminator) ? 0 : room - terminator;
                // Checked before anything is copied, so a number that would lose integer digits or
                // its exponent leaves no partial text behind.
                if (in_protected > fits)
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                AutoPtr<ConversionResult> result;
                size_t count = in_length;
                // With 123.45 and room for 5 characters without a terminator, 3 protected
                // characters fit, 123.4 is written, and the truncation is reported as rounding
                // down.
                if (count > fits)
                {
                    count = static_cast<size_t>(fits);
                    result = ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(
                        in_negative ? CONV_FRACTIONAL_ROUNDED_UP : CONV_FRACTIONAL_ROUNDED_DOWN);
                    io_target.SetConvertedLength(static_cast<int64_t>(count * unit));
                }
                if (in_wide)
                {
                    if (!SqlToSqlWideConverter().ConvertFromASCIIString(
                            in_text, static_cast<int>(count), io_target.GetBuffer(),
                            static_cast<int>(io_target.GetLength()), io_target.GetMetadata()->GetEncoding(),
                            in_terminate))
                    {
                        return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                    }
                }
                else
                {
                    char* out = static_cast<char*>(io_target.GetBuffer());
                    std::memcpy(out, in_text, count);
                    if (in_terminate)
                    {
                        out[count] = '\0';
                    }
                }
                // Only cut text needs its length set again, to the characters kept plus the
                // terminator; otherwise the length left by SqlToSqlResize stands.
                if (count < in_length)
                {
                    io_target.SetLength(static_cast<uint32_t>((count + terminator) * unit));
                }
                return result;
            }
        }

        AutoPtr<ConversionResult> SqlToSqlApproxToText(double in_value, unsigned short in_precision, SqlData& io_target,
                                                       bool in_wide, bool in_terminate)
        {
            if (std::isnan(in_value) || std::isinf(in_value))
            {
                const std::string& word = std::isnan(in_value) ? NAN_STR : ((in_value > 0) ? POS_INF_STR : NEG_INF_STR);
                // The whole word is protected, so a short target gets out of range instead of part
                // of a word. As no cut can happen, the sign passed here has no effect.
                return WriteText(word.data(), word.size(), word.size(), false, io_target, in_wide, in_terminate);
            }
            ApproxText text;
            FormatApprox(in_value, in_precision, text);
            return WriteText(text.m_text, text.m_length, text.m_protected, in_value < 0, io_target, in_wide,
                             in_terminate);
        }

        AutoPtr<ConversionResult> KDNExactNumToCharCvt::Convert(SqlData& in_source, SqlData& io_target)
        {
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            const TDWExactNumericType& value = SqlToSqlValue<TDWExactNumericType>(in_source);
            // Sign, the digits with zeros up to the point, the point, and a leading zero.
            int64_t length = static_cast<int64_t>(value.GetPrecision()) + 3;
            // For precision 5 and scale 5, -0.12345 takes exactly 5 + 3 = 8 characters. The target
            // may grant less than requested, so the returned size is what the formatter gets.
            length = SqlToSqlResize(io_target, static_cast<uint64_t>(length));
            SingleRowConversionListener listener;
            if (!NumericTypesConversion::ConvertExactNumericToChar(&value, 0, static_cast<char*>(io_target.GetBuffer()),
                                                                   length, listener, false))
            {
                // A failed conversion leaves the target with length zero; the reason reaches the
                // caller through the listener.
                length = 0;
            }
            io_target.SetLength(static_cast<uint32_t>(length));
            io_target.SetConvertedLength(length);
            return listener.TakeResult();
        }

        AutoPtr<ConversionResult> KDNExactNumToWCharCvt::Convert(SqlData& in_source, SqlData& io_target)
        {
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            const TDWExactNumericType& value = SqlToSqlValue<TDWExactNumericType>(in_source);
            const EncodingType encoding = io_target.GetMetadata()->GetEncoding();
            // The same room as for narrow text, multiplied by the bytes per unit of the target's
            // encoding.
            int64_t length = (static_cast<int64_t>(value.GetPrecision()) + 3) * SqlToSqlUnitBytes(io_target);
            length = SqlToSqlResize(io_target, static_cast<uint64_t>(length));
            SingleRowConversionListener listener;
            NumericTypesConversion::ConvertExactNumericToWChar(&value, 0, static_cast<char*>(io_target.GetBuffer()),
                                                               length, encoding, listener, false);
            // Success is judged by what the listener holds: a warning keeps the text and its
            // length, while any other result empties the target.
            if (listener.HasResult() && !SingleRowConversionListener::IsWarning(*listener.Peek()))
            {
                length = 0;
            }
            io_target.SetLength(static_cast<uint32_t>(length));
            io_target.SetConvertedLength(length);
            return listener.TakeResult();
        }
    }
}
