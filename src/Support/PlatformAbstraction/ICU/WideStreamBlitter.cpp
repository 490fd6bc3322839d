/*
 * Copies source bytes straight into the target for streams that need no re-encoding. DoConvert
 * cuts wherever the target ends, while DoConvertWithNul copies whole code units and holds back
 * room for a terminator. Both go through Copy, which moves the source and target pointers
 * inherited from the base and sets the flags for source finished, target full and output pending.
 * A code unit cut by the end of a source piece waits in m_carry for the next call, so ReInitialize
 * has to run before a new value starts.
 */
#include "WideStreamBlitter.h"

#include "Support/KadroThrow.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            [[noreturn]] void ThrowInvalidBuffPos()
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("InvalidBuffPos"),
                                       std::vector<kadro_wstring>()));
            }
        }

        WideStreamBlitter::WideStreamBlitter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                                             bool in_isNulTerminated) :
            AbstractWideStreamConverter(in_sourceEnc, in_targetEnc, in_isNulTerminated),
            m_carry(), m_carryCount(0)
        {
        }

        void WideStreamBlitter::ReInitialize()
        {
            AbstractWideStreamConverter::ReInitialize();
            // The count alone tells whether m_carry holds anything, so its bytes can stay.
            m_carryCount = 0;
        }

        int64_t WideStreamBlitter::GetRemainingSource() const
        {
            // A negative result means the read pointer has passed the end of the piece; throwing
            // keeps it from becoming a huge size_t in memcpy.
            int64_t remaining = (m_sourceStart + m_sourceLength) - m_sourcePtr;
            if (remaining < 0)
            {
                ThrowInvalidBuffPos();
            }
            return remaining;
        }

        int64_t WideStreamBlitter::GetRoom() const
        {
            int64_t room = (m_targetStart + m_targetLength) - m_targetPtr;
            if (room < 0)
            {
                ThrowInvalidBuffPos();
            }
            return room;
        }

        void WideStreamBlitter::Copy(int64_t in_room, int64_t in_remaining)
        {
            // A source that exactly fills the target counts as finished with nothing pending, yet
            // the target is still reported full. With 10 bytes of room, 12 remaining copy 10 and
            // leave output pending, while 10 remaining set both m_finishedSource and
            // m_isTargetFull.
            int64_t count = in_remaining;
            if (in_remaining > in_room)
            {
                count = in_room;
                m_finishedSource = false;
                m_isTargetFull = true;
                m_hasPendingOutput = true;
            }
            else
            {
                m_finishedSource = true;
                m_hasPendingOutput = false;
                m_isTargetFull = (in_remaining == in_room);
            }
            if (count > 0)
            {
                std::memcpy(m_targetPtr, m_sourcePtr, static_cast<size_t>(count));
            }
            m_sourcePtr += count;
            m_targetPtr += count;
            m_bytesWritten += count;
        }

        void WideStreamBlitter::DoConvert()
        {
            int64_t room = GetRoom();
            Copy(room, GetRemainingSource());
        }

        void WideStreamBlitter::DoConvertWithNul()
        {
            // With 2-byte units and 9 bytes of room, usable becomes ((9 - 2) / 2) * 2 = 6, and the
            // terminator can take bytes 6 and 7.
            int64_t const unit = m_targetCodeUnitSize;
            int64_t room = GetRoom();
            if (room < unit)
            {
                // Not even the terminator fits, so nothing is written and the source stays where
                // it is.
                m_isTargetFull = true;
                m_hasPendingOutput = true;
                return;
            }
            // Whole code units only: a terminator after half a unit would be read as part of it.
            int64_t usable = ((room - unit) / unit) * unit;

            if (0 < m_carryCount)
            {
                // With 3 of 4 bytes held, take is 1. It is 0 when an earlier call completed the
                // unit but had no room to write it.
                int64_t take = unit - m_carryCount;
                int64_t available = GetRemainingSource();
                if (take > available)
                {
                    take = available;
                }
                std::memcpy(m_carry + m_carryCount, m_sourcePtr, static_cast<size_t>(take));
                m_carryCount = static_cast<uint8_t>(m_carryCount + take);
                m_sourcePtr += take;
                if (m_carryCount < unit)
                {
                    // Still incomplete: wait for the next piece; the last piece drops it.
                    if (m_isLastSource)
                    {
                        m_carryCount = 0;
                    }
                    m_finishedSource = true;
                    m_hasPendingOutput = false;
                    m_isTargetFull = false;
                    std::memset(m_targetPtr, 0, static_cast<size_t>(unit));
                    return;
                }
                if (usable < unit)
                {
                    // The completed unit stays in m_carry with m_carryCount equal to unit, so
                    // output is pending even if the source is used up.
                    m_finishedSource = (0 == GetRemainingSource());
                    m_isTargetFull = true;
                    m_hasPendingOutput = true;
                    std::memset(m_targetPtr, 0, static_cast<size_t>(unit));
                    return;
                }
                std::memcpy(m_targetPtr, m_carry, static_cast<size_t>(unit));
                m_targetPtr += unit;
                m_bytesWritten += unit;
                usable -= unit;
                m_carryCount = 0;
            }

            int64_t remaining = GetRemainingSource();
            int64_t whole = (remaining / unit) * unit;
            Copy(usable, whole);
            if (m_finishedSource && (whole < remaining))
            {
                // The piece ends inside a code unit: keep those bytes for the next piece.
                int64_t rest = remaining - whole;
                if (!m_isLastSource)
                {
                    std::memcpy(m_carry, m_sourcePtr, static_cast<size_t>(rest));
                    m_carryCount = static_cast<uint8_t>(rest);
                }
                m_sourcePtr += rest;
            }
            // The terminator is left out of m_bytesWritten, and m_targetPtr is not moved past it.
            std::memset(m_targetPtr, 0, static_cast<size_t>(unit));
        }
    }
}
