// Every catalog result's columns against tables written from the documented layouts: names under
// ODBC 3 and ODBC 2 (and the OLE DB shapes), SQL types, sign, nullability, lengths and whether the
// value comes from the source. A column that is NULL in every row is declared nullable.

#include "CatalogTestSupport.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZOutputMetadataColumn.h"
#include "DAZ/DAZOutputMetadataColumnFactory.h"

#include <sqlext.h>

using namespace CatalogTest;

namespace
{
    // One row of a layout table, holding what ExpectLayout should find for a single result column.
    // Str, FixedStr and Num fill it by position, so reordering these fields means changing the
    // three return statements too. Several neighbours share types that convert silently, so a
    // swapped pair would still compile and only show up as failing expectations.
    struct Expected
    {
        // Also carries the OLE DB name in the OLE DB tables, where ExpectLayout compares it
        // whatever the ODBC version is.
        char const* odbc3;
        char const* odbc2; ///< null: the same as the ODBC 3 name
        // The SQL type code, compared with GetSqlType of the column's metadata. The codes for wide
        // text are negative in ODBC, so the type has to stay signed.
        int16_t type;
        // Compared only when type is SQL_SMALLINT or SQL_INTEGER. In rows of other types the value
        // is ignored, so the false that Str and FixedStr put here claims nothing about text
        // columns.
        bool isUnsigned;
        // Turned into 1 or 0 before it is compared with IsNullable, which gives a number and not a
        // bool.
        bool nullable;
        // Compared with the column's m_charOrBinarySize for every type, and for character types
        // also with the length in the type metadata. Numbers normally have 0 here, but a few OLE
        // DB rows carry another value.
        uint32_t length;
        // True expects the derived column ID DAZ_NOT_DERIVED, false expects DAZ_DERIVED_NULL. A
        // row with false must also be nullable, since no row of the result has a value for it.
        bool fromSource;
    };

    // Y and NO fill the nullable argument. They are plain bools, like SRC and NUL below, so the
    // compiler does not notice when one pair is used in the place of the other: Y and SRC are both
    // true, NO and NUL both false.
    constexpr bool Y = true;
    constexpr bool NO = false;
    // SRC and NUL fill the fromSource argument: SRC for a value read from the data source, NUL for
    // a column that is NULL in every row.
    constexpr bool SRC = true;
    constexpr bool NUL = false;
    // Short forms of the name limits, so that a table row stays readable. Name columns are as long
    // as the connection's limit for that kind of name, which is why the tables use these and not
    // literal numbers. Columns with a fixed length, such as TABLE_TYPE with 32 or REMARKS with
    // 254, have their number written out.
    constexpr uint32_t CAT = CATALOG_LIMIT;
    constexpr uint32_t SCH = SCHEMA_LIMIT;
    constexpr uint32_t TAB = TABLE_LIMIT;
    // Serves PROCEDURE_NAME and also SPECIFIC_NAME in the function results.
    constexpr uint32_t PRC = PROCEDURE_LIMIT;
    // Used for more than column names: key names, index names and FILTER_CONDITION are expected to
    // have the same length as a column name.
    constexpr uint32_t COL = COLUMN_LIMIT;
    constexpr uint32_t USR = USER_LIMIT;
    // Needed only by INDEX_QUALIFIER in the statistics result.
    constexpr uint32_t IDN = IDENTIFIER_LIMIT;

    // Makes the row of a variable-length wide text column. The length comes before the source flag
    // here, while in Num it comes last, so arguments cannot be carried over from one to the other
    // unchanged.
    constexpr Expected Str(char const* in_name, char const* in_odbc2, bool in_nullable, uint32_t in_length,
                           bool in_fromSource)
    {
        return {in_name, in_odbc2, SQL_WVARCHAR, false, in_nullable, in_length, in_fromSource};
    }

    // Like Str, but for fixed-length text, which must be reported as SQL_WCHAR. ASC_OR_DESC is
    // such a column, with length 1, and so are the DEFAULT_CHARACTER_SET columns and TYPELIB and
    // VERSION of the OLE DB shapes.
    constexpr Expected FixedStr(char const* in_name, char const* in_odbc2, bool in_nullable, uint32_t in_length,
                                bool in_fromSource)
    {
        return {in_name, in_odbc2, SQL_WCHAR, false, in_nullable, in_length, in_fromSource};
    }

    // Makes the row of any column that is not text, so GUID, bit and timestamp columns come
    // through here too. The length is last and defaults to 0, because few of these columns have
    // one. For example, CHARACTER_MAXIMUM_LENGTH with SQL_INTEGER, true, Y, NUL, 128 becomes an
    // unsigned, nullable integer with length 128 whose value is always NULL.
    constexpr Expected Num(char const* in_name, char const* in_odbc2, int16_t in_type, bool in_unsigned,
                           bool in_nullable, bool in_fromSource, uint32_t in_length = 0)
    {
        return {in_name, in_odbc2, in_type, in_unsigned, in_nullable, in_length, in_fromSource};
    }

    // One catalog result in one of its two shapes, ODBC or OLE DB. The same id may stand once in
    // each table, and the flag then tells the shapes apart.
    struct LayoutCase
    {
        // Passed to the factory to choose the result, and printed as a number in the trace of a
        // failing check.
        DAZMetadataTableID id;
        // Does two things: it asks the factory for the OLE DB shape, and it makes ExpectLayout
        // ignore the odbc2 names.
        bool oledb;
        // In result order. Row i is compared with column i of the built list, so a column added in
        // the middle of a result has to be added at the same place here, or every row after it
        // fails as well.
        std::vector<Expected> columns;
    };

