#include "Core/ZEVSettings.h"

#include <openssl/crypto.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            void Wipe(std::string& io_text)
            {
                if (!io_text.empty())
                {
                    OPENSSL_cleanse(&io_text[0], io_text.size());
                }
                io_text.clear();
            }
        }

        ZEVSettings::ZEVSettings() :
            m_keepAlive(0), m_keepAliveTime(0), m_keepAliveInterval(0), m_keepAliveCount(0), m_port(0), m_fetchSize(0),
            m_maxVarchar(0), m_maxLongVarchar(0), m_maxBytea(0), m_proxyPort(0), m_httpsProxyPort(0),
            m_minTls(DriverSupport::DS_TLS_1_0), m_isODBC3(false), m_useUnicode(false), m_textAsLongVarchar(false),
            m_byteaAsLongVarBinary(false), m_moneyAsDecimal(false), m_singleRowMode(false), m_boolsAsChar(false),
            m_useDeclareFetch(false), m_useMultipleStatements(false), m_useSystemTrustStore(false),
            m_allowSelfSignedServerCert(false), m_checkCertRevocation(false), m_enforceSingleStatement(false),
            m_idpUseHttpsProxy(false), m_useKerberos(false), m_listExternalTables(false), m_enableTableTypes(false),
            m_readOnly(false), m_databaseMetadataCurrentDbOnly(false), m_datashareEnabled(false), m_iamDuration(0),
            m_idpPort(0), m_idpResponseTimeout(0), m_listenPort(0), m_duration(0), m_iamEnabled(false),
            m_forceLowercase(false), m_autoCreate(false), m_sslInsecure(false), m_instanceProfile(false)
        {
        }

        ZEVSettings::ZEVSettings(ZEVSettings const& in_other) = default;

        ZEVSettings& ZEVSettings::operator=(ZEVSettings const& in_other)
        {
            if (this != &in_other)
            {
                WipeSecrets();
                ZEVSettings copy(in_other);
                *this = std::move(copy);
            }
            return *this;
        }

        ZEVSettings& ZEVSettings::operator=(ZEVSettings&& in_other)
        {
            if (this == &in_other)
            {
                return *this;
            }
            WipeSecrets();
            m_server = std::move(in_other.m_server);
            m_user = std::move(in_other.m_user);
            m_password.swap(in_other.m_password);
            m_database = std::move(in_other.m_database);
            m_sslMode = std::move(in_other.m_sslMode);
            m_proxyHost = std::move(in_other.m_proxyHost);
            m_proxyCredentials.swap(in_other.m_proxyCredentials);
            m_httpsProxyHost = std::move(in_other.m_httpsProxyHost);
            m_httpsProxyUser = std::move(in_other.m_httpsProxyUser);
            m_httpsProxyPassword.swap(in_other.m_httpsProxyPassword);
            m_applicationName = in_other.m_applicationName;
            m_sslCertPath = in_other.m_sslCertPath;
            m_keepAlive = in_other.m_keepAlive;
            m_keepAliveTime = in_other.m_keepAliveTime;
            m_keepAliveInterval = in_other.m_keepAliveInterval;
            m_keepAliveCount = in_other.m_keepAliveCount;
            m_port = in_other.m_port;
            m_fetchSize = in_other.m_fetchSize;
            m_maxVarchar = in_other.m_maxVarchar;
            m_maxLongVarchar = in_other.m_maxLongVarchar;
            m_maxBytea = in_other.m_maxBytea;
            m_proxyPort = in_other.m_proxyPort;
            m_httpsProxyPort = in_other.m_httpsProxyPort;
            m_minTls = in_other.m_minTls;
            m_isODBC3 = in_other.m_isODBC3;
            m_useUnicode = in_other.m_useUnicode;
            m_textAsLongVarchar = in_other.m_textAsLongVarchar;
            m_byteaAsLongVarBinary = in_other.m_byteaAsLongVarBinary;
            m_moneyAsDecimal = in_other.m_moneyAsDecimal;
            m_singleRowMode = in_other.m_singleRowMode;
            m_boolsAsChar = in_other.m_boolsAsChar;
            m_useDeclareFetch = in_other.m_useDeclareFetch;
            m_useMultipleStatements = in_other.m_useMultipleStatements;
            m_useSystemTrustStore = in_other.m_useSystemTrustStore;
            m_allowSelfSignedServerCert = in_other.m_allowSelfSignedServerCert;
            m_checkCertRevocation = in_other.m_checkCertRevocation;
            m_enforceSingleStatement = in_other.m_enforceSingleStatement;
            m_idpUseHttpsProxy = in_other.m_idpUseHttpsProxy;
            m_useKerberos = in_other.m_useKerberos;
            m_listExternalTables = in_other.m_listExternalTables;
            m_enableTableTypes = in_other.m_enableTableTypes;
            m_readOnly = in_other.m_readOnly;
            m_databaseMetadataCurrentDbOnly = in_other.m_databaseMetadataCurrentDbOnly;
            m_datashareEnabled = in_other.m_datashareEnabled;
            m_accessKeyId = std::move(in_other.m_accessKeyId);
            m_secretAccessKey.swap(in_other.m_secretAccessKey);
            m_sessionToken.swap(in_other.m_sessionToken);
            m_region = std::move(in_other.m_region);
            m_clusterId = std::move(in_other.m_clusterId);
            m_profile = std::move(in_other.m_profile);
            m_dbUser = std::move(in_other.m_dbUser);
            m_authType = std::move(in_other.m_authType);
            m_caPath = std::move(in_other.m_caPath);
            m_caFile = std::move(in_other.m_caFile);
            m_partnerSpid = std::move(in_other.m_partnerSpid);
            m_loginToRp = std::move(in_other.m_loginToRp);
            m_appName = std::move(in_other.m_appName);
            m_iamDuration = in_other.m_iamDuration;
            m_idpPort = in_other.m_idpPort;
            m_pluginName = in_other.m_pluginName;
            m_dbGroups = in_other.m_dbGroups;
            m_endpointUrl = in_other.m_endpointUrl;
            m_idpHost = in_other.m_idpHost;
            m_idpTenant = std::move(in_other.m_idpTenant);
            m_idpResponseTimeout = in_other.m_idpResponseTimeout;
            m_loginUrl = std::move(in_other.m_loginUrl);
            m_dbGroupsFilter = std::move(in_other.m_dbGroupsFilter);
            m_listenPort = in_other.m_listenPort;
            m_clientSecret.swap(in_other.m_clientSecret);
            m_clientId = std::move(in_other.m_clientId);
            m_appId = in_other.m_appId;
            m_preferredRole = in_other.m_preferredRole;
            m_roleZid = std::move(in_other.m_roleZid);
            m_webIdentityToken.swap(in_other.m_webIdentityToken);
            m_roleSessionName = std::move(in_other.m_roleSessionName);
            m_duration = in_other.m_duration;
            m_iamEnabled = in_other.m_iamEnabled;
            m_forceLowercase = in_other.m_forceLowercase;
            m_autoCreate = in_other.m_autoCreate;
            m_sslInsecure = in_other.m_sslInsecure;
            m_instanceProfile = in_other.m_instanceProfile;
            // The swapped-out secrets now sit in the source: wipe them there.
            in_other.WipeSecrets();
            return *this;
        }

        ZEVSettings::~ZEVSettings()
        {
            WipeSecrets();
        }

        void ZEVSettings::WipeSecrets()
        {
            Wipe(m_password);
            Wipe(m_proxyCredentials);
            Wipe(m_httpsProxyPassword);
            Wipe(m_secretAccessKey);
            Wipe(m_sessionToken);
            Wipe(m_clientSecret);
            Wipe(m_webIdentityToken);
        }
    }
}
