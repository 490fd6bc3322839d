#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVCLIENTCOMMAND_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVCLIENTCOMMAND_H

// What the session's source files share about the commands it runs with PQexec.

#include "ProtocolClient/PQClient.h"

#include <memory>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        struct ZEVResultClearer
        {
            void operator()(pg_result* in_result) const { PQclear(in_result); }
        };
        typedef std::unique_ptr<pg_result, ZEVResultClearer> ZEVResultPtr;

        /// A command of the connection's own (a transaction statement, a session statement, a
        /// setting or BEGIN sent at a claim): its answer is a wait the connection time-out bounds,
        /// unlike a statement's. ZEVClient::RunOwnCommand runs it, after its start (StartSend).
        class ZEVConnectionCommand
        {
        public:
            explicit ZEVConnectionCommand(pg_conn* in_conn) : m_conn(in_conn) { PQsetAnswerWaitsUnbounded(m_conn, 0); }
            ~ZEVConnectionCommand() { PQsetAnswerWaitsUnbounded(m_conn, 1); }
            ZEVConnectionCommand(ZEVConnectionCommand const&) = delete;
            ZEVConnectionCommand& operator=(ZEVConnectionCommand const&) = delete;

        private:
            pg_conn* m_conn;
        };
    }
}

#endif
