#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_CATALOG_CATALOGQUERYBUILDER_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_CATALOG_CATALOGQUERYBUILDER_H

// The SQL that answers a catalog function on the warehouse's system views. Argument values never
// enter the text: each filter is a numbered placeholder ("$n") that the data engine binds, and
// the text depends only on the function, which arguments are null, the catalog mode, the
// external-schema answer and the session's settings.

#include "DAZ/DAZMetadataTypes.h"
#include "Support/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        struct ZEVSettings;

        /// What every builder reads.
        struct CatalogQueryInput
        {
            std::vector<Support::Variant> const& m_restrictions;
            ZEVSettings const& m_settings;
            /// The external-schema probe's answer (tables and columns only).
            bool m_useNewSchemaView;
            /// The session currency's fraction digits: the scale money columns are described with.
            int16_t m_moneyFractionDigits = 2;
        };

        namespace CatalogQueryBuilder
        {
            /// Writes the query of the function into out_query and answers true, or answers false
            /// when no query answers it (column privileges, statistics, type information and any
            /// other identifier), which leaves the call to the catalog framework.
            bool BuildCatalogQuery(DAZ::DAZMetadataTableID in_tableID, CatalogQueryInput const& in_input,
                                   std::string& out_query);

            /// All-databases mode: DatabaseMetadataCurrentDbOnly off and the server reported
            /// "datashare_enabled" as "on".
            bool IsAllDatabasesMode(ZEVSettings const& in_settings);

            /// The restrictions of a call with SQL_ATTR_METADATA_ID on: each name argument is an
            /// identifier, not a pattern. A quoted one (in_quote at both ends, blanks around them
            /// dropped) is the text between the quotes, a doubled quote standing for one; an unquoted
            /// one loses its trailing blanks and is folded to lower case, as the server folds names.
            /// The arguments a query compares with LIKE then have their backslashes, "%" and "_" escaped,
            /// so they match only themselves. Other arguments (table types, numbers) are unchanged.
            std::vector<Support::Variant> AsIdentifiers(DAZ::DAZMetadataTableID in_tableID,
                                                        std::vector<Support::Variant> const& in_restrictions,
                                                        Support::kadro_wstring const& in_quote);

            /// The items of a table-type list: split at commas (empty items kept), each trimmed,
            /// one pair of enclosing single quotes removed and trimmed again.
            std::vector<std::string> SplitTableTypes(std::string const& in_list);

            /// The prepared statement's name and the values bound to its placeholders, in
            /// placeholder order. The name tells every text of the function apart.
            void NameStatement(DAZ::DAZMetadataTableID in_tableID, CatalogQueryInput const& in_input,
                               std::string& out_name, std::vector<std::string>& out_values);

            // The builders, one per function (the dispatch's table).
            bool BuildTablesQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildCatalogOnlyQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildSchemaOnlyQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildTableTypesOnlyQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildTablePrivilegesQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildColumnsQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildForeignKeysQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildPrimaryKeysQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildSpecialColumnsQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildStatisticsQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildProceduresQuery(CatalogQueryInput const& in_input, std::string& out_query);
            bool BuildProcedureColumnsQuery(CatalogQueryInput const& in_input, std::string& out_query);
        }

        namespace CatalogText
        {
            /// The restriction at the index: null when absent or when the application passed a
            /// null pointer.
            Support::kadro_wstring Restriction(CatalogQueryInput const& in_input, size_t in_index);
            bool IsGiven(CatalogQueryInput const& in_input, size_t in_index);

            /// Replaces every "{NAME}" of the text by its value from the session's settings and
            /// ODBC version (type codes, sizes and the ODBC 2 or 3 result labels).
            std::string Fill(std::string const& in_text, ZEVSettings const& in_settings);

            /// One arm group of a CASE item: each test separated by "|" gets its own arm with the
            /// result.
            struct Arm
            {
                char const* m_tests;
                char const* m_result;
            };

            /// Opening, " WHEN test THEN result" per arm, " ELSE result" when given, closing.
            std::string CaseItem(char const* in_opening, std::vector<Arm> const& in_arms, char const* in_else,
                                 char const* in_closing);
        }
    }
}

#endif
