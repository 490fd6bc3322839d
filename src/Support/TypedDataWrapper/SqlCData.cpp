/*
 * Holds one C-typed value as a view: a data pointer with its length, offset, converted length,
 * null flag and write flag, next to metadata obtained from a factory. The destructor frees no
 * buffer, so the data stays with whoever supplied it. A change of type clears the view first, then
 * reuses, re-types or replaces the metadata.
 */
#include "Support/TypedDataWrapper/SqlCData.h"

#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"

#include <utility>

namespace Kadro
{
    namespace Support
    {
        SqlCData::SqlCData(SqlCTypeMetadataFactory& in_factory, int16_t in_cType) :
            m_metadata(in_factory.CreateNewSqlCTypeMetadata(in_cType)), m_data(nullptr), m_length(0), m_offset(0),
            m_convertedLength(0), m_isNull(false), m_isWriteWanted(true), m_factory(&in_factory)
        {
        }

        // The source gives up its metadata and data pointer but keeps its factory pointer, which
        // RenewAs needs to build metadata again.
        SqlCData::SqlCData(SqlCData&& io_other) noexcept :
            m_metadata(std::move(io_other.m_metadata)), m_data(io_other.m_data), m_length(io_other.m_length),
            m_offset(io_other.m_offset), m_convertedLength(io_other.m_convertedLength), m_isNull(io_other.m_isNull),
            m_isWriteWanted(io_other.m_isWriteWanted), m_factory(io_other.m_factory)
        {
            io_other.m_data = nullptr;
        }

        SqlCData::~SqlCData() {}

        void SqlCData::SetSqlCType(int16_t in_cType)
        {
            if (!m_metadata.IsNull() && (m_metadata->GetCType() == in_cType))
            {
                ClearView();
                // Same type: no allocation, and the metadata's default flags survive.
                m_factory->ResetTypeDefaults(m_metadata.Get());
                return;
            }
            RenewAs(in_cType);
        }

        void SqlCData::RenewAs(int16_t in_cType)
        {
            ClearView();
            // The same object when the factory can re-type it, else a new one.
            if (!m_metadata.IsNull() && m_factory->RetypeInPlace(m_metadata.Get(), in_cType))
            {
                return;
            }
            // If creation throws, the old metadata is still in place, but the view has already
            // been cleared.
            m_metadata = m_factory->CreateNewSqlCTypeMetadata(in_cType);
        }

        void SqlCData::ClearView()
        {
            m_data = nullptr;
            m_offset = 0;
            m_convertedLength = 0;
            m_isNull = false;
            m_isWriteWanted = true;
        }
    }
}
