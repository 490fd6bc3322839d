#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYEXECUTORSETTINGS_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYEXECUTORSETTINGS_H

#include <chrono>
#include <cstdint>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        class ZEVClient;
        class ZEVStatement;

        /// The settings of the shared session that an execution changes for itself (a query
        /// executor's, a catalog call's, the data engine's first claim), each changed through this
        /// object only once the execution owns the session: a statement still waiting for it changes
        /// nothing under the owner. When it goes, however the execution ends, each setting it changed
        /// goes back while the execution still owns the session (giving the session back puts them
        /// back anyway), but declare/fetch (ReadWithoutCursor). The session's other writers, each
        /// only while its execution owns the session: the data engine names the cursor and sets
        /// declare/fetch (DUVAdirIriruv), a query executor sends the notices to its statement
        /// (ReportNoticesTo), and a result set with a row limit sets it for the following results
        /// it reads (ZEVParametricResultT.h).
        class ZEVExecutionSettings
        {
        public:
            ZEVExecutionSettings(ZEVClient& io_client, int32_t in_number) : m_client(io_client), m_number(in_number) {}
            ~ZEVExecutionSettings()
            {
                // Most executions change nothing through a second object (the array road's).
                if (m_held || m_limited || m_timed)
                {
                    PutBack();
                }
            }

            ZEVExecutionSettings(ZEVExecutionSettings const&) = delete;
            ZEVExecutionSettings& operator=(ZEVExecutionSettings const&) = delete;

            typedef std::chrono::steady_clock::time_point Time;

            /// The statement's query time-out (DAZ_STMT_QUERY_TIMEOUT), counted from in_callStart,
            /// the start of the call it belongs to: one deadline bounds every wait for the session
            /// and every command of the call, however often the call claims the session. None
            /// without a statement. Back to none at the end.
            void TimeBy(ZEVStatement* in_statement, Time in_callStart) { TimeFrom(in_statement, &in_callStart); }

            /// TimeBy, then claims the session and sets the statement's row limit (DAZ_STMT_MAX_ROWS;
            /// none without a statement). Back to none at the end. Until then the execution's own
            /// claims come from this thread (ZEVClient::BeginOwnerCall).
            void LimitTo(ZEVStatement* in_statement, Time in_callStart) { LimitFrom(in_statement, &in_callStart); }
            /// LimitTo for a call that starts here: the clock is read only for a query time-out.
            void LimitTo(ZEVStatement* in_statement) { LimitFrom(in_statement, nullptr); }

            /// The execution failed and left nothing to read: what the server still sends for it is
            /// read away and the session is free for the connection's other statements.
            void GiveBack();

            /// Claims the session, then every result read whole and kept (several sets, a batch with
            /// values: a later send would free or overtake the rows an earlier one left). Back to
            /// not held at the end.
            void HoldResults(bool in_hold);

            /// Rows of a text that runs without a server cursor are read as in the ordinary mode.
            /// Not put back: declare/fetch stays off until the data engine's next preparation sets
            /// it from the settings.
            void ReadWithoutCursor();

        private:
            /// What the destructor puts back.
            void PutBack();
            /// TimeBy and LimitTo, from *in_callStart or, when it is null, from now.
            void TimeFrom(ZEVStatement* in_statement, Time const* in_callStart);
            void LimitFrom(ZEVStatement* in_statement, Time const* in_callStart);

            ZEVClient& m_client;
            int32_t m_number;
            bool m_timed = false;
            bool m_limited = false;
            bool m_held = false;
        };
    }
}

#endif