    // clang-format off
    std::vector<LayoutCase> const ODBC_LAYOUTS = {
        {DAZ_TABLES_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, Y, TAB, SRC), Str("TABLE_TYPE", nullptr, Y, 32, SRC),
            Str("REMARKS", nullptr, Y, 254, SRC)}},
        {DAZ_CATALOGS_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, NUL),
            Str("TABLE_NAME", nullptr, Y, TAB, NUL), Str("TABLE_TYPE", nullptr, Y, 32, NUL),
            Str("REMARKS", nullptr, Y, 254, NUL)}},
        {DAZ_SCHEMAS_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, NUL), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, Y, TAB, NUL), Str("TABLE_TYPE", nullptr, Y, 32, NUL),
            Str("REMARKS", nullptr, Y, 254, NUL)}},
        {DAZ_TABLE_TYPES_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, NUL), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, NUL),
            Str("TABLE_NAME", nullptr, Y, TAB, NUL), Str("TABLE_TYPE", nullptr, Y, 32, SRC),
            Str("REMARKS", nullptr, Y, 254, NUL)}},
        {DAZ_TABLE_PRIVILEGES_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("GRANTOR", nullptr, Y, USR, SRC),
            Str("GRANTEE", nullptr, NO, USR, SRC), Str("PRIVILEGE", nullptr, NO, 32, SRC),
            Str("IS_GRANTABLE", nullptr, Y, 3, SRC)}},
        {DAZ_COLUMNS_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC), Str("TYPE_NAME", nullptr, NO, 128, SRC),
            Num("COLUMN_SIZE", "PRECISION", SQL_INTEGER, false, Y, SRC),
            Num("BUFFER_LENGTH", "LENGTH", SQL_INTEGER, false, Y, SRC),
            Num("DECIMAL_DIGITS", "SCALE", SQL_SMALLINT, false, Y, SRC),
            Num("NUM_PREC_RADIX", "RADIX", SQL_INTEGER, false, Y, SRC),
            Num("NULLABLE", nullptr, SQL_SMALLINT, false, NO, SRC), Str("REMARKS", nullptr, Y, 254, SRC),
            Str("COLUMN_DEF", nullptr, Y, 4000, SRC), Num("SQL_DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("SQL_DATETIME_SUB", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("CHAR_OCTET_LENGTH", nullptr, SQL_INTEGER, false, Y, SRC),
            Num("ORDINAL_POSITION", "SEQ_IN_INDEX", SQL_INTEGER, false, NO, SRC),
            Str("IS_NULLABLE", nullptr, Y, 254, SRC), Num("USER_DATA_TYPE", nullptr, SQL_SMALLINT, true, NO, SRC)}},
        {DAZ_COLUMN_PRIVILEGES_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Str("GRANTOR", nullptr, Y, USR, SRC), Str("GRANTEE", nullptr, NO, USR, SRC),
            Str("PRIVILEGE", nullptr, NO, 32, SRC), Str("IS_GRANTABLE", nullptr, Y, 3, SRC)}},
        {DAZ_FOREIGN_KEYS_METADATA, false, {
            Str("PKTABLE_CAT", "PKTABLE_QUALIFIER", Y, CAT, SRC), Str("PKTABLE_SCHEM", "PKTABLE_OWNER", Y, SCH, SRC),
            Str("PKTABLE_NAME", nullptr, NO, TAB, SRC), Str("PKCOLUMN_NAME", nullptr, NO, COL, SRC),
            Str("FKTABLE_CAT", "FKTABLE_QUALIFIER", Y, CAT, SRC), Str("FKTABLE_SCHEM", "FKTABLE_OWNER", Y, SCH, SRC),
            Str("FKTABLE_NAME", nullptr, NO, TAB, SRC), Str("FKCOLUMN_NAME", nullptr, NO, COL, SRC),
            Num("KEY_SEQ", nullptr, SQL_SMALLINT, false, NO, SRC), Num("UPDATE_RULE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("DELETE_RULE", nullptr, SQL_SMALLINT, false, Y, SRC), Str("FK_NAME", nullptr, Y, COL, SRC),
            Str("PK_NAME", nullptr, Y, COL, SRC), Num("DEFERRABILITY", nullptr, SQL_SMALLINT, false, Y, SRC)}},
        {DAZ_PRIMARY_KEYS_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("KEY_SEQ", nullptr, SQL_SMALLINT, false, NO, SRC), Str("PK_NAME", nullptr, Y, COL, SRC)}},
        {DAZ_SPECIAL_COLUMNS_METADATA, false, {
            Num("SCOPE", nullptr, SQL_SMALLINT, false, Y, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC), Str("TYPE_NAME", nullptr, NO, 128, SRC),
            Num("COLUMN_SIZE", "PRECISION", SQL_INTEGER, false, Y, SRC),
            Num("BUFFER_LENGTH", "LENGTH", SQL_INTEGER, false, Y, SRC),
            Num("DECIMAL_DIGITS", "SCALE", SQL_SMALLINT, false, Y, SRC),
            Num("PSEUDO_COLUMN", nullptr, SQL_SMALLINT, false, Y, SRC)}},
        {DAZ_STATISTICS_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Num("NON_UNIQUE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Str("INDEX_QUALIFIER", nullptr, Y, IDN, SRC), Str("INDEX_NAME", nullptr, Y, COL, SRC),
            Num("TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("ORDINAL_POSITION", "SEQ_IN_INDEX", SQL_INTEGER, false, NO, SRC),
            Str("COLUMN_NAME", nullptr, NO, COL, SRC), FixedStr("ASC_OR_DESC", "COLLATION", Y, 1, SRC),
            Num("CARDINALITY", nullptr, SQL_INTEGER, false, Y, SRC), Num("PAGES", nullptr, SQL_INTEGER, false, Y, SRC),
            Str("FILTER_CONDITION", nullptr, Y, COL, SRC)}},
        {DAZ_PROCEDURES_METADATA, false, {
            Str("PROCEDURE_CAT", "PROCEDURE_QUALIFIER", Y, CAT, SRC),
            Str("PROCEDURE_SCHEM", "PROCEDURE_OWNER", Y, SCH, SRC), Str("PROCEDURE_NAME", nullptr, NO, PRC, SRC),
            Num("NUM_INPUT_PARAMS", nullptr, SQL_INTEGER, false, Y, SRC),
            Num("NUM_OUTPUT_PARAMS", nullptr, SQL_INTEGER, false, Y, SRC),
            Num("NUM_RESULT_SETS", nullptr, SQL_INTEGER, false, Y, SRC), Str("REMARKS", nullptr, Y, 254, SRC),
            Num("PROCEDURE_TYPE", nullptr, SQL_SMALLINT, false, Y, SRC)}},
        {DAZ_PROCEDURE_COLUMNS_METADATA, false, {
            Str("PROCEDURE_CAT", "PROCEDURE_QUALIFIER", Y, CAT, SRC),
            Str("PROCEDURE_SCHEM", "PROCEDURE_OWNER", Y, SCH, SRC), Str("PROCEDURE_NAME", nullptr, NO, PRC, SRC),
            Str("COLUMN_NAME", nullptr, NO, COL, SRC), Num("COLUMN_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC), Str("TYPE_NAME", nullptr, NO, 128, SRC),
            Num("COLUMN_SIZE", "PRECISION", SQL_INTEGER, false, Y, SRC),
            Num("BUFFER_LENGTH", "LENGTH", SQL_INTEGER, false, Y, SRC),
            Num("DECIMAL_DIGITS", "SCALE", SQL_SMALLINT, false, Y, SRC),
            Num("NUM_PREC_RADIX", "RADIX", SQL_INTEGER, false, Y, SRC),
            Num("NULLABLE", nullptr, SQL_SMALLINT, false, NO, SRC), Str("REMARKS", nullptr, Y, 254, SRC),
            Str("COLUMN_DEF", nullptr, Y, 4000, SRC), Num("SQL_DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("SQL_DATETIME_SUB", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("CHAR_OCTET_LENGTH", nullptr, SQL_INTEGER, false, Y, SRC),
            Num("ORDINAL_POSITION", "SEQ_IN_INDEX", SQL_INTEGER, false, NO, SRC),
            Str("IS_NULLABLE", nullptr, Y, 254, SRC),
            Num("IS RESULT SET COLUMN", nullptr, SQL_SMALLINT, true, NO, SRC),
            Num("USER_DATA_TYPE", nullptr, SQL_SMALLINT, true, NO, SRC)}},
        {DAZ_TYPE_INFO_METADATA, false, {
            Str("TYPE_NAME", nullptr, NO, 128, SRC), Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("COLUMN_SIZE", "PRECISION", SQL_INTEGER, false, Y, SRC), Str("LITERAL_PREFIX", nullptr, Y, 32, SRC),
            Str("LITERAL_SUFFIX", nullptr, Y, 32, SRC), Str("CREATE_PARAMS", nullptr, Y, 32, SRC),
            Num("NULLABLE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("CASE_SENSITIVE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("SEARCHABLE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("UNSIGNED_ATTRIBUTE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("FIXED_PREC_SCALE", "MONEY", SQL_SMALLINT, false, NO, SRC),
            Num("AUTO_UNIQUE_VALUE", "AUTO_INCREMENT", SQL_SMALLINT, false, Y, SRC),
            Str("LOCAL_TYPE_NAME", nullptr, Y, 128, SRC), Num("MINIMUM_SCALE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("MAXIMUM_SCALE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("SQL_DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("SQL_DATETIME_SUB", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("NUM_PREC_RADIX", "RADIX", SQL_INTEGER, false, Y, SRC),
            Num("INTERVAL_PRECISION", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("USER_DATA_TYPE", nullptr, SQL_SMALLINT, true, NO, SRC)}},
        {DAZ_CATALOG_SCHEMAS_METADATA, false, {
            Str("TABLE_CAT", "TABLE_QUALIFIER", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_OWNER", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, Y, TAB, NUL), Str("TABLE_TYPE", nullptr, Y, 32, NUL),
            Str("REMARKS", nullptr, Y, 254, NUL)}},
        // The function results have one shape, with ODBC 3 names whatever is asked.
        {DAZ_FUNCTIONS_JDBC4_METADATA, false, {
            Str("TABLE_CAT", "TABLE_CAT", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_SCHEM", Y, SCH, SRC),
            Str("PROCEDURE_NAME", nullptr, NO, PRC, SRC), Str("REMARKS", nullptr, Y, 254, SRC),
            Num("PROCEDURE_TYPE", nullptr, SQL_SMALLINT, false, Y, SRC), Str("SPECIFIC_NAME", nullptr, Y, PRC, SRC)}},
        {DAZ_FUNCTION_COLUMNS_JDBC4_METADATA, false, {
            Str("TABLE_CAT", "TABLE_CAT", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_SCHEM", Y, SCH, SRC),
            Str("PROCEDURE_NAME", nullptr, NO, PRC, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("COLUMN_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC), Str("TYPE_NAME", nullptr, NO, 128, SRC),
            Num("COLUMN_SIZE", "COLUMN_SIZE", SQL_INTEGER, false, Y, SRC),
            Num("BUFFER_LENGTH", "BUFFER_LENGTH", SQL_INTEGER, false, Y, SRC),
            Num("DECIMAL_DIGITS", "DECIMAL_DIGITS", SQL_SMALLINT, false, Y, SRC),
            Num("NUM_PREC_RADIX", "NUM_PREC_RADIX", SQL_INTEGER, false, Y, SRC),
            Num("NULLABLE", nullptr, SQL_SMALLINT, false, NO, SRC), Str("REMARKS", nullptr, Y, 254, SRC),
            Num("CHAR_OCTET_LENGTH", nullptr, SQL_INTEGER, false, Y, SRC),
            Num("ORDINAL_POSITION", "ORDINAL_POSITION", SQL_INTEGER, false, NO, SRC),
            Str("IS_NULLABLE", nullptr, Y, 254, SRC), Str("SPECIFIC_NAME", nullptr, Y, PRC, SRC),
            Num("USER_DATA_TYPE", nullptr, SQL_SMALLINT, true, NO, SRC)}},
        {DAZ_PSEUDO_COLUMNS_JDBC41_METADATA, false, {
            Str("TABLE_CAT", "TABLE_CAT", Y, CAT, SRC), Str("TABLE_SCHEM", "TABLE_SCHEM", Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("COLUMN_SIZE", "COLUMN_SIZE", SQL_INTEGER, false, Y, SRC),
            Num("DECIMAL_DIGITS", "DECIMAL_DIGITS", SQL_SMALLINT, false, Y, SRC),
            Num("NUM_PREC_RADIX", "NUM_PREC_RADIX", SQL_INTEGER, false, Y, SRC),
            Str("COLUMN_USAGE", nullptr, NO, 254, SRC), Str("REMARKS", nullptr, Y, 254, SRC),
            Num("CHAR_OCTET_LENGTH", nullptr, SQL_INTEGER, false, Y, SRC), Str("IS_NULLABLE", nullptr, Y, 254, SRC)}},
    };

    // The OLE DB shapes; the same whatever ODBC version is asked.
    std::vector<LayoutCase> const OLEDB_LAYOUTS = {
        {DAZ_TABLES_METADATA, true, {
            Str("TABLE_CATALOG", nullptr, Y, CAT, SRC), Str("TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, Y, TAB, SRC), Str("TABLE_TYPE", nullptr, Y, 32, SRC),
            Num("TABLE_GUID", nullptr, SQL_GUID, false, Y, NUL), Str("DESCRIPTION", nullptr, Y, 254, SRC),
            Num("TABLE_PROPID", nullptr, SQL_INTEGER, true, Y, NUL),
            Num("DATE_CREATED", nullptr, SQL_TYPE_TIMESTAMP, false, Y, NUL),
            Num("DATE_MODIFIED", nullptr, SQL_TYPE_TIMESTAMP, false, Y, NUL)}},
        {DAZ_CATALOGS_METADATA, true, {
            Str("CATALOG_NAME", nullptr, Y, CAT, SRC), Str("DESCRIPTION", nullptr, Y, 254, SRC)}},
        {DAZ_SCHEMAS_METADATA, true, {
            Str("TABLE_CATALOG", nullptr, Y, CAT, NUL), Str("TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("SCHEMA_OWNER", nullptr, Y, USR, NUL), FixedStr("DEFAULT_CHARACTER_SET_CATALOG", nullptr, Y, CAT, NUL),
            FixedStr("DEFAULT_CHARACTER_SET_SCHEMA", nullptr, Y, SCH, NUL),
            FixedStr("DEFAULT_CHARACTER_SET_NAME", nullptr, Y, 128, NUL)}},
        {DAZ_TABLE_PRIVILEGES_METADATA, true, {
            Str("GRANTOR", nullptr, Y, USR, SRC), Str("GRANTEE", nullptr, NO, USR, SRC),
            Str("TABLE_CATALOG", nullptr, Y, CAT, SRC), Str("TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("PRIVILEGE_TYPE", nullptr, NO, 32, SRC),
            Str("IS_GRANTABLE", nullptr, Y, 3, SRC)}},
        {DAZ_COLUMNS_METADATA, true, {
            Str("TABLE_CATALOG", nullptr, Y, CAT, SRC), Str("TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("TABLE_GUID", nullptr, SQL_GUID, false, Y, NUL), Num("COLUMN_PROPID", nullptr, SQL_INTEGER, true, Y, NUL),
            Num("ORDINAL_POSITION", nullptr, SQL_INTEGER, false, NO, SRC),
            Num("COLUMN_HASDEFAULT", nullptr, SQL_BIT, false, Y, NUL), Str("COLUMN_DEFAULT", nullptr, Y, 4000, SRC),
            Num("COLUMN_FLAGS", nullptr, SQL_INTEGER, true, Y, NUL), Str("IS_NULLABLE", nullptr, Y, 254, SRC),
            Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC), Num("TYPE_GUID", nullptr, SQL_GUID, false, Y, NUL),
            Num("CHARACTER_MAXIMUM_LENGTH", nullptr, SQL_INTEGER, true, Y, NUL, 128),
            Num("CHARACTER_OCTET_LENGTH", nullptr, SQL_INTEGER, false, Y, SRC),
            Num("NUMERIC_PRECISION", nullptr, SQL_INTEGER, false, Y, NUL),
            Num("NUMERIC_SCALE", nullptr, SQL_SMALLINT, false, Y, NUL),
            Num("DATETIME_PRECISION", nullptr, SQL_INTEGER, true, Y, NUL),
            Str("CHARACTER_SET_CATALOG", nullptr, Y, CAT, NUL), Str("CHARACTER_SET_SCHEMA", nullptr, Y, SCH, NUL),
            Str("CHARACTER_SET_NAME", nullptr, Y, 128, NUL), Str("COLLATION_CATALOG", nullptr, Y, CAT, NUL),
            Str("COLLATION_SCHEMA", nullptr, Y, SCH, NUL), Str("COLLATION_NAME", nullptr, Y, 128, NUL),
            Str("DOMAIN_CATALOG", nullptr, Y, CAT, NUL), Str("DOMAIN_SCHEMA", nullptr, Y, SCH, NUL),
            Str("DOMAIN_NAME", nullptr, Y, 128, NUL), Str("DESCRIPTION", nullptr, Y, 254, SRC),
            Num("UNSIGNED_ATTRIBUTE", nullptr, SQL_SMALLINT, false, Y, SRC)}},
        {DAZ_COLUMN_PRIVILEGES_METADATA, true, {
            Str("GRANTOR", nullptr, Y, USR, SRC), Str("GRANTEE", nullptr, NO, USR, SRC),
            Str("TABLE_CATALOG", nullptr, Y, CAT, SRC), Str("TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("TABLE_GUID", nullptr, SQL_GUID, false, Y, NUL), Num("COLUMN_PROPID", nullptr, SQL_INTEGER, true, Y, NUL),
            Str("PRIVILEGE_TYPE", nullptr, NO, 32, SRC), Str("IS_GRANTABLE", nullptr, Y, 3, SRC)}},
        {DAZ_FOREIGN_KEYS_METADATA, true, {
            Str("PK_TABLE_CATALOG", nullptr, Y, CAT, SRC), Str("PK_TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("PK_TABLE_NAME", nullptr, NO, TAB, SRC), Str("PK_COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("PK_COLUMN_GUID", nullptr, SQL_GUID, false, Y, NUL),
            Num("PK_COLUMN_PROPID", nullptr, SQL_INTEGER, true, Y, NUL),
            Str("FK_TABLE_CATALOG", nullptr, Y, CAT, SRC), Str("FK_TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("FK_TABLE_NAME", nullptr, NO, TAB, SRC), Str("FK_COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("FK_COLUMN_GUID", nullptr, SQL_GUID, false, Y, NUL),
            Num("FK_COLUMN_PROPID", nullptr, SQL_INTEGER, true, Y, NUL),
            Num("ORDINAL", nullptr, SQL_SMALLINT, false, NO, SRC), Num("UPDATE_RULE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("DELETE_RULE", nullptr, SQL_SMALLINT, false, Y, SRC), Str("PK_NAME", nullptr, Y, COL, SRC),
            Str("FK_NAME", nullptr, Y, COL, SRC), Num("DEFERRABILITY", nullptr, SQL_SMALLINT, false, Y, SRC)}},
        {DAZ_PRIMARY_KEYS_METADATA, true, {
            Str("TABLE_CATALOG", nullptr, Y, CAT, SRC), Str("TABLE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("TABLE_NAME", nullptr, NO, TAB, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("TABLE_GUID", nullptr, SQL_GUID, false, Y, NUL), Num("COLUMN_PROPID", nullptr, SQL_INTEGER, true, Y, NUL),
            Num("ORDINAL", nullptr, SQL_SMALLINT, false, NO, SRC), Str("PK_NAME", nullptr, Y, COL, SRC)}},
        {DAZ_PROCEDURES_METADATA, true, {
            Str("PROCEDURE_CATALOG", nullptr, Y, CAT, SRC), Str("PROCEDURE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("PROCEDURE_NAME", nullptr, NO, PRC, SRC), Num("PROCEDURE_TYPE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Str("PROCEDURE_DEFINITION", nullptr, Y, 4000, NUL), Str("DESCRIPTION", nullptr, Y, 254, SRC),
            Num("DATE_CREATED", nullptr, SQL_TYPE_TIMESTAMP, false, Y, NUL),
            Num("DATE_MODIFIED", nullptr, SQL_TYPE_TIMESTAMP, false, Y, NUL)}},
        {DAZ_PROCEDURE_COLUMNS_METADATA, true, {
            Str("PROCEDURE_CATALOG", nullptr, Y, CAT, SRC), Str("PROCEDURE_SCHEMA", nullptr, Y, SCH, SRC),
            Str("PROCEDURE_NAME", nullptr, NO, PRC, SRC), Str("COLUMN_NAME", nullptr, NO, COL, SRC),
            Num("TABLE_GUID", nullptr, SQL_GUID, false, Y, NUL), Num("COLUMN_PROPID", nullptr, SQL_INTEGER, true, Y, NUL),
            Num("ROWSET_NUMBER", nullptr, SQL_INTEGER, true, Y, NUL),
            Num("ORDINAL_POSITION", nullptr, SQL_INTEGER, false, NO, SRC),
            Num("IS_NULLABLE", nullptr, SQL_BIT, false, Y, SRC, 254),
            Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC), Num("TYPE_GUID", nullptr, SQL_GUID, false, Y, NUL),
            Num("CHARACTER_MAXIMUM_LENGTH", nullptr, SQL_INTEGER, true, Y, NUL, 128),
            Num("CHARACTER_OCTET_LENGTH", nullptr, SQL_INTEGER, false, Y, SRC),
            Num("NUMERIC_PRECISION", nullptr, SQL_INTEGER, false, Y, NUL),
            Num("NUMERIC_SCALE", nullptr, SQL_SMALLINT, false, Y, NUL), Str("DESCRIPTION", nullptr, Y, 254, SRC),
            Num("UNSIGNED_ATTRIBUTE", nullptr, SQL_SMALLINT, false, Y, SRC)}},
        {DAZ_TYPE_INFO_METADATA, true, {
            Str("TYPE_NAME", nullptr, NO, 128, SRC), Num("DATA_TYPE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("COLUMN_SIZE", nullptr, SQL_INTEGER, false, Y, SRC), Str("LITERAL_PREFIX", nullptr, Y, 32, SRC),
            Str("LITERAL_SUFFIX", nullptr, Y, 32, SRC), Str("CREATE_PARAMS", nullptr, Y, 32, SRC),
            Num("NULLABLE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("CASE_SENSITIVE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("SEARCHABLE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("UNSIGNED_ATTRIBUTE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("FIXED_PREC_SCALE", nullptr, SQL_SMALLINT, false, NO, SRC),
            Num("AUTO_UNIQUE_VALUE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Str("LOCAL_TYPE_NAME", nullptr, Y, 128, SRC), Num("MINIMUM_SCALE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("MAXIMUM_SCALE", nullptr, SQL_SMALLINT, false, Y, SRC),
            Num("TABLE_GUID", nullptr, SQL_GUID, false, Y, NUL), FixedStr("TYPELIB", nullptr, Y, 128, NUL),
            FixedStr("VERSION", nullptr, Y, 128, NUL), Num("IS_LONG", nullptr, SQL_BIT, false, NO, SRC),
            Num("BEST_MATCH", nullptr, SQL_BIT, false, NO, SRC), Num("IS_FIXEDLENGTH", nullptr, SQL_BIT, false, NO, SRC)}},
        {DAZ_CATALOG_SCHEMAS_METADATA, true, {
            Str("CATALOG_NAME", nullptr, Y, CAT, SRC), Str("SCHEMA_NAME", nullptr, Y, SCH, SRC),
            Str("SCHEMA_OWNER", nullptr, Y, USR, NUL), FixedStr("DEFAULT_CHARACTER_SET_CATALOG", nullptr, Y, CAT, NUL),
            FixedStr("DEFAULT_CHARACTER_SET_SCHEMA", nullptr, Y, SCH, NUL),
            FixedStr("DEFAULT_CHARACTER_SET_NAME", nullptr, Y, 128, NUL)}},
        // The results without an OLE DB shape of their own take OLE DB names.
        {DAZ_TABLE_TYPES_METADATA, true, {
            Str("TABLE_CATALOG", nullptr, Y, CAT, NUL), Str("TABLE_SCHEMA", nullptr, Y, SCH, NUL),
            Str("TABLE_NAME", nullptr, Y, TAB, NUL), Str("TABLE_TYPE", nullptr, Y, 32, SRC),
            Str("DESCRIPTION", nullptr, Y, 254, NUL)}},
    };
    // clang-format on

    class LayoutsTest : public CatalogFixture
    {
    protected:
        // Asks the factory for the column list of one result. The list holds raw pointers to
        // objects that belong to the caller, so each caller deletes them once it has finished
        // reading.
        std::vector<DAZOutputMetadataColumn*> Build(DAZMetadataTableID in_id, bool in_oledb, bool in_odbc3)
        {
            // Lives only until this method returns, while the columns live on in the caller. What
            // the tests read from a column afterwards must therefore not depend on this helper.
            IDataEngine::CatalogFunctionHelper helper(m_connection.Get());
            std::vector<DAZOutputMetadataColumn*> columns;
            // The factory appends to the list it is given, so the list starts empty and its final
            // size is the number of columns in the result.
            DAZOutputMetadataColumnFactory::PopulateDAZOutputMetadataColumnList(m_statement.Get(), in_id, in_oledb,
                                                                                in_odbc3, columns, helper, nullptr);
            return columns;
        }

        // Builds one result and compares it with its table, column by column. The per-column
        // checks are EXPECT checks, so one run reports every difference in the layout and not just
        // the first. It has to return void, because ASSERT_EQ leaves the function with a plain
        // return.
        void ExpectLayout(LayoutCase const& in_case, bool in_odbc3)
        {
            // Both tests call this in a loop, so without the trace a failure would not tell which
            // result, shape or ODBC version it belongs to. The id is an enum and is printed as its
            // number.
            SCOPED_TRACE("result " + std::to_string(in_case.id) + (in_case.oledb ? " OLE DB" : "") +
                         (in_odbc3 ? " ODBC 3" : " ODBC 2"));
            std::vector<DAZOutputMetadataColumn*> columns = Build(in_case.id, in_case.oledb, in_odbc3);
            // Must hold before the loop, which uses one index for both lists. If the counts
            // differ, this call ends here, but the loop in the calling test goes on to its next
            // layout.
            ASSERT_EQ(in_case.columns.size(), columns.size());
            for (size_t i = 0; i < columns.size(); ++i)
            {
                Expected const& expected = in_case.columns[i];
                // Counts from 1, as ODBC numbers result columns. The trace shows the first name of
                // the row even when the ODBC 2 name is expected: a failure in the seventh column
                // of DAZ_COLUMNS_METADATA says "column 7 COLUMN_SIZE" although the name wanted
                // under ODBC 2 is PRECISION.
                SCOPED_TRACE("column " + std::to_string(i + 1) + " " + expected.odbc3);
                DAZOutputMetadataColumn const& column = *columns[i];
                kadro_wstring name;
                column.GetName(name);
                // The odbc2 name counts only for an ODBC shape asked under ODBC 2, and only if the
                // row has one. COLUMN_SIZE with PRECISION gives COLUMN_SIZE under ODBC 3 and
                // PRECISION under ODBC 2, while REMARKS with null gives REMARKS under both. An OLE
                // DB case takes the first name in both passes.
                char const* const wanted =
                    (in_odbc3 || in_case.oledb || (nullptr == expected.odbc2)) ? expected.odbc3 : expected.odbc2;
                EXPECT_EQ(wanted, N(name));
                // The label must follow the name, so an ODBC 2 name has to appear in both.
                kadro_wstring label;
                column.GetLabel(label);
                EXPECT_EQ(wanted, N(label));
                EXPECT_EQ(expected.type, column.GetMetadata()->GetSqlType());
                if ((SQL_SMALLINT == expected.type) || (SQL_INTEGER == expected.type))
                {
                    // Other types are unsigned by their standard metadata.
                    EXPECT_EQ(expected.isUnsigned, column.GetMetadata()->IsUnsigned());
                }
                EXPECT_EQ(expected.nullable ? 1 : 0, column.IsNullable());
                // Checked for every type, not just text. This is what gives a meaning to the
                // lengths in Num rows, such as 254 for the bit column IS_NULLABLE in the OLE DB
                // procedure columns.
                EXPECT_EQ(expected.length, column.GetColumnMetadata()->m_charOrBinarySize);
                // A text column keeps its length in two places, the column metadata checked above
                // and the type metadata checked here, and both must agree with the table. For
                // other types the second value is not compared, since it need not be a length.
                if (column.GetMetadata()->IsAnyCharacterType())
                {
                    EXPECT_EQ(expected.length, column.GetMetadata()->GetLengthOrIntervalPrecision());
                }
                // Tells a column that is read from the source from one that is NULL in every row.
                // Swapping the two would leave names and types correct, so no other check here
                // would notice it.
                EXPECT_EQ(expected.fromSource ? DAZ_NOT_DERIVED : DAZ_DERIVED_NULL, column.GetDerivedColumnID());
                // The same for every column of every result, so the tables have no field for it.
                // In the ODBC headers 0 means a column that cannot be used in a WHERE clause, and
                // for the check that follows it means read-only.
                EXPECT_EQ(0, column.GetSearchable());
                EXPECT_EQ(0, column.GetUpdatable());
                EXPECT_FALSE(column.IsUnnamed());
            }
            // The list owns nothing by itself, and the references taken in the loop above point
            // into these objects, so they are deleted only after the last check.
            for (DAZOutputMetadataColumn* column : columns)
                delete column;
        }
    };
}

// Runs each ODBC layout twice, as the name and the lengths come from the same row but the expected
// name depends on the version. Types, nullability, lengths and sources must not change between the
// two passes.
TEST_F(LayoutsTest, EveryODBCResultHasItsColumnsUnderODBC3AndODBC2)
{
    for (LayoutCase const& layout : ODBC_LAYOUTS)
    {
        ExpectLayout(layout, true);
        // For the function and pseudo column results this pass expects the ODBC 3 names again,
        // because their rows repeat the name or leave the second one null.
        ExpectLayout(layout, false);
    }
}

// The version flag still reaches the factory here, but ExpectLayout wants the same names in both
// passes. A version-dependent name slipping into an OLE DB shape, such as PRECISION for
// COLUMN_SIZE in the type info, therefore fails the second pass.
TEST_F(LayoutsTest, EveryOLEDBShapeHasItsColumnsWhateverTheODBCVersion)
{
    for (LayoutCase const& layout : OLEDB_LAYOUTS)
    {
        ExpectLayout(layout, true);
        ExpectLayout(layout, false);
    }
}

// Covers two results that are missing from OLEDB_LAYOUTS because they keep their ODBC columns.
// ExpectLayout cannot describe them: for an OLE DB case it always wants the first name, while here
// the names still depend on the ODBC version. The test picks single columns by their zero-based
// position in the ODBC tables instead.
TEST_F(LayoutsTest, ListsWithoutAnOLEDBShapeTakeOLEDBNamesAndTheODBCVersionAsGiven)
{
    // Asked under ODBC 2, so that a column whose name differs between the versions shows which one
    // was used.
    std::vector<DAZOutputMetadataColumn*> special = Build(DAZ_SPECIAL_COLUMNS_METADATA, true, false);
    // Asked under ODBC 3, the opposite of the list above, so both values of the flag are covered.
    std::vector<DAZOutputMetadataColumn*> statistics = Build(DAZ_STATISTICS_METADATA, true, true);
    kadro_wstring name;
    // Position 4 is COLUMN_SIZE in the ODBC table, and PRECISION is its ODBC 2 name. Asking for
    // OLE DB must not switch the list to ODBC 3 names.
    special[4]->GetName(name);
    EXPECT_EQ("PRECISION", N(name));
    // The same string is used for each call, so GetName has to replace its content and not append
    // to it. The catalog column is TABLE_CATALOG here, where the plain ODBC 3 result has
    // TABLE_CAT.
    statistics[0]->GetName(name);
    EXPECT_EQ("TABLE_CATALOG", N(name));
    // Position 9 is the column that ODBC 2 calls COLLATION, so this shows that the ODBC 3 name was
    // kept beside the OLE DB catalog name.
    statistics[9]->GetName(name);
    EXPECT_EQ("ASC_OR_DESC", N(name));
    for (DAZOutputMetadataColumn* column : special)
        delete column;
    for (DAZOutputMetadataColumn* column : statistics)
        delete column;
}

// A limit of 0 is how ODBC reports that there is no maximum or that it is unknown. It must not
// become a column of length 0, so the helper answers 1024 instead.
TEST_F(LayoutsTest, NameColumnsOfAConnectionWithoutLimitsAre1024Long)
{
    // Set before the helper is made, so the test does not depend on whether the helper reads the
    // limit when it is built or when it is asked.
    SetLimit(DAZ_CONN_MAX_TABLE_NAME_LEN, 0);
    IDataEngine::CatalogFunctionHelper helper(m_connection.Get());
    EXPECT_EQ(1024, helper.GetColumnSize(DAZ_TAG_TABLE_NAME, DAZ_TABLES_METADATA));
    // The table name columns of the foreign keys have tags of their own but must follow the same
    // connection limit as the plain table name.
    EXPECT_EQ(1024, helper.GetColumnSize(DAZ_TAG_FK_TABLE_NAME, DAZ_FOREIGN_KEYS_METADATA));
    // Only the table name limit was cleared, so the schema name must still have its own limit.
    // This fails if one missing limit sends every name to 1024.
    EXPECT_EQ(SCHEMA_LIMIT, helper.GetColumnSize(DAZ_TAG_SCHEMA_NAME, DAZ_TABLES_METADATA));
}

// An unknown tag or result ID must end in an error that carries the refused number, not in a
// column or list with made-up values.
TEST_F(LayoutsTest, TagsThatLabelNoColumnAndUnknownResultsAreRefused)
{
    IDataEngine::CatalogFunctionHelper helper(m_connection.Get());
    // Plain integers, cast to the enum at each call, because these values label no column. The -1
    // adds a value below the range. If a column is ever given one of these tags, the number has to
    // leave this list.
    for (int32_t const tag : {51, 52, 67, 68, 69, 70, 74, 112, -1})
    {
        SCOPED_TRACE(tag);
        // The call is wrapped in a lambda so that it runs inside ExpectThrows, which is given the
        // message key, the SQLSTATE and the message parameters to expect. The parameter is the tag
        // as text, for example "51".
        DAZTest::ExpectThrows(
            [&] { helper.GetColumnSize(static_cast<DAZOutputMetadataColumnTag>(tag), DAZ_TABLES_METADATA); },
            "InvalidColumnTag", "HY000", {std::to_string(tag)});
        // Creating a column must refuse the same tags with the same error as asking for its size,
        // so neither way in accepts a tag that the other rejects. The result is not kept, since no
        // column should come back.
        DAZTest::ExpectThrows(
            [&]
            {
                DAZOutputMetadataColumnFactory::CreateDAZMetadataColumn(m_statement.Get(), DAZ_TABLES_METADATA,
                                                                        static_cast<DAZOutputMetadataColumnTag>(tag),
                                                                        DAZ_NOT_DERIVED, helper, false, true);
            },
            "InvalidColumnTag", "HY000", {std::to_string(tag)});
    }
    // Declared outside the lambda so that it can still be inspected after the call has thrown.
    std::vector<DAZOutputMetadataColumn*> columns;
    // The same kind of refusal for a whole list: 18 is no known result, and the number must appear
    // in the error.
    DAZTest::ExpectThrows(
        [&]
        {
            DAZOutputMetadataColumnFactory::PopulateDAZOutputMetadataColumnList(
                m_statement.Get(), static_cast<DAZMetadataTableID>(18), false, true, columns, helper, nullptr);
        },
        "InvalidMetadataTableID", "HY000", {"18"});
    // The refusal has to come before anything is appended. A partly filled list would leave the
    // caller with raw pointers to delete after an exception.
    EXPECT_TRUE(columns.empty());
}
