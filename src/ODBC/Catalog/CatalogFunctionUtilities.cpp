/*
 * Checks the arguments of an ODBC catalog call before the data engine sees them, and builds the
 * catalog argument that stands in for a NULL catalog. The two checking entry points switch on the
 * function id and run small checks over the argument vector, in which the place of catalog, schema
 * and table depends on the function. The checks keep no state and read limits and attributes from
 * the context as they need them. The first broken rule throws, so the order of the checks in a
 * case decides which error the application gets. An unknown id raises an internal error, and a
 * vector that is too short ends in KD_ABORT.
 */
#include "Catalog/CatalogFunctionUtilities.h"

#include "CInterface/ODBCExports.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <string>

namespace Kadro
{
    namespace ODBC
    {
        using Support::ErrorException;
        using Support::kadro_wstring;
        using Support::Variant;

        namespace
        {
            // Info types that unixODBC's headers may not name.
            uint16_t const INFO_CATALOG_NAME = 10003;

            // The expression text is passed in because several checks share this helper; it has to
            // name the same state and key as the other two arguments, or the trace would disagree
            // with the error raised.
            [[noreturn]] void ThrowTraced(Support::DiagState in_state, char const* in_key, char const* in_expression)
            {
                // Announced with the caller's expression instead of this function's.
                Support::RaiseAt<ErrorException>(KD_THROW_SITE, in_expression, in_state, Support::ODBC_ERROR,
                                                 kadro_wstring(in_key), -1, -1);
            }

            // Shared by the table, column and procedure name checks, which all raise the same null
            // pointer state and differ only in the message key.
            [[noreturn]] void ThrowNull(char const* in_key)
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_NULL_PTR, Support::ODBC_ERROR, kadro_wstring(in_key), -1,
                        -1);
            }

            // Null is not the same as empty: an empty name passes every null check here. The
            // variant must hold a wide string.
            bool IsNull(Variant const& in_value)
            {
                return in_value.GetWStringValue().IsNull();
            }

            // A null name counts as length 0, so it can never break a length limit; whether null
            // is allowed at all is left to the null checks.
            int Length(Variant const& in_value)
            {
                kadro_wstring const& text = in_value.GetWStringValue();
                return text.IsNull() ? 0 : text.GetLength();
            }

            // Compares a single code unit, with case. A null text gives false, so when the
            // connection has no catalog-name value, it counts as neither "Y" nor "N" and both the
            // null-catalog and the unsupported-catalog check let the call pass.
            bool IsExactly(kadro_wstring const& in_text, char16_t in_char)
            {
                return !in_text.IsNull() && 1 == in_text.GetLength() && in_char == in_text.CodeUnitAt(0);
            }

            // A null catalog is an error only when names are identifiers and the data source
            // reports catalogs. With in_metadataId true and "Y" it throws; with "N" the same call
            // passes. The information value is tested last, so it is asked for only when the other
            // two conditions hold.
            void CheckInvalidUseOfNullPointerForCatalogName(ICatalogContext& in_context, Variant const& in_value,
                                                            bool in_metadataId)
            {
                if (in_metadataId && IsNull(in_value) && IsExactly(in_context.GetInfoString(INFO_CATALOG_NAME), u'Y'))
                {
                    ThrowTraced(Support::DIAG_INVALID_NULL_PTR, "InvalidNullCatalogName",
                                "ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, L\"InvalidNullCatalogName\")");
                }
            }

            // Same rule for the schema, but the answer comes from the data store connection's
            // schema support, while the unsupported-schema check further down reads
            // SQL_SCHEMA_USAGE.
            void CheckInvalidUseOfNullPointerForSchemaName(ICatalogContext& in_context, Variant const& in_value,
                                                           bool in_metadataId)
            {
                if (in_metadataId && IsNull(in_value) && in_context.HasSchemaSupport())
                {
                    ThrowTraced(Support::DIAG_INVALID_NULL_PTR, "InvalidNullSchemaName",
                                "ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, L\"InvalidNullSchemaName\")");
                }
            }

            // Unconditional: the callers decide whether SQL_ATTR_METADATA_ID matters, since some
            // functions need a table name in either mode.
            void CheckInvalidUseOfNullPointerForTableName(Variant const& in_value)
            {
                if (IsNull(in_value))
                {
                    ThrowNull("InvalidNullTableName");
                }
            }

