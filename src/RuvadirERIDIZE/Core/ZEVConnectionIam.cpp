// Cloud sign-in on connect, and the process's cache of its credentials.

#include "Core/ZEVConnection.h"

#include "CloudClient/core/Kiv.h"
#include "CloudClient/core/utils/DateTime.h"
#include "Core/ZEVConnectionKeys.h"
#include "IAM/ZEVIamClient.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using DAZ::DAZConnSettingsMap;

        namespace
        {
            /// Credentials this close to their expiry are not served: the connect that uses them
            /// still has to reach the server, and the clocks of client and service may differ.
            int64_t const ZEV_IAM_CACHE_MARGIN_MS = 60000;

            /// One entry for the whole process, for the life of the library (hence static),
            /// guarded by its own lock. The key is a digest: no secret of the settings is kept.
            struct IamCache
            {
                std::recursive_mutex m_lock;
                ZEVCredentials m_credentials;
                std::string m_key;
            };

            IamCache& TheIamCache()
            {
                static IamCache s_cache;
                return s_cache;
            }

            /// The digest's key: random, made once per process, so a digest tells nothing outside it.
            std::vector<unsigned char> const& DigestKey()
            {
                static std::vector<unsigned char> const s_key = []
                {
                    std::vector<unsigned char> key(32);
                    if (1 != RAND_bytes(key.data(), static_cast<int>(key.size())))
                    {
                        // Without a random key no digest is made, and the cache serves nobody.
                        key.clear();
                    }
                    return key;
                }();
                return s_key;
            }

            /// Appends one length-prefixed field: no two lists of fields give the same text.
            void AddField(std::string& io_text, std::string const& in_field)
            {
                io_text += std::to_string(in_field.size());
                io_text += ':';
                io_text += in_field;
            }
        }

        std::string ZEVConnection::IamCacheKey(DAZConnSettingsMap const& in_settings, std::string const& in_identity)
        {
            std::vector<unsigned char> const& key = DigestKey();
            if (key.empty())
            {
                return std::string();
            }
            // Every key but those marked as keeping the sign-in, by its first given name: an alias
            // gives the same digest as the name.
            std::string text;
            for (ZEVSettingKey const& entry : ZEV_CONNECTION_SETTING_KEYS)
            {
                if (entry.keepsSignIn)
                {
                    continue;
                }
                std::string value;
                for (wchar_t const* name : {entry.name, entry.aliases[0], entry.aliases[1]})
                {
                    Variant const* given = nullptr;
                    if ((nullptr != name) && GetOptionalSetting(kadro_wstring(name), in_settings, &given) &&
                        !given->GetWStringValue().IsEmpty())
                    {
                        value = given->GetWStringValue().GetAsAnsiString(ENC_UTF_8);
                        break;
                    }
                }
                AddField(text, kadro_wstring(entry.name).GetAsAnsiString(ENC_UTF_8));
                AddField(text, value);
                OPENSSL_cleanse(&value[0], value.size());
            }
            AddField(text, in_identity);
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            unsigned char const* const made =
                HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                     reinterpret_cast<unsigned char const*>(text.data()), text.size(), digest, &length);
            OPENSSL_cleanse(&text[0], text.size());
            return (nullptr == made) ? std::string() : std::string(reinterpret_cast<char const*>(digest), length);
        }

        void ZEVConnection::EnableIamAuthentication(DAZConnSettingsMap const& in_settings)
        {
            if (!m_settings.m_iamEnabled)
            {
                return;
            }
            // Before anything is asked of a service, the default chain's metadata services included.
            ZEVIamClient::ValidateConnectionAttributes(m_settings);
            // The default chain finds its keys at run time (environment, profile files): they are
            // the identity, and part of the key, so another identity never gets these credentials.
            std::unique_ptr<Kiv::APIUser> runtime;
            std::string identity;
            ZEVIamClient::Provider resolved;
            if (ZEVIamClient::InferCredentialsProvider(m_settings).empty())
            {
                runtime.reset(new Kiv::APIUser());
                resolved = ZEVIamClient::ResolveDefaultChain(identity, GetLog());
            }
            std::string const key = IamCacheKey(in_settings, identity);
            OPENSSL_cleanse(&identity[0], identity.size());
            ZEVCredentials credentials;
            if (!GetIamCachedSettings(credentials, m_settings, key))
            {
                // The sign-in client does the whole exchange in its constructor; a failure ends
                // the connect and leaves the cache as it was.
                // The login time-out bounds the sign-in too, counted from here.
                DriverIamSupport::IAMSignInDeadline const deadline =
                    ZEVIamClient::SignInDeadline(EffectiveLoginTimeout(GetUInt32Property(DAZ::DAZ_CONN_LOGIN_TIMEOUT)),
                                                 std::getenv("PGCONNECT_TIMEOUT"), ZEV_DEFAULT_LOGIN_TIMEOUT_SECONDS);
                RunningSignIn const running(*this, deadline);
                credentials = ZEVIamClient(m_settings, GetLog(), deadline, resolved).GetCredentials();
                SetIamCachedSettings(credentials, key);
                deadline.ThrowIfCancelled();
            }
            UpdateConnectionSettingsWithCredentials(credentials);
        }

        ZEVConnection::RunningSignIn::RunningSignIn(ZEVConnection& io_connection,
                                                    DriverIamSupport::IAMSignInDeadline const& in_deadline) :
            m_connection(io_connection)
        {
            std::lock_guard<std::mutex> guard(m_connection.m_cancelLock);
            m_connection.m_signIn.reset(new DriverIamSupport::IAMSignInDeadline(in_deadline));
            if (m_connection.m_cancelled)
            {
                in_deadline.Cancel();
            }
        }

        ZEVConnection::RunningSignIn::~RunningSignIn()
        {
            std::lock_guard<std::mutex> guard(m_connection.m_cancelLock);
            m_connection.m_signIn.reset();
        }

        void ZEVConnection::OnCancel()
        {
            std::lock_guard<std::mutex> guard(m_cancelLock);
            m_cancelled = true;
            if (m_signIn)
            {
                m_signIn->Cancel();
            }
            if (!m_client.IsNull())
            {
                // A transaction statement of the connection waiting for the session ends (HY008).
                m_client->CancelConnectionCommand();
            }
        }

        void ZEVConnection::ClearCancel()
        {
            std::lock_guard<std::mutex> guard(m_cancelLock);
            m_cancelled = false;
            if (!m_client.IsNull())
            {
                m_client->ForgetConnectionCancel();
            }
        }

        void ZEVConnection::UpdateConnectionSettingsWithCredentials(ZEVCredentials const& in_credentials)
        {
            m_settings.m_user = in_credentials.GetDbUser();
            m_settings.m_password = in_credentials.GetDbPassword();
            if (!in_credentials.GetHost().empty())
            {
                m_settings.m_server = in_credentials.GetHost();
            }
            if (0 != in_credentials.GetPort())
            {
                m_settings.m_port = in_credentials.GetPort();
            }
        }

        bool ZEVConnection::GetIamCachedSettings(ZEVCredentials& out_credentials, ZEVSettings const& in_settings,
                                                 std::string const& in_key)
        {
            IamCache& cache = TheIamCache();
            std::lock_guard<std::recursive_mutex> guard(cache.m_lock);
            if (!IsValidIamCachedSettings(in_settings, in_key))
            {
                return false;
            }
            out_credentials = cache.m_credentials;
            return true;
        }

        void ZEVConnection::SetIamCachedSettings(ZEVCredentials const& in_credentials, std::string const& in_key)
        {
            IamCache& cache = TheIamCache();
            std::lock_guard<std::recursive_mutex> guard(cache.m_lock);
            cache.m_credentials = in_credentials;
            cache.m_key = in_key;
        }

        bool ZEVConnection::IsValidIamCachedSettings(ZEVSettings const& in_settings, std::string const& in_key)
        {
            return IsValidIamCachedSettings(in_settings, in_key, Kiv::Utils::DateTime::Now().Millis());
        }

        bool ZEVConnection::IsValidIamCachedSettings(ZEVSettings const& in_settings, std::string const& in_key,
                                                     int64_t in_nowMs)
        {
            IamCache& cache = TheIamCache();
            std::lock_guard<std::recursive_mutex> guard(cache.m_lock);
            // A profile or the instance profile may change under the same settings.
            if ((in_settings.m_authType == ZEV_IAM_AUTH_TYPE_PROFILE) || !in_settings.m_profile.empty() ||
                in_settings.m_instanceProfile)
            {
                return false;
            }
            ZEVCredentials const& cached = cache.m_credentials;
            if (cached.GetDbUser().empty() || cached.GetDbPassword().empty() || (0 == cached.GetExpirationTime()))
            {
                return false;
            }
            if (in_nowMs > cached.GetExpirationTime() - ZEV_IAM_CACHE_MARGIN_MS)
            {
                return false;
            }
            return !in_key.empty() && (in_key == cache.m_key);
        }
    }
}
