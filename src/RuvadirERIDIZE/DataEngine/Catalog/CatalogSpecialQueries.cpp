// SQLSpecialColumns, SQLTablePrivileges and SQLStatistics (the last answered by the catalog
// framework with no rows).

#include "Core/ZEVSettings.h"
#include "DataEngine/Catalog/CatalogQueryBuilder.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using CatalogText::Fill;
        using CatalogText::IsGiven;

        namespace
        {
            /// " and <schema> = $1::varchar  and <table> = $2::varchar " for the given names.
            std::string NameFilters(CatalogQueryInput const& in_input, char const* in_schema, char const* in_table)
            {
                // Placeholders are numbered by what is given, not by argument position, so they
                // stay contiguous. Schema "s" and table "t" produce $1 and $2, while a table alone
                // takes $1. With neither name the result is empty and the caller's query stays
                // unfiltered. Both fragments start with " and", so the text they are appended to
                // must already hold a where clause.
                std::string filters;
                if (IsGiven(in_input, 2))
                {
                    filters += std::string(" and ") + in_schema + " = $1::varchar ";
                    if (IsGiven(in_input, 3))
                    {
                        filters += std::string(" and ") + in_table + " = $2::varchar ";
                    }
                }
                else if (IsGiven(in_input, 3))
                {
                    filters += std::string(" and ") + in_table + " = $1::varchar ";
                }
                return filters;
            }

            // Compares the first argument as text with "1", the ODBC value of SQL_BEST_ROWID. A
            // null argument or any other value selects the row-version query instead.
            bool IsBestRowIdentifier(CatalogQueryInput const& in_input)
            {
                Support::kadro_wstring const type = CatalogText::Restriction(in_input, 0);
                return !type.IsNull() && (type == Support::kadro_wstring("1"));
            }
        }

        // Builds one of two queries with the same eight result columns, then appends the shared
        // name filters and fills in the braced labels. Both branches must end inside a where
        // clause on the aliases u and c, because the filters added after them refer to those
        // names.
        bool CatalogQueryBuilder::BuildSpecialColumnsQuery(CatalogQueryInput const& in_input, std::string& out_query)
        {
            std::string query;
            if (IsBestRowIdentifier(in_input))
            {
                query = "select CAST(2 AS SMALLINT) AS SCOPE,CAST('oid' AS VARCHAR(10)) AS COLUMN_NAME,CAST(4 as "
                        "smallint) AS DATA_TYPE,CAST('oid' AS VARCHAR(10)) AS TYPE_NAME,CAST(10 AS INTEGER) AS "
                        "{COLUMN_SIZE}, ";
                query += "CAST(4 AS INTEGER) AS {BUFFER_LENGTH}, CAST(0 AS SMALLINT) AS {DECIMAL_DIGITS}, ";
                query += "CAST(2 AS SMALLINT) AS PSEUDO_COLUMN from pg_catalog.pg_namespace u, pg_catalog.pg_class c "
                         "where u.oid = c.relnamespace and c.relhasoids in (select b.relhasoids from "
                         "pg_catalog.pg_namespace z, pg_catalog.pg_class b where z.oid = b.relnamespace ";
                // The same arguments filter the subquery here and the outer query below. Both
                // calls number their placeholders alike, so each value is bound once and $1 means
                // the schema in both places.
                query += NameFilters(in_input, "z.nspname", "b.relname");
                // Closes the parenthesis opened by "in (select". If no table matching the names
                // has relhasoids 't', the subquery is empty and the whole query returns no rows.
                query += " and b.relhasoids='t') ";
            }
            else
            {
                // A view (relkind 'v') is described by ctid and every other relation by xmin. Each
                // CASE below repeats that test, so the type, size and pseudo-column values must
                // change together.
                query =
                    "select CAST(NULL AS SMALLINT) AS SCOPE, CAST((case c.relkind when 'v' then 'ctid'  else "
                    "'xmin' END) AS VARCHAR(10)) AS COLUMN_NAME,CAST((case c.relkind when 'v' then - 9  else 4 END) "
                    "AS SMALLINT) AS DATA_TYPE,CAST((case c.relkind when 'v' then 'unknown'  else 'xid' END) AS "
                    "VARCHAR(10)) AS TYPE_NAME,CAST((case c.relkind when 'v' then 255 else 10 END) AS INTEGER) AS "
                    "{COLUMN_SIZE}, ";
                query += "CAST((case c.relkind when 'v' then 255  else 4 END) AS INTEGER) AS {BUFFER_LENGTH}, ";
                query += "CAST((case c.relkind when 'v' then - 1  else 0 END) AS SMALLINT) AS {DECIMAL_DIGITS}, ";
                query += "CAST((case c.relkind when 'v' then 1  else 2 END) AS SMALLINT) AS PSEUDO_COLUMN from "
                         "pg_catalog.pg_namespace u, pg_catalog.pg_class c where u.oid = c.relnamespace ";
            }
            query += NameFilters(in_input, "u.nspname", "c.relname");
            // Filling comes last because both branches leave labels such as {COLUMN_SIZE} in the
            // text, whose names depend on the ODBC version.
            out_query = Fill(query, in_input.m_settings);
            return true;
        }

        bool CatalogQueryBuilder::BuildTablePrivilegesQuery(CatalogQueryInput const& in_input, std::string& out_query)
        {
            std::string query = "SELECT table_catalog AS {TABLE_CAT}, table_schema AS {TABLE_SCHEM}, ";
            query += "table_name AS TABLE_NAME, grantor AS GRANTOR, grantee AS GRANTEE, privilege_type AS PRIVILEGE, "
                     "is_grantable AS IS_GRANTABLE FROM INFORMATION_SCHEMA.TABLE_PRIVILEGES ";
            // Schema and table are arguments 1 and 2 here, not 2 and 3 as in the special-columns
            // query, and they are compared as LIKE patterns. The first one given opens the WHERE
            // clause and takes $1, so a table without a schema must not use AND or $2.
            if (IsGiven(in_input, 1))
            {
                query += "WHERE table_schema LIKE $1::varchar ";
                if (IsGiven(in_input, 2))
                {
                    query += "AND table_name LIKE $2::varchar ";
                }
            }
            else if (IsGiven(in_input, 2))
            {
                query += "WHERE table_name LIKE $1::varchar ";
            }
            query += "ORDER BY privilege_type, table_catalog, table_schema, table_name";
            out_query = Fill(query, in_input.m_settings);
            return true;
        }

        bool CatalogQueryBuilder::BuildStatisticsQuery(CatalogQueryInput const&, std::string&)
        {
            // False leaves the call to the catalog framework; out_query is not touched.
            return false;
        }
    }
}
