/*
 * Adds a tag and a derived ID to a DAZColumn, and lets the column's metadata be exchanged after
 * construction.
 */
#include "DAZ/DAZOutputMetadataColumn.h"

#include "DAZ/DAZColumnMetadata.h"
#include "Support/KadroAssert.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::AutoPtr;
        using Support::SqlTypeMetadata;

        DAZOutputMetadataColumn::DAZOutputMetadataColumn(SqlTypeMetadata* in_metadata,
                                                         DAZColumnMetadata* in_columnMetadata,
                                                         DAZOutputMetadataColumnTag in_tag,
                                                         DAZDerivedMetadataColumnID in_derivedID) :
            DAZColumn(in_metadata, in_columnMetadata),
            m_tag(in_tag), m_derivedID(in_derivedID)
        {
            KD_ASSERT(in_metadata);
            KD_ASSERT(in_columnMetadata);
        }

        DAZOutputMetadataColumn::~DAZOutputMetadataColumn() {}

        void DAZOutputMetadataColumn::ReplaceMetadata(AutoPtr<SqlTypeMetadata>& io_metadata,
                                                      AutoPtr<DAZColumnMetadata>& io_columnMetadata)
        {
            // The column must already have both kinds of metadata before an exchange.
            KD_ASSERT(GetMetadata() && GetColumnMetadata());
            // The holders give up their pointers so that ExchangeMetadata can work on plain ones.
            // Whatever the two variables hold afterwards goes back into the holders, which own it
            // again and free it.
            SqlTypeMetadata* metadata = io_metadata.Detach();
            DAZColumnMetadata* columnMetadata = io_columnMetadata.Detach();
            ExchangeMetadata(metadata, columnMetadata);
            io_metadata.Attach(metadata);
            io_columnMetadata.Attach(columnMetadata);
        }
    }
}
