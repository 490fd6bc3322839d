#include "QueryExecution/Execution/QueryExecutor.h"

#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Exceptions/ODBCInternalException.h"
#include "Statement/Statement.h"
#include "Statement/StatementState.h"

#include "CInterface/ODBCExports.h"
#include "DAZ/IDataEngine.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "DAZ/IResults.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::AutoPtr;
        using Support::kadro_wstring;

        QueryExecutor::QueryExecutor(Mode in_mode, DAZ::IDataEngine& in_engine, kadro_wstring const& in_sql,
                                     Statement& in_statement) :
            m_statement(in_statement)
        {
            if (MODE_EXECUTE_DIRECT == in_mode)
            {
                in_engine.SetDirectExecute();
            }
            m_dazExecutor = in_engine.Prepare(in_sql, MODE_PREPARE_AUTO_IPD == in_mode);
            if (m_dazExecutor.IsNull())
            {
                throw ODBCInternalException(kadro_wstring("InvalidExecResults"));
            }

            // A query with markers the data store describes when it is asked (its first execution
            // parses it with the bound values' types): SQLPrepare asks the server nothing, the IPD
            // and the IRD take the description when it comes (Describe).
            m_autoIpd = (MODE_PREPARE_AUTO_IPD == in_mode);
            m_descriptionAwaited = (MODE_EXECUTE_DIRECT != in_mode) && m_dazExecutor->IsDescriptionDeferred();
            ImplParamDescriptor* ipd = m_statement.GetIPD();
            if (m_autoIpd)
            {
                // The parameters the application bound keep the SQL types it bound them with, as
                // when it binds after SQLPrepare: a value is sent by its bound types, never by the
                // order of the calls.
                ipd->DropRecords(true);
                if (!m_descriptionAwaited && (0 != m_dazExecutor->GetNumParams()))
                {
                    ipd->PopulateParameters(m_dazExecutor.Get(), &m_describedParameters, true);
                }
            }
            else if (0 != m_dazExecutor->GetNumParams())
            {
                ipd->UpdateParameters(m_dazExecutor.Get());
            }
            ImplRowDescriptor* ird = m_statement.GetIRD();
            if (m_descriptionAwaited)
            {
                ird->Reset();
            }
            else if (MODE_EXECUTE_DIRECT != in_mode)
            {
                ird->PopulateRecords(m_dazExecutor->GetPrepareMetadata());
            }
        }

        DAZ::IColumns* QueryExecutor::GetPrepareMetadata()
        {
            Describe();
            return m_dazExecutor->GetPrepareMetadata();
        }

        void QueryExecutor::Describe()
        {
            if (!m_descriptionAwaited)
            {
                return;
            }
            // The columns ask the data store to describe the text; the parameters follow.
            DAZ::IColumns const* const columns = m_dazExecutor->GetPrepareMetadata();
            if (m_autoIpd)
            {
                m_statement.GetIPD()->PopulateParameters(m_dazExecutor.Get(), &m_describedParameters, true);
            }
            m_descriptionAwaited = false;
            // S2 or S3 was chosen without it.
            if (StatementState* const state = m_statement.GetCurrentState())
            {
                state->OnPrepareDescribed(columns);
            }
        }

        ImplParamDescriptorRecord const* QueryExecutor::GetDescribedParameter(uint16_t in_number)
        {
            Describe();
            return (in_number < m_describedParameters.size()) ? m_describedParameters[in_number].get() : nullptr;
        }

        void QueryExecutor::DescribeForUnboundParameters()
        {
            if (m_descriptionAwaited && m_autoIpd &&
                m_statement.GetIPD()->LacksRecordUpTo(m_dazExecutor->GetNumParams()))
            {
                Describe();
            }
        }

        QueryExecutor::~QueryExecutor()
        {
            // Results read the execution's context, which reads the data store executor. No cancel
            // runs now (the statement's cancel lock keeps this object alive for one): no hand-over.
            DropResults();
            m_execution = nullptr;
            m_classic.reset();
            m_streaming.reset();
        }

        void QueryExecutor::CancelExecute(bool in_otherFunctionRunning)
        {
            if (in_otherFunctionRunning)
            {
                // The running function may be replacing the execution right now: only the flag is
                // read, and the data store executor, which outlives every execution, is called
                // outside the lock (the cancel's round trip to the server holds nobody up).
                bool reaches = false;
                {
                    std::lock_guard<std::mutex> guard(m_executionLock);
                    reaches = m_cancelReachesExecutor;
                }
                if (reaches)
                {
                    m_dazExecutor->CancelExecute();
                }
                return;
            }
            if (!m_execution)
            {
                return;
            }
            m_execution->CancelExecute();
            // Results read the execution's context: they go with it.
            DropResults();
            DropExecution();
        }

        void QueryExecutor::DropExecution()
        {
            {
                std::lock_guard<std::mutex> guard(m_executionLock);
                m_execution = nullptr;
                m_cancelReachesExecutor = false;
            }
            m_classic.reset();
            m_streaming.reset();
        }

        QueryExecutor::Execution& QueryExecutor::ResetAndCheckExecuteErrors()
        {
            DropResults();
            if ((nullptr != m_execution) && m_execution->UseClearCancel())
            {
                m_dazExecutor->ClearCancel();
            }
            if ((nullptr != m_execution) && m_execution->CanRestart())
            {
                // The finished run serves this one: what still fits the descriptors is kept, the
                // rest is made again, and the descriptors are checked as for a new execution.
                try
                {
                    m_execution->Restart();
                    return *m_execution;
                }
                catch (...)
                {
                    DropExecution();
                    throw;
                }
            }
            if (nullptr != m_execution)
            {
                DropExecution();
            }
            return GetExecution();
        }

        QueryExecutor::Execution& QueryExecutor::GetExecution()
        {
            if (nullptr == m_execution)
            {
                Execution* execution = nullptr;
                DAZ::DAZPushedParamMode const mode = m_dazExecutor->GetPushedParamMode();
                switch (mode)
                {
                case DAZ::DAZ_PUSHED_PARAM_MODE_STREAMING:
                    execution = &m_streaming.emplace(m_statement, *m_dazExecutor);
                    break;
                case DAZ::DAZ_PUSHED_PARAM_MODE_NONE:
                    execution = &m_classic.emplace(m_statement, *m_dazExecutor);
                    break;
                default:
                    KD_ABORT("Invalid enum %d", static_cast<int>(mode));
                }
                bool const reaches = execution->CancelReachesExecutorWhileRunning();
                std::lock_guard<std::mutex> guard(m_executionLock);
                m_execution = execution;
                m_cancelReachesExecutor = reaches;
            }
            return *m_execution;
        }

        int16_t QueryExecutor::Execute()
        {
            Execution& execution = GetExecution();
            ExecutionContext* context = execution.TryGetExecutionContext();
            if (nullptr == context)
            {
                return SQL_NEED_DATA;
            }
            // A run's results take the place of the last ones in the execution.
            m_results = nullptr;
            DAZ::IResults* results = nullptr;
            int16_t const code = execution.DoExecute(*context, results);
            TakeOutcome(code, results);
            return code;
        }

        int16_t QueryExecutor::CompleteExecution()
        {
            KD_ASSERT(m_execution);
            ExecutionContext* context = m_execution->TryGetExecutionContext();
            if (nullptr == context)
            {
                KD_ABORT("Should never get here.");
            }
            m_results = nullptr;
            DAZ::IResults* results = nullptr;
            int16_t const code = m_execution->DoCompleteExecution(*context, results, false);
            TakeOutcome(code, results);
            return code;
        }

        void* QueryExecutor::GetNextNeedDataPtr(bool& out_found)
        {
            KD_ASSERT(m_execution);
            return m_execution->GetNextNeedDataPtr(out_found);
        }

        void QueryExecutor::PutData(void* in_data, int64_t in_lengthOrIndicator)
        {
            KD_ASSERT(m_execution);
            m_execution->PutData(in_data, in_lengthOrIndicator);
        }

        bool QueryExecutor::MoveToNextResult()
        {
            return (nullptr != m_results) && m_results->Next();
        }

        void QueryExecutor::TakeOutcome(int16_t in_code, DAZ::IResults* in_results)
        {
            bool const withResults =
                (SQL_SUCCESS == in_code) || (SQL_SUCCESS_WITH_INFO == in_code) || (SQL_NO_DATA == in_code);
            KD_ASSERT(withResults == (nullptr != in_results));
            if (withResults)
            {
                m_results = in_results;
            }
        }

        void QueryExecutor::DropResults()
        {
            m_results = nullptr;
            if (m_execution)
            {
                m_execution->DropResults();
            }
        }
    }
}
