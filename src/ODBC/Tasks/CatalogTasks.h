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

#include <array>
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

        template <class Task, class H, bool W, class P, size_t N>
        class CatalogTaskT : public StatementTaskT<Task, H>
        {
        public:
            typedef P TaskParameters;
            typedef typename TaskChar<W>::Type Char;
            typedef std::array<std::pair<Char const*, SQLSMALLINT>, N> Names;

            struct CachedParameters
            {
                Support::kadro_wstring names[N];
            };

            CatalogTaskT(H& in_handle, TaskParameters const& in_parameters) :
                StatementTaskT<Task, H>(in_handle), m_parameters(in_parameters)
            {
                Cache(in_handle, in_parameters, m_cached);
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                CachedParameters cached;
                Cache(in_handle, in_parameters, cached);
                return Task::Build(in_handle, in_parameters, cached);
            }

            SQLRETURN RunBody() { return Task::Build(this->m_handle, m_parameters, m_cached); }

            static void Cache(H& in_handle, TaskParameters const& in_parameters, CachedParameters& out_cached)
            {
                Names names = Task::GetNames(in_parameters);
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

            static void AddCatalog(H& in_handle, DAZ::DAZMetadataTableID in_table,
                                   Support::kadro_wstring const& in_catalog, bool in_escape,
                                   std::vector<Support::Variant>& out_arguments)
            {
                CatalogFunctionUtilities::AddCatalogParameter(in_table, in_handle.GetCatalogContext(), in_catalog,
                                                              in_escape, out_arguments);
            }

            /// The usual vector: the catalog through the null-catalog step, then the other names.
            static SQLRETURN BuildNames(H& in_handle, DAZ::DAZMetadataTableID in_id, CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(N);
                AddCatalog(in_handle, in_id, in_cached.names[0], false, arguments);
                for (size_t i = 1; i < N; ++i)
                {
                    arguments.push_back(Support::Variant(in_cached.names[i]));
                }
                return Call(in_handle, in_id, arguments);
            }

        private:
            TaskParameters m_parameters;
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
        };

// The functions whose vector is their names in order, the catalog first.
#define KADRO_CATALOG_NAMES_TASK(CLASS, ID, FUNCTION, POSITION, COUNT)                                                 \
    template <bool W, class H = Statement>                                                                             \
    class CLASS : public CatalogTaskT<CLASS<W, H>, H, W, CatalogNames##COUNT##Parameters<W>, COUNT>                    \
    {                                                                                                                  \
        typedef CatalogTaskT<CLASS<W, H>, H, W, CatalogNames##COUNT##Parameters<W>, COUNT> Base;                       \
                                                                                                                       \
    public:                                                                                                            \
        typedef H HandleType;                                                                                          \
        static const SQLUSMALLINT FUNCTION_ID = FUNCTION;                                                              \
        static const int32_t ASYNC_POSITION = POSITION;                                                                \
        static constexpr char const* NAME = #CLASS;                                                                    \
        using Base::Base;                                                                                              \
                                                                                                                       \
        static typename Base::Names GetNames(typename Base::TaskParameters const& in_p)                                \
        {                                                                                                              \
            return GetNames##COUNT(in_p);                                                                              \
        }                                                                                                              \
                                                                                                                       \
        static SQLRETURN Build(H& in_handle, typename Base::TaskParameters&,                                           \
                               typename Base::CachedParameters const& in_cached)                                       \
        {                                                                                                              \
            return Base::BuildNames(in_handle, ID, in_cached);                                                         \
        }                                                                                                              \
                                                                                                                       \
    private:                                                                                                           \
        static typename Base::Names GetNames3(CatalogNames3Parameters<W> const& in_p)                                  \
        {                                                                                                              \
            return {{{in_p.CatalogName, in_p.NameLength1},                                                             \
                     {in_p.SchemaName, in_p.NameLength2},                                                              \
                     {in_p.TableName, in_p.NameLength3}}};                                                             \
        }                                                                                                              \
        static typename Base::Names GetNames4(CatalogNames4Parameters<W> const& in_p)                                  \
        {                                                                                                              \
            return {{{in_p.CatalogName, in_p.NameLength1},                                                             \
                     {in_p.SchemaName, in_p.NameLength2},                                                              \
                     {in_p.TableName, in_p.NameLength3},                                                               \
                     {in_p.ColumnName, in_p.NameLength4}}};                                                            \
        }                                                                                                              \
    };

        KADRO_CATALOG_NAMES_TASK(SQLTablePrivilegesTask, DAZ::DAZ_TABLE_PRIVILEGES_METADATA, SQL_API_SQLTABLEPRIVILEGES,
                                 30, 3)
        KADRO_CATALOG_NAMES_TASK(SQLColumnsTask, DAZ::DAZ_COLUMNS_METADATA, SQL_API_SQLCOLUMNS, 3, 4)
        KADRO_CATALOG_NAMES_TASK(SQLColumnPrivilegesTask, DAZ::DAZ_COLUMN_PRIVILEGES_METADATA,
                                 SQL_API_SQLCOLUMNPRIVILEGES, 2, 4)
        KADRO_CATALOG_NAMES_TASK(SQLPrimaryKeysTask, DAZ::DAZ_PRIMARY_KEYS_METADATA, SQL_API_SQLPRIMARYKEYS, 22, 3)
        KADRO_CATALOG_NAMES_TASK(SQLProceduresTask, DAZ::DAZ_PROCEDURES_METADATA, SQL_API_SQLPROCEDURES, 24, 3)
        KADRO_CATALOG_NAMES_TASK(SQLProcedureColumnsTask, DAZ::DAZ_PROCEDURE_COLUMNS_METADATA,
                                 SQL_API_SQLPROCEDURECOLUMNS, 23, 4)

#undef KADRO_CATALOG_NAMES_TASK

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
        };

        /// SQLTables: the table types follow the names; a NULL catalog's filter is escaped for ODBC 3
        /// applications and left as it is for ODBC 2 ones.
        template <bool W, class H = Statement>
        class SQLTablesTask : public CatalogTaskT<SQLTablesTask<W, H>, H, W, SQLTablesTaskParameters<W>, 4>
        {
            typedef CatalogTaskT<SQLTablesTask<W, H>, H, W, SQLTablesTaskParameters<W>, 4> Base;

        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLTABLES;
            static const int32_t ASYNC_POSITION = 31;
            static constexpr char const* NAME = "SQLTablesTask";
            using Base::Base;

            static typename Base::Names GetNames(SQLTablesTaskParameters<W> const& in_p)
            {
                return {{{in_p.CatalogName, in_p.NameLength1},
                         {in_p.SchemaName, in_p.NameLength2},
                         {in_p.TableName, in_p.NameLength3},
                         {in_p.TableType, in_p.NameLength4}}};
            }

            static SQLRETURN Build(H& in_handle, SQLTablesTaskParameters<W>&,
                                   typename Base::CachedParameters const& in_cached)
            {
                bool escape = false;
                if (in_cached.names[0].IsNull())
                {
                    escape = CatalogFunctionUtilities::EscapeNullCatalogFilter(in_handle.GetApplicationODBCVersion());
                }
                std::vector<Support::Variant> arguments;
                arguments.reserve(4);
                Base::AddCatalog(in_handle, DAZ::DAZ_TABLES_METADATA, in_cached.names[0], escape, arguments);
                for (size_t i = 1; i < 4; ++i)
                {
                    arguments.push_back(Support::Variant(in_cached.names[i]));
                }
                return Base::Call(in_handle, DAZ::DAZ_TABLES_METADATA, arguments);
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
        };

        /// SQLForeignKeys: the six names as they are, both catalogs without the null-catalog step.
        template <bool W, class H = Statement>
        class SQLForeignKeysTask
            : public CatalogTaskT<SQLForeignKeysTask<W, H>, H, W, SQLForeignKeysTaskParameters<W>, 6>
        {
            typedef CatalogTaskT<SQLForeignKeysTask<W, H>, H, W, SQLForeignKeysTaskParameters<W>, 6> Base;

        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLFOREIGNKEYS;
            static const int32_t ASYNC_POSITION = 14;
            static constexpr char const* NAME = "SQLForeignKeysTask";
            using Base::Base;

            static typename Base::Names GetNames(SQLForeignKeysTaskParameters<W> const& in_p)
            {
                return {{{in_p.PKCatalogName, in_p.NameLength1},
                         {in_p.PKSchemaName, in_p.NameLength2},
                         {in_p.PKTableName, in_p.NameLength3},
                         {in_p.FKCatalogName, in_p.NameLength4},
                         {in_p.FKSchemaName, in_p.NameLength5},
                         {in_p.FKTableName, in_p.NameLength6}}};
            }

            static SQLRETURN Build(H& in_handle, SQLForeignKeysTaskParameters<W>&,
                                   typename Base::CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(6);
                for (size_t i = 0; i < 6; ++i)
                {
                    arguments.push_back(Support::Variant(in_cached.names[i]));
                }
                return Base::Call(in_handle, DAZ::DAZ_FOREIGN_KEYS_METADATA, arguments);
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
        };

        template <bool W, class H = Statement>
        class SQLSpecialColumnsTask
            : public CatalogTaskT<SQLSpecialColumnsTask<W, H>, H, W, SQLSpecialColumnsTaskParameters<W>, 3>
        {
            typedef CatalogTaskT<SQLSpecialColumnsTask<W, H>, H, W, SQLSpecialColumnsTaskParameters<W>, 3> Base;

        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLSPECIALCOLUMNS;
            static const int32_t ASYNC_POSITION = 28;
            static constexpr char const* NAME = "SQLSpecialColumnsTask";
            using Base::Base;

            static typename Base::Names GetNames(SQLSpecialColumnsTaskParameters<W> const& in_p)
            {
                return {{{in_p.CatalogName, in_p.NameLength1},
                         {in_p.SchemaName, in_p.NameLength2},
                         {in_p.TableName, in_p.NameLength3}}};
            }

            static SQLRETURN Build(H& in_handle, SQLSpecialColumnsTaskParameters<W>& in_p,
                                   typename Base::CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(6);
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.IdentifierType)));
                Base::AddCatalog(in_handle, DAZ::DAZ_SPECIAL_COLUMNS_METADATA, in_cached.names[0], false, arguments);
                arguments.push_back(Support::Variant(in_cached.names[1]));
                arguments.push_back(Support::Variant(in_cached.names[2]));
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Scope)));
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Nullable)));
                return Base::Call(in_handle, DAZ::DAZ_SPECIAL_COLUMNS_METADATA, arguments);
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
        };

        template <bool W, class H = Statement>
        class SQLStatisticsTask : public CatalogTaskT<SQLStatisticsTask<W, H>, H, W, SQLStatisticsTaskParameters<W>, 3>
        {
            typedef CatalogTaskT<SQLStatisticsTask<W, H>, H, W, SQLStatisticsTaskParameters<W>, 3> Base;

        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLSTATISTICS;
            static const int32_t ASYNC_POSITION = 29;
            static constexpr char const* NAME = "SQLStatisticsTask";
            using Base::Base;

            static typename Base::Names GetNames(SQLStatisticsTaskParameters<W> const& in_p)
            {
                return {{{in_p.CatalogName, in_p.NameLength1},
                         {in_p.SchemaName, in_p.NameLength2},
                         {in_p.TableName, in_p.NameLength3}}};
            }

            static SQLRETURN Build(H& in_handle, SQLStatisticsTaskParameters<W>& in_p,
                                   typename Base::CachedParameters const& in_cached)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(5);
                Base::AddCatalog(in_handle, DAZ::DAZ_STATISTICS_METADATA, in_cached.names[0], false, arguments);
                arguments.push_back(Support::Variant(in_cached.names[1]));
                arguments.push_back(Support::Variant(in_cached.names[2]));
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Unique)));
                arguments.push_back(Support::Variant(static_cast<uint16_t>(in_p.Reserved)));
                return Base::Call(in_handle, DAZ::DAZ_STATISTICS_METADATA, arguments);
            }
        };

        /// SQLGetTypeInfo and SQLGetTypeInfoW share this one class: no names.
        template <class H = Statement>
        class SQLGetTypeInfoTask : public StatementTaskT<SQLGetTypeInfoTask<H>, H>
        {
        public:
            typedef H HandleType;
            struct TaskParameters
            {
                SQLSMALLINT DataType;
            };
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLGETTYPEINFO;
            static const int32_t ASYNC_POSITION = 16;
            static constexpr char const* NAME = "SQLGetTypeInfoTask";

            SQLGetTypeInfoTask(H& in_handle, TaskParameters const& in_parameters) :
                StatementTaskT<SQLGetTypeInfoTask, H>(in_handle), m_parameters(in_parameters)
            {
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                std::vector<Support::Variant> arguments;
                arguments.reserve(1);
                arguments.push_back(Support::Variant(static_cast<int16_t>(in_parameters.DataType)));
                return in_handle.GetParentConnection()->ExecuteCatalogFunction(&in_handle, DAZ::DAZ_TYPE_INFO_METADATA,
                                                                               arguments);
            }

            SQLRETURN RunBody() { return DoSynchronously(this->m_handle, m_parameters); }

        private:
            TaskParameters m_parameters;
        };
    }
}

#endif
