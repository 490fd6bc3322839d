#include "DataEngine/ZEVQueryExecutorSettings.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "Support/AttributeData.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        ZEVExecutionSettings::~ZEVExecutionSettings()
        {
            if (m_held)
            {
                m_client.SetHoldResults(false);
            }
            if (m_limited)
            {
                m_client.SetMaxRows(0);
            }
            if (m_timed)
            {
                m_client.SetQueryTimeout(0, m_number);
            }
        }

        void ZEVExecutionSettings::TimeBy(ZEVStatement* in_statement)
        {
            m_timed = true;
            if (nullptr == in_statement)
            {
                return;
            }
            Support::AttributeData* const timeout = in_statement->GetProperty(DAZ::DAZ_STMT_QUERY_TIMEOUT);
            m_client.SetQueryTimeout((nullptr == timeout) ? 0 : timeout->GetUIntNativeValue(), m_number);
        }

        void ZEVExecutionSettings::LimitTo(ZEVStatement* in_statement)
        {
            TimeBy(in_statement);
            m_limited = true;
            if (nullptr == in_statement)
            {
                return;
            }
            Support::AttributeData* const maxRows = in_statement->GetProperty(DAZ::DAZ_STMT_MAX_ROWS);
            m_client.SetMaxRows((nullptr == maxRows) ? 0 : maxRows->GetUIntNativeValue());
        }

        void ZEVExecutionSettings::GiveBack()
        {
            try
            {
                m_client.DiscardPendingResults(m_number);
            }
            catch (...)
            {
                // A broken connection has nothing left to read; the session is given back anyway.
            }
            m_client.FinishExecution(m_number);
        }

        void ZEVExecutionSettings::HoldResults(bool in_hold)
        {
            m_held = true;
            m_client.SetHoldResults(in_hold);
        }

        void ZEVExecutionSettings::ReadWithoutCursor()
        {
            m_client.SetDeclareFetch(false, m_number);
        }
    }
}
