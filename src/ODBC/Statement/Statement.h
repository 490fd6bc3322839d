#ifndef KADRO_ODBC_STATEMENT_STATEMENT_H
#define KADRO_ODBC_STATEMENT_STATEMENT_H

#include "CInterface/ODBCExports.h"
#include "DAZ/DAZMetadataTypes.h"
#include "Diagnostics/DiagManager.h"
#include "Support/CriticalSection.h"
#include "Support/IMessageSource.h"
#include "Support/SharedPtr.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"
#include "Tasks/ODBCTaskContainer.h"

#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        class Connection;

        /// The catalog function of a call: the number of its catalog result.
        typedef DAZ::DAZMetadataTableID CatalogFunctionId;

        /// The object behind a statement handle, as far as its connection uses it: its handle,
        /// diagnostics and cursor name, whether it has an open cursor, and the functions its
        /// connection runs for it (execution, catalog functions, the end of a transaction, closing
        /// the cursor, the asynchronous switch). Statement execution, cursors and descriptors
        /// derive from it; until they exist, the execution functions refuse with HYC00.
        class Statement : public ODBCTaskContainer
        {
        public:
            /// A statement under its handle on the connection; its diagnostics take the
            /// connection's locale and ODBC version.
            Statement(void* in_handle, Connection* in_connection);
            ~Statement() override;

            void* GetHandle() const { return m_handle; }
            Connection* GetParentConnection() const { return m_connection; }
            DiagManager& GetDiagManager() { return m_diagManager; }

            /// Tell the connection about a pending asynchronous task.
            void OnTaskStarted() override;
            void OnTaskFinished() override;

            /// Whether the statement's current state has an open cursor.
            virtual bool HasCursor() const;

            virtual SQLRETURN SQLCloseCursor();
            virtual SQLRETURN SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);
            virtual SQLRETURN SQLExecute();
            virtual SQLRETURN SQLExecDirectW(void* in_text, SQLINTEGER in_textLength);
            virtual SQLRETURN ExecuteCatalogFunction(CatalogFunctionId in_id,
                                                     std::vector<Support::Variant> const& in_arguments);

            /// The end of the connection's transaction (SQL_COMMIT or SQL_ROLLBACK); throws nothing.
            virtual SQLRETURN EndTransaction(SQLSMALLINT in_completionType, bool in_flag);

            Support::kadro_wstring GetCursorName() const;
            void SetCursorName(Support::kadro_wstring const& in_name);

            /// The asynchronous execution switch (SQL_ATTR_ASYNC_ENABLE).
            bool GetExecutionMode() const;

        private:
            SQLRETURN RefuseNotBuilt(char const* in_function);

            void* const m_handle;
            Connection* const m_connection;
            Support::SharedPtr<Support::IMessageSource> m_messageSource;
            DiagManager m_diagManager;
            mutable Support::CriticalSection m_lock;
            Support::kadro_wstring m_cursorName;
            bool m_executionMode;
        };
    }
}

#endif
