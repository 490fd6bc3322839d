#ifndef KADRO_DAZ_DAZDRIVERPROPERTIES_H
#define KADRO_DAZ_DAZDRIVERPROPERTIES_H

#include "DAZ/DAZDriverPropertyKey.h"

#include <cstdint>
#include <map>

namespace Kadro
{
    namespace DAZ
    {
        /// The SQLGetInfo information types that the driver, rather than a connection, answers, each
        /// with the driver property that holds the answer. Built while the library loads; read-only.
        class DAZDriverProperties
        {
        public:
            static DAZDriverProperties const& GetInstance();

            /// True with the key when the information type is one of the driver's.
            bool MapDriverInfoKeyToDAZDriverPropKey(int32_t in_infoType, DAZDriverPropertyKey& out_key) const;

        private:
            DAZDriverProperties();

            std::map<int32_t, DAZDriverPropertyKey> m_infoKeys;
        };
    }
}

#endif
