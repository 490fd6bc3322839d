#ifndef KADRO_DRIVERSUPPORT_DSCHARBASEDATATYPE_H
#define KADRO_DRIVERSUPPORT_DSCHARBASEDATATYPE_H

#include "Support/TypedDataWrapper/SqlData.h"

#include <cstdint>

namespace Kadro
{
    namespace DriverSupport
    {
        /// A SQL value the server sent as text, kept as text until someone asks for its binary
        /// form (GetBuffer), and turned back into text only after that binary form was handed out.
        /// The text is either owned (a buffer this object allocated, of a known capacity) or
        /// attached (the caller's memory, which must outlive its use here). Invariant: an owned
        /// text never outgrows its capacity; the length never reaches past the text.
        /// One thread at a time.
        class DSCharBaseDataType : public Support::SqlData
        {
        public:
            ~DSCharBaseDataType() override;

            /// Writes the text of the current binary value into an owned buffer.
            virtual void InitializeCharBuffer() = 0;

            char const* GetText() const { return m_text; }
            uint32_t GetTextLength() const { return m_textLength; }
            bool OwnsText() const { return m_ownsText; }

            /// GetBuffer has handed out the binary value: the text must be rebuilt before it is read.
            bool IsValueHandedOut() const { return m_valueHandedOut; }
            void SetValueHandedOut(bool in_handedOut) { m_valueHandedOut = in_handedOut; }

            /// The text was set after the binary value: GetBuffer parses it first.
            bool IsTextNewer() const { return m_textNewer; }
            void SetTextNewer(bool in_newer) { m_textNewer = in_newer; }

            /// Borrows the caller's text (not copied, not freed here); an owned text is released.
            void AttachText(char* in_text, uint32_t in_length)
            {
                // Inline: every streamed cell comes through here.
                if (m_ownsText)
                {
                    ReleaseText();
                }
                m_text = in_text;
                m_textLength = (nullptr == in_text) ? 0 : in_length;
            }

            /// Takes a text allocated with new[] of the given capacity in bytes; an owned text is
            /// released.
            void AdoptText(char* in_text, uint32_t in_length, uint32_t in_capacity);

            /// An owned buffer of at least the capacity: the current one when it is large enough,
            /// else a new one (the old text is released). The text length becomes 0.
            char* ReserveOwnedText(uint32_t in_capacity);

            /// The length of what was written into the owned buffer (at most its capacity).
            void SetOwnedTextLength(uint32_t in_length);

        protected:
            DSCharBaseDataType(Support::SqlTypeMetadata* in_metadata, uint32_t in_valueLength);

        private:
            void ReleaseText();

            char* m_text;
            uint32_t m_textLength;
            bool m_ownsText;
            bool m_valueHandedOut;
            bool m_textNewer;
            uint32_t m_capacity;
        };
    }
}

#endif
