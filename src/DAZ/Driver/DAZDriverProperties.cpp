/*
 * Translates numeric ODBC driver information types into the DAZ layer's own driver property keys.
 * The table is copied into a map once, when the shared instance is constructed, and lookups then
 * read that map without changing it. Callers go through GetInstance to the mapping method, which
 * answers an unlisted number with false instead of throwing.
 */
#include "DAZ/DAZDriverProperties.h"

namespace Kadro
{
    namespace DAZ
    {
        namespace
        {
            struct InfoKey
            {
                int32_t infoType;
                DAZDriverPropertyKey key;
            };

            constexpr InfoKey INFO_KEYS[] = {
                {116, DAZ_DRIVER_PROP_ACTIVE_ENVIRONMENTS},      // SQL_ACTIVE_ENVIRONMENTS
                {10021, DAZ_DRIVER_PROP_ASYNC_MODE},             // SQL_ASYNC_MODE
                {77, DAZ_DRIVER_PROP_DRIVER_ODBC_VER},           // SQL_DRIVER_ODBC_VER
                {84, DAZ_DRIVER_PROP_FILE_USAGE},                // SQL_FILE_USAGE
                {152, DAZ_DRIVER_PROP_INTERFACE_CONFORMANCE},    // SQL_ODBC_INTERFACE_CONFORMANCE
                {166, DAZ_DRIVER_PROP_STANDARD_CLI_CONFORMANCE}, // SQL_STANDARD_CLI_CONFORMANCE
                {10000, DAZ_DRIVER_PROP_XOPEN_CLI_YEAR},         // SQL_XOPEN_CLI_YEAR
                {10023, DAZ_DRIVER_PROP_ASYNC_DBC_FUNCTIONS},    // SQL_ASYNC_DBC_FUNCTIONS
            };
        }

        DAZDriverProperties::DAZDriverProperties()
        {
            for (InfoKey const& entry : INFO_KEYS)
            {
                // Indexing overwrites, so if a number stood in the table twice, the later row
                // would win without any error.
                m_infoKeys[entry.infoType] = entry.key;
            }
        }

        DAZDriverProperties const& DAZDriverProperties::GetInstance()
        {
            // Built on first use, so that a caller from another unit's static initialiser finds it.
            static DAZDriverProperties const s_instance;
            return s_instance;
        }

        // For example, 77 yields true and DAZ_DRIVER_PROP_DRIVER_ODBC_VER, while 78 has no row and
        // yields false, leaving out_key as the caller had it.
        bool DAZDriverProperties::MapDriverInfoKeyToDAZDriverPropKey(int32_t in_infoType,
                                                                     DAZDriverPropertyKey& out_key) const
        {
            std::map<int32_t, DAZDriverPropertyKey>::const_iterator found = m_infoKeys.find(in_infoType);
            if (m_infoKeys.end() == found)
            {
                return false;
            }
            out_key = found->second;
            return true;
        }
    }
}
