#ifndef KADRO_ODBC_CONNECTION_CONNECTIONLOGNAMES_H
#define KADRO_ODBC_CONNECTION_CONNECTIONLOGNAMES_H

#include "Support/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        // The names that the log lines of connection functions show for numbers.
        namespace ConnectionLogNames
        {
            /// A connection attribute's name, or "Unknown Attribute".
            char const* GetConnAttrName(int32_t in_attribute);

            /// An SQLGetInfo information type's name, or "Unknown InfoType".
            char const* GetInfoTypeName(uint16_t in_infoType);

            /// An environment attribute's name, or "Unknown Attribute".
            char const* GetEnvAttrName(int32_t in_attribute);

            /// The arguments of a catalog function as a log shows them: NULL, quoted texts, numbers.
            std::string GetParameterString(std::vector<Support::Variant> const& in_parameters);

            /// The number of named information types.
            size_t GetInfoTypeNameCount();
        }
    }
}

#endif
