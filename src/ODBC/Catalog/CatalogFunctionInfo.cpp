/*
 * Answers two questions about a catalog function id: its printable name and its metadata table id.
 * Names come from an array indexed by the id, table ids from a map that the constructor of the one
 * shared instance fills. An unknown id gets a fallback text from the first lookup but an exception
 * from the second.
 */
#include "Catalog/CatalogFunctionInfo.h"

#include "Exceptions/ODBCInternalException.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace ODBC
    {
        // Indexed by the numeric id, so the order must follow CatalogFunctionId: 0 gives
        // "SQLTables", 13 "SQLGetTypeInfo".
        char const* const CatalogFunctionInfo::s_names[CatalogFunctionInfo::s_count] = {
            "SQLTables",           "SQLTables (catalogs)", "SQLTables (schemas)", "SQLTables (table types)",
            "SQLTablePrivileges",  "SQLColumns",           "SQLColumnPrivileges", "SQLForeignKeys",
            "SQLPrimaryKeys",      "SQLSpecialColumns",    "SQLStatistics",       "SQLProcedures",
            "SQLProcedureColumns", "SQLGetTypeInfo"};

        CatalogFunctionInfo const CatalogFunctionInfo::s_instance;

        CatalogFunctionInfo::CatalogFunctionInfo()
        {
            InitializeCatalogFunctionIdToDAZMetadataTableIdMap();
        }

        void CatalogFunctionInfo::InitializeCatalogFunctionIdToDAZMetadataTableIdMap()
        {
            for (int id = 0; id < s_count; ++id)
            {
                // Relies on both enumerations numbering their entries alike: id 5 maps to table id
                // 5. Reordering only one would silently pair wrong tables.
                m_tableIds.emplace(static_cast<CatalogFunctionId>(id), static_cast<DAZ::DAZMetadataTableID>(id));
            }
        }

        CatalogFunctionInfo const& CatalogFunctionInfo::GetInstance()
        {
            return s_instance;
        }

        char const* CatalogFunctionInfo::GetString(CatalogFunctionId in_id) const
        {
            int index = static_cast<int>(in_id);
            return (index >= 0 && index < s_count) ? s_names[index] : "Unknown catalog function";
        }

        DAZ::DAZMetadataTableID
        CatalogFunctionInfo::GetDAZMetadataTableIdForCatalogFunctionId(CatalogFunctionId in_id) const
        {
            auto found = m_tableIds.find(in_id);
            if (m_tableIds.end() == found)
            {
                KDRAISE(ODBCInternalException, Support::kadro_wstring("MetadataTableIDNotFoundForCatalogFunctionId"));
            }
            return found->second;
        }
    }
}
