/*
 * Answers one question for the driver: given a server type number, how are a result column and a
 * parameter of that type described? The answers sit in a constant table with one row per number,
 * and ZEVFindServerType finds a row by binary search. That search works only on sorted rows, so
 * Ascending checks the order while the code is being compiled and a misplaced row stops the build.
 * Nothing is filled in or changed at run time, so there is no set-up call and no shared state to
 * guard. A new type needs its number in ZEVServerTypes.h and a row here at the place its number
 * dictates.
 */
#include "DataEngine/ZEVServerTypeCatalog.h"

#include <algorithm>
#include <iterator>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            // By type number. A type not here is an unknown character column and an undescribed
            // parameter.
            constexpr ZEVServerType SERVER_TYPES[] = {
                {ZEV_OID_BOOL, "bool", ZEVColumnRule::BOOLEAN, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::BOOLEAN},
                {ZEV_OID_BYTEA, "bytea", ZEVColumnRule::BYTEA, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::BYTEA},
                {ZEV_OID_CHAR, "bpchar", ZEVColumnRule::CHARACTER, 1, ZEVParameterRule::UNLISTED},
                {ZEV_OID_NAME, "name", ZEVColumnRule::CHARACTER, 63, ZEVParameterRule::UNLISTED},
                {ZEV_OID_INT8, "int8", ZEVColumnRule::BIGINT, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::BIGINT},
                {ZEV_OID_INT2, "int2", ZEVColumnRule::SMALLINT, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::SMALLINT},
                {ZEV_OID_INT2VECTOR, "int2vector", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_INT4, "int4", ZEVColumnRule::INTEGER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::INTEGER},
                {ZEV_OID_REGPROC, "regproc", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_TEXT, "text", ZEVColumnRule::TEXT, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::TEXT},
                {ZEV_OID_OID, "oid", ZEVColumnRule::UNSIGNED_INTEGER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::UNLISTED},
                {ZEV_OID_TID, "tid", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_XID, "xid", ZEVColumnRule::INTEGER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::INTEGER},
                {ZEV_OID_CID, "cid", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::UNLISTED},
                {ZEV_OID_OIDVECTOR, "oidvector", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_PGDDLCOMMAND, "pgddlcommand", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_JSON, "json", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_XML, "xml", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::LONG_TEXT},
                {ZEV_OID_PG_NODE_TREE, "pg_node_tree", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_POINT, "point", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_LSEG, "lseg", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_PATH, "path", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_BOX, "box", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_POLYGON, "polygon", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_LINE, "line", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::UNLISTED},
                {ZEV_OID_CIDR, "cidr", ZEVColumnRule::CHARACTER, 50, ZEVParameterRule::VARCHAR},
                {ZEV_OID_FLOAT4, "float4", ZEVColumnRule::REAL, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::REAL},
                {ZEV_OID_FLOAT8, "float8", ZEVColumnRule::FLOAT, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::FLOAT},
                {ZEV_OID_ABSTIME, "abstime", ZEVColumnRule::ABSTIME, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::UNLISTED},
                {ZEV_OID_RELTIME, "reltime", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_TINTERVAL, "tinterval", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_UNKNOWN, "unknown", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_LONG_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_CIRCLE, "circle", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_MACADDR8, "macaddr8", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_MONEY, "money", ZEVColumnRule::MONEY, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::DECIMAL},
                {ZEV_OID_MACADDR, "macaddr", ZEVColumnRule::CHARACTER, 17, ZEVParameterRule::VARCHAR},
                {ZEV_OID_INET, "inet", ZEVColumnRule::CHARACTER, 50, ZEVParameterRule::VARCHAR},
                {ZEV_OID_CHAR_ARRAY, "_char", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_INT2_ARRAY, "_int2", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_INT4_ARRAY, "_int4", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_TEXT_ARRAY, "_text", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_FLOAT4_ARRAY, "_float4", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_OID_ARRAY, "_oid", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_ACLITEM, "aclitem", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_ACLITEM_ARRAY, "_aclitem", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_BPCHAR, "bpchar", ZEVColumnRule::CHARACTER, ZEV_SIZE_FROM_MODIFIER,
                 ZEVParameterRule::FIXED_CHAR},
                {ZEV_OID_VARCHAR, "varchar", ZEVColumnRule::CHARACTER, ZEV_SIZE_FROM_MODIFIER,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_DATE, "date", ZEVColumnRule::DATE, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::DATE},
                {ZEV_OID_TIME, "time", ZEVColumnRule::TIME, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::TIME},
                {ZEV_OID_TIMESTAMP, "timestamp", ZEVColumnRule::TIMESTAMP, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::TIMESTAMP},
                {ZEV_OID_TIMESTAMPTZ, "timestamptz", ZEVColumnRule::TIMESTAMP, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::TIMESTAMP},
                {ZEV_OID_INTERVAL, "interval", ZEVColumnRule::CHARACTER, 32, ZEVParameterRule::DATE},
                {ZEV_OID_CSTRING_ARRAY, "cstringarray", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_TIMETZ, "timetz", ZEVColumnRule::TIME, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::TIME},
                {ZEV_OID_BIT, "bit", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_VARBIT, "varbit", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_NUMERIC, "numeric", ZEVColumnRule::NUMERIC, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::NUMERIC},
                {ZEV_OID_REFCURSOR, "refcursor", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_REGPROCEDURE, "regprocedure", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGOPER, "regoper", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGOPERATOR, "regoperator", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGCLASS, "regclass", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGTYPE, "regtype", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGTYPE_ARRAY, "regtypearray", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_CSTRING, "cstring", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_ANYARRAY, "anyarray", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNSIZED_VARCHAR},
                {ZEV_OID_UUID, "uuid", ZEVColumnRule::GUID, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::GUID},
                {ZEV_OID_TXID_SNAPSHOT, "txid_snapshot", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_GEOMETRY, "geometry", ZEVColumnRule::GEOMETRY, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::LONG_BINARY},
                {ZEV_OID_PG_LSN, "pg_lsn", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::UNLISTED},
                {ZEV_OID_PG_NDISTINCT, "pgndistinct", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_PG_DEPENDENCIES, "pgdependencies", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_TSVECTOR, "tsvector", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_TSQUERY, "tsquery", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_GTSVECTOR, "gtsvector", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGCONFIG, "regconfig", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGDICTIONARY, "regdictionary", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_JSONB, "jsonb", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_ANYRANGE, "anyrange", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_INT4RANGE, "int4range", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_NUMRANGE, "numrange", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_TSRANGE, "tsrange", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::VARCHAR},
                {ZEV_OID_TSTZRANGE, "tstzrange", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_DATERANGE, "daterange", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_INT8RANGE, "int8range", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
                {ZEV_OID_GEOMETRY_HEX, "geometry", ZEVColumnRule::GEOMETRY, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::LONG_BINARY},
                {ZEV_OID_SUPER, "super", ZEVColumnRule::SUPER, ZEV_SIZE_MAX_VARCHAR, ZEVParameterRule::SUPER},
                {ZEV_OID_REGNAMESPACE, "regnamespace", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_REGROLE, "regrole", ZEVColumnRule::CHARACTER, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::UNLISTED},
                {ZEV_OID_WAREHOUSE_TEXT_17100, "unknown", ZEVColumnRule::UNKNOWN, ZEV_SIZE_MAX_VARCHAR,
                 ZEVParameterRule::VARCHAR},
            };

            // Compares each row of SERVER_TYPES with the one before it and gives up at the first
            // pair out of order. It is constexpr so that the static_assert below can evaluate it
            // during compilation; nothing calls it at run time. The place of a row depends on the
            // value of its constant, not on its name or its kind: geometry has number 3000, so its
            // row stands between txid_snapshot (2970) and pg_lsn (3220), far from the other
            // warehouse types.
            constexpr bool Ascending()
            {
                // Starts at 1 because every step looks back at row i - 1. The bound is the size of
                // the whole array divided by the size of one row, so it follows the table when
                // rows are added or removed. A table of a single row would skip the loop and count
                // as ascending.
                for (size_t i = 1; i < sizeof(SERVER_TYPES) / sizeof(SERVER_TYPES[0]); ++i)
                {
                    // Equality fails as well as a falling number, which is what makes the numbers
                    // unique. With rows 3220 and then 3000 the test 3220 >= 3000 holds and the
                    // result is false; the same happens for 23 followed by 23. A duplicate has to
                    // be refused because the search below stops at the first row of a given
                    // number, so a second one could never be returned and its rules would have no
                    // effect.
                    if (SERVER_TYPES[i - 1].m_oid >= SERVER_TYPES[i].m_oid)
                    {
                        return false;
                    }
                }
                return true;
            }
            // Ties the table to the search that relies on it. Without this line a misplaced row
            // would still compile, and the binary search could then step past rows that exist and
            // report listed types as missing. Only the order and uniqueness of the numbers are
            // checked here: a row with the wrong name, size or rule passes, so those fields need
            // care when a row is edited.
            static_assert(Ascending(), "one row per type number, in ascending order");
        }

        // The result points into the constant table, so it stays valid for the whole run, is
        // shared by all callers and must not be freed. A row being found does not mean that a
        // parameter of the type is described: oid (26) has a row, yet its parameter rule is
        // UNLISTED, so callers have to look at m_parameter too. The name is no substitute for the
        // number, since some names occur twice: "bpchar" for 18 and 1042, "geometry" for 3000 and
        // 3999, "unknown" for 705 and 17100.
        ZEVServerType const* ZEVFindServerType(Oid in_oid)
        {
            // One past the last row. It bounds the search and is also what the search returns when
            // every row has a smaller number, so it is kept to be compared with the result
            // afterwards and must never be dereferenced.
            ZEVServerType const* const end = std::end(SERVER_TYPES);
            // Finds the first row whose number is not less than in_oid, halving the range at each
            // step. The lambda takes a row on the left and a bare number on the right, the
            // argument order lower_bound uses, so no dummy row has to be built for the comparison.
            // For 23 it stops at the int4 row. For 31, which has no row, it stops at pgddlcommand
            // (32), the next higher number. For 20000 it runs past the last row, 17100, and gives
            // end.
            ZEVServerType const* const found =
                std::lower_bound(std::begin(SERVER_TYPES), end, in_oid,
                                 [](ZEVServerType const& in_row, Oid in_value) { return in_row.m_oid < in_value; });
            // Both tests are needed, in this order. The first catches a number above the last row,
            // where there is no row to read; the short circuit then keeps m_oid from being read
            // through end. The second catches a gap in the numbers: 31 landed on row 32, and 0
            // lands on the first row, bool (16), so without it an unlisted type would be given the
            // rules of its higher neighbour.
            return ((end != found) && (in_oid == found->m_oid)) ? found : nullptr;
        }
    }
}
