/*
 * Turns a named profile into KIV credentials: through a sign-in plugin, through a role, or
 * straight from the keys in the profile. GetKIVCredentials without an argument answers from
 * m_credentials when that holds keys; otherwise it resolves m_profileName and stores the result
 * there. Resolving loads the profile and, for a role, recurses into the source profile and hands
 * those credentials to AssumeRole, while m_visited spans the whole recursion to stop loops. A
 * plugin also writes its database settings into m_credentials, and GetConnectionSettings copies
 * them out, so it resolves the credentials first.
 */
#include "DriverIamSupport/Core/IAMProfileCredentialsProvider.h"

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "CloudClient/sts/STSClient.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "DriverIamSupport/Plugin/IAMPluginFactory.h"
#include "Http/IAMEndpoints.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            char const CLASS_NAME[] = "IAMProfileCredentialsProvider";
            /// The visited set may hold this many names before one more load fails.
            std::size_t const MAX_CHAINED_PROFILES = 100;
        }

        // The starting profile is settled in three steps: the configured name, then
        // KIV_DEFAULT_PROFILE, then "default". The base class gets the name as configured; the
        // fallbacks change only m_profileName, from which the lookups here start.
        IAMProfileCredentialsProvider::IAMProfileCredentialsProvider(Support::ILogger* in_logger,
                                                                     IAMConfiguration const& in_configuration) :
            Kiv::Auth::ProfileConfigFileKIVCredentialsProvider(in_configuration.GetProfileName().c_str(), 300000),
            m_log(in_logger), m_configuration(in_configuration), m_profileName(in_configuration.GetProfileName()),
            m_configFileLoader(std::make_shared<IAMConfigFileProfileConfigLoader>(GetConfigProfileFilename(), true)),
            m_credentialsFileLoader(
                std::make_shared<IAMConfigFileProfileConfigLoader>(GetCredentialsProfileFilename(), false)),
            m_credentials("", "", "")
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMProfileCredentialsProvider");
            if (m_profileName.empty())
            {
                m_profileName = Kiv::Environment::GetEnv("KIV_DEFAULT_PROFILE");
            }
            if (m_profileName.empty())
            {
                m_profileName = "default";
            }
        }

        IAMProfileCredentialsProvider::~IAMProfileCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMProfileCredentialsProvider");
        }

        Kiv::Auth::KIVCredentials IAMProfileCredentialsProvider::GetKIVCredentials()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetKIVCredentials");
            if (CanUseCachedKivCredentials())
            {
                return m_credentials.GetKIVCredentials();
            }
            // The recursion returns its result instead of storing it, so the cache receives the
            // outcome for the starting profile and not the keys of a source profile met on the
            // way.
            Kiv::Auth::KIVCredentials const credentials = GetKIVCredentials(m_profileName);
            m_credentials.SetKIVCredentials(credentials);
            return credentials;
        }

        // Tests three ways in order: a non-empty plugin_name wins over a role, and a role wins
        // over the keys in the profile. If profile A has a role with source B, and B has plain
        // keys, then B is loaded second, its keys are returned, and the role of A is assumed with
        // them.
        Kiv::Auth::KIVCredentials IAMProfileCredentialsProvider::GetKIVCredentials(std::string const& in_profileName)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetKIVCredentials");
            IAMProfile const profile = LoadProfile(in_profileName);
            auto const plugin = profile.m_allPairs.find("plugin_name");
            if ((plugin != profile.m_allPairs.end()) && !plugin->second.empty())
            {
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetKIVCredentials", "Using plugin based profile: %s",
                                    plugin->second.c_str());
                std::string const name = Kiv::Utils::StringUtils::Trim(plugin->second);
                // The plugin receives every pair of the profile, so its own settings can stand in
                // the same section as plugin_name. An empty result means the name is not supported
                // and must be caught before the calls below.
                IAMPluginFactory::Plugin signIn =
                    IAMPluginFactory::CreatePlugin(FromUtf8(name), m_log, m_configuration, profile.m_allPairs);
                if (!signIn)
                {
                    ThrowIamError("Plugin " + name + " is not supported.");
                }
                // Written to the member and not to a local, because this also runs for a source
                // profile: what its plugin sets still reaches GetConnectionSettings when the
                // starting profile is a role.
                signIn->GetConnectionSettings(m_credentials);
                return signIn->GetKIVCredentials();
            }
            if (!profile.m_roleZid.empty())
            {
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetKIVCredentials", "Using role based profile: %s",
                                    profile.m_roleZid.c_str());
                // The source has to be resolved first, since the token client is built on its
                // credentials. A role profile that names itself as source ends here in the loop
                // error of LoadProfile.
                Kiv::Auth::KIVCredentials const source = GetKIVCredentials(profile.m_sourceProfile);
                return AssumeRole(profile.m_roleZid, std::make_shared<Kiv::Auth::SimpleKIVCredentialsProvider>(source));
            }
            return profile.m_credentials;
        }

        // Both the access id and the secret key must be present; one alone leads to a new resolve.
        // The session token is not consulted, as plain profile keys may come without one.
        bool IAMProfileCredentialsProvider::CanUseCachedKivCredentials()
        {
            return !m_credentials.GetAccessId().empty() && !m_credentials.GetSecretKey().empty();
        }

        // Searches the credentials file before the config file, so a profile present in both is
        // taken from the credentials file. The profile is returned by value and stays valid while
        // the recursion loads further ones.
        IAMProfile IAMProfileCredentialsProvider::LoadProfile(std::string const& in_profileName)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "LoadProfile");
            // A name is recorded before its lookup, so a chain from A to B and back to A fails at
            // the second A instead of recursing without end.
            if (m_visited.count(in_profileName) != 0)
            {
                ThrowIamError("Chained profiles loop, please update profile settings.");
            }
            // Tested before the insert and with "greater than": a load that finds 100 names goes
            // on and makes them 101, and the next load throws.
            if (m_visited.size() > MAX_CHAINED_PROFILES)
            {
                ThrowIamError("Maximum chained profiles reached, please update profile settings.");
            }
            m_visited.insert(in_profileName);
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "LoadProfile", "Loading profile: %s", in_profileName.c_str());
            // A file that gave profiles is read once; one that gave none is tried again.
            for (IAMConfigFileProfileConfigLoader* loader : {m_credentialsFileLoader.get(), m_configFileLoader.get()})
            {
                if (loader->GetProfiles().empty())
                {
                    // Warnings are logged right after a load, so a file whose profiles are kept
                    // does not repeat them at each lookup.
                    loader->Load();
                    for (std::string const& warning : loader->GetWarnings())
                    {
                        KADRO_IAM_LOG_WARNING(m_log, CLASS_NAME, "LoadProfile", "%s", warning.c_str());
                    }
                }
                auto const found = loader->GetProfiles().find(in_profileName);
                if (found != loader->GetProfiles().end())
                {
                    // Two sections of one name: which one was meant cannot be told.
                    if (loader->GetRepeatedProfiles().count(in_profileName) != 0)
                    {
                        ThrowIamError("The profile " + in_profileName + " has more than one section in " +
                                      loader->GetFileName() + "; keep one.");
                    }
                    return found->second;
                }
            }
            ThrowIamError("No KIV profile found: " + in_profileName);
        }

        // Asks the token service for credentials of the role, signing in with those of in_source.
        // The CA file, proxy and deadline come from m_configuration.
        Kiv::Auth::KIVCredentials
        IAMProfileCredentialsProvider::AssumeRole(std::string const& in_roleZid,
                                                  std::shared_ptr<Kiv::Auth::KIVCredentialsProvider> const& in_source)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "AssumeRole");
            Kiv::Client::ClientConfiguration config;
            config.caFile = m_configuration.GetCaFile();
            if (config.caFile.empty())
            {
                config.caFile = IAMUtils::GetDefaultCaFile().GetAsAnsiString(Support::kadro_wstring::s_appCharEncoding);
            }
            if (m_configuration.GetUsingHTTPSProxy())
            {
                config.proxyHost = m_configuration.GetHTTPSProxyHost();
                config.proxyPort = m_configuration.GetHTTPSProxyPort();
                config.proxyUserName = m_configuration.GetHTTPSProxyUser();
                config.proxyPassword = m_configuration.GetHTTPSProxyPassword();
            }
            config.endpointOverride = Internal::GetTokenServiceEndpoint();
            // Comes after the other settings because Apply caps time-outs already in the config,
            // and before the client because that is constructed from the config.
            m_configuration.GetSignInDeadline().Apply(config);
            Kiv::STS::STSClient client(in_source, config);

            Kiv::STS::Model::AssumeRoleRequest request;
            request.SetRoleZid(in_roleZid);
            // The clock value keeps session names of different sign-ins apart, as in
            // odbc-1700000000000.
            request.SetRoleSessionName("odbc-" + std::to_string(Kiv::Utils::DateTime::Now().Millis()));
            auto const outcome = client.AssumeRole(request);
            if (!outcome.IsSuccess())
            {
                auto const& error = outcome.GetError();
                ThrowIamError((error.GetExceptionName().empty() ? "" : error.GetExceptionName() + ": ") +
                              error.GetMessage());
            }
            auto const& credentials = outcome.GetResult().GetCredentials();
            return Kiv::Auth::KIVCredentials(credentials.GetAccessKeyId(), credentials.GetSecretAccessKey(),
                                             credentials.GetSessionToken());
        }

        // Copies only what is set, so values the caller already has survive an empty user or group
        // list, and a false flag does not clear a true one.
        void IAMProfileCredentialsProvider::GetConnectionSettings(IAMCredentials& io_credentials)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetConnectionSettings");
            // Called for its effect on m_credentials; the return value is not needed. With cached
            // keys it returns at once, and the settings of the earlier run are still in place.
            GetKIVCredentials();
            if (!m_credentials.GetDbUser().empty())
            {
                io_credentials.SetDbUser(m_credentials.GetDbUser());
            }
            if (!m_credentials.GetDbGroups().empty())
            {
                io_credentials.SetDbGroups(m_credentials.GetDbGroups());
            }
            if (m_credentials.GetForceLowercase())
            {
                io_credentials.SetForceLowercase(true);
            }
            if (m_credentials.GetAutoCreate())
            {
                io_credentials.SetAutoCreate(true);
            }
        }
    }
}
