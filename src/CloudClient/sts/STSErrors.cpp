/*
 * Translates the error name in an STS reply into an error code. The names are hashed once at load,
 * and GetErrorForName compares the hash of the incoming name with each of them. A match yields the
 * STS code carried in the core error type, which STSClient::Invoke later converts back.
 */
#include "CloudClient/sts/STSErrors.h"

#include "CloudClient/core/utils/HashingUtils.h"

namespace Kiv
{
    namespace STS
    {
        namespace STSErrorMapper
        {
            using Utils::HashingUtils;

            const std::int32_t EXPIRED_TOKEN_HASH = HashingUtils::HashString("ExpiredTokenException");
            const std::int32_t INVALID_AUTHORIZATION_MESSAGE_HASH =
                HashingUtils::HashString("InvalidAuthorizationMessageException");
            const std::int32_t INVALID_IDENTITY_TOKEN_HASH = HashingUtils::HashString("InvalidIdentityToken");
            const std::int32_t I_D_P_COMMUNICATION_ERROR_HASH = HashingUtils::HashString("IDPCommunicationError");
            const std::int32_t I_D_P_REJECTED_CLAIM_HASH = HashingUtils::HashString("IDPRejectedClaim");
            const std::int32_t MALFORMED_POLICY_DOCUMENT_HASH = HashingUtils::HashString("MalformedPolicyDocument");
            const std::int32_t PACKED_POLICY_TOO_LARGE_HASH = HashingUtils::HashString("PackedPolicyTooLarge");
            const std::int32_t REGION_DISABLED_HASH = HashingUtils::HashString("RegionDisabledException");

            // Covers only the errors particular to STS. For other names the result is UNKNOWN,
            // which lets a caller tell that no row matched.
            Client::KIVError<Client::CoreErrors> GetErrorForName(const char* in_name)
            {
                // A null name is hashed as empty text, so HashString is not handed a null pointer.
                const std::int32_t hash = HashingUtils::HashString(in_name ? in_name : "");
                // In the service's order of lookup.
                const struct
                {
                    // Refers to the constants above instead of copying them; they live as long as
                    // the program, so the reference stays valid.
                    const std::int32_t& hash;
                    STSErrors error;
                } table[] = {
                    {I_D_P_REJECTED_CLAIM_HASH, STSErrors::I_D_P_REJECTED_CLAIM},
                    {INVALID_IDENTITY_TOKEN_HASH, STSErrors::INVALID_IDENTITY_TOKEN},
                    {INVALID_AUTHORIZATION_MESSAGE_HASH, STSErrors::INVALID_AUTHORIZATION_MESSAGE},
                    {MALFORMED_POLICY_DOCUMENT_HASH, STSErrors::MALFORMED_POLICY_DOCUMENT},
                    {PACKED_POLICY_TOO_LARGE_HASH, STSErrors::PACKED_POLICY_TOO_LARGE},
                    {EXPIRED_TOKEN_HASH, STSErrors::EXPIRED_TOKEN},
                    {I_D_P_COMMUNICATION_ERROR_HASH, STSErrors::I_D_P_COMMUNICATION_ERROR},
                    {REGION_DISABLED_HASH, STSErrors::REGION_DISABLED},
                };
                for (const auto& row : table)
                {
                    if (row.hash == hash)
                    {
                        // The cast only changes the enum type and keeps the number, so the shared
                        // error class can carry a service code.
                        return Client::KIVError<Client::CoreErrors>(static_cast<Client::CoreErrors>(row.error), false);
                    }
                }
                return Client::KIVError<Client::CoreErrors>(Client::CoreErrors::UNKNOWN, false);
            }
        }
    }
}
