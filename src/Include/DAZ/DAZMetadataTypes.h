#ifndef KADRO_DAZ_DAZMETADATATYPES_H
#define KADRO_DAZ_DAZMETADATATYPES_H

// The types a catalog call is described with, as far as the statement and connection interfaces
// name them.

#include "Support/kadro_wstring.h"

#include <cstdint>
#include <map>

namespace Kadro
{
    namespace DAZ
    {
        /// The catalog results; the ODBC layer numbers its catalog functions the same way.
        enum DAZMetadataTableID : int32_t
        {
            DAZ_TABLES_METADATA = 0,
            DAZ_CATALOGS_METADATA = 1,
            DAZ_SCHEMAS_METADATA = 2,
            DAZ_TABLE_TYPES_METADATA = 3,
            DAZ_TABLE_PRIVILEGES_METADATA = 4,
            DAZ_COLUMNS_METADATA = 5,
            DAZ_COLUMN_PRIVILEGES_METADATA = 6,
            DAZ_FOREIGN_KEYS_METADATA = 7,
            DAZ_PRIMARY_KEYS_METADATA = 8,
            DAZ_SPECIAL_COLUMNS_METADATA = 9,
            DAZ_STATISTICS_METADATA = 10,
            DAZ_PROCEDURES_METADATA = 11,
            DAZ_PROCEDURE_COLUMNS_METADATA = 12,
            DAZ_TYPE_INFO_METADATA = 13,
            DAZ_CATALOG_SCHEMAS_METADATA = 14,
            DAZ_FUNCTIONS_JDBC4_METADATA = 15,
            DAZ_FUNCTION_COLUMNS_JDBC4_METADATA = 16,
            DAZ_PSEUDO_COLUMNS_JDBC41_METADATA = 17
        };

        /// Names the columns of the catalog results; its members come with the catalog framework.
        enum DAZOutputMetadataColumnTag : int32_t;

        /// What a catalog call asked for, by column; a null string stands for "null or empty".
        typedef std::map<DAZOutputMetadataColumnTag, Support::kadro_wstring> DAZMetadataRestrictionMap;

        class DAZMetadataFilter;
        class DAZMetadataSource;
        class DAZOutputMetadataColumn;
    }
}

#endif
