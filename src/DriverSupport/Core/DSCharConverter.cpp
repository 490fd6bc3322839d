#include "DriverSupport/DSCharConverter.h"

#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroThrow.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/WideStringConverter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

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
                io_target.SetConvertedLength(static_cast<int64_t>(value.GetTextLength()) * in_codeUnitSize);
                return &value;
            }
        }

        DSCharConverter::DSCharConverter(int64_t in_bufferLength) : m_bufferLength(in_bufferLength) {}

        DSCharConverter::~DSCharConverter() {}

        AutoPtr<ConversionResult> DSCharConverter::Convert(SqlData& in_source, SqlCData& io_target)
        {
            DSCharBaseDataType* value = TextForOutput(in_source, io_target, 1);
            if (nullptr == value)
            {
                return AutoPtr<ConversionResult>();
            }
            uint32_t const length = value->GetTextLength();

            unsigned char* target = TargetBuffer(io_target);
            if ((m_bufferLength > 0) && (nullptr != target))
            {
                uint64_t const copied = std::min<uint64_t>(static_cast<uint64_t>(m_bufferLength - 1), length);
                if (copied > 0)
                {
                    std::memcpy(target, value->GetText(), static_cast<size_t>(copied));
                }
                target[copied] = '\0';
            }
            // Compared in 64 bits: a buffer length above 4 GiB must not read as a small one.
            if (m_bufferLength <= static_cast<int64_t>(length))
            {
                return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
            }
            return AutoPtr<ConversionResult>();
        }

        AutoPtr<ConversionResult> DSCharConverter::Convert(SqlCData& in_source, SqlData& io_target)
        {
            if (in_source.IsNull())
            {
                io_target.SetNull(true);
                return AutoPtr<ConversionResult>();
            }
            int64_t const length = std::max<int64_t>(in_source.GetLength(), 0);
            if (length > static_cast<int64_t>(UINT32_MAX))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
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
            uint32_t const length = value->GetTextLength();

            // Room in code units, the terminator's included.
            int64_t const room = m_bufferLength / m_codeUnitSize;
            AutoPtr<ConversionResult> result;
            int64_t converted = length;
            if (static_cast<int64_t>(length) >= room)
            {
                result = ConversionResult::STRING_TRUNCATION_CONV_RESULT();
                converted = std::max<int64_t>(room - 1, 0);
            }
            unsigned char* target = TargetBuffer(io_target);
            if ((room > 0) && (nullptr != target))
            {
                int const bufferLength = static_cast<int>(std::min<int64_t>(m_bufferLength, INT_MAX));
                int const characters =
                    static_cast<int>(std::min<int64_t>(converted, bufferLength / m_codeUnitSize - 1));
                m_converter->ConvertFromASCIIString(value->GetText(), characters, target, bufferLength, m_encoding,
                                                    true);
            }
            return result;
        }

        AutoPtr<ConversionResult> DSWCharConverter::Convert(SqlCData& in_source, SqlData& io_target)
        {
            if (in_source.IsNull())
            {
                io_target.SetNull(true);
                return AutoPtr<ConversionResult>();
            }
            int64_t const bytes = std::max<int64_t>(in_source.GetLength(), 0);
            int64_t const characters = bytes / m_codeUnitSize;
            // The narrowing works in int; the text length in 32 bits.
            if ((bytes > static_cast<int64_t>(INT_MAX)) || (characters + 1 > static_cast<int64_t>(INT_MAX)))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
            }
            io_target.SetNull(false);
            DSCharBaseDataType& value = CharValue(io_target);
            uint32_t const capacity = static_cast<uint32_t>(characters + 1);
            std::unique_ptr<char[]> text(new char[capacity]);
            if (!m_converter->ConvertToASCIIString(TargetBuffer(in_source),
                                                   static_cast<int>(characters * m_codeUnitSize), m_encoding,
                                                   text.get(), static_cast<int>(capacity)))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            value.AdoptText(text.release(), static_cast<uint32_t>(characters), capacity);
            value.SetValueHandedOut(false);
            value.SetTextNewer(true);
            return AutoPtr<ConversionResult>();
        }
    }
}
