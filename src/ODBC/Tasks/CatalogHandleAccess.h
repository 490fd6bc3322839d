#ifndef KADRO_ODBC_TASKS_CATALOGHANDLEACCESS_H
#define KADRO_ODBC_TASKS_CATALOGHANDLEACCESS_H

// What the catalog tasks read of their handle besides its connection: the catalog context the
// argument rules consult and the ODBC version the application declared. A handle class gives
// them as GetCatalogContext() and GetApplicationODBCVersion(); the statement handle gets them
// through a context built here for the length of one call.

#include "Catalog/CatalogFunctionUtilities.h"

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        class Statement;

        template <class H>
        class CatalogHandleAccess
        {
        public:
            explicit CatalogHandleAccess(H& in_handle) : m_handle(in_handle) {}
            ICatalogContext& Context() { return m_handle.GetCatalogContext(); }
            uint32_t ApplicationODBCVersion() { return m_handle.GetApplicationODBCVersion(); }

        private:
            H& m_handle;
        };

        /// The catalog context of a statement: its connection's information values and data store
        /// connection, its attributes and the semantics' filter for its data store statement.
        class StatementCatalogContext : public ICatalogContext
        {
        public:
            explicit StatementCatalogContext(Statement& in_statement) : m_statement(in_statement) {}

            Support::kadro_wstring GetInfoString(uint16_t in_infoType) override;
            uint32_t GetInfoInteger(uint16_t in_infoType) override;
            bool HasSchemaSupport() override;
            uint64_t GetStatementAttribute(int32_t in_attribute) override;
            Support::kadro_wstring GetSemanticsFilterForNullCatalog(DAZ::DAZMetadataTableID in_table) override;

        private:
            Statement& m_statement;
        };

        template <>
        class CatalogHandleAccess<Statement>
        {
        public:
            explicit CatalogHandleAccess(Statement& in_statement) : m_statement(in_statement), m_context(in_statement)
            {
            }
            ICatalogContext& Context() { return m_context; }
            /// SQL_ATTR_ODBC_VERSION of the environment that owns the statement's connection.
            uint32_t ApplicationODBCVersion();

        private:
            Statement& m_statement;
            StatementCatalogContext m_context;
        };
    }
}

#endif
