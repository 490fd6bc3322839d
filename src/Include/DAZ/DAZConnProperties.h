#ifndef KADRO_DAZ_DAZCONNPROPERTIES_H
#define KADRO_DAZ_DAZCONNPROPERTIES_H

#include "DAZ/DAZConnPropertyKey.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// Which connection property holds an ODBC connection attribute or SQLGetInfo answer, and
        /// the printable name of every key. The tables are built while the library loads and only
        /// read afterwards.
        class DAZConnProperties
        {
        public:
            /// True with the key when the attribute is kept as a connection property; otherwise
            /// false and out_key untouched.
            static bool MapConnAttrKeyToDAZConnPropKey(int32_t in_attribute, DAZConnPropertyKey& out_key);

            /// The same for a SQLGetInfo information type.
            static bool MapConnInfoKeyToDAZConnPropKey(int32_t in_infoType, DAZConnPropertyKey& out_key);

            /// The enumerator's name; for the keys 0 to 178 only.
            static Support::kadro_wstring const& GetPropertyName(DAZConnPropertyKey in_key);

        private:
            DAZConnProperties() = delete;
        };
    }
}

#endif
