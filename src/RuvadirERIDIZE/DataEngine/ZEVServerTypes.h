/*
 * Names the type numbers by which the server identifies the type of a value, so that the rest of
 * the driver need not repeat bare numbers. The values are fixed by the server and must match it
 * exactly; they are not the driver's to renumber. A constant alone changes nothing in the
 * catalogue lookup: the type stays unlisted until SERVER_TYPES has a row for it, placed by the
 * constant's value.
 */
#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVSERVERTYPES_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVSERVERTYPES_H

#include "ProtocolClient/PQClient.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        // Server type numbers: PostgreSQL's catalogue, then the warehouse's own types.
        constexpr Oid ZEV_OID_BOOL = 16;
        constexpr Oid ZEV_OID_BYTEA = 17;
        // PostgreSQL's one-byte internal type, not the SQL type CHAR(n), which is ZEV_OID_BPCHAR.
        // The catalogue names both "bpchar", but gives this one a fixed size of 1.
        constexpr Oid ZEV_OID_CHAR = 18;
        constexpr Oid ZEV_OID_NAME = 19;
        constexpr Oid ZEV_OID_INT8 = 20;
        constexpr Oid ZEV_OID_INT2 = 21;
        constexpr Oid ZEV_OID_INT2VECTOR = 22;
        constexpr Oid ZEV_OID_INT4 = 23;
        constexpr Oid ZEV_OID_REGPROC = 24;
        constexpr Oid ZEV_OID_TEXT = 25;
        constexpr Oid ZEV_OID_OID = 26;
        constexpr Oid ZEV_OID_TID = 27;
        // Described as an integer for columns and parameters, while its neighbour ZEV_OID_CID is a
        // character column with no parameter description.
        constexpr Oid ZEV_OID_XID = 28;
        constexpr Oid ZEV_OID_CID = 29;
        constexpr Oid ZEV_OID_OIDVECTOR = 30;
        constexpr Oid ZEV_OID_PGDDLCOMMAND = 32;
        constexpr Oid ZEV_OID_JSON = 114;
        constexpr Oid ZEV_OID_XML = 142;
        constexpr Oid ZEV_OID_PG_NODE_TREE = 194;
        constexpr Oid ZEV_OID_POINT = 600;
        constexpr Oid ZEV_OID_LSEG = 601;
        constexpr Oid ZEV_OID_PATH = 602;
        constexpr Oid ZEV_OID_BOX = 603;
        constexpr Oid ZEV_OID_POLYGON = 604;
        constexpr Oid ZEV_OID_LINE = 628;
        constexpr Oid ZEV_OID_CIDR = 650;
        constexpr Oid ZEV_OID_FLOAT4 = 700;
        constexpr Oid ZEV_OID_FLOAT8 = 701;
        constexpr Oid ZEV_OID_ABSTIME = 702;
        constexpr Oid ZEV_OID_RELTIME = 703;
        constexpr Oid ZEV_OID_TINTERVAL = 704;
        // PostgreSQL's own type called unknown, for a value whose type was not settled. It is a
        // listed type, unlike a number the catalogue does not have.
        constexpr Oid ZEV_OID_UNKNOWN = 705;
        constexpr Oid ZEV_OID_CIRCLE = 718;
        constexpr Oid ZEV_OID_MACADDR8 = 774;
        constexpr Oid ZEV_OID_MONEY = 790;
        constexpr Oid ZEV_OID_MACADDR = 829;
        constexpr Oid ZEV_OID_INET = 869;
        // An array type has a number of its own, unrelated to that of its element type: int4 is
        // 23, its array 1007. The catalogue describes array columns as characters.
        constexpr Oid ZEV_OID_CHAR_ARRAY = 1002;
        constexpr Oid ZEV_OID_INT2_ARRAY = 1005;
        constexpr Oid ZEV_OID_INT4_ARRAY = 1007;
        constexpr Oid ZEV_OID_TEXT_ARRAY = 1009;
        constexpr Oid ZEV_OID_FLOAT4_ARRAY = 1021;
        constexpr Oid ZEV_OID_OID_ARRAY = 1028;
        constexpr Oid ZEV_OID_ACLITEM = 1033;
        constexpr Oid ZEV_OID_ACLITEM_ARRAY = 1034;
        // CHAR(n) padded with blanks. The length is not part of the number; it comes with the type
        // modifier, as for ZEV_OID_VARCHAR.
        constexpr Oid ZEV_OID_BPCHAR = 1042;
        constexpr Oid ZEV_OID_VARCHAR = 1043;
        constexpr Oid ZEV_OID_DATE = 1082;
        constexpr Oid ZEV_OID_TIME = 1083;
        constexpr Oid ZEV_OID_TIMESTAMP = 1114;
        // Shares its column and parameter rules with ZEV_OID_TIMESTAMP, so only the number or the
        // name shows that a time zone is involved. ZEV_OID_TIMETZ and ZEV_OID_TIME are paired the
        // same way.
        constexpr Oid ZEV_OID_TIMESTAMPTZ = 1184;
        constexpr Oid ZEV_OID_INTERVAL = 1186;
        constexpr Oid ZEV_OID_CSTRING_ARRAY = 1263;
        constexpr Oid ZEV_OID_TIMETZ = 1266;
        constexpr Oid ZEV_OID_BIT = 1560;
        constexpr Oid ZEV_OID_VARBIT = 1562;
        constexpr Oid ZEV_OID_NUMERIC = 1700;
        constexpr Oid ZEV_OID_REFCURSOR = 1790;
        constexpr Oid ZEV_OID_REGPROCEDURE = 2202;
        constexpr Oid ZEV_OID_REGOPER = 2203;
        constexpr Oid ZEV_OID_REGOPERATOR = 2204;
        constexpr Oid ZEV_OID_REGCLASS = 2205;
        constexpr Oid ZEV_OID_REGTYPE = 2206;
        constexpr Oid ZEV_OID_REGTYPE_ARRAY = 2211;
        constexpr Oid ZEV_OID_CSTRING = 2275;
        constexpr Oid ZEV_OID_ANYARRAY = 2277;
        constexpr Oid ZEV_OID_UUID = 2950;
        constexpr Oid ZEV_OID_TXID_SNAPSHOT = 2970;
        constexpr Oid ZEV_OID_PG_LSN = 3220;
        constexpr Oid ZEV_OID_PG_NDISTINCT = 3361;
        constexpr Oid ZEV_OID_PG_DEPENDENCIES = 3402;
        constexpr Oid ZEV_OID_TSVECTOR = 3614;
        constexpr Oid ZEV_OID_TSQUERY = 3615;
        constexpr Oid ZEV_OID_GTSVECTOR = 3642;
        constexpr Oid ZEV_OID_REGCONFIG = 3734;
        constexpr Oid ZEV_OID_REGDICTIONARY = 3769;
        constexpr Oid ZEV_OID_JSONB = 3802;
        constexpr Oid ZEV_OID_ANYRANGE = 3831;
        constexpr Oid ZEV_OID_INT4RANGE = 3904;
        constexpr Oid ZEV_OID_NUMRANGE = 3906;
        constexpr Oid ZEV_OID_TSRANGE = 3908;
        constexpr Oid ZEV_OID_TSTZRANGE = 3910;
        constexpr Oid ZEV_OID_DATERANGE = 3912;
        constexpr Oid ZEV_OID_INT8RANGE = 3926;
        constexpr Oid ZEV_OID_REGNAMESPACE = 4089;
        constexpr Oid ZEV_OID_REGROLE = 4096;

        /// The warehouse's geometry; the second one's text is hexadecimal without a prefix.
        constexpr Oid ZEV_OID_GEOMETRY = 3000;
        // Has the same name and rules in the catalogue as ZEV_OID_GEOMETRY, so code that must tell
        // the two text forms apart has to compare the number.
        constexpr Oid ZEV_OID_GEOMETRY_HEX = 3999;
        /// The warehouse's semi-structured values, read as long text.
        constexpr Oid ZEV_OID_SUPER = 4000;
        /// A warehouse type known by its number only, read as text.
        constexpr Oid ZEV_OID_WAREHOUSE_TEXT_17100 = 17100;
    }
}

#endif
