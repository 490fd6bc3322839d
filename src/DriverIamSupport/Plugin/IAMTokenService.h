#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMTOKENSERVICE_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMTOKENSERVICE_H

// What the SAML and web-token plug-ins share at the token service: its client and the reading of
// its answer.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/sts/STSClient.h"
#include "DriverIamSupport/Core/IAMConfiguration.h"
#include "DriverIamSupport/Core/IAMUtils.h"

#include <map>
#include <memory>
#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace Internal
        {
            /// A client with no keys of its own (the assertion or token is the proof), trusting
            /// the configured CA file (else the default), through the sign-in proxy when one is set.
            std::unique_ptr<Kiv::STS::STSClient> MakeTokenServiceClient(IAMConfiguration const& in_config);

            /// The "duration" argument in seconds; 0 when absent or not positive.
            int DurationSeconds(std::map<std::string, std::string> const& in_arguments);

            /// The temporary keys of an answer; a failed answer is the service's error.
            template <class Outcome>
            Kiv::Auth::KIVCredentials TemporaryCredentials(Outcome const& in_outcome)
            {
                if (!in_outcome.IsSuccess())
                {
                    auto const& error = in_outcome.GetError();
                    int const code = static_cast<int>(error.GetResponseCode());
                    // A transfer that failed (no answer, a certificate refused) has neither a name
                    // nor a status to show.
                    ThrowIamError((error.GetExceptionName().empty() ? "" : error.GetExceptionName() + ": ") +
                                  error.GetMessage() +
                                  ((code > 0) ? " (HTTP response code: " + std::to_string(code) + ")" : ""));
                }
                auto const& credentials = in_outcome.GetResult().GetCredentials();
                return Kiv::Auth::KIVCredentials(credentials.GetAccessKeyId(), credentials.GetSecretAccessKey(),
                                                 credentials.GetSessionToken());
            }
        }
    }
}

#endif
