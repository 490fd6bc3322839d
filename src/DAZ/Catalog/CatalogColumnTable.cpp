/*
 * Describes the columns of the catalog results: their names, SQL types, signedness, nullability
 * and sizes, with the names that differ between OLE DB, ODBC 3 and ODBC 2. A caller takes a tag to
 * FindColumnDescription and hands the row it gets to GetColumnName, together with the result's ID
 * and the kind of consumer. There the first rename rule that holds decides, and without one the
 * row's own name stands. Both tables are constants, so they need no set-up, and the pointers
 * handed out stay valid for the whole run. Two helpers raise the exceptions for an unknown tag or
 * table ID.
 */
#include "Catalog/CatalogColumnTable.h"

#include "DAZ/DAZException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

#include <sqlext.h>

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        namespace Catalog
        {
            using Support::kadro_wstring;
            using Support::NumberConverter;

            namespace
            {
                // Names for the bool arguments in the rows below. All four are plain bool, so the
                // compiler does not notice a swap: in Fixed the sign flag comes first and the
                // nullable flag second. "UNS, NO" thus reads as unsigned and not nullable.
                constexpr bool UNS = true;
                constexpr bool SGN = false;
                // Answers the question whether the column may be null. Conn takes only this flag,
                // Fixed takes it after the sign flag.
                constexpr bool YES = true;
                constexpr bool NO = false;

                /// A size taken from the connection.
                constexpr ColumnDescription Conn(DAZOutputMetadataColumnTag in_tag, char const* in_name,
                                                 int16_t in_type, bool in_nullable, DAZConnPropertyKey in_key)
                {
                    // The values follow the member order of ColumnDescription, so a change there
                    // must be repeated here and in Fixed. The true marks the last member as a
                    // connection property key and not a length: for TABLE_CAT it holds
                    // DAZ_CONN_MAX_CATALOG_NAME_LEN, which a reader must look up on the
                    // connection. The sign is set to SGN without a parameter because the rows
                    // built this way are all character columns.
                    return {in_tag, in_name, in_type, SGN, in_nullable, true, in_key};
                }

                /// A fixed size (0 for columns without one).
                constexpr ColumnDescription Fixed(DAZOutputMetadataColumnTag in_tag, char const* in_name,
                                                  int16_t in_type, bool in_unsigned, bool in_nullable,
                                                  int32_t in_size = 0)
                {
                    // The false says that the last member is the size itself. TABLE_TYPE, for
                    // example, stores 32, while KEY_SEQ gives no size and stores 0. Readers must
                    // look at this flag first, since the same member holds a property key in rows
                    // made by Conn.
                    return {in_tag, in_name, in_type, in_unsigned, in_nullable, false, in_size};
                }

                // In tag order. TABLE_NAME is nullable in the tables result only (the factory's rule).
                constexpr ColumnDescription COLUMNS[] = {
                    Conn(DAZ_TAG_CATALOG_NAME, "TABLE_CAT", SQL_WVARCHAR, YES, DAZ_CONN_MAX_CATALOG_NAME_LEN),
                    Conn(DAZ_TAG_SCHEMA_NAME, "TABLE_SCHEM", SQL_WVARCHAR, YES, DAZ_CONN_MAX_SCHEMA_NAME_LEN),
                    Conn(DAZ_TAG_TABLE_NAME, "TABLE_NAME", SQL_WVARCHAR, NO, DAZ_CONN_MAX_TABLE_NAME_LEN),
                    Fixed(DAZ_TAG_TABLE_TYPE, "TABLE_TYPE", SQL_WVARCHAR, SGN, YES, 32),
                    Fixed(DAZ_TAG_REMARKS, "REMARKS", SQL_WVARCHAR, SGN, YES, 254),
                    Conn(DAZ_TAG_PROCEDURE_NAME, "PROCEDURE_NAME", SQL_WVARCHAR, NO, DAZ_CONN_MAX_PROCEDURE_NAME_LEN),
                    Fixed(DAZ_TAG_NUM_INPUT_PARAMS, "NUM_INPUT_PARAMS", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_NUM_OUTPUT_PARAMS, "NUM_OUTPUT_PARAMS", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_NUM_RESULT_SETS, "NUM_RESULT_SETS", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_PROCEDURE_TYPE, "PROCEDURE_TYPE", SQL_SMALLINT, SGN, YES),
                    Conn(DAZ_TAG_COLUMN_NAME, "COLUMN_NAME", SQL_WVARCHAR, NO, DAZ_CONN_MAX_COLUMN_NAME_LEN),
                    Conn(DAZ_TAG_GRANTOR, "GRANTOR", SQL_WVARCHAR, YES, DAZ_CONN_MAX_USER_NAME_LEN),
                    Conn(DAZ_TAG_GRANTEE, "GRANTEE", SQL_WVARCHAR, NO, DAZ_CONN_MAX_USER_NAME_LEN),
                    Fixed(DAZ_TAG_PRIVILEGE, "PRIVILEGE", SQL_WVARCHAR, SGN, NO, 32),
                    Fixed(DAZ_TAG_IS_GRANTABLE, "IS_GRANTABLE", SQL_WVARCHAR, SGN, YES, 3),
                    Fixed(DAZ_TAG_DATA_TYPE, "DATA_TYPE", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_TYPE_NAME, "TYPE_NAME", SQL_WVARCHAR, SGN, NO, 128),
                    Fixed(DAZ_TAG_COLUMN_SIZE, "COLUMN_SIZE", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_BUFFER_LENGTH, "BUFFER_LENGTH", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_DECIMAL_DIGITS, "DECIMAL_DIGITS", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_NUM_PREC_RADIX, "NUM_PREC_RADIX", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_NULLABLE, "NULLABLE", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_COLUMN_DEF, "COLUMN_DEF", SQL_WVARCHAR, SGN, YES, 4000),
                    Fixed(DAZ_TAG_SQL_DATA_TYPE, "SQL_DATA_TYPE", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_SQL_DATETIME_SUB, "SQL_DATETIME_SUB", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_CHAR_OCTET_LENGTH, "CHAR_OCTET_LENGTH", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_ORDINAL_POSITION, "ORDINAL_POSITION", SQL_INTEGER, SGN, NO),
                    Fixed(DAZ_TAG_IS_NULLABLE, "IS_NULLABLE", SQL_WVARCHAR, SGN, YES, 254),
                    Fixed(DAZ_TAG_COLUMN_TYPE, "COLUMN_TYPE", SQL_SMALLINT, SGN, NO),
                    Conn(DAZ_TAG_PK_CATALOG_NAME, "TABLE_CAT", SQL_WVARCHAR, YES, DAZ_CONN_MAX_CATALOG_NAME_LEN),
                    Conn(DAZ_TAG_PK_SCHEMA_NAME, "TABLE_SCHEM", SQL_WVARCHAR, YES, DAZ_CONN_MAX_SCHEMA_NAME_LEN),
                    Conn(DAZ_TAG_PK_TABLE_NAME, "TABLE_NAME", SQL_WVARCHAR, NO, DAZ_CONN_MAX_TABLE_NAME_LEN),
                    Conn(DAZ_TAG_PK_COLUMN_NAME, "COLUMN_NAME", SQL_WVARCHAR, NO, DAZ_CONN_MAX_COLUMN_NAME_LEN),
                    Conn(DAZ_TAG_PK_NAME, "PK_NAME", SQL_WVARCHAR, YES, DAZ_CONN_MAX_COLUMN_NAME_LEN),
                    Conn(DAZ_TAG_FK_CATALOG_NAME, "FKTABLE_CAT", SQL_WVARCHAR, YES, DAZ_CONN_MAX_CATALOG_NAME_LEN),
                    Conn(DAZ_TAG_FK_SCHEMA_NAME, "FKTABLE_SCHEM", SQL_WVARCHAR, YES, DAZ_CONN_MAX_SCHEMA_NAME_LEN),
                    Conn(DAZ_TAG_FK_TABLE_NAME, "FKTABLE_NAME", SQL_WVARCHAR, NO, DAZ_CONN_MAX_TABLE_NAME_LEN),
                    Conn(DAZ_TAG_FK_COLUMN_NAME, "FKCOLUMN_NAME", SQL_WVARCHAR, NO, DAZ_CONN_MAX_COLUMN_NAME_LEN),
                    Fixed(DAZ_TAG_KEY_SEQ, "KEY_SEQ", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_UPDATE_RULE, "UPDATE_RULE", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_DELETE_RULE, "DELETE_RULE", SQL_SMALLINT, SGN, YES),
                    Conn(DAZ_TAG_FK_NAME, "FK_NAME", SQL_WVARCHAR, YES, DAZ_CONN_MAX_COLUMN_NAME_LEN),
                    Fixed(DAZ_TAG_DEFERRABILITY, "DEFERRABILITY", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_NON_UNIQUE, "NON_UNIQUE", SQL_SMALLINT, SGN, YES),
                    Conn(DAZ_TAG_INDEX_QUALIFIER, "INDEX_QUALIFIER", SQL_WVARCHAR, YES, DAZ_CONN_MAX_IDENTIFIER_LEN),
                    Conn(DAZ_TAG_INDEX_NAME, "INDEX_NAME", SQL_WVARCHAR, YES, DAZ_CONN_MAX_COLUMN_NAME_LEN),
                    Fixed(DAZ_TAG_INDEX_TYPE, "TYPE", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_ASC_OR_DESC, "ASC_OR_DESC", SQL_WCHAR, SGN, YES, 1),
                    Fixed(DAZ_TAG_CARDINALITY, "CARDINALITY", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_PAGES, "PAGES", SQL_INTEGER, SGN, YES),
                    Conn(DAZ_TAG_FILTER_CONDITION, "FILTER_CONDITION", SQL_WVARCHAR, YES, DAZ_CONN_MAX_COLUMN_NAME_LEN),
                    Fixed(DAZ_TAG_LITERAL_PREFIX, "LITERAL_PREFIX", SQL_WVARCHAR, SGN, YES, 32),
                    Fixed(DAZ_TAG_LITERAL_SUFFIX, "LITERAL_SUFFIX", SQL_WVARCHAR, SGN, YES, 32),
                    Fixed(DAZ_TAG_CREATE_PARAMS, "CREATE_PARAMS", SQL_WVARCHAR, SGN, YES, 32),
                    Fixed(DAZ_TAG_CASE_SENSITIVE, "CASE_SENSITIVE", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_SEARCHABLE, "SEARCHABLE", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_UNSIGNED_ATTRIBUTE, "UNSIGNED_ATTRIBUTE", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_FIXED_PREC_SCALE, "FIXED_PREC_SCALE", SQL_SMALLINT, SGN, NO),
                    Fixed(DAZ_TAG_AUTO_UNIQUE_VALUE, "AUTO_UNIQUE_VALUE", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_LOCAL_TYPE_NAME, "LOCAL_TYPE_NAME", SQL_WVARCHAR, SGN, YES, 128),
                    Fixed(DAZ_TAG_MINIMUM_SCALE, "MINIMUM_SCALE", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_MAXIMUM_SCALE, "MAXIMUM_SCALE", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_INTERVAL_PRECISION, "INTERVAL_PRECISION", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_SCOPE, "SCOPE", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_PSEUDO_COLUMN, "PSEUDO_COLUMN", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_IS_RESULT_SET_COLUMN, "IS RESULT SET COLUMN", SQL_SMALLINT, UNS, NO),
                    Fixed(DAZ_TAG_USER_DATA_TYPE, "USER_DATA_TYPE", SQL_SMALLINT, UNS, NO),
                    Conn(DAZ_TAG_SPECIFIC_NAME, "SPECIFIC_NAME", SQL_WVARCHAR, YES, DAZ_CONN_MAX_PROCEDURE_NAME_LEN),
                    Fixed(DAZ_TAG_DATE_CREATED, "DATE_CREATED", SQL_TYPE_TIMESTAMP, SGN, YES),
                    Fixed(DAZ_TAG_DATE_MODIFIED, "DATE_MODIFIED", SQL_TYPE_TIMESTAMP, SGN, YES),
                    Fixed(DAZ_TAG_COLUMN_HASDEFAULT, "COLUMN_HASDEFAULT", SQL_BIT, SGN, NO),
                    Fixed(DAZ_TAG_COLUMN_FLAGS, "COLUMN_FLAGS", SQL_INTEGER, UNS, NO),
                    Fixed(DAZ_TAG_NUMERIC_PRECISION, "NUMERIC_PRECISION", SQL_INTEGER, SGN, YES),
                    Fixed(DAZ_TAG_NUMERIC_SCALE, "NUMERIC_SCALE", SQL_SMALLINT, SGN, YES),
                    Fixed(DAZ_TAG_DATETIME_PRECISION, "DATETIME_PRECISION", SQL_INTEGER, UNS, YES),
                    Conn(DAZ_TAG_CHARACTER_SET_CATALOG, "CHARACTER_SET_CATALOG", SQL_WVARCHAR, YES,
                         DAZ_CONN_MAX_CATALOG_NAME_LEN),
                    Conn(DAZ_TAG_CHARACTER_SET_SCHEMA, "CHARACTER_SET_SCHEMA", SQL_WVARCHAR, YES,
                         DAZ_CONN_MAX_SCHEMA_NAME_LEN),
                    Conn(DAZ_TAG_COLLATION_CATALOG, "COLLATION_CATALOG", SQL_WVARCHAR, YES,
                         DAZ_CONN_MAX_CATALOG_NAME_LEN),
                    Conn(DAZ_TAG_COLLATION_SCHEMA, "COLLATION_SCHEMA", SQL_WVARCHAR, YES, DAZ_CONN_MAX_SCHEMA_NAME_LEN),
                    Fixed(DAZ_TAG_COLLATION_NAME, "COLLATION_NAME", SQL_WVARCHAR, SGN, YES, 128),
                    Conn(DAZ_TAG_DOMAIN_CATALOG, "DOMAIN_CATALOG", SQL_WVARCHAR, YES, DAZ_CONN_MAX_CATALOG_NAME_LEN),
                    Conn(DAZ_TAG_DOMAIN_SCHEMA, "DOMAIN_SCHEMA", SQL_WVARCHAR, YES, DAZ_CONN_MAX_SCHEMA_NAME_LEN),
                    Fixed(DAZ_TAG_DOMAIN_NAME, "DOMAIN_NAME", SQL_WVARCHAR, SGN, YES, 128),
                    Fixed(DAZ_TAG_CHARACTER_SET_NAME, "CHARACTER_SET_NAME", SQL_WVARCHAR, SGN, YES, 128),
                    Fixed(DAZ_TAG_PROCEDURE_DEFINITION, "PROCEDURE_DEFINITION", SQL_WVARCHAR, SGN, NO, 4000),
                    Conn(DAZ_TAG_SCHEMA_OWNER, "SCHEMA_OWNER", SQL_WVARCHAR, NO, DAZ_CONN_MAX_USER_NAME_LEN),
                    Fixed(DAZ_TAG_IS_LONG, "IS_LONG", SQL_BIT, SGN, NO),
                    Fixed(DAZ_TAG_BEST_MATCH, "BEST_MATCH", SQL_BIT, SGN, NO),
                    Fixed(DAZ_TAG_IS_FIXEDLENGTH, "IS_FIXEDLENGTH", SQL_BIT, SGN, NO),
                    Fixed(DAZ_TAG_PK_COLUMN_GUID, "PK_COLUMN_GUID", SQL_GUID, SGN, NO),
                    Fixed(DAZ_TAG_FK_COLUMN_GUID, "FK_COLUMN_GUID", SQL_GUID, SGN, NO),
                    Fixed(DAZ_TAG_TABLE_GUID, "TABLE_GUID", SQL_GUID, SGN, NO),
                    Fixed(DAZ_TAG_TYPE_GUID, "TYPE_GUID", SQL_GUID, SGN, NO),
                    Fixed(DAZ_TAG_PROPID, "COLUMN_PROPID", SQL_INTEGER, UNS, NO),
                    Fixed(DAZ_TAG_ROWSET_NUMBER, "ROWSET_NUMBER", SQL_INTEGER, UNS, NO),
                    Fixed(DAZ_TAG_TYPELIB, "TYPELIB", SQL_WCHAR, SGN, NO, 128),
                    Fixed(DAZ_TAG_VERSION, "VERSION", SQL_WCHAR, SGN, NO, 128),
                    Conn(DAZ_TAG_DEFAULT_CHARACTER_SET_CATALOG, "DEFAULT_CHARACTER_SET_CATALOG", SQL_WCHAR, NO,
                         DAZ_CONN_MAX_CATALOG_NAME_LEN),
                    Conn(DAZ_TAG_DEFAULT_CHARACTER_SET_SCHEMA, "DEFAULT_CHARACTER_SET_SCHEMA", SQL_WCHAR, NO,
                         DAZ_CONN_MAX_SCHEMA_NAME_LEN),
                    Fixed(DAZ_TAG_DEFAULT_CHARACTER_SET_NAME, "DEFAULT_CHARACTER_SET_NAME", SQL_WCHAR, SGN, NO, 128),
                    Fixed(DAZ_TAG_CHARACTER_MAXIMUM_LENGTH, "CHARACTER_MAXIMUM_LENGTH", SQL_INTEGER, UNS, YES, 128),
                    Fixed(DAZ_TAG_PK_COLUMN_PROPID, "PK_COLUMN_PROPID", SQL_INTEGER, UNS, NO),
                    Fixed(DAZ_TAG_FK_COLUMN_PROPID, "FK_COLUMN_PROPID", SQL_INTEGER, UNS, NO),
                    Fixed(DAZ_TAG_IS_NULLABLE_FLAG, "IS_NULLABLE", SQL_BIT, SGN, YES, 254),
                    Fixed(DAZ_TAG_COLUMN_USAGE, "COLUMN_USAGE", SQL_WVARCHAR, SGN, NO, 254),
                };

                /// Renames a column. `tables` lists the results the rule holds for (-1 ends the list;
                /// none: every result). Without an OLE DB name the ODBC version alone decides.
                struct NameRule
                {
                    // Rules are tied to the tag and not to the name, because different tags can
                    // share one name. DAZ_TAG_TABLE_NAME and DAZ_TAG_PK_TABLE_NAME are both
                    // "TABLE_NAME", yet only the second is renamed for table 7.
                    DAZOutputMetadataColumnTag tag;
                    // Room for two IDs and the closing -1. Slots left out of a row are filled with
                    // 0, and 0 is a real ID here, as the DAZ_TAG_PROPID rule shows. {7, -1} is
                    // stored as 7, -1, 0; written as {7} it would become 7, 0, 0 and hold for
                    // table 0 as well.
                    int32_t tables[3];
                    // May be null, unlike the two ODBC names. GetColumnName then goes on to the
                    // ODBC choice even for an OLE DB consumer, so DAZ_TAG_COLUMN_SIZE gives that
                    // consumer "COLUMN_SIZE" or "PRECISION", depending on the ODBC flag.
                    char const* oledb;
                    // Must be set in each rule, as GetColumnName returns it without a null test.
                    // Where only the OLE DB name differs, the ODBC text is simply written twice,
                    // as for DAZ_TAG_REMARKS.
                    char const* odbc3;
                    // Also required. It is the name for consumers that are not ODBC 3, for example
                    // "TABLE_QUALIFIER" where ODBC 3 has "TABLE_CAT".
                    char const* odbc2;
                };

                // First matching rule wins, so a rule for some results stands before the general one.
                constexpr NameRule NAME_RULES[] = {
                    {DAZ_TAG_CATALOG_NAME, {11, 12, -1}, "PROCEDURE_CATALOG", "PROCEDURE_CAT", "PROCEDURE_QUALIFIER"},
                    {DAZ_TAG_CATALOG_NAME, {1, 14, -1}, "CATALOG_NAME", "TABLE_CAT", "TABLE_QUALIFIER"},
                    {DAZ_TAG_CATALOG_NAME, {-1}, "TABLE_CATALOG", "TABLE_CAT", "TABLE_QUALIFIER"},
                    {DAZ_TAG_SCHEMA_NAME, {11, 12, -1}, "PROCEDURE_SCHEMA", "PROCEDURE_SCHEM", "PROCEDURE_OWNER"},
                    {DAZ_TAG_SCHEMA_NAME, {14, -1}, "SCHEMA_NAME", "TABLE_SCHEM", "TABLE_OWNER"},
                    {DAZ_TAG_SCHEMA_NAME, {-1}, "TABLE_SCHEMA", "TABLE_SCHEM", "TABLE_OWNER"},
                    {DAZ_TAG_REMARKS, {-1}, "DESCRIPTION", "REMARKS", "REMARKS"},
                    {DAZ_TAG_PRIVILEGE, {-1}, "PRIVILEGE_TYPE", "PRIVILEGE", "PRIVILEGE"},
                    {DAZ_TAG_COLUMN_DEF, {-1}, "COLUMN_DEFAULT", "COLUMN_DEF", "COLUMN_DEF"},
                    {DAZ_TAG_CHAR_OCTET_LENGTH,
                     {-1},
                     "CHARACTER_OCTET_LENGTH",
                     "CHAR_OCTET_LENGTH",
                     "CHAR_OCTET_LENGTH"},
                    {DAZ_TAG_PK_CATALOG_NAME, {7, -1}, "PK_TABLE_CATALOG", "PKTABLE_CAT", "PKTABLE_QUALIFIER"},
                    {DAZ_TAG_PK_CATALOG_NAME, {-1}, "TABLE_CATALOG", "TABLE_CAT", "TABLE_QUALIFIER"},
                    {DAZ_TAG_PK_SCHEMA_NAME, {7, -1}, "PK_TABLE_SCHEMA", "PKTABLE_SCHEM", "PKTABLE_OWNER"},
                    {DAZ_TAG_PK_SCHEMA_NAME, {-1}, "TABLE_SCHEMA", "TABLE_SCHEM", "TABLE_OWNER"},
                    {DAZ_TAG_PK_TABLE_NAME, {7, -1}, "PK_TABLE_NAME", "PKTABLE_NAME", "PKTABLE_NAME"},
                    {DAZ_TAG_PK_COLUMN_NAME, {7, -1}, "PK_COLUMN_NAME", "PKCOLUMN_NAME", "PKCOLUMN_NAME"},
                    {DAZ_TAG_FK_CATALOG_NAME, {-1}, "FK_TABLE_CATALOG", "FKTABLE_CAT", "FKTABLE_QUALIFIER"},
                    {DAZ_TAG_FK_SCHEMA_NAME, {-1}, "FK_TABLE_SCHEMA", "FKTABLE_SCHEM", "FKTABLE_OWNER"},
                    {DAZ_TAG_FK_TABLE_NAME, {-1}, "FK_TABLE_NAME", "FKTABLE_NAME", "FKTABLE_NAME"},
                    {DAZ_TAG_FK_COLUMN_NAME, {-1}, "FK_COLUMN_NAME", "FKCOLUMN_NAME", "FKCOLUMN_NAME"},
                    {DAZ_TAG_KEY_SEQ, {-1}, "ORDINAL", "KEY_SEQ", "KEY_SEQ"},
                    {DAZ_TAG_COLUMN_SIZE, {-1}, nullptr, "COLUMN_SIZE", "PRECISION"},
                    {DAZ_TAG_BUFFER_LENGTH, {-1}, nullptr, "BUFFER_LENGTH", "LENGTH"},
                    {DAZ_TAG_DECIMAL_DIGITS, {-1}, nullptr, "DECIMAL_DIGITS", "SCALE"},
                    {DAZ_TAG_NUM_PREC_RADIX, {-1}, nullptr, "NUM_PREC_RADIX", "RADIX"},
                    {DAZ_TAG_ORDINAL_POSITION, {-1}, nullptr, "ORDINAL_POSITION", "SEQ_IN_INDEX"},
                    {DAZ_TAG_ASC_OR_DESC, {-1}, nullptr, "ASC_OR_DESC", "COLLATION"},
                    {DAZ_TAG_FIXED_PREC_SCALE, {-1}, nullptr, "FIXED_PREC_SCALE", "MONEY"},
                    {DAZ_TAG_AUTO_UNIQUE_VALUE, {-1}, nullptr, "AUTO_UNIQUE_VALUE", "AUTO_INCREMENT"},
                    {DAZ_TAG_PROPID, {0, -1}, "TABLE_PROPID", "TABLE_PROPID", "TABLE_PROPID"},
                };

                // Decides whether a rule applies to this column in this result. The tag must
                // match, and then either the list of results is empty or it names in_table. The
                // names themselves are not looked at here.
                bool RuleHolds(NameRule const& in_rule, DAZOutputMetadataColumnTag in_tag, DAZMetadataTableID in_table)
                {
                    if (in_rule.tag != in_tag)
                    {
                        return false;
                    }
                    // A leading -1 stands for every result. It has to be handled before the loop,
                    // which would stop at that -1 at once and end in false, so the general rules
                    // would never hold.
                    if (-1 == in_rule.tables[0])
                    {
                        return true;
                    }
                    // The array bound limits the walk to three slots, even for a row that used all
                    // of them for IDs.
                    for (int32_t const table : in_rule.tables)
                    {
                        // Ends the list before the zero filling is reached. {14, -1} is stored as
                        // 14, -1, 0, and without this stop the rule would hold for table 0 too.
                        if (-1 == table)
                        {
                            break;
                        }
                        if (table == in_table)
                        {
                            return true;
                        }
                    }
                    // The tag fits but the result is not listed, so the search moves on.
                    // DAZ_TAG_PK_TABLE_NAME outside table 7 ends up here, finds no general rule
                    // later and keeps its own name "TABLE_NAME".
                    return false;
                }
            }

            // Takes a plain number, so a caller may ask for a value that is no known tag. The
            // result points into the constant table and must not be freed.
            ColumnDescription const* FindColumnDescription(int32_t in_tag)
            {
                // Searches by tag instead of using the tag as an index, so gaps between tag values
                // do no harm and the result does not depend on the order of the rows. If a tag
                // stood in two rows, the first would be returned.
                for (ColumnDescription const& column : COLUMNS)
                {
                    if (column.tag == in_tag)
                    {
                        return &column;
                    }
                }
                // Null means that no row has this tag. The caller has to test for it before
                // passing the row to GetColumnName, which takes a reference.
                return nullptr;
            }

            // Returns the name a given consumer expects for the column in a given result.
            // DAZ_TAG_CATALOG_NAME in table 11 is "PROCEDURE_CATALOG" for OLE DB, "PROCEDURE_CAT"
            // for ODBC 3 and "PROCEDURE_QUALIFIER" otherwise. In table 1 the OLE DB name is
            // "CATALOG_NAME", and in a table no rule lists, such as 5, it is "TABLE_CATALOG". The
            // text is a literal owned by the tables.
            char const* GetColumnName(ColumnDescription const& in_column, DAZMetadataTableID in_tableID,
                                      bool in_isOLEDB, bool in_isODBC3)
            {
                // The order of the rules matters, because the loop returns at the first that
                // holds. With the general DAZ_TAG_SCHEMA_NAME rule placed first, table 14 would
                // yield "TABLE_SCHEMA" and never reach "SCHEMA_NAME".
                for (NameRule const& rule : NAME_RULES)
                {
                    if (!RuleHolds(rule, in_column.tag, in_tableID))
                    {
                        continue;
                    }
                    // Asked before the ODBC version, so with both flags set the OLE DB name wins
                    // wherever the rule has one.
                    if (in_isOLEDB && (nullptr != rule.oledb))
                    {
                        return rule.oledb;
                    }
                    // Reached by ODBC consumers, and by OLE DB ones when the rule has no name for
                    // them. Later rules are not tried in either case, so a specific rule without
                    // an OLE DB name does not fall through to a general one.
                    return in_isODBC3 ? rule.odbc3 : rule.odbc2;
                }
                // No rule holds, so the name is the same for each kind of consumer.
                // DAZ_TAG_TABLE_TYPE is such a column and is "TABLE_TYPE" everywhere.
                return in_column.name;
            }

            // Reports a tag that has no column description. It takes the raw number and not the
            // enum, because the value at fault need not be a valid tag.
            void ThrowInvalidColumnTag(int32_t in_tag)
            {
                // The first text is a message key, not a sentence for the user. The number goes
                // along as the single message parameter, so tag 999 is passed as the text "999".
                KDTHROW(DAZException(Support::DIAG_GENERAL_ERROR, kadro_wstring("InvalidColumnTag"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_tag)}));
            }

            // Counterpart for the ID of a catalog result. It has a key of its own, so the two
            // mistakes can be told apart in the diagnostics, though both use DIAG_GENERAL_ERROR.
            void ThrowInvalidMetadataTableID(int32_t in_tableID)
            {
                // The ID is converted to text because message parameters are passed as a vector of
                // wide strings.
                KDTHROW(DAZException(Support::DIAG_GENERAL_ERROR, kadro_wstring("InvalidMetadataTableID"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_tableID)}));
            }
        }
    }
}
