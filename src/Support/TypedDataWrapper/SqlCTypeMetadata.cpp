/*
 * Describes one C type: its code, lengths, precision and scale, and whether length and precision
 * are still defaults. A new or re-typed object holds only neutral values; the type's real defaults
 * have to be filled in afterwards.
 */
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"

#include "Support/KadroThrow.h"
#include "Support/SupportException.h"

#include <sqlext.h>

namespace Kadro
{
    namespace Support
    {
        SqlCTypeMetadata::SqlCTypeMetadata(int16_t in_cType, bool in_requiresPrecision) :
            m_cType(in_cType), m_fixedOctetLength(0), m_lengthOrIntervalPrecision(0), m_precision(0), m_scale(0),
            m_isFixedLength(false), m_requiresPrecision(in_requiresPrecision),
            m_isLengthOrIntervalPrecisionDefault(true), m_isPrecisionDefault(true)
        {
        }

        SqlCTypeMetadata::~SqlCTypeMetadata() {}

        // Brings an existing object back to what the constructor sets, for another type. The octet
        // length and the type flags are reset through calls, since they too would otherwise carry
        // over from the old type.
        void SqlCTypeMetadata::Retype(int16_t in_cType, bool in_requiresPrecision)
        {
            m_cType = in_cType;
            m_fixedOctetLength = 0;
            m_lengthOrIntervalPrecision = 0;
            m_precision = 0;
            m_scale = 0;
            m_isFixedLength = false;
            m_requiresPrecision = in_requiresPrecision;
            m_isLengthOrIntervalPrecisionDefault = true;
            m_isPrecisionDefault = true;
            SetOctetLength(0);
            ClearTypeFlags();
        }

        // Only SQL_C_NUMERIC is checked: a precision of -1 throws, 0 passes.
        void SqlCTypeMetadata::CheckValidity() const
        {
            if ((SQL_C_NUMERIC == m_cType) && (m_precision < 0))
            {
                KDTHROW(BadPrecisionException(SupportError(KD_ERR_PREC_LESS_THAN_ZERO)));
            }
        }
    }
}
