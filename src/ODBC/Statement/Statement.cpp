#include "Statement/Statement.h"

#include "Connection/Connection.h"
#include "DAZ/IConnection.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::kadro_wstring;

        namespace
        {
            int const ODBC_ERROR = 1;
        }

        Statement::Statement(void* in_handle, Connection* in_connection) :
            m_handle(in_handle), m_connection(in_connection),
            m_messageSource(in_connection->GetDAZConnection()->GetMessageSource()),
            m_diagManager(*m_messageSource.Get(), kadro_wstring(""), kadro_wstring("")),
            m_executionMode(in_connection->GetStatementExecutionMode())
        {
            m_diagManager.SetLocale(in_connection->GetDiagManager().GetLocale());
            m_diagManager.SetODBCVersion(in_connection->GetDiagManager().GetODBCVersion());
        }

        Statement::~Statement()
        {
            CriticalSectionGuard guard(GetTaskLock());
            SetTask(nullptr);
        }

        void Statement::OnTaskStarted()
        {
            m_connection->OnChildStatementStartAsync();
        }

        void Statement::OnTaskFinished()
        {
            m_connection->OnChildStatementFinishAsync();
        }

        bool Statement::HasCursor() const
        {
            return false;
        }

        SQLRETURN Statement::SQLCloseCursor()
        {
            CriticalSectionGuard guard(m_lock);
            m_diagManager.Clear();
            return SQL_SUCCESS;
        }

        SQLRETURN Statement::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER)
        {
            CriticalSectionGuard guard(m_lock);
            m_diagManager.Clear();
            if (SQL_ATTR_ASYNC_ENABLE == in_attribute)
            {
                m_executionMode = (SQL_ASYNC_ENABLE_ON == reinterpret_cast<SQLULEN>(in_value));
                CriticalSectionGuard taskGuard(GetTaskLock());
                SetAsyncEnabled(m_executionMode);
                return SQL_SUCCESS;
            }
            return RefuseNotBuilt("SQLSetStmtAttrW");
        }

        SQLRETURN Statement::SQLExecute()
        {
            return RefuseNotBuilt("SQLExecute");
        }

        SQLRETURN Statement::SQLExecDirectW(void*, SQLINTEGER)
        {
            return RefuseNotBuilt("SQLExecDirectW");
        }

        SQLRETURN Statement::ExecuteCatalogFunction(CatalogFunctionId, std::vector<Support::Variant> const&)
        {
            return RefuseNotBuilt("ExecuteCatalogFunction");
        }

        SQLRETURN Statement::EndTransaction(SQLSMALLINT, bool)
        {
            return SQL_SUCCESS;
        }

        kadro_wstring Statement::GetCursorName() const
        {
            CriticalSectionGuard guard(m_lock);
            return m_cursorName;
        }

        void Statement::SetCursorName(kadro_wstring const& in_name)
        {
            CriticalSectionGuard guard(m_lock);
            m_cursorName = in_name;
        }

        bool Statement::GetExecutionMode() const
        {
            CriticalSectionGuard guard(m_lock);
            return m_executionMode;
        }

        SQLRETURN Statement::RefuseNotBuilt(char const* in_function)
        {
            // Execution and the statement attributes come with the statement states.
            CriticalSectionGuard guard(m_lock);
            m_diagManager.Clear();
            m_diagManager.PostError(Support::DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR,
                                    kadro_wstring("FeatureNotImplemented"),
                                    std::vector<kadro_wstring>{kadro_wstring(in_function)}, -1, -1);
            return SQL_ERROR;
        }
    }
}
