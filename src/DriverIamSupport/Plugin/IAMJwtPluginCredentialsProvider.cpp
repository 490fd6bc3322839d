/*
 * Signs in with a JWT: the token is decoded locally to find the database user, then traded for
 * temporary credentials through the token service. GetKIVCredentials drives the sequence of cache
 * check, argument validation, token retrieval, exchange and saving, while the derived basic
 * provider supplies the validation and the token. The steps share m_argsMap: validation may add a
 * default session name, decoding writes the user, and the exchange and SaveSettings read the
 * results, so the order of calls matters. A failed step leaves through ThrowIamError before
 * SaveSettings is reached.
 */
#include "DriverIamSupport/Plugin/IAMJwtPluginCredentialsProvider.h"

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/sts/STSClient.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Http/IAMEndpoints.h"
#include "Plugin/IAMTokenService.h"
#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const JWT_DEFAULT_ROLE_SESSION_NAME = "jwt_talvenor_session";

        namespace
        {
            char const CLASS_NAME[] = "IAMJwtPluginCredentialsProvider";
            char const BASIC_CLASS_NAME[] = "IAMJwtBasicCredentialsProvider";
        }

        // Leaves m_argsMap as passed in. Settings from the configuration are merged when the
        // derived constructor calls InitArgumentsMap.
        IAMJwtPluginCredentialsProvider::IAMJwtPluginCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "IAMJwtPluginCredentialsProvider");
        }

        IAMJwtPluginCredentialsProvider::~IAMJwtPluginCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "~IAMJwtPluginCredentialsProvider");
        }

        Kiv::Auth::KIVCredentials IAMJwtPluginCredentialsProvider::GetKIVCredentials()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetKIVCredentials");
            if (CanUseCachedKivCredentials())
            {
                return m_credentials.GetKIVCredentials();
            }
            // Must run before the exchange: the basic provider fills in a missing
            // role_session_name here, and GetKIVCredentialsWithJwt reads it from the map.
            ValidateArgumentsMap();
            std::string const token = GetJwtAssertion();
            Kiv::Auth::KIVCredentials const credentials = GetKIVCredentialsWithJwt(token);
            // Comes after the exchange because RetrieveDbUserField has by then put dbuser and
            // autocreate into m_argsMap, from which SaveSettings copies them into m_credentials.
            SaveSettings(credentials);
            return credentials;
        }

        void IAMJwtPluginCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ValidateArgumentsMap");
        }

        Kiv::Auth::KIVCredentials IAMJwtPluginCredentialsProvider::GetKIVCredentialsWithJwt(std::string const& in_jwt)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetKIVCredentialsWithJwt");
            if (in_jwt.empty())
            {
                ThrowIamError("Failed to retrieve JWT assertion. Please verify the connection settings.");
            }
            // The user is read before the service is called, so a token without a usable user
            // claim fails without a role request being sent.
            RetrieveDbUserField(DecodeJwtToken(in_jwt));
            return AssumeRoleWithJwtRequest(in_jwt, m_argsMap["role_zid"], m_argsMap["role_session_name"]);
        }

        JWTAssertion IAMJwtPluginCredentialsProvider::DecodeJwtToken(std::string const& in_jwt)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "DecodeJwtToken");
            // As a stream read up to each '.': an empty piece between two dots counts, a '.' at
            // the very end adds none.
            std::vector<std::string> segments;
            // start is the first character not yet taken. "a.b." has size 4: the pieces end at 1
            // and 3, start becomes 4 and the loop stops with two pieces. Without a further dot,
            // end is the size and start goes one past it, which also stops the loop.
            std::size_t start = 0;
            while (start < in_jwt.size())
            {
                std::size_t const dot = in_jwt.find('.', start);
                std::size_t const end = (std::string::npos == dot) ? in_jwt.size() : dot;
                segments.push_back(in_jwt.substr(start, end - start));
                start = end + 1;
            }
            for (std::string const& segment : segments)
            {
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "DecodeJwtToken", "token: %s", Redacted(segment).c_str());
            }
            // The indexing below needs exactly three pieces, so this check has to stay ahead of
            // it. It counts pieces only: "a..c" passes with an empty payload, which is left to the
            // later steps.
            if (3 != segments.size())
            {
                ThrowIamError("Invalid number of tokens inside JWT assertion.");
            }
            JWTAssertion assertion;
            AlignPayloadToken(segments[0]);
            assertion.header = DecodeBase64String(segments[0]);
            AlignPayloadToken(segments[1]);
            assertion.payload = DecodeBase64String(segments[1]);
            // The signature stays in its encoded form; only the two JSON parts are decoded.
            assertion.signature = segments[2];
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "DecodeJwtToken", "Header: %s, Payload: %s, Signature: %s",
                                Redacted(assertion.header).c_str(), Redacted(assertion.payload).c_str(),
                                Redacted(assertion.signature).c_str());
            return assertion;
        }

        // Restores in place the '=' padding that JWT segments leave off. A length of 10 gets two
        // signs and becomes 12; a length that is a multiple of 4, zero included, stays as it is.
        void IAMJwtPluginCredentialsProvider::AlignPayloadToken(std::string& io_segment)
        {
            while (0 != io_segment.size() % 4)
            {
                io_segment += '=';
            }
        }

        // Expects a segment already padded by AlignPayloadToken.
        std::string IAMJwtPluginCredentialsProvider::DecodeBase64String(std::string const& in_segment)
        {
            std::string standard = in_segment;
            for (char& c : standard)
            {
                // JWTs use the URL alphabet, where '-' and '_' stand for the '+' and '/' of
                // standard base64; the other characters are the same in both. "a-b_" becomes
                // "a+b/" before decoding.
                c = ('-' == c) ? '+' : (('_' == c) ? '/' : c);
            }
            Kiv::Utils::ByteBuffer const bytes = Kiv::Utils::Base64::Base64(nullptr).Decode(standard);
            // The length is passed explicitly, so a zero byte in the decoded data does not cut the
            // string short.
            return std::string(reinterpret_cast<char const*>(bytes.GetUnderlyingData()), bytes.GetLength());
        }

        void IAMJwtPluginCredentialsProvider::RetrieveDbUserField(JWTAssertion const& in_assertion)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "RetrieveDbUserField");
            Kiv::Utils::Json::JsonValue const json(in_assertion.payload);
            if (!json.WasParseSuccessful())
            {
                ThrowIamError("Failed to get JSON from JWT assertion.");
            }
            std::string user;
            // The order is the priority: the first claim holding a non-empty string wins. A claim
            // that is absent, empty or not a string comes back empty from GetValueByKeyFromJson,
            // so with DbUser set to "" and upn set to "u1" the user is u1.
            for (char const* claim : {"DbUser", "upn", "preferred_username", "email"})
            {
                user = GetValueByKeyFromJson(json, claim);
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "RetrieveDbUserField", "%s: %s", claim, user.c_str());
                if (!user.empty())
                {
                    break;
                }
            }
            if (user.empty())
            {
                ThrowIamError("DbUser is missing in the JWT assertion.");
            }
            // Replaces a dbuser that came from the arguments or the configuration, and turns
            // autocreate on whatever was set there.
            m_argsMap["dbuser"] = user;
            m_argsMap["autocreate"] = "1";
        }

        Kiv::Auth::KIVCredentials IAMJwtPluginCredentialsProvider::AssumeRoleWithJwtRequest(
            std::string const& in_jwt, std::string const& in_roleZid, std::string const& in_roleSessionName)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "AssumeRoleWithJwtRequest");
            std::unique_ptr<Kiv::STS::STSClient> const client = Internal::MakeTokenServiceClient(m_config);

            Kiv::STS::Model::AssumeRoleWithWebIdentityRequest request;
            request.SetRoleZid(in_roleZid);
            request.SetRoleSessionName(in_roleSessionName);
            request.SetWebIdentityToken(in_jwt);
            // Zero or less leaves the duration out of the request.
            int const duration = Internal::DurationSeconds(m_argsMap);
            if (duration > 0)
            {
                request.SetDurationSeconds(duration);
            }
            return Internal::TemporaryCredentials(client->AssumeRoleWithWebIdentity(request));
        }

        std::string IAMJwtPluginCredentialsProvider::GetJwtAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "GetJwtAssertion");
            // An empty token makes GetKIVCredentialsWithJwt fail, so a usable provider has to
            // override this.
            return std::string();
        }

        IAMJwtBasicCredentialsProvider::IAMJwtBasicCredentialsProvider(
            Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
            std::map<std::string, std::string> const& in_arguments) :
            IAMJwtPluginCredentialsProvider(in_logger, in_configuration, in_arguments)
        {
            KADRO_IAM_ENTRANCE(m_log, BASIC_CLASS_NAME, "IAMJwtBasicCredentialsProvider");
            // The parent constructors do not merge the configuration, so without this call the map
            // would hold the passed arguments alone.
            InitArgumentsMap();
        }

        IAMJwtBasicCredentialsProvider::~IAMJwtBasicCredentialsProvider()
        {
            KADRO_IAM_ENTRANCE(m_log, BASIC_CLASS_NAME, "~IAMJwtBasicCredentialsProvider");
        }

        // Checks the two arguments that have no default and fills in the one that has.
        // GetJwtAssertion and the role request rely on it having run.
        void IAMJwtBasicCredentialsProvider::ValidateArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, BASIC_CLASS_NAME, "ValidateArgumentsMap");
            if (!HasArgument("web_identity_token"))
            {
                ThrowIamError("Authentication failed, please verify that WEB_IDENTITY_TOKEN is provided.");
            }
            if (!HasArgument("role_zid"))
            {
                ThrowIamError("Authentication failed, please verify that ROLE_ZID is provided.");
            }
            if (!HasArgument("role_session_name"))
            {
                m_argsMap["role_session_name"] = JWT_DEFAULT_ROLE_SESSION_NAME;
            }
        }

        // Adds no keys of its own: the shared merge already covers the token, the role, the
        // session name and the duration.
        void IAMJwtBasicCredentialsProvider::InitArgumentsMap()
        {
            KADRO_IAM_ENTRANCE(m_log, BASIC_CLASS_NAME, "InitArgumentsMap");
            IAMPluginCredentialsProvider::InitArgumentsMap();
        }

        std::string IAMJwtBasicCredentialsProvider::GetJwtAssertion()
        {
            KADRO_IAM_ENTRANCE(m_log, BASIC_CLASS_NAME, "GetJwtAssertion");
            // Bound to the map entry without a copy; the return makes the caller's own string.
            std::string const& token = m_argsMap["web_identity_token"];
            KADRO_IAM_LOG_TRACE(m_log, BASIC_CLASS_NAME, "GetJwtAssertion", "JWT Assertion: %s",
                                Redacted(token).c_str());
            return token;
        }
    }
}
