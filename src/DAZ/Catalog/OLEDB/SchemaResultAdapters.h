#ifndef KADRO_DAZ_CATALOG_OLEDB_SCHEMARESULTADAPTERS_H
#define KADRO_DAZ_CATALOG_OLEDB_SCHEMARESULTADAPTERS_H

#include "DAZ/DAZMetadataTypes.h"
#include "Support/Variant.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IResult;

        namespace OLEDB
        {
            /// A catalog result in the OLE DB schema-rowset conventions: wrapped in its table's
            /// adapter, or itself when its table has none. Takes the result, also when it throws.
            IResult* AdaptSchemaResult(DAZMetadataTableID in_tableID,
                                       std::vector<Support::Variant> const& in_restrictions, IResult* in_result);
        }
    }
}

#endif
