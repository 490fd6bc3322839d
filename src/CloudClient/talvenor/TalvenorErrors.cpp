/*
 * Finds the Talvenor error code for the error name in a reply. One macro list produces both the
 * hash constants and the rows searched by GetErrorForName.
 */
#include "CloudClient/talvenor/TalvenorErrors.h"

#include "CloudClient/core/utils/HashingUtils.h"

#include <cstring>

namespace Kiv
{
    namespace Talvenor
    {
        namespace TalvenorErrorMapper
        {
            namespace
            {
                using Utils::HashingUtils;

                // Computed once at load, before any client exists.
#define KIV_TALVENOR_ERROR_HASH(e, name) const std::int32_t e##_HASH = HashingUtils::HashString(name);
                // The same list is expanded again for ROWS, so an entry gets its hash and its row
                // together.
                KIV_TALVENOR_ERRORS(KIV_TALVENOR_ERROR_HASH)
#undef KIV_TALVENOR_ERROR_HASH

                struct Row
                {
                    // Bound to the constant, not copied, so the row sees the hash once it is
                    // computed.
                    const std::int32_t& hash;
                    const char* name;
                    TalvenorErrors error;
                };

#define KIV_TALVENOR_ERROR_ROW(e, name) {e##_HASH, name, TalvenorErrors::e},
                const Row ROWS[] = {KIV_TALVENOR_ERRORS(KIV_TALVENOR_ERROR_ROW)};
#undef KIV_TALVENOR_ERROR_ROW
            }

            Client::KIVError<Client::CoreErrors> GetErrorForName(const char* in_name)
            {
                // Null becomes empty text, since strcmp needs a real string.
                const char* const name = in_name ? in_name : "";
                const std::int32_t hash = HashingUtils::HashString(name);
                for (const Row& row : ROWS)
                {
                    // A hash is only a hint: another text may share it.
                    if (row.hash == hash && std::strcmp(row.name, name) == 0)
                    {
                        // Keeps the number and changes only the enum type; TalvenorClient::Invoke
                        // converts it back.
                        return Client::KIVError<Client::CoreErrors>(static_cast<Client::CoreErrors>(row.error), false);
                    }
                }
                return Client::KIVError<Client::CoreErrors>(Client::CoreErrors::UNKNOWN, false);
            }
        }
    }
}
