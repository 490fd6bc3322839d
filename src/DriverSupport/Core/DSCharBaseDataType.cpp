/*
 * Holds the character text of a SQL value, either borrowed or owned as a new[] array, with its
 * length and capacity. Writers take a buffer from ReserveOwnedText, fill it, then call
 * SetOwnedTextLength; AdoptText takes over a finished array instead.
 */
#include "DriverSupport/DSCharBaseDataType.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        DSCharBaseDataType::DSCharBaseDataType(SqlTypeMetadata* in_metadata, uint32_t in_valueLength) :
            SqlData(in_metadata, in_valueLength), m_text(nullptr), m_textLength(0), m_ownsText(false),
            m_valueHandedOut(false), m_textNewer(false), m_capacity(0)
        {
        }

        DSCharBaseDataType::~DSCharBaseDataType()
        {
            ReleaseText();
        }

        void DSCharBaseDataType::ReleaseText()
        {
            if (m_ownsText)
            {
                delete[] m_text;
            }
            m_text = nullptr;
            m_textLength = 0;
            m_ownsText = false;
            m_capacity = 0;
        }

        void DSCharBaseDataType::AdoptText(char* in_text, uint32_t in_length, uint32_t in_capacity)
        {
            KD_ASSERT(in_length <= in_capacity);
            ReleaseText();
            m_text = in_text;
            m_textLength = in_length;
            // A null text is owned by nobody and gets capacity 0, so the next ReserveOwnedText
            // allocates.
            m_ownsText = (nullptr != in_text);
            m_capacity = m_ownsText ? in_capacity : 0;
        }

        char* DSCharBaseDataType::ReserveOwnedText(uint32_t in_capacity)
        {
            // Borrowed text is replaced even when long enough, since writing into it would change
            // memory this object does not own. An owned buffer of 26 serves a request for 25
            // again.
            if (!m_ownsText || (m_capacity < in_capacity))
            {
                char* text = new char[in_capacity];
                AdoptText(text, 0, in_capacity);
            }
            m_textLength = 0;
            return m_text;
        }

        void DSCharBaseDataType::SetOwnedTextLength(uint32_t in_length)
        {
            KD_ASSERT(m_ownsText && (in_length <= m_capacity));
            m_textLength = in_length;
        }
    }
}
