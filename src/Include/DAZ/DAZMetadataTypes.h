#ifndef KADRO_DAZ_DAZMETADATATYPES_H
#define KADRO_DAZ_DAZMETADATATYPES_H

// The types a catalog call is described with: the result numbers, the column tags by which
// sources, filters and layouts name a catalog column, and the restriction map.

#include "Support/kadro_wstring.h"

#include <cstdint>
#include <map>

namespace Kadro
{
    namespace DAZ
    {
        /// The catalog results; the ODBC layer numbers its catalog functions 0 to 13 the same way.
        enum DAZMetadataTableID : int32_t
        {
            DAZ_TABLES_METADATA = 0,
            DAZ_CATALOGS_METADATA = 1,
            DAZ_SCHEMAS_METADATA = 2,
            DAZ_TABLE_TYPES_METADATA = 3,
            DAZ_TABLE_PRIVILEGES_METADATA = 4,
            DAZ_COLUMNS_METADATA = 5,
            DAZ_COLUMN_PRIVILEGES_METADATA = 6,
            DAZ_FOREIGN_KEYS_METADATA = 7,
            DAZ_PRIMARY_KEYS_METADATA = 8,
            DAZ_SPECIAL_COLUMNS_METADATA = 9,
            DAZ_STATISTICS_METADATA = 10,
            DAZ_PROCEDURES_METADATA = 11,
            DAZ_PROCEDURE_COLUMNS_METADATA = 12,
            DAZ_TYPE_INFO_METADATA = 13,
            DAZ_CATALOG_SCHEMAS_METADATA = 14,
            DAZ_FUNCTIONS_JDBC4_METADATA = 15,
            DAZ_FUNCTION_COLUMNS_JDBC4_METADATA = 16,
            DAZ_PSEUDO_COLUMNS_JDBC41_METADATA = 17
        };

        /// The highest catalog result number.
        constexpr int32_t DAZ_MAX_METADATA_TABLE_ID = DAZ_PSEUDO_COLUMNS_JDBC41_METADATA;

