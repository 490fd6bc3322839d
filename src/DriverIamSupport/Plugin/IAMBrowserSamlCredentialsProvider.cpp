/*
 * Gets a SAML response by opening the configured login URL in the user's browser and waiting for
 * the identity provider to post the response to a local web server. The server is given an
 * acceptance check, a cancel hook and its thread, in that order, before the browser is opened.
 * Posts that fail the check don't end the wait; it ends with an accepted one, a refusal, a
 * time-out or a cancel. The response is returned still in base64, after URL decoding and the
 * removal of CR LF pairs.
 */
#include "DriverIamSupport/Plugin/IAMBrowserSamlCredentialsProvider.h"

#include "CloudClient/core/utils/StringUtils.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Http/WEBServer.h"
#include "Plugin/IAMBrowserSupport.h"

#include <chrono>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            char const CLASS_NAME[] = "IAMBrowserSamlCredentialsProvider";

            // Gives the acceptance check the same text that RequestSamlAssertion later returns:
            // URL decoding first, since escaped line breaks appear only after it, then removal of
            // the CR LF pairs.
            std::string Cleaned(std::string const& in_posted)
            {
                std::string text = Kiv::Utils::StringUtils::URLDecode(in_posted);
                Browser::EraseLineFeeds(text);
                return text;
            }
        }

        IAMBrowserSamlCredentialsProvider::IAMBrowserSamlCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMSamlPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMBrowserSamlCredentialsProvider");
            InitArgumentsMap();
        }

        IAMBrowserSamlCredentialsProvider::~IAMBrowserSamlCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMBrowserSamlCredentialsProvider");
        }

        void IAMBrowserSamlCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ValidateArgumentsMap");
            if (!HasArgument("login_url"))
            {
                ThrowIamError("Authentication failed, please verify that LOGIN_URL is provided.");
            }
            if (!HasArgument("idp_response_timeout"))
            {
                m_argsMap["idp_response_timeout"] = "120";
            }
            // The login URL is opened as configured and doesn't carry the port, so the identity
            // provider has to know it beforehand. That calls for a fixed default, not a port
            // picked at run time.
            if (!HasArgument("listen_port"))
            {
                m_argsMap["listen_port"] = "7890";
            }
        }

        void IAMBrowserSamlCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "InitArgumentsMap");
            IAMPluginCredentialsProvider::InitArgumentsMap();
        }

        std::string IAMBrowserSamlCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetSamlAssertion");
            return RequestSamlAssertion();
        }

        std::string IAMBrowserSamlCredentialsProvider::RequestSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "RequestSamlAssertion");
            std::string const loginUrl = m_argsMap["login_url"];
            // Checked before the server is built, so a bad setting gets its own message instead of
            // the general one from LaunchBrowser, which makes the same check again.
            if (!Browser::IsOpenableUrl(loginUrl))
            {
                ThrowIamError("The login URL must be an http or https URL without blanks or control characters.");
            }
            std::string const state = GenerateState();
            std::unique_ptr<WEBServer> server;
            try
            {
                server.reset(new WEBServer(m_log, state, m_argsMap["listen_port"], m_argsMap["idp_response_timeout"]));
            }
            catch (std::logic_error const&)
            {
                ThrowIamError("The identity-provider response time-out must be a number of seconds.");
            }
            // Runs on the server's thread: only a response addressed to this server, not expired,
            // ends the sign-in; any other post gets the 400 page and the server, which logs why,
            // waits on.
            WEBServer const* const self = server.get();
            // Set before LaunchServer, so the check is in place before the server's thread can
            // receive a post.
            server->SetAcceptance(
                [self](Parser const& in_parser, std::string& out_reason)
                {
                    if (!in_parser.HasField("SAMLResponse"))
                    {
                        out_reason = "it carries no SAML response.";
                        return false;
                    }
                    std::string reason;
                    // The port is asked for at the time of the post, when the server is listening,
                    // so the address is compared with the port really in use.
                    if (Browser::IsResponseForLoopback(Cleaned(in_parser.RetrieveSamlResponse()), self->GetListenPort(),
                                                       reason))
                    {
                        return true;
                    }
                    // The reason is a fragment that completes this sentence: "expired" gives "its
                    // SAML response is expired."
                    out_reason = "its SAML response is " + reason + ".";
                    return false;
                });
            IAMSignInDeadline const& deadline = m_config.GetSignInDeadline();
            // A cancel of the connect stops the wait for the browser at once.
            WEBServer* const running = server.get();
            // Being declared after the server, the hook is destroyed first, so it can't call Stop
            // on a server that is gone.
            IAMSignInDeadline::CancelHook const cancel(deadline, [running]() { running->Stop(); });
            deadline.ThrowIfCancelled();
            server->LaunchServer();
            // The browser must not open before the server listens, or a quick answer from the
            // identity provider would find no one on the port.
            WaitForServer(*server);
            auto const waitStart = std::chrono::steady_clock::now();
            LaunchBrowser(loginUrl);
            server->Join();
            // The user's time in the browser does not count against the login time-out.
            deadline.Postpone(std::chrono::steady_clock::now() - waitStart);
            // A stopped wait also comes back from Join, so a cancel is checked first; otherwise it
            // could be reported as some other failure or go on to read a response that never came.
            deadline.ThrowIfCancelled();
            server->ThrowIfRefused();
            if (server->IsTimeout())
            {
                ThrowIamError("Connection timeout. Please verify the connection settings.");
            }
            // The server hands back the field as it was posted, so the cleaning done for the check
            // is repeated here on the text that is returned.
            std::string response = Kiv::Utils::StringUtils::URLDecode(server->GetSamlResponse());
            EraseLineFeeds(response);
            // The response is a credential, so it goes through Redacted before it reaches the log.
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "RequestSamlAssertion", "SAML response: %s",
                                Redacted(response).c_str());
            return response;
        }

        void IAMBrowserSamlCredentialsProvider::EraseLineFeeds(std::string& io_text)
        {
            Browser::EraseLineFeeds(io_text);
        }

        std::string IAMBrowserSamlCredentialsProvider::GenerateState()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GenerateState");
            return Browser::State();
        }

        int IAMBrowserSamlCredentialsProvider::GenerateRandomInteger(int in_low, int in_high)
        {
            return Browser::RandomInteger(in_low, in_high);
        }

        void IAMBrowserSamlCredentialsProvider::LaunchBrowser(std::string const& in_url)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "LaunchBrowser");
            // Opening succeeds once the command has started; whether a page really appears shows
            // only in the wait that follows. An empty browser command selects the default
            // launcher.
            if (!Browser::IsOpenableUrl(in_url) || !Browser::Open(m_config.GetBrowserCommand(), in_url))
            {
                ThrowIamError("Couldn't open a URI or some error occurred.");
            }
        }

        void IAMBrowserSamlCredentialsProvider::WaitForServer(WEBServer const& in_server)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "WaitForServer");
            if (!Browser::WaitListening(in_server))
            {
                ThrowIamError("Server couldn't start listening.");
            }
        }
    }
}
