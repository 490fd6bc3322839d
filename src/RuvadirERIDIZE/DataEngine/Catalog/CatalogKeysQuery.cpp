// SQLPrimaryKeys and SQLForeignKeys from the server's own catalog of the connected database.
// Names are compared with "=" and bound as parameters.

#include "Core/ZEVSettings.h"
#include "DataEngine/Catalog/CatalogQueryBuilder.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using CatalogText::Fill;
        using CatalogText::IsGiven;

        // Placeholders are numbered by the names that are given, not by argument position: schema
        // and table give $1 and $2, a table alone gives $1. NameStatement collects restrictions 1
        // and 2 in the same order and skips null ones, so a change to the numbering here needs the
        // same change there.
        bool CatalogQueryBuilder::BuildPrimaryKeysQuery(CatalogQueryInput const& in_input, std::string& out_query)
        {
            std::string query = "SELECT current_database() AS {TABLE_CAT}, n.nspname AS {TABLE_SCHEM}, ";
            query += "tc.relname AS TABLE_NAME, ta.attname AS COLUMN_NAME, ia.attnum AS KEY_SEQ, ic.relname AS PK_NAME "
                     "FROM pg_catalog.pg_attribute ta, pg_catalog.pg_attribute ia, pg_catalog.pg_class tc, "
                     "pg_catalog.pg_index i, pg_catalog.pg_namespace n, pg_catalog.pg_class ic ";
            if (IsGiven(in_input, 1))
            {
                query += "WHERE n.nspname = $1::varchar ";
                if (IsGiven(in_input, 2))
                {
                    query += "AND tc.relname = $2::varchar ";
                }
            }
            else if (IsGiven(in_input, 2))
            {
                query += "WHERE tc.relname = $1::varchar ";
            }
            // Without any name the conditions still need their WHERE.
            query += IsGiven(in_input, 1) || IsGiven(in_input, 2) ? "AND " : "WHERE ";
            // indkey counts from 0 and the index's own columns count from 1, hence the -1. For a
            // key on (b, a), where a is column 1 and b is column 2, indkey holds 2 1: index column
            // 1 reads indkey[0] = 2 and yields b with KEY_SEQ 1.
            query +=
                "tc.oid = i.indrelid AND n.oid = tc.relnamespace AND i.indisprimary = 't' AND ia.attrelid = "
                "i.indexrelid AND ta.attrelid = i.indrelid AND ta.attnum = i.indkey[ia.attnum-1] AND (NOT "
                "ta.attisdropped) AND (NOT ia.attisdropped) AND ic.oid = i.indexrelid ORDER BY current_database(), "
                "n.nspname, tc.relname, ia.attnum";
            out_query = Fill(query, in_input.m_settings);
            return true;
        }

        // The inner select picks the constraints of one table, and the tail joins the names and
        // columns of both sides to it. Which side is picked, and how the placeholders count,
        // depends on the tables given; NameStatement repeats the same choice to order the values.
        bool CatalogQueryBuilder::BuildForeignKeysQuery(CatalogQueryInput const& in_input, std::string& out_query)
        {
            bool const pkTable = IsGiven(in_input, 2);
            bool const fkTable = IsGiven(in_input, 5);
            // Cleared first, so a call without either table returns true with an empty text.
            out_query.clear();
            if (!pkTable && !fkTable)
            {
                // The ODBC layer refuses this call before it gets here.
                return true;
            }
            enum
            {
                SHAPE_A,
                SHAPE_B,
                SHAPE_C
            } const shape = (pkTable && fkTable) ? SHAPE_C : (fkTable ? SHAPE_A : SHAPE_B);

            std::string query = "SELECT current_database() AS {PKTABLE_CAT}, n2.nspname AS {PKTABLE_SCHEM}, ";
            query += "c2.relname AS PKTABLE_NAME, a2.attname AS PKCOLUMN_NAME, current_database() AS {FKTABLE_CAT}, "
                     "n1.nspname AS {FKTABLE_SCHEM}, ";
            // The rule letters become ODBC's codes: cascade 0, restrict 1, set null 2, set default
            // 4, and no action 3 through the ELSE. Deferrability is 5 for initially deferred, 6
            // for initially immediate and 7 for not deferrable.
            query += "c1.relname AS FKTABLE_NAME, a1.attname AS FKCOLUMN_NAME, i::int2 AS KEY_SEQ, CASE "
                     "ref.confupdtype WHEN 'c' THEN 0::int2 WHEN 'n' THEN 2::int2 WHEN 'd' THEN 4::int2 WHEN 'r' THEN "
                     "1::int2 ELSE 3::int2 END AS UPDATE_RULE, CASE ref.confdeltype WHEN 'c' THEN 0::int2 WHEN 'n' "
                     "THEN 2::int2 WHEN 'd' THEN 4::int2 WHEN 'r' THEN 1::int2 ELSE 3::int2 END AS DELETE_RULE, "
                     "ref.conname AS FK_NAME, cn.conname AS PK_NAME, CASE WHEN ref.condeferrable THEN CASE WHEN "
                     "ref.condeferred THEN 5::int2 ELSE 6::int2 END ELSE 7::int2 END AS DEFERRABILITY FROM "
                     "((((((((SELECT cn.oid, conrelid, conkey, confrelid, confkey, GENERATE_SERIES(ARRAY_LOWER(conkey, "
                     "1), ARRAY_UPPER(conkey, 1)) AS i, confupdtype, confdeltype, conname, condeferrable, condeferred "
                     "FROM pg_catalog.pg_constraint cn, pg_catalog.pg_class c, pg_catalog.pg_namespace n WHERE contype "
                     "= 'f' ";
            // c is the table that the name filters below test: the referenced table for B, the
            // referencing one for A and C.
            query += (SHAPE_B == shape) ? "AND confrelid = c.oid " : "AND conrelid = c.oid ";
            query += "AND n.oid = c.relnamespace ";

            // The side the inner query selects: the foreign-key table's, or the primary key's for B.
            size_t const schemaIndex = (SHAPE_B == shape) ? 1 : 4;
            // In shape C $1 belongs to the primary-key table in the outer WHERE, so the inner
            // filters start at $2.
            int const first = (SHAPE_C == shape) ? 2 : 1;
            if (IsGiven(in_input, schemaIndex))
            {
                query += "AND n.nspname = $" + std::to_string(first) + "::varchar ";
                query += "AND relname = $" + std::to_string(first + 1) + "::varchar ";
            }
            else
            {
                // Without a schema one placeholder fewer is used, and the search is confined to
                // the session's current schema.
                query += "AND relname = $" + std::to_string(first) + "::varchar ";
                query += "AND n.nspname = current_schema() ";
            }

            // The eight closing parentheses match the eight opened before the inner SELECT: one
            // for the select, seven for the joins. Each i picks one column pair, so a two-column
            // key gives rows for i = 1 and 2. The outer join on cn keeps keys whose target table
            // has no primary key, with a null PK_NAME.
            std::string const tail =
                ") ref INNER JOIN pg_catalog.pg_class c1 ON c1.oid = ref.conrelid) INNER JOIN pg_catalog.pg_namespace "
                "n1 ON  n1.oid = c1.relnamespace) INNER JOIN pg_catalog.pg_attribute a1 ON  a1.attrelid = c1.oid AND "
                "a1.attnum = conkey[i]) INNER JOIN pg_catalog.pg_class c2 ON  c2.oid = ref.confrelid) INNER JOIN "
                "pg_catalog.pg_namespace n2 ON  n2.oid = c2.relnamespace) INNER JOIN pg_catalog.pg_attribute a2 ON  "
                "a2.attrelid = c2.oid AND a2.attnum = confkey[i]) LEFT OUTER JOIN pg_catalog.pg_constraint cn ON "
                "cn.conrelid = ref.confrelid AND cn.contype = 'p') ";
            std::string const order = "ORDER BY ref.oid, ref.i ";
            switch (shape)
            {
            case SHAPE_A:
                query += " " + tail + order;
                break;
            case SHAPE_B:
                query += " " + tail;
                break;
            case SHAPE_C:
                query += tail + "WHERE c2.relname = $1::varchar " + order;
                break;
            }
            out_query = Fill(query, in_input.m_settings);
            return true;
        }
    }
}
