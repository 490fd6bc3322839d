// Reading the connection keys into the settings record.

#include "Core/ZEVConnection.h"

#include "Core/ZEVConnectionKeys.h"
#include "Core/ZEVUtils.h"
#include "DAZ/IEnvironment.h"
#include "DriverSupport/DSCommonSSLUtils.h"
#include "DriverSupport/DSEncryptionUtils.h"
#include "DriverSupport/DSProductHelper.h"
#include "Product/ZEVProductUtils.h"
#include "ProtocolClient/PQClient.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/ErrorText.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/SecretString.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;
        using namespace Kadro::DriverSupport;

        namespace
        {
            // Every log entry written from these methods carries both names as its origin, next to
            // the name of the method or step that logs.
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVConnection";

            // Setting values travel as UTF-8 from here on. Paths handed to open() or tested for a
            // leading slash are the exception: they are converted with s_appCharEncoding instead,
            // so the two conversions are not interchangeable.
            std::string Utf8(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(ENC_UTF_8);
            }

            /// Refuses a setting's value under in_message with in_parameters; when the value holds what
            /// is part of it though it may not look so (a blank at an end, quotes, a ~), under the
            /// message's "Fault" form, which says so in its last parameter.
            [[noreturn]] void RefuseValue(char const* in_state, std::string in_message, std::string const& in_key,
                                          kadro_wstring const& in_value, std::vector<kadro_wstring> in_parameters)
            {
                // The value is examined as UTF-8 text under its key. An empty answer means there
                // is nothing hidden to point out, and the message goes out as the caller named it.
                std::string const fault = ZEVUtils::ValueFault(in_key, Utf8(in_value));
                if (!fault.empty())
                {
                    // The identifier is extended, not replaced: ZEVSettingNotANumber becomes
                    // ZEVSettingNotANumberFault and takes one parameter more, appended last. Any
                    // message passed to this function therefore needs both forms in the driver's
                    // message texts, with the first parameters in the same order.
                    in_message += "Fault";
                    in_parameters.push_back(FromUtf8(fault));
                }
                KDRAISE(ErrorException, SQLState(in_state), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                        kadro_wstring(in_message.c_str()), in_parameters);
            }

            /// Present with a non-empty value.
            bool Given(wchar_t const* in_key, DAZConnSettingsMap const& in_settings, kadro_wstring& out_value)
            {
                Variant const* value = nullptr;
                // The order of the two tests matters: value is still null until the lookup has
                // reported success, so the emptiness test may only run after it. A key written
                // with nothing behind it counts as not given, just like a missing key.
                if (!DAZConnection::GetOptionalSetting(kadro_wstring(in_key), in_settings, &value) ||
                    value->GetWStringValue().IsEmpty())
                {
                    // out_value is left untouched here. Callers rely on it: they ignore the result
                    // and keep a field's default, or try a second key with the same variable.
                    return false;
                }
                out_value = value->GetWStringValue();
                return true;
            }

            // As Given, with the value converted to UTF-8. When it returns false out_text keeps
            // what it held, so a field passed straight in stays at its default. A caller that
            // reuses one variable for several keys must look at the result before using the
            // variable.
            bool GivenText(wchar_t const* in_key, DAZConnSettingsMap const& in_settings, std::string& out_text)
            {
                kadro_wstring value;
                if (!Given(in_key, in_settings, value))
                {
                    return false;
                }
                out_text = Utf8(value);
                return true;
            }

            // The same contract for a field held as a SecretString: false leaves it as it was. The
            // type of the third argument picks the overload, so changing a field's type in the
            // settings record silently changes which of the two is called.
            bool GivenText(wchar_t const* in_key, DAZConnSettingsMap const& in_settings,
                           Support::SecretString& out_secret)
            {
                kadro_wstring value;
                if (!Given(in_key, in_settings, value))
                {
                    return false;
                }
                out_secret = Utf8(value);
                return true;
            }

            /// The first key of the list that is given, else the first of the list.
            wchar_t const* FirstGiven(std::initializer_list<wchar_t const*> in_keys,
                                      DAZConnSettingsMap const& in_settings)
            {
                // Only the key is wanted, so the value found is dropped. An empty value does not
                // stop the search: with an empty first key and a filled second one, the second is
                // returned.
                kadro_wstring ignored;
                for (wchar_t const* key : in_keys)
                {
                    if (Given(key, in_settings, ignored))
                    {
                        return key;
                    }
                }
                // With no key given, the lookup that follows is made under the first name, which
                // makes the order of the list the order of preference. The list must not be empty,
                // since its first element is read without a test.
                return *in_keys.begin();
            }

            // Unlike GivenText this goes through GetRequiredSetting, so it is meant for keys the
            // connection cannot do without. It makes no emptiness test of its own and hands on
            // whatever text the lookup returns.
            std::string RequiredText(wchar_t const* in_key, DAZConnSettingsMap const& in_settings)
            {
                return Utf8(DAZConnection::GetRequiredSetting(kadro_wstring(in_key), in_settings).GetWStringValue());
            }

            /// A port or another 16-bit number of the settings, at least in_least (a Port of 0 names no
            /// port a connect could reach); anything else fails the connect with a message that names
            /// the key, the value and the numbers it takes.
            uint16_t Unsigned16(wchar_t const* in_key, kadro_wstring const& in_text, uint16_t in_least = 0)
            {
                try
                {
                    // Text that is not a 16-bit number leaves through the exception caught below,
                    // and a number under in_least simply falls out of the try block. Both end in
                    // the same refusal. For a Port of "0" with in_least 1, the conversion yields
                    // 0, the comparison fails, and the message names the key, "0", "1" and
                    // "65535".
                    uint16_t const number = NumberConverter::ConvertWStringToUInt16(in_text, true);
                    if (number >= in_least)
                    {
                        return number;
                    }
                }
                catch (ErrorException const&)
                {
                    // Refused below, as a number below the least is.
                }
                // RefuseValue does not return, which is why no return statement follows. The lower
                // bound is taken from in_least, so the range in the message stays right for each
                // caller, while the upper one is fixed by the 16-bit result type.
                RefuseValue("HY024", "ZEVSettingNotANumber", Utf8(kadro_wstring(in_key)), in_text,
                            {kadro_wstring(in_key), in_text, FromUtf8(std::to_string(in_least).c_str()),
                             kadro_wstring("65535")});
            }

            /// Refuses a value that names none of the accepted ones, listing them, and saying what in
            /// it is part of it though it may not look so (a blank at an end, quotes).
            [[noreturn]] void RefuseSetting(char const* in_key, kadro_wstring const& in_detail, char const* in_accepted)
            {
                RefuseValue("HY024", "ZEVInvalidSettingValue", in_key, in_detail,
                            {kadro_wstring(in_key), in_detail, kadro_wstring(in_accepted)});
            }

            /// A certificate or key file is read by its absolute path only: a relative one would be
            /// looked up in the working directory, so where the application was started would decide
            /// what is trusted.
            void RefuseRelativePath(wchar_t const* in_key, kadro_wstring const& in_path)
            {
                // The path is converted the same way CheckCertificateFile converts it for open(),
                // so the character tested is the one the system would see. Only a leading slash
                // passes: "certs/ca.pem", "./ca.pem" and "~/ca.pem" are refused, the last because
                // nothing here expands the ~.
                std::string const path = in_path.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                if (!path.empty() && ('/' == path[0]))
                {
                    return;
                }
                RefuseValue("HY024", "ZEVRelativeFilePath", Utf8(kadro_wstring(in_key)), in_path,
                            {kadro_wstring(in_key), in_path});
            }

            /// The protocol client takes the certificate and key files the driver names none of from
            /// the connection service (PGSERVICE) or PostgreSQL's variables, which a relative path
            /// there would make a look-up in the working directory too. in_rootNamed: the driver names
            /// the trusted authorities; in_defaultRootNamed: their fallback.
            void RefuseRelativeDefaults(bool in_rootNamed, bool in_defaultRootNamed)
            {
                for (ZEVClientDefault const& given : ZEVUtils::ClientDefaults())
                {
                    std::string const& keyword = given.keyword;
                    // An authority file the driver passes itself takes the place of the client's
                    // own default, so a relative default for that keyword does no harm and must
                    // not fail the connect. The other three file keywords have no such exemption.
                    bool const named = (("sslrootcert" == keyword) && in_rootNamed) ||
                                       (("ssldefaultrootcert" == keyword) && in_defaultRootNamed);
                    // Defaults that are not file names pass through the loop unchecked. A further
                    // keyword that names a file has to be added here, or its relative path would
                    // go unnoticed.
                    bool const file = ("sslcert" == keyword) || ("sslkey" == keyword) || ("sslcrl" == keyword) ||
                                      ("sslrootcert" == keyword) || ("ssldefaultrootcert" == keyword);
                    if (!file || named || ('/' == given.value[0]))
                    {
                        continue;
                    }
                    // The origin decides the message: a filled variable means the value came from
                    // the environment and is reported under that name. Otherwise the service and
                    // the keyword inside it are named, so the user learns where the path has to be
                    // changed. The first relative path found ends the loop.
                    if (!given.variable.empty())
                    {
                        KDRAISE(ErrorException, SQLState("HY024"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                kadro_wstring("ZEVRelativeFilePathVariable"),
                                std::vector<kadro_wstring>{FromUtf8(given.variable.c_str()),
                                                           FromUtf8(given.value.c_str())});
                    }
                    KDRAISE(ErrorException, SQLState("HY024"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                            kadro_wstring("ZEVRelativeFilePathService"),
                            std::vector<kadro_wstring>{FromUtf8(given.service.c_str()), FromUtf8(keyword.c_str()),
                                                       FromUtf8(given.value.c_str())});
                }
            }

            /// A certificate file named in SSLCertPath that cannot be read, or holds no certificate,
            /// would otherwise fail the handshake with a message that names neither the file nor the
            /// setting. The file is loaded as the protocol client loads it.
            void CheckCertificateFile(kadro_wstring const& in_path)
            {
                std::string const path = in_path.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                // Opening the file first gives a precise system error, such as a missing file or a
                // denied permission, before OpenSSL is involved. O_CLOEXEC keeps the descriptor
                // out of any program the application starts at the same moment.
                int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                // Saved at once, because later calls may overwrite errno. After a successful open
                // the value means nothing, and the block below replaces it.
                int error = errno;
                if (fd >= 0)
                {
                    struct stat status;
                    // A directory can be opened read-only without an error, so it has to be
                    // recognised separately and is reported as EISDIR. If fstat itself fails the
                    // error is set to 0, and the load below decides.
                    error = ((0 == fstat(fd, &status)) && S_ISDIR(status.st_mode)) ? EISDIR : 0;
                    close(fd);
                }
                if (0 != error)
                {
                    RefuseValue("08S01", "ZEVCertificateFileUnreadable", "SSLCertPath", in_path,
                                {in_path, kadro_wstring(kadro_strerror(error))});
                }
                // The store exists only to try the load and is freed before the result is looked
                // at, so neither outcome leaks it. Freeing a null store is allowed, which covers a
                // failed allocation as well.
                X509_STORE* const store = X509_STORE_new();
                // The error queue belongs to the thread and may hold entries from earlier OpenSSL
                // calls. Without emptying it, ERR_peek_error below, which returns the oldest
                // entry, could report a reason that has nothing to do with this file.
                ERR_clear_error();
                bool const loaded = (nullptr != store) && (1 == X509_STORE_load_file(store, path.c_str()));
                X509_STORE_free(store);
                if (loaded)
                {
                    return;
                }
                // There may be no reason text, either because the load failed without queuing an
                // error or because OpenSSL knows no string for the code. The fixed wording then
                // takes its place, as building a std::string from a null pointer is not allowed.
                char const* const found = ERR_reason_error_string(ERR_peek_error());
                std::string const reason = (nullptr == found) ? std::string("no certificate found") : found;
                // The reason has been copied by now. Emptying the queue keeps this failure from
                // being picked up by a later OpenSSL call on the same thread.
                ERR_clear_error();
                KDRAISE(ErrorException, SQLState("08S01"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                        kadro_wstring("ZEVCertificateFileHoldsNone"),
                        std::vector<kadro_wstring>{in_path, kadro_wstring(reason)});
            }

            // For settings the driver recognises but cannot carry out, hence SQLSTATE HYC00
            // (feature not implemented) where a bad value gets HY024. Only the key is named, since
            // no other value than off would be accepted.
            [[noreturn]] void RefuseTlsSetting(wchar_t const* in_key)
            {
                KDTHROW(ErrorException(SQLState("HYC00"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVUnsupportedTlsSetting"),
                                       std::vector<kadro_wstring>{kadro_wstring(in_key)}));
            }

            // Returns the path built into OpenSSL, or an empty string when there is none. Whether
            // the file exists and can be read is not looked at here, so ReadSettings tests that
            // before using it.
            std::string SystemTrustStore()
            {
                // OpenSSL's own default bundle: on Debian the system's certificate authorities.
                char const* const file = X509_get_default_cert_file();
                return (nullptr == file) ? std::string() : std::string(file);
            }
        }

        // The default stands in for a missing key only. A key that is present is converted by
        // GetBoolValue, and an exception from that conversion is not caught here, whereas the
        // 32-bit overload below falls back to its default.
        bool ZEVConnection::GetOptionalSettingDefault(kadro_wstring const& in_key,
                                                      DAZConnSettingsMap const& in_settings, bool in_default)
        {
            Variant const* value = nullptr;
            if (!GetOptionalSetting(in_key, in_settings, &value))
            {
                return in_default;
            }
            return value->GetBoolValue();
        }

        // Reads a number leniently: a missing key gives the default silently, an unusable value
        // gives it with a warning in the log. Callers with a stricter rule must check the result
        // themselves, as ReadKeepAlive does when it refuses a number out of range.
        int32_t ZEVConnection::GetOptionalSettingDefault(kadro_wstring const& in_key,
                                                         DAZConnSettingsMap const& in_settings, int32_t in_default)
        {
            Variant const* value = nullptr;
            if (!GetOptionalSetting(in_key, in_settings, &value))
            {
                return in_default;
            }
            // For these sizes zero and negative numbers are unusable too. A fetch size of "0"
            // converts without an error, fails the test below and ends as the default 100 with a
            // warning. For a key not in this list, such as the bulk workers, "0" or "-3" is
            // returned as it stands, so a new size setting has to be added here.
            bool const mustBePositive = in_key.IsEqual(kadro_wstring(ZEV_FETCH_KEY), false) ||
                                        in_key.IsEqual(kadro_wstring(ZEV_FETCH_KEY_ALT), false) ||
                                        in_key.IsEqual(kadro_wstring(ZEV_MAX_LONGVARCHAR), false) ||
                                        in_key.IsEqual(kadro_wstring(ZEV_MAX_BYTEA), false) ||
                                        in_key.IsEqual(kadro_wstring(ZEV_MAX_VARCHAR), false);
            try
            {
                int32_t const number = value->GetInt32Value();
                if (!mustBePositive || (number > 0))
                {
                    return number;
                }
            }
            catch (ErrorException const&)
            {
                // Not a 32-bit number: the default, with the warning below.
            }
            // The logger may be missing, and the two strings are built only when a warning would
            // really be written. The outcome is the same either way: the default is returned.
            ILogger* const log = GetLog();
            if ((nullptr != log) && (log->GetLogLevel() >= LOG_WARNING))
            {
                // The value given and the number used instead, which is what the driver works with.
                std::string const key = Utf8(in_key);
                std::string const given = Utf8(value->GetWStringValue());
                log->LogWarning(NAMESPACE_NAME, CLASS_NAME, "GetOptionalSettingDefault",
                                "The value \"%s\" of the connection setting %s is not a whole number%s: %d is used.",
                                given.c_str(), key.c_str(), mustBePositive ? " of at least 1" : "", in_default);
            }
            return in_default;
        }

        // The single way from an encrypted setting to its plain text, shared by the password, the
        // proxy password and the IAM secrets. in_scope is handed through unchanged from
        // ReadSettings and must match the way the value was encrypted.
        std::string ZEVConnection::Decrypt(std::string const& in_value, EncryptionMethod in_scope)
        {
            try
            {
                return ZEVPropertyUtils::DecryptProperty(in_value, in_scope);
            }
            catch (ErrorException const& e)
            {
                // Never connect with an empty or wrong secret: the connect fails with the reason.
                KD_TRACE(1, "Exception: %s", "decryption of a connection setting failed");
                if (nullptr != GetLog())
                {
                    GetLog()->LogError(NAMESPACE_NAME, CLASS_NAME, "Connect", e);
                }
                // A bare throw passes on the original exception with its type and message, so the
                // caller sees the same reason that was just logged. No caller gets a value back
                // after a failure.
                throw;
            }
        }

        // Fills m_settings from the connection keys in an order that later steps depend on: IAM
        // before user, password and server, TLS before the trust store, all fetch flags before
        // their conflicts are resolved. Any step may throw, which leaves the record partly filled,
        // so it is usable only after a normal return.
        void ZEVConnection::ReadSettings(DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope)
        {
            // Many readers leave a field alone when its key is not given. Starting from a fresh
            // record makes those fields hold their defaults, not values of an earlier call on the
            // same connection.
            m_settings = ZEVSettings();
            // Has to come first: ReadUser, ReadPassword and ReadServer look at m_iamEnabled to
            // decide whether their keys are required. Moved below them, an IAM connection without
            // a user or server would be treated as an ordinary one.
            SetIamSettings(in_settings, in_scope);
            ReadUser(in_settings);

            if (nullptr != Platform::s_platform)
            {
                m_settings.m_applicationName = Platform::s_platform->GetApplicationName();
            }
            AttributeData* const version = GetParentEnvironment()->GetProperty(DAZ_ENV_ODBC_VERSION);
            // Only an explicit 2 selects the ODBC 2 behaviour. An environment without the
            // property, or with any other number, counts as ODBC 3.
            m_settings.m_isODBC3 = (nullptr == version) || (2 != version->GetInt32Value());

            m_settings.m_boolsAsChar =
                GetOptionalSettingDefault(kadro_wstring(ZEV_BOOL_AS_CHAR_KEY), in_settings, true);
            m_settings.m_textAsLongVarchar =
                GetOptionalSettingDefault(kadro_wstring(ZEV_TEXT_AS_LONGVARCHAR), in_settings, true);
            m_settings.m_useUnicode = GetOptionalSettingDefault(kadro_wstring(ZEV_CHECK_UNICODE), in_settings, true);
            m_settings.m_moneyAsDecimal =
                GetOptionalSettingDefault(kadro_wstring(ZEV_MONEY_AS_DECIMAL_KEY), in_settings, false);
            m_settings.m_byteaAsLongVarBinary =
                GetOptionalSettingDefault(kadro_wstring(ZEV_BYTEA_AS_LONGVARBINARY_KEY), in_settings, true);
            GetOptionalSettingDefault(kadro_wstring(ZEV_USE_KERBEROS_KEY), in_settings, false);
            m_settings.m_useKerberos = false;

            ReadPassword(in_settings, in_scope);
            // Must follow ReadPassword. With IAM on, a secret key given under its own name wins
            // and the password fills in only when there is none. With IAM off, SetIamSettings has
            // read no secret key, so the field receives the password here.
            if (m_settings.m_secretAccessKey.empty())
            {
                m_settings.m_secretAccessKey = m_settings.m_password;
            }
            ReadServer(in_settings);
            m_settings.m_database = RequiredText(ZEV_DATABASE_KEY, in_settings);

            kadro_wstring port;
            // The default 5439 applies to a missing or empty Port only. A value that is given but
            // unusable, such as "0", "70000" or "abc", fails the connect, so nobody ends up on a
            // port they did not ask for.
            m_settings.m_port = Given(ZEV_PORT_KEY, in_settings, port) ? Unsigned16(ZEV_PORT_KEY, port, 1) : 5439;

            ReadTlsSettings(in_settings);
            ReadProxySettings(in_settings, in_scope);

            m_settings.m_singleRowMode =
                GetOptionalSettingDefault(kadro_wstring(ZEV_SINGLE_ROW_MODE), in_settings, false);
            m_settings.m_useDeclareFetch =
                GetOptionalSettingDefault(kadro_wstring(ZEV_USE_DECLARE_FETCH_MODE), in_settings, false);
            // The second key is asked only when the first did not switch the mode on, so either of
            // them can turn it on. With the first off and the alternative on, the result is on:
            // the alternative cannot be overruled by an explicit off.
            if (!m_settings.m_useDeclareFetch)
            {
                m_settings.m_useDeclareFetch =
                    GetOptionalSettingDefault(kadro_wstring(ZEV_USE_DECLARE_FETCH_MODE_ALT), in_settings, false);
            }
            m_settings.m_useMultipleStatements =
                GetOptionalSettingDefault(kadro_wstring(ZEV_USE_MULTIPLE_STATEMENTS), in_settings, false);

            m_settings.m_useSystemTrustStore =
                GetOptionalSettingDefault(kadro_wstring(ZEV_USE_SYSTEM_TRUST_STORE), in_settings, true);
            m_settings.m_allowSelfSignedServerCert =
                GetOptionalSettingDefault(kadro_wstring(ZEV_ALLOW_SELF_SIGNED_CERT), in_settings, false);
            m_settings.m_checkCertRevocation =
                GetOptionalSettingDefault(kadro_wstring(ZEV_CHECK_CERT_REVOCATION), in_settings, false);
            // Neither can be honoured by the protocol client: refused rather than ignored, so that
            // nobody believes a certificate is checked in a way it is not.
            if (m_settings.m_allowSelfSignedServerCert)
            {
                RefuseTlsSetting(ZEV_ALLOW_SELF_SIGNED_CERT);
            }
            if (m_settings.m_checkCertRevocation)
            {
                RefuseTlsSetting(ZEV_CHECK_CERT_REVOCATION);
            }
            // A certificate path named by the user wins over the system's bundle, so this has to
            // run after ReadTlsSettings. m_sslCertPathGiven stays false here, which keeps a path
            // chosen by the driver distinguishable from one the user gave.
            if (m_settings.m_useSystemTrustStore && m_settings.m_sslCertPath.IsEmpty())
            {
                std::string const store = SystemTrustStore();
                // An unreadable or missing bundle is not an error: the path just stays empty. The
                // check of the client's own defaults below then also covers sslrootcert, because
                // the driver names no authorities in that case.
                if (!store.empty() && (0 == access(store.c_str(), R_OK)))
                {
                    m_settings.m_sslCertPath = kadro_wstring(reinterpret_cast<unsigned char const*>(store.data()),
                                                             static_cast<int>(store.size()), ENC_UTF_8);
                }
            }
            // A client certificate, its key, a revocation list; the authorities when none is named.
            RefuseRelativeDefaults(!m_settings.m_sslCertPath.IsEmpty(), !ZEVProductUtils::GetDefaultCaFile().IsEmpty());

            ReadFetchSettings(in_settings);
            // Needs the final values of single-row mode, declare/fetch and multiple statements, so
            // a change to any of those three flags belongs above this call.
            ResolveFetchModeConflicts();

            m_settings.m_enforceSingleStatement =
                GetOptionalSettingDefault(kadro_wstring(ZEV_ENFORCE_SINGLE_STATEMENT), in_settings, false);
            m_settings.m_enableTableTypes =
                GetOptionalSettingDefault(kadro_wstring(ZEV_ENABLE_TABLE_TYPES), in_settings, false);
            m_settings.m_readOnly = GetOptionalSettingDefault(kadro_wstring(ZEV_READ_ONLY), in_settings, false);
            m_settings.m_databaseMetadataCurrentDbOnly =
                GetOptionalSettingDefault(kadro_wstring(ZEV_DATABASE_METADATA_CURRENT_DB_ONLY), in_settings, true);
            m_settings.m_datashareEnabled = false;

            ReadMinTls(in_settings);
            ReadKeepAlive(in_settings);
        }

        // The user name may come under three keys, the first filled one winning. With IAM on it is
        // optional: the result of GivenText is ignored and m_user stays as it was. Without IAM the
        // key is looked up as a required setting.
        void ZEVConnection::ReadUser(DAZConnSettingsMap const& in_settings)
        {
            wchar_t const* const key = FirstGiven({ZEV_UID_KEY, ZEV_USERNAME_KEY, ZEV_USERNAME_KEY_ALT}, in_settings);
            if (m_settings.m_iamEnabled)
            {
                GivenText(key, in_settings, m_settings.m_user);
                return;
            }
            m_settings.m_user = RequiredText(key, in_settings);
        }

        // Works in two ways. With IAM or Kerberos on, a password is optional and nothing given
        // leaves it empty. Otherwise one of the three keys is required. In both, a plain password
        // is preferred to an encrypted one, so the encrypted value is not even decrypted when a
        // plain one is there.
        void ZEVConnection::ReadPassword(DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope)
        {
            if (m_settings.m_iamEnabled || m_settings.m_useKerberos)
            {
                if (GivenText(ZEV_PWD_KEY, in_settings, m_settings.m_password) ||
                    GivenText(ZEV_PASSWORD_KEY, in_settings, m_settings.m_password))
                {
                    return;
                }
                std::string encrypted;
                if (GivenText(ZEV_EPWD_KEY, in_settings, encrypted))
                {
                    m_settings.m_password = Decrypt(encrypted, in_scope);
                }
                return;
            }
            wchar_t const* const key = FirstGiven({ZEV_PWD_KEY, ZEV_PASSWORD_KEY, ZEV_EPWD_KEY}, in_settings);
            std::string value = RequiredText(key, in_settings);
            // FirstGiven returns the key and not its kind, so the name has to be compared to know
            // whether the text still needs decrypting. If none was given the key is ZEV_PWD_KEY,
            // and nothing is decrypted.
            if (kadro_wstring(key).IsEqual(kadro_wstring(ZEV_EPWD_KEY), true))
            {
                value = Decrypt(value, in_scope);
            }
            m_settings.m_password = std::move(value);
        }

        // Follows the rule of ReadUser: three keys in order of preference, optional with IAM on,
        // required without it.
        void ZEVConnection::ReadServer(DAZConnSettingsMap const& in_settings)
        {
            wchar_t const* const key = FirstGiven({ZEV_SERVERNAME_KEY, ZEV_HOST_KEY, ZEV_HOST_KEY_ALT}, in_settings);
            if (m_settings.m_iamEnabled)
            {
                GivenText(key, in_settings, m_settings.m_server);
                return;
            }
            m_settings.m_server = RequiredText(key, in_settings);
        }

        void ZEVConnection::ReadTlsSettings(DAZConnSettingsMap const& in_settings)
        {
            kadro_wstring mode;
            if (Given(ZEV_SSL_MODE, in_settings, mode))
            {
                // Lower case first, so that "Verify-Full" is accepted like "verify-full". The
                // stored mode is this lower-case form, and the test of its first letter further
                // down depends on that. A refusal shows the value in lower case too.
                mode.ToLower(kadro_wstring::LOCALE_US);
                if (!ZEVProductUtils::IsValidSSLMode(mode))
                {
                    // A mistyped mode must not quietly become another one.
                    RefuseSetting("SSLmode", mode, "disable, allow, prefer, require, verify-ca and verify-full");
                }
                m_settings.m_sslMode = Utf8(mode);
            }
            else
            {
                // The value from the driver's identity file affects only what is logged. A file
                // that says "disable" leads to the message about an invalid default, while the
                // mode in use remains DEFAULT_SSL_MODE.
                kadro_wstring fileDefault = DSProductHelper::GetDriverIDValue(kadro_wstring(ZEV_SSL_DRIVER_ID_KEY));
                std::string const fromFile = Utf8(fileDefault.ToLower(kadro_wstring::LOCALE_US));
                m_settings.m_sslMode = DSCommonSSLUtils::DEFAULT_SSL_MODE;
                ILogger* const log = GetLog();
                // The identity file may only repeat the default: it never loosens TLS.
                if ((nullptr != log) && (log->GetLogLevel() >= LOG_INFO))
                {
                    if (fromFile.empty() || (fromFile == DSCommonSSLUtils::DEFAULT_SSL_MODE))
                    {
                        log->LogInfo(NAMESPACE_NAME, CLASS_NAME, "Connect", "SSLmode not given, using the default: %s",
                                     DSCommonSSLUtils::DEFAULT_SSL_MODE);
                    }
                    else
                    {
                        log->LogInfo(NAMESPACE_NAME, CLASS_NAME, "Connect", "Invalid default SSL mode, using %s.",
                                     DSCommonSSLUtils::DEFAULT_SSL_MODE);
                    }
                }
            }
            kadro_wstring certPath;
            if (Given(ZEV_SSL_CERT_PATH, in_settings, certPath))
            {
                // Applies in every mode, even those that do not open the file, so a relative path
                // fails the connect with SSLmode "disable" as well.
                RefuseRelativePath(ZEV_SSL_CERT_PATH, certPath);
                m_settings.m_sslCertPath = certPath;
                m_settings.m_sslCertPathGiven = true;
                // Only the verifying modes read the file.
                if ('v' == m_settings.m_sslMode[0])
                {
                    // Of the six accepted modes only verify-ca and verify-full start with a v.
                    // With "require", a path to a missing file is stored without complaint. The
                    // mode must already be settled at this point, which is why it is read before
                    // the path.
                    CheckCertificateFile(certPath);
                }
            }
        }

        void ZEVConnection::ReadProxySettings(DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope)
        {
            // The host switches the whole group on: without it the port, user and password keys
            // are not read at all, even if they are given.
            if (!GivenText(ZEV_PROXYHOST_KEY, in_settings, m_settings.m_proxyHost))
            {
                return;
            }
            m_settings.m_proxyPort =
                static_cast<uint32_t>(GetOptionalSettingDefault(kadro_wstring(ZEV_PROXYPORT_KEY), in_settings, 0));
            std::string credentials;
            if (!GivenText(ZEV_PROXYUID_KEY, in_settings, credentials))
            {
                return;
            }
            // The credentials take the form user:password and are then Base64-encoded, as HTTP
            // Basic authentication expects. User "bob" with password "x" gives "bob:x" and is
            // stored as "Ym9iOng=". The colon stays when no password is given, so "bob" alone
            // becomes "bob:".
            credentials += ":";
            std::string password;
            if (GivenText(ZEV_PROXYPWD_KEY, in_settings, password))
            {
                credentials += password;
            }
            else if (GivenText(ZEV_EPROXYPWD_KEY, in_settings, password))
            {
                password = Decrypt(password, in_scope);
                credentials += password;
            }
            std::string encoded;
            DSEncryptionUtils::BinaryToBase64String(reinterpret_cast<unsigned char const*>(credentials.data()),
                                                    credentials.size(), encoded);
            m_settings.m_proxyCredentials = std::move(encoded);
            // OPENSSL_cleanse is used because a compiler may drop an ordinary memset on memory
            // that is about to be freed. credentials holds at least the colon, so its first
            // character exists; password can be empty and is tested before its first character is
            // addressed.
            OPENSSL_cleanse(&credentials[0], credentials.size());
            if (!password.empty())
            {
                OPENSSL_cleanse(&password[0], password.size());
            }
        }

        void ZEVConnection::ReadFetchSettings(DAZConnSettingsMap const& in_settings)
        {
            kadro_wstring ignored;
            // The alternative key is used whenever the main one is missing or empty, also when
            // neither is given; the lookup then finds nothing and the default of 100 applies.
            kadro_wstring const fetchKey(Given(ZEV_FETCH_KEY, in_settings, ignored) ? ZEV_FETCH_KEY
                                                                                    : ZEV_FETCH_KEY_ALT);
            m_settings.m_fetchSize = GetOptionalSettingDefault(fetchKey, in_settings, 100);
            if (m_settings.m_fetchSize < 1)
            {
                m_settings.m_fetchSize = 100;
            }
            int32_t const workers = GetOptionalSettingDefault(kadro_wstring(ZEV_BULK_WORKERS_KEY), in_settings, 0);
            // Negative numbers are raised to 0 before the conversion. Without that, -3 would turn
            // into 4294967293 workers in the unsigned field.
            m_settings.m_bulkWorkers = static_cast<uint32_t>(std::max(workers, 0));
            // Each row ties a key and its default to the field it fills, with the field held by
            // reference, so the loop writes straight into m_settings. A further size needs a row
            // here and an entry in the list of keys that must be positive.
            struct
            {
                wchar_t const* key;
                int32_t defaultValue;
                uint32_t& field;
            } const sizes[] = {{ZEV_MAX_LONGVARCHAR, 8190, m_settings.m_maxLongVarchar},
                               {ZEV_MAX_VARCHAR, 255, m_settings.m_maxVarchar},
                               {ZEV_MAX_BYTEA, 255, m_settings.m_maxBytea}};
            for (auto const& size : sizes)
            {
                int32_t const value =
                    GetOptionalSettingDefault(kadro_wstring(size.key), in_settings, size.defaultValue);
                // The default is a positive number in each row, so the value converted to unsigned
                // is at least 1. A maximum varchar length of "0" therefore ends as 255.
                size.field = static_cast<uint32_t>((value < 1) ? size.defaultValue : value);
            }
        }

        // Tells the application that an option it asked for is not in effect. A registered
        // listener gets a warning with SQLSTATE 01S02 (option value changed); the log is the
        // fallback for when there is no listener, so the notice does not appear in both places.
        void ZEVConnection::WarnOptionSwitchedOff(char const* in_switchedOff, char const* in_winner)
        {
            IWarningListener* const listener = GetConnectionIWarningListener();
            if (nullptr != listener)
            {
                listener->PostWarning(
                    SQLState("01S02"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                    kadro_wstring("ZEVOptionsGetResultSetsWarning"),
                    std::vector<kadro_wstring>{kadro_wstring(in_switchedOff), kadro_wstring(in_winner)}, -1, -1);
                return;
            }
            ILogger* const log = GetLog();
            if ((nullptr != log) && (log->GetLogLevel() >= LOG_INFO))
            {
                log->LogInfo(NAMESPACE_NAME, CLASS_NAME, "Connect", "%s is switched off because %s is on.",
                             in_switchedOff, in_winner);
            }
        }

        // Leaves at most one of the three modes on, with declare/fetch ahead of single-row mode
        // and that ahead of multiple statements. With all three on, the first test drops
        // single-row mode, the second no longer applies, and the third drops multiple statements.
        void ZEVConnection::ResolveFetchModeConflicts()
        {
            if (m_settings.m_singleRowMode && m_settings.m_useDeclareFetch)
            {
                m_settings.m_singleRowMode = false;
                WarnOptionSwitchedOff("SingleRowMode", "UseDeclareFetch");
            }
            // Runs after single-row mode may have been dropped above. In the reverse order
            // multiple statements could be switched off in the name of a mode that is itself
            // switched off a moment later, and the warning would name the wrong winner.
            if (m_settings.m_useMultipleStatements && m_settings.m_singleRowMode)
            {
                m_settings.m_useMultipleStatements = false;
                WarnOptionSwitchedOff("UseMultipleStatements", "SingleRowMode");
            }
            if (m_settings.m_useDeclareFetch && m_settings.m_useMultipleStatements)
            {
                m_settings.m_useMultipleStatements = false;
                WarnOptionSwitchedOff("UseMultipleStatements", "UseDeclareFetch");
            }
        }

        void ZEVConnection::ReadMinTls(DAZConnSettingsMap const& in_settings)
        {
            // DS_TLS_UNRESTRICTED serves as the mark for "nothing chosen yet" throughout this
            // method. It never remains as the outcome of a given version, because such a value is
            // refused below.
            m_settings.m_minTls = DS_TLS_UNRESTRICTED;
            kadro_wstring text;
            if (Given(ZEV_MIN_TLS, in_settings, text) || Given(ZEV_MIN_TLS_ALT, in_settings, text))
            {
                m_settings.m_minTls = ZEVUtils::ParseTLSVersion(text);
                if (DS_TLS_UNRESTRICTED == m_settings.m_minTls)
                {
                    // A version that names none must not quietly become the default.
                    RefuseSetting("Min_TLS", text, "1.0, 1.1, 1.2 and 1.3");
                }
            }
            // Reached with a version only if the user gave a valid one, so the identity file and
            // the built-in default cannot override it.
            if (DS_TLS_UNRESTRICTED != m_settings.m_minTls)
            {
                return;
            }
            DSCommonSSLUtils::GetDefaultMinTlsFromDID(m_settings.m_minTls);
            // Taken before the default is filled in, as afterwards the two sources could no longer
            // be told apart and the log would credit the wrong one.
            bool const fromFile = (DS_TLS_UNRESTRICTED != m_settings.m_minTls);
            if (!fromFile)
            {
                m_settings.m_minTls = DSCommonSSLUtils::DEFAULT_MIN_TLS;
            }
            ILogger* const log = GetLog();
            if ((nullptr != log) && (log->GetLogLevel() >= LOG_INFO))
            {
                // The number printed after "1." is the numeric value of the enumerator itself, so
                // the text is right only as long as those values match the minor versions.
                log->LogInfo(NAMESPACE_NAME, CLASS_NAME, "Connect",
                             fromFile ? "Min_TLS not given, using the driver identity file's: 1.%d"
                                      : "Min_TLS not given, using the default: 1.%d",
                             static_cast<int>(m_settings.m_minTls));
            }
        }

        // Reads four settings through one table: main key, alternative key, default, largest
        // accepted value and the field to fill. The defaults lie inside their ranges, so settings
        // that are not given cannot cause a refusal.
        void ZEVConnection::ReadKeepAlive(DAZConnSettingsMap const& in_settings)
        {
            // The most the system's socket options take: seconds for the first two, probes for the
            // count. A value past them would reach the session as a number it cannot read.
            struct
            {
                wchar_t const* key;
                wchar_t const* alias;
                int32_t defaultValue;
                int32_t most;
                uint32_t& field;
            } const pairs[] = {
                {ZEV_KEEPALIVES, ZEV_KEEPALIVES_ALT, 1, 1, m_settings.m_keepAlive},
                {ZEV_KEEPALIVE_TIME, ZEV_KEEPALIVE_TIME_ALT, 0, 32767, m_settings.m_keepAliveTime},
                {ZEV_KEEPALIVE_INTERVAL, ZEV_KEEPALIVE_INTERVAL_ALT, 0, 32767, m_settings.m_keepAliveInterval},
                {ZEV_KEEPALIVES_COUNT, ZEV_KEEPALIVES_COUNT_ALT, 0, 127, m_settings.m_keepAliveCount}};
            for (auto const& pair : pairs)
            {
                kadro_wstring ignored;
                // The chosen key is also the one named in the error below, so a user who wrote the
                // alternative name sees that name in the message.
                wchar_t const* const key = Given(pair.key, in_settings, ignored) ? pair.key : pair.alias;
                int32_t const value = GetOptionalSettingDefault(kadro_wstring(key), in_settings, pair.defaultValue);
                // Text that is no number has already become the default with a warning; a real
                // number out of range fails the connect instead. For the count, "127" is stored,
                // "128" and "-1" are refused, and "abc" ends as 0. The lower bound also makes the
                // conversion to unsigned below lossless.
                if ((value < 0) || (value > pair.most))
                {
                    KDTHROW(ErrorException(SQLState("HY024"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                           kadro_wstring("ZEVSettingOutOfRange"),
                                           std::vector<kadro_wstring>{
                                               kadro_wstring(key), NumberConverter::ConvertInt32ToWString(value),
                                               kadro_wstring("0"), NumberConverter::ConvertInt32ToWString(pair.most)}));
                }
                pair.field = static_cast<uint32_t>(value);
            }
        }

        // Reads the settings for IAM sign-in. With IAM off it returns before the first of them, so
        // those fields keep the defaults of a fresh record and mistakes in such keys, a relative
        // CaFile for instance, do not fail an ordinary connect.
        void ZEVConnection::SetIamSettings(DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope)
        {
            m_settings.m_iamEnabled = GetOptionalSettingDefault(kadro_wstring(ZEV_IAM_KEY), in_settings, false);
            if (!m_settings.m_iamEnabled)
            {
                return;
            }
            ZEVSettings& s = m_settings;
            GivenText(L"AccessKeyID", in_settings, s.m_accessKeyId);
            std::string encrypted;
            // The encrypted form is looked up only when the plain one is missing, so a plain
            // secret wins and a leftover encrypted value that can no longer be decrypted does not
            // matter. client_secret below follows the same pattern.
            if (!GivenText(L"SecretAccessKey", in_settings, s.m_secretAccessKey) &&
                GivenText(L"SecretAccessKeyEncrypted", in_settings, encrypted))
            {
                s.m_secretAccessKey = Decrypt(encrypted, in_scope);
            }
            GivenText(L"SessionToken", in_settings, s.m_sessionToken);
            kadro_wstring region;
            if (Given(L"Region", in_settings, region))
            {
                s.m_region = Utf8(region.Trim().ToLower(kadro_wstring::LOCALE_US));
            }
            int32_t const duration = GetOptionalSettingDefault(kadro_wstring(L"IAMDuration"), in_settings, 900);
            // Kept between 900 and 3600 without a message: 60 becomes 900, 5000 becomes 3600, and
            // 1800 stays. The separate "duration" key further down goes into another field and is
            // not limited this way.
            s.m_iamDuration = (duration > 3600) ? 3600 : ((duration < 900) ? 900 : duration);
            GivenText(L"ClusterId", in_settings, s.m_clusterId);
            GivenText(L"DbUser", in_settings, s.m_dbUser);
            Given(L"DbGroups", in_settings, s.m_dbGroups);
            s.m_forceLowercase = GetOptionalSettingDefault(kadro_wstring(L"ForceLowercase"), in_settings, false);
            GivenText(L"Profile", in_settings, s.m_profile);
            Given(L"EndpointUrl", in_settings, s.m_endpointUrl);
            GivenText(L"AuthType", in_settings, s.m_authType);
            s.m_autoCreate = GetOptionalSettingDefault(kadro_wstring(L"AutoCreate"), in_settings, false);
            kadro_wstring path;
            if (Given(L"CaPath", in_settings, path))
            {
                RefuseRelativePath(L"CaPath", path);
                s.m_caPath = Utf8(path);
            }
            // path is shared with CaPath above. That is harmless because Given replaces the whole
            // value on success, and on failure the else branch does not read it.
            if (Given(L"CaFile", in_settings, path))
            {
                RefuseRelativePath(L"CaFile", path);
                s.m_caFile = Utf8(path);
            }
            else
            {
                // Without a CaFile the driver's default authority file is used. It does not pass
                // through RefuseRelativePath, which is meant for paths the user typed.
                s.m_caFile = ZEVProductUtils::GetDefaultCaFile().GetAsAnsiString(kadro_wstring::s_appCharEncoding);
            }
            GivenText(L"app_name", in_settings, s.m_appName);
            GivenText(L"partner_spid", in_settings, s.m_partnerSpid);
            GivenText(L"loginToRp", in_settings, s.m_loginToRp);
            Given(L"plugin_name", in_settings, s.m_pluginName);
            Given(L"idp_host", in_settings, s.m_idpHost);
            kadro_wstring number;
            // For the numeric keys from here on, a missing one leaves the record's default in
            // place, while a given one must be a 16-bit number or the connect fails. No lower
            // bound is passed, so 0 is accepted, unlike for Port.
            if (Given(L"idp_port", in_settings, number))
            {
                s.m_idpPort = Unsigned16(L"idp_port", number);
            }
            GivenText(L"idp_tenant", in_settings, s.m_idpTenant);
            if (!GivenText(L"client_secret", in_settings, s.m_clientSecret) &&
                GivenText(L"client_secret_encrypted", in_settings, encrypted))
            {
                s.m_clientSecret = Decrypt(encrypted, in_scope);
            }
            GivenText(L"client_id", in_settings, s.m_clientId);
            if (Given(L"idp_response_timeout", in_settings, number))
            {
                s.m_idpResponseTimeout = Unsigned16(L"idp_response_timeout", number);
            }
            GivenText(L"login_url", in_settings, s.m_loginUrl);
            GivenText(L"role_zid", in_settings, s.m_roleZid);
            GivenText(L"web_identity_token", in_settings, s.m_webIdentityToken);
            if (Given(L"duration", in_settings, number))
            {
                s.m_duration = Unsigned16(L"duration", number);
            }
            GivenText(L"role_session_name", in_settings, s.m_roleSessionName);
            GivenText(L"dbgroups_filter", in_settings, s.m_dbGroupsFilter);
            if (Given(L"listen_port", in_settings, number))
            {
                s.m_listenPort = Unsigned16(L"listen_port", number);
            }
            Given(L"app_id", in_settings, s.m_appId);
            Given(L"preferred_role", in_settings, s.m_preferredRole);
            s.m_sslInsecure = GetOptionalSettingDefault(kadro_wstring(L"ssl_insecure"), in_settings, false);
            s.m_instanceProfile = GetOptionalSettingDefault(kadro_wstring(L"InstanceProfile"), in_settings, false);
            // The proxy for HTTPS has its own fields, apart from those ReadProxySettings fills.
            // Without a host, neither its port nor its credentials are read.
            if (GivenText(L"https_proxy_host", in_settings, s.m_httpsProxyHost))
            {
                s.m_httpsProxyPort = static_cast<uint32_t>(
                    GetOptionalSettingDefault(kadro_wstring(L"https_proxy_port"), in_settings, 0));
                // The chain reads from left to right: without a user name no password is looked
                // up, and the encrypted password is tried only when the plain one is missing.
                // Reordering it would change which keys are read.
                if (GivenText(L"https_proxy_username", in_settings, s.m_httpsProxyUser) &&
                    !GivenText(L"https_proxy_password", in_settings, s.m_httpsProxyPassword) &&
                    GivenText(L"https_proxy_encrypted_password", in_settings, encrypted))
                {
                    s.m_httpsProxyPassword = Decrypt(encrypted, in_scope);
                }
            }
            s.m_idpUseHttpsProxy = GetOptionalSettingDefault(kadro_wstring(L"idp_use_https_proxy"), in_settings, false);
        }
    }
}
