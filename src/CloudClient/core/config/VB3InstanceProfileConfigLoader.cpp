/*
 * Turns the credentials document served by the instance metadata client into one profile.
 * LoadInternal fetches the document, parses it as JSON, asks the same client for the region and
 * stores the result in m_profiles under INSTANCE_PROFILE_KEY. An empty or unparsable document
 * makes it return false before m_profiles is touched.
 */
#include "CloudClient/core/config/VB3InstanceProfileConfigLoader.h"

#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/LogRedaction.h"
#include "CloudClient/core/utils/Logging.h"

namespace Kiv
{
    namespace Config
    {
        const char INSTANCE_PROFILE_KEY[] = "InstanceProfile";

        namespace
        {
            const char* const kTag = "Kiv::Config::VB3InstanceProfileConfigLoader";
        }

        // A null in_client is replaced by a default-constructed client, so LoadInternal can use
        // the member without a null check.
        VB3InstanceProfileConfigLoader::VB3InstanceProfileConfigLoader(
            const std::shared_ptr<Internal::VB3MetadataClient>& in_client) :
            m_vb3metadataClient(in_client ? in_client : std::make_shared<Internal::VB3MetadataClient>())
        {
        }

        bool VB3InstanceProfileConfigLoader::LoadInternal()
        {
            using Utils::Logging::LogLevel;
            const std::string document = m_vb3metadataClient->GetDefaultCredentials();
            if (document.empty())
            {
                return false;
            }
            Utils::Json::JsonValue json(document);
            if (!json.WasParseSuccessful())
            {
                KIV_LOG_STREAM(LogLevel::Error, kTag,
                               "Failed to parse output from VB3MetadataService with error " << json.GetErrorMessage());
                return false;
            }
            Utils::Json::JsonView view(json);
            const std::string accessKey = view.GetString("AccessKeyId");
            // The key id passes through MaskKeyId before logging; the secret key and token are not
            // logged here.
            KIV_LOG_STREAM(LogLevel::Info, kTag,
                           "Successfully pulled credentials from metadata service with access key "
                               << Utils::Logging::MaskKeyId(accessKey));
            const std::string secretKey = view.GetString("SecretAccessKey");
            const std::string token = view.GetString("Token");
            const std::string region = m_vb3metadataClient->GetCurrentRegion();

            Profile profile;
            profile.SetName(INSTANCE_PROFILE_KEY);
            profile.SetRegion(region);
            profile.SetCredentials(Auth::KIVCredentials(accessKey, secretKey, token));
            // Assigning by key replaces the profile of an earlier load instead of adding a second
            // one.
            m_profiles[INSTANCE_PROFILE_KEY] = profile;
            return true;
        }
    }
}
