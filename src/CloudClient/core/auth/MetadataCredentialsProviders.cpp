/*
 * Serves credentials that are pulled from a metadata or task role service and cached between
 * pulls. In both providers GetKIVCredentials first runs RefreshIfExpired, which reloads when the
 * cache is too old, and then reads the cache under a reader lock. Reload replaces the shared state
 * and therefore runs under the writer lock that RefreshIfExpired takes. The task role provider
 * also tracks the expiry date sent with its credentials and reloads shortly before it, whatever
 * the refresh period says.
 */
#include "CloudClient/core/auth/MetadataCredentialsProviders.h"

#include "CloudClient/core/config/VB3InstanceProfileConfigLoader.h"
#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/LogRedaction.h"
#include "CloudClient/core/utils/Logging.h"
#include "core/auth/CredentialsClock.h"

namespace Kiv
{
    namespace Auth
    {
        const char TASK_ROLE_LOG_TAG[] = "TaskRoleCredentialsProvider";

        namespace
        {
            const char* const kInstanceTag = "InstanceProfileCredentialsProvider";
            using Utils::Logging::LogLevel;

            Utils::DateTime NowAsDateTime()
            {
                // Milliseconds times 1000 give the microseconds FromMicros takes, so this date
                // comes from the same replaceable clock as the refresh checks.
                return Utils::DateTime::FromMicros(CredentialsNowMillis() * 1000);
            }
        }

        InstanceProfileCredentialsProvider::InstanceProfileCredentialsProvider(long in_refreshRateMs) :
            InstanceProfileCredentialsProvider(std::make_shared<Config::VB3InstanceProfileConfigLoader>(),
                                               in_refreshRateMs)
        {
        }

        InstanceProfileCredentialsProvider::InstanceProfileCredentialsProvider(
            const std::shared_ptr<Config::KIVProfileConfigLoader>& in_loader, long in_refreshRateMs) :
            m_ec2MetadataConfigLoader(in_loader),
            m_loadFrequencyMs(in_refreshRateMs)
        {
            KIV_LOG_STREAM(LogLevel::Info, kInstanceTag,
                           "Creating Instance with default VB3MetadataClient and refresh rate " << in_refreshRateMs);
        }

        KIVCredentials InstanceProfileCredentialsProvider::GetKIVCredentials()
        {
            RefreshIfExpired();
            // RefreshIfExpired has dropped its own guard by now, so the lock is taken again. It
            // covers the lookup and the building of the return value, which keeps a concurrent
            // Reload from changing the profiles underneath.
            Utils::Threading::ReaderLockGuard guard(m_reloadLock);
            const auto& profiles = m_ec2MetadataConfigLoader->GetProfiles();
            auto found = profiles.find(Config::INSTANCE_PROFILE_KEY);
            // With no instance profile loaded the caller gets empty credentials rather than an
            // error, and a provider chain moves on to its next entry.
            return found == profiles.end() ? KIVCredentials() : found->second.GetCredentials();
        }

        // Must run under the writer lock. The base Reload comes after the load, so the refresh
        // period counts from the end of the pull and not from its start.
        void InstanceProfileCredentialsProvider::Reload()
        {
            KIV_LOG(LogLevel::Info, kInstanceTag,
                    "Credentials have expired attempting to repull from VB3 Metadata Service.");
            m_ec2MetadataConfigLoader->Load();
            KIVCredentialsProvider::Reload();
        }

        void InstanceProfileCredentialsProvider::RefreshIfExpired()
        {
            KIV_LOG(LogLevel::Debug, kInstanceTag, "Checking if latest credential pull has expired.");
            Utils::Threading::ReaderLockGuard guard(m_reloadLock);
            // The common case ends here under the shared lock, so threads that find fresh
            // credentials do not block one another.
            if (!IsTimeToRefresh(m_loadFrequencyMs))
            {
                return;
            }
            guard.UpgradeToWriterLock();
            // Several threads can see the period run out and queue for the writer lock. The first
            // one reloads and stamps the time, and this second check lets the others leave without
            // pulling again.
            if (IsTimeToRefresh(m_loadFrequencyMs))
            {
                Reload();
            }
        }

