#ifndef KADRO_SUPPORT_TEXTVALIDATOR_H
#define KADRO_SUPPORT_TEXTVALIDATOR_H

#include "Support/DiagState.h"
#include "Support/EncodingType.h"
#include "Support/SQLState.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// The first place where text in a Unicode encoding is not text: an ill-formed UTF-8
        /// sequence, an unpaired UTF-16 surrogate, a UTF-32 value that is no character (a surrogate
        /// or past U+10FFFF), or a code unit cut short at the end.
        struct TextFault
        {
            enum Kind
            {
                NONE,
                INVALID_UTF8,
                UNPAIRED_SURROGATE,
                INVALID_CODE_POINT
            };

            Kind kind = NONE;
            /// From 0, in code units of the encoding (bytes for UTF-8).
            int64_t position = 0;
            /// The offending byte, code unit or value.
            uint32_t value = 0;
        };

        /// Checks text of one encoding piece by piece (a character may span pieces) before a
        /// converter, which would put U+FFFD in its place, sees it. Encodings other than UTF-8,
        /// UTF-16 and UTF-32 pass unchecked. One value at a time; one thread.
        class TextValidator
        {
        public:
            explicit TextValidator(EncodingType in_encoding);

            /// True when the encoding is one this class checks.
            static bool Checks(EncodingType in_encoding);

            /// The whole text at once; a fault of kind NONE when it is text.
            static TextFault Check(void const* in_text, size_t in_byteLength, EncodingType in_encoding);

            /// The next piece; false (GetFault() says where) from the first fault on.
            bool Feed(void const* in_bytes, size_t in_byteLength);

            /// The end of the text: a character begun and not finished is a fault.
            bool Finish();

            /// For a new text of the same encoding.
            void Reset();

            TextFault const& GetFault() const { return m_fault; }

            /// Raises the fault as an ErrorException of the support messages with the state, the
            /// position counted from 1 and the value in hexadecimal as parameters.
            [[noreturn]] static void Throw(TextFault const& in_fault, SQLState const& in_state,
                                           long long in_rowNumber = -1, int in_columnNumber = -1);

        private:
            bool FeedUnit(uint32_t in_unit);
            bool Fail(TextFault::Kind in_kind, int64_t in_position, uint32_t in_value);

            /// Bytes of one code unit (0: not checked), and whether they come high byte first.
            unsigned m_unitSize;
            bool m_bigEndian;
            /// A code unit cut by the end of a piece.
            unsigned char m_partial[4];
            unsigned m_partialCount;
            /// Code units read so far, and where the character being read began.
            int64_t m_units;
            int64_t m_start;
            /// UTF-8: continuation bytes still due and the bounds of the next one; UTF-16: a high
            /// surrogate waiting for its pair (0 when none).
            unsigned m_due;
            uint8_t m_low;
            uint8_t m_high;
            uint32_t m_lead;
            TextFault m_fault;
        };
    }
}

#endif
