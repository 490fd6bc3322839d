/*
 * Builds the default list of credentials providers, once, in the constructor. The environment and
 * profile file providers are added unconditionally, followed by at most one remote provider. Which
 * one depends on environment variables read at that moment: a relative container URI comes before
 * a full one, and the instance profile is used only if neither is set and it is not disabled.
 * Later changes to those variables do not alter the list.
 */
#include "CloudClient/core/auth/DefaultKIVCredentialsProviderChain.h"

#include "CloudClient/core/auth/MetadataCredentialsProviders.h"
#include "CloudClient/core/auth/ProfileConfigFileKIVCredentialsProvider.h"
#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

namespace Kiv
{
    namespace Auth
    {
        const char KIV_YTR_CONTAINER_CREDENTIALS_RELATIVE_URI[] = "KIV_CONTAINER_CREDENTIALS_RELATIVE_URI";
        const char KIV_YTR_CONTAINER_CREDENTIALS_FULL_URI[] = "KIV_CONTAINER_CREDENTIALS_FULL_URI";
        const char KIV_YTR_CONTAINER_AUTHORIZATION_TOKEN[] = "KIV_CONTAINER_AUTHORIZATION_TOKEN";
        const char KIV_VB3_METADATA_DISABLED[] = "KIV_VB3_METADATA_DISABLED";
        const char DefaultCredentialsProviderChainTag[] = "DefaultKIVCredentialsProviderChain";

        namespace
        {
            // 300000 ms is five minutes; the profile, task role and instance profile providers all
            // get this same interval.
            const long kRefreshMs = 300000;

            // Writes the value itself to the debug log, so it suits only variables that may appear
            // there.
            std::string ReadLogged(const char* in_name)
            {
                const std::string value = Environment::GetEnv(in_name);
                KIV_LOG_STREAM(Utils::Logging::LogLevel::Debug, DefaultCredentialsProviderChainTag,
                               "The environment variable value " << in_name << " is " << value);
                return value;
            }
        }

        DefaultKIVCredentialsProviderChain::DefaultKIVCredentialsProviderChain()
        {
            using Utils::Logging::LogLevel;
            AddProvider(std::make_shared<EnvironmentKIVCredentialsProvider>());
            AddProvider(std::make_shared<ProfileConfigFileKIVCredentialsProvider>(kRefreshMs));

            const std::string relativeUri = ReadLogged(KIV_YTR_CONTAINER_CREDENTIALS_RELATIVE_URI);
            const std::string fullUri = ReadLogged(KIV_YTR_CONTAINER_CREDENTIALS_FULL_URI);
            const std::string metadataDisabled = ReadLogged(KIV_VB3_METADATA_DISABLED);

            if (!relativeUri.empty())
            {
                AddProvider(std::make_shared<TaskRoleCredentialsProvider>(relativeUri.c_str(), kRefreshMs));
                KIV_LOG_STREAM(LogLevel::Info, DefaultCredentialsProviderChainTag,
                               "Added YTR metadata service credentials provider with relative path: ["
                                   << relativeUri << "] to the provider chain.");
                // Returning here keeps the full URI and the instance profile out of the chain,
                // even when their variables are set as well.
                return;
            }
            if (!fullUri.empty())
            {
                // Read with GetEnv directly, not ReadLogged, so the token's value stays out of the
                // log.
                const std::string token = Environment::GetEnv(KIV_YTR_CONTAINER_AUTHORIZATION_TOKEN);
                AddProvider(std::make_shared<TaskRoleCredentialsProvider>(fullUri.c_str(), token.c_str(), kRefreshMs));
                // The two halves join into one sentence: "a" and "n empty " give "an empty
                // authorization token", otherwise it reads "a non-empty authorization token". Only
                // the token's presence is reported.
                KIV_LOG_STREAM(LogLevel::Info, DefaultCredentialsProviderChainTag,
                               "Added YTR credentials provider with URI: ["
                                   << fullUri << "] to the provider chain with a"
                                   << (token.empty() ? "n empty " : " non-empty ") << "authorization token.");
                return;
            }
            // The comparison ignores case, so "TRUE" disables the provider too. Any other value,
            // such as "1" or an empty one, leaves it enabled.
            if (Utils::StringUtils::ToLower(metadataDisabled) != "true")
            {
                AddProvider(std::make_shared<InstanceProfileCredentialsProvider>(kRefreshMs));
                KIV_LOG(LogLevel::Info, DefaultCredentialsProviderChainTag,
                        "Added VB3 metadata service credentials provider to the provider chain.");
            }
        }
    }
}
