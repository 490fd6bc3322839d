/*
 * Gives a connection a few common settings: limits for the lengths of catalog, schema, table and
 * column names, and a switch that makes transaction calls do nothing. Connect updates the logger,
 * reads these settings, leaves the connecting itself to HandleConnect and then publishes the
 * limits as connection properties. UpdateConnectionSettings runs over the same keys to fill the
 * response map and stores none of them itself. The limits are kept as text, where null means not
 * set; DoReset publishes them again. The three transaction methods share one flag, which Connect
 * reads.
 */
#include "DriverSupport/DSCommonConnection.h"

#include "Core/DSDebugLine.h"
#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "DriverSupport/DSConnectionUtils.h"
#include "DriverSupport/DSLogger.h"
#include "DriverSupport/DSLoggerFactory.h"
#include "DriverSupport/DSSensitiveKeys.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/NumberConverter.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {
            char const CLASS_NAME[] = "DSCommonConnection";

            // For the constructor and DoReset; the other methods that log an entry use GetLog().
            // Gives null while there is no driver.
            ILogger* DriverLog()
            {
                IDriver* const driver = DAZDriverSingleton::GetDAZDriver();
                return (nullptr == driver) ? nullptr : driver->GetDriverLog();
            }

            void PublishLength(DSCommonConnection& io_connection, DAZConnPropertyKey in_key,
                               kadro_wstring const& in_text)
            {
                // A null text means that no limit was given, so the property is left as it is and
                // not overwritten with 0.
                if (in_text.IsNull())
                {
                    return;
                }
                // Nothing here catches a conversion error, so it would end Connect or DoReset.
                // Text that came through ReadNameLength has already passed this same conversion.
                io_connection.SetProperty(in_key, AttributeData::MakeNewUInt16AttributeData(
                                                      NumberConverter::ConvertWStringToUInt16(in_text, true)));
            }
        }

        // Until Connect reads the setting, transaction calls go through to the base class.
        DSCommonConnection::DSCommonConnection(IEnvironment* in_environment) :
            DAZConnection(in_environment, true), m_ignoreTransactions(false)
        {
            DSEnterFunction(DriverLog(), CLASS_NAME, "DSCommonConnection");
        }

        DSCommonConnection::~DSCommonConnection() {}

        // With the switch on, the call returns without an error and the base class does not learn
        // of a transaction. Commit and Rollback test the same flag, so that the base class is not
        // asked to end a transaction that was held back here.
        void DSCommonConnection::BeginTransaction()
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "BeginTransaction");
            if (!m_ignoreTransactions)
            {
                DAZConnection::BeginTransaction();
            }
        }

        void DSCommonConnection::Commit()
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "Commit");
            if (!m_ignoreTransactions)
            {
                DAZConnection::Commit();
            }
        }

        void DSCommonConnection::Rollback()
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "Rollback");
            if (!m_ignoreTransactions)
            {
                DAZConnection::Rollback();
            }
        }

        // The order matters: the Read methods come before HandleConnect, so that it can rely on
        // the limits and the switch, and publishing comes after it, so that the properties show
        // the limits as it leaves them. An exception from HandleConnect goes to the caller and the
        // limits are not published.
        void DSCommonConnection::Connect(ConnectionSettingsRequest const& in_request)
        {
            DAZConnSettingsMap const& settings = in_request.GetSettings();
            DSLogger* const logger = GetDSLogger();
            if (nullptr != logger)
            {
                // First, so that every line of this connect goes to the connection's own file.
                logger->UpdateLoggingConfigs(settings);
            }
            DSEnterFunction(GetLog(), CLASS_NAME, "Connect");
            AutoPtr<DSConnectionSettingProperties> const properties = GetConnectionSettingProperties(settings);
            ReadMaxCatalogNameLen(settings, *properties);
            ReadMaxColumnNameLen(settings, *properties);
            ReadMaxSchemaNameLen(settings, *properties);
            ReadMaxTableNameLen(settings, *properties);
            ReadIgnoreTransactions(settings, *properties);
            HandleConnect(settings);
            SetIdentiferMaxNameLenProperies();
        }

        bool DSCommonConnection::IsSensitiveAttribute(kadro_wstring const& in_name)
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "IsSensitiveAttribute");
            // The base class is asked whenever the shared list does not know the name, so the list
            // can add sensitive names but not remove one.
            return DSSensitiveKeys::IsSensitiveKeyName(in_name) || DAZConnection::IsSensitiveAttribute(in_name);
        }

        // The Verify calls work on out_responses first; HandleUpdateConnectionSettings gets the
        // same map afterwards, with their answers in it. A new common setting needs a Verify call
        // here as well as a Read call in Connect.
        void DSCommonConnection::UpdateConnectionSettings(ConnectionSettingsRequest const& in_request,
                                                          DAZConnSettingResponseMap& out_responses)
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "UpdateConnectionSettings");
            DAZConnSettingsMap const& settings = in_request.GetSettings();
            VerifyMaxCatalogNameLen(settings, out_responses);
            VerifyMaxColumnNameLen(settings, out_responses);
            VerifyMaxSchemaNameLen(settings, out_responses);
            VerifyMaxTableNameLen(settings, out_responses);
            VerifyIgnoreTransactions(settings, out_responses);
            HandleUpdateConnectionSettings(settings, out_responses);
        }

        bool DSCommonConnection::IsTransactionIgnored()
        {
            return m_ignoreTransactions;
        }

        AutoPtr<DSConnectionSettingProperties>
        DSCommonConnection::GetConnectionSettingProperties(DAZConnSettingsMap const& /*in_settings*/)
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "GetConnectionSettingProperties");
            return AutoPtr<DSConnectionSettingProperties>(new DSConnectionSettingProperties());
        }

        // Null tells Connect that there is no logger of this kind to configure.
        DSLogger* DSCommonConnection::GetDSLogger()
        {
            return nullptr;
        }

        void DSCommonConnection::DoReset()
        {
            DSEnterFunction(DriverLog(), CLASS_NAME, "DoReset");
            // First the reset, then the limits: published the other way round, they could be
            // undone by HandleDoReset. The limits and the switch are not read again, since no
            // settings are at hand here.
            HandleDoReset();
            SetIdentiferMaxNameLenProperies();
        }

        void DSCommonConnection::ReadIgnoreTransactions(DAZConnSettingsMap const& in_settings,
                                                        DSConnectionSettingProperties const& in_properties)
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "ReadIgnoreTransactions");
            DSConnectionUtils::ReadBooleanSetting(kadro_wstring("IgnoreTransactions"), in_settings,
                                                  m_ignoreTransactions, false, GetLog(), in_properties,
                                                  kadro_wstring());
        }

        // Reads one limit as text and keeps it only if it converts to a 16-bit unsigned number.
        // io_member stays as it was when the setting is absent or bad, so a value given to it
        // beforehand acts as the default. in_format must take two strings, the refused value and
        // the reason, in that order.
        void DSCommonConnection::ReadNameLength(char const* in_function, char const* in_key, char const* in_format,
                                                DAZConnSettingsMap const& in_settings,
                                                DSConnectionSettingProperties const& in_properties,
                                                kadro_wstring& io_member)
        {
            DSEnterFunction(GetLog(), CLASS_NAME, in_function);
            kadro_wstring value;
            if (!DSConnectionUtils::ReadSetting(kadro_wstring(in_key), in_settings, value, GetLog(), false,
                                                in_properties, kadro_wstring()))
            {
                return;
            }
            try
            {
                // Called for its exception alone; the number is dropped and PublishLength converts
                // again. The assignment has to follow it, so that bad text such as "abc" does not
                // reach the member.
                NumberConverter::ConvertWStringToUInt16(value, true);
                io_member = value;
            }
            catch (ErrorException& e)
            {
                // A bad limit is not worth failing the connect over: the driver's own value stays.
                KD_TRACE(2, "%s: invalid value for %s", in_function, in_key);
                ILogger* const log = GetLog();
                // The level is tested first to spare building both strings when no warning would
                // be written.
                if ((nullptr != log) && (log->GetLogLevel() >= LOG_WARNING))
                {
                    // Named strings, because the c_str() pointers must stay valid through
                    // LogWarning.
                    std::string const text = value.GetAsAnsiString(ENC_UTF_8);
                    std::string const reason = DSLoggerFactory::GetErrorMessageEnUS(e).GetAsAnsiString(ENC_UTF_8);
                    log->LogWarning(DS_LOG_NAMESPACE, CLASS_NAME, in_function, in_format, text.c_str(), reason.c_str());
                }
            }
        }

        void DSCommonConnection::ReadMaxCatalogNameLen(DAZConnSettingsMap const& in_settings,
                                                       DSConnectionSettingProperties const& in_properties)
        {
            // The key must be the one that VerifyMaxCatalogNameLen uses, or a setting would be
            // known in one place and missed in the other. The same holds for the other three
            // limits.
            ReadNameLength("ReadMaxCatalogNameLen", "MaxCatalogNameLen",
                           "Invalid max catalog name length value %s. Error: %s", in_settings, in_properties,
                           m_maxCatalogNameLen);
        }

        void DSCommonConnection::ReadMaxColumnNameLen(DAZConnSettingsMap const& in_settings,
                                                      DSConnectionSettingProperties const& in_properties)
        {
            ReadNameLength("ReadMaxColumnNameLen", "MaxColumnNameLen",
                           "Invalid max column name length value %s. Error: %s", in_settings, in_properties,
                           m_maxColumnNameLen);
        }

        void DSCommonConnection::ReadMaxSchemaNameLen(DAZConnSettingsMap const& in_settings,
                                                      DSConnectionSettingProperties const& in_properties)
        {
            ReadNameLength("ReadMaxSchemaNameLen", "MaxSchemaNameLen",
                           "Invalid max schema name length value %s. Error: %s", in_settings, in_properties,
                           m_maxSchemaNameLen);
        }

        void DSCommonConnection::ReadMaxTableNameLen(DAZConnSettingsMap const& in_settings,
                                                     DSConnectionSettingProperties const& in_properties)
        {
            ReadNameLength("ReadMaxTableNameLen", "MaxTableNameLen",
                           "Invalid max table name length value %s. Error: %s", in_settings, in_properties,
                           m_maxTableNameLen);
        }

        // Each limit stands alone, so the order of the four calls does not matter, and one that is
        // not set is skipped without stopping the rest.
        void DSCommonConnection::SetIdentiferMaxNameLenProperies()
        {
            DSEnterFunction(GetLog(), CLASS_NAME, "SetIdentiferMaxNameLenProperies");
            PublishLength(*this, DAZ_CONN_MAX_CATALOG_NAME_LEN, m_maxCatalogNameLen);
            PublishLength(*this, DAZ_CONN_MAX_SCHEMA_NAME_LEN, m_maxSchemaNameLen);
            PublishLength(*this, DAZ_CONN_MAX_TABLE_NAME_LEN, m_maxTableNameLen);
            PublishLength(*this, DAZ_CONN_MAX_COLUMN_NAME_LEN, m_maxColumnNameLen);
        }

        void DSCommonConnection::VerifyIgnoreTransactions(DAZConnSettingsMap const& in_settings,
                                                          DAZConnSettingResponseMap& io_responses)
        {
            VerifyOptionalSetting(kadro_wstring("IgnoreTransactions"), in_settings, io_responses, true);
        }

        void DSCommonConnection::VerifyMaxCatalogNameLen(DAZConnSettingsMap const& in_settings,
                                                         DAZConnSettingResponseMap& io_responses)
        {
            VerifyOptionalSetting(kadro_wstring("MaxCatalogNameLen"), in_settings, io_responses, true);
        }

        void DSCommonConnection::VerifyMaxColumnNameLen(DAZConnSettingsMap const& in_settings,
                                                        DAZConnSettingResponseMap& io_responses)
        {
            VerifyOptionalSetting(kadro_wstring("MaxColumnNameLen"), in_settings, io_responses, true);
        }

        void DSCommonConnection::VerifyMaxSchemaNameLen(DAZConnSettingsMap const& in_settings,
                                                        DAZConnSettingResponseMap& io_responses)
        {
            VerifyOptionalSetting(kadro_wstring("MaxSchemaNameLen"), in_settings, io_responses, true);
        }

        void DSCommonConnection::VerifyMaxTableNameLen(DAZConnSettingsMap const& in_settings,
                                                       DAZConnSettingResponseMap& io_responses)
        {
            VerifyOptionalSetting(kadro_wstring("MaxTableNameLen"), in_settings, io_responses, true);
        }
    }
}
