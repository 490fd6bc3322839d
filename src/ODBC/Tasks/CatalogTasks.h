/*
 * Carries the catalog functions from the application's raw name pointers to the connection's
 * ExecuteCatalogFunction. A parameter struct lists its names through Names(), Cache converts them
 * to wide strings, Build arranges them as variants, and Call sends them off with the metadata
 * table. A task object converts in its constructor and builds in RunBody, so a later run does not
 * depend on the application's name buffers; DoSynchronously does both steps in one call.
 * Differences between the functions are chosen at compile time by ID. SQLGetTypeInfo has no names
 * and takes a shorter path through TypeInfoCall.
 */
#ifndef KADRO_ODBC_TASKS_CATALOGTASKS_H
#define KADRO_ODBC_TASKS_CATALOGTASKS_H

// The task classes of the catalog functions. Each converts its name arguments once, when it is
// made (on the application's thread) or in DoSynchronously, keeping a NULL name apart from an
// empty one, and builds the argument vector that the statement's catalog path checks. The handle
// class is a parameter; it gives its parent connection (GetAppCharEncoding,
// ExecuteCatalogFunction), GetCatalogContext() and GetApplicationODBCVersion().

#include "CInterface/AnsiConversion.h"
#include "Catalog/CatalogFunctionUtilities.h"
#include "Support/Platform.h"
#include "Tasks/StatementTasks.h"
#include "Tasks/TaskT.h"