        /// Names the columns of the catalog results. 51, 52 and 74 are unused; 67 to 70 only key
        /// restriction values. The column each tag stands for (name, type, size) is described once,
        /// in the output column factory's table.
        enum DAZOutputMetadataColumnTag : int32_t
        {
            DAZ_TAG_CATALOG_NAME = 0,
            DAZ_TAG_SCHEMA_NAME = 1,
            DAZ_TAG_TABLE_NAME = 2,
            DAZ_TAG_TABLE_TYPE = 3,
            DAZ_TAG_REMARKS = 4,
            DAZ_TAG_PROCEDURE_NAME = 5,
            DAZ_TAG_NUM_INPUT_PARAMS = 6,
            DAZ_TAG_NUM_OUTPUT_PARAMS = 7,
            DAZ_TAG_NUM_RESULT_SETS = 8,
            DAZ_TAG_PROCEDURE_TYPE = 9,
            DAZ_TAG_COLUMN_NAME = 10,
            DAZ_TAG_GRANTOR = 11,
            DAZ_TAG_GRANTEE = 12,
            DAZ_TAG_PRIVILEGE = 13,
            DAZ_TAG_IS_GRANTABLE = 14,
            DAZ_TAG_DATA_TYPE = 15,
            DAZ_TAG_TYPE_NAME = 16,
            DAZ_TAG_COLUMN_SIZE = 17,
            DAZ_TAG_BUFFER_LENGTH = 18,
            DAZ_TAG_DECIMAL_DIGITS = 19,
            DAZ_TAG_NUM_PREC_RADIX = 20,
            DAZ_TAG_NULLABLE = 21,
            DAZ_TAG_COLUMN_DEF = 22,
            DAZ_TAG_SQL_DATA_TYPE = 23,
            DAZ_TAG_SQL_DATETIME_SUB = 24,
            DAZ_TAG_CHAR_OCTET_LENGTH = 25,
            DAZ_TAG_ORDINAL_POSITION = 26,
            DAZ_TAG_IS_NULLABLE = 27,
            DAZ_TAG_COLUMN_TYPE = 28,
            DAZ_TAG_PK_CATALOG_NAME = 29,
            DAZ_TAG_PK_SCHEMA_NAME = 30,
            DAZ_TAG_PK_TABLE_NAME = 31,
            DAZ_TAG_PK_COLUMN_NAME = 32,
            DAZ_TAG_PK_NAME = 33,
            DAZ_TAG_FK_CATALOG_NAME = 34,
            DAZ_TAG_FK_SCHEMA_NAME = 35,
            DAZ_TAG_FK_TABLE_NAME = 36,
            DAZ_TAG_FK_COLUMN_NAME = 37,
            DAZ_TAG_KEY_SEQ = 38,
            DAZ_TAG_UPDATE_RULE = 39,
            DAZ_TAG_DELETE_RULE = 40,
            DAZ_TAG_FK_NAME = 41,
            DAZ_TAG_DEFERRABILITY = 42,
            DAZ_TAG_NON_UNIQUE = 43,
            DAZ_TAG_INDEX_QUALIFIER = 44,
            DAZ_TAG_INDEX_NAME = 45,
            DAZ_TAG_INDEX_TYPE = 46,
            DAZ_TAG_ASC_OR_DESC = 47,
            DAZ_TAG_CARDINALITY = 48,
            DAZ_TAG_PAGES = 49,
            DAZ_TAG_FILTER_CONDITION = 50,
            DAZ_TAG_LITERAL_PREFIX = 53,
            DAZ_TAG_LITERAL_SUFFIX = 54,
            DAZ_TAG_CREATE_PARAMS = 55,
            DAZ_TAG_CASE_SENSITIVE = 56,
            DAZ_TAG_SEARCHABLE = 57,
            DAZ_TAG_UNSIGNED_ATTRIBUTE = 58,
            DAZ_TAG_FIXED_PREC_SCALE = 59,
            DAZ_TAG_AUTO_UNIQUE_VALUE = 60,
            DAZ_TAG_LOCAL_TYPE_NAME = 61,
            DAZ_TAG_MINIMUM_SCALE = 62,
            DAZ_TAG_MAXIMUM_SCALE = 63,
            DAZ_TAG_INTERVAL_PRECISION = 64,
            DAZ_TAG_SCOPE = 65,
            DAZ_TAG_PSEUDO_COLUMN = 66,
            DAZ_TAG_IDENTIFIER_TYPE = 67,          ///< keys a restriction only; no column
            DAZ_TAG_SPECIAL_COLUMNS_NULLABLE = 68, ///< keys a restriction only; no column
            DAZ_TAG_UNIQUE = 69,                   ///< keys a restriction only; no column
            DAZ_TAG_RESERVED = 70,                 ///< keys a restriction only; no column
            DAZ_TAG_IS_RESULT_SET_COLUMN = 71,
            DAZ_TAG_USER_DATA_TYPE = 72,
            DAZ_TAG_SPECIFIC_NAME = 73,
            DAZ_TAG_DATE_CREATED = 75,
            DAZ_TAG_DATE_MODIFIED = 76,
            DAZ_TAG_COLUMN_HASDEFAULT = 77,
            DAZ_TAG_COLUMN_FLAGS = 78,
            DAZ_TAG_NUMERIC_PRECISION = 79,
            DAZ_TAG_NUMERIC_SCALE = 80,
            DAZ_TAG_DATETIME_PRECISION = 81,
            DAZ_TAG_CHARACTER_SET_CATALOG = 82,
            DAZ_TAG_CHARACTER_SET_SCHEMA = 83,
            DAZ_TAG_COLLATION_CATALOG = 84,
            DAZ_TAG_COLLATION_SCHEMA = 85,
            DAZ_TAG_COLLATION_NAME = 86,
            DAZ_TAG_DOMAIN_CATALOG = 87,
            DAZ_TAG_DOMAIN_SCHEMA = 88,
            DAZ_TAG_DOMAIN_NAME = 89,
            DAZ_TAG_CHARACTER_SET_NAME = 90,
            DAZ_TAG_PROCEDURE_DEFINITION = 91,
            DAZ_TAG_SCHEMA_OWNER = 92,
            DAZ_TAG_IS_LONG = 93,
            DAZ_TAG_BEST_MATCH = 94,
            DAZ_TAG_IS_FIXEDLENGTH = 95,
            DAZ_TAG_PK_COLUMN_GUID = 96,
            DAZ_TAG_FK_COLUMN_GUID = 97,
            DAZ_TAG_TABLE_GUID = 98,
            DAZ_TAG_TYPE_GUID = 99,
            DAZ_TAG_PROPID = 100,
            DAZ_TAG_ROWSET_NUMBER = 101,
            DAZ_TAG_TYPELIB = 102,
            DAZ_TAG_VERSION = 103,
            DAZ_TAG_DEFAULT_CHARACTER_SET_CATALOG = 104,
            DAZ_TAG_DEFAULT_CHARACTER_SET_SCHEMA = 105,
            DAZ_TAG_DEFAULT_CHARACTER_SET_NAME = 106,
            DAZ_TAG_CHARACTER_MAXIMUM_LENGTH = 107,
            DAZ_TAG_PK_COLUMN_PROPID = 108,
            DAZ_TAG_FK_COLUMN_PROPID = 109,
            DAZ_TAG_IS_NULLABLE_FLAG = 110,
            DAZ_TAG_COLUMN_USAGE = 111
        };

        /// The highest tag.
        constexpr int32_t DAZ_MAX_OUTPUT_METADATA_COLUMN_TAG = DAZ_TAG_COLUMN_USAGE;

        /// Where the values of a catalog column come from.
        enum DAZDerivedMetadataColumnID : int32_t
        {
            DAZ_NOT_DERIVED = 200, ///< read from the metadata source by the column's tag
            DAZ_DERIVED_NULL = 201 ///< NULL in every row
        };

        /// What a catalog call asked for, by column; a null string stands for "null or empty".
        typedef std::map<DAZOutputMetadataColumnTag, Support::kadro_wstring> DAZMetadataRestrictionMap;

        class DAZMetadataFilter;
        class DAZMetadataSource;
        class DAZOutputMetadataColumn;
    }
}

#endif
