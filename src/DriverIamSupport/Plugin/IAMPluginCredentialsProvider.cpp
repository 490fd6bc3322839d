/*
 * Holds what the sign-in plug-ins have in common: the argument map they work from, and the helpers
 * that read pages, JSON and XML and set up the HTTP client. The map starts as a copy of the
 * caller's arguments; InitArgumentsMap lays the configuration over it, a plug-in may add to it
 * during sign-in, and SaveSettings finally moves the database fields from it into m_credentials.
 * The page helpers pair the scans in PagePatterns with entity decoding, so their callers receive
 * plain text. Lookups that find nothing give empty strings instead of errors, which leaves it to
 * the plug-in to decide what is required.
 */
#include "DriverIamSupport/Plugin/IAMPluginCredentialsProvider.h"

#include "CloudClient/core/utils/StringUtils.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "DriverIamSupport/Http/IAMCurlHttpClient.h"
#include "Http/IAMEndpoints.h"
#include "Plugin/IAMPagePatterns.h"

#include <algorithm>
#include <set>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            char const CLASS_NAME[] = "IAMPluginCredentialsProvider";
        }

        // Does not call InitArgumentsMap; that is left to the constructors of the derived
        // providers, which add their own keys in the same step.
        IAMPluginCredentialsProvider::IAMPluginCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMCredentialsProvider(in_logger, in_configuration),
            m_argsMap(in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMPluginCredentialsProvider");
        }

        IAMPluginCredentialsProvider::~IAMPluginCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMPluginCredentialsProvider");
        }

        // Settings win over the arguments the map was built with, but only where they say
        // something: an empty text, a zero or a false leaves the existing entry alone. With user
        // "a" in the arguments, a setting "b" replaces it and an empty setting keeps "a".
        void IAMPluginCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "InitArgumentsMap");
            auto text = [this](char const* in_key, std::string const& in_value)
            {
                if (!in_value.empty())
                {
                    m_argsMap[in_key] = in_value;
                }
            };
            // Zero means not set, so it cannot be used to override an argument. A port of 443 is
            // stored as the text "443".
            auto number = [this](char const* in_key, std::uint16_t in_value)
            {
                if (0 != in_value)
                {
                    m_argsMap[in_key] = std::to_string(in_value);
                }
            };
            // Can switch a flag on but not off: a "1" that came with the arguments stays when the
            // setting is false.
            auto flag = [this](char const* in_key, bool in_value)
            {
                if (in_value)
                {
                    m_argsMap[in_key] = "1";
                }
            };
            text("dbuser", m_config.GetDbUser());
            text("dbgroups", m_config.GetDbGroups());
            flag("forcelowercase", m_config.GetForceLowercase());
            flag("autocreate", m_config.GetAutoCreate());
            text("user", m_config.GetUser());
            text("password", m_config.GetPassword());
            text("idp_host", m_config.GetIdpHost());
            number("idp_port", m_config.GetIdpPort());
            text("idp_tenant", m_config.GetIdpTenant());
            text("client_secret", m_config.GetClientSecret());
            text("client_id", m_config.GetClientId());
            number("idp_response_timeout", m_config.GetIdpResponseTimeout());
            number("listen_port", m_config.GetListenPort());
            text("login_url", m_config.GetLoginURL());
            text("preferred_role", m_config.GetPreferredRole());
            flag("ssl_insecure", m_config.GetSslInsecure());
            text("role_zid", m_config.GetRoleZID());
            text("web_identity_token", m_config.GetWebIdentityToken());
            number("duration", m_config.GetDuration());
            text("role_session_name", m_config.GetRoleSessionName());
            // Kept in a member instead of the map, and assigned without a test for an empty value.
            m_dbGroupsFilter = m_config.GetDbGroupsFilter();
        }

        // Adds the database fields from the map to what the base class saves. It has to run after
        // the sign-in steps that write to the map, such as the JWT provider storing dbuser and
        // autocreate.
        void IAMPluginCredentialsProvider::SaveSettings(Kiv::Auth::KIVCredentials const& in_credentials)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "SaveSettings");
            IAMCredentialsProvider::SaveSettings(in_credentials);
            if (HasArgument("dbuser"))
            {
                m_credentials.SetDbUser(m_argsMap["dbuser"]);
            }
            if (HasArgument("dbgroups"))
            {
                m_credentials.SetDbGroups(m_argsMap["dbgroups"]);
            }
            // The flag is only ever raised here. Text that converts to false leaves the
            // credentials' flag as it was.
            if (HasArgument("forcelowercase") && IAMUtils::ConvertStringToBool(m_argsMap["forcelowercase"]))
            {
                m_credentials.SetForceLowercase(true);
            }
            if (HasArgument("autocreate") && IAMUtils::ConvertStringToBool(m_argsMap["autocreate"]))
            {
                m_credentials.SetAutoCreate(true);
            }
        }

        // The value comes from the setting, else from the argument already in the map, else from
        // the default. Call it once per key when encoding: if the setting is empty, a second call
        // would encode the stored result again, turning a '%' into "%25".
        void IAMPluginCredentialsProvider::SetArgumentKeyValuePair(std::string const& in_key,
                                                                   std::string const& in_value,
                                                                   std::string const& in_defaultValue,
                                                                   bool in_urlEncode)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "SetArgumentKeyValuePair");
            // A reference into the map, creating an empty entry for a new key, so the assignments
            // below change the map directly.
            std::string& argument = m_argsMap[in_key];
            if (!in_value.empty())
            {
                argument = in_value;
            }
            else if (argument.empty())
            {
                argument = in_defaultValue;
            }
            if (in_urlEncode)
            {
                argument = Kiv::Utils::StringUtils::URLEncode(argument);
            }
        }

        // Appends to io_values without clearing it, so results of several calls can be gathered in
        // one vector. Values come out in document order for each matching element.
        void IAMPluginCredentialsProvider::GetXmlAttributeValues(Kiv::Utils::Xml::XmlNode const& in_node,
                                                                 std::string const& in_elementName,
                                                                 std::string const& in_attributeName,
                                                                 std::string const& in_attributeValue,
                                                                 std::vector<std::string>& io_values,
                                                                 bool in_stripPrefix)
        {
            // Iterates along the sibling chain and recurses only into children, so a long run of
            // siblings costs no stack.
            for (Kiv::Utils::Xml::XmlNode node = in_node; !node.IsNull(); node = node.NextNode())
            {
                std::string name = node.GetName();
                if (in_stripPrefix)
                {
                    // Drops the namespace prefix, so "saml:Attribute" is compared as "Attribute"
                    // and the caller need not know which prefix the sender chose.
                    std::size_t const colon = name.rfind(':');
                    if (std::string::npos != colon)
                    {
                        name.erase(0, colon + 1);
                    }
                }
                if ((name == in_elementName) && (node.GetAttributeValue(in_attributeName) == in_attributeValue))
                {
                    if (!node.HasChildren())
                    {
                        return;
                    }
                    for (Kiv::Utils::Xml::XmlNode child = node.FirstChild(); !child.IsNull(); child = child.NextNode())
                    {
                        // The values are the texts of the matching element's direct children: an
                        // Attribute with two AttributeValue children "a" and "b" adds both, in
                        // that order.
                        io_values.push_back(child.GetText());
                    }
                }
                // Also descends into an element that has just matched, so matches nested inside it
                // are collected too, after its own values.
                if (node.HasChildren())
                {
                    GetXmlAttributeValues(node.FirstChild(), in_elementName, in_attributeName, in_attributeValue,
                                          io_values, in_stripPrefix);
                }
                if (!node.HasNextNode())
                {
                    return;
                }
            }
        }

        std::vector<std::string> IAMPluginCredentialsProvider::GetInputTagsFromHtml(std::string const& in_page)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetInputTagsFromHtml");
            return PagePatterns::InputTags(in_page);
        }

        // Generic form reader: fills in the user and password by field name and copies the rest.
        // It reports no missing login field, so a caller that depends on one must check the map
        // itself.
        std::map<std::string, std::string>
        IAMPluginCredentialsProvider::GetNameValuePairFromInputTag(std::vector<std::string> const& in_tags)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetNameValuePairFromInputTag");
            std::map<std::string, std::string> fields;
            std::set<std::string> seen;
            for (std::string const& tag : in_tags)
            {
                std::string const name = GetValueByKeyFromInput(tag, "name");
                std::string const value = GetValueByKeyFromInput(tag, "value");
                std::string const lower = Kiv::Utils::StringUtils::ToLower(name);
                // Names are compared in lower case and the first tag wins, even if it had no
                // value: after an empty "Token", a later "token" is ignored.
                if (lower.empty() || !seen.insert(lower).second)
                {
                    continue;
                }
                // The tests use the lower-cased name, but the field is stored under its original
                // spelling, which is what gets posted. A value prefilled by the page is replaced
                // by the argument.
                if (std::string::npos != lower.find("username"))
                {
                    fields[name] = m_argsMap["user"];
                }
                else if (std::string::npos != lower.find("password"))
                {
                    fields[name] = m_argsMap["password"];
                }
                else if (!value.empty())
                {
                    fields[name] = value;
                }
            }
            return fields;
        }

        // Finds an action only if it stands on the same line as "<form". The result is decoded
        // because URLs in attributes are escaped: "/a?x=1&amp;y=2" becomes "/a?x=1&y=2". An empty
        // string means none was found.
        std::string IAMPluginCredentialsProvider::GetFormActionFromHtml(std::string const& in_page)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetFormActionFromHtml");
            std::string action;
            if (!PagePatterns::FindQuotedAfter(in_page, "<form", "action=", false, action))
            {
                return std::string();
            }
            return EscapeHtmlEntity(action);
        }

        // Decodes in a single pass and does not look at its own output again, so "&amp;lt;" gives
        // "&lt;" and not "<". Replacing one entity after another over the whole text would decode
        // it twice. Entities outside the table, numeric ones included, are copied unchanged.
        std::string IAMPluginCredentialsProvider::EscapeHtmlEntity(std::string const& in_text)
        {
            static struct
            {
                char const* entity;
                char plain;
            } const s_entities[] = {{"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
            std::string decoded;
            decoded.reserve(in_text.size());
            std::size_t i = 0;
            while (i < in_text.size())
            {
                bool replaced = false;
                if ('&' == in_text[i])
                {
                    for (auto const& entity : s_entities)
                    {
                        std::size_t const length = std::char_traits<char>::length(entity.entity);
                        // Near the end of the text compare sees only what is left, so a cut-off
                        // "&am" matches nothing and is copied as it stands.
                        if (0 == in_text.compare(i, length, entity.entity))
                        {
                            decoded += entity.plain;
                            i += length;
                            replaced = true;
                            break;
                        }
                    }
                }
                if (!replaced)
                {
                    decoded += in_text[i];
                    ++i;
                }
            }
            return decoded;
        }

        // An attribute that is absent and one that is empty both give an empty string; callers
        // cannot tell them apart.
        std::string IAMPluginCredentialsProvider::GetValueByKeyFromInput(std::string const& in_tag,
                                                                         std::string const& in_key)
        {
            std::string value;
            if (!PagePatterns::ValueOfKey(in_tag, in_key, value))
            {
                return std::string();
            }
            return EscapeHtmlEntity(value);
        }

        std::string IAMPluginCredentialsProvider::GetValueByKeyFromJson(Kiv::Utils::Json::JsonValue const& in_json,
                                                                        std::string const& in_key)
        {
            Kiv::Utils::Json::JsonView const view(in_json);
            // The type is checked before reading, so a number, an object or a null under the key
            // counts as missing. The JWT provider relies on this to move on to its next claim.
            if (view.ValueExists(in_key) && view.GetObject(in_key).IsString())
            {
                return view.GetString(in_key);
            }
            return std::string();
        }

        // Makes a new client on each call. A sign-in of several requests should fetch one and keep
        // it, as the Okta and Ping providers do.
        std::shared_ptr<IAMHttpClient> IAMPluginCredentialsProvider::GetHttpClient(HttpClientConfig const& in_config)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetHttpClient");
            return std::make_shared<IAMCurlHttpClient>(in_config);
        }

        // in_className is the calling provider's name, so the log lines appear under that provider
        // and not under this class.
        HttpClientConfig IAMPluginCredentialsProvider::MakeIdpClientConfig(char const* in_className)
        {
            // The argument is read only to warn that it has no effect; m_verifyTls is set to true
            // below in either case.
            if (IAMUtils::ConvertStringToBool(Argument("ssl_insecure")))
            {
                KADRO_IAM_LOG_WARNING(m_log, in_className, "GetSamlAssertion",
                                      "ssl_insecure is ignored: identity-provider certificates are always verified.");
            }
            KADRO_IAM_LOG_DEBUG(m_log, in_className, "GetSamlAssertion", "verifySSL: %s", "true");
            HttpClientConfig config;
            config.m_verifyTls = true;
            config.m_followRedirects = true;
            // The smaller of the two limits applies, so one request cannot outlast the sign-in as
            // a whole: with a timeout of 30000 ms and 4000 ms reported as remaining, the request
            // gets 4000.
            config.m_timeoutMs = std::min(Internal::GetIdpTimeoutMs(),
                                          m_config.GetSignInDeadline().RemainingMs(Internal::GetIdpTimeoutMs()));
            config.m_caFile = m_config.GetCaFile();
            // Both settings are needed: an HTTPS proxy configured for other traffic is not used
            // for the identity provider unless that is asked for as well.
            if (m_config.GetUsingHTTPSProxy() && m_config.GetUseProxyIdpAuth())
            {
                config.m_proxyHost = m_config.GetHTTPSProxyHost();
                config.m_proxyPort = m_config.GetHTTPSProxyPort();
                config.m_proxyUser = m_config.GetHTTPSProxyUser();
                config.m_proxyPassword = m_config.GetHTTPSProxyPassword();
            }
            return config;
        }

        // Uses find instead of [], which would insert an empty entry and could not be called on a
        // const map. A missing key and an empty value look the same to the caller.
        std::string IAMPluginCredentialsProvider::Argument(std::string const& in_key) const
        {
            auto const found = m_argsMap.find(in_key);
            return (found == m_argsMap.end()) ? std::string() : found->second;
        }
    }
}
