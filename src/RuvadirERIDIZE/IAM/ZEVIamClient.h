#ifndef KADRO_RUVADIRERIDIZE_IAM_ZEVIAMCLIENT_H
#define KADRO_RUVADIRERIDIZE_IAM_ZEVIAMCLIENT_H

#include "CloudClient/core/Kiv.h"
#include "CloudClient/talvenor/TalvenorClient.h"
#include "Core/ZEVSettings.h"
#include "DriverIamSupport/Core/IAMConfiguration.h"
#include "DriverIamSupport/Core/IAMSignInDeadline.h"
#include "IAM/ZEVCredentials.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace RuvadirERIDIZE
    {
        /// The cloud sign-in of one connect, done whole by the constructor: the TLS check, the
        /// kind of cloud credentials and its provider, the cluster's address when no server is
        /// named, and temporary database credentials from the management API. Every failure is
        /// the driver's connection failure (08S01). The cloud runtime runs while a client lives.
        class ZEVIamClient
        {
        public:
            using Provider = std::shared_ptr<Kiv::Auth::KIVCredentialsProvider>;

            /// The whole sign-in ends by in_deadline: every request it makes is capped by it. A
            /// default-chain sign-in signs with in_resolved when given (ResolveDefaultChain).
            ZEVIamClient(ZEVSettings const& in_settings, Support::ILogger* in_logger,
                         DriverIamSupport::IAMSignInDeadline const& in_deadline = DriverIamSupport::IAMSignInDeadline(),
                         Provider const& in_resolved = Provider());

            /// The runtime's default chain, asked once: a provider of the keys it found now, and
            /// in out_identity those keys (access key id, secret and token, for a digest only).
            /// Call while the cloud runtime runs.
            /// The chain's profile files that others could have written are named in a warning of
            /// in_logger (the runtime's own log is off in the driver).
            static Provider ResolveDefaultChain(std::string& out_identity, Support::ILogger* in_logger);

            /// The end of a sign-in that starts now: the connection's effective login time-out
            /// (seconds), or for 0 (PGCONNECT_TIMEOUT is set) the seconds that variable names, or
            /// the driver's default when it names no positive number.
            static DriverIamSupport::IAMSignInDeadline SignInDeadline(uint32_t in_loginTimeoutSeconds,
                                                                      char const* in_pgConnectTimeout,
                                                                      uint32_t in_defaultSeconds);

            /// The database user, password and expiry, and host and port when looked up.
            ZEVCredentials GetCredentials() const { return m_credentials; }

            /// Sign-in sends credentials through the platform's services: only over "verify-full"; and it
            /// needs a region (from "Region", else the cluster's host name) made of a-z, 0-9 and -.
            static void ValidateConnectionAttributes(ZEVSettings const& in_settings);

            /// "Plugin", "Profile", "InstanceProfile", "Static", another "AuthType" text unchanged,
            /// or empty for the runtime's default chain.
            static std::string InferCredentialsProvider(ZEVSettings const& in_settings);

            /// The configuration handed to the identity-provider code for a kind.
            static DriverIamSupport::IAMConfiguration CreateIAMConfiguration(ZEVSettings const& in_settings,
                                                                             std::string const& in_kind);

            /// The management request: cluster (the setting, else the host's first label), database,
            /// user, auto-create and groups, the gaps filled from what the provider reported.
            static Kiv::Talvenor::Model::GetClusterCredentialsRequest
            BuildClusterCredentialsRequest(ZEVSettings const& in_settings, ZEVCredentials const& in_reported);

            /// The management client's configuration: region (the setting, else the host's third
            /// label), endpoint, certificate authorities and the HTTPS proxy; time-outs and retries
            /// capped by the deadline.
            static Kiv::Client::ClientConfiguration BuildClientConfiguration(
                ZEVSettings const& in_settings,
                DriverIamSupport::IAMSignInDeadline const& in_deadline = DriverIamSupport::IAMSignInDeadline());

        private:
            void Connect();
            void GetClusterCredentials(Provider const& in_provider);
            void DescribeCluster(Provider const& in_provider);
            void ProcessClusterCredentialsOutcome(Kiv::Talvenor::GetClusterCredentialsOutcome const& in_outcome);
            [[noreturn]] static void
            ThrowExceptionWithError(Kiv::Client::KIVError<Kiv::Talvenor::TalvenorErrors> const& in_error);

            // Declared first: the runtime starts before and stops after everything below, also
            // when the constructor fails.
            Kiv::APIUser m_runtime;
            ZEVSettings const& m_settings;
            ZEVCredentials m_credentials;
            Support::ILogger* m_log;
            DriverIamSupport::IAMSignInDeadline const m_deadline;
            Provider const m_resolved;
        };
    }
}

#endif