            // For foreign keys with names that are not identifiers: one of the two tables is
            // enough. A null primary key table with "ORDERS" as foreign key table passes; two
            // nulls throw.
            void CheckInvalidUseOfNullPointerForTableNames(Variant const& in_first, Variant const& in_second)
            {
                if (IsNull(in_first) && IsNull(in_second))
                {
                    ThrowNull("InvalidNullTableName");
                }
            }

            // With SQL_ATTR_METADATA_ID off, a null column name is accepted; only identifier mode
            // demands one.
            void CheckInvalidUseOfNullPointerForColumnName(Variant const& in_value, bool in_metadataId)
            {
                if (in_metadataId && IsNull(in_value))
                {
                    ThrowNull("InvalidNullColumnName");
                }
            }

            void CheckInvalidUseOfNullPointerForProcedureName(Variant const& in_value, bool in_metadataId)
            {
                if (in_metadataId && IsNull(in_value))
                {
                    ThrowNull("InvalidNullProcName");
                }
            }

            // Throws when the length is above the limit, not when it equals it: with a limit of
            // 128, a name of 128 passes and one of 129 fails. A limit of 0 means that there is no
            // limit or that it is not known, so nothing is checked.
            void CheckLength(ICatalogContext& in_context, uint16_t in_limitInfo, int in_length, char const* in_key,
                             char const* in_expression)
            {
                // The context returns 32 bits for every numeric value, but these limits are 16-bit
                // information types, so only the low 16 bits are kept.
                uint16_t limit = static_cast<uint16_t>(in_context.GetInfoInteger(in_limitInfo));
                if (0 != limit && in_length > static_cast<int>(limit))
                {
                    ThrowTraced(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, in_key, in_expression);
                }
            }

            // Measures the name as written. The schema, procedure and column checks do the same: a
            // "%" or an escape character in them counts as 1, unlike in the table name check.
            void CheckInvalidCatalogNameLength(ICatalogContext& in_context, Variant const& in_value)
            {
                CheckLength(in_context, SQL_MAX_CATALOG_NAME_LEN, Length(in_value), "CatalogNameTooLong",
                            "ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L\"CatalogNameTooLong\")");
            }

            void CheckInvalidSchemaNameLength(ICatalogContext& in_context, Variant const& in_value)
            {
                CheckLength(in_context, SQL_MAX_SCHEMA_NAME_LEN, Length(in_value), "SchemaNameTooLong",
                            "ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L\"SchemaNameTooLong\")");
            }

            // Table names differ from the other names: for SQLTables, SQLTablePrivileges and
            // SQLColumns the argument can be a pattern longer than any name it matches. With a
            // limit of 5, "%ABCDE%" has 7 characters but a pattern length of 5 and passes; the
            // same text given to SQLPrimaryKeys is measured as 7 and fails.
            void CheckInvalidTableNameLength(ICatalogContext& in_context, Variant const& in_value,
                                             CatalogFunctionId in_id, bool in_metadataId)
            {
                uint16_t limit = static_cast<uint16_t>(in_context.GetInfoInteger(SQL_MAX_TABLE_NAME_LEN));
                if (0 == limit)
                {
                    // Leaving here also means that the search pattern escape is not read, so an
                    // unusable escape string raises no error when there is no limit.
                    return;
                }
                // The table argument of these functions is a search pattern unless names are identifiers.
                bool pattern = !in_metadataId &&
                               (DAZ::DAZ_TABLES_METADATA == in_id || DAZ::DAZ_TABLE_PRIVILEGES_METADATA == in_id ||
                                DAZ::DAZ_COLUMNS_METADATA == in_id);
                int length = Length(in_value);
                // A null pattern keeps length 0 without a look at the escape string.
                if (pattern && !IsNull(in_value))
                {
                    // Can itself throw, with the state for an invalid escape character, when the
                    // connection's escape string is not exactly one character.
                    length = CatalogFunctionUtilities::GetActualLength(
                        in_value.GetWStringValue(), in_context.GetInfoString(SQL_SEARCH_PATTERN_ESCAPE));
                }
                if (length > static_cast<int>(limit))
                {
                    ThrowTraced(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, "TableNameTooLong",
                                "ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L\"TableNameTooLong\")");
                }
            }

