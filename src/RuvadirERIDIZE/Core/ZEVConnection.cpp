/*
 * Carries a connection from its settings to an open ZEVClient session and back to none, and holds
 * the properties the application asks about. A connect logs the settings, reads them into
 * m_settings, opens the session from that record, sends the session its own settings and then
 * publishes what the server and the chosen fetch mode decide; that order matters, as each step
 * uses what the ones before it left. Transactions, guest calls and state questions are passed on
 * to m_client, which is null while no session is open. Other threads reach m_client too, so it is
 * swapped under m_cancelLock, and the methods called from outside the connection's own lock take
 * that mutex first.
 */
#include "Core/ZEVConnection.h"

#include "BulkConversion/ZEVSqlToCBulkConverterFactory.h"
#include "Core/ZEVConnectionKeys.h"
#include "Core/ZEVStatement.h"
#include "Core/ZEVUtils.h"
#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZPropertyUtilities.h"
#include "DAZ/IEnvironment.h"
#include "DataEngine/ZEVParameterLiterals.h"
#include "DataEngine/ZEVReplacer.h"
#include "DriverSupport/DSConnectionUtils.h"
#include "DriverSupport/DSLoggerFactory.h"
#include "DriverSupport/DSODBCSemantics.h"
#include "DriverSupport/DSProductHelper.h"
#include "Product/ZEVProductUtils.h"
#include "Support/AttributeData.h"
#include "Support/ConnectionSetting.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCEscaper.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <cstdlib>
#include <sqlext.h>
#include <utility>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;
        using namespace Kadro::DriverSupport;

        namespace
        {
            // These two names go with the log entries written here, so a line can be traced to its
            // class without the logger knowing about it.
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVConnection";

            // Connection logs are numbered across the process, first one 0.
            std::atomic<uint32_t> s_connectionLogCounter(0);

            /// The setting the driver reads under the key (its name or an alias), or null.
            ZEVSettingKey const* ReadConnectionKey(kadro_wstring const& in_key)
            {
                // Entries are taken by reference because the address of the match is returned: the
                // address of a loop copy would be dead as soon as the function left.
                for (ZEVSettingKey const& entry : ZEV_CONNECTION_SETTING_KEYS)
                {
                    // One entry stands for a setting with up to three names, so a hit on an alias
                    // gives the same entry as a hit on the main name.
                    for (wchar_t const* name : {entry.name, entry.aliases[0], entry.aliases[1]})
                    {
                        // An alias slot that is not used is null; the test comes first so that no
                        // string is built from a null pointer.
                        if ((nullptr != name) && in_key.IsEqual(kadro_wstring(name), false))
                        {
                            return &entry;
                        }
                    }
                }
                // Null means that the driver does not read this key. IsSensitiveAttribute depends
                // on telling that case from a known key.
                return nullptr;
            }

            // The two shared answers of the dead-connection property.
            constexpr uint32_t CONNECTION_ALIVE = 0;
            // The numbers are those ODBC gives SQL_ATTR_CONNECTION_DEAD: SQL_CD_FALSE is 0 and
            // SQL_CD_TRUE is 1.
            constexpr uint32_t CONNECTION_DEAD = 1;

            // Selects the AttributeData type MakeValue builds, and with it which of the two value
            // fields of a FixedProperty is read. A caller of SQLGetInfo expects a given width for
            // a given key, so a 16-bit answer must not be stored as a 32-bit one.
            enum class Kind
            {
                TEXT,
                U16,
                U32
            };

            // One row of the property table. It holds plain numbers and pointers to string
            // literals and owns nothing, which lets the whole table be a compile-time constant;
            // the AttributeData objects are made from it when the properties are set.
            struct FixedProperty
            {
                DAZConnPropertyKey key;
                Kind kind;
                // Wide enough for both integer kinds. It is 0 and not read for a TEXT row.
                uint32_t number;
                // Null for the integer kinds, so it may be read for a TEXT row alone.
                wchar_t const* text;
            };

            // The three helpers set the kind together with the field that kind uses, so a table
            // row written through them cannot pair a text kind with a number or leave the unused
            // field unset.
            constexpr FixedProperty Text(DAZConnPropertyKey in_key, wchar_t const* in_text)
            {
                return FixedProperty{in_key, Kind::TEXT, 0, in_text};
            }
            // The value must fit 16 bits although the parameter is wider: MakeValue narrows it
            // with a cast, so 0x10040 would come out as 64 with no warning.
            constexpr FixedProperty U16(DAZConnPropertyKey in_key, uint32_t in_value)
            {
                return FixedProperty{in_key, Kind::U16, in_value, nullptr};
            }
            constexpr FixedProperty U32(DAZConnPropertyKey in_key, uint32_t in_value)
            {
                return FixedProperty{in_key, Kind::U32, in_value, nullptr};
            }

            // What the connection answers through SQLGetInfo, in the order it is set.
            constexpr FixedProperty FIXED_PROPERTIES[] = {
                Text(DAZ_CONN_SERVER_NAME, L"RuvadirERIDIZE"),
                Text(DAZ_CONN_USER_NAME, L"User"),
                Text(DAZ_CONN_ACCESSIBLE_PROCEDURES, L"N"),
                Text(DAZ_CONN_ACCESSIBLE_TABLES, L"N"),
                U32(DAZ_CONN_ALTER_TABLE, 0x77C2B),
                U32(DAZ_CONN_BATCH_ROW_COUNT, 2),
                U32(DAZ_CONN_BATCH_SUPPORT, 3),
                U16(DAZ_CONN_CONCAT_NULL_BEHAVIOR, 1),
                U32(DAZ_CONN_CREATE_SCHEMA, 3),
                U32(DAZ_CONN_CREATE_TABLE, 0x36E9),
                U32(DAZ_CONN_CREATE_VIEW, 1),
                U16(DAZ_CONN_CURSOR_COMMIT_BEHAVIOR, 2),
                U16(DAZ_CONN_CURSOR_ROLLBACK_BEHAVIOR, 2),
                Text(DAZ_CONN_DATA_SOURCE_READ_ONLY, L"N"),
                U32(DAZ_CONN_DEFAULT_TXN_ISOLATION, 2),
                Text(DAZ_CONN_DESCRIBE_PARAMETER, L"N"),
                U32(DAZ_CONN_DROP_SCHEMA, 7),
                U32(DAZ_CONN_DROP_TABLE, 7),
                U32(DAZ_CONN_DROP_VIEW, 7),
                U32(DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 1),
                U32(DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 0x1001),
                U16(DAZ_CONN_GROUP_BY, 1),
                U16(DAZ_CONN_IDENTIFIER_CASE, 2),
                Text(DAZ_CONN_LIKE_ESCAPE_CLAUSE, L"N"),
                Text(DAZ_CONN_MULT_RESULT_SETS, L"Y"),
                U16(DAZ_CONN_NON_NULLABLE_COLUMNS, 1),
                U16(DAZ_CONN_NULL_COLLATION, 0),
                U32(DAZ_CONN_PARAM_ARRAY_SELECTS, 1),
                Text(DAZ_CONN_PROCEDURES, L"Y"),
                Text(DAZ_CONN_ROW_UPDATES, L"Y"),
                U32(DAZ_CONN_SCHEMA_USAGE, 0x1D),
                Text(DAZ_CONN_SPECIAL_CHARACTERS, L"_"),
                U32(DAZ_CONN_SQL92_FOREIGN_KEY_DELETE_RULE, 0xF),
                U32(DAZ_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE, 0xF),
                U32(DAZ_CONN_SQL92_GRANT, 0xD60),
                U32(DAZ_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS, 0x3F),
                U32(DAZ_CONN_SQL92_RELATIONAL_JOIN_OPERATORS, 0x3FE),
                U32(DAZ_CONN_SQL92_STRING_FUNCTIONS, 0xFF),
                U32(DAZ_CONN_SQL92_VALUE_EXPRESSIONS, 0xF),
                U32(DAZ_CONN_STRING_FUNCTIONS, 0xDFFFFF),
                U32(DAZ_CONN_TIMEDATE_FUNCTIONS, 0x1FFFFF),
                U16(DAZ_CONN_TXN_CAPABLE, 2),
                U32(DAZ_CONN_TXN_ISOLATION_OPTION, 0xA),
                U32(DAZ_CONN_ALTER_DOMAIN, 0),
                U32(DAZ_CONN_CATALOG_USAGE, 1),
                U32(DAZ_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS, 0x43FF),
                U32(DAZ_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS, 0x701),
                U32(DAZ_CONN_SUPPORTED_SQL_BIT_CONVERSIONS, 0x5309),
                U32(DAZ_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS, 0x103D7DF),
                U32(DAZ_CONN_SUPPORTED_SQL_DATE_CONVERSIONS, 0x28301),
                U32(DAZ_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS, 0x43FF),
                U32(DAZ_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS, 0x43FF),
                U32(DAZ_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS, 0x43FF),
                U32(DAZ_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS, 0x53FF),
                U32(DAZ_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS, 0x180301),
                U32(DAZ_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS, 0x180301),
                U32(DAZ_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS, 0),
                U32(DAZ_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS, 0x103DFDF),
                U32(DAZ_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS, 0x43FF),
                U32(DAZ_CONN_SUPPORTED_SQL_REAL_CONVERSIONS, 0x43FF),
                U32(DAZ_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS, 0x53FF),
                U32(DAZ_CONN_SUPPORTED_SQL_TIME_CONVERSIONS, 0x10301),
                U32(DAZ_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS, 0x38301),
                U32(DAZ_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS, 0),
                U32(DAZ_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS, 0xB01),
                U32(DAZ_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS, 0x103DFDF),
                U32(DAZ_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS, 0),
                U32(DAZ_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS, 0),
                U32(DAZ_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS, 0),
                U16(DAZ_CONN_MAX_IDENTIFIER_LEN, 64),
                Text(DAZ_CONN_MAX_ROW_SIZE_INCLUDES_LONG, L"Y"),
                Text(DAZ_CONN_PROCEDURE_TERM, L"procedure"),
                U32(DAZ_CONN_SQL92_PREDICATES, 0x3E87),
                U32(DAZ_CONN_SQL92_REVOKE, 0x3580),
                U32(DAZ_CONN_SQL92_ROW_VALUE_CONSTRUCTOR, 3),
                U32(DAZ_CONN_SUBQUERIES, 0xF),
                U16(DAZ_CONN_MAX_CATALOG_NAME_LEN, 64),
                U16(DAZ_CONN_MAX_COLUMN_NAME_LEN, 64),
                U16(DAZ_CONN_MAX_SCHEMA_NAME_LEN, 64),
                U16(DAZ_CONN_MAX_TABLE_NAME_LEN, 127),
            };

            // Makes a new object at each call, so one table serves all connections and repeated
            // resets without sharing a value between them. SetFixedProperties passes the result
            // straight to SetProperty.
            AttributeData* MakeValue(FixedProperty const& in_property)
            {
                switch (in_property.kind)
                {
                case Kind::TEXT:
                    return AttributeData::MakeNewWStringAttributeData(kadro_wstring(in_property.text));
                case Kind::U16:
                    return AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(in_property.number));
                case Kind::U32:
                // Shares its branch with default so that the function returns a value on all
                // paths. A new kind added to the enum without a case here would be published as a
                // 32-bit number.
                default:
                    return AttributeData::MakeNewUInt32AttributeData(in_property.number);
                }
            }
        }

        // The fixed properties are set at construction, so a connection can answer for them before
        // it has a session. Both counters start at 0, which makes the first number they hand out
        // 1.
        ZEVConnection::ZEVConnection(IEnvironment* in_environment) :
            DSCommonConnection(in_environment), m_statementId(0), m_dataEngineCounter(0)
        {
            // The first use of the log creates it, so the connection takes its log number here,
            // when it is constructed, and not when it connects.
            LogEntrance("ZEVConnection");
            SetFixedProperties();
        }

        ZEVConnection::~ZEVConnection()
        {
            // The session reads the settings record: it goes first.
            m_client.Attach(nullptr);
        }

        // Shared by the methods that log their entry. The logger's level is looked at before the
        // call, so an entry nobody wants costs a comparison; the logger itself is still created on
        // the first call, whatever its level.
        void ZEVConnection::LogEntrance(char const* in_function)
        {
            KD_TRACE(4, "Entering function");
            ILogger* const log = GetLog();
            if ((nullptr != log) && (log->GetLogLevel() >= LOG_TRACE))
            {
                log->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, in_function);
            }
        }

        // Runs at construction and again at a reset. A level the application has chosen
        // (m_isolation not 0) is left alone, so it outlives the reset; with none chosen the
        // property shows the server's level.
        void ZEVConnection::SetFixedProperties()
        {
            DAZPropertyUtilities::SetTransactionSupport(this, 2);
            // The order of the table is the order of the calls, so if a key were listed twice the
            // later row would be the one that stays.
            for (FixedProperty const& property : FIXED_PROPERTIES)
            {
                SetProperty(property.key, MakeValue(property));
            }
            // The level the session runs until the application chooses one.
            if (0 == m_isolation)
            {
                DSCommonConnection::SetProperty(DAZ_CONN_TRANSACTION_ISOLATION,
                                                AttributeData::MakeNewUInt32AttributeData(ServerIsolation()));
            }
        }

        // Turns a missing session into SQLSTATE 08003, so the transaction methods can use the
        // result without a test of their own. It takes no lock: the session must stay in place as
        // long as the caller uses the reference, which a call to ReplaceClient would leave
        // dangling.
        ZEVClient& ZEVConnection::RequireClient()
        {
            if (m_client.IsNull())
            {
                // A transaction on a connection that is not open.
                KDTHROW(ErrorException(SQLState("08003"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVConnectionNotOpen")));
            }
            return *m_client;
        }

        // The three transaction methods work alike: log the entry, ask RequireClient for the
        // session, hand it the statement text. Without a session the entry is logged and the call
        // then fails with 08003, before anything is sent.
        void ZEVConnection::BeginTransaction()
        {
            LogEntrance("BeginTransaction");
            RequireClient().ExecuteTransaction("BEGIN;");
        }

        void ZEVConnection::Commit()
        {
            LogEntrance("Commit");
            RequireClient().ExecuteTransaction("COMMIT;");
        }

        void ZEVConnection::Rollback()
        {
            LogEntrance("Rollback");
            RequireClient().ExecuteTransaction(ROLLBACK);
        }

        bool ZEVConnection::IsTransactionOpen()
        {
            // Asked from any thread: OnCancel's lock keeps the session in place.
            std::lock_guard<std::mutex> guard(m_cancelLock);
            // With no session the answer is false and not an error, unlike a BEGIN or COMMIT. The
            // null test and the call stay under one lock, or the session could be swapped out
            // between them.
            return !m_client.IsNull() && m_client->IsTransactionOpen();
        }

        // Works without a session, as the text is translated here and not by the server.
        // Backslashes are then read as ordinary characters. It matters for finding where a literal
        // ends: in 'it\'s' the second quote belongs to the literal if backslashes escape, and
        // closes it if they do not, which changes what counts as SQL after it.
        void ZEVConnection::ToNativeSQL(kadro_wstring const& in_sql, kadro_wstring& out_sql)
        {
            ZEVReplacer replacer;
            replacer.SetParameterReplacer(true);
            // Read as the server would read it now.
            ODBCEscaper escaper(!m_client.IsNull() && m_client->BackslashEscapes());
            out_sql = escaper.Apply(replacer, in_sql);
        }

        // A new object at each call, handed to the caller; the connection keeps no pointer to it
        // here.
        IStatement* ZEVConnection::CreateStatement()
        {
            LogEntrance("CreateStatement");
            return new ZEVStatement(this);
        }

        // Hands the base class the function that makes the factory, not a factory already made.
        ISqlToCBulkConverterFactory* ZEVConnection::GetSqlToCBulkConverterFactory()
        {
            return InstallSqlToCBulkConverterFactory(&MakeZEVSqlToCBulkConverterFactory);
        }

        void ZEVConnection::Disconnect()
        {
            LogEntrance("Disconnect");
            // Swaps in an empty pointer. The old session is destroyed by the time this statement
            // is done, so it has ended before the catalog is cleared. On a connection with no
            // session there is nothing to destroy, and the call does no harm.
            ReplaceClient(AutoPtr<ZEVClient>());
            // The next connect's database is the catalog then; none is chosen meanwhile.
            DSCommonConnection::SetProperty(DAZ_CONN_CURRENT_CATALOG,
                                            AttributeData::MakeNewWStringAttributeData(kadro_wstring()));
        }

        // Marks the session as ending while it is still in place; taking it out is left to
        // Disconnect. Without a session there is nothing to mark.
        void ZEVConnection::OnDisconnectGoesAhead()
        {
            if (!m_client.IsNull())
            {
                m_client->SetEnding();
            }
        }

        void ZEVConnection::CheckWaitForConnectionLock()
        {
            // Called without the ODBC connection's lock: OnCancel's lock keeps the session in place.
            std::lock_guard<std::mutex> guard(m_cancelLock);
            if (!m_client.IsNull())
            {
                // Runs with m_cancelLock held, so ReplaceClient cannot swap the session away
                // during the check. Should the refusal come as an exception, the guard still gives
                // the lock back.
                m_client->RefuseWaitBehindOwnResult();
            }
        }

        bool ZEVConnection::BeginGuestCall(std::thread::id in_holder, bool in_besideAnswer)
        {
            // The holder, parked in its claim or its answer's wait, keeps the session in place until EndGuestCall.
            std::lock_guard<std::mutex> guard(m_cancelLock);
            // False means that no guest call has begun, which is also the answer when there is no
            // session. The lock covers the start alone and not the guest call itself, or OnCancel
            // would have to wait until the guest was done.
            return !m_client.IsNull() && m_client->BeginGuestCall(in_holder, in_besideAnswer);
        }

        void ZEVConnection::EndGuestCall()
        {
            // Taken afresh, because BeginGuestCall let it go when it returned. A guest holding
            // this mutex already would block itself here, as std::mutex cannot be locked twice by
            // one thread.
            std::lock_guard<std::mutex> guard(m_cancelLock);
            if (!m_client.IsNull())
            {
                m_client->EndGuestCall();
            }
        }

        // Takes ownership of the session passed in; an empty pointer leaves the connection without
        // one. OpenSession and Disconnect both come through here, so the way a session is
        // exchanged is written once.
        void ZEVConnection::ReplaceClient(AutoPtr<ZEVClient> in_next)
        {
            {
                // OnCancel reaches the session from another thread.
                std::lock_guard<std::mutex> guard(m_cancelLock);
                // Just the pointers change hands under the lock. Afterwards in_next owns the old
                // session, whose destructor runs when the parameter goes, outside the inner block:
                // ending a session can take time, and doing it under the lock would hold up
                // OnCancel and the other calls that need it.
                std::swap(m_client, in_next);
            }
            // The session that was replaced ends here.
        }

        ILogger* ZEVConnection::GetLog()
        {
            return GetDSLogger();
        }

        // Creates the log on first use and keeps it in m_log; the caller gets a borrowed pointer.
        // GetLog returns the same object under its base type, so both write to one log.
        DSLogger* ZEVConnection::GetDSLogger()
        {
            if (m_log.IsNull())
            {
                // fetch_add returns the value before the addition and does both in one step, so
                // two connections starting at once still build their log names from different
                // numbers.
                uint32_t const number = s_connectionLogCounter.fetch_add(1);
                std::string const name = DSProductHelper::GetStandardizedConnectionLogFileName(number);
                m_log = DSLoggerFactory::CreateLogger(kadro_wstring(name.c_str()));
            }
            return m_log.Get();
        }

        // Counts the numbers handed out, not the connections now open: after logs 0, 1 and 2 it
        // returns 3, and it does not go down when a connection ends.
        uint32_t ZEVConnection::GetConnectionLogCount()
        {
            return s_connectionLogCounter.load();
        }

        AttributeData* ZEVConnection::GetProperty(DAZConnPropertyKey in_key)
        {
            // Whether the connection is dead can change at any moment, so that one key is worked
            // out at each request; the others are answered with the value stored last.
            if (DAZ_CONN_CONNECTION_DEAD != in_key)
            {
                return DSCommonConnection::GetProperty(in_key);
            }
            LogEntrance("GetProperty");
            // Starts as dead, so a connection with no session reports itself dead without asking
            // anything.
            bool dead = true;
            if (!m_client.IsNull())
            {
                dead = m_client->IsConnectionDead();
                ILogger* const log = GetLog();
                if ((nullptr != log) && (log->GetLogLevel() >= LOG_DEBUG))
                {
                    // The status text is for the log alone and shows any state other than
                    // CONNECTION_OK as bad. The answer comes from IsConnectionDead, so the two
                    // parts of the line need not agree.
                    log->LogDebug(NAMESPACE_NAME, CLASS_NAME, "GetProperty", "Current connection status: %s (dead: %d)",
                                  CONNECTION_OK == PQstatus(m_client->GetPGConn()) ? "CONNECTION_OK" : "CONNECTION_BAD",
                                  dead ? 1 : 0);
                }
            }
            // Stored through the base so the answer lives as long as the property does.
            DSCommonConnection::SetProperty(DAZ_CONN_CONNECTION_DEAD, AttributeData::MakeNewUInt32AttributeData(
                                                                          dead ? CONNECTION_DEAD : CONNECTION_ALIVE));
            // Read back instead of returning a fresh object, so the caller gets a pointer of the
            // same kind as for the other keys and has nothing to free.
            return DSCommonConnection::GetProperty(DAZ_CONN_CONNECTION_DEAD);
        }

        // Decides whether a log may show the value of a setting. The base class judges single
        // names; this method widens its verdict to the whole setting.
        bool ZEVConnection::IsSensitiveAttribute(kadro_wstring const& in_name)
        {
            LogEntrance("IsSensitiveAttribute");
            ZEVSettingKey const* const setting = ReadConnectionKey(in_name);
            // A key the driver does not read may hold anything: a log shows its name only.
            if (nullptr == setting)
            {
                return true;
            }
            // Decided for the setting, whichever of its names it is given under.
            for (wchar_t const* name : {setting->name, setting->aliases[0], setting->aliases[1]})
            {
                // Unused alias slots are null and are passed over, as in ReadConnectionKey.
                if (nullptr == name)
                {
                    continue;
                }
                // One sensitive name is enough. If the base class knows a setting under its main
                // name but not under an alias, a value given under the alias is still hidden.
                if (DSCommonConnection::IsSensitiveAttribute(kadro_wstring(name)))
                {
                    return true;
                }
            }
            return false;
        }

        // The driver has no dialog: both prompt methods answer false without looking at the
        // request, so what the settings map lacks has to be supplied by the caller.
        bool ZEVConnection::CanPrompt(ConnectionSettingsRequest const& /*in_request*/)
        {
            LogEntrance("CanPrompt");
            return false;
        }

        bool ZEVConnection::PromptDialog(DAZConnSettingResponseMap& /*io_responses*/,
                                         ConnectionSettingsRequest& /*io_request*/, void* /*in_parentWindow*/,
                                         PromptType /*in_promptType*/)
        {
            LogEntrance("PromptDialog");
            return false;
        }

        // The atomic add makes the number unique among the statements of this connection,
        // whichever thread creates them. The added 1 turns the old value into the new one: the
        // first call reads 0 and returns 1.
        uint32_t ZEVConnection::GetStatementID()
        {
            return m_statementId.fetch_add(1) + 1;
        }

        // Numbers from 1 as GetStatementID does, but from a counter of its own, so the two
        // sequences do not affect each other.
        uint32_t ZEVConnection::IncrementDataEngineCounter()
        {
            return m_dataEngineCounter.fetch_add(1) + 1;
        }

        // Gives the listener the base class holds, which can be null until
        // HandleUpdateConnectionSettings has registered one.
        IWarningListener* ZEVConnection::GetConnectionIWarningListener()
        {
            return GetWarningListener();
        }

        // Puts properties back and nothing else: m_client is not touched, so an open session stays
        // open.
        void ZEVConnection::HandleDoReset()
        {
            LogEntrance("DoReset");
            SetFixedProperties();
        }

        // Checks the settings without connecting. Each check is given io_responses, and which keys
        // are required depends on how the login is made: the database is required in all cases,
        // the user, password and server in some.
        void ZEVConnection::HandleUpdateConnectionSettings(DAZConnSettingsMap const& in_settings,
                                                           DAZConnSettingResponseMap& io_responses)
        {
            LogEntrance("UpdateConnectionSettings");
            // A listener already registered is kept, so a second call does not replace one that
            // may hold warnings. It has to exist before the locale is updated, as that step is
            // handed the listener.
            if (nullptr == GetWarningListener())
            {
                m_warningListener.Attach(new ZEVDelegatedWarningListener("en-US"));
                // m_warningListener owns the object and the base class gets a plain pointer to it,
                // so the listener must not be replaced while it is registered.
                RegisterWarningListener(m_warningListener.Get());
            }
            std::string locale = GetLocale();
            DSConnectionUtils::UpdateConnectionLocale(in_settings, GetWarningListener(), *GetLog(), locale);

            VerifyOptionalSetting(kadro_wstring(ZEV_PORT_KEY), in_settings, io_responses, false);
            VerifyRequiredSetting(kadro_wstring(ZEV_DATABASE_KEY), in_settings, io_responses, false);
            // Keys that may be absent whatever the login method. A new optional setting belongs in
            // this list; one whose need depends on the login is handled further down.
            static wchar_t const* const optionalKeys[] = {ZEV_SSL_MODE,
                                                          ZEV_SINGLE_ROW_MODE,
                                                          ZEV_USE_DECLARE_FETCH_MODE,
                                                          ZEV_FETCH_KEY,
                                                          ZEV_KEEPALIVES,
                                                          ZEV_KEEPALIVE_TIME,
                                                          ZEV_KEEPALIVE_INTERVAL,
                                                          ZEV_KEEPALIVES_COUNT,
                                                          ZEV_CHECK_UNICODE,
                                                          ZEV_BOOL_AS_CHAR_KEY,
                                                          ZEV_MONEY_AS_DECIMAL_KEY,
                                                          ZEV_TEXT_AS_LONGVARCHAR,
                                                          ZEV_BYTEA_AS_LONGVARBINARY_KEY,
                                                          ZEV_MAX_VARCHAR,
                                                          ZEV_MAX_LONGVARCHAR,
                                                          ZEV_MAX_BYTEA,
                                                          ZEV_USE_MULTIPLE_STATEMENTS,
                                                          ZEV_PROXYHOST_KEY,
                                                          ZEV_PROXYPORT_KEY,
                                                          ZEV_PROXYUID_KEY,
                                                          ZEV_PROXYPWD_KEY,
                                                          ZEV_USE_KERBEROS_KEY,
                                                          ZEV_KRBSRVNAME_KEY};
            for (wchar_t const* key : optionalKeys)
            {
                VerifyOptionalSetting(kadro_wstring(key), in_settings, io_responses, false);
            }
            // A key that is missing counts as off. With IAM the user and password are optional and
            // the server name is not checked. With Kerberos alone the password is optional, but
            // user and server are required. With neither, all three are required.
            bool const iam = GetOptionalSettingDefault(kadro_wstring(ZEV_IAM_KEY), in_settings, false);
            bool const kerberos = GetOptionalSettingDefault(kadro_wstring(ZEV_USE_KERBEROS_KEY), in_settings, false);

            // Picks which of several names for one setting to check: the first with a value that
            // is not empty. If the user name comes under the second key and the first is empty,
            // the second is checked, so a filled alias satisfies the requirement.
            auto firstGiven = [&in_settings](std::initializer_list<wchar_t const*> in_keys) -> kadro_wstring
            {
                for (wchar_t const* key : in_keys)
                {
                    Variant const* value = nullptr;
                    // The value is looked at after GetOptionalSetting has returned true; until
                    // then the pointer is still null.
                    if (GetOptionalSetting(kadro_wstring(key), in_settings, &value) &&
                        !value->GetWStringValue().IsEmpty())
                    {
                        return kadro_wstring(key);
                    }
                }
                // With none given the first key stands for them all, so a missing setting is asked
                // for under its main name. The list must not be empty, as its first element is
                // read here.
                return kadro_wstring(*in_keys.begin());
            };
            kadro_wstring const userKey = firstGiven({ZEV_UID_KEY, ZEV_USERNAME_KEY, ZEV_USERNAME_KEY_ALT});
            if (iam)
            {
                VerifyOptionalSetting(userKey, in_settings, io_responses, false);
            }
            else
            {
                VerifyRequiredSetting(userKey, in_settings, io_responses, false);
            }
            kadro_wstring const passwordKey = firstGiven({ZEV_PWD_KEY, ZEV_PASSWORD_KEY, ZEV_EPWD_KEY});
            if (iam || kerberos)
            {
                VerifyOptionalSetting(passwordKey, in_settings, io_responses, false);
            }
            else
            {
                VerifyRequiredSetting(passwordKey, in_settings, io_responses, false);
            }
            // With IAM a missing server name is not raised at all, not even as an optional
            // setting.
            if (!iam)
            {
                VerifyRequiredSetting(firstGiven({ZEV_SERVERNAME_KEY, ZEV_HOST_KEY, ZEV_HOST_KEY_ALT}), in_settings,
                                      io_responses, false);
            }
        }

        // Does the connect in a fixed order: log, read settings, open the session, set it up,
        // publish. The session is built from m_settings, so both ReadSettings and
        // EnableIamAuthentication have to be finished before OpenSession.
        void ZEVConnection::HandleConnect(DAZConnSettingsMap const& in_settings)
        {
            LogEntrance("Connect");
            // The listing hides what every other line that shows a setting hides.
            std::vector<std::string> hidden;
            // The names to hide are collected first because the listing below takes them as one
            // list. They are judged by IsSensitiveAttribute, so an unknown key counts as sensitive
            // here too.
            for (DAZConnSettingsMap::value_type const& setting : in_settings)
            {
                if (IsSensitiveAttribute(setting.first))
                {
                    hidden.push_back(setting.first.GetAsAnsiString(ENC_UTF_8));
                }
            }
            DSConnectionUtils::LogConnectionSettings(GetLog(), in_settings, &hidden,
                                                     DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver());
            // The flag is turned into an enum value by arithmetic: off or absent gives 1, on gives
            // 2. Changing the numbers of EncryptionMethod would change what is chosen here.
            EncryptionMethod const scope = static_cast<EncryptionMethod>(
                1 + (GetOptionalSettingDefault(kadro_wstring(ZEV_SYSTEM_WIDE_ENCRYPTION), in_settings, false) ? 1 : 0));
            Variant const* activity = nullptr;
            if (GetOptionalSetting(kadro_wstring(ZEV_ACTIVITY_ID), in_settings, &activity))
            {
                DSLoggerFactory::SetActivityId(activity->GetWStringValue().GetAsAnsiString(ENC_UTF_8), GetLog());
            }
            // The caller may pass the connection's own stored map; it is then already in place and
            // copying it onto itself is skipped.
            if (&m_connectionSettings != &in_settings)
            {
                m_connectionSettings = in_settings;
            }
            ReadSettings(in_settings, scope);
            EnableIamAuthentication(in_settings);
            OpenSession();
            SetDriverVersion();
            // Needs the open session, as it asks the server with a query. An answer without rows
            // leaves the defaults as they were, and the connect goes on.
            m_client->LearnSessionDefaults();
            char const* const datashare = PQparameterStatus(m_client->GetPGConn(), ZEV_DATASHARE_ENABLED);
            // PQparameterStatus returns null for a parameter the server did not report, which
            // counts as off. The comparison is exact, so a report of "ON" or "true" would count as
            // off as well.
            m_settings.m_datashareEnabled = (nullptr != datashare) && (0 == std::string("on").compare(datashare));
            m_settings.m_listExternalTables = true;
            uint32_t const current = DSCommonConnection::GetProperty(DAZ_CONN_ACCESS_MODE)->GetUInt32Value();
            // Read-only wins from either side: an access mode of 1 set before the connect, or
            // m_readOnly from the settings. With mode 0 and m_readOnly true the result is 1; the
            // setting can make a connection read-only but not undo the application's choice.
            SetProperty(DAZ_CONN_ACCESS_MODE,
                        AttributeData::MakeNewUInt32AttributeData(((1 == current) || m_settings.m_readOnly) ? 1 : 0));
            ApplySessionAttributes();
            PublishSessionProperties();
            // From here on the connection time-out bounds each wait; the login time-out bounded
            // the session's own statements above.
            m_client->SetWaitLimit(GetUInt32Property(DAZ_CONN_CONNECTION_TIMEOUT));
        }

        // A property that is absent or of another type reads as 0. For the login time-out, 0 is
        // what EffectiveLoginTimeout takes as not given.
        uint32_t ZEVConnection::GetUInt32Property(DAZConnPropertyKey in_key)
        {
            AttributeData* const value = DSCommonConnection::GetProperty(in_key);
            return ((nullptr != value) && (ATTR_UINT32 == value->GetType())) ? value->GetUInt32Value() : 0;
        }

        // The application's own value comes first, then the environment, then the driver's
        // default. With an attribute of 30 the result is 30 even if PGCONNECT_TIMEOUT is 5; with
        // an attribute of 0 and PGCONNECT_TIMEOUT at 5 it is 0; with neither it is the default.
        uint32_t ZEVConnection::EffectiveLoginTimeout(uint32_t in_attribute)
        {
            if (0 != in_attribute)
            {
                return in_attribute;
            }
            // PGCONNECT_TIMEOUT, when set, still names the limit (the protocol client reads it).
            char const* const environment = std::getenv("PGCONNECT_TIMEOUT");
            // A variable that is set but empty is treated as not set, so the default still
            // applies.
            if ((nullptr != environment) && ('\0' != *environment))
            {
                // Here 0 does not ask for an immediate time-out: it leaves the limit to the
                // environment variable.
                return 0;
            }
            return ZEV_DEFAULT_LOGIN_TIMEOUT_SECONDS;
        }

        void ZEVConnection::OpenSession()
        {
            uint32_t const loginTimeout = EffectiveLoginTimeout(GetUInt32Property(DAZ_CONN_LOGIN_TIMEOUT));
            // Only a session that opened replaces the one before.
            AutoPtr<ZEVClient> session(new ZEVClient(m_settings, GetLog(), this, loginTimeout));
            // Set before the session is swapped in, so the statements sent during the rest of the
            // connect are bounded from the start. HandleConnect replaces this limit at its end.
            session->SetWaitLimit(loginTimeout);
            // After the move the local pointer no longer owns the session; later steps reach it
            // through m_client.
            ReplaceClient(std::move(session));
        }

        // Sends the name through PutSetting and not as a plain statement, so the session keeps it
        // and sends it again after a reset. The last argument is null, which means that a server
        // refusing the name does not make a statement fail.
        void ZEVConnection::SetDriverVersion()
        {
            std::string const name = ZEVProductUtils::GetDriverVersionInfo().GetAsAnsiString(ENC_UTF_8);
            // The version text comes from the identity file: quoted, never spliced.
            m_client->PutSetting(ZEVClient::SETTING_APPLICATION_NAME, "SetDriverVersion",
                                 "SET application_name = " +
                                     ZEVConvertToLiteral::MakeStringLiteral(name.data(), name.size(), nullptr),
                                 nullptr);
        }

        // Comes late in the connect because the version, host and flavor are asked of the open
        // session. It overwrites several values of FIXED_PROPERTIES, such as the server name and
        // the cursor behavior, which were placeholders until the settings and the server were
        // known.
        void ZEVConnection::PublishSessionProperties()
        {
            SetProperty(DAZ_CONN_CURRENT_CATALOG,
                        AttributeData::MakeNewWStringAttributeData(FromUtf8(m_settings.m_database)));
            SetProperty(DAZ_CONN_USER_NAME, AttributeData::MakeNewWStringAttributeData(FromUtf8(m_settings.m_user)));
            // Flavor 1 is reported under a name of its own; the others get the product's data
            // source name.
            SetProperty(DAZ_CONN_DBMS_NAME,
                        AttributeData::MakeNewWStringAttributeData(1 == m_client->GetDbmsFlavor()
                                                                       ? kadro_wstring("Talvenor")
                                                                       : ZEVProductUtils::GetDataSourceName(false)));
            SetProperty(DAZ_CONN_DBMS_VER, AttributeData::MakeNewWStringAttributeData(m_client->GetDatabaseVersion()));
            SetProperty(DAZ_CONN_SERVER_NAME, AttributeData::MakeNewWStringAttributeData(m_client->GetHost()));
            // What a commit or a rollback leaves of an open result. A server cursor is held over a
            // commit but lives in the transaction it was declared in, which a rollback takes away.
            // A single-row stream still on the wire is read away by either. The other modes hold
            // their rows on the client.
            bool const streaming = m_settings.m_singleRowMode;
            SetProperty(DAZ_CONN_CURSOR_COMMIT_BEHAVIOR,
                        AttributeData::MakeNewUInt16AttributeData(streaming ? SQL_CB_CLOSE : SQL_CB_PRESERVE));
            // Commit and rollback differ in one mode. Single-row gives close for both, a declared
            // cursor gives preserve on commit and close on rollback, and with neither mode both
            // are preserve.
            SetProperty(DAZ_CONN_CURSOR_ROLLBACK_BEHAVIOR,
                        AttributeData::MakeNewUInt16AttributeData(
                            (streaming || m_settings.m_useDeclareFetch) ? SQL_CB_CLOSE : SQL_CB_PRESERVE));
            // A single-row stream and a server cursor keep the session until their result is read
            // or closed; the other modes read a result whole and give the session back, so any
            // number of statements may have results open.
            bool const oneAtATime = m_settings.m_singleRowMode || m_settings.m_useDeclareFetch;
            // In ODBC, 0 here means no stated limit, not that no statement may be active.
            SetProperty(DAZ_CONN_MAX_CONCURRENT_ACTIVITIES,
                        AttributeData::MakeNewUInt16AttributeData(oneAtATime ? 1 : 0));
            // The same limit as above, but this key is a 32-bit value in ODBC while the one before
            // is 16-bit, so the two cannot share one AttributeData type.
            SetProperty(DAZ_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS,
                        AttributeData::MakeNewUInt32AttributeData(oneAtATime ? 1 : 0));
            // Either the wide character types or the narrow ones report conversions, and the other
            // family reports 0, meaning none. An application that reads these masks is so led to
            // one family. Both halves must follow the same flag, or it would be told of both or of
            // neither.
            bool const unicode = m_settings.m_useUnicode;
            SetProperty(DAZ_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS,
                        AttributeData::MakeNewUInt32AttributeData(unicode ? 0x1E3D4DE : 0));
            SetProperty(DAZ_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS,
                        AttributeData::MakeNewUInt32AttributeData(unicode ? 0x1E3DCDE : 0));
            SetProperty(DAZ_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS,
                        AttributeData::MakeNewUInt32AttributeData(unicode ? 0x1E3DCDE : 0));
            // With Unicode off the three narrow masks are the same numbers as in FIXED_PROPERTIES,
            // so a change to one place needs the same change in the other.
            SetProperty(DAZ_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS,
                        AttributeData::MakeNewUInt32AttributeData(unicode ? 0 : 0x103D7DF));
            SetProperty(DAZ_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS,
                        AttributeData::MakeNewUInt32AttributeData(unicode ? 0 : 0x103DFDF));
            SetProperty(DAZ_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS,
                        AttributeData::MakeNewUInt32AttributeData(unicode ? 0 : 0x103DFDF));
        }
    }
}
