#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPLUGINCREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPLUGINCREDENTIALSPROVIDER_H

// The base of every identity-provider plug-in: its arguments by name, the
// database attributes saved beside the keys, the HTTP client, and the page
// scraping the plug-ins share.

#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/Xml.h"
#include "DriverIamSupport/Core/IAMCredentialsProvider.h"
#include "DriverIamSupport/Http/IAMHttpClient.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DriverIamSupport
    {
        class IAMPluginCredentialsProvider : public IAMCredentialsProvider
        {
        public:
            IAMPluginCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                         std::map<std::string, std::string> const& in_arguments);
            ~IAMPluginCredentialsProvider() override;

            Kiv::Auth::KIVCredentials GetKIVCredentials() override = 0;
            /// The keys, then the database user and groups present in the arguments and the
            /// flags the arguments switch on.
            void SaveSettings(Kiv::Auth::KIVCredentials const& in_credentials) override;

            /// Checks the arguments this plug-in needs; fails with the sign-in error.
            virtual void ValidateArgumentsMap() = 0;
            /// The value when not empty, else a non-empty value already held, else the
            /// default; percent-encoded when asked (a kept value is encoded again).
            virtual void SetArgumentKeyValuePair(std::string const& in_key, std::string const& in_value,
                                                 std::string const& in_defaultValue, bool in_urlEncode);

            /// Appends the child texts of each element of that name whose attribute has that value,
            /// walking the element, its descendants and its following siblings.
            virtual void GetXmlAttributeValues(Kiv::Utils::Xml::XmlNode const& in_node,
                                               std::string const& in_elementName, std::string const& in_attributeName,
                                               std::string const& in_attributeValue,
                                               std::vector<std::string>& io_values, bool in_stripPrefix);
            /// The text between "<input" and ">" of every lower-case input tag.
            virtual std::vector<std::string> GetInputTagsFromHtml(std::string const& in_page);
            /// Form fields by name: the user and password arguments in the fields named for
            /// them, every other named input with a value as it stands; the first of a name wins.
            virtual std::map<std::string, std::string>
            GetNameValuePairFromInputTag(std::vector<std::string> const& in_tags);
            /// The first form's action (on the line of "<form"), entities decoded.
            virtual std::string GetFormActionFromHtml(std::string const& in_page);
            /// Decodes the five XML entities once; nothing else.
            virtual std::string EscapeHtmlEntity(std::string const& in_text);
            /// The double-quoted value of the key in one tag, entities decoded.
            virtual std::string GetValueByKeyFromInput(std::string const& in_tag, std::string const& in_key);
            /// The member's text when it is a string; empty otherwise.
            virtual std::string GetValueByKeyFromJson(Kiv::Utils::Json::JsonValue const& in_json,
                                                      std::string const& in_key);
            virtual std::shared_ptr<IAMHttpClient> GetHttpClient(HttpClientConfig const& in_config);
            /// Fills the arguments from the settings that hold a value.
            virtual void InitArgumentsMap();

            std::map<std::string, std::string> const& GetArgumentsMap() const { return m_argsMap; }

        protected:
            /// The client settings every plug-in uses for its provider: redirects followed, the
            /// provider time-out, the CA file, and the proxy only when it is configured for
            /// identity-provider sign-in too. Logs "verifySSL".
            HttpClientConfig MakeIdpClientConfig(char const* in_className);
            /// The argument, or empty when absent (never creating it).
            std::string Argument(std::string const& in_key) const;
            bool HasArgument(std::string const& in_key) const { return m_argsMap.count(in_key) != 0; }

            std::map<std::string, std::string> m_argsMap;
            std::string m_dbGroupsFilter;
        };
    }
}

#endif
