#ifndef KIV_CLOUDCLIENT_STS_STSERRORS_H
#define KIV_CLOUDCLIENT_STS_STSERRORS_H

// The token service's error codes: the runtime's own under the same numbers,
// then the service's from 129; and the marshaller that knows its names.

#include "CloudClient/core/client/CoreErrors.h"
#include "CloudClient/core/client/KIVError.h"
#include "CloudClient/core/client/KIVErrorMarshaller.h"

#include <cstdint>

namespace Kiv
{
    namespace STS
    {
        enum class STSErrors : std::int32_t
        {
            EXPIRED_TOKEN = static_cast<std::int32_t>(Client::CoreErrors::SERVICE_EXTENSION_START_INDEX) + 1,
            INVALID_AUTHORIZATION_MESSAGE,
            INVALID_IDENTITY_TOKEN,
            I_D_P_COMMUNICATION_ERROR,
            I_D_P_REJECTED_CLAIM,
            MALFORMED_POLICY_DOCUMENT,
            PACKED_POLICY_TOO_LARGE,
            REGION_DISABLED,
#define KIV_CORE_ERROR_ENUMERATOR(e, code) e = code,
            KIV_CORE_ERRORS(KIV_CORE_ERROR_ENUMERATOR)
#undef KIV_CORE_ERROR_ENUMERATOR
        };

        namespace STSErrorMapper
        {
            extern const std::int32_t EXPIRED_TOKEN_HASH;
            extern const std::int32_t INVALID_AUTHORIZATION_MESSAGE_HASH;
            extern const std::int32_t INVALID_IDENTITY_TOKEN_HASH;
            extern const std::int32_t I_D_P_COMMUNICATION_ERROR_HASH;
            extern const std::int32_t I_D_P_REJECTED_CLAIM_HASH;
            extern const std::int32_t MALFORMED_POLICY_DOCUMENT_HASH;
            extern const std::int32_t PACKED_POLICY_TOO_LARGE_HASH;
            extern const std::int32_t REGION_DISABLED_HASH;

            /// The service's own error for a name (not retryable), else UNKNOWN.
            Client::KIVError<Client::CoreErrors> GetErrorForName(const char* in_name);
        }
    }

    namespace Client
    {
        /// The service's names first, then the names every service shares.
        using STSErrorMarshaller = ServiceXmlErrorMarshaller<&STS::STSErrorMapper::GetErrorForName>;
    }
}

#endif
