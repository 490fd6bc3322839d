/*
 * Drives a kdconv pair function over a source that arrives in pieces and targets that may be too
 * small, resuming where the last call stopped. Most data goes straight from source to target; two
 * member buffers bridge the seams. m_unconvertedBuff keeps the start of a character cut off by the
 * end of a source piece, m_convertedBuff the output left over when a character is split at the end
 * of a target. Progress is left in the base class fields for positions, bytes written and the
 * full, finished and pending flags.
 */
#include "KdconvStreamConverter.h"

#include "Support/ICUUtils.h"
#include "Support/KadroThrow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Makes the BUF a view of memory it does not own. in_put is the number of bytes
            // already present: a source is mapped with put equal to size, a target with 0.
            void MapBuffer(BUF& out_buf, unsigned char* in_data, size_t in_size, size_t in_put)
            {
                out_buf.data = in_data;
                out_buf.size = in_size;
                out_buf.flags = BUF_MAPPED | BUF_BORROWED;
                out_buf.get = 0;
                out_buf.put = in_put;
            }

            size_t BufLeft(BUF const& in_buf)
            {
                return in_buf.size - in_buf.put;
            }

            void Empty(BUF& io_buf)
            {
                io_buf.get = 0;
                io_buf.put = 0;
            }
        }

        KdconvStreamConverter::KdconvStreamConverter(kdconv_fn in_kdconvConv, EncodingType in_sourceEnc,
                                                     EncodingType in_targetEnc, bool in_isNulTerminated) :
            AbstractWideStreamConverter(in_sourceEnc, in_targetEnc, in_isNulTerminated),
            m_kdconvConv(in_kdconvConv), m_unconvertedBuff(), m_convertedBuff(), m_unconvertedStorage(),
            m_convertedStorage()
        {
            KD_ASSERT(NULL != m_kdconvConv);
            MapBuffer(m_unconvertedBuff, m_unconvertedStorage, sizeof(m_unconvertedStorage), 0);
            MapBuffer(m_convertedBuff, m_convertedStorage, sizeof(m_convertedStorage), 0);
        }

        // Leftovers belong to the previous text; if kept, they would be joined to the front of the
        // next one.
        void KdconvStreamConverter::ReInitialize()
        {
            AbstractWideStreamConverter::ReInitialize();
            Empty(m_unconvertedBuff);
            Empty(m_convertedBuff);
        }

        // Shows up to two bytes from the read position, so get must still be where the pair
        // function stopped: bytes 81 20 give "8120", a single remaining byte gives "81".
        void KdconvStreamConverter::ThrowBadInput(BUF const& in_source)
        {
            char hex[8] = {0};
            size_t count = std::min<size_t>(2, buf_unread(&in_source));
            for (size_t i = 0; i < count; ++i)
            {
                std::snprintf(hex + 2 * i, 3, "%02X", in_source.data[in_source.get + i]);
            }
            std::vector<kadro_wstring> params;
            params.push_back(kadro_wstring(ICUUtils::GetEncoding(m_sourceEnc)));
            params.push_back(kadro_wstring(hex));
            KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("ICUBadInputErr"), params));
        }

        // Returns true if it stopped for lack of target room, false if the source piece is used
        // up, which includes an unfinished last character moved to m_unconvertedBuff.
        bool KdconvStreamConverter::DoKdconvConvert(BUF& io_target)
        {
            KD_ASSERT(m_kdconvConv != NULL);
            int64_t sourceRemaining = (m_sourceStart + m_sourceLength) - m_sourcePtr;
            KD_ASSERT(0 <= sourceRemaining);
            int const final = m_isLastSource ? KDCONV_FINAL : 0;
            BUF source;
            MapBuffer(source, const_cast<unsigned char*>(m_sourcePtr), static_cast<size_t>(sourceRemaining),
                      static_cast<size_t>(sourceRemaining));

            size_t const held = buf_unread(&m_unconvertedBuff);
            if (0 < held)
            {
                // Complete the character the previous piece ended inside of.
                size_t appended = std::min(static_cast<size_t>(sourceRemaining), BufLeft(m_unconvertedBuff));
                std::memcpy(m_unconvertedBuff.data + m_unconvertedBuff.put, m_sourcePtr, appended);
                buf_gain(&m_unconvertedBuff, appended);
                size_t const startGet = m_unconvertedBuff.get;
                int result = m_kdconvConv(&m_unconvertedBuff, &io_target, final);
                if (KDCONV_BAD_INPUT == result)
                {
                    ThrowBadInput(m_unconvertedBuff);
                }
                size_t consumed = m_unconvertedBuff.get - startGet;
                // Even with the whole piece appended there is no complete character. The bytes
                // stay held and count as taken from the source; very short pieces can come through
                // here repeatedly.
                if ((KDCONV_INCOMPLETE == result) && (0 == consumed))
                {
                    KD_ASSERT(appended == static_cast<size_t>(sourceRemaining));
                    m_sourcePtr += appended;
                    m_finishedSource = true;
                    return false;
                }
                // Held bytes are consumed first, so only the excess came from this piece: held 1,
                // appended 5, consumed 4 gives 3.
                size_t appendedConsumed = (consumed > held) ? (consumed - held) : 0;
                if (KDCONV_TARGET_FULL == result)
                {
                    m_sourcePtr += appendedConsumed;
                    m_finishedSource = (static_cast<size_t>(sourceRemaining) == appendedConsumed);
                    // Takes back appended bytes that were not converted, since the source still
                    // has them and they would be read twice. With held 2, appended 5, consumed 0,
                    // put drops by 5 and the two held bytes remain.
                    m_unconvertedBuff.put -= (appended - appendedConsumed);
                    buf_pack(&m_unconvertedBuff);
                    return true;
                }
                // An unconverted rest of the appended bytes can be dropped here because the pass
                // below reads it from the source itself.
                Empty(m_unconvertedBuff);
                m_sourcePtr += appendedConsumed;
                source.data += appendedConsumed;
                source.size -= appendedConsumed;
                source.put -= appendedConsumed;
            }

            if (0 < buf_unread(&source))
            {
                int result = m_kdconvConv(&source, &io_target, final);
                if (KDCONV_BAD_INPUT == result)
                {
                    ThrowBadInput(source);
                }
                if (KDCONV_INCOMPLETE == result)
                {
                    size_t left = buf_unread(&source);
                    // Strictly less, so that at least one byte of the next piece fits behind the
                    // tail.
                    KD_ASSERT(left < BufLeft(m_unconvertedBuff));
                    std::memcpy(m_unconvertedBuff.data + m_unconvertedBuff.put, source.data + source.get, left);
                    buf_gain(&m_unconvertedBuff, left);
                    buf_lose(&source, left);
                }
                // get includes the tail just stored, but not the bytes used by the first pass,
                // because source.data was moved past those.
                m_sourcePtr += source.get;
                if (0 < buf_unread(&source))
                {
                    return true;
                }
            }
            m_finishedSource = true;
            return false;
        }

        // Fills the target up to in_targetEndPtr, splitting a character there if necessary.
        // Pending output goes first to keep the byte order.
        void KdconvStreamConverter::DoKdconvConvertWithPartials(unsigned char* in_targetEndPtr)
        {
            KD_ASSERT(in_targetEndPtr >= m_targetPtr);
            size_t pending = buf_unread(&m_convertedBuff);
            if (0 < pending)
            {
                size_t count = std::min(pending, static_cast<size_t>(in_targetEndPtr - m_targetPtr));
                std::memcpy(m_targetPtr, m_convertedBuff.data + m_convertedBuff.get, count);
                buf_lose(&m_convertedBuff, count);
                m_targetPtr += count;
                m_bytesWritten += static_cast<int64_t>(count);
                if (0 == buf_unread(&m_convertedBuff))
                {
                    Empty(m_convertedBuff);
                }
                if (m_targetPtr == in_targetEndPtr)
                {
                    m_isTargetFull = true;
                    m_hasPendingOutput = (0 < buf_unread(&m_convertedBuff));
                    return;
                }
            }

            BUF target;
            MapBuffer(target, m_targetPtr, static_cast<size_t>(in_targetEndPtr - m_targetPtr), 0);
            bool stopped = DoKdconvConvert(target);
            m_targetPtr += target.put;
            m_bytesWritten += static_cast<int64_t>(target.put);
            if (!stopped)
            {
                m_hasPendingOutput = false;
                // An exact fit counts as full although nothing is pending.
                m_isTargetFull = (target.put == target.size);
                return;
            }

            m_isTargetFull = true;
            m_hasPendingOutput = true;
            size_t targetRemaining = static_cast<size_t>(in_targetEndPtr - m_targetPtr);
            if (0 < targetRemaining)
            {
                // Less than one character of room: split the next character across targets, as a
                // regular-mode ICU conversion does.
                KD_ASSERT(targetRemaining < m_maxBytesInTargetCodePoint);
                Empty(m_convertedBuff);
                // With 3 bytes of room and a 4-byte character next, 3 are written now and the rest
                // waits. This call may also use up the source, so m_finishedSource can be true
                // while output is still pending.
                DoKdconvConvert(m_convertedBuff);
                KD_ASSERT(buf_unread(&m_convertedBuff) > targetRemaining);
                std::memcpy(m_targetPtr, m_convertedBuff.data, targetRemaining);
                buf_lose(&m_convertedBuff, targetRemaining);
                m_targetPtr += targetRemaining;
                m_bytesWritten += static_cast<int64_t>(targetRemaining);
            }
        }

        void KdconvStreamConverter::DoConvert()
        {
            DoKdconvConvertWithPartials(m_targetStart + m_targetLength);
        }

        // Reserves one code unit for the terminator. The NUL is neither counted in m_bytesWritten
        // nor passed by m_targetPtr.
        void KdconvStreamConverter::DoConvertWithNul()
        {
            int64_t const unit = m_targetCodeUnitSize;
            unsigned char* const end = m_targetStart + m_targetLength;
            // Without room for even the terminator, nothing is written.
            if (end - m_targetPtr < unit)
            {
                m_isTargetFull = true;
                m_hasPendingOutput = true;
                return;
            }
            // The text end is rounded down to whole units: 11 bytes with unit 2 give (5 - 1) * 2 =
            // 8, so the NUL can take bytes 8 and 9 and byte 10 stays unused.
            if (SplitsAtCodeUnits())
            {
                // Whole code units up to the terminator; a character of several units may be split
                // at one, its rest written first into the next target.
                DoKdconvConvertWithPartials(m_targetStart + (m_targetLength / unit - 1) * unit);
                std::memset(m_targetPtr, 0, static_cast<size_t>(unit));
                return;
            }
            BUF target;
            MapBuffer(target, m_targetPtr, static_cast<size_t>((end - unit) - m_targetPtr), 0);
            bool stopped = DoKdconvConvert(target);
            m_targetPtr += target.put;
            m_bytesWritten += static_cast<int64_t>(target.put);
            if (stopped)
            {
                // Pair functions never write part of a character: what did not fit of 8-bit text
                // waits whole for the next target.
                m_isTargetFull = true;
                m_hasPendingOutput = true;
            }
            else
            {
                // Full means here that the text exactly fills the room before the terminator.
                m_isTargetFull = (target.put == target.size);
                m_hasPendingOutput = false;
            }
            std::memset(m_targetPtr, 0, static_cast<size_t>(unit));
        }
    }
}
