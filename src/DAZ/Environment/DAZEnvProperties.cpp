/*
 * Translates ODBC environment numbers into DAZ environment property keys, with one map for
 * attributes and another for information types. The constructor of the shared instance fills both,
 * and the two public lookups run the same Find helper on different maps.
 */
#include "DAZ/DAZEnvProperties.h"

namespace Kadro
{
    namespace DAZ
    {
        DAZEnvProperties::DAZEnvProperties()
        {
            m_attributeKeys[10001] = DAZ_ENV_OUTPUT_NTS;            // SQL_ATTR_OUTPUT_NTS
            m_attributeKeys[200] = DAZ_ENV_ODBC_VERSION;            // SQL_ATTR_ODBC_VERSION
            m_attributeKeys[203] = DAZ_ENV_APPLICATION_KEY;         // SQL_ATTR_APPLICATION_KEY
            m_attributeKeys[204] = DAZ_ENV_PRIVATE_DRIVER_LOCATION; // SQL_ATTR_PRIVATE_DRIVER_LOCATION
            // Attributes and information types are numbered separately, so this 0 is found by
            // MapEnvInfoKeyToDAZEnvPropKey, while attribute 0 is not mapped.
            m_infoKeys[0] = DAZ_ENV_MAX_DRIVER_CONNECTIONS;         // SQL_MAX_DRIVER_CONNECTIONS
        }

        DAZEnvProperties const& DAZEnvProperties::GetInstance()
        {
            // Built on first use, so that a caller from another unit's static initialiser finds it.
            static DAZEnvProperties const s_instance;
            return s_instance;
        }

        namespace
        {
            // Writes out_key only on a hit, so callers must check the result first. In the
            // attribute map, 200 gives true and DAZ_ENV_ODBC_VERSION.
            bool Find(std::map<int32_t, DAZEnvPropertyKey> const& in_map, int32_t in_number, DAZEnvPropertyKey& out_key)
            {
                std::map<int32_t, DAZEnvPropertyKey>::const_iterator found = in_map.find(in_number);
                if (in_map.end() == found)
                {
                    return false;
                }
                out_key = found->second;
                return true;
            }
        }

        bool DAZEnvProperties::MapEnvAttrKeyToDAZEnvPropKey(int32_t in_attribute, DAZEnvPropertyKey& out_key) const
        {
            return Find(m_attributeKeys, in_attribute, out_key);
        }

        bool DAZEnvProperties::MapEnvInfoKeyToDAZEnvPropKey(int32_t in_infoType, DAZEnvPropertyKey& out_key) const
        {
            return Find(m_infoKeys, in_infoType, out_key);
        }
    }
}
