// The connection attributes that act on the server session: the access mode (the driver's read-only
// setting), the transaction isolation level (its isolation setting) and the current catalog (the
// database the session is in, which no attribute changes).

#include "Core/ZEVConnection.h"

#include "Product/ZEVProductUtils.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/Utf8Text.h"

#include <sqlext.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {
            /// The isolation levels as ODBC numbers them, as the server names them and as SET names them.
            struct IsolationLevel
            {
                uint32_t odbc;
                char const* server;
                char const* sql;
            };
            IsolationLevel const ISOLATION_LEVELS[] = {
                {SQL_TXN_READ_UNCOMMITTED, "read uncommitted", "READ UNCOMMITTED"},
                {SQL_TXN_READ_COMMITTED, "read committed", "READ COMMITTED"},
                {SQL_TXN_REPEATABLE_READ, "repeatable read", "REPEATABLE READ"},
                {SQL_TXN_SERIALIZABLE, "serializable", "SERIALIZABLE"},
            };

            IsolationLevel const* FindLevel(uint32_t in_odbc)
            {
                for (IsolationLevel const& level : ISOLATION_LEVELS)
                {
                    if (level.odbc == in_odbc)
                    {
                        return &level;
                    }
                }
                return nullptr;
            }

            /// Sets in_flag for the life of the scope.
            struct ScopedFlag
            {
                bool& m_flag;
                explicit ScopedFlag(bool& io_flag) : m_flag(io_flag) { m_flag = true; }
                ~ScopedFlag() { m_flag = false; }
                ScopedFlag(ScopedFlag const&) = delete;
                ScopedFlag& operator=(ScopedFlag const&) = delete;
            };
        }

        void ZEVConnection::SetProperty(DAZConnPropertyKey in_key, AttributeData* in_value)
        {
            if ((DAZ_CONN_ACCESS_MODE == in_key) && (nullptr != in_value))
            {
                AutoPtr<AttributeData> owned(in_value);
                uint32_t const mode = in_value->GetUInt32Value();
                bool const before = m_settings.m_readOnly;
                if (1 == mode)
                {
                    m_settings.m_readOnly = true;
                }
                else if (0 == mode)
                {
                    m_settings.m_readOnly = false;
                }
                try
                {
                    SetReadOnly();
                }
                catch (...)
                {
                    m_settings.m_readOnly = before;
                    throw;
                }
                DSCommonConnection::SetProperty(
                    DAZ_CONN_DATA_SOURCE_READ_ONLY,
                    AttributeData::MakeNewWStringAttributeData(kadro_wstring(m_settings.m_readOnly ? "Y" : "N")));
                DSCommonConnection::SetProperty(in_key, owned.Detach());
                return;
            }
            if ((DAZ_CONN_TRANSACTION_ISOLATION == in_key) && (nullptr != in_value))
            {
                AutoPtr<AttributeData> owned(in_value);
                SetIsolation(m_settingDefaults ? 0 : in_value->GetUInt32Value());
                return;
            }
            if ((DAZ_CONN_CONNECTION_TIMEOUT == in_key) && (nullptr != in_value) && !m_client.IsNull())
            {
                m_client->SetWaitLimit(in_value->GetUInt32Value());
            }
            DSCommonConnection::SetProperty(in_key, in_value);
        }

        void ZEVConnection::Reset()
        {
            // The defaults the reset sets are the connection's own, not an application's choice.
            ScopedFlag const defaults(m_settingDefaults);
            DSCommonConnection::Reset();
        }

        void ZEVConnection::SetReadOnly()
        {
            if (m_client.IsNull())
            {
                ILogger* const log = GetLog();
                if ((nullptr != log) && (log->GetLogLevel() >= LOG_DEBUG))
                {
                    log->LogDebug(
                        "Kadro::RuvadirERIDIZE", "ZEVConnection", "SetReadOnly",
                        "Query is not executed because connection has not been established: SET readonly = %s",
                        m_settings.m_readOnly ? "true" : "false");
                }
                return;
            }
            // A session that stays writable must not pass for a read-only one. A read-write
            // connection keeps nothing on the session: only a read-only mode the driver put is
            // undone (a server without the setting is writable anyway, so that may fail quietly).
            // While another statement holds the session the setting goes before the next
            // statement, never inside the other's transaction, whose rollback would undo it.
            if (m_settings.m_readOnly)
            {
                m_client->PutSetting(ZEVClient::SETTING_READ_ONLY, "SetReadOnly", "SET readonly = true",
                                     "ZEVReadOnlyRefused");
            }
            else
            {
                m_client->DropSetting(ZEVClient::SETTING_READ_ONLY, "SetReadOnly", "SET readonly = false");
            }
        }

        bool ZEVConnection::IsValueSupported(DAZConnPropertyKey in_key, AttributeData const& in_value)
        {
            if (DAZ_CONN_TRANSACTION_ISOLATION != in_key)
            {
                return DSCommonConnection::IsValueSupported(in_key, in_value);
            }
            uint32_t const level = in_value.GetUInt32Value();
            return (nullptr != FindLevel(level)) && (0 != (level & GetUInt32Property(DAZ_CONN_TXN_ISOLATION_OPTION)));
        }

        AttributeData* ZEVConnection::GetNewSimilarValue(DAZConnPropertyKey in_key, AttributeData& in_value)
        {
            if (DAZ_CONN_TRANSACTION_ISOLATION != in_key)
            {
                return DSCommonConnection::GetNewSimilarValue(in_key, in_value);
            }
            // A level the server does not offer becomes the next stricter one it does; anything
            // else is no level.
            uint32_t const level = in_value.GetUInt32Value();
            if (nullptr == FindLevel(level))
            {
                return nullptr;
            }
            uint32_t const offered = GetUInt32Property(DAZ_CONN_TXN_ISOLATION_OPTION);
            for (uint32_t stricter = level << 1; stricter <= SQL_TXN_SERIALIZABLE; stricter <<= 1)
            {
                if (0 != (stricter & offered))
                {
                    return AttributeData::MakeNewUInt32AttributeData(stricter);
                }
            }
            return nullptr;
        }

        void ZEVConnection::SetIsolation(uint32_t in_level)
        {
            IsolationLevel const* const chosen = FindLevel(in_level);
            uint32_t const before = m_isolation;
            // The level the session runs by its own default needs nothing on the session.
            bool const sessionsOwn = (nullptr != chosen) && !m_client.IsNull() &&
                                     !m_client->GetServerIsolation().empty() && (in_level == ServerIsolation());
            if ((nullptr != chosen) && !sessionsOwn)
            {
                m_isolation = in_level;
                try
                {
                    PutIsolation();
                }
                catch (...)
                {
                    m_isolation = before;
                    throw;
                }
            }
            else
            {
                // Back to the session's own level. Asked for by the application, it goes even when
                // the driver put no level: the application's own SET may have moved the session.
                m_isolation = 0;
                if (((0 != before) || (nullptr != chosen)) && !m_client.IsNull())
                {
                    m_client->DropSetting(ZEVClient::SETTING_ISOLATION, "SetIsolation",
                                          "SET default_transaction_isolation TO DEFAULT", nullptr != chosen);
                }
            }
            DSCommonConnection::SetProperty(
                DAZ_CONN_TRANSACTION_ISOLATION,
                AttributeData::MakeNewUInt32AttributeData((nullptr != chosen) ? in_level : ServerIsolation()));
        }

        void ZEVConnection::PutIsolation()
        {
            IsolationLevel const* const level = FindLevel(m_isolation);
            if ((nullptr == level) || m_client.IsNull())
            {
                return;
            }
            m_client->PutSetting(ZEVClient::SETTING_ISOLATION, "SetIsolation",
                                 std::string("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL ") +
                                     level->sql,
                                 "ZEVIsolationRefused");
        }

        uint32_t ZEVConnection::ServerIsolation()
        {
            if (!m_client.IsNull())
            {
                for (IsolationLevel const& level : ISOLATION_LEVELS)
                {
                    if (m_client->GetServerIsolation() == level.server)
                    {
                        return level.odbc;
                    }
                }
            }
            return GetUInt32Property(DAZ_CONN_DEFAULT_TXN_ISOLATION);
        }

        void ZEVConnection::ApplySessionAttributes()
        {
            // The level chosen before the connect goes on now; else the attribute reads the
            // session's own.
            if (0 != m_isolation)
            {
                PutIsolation();
            }
            else
            {
                DSCommonConnection::SetProperty(DAZ_CONN_TRANSACTION_ISOLATION,
                                                AttributeData::MakeNewUInt32AttributeData(ServerIsolation()));
            }
            AttributeData const* const catalog = DSCommonConnection::GetProperty(DAZ_CONN_CURRENT_CATALOG);
            kadro_wstring const* const chosen =
                ((nullptr == catalog) || (ATTR_WSTRING != catalog->GetType())) ? nullptr : catalog->GetWStringValue();
            kadro_wstring const database = FromUtf8(m_settings.m_database);
            IWarningListener* const listener = GetConnectionIWarningListener();
            if ((nullptr != chosen) && !chosen->IsEmpty() && (*chosen != database) && (nullptr != listener))
            {
                // Chosen before the connect: the connection is in the database it connected to.
                listener->PostWarning(SQLState("01S02"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                      kadro_wstring("ZEVCatalogOtherDatabase"),
                                      std::vector<kadro_wstring>{*chosen, database}, -1, -1);
            }
        }

        bool ZEVConnection::IsValidCatalog(kadro_wstring const& in_catalog)
        {
            // Before the connect any name is kept, and the connect says what became of it.
            kadro_wstring const database = FromUtf8(m_settings.m_database);
            if (m_client.IsNull() || (in_catalog == database))
            {
                return true;
            }
            KDTHROW(ErrorException(SQLState("3D000"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVCatalogOtherDatabase"),
                                   std::vector<kadro_wstring>{in_catalog, database}));
        }
    }
}
