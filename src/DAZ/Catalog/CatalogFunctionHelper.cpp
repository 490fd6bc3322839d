/*
 * Answers how wide a catalog result column must be. The tag is looked up in the shared column
 * table, and its entry yields either a fixed size or the key of the connection property that holds
 * the limit.
 */
#include "DAZ/CatalogFunctionHelper.h"

#include "Catalog/CatalogColumnTable.h"
#include "DAZ/IConnection.h"
#include "Support/AttributeData.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        namespace
        {
            /// The size a name column gets from a connection without a limit.
            constexpr uint16_t UNLIMITED_NAME_SIZE = 1024;
        }

        // The connection is borrowed: the destructor does not delete it.
        IDataEngine::CatalogFunctionHelper::CatalogFunctionHelper(IConnection* in_connection) :
            m_connection(in_connection)
        {
        }

        IDataEngine::CatalogFunctionHelper::~CatalogFunctionHelper() {}

        uint16_t IDataEngine::CatalogFunctionHelper::GetColumnSize(DAZOutputMetadataColumnTag in_tag,
                                                                   DAZMetadataTableID) const
        {
            Catalog::ColumnDescription const* const column = Catalog::FindColumnDescription(in_tag);
            if (nullptr == column)
            {
                Catalog::ThrowInvalidColumnTag(in_tag);
            }
            if (!column->sizeFromConnection)
            {
                return static_cast<uint16_t>(column->size);
            }
            // On this path size is a property key, not a length, so only here is a connection
            // required.
            KD_ASSERT(nullptr != m_connection);
            uint16_t const limit =
                m_connection->GetProperty(static_cast<DAZConnPropertyKey>(column->size))->GetUInt16Value();
            // A limit of 128 is returned as it is, while 0 becomes 1024.
            return (0 == limit) ? UNLIMITED_NAME_SIZE : limit;
        }
    }
}
