/*
 * Applies one execution's settings to the shared session and undoes them when the object goes.
 * Each change that has to be undone sets a flag, and PutBack reads the flags; ReadWithoutCursor
 * sets none. Settings without an execution number are changed only after Claim.
 */
#include "DataEngine/ZEVQueryExecutorSettings.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "Support/AttributeData.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        void ZEVExecutionSettings::PutBack()
        {
            // Once given back, the session may be another statement's: the give-back put these back.
            bool const owns = (m_client.GetCurrentExecutionNumber() == m_number);
            if (m_held && owns)
            {
                m_client.SetHoldResults(false);
            }
            if (m_limited && owns)
            {
                m_client.SetMaxRows(0);
            }
            // The time-out and the owner call are kept under the execution's number, so they end
            // even when the session has passed to another execution.
            if (m_timed)
            {
                m_client.SetQueryTimeout(0, m_number);
            }
            if (m_limited)
            {
                m_client.EndOwnerCall(m_number);
            }
        }

        void ZEVExecutionSettings::TimeFrom(ZEVStatement* in_statement, Time const* in_callStart)
        {
            if (nullptr == in_statement)
            {
                return;
            }
            Support::AttributeData* const timeout = in_statement->GetProperty(DAZ::DAZ_STMT_QUERY_TIMEOUT);
            uint64_t const seconds = (nullptr == timeout) ? 0 : timeout->GetUIntNativeValue();
            // A missing property and a value of 0 both mean no time-out, and the clock is not
            // read.
            if (0 == seconds)
            {
                return;
            }
            m_timed = true;
            m_client.SetQueryTimeout(seconds, m_number,
                                     (nullptr != in_callStart) ? *in_callStart : std::chrono::steady_clock::now());
        }

        void ZEVExecutionSettings::LimitFrom(ZEVStatement* in_statement, Time const* in_callStart)
        {
            // The time-out comes first so that the deadline also covers the wait in Claim.
            TimeFrom(in_statement, in_callStart);
            m_client.Claim(m_number);
            // Set only after Claim: if that throws, PutBack leaves the row limit and the owner
            // call alone.
            m_limited = true;
            m_client.BeginOwnerCall(m_number);
            Support::AttributeData* const maxRows =
                (nullptr == in_statement) ? nullptr : in_statement->GetProperty(DAZ::DAZ_STMT_MAX_ROWS);
            m_client.SetMaxRows((nullptr == maxRows) ? 0 : maxRows->GetUIntNativeValue());
        }

        void ZEVExecutionSettings::GiveBack()
        {
            m_client.GiveBack(m_number, ZEVClient::DROP_UNREAD);
        }

        void ZEVExecutionSettings::HoldResults(bool in_hold)
        {
            m_client.Claim(m_number);
            m_held = true;
            m_client.SetHoldResults(in_hold);
        }

        void ZEVExecutionSettings::ReadWithoutCursor()
        {
            m_client.SetDeclareFetch(false, m_number);
        }
    }
}