#include <array>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// One name argument as wide text: null for a NULL pointer, empty for length 0.
        template <bool W>
        Support::kadro_wstring ConvertCatalogName(typename TaskChar<W>::Type const* in_name, SQLSMALLINT in_length,
                                                  Support::EncodingType in_encoding)
        {
            // A default-made string is null, and that is how a NULL argument stays recognisable:
            // Build later asks names[0].IsNull() to choose the catalog rules.
            Support::kadro_wstring name;
            if (nullptr == in_name)
            {
                return name;
            }
            if (0 == in_length)
            {
                return Support::kadro_wstring("");
            }
            // A negative length other than SQL_NTS says nothing of the buffer's size: nothing is read,
            // in either form (a wide name was read as empty before).
            if ((in_length < 0) && (SQL_NTS != in_length))
            {
                KDRAISE(Support::ErrorException, Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                        "CatalogNameLengthInvalid",
                        std::vector<Support::kadro_wstring>{Support::kadro_wstring(std::to_string(in_length))});
            }
            Support::ODBCStringConverter& converter = *Support::Platform::s_platform->GetODBCStringConverter();
            unsigned char const* chars = reinterpret_cast<unsigned char const*>(in_name);
            // A zero character within the given length would cut the name short and answer for
            // another one.
            if (in_length > 0)
            {
                // The length counts characters while the scan walks bytes, so the unit size scales
                // it. With 2-byte units, a length of 3 covers 6 bytes, and the units start at
                // offsets 0, 2 and 4. SQL_NTS skips the scan, because there the first zero
                // character is the proper end of the name.
                size_t const unit = W ? CInterfaceUtilities::WideUnitSize() : 1;
                for (size_t at = 0; at < static_cast<size_t>(in_length) * unit; at += unit)
                {
                    // A character is zero only when all its bytes are. A 2-byte 'A' holds the
                    // bytes 0x41 and 0x00 and must pass, so a single zero byte proves nothing in
                    // the wide form.
                    bool zero = true;
                    for (size_t b = 0; b < unit; ++b)
                    {
                        zero = zero && (0 == chars[at + b]);
                    }
                    // For example, the four characters A, B, zero, C with length 4 are refused
                    // here rather than looked up as AB.
                    if (zero)
                    {
                        KDRAISE(Support::ErrorException, Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH,
                                Support::ODBC_ERROR, "CatalogNameHasNul");
                    }
                }
            }
            // An ordinary if is enough, as both calls compile for either form: chars has already
            // been cast to bytes. The encoding matters to the ANSI call alone.
            if (W)
            {
                converter.ConvertSQLWCHARCharsToWString(chars, in_length, false, name);
            }
            else
            {
                converter.ConvertSQLCHARCharsToWString(chars, in_encoding, in_length, false, name);
            }
            // The pointer was not NULL, so the result must not be null either. Without this step,
            // a name that converts to a null string would be taken for an omitted argument and get
            // the rules for NULL.
            if (name.IsNull())
            {
                name = Support::kadro_wstring("");
            }
            return name;
        }

        /// The name arguments of a catalog function, in the order of its argument vector.
        template <bool W, size_t N>
        using CatalogNames = std::array<std::pair<typename TaskChar<W>::Type const*, SQLSMALLINT>, N>;

        /// The catalog function ID on the data store's table TABLE: P gives its names (Names()).
        /// A task converts them when it is made; Build makes the argument vector from them.
        template <bool W, class H, class P, SQLUSMALLINT ID, DAZ::DAZMetadataTableID TABLE>
        class CatalogTask : public TaskT<CatalogTask<W, H, P, ID, TABLE>, H, P, ID>
        {
        public:
            // The count is read from the array type that Names() returns, inside decltype, so
            // nothing is called. A parameter struct with more or fewer names needs no change to
            // the conversion.
            static constexpr size_t N = std::tuple_size<decltype(std::declval<P const&>().Names())>::value;

            // The converted names in a form both paths can use: a member of the task for a
            // deferred run, a local variable for a synchronous one.
            struct CachedParameters
            {
                // Same order as Names(). Build relies on index 0 being the catalog name, except
                // for SQLForeignKeys, where the names go out as they stand.
                Support::kadro_wstring names[N];
            };

            // The names are read here and not in RunBody, because the application may reuse its
            // buffers before the task runs. A bad length or an embedded zero character is
            // therefore raised while the task is being made.
            CatalogTask(H& in_handle, P const& in_parameters) : TaskT<CatalogTask, H, P, ID>(in_handle, in_parameters)
            {
                Cache(in_handle, in_parameters, m_cached);
            }

            // Makes no task object: the converted names live on the stack until Build returns.
            // Names are checked before the connection's catalog path is entered, as in the
            // constructor.
            static SQLRETURN DoSynchronously(H& in_handle, P& in_parameters)
            {
                CachedParameters cached;
                Cache(in_handle, in_parameters, cached);
                return Build(in_handle, in_parameters, cached);
            }

            // The names come from the cache, and only numeric arguments such as Scope are still
            // read from m_parameters. The name pointers in m_parameters must not be followed here,
            // as their buffers may be gone.
            SQLRETURN RunBody() { return Build(this->m_handle, this->m_parameters, m_cached); }

            static void Cache(H& in_handle, P const& in_parameters, CachedParameters& out_cached)
            {
                CatalogNames<W, N> names = in_parameters.Names();
                // The wide conversion ignores the encoding, so the connection is asked for one in
                // the ANSI form alone.
                Support::EncodingType encoding =
                    W ? Support::ENC_INVALID : in_handle.GetParentConnection()->GetAppCharEncoding();
                // Names are converted in argument order, so when several are bad the first one
                // decides the error.
                for (size_t i = 0; i < N; ++i)
                {
                    out_cached.names[i] = ConvertCatalogName<W>(names[i].first, names[i].second, encoding);
                }
            }

            /// The usual vector is the names in order, the catalog through the null-catalog step.
            /// SQLForeignKeys gives its six names as they are, both catalogs without that step;
            /// SQLTables escapes a NULL catalog's filter for ODBC 3 applications (not for ODBC 2
            /// ones); SQLSpecialColumns and SQLStatistics add the arguments that are not names.
            static SQLRETURN Build(H& in_handle, [[maybe_unused]] P& in_p, CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                // Three is the largest number of arguments added to the names: SQLSpecialColumns
                // adds the identifier type, scope and nullability, making 3 + 3 = 6. SQLStatistics
                // adds two, and the others add none.
                arguments.reserve(N + 3);
                if constexpr (SQL_API_SQLFOREIGNKEYS == ID)
                {
                    // One variant is made from each of the six names, the three of the primary key
                    // before the three of the foreign key.
                    arguments.assign(std::begin(in_cached.names), std::end(in_cached.names));
                    return Call(in_handle, arguments);
                }
                else
                {
                    // The identifier type comes before the catalog, as in the ODBC call. The
                    // finished vector is identifier type, catalog, schema, table, scope, nullable.
                    // The compile-time test is needed because the other parameter structs have no
                    // such member.
                    if constexpr (SQL_API_SQLSPECIALCOLUMNS == ID)
                        arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.IdentifierType)));
                    // The tests run from cheap to costly: the application's version is asked for
                    // only in SQLTables and only when the catalog is NULL. An empty catalog name
                    // is not null, so it leaves escape false.
                    const bool escape =
                        (SQL_API_SQLTABLES == ID) && in_cached.names[0].IsNull() &&
                        CatalogFunctionUtilities::EscapeNullCatalogFilter(in_handle.GetApplicationODBCVersion());
                    CatalogFunctionUtilities::AddCatalogParameter(TABLE, in_handle.GetCatalogContext(),
                                                                  in_cached.names[0], escape, arguments);
                    // Starts at 1 because names[0] was already dealt with by AddCatalogParameter.
                    // These names are passed on unchanged, so a null schema or table name is left
                    // for the catalog path to judge.
                    for (size_t i = 1; i < N; ++i)
                    {
                        arguments.push_back(Support::Variant(in_cached.names[i]));
                    }
                    if constexpr (SQL_API_SQLSPECIALCOLUMNS == ID)
                    {
                        // Scope and nullability must follow the table name, since the vector
                        // carries no argument names and position alone tells them apart.
                        arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Scope)));
                        arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Nullable)));
                    }
                    else if constexpr (SQL_API_SQLSTATISTICS == ID)
                    {
                        // The finished vector is catalog, schema, table, unique, reserved: five
                        // arguments.
                        arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Unique)));
                        arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Reserved)));
                    }
                    return Call(in_handle, arguments);
                }
            }

        private:
            // Both branches of Build end here, so the table sent always agrees with the one the
            // task class was made for.
            static SQLRETURN Call(H& in_handle, std::vector<Support::Variant>& in_arguments)
            {
                return in_handle.GetParentConnection()->ExecuteCatalogFunction(&in_handle, TABLE, in_arguments);
            }

            // Filled once in the constructor and read by RunBody. The task owns these strings,
            // which frees a pooled run from the lifetime of the application's buffers.
            CachedParameters m_cached;
        };

        // Arguments of the functions that take a catalog, a schema and one object name. For
        // SQLProcedures, the TableName member holds the procedure name.
        template <bool W>
        struct CatalogNames3Parameters
        {
            typename TaskChar<W>::Type* CatalogName;
            SQLSMALLINT NameLength1;
            typename TaskChar<W>::Type* SchemaName;
            SQLSMALLINT NameLength2;
            typename TaskChar<W>::Type* TableName;
            SQLSMALLINT NameLength3;

            CatalogNames<W, 3> Names() const
            {
                // The outer braces open the std::array, the next pair its inner array, and the
                // innermost ones make the pairs. Each pointer must stay beside its own length,
                // since the conversion reads as many characters as the length says.
                return {{{CatalogName, NameLength1}, {SchemaName, NameLength2}, {TableName, NameLength3}}};
            }
        };

        // As the three-name form with a column name added. For SQLProcedureColumns, the TableName
        // member holds the procedure name.
        template <bool W>
        struct CatalogNames4Parameters
        {
            typename TaskChar<W>::Type* CatalogName;
            SQLSMALLINT NameLength1;
            typename TaskChar<W>::Type* SchemaName;
            SQLSMALLINT NameLength2;
            typename TaskChar<W>::Type* TableName;
            SQLSMALLINT NameLength3;
            typename TaskChar<W>::Type* ColumnName;
            SQLSMALLINT NameLength4;

            CatalogNames<W, 4> Names() const
            {
                return {{{CatalogName, NameLength1},
                         {SchemaName, NameLength2},
                         {TableName, NameLength3},
                         {ColumnName, NameLength4}}};
            }
        };

        template <bool W, class H = Statement>
        using SQLTablePrivilegesTask = CatalogTask<W, H, CatalogNames3Parameters<W>, SQL_API_SQLTABLEPRIVILEGES,
                                                   DAZ::DAZ_TABLE_PRIVILEGES_METADATA>;

        template <bool W, class H = Statement>
        using SQLColumnsTask =
            CatalogTask<W, H, CatalogNames4Parameters<W>, SQL_API_SQLCOLUMNS, DAZ::DAZ_COLUMNS_METADATA>;

        // Takes the same arguments as SQLColumns; the ID and the metadata table are what make it a
        // different class.
        template <bool W, class H = Statement>
        using SQLColumnPrivilegesTask = CatalogTask<W, H, CatalogNames4Parameters<W>, SQL_API_SQLCOLUMNPRIVILEGES,
                                                    DAZ::DAZ_COLUMN_PRIVILEGES_METADATA>;

        template <bool W, class H = Statement>
        using SQLPrimaryKeysTask =
            CatalogTask<W, H, CatalogNames3Parameters<W>, SQL_API_SQLPRIMARYKEYS, DAZ::DAZ_PRIMARY_KEYS_METADATA>;

        // The procedure name travels in the third position, where the table functions carry the
        // table name.
        template <bool W, class H = Statement>
        using SQLProceduresTask =
            CatalogTask<W, H, CatalogNames3Parameters<W>, SQL_API_SQLPROCEDURES, DAZ::DAZ_PROCEDURES_METADATA>;

        template <bool W, class H = Statement>
        using SQLProcedureColumnsTask = CatalogTask<W, H, CatalogNames4Parameters<W>, SQL_API_SQLPROCEDURECOLUMNS,
                                                    DAZ::DAZ_PROCEDURE_COLUMNS_METADATA>;

        // The fourth name is the table type argument and not a column, hence a struct of its own.
        // It is converted like the other names, so NULL and an empty string stay distinct for it
        // too.
        template <bool W>
        struct SQLTablesTaskParameters
        {
            typename TaskChar<W>::Type* CatalogName;
            SQLSMALLINT NameLength1;
            typename TaskChar<W>::Type* SchemaName;
            SQLSMALLINT NameLength2;
            typename TaskChar<W>::Type* TableName;
            SQLSMALLINT NameLength3;
            typename TaskChar<W>::Type* TableType;
            SQLSMALLINT NameLength4;

            CatalogNames<W, 4> Names() const
            {
                return {{{CatalogName, NameLength1},
                         {SchemaName, NameLength2},
                         {TableName, NameLength3},
                         {TableType, NameLength4}}};
            }
        };

        // The ID matters beyond labelling the task: it enables the escape test for a NULL catalog
        // in Build.
        template <bool W, class H = Statement>
        using SQLTablesTask =
            CatalogTask<W, H, SQLTablesTaskParameters<W>, SQL_API_SQLTABLES, DAZ::DAZ_TABLES_METADATA>;

        // Two full sets of names, primary key side first. The lengths are numbered straight
        // through, so NameLength4 belongs to FKCatalogName.
        template <bool W>
        struct SQLForeignKeysTaskParameters
        {
            typename TaskChar<W>::Type* PKCatalogName;
            SQLSMALLINT NameLength1;
            typename TaskChar<W>::Type* PKSchemaName;
            SQLSMALLINT NameLength2;
            typename TaskChar<W>::Type* PKTableName;
            SQLSMALLINT NameLength3;
            typename TaskChar<W>::Type* FKCatalogName;
            SQLSMALLINT NameLength4;
            typename TaskChar<W>::Type* FKSchemaName;
            SQLSMALLINT NameLength5;
            typename TaskChar<W>::Type* FKTableName;
            SQLSMALLINT NameLength6;

            CatalogNames<W, 6> Names() const
            {
                // Build passes this order on untouched, so swapping the two halves would exchange
                // the referenced and the referencing table.
                return {{{PKCatalogName, NameLength1},
                         {PKSchemaName, NameLength2},
                         {PKTableName, NameLength3},
                         {FKCatalogName, NameLength4},
                         {FKSchemaName, NameLength5},
                         {FKTableName, NameLength6}}};
            }
        };

        // This ID selects the early branch of Build, which never consults the catalog context.
        template <bool W, class H = Statement>
        using SQLForeignKeysTask =
            CatalogTask<W, H, SQLForeignKeysTaskParameters<W>, SQL_API_SQLFOREIGNKEYS, DAZ::DAZ_FOREIGN_KEYS_METADATA>;

        // The three numbers are not part of Names(). They need no conversion, so Build takes them
        // from the parameters directly.
        template <bool W>
        struct SQLSpecialColumnsTaskParameters
        {
            SQLUSMALLINT IdentifierType;
            typename TaskChar<W>::Type* CatalogName;
            SQLSMALLINT NameLength1;
            typename TaskChar<W>::Type* SchemaName;
            SQLSMALLINT NameLength2;
            typename TaskChar<W>::Type* TableName;
            SQLSMALLINT NameLength3;
            SQLUSMALLINT Scope;
            SQLUSMALLINT Nullable;

            CatalogNames<W, 3> Names() const
            {
                return {{{CatalogName, NameLength1}, {SchemaName, NameLength2}, {TableName, NameLength3}}};
            }
        };

        template <bool W, class H = Statement>
        using SQLSpecialColumnsTask = CatalogTask<W, H, SQLSpecialColumnsTaskParameters<W>, SQL_API_SQLSPECIALCOLUMNS,
                                                  DAZ::DAZ_SPECIAL_COLUMNS_METADATA>;

        // Unique and Reserved stay outside Names(), and Build appends them after the table name.
        template <bool W>
        struct SQLStatisticsTaskParameters
        {
            typename TaskChar<W>::Type* CatalogName;
            SQLSMALLINT NameLength1;
            typename TaskChar<W>::Type* SchemaName;
            SQLSMALLINT NameLength2;
            typename TaskChar<W>::Type* TableName;
            SQLSMALLINT NameLength3;
            SQLUSMALLINT Unique;
            SQLUSMALLINT Reserved;

            CatalogNames<W, 3> Names() const
            {
                return {{{CatalogName, NameLength1}, {SchemaName, NameLength2}, {TableName, NameLength3}}};
            }
        };

        template <bool W, class H = Statement>
        using SQLStatisticsTask =
            CatalogTask<W, H, SQLStatisticsTaskParameters<W>, SQL_API_SQLSTATISTICS, DAZ::DAZ_STATISTICS_METADATA>;

        // Holds a plain value and no pointers, so there is nothing to convert or cache before a
        // later run.
        struct SQLGetTypeInfoTaskParameters
        {
            SQLSMALLINT DataType;
        };

        /// SQLGetTypeInfo: no names.
        struct TypeInfoCall
        {
            // ID does not influence the call, as this class serves a single function. No catalog
            // name is involved either, so the catalog context is not consulted.
            template <SQLUSMALLINT ID, class H>
            static SQLRETURN Call(H& in_statement, SQLGetTypeInfoTaskParameters& in_p)
            {
                // The value is passed as signed, unlike the numbers in Build, because ODBC type
                // codes can be negative: SQL_WVARCHAR is -9.
                std::vector<Support::Variant> arguments(1, Support::Variant(static_cast<int16_t>(in_p.DataType)));
                return in_statement.GetParentConnection()->ExecuteCatalogFunction(
                    &in_statement, DAZ::DAZ_TYPE_INFO_METADATA, arguments);
            }
        };

        /// SQLGetTypeInfo and SQLGetTypeInfoW share this one class.
        template <class H = Statement>
        using SQLGetTypeInfoTask = CallTask<H, SQLGetTypeInfoTaskParameters, SQL_API_SQLGETTYPEINFO, TypeInfoCall>;
    }
}

#endif
