/*
 * Converts a stream between encodings through ICU, with UTF-16 in between. Refill decodes the
 * source piece into m_intermediate, and the encoding side drains that buffer before asking for
 * another fill. DoConvert writes right up to the end of the target and leaves a cut character
 * inside the ICU target converter. DoConvertWithNul encodes the bulk in the same way up to a
 * margin, then goes on one code unit at a time through PlaceCharacter, which keeps cut bytes in
 * m_targetPartialBuffer. That state lasts from call to call, so ReInitialize must run before an
 * unrelated value.
 */
#include "WideStreamConverter.h"

#include "ICUConverterErrors.h"
#include "Support/ICUUtils.h"
#include "Support/KadroThrow.h"

#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        WideStreamConverter::WideStreamConverter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                                                 bool in_isNulTerminated) :
            AbstractWideStreamConverter(in_sourceEnc, in_targetEnc, in_isNulTerminated),
            m_sourceConverter(nullptr), m_targetConverter(nullptr), m_intermediate(),
            m_intermediateRead(m_intermediate), m_intermediateEnd(m_intermediate), m_targetPartialBuffer(),
            m_partialCount(0)
        {
            m_sourceConverter = OpenICUConverter(in_sourceEnc);
            try
            {
                m_targetConverter = OpenICUConverter(in_targetEnc);
            }
            catch (...)
            {
                // A constructor that throws gets no destructor call, so the first converter has to
                // be closed here.
                ucnv_close(m_sourceConverter);
                throw;
            }
            // A character kept for the next target must fit in the partial buffer whole, as
            // PlaceCharacter may place none of it.
            KD_ASSERT(sizeof(m_targetPartialBuffer) >= m_maxBytesInTargetCodePoint);
        }

        WideStreamConverter::~WideStreamConverter()
        {
            ucnv_close(m_sourceConverter);
            ucnv_close(m_targetConverter);
        }

        void WideStreamConverter::ReInitialize()
        {
            AbstractWideStreamConverter::ReInitialize();
            m_partialCount = 0;
            // Either converter may hold part of a character of the last value (a piece that ended
            // inside a character, a high surrogate waiting for its pair), pending or not.
            ucnv_reset(m_sourceConverter);
            ucnv_reset(m_targetConverter);
            m_intermediateRead = m_intermediate;
            m_intermediateEnd = m_intermediate;
        }

        void WideStreamConverter::CheckStatus(UErrorCode in_status)
        {
            // Overflow just means that the output buffer is full, which the callers deal with, so
            // it does not throw here.
            if ((U_ZERO_ERROR == in_status) || (U_BUFFER_OVERFLOW_ERROR == in_status))
            {
                return;
            }
            if ((U_INVALID_CHAR_FOUND == in_status) || (U_TRUNCATED_CHAR_FOUND == in_status) ||
                (U_ILLEGAL_CHAR_FOUND == in_status))
            {
                char hex[8] = {0};
                // The message shows up to two bytes from the start of the current source piece,
                // not from the place of the error; bytes C3 28 become C328. Two bytes need four
                // digits and a NUL, which fits in hex.
                int64_t count = (m_sourceLength >= 2) ? 2 : m_sourceLength;
                for (int64_t i = 0; i < count; ++i)
                {
                    std::snprintf(hex + 2 * i, 3, "%02X", m_sourceStart[i]);
                }
                std::vector<kadro_wstring> params;
                params.push_back(NumberConverter::ConvertInt32ToWString(static_cast<int>(in_status)));
                params.push_back(kadro_wstring(u_errorName(in_status)));
                params.push_back(kadro_wstring(ICUUtils::GetEncoding(m_sourceEnc)));
                params.push_back(kadro_wstring(ICUUtils::GetEncoding(m_targetEnc)));
                params.push_back(kadro_wstring(hex));
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("ICUEncodingError"), params));
            }
            ThrowICUConvError(in_status);
        }

        void WideStreamConverter::Refill()
        {
            // The buffer is filled from its start, so what it held must have been encoded before
            // this is called; both callers check that.
            UChar* out = m_intermediate;
            char const* source = reinterpret_cast<char const*>(m_sourcePtr);
            char const* sourceEnd = reinterpret_cast<char const*>(m_sourceStart + m_sourceLength);
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(m_sourceConverter, &out, m_intermediate + INTERMEDIATE_UNITS, &source, sourceEnd, nullptr,
                           m_isLastSource, &status);
            m_sourcePtr = reinterpret_cast<unsigned char const*>(source);
            m_intermediateRead = m_intermediate;
            m_intermediateEnd = out;
            m_hasPendingOutput = true;
            // The status decides, not m_sourcePtr: on overflow ICU may have read the whole piece
            // and still hold decoded units, which another call has to fetch.
            if (U_ZERO_ERROR == status)
            {
                m_finishedSource = true;
                return;
            }
            CheckStatus(status);
            m_finishedSource = false;
        }

        // Alternates between encoding the intermediate buffer and refilling it. The first pass may
        // find the buffer empty and is still needed, since ICU then writes the bytes it held back
        // from an earlier target. False means that the piece has been read and encoded to its end.
        bool WideStreamConverter::ConvertUpTo(unsigned char* in_limit)
        {
            while (true)
            {
                char* target = reinterpret_cast<char*>(m_targetPtr);
                UChar const* read = m_intermediateRead;
                UErrorCode status = U_ZERO_ERROR;
                // Flush only with the very end of the value in hand.
                ucnv_fromUnicode(m_targetConverter, &target, reinterpret_cast<char*>(in_limit), &read,
                                 m_intermediateEnd, nullptr, m_isLastSource && m_finishedSource, &status);
                m_bytesWritten += target - reinterpret_cast<char*>(m_targetPtr);
                m_targetPtr = reinterpret_cast<unsigned char*>(target);
                m_intermediateRead = const_cast<UChar*>(read);
                if (U_ZERO_ERROR != status)
                {
                    CheckStatus(status);
                    return true;
                }
                if (m_intermediateRead != m_intermediateEnd)
                {
                    return true;
                }
                if (m_finishedSource)
                {
                    return false;
                }
                Refill();
            }
        }

        void WideStreamConverter::DoConvert()
        {
            unsigned char* end = m_targetStart + m_targetLength;
            if (ConvertUpTo(end))
            {
                // The target converter keeps the rest of a character that did not fit and writes it
                // first into the next target.
                m_isTargetFull = true;
                m_hasPendingOutput = true;
            }
            else
            {
                m_hasPendingOutput = false;
                m_isTargetFull = (m_targetPtr == end);
            }
        }

        // Takes the bytes of one character, or the kept rest of one, and copies as many as may go
        // before in_limit. When they do not fit, SplitRoom gives the number to place: if it gives
        // 2 for a 4-byte character, the first 2 are written and the last 2 go to the front of
        // m_targetPartialBuffer. A count of 0, as from a high surrogate still waiting for its
        // pair, succeeds without writing.
        bool WideStreamConverter::PlaceCharacter(char const* in_bytes, size_t in_count, unsigned char* in_limit)
        {
            size_t placed = in_count;
            if (static_cast<size_t>(in_limit - m_targetPtr) < in_count)
            {
                if (in_count > m_maxBytesInTargetCodePoint)
                {
                    KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("InvalidNumCodePtInBuffer"),
                                           std::vector<kadro_wstring>()));
                }
                placed = static_cast<size_t>(SplitRoom(in_limit - m_targetPtr));
            }
            std::memcpy(m_targetPtr, in_bytes, placed);
            m_targetPtr += placed;
            m_bytesWritten += static_cast<int64_t>(placed);
            if (placed == in_count)
            {
                return true;
            }
            // The bytes may be the kept ones themselves.
            std::memmove(m_targetPartialBuffer, in_bytes + placed, in_count - placed);
            m_partialCount = static_cast<uint8_t>(in_count - placed);
            m_isTargetFull = true;
            m_hasPendingOutput = true;
            return false;
        }

        void WideStreamConverter::DoConvertWithNul()
        {
            int64_t const u = m_targetCodeUnitSize;
            int64_t const maxBytes = m_maxBytesInTargetCodePoint;
            unsigned char* const end = m_targetStart + m_targetLength;
            if (m_targetLength < u)
            {
                // Without room for the terminator nothing is written, and the call reports pending
                // output.
                m_isTargetFull = true;
                m_hasPendingOutput = true;
                return;
            }
            unsigned char* const limit = end - u;

            // What was kept from the previous target goes first.
            if (0 < m_partialCount)
            {
                uint8_t const kept = m_partialCount;
                // Clear the count first: PlaceCharacter sets it again if part of the bytes still
                // does not fit.
                m_partialCount = 0;
                if (!PlaceCharacter(reinterpret_cast<char const*>(m_targetPartialBuffer), kept, limit))
                {
                    std::memset(m_targetPtr, 0, static_cast<size_t>(u));
                    return;
                }
            }

            // Bulk: in one call, keeping room for the largest character and the terminator.
            if ((end - m_targetPtr) - maxBytes - u > 0)
            {
                // With a 100-byte target, 4 bytes for the largest character and a 2-byte unit, the
                // bulk stops at offset 94 and limit is 98. Offsets 94 to 97 can then take the rest
                // of a cut character, and 98 and 99 the terminator.
                if (!ConvertUpTo(end - maxBytes - u))
                {
                    m_isTargetFull = false;
                    m_hasPendingOutput = false;
                    std::memset(m_targetPtr, 0, static_cast<size_t>(u));
                    return;
                }
                // The bulk may have stopped inside a character: the margin holds its rest.
                char* target = reinterpret_cast<char*>(m_targetPtr);
                // An empty source without flush makes ICU write just the bytes it holds from the
                // cut character. This must come before the loop below, whose scratch output would
                // otherwise start with those bytes.
                UChar const* none = m_intermediateRead;
                UErrorCode status = U_ZERO_ERROR;
                ucnv_fromUnicode(m_targetConverter, &target, reinterpret_cast<char*>(limit), &none, none, nullptr,
                                 false, &status);
                CheckStatus(status);
                KD_ASSERT(U_ZERO_ERROR == status);
                m_bytesWritten += target - reinterpret_cast<char*>(m_targetPtr);
                m_targetPtr = reinterpret_cast<unsigned char*>(target);
            }

            // Finishing: one UTF-16 code unit per call into scratch space, so that a character is
            // written whole, or split as PlaceCharacter allows, and the rest kept for the next
            // target; no part of it is left in ICU.
            while (true)
            {
                char scratch[sizeof(m_targetPartialBuffer)];
                char* out = scratch;
                UErrorCode status = U_ZERO_ERROR;
                if (m_intermediateRead == m_intermediateEnd)
                {
                    if (!m_finishedSource)
                    {
                        // Refill may add no units, for instance when the piece ends inside a
                        // character; the loop then comes back here with m_finishedSource set.
                        Refill();
                        continue;
                    }
                    if (m_isLastSource)
                    {
                        // The end of the value: a lone high surrogate held back becomes a substitute.
                        UChar const* none = m_intermediateRead;
                        ucnv_fromUnicode(m_targetConverter, &out, scratch + sizeof(scratch), &none, none, nullptr, true,
                                         &status);
                        if (U_BUFFER_OVERFLOW_ERROR == status)
                        {
                            // An overflow would leave bytes inside ICU, where PlaceCharacter could
                            // not keep or split them.
                            KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                                   kadro_wstring("InvalidNumCodePtInBuffer"),
                                                   std::vector<kadro_wstring>()));
                        }
                        CheckStatus(status);
                        if (!PlaceCharacter(scratch, static_cast<size_t>(out - scratch), limit))
                        {
                            break;
                        }
                    }
                    m_isTargetFull = (m_targetPtr == limit);
                    m_hasPendingOutput = false;
                    break;
                }
                UChar const* read = m_intermediateRead;
                // A character outside the BMP takes two rounds: for D83D DE00 into UTF-8, the
                // first call gives no bytes and the second gives F0 9F 98 80.
                ucnv_fromUnicode(m_targetConverter, &out, scratch + sizeof(scratch), &read, read + 1, nullptr, false,
                                 &status);
                if (U_BUFFER_OVERFLOW_ERROR == status)
                {
                    KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("InvalidNumCodePtInBuffer"),
                                           std::vector<kadro_wstring>()));
                }
                CheckStatus(status);
                // Step past the unit even if its bytes do not fit, because PlaceCharacter keeps
                // them; encoding it again would write them twice.
                m_intermediateRead = const_cast<UChar*>(read);
                if (!PlaceCharacter(scratch, static_cast<size_t>(out - scratch), limit))
                {
                    break;
                }
            }
            // The breaks above lead here with m_targetPtr no further than limit, so the terminator
            // has its u bytes. It is not counted in m_bytesWritten.
            std::memset(m_targetPtr, 0, static_cast<size_t>(u));
        }
    }
}
