// Cloud sign-in on connect, and the process's cache of its credentials.

#include "Core/ZEVConnection.h"

#include "CloudClient/core/utils/DateTime.h"
#include "Core/ZEVConnectionKeys.h"
#include "IAM/ZEVIamClient.h"

#include <cstdlib>
#include <mutex>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {
            /// Credentials this close to their expiry are not served: the connect that uses them
            /// still has to reach the server, and the clocks of client and service may differ.
            int64_t const ZEV_IAM_CACHE_MARGIN_MS = 60000;

            /// One entry for the whole process, for the life of the library (hence static),
            /// guarded by its own lock.
            struct IamCache
            {
                std::recursive_mutex m_lock;
                ZEVCredentials m_credentials;
                ZEVSettings m_settings;
            };

            IamCache& TheIamCache()
            {
                static IamCache s_cache;
                return s_cache;
            }

            /// Every setting that changes what a sign-in answers: who signs in, to which cluster
            /// in which region, through which keys, plug-in, provider and role.
            bool SameSignIn(ZEVSettings const& in_a, ZEVSettings const& in_b)
            {
                return in_a.m_server == in_b.m_server && in_a.m_user == in_b.m_user &&
                       in_a.m_password == in_b.m_password && in_a.m_database == in_b.m_database &&
                       in_a.m_sslMode == in_b.m_sslMode && in_a.m_authType == in_b.m_authType &&
                       in_a.m_dbUser == in_b.m_dbUser && in_a.m_accessKeyId == in_b.m_accessKeyId &&
                       in_a.m_secretAccessKey == in_b.m_secretAccessKey && in_a.m_sessionToken == in_b.m_sessionToken &&
                       in_a.m_region == in_b.m_region && in_a.m_clusterId == in_b.m_clusterId &&
                       in_a.m_dbGroups == in_b.m_dbGroups && in_a.m_forceLowercase == in_b.m_forceLowercase &&
                       in_a.m_autoCreate == in_b.m_autoCreate && in_a.m_endpointUrl == in_b.m_endpointUrl &&
                       in_a.m_iamDuration == in_b.m_iamDuration && in_a.m_pluginName == in_b.m_pluginName &&
                       in_a.m_idpHost == in_b.m_idpHost && in_a.m_idpPort == in_b.m_idpPort &&
                       in_a.m_idpTenant == in_b.m_idpTenant && in_a.m_clientSecret == in_b.m_clientSecret &&
                       in_a.m_clientId == in_b.m_clientId && in_a.m_idpResponseTimeout == in_b.m_idpResponseTimeout &&
                       in_a.m_loginUrl == in_b.m_loginUrl && in_a.m_roleZid == in_b.m_roleZid &&
                       in_a.m_webIdentityToken == in_b.m_webIdentityToken && in_a.m_duration == in_b.m_duration &&
                       in_a.m_roleSessionName == in_b.m_roleSessionName &&
                       in_a.m_dbGroupsFilter == in_b.m_dbGroupsFilter && in_a.m_listenPort == in_b.m_listenPort &&
                       in_a.m_appId == in_b.m_appId && in_a.m_appName == in_b.m_appName &&
                       in_a.m_partnerSpid == in_b.m_partnerSpid && in_a.m_loginToRp == in_b.m_loginToRp &&
                       in_a.m_preferredRole == in_b.m_preferredRole && in_a.m_sslInsecure == in_b.m_sslInsecure;
            }
        }

        void ZEVConnection::EnableIamAuthentication()
        {
            if (!m_settings.m_iamEnabled)
            {
                return;
            }
            ZEVCredentials credentials;
            if (!GetIamCachedSettings(credentials, m_settings))
            {
                // The sign-in client does the whole exchange in its constructor; a failure ends
                // the connect and leaves the cache as it was.
                // The login time-out bounds the sign-in too, counted from here.
                DriverIamSupport::IAMSignInDeadline const deadline =
                    ZEVIamClient::SignInDeadline(EffectiveLoginTimeout(GetUInt32Property(DAZ::DAZ_CONN_LOGIN_TIMEOUT)),
                                                 std::getenv("PGCONNECT_TIMEOUT"), ZEV_DEFAULT_LOGIN_TIMEOUT_SECONDS);
                credentials = ZEVIamClient(m_settings, GetLog(), deadline).GetCredentials();
                SetIamCachedSettings(credentials, m_settings);
            }
            UpdateConnectionSettingsWithCredentials(credentials);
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

        bool ZEVConnection::GetIamCachedSettings(ZEVCredentials& out_credentials, ZEVSettings const& in_settings)
        {
            IamCache& cache = TheIamCache();
            std::lock_guard<std::recursive_mutex> guard(cache.m_lock);
            if (!IsValidIamCachedSettings(in_settings))
            {
                return false;
            }
            out_credentials = cache.m_credentials;
            return true;
        }

        void ZEVConnection::SetIamCachedSettings(ZEVCredentials const& in_credentials, ZEVSettings const& in_settings)
        {
            IamCache& cache = TheIamCache();
            std::lock_guard<std::recursive_mutex> guard(cache.m_lock);
            cache.m_credentials = in_credentials;
            cache.m_settings = in_settings;
        }

        bool ZEVConnection::IsValidIamCachedSettings(ZEVSettings const& in_settings)
        {
            return IsValidIamCachedSettings(in_settings, Kiv::Utils::DateTime::Now().Millis());
        }

        bool ZEVConnection::IsValidIamCachedSettings(ZEVSettings const& in_settings, int64_t in_nowMs)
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
            return SameSignIn(in_settings, cache.m_settings);
        }
    }
}
