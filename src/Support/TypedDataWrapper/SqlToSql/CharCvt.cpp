/*
 * Copies or transcodes character values and parses text into GUIDs. A builder compares the two
 * encodings once: equal ones get a plain byte copy, different ones a transcoder that keeps its
 * stream converter from value to value. Wide application text is narrowed first, then takes the
 * same parser as narrow text, with a flag that picks the kind of failure. A NULL source is settled
 * before its buffer is read.
 */
#include "CharCvt.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/WideStreamConverterFactory.h"
#include "Support/kadro_wstring.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            const char GUID_ESCAPE_OPEN[] = "{guid '";
            const size_t GUID_ESCAPE_OPEN_LENGTH = sizeof(GUID_ESCAPE_OPEN) - 1;
            // Length of the escape around a 36-character GUID: 7 for the opening, 36 for the text,
            // 2 for the closing quote and brace.
            const size_t GUID_ESCAPE_SHORTEST = 45;

            AutoPtr<ConversionResult> GuidFailure(bool in_isApplicationValue)
            {
                return in_isApplicationValue
                           ? ConversionResult::INVALID_CHAR_VAL_FOR_CAST()
                           : ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }

            // Sets the NULL flag and converted length itself, then hands narrow text to
            // StringToGuid. The converted length is in place even when parsing fails.
            AutoPtr<ConversionResult> ApplicationTextToGuid(SqlCData& in_source, SqlData& io_target, bool in_wide)
            {
                if (in_source.IsNull())
                {
                    io_target.SetNull(true);
                    return SqlToSqlNoResult();
                }
                io_target.SetNull(false);
                io_target.SetConvertedLength(sizeof(TDWGuid));
                const unsigned char* text = in_source.GetDataPtr() + in_source.GetOffset();
                // A negative length counts as empty text, which StringToGuid reports as a failure.
                const int64_t length = (in_source.GetLength() < 0) ? 0 : in_source.GetLength();
                TDWGuid& guid = SqlToSqlValue<TDWGuid>(io_target);
                if (!in_wide)
                {
                    return StringToGuid(reinterpret_cast<const char*>(text), static_cast<size_t>(length), true, guid);
                }
                // The length is cast to unsigned int below; a larger one would lose its high bits
                // and only part of the text would be read.
                if (length > static_cast<int64_t>(UINT32_MAX))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                AsciiCopy copy =
                    ToAsciiString(text, static_cast<unsigned int>(length), kadro_wstring::s_driverManagerEncoding);
                if (!copy.m_text)
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                // The last unit counted by m_size is left out of the parsed text.
                return StringToGuid(copy.m_text.get(), copy.m_size - 1, true, guid);
            }
        }

        AutoPtr<ISqlToSqlConverter> SqlToSqlIdentCharCvtBuilder(const SqlTypeMetadata& in_source,
                                                                const SqlTypeMetadata& in_target)
        {
            if (in_source.GetEncoding() == in_target.GetEncoding())
            {
                return AutoPtr<ISqlToSqlConverter>(new IdentVarLenCvt());
            }
            // Both transcoders inherit one Convert, which reads the encodings from the metadata of
            // each value, so this choice changes the type but not the steps.
            if (in_source.IsWideType())
            {
                return AutoPtr<ISqlToSqlConverter>(new WCharToWCharCvt<wchar_t*>());
            }
            return AutoPtr<ISqlToSqlConverter>(new CharToCharCvt<unsigned char*>());
        }

        AutoPtr<ConversionResult> IdentVarLenCvt::Convert(SqlData& in_source, SqlData& io_target)
        {
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            // A missing buffer is treated as an empty value, whatever length the source states.
            const uint32_t length = (nullptr == in_source.GetBuffer()) ? 0 : in_source.GetLength();
            // The full length is recorded before any cut. With 10 source bytes and room for 6, the
            // target gets 6 bytes, a converted length of 10 and a truncation result.
            io_target.SetConvertedLength(length);
            const uint32_t room = SqlToSqlResize(io_target, length);
            const uint32_t count = (room < length) ? room : length;
            // Either buffer may be null when there is nothing to copy, and memmove needs valid
            // pointers even for a count of 0.
            if (0 != count)
            {
                std::memmove(io_target.GetBuffer(), in_source.GetBuffer(), count);
            }
            if (count < length)
            {
                return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
            }
            return SqlToSqlNoResult();
        }

        AutoPtr<ConversionResult> SqlToSqlTranscodingCvt::Convert(SqlData& in_source, SqlData& io_target)
        {
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            const EncodingType source = in_source.GetMetadata()->GetEncoding();
            const EncodingType target = io_target.GetMetadata()->GetEncoding();
            const uint32_t length = (nullptr == in_source.GetBuffer()) ? 0 : in_source.GetLength();
            // Worst-case size: each source unit is taken as a whole code point of the longest
            // target form. For 10 bytes of two-byte units and a target of up to 4 one-byte units,
            // that is 5 * 4 * 1 = 20 bytes. The 64-bit type keeps the product from wrapping.
            const uint64_t units = length / EncodingInfo::GetNumBytesInCodeUnit(source);
            const uint64_t bound =
                units * EncodingInfo::GetMaxCodeUnitsInCodePoint(target) * EncodingInfo::GetNumBytesInCodeUnit(target);
            const uint32_t room = SqlToSqlResize(io_target, bound);

            // A kept converter is reset before reuse so that nothing of the previous value carries
            // over; a new pair of encodings replaces it.
            if (m_converter && m_converter->CanConvert(source, target))
            {
                m_converter->ReInitialize();
            }
            else
            {
                KD_ASSERT(Platform::s_platform && Platform::s_platform->GetWStreamConverterFactory());
                m_converter.reset(
                    Platform::s_platform->GetWStreamConverterFactory()->MakeNewWStreamConverter(source, target, false));
            }
            m_converter->SetSource(static_cast<const unsigned char*>(in_source.GetBuffer()), length);

            AutoPtr<ConversionResult> result;
            int32_t written = 0;
            if (nullptr != io_target.GetBuffer())
            {
                m_converter->SetTarget(static_cast<unsigned char*>(io_target.GetBuffer()), room);
                written = m_converter->Convert(true);
                // A negative count must become 0 here, as the unsigned cast below would turn -1
                // into 4294967295.
                if (written < 0)
                {
                    written = 0;
                }
                if (m_converter->HasTargetDataLeft())
                {
                    result = ConversionResult::STRING_TRUNCATION_CONV_RESULT();
                }
            }
            // Both lengths come from the count Convert returned, not from the bound. Without a
            // target buffer they are 0 and the result stays empty.
            io_target.SetLength(static_cast<uint32_t>(written));
            io_target.SetConvertedLength(written);
            return result;
        }

        AutoPtr<ConversionResult> StringToGuid(const char* in_text, size_t in_length, bool in_isApplicationValue,
                                               TDWGuid& out_guid)
        {
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            while ((0 != length) && (' ' == *text))
            {
                ++text;
                --length;
            }
            while ((0 != length) && (' ' == text[length - 1]))
            {
                --length;
            }
            // Text that is null, empty or all blanks ends here, so text[0] below is a valid read.
            if (0 == length)
            {
                return GuidFailure(in_isApplicationValue);
            }
            // The length test lets a GUID in plain braces (38 characters) pass on to Set, and
            // keeps the reads at length - 2 and length - 1 in range. The opening is matched with
            // case, so "{GUID '" fails.
            if (('{' == text[0]) && (length >= GUID_ESCAPE_SHORTEST))
            {
                if ((0 != std::strncmp(text, GUID_ESCAPE_OPEN, GUID_ESCAPE_OPEN_LENGTH)) ||
                    ('\'' != text[length - 2]) || ('}' != text[length - 1]))
                {
                    return GuidFailure(in_isApplicationValue);
                }
                text += GUID_ESCAPE_OPEN_LENGTH;
                // Leaves what stands between the quotes: 45 - (7 + 2) = 36 characters for the
                // shortest escape. Set then judges that text like any other.
                length -= GUID_ESCAPE_OPEN_LENGTH + 2;
            }
            out_guid.Set(text, length, false);
            return out_guid.IsSet() ? SqlToSqlNoResult() : GuidFailure(in_isApplicationValue);
        }

        template <>
        AutoPtr<ConversionResult> CharToGuidCvt<char*>::Convert(SqlCData& in_source, SqlData& io_target)
        {
            return ApplicationTextToGuid(in_source, io_target, false);
        }

        template <>
        AutoPtr<ConversionResult> CharToGuidCvt<wchar_t*>::Convert(SqlCData& in_source, SqlData& io_target)
        {
            return ApplicationTextToGuid(in_source, io_target, true);
        }
    }
}
