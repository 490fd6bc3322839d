/*
 * Writes a GUID as narrow text, wide text or 16 raw bytes, and copies a fixed-size value into a
 * binary target. The text paths ask for room for 36 characters and a terminator before they write,
 * but the length they report leaves the terminator out. A null target means that only the length
 * is wanted, and it is looked at after the capacity test where a path has one. Problems are posted
 * to the listener, since the methods return nothing.
 */
#include "Support/TypedDataWrapper/SqlToC/FixedCopyGuidFunctors.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            namespace
            {
                const int64_t GUID_TEXT_LENGTH = 36;
                const int64_t GUID_BYTES = 16;
            }

            void GuidTypesConversion::ConvertGuidToChar(const TDWGuid& in_source, void* io_target, int64_t in_capacity,
                                                        int64_t& io_targetLength, IConversionListener& io_listener)
            {
                io_targetLength = in_capacity;
                // The capacity counts bytes, and 37 is the smallest accepted: 36 characters and
                // the terminator. A refused call leaves io_targetLength at the capacity set above.
                if (in_capacity <= GUID_TEXT_LENGTH)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                if (nullptr != io_target)
                {
                    in_source.ToCharArray(static_cast<char*>(io_target), true);
                }
                io_targetLength = GUID_TEXT_LENGTH;
            }

            void GuidTypesConversion::ConvertGuidToWChar(const TDWGuid& in_source, int64_t& /*io_sourceLength*/,
                                                         void* io_target, int64_t& io_targetLength,
                                                         EncodingType& io_encoding, IConversionListener& io_listener)
            {
                const int64_t unit = CodeUnitBytes(io_encoding);
                // io_targetLength arrives as the buffer's size in bytes and leaves as the text's
                // length, so it has to be read before it is overwritten. With two-byte units the
                // text needs (36 + 1) * 2 = 74 bytes and 72 are reported.
                const int64_t capacity = Capacity(io_targetLength);
                if ((GUID_TEXT_LENGTH + 1) * unit > capacity)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                char text[GUID_TEXT_LENGTH + 1];
                in_source.ToCharArray(text, true);
                io_targetLength = GUID_TEXT_LENGTH * unit;
                if (nullptr == io_target)
                {
                    return;
                }
                if (!WidenText(text, GUID_TEXT_LENGTH, io_target, capacity, io_encoding, true))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                }
            }

            // Takes no capacity, so io_target must have room for 16 bytes whenever it is not null.
            void GuidTypesConversion::ConvertGuidToGuid(const TDWGuid& in_source, void* io_target,
                                                        int64_t& io_targetLength)
            {
                io_targetLength = GUID_BYTES;
                if (nullptr == io_target)
                {
                    return;
                }
                // The SQLGUID bytes: Data1, Data2, Data3, Data4, without the validity flag.
                unsigned char bytes[GUID_BYTES];
                // The numeric fields keep the host's byte order. Copying them one by one at
                // offsets 0, 4, 6 and 8 fills exactly 16 bytes, whatever layout in_source has.
                const uint32_t data1 = in_source.GetData1();
                const uint16_t data2 = in_source.GetData2();
                const uint16_t data3 = in_source.GetData3();
                std::memcpy(bytes, &data1, 4);
                std::memcpy(bytes + 4, &data2, 2);
                std::memcpy(bytes + 6, &data3, 2);
                std::memcpy(bytes + 8, in_source.GetData4(), 8);
                std::memcpy(io_target, bytes, sizeof(bytes));
            }

            void FixedTypesConversion::CopyToBinary(const void* in_source, int64_t in_size, int64_t in_flagOffset,
                                                    void* io_target, int64_t in_capacity, int64_t& io_targetLength,
                                                    IConversionListener& io_listener)
            {
                io_targetLength = in_capacity;
                if (Capacity(in_capacity) < in_size)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                io_targetLength = in_size;
                if (nullptr == io_target)
                {
                    return;
                }
                std::memcpy(io_target, in_source, static_cast<size_t>(in_size));
                // in_flagOffset is the index of the last byte to keep, and a negative one means
                // that no tail is cleared. With a size of 20 and an offset of 16, bytes 17 to 19
                // become zero; with an offset of 19 nothing is left to clear.
                if ((0 <= in_flagOffset) && (in_flagOffset + 1 < in_size))
                {
                    // Padding after the last meaningful byte is written as zeros, never as
                    // whatever the driver's memory held.
                    std::memset(static_cast<unsigned char*>(io_target) + in_flagOffset + 1, 0,
                                static_cast<size_t>(in_size - in_flagOffset - 1));
                }
            }
        }
    }
}
