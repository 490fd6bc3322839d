// SQLProcedures from the warehouse's procedure view.

#include "Core/ZEVSettings.h"
#include "DataEngine/Catalog/CatalogQueryBuilder.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using CatalogText::Fill;
        using CatalogText::IsGiven;

        // Schema and name patterns are compared with LIKE and numbered by presence: both give $1
        // and $2, a name alone gives $1, in the order NameStatement delivers the values. prokind
        // becomes ODBC's procedure type, 1 for a procedure, 2 for a function and 0 for unknown.
        // The left join keeps procedures whose schema row is not found, unless a schema pattern is
        // given, which a null schema cannot match.
        bool CatalogQueryBuilder::BuildProceduresQuery(CatalogQueryInput const& in_input, std::string& out_query)
        {
            std::string query = "SELECT current_database() AS {PROCEDURE_CAT}, n.nspname AS {PROCEDURE_SCHEM},  ";
            query +=
                "proname AS PROCEDURE_NAME, CAST('' AS VARCHAR(256)) AS NUM_INPUT_PARAMS, CAST('' AS "
                "VARCHAR(256)) AS NUM_OUTPUT_PARAMS, CAST('' AS VARCHAR(256)) AS NUM_RESULT_SETS, CAST('' AS "
                "VARCHAR(256)) AS REMARKS, CASE prokind WHEN 'f' THEN 2 WHEN 'p' THEN 1 ELSE 0 END AS "
                "PROCEDURE_TYPE FROM pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON n.oid = p.pronamespace ";
            if (IsGiven(in_input, 1))
            {
                query += "WHERE n.nspname LIKE $1::varchar ";
                if (IsGiven(in_input, 2))
                {
                    query += "AND proname LIKE $2::varchar ";
                }
            }
            else if (IsGiven(in_input, 2))
            {
                query += "WHERE proname LIKE $1::varchar ";
            }
            query += "ORDER BY current_database(), n.nspname, proname";
            out_query = Fill(query, in_input.m_settings);
            return true;
        }
    }
}
