/*
 * Turns a binary GUID into its 36-character text and hands that text on as a TDWGuid, as narrow
 * characters or as wide characters in a chosen encoding. FormatGuid does the formatting for the
 * other three methods. The two SQL conversions take the GUID whole or not at all: a length that is
 * too small posts an out-of-range result and leaves both buffer and length as they were.
 */
#include "Support/TypedDataWrapper/Conversion/GuidTypesConversion.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/WideStringConverter.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        // Lays out 8-4-4-4-12 upper-case hex digits. out_text must have room for GUID_TEXT_LENGTH
        // characters.
        void GuidTypesConversion::FormatGuid(const void* in_source, char* out_text)
        {
            const unsigned char* bytes = static_cast<const unsigned char*>(in_source);
            uint32_t data1;
            uint16_t data2;
            uint16_t data3;
            // Copied with memcpy because in_source need not be aligned. These three fields print
            // as host integers, so on a little-endian machine the bytes 78 56 34 12 give 12345678;
            // the last eight bytes print in memory order.
            std::memcpy(&data1, bytes, 4);
            std::memcpy(&data2, bytes + 4, 2);
            std::memcpy(&data3, bytes + 6, 2);
            const unsigned char* data4 = bytes + 8;
            char buffer[40];
            std::snprintf(buffer, sizeof(buffer), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1,
                          static_cast<unsigned>(data2), static_cast<unsigned>(data3), data4[0], data4[1], data4[2],
                          data4[3], data4[4], data4[5], data4[6], data4[7]);
            std::memcpy(out_text, buffer, GUID_TEXT_LENGTH);
        }

        TDWGuid GuidTypesConversion::ToTDWGuid(const void* in_source)
        {
            char text[GUID_TEXT_LENGTH];
            FormatGuid(in_source, text);
            return TDWGuid(text, sizeof(text), false);
        }

        void GuidTypesConversion::ConvertGuidToSqlChar(const void* in_source, char* io_target, int64_t& io_targetLength,
                                                       IConversionListener& in_listener)
        {
            if (io_targetLength < GUID_TEXT_LENGTH)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            // A null target only asks for the length, though the capacity test above still
            // applies.
            if (nullptr != io_target)
            {
                FormatGuid(in_source, io_target);
            }
            io_targetLength = GUID_TEXT_LENGTH;
        }

        void GuidTypesConversion::ConvertGuidToSqlWChar(const void* in_source, const int64_t&, void* io_target,
                                                        int64_t& io_targetLength, const EncodingType& in_encoding,
                                                        IConversionListener& in_listener)
        {
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            const int64_t capacity = ConvHelpers::AbsLength(io_targetLength);
            // Lengths are in bytes here: with two-byte code units the 36 characters need 72.
            if (capacity < GUID_TEXT_LENGTH * unit)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            // Set before the conversion, so it holds the full byte length even if the converter
            // then fails.
            io_targetLength = GUID_TEXT_LENGTH * unit;
            if (nullptr == io_target)
            {
                return;
            }
            char text[GUID_TEXT_LENGTH];
            FormatGuid(in_source, text);
            KD_ASSERT(Platform::s_platform);
            // The converter takes an int, so a larger capacity is clamped rather than narrowed to
            // a wrong number.
            const int bufferLength = (capacity > INT_MAX) ? INT_MAX : static_cast<int>(capacity);
            if (!Platform::s_platform->GetWStringConverter()->ConvertFromASCIIString(text, GUID_TEXT_LENGTH, io_target,
                                                                                     bufferLength, in_encoding, false))
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
            }
        }
    }
}
