/*
 * Gets a SAML assertion from Azure by sending the user's name and password straight to the
 * tenant's OAuth token endpoint, with no browser involved. The constructor sets up the argument
 * map, ValidateArgumentsMap rejects a map that lacks a needed entry, and GetSamlAssertion makes a
 * single form post. The JSON answer holds the token, which is turned into the SAML response that
 * the caller receives.
 */
#include "DriverIamSupport/Plugin/IAMAzureCredentialsProvider.h"

#include "CloudClient/core/utils/StringUtils.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Http/IAMEndpoints.h"
#include "Plugin/IAMAzureToken.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        // The JSON key read from the token answer. The same key is used although the request asks
        // for a SAML token.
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

        // Stops at the first missing argument in table order, so with both user and client_id
        // missing the error names only USER. A new mandatory argument needs just a row here,
        // provided that the request also sends it.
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
            // The qualified name is needed: a plain call would resolve to this method and recurse
            // without end.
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
            // The tenant is encoded because it forms one segment of the path; a slash or question
            // mark in it would otherwise change which address is requested.
            std::string const uri = "https://" + Internal::GetAzureAuthorityHost() + "/" +
                                    Kiv::Utils::StringUtils::URLEncode(Argument("idp_tenant")) + "/oauth2/token";
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "AzureOauthBasedAuthentication", "Using URI: %s", uri.c_str());

            // The password grant carries the user's credentials in the request itself. The
            // requested token type asks for a SAML 2.0 assertion, and the client ID is sent as the
            // resource too, so the token is issued for the application itself.
            std::map<std::string, std::string> const fields = {
                {"client_id", Argument("client_id")},
                {"client_secret", Argument("client_secret")},
                {"grant_type", "password"},
                {"password", Argument("password")},
                {"requested_token_type", "urn:ietf:params:oauth:token-type:saml2"},
                {"resource", Argument("client_id")},
                {"username", Argument("user")},
            };
            // The body is form-encoded while the answer is asked for as JSON, hence the two
            // different types in the headers.
            HttpResponse const answer = client->MakeHttpRequest(
                uri, Kiv::Http::HttpMethod::HTTP_POST,
                {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}, {"Accept", "application/json"}},
                IAMHttpClient::CreateHttpFormRequestBody(fields));
            // The status is checked before the body is parsed, so a refused sign-in is reported as
            // such and not as unreadable JSON.
            IAMHttpClient::CheckHttpResponseStatus(answer,
                                                   "Authentication failed on the Azure server. Please check "
                                                   "the IdP Tenant, User, Password, Client Secret and Client ID.");

            Kiv::Utils::Json::JsonValue const json(answer.m_body);
            // A successful status does not prove that the body is JSON; a proxy's HTML page, for
            // example, fails here before the key is looked up.
            if (!json.WasParseSuccessful())
            {
                ThrowIamError("Failed to retrieve Azure json response. Please verify the connection settings.");
            }
            // The token is not returned as it came: it is converted first, so that callers get a
            // SAML response as they do from other sign-in methods.
            return SamlResponseFromAzureToken(GetValueByKeyFromJson(json, AZURE_ACCESS_TOKEN));
        }
    }
}
