/*
 * Gives a new settings record defined starting values, before the connection fills it in.
 */
#include "Core/ZEVSettings.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        // Numbers, switches and the TLS enum have no constructor of their own and would hold
        // indeterminate values if left out, so a new field of such a type must be added here or
        // given an initializer in the struct, as m_sslCertPathGiven is. The minimum TLS version
        // starts at DS_TLS_1_0; the text fields construct themselves.
        ZEVSettings::ZEVSettings() :
            m_keepAlive(0), m_keepAliveTime(0), m_keepAliveInterval(0), m_keepAliveCount(0), m_port(0), m_fetchSize(0),
            m_bulkWorkers(0), m_maxVarchar(0), m_maxLongVarchar(0), m_maxBytea(0), m_proxyPort(0), m_httpsProxyPort(0),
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
    }
}
