#ifndef KADRO_DAZ_DAZENVPROPERTIES_H
#define KADRO_DAZ_DAZENVPROPERTIES_H

#include "DAZ/DAZEnvPropertyKey.h"

#include <cstdint>
#include <map>

namespace Kadro
{
    namespace DAZ
    {
        /// The ODBC environment attributes and information types that environment properties hold.
        /// Built while the library loads; read-only.
        class DAZEnvProperties
        {
        public:
            static DAZEnvProperties const& GetInstance();

            bool MapEnvAttrKeyToDAZEnvPropKey(int32_t in_attribute, DAZEnvPropertyKey& out_key) const;
            bool MapEnvInfoKeyToDAZEnvPropKey(int32_t in_infoType, DAZEnvPropertyKey& out_key) const;

        private:
            DAZEnvProperties();

            std::map<int32_t, DAZEnvPropertyKey> m_attributeKeys;
            std::map<int32_t, DAZEnvPropertyKey> m_infoKeys;
        };
    }
}

#endif
