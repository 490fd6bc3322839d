#ifndef KIV_CLOUDCLIENT_CORE_UTILS_ENUMPARSEOVERFLOWCONTAINER_H
#define KIV_CLOUDCLIENT_CORE_UTILS_ENUMPARSEOVERFLOWCONTAINER_H

// Lets an enumeration name the model does not know pass through a reply: the
// name is kept under its hash, the hash stands in for the value, and writing
// the value back restores the name.

#include "CloudClient/core/utils/ReaderWriterLock.h"

#include <cstdint>
#include <map>
#include <string>

namespace Kiv
{
    namespace Utils
    {
        class EnumParseOverflowContainer
        {
        public:
            /// The name stored under the hash, or an empty text. The reference
            /// stays valid until the container is destroyed (nothing is removed).
            const std::string& RetrieveOverflow(std::int32_t in_hashCode) const;
            void StoreOverflow(std::int32_t in_hashCode, const std::string& in_value);

        private:
            mutable Threading::ReaderWriterLock m_overflowLock;
            std::map<std::int32_t, std::string> m_overflowMap;
            std::string m_emptyString;
        };
    }

    /// The process's container, or null outside start-up and shut-down.
    Utils::EnumParseOverflowContainer* GetEnumOverflowContainer();
    /// Creates the process's container (start-up).
    void InitEnumOverflowContainer();
    /// Destroys it (shut-down); GetEnumOverflowContainer is null afterwards.
    void CleanupEnumOverflowContainer();
}

#endif
