#include "QueryExecution/Execution/QueryExecutor.h"

#include "Exceptions/ODBCInternalException.h"

#include "DAZ/IDataEngine.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "DAZ/IResults.h"

namespace Kadro
{
    namespace ODBC
    {
        class QueryExecutor::Execution
        {
        public:
            virtual ~Execution() {}
        };

        QueryExecutor::QueryExecutor(Mode in_mode, DAZ::IDataEngine& in_engine, Support::kadro_wstring const& in_sql,
                                     Statement& in_statement) :
            m_statement(in_statement)
        {
            if (MODE_EXECUTE_DIRECT == in_mode)
                in_engine.SetDirectExecute();
            m_dazExecutor = in_engine.Prepare(in_sql, MODE_PREPARE_AUTO_IPD == in_mode);
            if (m_dazExecutor.IsNull())
                throw ODBCInternalException(Support::kadro_wstring("InvalidExecResults"));
        }

        QueryExecutor::~QueryExecutor()
        {
            m_results.Attach(nullptr);
            m_execution.reset();
        }

        void QueryExecutor::CancelExecute(bool) {}

        QueryExecutor::Execution& QueryExecutor::ResetAndCheckExecuteErrors()
        {
            return GetExecution();
        }

        QueryExecutor::Execution& QueryExecutor::GetExecution()
        {
            if (!m_execution)
                m_execution.reset(new Execution());
            return *m_execution;
        }

        int16_t QueryExecutor::Execute()
        {
            return -1;
        }

        int16_t QueryExecutor::CompleteExecution()
        {
            return -1;
        }

        void* QueryExecutor::GetNextNeedDataPtr(bool& out_found)
        {
            out_found = false;
            return nullptr;
        }

        void QueryExecutor::PutData(void*, int64_t) {}

        DAZ::IResult* QueryExecutor::GetCurrentResult()
        {
            return m_results.IsNull() ? nullptr : m_results->GetCurrentResult();
        }

        bool QueryExecutor::MoveToNextResult()
        {
            return !m_results.IsNull() && m_results->Next();
        }

        void QueryExecutor::TakeOutcome(int16_t, Support::AutoPtr<DAZ::IResults>& io_results)
        {
            m_results = std::move(io_results);
        }
    }
}
