#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMSAMLPLUGINCREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMSAMLPLUGINCREDENTIALSPROVIDER_H

// The base of every SAML plug-in: a concrete plug-in produces the base64 SAML
// response; this class picks the role, reads the database attributes and
// exchanges the assertion at the token service. The assertion's signature is
// judged by the token service, never here: its claims are only request
// parameters.

#include "DriverIamSupport/Plugin/IAMPluginCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        extern std::string const SAML_ATTR_KEYNAME;
        extern std::string const SAML_ATTR_ROLE;
        extern std::string const SAML_ATTR_DBUSER;
        extern std::string const SAML_ATTR_DBUSER_ALT;
        extern std::string const SAML_ATTR_DBGROUPS;
        extern std::string const SAML_ATTR_FORCELOWERCASE;
        extern std::string const SAML_ATTR_AUTOCREATE;

        class IAMSamlPluginCredentialsProvider : public IAMPluginCredentialsProvider
        {
        public:
            IAMSamlPluginCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                             std::map<std::string, std::string> const& in_arguments);
            ~IAMSamlPluginCredentialsProvider() override;

            /// The cached keys, or a sign-in: validate, assertion, token service, save.
            Kiv::Auth::KIVCredentials GetKIVCredentials() override;
            /// "idp_port" defaults to "443"; "idp_host" must be present.
            void ValidateArgumentsMap() override;

            virtual Kiv::Auth::KIVCredentials GetKIVCredentialsWithSaml(std::string const& in_samlAssertion);
            virtual Kiv::Auth::KIVCredentials AssumeRoleWithSamlRequest(std::string const& in_samlAssertion,
                                                                        std::string const& in_roleZid,
                                                                        std::string const& in_principalZid);
            /// The base64 SAML response; empty here, each plug-in gives its own.
            virtual std::string GetSamlAssertion();
            virtual void GetSamlXmlAttributeValues(Kiv::Utils::Xml::XmlNode const& in_node,
                                                   std::string const& in_keyName, std::string const& in_attributeName,
                                                   std::vector<std::string>& io_values);

            /// Database user and groups (unless the settings gave them) and the two switches.
            void ExtractArgsFromSamlAssertion(Kiv::Utils::Xml::XmlNode const& in_root);
            /// The value of the SAMLResponse input of a page: the first value="..." after the word
            /// SAMLResponse on its line. Fails with "SAML assertion not found.".
            std::string ExtractSamlAssertion(std::string const& in_page);
            /// Removes every group the filter matches as a whole.
            void FilterDbGroups(std::vector<std::string>& io_groups, std::string const& in_filter);
        };

        /// The plug-in of every unknown name: it has no assertion to give, so it always fails.
        class IAMExternalCredentialsProvider : public IAMSamlPluginCredentialsProvider
        {
        public:
            IAMExternalCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                           std::map<std::string, std::string> const& in_arguments);
            ~IAMExternalCredentialsProvider() override;

            void ValidateArgumentsMap() override;
            void InitArgumentsMap() override;
            std::string GetSamlAssertion() override;
        };
    }
}

#endif
