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
                size_t const unit = W ? CInterfaceUtilities::WideUnitSize() : 1;
                for (size_t at = 0; at < static_cast<size_t>(in_length) * unit; at += unit)
                {
                    bool zero = true;
                    for (size_t b = 0; b < unit; ++b)
                    {
                        zero = zero && (0 == chars[at + b]);
                    }
                    if (zero)
                    {
                        KDRAISE(Support::ErrorException, Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH,
                                Support::ODBC_ERROR, "CatalogNameHasNul");
                    }
                }
            }
            if (W)
            {
                converter.ConvertSQLWCHARCharsToWString(chars, in_length, false, name);
            }
            else
            {
                converter.ConvertSQLCHARCharsToWString(chars, in_encoding, in_length, false, name);
            }
            if (name.IsNull())
            {
                name = Support::kadro_wstring("");
            }
            return name;
        }

        /// The name arguments of a catalog function, in the order of its argument vector.
        template <bool W, size_t N>
        using CatalogNames = std::array<std::pair<typename TaskChar<W>::Type const*, SQLSMALLINT>, N>;

        /// A catalog function with N names: P gives them (Names()) and Task builds the argument
        /// vector from the converted names (Build). A task converts them when it is made.
        template <class Task, class H, bool W, class P, size_t N, SQLUSMALLINT ID>
        class CatalogTaskT : public TaskT<Task, H, P, ID>
        {
        public:
            struct CachedParameters
            {
                Support::kadro_wstring names[N];
            };

            CatalogTaskT(H& in_handle, P const& in_parameters) : TaskT<Task, H, P, ID>(in_handle, in_parameters)
            {
                Cache(in_handle, in_parameters, m_cached);
            }

            static SQLRETURN DoSynchronously(H& in_handle, P& in_parameters)
            {
                CachedParameters cached;
                Cache(in_handle, in_parameters, cached);
                return Task::Build(in_handle, in_parameters, cached);
            }

            SQLRETURN RunBody() { return Task::Build(this->m_handle, this->m_parameters, m_cached); }

            static void Cache(H& in_handle, P const& in_parameters, CachedParameters& out_cached)
            {
                CatalogNames<W, N> names = in_parameters.Names();
                Support::EncodingType encoding =
                    W ? Support::ENC_INVALID : in_handle.GetParentConnection()->GetAppCharEncoding();
                for (size_t i = 0; i < N; ++i)
                {
                    out_cached.names[i] = ConvertCatalogName<W>(names[i].first, names[i].second, encoding);
                }
            }

        protected:
            static SQLRETURN Call(H& in_handle, CatalogFunctionId in_id, std::vector<Support::Variant>& in_arguments)
            {
                return in_handle.GetParentConnection()->ExecuteCatalogFunction(&in_handle, in_id, in_arguments);
            }

            /// Appends the names: the catalog through the null-catalog step (its filter escaped when
            /// in_escape), then the others as they are.
            static void AddNames(H& in_handle, DAZ::DAZMetadataTableID in_table, CachedParameters const& in_cached,
                                 std::vector<Support::Variant>& io_arguments, bool in_escape = false)
            {
                CatalogFunctionUtilities::AddCatalogParameter(in_table, in_handle.GetCatalogContext(),
                                                              in_cached.names[0], in_escape, io_arguments);
                for (size_t i = 1; i < N; ++i)
                {
                    io_arguments.push_back(Support::Variant(in_cached.names[i]));
                }
            }

        private:
            CachedParameters m_cached;
        };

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
                return {{{CatalogName, NameLength1}, {SchemaName, NameLength2}, {TableName, NameLength3}}};
            }
        };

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

        /// The functions whose vector is their N names in order, the catalog first: the table
        /// TABLE of the data store.
        template <bool W, class H, size_t N, SQLUSMALLINT ID, DAZ::DAZMetadataTableID TABLE>
        class CatalogNamesTask
            : public CatalogTaskT<CatalogNamesTask<W, H, N, ID, TABLE>, H, W,
                                  std::conditional_t<3 == N, CatalogNames3Parameters<W>, CatalogNames4Parameters<W>>, N,
                                  ID>
        {
        public:
            using CatalogNamesTask::CatalogTaskT::CatalogTaskT;

            static SQLRETURN Build(H& in_handle, typename CatalogNamesTask::TaskParameters&,
                                   typename CatalogNamesTask::CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(N);
                CatalogNamesTask::AddNames(in_handle, TABLE, in_cached, arguments);
                return CatalogNamesTask::Call(in_handle, TABLE, arguments);
            }
        };

        template <bool W, class H = Statement>
        using SQLTablePrivilegesTask =
            CatalogNamesTask<W, H, 3, SQL_API_SQLTABLEPRIVILEGES, DAZ::DAZ_TABLE_PRIVILEGES_METADATA>;

        template <bool W, class H = Statement>
        using SQLColumnsTask = CatalogNamesTask<W, H, 4, SQL_API_SQLCOLUMNS, DAZ::DAZ_COLUMNS_METADATA>;

        template <bool W, class H = Statement>
        using SQLColumnPrivilegesTask =
            CatalogNamesTask<W, H, 4, SQL_API_SQLCOLUMNPRIVILEGES, DAZ::DAZ_COLUMN_PRIVILEGES_METADATA>;

        template <bool W, class H = Statement>
        using SQLPrimaryKeysTask = CatalogNamesTask<W, H, 3, SQL_API_SQLPRIMARYKEYS, DAZ::DAZ_PRIMARY_KEYS_METADATA>;

        template <bool W, class H = Statement>
        using SQLProceduresTask = CatalogNamesTask<W, H, 3, SQL_API_SQLPROCEDURES, DAZ::DAZ_PROCEDURES_METADATA>;

        template <bool W, class H = Statement>
        using SQLProcedureColumnsTask =
            CatalogNamesTask<W, H, 4, SQL_API_SQLPROCEDURECOLUMNS, DAZ::DAZ_PROCEDURE_COLUMNS_METADATA>;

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

        /// SQLTables: the table types follow the names; a NULL catalog's filter is escaped for ODBC 3
        /// applications and left as it is for ODBC 2 ones.
        template <bool W, class H = Statement>
        class SQLTablesTask
            : public CatalogTaskT<SQLTablesTask<W, H>, H, W, SQLTablesTaskParameters<W>, 4, SQL_API_SQLTABLES>
        {
        public:
            using SQLTablesTask::CatalogTaskT::CatalogTaskT;

            static SQLRETURN Build(H& in_handle, SQLTablesTaskParameters<W>&,
                                   typename SQLTablesTask::CachedParameters const& in_cached)
            {
                bool escape = false;
                if (in_cached.names[0].IsNull())
                {
                    escape = CatalogFunctionUtilities::EscapeNullCatalogFilter(in_handle.GetApplicationODBCVersion());
                }
                std::vector<Support::Variant> arguments;
                arguments.reserve(4);
                SQLTablesTask::AddNames(in_handle, DAZ::DAZ_TABLES_METADATA, in_cached, arguments, escape);
                return SQLTablesTask::Call(in_handle, DAZ::DAZ_TABLES_METADATA, arguments);
            }
        };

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
                return {{{PKCatalogName, NameLength1},
                         {PKSchemaName, NameLength2},
                         {PKTableName, NameLength3},
                         {FKCatalogName, NameLength4},
                         {FKSchemaName, NameLength5},
                         {FKTableName, NameLength6}}};
            }
        };

        /// SQLForeignKeys: the six names as they are, both catalogs without the null-catalog step.
        template <bool W, class H = Statement>
        class SQLForeignKeysTask : public CatalogTaskT<SQLForeignKeysTask<W, H>, H, W, SQLForeignKeysTaskParameters<W>,
                                                       6, SQL_API_SQLFOREIGNKEYS>
        {
        public:
            using SQLForeignKeysTask::CatalogTaskT::CatalogTaskT;

            static SQLRETURN Build(H& in_handle, SQLForeignKeysTaskParameters<W>&,
                                   typename SQLForeignKeysTask::CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments(std::begin(in_cached.names), std::end(in_cached.names));
                return SQLForeignKeysTask::Call(in_handle, DAZ::DAZ_FOREIGN_KEYS_METADATA, arguments);
            }
        };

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

        /// SQLSpecialColumns and SQLStatistics: three names among arguments that are not names.
        template <bool W, class H = Statement>
        class SQLSpecialColumnsTask
            : public CatalogTaskT<SQLSpecialColumnsTask<W, H>, H, W, SQLSpecialColumnsTaskParameters<W>, 3,
                                  SQL_API_SQLSPECIALCOLUMNS>
        {
        public:
            using SQLSpecialColumnsTask::CatalogTaskT::CatalogTaskT;

            static SQLRETURN Build(H& in_handle, SQLSpecialColumnsTaskParameters<W>& in_p,
                                   typename SQLSpecialColumnsTask::CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(6);
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.IdentifierType)));
                SQLSpecialColumnsTask::AddNames(in_handle, DAZ::DAZ_SPECIAL_COLUMNS_METADATA, in_cached, arguments);
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Scope)));
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Nullable)));
                return SQLSpecialColumnsTask::Call(in_handle, DAZ::DAZ_SPECIAL_COLUMNS_METADATA, arguments);
            }
        };

        template <bool W, class H = Statement>
        class SQLStatisticsTask : public CatalogTaskT<SQLStatisticsTask<W, H>, H, W, SQLStatisticsTaskParameters<W>, 3,
                                                      SQL_API_SQLSTATISTICS>
        {
        public:
            using SQLStatisticsTask::CatalogTaskT::CatalogTaskT;

            static SQLRETURN Build(H& in_handle, SQLStatisticsTaskParameters<W>& in_p,
                                   typename SQLStatisticsTask::CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(5);
                SQLStatisticsTask::AddNames(in_handle, DAZ::DAZ_STATISTICS_METADATA, in_cached, arguments);
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Unique)));
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Reserved)));
                return SQLStatisticsTask::Call(in_handle, DAZ::DAZ_STATISTICS_METADATA, arguments);
            }
        };

        struct SQLGetTypeInfoTaskParameters
        {
            SQLSMALLINT DataType;
        };

        /// SQLGetTypeInfo: no names.
        struct TypeInfoCall
        {
            template <SQLUSMALLINT ID, class H>
            static SQLRETURN Call(H& in_statement, SQLGetTypeInfoTaskParameters& in_p)
            {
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
