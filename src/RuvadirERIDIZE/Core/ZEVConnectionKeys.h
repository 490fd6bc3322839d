/*
 * Fixes the texts of the driver's settings and of some of their values, and lists the keys it
 * reads in two tables, one for a single connection and one for the driver-wide ini section. The
 * connection table is also working data: IamCacheKey walks it in order, skips the entries marked
 * ZEV_KEEPS_SIGN_IN and puts the name and first non-empty value of the others into the digest that
 * decides whether kept cloud credentials may serve a connect. A wrong mark would hand a connect
 * credentials obtained under other settings, while a missing one costs only another sign-in.
 */
#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVCONNECTIONKEYS_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVCONNECTIONKEYS_H

// Names of the driver's connection keys and of the values they take.

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        // Leads the user entry of the table, with Username and then User as its aliases.
        // IamCacheKey stops at the first name that is given and not empty: UID=a with Username=b
        // counts as a, and an empty UID falls through to b.
        constexpr wchar_t const* ZEV_UID_KEY = L"UID";
        constexpr wchar_t const* ZEV_USERNAME_KEY = L"Username";
        constexpr wchar_t const* ZEV_USERNAME_KEY_ALT = L"User";
        // Leads the password entry, ahead of Password and EPWD. The entry is unmarked, so a
        // changed password gives another digest and kept cloud credentials are not served for it.
        constexpr wchar_t const* ZEV_PWD_KEY = L"PWD";
        constexpr wchar_t const* ZEV_PASSWORD_KEY = L"Password";
        constexpr wchar_t const* ZEV_EPWD_KEY = L"EPWD";
        // Only an alias in the table, whatever the constant's name suggests: Servername is tried
        // first, then this text, then Host.
        constexpr wchar_t const* ZEV_HOST_KEY = L"Server";
        constexpr wchar_t const* ZEV_HOST_KEY_ALT = L"Host";
        // The server entry must stay unmarked. UpdateConnectionSettingsWithCredentials replaces
        // m_server with the host held in the credentials, if there is one, so a connect that names
        // server b must not be served what was obtained for server a.
        constexpr wchar_t const* ZEV_SERVERNAME_KEY = L"Servername";
        // Part of the sign-in digest. The cache holds a single entry, so connects to databases a,
        // b and a again, otherwise alike, sign in three times: b's credentials have replaced a's
        // by the time a returns.
        constexpr wchar_t const* ZEV_DATABASE_KEY = L"Database";
        constexpr wchar_t const* ZEV_PORT_KEY = L"Port";
        // The only TLS key of its table group without the mark: going from require to verify-full
        // changes the digest and brings a new cloud sign-in, while another SSLCertPath or Min_TLS
        // does not.
        constexpr wchar_t const* ZEV_SSL_MODE = L"SSLmode";
        constexpr wchar_t const* ZEV_SSL_CERT_PATH = L"SSLCertPath";
        constexpr wchar_t const* ZEV_MIN_TLS = L"Min_TLS";
        // Differs from ZEV_MIN_TLS in letter case alone. Listing it as an alias means the table
        // does not depend on whether a lookup regards case.
        constexpr wchar_t const* ZEV_MIN_TLS_ALT = L"MIN_TLS";
        // The text has the plural "Bools" where the constant has BOOL; the text is what users
        // write, so it must not be adjusted to match.
        constexpr wchar_t const* ZEV_BOOL_AS_CHAR_KEY = L"BoolsAsChar";
        constexpr wchar_t const* ZEV_MONEY_AS_DECIMAL_KEY = L"MoneyAsDecimal";
        // From here to verify-full these are values of SSLmode, not keys, which is why they are
        // narrow strings and stand in neither table. They are the same words libpq takes for its
        // sslmode, so their spelling is fixed.
        constexpr char const* ZEV_SSL_AUTH_DISABLE = "disable";
        constexpr char const* ZEV_SSL_AUTH_ALLOW = "allow";
        constexpr char const* ZEV_SSL_AUTH_PREFER = "prefer";
        constexpr char const* ZEV_SSL_AUTH_REQUIRE = "require";
        constexpr char const* ZEV_SSL_AUTH_VERIFY_CA = "verify-ca";
        constexpr char const* ZEV_SSL_AUTH_VERIFY_FULL = "verify-full";
        constexpr wchar_t const* ZEV_SSL_DRIVER_ID_KEY = L"default-ssl";
        constexpr wchar_t const* ZEV_SINGLE_ROW_MODE = L"SingleRowMode";
        constexpr wchar_t const* ZEV_USE_MULTIPLE_STATEMENTS = L"UseMultipleStatements";
        constexpr wchar_t const* ZEV_USE_DECLARE_FETCH_MODE = L"UseDeclareFetch";
        constexpr wchar_t const* ZEV_USE_DECLARE_FETCH_MODE_ALT = L"DeclareFetchMode";
        constexpr wchar_t const* ZEV_FETCH_KEY = L"Fetch";
        // Alias of Fetch, though the two texts have nothing in common. By the table's order
        // Fetch=100 goes before CacheSize=500.
        constexpr wchar_t const* ZEV_FETCH_KEY_ALT = L"CacheSize";
        constexpr wchar_t const* ZEV_BULK_WORKERS_KEY = L"BulkWorkers";
        constexpr wchar_t const* ZEV_KEEPALIVES = L"KeepAlive";
        constexpr wchar_t const* ZEV_KEEPALIVES_ALT = L"KeepAlives";
        constexpr wchar_t const* ZEV_KEEPALIVE_TIME = L"KeepAliveTime";
        // Here the alias changes more than the plural: KeepAliveTime pairs with KeepAlivesIdle,
        // whereas the interval and count keys differ from their aliases only by the "s".
        constexpr wchar_t const* ZEV_KEEPALIVE_TIME_ALT = L"KeepAlivesIdle";
        constexpr wchar_t const* ZEV_KEEPALIVE_INTERVAL = L"KeepAliveInterval";
        constexpr wchar_t const* ZEV_KEEPALIVE_INTERVAL_ALT = L"KeepAlivesInterval";
        constexpr wchar_t const* ZEV_KEEPALIVES_COUNT = L"KeepAliveCount";
        constexpr wchar_t const* ZEV_KEEPALIVES_COUNT_ALT = L"KeepAlivesCount";
        // Users write UseUnicode; the constant's name does not follow the text.
        constexpr wchar_t const* ZEV_CHECK_UNICODE = L"UseUnicode";
        constexpr wchar_t const* ZEV_TEXT_AS_LONGVARCHAR = L"TextAsLongVarchar";
        constexpr wchar_t const* ZEV_MAX_VARCHAR = L"MaxVarchar";
        constexpr wchar_t const* ZEV_MAX_LONGVARCHAR = L"MaxLongVarchar";
        constexpr wchar_t const* ZEV_MAX_BYTEA = L"MaxBytea";
        constexpr wchar_t const* ZEV_PROXYHOST_KEY = L"ProxyHost";
        constexpr wchar_t const* ZEV_PROXYPORT_KEY = L"ProxyPort";
        constexpr wchar_t const* ZEV_PROXYUID_KEY = L"ProxyUid";
        constexpr wchar_t const* ZEV_PROXYPWD_KEY = L"ProxyPwd";
        // Has no table entry of its own, being the alias of ProxyPwd.
        constexpr wchar_t const* ZEV_EPROXYPWD_KEY = L"EPROXYPWD";
        constexpr wchar_t const* ZEV_USE_KERBEROS_KEY = L"UseKerberos";
        constexpr wchar_t const* ZEV_KRBSRVNAME_KEY = L"KerberosServiceName";
        constexpr wchar_t const* ZEV_USE_SYSTEM_TRUST_STORE = L"UseSystemTrustStore";
        constexpr wchar_t const* ZEV_ALLOW_SELF_SIGNED_CERT = L"AllowSelfSignedServerCert";
        constexpr wchar_t const* ZEV_CHECK_CERT_REVOCATION = L"CheckCertRevocation";
        constexpr wchar_t const* ZEV_ENFORCE_SINGLE_STATEMENT = L"EnforceSingleStatement";
        constexpr wchar_t const* ZEV_ENABLE_TABLE_TYPES = L"EnableTableTypes";
        // Marked as keeping the sign-in, since the mode is applied by a SET on the server session
        // (see SetReadOnly) and kept credentials serve either mode.
        constexpr wchar_t const* ZEV_READ_ONLY = L"ReadOnly";
        // Unmarked, unlike the Kerberos keys listed just before it, so another value means another
        // digest.
        constexpr wchar_t const* ZEV_SYSTEM_WIDE_ENCRYPTION = L"SystemWideEncryption";
        constexpr wchar_t const* ZEV_ACTIVITY_ID = L"ActivityId";
        // Without cloud sign-in enabled, EnableIamAuthentication returns before any digest is
        // made, so the table's marks matter only to connects that use it.
        constexpr wchar_t const* ZEV_IAM_KEY = L"IAM";
        constexpr char const* ZEV_IAM_AUTH_TYPE_STATIC = "Static";
        // With this value IsValidIamCachedSettings refuses the cache before it compares digests,
        // because a profile's content can change while the settings stay the same. The credentials
        // obtained are still stored, so such a connect displaces the entry another one could have
        // used.
        constexpr char const* ZEV_IAM_AUTH_TYPE_PROFILE = "Profile";
        constexpr char const* ZEV_IAM_AUTH_TYPE_INSTANCE_PROFILE = "InstanceProfile";
        constexpr char const* ZEV_IAM_AUTH_TYPE_PLUGIN = "Plugin";
        // Statement text rather than a key or a value, with the semicolon included; code that
        // joins it to other SQL must not add a second one.
        constexpr char const* ROLLBACK = "ROLLBACK;";
        constexpr wchar_t const* ZEV_VENDOR_NAME_VELMAR = L"Velmar";
        constexpr wchar_t const* ZEV_DATABASE_METADATA_CURRENT_DB_ONLY = L"DatabaseMetadataCurrentDbOnly";
        constexpr char const* ZEV_DATASHARE_ENABLED = "datashare_enabled";
        // The driver-wide table repeats this text as a wide literal, since a narrow constant
        // cannot initialise a wchar_t pointer. A change of spelling has to be made in both places,
        // and the former name keeps its own entry there.
        constexpr char const* ZEV_LENIENT_FREE_WITHOUT_ENVIRONMENT = "LenientFreeWithoutEnvironment";
        constexpr wchar_t const* ZEV_BYTEA_AS_LONGVARBINARY_KEY = L"ByteaAsLongVarBinary";
        // The connection table spells this key and the encrypted one below again as wide literals,
        // so the texts must be kept in step by hand.
        constexpr char const* ZEV_IAM_SECRET_ACCESS_KEY = "SecretAccessKey";
        // Alias of SecretAccessKey in the table: it is looked up only when the plain key is absent
        // or empty.
        constexpr char const* ZEV_IAM_SECRET_ACCESS_KEY_ENCRYPTED = "SecretAccessKeyEncrypted";

        /// Marks a key whose value cannot change what a cloud sign-in answers.
        constexpr bool ZEV_KEEPS_SIGN_IN = true;

        /// A setting as a user writes it, with the other names it is read under.
        struct ZEVSettingKey
        {
            // Must not be null, unlike an alias, because IamCacheKey converts it without a test.
            // It also labels the value in the digest, whichever name the user wrote: User=bob adds
            // "3:UID" and "3:bob", and with no user given the entry still adds "3:UID" and "0:".
            // Renaming or reordering unmarked entries therefore changes the digests, which does no
            // harm across runs because the digest's key is made anew in each process.
            wchar_t const* name;
            /// Tried after the name, in this order; unused places are null.
            wchar_t const* aliases[2];
            /// Kept sign-in credentials still serve a connect that gives this key another value
            /// (ZEV_KEEPS_SIGN_IN). Every other key is part of the sign-in cache's key, so a new
            /// key is in it unless marked here.
            bool keepsSignIn = false;
        };

        /// Every key a connection of this driver reads from its connection string and DSN entry,
        /// the ODBC layer's and the common driver support's included. The settings reference
        /// (docs/settings.md) is checked against this table: a key the driver starts to read goes
        /// here, and into the reference.
        inline constexpr ZEVSettingKey ZEV_CONNECTION_SETTING_KEYS[] = {
            // Chosen by the ODBC layer and the driver manager.
            {L"DSN", {}, ZEV_KEEPS_SIGN_IN},
            {L"DRIVER", {}, ZEV_KEEPS_SIGN_IN},
            // Server and TLS.
            {ZEV_SERVERNAME_KEY, {ZEV_HOST_KEY, ZEV_HOST_KEY_ALT}},
            {ZEV_PORT_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_DATABASE_KEY, {}},
            {ZEV_SSL_MODE, {}},
            {ZEV_SSL_CERT_PATH, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_USE_SYSTEM_TRUST_STORE, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_MIN_TLS, {ZEV_MIN_TLS_ALT}, ZEV_KEEPS_SIGN_IN},
            {ZEV_ALLOW_SELF_SIGNED_CERT, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_CHECK_CERT_REVOCATION, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_KEEPALIVES, {ZEV_KEEPALIVES_ALT}, ZEV_KEEPS_SIGN_IN},
            {ZEV_KEEPALIVE_TIME, {ZEV_KEEPALIVE_TIME_ALT}, ZEV_KEEPS_SIGN_IN},
            {ZEV_KEEPALIVE_INTERVAL, {ZEV_KEEPALIVE_INTERVAL_ALT}, ZEV_KEEPS_SIGN_IN},
            {ZEV_KEEPALIVES_COUNT, {ZEV_KEEPALIVES_COUNT_ALT}, ZEV_KEEPS_SIGN_IN},
            // Sign-in.
            {ZEV_UID_KEY, {ZEV_USERNAME_KEY, ZEV_USERNAME_KEY_ALT}},
            {ZEV_PWD_KEY, {ZEV_PASSWORD_KEY, ZEV_EPWD_KEY}},
            {ZEV_USE_KERBEROS_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_KRBSRVNAME_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_SYSTEM_WIDE_ENCRYPTION, {}},
            {ZEV_IAM_KEY, {}},
            {L"AccessKeyID", {}},
            {L"SecretAccessKey", {L"SecretAccessKeyEncrypted"}},
            {L"SessionToken", {}},
            {L"Region", {}},
            {L"IAMDuration", {}},
            {L"ClusterId", {}},
            {L"DbUser", {}},
            {L"DbGroups", {}},
            {L"ForceLowercase", {}},
            {L"Profile", {}},
            {L"EndpointUrl", {}},
            {L"AuthType", {}},
            {L"AutoCreate", {}},
            {L"CaPath", {}, ZEV_KEEPS_SIGN_IN},
            {L"CaFile", {}, ZEV_KEEPS_SIGN_IN},
            {L"app_name", {}},
            {L"partner_spid", {}},
            {L"loginToRp", {}},
            {L"plugin_name", {}},
            {L"idp_host", {}},
            {L"idp_port", {}},
            {L"idp_tenant", {}},
            {L"client_secret", {L"client_secret_encrypted"}},
            {L"client_id", {}},
            {L"idp_response_timeout", {}},
            {L"login_url", {}},
            {L"role_zid", {}},
            {L"web_identity_token", {}},
            {L"duration", {}},
            {L"role_session_name", {}},
            {L"dbgroups_filter", {}},
            {L"listen_port", {}},
            {L"app_id", {}},
            {L"preferred_role", {}},
            {L"ssl_insecure", {}},
            {L"InstanceProfile", {}},
            {L"https_proxy_host", {}, ZEV_KEEPS_SIGN_IN},
            {L"https_proxy_port", {}, ZEV_KEEPS_SIGN_IN},
            {L"https_proxy_username", {}, ZEV_KEEPS_SIGN_IN},
            {L"https_proxy_password", {L"https_proxy_encrypted_password"}, ZEV_KEEPS_SIGN_IN},
            {L"idp_use_https_proxy", {}, ZEV_KEEPS_SIGN_IN},
            // Fetching.
            {ZEV_FETCH_KEY, {ZEV_FETCH_KEY_ALT}, ZEV_KEEPS_SIGN_IN},
            {ZEV_BULK_WORKERS_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_SINGLE_ROW_MODE, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_USE_DECLARE_FETCH_MODE, {ZEV_USE_DECLARE_FETCH_MODE_ALT}, ZEV_KEEPS_SIGN_IN},
            {ZEV_USE_MULTIPLE_STATEMENTS, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_ENFORCE_SINGLE_STATEMENT, {}, ZEV_KEEPS_SIGN_IN},
            // Types.
            {ZEV_CHECK_UNICODE, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_BOOL_AS_CHAR_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_MONEY_AS_DECIMAL_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_TEXT_AS_LONGVARCHAR, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_BYTEA_AS_LONGVARBINARY_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_MAX_VARCHAR, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_MAX_LONGVARCHAR, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_MAX_BYTEA, {}, ZEV_KEEPS_SIGN_IN},
            // Logging, read by the connection's logger.
            {L"LogLevel", {}, ZEV_KEEPS_SIGN_IN},
            {L"LogPath", {}, ZEV_KEEPS_SIGN_IN},
            {L"LogFileCount", {}, ZEV_KEEPS_SIGN_IN},
            {L"LogFileSize", {}, ZEV_KEEPS_SIGN_IN},
            {L"UseLogPrefix", {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_ACTIVITY_ID, {}, ZEV_KEEPS_SIGN_IN},
            // Proxy.
            {ZEV_PROXYHOST_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_PROXYPORT_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_PROXYUID_KEY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_PROXYPWD_KEY, {ZEV_EPROXYPWD_KEY}, ZEV_KEEPS_SIGN_IN},
            // Other: the session, the catalog and the common connection base.
            {ZEV_READ_ONLY, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_ENABLE_TABLE_TYPES, {}, ZEV_KEEPS_SIGN_IN},
            {ZEV_DATABASE_METADATA_CURRENT_DB_ONLY, {}, ZEV_KEEPS_SIGN_IN},
            {L"IgnoreTransactions", {}, ZEV_KEEPS_SIGN_IN},
            {L"MaxCatalogNameLen", {}, ZEV_KEEPS_SIGN_IN},
            {L"MaxColumnNameLen", {}, ZEV_KEEPS_SIGN_IN},
            {L"MaxSchemaNameLen", {}, ZEV_KEEPS_SIGN_IN},
            {L"MaxTableNameLen", {}, ZEV_KEEPS_SIGN_IN},
            {L"LOCALE", {}, ZEV_KEEPS_SIGN_IN},
        };

        /// Every key read from the "Driver" section of the driver-wide ini file (by the settings
        /// reader, for the whole process); checked against the settings reference likewise.
        inline constexpr wchar_t const* ZEV_DRIVER_WIDE_SETTING_KEYS[] = {
            L"LogLevel",
            L"LogPath",
            L"LogFileCount",
            L"LogFileSize",
            L"LogNamespace",
            L"UseLogPrefix",
            L"TraceToStdErr",
            L"DriverManagerEncoding",
            L"ANSIEncoding",
            L"DriverLocale",
            L"ErrorMessagesPath",
            L"ODBCInstLib",
            L"DisableOptimizedEncodingConverter",
            L"LenientFreeWithoutEnvironment",
            // LenientFreeWithoutEnvironment's former name, still read.
            L"RelaxedErrorReportingDuringUnload",
            L"EncryptSwapFile",
            L"MemoryManagerStrategy",
            L"MemoryManagerMemoryLimit",
            L"MemoryManagerThresholdPercent",
            L"MemoryManagerSwapDiskLimit",
            // For tests of the whole driver: the cloud sign-in's fixed peers.
            L"TestTokenServiceEndpoint",
            L"TestAzureAuthorityHost",
        };
    }
}

#endif
