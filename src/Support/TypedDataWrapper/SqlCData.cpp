#include "Support/TypedDataWrapper/SqlCData.h"

#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"

namespace Kadro
{
    namespace Support
    {
        SqlCData::SqlCData(SqlCTypeMetadataFactory& in_factory, int16_t in_cType) :
            m_metadata(in_factory.CreateNewSqlCTypeMetadata(in_cType)), m_data(nullptr), m_length(0), m_offset(0),
            m_convertedLength(0), m_isNull(false), m_isWriteWanted(true), m_factory(&in_factory)
        {
        }

        SqlCData::~SqlCData() {}

        void SqlCData::SetSqlCType(int16_t in_cType)
        {
            m_data = nullptr;
            m_offset = 0;
            m_convertedLength = 0;
            m_isNull = false;
            m_isWriteWanted = true;
            if (!m_metadata.IsNull() && (m_metadata->GetCType() == in_cType))
            {
                // Same type: no allocation, and the metadata's default flags survive.
                m_factory->ResetTypeDefaults(m_metadata.Get());
                return;
            }
            // Another type: the same object when the factory can re-type it, else a new one.
            if (!m_metadata.IsNull() && m_factory->RetypeInPlace(m_metadata.Get(), in_cType))
            {
                return;
            }
            m_metadata = m_factory->CreateNewSqlCTypeMetadata(in_cType);
        }
    }
}
