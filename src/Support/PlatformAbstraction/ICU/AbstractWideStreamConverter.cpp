/*
 * Drives a conversion between two fixed encodings, chunk by chunk, over buffers the caller owns.
 * The caller sets a source and a target and calls Convert, which leaves the actual work to
 * DoConvert or DoConvertWithNul. Those steps and the setters share the flags for a used-up source,
 * a full target and pending output. After a full target the caller supplies a new one with
 * SetTarget; after -1 it supplies more input with SetSource.
 */
#include "Support/AbstractWideStreamConverter.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // A buffer's length in bytes; -3 stands for "up to its null terminator".
            int64_t StreamBufferLength(unsigned char const* in_buffer, int64_t in_length, EncodingType in_encoding)
            {
                int64_t length = in_length;
                // With -3 the buffer is scanned, so it must hold a terminator: UTF-16 text "ab"
                // gives 4 bytes, terminator excluded.
                if (-3 == length)
                {
                    length = EncodingInfo::GetNullTerminatedStringLength(in_buffer, in_encoding);
                }
                KD_ASSERT(0 <= length);
                return length;
            }
        }

        // A new converter counts its source as finished, so Convert has nothing to do until
        // SetSource is called. The largest code point is held in bytes: 2 bytes times 2 units
        // gives 4 for UTF-16LE.
        AbstractWideStreamConverter::AbstractWideStreamConverter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                                                                 bool in_isNulTerminated) :
            m_sourceEnc(in_sourceEnc),
            m_targetEnc(in_targetEnc), m_isNulTerminated(in_isNulTerminated), m_finishedSource(true),
            m_isTargetFull(false), m_hasPendingOutput(false), m_sourceStart(nullptr), m_sourcePtr(nullptr),
            m_sourceLength(0), m_targetStart(nullptr), m_targetPtr(nullptr), m_targetLength(0), m_bytesWritten(0),
            m_targetCodeUnitSize(EncodingInfo::GetNumBytesInCodeUnit(in_targetEnc)),
            m_maxBytesInTargetCodePoint(static_cast<uint8_t>(EncodingInfo::GetNumBytesInCodeUnit(in_targetEnc) *
                                                             EncodingInfo::GetMaxCodeUnitsInCodePoint(in_targetEnc))),
            m_isLastSource(false)
        {
        }

        AbstractWideStreamConverter::~AbstractWideStreamConverter() {}

        void AbstractWideStreamConverter::SetSource(unsigned char const* in_sourceBuffer, int64_t in_sourceLength)
        {
            // A null source is accepted only with length 0, which also keeps -3 from scanning a
            // null pointer.
            KD_ASSERT(in_sourceBuffer || !in_sourceLength);
            int64_t const length = StreamBufferLength(in_sourceBuffer, in_sourceLength, m_sourceEnc);
            // Only the pointer is kept, so the buffer must outlive the Convert calls that read it.
            m_sourceStart = in_sourceBuffer;
            m_sourcePtr = in_sourceBuffer;
            m_sourceLength = length;
            m_finishedSource = false;
        }

        void AbstractWideStreamConverter::SetTarget(unsigned char* in_targetBuffer, int64_t in_targetLength)
        {
            KD_ASSERT(in_targetBuffer);
            int64_t const length = StreamBufferLength(in_targetBuffer, in_targetLength, m_targetEnc);
            m_targetStart = in_targetBuffer;
            m_targetPtr = in_targetBuffer;
            m_targetLength = length;
            // The count restarts with each target, so Convert reports the bytes in the current
            // buffer and not a running total.
            m_bytesWritten = 0;
            m_isTargetFull = false;
        }

        bool AbstractWideStreamConverter::CanConvert(EncodingType in_source, EncodingType in_target)
        {
            return (in_source == m_sourceEnc) && (in_target == m_targetEnc);
        }

        int32_t AbstractWideStreamConverter::Convert(bool in_isLastSource)
        {
            // Until SetTarget supplies a new buffer, repeated calls return the same count and
            // convert nothing.
            if (m_isTargetFull)
            {
                return static_cast<int32_t>(m_bytesWritten);
            }
            // Pending output needs another pass even when the source has been read to its end.
            if (!m_finishedSource || m_hasPendingOutput)
            {
                m_isLastSource = in_isLastSource;
                if (m_isNulTerminated)
                {
                    DoConvertWithNul();
                }
                else
                {
                    DoConvert();
                }
            }
            if (m_isTargetFull || in_isLastSource)
            {
                return static_cast<int32_t>(m_bytesWritten);
            }
            // The target still has room and more input is to come, so the source must be used up;
            // -1 asks the caller for the next chunk.
            KD_ASSERT(m_finishedSource);
            return -1;
        }

        bool AbstractWideStreamConverter::HasTargetDataLeft()
        {
            return !m_finishedSource || m_hasPendingOutput;
        }

        int64_t AbstractWideStreamConverter::SplitRoom(int64_t in_room) const
        {
            // Rounds down to whole code units: 7 bytes of room with 2-byte units give 6. Without
            // splitting at code units, no part of the room is usable.
            return SplitsAtCodeUnits() ? in_room - in_room % m_targetCodeUnitSize : 0;
        }

        // Drops unread source and pending output but leaves the buffers, the byte count and the
        // full flag as they are, so SetSource and SetTarget must come before the next Convert.
        void AbstractWideStreamConverter::ReInitialize()
        {
            m_hasPendingOutput = false;
            m_finishedSource = true;
        }
    }
}
