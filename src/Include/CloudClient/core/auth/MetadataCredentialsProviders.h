/*
 * Two providers that obtain credentials from services on the platform and reload them as they age.
 * The first holds no credentials itself, only a loader that its creator may share; the second
 * keeps the last credentials beside their expiry date. Both override Reload, whose base version
 * records the time that IsTimeToRefresh measures from, so an override has to reach the base as
 * well or the interval would not restart.
 */
#ifndef KIV_CLOUDCLIENT_CORE_AUTH_METADATACREDENTIALSPROVIDERS_H
#define KIV_CLOUDCLIENT_CORE_AUTH_METADATACREDENTIALSPROVIDERS_H

// Credentials from the local platform services: the instance metadata service
// (reloaded after an interval) and the container credentials endpoint
// (reloaded after an interval, or when they expire within 5 s).

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/config/KIVProfileConfigLoader.h"
#include "CloudClient/core/internal/KIVHttpResourceClient.h"
#include "CloudClient/core/utils/DateTime.h"

#include <memory>

namespace Kiv
{
    namespace Auth
    {
        class InstanceProfileCredentialsProvider : public KIVCredentialsProvider
        {
        public:
            // The default of 300000 ms is 5 minutes (300000 / 1000 / 60); explicit keeps a bare
            // number from converting silently into a provider.
            explicit InstanceProfileCredentialsProvider(long in_refreshRateMs = 300000);
            InstanceProfileCredentialsProvider(const std::shared_ptr<Config::KIVProfileConfigLoader>& in_loader,
                                               long in_refreshRateMs = 300000);

            KIVCredentials GetKIVCredentials() override;
            void Reload() override;

        private:
            void RefreshIfExpired();

            std::shared_ptr<Config::KIVProfileConfigLoader> m_ec2MetadataConfigLoader;
            long m_loadFrequencyMs;
        };

        extern const char TASK_ROLE_LOG_TAG[];

        class TaskRoleCredentialsProvider : public KIVCredentialsProvider
        {
        public:
            TaskRoleCredentialsProvider(const char* in_resourcePath, long in_refreshRateMs = 300000);
            TaskRoleCredentialsProvider(const char* in_endpoint, const char* in_token, long in_refreshRateMs = 300000);
            TaskRoleCredentialsProvider(const std::shared_ptr<Internal::YTRCredentialsClient>& in_client,
                                        long in_refreshRateMs = 300000);

            KIVCredentials GetKIVCredentials() override;
            void Reload() override;

        private:
            bool ExpiresSoon() const;
            void RefreshIfExpired();

            std::shared_ptr<Internal::YTRCredentialsClient> m_ytrCredentialsClient;
            long m_loadFrequencyMs;
            // Under the default interval alone, credentials that expire after 2 minutes could be
            // handed out stale for 3 more; this date lets a reload come earlier.
            Utils::DateTime m_expirationDate;
            KIVCredentials m_credentials;
        };
    }
}

#endif
