#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVSETTINGS_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVSETTINGS_H

#include "DriverSupport/DSMinTLSVersion.h"
#include "Support/SecretString.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// A connection's settings, rebuilt on every connect: the single source of every choice a
        /// connection makes. The constructor leaves every text empty, every number 0 and every switch
        /// off; the connection writes each field it reads. Secrets are SecretStrings: wiped wherever a
        /// record dies, is overwritten or is moved from.
        struct ZEVSettings
        {
            ZEVSettings();

            std::string m_server;
            std::string m_user;
            Support::SecretString m_password;
            std::string m_database;
            std::string m_sslMode;
            std::string m_proxyHost;
            Support::SecretString m_proxyCredentials;
            std::string m_httpsProxyHost;
            std::string m_httpsProxyUser;
            Support::SecretString m_httpsProxyPassword;
            Support::kadro_wstring m_applicationName;
            Support::kadro_wstring m_sslCertPath;
            uint32_t m_keepAlive;
            uint32_t m_keepAliveTime;
            uint32_t m_keepAliveInterval;
            uint32_t m_keepAliveCount;
            uint32_t m_port;
            int32_t m_fetchSize;
            /// Threads besides the fetching one that convert a bulk block's columns (0: none).
            uint32_t m_bulkWorkers;
            uint32_t m_maxVarchar;
            uint32_t m_maxLongVarchar;
            uint32_t m_maxBytea;
            uint32_t m_proxyPort;
            uint32_t m_httpsProxyPort;
            DriverSupport::DSMinTLSVersion m_minTls;
            bool m_isODBC3;
            bool m_useUnicode;
            bool m_textAsLongVarchar;
            bool m_byteaAsLongVarBinary;
            bool m_moneyAsDecimal;
            bool m_singleRowMode;
            bool m_boolsAsChar;
            bool m_useDeclareFetch;
            bool m_useMultipleStatements;
            bool m_useSystemTrustStore;
            /// Whether m_sslCertPath was given (SSLCertPath) rather than taken from the system's
            /// trust store, so that a certificate failure can name what was checked.
            bool m_sslCertPathGiven = false;
            bool m_allowSelfSignedServerCert;
            bool m_checkCertRevocation;
            bool m_enforceSingleStatement;
            bool m_idpUseHttpsProxy;
            bool m_useKerberos;
            bool m_listExternalTables;
            bool m_enableTableTypes;
            bool m_readOnly;
            bool m_databaseMetadataCurrentDbOnly;
            bool m_datashareEnabled;
            std::string m_accessKeyId;
            Support::SecretString m_secretAccessKey;
            Support::SecretString m_sessionToken;
            std::string m_region;
            std::string m_clusterId;
            std::string m_profile;
            std::string m_dbUser;
            std::string m_authType;
            std::string m_caPath;
            std::string m_caFile;
            std::string m_partnerSpid;
            std::string m_loginToRp;
            std::string m_appName;
            int32_t m_iamDuration;
            uint16_t m_idpPort;
            Support::kadro_wstring m_pluginName;
            Support::kadro_wstring m_dbGroups;
            Support::kadro_wstring m_endpointUrl;
            Support::kadro_wstring m_idpHost;
            std::string m_idpTenant;
            uint16_t m_idpResponseTimeout;
            std::string m_loginUrl;
            std::string m_dbGroupsFilter;
            uint16_t m_listenPort;
            Support::SecretString m_clientSecret;
            std::string m_clientId;
            Support::kadro_wstring m_appId;
            Support::kadro_wstring m_preferredRole;
            std::string m_roleZid;
            Support::SecretString m_webIdentityToken;
            std::string m_roleSessionName;
            uint16_t m_duration;
            bool m_iamEnabled;
            bool m_forceLowercase;
            bool m_autoCreate;
            bool m_sslInsecure;
            bool m_instanceProfile;
        };
    }
}

#endif
