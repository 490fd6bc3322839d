/*
 * Signs in to Azure AD through the user's browser and returns the outcome as a SAML response.
 * GetSamlAssertion runs three steps in a fixed order: a local web server receives the
 * authorization code, a POST exchanges that code for a token, and the token is wrapped as a
 * response. The first step leaves the PKCE verifier in m_codeVerifier and the port in
 * m_argsMap["listen_port"]; the second reads both, so it can't run before the first. An empty code
 * or token ends the sign-in with an error.
 */
#include "DriverIamSupport/Plugin/IAMBrowserAzureCredentialsProvider.h"

#include "CloudClient/core/utils/StringUtils.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Http/IAMEndpoints.h"
#include "Http/WEBServer.h"
#include "Plugin/IAMAzureToken.h"
#include "Plugin/IAMBrowserSupport.h"

#include <chrono>

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const ACCESS_TOKEN = "access_token";

        namespace
        {
            char const CLASS_NAME[] = "IAMBrowserAzureCredentialsProvider";

            // Tenant and client ID come from the settings, so they are escaped before they join a
            // URL: "a&b" becomes "a%26b" and can't start a parameter of its own.
            std::string Encoded(std::string const& in_text)
            {
                return Kiv::Utils::StringUtils::URLEncode(in_text);
            }
        }

        IAMBrowserAzureCredentialsProvider::IAMBrowserAzureCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMSamlPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMBrowserAzureCredentialsProvider");
            // A virtual call made in a constructor stops at the class under construction, so this
            // runs the version below even for an object of a derived class.
            InitArgumentsMap();
        }

        IAMBrowserAzureCredentialsProvider::~IAMBrowserAzureCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMBrowserAzureCredentialsProvider");
        }

        void IAMBrowserAzureCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ValidateArgumentsMap");
            if (!HasArgument("idp_tenant"))
            {
                ThrowIamError("Authentication failed, please verify that IDP_TENANT is provided.");
            }
            if (!HasArgument("client_id"))
            {
                ThrowIamError("Authentication failed, please verify that CLIENT_ID is provided.");
            }
            // The two settings above have no usable default and must be given. The time-out falls
            // back to 120 seconds, kept as text like the other arguments because the server's
            // constructor takes it in that form.
            if (!HasArgument("idp_response_timeout"))
            {
                m_argsMap["idp_response_timeout"] = "120";
            }
        }

        void IAMBrowserAzureCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "InitArgumentsMap");
            IAMPluginCredentialsProvider::InitArgumentsMap();
        }

        std::string IAMBrowserAzureCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetSamlAssertion");
            return BrowserOauthBasedAuthentication();
        }

        std::string IAMBrowserAzureCredentialsProvider::BrowserOauthBasedAuthentication()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "BrowserOauthBasedAuthentication");
            std::string const code = RequestAuthorizationCode();
            if (code.empty())
            {
                ThrowIamError("Failed to retrieve authorization code token. Please verify the connection settings.");
            }
            std::string const token = RequestAccessToken(code);
            if (token.empty())
            {
                ThrowIamError("Failed to retrieve access token. Please verify the connection settings.");
            }
            return RetrieveSamlFromAccessToken(token);
        }

        std::string IAMBrowserAzureCredentialsProvider::RequestAuthorizationCode()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "RequestAuthorizationCode");
            std::string const state = GenerateState();
            Browser::Pkce const pkce = Browser::MakePkce();
            // The authorize URL carries the challenge, while the verifier stays here until
            // RequestAccessToken sends it. A new sign-in overwrites it, so a code can be redeemed
            // only with the verifier of its own request.
            m_codeVerifier = pkce.verifier;

            std::unique_ptr<WEBServer> server;
            try
            {
                // Port "0" lets the system pick a free port, so the real number is known only once
                // the server listens. A time-out that isn't a number surfaces as a
                // std::logic_error and is turned into a readable message.
                server.reset(new WEBServer(m_log, state, "0", m_argsMap["idp_response_timeout"]));
            }
            catch (std::logic_error const&)
            {
                ThrowIamError("The identity-provider response time-out must be a number of seconds.");
            }
            IAMSignInDeadline const& deadline = m_config.GetSignInDeadline();
            // A cancel of the connect stops the wait for the browser at once.
            WEBServer* const self = server.get();
            // Declared after the server, so it is destroyed before it and the raw pointer in the
            // hook can't outlive its target. The check that follows catches a cancel that came
            // before the hook was in place.
            IAMSignInDeadline::CancelHook const cancel(deadline, [self]() { self->Stop(); });
            deadline.ThrowIfCancelled();
            // The server's destructor stops and joins its thread on every way out.
            server->LaunchServer();
            WaitForServer(*server);
            // Read after WaitForServer, when the port is settled, and stored because the token
            // request must name the same redirect address.
            m_argsMap["listen_port"] = std::to_string(server->GetListenPort());

            std::string const url =
                "https://" + Internal::GetAzureAuthorityHost() + "/" + Encoded(m_argsMap["idp_tenant"]) +
                "/oauth2/authorize?client_id=" + Encoded(m_argsMap["client_id"]) +
                "&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A" + m_argsMap["listen_port"] +
                "%2Ftalvenor%2F" + "&response_mode=form_post&scope=openid" + "&state=" + state +
                "&code_challenge=" + pkce.challenge + "&code_challenge_method=S256";
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "RequestAuthorizationCode", "Authorize URI: %s", url.c_str());
            // A steady clock is used so that a change of the system time can't distort the span
            // handed to Postpone.
            auto const waitStart = std::chrono::steady_clock::now();
            LaunchBrowser(url);
            server->Join();
            // The user's time in the browser does not count against the login time-out.
            deadline.Postpone(std::chrono::steady_clock::now() - waitStart);
            // Join returns however the wait ended, so the causes are told apart here: first a
            // cancel, then a refusal, then a time-out. The code is read only when none of them
            // applies.
            deadline.ThrowIfCancelled();
            server->ThrowIfRefused();
            if (server->IsTimeout())
            {
                ThrowIamError("Connection timeout. Please verify the connection settings.");
            }
            return server->GetCode();
        }

        std::string IAMBrowserAzureCredentialsProvider::RequestAccessToken(std::string const& in_code)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "RequestAccessToken");
            std::shared_ptr<IAMHttpClient> const client = GetHttpClient(MakeIdpClientConfig(CLASS_NAME));
            std::string const uri = "https://" + Internal::GetAzureAuthorityHost() + "/" +
                                    Encoded(m_argsMap["idp_tenant"]) + "/oauth2/token";
            // The token type asks for a SAML 2 assertion, which then arrives under "access_token".
            // The client ID is also the resource, so the token is issued for the application
            // itself.
            std::map<std::string, std::string> const fields = {
                {"grant_type", "authorization_code"},
                {"requested_token_type", "urn:ietf:params:oauth:token-type:saml2"},
                {"scope", "openid"},
                {"client_id", m_argsMap["client_id"]},
                {"code", in_code},
                {"code_verifier", m_codeVerifier},
                {"redirect_uri", "http://localhost:" + m_argsMap["listen_port"] + "/talvenor/"},
                {"resource", m_argsMap["client_id"]},
            };
            HttpResponse const answer = client->MakeHttpRequest(
                uri, Kiv::Http::HttpMethod::HTTP_POST,
                {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}, {"Accept", "application/json"}},
                IAMHttpClient::CreateHttpFormRequestBody(fields));
            IAMHttpClient::CheckHttpResponseStatus(
                answer, "Authentication failed on the Browser server. Please check the IdP Tenant and Client ID.");
            Kiv::Utils::Json::JsonValue const json(answer.m_body);
            // An unreadable answer gives an empty token, which BrowserOauthBasedAuthentication
            // reports as a failure.
            if (!json.WasParseSuccessful())
            {
                return std::string();
            }
            return GetValueByKeyFromJson(json, ACCESS_TOKEN);
        }

        std::string IAMBrowserAzureCredentialsProvider::RetrieveSamlFromAccessToken(std::string const& in_accessToken)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "RetrieveSamlFromAccessToken");
            return SamlResponseFromAzureToken(in_accessToken);
        }

        std::string IAMBrowserAzureCredentialsProvider::GenerateState()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GenerateState");
            return Browser::State();
        }

        int IAMBrowserAzureCredentialsProvider::GenerateRandomInteger(int in_low, int in_high)
        {
            return Browser::RandomInteger(in_low, in_high);
        }

        void IAMBrowserAzureCredentialsProvider::LaunchBrowser(std::string const& in_url)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "LaunchBrowser");
            // The URL is checked first, so the browser command isn't run for one that fails. A
            // throw here leaves RequestAuthorizationCode while the server is running, and
            // unwinding then destroys the hook and the server.
            if (!Browser::IsOpenableUrl(in_url) || !Browser::Open(m_config.GetBrowserCommand(), in_url))
            {
                ThrowIamError("Couldn't open a browser.");
            }
        }

        void IAMBrowserAzureCredentialsProvider::WaitForServer(WEBServer const& in_server)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "WaitForServer");
            if (!Browser::WaitListening(in_server))
            {
                ThrowIamError("Server couldn't start listening.");
            }
        }
    }
}
