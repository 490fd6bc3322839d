/*
 * Exchanges a SAML assertion from an identity provider for temporary credentials at the token
 * service. GetKIVCredentials drives the sequence: it reuses cached credentials when it can, and
 * otherwise checks the arguments, obtains an assertion, picks a role from it, asks the service for
 * keys and saves them. m_argsMap is the shared state: it supplies settings and also receives the
 * database user, groups and flags found in the assertion. Failed checks go through ThrowIamError,
 * and the code after those calls relies on it not returning. The external provider at the end
 * reuses the sequence with its own argument handling.
 */
#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/sts/STSClient.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Http/IAMEndpoints.h"
#include "Plugin/IAMPagePatterns.h"
#include "Plugin/IAMTokenService.h"
#include "Support/NumberConverter.h"

#include <regex>

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const SAML_ATTR_KEYNAME = "Name";
        // The role and database attribute names are identifiers looked up in the assertion;
        // nothing here opens them as addresses.
        std::string const SAML_ATTR_ROLE = "https://velmarkiv.com/SAML/Attributes/Role";
        std::string const SAML_ATTR_DBUSER = "https://talvenor.velmarkiv.com/SAML/Attributes/DbUser";
        // Fallback source of the database user, consulted only when SAML_ATTR_DBUSER yields no
        // value.
        std::string const SAML_ATTR_DBUSER_ALT = "https://velmarkiv.com/SAML/Attributes/RoleSessionName";
        std::string const SAML_ATTR_DBGROUPS = "https://talvenor.velmarkiv.com/SAML/Attributes/DbGroups";
        std::string const SAML_ATTR_FORCELOWERCASE = "https://talvenor.velmarkiv.com/SAML/Attributes/ForceLowercase";
        std::string const SAML_ATTR_AUTOCREATE = "https://talvenor.velmarkiv.com/SAML/Attributes/AutoCreate";

        namespace
        {
            char const CLASS_NAME[] = "IAMSamlPluginCredentialsProvider";
        }

        IAMSamlPluginCredentialsProvider::IAMSamlPluginCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMSamlPluginCredentialsProvider");
        }

        IAMSamlPluginCredentialsProvider::~IAMSamlPluginCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMSamlPluginCredentialsProvider");
        }

        Kiv::Auth::KIVCredentials IAMSamlPluginCredentialsProvider::GetKIVCredentials()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetKIVCredentials");
            if (CanUseCachedKivCredentials())
            {
                return m_credentials.GetKIVCredentials();
            }
            // Checked before GetSamlAssertion so that a missing setting is reported before any
            // sign-in work begins.
            ValidateArgumentsMap();
            std::string const assertion = GetSamlAssertion();
            Kiv::Auth::KIVCredentials const credentials = GetKIVCredentialsWithSaml(assertion);
            // Reached only after a successful exchange, because a failure in the steps above
            // throws. A failed sign-in therefore does not replace what was saved before.
            SaveSettings(credentials);
            return credentials;
        }

        // The port can fall back to 443, the standard HTTPS port, but there is no sensible default
        // for the host, so its absence ends the sign-in.
        void IAMSamlPluginCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ValidateArgumentsMap");
            if (!HasArgument("idp_port"))
            {
                m_argsMap["idp_port"] = "443";
            }
            if (!HasArgument("idp_host"))
            {
                ThrowIamError("Authentication failed, please verify that IDP_HOST is provided.");
            }
        }

        // Expects the assertion still Base64-encoded. The decoded copy serves to read the roles
        // and attributes here, while the encoded original is what goes to the service.
        Kiv::Auth::KIVCredentials
        IAMSamlPluginCredentialsProvider::GetKIVCredentialsWithSaml(std::string const& in_samlAssertion)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetKIVCredentialsWithSaml");
            // An empty string is how a GetSamlAssertion implementation can report that it got
            // nothing, so it is stopped here before decoding and parsing.
            if (in_samlAssertion.empty())
            {
                ThrowIamError("Failed to retrieve SAML assertion. Please verify the connection settings.");
            }
            // The assertion is proof of identity, so it goes through Redacted before it reaches
            // the log.
            KADRO_IAM_LOG_TRACE(m_log, CLASS_NAME, "GetKIVCredentialsWithSaml", "Saml Assertion: %s",
                                Redacted(in_samlAssertion).c_str());

            Kiv::Utils::ByteBuffer const bytes = Kiv::Utils::Base64::Base64(nullptr).Decode(in_samlAssertion);
            // The length is passed explicitly because decoded bytes need not end in a zero, which
            // the single-pointer string constructor would depend on.
            std::string const text(reinterpret_cast<char const*>(bytes.GetUnderlyingData()), bytes.GetLength());
            Kiv::Utils::Xml::XmlDocument const document = Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(text);
            if (!document.WasParseSuccessful())
            {
                ThrowIamError(document.GetErrorMessage());
            }
            Kiv::Utils::Xml::XmlNode const root = document.GetRootElement();

            std::vector<std::string> roleValues;
            GetSamlXmlAttributeValues(root, SAML_ATTR_KEYNAME, SAML_ATTR_ROLE, roleValues);
            // Maps each role to its principal. If two values name the same role, the later one
            // replaces the earlier.
            std::map<std::string, std::string> roles;
            for (std::string const& value : roleValues)
            {
                std::vector<std::string> const pieces =
                    IAMUtils::TokenizeSetting(FromUtf8(value), Support::kadro_wstring(","));
                // A usable value is a pair. One with a single piece or with three is skipped
                // rather than failing the sign-in, and an error follows only if no pair is left at
                // all.
                if (2 != pieces.size())
                {
                    continue;
                }
                // The two halves may come in either order. For "x:saml-provider/idp,x:role/dev"
                // the first piece holds the marker, so the entry is x:role/dev with principal
                // x:saml-provider/idp; with the halves swapped, the else branch stores the same
                // entry. Only the first piece is tested, so a pair without the marker is read as
                // role first.
                if (std::string::npos != pieces[0].find(":saml-provider/"))
                {
                    roles[pieces[1]] = pieces[0];
                }
                else
                {
                    roles[pieces[0]] = pieces[1];
                }
            }
            if (roles.empty())
            {
                ThrowIamError("No role found in the SAML assertion.");
            }

            std::string role;
            std::string principal;
            if (HasArgument("preferred_role"))
            {
                role = m_argsMap["preferred_role"];
                auto const found = roles.find(role);
                // The end test has to come first, since found->second may not be read for an
                // absent role. A role with an empty principal is refused as well.
                if ((found == roles.end()) || found->second.empty())
                {
                    ThrowIamError("Preferred role not found in the SAML assertion.");
                }
                principal = found->second;
            }
            else
            {
                // std::map keeps its keys sorted, so this is the lowest role in string order, not
                // the first one listed in the assertion: given roles b and then a, a is used. The
                // preferred_role argument is the way to choose another.
                role = roles.begin()->first;
                principal = roles.begin()->second;
            }
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "GetKIVCredentialsWithSaml", "Using RoleZid: %s, PrincipalZid: %s",
                                role.c_str(), principal.c_str());

            // Runs before the exchange, so m_argsMap may already hold values from the assertion
            // even if the service then refuses the request.
            ExtractArgsFromSamlAssertion(root);
            return AssumeRoleWithSamlRequest(in_samlAssertion, role, principal);
        }

        // Copies database settings from the assertion into m_argsMap. The user and groups are
        // taken only when no such argument is present, whereas the two flags can be switched on
        // whatever their argument says. A flag attribute that is absent or false leaves the
        // argument as it was, so the assertion cannot switch a flag off.
        void IAMSamlPluginCredentialsProvider::ExtractArgsFromSamlAssertion(Kiv::Utils::Xml::XmlNode const& in_root)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ExtractArgsFromSamlAssertion");
            if (!HasArgument("dbuser"))
            {
                std::vector<std::string> users;
                GetSamlXmlAttributeValues(in_root, SAML_ATTR_KEYNAME, SAML_ATTR_DBUSER, users);
                if (users.empty())
                {
                    GetSamlXmlAttributeValues(in_root, SAML_ATTR_KEYNAME, SAML_ATTR_DBUSER_ALT, users);
                }
                if (!users.empty())
                {
                    m_argsMap["dbuser"] = users.front();
                }
            }
            if (!HasArgument("dbgroups"))
            {
                std::vector<std::string> groups;
                GetSamlXmlAttributeValues(in_root, SAML_ATTR_KEYNAME, SAML_ATTR_DBGROUPS, groups);
                // The filter applies to groups from the assertion alone; a dbgroups argument skips
                // this block. If the filter removes every group, dbgroups stays unset instead of
                // becoming an empty entry.
                FilterDbGroups(groups, m_dbGroupsFilter);
                if (!groups.empty())
                {
                    std::string joined;
                    for (std::string const& group : groups)
                    {
                        // The comma goes in front of a group once something has been joined, so a
                        // and b give "a,b" with no trailing separator.
                        joined += (joined.empty() ? "" : ",") + group;
                    }
                    m_argsMap["dbgroups"] = joined;
                }
            }
            struct Switch
            {
                // Holding a reference is enough because the attribute names are namespace-scope
                // constants that outlive this local array.
                std::string const& attribute;
                char const* argument;
            } const switches[] = {{SAML_ATTR_FORCELOWERCASE, "forcelowercase"}, {SAML_ATTR_AUTOCREATE, "autocreate"}};
            for (Switch const& s : switches)
            {
                std::vector<std::string> values;
                GetSamlXmlAttributeValues(in_root, SAML_ATTR_KEYNAME, s.attribute, values);
                if (!values.empty() && IAMUtils::ConvertStringToBool(values.front()))
                {
                    m_argsMap[s.argument] = "1";
                }
            }
        }

        // The filter names the groups to drop, not the ones to keep. An empty filter leaves the
        // list untouched, and the remaining groups keep their order.
        void IAMSamlPluginCredentialsProvider::FilterDbGroups(std::vector<std::string>& io_groups,
                                                              std::string const& in_filter)
        {
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "FilterDbGroups", "Filter: %s", in_filter.c_str());
            if (in_filter.empty() || io_groups.empty())
            {
                return;
            }
            // A malformed pattern makes this constructor throw std::regex_error, which is not
            // raised through ThrowIamError.
            std::regex const filter(in_filter, std::regex::ECMAScript);
            std::vector<std::string> kept;
            for (std::string const& group : io_groups)
            {
                // regex_match must cover the whole name. With the filter dev_.* the group dev_east
                // is dropped, but my_dev_east is kept.
                if (std::regex_match(group, filter))
                {
                    KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "FilterDbGroups", "Exclude group: %s", group.c_str());
                    continue;
                }
                kept.push_back(group);
            }
            io_groups.swap(kept);
        }

        Kiv::Auth::KIVCredentials IAMSamlPluginCredentialsProvider::AssumeRoleWithSamlRequest(
            std::string const& in_samlAssertion, std::string const& in_roleZid, std::string const& in_principalZid)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "AssumeRoleWithSamlRequest");
            std::unique_ptr<Kiv::STS::STSClient> const client = Internal::MakeTokenServiceClient(m_config);

            Kiv::STS::Model::AssumeRoleWithSAMLRequest request;
            request.SetSAMLAssertion(in_samlAssertion);
            request.SetRoleZid(in_roleZid);
            request.SetPrincipalZid(in_principalZid);
            int const duration = Internal::DurationSeconds(m_argsMap);
            // Zero means no duration was requested. The field is then left unset rather than sent
            // as zero, which leaves the session length to the service.
            if (duration > 0)
            {
                request.SetDurationSeconds(duration);
            }
            // TemporaryCredentials throws on a failed outcome, so the caller needs no separate
            // check of the returned keys.
            return Internal::TemporaryCredentials(client->AssumeRoleWithSAML(request));
        }

        // The base class has no identity provider to ask. Its empty result makes
        // GetKIVCredentialsWithSaml throw, so a plug-in has to supply its own version.
        std::string IAMSamlPluginCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetSamlAssertion");
            return std::string();
        }

        // Narrows the general XML lookup to elements named Attribute. The callers here pass in an
        // empty vector and read a still-empty one as a missing attribute.
        void IAMSamlPluginCredentialsProvider::GetSamlXmlAttributeValues(Kiv::Utils::Xml::XmlNode const& in_node,
                                                                         std::string const& in_keyName,
                                                                         std::string const& in_attributeName,
                                                                         std::vector<std::string>& io_values)
        {
            GetXmlAttributeValues(in_node, "Attribute", in_keyName, in_attributeName, io_values, true);
        }

        // Looks in a page for the quoted text after value= that goes with SAMLResponse. A page
        // without it throws here, so the caller gets a specific error instead of an empty
        // assertion.
        std::string IAMSamlPluginCredentialsProvider::ExtractSamlAssertion(std::string const& in_page)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ExtractSamlAssertion");
            std::string assertion;
            if (!PagePatterns::FindQuotedAfter(in_page, "SAMLResponse", "value=", true, assertion))
            {
                ThrowIamError("SAML assertion not found.");
            }
            return assertion;
        }

        IAMExternalCredentialsProvider::IAMExternalCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMSamlPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMExternalCredentialsProvider", "IAMExternalCredentialsProvider");
            // During construction this call resolves to this class's own version, even if a
            // further derived class were to override it.
            InitArgumentsMap();
        }

        IAMExternalCredentialsProvider::~IAMExternalCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMExternalCredentialsProvider", "~IAMExternalCredentialsProvider");
        }

        // Replaces the base check with none: idp_host is not required and idp_port gets no default
        // for this provider.
        void IAMExternalCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMExternalCredentialsProvider", "ValidateArgumentsMap");
        }

        void IAMExternalCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMExternalCredentialsProvider", "InitArgumentsMap");
            // The qualified name calls the base implementation directly; an unqualified call would
            // come back to this method and recurse.
            IAMPluginCredentialsProvider::InitArgumentsMap();
        }

        std::string IAMExternalCredentialsProvider::GetSamlAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMExternalCredentialsProvider", "GetSamlAssertion");
            KADRO_IAM_ENTRANCE(m_log, "IAMExternalCredentialsProvider", "RunExecutable");
            return std::string();
        }
    }
}
