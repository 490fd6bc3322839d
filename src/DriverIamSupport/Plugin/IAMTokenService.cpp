/*
 * Builds the client that the plug-ins use to reach the token service, and reads the requested
 * session length from their arguments. Neither function keeps state between calls, and the caller
 * owns the returned client.
 */
#include "Plugin/IAMTokenService.h"

#include "CloudClient/core/client/ClientConfiguration.h"
#include "Http/IAMEndpoints.h"
#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace Internal
        {
            std::unique_ptr<Kiv::STS::STSClient> MakeTokenServiceClient(IAMConfiguration const& in_config)
            {
                Kiv::Client::ClientConfiguration config;
                config.caFile = in_config.GetCaFile();
                // A configured CA file takes precedence. The default path is a wide string, so it
                // is converted to the application's narrow encoding first.
                if (config.caFile.empty())
                {
                    config.caFile =
                        IAMUtils::GetDefaultCaFile().GetAsAnsiString(Support::kadro_wstring::s_appCharEncoding);
                }
                if (in_config.GetUsingHTTPSProxy())
                {
                    config.proxyHost = in_config.GetHTTPSProxyHost();
                    config.proxyPort = in_config.GetHTTPSProxyPort();
                    config.proxyUserName = in_config.GetHTTPSProxyUser();
                    config.proxyPassword = in_config.GetHTTPSProxyPassword();
                }
                config.endpointOverride = GetTokenServiceEndpoint();
                // The client is constructed from config, so the deadline and the settings above
                // must be in place before that.
                in_config.GetSignInDeadline().Apply(config);
                return std::unique_ptr<Kiv::STS::STSClient>(
                    new Kiv::STS::STSClient(std::make_shared<Kiv::Auth::AnonymousKIVCredentialsProvider>(), config));
            }

            int DurationSeconds(std::map<std::string, std::string> const& in_arguments)
            {
                // find leaves the map unchanged, whereas operator[] would insert a missing key and
                // does not compile on a const map.
                auto const found = in_arguments.find("duration");
                if (found == in_arguments.end())
                {
                    return 0;
                }
                int const duration = Support::NumberConverter::ConvertStringToInt32(found->second, true);
                // 3600 is returned as it is, while 0 and -5 both give 0, so callers have a single
                // value to test for.
                return duration > 0 ? duration : 0;
            }
        }
    }
}