            void CheckInvalidProcedureNameLength(ICatalogContext& in_context, Variant const& in_value)
            {
                CheckLength(in_context, SQL_MAX_PROCEDURE_NAME_LEN, Length(in_value), "ProcNameTooLong",
                            "ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L\"ProcNameTooLong\")");
            }

            void CheckInvalidColumnNameLength(ICatalogContext& in_context, Variant const& in_value)
            {
                CheckLength(in_context, SQL_MAX_COLUMN_NAME_LEN, Length(in_value), "ColumnNameTooLong",
                            "ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L\"ColumnNameTooLong\")");
            }

            // Tells whether the argument narrows the result. Null, empty and a lone "%" do not, so
            // they are accepted even where the feature is missing; "%%" is not recognised as a
            // lone "%" and counts as given.
            bool IsGivenAndNotAll(Variant const& in_value)
            {
                kadro_wstring const& text = in_value.GetWStringValue();
                return Length(in_value) > 0 && !IsExactly(text, u'%');
            }

            // Only an explicit "N" refuses a catalog: "SALES" then throws the not-implemented
            // state, while "%" or null passes.
            void CheckCatalogSpecifiedButNotSupported(ICatalogContext& in_context, Variant const& in_value)
            {
                if (IsGivenAndNotAll(in_value) && IsExactly(in_context.GetInfoString(INFO_CATALOG_NAME), u'N'))
                {
                    ThrowTraced(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "CatalogNameNotSupported",
                                "ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, L\"CatalogNameNotSupported\")");
                }
            }

            // SQL_SCHEMA_USAGE is a bit mask of the statements that accept schemas; 0 means that
            // no statement does, which is taken as no schema support.
            void CheckSchemaSpecifiedButNotSupported(ICatalogContext& in_context, Variant const& in_value)
            {
                if (IsGivenAndNotAll(in_value) && 0 == in_context.GetInfoInteger(SQL_SCHEMA_USAGE))
                {
                    ThrowTraced(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "SchemaNotSupported",
                                "ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, L\"SchemaNotSupported\")");
                }
            }

            // Variable-length bookmarks and a forward-only cursor are refused together; each of
            // the two settings alone passes.
            void CheckBookmarksNotSupportedForCursorType(ICatalogContext& in_context)
            {
                if (SQL_UB_VARIABLE == in_context.GetStatementAttribute(SQL_ATTR_USE_BOOKMARKS) &&
                    SQL_CURSOR_FORWARD_ONLY == in_context.GetStatementAttribute(SQL_ATTR_CURSOR_TYPE))
                {
                    KDRAISE(ErrorException, Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                            kadro_wstring("BookmarkNotSupportedForCursorType"), -1, -1);
                }
            }

