#ifndef KADRO_ODBC_CATALOG_CATALOGFUNCTIONUTILITIES_H
#define KADRO_ODBC_CATALOG_CATALOGFUNCTIONUTILITIES_H

#include "Catalog/CatalogFunctionInfo.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// What the catalog argument checks read of a statement and its connection. The statement
        /// supplies it over its connection's SQLGetInfo answers, its attribute store, its data store
        /// connection and the driver's ODBC semantics; tests supply their own.
        class ICatalogContext
        {
        public:
            virtual ~ICatalogContext() {}

            /// A string information value; the null string when the connection has none.
            virtual Support::kadro_wstring GetInfoString(uint16_t in_infoType) = 0;
            /// A numeric information value (the limits as 16-bit, SQL_SCHEMA_USAGE as 32-bit).
            virtual uint32_t GetInfoInteger(uint16_t in_infoType) = 0;
            /// DAZPropertyUtilities::HasSchemaSupport of the data store connection.
            virtual bool HasSchemaSupport() = 0;
            /// A statement attribute as an unsigned native integer.
            virtual uint64_t GetStatementAttribute(int32_t in_attribute) = 0;
            /// ODBCSemantics::GetFilterForNullCatalog for the statement's data store statement.
            virtual Support::kadro_wstring GetSemanticsFilterForNullCatalog(DAZ::DAZMetadataTableID in_table) = 0;
        };

        /// The argument rules of the catalog functions, checked before the data engine is asked, and
        /// the filter a NULL catalog stands for. The checks change nothing; the first rule that fails
        /// throws (HY009 null argument, HY090 name too long, HYC00 feature not supported).
        class CatalogFunctionUtilities
        {
        public:
            static void ValidateParametersForCatalogFunction(ICatalogContext& in_context, CatalogFunctionId in_id,
                                                             std::vector<Support::Variant> const& in_parameters,
                                                             bool in_metadataId);

            static void
            CheckOptionalFeaturesSupportedForCatalogFunction(ICatalogContext& in_context, CatalogFunctionId in_id,
                                                             std::vector<Support::Variant> const& in_parameters);

            /// The filter a NULL catalog stands for, escaped as a search pattern when asked.
            static Support::kadro_wstring GetFilterForNullCatalog(DAZ::DAZMetadataTableID in_table,
                                                                  ICatalogContext& in_context, bool in_escape);

            /// The length a search pattern can match at most: "%" counts 0, an escaped character 1.
            /// An escape string that is not one character is 22019.
            static int GetActualLength(Support::kadro_wstring const& in_name, Support::kadro_wstring const& in_escape);

            /// Appends the catalog argument of a catalog call: the catalog as given, or for a NULL
            /// catalog the null-catalog filter when the data source has catalogs and SQL_ATTR_METADATA_ID
            /// is off.
            static void AddCatalogParameter(DAZ::DAZMetadataTableID in_table, ICatalogContext& in_context,
                                            Support::kadro_wstring const& in_catalog, bool in_escape,
                                            std::vector<Support::Variant>& out_parameters);

            /// SQLTables escapes the null-catalog filter for ODBC 3 applications, not for ODBC 2 ones.
            static bool EscapeNullCatalogFilter(uint32_t in_odbcVersion) { return 2 != in_odbcVersion; }
        };
    }
}

#endif
