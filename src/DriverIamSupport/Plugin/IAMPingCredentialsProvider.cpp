/*
 * Signs in to a Ping server by filling in its HTML login form. GetSamlAssertion fetches the
 * sign-on page, turns the page's input tags into form fields with the user and password put in,
 * posts them to the same URI and extracts the SAML assertion from the answer. The form reader here
 * is stricter than the one in the base class: it throws unless it has settled on both a user field
 * and a password field, so nothing is posted from a page it does not recognise.
 */
#include "DriverIamSupport/Plugin/IAMPingCredentialsProvider.h"

#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const DEFAULT_PARTNER_SPID = "urn:velmar:webservices";

        namespace
        {
            char const CLASS_NAME[] = "IAMPingCredentialsProvider";

            // Case-sensitive, so "pass" is not found in "PASSWORD"; the base class's form reader
            // compares lower-cased names instead.
            bool Contains(std::string const& in_text, char const* in_part)
            {
                return std::string::npos != in_text.find(in_part);
            }
        }

        IAMPingCredentialsProvider::IAMPingCredentialsProvider(Support::ILogger* in_logger,
                                                               IAMConfiguration const& in_configuration,
                                                               std::map<std::string, std::string> const& in_arguments) :
            IAMSamlPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMPingCredentialsProvider");
            // Needed before a sign-in: it gives partner_spid its value, which GetSamlAssertion
            // puts into the URL.
            InitArgumentsMap();
        }

        IAMPingCredentialsProvider::~IAMPingCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMPingCredentialsProvider");
        }

        void IAMPingCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "InitArgumentsMap");
            IAMPluginCredentialsProvider::InitArgumentsMap();
            // The encoding is applied after the choice between setting, argument and default, so
            // the default goes through it too.
            SetArgumentKeyValuePair("partner_spid", m_config.GetPartnerSpId(), DEFAULT_PARTNER_SPID, true);
        }

        // Builds the fields to post in one pass over the tags. With a text field user.name, a
        // password field pass.word and a hidden field token of value 7, the loop stores pass.word
        // and token and only remembers user.name, which is added after the loop because no tag had
        // the id "username".
        std::map<std::string, std::string>
        IAMPingCredentialsProvider::GetNameValuePairFromInputTag(std::vector<std::string> const& in_tags)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetNameValuePairFromInputTag");
            std::map<std::string, std::string> fields;
            bool userChosen = false;
            bool passwordChosen = false;
            std::string passwordName;
            std::string candidateName;
            std::string candidateValue;
            for (std::string const& tag : in_tags)
            {
                std::string const name = GetValueByKeyFromInput(tag, "name");
                std::string const value = GetValueByKeyFromInput(tag, "value");
                std::string const id = GetValueByKeyFromInput(tag, "id");
                std::string const type = GetValueByKeyFromInput(tag, "type");
                // The id "username" on a text field is the surest sign, so the first such tag
                // settles the user field and outranks the guesses by name below.
                if (!userChosen && ("username" == id) && ("text" == type))
                {
                    fields[name] = Argument("user");
                    userChosen = true;
                }
                else if (Contains(name, "pass") && ("password" == type))
                {
                    // Two password fields leave no way to tell which one takes the password, so
                    // the login stops here.
                    if (passwordChosen)
                    {
                        KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetNameValuePairFromInputTag",
                                            "pass field: %s, has conflict with field: %s", passwordName.c_str(),
                                            name.c_str());
                        ThrowIamError("Duplicate password fields on login page.");
                    }
                    fields[name] = Argument("password");
                    passwordName = name;
                    passwordChosen = true;
                }
                else if ((Contains(name, "user") || Contains(name, "email")) && ("text" == type))
                {
                    // Only a candidate, since a tag with the exact id may still follow. A later
                    // candidate replaces an earlier one.
                    candidateName = name;
                    candidateValue = Argument("user");
                }
                else if (!name.empty() && !value.empty())
                {
                    // Other fields go back with the values the page gave them, hidden ones
                    // included. Those without a name or a value are dropped.
                    fields[name] = value;
                }
            }
            if (!userChosen && !candidateName.empty())
            {
                // emplace does not overwrite: a value already stored under this name stays.
                fields.emplace(candidateName, candidateValue);
                userChosen = true;
            }
            if (userChosen && passwordChosen)
            {
                return fields;
            }
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetNameValuePairFromInputTag",
                                "username found: %s, password found: %s", userChosen ? "1" : "0",
                                passwordChosen ? "1" : "0");
            // The function has no return after this call, so it relies on ThrowIamError not
            // returning.
            ThrowIamError("Failed to parse login form.");
        }

        std::string IAMPingCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetSamlAssertion");
            std::shared_ptr<IAMHttpClient> const client = GetHttpClient(MakeIdpClientConfig(CLASS_NAME));
            // Used for both the GET and the POST; the form's own action attribute is not
            // consulted. It holds no credentials, so it is logged in full.
            std::string const uri = "https://" + Argument("idp_host") + ":" + Argument("idp_port") +
                                    "/idp/startSSO.ping?PartnerSpId=" + Argument("partner_spid");
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetSamlAssertion", "Using URI: %s", uri.c_str());

            HttpResponse const page = client->MakeHttpRequest(uri, Kiv::Http::HttpMethod::HTTP_GET, {}, "");
            IAMHttpClient::CheckHttpResponseStatus(
                page, "Connection to the Ping server failed. Please check the IdP Host, IdP Port and Partner SPID.");
            // Runs before the POST, so an unusable form ends the sign-in with no password sent.
            std::map<std::string, std::string> const fields =
                GetNameValuePairFromInputTag(GetInputTagsFromHtml(page.m_body));

            HttpResponse const answer =
                client->MakeHttpRequest(uri, Kiv::Http::HttpMethod::HTTP_POST,
                                        {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
                                        IAMHttpClient::CreateHttpFormRequestBody(fields));
            // The same check as after the GET, but at this stage a failure is put down to the user
            // and password, not to the host settings.
            IAMHttpClient::CheckHttpResponseStatus(
                answer, "Authentication failed on the Ping server. Please check the user and password.");
            return ExtractSamlAssertion(answer.m_body);
        }
    }
}
