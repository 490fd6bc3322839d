#include "DriverIamSupport/Plugin/IAMAzureCredentialsProvider.h"

#include "CloudClient/core/utils/Base64.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Http/IAMEndpoints.h"
#include "Support/NarrowStringUtilities.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const AZURE_ACCESS_TOKEN = "access_token";

        namespace
        {
            char const CLASS_NAME[] = "IAMAzureCredentialsProvider";
        }

        IAMAzureCredentialsProvider::IAMAzureCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMSamlPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMAzureCredentialsProvider");
            InitArgumentsMap();
        }

        IAMAzureCredentialsProvider::~IAMAzureCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMAzureCredentialsProvider");
        }

        void IAMAzureCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ValidateArgumentsMap");
            static struct
            {
                char const* key;
                char const* message;
            } const s_required[] = {
                {"idp_tenant", "Authentication failed, please verify that IDP_TENANT is provided."},
                {"user", "Authentication failed, please verify that USER is provided."},
                {"password", "Authentication failed, please verify that PASSWORD is provided."},
                {"client_secret", "Authentication failed, please verify that CLIENT_SECRET is provided."},
                {"client_id", "Authentication failed, please verify that CLIENT_ID is provided."},
            };
            for (auto const& required : s_required)
            {
                if (!HasArgument(required.key))
                {
                    ThrowIamError(required.message);
                }
            }
        }

        void IAMAzureCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "InitArgumentsMap");
            IAMPluginCredentialsProvider::InitArgumentsMap();
        }

        std::string IAMAzureCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetSamlAssertion");
            return AzureOauthBasedAuthentication();
        }

        std::string IAMAzureCredentialsProvider::AzureOauthBasedAuthentication()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "AzureOauthBasedAuthentication");
            std::shared_ptr<IAMHttpClient> const client = GetHttpClient(MakeIdpClientConfig(CLASS_NAME));
            std::string const uri =
                "https://" + Internal::GetAzureAuthorityHost() + "/" + Argument("idp_tenant") + "/oauth2/token";
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "AzureOauthBasedAuthentication", "Using URI: %s", uri.c_str());

            std::map<std::string, std::string> const fields = {
                {"client_id", Argument("client_id")},
                {"client_secret", Argument("client_secret")},
                {"grant_type", "password"},
                {"password", Argument("password")},
                {"requested_token_type", "urn:ietf:params:oauth:token-type:saml2"},
                {"resource", Argument("client_id")},
                {"username", Argument("user")},
            };
            HttpResponse const answer = client->MakeHttpRequest(
                uri, Kiv::Http::HttpMethod::HTTP_POST,
                {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}, {"Accept", "application/json"}},
                IAMHttpClient::CreateHttpFormRequestBody(fields));
            IAMHttpClient::CheckHttpResponseStatus(answer,
                                                   "Authentication failed on the Azure server. Please check "
                                                   "the IdP Tenant, User, Password, Client Secret and Client ID.");

            Kiv::Utils::Json::JsonValue const json(answer.m_body);
            if (!json.WasParseSuccessful())
            {
                ThrowIamError("Failed to retrieve Azure json response. Please verify the connection settings.");
            }
            std::string token = GetValueByKeyFromJson(json, AZURE_ACCESS_TOKEN);
            Support::ReplaceAll(token, "-", "+");
            Support::ReplaceAll(token, "_", "/");
            Support::ReplaceAll(token, "&#x3d;", "=");
            while (0 != token.size() % 4)
            {
                token += "=";
            }
            Kiv::Utils::ByteBuffer const bytes = Kiv::Utils::Base64::Base64(nullptr).Decode(token);
            std::string const document =
                std::string("<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\">") +
                "<samlp:Status>" + "<samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/>" +
                "</samlp:Status>" +
                std::string(reinterpret_cast<char const*>(bytes.GetUnderlyingData()), bytes.GetLength()) +
                "</samlp:Response>";
            return Kiv::Utils::Base64::Base64(nullptr).Encode(
                Kiv::Utils::ByteBuffer(reinterpret_cast<unsigned char const*>(document.data()), document.size()));
        }
    }
}
