/*
 * Gets a SAML assertion from an AD FS server by filling in its sign-on form over HTTPS. The
 * constructor completes the argument map, and GetSamlAssertion then picks the form sign-in when
 * both user and password are set. The form sign-in fetches the page, posts its fields back and
 * extracts the assertion from the answer. Without both credentials the integrated path is taken,
 * which here only raises an error.
 */
#include "DriverIamSupport/Plugin/IAMAdfsCredentialsProvider.h"

#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const DEFAULT_LOGINTORP = "urn:velmar:webservices";

        namespace
        {
            char const CLASS_NAME[] = "IAMAdfsCredentialsProvider";
        }

        IAMAdfsCredentialsProvider::IAMAdfsCredentialsProvider(Support::ILogger* in_logger,
                                                               IAMConfiguration const& in_configuration,
                                                               std::map<std::string, std::string> const& in_arguments) :
            IAMSamlPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMAdfsCredentialsProvider");
            // Called in this constructor because a base constructor cannot reach this class's
            // version, and loginToRp would be left out.
            InitArgumentsMap();
        }

        IAMAdfsCredentialsProvider::~IAMAdfsCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMAdfsCredentialsProvider");
        }

        void IAMAdfsCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "InitArgumentsMap");
            IAMPluginCredentialsProvider::InitArgumentsMap();
            // Runs after the shared arguments are set up. FormBasedAuthentication later puts this
            // value in the sign-on address.
            SetArgumentKeyValuePair("loginToRp", m_config.GetLoginToRp(), DEFAULT_LOGINTORP, true);
        }

        std::string IAMAdfsCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetSamlAssertion");
            // One of the two alone is not enough: a user without a password ends in the integrated
            // path's error.
            if (!Argument("user").empty() && !Argument("password").empty())
            {
                return FormBasedAuthentication();
            }
            return WindowsIntegratedAuthentication();
        }

        std::string IAMAdfsCredentialsProvider::WindowsIntegratedAuthentication()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "WindowsIntegratedAuthentication");
            // There is no return statement after this, so the method relies on ThrowIamError not
            // returning.
            ThrowIamError("ADFS Integrated Authentication is only supported on Windows. Please use Form Based ADFS "
                          "Authentication.");
        }

        std::string IAMAdfsCredentialsProvider::FormBasedAuthentication()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "FormBasedAuthentication");
            std::shared_ptr<IAMHttpClient> const client = GetHttpClient(MakeIdpClientConfig(CLASS_NAME));
            std::string const origin = "https://" + Argument("idp_host") + ":" + Argument("idp_port");
            std::string const uri = origin + "/adfs/ls/IdpInitiatedSignOn.aspx?loginToRp=" + Argument("loginToRp");
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "FormBasedAuthentication", "Using URI: %s", uri.c_str());

            HttpResponse const page = client->MakeHttpRequest(uri, Kiv::Http::HttpMethod::HTTP_GET, {}, "");
            // No credentials have been sent yet, so the message points at host and port; the check
            // after the post points at the credentials and loginToRp.
            IAMHttpClient::CheckHttpResponseStatus(
                page, "Connection to the AD FS server failed. Please check the IdP Host and IdP Port.");

            // The fields to post come from the page's own input tags, so whatever the server put
            // in its form goes back with the request.
            std::map<std::string, std::string> const fields =
                GetNameValuePairFromInputTag(GetInputTagsFromHtml(page.m_body));
            std::string const action = GetFormActionFromHtml(page.m_body);
            // Only a path on the provider's own origin is followed: the form carries the password.
            std::string const target = (!action.empty() && ('/' == action[0])) ? origin + action : uri;

            HttpResponse const answer =
                client->MakeHttpRequest(target, Kiv::Http::HttpMethod::HTTP_POST,
                                        {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
                                        IAMHttpClient::CreateHttpFormRequestBody(fields));
            IAMHttpClient::CheckHttpResponseStatus(
                answer, "Authentication failed on the AD FS server. Please check the user, password, or Login To RP.");
            return ExtractSamlAssertion(answer.m_body);
        }
    }
}
