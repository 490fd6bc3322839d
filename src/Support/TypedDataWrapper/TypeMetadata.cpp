/*
 * Gives type metadata its defaults: no SQL type, zero radix and length, an invalid encoding and
 * the type flags off. Reading or setting a field by number is refused by throwing, while a request
 * for custom fields is answered with one shared empty set.
 */
#include "Support/TypedDataWrapper/TypeMetadata.h"

#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace Support
    {
        const TypeMetadataCustomFields g_emptyCustomFields;

        TypeMetadata::TypeMetadata() :
            m_tdwType(TDW_SQL_NOTYPE), m_numPrecRadix(0), m_octetLength(0), m_encoding(ENC_INVALID),
            m_isApproximateNumeric(false), m_isBinary(false), m_isCharacter(false), m_isDatetime(false),
            m_isExactNumeric(false), m_isInteger(false), m_isInterval(false), m_isLOB(false), m_isTime(false),
            m_isWideCharacter(false)
        {
        }

        TypeMetadata::TypeMetadata(const TypeMetadata& in_other) = default;

        TypeMetadata::~TypeMetadata() {}

        void TypeMetadata::SetField(int16_t, AutoPtr<AttributeData>)
        {
            KDTHROWOPR_NAMED("TypeMetadata::SetField");
        }

        AttributeData* TypeMetadata::GetField(int16_t) const
        {
            KDTHROWOPR_NAMED("TypeMetadata::GetField");
        }

        const TypeMetadataCustomFields& TypeMetadata::GetCustomFields() const
        {
            return g_emptyCustomFields;
        }

        // Resets the ten flags only; type, radix, length and encoding keep their values. Code that
        // changes the type has to set those itself and call this before raising the new flags.
        void TypeMetadata::ClearTypeFlags()
        {
            m_isApproximateNumeric = false;
            m_isBinary = false;
            m_isCharacter = false;
            m_isDatetime = false;
            m_isExactNumeric = false;
            m_isInteger = false;
            m_isInterval = false;
            m_isLOB = false;
            m_isTime = false;
            m_isWideCharacter = false;
        }
    }
}