        TaskRoleCredentialsProvider::TaskRoleCredentialsProvider(const char* in_resourcePath, long in_refreshRateMs) :
            TaskRoleCredentialsProvider(std::make_shared<Internal::YTRCredentialsClient>(in_resourcePath),
                                        in_refreshRateMs)
        {
        }

        TaskRoleCredentialsProvider::TaskRoleCredentialsProvider(const char* in_endpoint, const char* in_token,
                                                                 long in_refreshRateMs) :
            TaskRoleCredentialsProvider(std::make_shared<Internal::YTRCredentialsClient>(in_endpoint, in_token),
                                        in_refreshRateMs)
        {
        }

        // The expiry date starts at the current time, so ExpiresSoon is true from the outset and
        // the first GetKIVCredentials pulls without waiting for a refresh period.
        TaskRoleCredentialsProvider::TaskRoleCredentialsProvider(
            const std::shared_ptr<Internal::YTRCredentialsClient>& in_client, long in_refreshRateMs) :
            m_ytrCredentialsClient(in_client),
            m_loadFrequencyMs(in_refreshRateMs), m_expirationDate(NowAsDateTime())
        {
            KIV_LOG_STREAM(LogLevel::Info, TASK_ROLE_LOG_TAG,
                           "Creating TaskRole with default YTRCredentialsClient and refresh rate " << in_refreshRateMs);
        }

        KIVCredentials TaskRoleCredentialsProvider::GetKIVCredentials()
        {
            RefreshIfExpired();
            Utils::Threading::ReaderLockGuard guard(m_reloadLock);
            return m_credentials;
        }

        bool TaskRoleCredentialsProvider::ExpiresSoon() const
        {
            // Counts as expiring with 4999 ms or less to go, so 5000 ms left is still good. A date
            // already past gives a negative difference and also returns true.
            return m_expirationDate.Millis() - CredentialsNowMillis() <= 4999;
        }

        void TaskRoleCredentialsProvider::RefreshIfExpired()
        {
            KIV_LOG(LogLevel::Debug, TASK_ROLE_LOG_TAG, "Checking if latest credential pull has expired.");
            Utils::Threading::ReaderLockGuard guard(m_reloadLock);
            // Either condition is enough to reload: an old pull, or credentials close to their
            // expiry even if they were pulled a moment ago.
            if (!IsTimeToRefresh(m_loadFrequencyMs) && !ExpiresSoon())
            {
                return;
            }
            guard.UpgradeToWriterLock();
            // Both conditions are tested again, since another thread's reload may have moved the
            // load stamp and the expiry date while this one waited.
            if (IsTimeToRefresh(m_loadFrequencyMs) || ExpiresSoon())
            {
                Reload();
            }
        }

        void TaskRoleCredentialsProvider::Reload()
        {
            KIV_LOG(LogLevel::Info, TASK_ROLE_LOG_TAG,
                    "Credentials have expired or will expire, attempting to repull from YTR IAM Service.");
            const std::string document = m_ytrCredentialsClient->GetYTRCredentials();
            // On an empty reply the old credentials, expiry date and load stamp all stay, so
            // callers keep the cached set and the next call tries again. A reply that fails to
            // parse below is treated the same way.
            if (document.empty())
            {
                return;
            }
            Utils::Json::JsonValue json(document);
            if (!json.WasParseSuccessful())
            {
                KIV_LOG_STREAM(LogLevel::Error, TASK_ROLE_LOG_TAG,
                               "Failed to parse output from YTRCredentialService with error "
                                   << json.GetErrorMessage());
                return;
            }
            Utils::Json::JsonView view(json);
            m_credentials = KIVCredentials(view.GetString("AccessKeyId"), view.GetString("SecretAccessKey"),
                                           view.GetString("Token"));
            KIV_LOG_STREAM(LogLevel::Debug, TASK_ROLE_LOG_TAG,
                           "Successfully pulled credentials from metadata service with access key "
                               << Utils::Logging::MaskKeyId(m_credentials.GetKIVAccessKeyId()));
            m_expirationDate = Utils::DateTime(view.GetString("Expiration"), Utils::DateFormat::ISO_8601);
            // The load is stamped last, after the parse has succeeded, so the early returns above
            // do not start a new refresh period.
            KIVCredentialsProvider::Reload();
        }
    }
}
