#include "QueryExecution/Execution/QueryManager.h"

#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/ForwardOnlyCursor.h"

#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"

namespace Kadro
{
    namespace ODBC
    {
        QueryManager::QueryManager(Statement* in_statement) : m_statement(in_statement), m_rowsetSize(1) {}

        QueryManager::~QueryManager() {}

        void QueryManager::NotifyDoneWithResults() {}

        bool QueryManager::MoveToNextResult()
        {
            return false;
        }

        uint16_t QueryManager::GetNumParams()
        {
            return 0;
        }

        void QueryManager::CancelOperation(bool in_otherFunctionRunning)
        {
            DoCancelOperation(in_otherFunctionRunning);
        }

        int16_t QueryManager::FetchRowset(int16_t, int64_t, uint64_t, uint16_t*, uint64_t*)
        {
            return -1;
        }

        void QueryManager::InitializeCursor() {}

        uint64_t QueryManager::GetCursorRow()
        {
            return 0;
        }

        void QueryManager::GetData(uint16_t, int16_t, void*, int64_t, int64_t*) {}

        bool QueryManager::IsCursorOnValidRow() const
        {
            return false;
        }

        void QueryManager::CloseCursor()
        {
            m_cursor.reset();
        }

        SQLQueryManager::SQLQueryManager(QueryExecutor::Mode in_mode, DAZ::IDataEngine& in_engine,
                                         Support::kadro_wstring const& in_sql, Statement& in_statement) :
            QueryManager(&in_statement),
            m_executor(in_mode, in_engine, in_sql, in_statement)
        {
        }

        SQLQueryManager::~SQLQueryManager()
        {
            CloseCursor();
        }

        QueryExecutor* SQLQueryManager::GetQueryExecutor()
        {
            return &m_executor;
        }

        void SQLQueryManager::NotifyDoneWithResults()
        {
            m_executor.GetDAZQueryExecutor().Reset();
        }

        DAZ::IResult* SQLQueryManager::GetCurrentResult()
        {
            return m_executor.GetCurrentResult();
        }

        bool SQLQueryManager::MoveToNextResult()
        {
            if (HasCursor())
                CloseCursor();
            return m_executor.MoveToNextResult();
        }

        uint16_t SQLQueryManager::GetNumParams()
        {
            return m_executor.GetDAZQueryExecutor().GetNumParams();
        }

        DAZ::IColumns* SQLQueryManager::GetPrepareMetadata()
        {
            return m_executor.GetDAZQueryExecutor().GetPrepareMetadata();
        }

        void SQLQueryManager::DoCancelOperation(bool in_otherFunctionRunning)
        {
            m_executor.CancelExecute(in_otherFunctionRunning);
        }

        CatalogQueryManager::CatalogQueryManager(DAZ::IResult* in_result, Statement* in_statement) :
            QueryManager(in_statement), m_result(in_result)
        {
        }

        CatalogQueryManager::~CatalogQueryManager()
        {
            CloseCursor();
        }

        QueryExecutor* CatalogQueryManager::GetQueryExecutor()
        {
            throw ODBCInternalException(Support::kadro_wstring("NoQueryExecutor"));
        }

        DAZ::IResult* CatalogQueryManager::GetCurrentResult()
        {
            return m_result.Get();
        }

        DAZ::IColumns* CatalogQueryManager::GetPrepareMetadata()
        {
            return nullptr;
        }

        void CatalogQueryManager::DoCancelOperation(bool) {}
    }
}
