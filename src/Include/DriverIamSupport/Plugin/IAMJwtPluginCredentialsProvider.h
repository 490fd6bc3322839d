#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMJWTPLUGINCREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMJWTPLUGINCREDENTIALSPROVIDER_H

// Sign-in with a web token the user already holds: the token goes, unchanged,
// to the token service's AssumeRoleWithWebIdentity; the database user comes
// from its claims. The token's signature is the token service's to judge.

#include "DriverIamSupport/Plugin/IAMPluginCredentialsProvider.h"

#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// A token's three segments: header and payload decoded, the signature as it stands.
        struct JWTAssertion
        {
            std::string header;
            std::string payload;
            std::string signature;
        };

        class IAMJwtPluginCredentialsProvider : public IAMPluginCredentialsProvider
        {
        public:
            IAMJwtPluginCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                            std::map<std::string, std::string> const& in_arguments);
            ~IAMJwtPluginCredentialsProvider() override;

            /// The cached keys, or a sign-in: validate, token, token service, save.
            Kiv::Auth::KIVCredentials GetKIVCredentials() override;
            void ValidateArgumentsMap() override;

            virtual Kiv::Auth::KIVCredentials GetKIVCredentialsWithJwt(std::string const& in_jwt);
            virtual Kiv::Auth::KIVCredentials AssumeRoleWithJwtRequest(std::string const& in_jwt,
                                                                       std::string const& in_roleZid,
                                                                       std::string const& in_roleSessionName);
            /// The token; empty here, each plug-in gives its own.
            virtual std::string GetJwtAssertion();

            /// Fails with the sign-in error unless the token has exactly three segments.
            JWTAssertion DecodeJwtToken(std::string const& in_jwt);
            /// Pads with "=" to a multiple of four characters.
            void AlignPayloadToken(std::string& io_segment);
            /// base64url (padded) to bytes.
            std::string DecodeBase64String(std::string const& in_segment);
            /// Sets "dbuser" from the first of DbUser, upn, preferred_username and email that
            /// holds a non-empty string, and "autocreate" to "1".
            void RetrieveDbUserField(JWTAssertion const& in_assertion);
        };

        extern std::string const JWT_DEFAULT_ROLE_SESSION_NAME;

        /// The "JWT" plug-in: the token is the "web_identity_token" argument.
        class IAMJwtBasicCredentialsProvider : public IAMJwtPluginCredentialsProvider
        {
        public:
            IAMJwtBasicCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                           std::map<std::string, std::string> const& in_arguments);
            ~IAMJwtBasicCredentialsProvider() override;

            /// "web_identity_token" and "role_zid" must be present; "role_session_name" defaults.
            void ValidateArgumentsMap() override;
            void InitArgumentsMap() override;
            std::string GetJwtAssertion() override;
        };
    }
}

#endif
