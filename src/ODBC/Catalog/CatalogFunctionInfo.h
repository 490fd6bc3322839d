#ifndef KADRO_ODBC_CATALOG_CATALOGFUNCTIONINFO_H
#define KADRO_ODBC_CATALOG_CATALOGFUNCTIONINFO_H

#include "DAZ/DAZMetadataTypes.h"

#include <map>

namespace Kadro
{
    namespace ODBC
    {
        /// The catalog function of a call: 0 SQLTables, 1 to 3 its catalog, schema and table-type
        /// lists, 4 SQLTablePrivileges ... 13 SQLGetTypeInfo (the numbers of their catalog results).
        typedef DAZ::DAZMetadataTableID CatalogFunctionId;

        /// The names of the catalog functions and the catalog results they ask for. One read-only
        /// instance, complete before any ODBC call.
        class CatalogFunctionInfo
        {
        public:
            static CatalogFunctionInfo const& GetInstance();

            /// The display name ("SQLTables (catalogs)" ...); "Unknown catalog function" outside 0 to 13.
            char const* GetString(CatalogFunctionId in_id) const;

            /// The catalog result of the function; an unknown id is an internal error (HY000
            /// "MetadataTableIDNotFoundForCatalogFunctionId").
            DAZ::DAZMetadataTableID GetDAZMetadataTableIdForCatalogFunctionId(CatalogFunctionId in_id) const;

            static int const s_count = 14;

        private:
            CatalogFunctionInfo();
            void InitializeCatalogFunctionIdToDAZMetadataTableIdMap();

            std::map<CatalogFunctionId, DAZ::DAZMetadataTableID> m_tableIds;
            static char const* const s_names[s_count];
            static CatalogFunctionInfo const s_instance;
        };
    }
}

#endif
