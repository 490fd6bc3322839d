/*
 * Opens one session through the protocol client and runs the commands of several executions over
 * it, each known by a number. A send goes through StartSend, which claims the session and writes
 * what earlier calls left due (closes, a BEGIN), then the protocol client's send call, then
 * EndSend. Answers are read one at a time into m_currentResult, which this class owns and frees at
 * the next read. A command must be read to its null result before the next one goes. Rows fetched
 * ahead are parked when another command needs the wire, and server errors become exceptions.
 */
#include "Core/ZEVClient.h"

#include "Core/ZEVAutoNotificationProcessor.h"
#include "Core/ZEVClientCommand.h"
#include "Core/ZEVConnection.h"
#include "Core/ZEVError.h"
#include "Core/ZEVUtils.h"
#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZException.h"
#include "DataEngine/ZEVResultSet.h"
#include "Product/ZEVProductUtils.h"
#include "Support/ErrorException.h"
#include "Support/ErrorText.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ServerMessageLog.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVClient";

            typedef ZEVResultPtr ResultPtr;
            typedef ZEVConnectionCommand ConnectionCommand;

            // Names the missing connection setting in the message; the key is passed through as
            // the message's one parameter.
            [[noreturn]] void ThrowEmptyKey(char const* in_key)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVEmptyKeyError"),
                                       std::vector<kadro_wstring>{kadro_wstring(in_key)}));
            }

            /// A COMMIT that rolled the transaction back: class 40 tells the caller the transaction
            /// is over. A constraint checked at commit is ODBC's 40002, the server's class 40 stays;
            /// the server's own state stays in the text.
            [[noreturn]] void ThrowRolledBack(ZEVError const* in_error)
            {
                // No error object means the COMMIT itself was accepted but answered with the
                // ROLLBACK tag, so there is no server text to quote and the plain message is used.
                if (nullptr == in_error)
                {
                    KDTHROW(ErrorException(SQLState("40000"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                           kadro_wstring("ZEVCommitRolledBack")));
                }
                // Maps the server's state by its class: 23503 becomes 40002, 40001 stays 40001,
                // and 57014 or an empty state becomes 40000.
                std::string state = in_error->GetSqlState();
                if (0 == state.compare(0, 2, "23"))
                {
                    state = "40002";
                }
                else if (0 != state.compare(0, 2, "40"))
                {
                    state = "40000";
                }
                KDTHROW(ErrorException(SQLState(state.c_str()), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVCommitFailed"),
                                       std::vector<kadro_wstring>{in_error->GetDetailedErrorMessage()}));
            }

            std::string Utf8(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(ENC_UTF_8);
            }

            std::string OperatingSystemText()
            {
                // Gives system name, release and machine separated by blanks, or "Unknown" when
                // uname fails, so that the start-up parameter built from it is not empty.
                struct utsname names;
                if (0 != uname(&names))
                {
                    return "Unknown";
                }
                return std::string(names.sysname) + " " + names.release + " " + names.machine;
            }

            /// " (not found)", or why else the file cannot be read; empty when it can.
            std::string Unreadable(std::string const& in_file)
            {
                if (0 == access(in_file.c_str(), R_OK))
                {
                    return std::string();
                }
                // The error number is copied at once, because building the strings below may
                // change errno. A path with a plain file in place of a directory (ENOTDIR) reads
                // the same to the user as a missing file.
                int const error = errno;
                return ((ENOENT == error) || (ENOTDIR == error)) ? std::string(" (not found)")
                                                                 : " (" + std::string(kadro_strerror(error)) + ")";
            }

            /// The certificate authorities the protocol client checked when no SSLCertPath named them,
            /// the file it read first: the system's trust store; else the file the connection service
            /// or PGSSLROOTCERT names, or else ~/.postgresql/root.crt; a root.crt beside the library
            /// as well.
            kadro_wstring TrustStoreChecked(ZEVSettings const& in_settings)
            {
                // Builds text for an error message and changes nothing. It retraces which file the
                // protocol client would have picked, in the same order of preference, and adds to
                // each candidate why it cannot be read, if so.
                std::string checked;
                if (!in_settings.m_sslCertPath.IsEmpty())
                {
                    checked = "the system's trust store " + Utf8(in_settings.m_sslCertPath);
                }
                else
                {
                    std::vector<ZEVClientDefault> const defaults = ZEVUtils::ClientDefaults();
                    // The first entry for sslrootcert decides. Its absence means that neither a
                    // service nor the environment named a file, which leaves the one in the home
                    // directory.
                    auto const root = std::find_if(defaults.begin(), defaults.end(),
                                                   [](ZEVClientDefault const& in_given)
                                                   { return "sslrootcert" == in_given.keyword; });
                    if (defaults.end() != root)
                    {
                        // An empty variable marks a value that came from the connection service,
                        // so the message names the service; otherwise it names the environment
                        // variable. The user then knows which of the two to change.
                        checked = "the file \"" + root->value + "\"" +
                                  (root->variable.empty() ? " that the connection service \"" + root->service +
                                                                "\" (PGSERVICE) names in sslrootcert"
                                                          : " named by " + root->variable) +
                                  Unreadable(root->value);
                    }
                    else
                    {
                        // The home directory as the protocol client finds it: the user's entry, not $HOME.
                        struct passwd entry;
                        // getpwuid_r may return 0 and still leave this null when the user has no
                        // entry, so both are tested before the entry is read.
                        struct passwd* found = nullptr;
                        std::vector<char> buffer(16384);
                        // The directory is copied into a string because pw_dir points into the
                        // buffer above. Without an entry the text falls back to a literal "~",
                        // which then fails the read test and is shown as not found.
                        std::string const home =
                            ((0 == getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) &&
                             (nullptr != found) && (nullptr != found->pw_dir))
                                ? std::string(found->pw_dir)
                                : std::string("~");
                        std::string const file = home + "/.postgresql/root.crt";
                        checked = file + Unreadable(file);
                    }
                    if (!in_settings.m_useSystemTrustStore)
                    {
                        checked += ", UseSystemTrustStore being off";
                    }
                }
                std::string const beside = Utf8(ZEVProductUtils::GetDefaultCaFile());
                // The file beside the library is mentioned when it can be read; a missing one is
                // left out, since it took no part in the check.
                if (!beside.empty() && (0 == access(beside.c_str(), R_OK)))
                {
                    checked += " and " + beside;
                }
                return FromUtf8(checked.c_str());
            }

            /// The port of a Server value written "host:port" (out_host the host), or empty. An IPv6
            /// address, with more than one ':', holds none.
            std::string PortInServer(std::string const& in_server, std::string& out_host)
            {
                // "alpha:5439" gives the host "alpha" and returns "5439". "alpha", "alpha:",
                // ":5439", "alpha:x1" and "::1" all return an empty string and leave out_host
                // untouched, so the caller must test the result before it uses the host.
                std::string::size_type const colon = in_server.find(':');
                if ((std::string::npos == colon) || (0 == colon) || (colon + 1 == in_server.size()) ||
                    (std::string::npos != in_server.find(':', colon + 1)) ||
                    (std::string::npos != in_server.find_first_not_of("0123456789", colon + 1)))
                {
                    return std::string();
                }
                out_host = in_server.substr(0, colon);
                return in_server.substr(colon + 1);
            }

            /// Where the host of a Server value written as a URL (scheme://[user@]host...) begins,
            /// or npos. A user and password may hold any character, '/' and '@' too: all up to the
            /// last '@' is theirs.
            std::string::size_type UrlHostAt(std::string const& in_server)
            {
                std::string::size_type const scheme = in_server.find("://");
                if (std::string::npos == scheme)
                {
                    return std::string::npos;
                }
                std::string::size_type const at = in_server.rfind('@');
                return ((std::string::npos != at) && (at > scheme)) ? at + 1 : scheme + 3;
            }

            /// The settings a Server value written as a URL (scheme://[user@]host[:port][/database])
            /// stands for, "Server=...;Port=...;Database=...", or empty when it is no URL.
            std::string SettingsOfUrl(std::string const& in_server)
            {
                std::string::size_type const hostAt = UrlHostAt(in_server);
                if (std::string::npos == hostAt)
                {
                    return std::string();
                }
                std::string const rest = in_server.substr(hostAt);
                // The authority ends at the first of these three characters. When there is none,
                // pathAt is npos and the substring below takes the whole rest.
                std::string::size_type const pathAt = rest.find_first_of("/?#");
                std::string const authority = rest.substr(0, pathAt);
                std::string host = authority;
                std::string port;
                std::string::size_type const colon = authority.rfind(':');
                // A ']' after the last colon means that the colon belongs to a bracketed IPv6
                // address, as in "[::1]", and starts no port. A colon with nothing after it passes
                // the digit test with an empty port, so "h:" becomes host "h" without a Port
                // setting.
                if ((std::string::npos != colon) && (std::string::npos == authority.find(']', colon)) &&
                    (std::string::npos == authority.find_first_not_of("0123456789", colon + 1)))
                {
                    host = authority.substr(0, colon);
                    port = authority.substr(colon + 1);
                }
                // An IPv6 address goes in Server without its brackets.
                if ((host.size() > 1) && ('[' == host.front()) && (']' == host.back()))
                {
                    host = host.substr(1, host.size() - 2);
                }
                std::string settings = "Server=" + host;
                if (!port.empty())
                {
                    settings += ";Port=" + port;
                }
                if ((std::string::npos != pathAt) && ('/' == rest[pathAt]))
                {
                    // The name runs from after the slash to the first '?' or '#'. When neither
                    // follows, the search gives npos, the computed length is huge, and substr cuts
                    // it to the end of the text.
                    std::string const database = rest.substr(pathAt + 1, rest.find_first_of("?#", pathAt) - pathAt - 1);
                    if (!database.empty())
                    {
                        settings += ";Database=" + database;
                    }
                }
                return settings;
            }

            /// The protocol client's text with the user and password of a Server URL masked: the
            /// text quotes the host name it could not resolve.
            kadro_wstring WithoutUrlCredentials(ZEVError const& in_error, std::string const& in_server)
            {
                // The value must contain "://", or this sum would be meaningless. The caller
                // ensures it by coming here after SettingsOfUrl has recognised a URL.
                std::string::size_type const from = in_server.find("://") + 3;
                std::string::size_type const hostAt = UrlHostAt(in_server);
                // The host beginning right after the scheme mark means there is no user part, so
                // the text goes out unchanged.
                if (hostAt == from)
                {
                    return in_error.GetDetailedErrorMessage();
                }
                std::string const masked = in_server.substr(0, from) + "***@" + in_server.substr(hostAt);
                std::string text = Utf8(in_error.GetDetailedErrorMessage());
                for (std::string::size_type found = text.find(in_server); std::string::npos != found;
                     found = text.find(in_server, found + masked.size()))
                {
                    text.replace(found, in_server.size(), masked);
                }
                return FromUtf8(text.c_str());
            }

            /// A connect that reached a server that is not the warehouse, as the driver could not
            /// establish (08001): the message names the server and the port, then the protocol
            /// client's text.
            [[noreturn]] void RaiseNotTheWarehouse(char const* in_key, ZEVError const& in_error,
                                                   ZEVSettings const& in_settings)
            {
                // The state is set to 08001 in place of the protocol client's own, whose text is
                // kept as the third parameter. Server and port come from the settings, as the
                // failed connection may not hold them.
                KDTHROW(ErrorException(SQLState("08001"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring(in_key),
                                       std::vector<kadro_wstring>{FromUtf8(in_settings.m_server.c_str()),
                                                                  FromUtf8(std::to_string(in_settings.m_port).c_str()),
                                                                  in_error.GetDetailedErrorMessage()}));
            }

            /// A refused connect, in words that say what to change where the protocol client's text
            /// alone does not. in_answered: the server sent something before the connect failed.
            [[noreturn]] void RaiseConnectFailure(ZEVError const& in_error, ZEVSettings const& in_settings,
                                                  bool in_answered)
            {
                // The tests below run from the most specific cause to the general one, and each
                // match raises, so their order is part of the behaviour. The URL case comes first
                // because it alone masks the user and password; the later messages take the
                // protocol client's text as it is.
                std::string const urlSettings = SettingsOfUrl(in_settings.m_server);
                if (!urlSettings.empty())
                {
                    KDTHROW(
                        ErrorException(SQLState(in_error.GetSqlState().c_str()),
                                       ZEVProductUtils::DRIVER_MESSAGES_COMPONENT, kadro_wstring("ZEVServerIsUrl"),
                                       std::vector<kadro_wstring>{WithoutUrlCredentials(in_error, in_settings.m_server),
                                                                  FromUtf8(urlSettings.c_str())}));
                }
                std::string host;
                std::string const port = PortInServer(in_settings.m_server, host);
                // A value shaped like host and port is not enough by itself: the failure must also
                // be the name lookup, so that another fault of such a connect keeps its own
                // message.
                if (!port.empty() && in_error.Says("could not translate host name"))
                {
                    in_error.Raise(
                        "ZEVServerHoldsPort", true,
                        {FromUtf8(in_settings.m_server.c_str()), FromUtf8(host.c_str()), FromUtf8(port.c_str())});
                }
                ZEVUtils::RaiseIfConnectValueFault(in_error, in_settings);
                // A PostgreSQL server refuses the warehouse's start-up parameter.
                if (("42704" == in_error.GetSqlState()) && in_error.Says("client_protocol_version"))
                {
                    RaiseNotTheWarehouse("ZEVNotTheWarehouse", in_error, in_settings);
                }
                // Of the protocol client's SSL modes, verify-ca and verify-full begin with 'v';
                // they are the ones that check the certificate. With no path given by the user,
                // the message lists the places that were searched, while the next test deals with
                // a path that was given.
                if (!in_settings.m_sslCertPathGiven && !in_settings.m_sslMode.empty() &&
                    ('v' == in_settings.m_sslMode[0]) &&
                    (in_error.Says("certificate verify failed") ||
                     in_error.Says("certificate is missing or incorrect")))
                {
                    // TrustStoreChecked reads the file system here, after the failure, so its
                    // notes on missing files describe the present state of the disk.
                    in_error.Raise("ZEVCertificateNotTrusted", true, {TrustStoreChecked(in_settings)});
                }
                // The file named holds no authority that signed the server's certificate.
                if (in_settings.m_sslCertPathGiven && !in_settings.m_sslMode.empty() &&
                    ('v' == in_settings.m_sslMode[0]) &&
                    (in_error.Says("unable to get local issuer certificate") ||
                     in_error.Says("unable to get issuer certificate") ||
                     in_error.Says("self-signed certificate in certificate chain") ||
                     in_error.Says("self signed certificate in certificate chain")))
                {
                    in_error.Raise("ZEVCertificateNotTrustedByFile", true, {in_settings.m_sslCertPath});
                }
                // The first bytes of the answer to the TLS request or the start-up packet are not the
                // protocol's: an SSH banner, an HTTP answer.
                if (in_error.Says("received unencrypted data after SSL response") ||
                    in_error.Says("received invalid response to SSL negotiation") ||
                    in_error.Says("expected authentication request from server, but received"))
                {
                    RaiseNotTheWarehouse("ZEVNotTheWarehouseService", in_error, in_settings);
                }
                // The warehouse answers its start-up before it closes a connection.
                if (!in_answered && in_error.Says("server closed the connection unexpectedly"))
                {
                    RaiseNotTheWarehouse("ZEVClosedAtStartUp", in_error, in_settings);
                }
                // Nothing tells an unreachable host from a silent service: the state stays the
                // protocol client's.
                if (!in_answered && in_error.Says("timeout expired"))
                {
                    in_error.Raise(
                        "ZEVConnectTimedOut", true,
                        {FromUtf8(in_settings.m_server.c_str()), FromUtf8(std::to_string(in_settings.m_port).c_str())});
                }
                // Whatever matched nothing above keeps the protocol client's state and text under
                // the general message.
                in_error.Raise("ZEVConnectionError", true);
            }

            /// Keyword/value pairs, kept until the connect has read them.
            class Keywords
            {
            public:
                // The value is copied, the keyword is not: its pointer must stay valid until
                // Connect has run. The callers pass literals, which do.
                void Add(char const* in_keyword, std::string const& in_value)
                {
                    m_keywords.push_back(in_keyword);
                    m_values.push_back(in_value);
                }

                pg_conn* Connect()
                {
                    // Both lists have the same length and order, so keyword i belongs to value i.
                    // The value pointers are taken here and not in Add, because a growing m_values
                    // may move its strings and leave earlier pointers dangling.
                    std::vector<char const*> keywords(m_keywords);
                    std::vector<char const*> values;
                    for (std::string const& value : m_values)
                    {
                        values.push_back(value.c_str());
                    }
                    // The protocol client finds the end of the lists by a null entry, as no count
                    // is passed.
                    keywords.push_back(nullptr);
                    values.push_back(nullptr);
                    // The database name is a name, never a connection string of its own.
                    return PQconnectdbParams(keywords.data(), values.data(), 0);
                }

                ~Keywords()
                {
                    // The password is among the values.
                    for (std::string& value : m_values)
                    {
                        std::fill(value.begin(), value.end(), '\0');
                    }
                }

            private:
                std::vector<char const*> m_keywords;
                std::vector<std::string> m_values;
            };
        }

        // The session is opened inside the constructor, so an object that exists was connected
        // once. When Connect throws, the destructor does not run; m_conn therefore stays null
        // until the connect has succeeded, and a failed connection is finished inside Connect.
        ZEVClient::ZEVClient(ZEVSettings const& in_settings, ILogger* in_logger, ZEVConnection* in_parent,
                             uint32_t in_loginTimeout) :
            m_settings(in_settings),
            m_logger(in_logger), m_parent(in_parent), m_conn(nullptr), m_currentResult(nullptr), m_maxRows(0),
            m_dbmsFlavor(0), m_declareFetch(false), m_holdResults(false), m_aheadOnWire(0), m_claim(CLAIM_FREE),
            m_ownerThread(0)
        {
            KD_TRACE(4, "Entering function");
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_TRACE))
            {
                m_logger->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, "ZEVClient");
            }
            Connect(in_loginTimeout);
        }

        // Frees what the client still owns: parked results, the connection and the current result.
        // Results are independent of their connection in the protocol client, so clearing one
        // after PQfinish is allowed.
        ZEVClient::~ZEVClient()
        {
            ClearParked();
            if (nullptr != m_conn)
            {
                PQfinish(m_conn);
            }
            if (nullptr != m_currentResult)
            {
                PQclear(m_currentResult);
            }
        }

        // Checks the required settings, hands them to the protocol client as keyword/value pairs,
        // and stores the connection once it is usable. It raises on a missing setting before any
        // network traffic. A zero login time-out sets no limit from the driver's side.
        void ZEVClient::Connect(uint32_t in_loginTimeout)
        {
            // With IAM on, an empty user, password or server is let through here. Otherwise all
            // three are required, except that Kerberos needs no password. The database is required
            // in both cases.
            if (!m_settings.m_iamEnabled)
            {
                if (m_settings.m_user.empty())
                {
                    ThrowEmptyKey("UID");
                }
                if (m_settings.m_password.empty() && !m_settings.m_useKerberos)
                {
                    ThrowEmptyKey("PWD");
                }
                if (m_settings.m_server.empty())
                {
                    ThrowEmptyKey("Servername");
                }
            }
            if (m_settings.m_database.empty())
            {
                ThrowEmptyKey("Database");
            }

            Keywords keywords;
            // "hostaddr" makes the protocol client connect without a name lookup, while "host"
            // lets it resolve the name. An address passed as "hostaddr" therefore works where no
            // resolver is available.
            keywords.Add(ZEVUtils::IsIpAddress(m_settings.m_server) ? "hostaddr" : "host", m_settings.m_server);
            keywords.Add("port", std::to_string(m_settings.m_port));
            keywords.Add("dbname", m_settings.m_database);
            keywords.Add("user", m_settings.m_user);
            keywords.Add("password", m_settings.m_password);
            keywords.Add("sslmode", m_settings.m_sslMode);
            keywords.Add("keepalives", std::to_string(m_settings.m_keepAlive));
            // A zero in one of these three settings means "not set": the keyword is left out and
            // the protocol client's default holds, where an explicit 0 would have been a value of
            // its own.
            if (0 != m_settings.m_keepAliveTime)
            {
                keywords.Add("keepalives_idle", std::to_string(m_settings.m_keepAliveTime));
            }
            if (0 != m_settings.m_keepAliveInterval)
            {
                keywords.Add("keepalives_interval", std::to_string(m_settings.m_keepAliveInterval));
            }
            if (0 != m_settings.m_keepAliveCount)
            {
                keywords.Add("keepalives_count", std::to_string(m_settings.m_keepAliveCount));
            }
            if (!m_settings.m_proxyHost.empty())
            {
                keywords.Add("proxyhost", m_settings.m_proxyHost);
                keywords.Add("proxyport", std::to_string(m_settings.m_proxyPort));
                // A proxy without credentials gets no authentication keywords at all, so the type
                // is not announced with nothing to go with it.
                if (!m_settings.m_proxyCredentials.empty())
                {
                    keywords.Add("proxyauthtype", "Basic");
                    keywords.Add("proxycredentials", m_settings.m_proxyCredentials);
                }
            }
            // Dates and timestamps in the ISO style whatever the role's or server's default: the
            // readers take the other styles too (the application's SET DateStyle, PGDATESTYLE,
            // which the start-up packet sends after these options), ISO the fastest.
            keywords.Add("options", "-c extra_float_digits=2 -c DateStyle=ISO");
            // In the start-up packet, the encoding is the session's default: a reset (DISCARD ALL,
            // RESET ALL) keeps it, whatever PGCLIENTENCODING says.
            keywords.Add("client_encoding", "UTF8");
            keywords.Add("driver_version", Utf8(ZEVProductUtils::GetDriverVersionInfo()));
            keywords.Add("os_version", OperatingSystemText());
            // The plug-in is named when IAM is on and a plug-in is set; each other combination
            // reports "none", so the parameter has a value in all cases.
            keywords.Add("plugin_name", (m_settings.m_iamEnabled && !m_settings.m_pluginName.IsEmpty())
                                            ? m_settings.m_pluginName.GetAsAnsiString(kadro_wstring::s_appCharEncoding)
                                            : std::string("none"));
            keywords.Add("client_protocol_version", "1");
            if (!m_settings.m_sslCertPath.IsEmpty())
            {
                keywords.Add("sslrootcert", Utf8(m_settings.m_sslCertPath));
            }
            // Without a known library directory there is no default root certificate at all:
            // a bare "root.crt" would be looked up in the working directory.
            kadro_wstring const defaultRoot = ZEVProductUtils::GetDefaultCaFile();
            if (!defaultRoot.IsEmpty())
            {
                keywords.Add("ssldefaultrootcert", Utf8(defaultRoot));
            }
            // The protocol client names TLS 1.3 by its version; the older ones go by their number.
            keywords.Add("min_tls", (DriverSupport::DS_TLS_1_3 == m_settings.m_minTls)
                                        ? std::string("1.3")
                                        : std::to_string(static_cast<uint16_t>(m_settings.m_minTls)));
            if (0 != in_loginTimeout)
            {
                keywords.Add("connect_timeout", std::to_string(in_loginTimeout));
            }

            pg_conn* const conn = keywords.Connect();
            // A null connection means that the protocol client could not even allocate one. Any
            // other failure comes back as an object with a bad status, which holds the error text
            // and must still be finished.
            if ((nullptr == conn) || (CONNECTION_BAD == PQstatus(conn)))
            {
                // The error and the answered flag are both read before PQfinish, which frees the
                // connection they come from. Only then is the failure turned into an exception, so
                // the connection does not leak.
                ZEVError const error(conn, true);
                bool const answered = (0 != PQconnectAnswered(conn));
                PQfinish(conn);
                RaiseConnectFailure(error, m_settings, answered);
            }
            // Every text the driver exchanges with the server is UTF-8.
            if (0 != PQsetClientEncoding(conn, "UTF8"))
            {
                // The same order as above: copy the error, finish the connection, raise. m_conn is
                // still null, so nobody else would finish it.
                ZEVError const error(conn, false);
                PQfinish(conn);
                error.Raise("ZEVConnectionError");
            }
            // From here on the member owns the connection, and the calls below may use it.
            m_conn = conn;
            m_dbmsFlavor = 1;
            // The setting as the start-up reported it, then each change the server reports.
            OnParameterStatus(this, "standard_conforming_strings",
                              PQparameterStatus(m_conn, "standard_conforming_strings"));
            OnParameterStatus(this, "DateStyle", PQparameterStatus(m_conn, "DateStyle"));
            KeepReportedDefaults();
            PQsetParameterStatusHook(m_conn, &ZEVClient::OnParameterStatus, this);
            // A statement may run as long as the server needs: its query time-out bounds it, the
            // connection time-out only the waits around it.
            PQsetAnswerWaitsUnbounded(m_conn, 1);
            PQsetAnswerWaitHook(m_conn, &ZEVClient::OnAnswerWait, this);
            std::string const serverType =
                ZEVProductUtils::GetDataSourceName(false).GetAsAnsiString(kadro_wstring::s_appCharEncoding);
            KD_TRACE(3, "Server PostgreSQL Type: %s", serverType.c_str());
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_INFO))
            {
                m_logger->LogInfo(NAMESPACE_NAME, CLASS_NAME, "ZEVClient", "Server PostgreSQL Type: %s",
                                  serverType.c_str());
            }
        }

        // Describes a lost connection by its status name and the last state the protocol client
        // holds, with an empty state when there is none.
        void ZEVClient::RaiseConnectionDead() const
        {
            ConnStatusType const status = PQstatus(m_conn);
            char const* const state = PQsqlState(m_conn);
            ZEVError const error(ConnStatusTypeToString(status), (nullptr == state) ? std::string() : state, status,
                                 std::string(), false);
            error.Raise("ZEVConnectionDead");
        }

        // Finds out without sending anything and without waiting: first the protocol client's own
        // status, then the socket's state, then a one-byte look at the data waiting. Data that can
        // be read counts as alive, and so does a quiet socket.
        bool ZEVClient::IsConnectionDead() const
        {
            if (CONNECTION_OK != PQstatus(m_conn))
            {
                return true;
            }
            int const fd = PQsocket(m_conn);
            // A connection without a socket has been closed on this side.
            if (fd < 0)
            {
                return true;
            }
            // A peer that has closed its end reads as dead even while unread data (its last
            // error message, say) is still waiting.
            pollfd check{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
            int ready = 0;
            // The wait time is zero, so this returns at once; it is repeated when a signal
            // interrupted it, which says nothing about the peer.
            do
            {
                ready = poll(&check, 1, 0);
            } while ((ready < 0) && (EINTR == errno));
            if (ready < 0)
            {
                return true;
            }
            // Nothing to read and no hang-up: the peer is idle, which is the usual state between
            // commands.
            if (0 == ready)
            {
                return false;
            }
            // These flags can be set together with POLLIN, so they are tested before the data is
            // looked at.
            if (0 != (check.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
            {
                return true;
            }
            char byte = 0;
            // MSG_PEEK leaves the byte in the socket for the protocol client, whose reading would
            // otherwise lose its place. Zero bytes mean that the peer has ended the stream.
            ssize_t const peeked = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (0 == peeked)
            {
                return true;
            }
            // A failed look counts as dead unless it merely had nothing to read or was
            // interrupted. With a byte read, the first test is false and the connection counts as
            // alive.
            return (peeked < 0) && (EAGAIN != errno) && (EWOULDBLOCK != errno) && (EINTR != errno);
        }

        // A BEGIN is noted here and sent later with the first statement. Any other text ends the
        // transaction: it first withdraws a BEGIN not yet sent, then goes to the server if a
        // transaction is really open. BEGIN followed by COMMIT with no statement between them thus
        // costs no round trip for either.
        void ZEVClient::ExecuteTransaction(std::string const& in_sql)
        {
            CheckConnectionStatus();
            // The prefix is compared in capitals, so callers must write BEGIN, and COMMIT below,
            // that way.
            if (0 == in_sql.compare(0, 5, "BEGIN"))
            {
                // Sent by the next statement's claim, in its name: it waits for another statement as
                // that statement does, and never goes inside another statement's transaction.
                std::lock_guard<std::mutex> lock(m_dueLock);
                m_beginDue.store(true, std::memory_order_release);
                UpdateDue();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(m_dueLock);
                // The BEGIN is withdrawn before the session is asked for; left standing, it would
                // open a new transaction with the next statement after this one was ended.
                m_beginDue.store(false, std::memory_order_release);
                UpdateDue();
            }
            ConnectionAdmission const admission(*this, true);
            if (TRANS_IDLE == PQtransactionStatus(m_conn))
            {
                // The server has no transaction open: no statement ran since the BEGIN, or the
                // application's own COMMIT, ROLLBACK or END ended it. There is nothing to end.
                return;
            }
            // Only a COMMIT that found a transaction (above) can have rolled one back.
            bool const commit = (0 == in_sql.compare(0, 6, "COMMIT"));
            ResultPtr const result(RunOwnCommand(admission.Number(), in_sql));
            ResultStatusType const status = PQresultStatus(result.get());
            // The null test covers a command that produced no result at all. All statuses other
            // than these three mean that the server accepted the text.
            if ((nullptr != result) && (RESULT_BAD_RESPONSE != status) && (RESULT_NONFATAL != status) &&
                (RESULT_FATAL != status))
            {
                // The server ends a transaction in which a statement failed with a rollback, and
                // says so only in the command tag.
                if (commit && (0 == std::strcmp(PQcmdStatus(result.get()), "ROLLBACK")))
                {
                    ThrowRolledBack(nullptr);
                }
                return;
            }
            // The connection's error text lasts until the next command, so it is copied before
            // anything else is done.
            ZEVError const error(m_conn, false);
            LogServerError("ExecuteTransaction", error.GetDetailedErrorMessage());
            // A COMMIT refused (a deferred constraint, a serialization failure) leaves no
            // transaction behind: it was rolled back.
            if (commit && (CONNECTION_OK == PQstatus(m_conn)) && (TRANS_IDLE == PQtransactionStatus(m_conn)))
            {
                ThrowRolledBack(&error);
            }
            error.Raise("ZEVExecuteError");
        }

        void ZEVClient::BeginOwnTransaction(int32_t in_number)
        {
            // Marked before it goes: a begin that fails leaves no transaction, which the give-back finds.
            Admit(in_number);
            // The execution's number marks whose transaction this is, so that it can be told from
            // one the application began.
            m_ownTransactionOf.store(in_number, std::memory_order_release);
            SendQuery("begin;", in_number);
            // Reading the answer raises if the server refused the BEGIN. The wrapper itself is not
            // needed and is destroyed at once; the next line then reads up to the null result, so
            // that another command can follow.
            std::unique_ptr<ZEVResultSet>(GetNextResult(in_number)).reset();
            DiscardPendingResults(in_number);
        }

        // Sends several statements as one text and reads all their answers before judging them.
        // in_commits says that the text ends the driver's transaction; then a rollback is an error
        // even if no statement failed.
        void ZEVClient::RunOwnStatements(std::string const& in_sql, bool in_commits, int32_t in_number)
        {
            SendQuery(in_sql, in_number);
            std::unique_ptr<ZEVError> failure;
            bool rolledBack = false;
            // The loop runs to the null result even after a failure, because the session accepts
            // no new command before that.
            for (pg_result* result = PQgetResult(m_conn); nullptr != result; result = PQgetResult(m_conn))
            {
                ResultPtr const owned(result);
                ResultStatusType const status = PQresultStatus(result);
                if ((RESULT_BAD_RESPONSE == status) || (RESULT_FATAL == status))
                {
                    // The first failure is kept, as it is the cause; it is copied now because the
                    // connection's text may change with the following answers.
                    if (!failure)
                    {
                        failure.reset(new ZEVError(m_conn, false));
                    }
                }
                else if (0 == std::strcmp(PQcmdStatus(result), "ROLLBACK"))
                {
                    // The server answers a COMMIT in a failed transaction with this tag and no
                    // error.
                    rolledBack = true;
                }
            }
            // A ROLLBACK tag counts against a text that was meant to commit. In a text without a
            // commit it is an ordinary answer.
            if (!failure && !(in_commits && rolledBack))
            {
                return;
            }
            if (failure)
            {
                LogServerError("RunOwnStatements", failure->GetDetailedErrorMessage());
            }
            // Without a commit, getting past the test above requires a failure, so the pointer is
            // set here.
            if (!in_commits)
            {
                failure->Raise("ZEVExecuteError");
            }
            if (CONNECTION_OK == PQstatus(m_conn))
            {
                if (TRANS_IDLE != PQtransactionStatus(m_conn))
                {
                    // An error before the COMMIT (a cancel that met the close) left the transaction
                    // open and failed.
                    RollBackOwnTransaction(in_number);
                }
                // Idle now, whether the server or the line above ended it: the transaction is
                // gone, and the caller is told so with class 40. If it is still open, or the
                // connection is lost, the general error below is raised.
                if (TRANS_IDLE == PQtransactionStatus(m_conn))
                {
                    ThrowRolledBack(failure.get());
                }
            }
            (failure ? *failure : ZEVError(m_conn, false)).Raise("ZEVExecuteError");
        }

        // Runs a statement on the connection's own behalf and reports a refusal by returning
        // false, where most other sends raise.
        bool ZEVClient::ExecuteSessionStatement(char const* in_function, std::string const& in_sql)
        {
            ConnectionAdmission const admission(*this, false);
            return RunSessionText(admission.Number(), in_function, in_sql);
        }

        bool ZEVClient::RunSessionText(int32_t in_number, char const* in_function, std::string const& in_sql)
        {
            ResultPtr const result(RunOwnCommand(in_number, in_sql));
            // A plain command completion is the one status that counts as done. A null result
            // reads as a failure status in the protocol client, so it needs no test of its own.
            bool const done = (RESULT_COMMAND_DONE == PQresultStatus(result.get()));
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_DEBUG))
            {
                if (done)
                {
                    m_logger->LogDebug(NAMESPACE_NAME, "ZEVConnection", in_function, "Query executed: %s",
                                       in_sql.c_str());
                }
                else
                {
                    // The primary message only, masked: the server's further lines may hold values.
                    std::string const message = ServerMessageLog::Masked(PQerrorMessage(m_conn));
                    m_logger->LogDebug(NAMESPACE_NAME, "ZEVConnection", in_function, "Failed to execute query: %s: %s",
                                       in_sql.c_str(), message.substr(0, message.find('\n')).c_str());
                }
            }
            return done;
        }

        // Moves the application's BEGIN from "due" (noted, with no statement yet) to "owed" (to be
        // sent by the execution that now holds the session). StartSend looks at the owed flag and
        // pays it through PayOwedBegin.
        void ZEVClient::SendBegin(int32_t in_number)
        {
            if (CONNECTION_NUMBER == in_number)
            {
                // A command of the connection's own (a setting, the end of the transaction) needs none.
                return;
            }
            // Most commands have nothing due, so this is looked at without taking the lock.
            if (!m_beginDue.load(std::memory_order_acquire))
            {
                return;
            }
            if (TRANS_IDLE == PQtransactionStatus(m_conn))
            {
                // Owed to the owner's first command, which carries it in its own flight (StartSend),
                // or sent alone before anything reads the session's state (Admit).
                m_beginOwed.store(true, std::memory_order_release);
            }
            // A transaction already open (the application's text began one) is the application's.
            std::lock_guard<std::mutex> lock(m_dueLock);
            // Cleared in both cases: either the BEGIN is now owed, or a transaction is open
            // already and a second BEGIN would be one too many.
            m_beginDue.store(false, std::memory_order_release);
            UpdateDue();
        }

        // Tries to put the BEGIN in front of the command that is about to go, which saves a round
        // trip. When that is not wanted or the protocol client declines, it is sent and answered
        // separately first.
        void ZEVClient::PayOwedBegin(int32_t in_number, bool in_ahead)
        {
            if (in_ahead && (0 != PQputBegin(m_conn)))
            {
                // On its way with the command: PQbeginAhead answers for it until the server's.
                m_beginOwed.store(false, std::memory_order_release);
                m_sendBegan = true;
                return;
            }
            // Cleared before the command is run: RunOwnCommand goes through StartSend, which would
            // find the flag still set and come back here without end.
            m_beginOwed.store(false, std::memory_order_release);
            ResultPtr const result(RunOwnCommand(in_number, "BEGIN;"));
            ResultStatusType const status = PQresultStatus(result.get());
            if ((nullptr == result) || (RESULT_BAD_RESPONSE == status) || (RESULT_NONFATAL == status) ||
                (RESULT_FATAL == status))
            {
                // Still due: the statement fails, and the next one begins the transaction.
                {
                    std::lock_guard<std::mutex> lock(m_dueLock);
                    m_beginDue.store(true, std::memory_order_release);
                    UpdateDue();
                }
                ZEVError const error(m_conn, false);
                LogServerError("ExecuteTransaction", error.GetDetailedErrorMessage());
                error.Raise("ZEVExecuteError");
            }
        }

        // Undoes a transaction that holds nothing but the command just refused. It returns true
        // when the server confirms the rollback and the session is outside any transaction; false
        // means that nothing was rolled back or that it did not work.
        bool ZEVClient::RollBackBegunSend(int32_t in_number)
        {
            DiscardPendingResults(in_number);
            // The state is read after the drain, since the server reports it at the end of a
            // command. Anything but a failed transaction is left alone.
            if (TRANS_INERROR != PQtransactionStatus(m_conn))
            {
                return false;
            }
            // Nothing ran in it but the refused command: the application loses nothing.
            ResultPtr const result(RunOwnCommand(in_number, "ROLLBACK;"));
            return (nullptr != result) && (RESULT_COMMAND_DONE == PQresultStatus(result.get())) &&
                   (TRANS_IDLE == PQtransactionStatus(m_conn));
        }

        // Restores the BEGIN after its transaction was undone. An execution that still holds the
        // session owes it with its next command; otherwise it goes back to "due" for whichever
        // statement claims the session next.
        void ZEVClient::OweBeginAgain(int32_t in_number)
        {
            if (GetCurrentExecutionNumber() == in_number)
            {
                m_beginOwed.store(true, std::memory_order_release);
                return;
            }
            std::lock_guard<std::mutex> lock(m_dueLock);
            m_beginDue.store(true, std::memory_order_release);
            UpdateDue();
        }

        int32_t ZEVClient::GetDbmsFlavor() const
        {
            CheckConnectionStatus();
            return m_dbmsFlavor;
        }

        kadro_wstring ZEVClient::GetDatabase() const
        {
            CheckConnectionStatus();
            char const* const name = PQdb(m_conn);
            return (nullptr == name) ? kadro_wstring("") : FromUtf8(name);
        }

        kadro_wstring ZEVClient::GetHost() const
        {
            CheckConnectionStatus();
            char const* const host = PQhost(m_conn);
            // Without a host name in the connection, the Server setting is reported as the user
            // wrote it.
            if (nullptr == host)
            {
                return FromUtf8(m_settings.m_server.c_str());
            }
            return FromUtf8(host);
        }

        kadro_wstring ZEVClient::GetDatabaseVersion() const
        {
            CheckConnectionStatus();
            // The number packs the parts in decimal: 80002 gives 80002 / 10000 = 8, then 2 / 100 =
            // 0, then 80002 % 100 = 2, printed as "08.00.0002".
            int const version = PQserverVersion(m_conn);
            // ODBC's "##.##.####" form, which applications compare as text.
            char text[32];
            snprintf(text, sizeof text, "%02d.%02d.%04d", version / 10000, (version % 10000) / 100, version % 100);
            return kadro_wstring(text);
        }

        kadro_wstring ZEVClient::ConnStatusTypeToString(ConnStatusType in_status)
        {
            // The status value is the index, so the order of the names must follow the protocol
            // client's enumeration.
            static char const* const names[] = {"CONNECTION_OK",
                                                "CONNECTION_BAD",
                                                "CONNECTION_STARTED",
                                                "CONNECTION_MADE",
                                                "CONNECTION_AWAITING_RESPONSE",
                                                "CONNECTION_AUTH_OK",
                                                "CONNECTION_SETENV",
                                                "CONNECTION_SSL_STARTUP",
                                                "CONNECTION_NEEDED"};
            int const index = static_cast<int>(in_status);
            // Guards the table's bounds: it holds nine names, 0 to 8, and a status outside them
            // gets the unknown text.
            if ((index < 0) || (index > 8))
            {
                return kadro_wstring("CONNECTION_STATUS_UNKNOWN");
            }
            return kadro_wstring(names[index]);
        }

        // ---- executing and reading results ----

        void ZEVClient::SetCurrentResult(pg_result* in_result)
        {
            // Takes ownership of the new result and frees the old one, so pointers handed out for
            // the previous result end here. Null is allowed and just drops it.
            if (nullptr != m_currentResult)
            {
                PQclear(m_currentResult);
            }
            m_currentResult = in_result;
        }

        void ZEVClient::LogServerError(char const* in_function, kadro_wstring const& in_detail)
        {
            // The state and the primary message say what failed; the server's further lines go only to
            // the finest level. What the server quotes back of the statement or of a value (a
            // password in the LINE excerpt, a key's value in DETAIL) never shows.
            std::string const text = ServerMessageLog::Masked(in_detail.GetAsAnsiString(ENC_UTF_8));
            // The server's primary message is the first line. When there is no line break, find
            // gives npos and the whole text is the primary message.
            std::string::size_type const lineEnd = text.find('\n');
            std::string const primary = text.substr(0, lineEnd);
            KD_TRACE(1, "Error message from server: %s", primary.c_str());
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_ERROR))
            {
                m_logger->LogError(NAMESPACE_NAME, CLASS_NAME, in_function, "Error message from server: %s",
                                   primary.c_str());
            }
            // Skipped when the message has a single line, so no empty entry is written.
            if ((std::string::npos != lineEnd) && (nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_TRACE))
            {
                m_logger->LogTrace(NAMESPACE_NAME, CLASS_NAME, in_function, "The server's further lines: %s",
                                   text.substr(lineEnd + 1).c_str());
            }
        }

        // The common start of each send: claim the session, clear the wire, write what is due, and
        // only then let the caller send. The steps depend on this order, as closes and a BEGIN
        // cannot be written while earlier answers are still unread.
        void ZEVClient::StartSend(int32_t in_number, SendKind in_kind, std::string const* in_text)
        {
            // Admit but for the BEGIN owed, which an extended send carries in its flight (below).
            Claim(in_number);
            CheckConnectionStatus();
            // Reset for each send; PayOwedBegin sets it again when this send carries the BEGIN,
            // which tells a later failure that the transaction began here.
            m_sendBegan = false;
            if (SEND_EXTENDED == in_kind)
            {
                // An extended send drains the execution's remaining answers, whatever they are.
                // The other kinds just move rows fetched ahead out of the way.
                DiscardPendingResults(in_number);
            }
            else
            {
                ParkAhead();
                if (SEND_OWN == in_kind)
                {
                    AwaitCancels();
                }
                else
                {
                    // The driver's own command, in the branch above, leaves the current result in
                    // place for whoever is still reading it; a query of the execution replaces it.
                    SetCurrentResult(nullptr);
                }
            }
            if (m_closesPending.load(std::memory_order_acquire))
            {
                PutLaterCloses();
            }
            if (m_beginOwed.load(std::memory_order_acquire))
            {
                // A simple query would be skipped with a BEGIN the server refused: it goes alone.
                PayOwedBegin(in_number, SEND_EXTENDED == in_kind);
            }
            // Computed last, because a BEGIN sent separately runs through this same function and
            // would overwrite it. With no text the value is 0, and SendBound fills it in from the
            // prepared statement.
            m_resetTargets = (nullptr != in_text) ? ResetTargets(*in_text, BackslashEscapes()) : 0;
        }

        // Takes the return value of the protocol client's send call, where 0 means that nothing
        // was sent, and raises the message the caller chose.
        void ZEVClient::EndSend(int in_sent, char const* in_key, bool in_mayStream)
        {
            if (0 == in_sent)
            {
                ZEVError(m_conn, false).Raise(in_key);
            }
            // The protocol client accepts single-row mode after the send and before the first
            // result is read, so this is the place for it. in_mayStream is false for commands
            // whose result must arrive whole.
            if (in_mayStream && StreamsRows() && (0 == PQsetSingleRowMode(m_conn)))
            {
                ZEVError(m_conn, false).Raise("ZEVExecuteError");
            }
        }

        // Sends and waits in one step. The caller owns the result and must clear it, which the
        // callers do through ResultPtr; a refusal is returned as a result and not raised.
        pg_result* ZEVClient::RunOwnCommand(int32_t in_number, std::string const& in_sql)
        {
            StartSend(in_number, SEND_OWN, &in_sql);
            ConnectionCommand const command(m_conn);
            return PQexec(m_conn, in_sql.c_str());
        }

        // Sends without waiting; the caller reads the answers with ReadNext or one of the
        // functions built on it. The text may hold several statements, each with its own result.
        void ZEVClient::SendQuery(std::string const& in_sql, int32_t in_number)
        {
            StartSend(in_number, SEND_QUERY, &in_sql);
            EndSend(PQsendQuery(m_conn, in_sql.c_str()), "ZEVExecuteError", true);
        }

        // Parses a text under a name and, if asked, has it described in the same round trip.
        // Neither answer holds rows, so streaming is off.
        void ZEVClient::SendParse(std::string const& in_sql, std::string const& in_name, int in_count,
                                  Oid const* in_types, bool in_describe, int32_t in_number, char const* in_key)
        {
            StartSend(in_number, SEND_EXTENDED, &in_sql);
            EndSend(in_describe ? PQsendPrepareDescribe(m_conn, in_name.c_str(), in_sql.c_str(), in_count, in_types)
                                : PQsendPrepare(m_conn, in_name.c_str(), in_sql.c_str(), in_count, in_types),
                    in_key, false);
        }

        // Parses and reads the answer to its end, leaving the session ready for the next command.
        // A refusal is raised while the answer is read.
        void ZEVClient::ParseStatement(std::string const& in_sql, std::string const& in_name, int in_count,
                                       Oid const* in_types, int32_t in_number, char const* in_key)
        {
            SendParse(in_sql, in_name, in_count, in_types, false, in_number, in_key);
            // The answer holds nothing but whether the server took the text.
            if (nullptr == GetNextServerResult(in_number))
            {
                ZEVError(m_conn, false).Raise(in_key);
            }
            EndCommand(in_number);
        }

        // The description returned is the current result and stays the client's: the caller must
        // not clear it and must copy what it needs before the next read. Unlike ParseStatement,
        // this leaves the end of the command unread, so the caller still has to call EndCommand or
        // drain it.
        pg_result* ZEVClient::ParseAndDescribe(std::string const& in_sql, std::string const& in_name, int in_count,
                                               Oid const* in_types, int32_t in_number, char const* in_key)
        {
            SendParse(in_sql, in_name, in_count, in_types, true, in_number, in_key);
            pg_result* const description = GetNextServerResult(in_number);
            // A refusal has already been raised by the read above. What is left is a missing
            // answer, or one of a kind that is no description.
            if ((nullptr == description) || (RESULT_COMMAND_DONE != PQresultStatus(description)))
            {
                ZEVError(m_conn, false).Raise(in_key);
            }
            return description;
        }

        void ZEVClient::SendPrepared(std::string const& in_name, BindValues const& in_values, int32_t in_number)
        {
            SendBound(nullptr, in_name, in_values, true, in_number);
        }

        void ZEVClient::SendWithValues(std::string const& in_sql, BindValues const& in_values, bool in_mayStream,
                                       int32_t in_number)
        {
            SendBound(&in_sql, std::string(), in_values, in_mayStream, in_number);
        }

        // Parses, optionally describes, binds and executes in one flight, where separate calls
        // would need an answer in between. The statement keeps its name and can be executed again
        // with SendPrepared.
        void ZEVClient::SendParsedPrepared(std::string const& in_sql, std::string const& in_name, Oid const* in_types,
                                           int in_describe, BindValues const& in_values, int32_t in_number)
        {
            StartSend(in_number, SEND_EXTENDED, &in_sql);
            EndSend(PQsendPrepareExecute(m_conn, in_name.c_str(), in_sql.c_str(), in_values.m_count, in_types,
                                         in_describe, in_values.m_values, nullptr, in_values.m_formats, 0),
                    "ZEVExecuteError", true);
        }

        // A null text means "execute the statement of this name"; with a text, the statement is
        // parsed and run at once and the name is not used. The final 0 in both calls asks for the
        // results in text format.
        void ZEVClient::SendBound(std::string const* in_sql, std::string const& in_name, BindValues const& in_values,
                                  bool in_mayStream, int32_t in_number)
        {
            StartSend(in_number, SEND_EXTENDED, in_sql);
            if (nullptr == in_sql)
            {
                // A statement executed by name: its RESET is read from the text it was prepared from.
                m_resetTargets = NamedResetTargets(in_name);
            }
            EndSend((nullptr != in_sql)
                        ? PQsendQueryParams(m_conn, in_sql->c_str(), in_values.m_count, in_values.m_types,
                                            in_values.m_values, nullptr, in_values.m_formats, 0)
                        : PQsendQueryPrepared(m_conn, in_name.c_str(), in_values.m_count, in_values.m_values, nullptr,
                                              in_values.m_formats, 0),
                    "ZEVExecuteError", in_mayStream);
        }

        // Uses the number of values and not their contents. The types are null, so the server
        // infers them from the text.
        void ZEVClient::Prepare(std::string const& in_sql, std::vector<std::string> const& in_values,
                                std::string const& in_name, int32_t in_number)
        {
            try
            {
                // The description is read and dropped: the catalog caller needs the name only.
                ParseAndDescribe(in_sql, in_name, static_cast<int>(in_values.size()), nullptr, in_number,
                                 "ZEVExecuteError");
                // Reads up to the null result, so that ExecutePrepared can send straight
                // afterwards.
                EndCommand(in_number);
            }
            catch (...)
            {
                // The rest of the failed answer is read first; otherwise the next command of this
                // execution would find it on the wire.
                DiscardPendingResults(in_number);
                throw;
            }
        }

        void ZEVClient::ExecutePrepared(std::vector<std::string> const& in_values, std::string const& in_name,
                                        int32_t in_number)
        {
            // The pointers refer to the caller's strings, which outlive this call. An empty string
            // is sent as an empty value, so a null cannot be passed this way.
            std::vector<char const*> values;
            values.reserve(in_values.size());
            for (std::string const& value : in_values)
            {
                values.push_back(value.c_str());
            }
            int const count = static_cast<int>(values.size());
            // With no values the pointer is null and not the address of an empty vector. The null
            // formats mean that all values are text.
            SendPrepared(in_name, BindValues{count, (0 == count) ? nullptr : values.data(), nullptr, nullptr},
                         in_number);
        }

        // Runs a statement whose refusal is an expected outcome: false in place of the exception,
        // with the session drained in both cases. Exceptions of other types pass through.
        bool ZEVClient::RunQuiet(std::string const& in_sql, int32_t in_number)
        {
            try
            {
                SendQuery(in_sql, in_number);
                // The wrapper goes before the drain, which frees the result it was made from.
                std::unique_ptr<ZEVResultSet>(GetNextResult(in_number)).reset();
                DiscardPendingResults(in_number);
                return true;
            }
            catch (ErrorException const&)
            {
                // Already traced and logged where it was raised from the server's answer.
                DiscardPendingResults(in_number);
                return false;
            }
        }

        ZEVResultSet* ZEVClient::WrapCurrentResult(int32_t in_number, std::unique_ptr<ZEVResultSet>* io_spare)
        {
            return ZEVResultSet::CreateZEVResultSet(*this, m_currentResult, m_logger, false, IsODBC3(), in_number,
                                                    m_maxRows, io_spare);
        }

        // Null marks the end of the command; a server error is raised before a wrapper is made.
        // The caller owns the wrapper.
        ZEVResultSet* ZEVClient::GetNextResult(int32_t in_number, std::unique_ptr<ZEVResultSet>* io_spare)
        {
            if (nullptr == GetNextServerResult(in_number))
            {
                return nullptr;
            }
            return WrapCurrentResult(in_number, io_spare);
        }

        // The one step all ordinary reading goes through. Answers still on the wire from a fetch
        // ahead are parked first, or the first of them would be taken for the answer to this
        // command.
        pg_result* ZEVClient::ReadNext(int32_t in_number)
        {
            Admit(in_number);
            ParkAhead();
            SetCurrentResult(PQgetResult(m_conn));
            NoteCommand(m_currentResult);
            return m_currentResult;
        }

        // The current result on success, null at the end of the command. An error result is not
        // returned: the check drains the command and raises.
        pg_result* ZEVClient::GetNextServerResult(int32_t in_number)
        {
            if (nullptr != ReadNext(in_number))
            {
                CheckForErrorResult();
            }
            return m_currentResult;
        }

        // Reads one step of a streamed result. A row arrives as a result of its own and stays
        // valid until the next read, as the client owns it.
        bool ZEVClient::MoveToNextRow(pg_result*& io_row, int32_t in_number)
        {
            if (nullptr == ReadNext(in_number))
            {
                return false;
            }
            ResultStatusType const status = PQresultStatus(m_currentResult);
            if (RESULT_SINGLE_ROW == status)
            {
                io_row = m_currentResult;
                return true;
            }
            // In single-row mode the protocol client ends a stream with an ordinary row result
            // that holds no rows, so this is the regular end of the data.
            if (RESULT_ROWS == status)
            {
                io_row = nullptr;
                return false;
            }
            // Anything else in the middle of a stream is the statement failing (a division by
            // zero at a later row, a cancel): the caller must see the error, not the end of data.
            ZEVError const error(m_conn, false);
            // The error was copied above because the drain below clears the result and reads on.
            // The row pointer is emptied as well, so the caller keeps none to freed memory.
            io_row = nullptr;
            LogServerError("MoveToNextRow", error.GetDetailedErrorMessage());
            DiscardPendingResults(in_number);
            error.Raise("ZEVExecuteError");
        }

        void ZEVClient::AddNextResultRowCount(ZEVResultSet* in_target, int32_t in_number)
        {
            if (nullptr == GetNextServerResult(in_number))
            {
                return;
            }
            std::unique_ptr<ZEVResultSet> temporary(WrapCurrentResult(in_number));
            uint64_t count = ~0ULL;
            temporary->GetRowCount(count);
            in_target->AddRowCount(count);
        }

        // Reads and drops what is left of the execution's command, so that the session can take
        // another. It returns false when a dropped answer was an error, which is not raised; true
        // also covers the cases where there was nothing of this execution to drain.
        bool ZEVClient::DiscardPendingResults(int32_t in_number)
        {
            int32_t const current = GetCurrentExecutionNumber();
            // With execution 7 holding the session, a call for 5 returns here: the answers on the
            // wire belong to 7 and must not be touched. A current number of -1 means that nobody
            // holds the session.
            if ((-1 != current) && (current != in_number))
            {
                return true;
            }
            // A free session is held while it is drained, so no claim sends meanwhile.
            int32_t const drainer = (-1 == in_number) ? DRAIN_NUMBER : in_number;
            bool const held = (-1 == current);
            // Somebody else has claimed the session since it was looked at, so the answers are now
            // theirs.
            if (held && !HoldFree(drainer))
            {
                return true;
            }
            FreeHold const drained{*this, drainer, held};
            // Rows fetched ahead are kept for TakeAhead, not dropped. DropAhead sets the count to
            // zero first when they are to go too.
            ParkAhead();
            SetCurrentResult(nullptr);
            bool clean = true;
            for (pg_result* result = PQgetResult(m_conn); nullptr != result; result = PQgetResult(m_conn))
            {
                ResultStatusType const status = PQresultStatus(result);
                // One failed answer makes the outcome false for good, but the loop goes on to the
                // end of the command.
                clean = clean && (RESULT_BAD_RESPONSE != status) && (RESULT_FATAL != status);
                NoteCommand(result);
                PQclear(result);
            }
            return clean;
        }

        // Reads a command to its null result and raises on any error among the answers, where
        // DiscardPendingResults would swallow it. The session is already claimed by the first
        // read, so the following ones go directly to the protocol client.
        void ZEVClient::EndCommand(int32_t in_number)
        {
            for (pg_result* result = ReadNext(in_number); nullptr != result; result = m_currentResult)
            {
                CheckForErrorResult();
                SetCurrentResult(PQgetResult(m_conn));
                NoteCommand(m_currentResult);
            }
        }

        void ZEVClient::SendAhead(std::string const& in_sql, uint32_t in_count, int32_t in_number)
        {
            SendQuery(in_sql, in_number);
            // Set after the send, because StartSend parks whatever this counter announces; set
            // earlier, it would make the send look for answers to a query not yet sent.
            m_aheadOnWire = in_count;
        }

        // Takes the answers to a fetch ahead off the wire, so that another command can use it.
        // Good results move to m_parked and the first error to m_parkedError, from where TakeAhead
        // hands them out later in their order.
        void ZEVClient::ParkAhead()
        {
            if (0 == m_aheadOnWire)
            {
                return;
            }
            // From here nothing is on the wire any more, as the loop below reads to the null
            // result.
            m_aheadOnWire = 0;
            for (pg_result* result = PQgetResult(m_conn); nullptr != result; result = PQgetResult(m_conn))
            {
                ResultStatusType const status = PQresultStatus(result);
                if ((RESULT_BAD_RESPONSE == status) || (RESULT_FATAL == status))
                {
                    if (!m_parkedError)
                    {
                        // Taken now: the connection's error text is this fetch's only until the
                        // next command.
                        m_parkedError.reset(new ZEVError(m_conn, false));
                    }
                }
                else if (!m_parkedError)
                {
                    // The list now owns the result, so the loop skips the PQclear below. Results
                    // that come after an error are cleared there, since the caller will see the
                    // failure before it could reach them.
                    m_parked.push_back(result);
                    continue;
                }
                PQclear(result);
            }
        }

        void ZEVClient::ClearParked()
        {
            for (pg_result* result : m_parked)
            {
                PQclear(result);
            }
            m_parked.clear();
            m_parkedError.reset();
        }

        // Hands out the answers to a fetch ahead in the order the server sent them: parked results
        // first, then the parked error, then what is still on the wire. The rows before a failure
        // thus reach the caller before the failure does. Null means that nothing was fetched
        // ahead.
        pg_result* ZEVClient::TakeAhead(int32_t in_number)
        {
            Admit(in_number);
            if (!m_parked.empty())
            {
                SetCurrentResult(m_parked.front());
                m_parked.pop_front();
                return m_currentResult;
            }
            if (m_parkedError)
            {
                // Moving the error out empties the member, so it is raised once and the next call
                // finds nothing parked.
                std::unique_ptr<ZEVError> const error(std::move(m_parkedError));
                SetCurrentResult(nullptr);
                LogServerError("TakeAhead", error->GetDetailedErrorMessage());
                error->Raise("ZEVExecuteError");
            }
            if (0 == m_aheadOnWire)
            {
                return nullptr;
            }
            // Counts the answers still to come: after SendAhead with 3, the calls leave 2, 1 and
            // 0, and the fourth returns null without reading.
            --m_aheadOnWire;
            SetCurrentResult(PQgetResult(m_conn));
            if (nullptr == m_currentResult)
            {
                // Fewer answers came than were announced. A lost connection is raised by the check
                // below; otherwise the caller is told that nothing is left.
                m_aheadOnWire = 0;
                CheckConnectionStatus();
                return nullptr;
            }
            ResultStatusType const status = PQresultStatus(m_currentResult);
            if ((RESULT_BAD_RESPONSE == status) || (RESULT_FATAL == status))
            {
                // The statements after a failed one are skipped: no other answer comes.
                m_aheadOnWire = 0;
                // Raises, after draining the command. The count must be zero by then, or the drain
                // would park the remaining answers.
                CheckForErrorResult();
            }
            return m_currentResult;
        }

        // Gives up the fetches ahead, parked or still on the wire. It returns false if any of them
        // had failed; the error itself is dropped.
        bool ZEVClient::DropAhead(int32_t in_number)
        {
            bool clean = !m_parkedError;
            ClearParked();
            if (0 == m_aheadOnWire)
            {
                return clean;
            }
            // With the count at zero the drain below clears these answers; left as it was, they
            // would be parked again.
            m_aheadOnWire = 0;
            // A fetch still running is waited for, not cancelled: a cancel fails the driver's
            // transaction, whose rollback would undo what the rows already delivered wrote.
            return DiscardPendingResults(in_number) && clean;
        }

        // Turns an error in the current result into an exception. The session is drained first, so
        // the caller can send again after catching it; the current result is gone by then.
        void ZEVClient::CheckForErrorResult()
        {
            ResultStatusType const status = PQresultStatus(m_currentResult);
            if ((RESULT_BAD_RESPONSE != status) && (RESULT_NONFATAL != status) && (RESULT_FATAL != status))
            {
                return;
            }
            // Copied before the drain, since reading on may replace the connection's error text.
            ZEVError const error(m_conn, false);
            // Passing the holder's own number gets the call past the ownership test in
            // DiscardPendingResults.
            DiscardPendingResults(GetCurrentExecutionNumber());
            LogServerError("CheckForErrorResult", error.GetDetailedErrorMessage());
            error.Raise("ZEVExecuteError");
        }

        // Claims nothing, as the session belongs to the statement to be cancelled: the protocol
        // client sends the request over a connection of its own. Success means that the request
        // went out; the statement itself ends through its own answers, with an error if the cancel
        // was in time.
        void ZEVClient::Cancel()
        {
            CheckConnectionStatus();
            pg_cancel* const cancel = PQgetCancel(m_conn);
            char buffer[256] = {};
            int const sent = PQcancel(cancel, buffer, sizeof buffer);
            // Freed before the outcome is looked at, so that the exception below does not leak it.
            PQfreeCancel(cancel);
            if (0 == sent)
            {
                char const* const state = PQsqlState(m_conn);
                ZEVError const error(FromUtf8(buffer), (nullptr == state) ? std::string() : state, PQstatus(m_conn),
                                     std::string(), false);
                error.Raise("ZEVCancelError");
            }
        }

        void ZEVClient::SetWaitLimit(uint32_t in_seconds)
        {
            // The protocol client takes a signed number, so 4294967295 goes in as 2147483647 and
            // does not turn negative.
            PQsetWaitLimit(m_conn, (in_seconds > INT32_MAX) ? INT32_MAX : static_cast<int>(in_seconds));
        }

        int32_t ZEVClient::GetExtendedProtocolVersion() const
        {
            CheckConnectionStatus();
            char const* const version = PQextendedProtocolVersion(m_conn);
            // A server without the extension reports nothing: version 0, the plain protocol.
            if ((nullptr == version) || ('\0' == *version))
            {
                return 0;
            }
            return NumberConverter::ConvertStringToInt32(std::string(version), true);
        }

        std::string ZEVClient::GetCursorName() const
        {
            // Without a name set by a caller, the holder's number makes one up: 12 gives
            // "SQL_CUR12".
            return m_cursorName.empty() ? "SQL_CUR" + std::to_string(m_cursorNumber) : m_cursorName;
        }

        void ZEVClient::SetCursorName(std::string const& in_name, int32_t in_number)
        {
            // The claim comes first: name and number are shared by all executions on the session
            // and may be changed by its holder alone.
            Claim(in_number);
            m_cursorName = in_name;
            m_cursorNumber = in_number;
        }

        void ZEVClient::SetCursor(std::string const& in_name, bool in_declareFetch, int32_t in_number)
        {
            Claim(in_number);
            m_cursorName = in_name;
            m_cursorNumber = in_number;
            m_declareFetch = in_declareFetch;
        }

        void ZEVClient::SetDeclareFetch(bool in_on, int32_t in_number)
        {
            Claim(in_number);
            m_declareFetch = in_on;
        }

        std::set<std::string> ZEVClient::GetPreparedStatements() const
        {
            std::lock_guard<std::mutex> lock(m_preparedLock);
            // Returns a copy, so the caller can go through the names without the lock while
            // statements are added or closed.
            std::set<std::string> names;
            for (auto const& prepared : m_preparedStatements)
            {
                names.insert(prepared.first);
            }
            return names;
        }

        void ZEVClient::AddPreparedStatement(std::string const& in_name, std::string const& in_sql)
        {
            // Worked out before the lock is taken, since it needs nothing that the lock protects.
            // The result is stored with the text, so each later execution by name finds it ready.
            uint32_t const targets = ResetTargets(in_sql, BackslashEscapes());
            if (0 != (targets & RESET_SEEN))
            {
                m_namedResets.store(true, std::memory_order_release);
            }
            std::lock_guard<std::mutex> lock(m_preparedLock);
            // An entry of the same name is replaced. The stamp tells PrepareOnce later whether the
            // application has reset the session since.
            m_preparedStatements[in_name] = Prepared{in_sql, ParsedAt(), targets};
        }

        // Forgets the name at once and leaves the server's copy to be closed by the next command.
        // A caller may parse under the same name straight away, as StartSend writes the waiting
        // closes in front of the new parse.
        void ZEVClient::CloseStatement(std::string const& in_name)
        {
            {
                std::lock_guard<std::mutex> lock(m_preparedLock);
                m_preparedStatements.erase(in_name);
            }
            // A disconnect deletes the statements: the session's end closes them all at once.
            if (m_ending.load(std::memory_order_acquire))
            {
                return;
            }
            // A Close needs no answer of its own: it waits for the next command, which carries it in
            // its round trip, whichever statement sends it (another's rows may be on the wire now).
            std::lock_guard<std::mutex> lock(m_preparedLock);
            m_closeLater.push_back(in_name);
            m_closesPending.store(true, std::memory_order_release);
        }

        // The names are taken over under the lock and written without it, so other threads can go
        // on queueing closes during the write.
        void ZEVClient::PutLaterCloses()
        {
            std::vector<std::string> names;
            {
                std::lock_guard<std::mutex> lock(m_preparedLock);
                names.swap(m_closeLater);
                m_closesPending.store(false, std::memory_order_release);
            }
            for (std::size_t i = 0; i < names.size(); ++i)
            {
                // 'S' says that the name is a statement's and not a portal's.
                if (0 == PQputClose(m_conn, 'S', names[i].c_str()))
                {
                    // Not written (a command still under way): they wait for the next command.
                    std::lock_guard<std::mutex> lock(m_preparedLock);
                    // Puts back the names from the failed one on: when the second of three fails,
                    // the first is written, and the second and third return, behind any that were
                    // queued meanwhile.
                    m_closeLater.insert(m_closeLater.end(), names.begin() + static_cast<std::ptrdiff_t>(i),
                                        names.end());
                    m_closesPending.store(true, std::memory_order_release);
                    return;
                }
            }
        }

        // Makes sure that the name stands for this text on the server. A name held since the last
        // reset needs nothing, one held from before it is closed and parsed again, and an unknown
        // one is parsed.
        void ZEVClient::PrepareOnce(std::string const& in_sql, std::vector<std::string> const& in_values,
                                    std::string const& in_name, int32_t in_number)
        {
            bool held = false;
            bool current = false;
            {
                std::lock_guard<std::mutex> lock(m_preparedLock);
                auto const prepared = m_preparedStatements.find(in_name);
                if (m_preparedStatements.end() != prepared)
                {
                    // A name stands for one text. Parsing over it would silently change what the
                    // other user of the name executes, so a different text is an error.
                    if (prepared->second.m_text != in_sql)
                    {
                        KDRAISE(ErrorException, DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                kadro_wstring("ZEVPreparedTextMismatch"),
                                std::vector<kadro_wstring>{kadro_wstring(in_name.c_str())});
                    }
                    held = true;
                    current = StillHolds(prepared->second.m_parsedAt);
                }
            }
            if (current)
            {
                return;
            }
            if (held)
            {
                // Parsed before the application's last reset: its name may still stand.
                CloseStatement(in_name);
            }
            Prepare(in_sql, in_values, in_name, in_number);
            // Recorded after the parse has succeeded; when Prepare throws, the name stays unknown
            // and the next call tries again.
            AddPreparedStatement(in_name, in_sql);
        }

        // Looks up a statement by its key. A hit moves to the front of the list, which keeps the
        // least recently used one at the back for KeepStatement to evict. A statement from before
        // a reset is dropped and reported as not found, so the caller parses a new one.
        bool ZEVClient::FindKeptStatement(std::string const& in_key, std::string& out_name)
        {
            std::string stale;
            {
                std::lock_guard<std::mutex> lock(m_preparedLock);
                auto const kept = std::find_if(m_keptStatements.begin(), m_keptStatements.end(),
                                               [&](Kept const& in_kept) { return in_kept.m_key == in_key; });
                if (m_keptStatements.end() == kept)
                {
                    return false;
                }
                if (StillHolds(kept->m_parsedAt))
                {
                    out_name = kept->m_name;
                    m_keptStatements.splice(m_keptStatements.begin(), m_keptStatements, kept);
                    return true;
                }
                // The name is copied before the entry goes. The closing waits until the block has
                // ended, because CloseStatement locks the same mutex, which cannot be taken twice
                // by one thread.
                stale = kept->m_name;
                m_keptStatements.erase(kept);
            }
            // Parsed before the application's last reset: its name may still stand.
            CloseStatement(stale);
            return false;
        }

        // Adds a statement at the front and returns the name of the one that no longer fits, or an
        // empty string. The evicted statement still exists on the server: it is not closed here,
        // so the caller has to see to that.
        std::string ZEVClient::KeepStatement(std::string const& in_key, std::string const& in_name)
        {
            std::lock_guard<std::mutex> lock(m_preparedLock);
            m_keptStatements.push_front(Kept{in_key, in_name, ParsedAt()});
            if (m_keptStatements.size() <= MAX_KEPT_STATEMENTS)
            {
                return std::string();
            }
            std::string const evicted = m_keptStatements.back().m_name;
            m_keptStatements.pop_back();
            return evicted;
        }

        bool ZEVClient::RefusesAsNoLongerHeld(ErrorException const& in_refusal) const
        {
            // In PostgreSQL, 26000 is an unknown statement name, and 0A000 comes among other
            // things when a cached plan would change its result type. The protocol client must
            // agree as well, which keeps out the same states raised by a statement that did run.
            SQLState const state = in_refusal.GetSQLState();
            return ((0 == std::strcmp("26000", state.c_str())) || (0 == std::strcmp("0A000", state.c_str()))) &&
                   (0 != PQrefusedUnstarted(m_conn));
        }

        void ZEVClient::RaiseRefusedInTransaction(ErrorException const& in_refusal)
        {
            // Keeps the state and the parameters of the refusal and changes the message alone, so
            // an application that tests the state sees no difference.
            KDRAISE(ErrorException, in_refusal.GetSQLState(), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                    kadro_wstring("ZEVKeptStatementRefusedInTransaction"), in_refusal.GetMessageParams());
        }

        // Drops a statement the server refused, so the next use parses it anew. A 0A000 concerns
        // this one alone; an unknown name also moves the reset counter, which puts the other
        // statements in doubt.
        void ZEVClient::ForgetStatement(std::string const& in_name, ErrorException const& in_refusal)
        {
            if (0 == std::strcmp("26000", in_refusal.GetSQLState().c_str()))
            {
                // Whoever took this one may have taken the others.
                m_resets.fetch_add(1, std::memory_order_relaxed);
            }
            {
                std::lock_guard<std::mutex> lock(m_preparedLock);
                // Entries are matched by name, as the refusal does not tell the key. The lock ends
                // with this block, because CloseStatement takes it again.
                m_keptStatements.remove_if([&](Kept const& in_kept) { return in_kept.m_name == in_name; });
            }
            CloseStatement(in_name);
        }

        // Lends out the one column set kept between executions. Null means that the caller has to
        // build its own. A set nobody uses is given to any caller; one in use is given only to the
        // execution it was described for.
        std::shared_ptr<ZEVColumnSet> ZEVClient::ReusableColumnSet(int32_t in_number, bool in_describing)
        {
            std::lock_guard<std::mutex> lock(m_keptColumnsLock);
            if (!m_keptColumns)
            {
                return nullptr;
            }
            // Acquire: the last user's reads of the set happened before it gave the set back. A
            // set still in use is shared only within the execution described with it, whose calls
            // never overlap.
            if (0 != m_keptColumns->m_users.load(std::memory_order_acquire))
            {
                // A number below zero belongs to no execution and must not match the -1 that
                // stands for "not described".
                return ((in_number >= 0) && (in_number == m_describedColumnsNumber)) ? m_keptColumns : nullptr;
            }
            // The caller takes it, or builds one that replaces it.
            m_describedColumnsNumber = in_describing ? in_number : -1;
            return m_keptColumns;
        }

        // Replaces the kept set. The previous one lives on for as long as somebody still holds a
        // pointer to it.
        void ZEVClient::KeepColumnSet(std::shared_ptr<ZEVColumnSet> const& in_set, int32_t in_number,
                                      bool in_describing)
        {
            std::lock_guard<std::mutex> lock(m_keptColumnsLock);
            m_keptColumns = in_set;
            m_describedColumnsNumber = in_describing ? in_number : -1;
        }

        void ZEVClient::ForgetColumnSet(ZEVColumnSet const* in_set)
        {
            std::lock_guard<std::mutex> lock(m_keptColumnsLock);
            // A set that has been replaced meanwhile does not match, so a late call cannot drop
            // its successor.
            if (m_keptColumns.get() == in_set)
            {
                m_keptColumns.reset();
            }
        }

        // Adds table name and nullability from the columns already known, found by table and then
        // by column number. Whatever is not known leaves the column as it was.
        void ZEVClient::UpdateColumnMetadata(uint32_t in_tableOid, int in_columnNumber,
                                             DAZ::DAZColumnMetadata& io_column)
        {
            // The protocol client reports table 0 for a column that is an expression and no plain
            // table column; column numbers of a table's own columns start at 1.
            if ((0 == in_tableOid) || (in_columnNumber < 1))
            {
                return;
            }
            auto const table = m_tableColumns.find(in_tableOid);
            if (m_tableColumns.end() == table)
            {
                return;
            }
            auto const column = table->second.find(in_columnNumber);
            if ((table->second.end() != column) && (nullptr != column->second))
            {
                io_column.m_tableName = column->second->m_tableName;
                io_column.m_nullable = column->second->m_nullable;
            }
        }
    }
}
