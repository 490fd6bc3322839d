/*
 * Checks that text is well-formed UTF-8, UTF-16 or UTF-32 and keeps the first fault found. Feed
 * takes the bytes in pieces of any length, joins them into code units and hands them to FeedUnit,
 * which carries an open sequence from one call to the next. Finish must follow the last piece,
 * because only the end shows that a sequence was cut off. Check does both for a whole buffer, and
 * Throw turns a fault into an exception. A stored fault stays until Reset, and an encoding of unit
 * size 0 passes unchecked.
 */
#include "Support/TextValidator.h"

#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"

#include <cstdio>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Bytes in one code unit; 0 marks an encoding that is not checked, which Checks, Feed
            // and Finish all test for.
            unsigned UnitSize(EncodingType in_encoding)
            {
                switch (in_encoding)
                {
                case ENC_UTF_8:
                    return 1;
                case ENC_UTF_16LE:
                case ENC_UTF_16BE:
                    return 2;
                case ENC_UTF_32LE:
                case ENC_UTF_32BE:
                    return 4;
                default:
                    return 0;
                }
            }

            /// The message of each kind of fault.
            char const* MessageKey(TextFault::Kind in_kind)
            {
                switch (in_kind)
                {
                case TextFault::INVALID_UTF8:
                    return "TextInvalidUtf8";
                case TextFault::UNPAIRED_SURROGATE:
                    return "TextUnpairedSurrogate";
                // NONE would land here too, so ask only for a real fault.
                default:
                    return "TextInvalidCodePoint";
                }
            }
        }

        TextValidator::TextValidator(EncodingType in_encoding) :
            m_unitSize(UnitSize(in_encoding)),
            m_bigEndian((ENC_UTF_16BE == in_encoding) || (ENC_UTF_32BE == in_encoding))
        {
            Reset();
        }

        bool TextValidator::Checks(EncodingType in_encoding)
        {
            return 0 != UnitSize(in_encoding);
        }

        TextFault TextValidator::Check(void const* in_text, size_t in_byteLength, EncodingType in_encoding)
        {
            TextValidator validator(in_encoding);
            if (validator.Feed(in_text, in_byteLength))
            {
                validator.Finish();
            }
            return validator.GetFault();
        }

        // Leaves unit size and byte order alone, so the validator can be used again for another
        // text in the same encoding.
        void TextValidator::Reset()
        {
            m_partialCount = 0;
            m_units = 0;
            m_start = 0;
            m_due = 0;
            m_low = 0x80;
            m_high = 0xBF;
            m_lead = 0;
            m_fault = TextFault();
        }

        // Positions count code units from 0, not bytes. The false result lets a caller record the
        // fault and stop in one return.
        bool TextValidator::Fail(TextFault::Kind in_kind, int64_t in_position, uint32_t in_value)
        {
            m_fault.kind = in_kind;
            m_fault.position = in_position;
            m_fault.value = in_value;
            return false;
        }

        bool TextValidator::FeedUnit(uint32_t in_unit)
        {
            int64_t const at = m_units++;
            if (1 == m_unitSize)
            {
                // Well-formed UTF-8 (Unicode's table 3-7): no overlong form, no surrogate, nothing
                // past U+10FFFF.
                if (0 != m_due)
                {
                    // A broken sequence is blamed on its lead byte: 41 E2 41 gives position 1 and
                    // value E2, not the second 41 that broke it.
                    if ((in_unit < m_low) || (in_unit > m_high))
                    {
                        return Fail(TextFault::INVALID_UTF8, m_start, m_lead);
                    }
                    --m_due;
                    // Only the second byte of a sequence can have a narrowed range; later ones may
                    // be 80 to BF.
                    m_low = 0x80;
                    m_high = 0xBF;
                    return true;
                }
                m_start = at;
                m_lead = in_unit;
                if (in_unit < 0x80)
                {
                    return true;
                }
                if ((in_unit >= 0xC2) && (in_unit <= 0xDF))
                {
                    m_due = 1;
                }
                else if ((in_unit >= 0xE0) && (in_unit <= 0xEF))
                {
                    m_due = 2;
                    // E0 A0 80 is U+0800, the first code point that needs three bytes, and ED 9F
                    // BF is U+D7FF, the last before the surrogates.
                    m_low = (0xE0 == in_unit) ? 0xA0 : 0x80;
                    m_high = (0xED == in_unit) ? 0x9F : 0xBF;
                }
                else if ((in_unit >= 0xF0) && (in_unit <= 0xF4))
                {
                    m_due = 3;
                    // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the
                    // four-byte range.
                    m_low = (0xF0 == in_unit) ? 0x90 : 0x80;
                    m_high = (0xF4 == in_unit) ? 0x8F : 0xBF;
                }
                else
                {
                    // Reached by 80 to C1 and F5 to FF.
                    return Fail(TextFault::INVALID_UTF8, at, in_unit);
                }
                return true;
            }
            if (2 == m_unitSize)
            {
                bool const high = (in_unit >= 0xD800) && (in_unit <= 0xDBFF);
                bool const low = (in_unit >= 0xDC00) && (in_unit <= 0xDFFF);
                // In UTF-16 a non-zero m_lead is a high surrogate still waiting for its low half;
                // 0 can stand for none because it is not a surrogate.
                if (0 != m_lead)
                {
                    if (!low)
                    {
                        return Fail(TextFault::UNPAIRED_SURROGATE, m_start, m_lead);
                    }
                    m_lead = 0;
                    return true;
                }
                if (low)
                {
                    return Fail(TextFault::UNPAIRED_SURROGATE, at, in_unit);
                }
                if (high)
                {
                    m_lead = in_unit;
                    m_start = at;
                }
                return true;
            }
            if ((in_unit > 0x10FFFF) || ((in_unit >= 0xD800) && (in_unit <= 0xDFFF)))
            {
                return Fail(TextFault::INVALID_CODE_POINT, at, in_unit);
            }
            return true;
        }

        bool TextValidator::Feed(void const* in_bytes, size_t in_byteLength)
        {
            if ((0 == m_unitSize) || (TextFault::NONE != m_fault.kind))
            {
                // True for an unchecked encoding, false once a fault is stored, so later pieces
                // cannot replace the first fault.
                return TextFault::NONE == m_fault.kind;
            }
            unsigned char const* bytes = static_cast<unsigned char const*>(in_bytes);
            for (size_t i = 0; i < in_byteLength; ++i)
            {
                if ((1 == m_unitSize) && (0 == m_due) && (bytes[i] < 0x80))
                {
                    // A run of ASCII between sequences, as FeedUnit would take it byte by byte:
                    // every parameter of an array passes here.
                    size_t end = i + 1;
                    while ((end < in_byteLength) && (bytes[end] < 0x80))
                    {
                        ++end;
                    }
                    m_units += static_cast<int64_t>(end - i);
                    m_start = m_units - 1;
                    m_lead = bytes[end - 1];
                    i = end - 1;
                    continue;
                }
                // A unit split between two calls waits in m_partial, so a UTF-16 text may arrive
                // in pieces of odd length.
                m_partial[m_partialCount++] = bytes[i];
                if (m_partialCount < m_unitSize)
                {
                    continue;
                }
                uint32_t unit = 0;
                for (unsigned b = 0; b < m_unitSize; ++b)
                {
                    // The most significant byte goes in first: little-endian 3D D8 is read at
                    // index 1, then 0, and gives D83D.
                    unsigned const index = m_bigEndian ? b : (m_unitSize - 1 - b);
                    unit = (unit << 8) | m_partial[index];
                }
                m_partialCount = 0;
                if (!FeedUnit(unit))
                {
                    return false;
                }
            }
            return true;
        }

        bool TextValidator::Finish()
        {
            if ((0 == m_unitSize) || (TextFault::NONE != m_fault.kind))
            {
                return TextFault::NONE == m_fault.kind;
            }
            // For a UTF-16 text of 3 bytes this reports unit 1 and the value of the left-over
            // byte.
            if (0 != m_partialCount)
            {
                return Fail(TextFault::INVALID_CODE_POINT, m_units, m_partial[0]);
            }
            if ((1 == m_unitSize) && (0 != m_due))
            {
                return Fail(TextFault::INVALID_UTF8, m_start, m_lead);
            }
            // The unit size matters here: in UTF-8 m_lead still holds the last lead byte after a
            // complete text.
            if ((2 == m_unitSize) && (0 != m_lead))
            {
                return Fail(TextFault::UNPAIRED_SURROGATE, m_start, m_lead);
            }
            return true;
        }

        void TextValidator::Throw(TextFault const& in_fault, SQLState const& in_state, long long in_rowNumber,
                                  int in_columnNumber)
        {
            char value[16];
            std::snprintf(value, sizeof value, "%X", static_cast<unsigned>(in_fault.value));
            // The message counts positions from 1: D800 as the first unit gives "1" and "D800".
            std::vector<kadro_wstring> parameters{kadro_wstring(std::to_string(in_fault.position + 1).c_str()),
                                                  kadro_wstring(value)};
            KDTHROW(ErrorException(in_state, SUPPORT_ERROR, kadro_wstring(MessageKey(in_fault.kind)), parameters,
                                   in_rowNumber, in_columnNumber));
        }
    }
}
