/*
 * Moves values between character SQL data and application buffers, as narrow text
 * (DSCharConverter) and in wide encodings (DSWCharConverter). Going out, both refresh the value's
 * text if its binary form was handed out, report the full length, fit the text into the room and
 * write it with a terminator. Coming in, both handle null, bound the length, check the declared
 * precision and make the text the current form of the value. Two flags kept in DSCharBaseDataType,
 * for a handed-out value and for newer text, tell which form counts.
 */
#include "DriverSupport/DSCharConverter.h"

#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroThrow.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/NumberTextFit.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/WideStringConverter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            /// A value's text and the target's room: the application's buffer at its offset.
            unsigned char* TargetBuffer(SqlCData const& in_target)
            {
                unsigned char* data = in_target.GetDataPtr();
                return (nullptr == data) ? nullptr : data + in_target.GetOffset();
            }

            // Converters are handed a plain SqlData; the checked cast turns any other kind of
            // value into an exception instead of a bad write.
            DSCharBaseDataType& CharValue(SqlData& io_value)
            {
                DSCharBaseDataType* value = dynamic_cast<DSCharBaseDataType*>(&io_value);
                if (nullptr == value)
                {
                    KDTHROWOPR();
                }
                return *value;
            }
        }

        // A caller that was handed the binary value may have changed it, so the text is printed
        // anew from it before use. The flags are cleared only after InitializeCharBuffer returns:
        // if it throws, the value still counts as handed out and the next call tries again.
        DSCharBaseDataType& DSCurrentCharValue(SqlData& io_value)
        {
            DSCharBaseDataType& value = CharValue(io_value);
            if (value.IsValueHandedOut())
            {
                value.InitializeCharBuffer();
                value.SetValueHandedOut(false);
                value.SetTextNewer(false);
            }
            return value;
        }

        namespace
        {
            /// The common start of a conversion into an application buffer: a null value sets the
            /// target's null flag and gives null; otherwise the value's current text, with its full
            /// length in bytes written to the target.
            DSCharBaseDataType* TextForOutput(SqlData& in_source, SqlCData& io_target, uint8_t in_codeUnitSize)
            {
                io_target.SetNull(in_source.IsNull());
                if (in_source.IsNull())
                {
                    return nullptr;
                }
                DSCharBaseDataType& value = DSCurrentCharValue(in_source);
                // The terminator is not counted, and the product is formed in 64 bits so that a
                // long text times the unit size cannot wrap. Six characters in two-byte units
                // report 12, whatever the buffer holds.
                io_target.SetConvertedLength(static_cast<int64_t>(value.GetTextLength()) * in_codeUnitSize);
                return &value;
            }

            /// How the value's text goes into in_room characters: a number keeps its integer digits
            /// and exponent or is out of range; other text is cut where the room ends.
            NumberTextFit FitText(SqlData const& in_source, DSCharBaseDataType const& in_value, int64_t in_room)
            {
                size_t const length = in_value.GetTextLength();
                // A negative room counts as none, and the cap keeps a large 64-bit room from being
                // cut down where size_t is narrower.
                size_t const room = (in_room < 0) ? 0 : static_cast<size_t>(std::min<uint64_t>(in_room, SIZE_MAX));
                SqlTypeMetadata const* metadata = in_source.GetMetadata();
                // Dropping the last digits of a number could turn 12345 into 123, so numeric types
                // go through FitNumberText. Without metadata the value is treated as plain text.
                if ((nullptr != metadata) && (metadata->IsIntegerType() || metadata->IsApproximateNumericType() ||
                                              metadata->IsExactNumericType()))
                {
                    return FitNumberText(in_value.GetText(), length, room);
                }
                NumberTextFit fit;
                // With 12 characters and room for 9, m_head is 9 and the kind is FRACTION_CUT,
                // which FitResult reports as truncation. m_tail points at the end of the text, as
                // there is no exponent to keep.
                fit.m_head = std::min(length, room);
                fit.m_tail = length;
                fit.m_kind = (length <= room) ? NumberTextFit::WHOLE : NumberTextFit::FRACTION_CUT;
                return fit;
            }

            /// Text for an exact numeric parameter keeps within its declared precision: more
            /// integer digits than precision minus scale is out of range before anything is sent.
            /// Text that is no number is left for the server to refuse.
            AutoPtr<ConversionResult> CheckDeclaredPrecision(SqlData const& in_target, char const* in_text,
                                                             size_t in_length)
            {
                SqlTypeMetadata const* metadata = in_target.GetMetadata();
                // Without a positive declared precision there is no limit to check.
                if ((nullptr == metadata) || !metadata->IsExactNumericType() || (metadata->GetPrecision() <= 0))
                {
                    return AutoPtr<ConversionResult>();
                }
                TDWExactNumericType const value(in_text, in_length, false);
                if (!value.IsValid())
                {
                    return AutoPtr<ConversionResult>();
                }
                // For a column of precision 5 and scale 2, allowed is 3. A value of precision 5
                // and scale 1, such as 1234.5, has 4 integer digits and is refused; -1234.5 gives
                // CONV_OVERFLOW_TOO_SMALL.
                int64_t const integerDigits =
                    static_cast<int64_t>(value.GetPrecision()) - std::max<int64_t>(value.GetScale(), 0);
                int64_t const allowed =
                    static_cast<int64_t>(metadata->GetPrecision()) - std::max<int64_t>(metadata->GetScale(), 0);
                // Zero is let through first: with precision 2 and scale 2 allowed is 0, and the
                // single digit of a plain 0 would otherwise be refused.
                if (!value.IsZero() && (integerDigits > allowed))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(
                        value.IsPositive() ? CONV_OVERFLOW_TOO_LARGE : CONV_OVERFLOW_TOO_SMALL);
                }
                return AutoPtr<ConversionResult>();
            }

            /// The result of a fit that was written: nothing, a cut, or out of range.
            AutoPtr<ConversionResult> FitResult(NumberTextFit const& in_fit)
            {
                switch (in_fit.m_kind)
                {
                case NumberTextFit::WHOLE:
                    return AutoPtr<ConversionResult>();
                case NumberTextFit::FRACTION_CUT:
                    return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
                default:
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
            }
        }

        DSCharConverter::DSCharConverter(int64_t in_bufferLength) : m_bufferLength(in_bufferLength) {}

        DSCharConverter::~DSCharConverter() {}

        // By the time the buffer is looked at, TextForOutput has set the null flag and the full
        // length, so a caller given a truncation result can size a larger buffer from it.
        AutoPtr<ConversionResult> DSCharConverter::Convert(SqlData& in_source, SqlCData& io_target)
        {
            DSCharBaseDataType* value = TextForOutput(in_source, io_target, 1);
            if (nullptr == value)
            {
                return AutoPtr<ConversionResult>();
            }
            unsigned char* target = TargetBuffer(io_target);
            if ((m_bufferLength <= 0) || (nullptr == target))
            {
                // No room for even the terminator: nothing is written, the length is reported.
                return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
            }
            // Compared in 64 bits: a buffer length above 4 GiB must not read as a small one.
            NumberTextFit const fit = FitText(in_source, *value, m_bufferLength - 1);
            // Returned before any copying, so the application's buffer keeps its old contents.
            if (NumberTextFit::OUT_OF_RANGE == fit.m_kind)
            {
                return FitResult(fit);
            }
            // Head and tail come from two places in the text. A fit with m_head 3, m_tail 6 and
            // m_tailLength 3 turns "1.2345E10" into "1.2E10". The room was one less than the
            // buffer, which leaves the terminator its place.
            std::memcpy(target, value->GetText(), fit.m_head);
            std::memcpy(target + fit.m_head, value->GetText() + fit.m_tail, fit.m_tailLength);
            target[fit.Written()] = '\0';
            return FitResult(fit);
        }

        AutoPtr<ConversionResult> DSCharConverter::Convert(SqlCData& in_source, SqlData& io_target)
        {
            if (in_source.IsNull())
            {
                io_target.SetNull(true);
                return AutoPtr<ConversionResult>();
            }
            // A negative length is taken as an empty text.
            int64_t const length = std::max<int64_t>(in_source.GetLength(), 0);
            // The value keeps its text length in 32 bits, so a longer text would be cut by the
            // cast below.
            if (length > static_cast<int64_t>(UINT32_MAX))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
            }
            // Checked before the target is touched: a refused text leaves its null flag and former
            // text as they were.
            AutoPtr<ConversionResult> refused = CheckDeclaredPrecision(
                io_target, reinterpret_cast<char const*>(TargetBuffer(in_source)), static_cast<size_t>(length));
            if (!refused.IsNull())
            {
                return refused;
            }
            io_target.SetNull(false);
            DSCharBaseDataType& value = CharValue(io_target);
            value.AttachText(reinterpret_cast<char*>(TargetBuffer(in_source)), static_cast<uint32_t>(length));
            // The new text is the value now: a binary value handed out earlier must not be
            // printed over it.
            value.SetValueHandedOut(false);
            value.SetTextNewer(true);
            return AutoPtr<ConversionResult>();
        }

        DSWCharConverter::DSWCharConverter(int64_t in_bufferLength, EncodingType in_encoding) :
            m_converter((nullptr == Platform::s_platform) ? nullptr : Platform::s_platform->GetWStringConverter()),
            m_bufferLength(in_bufferLength), m_encoding(in_encoding),
            m_codeUnitSize(EncodingInfo::GetNumBytesInCodeUnit(in_encoding))
        {
            // Both checks guard later calls: m_converter is used without a null test, and
            // m_codeUnitSize is a divisor in both Convert methods.
            if ((nullptr == m_converter) || (0 == m_codeUnitSize))
            {
                KDTHROWOPR();
            }
        }

        DSWCharConverter::~DSWCharConverter() {}

        AutoPtr<ConversionResult> DSWCharConverter::Convert(SqlData& in_source, SqlCData& io_target)
        {
            DSCharBaseDataType* value = TextForOutput(in_source, io_target, m_codeUnitSize);
            if (nullptr == value)
            {
                return AutoPtr<ConversionResult>();
            }
            // Room in code units, the terminator's included.
            int64_t const room = m_bufferLength / m_codeUnitSize;
            unsigned char* target = TargetBuffer(io_target);
            if ((room <= 0) || (nullptr == target))
            {
                return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
            }
            // The string converter takes its sizes as int, so a larger buffer is used only up to
            // INT_MAX bytes. Ten bytes in two-byte units give FitText a room of 4 characters, the
            // fifth unit being the terminator's.
            int const bufferLength = static_cast<int>(std::min<int64_t>(m_bufferLength, INT_MAX));
            NumberTextFit const fit =
                FitText(in_source, *value, std::min<int64_t>(room, bufferLength / m_codeUnitSize) - 1);
            if (NumberTextFit::OUT_OF_RANGE == fit.m_kind)
            {
                return FitResult(fit);
            }
            // Nothing to join, so the text is widened straight from the value without a temporary
            // string.
            if (0 == fit.m_tailLength)
            {
                m_converter->ConvertFromASCIIString(value->GetText(), static_cast<int>(fit.m_head), target,
                                                    bufferLength, m_encoding, true);
                return FitResult(fit);
            }
            // A shortened mantissa and its exponent, widened together.
            std::string const text = std::string(value->GetText(), fit.m_head) +
                                     std::string(value->GetText() + fit.m_tail, fit.m_tailLength);
            m_converter->ConvertFromASCIIString(text.data(), static_cast<int>(text.size()), target, bufferLength,
                                                m_encoding, true);
            return FitResult(fit);
        }

        AutoPtr<ConversionResult> DSWCharConverter::Convert(SqlCData& in_source, SqlData& io_target)
        {
            if (in_source.IsNull())
            {
                io_target.SetNull(true);
                return AutoPtr<ConversionResult>();
            }
            int64_t const bytes = std::max<int64_t>(in_source.GetLength(), 0);
            // Seven bytes in two-byte units count as 3 characters; the odd byte is left out of the
            // narrowing too, which is given characters * m_codeUnitSize, here 6.
            int64_t const characters = bytes / m_codeUnitSize;
            // The narrowing works in int; the text length in 32 bits.
            if ((bytes > static_cast<int64_t>(INT_MAX)) || (characters + 1 > static_cast<int64_t>(INT_MAX)))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
            }
            io_target.SetNull(false);
            DSCharBaseDataType& value = CharValue(io_target);
            uint32_t const capacity = static_cast<uint32_t>(characters + 1);
            // The unique_ptr frees the array on each early return below; AdoptText takes it
            // through release() only once both checks have passed. The extra character in capacity
            // is for the terminator.
            std::unique_ptr<char[]> text(new char[capacity]);
            if (!m_converter->ConvertToASCIIString(TargetBuffer(in_source),
                                                   static_cast<int>(characters * m_codeUnitSize), m_encoding,
                                                   text.get(), static_cast<int>(capacity)))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            AutoPtr<ConversionResult> refused =
                CheckDeclaredPrecision(io_target, text.get(), static_cast<size_t>(characters));
            if (!refused.IsNull())
            {
                return refused;
            }
            value.AdoptText(text.release(), static_cast<uint32_t>(characters), capacity);
            value.SetValueHandedOut(false);
            value.SetTextNewer(true);
            return AutoPtr<ConversionResult>();
        }
    }
}
