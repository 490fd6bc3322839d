#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVCLIENT_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVCLIENT_H

#include "Core/ZEVSettings.h"
#include "ProtocolClient/PQClient.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace RuvadirERIDIZE
    {
        class ZEVConnection;

        /// The server session of one connection: it owns the protocol connection, opened from the
        /// connection's settings record (which outlives it) with client encoding UTF-8.
        class ZEVClient
        {
        public:
            /// Opens the protocol connection. Empty required values raise "ZEVEmptyKeyError"; a
            /// connection that fails raises "ZEVConnectionError" with the server's SQLSTATE.
            /// in_loginTimeout (seconds, 0 for none) bounds the whole connect.
            ZEVClient(ZEVSettings const& in_settings, Support::ILogger* in_logger, ZEVConnection* in_parent,
                      uint32_t in_loginTimeout = 0);
            ~ZEVClient();

            /// Raises "ZEVConnectionDead" unless the protocol connection is open.
            void CheckConnectionStatus() const;

            /// True when the connection is bad or its peer has closed (a peek at the socket; nothing
            /// is sent).
            bool IsConnectionDead() const;

            /// Runs a transaction statement ("BEGIN;", "COMMIT;", "ROLLBACK;"); a server error
            /// raises "ZEVExecuteError", never passes as success.
            void ExecuteTransaction(std::string const& in_sql);

            /// Runs a session statement of the driver's own; false (with the text logged at Debug)
            /// when it fails.
            bool ExecuteSessionStatement(char const* in_function, std::string const& in_sql);

            pg_conn* GetPGConn() { return m_conn; }
            ZEVConnection* GetParentConnection() { return m_parent; }

            bool IsODBC3() const { return m_settings.m_isODBC3; }
            Support::kadro_wstring const& GetApplicationName() const { return m_settings.m_applicationName; }

            int32_t GetDbmsFlavor() const;
            Support::kadro_wstring GetDatabase() const;
            Support::kadro_wstring GetHost() const;
            /// "A.B.C" from the server's numeric version.
            Support::kadro_wstring GetDatabaseVersion() const;

            static Support::kadro_wstring ConnStatusTypeToString(ConnStatusType in_status);

            /// The text as a literal that reads the same whatever standard_conforming_strings says:
            /// E'...' with quotes and backslashes doubled.
            static std::string QuoteLiteral(std::string const& in_text);

        private:
            ZEVClient(ZEVClient const&) = delete;
            ZEVClient& operator=(ZEVClient const&) = delete;

            void Connect(uint32_t in_loginTimeout);

            ZEVSettings const& m_settings;
            Support::ILogger* m_logger;
            ZEVConnection* m_parent;
            pg_conn* m_conn;
            int32_t m_dbmsFlavor;
        };
    }
}

#endif
