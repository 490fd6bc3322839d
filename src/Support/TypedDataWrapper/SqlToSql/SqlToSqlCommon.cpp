/*
 * Moves character data between SqlData buffers and single-byte text. Writing sizes the target
 * first and then either copies the bytes or widens them; reading uses a narrow buffer directly and
 * a wide one through a converted copy. Both wide paths use the converter held by the global
 * platform object, which must be set up beforehand. Text that does not fit or convert is reported
 * through the return value.
 */
#include "SqlToSqlCommon.h"

#include "Support/EncodingInfo.h"
#include "Support/IWStringConverter.h"
#include "Support/KadroAssert.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"

#include <cstring>
#include <limits>

namespace Kadro
{
    namespace Support
    {
        IWStringConverter& SqlToSqlWideConverter()
        {
            KD_ASSERT(Platform::s_platform && Platform::s_platform->GetWStringConverter());
            return *Platform::s_platform->GetWStringConverter();
        }

        uint8_t SqlToSqlUnitBytes(const SqlData& in_data)
        {
            return EncodingInfo::GetNumBytesInCodeUnit(in_data.GetMetadata()->GetEncoding());
        }

        uint32_t SqlToSqlResize(SqlData& io_target, uint64_t in_bytes)
        {
            const uint64_t limit = std::numeric_limits<uint32_t>::max();
            // Without the cut the cast would wrap, and a request for 2^32 + 10 bytes would ask for
            // 10. After it, the room returned is smaller than the request, which SqlToSqlPutText
            // detects.
            io_target.SetLength(static_cast<uint32_t>((in_bytes > limit) ? limit : in_bytes));
            // A missing buffer counts as no room, whatever length the target reports.
            return (nullptr == io_target.GetBuffer()) ? 0 : io_target.GetLength();
        }

        bool SqlToSqlPutText(const char* in_text, size_t in_length, SqlData& io_target, bool in_wide)
        {
            const uint64_t unit = in_wide ? SqlToSqlUnitBytes(io_target) : 1;
            const uint64_t bytes = static_cast<uint64_t>(in_length) * unit;
            // Set before the room is tested, so the full size is known even when false is
            // returned. Five characters in two-byte units give 10.
            io_target.SetConvertedLength(static_cast<int64_t>(bytes));
            const uint32_t room = SqlToSqlResize(io_target, bytes);
            if (room < bytes)
            {
                return false;
            }
            if (!in_wide)
            {
                // Empty text passes the room test even with a null buffer, and memcpy must not be
                // given a null pointer even for zero bytes.
                if (0 != in_length)
                {
                    std::memcpy(io_target.GetBuffer(), in_text, in_length);
                }
                return true;
            }
            return SqlToSqlWideConverter().ConvertFromASCIIString(in_text, static_cast<int>(in_length),
                                                                  io_target.GetBuffer(), static_cast<int>(room),
                                                                  io_target.GetMetadata()->GetEncoding(), false);
        }

        AsciiCopy ToAsciiString(const void* in_buffer, unsigned int in_lengthInBytes, EncodingType in_encoding)
        {
            KD_ASSERT(in_buffer);
            AsciiCopy copy;
            // One character per code unit plus the NUL: 10 bytes of two-byte units need 6.
            const size_t size = (in_lengthInBytes / EncodingInfo::GetNumBytesInCodeUnit(in_encoding)) + 1;
            copy.m_text.reset(new char[size]);
            // The size is tested first so that the casts to int are reached only when it fits.
            if (size > static_cast<size_t>(std::numeric_limits<int>::max()) ||
                !SqlToSqlWideConverter().ConvertToASCIIString(in_buffer, static_cast<int>(in_lengthInBytes),
                                                              in_encoding, copy.m_text.get(), static_cast<int>(size)))
            {
                copy.m_text.reset();
                return copy;
            }
            copy.m_size = size;
            return copy;
        }

        bool SqlToSqlSourceText::Load(SqlData& in_source, bool in_wide)
        {
            if (!in_wide)
            {
                // Narrow text is borrowed, so Data() holds only while the source keeps this
                // buffer, and its end is given by Length(), not by a NUL.
                m_data = static_cast<const char*>(in_source.GetBuffer());
                m_length = (nullptr == m_data) ? 0 : in_source.GetLength();
                return true;
            }
            static const char s_empty = '\0'; // a wide value without a buffer reads as empty text
            const void* buffer = in_source.GetBuffer();
            if (nullptr == buffer)
            {
                m_data = &s_empty;
                m_length = 0;
                return true;
            }
            m_copy = ToAsciiString(buffer, in_source.GetLength(), in_source.GetMetadata()->GetEncoding());
            if (!m_copy.m_text)
            {
                // m_data and m_length are not updated on this path, so they may be read only after
                // true.
                return false;
            }
            // Points into m_copy, so the text lives as long as this object and until the next wide
            // load.
            m_data = m_copy.m_text.get();
            m_length = m_copy.m_size - 1;
            return true;
        }
    }
}
