/*
 * Serves the credentials of one named profile from two files, a credentials file and a config
 * file. The constructors settle the profile name and create a loader for each file.
 * GetKIVCredentials then reloads through RefreshIfExpired when the refresh period is over and
 * looks the profile up, first among the credentials file's profiles and then among the config
 * file's. Loads run under the writer lock and lookups under the reader lock of the same
 * m_reloadLock.
 */
#include "CloudClient/core/auth/ProfileConfigFileKIVCredentialsProvider.h"

#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/Logging.h"

namespace Kiv
{
    namespace Auth
    {
        const char KIV_PROFILE_DEFAULT_ENV_VAR[] = "KIV_DEFAULT_PROFILE";
        const char KIV_PROFILE_ENV_VAR[] = "KIV_PROFILE";
        const char DEFAULT_PROFILE[] = "default";

        namespace
        {
            const char* const kTag = "ProfileConfigFileKIVCredentialsProvider";

            std::string ProfileFromEnvironment()
            {
                // KIV_DEFAULT_PROFILE takes precedence over KIV_PROFILE, and the name "default" is
                // used when both are empty. With KIV_DEFAULT_PROFILE=a and KIV_PROFILE=b the
                // result is a.
                std::string profile = Environment::GetEnv(KIV_PROFILE_DEFAULT_ENV_VAR);
                if (profile.empty())
                {
                    profile = Environment::GetEnv(KIV_PROFILE_ENV_VAR);
                }
                return profile.empty() ? std::string(DEFAULT_PROFILE) : profile;
            }

            // "<home>/" + "/.kiv" + "/" + name; no home, no path.
            std::string UnderHome(const char* in_fileName)
            {
                const std::string home = FileSystem::GetHomeDirectory();
                if (home.empty())
                {
                    return std::string();
                }
                return home + Config::PROFILE_DIRECTORY + "/" + in_fileName;
            }
        }

        std::string ProfileConfigFileKIVCredentialsProvider::GetConfigProfileFilename()
        {
            return UnderHome(Config::CONFIG_FILENAME);
        }

        std::string ProfileConfigFileKIVCredentialsProvider::GetCredentialsProfileFilename()
        {
            // A path named in the environment is used exactly as given, without the home
            // directory, so it also works where no home directory is known.
            const std::string named = Environment::GetEnv(Config::KIV_CREDENTIAL_PROFILES_FILE);
            return named.empty() ? UnderHome(Config::PROFILE_DEFAULT_FILENAME) : named;
        }

        // The environment is consulted once, here; changing the profile variables later does not
        // affect an existing provider.
        ProfileConfigFileKIVCredentialsProvider::ProfileConfigFileKIVCredentialsProvider(long in_refreshRateMs) :
            m_profileToUse(ProfileFromEnvironment()), m_loadFrequencyMs(in_refreshRateMs)
        {
            Initialize();
        }

        ProfileConfigFileKIVCredentialsProvider::ProfileConfigFileKIVCredentialsProvider(const char* in_profile,
                                                                                         long in_refreshRateMs) :
            m_profileToUse(in_profile ? in_profile : ""),
            m_loadFrequencyMs(in_refreshRateMs)
        {
            Initialize();
        }

        // Both file names are fixed at this point. Initialize does not call Load itself; that is
        // left to Reload, by way of the first GetKIVCredentials that finds a refresh due.
        void ProfileConfigFileKIVCredentialsProvider::Initialize()
        {
            m_configFileLoader =
                std::make_shared<Config::KIVConfigFileProfileConfigLoader>(GetConfigProfileFilename(), true);
            m_credentialsFileLoader =
                std::make_shared<Config::KIVConfigFileProfileConfigLoader>(GetCredentialsProfileFilename(), false);
            KIV_LOG_STREAM(Utils::Logging::LogLevel::Info, kTag,
                           "Setting provider to read credentials from "
                               << m_credentialsFileLoader->GetFileName() << " for credentials file"
                               << " and " << m_configFileLoader->GetFileName() << " for the config file "
                               << ", for use with profile " << m_profileToUse);
        }

        KIVCredentials ProfileConfigFileKIVCredentialsProvider::GetKIVCredentials()
        {
            RefreshIfExpired();
            Utils::Threading::ReaderLockGuard guard(m_reloadLock);
            const auto& credentialsProfiles = m_credentialsFileLoader->GetProfiles();
            auto found = credentialsProfiles.find(m_profileToUse);
            // Finding the profile name settles the search: its credentials are returned without a
            // check for empty keys, and the config file's entry of the same name is not consulted.
            if (found != credentialsProfiles.end())
            {
                return found->second.GetCredentials();
            }
            const auto& configProfiles = m_configFileLoader->GetProfiles();
            found = configProfiles.find(m_profileToUse);
            if (found != configProfiles.end())
            {
                return found->second.GetCredentials();
            }
            return KIVCredentials();
        }

        void ProfileConfigFileKIVCredentialsProvider::Reload()
        {
            // The config file is read as a fallback, when loading the credentials file reports
            // failure. Must run under the writer lock, as both loaders are shared with readers.
            if (!m_credentialsFileLoader->Load())
            {
                m_configFileLoader->Load();
            }
            // Stamped whatever the loaders reported, so missing files are looked for again after
            // the next refresh period and not on each call.
            KIVCredentialsProvider::Reload();
        }

        void ProfileConfigFileKIVCredentialsProvider::RefreshIfExpired()
        {
            Utils::Threading::ReaderLockGuard guard(m_reloadLock);
            if (!IsTimeToRefresh(m_loadFrequencyMs))
            {
                return;
            }
            guard.UpgradeToWriterLock();
            // Another thread may have reloaded while this one waited.
            if (IsTimeToRefresh(m_loadFrequencyMs))
            {
                Reload();
            }
        }
    }
}
