/*
 * Obtains a SAML assertion from Okta in two requests: user and password are posted for a one-time
 * session token, and that token then opens the application page that carries the assertion. The
 * constructor merges the configuration into the argument map, and both requests build their URLs
 * from that map. GetSamlAssertion creates one HTTP client and hands it to GetAuthSessionToken, so
 * the two requests go through the same client. Each answer has its HTTP status checked before its
 * body is used.
 */
#include "DriverIamSupport/Plugin/IAMOktaCredentialsProvider.h"

#include "CloudClient/core/utils/LogRedaction.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Support/NarrowStringUtilities.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const OKTA_SESSION_TOKEN_STATUS = "status";
        std::string const OKTA_SESSION_TOKEN_STATUS_SUCCESS = "SUCCESS";
        std::string const OKTA_SESSION_TOKEN = "sessionToken";
        // Becomes a path segment of the application URL when neither the configuration nor the
        // arguments name an application.
        std::string const OKTA_DEFAULT_APP_NAME = "velmar_kiv";

        namespace
        {
            char const CLASS_NAME[] = "IAMOktaCredentialsProvider";
        }

        IAMOktaCredentialsProvider::IAMOktaCredentialsProvider(Support::ILogger* in_logger,
                                                               IAMConfiguration const& in_configuration,
                                                               std::map<std::string, std::string> const& in_arguments) :
            IAMSamlPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMOktaCredentialsProvider");
            // The base constructor that holds the map only copies the arguments, so the Okta keys
            // have to be merged here.
            InitArgumentsMap();
        }

        IAMOktaCredentialsProvider::~IAMOktaCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMOktaCredentialsProvider");
        }

        // Runs the common SAML checks first. app_id is then required because, unlike app_name, it
        // has no default to fall back on.
        void IAMOktaCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ValidateArgumentsMap");
            IAMSamlPluginCredentialsProvider::ValidateArgumentsMap();
            if (!HasArgument("app_id"))
            {
                ThrowIamError("Missing required connection attribute: app_id");
            }
        }

        void IAMOktaCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "InitArgumentsMap");
            IAMPluginCredentialsProvider::InitArgumentsMap();
            std::string const appId = m_config.GetAppId();
            // Written only when set, so an app_id passed in the arguments survives an empty
            // setting. It is stored as given, while app_name below is URL-encoded for its place in
            // the path.
            if (!appId.empty())
            {
                m_argsMap["app_id"] = appId;
            }
            SetArgumentKeyValuePair("app_name", m_config.GetAppName(), OKTA_DEFAULT_APP_NAME, true);
        }

        // Returns the session token, or an empty string when the answer parses but its status is
        // not SUCCESS or it holds no token string. HTTP failures and unparsable bodies throw
        // instead.
        std::string IAMOktaCredentialsProvider::GetAuthSessionToken(std::shared_ptr<IAMHttpClient> const& in_client)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetAuthSessionToken");
            // Checked up front because the client is dereferenced for the request below.
            if (!in_client)
            {
                ThrowIamError("Invalid HttpClient Exception.");
            }
            std::string const uri = "https://" + Argument("idp_host") + "/api/v1/authn";
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetAuthSessionToken", "Using URI: %s", uri.c_str());
            HttpResponse const answer =
                in_client->MakeHttpRequest(uri, Kiv::Http::HttpMethod::HTTP_POST,
                                           {{"Accept", "application/json"},
                                            {"Content-Type", "application/json; charset=utf-8"},
                                            {"Cache-Control", "no-cache"}},
                                           IAMHttpClient::CreateHttpJsonRequestBody(
                                               {{"password", Argument("password")}, {"username", Argument("user")}}));
            // The answer holds the session token and its headers may set cookies: sizes only.
            KADRO_IAM_LOG_TRACE(m_log, CLASS_NAME, "GetAuthSessionToken",
                                "Response Code: %d, Response Header: %s, Response Body: %s",
                                static_cast<int>(answer.m_statusCode), Redacted(answer.m_header).c_str(),
                                Redacted(answer.m_body).c_str());
            // Checked after the trace line, so a refused sign-in still leaves its code in the log,
            // and before the parse, so it is reported as a connection or password problem instead
            // of a JSON one.
            IAMHttpClient::CheckHttpResponseStatus(answer, "Connection or authentication failed to the Okta server. "
                                                           "Please check the IdP Host, user and password.");

            Kiv::Utils::Json::JsonValue const json(answer.m_body);
            if (!json.WasParseSuccessful())
            {
                ThrowIamError("Failed to retrieve Okta session token. Please verify the connection settings.");
            }
            std::string const status = GetValueByKeyFromJson(json, OKTA_SESSION_TOKEN_STATUS);
            if (!FromUtf8(status).IsEqual(FromUtf8(OKTA_SESSION_TOKEN_STATUS_SUCCESS), false))
            {
                return std::string();
            }
            return GetValueByKeyFromJson(json, OKTA_SESSION_TOKEN);
        }

        std::string IAMOktaCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetSamlAssertion");
            std::shared_ptr<IAMHttpClient> const client = GetHttpClient(MakeIdpClientConfig(CLASS_NAME));
            std::string const sessionToken = GetAuthSessionToken(client);
            // With the default name the path is /home/velmar_kiv/ followed by app_id. The token
            // travels in the query, which is why the log line below passes the URL through
            // RedactUrl, while the sign-in URI above is logged whole.
            std::string const uri = "https://" + Argument("idp_host") + "/home/" + Argument("app_name") + "/" +
                                    Argument("app_id") + "?onetimetoken=" + sessionToken;
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetSamlAssertion", "Using URI: %s",
                                Kiv::Utils::Logging::RedactUrl(uri).c_str());

            HttpResponse const page = client->MakeHttpRequest(uri, Kiv::Http::HttpMethod::HTTP_GET, {}, "");
            IAMHttpClient::CheckHttpResponseStatus(
                page, "Failed to retrieve SAML assertion from the Okta server. Please check App ID and App Name.");
            std::string assertion = ExtractSamlAssertion(page.m_body);
            // The page may write '+' and '=' as numeric entities, which EscapeHtmlEntity does not
            // know, as it decodes five named ones. Both characters belong to base64, so the
            // assertion could not be decoded with them left in: "ab&#x2b;c&#x3d;" becomes "ab+c=".
            Support::ReplaceAll(assertion, "&#x2b;", "+");
            Support::ReplaceAll(assertion, "&#x3d;", "=");
            return assertion;
        }
    }
}