            // The id comes from the driver's own code and not from the application, hence an
            // internal exception instead of an ErrorException with an ODBC state.
            [[noreturn]] void ThrowInvalidId()
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidCatalogFuncID"));
            }

            // Guards the indexing that follows in each case. A short vector is a mistake of the
            // calling code, so it ends in KD_ABORT and not in a diagnostic for the application.
            // in_text spells out the condition and must be changed together with in_size.
            void RequireSize(std::vector<Variant> const& in_parameters, size_t in_size, char const* in_text)
            {
                if (in_parameters.size() < in_size)
                {
                    KD_ABORT("Assertion Failed: %s", in_text);
                }
            }

            // Accepts 0 to 13. The cast to int makes a negative id fail the lower bound.
            bool IsKnownId(CatalogFunctionId in_id)
            {
                return static_cast<int>(in_id) >= 0 && static_cast<int>(in_id) <= DAZ::DAZ_TYPE_INFO_METADATA;
            }
        }

        // Walks the pattern once and counts what each element can match. With a backslash as
        // escape, "A\%B%_" has 6 characters: A is 1, the escaped percent 1, B 1, the bare percent
        // 0 and the underscore 1, which gives 4.
        int CatalogFunctionUtilities::GetActualLength(kadro_wstring const& in_name, kadro_wstring const& in_escape)
        {
            // Tested before the name is looked at, so an unusable escape string raises the error
            // even for a null or empty name.
            if (in_escape.IsNull() || 1 != in_escape.GetLength())
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_ESC_CHAR, Support::ODBC_ERROR,
                        kadro_wstring("InvalidArgumentValue"), -1, -1);
            }
            char16_t const escape = in_escape.CodeUnitAt(0);
            int const length = in_name.IsNull() ? 0 : in_name.GetLength();
            int count = 0;
            for (int i = 0; i < length; ++i)
            {
                char16_t c = in_name.CodeUnitAt(i);
                if (escape == c)
                {
                    // An escape at the very end has nothing to escape; it counts as one ordinary
                    // character, and this test keeps the next read inside the string.
                    if (i + 1 < length)
                    {
                        char16_t next = in_name.CodeUnitAt(i + 1);
                        // Only the escape itself, "%" and "_" can be escaped. Before any other
                        // character the escape stands for itself, so with a backslash as escape
                        // "\A" counts 2.
                        if (escape == next || u'%' == next || u'_' == next)
                        {
                            // Steps over the escaped character so that the pair counts once.
                            ++i;
                        }
                    }
                    ++count;
                }
                else if (u'%' != c)
                {
                    // An underscore lands here as well, because it matches exactly one character.
                    ++count;
                }
            }
            return count;
        }

        // In most cases the vector starts with catalog, schema and then the table or procedure.
        // Special columns have them one place later, and foreign keys have a second set at 3 to 5.
        // Null checks come before the length checks of the same names, so a missing name is
        // reported ahead of one that is too long.
        void CatalogFunctionUtilities::ValidateParametersForCatalogFunction(ICatalogContext& in_context,
                                                                            CatalogFunctionId in_id,
                                                                            std::vector<Variant> const& in_parameters,
                                                                            bool in_metadataId)
        {
            // Needed before the switch, whose default case accepts whatever reaches it without a
            // word.
            if (!IsKnownId(in_id))
            {
                ThrowInvalidId();
            }
            std::vector<Variant> const& p = in_parameters;
            bool const flag = in_metadataId;
            switch (in_id)
            {
            case DAZ::DAZ_TABLES_METADATA:
            case DAZ::DAZ_CATALOGS_METADATA:
            case DAZ::DAZ_SCHEMAS_METADATA:
            case DAZ::DAZ_TABLE_TYPES_METADATA:
            case DAZ::DAZ_TABLE_PRIVILEGES_METADATA:
                // A minimum only: further entries, such as a table type, may be present and are
                // not looked at.
                RequireSize(p, 3, "3 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[0], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[1], flag);
                // With SQL_ATTR_METADATA_ID off, these functions take a null table name.
                if (flag)
                {
                    CheckInvalidUseOfNullPointerForTableName(p[2]);
                }
                CheckInvalidCatalogNameLength(in_context, p[0]);
                CheckInvalidSchemaNameLength(in_context, p[1]);
                // The id decides how the name is measured: as a pattern for SQLTables and
                // SQLTablePrivileges when the flag is off, as written for the catalog, schema and
                // table-type lists.
                CheckInvalidTableNameLength(in_context, p[2], in_id, flag);
                break;
            case DAZ::DAZ_COLUMNS_METADATA:
                RequireSize(p, 4, "4 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[0], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[1], flag);
                if (flag)
                {
                    CheckInvalidUseOfNullPointerForTableName(p[2]);
                    CheckInvalidUseOfNullPointerForColumnName(p[3], true);
                }
                CheckInvalidCatalogNameLength(in_context, p[0]);
                CheckInvalidSchemaNameLength(in_context, p[1]);
                CheckInvalidTableNameLength(in_context, p[2], in_id, flag);
                CheckInvalidColumnNameLength(in_context, p[3]);
                break;
            case DAZ::DAZ_COLUMN_PRIVILEGES_METADATA:
                RequireSize(p, 4, "4 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[0], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[1], flag);
                // Unlike SQLColumns, this function needs a table name in both modes; only the
                // column check depends on the flag.
                CheckInvalidUseOfNullPointerForTableName(p[2]);
                CheckInvalidUseOfNullPointerForColumnName(p[3], flag);
                CheckInvalidCatalogNameLength(in_context, p[0]);
                CheckInvalidSchemaNameLength(in_context, p[1]);
                CheckInvalidTableNameLength(in_context, p[2], in_id, flag);
                CheckInvalidColumnNameLength(in_context, p[3]);
                break;
            case DAZ::DAZ_FOREIGN_KEYS_METADATA:
                RequireSize(p, 6, "6 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[0], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[1], flag);
                // In identifier mode both tables must be named; otherwise either one will do.
                if (flag)
                {
                    CheckInvalidUseOfNullPointerForTableName(p[2]);
                    CheckInvalidUseOfNullPointerForTableName(p[5]);
                }
                else
                {
                    CheckInvalidUseOfNullPointerForTableNames(p[2], p[5]);
                }
                CheckInvalidCatalogNameLength(in_context, p[0]);
                CheckInvalidSchemaNameLength(in_context, p[1]);
                CheckInvalidTableNameLength(in_context, p[2], in_id, flag);
                // The second catalog and schema are checked only after the lengths of the first
                // set, so a primary key table name that is too long is reported before a missing
                // foreign key catalog.
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[3], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[4], flag);
                CheckInvalidCatalogNameLength(in_context, p[3]);
                CheckInvalidSchemaNameLength(in_context, p[4]);
                CheckInvalidTableNameLength(in_context, p[5], in_id, flag);
                break;
            case DAZ::DAZ_PRIMARY_KEYS_METADATA:
            case DAZ::DAZ_STATISTICS_METADATA:
                RequireSize(p, 3, "3 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[0], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[1], flag);
                // The table is required whatever the flag says.
                CheckInvalidUseOfNullPointerForTableName(p[2]);
                CheckInvalidCatalogNameLength(in_context, p[0]);
                CheckInvalidSchemaNameLength(in_context, p[1]);
                CheckInvalidTableNameLength(in_context, p[2], in_id, flag);
                break;
            case DAZ::DAZ_SPECIAL_COLUMNS_METADATA:
                // Entry 0 is not a name, so it is skipped and the names are taken from 1 to 3.
                RequireSize(p, 4, "4 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[1], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[2], flag);
                CheckInvalidUseOfNullPointerForTableName(p[3]);
                CheckInvalidCatalogNameLength(in_context, p[1]);
                CheckInvalidSchemaNameLength(in_context, p[2]);
                CheckInvalidTableNameLength(in_context, p[3], in_id, flag);
                break;
            case DAZ::DAZ_PROCEDURES_METADATA:
                RequireSize(p, 3, "3 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[0], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[1], flag);
                // The flag is passed on, so a null procedure name is accepted when it is off.
                CheckInvalidUseOfNullPointerForProcedureName(p[2], flag);
                CheckInvalidCatalogNameLength(in_context, p[0]);
                CheckInvalidSchemaNameLength(in_context, p[1]);
                CheckInvalidProcedureNameLength(in_context, p[2]);
                break;
            case DAZ::DAZ_PROCEDURE_COLUMNS_METADATA:
                RequireSize(p, 4, "4 <= in_parameters.size()");
                CheckInvalidUseOfNullPointerForCatalogName(in_context, p[0], flag);
                CheckInvalidUseOfNullPointerForSchemaName(in_context, p[1], flag);
                CheckInvalidUseOfNullPointerForProcedureName(p[2], flag);
                CheckInvalidUseOfNullPointerForColumnName(p[3], flag);
                CheckInvalidCatalogNameLength(in_context, p[0]);
                CheckInvalidSchemaNameLength(in_context, p[1]);
                CheckInvalidProcedureNameLength(in_context, p[2]);
                CheckInvalidColumnNameLength(in_context, p[3]);
                break;
            default:
                // SQLGetTypeInfo has no name arguments.
                break;
            }
        }

        // Refuses catalogs, schemas and bookmark settings that the data source or the cursor
        // cannot serve. It reads only catalogs and schemas from the vector, so the sizes it asks
        // for are smaller than those of the validation above.
        void CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(
            ICatalogContext& in_context, CatalogFunctionId in_id, std::vector<Variant> const& in_parameters)
        {
            if (!IsKnownId(in_id))
            {
                ThrowInvalidId();
            }
            std::vector<Variant> const& p = in_parameters;
            switch (in_id)
            {
            case DAZ::DAZ_FOREIGN_KEYS_METADATA:
                // Five entries are enough because the foreign key table at 5 is not read here.
                RequireSize(p, 5, "5 <= in_parameters.size()");
                CheckCatalogSpecifiedButNotSupported(in_context, p[0]);
                CheckSchemaSpecifiedButNotSupported(in_context, p[1]);
                CheckCatalogSpecifiedButNotSupported(in_context, p[3]);
                CheckSchemaSpecifiedButNotSupported(in_context, p[4]);
                break;
            case DAZ::DAZ_SPECIAL_COLUMNS_METADATA:
                RequireSize(p, 3, "3 <= in_parameters.size()");
                CheckCatalogSpecifiedButNotSupported(in_context, p[1]);
                CheckSchemaSpecifiedButNotSupported(in_context, p[2]);
                break;
            // Has no names to check, but still goes on to the bookmark check after the switch.
            case DAZ::DAZ_TYPE_INFO_METADATA:
                break;
            // The remaining functions all have the catalog at 0 and the schema at 1.
            default:
                RequireSize(p, 2, "2 <= in_parameters.size()");
                CheckCatalogSpecifiedButNotSupported(in_context, p[0]);
                CheckSchemaSpecifiedButNotSupported(in_context, p[1]);
                break;
            }
            // Applies to every known function and runs last, so an unsupported catalog or schema
            // is reported first.
            CheckBookmarksNotSupportedForCursorType(in_context);
        }

        kadro_wstring CatalogFunctionUtilities::GetFilterForNullCatalog(DAZ::DAZMetadataTableID in_table,
                                                                        ICatalogContext& in_context, bool in_escape)
        {
            kadro_wstring filter = in_context.GetSemanticsFilterForNullCatalog(in_table);
            // Nothing to escape: the filter goes back as it is, null staying null, and the escape
            // string is not asked for.
            if (filter.IsNull() || filter.IsEmpty() || !in_escape)
            {
                return filter;
            }
            kadro_wstring escapeText = in_context.GetInfoString(SQL_SEARCH_PATTERN_ESCAPE);
            // Here a missing or longer escape string ends in KD_ABORT, whereas GetActualLength
            // reports it to the application as an error.
            if (escapeText.IsNull())
            {
                KD_ABORT("Assertion Failed: %s", "escapeCharAttr");
            }
            if (1 != escapeText.GetLength())
            {
                KD_ABORT("Assertion Failed: %s", "escapeChar");
            }
            char16_t const escape = escapeText.CodeUnitAt(0);
            // One pass gives what the three replacements in turn give: escapes doubled first, then
            // the two pattern characters escaped.
            std::u16string escaped;
            // The worst case, in which every character needs an escape in front of it.
            escaped.reserve(static_cast<size_t>(filter.GetLength()) * 2);
            for (int i = 0; i < filter.GetLength(); ++i)
            {
                char16_t c = filter.CodeUnitAt(i);
                // With a backslash as escape, "A_B" becomes "A\_B" and "A\B" becomes "A\\B", so
                // the filter matches as literal text.
                if (escape == c || u'%' == c || u'_' == c)
                {
                    escaped.push_back(escape);
                }
                escaped.push_back(c);
            }
            // The writable buffer is sized in bytes, not in characters: 4 UTF-16 units make 8
            // bytes. The same number must be given when the buffer is released.
            int const bytes = static_cast<int>(escaped.size() * sizeof(char16_t));
            kadro_wstring result;
            char16_t* buffer = result.GetWritableBuffer(bytes);
            std::copy(escaped.begin(), escaped.end(), buffer);
            result.ReleaseWritableBuffer(bytes);
            return result;
        }

        // Every path appends exactly one entry, which keeps the later arguments at the positions
        // the checks index.
        void CatalogFunctionUtilities::AddCatalogParameter(DAZ::DAZMetadataTableID in_table,
                                                           ICatalogContext& in_context, kadro_wstring const& in_catalog,
                                                           bool in_escape, std::vector<Variant>& out_parameters)
        {
            // An empty catalog is not null and goes through unchanged; only a null one can be
            // replaced by the filter.
            if (!in_catalog.IsNull())
            {
                out_parameters.push_back(Variant(in_catalog));
                return;
            }
            if (IsExactly(in_context.GetInfoString(INFO_CATALOG_NAME), u'Y') &&
                SQL_TRUE != in_context.GetStatementAttribute(SQL_ATTR_METADATA_ID))
            {
                out_parameters.push_back(Variant(GetFilterForNullCatalog(in_table, in_context, in_escape)));
                return;
            }
            // The null itself is appended, so the place is filled even when no filter applies.
            out_parameters.push_back(Variant(in_catalog));
        }
    }
}
