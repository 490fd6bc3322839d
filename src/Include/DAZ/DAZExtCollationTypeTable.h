#ifndef KADRO_DAZ_DAZEXTCOLLATIONTYPETABLE_H
#define KADRO_DAZ_DAZEXTCOLLATIONTYPETABLE_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// The numbering of extended collation types by name ("standard" 0 ... "zhuyin" 16).
        /// The binary collation does not consult it.
        class DAZExtCollationTypeTable
        {
        public:
            struct Entry
            {
                int32_t number;
                char const* name;
            };

            static constexpr int32_t ENTRY_COUNT = 17;
            static Entry const s_lookupTable[ENTRY_COUNT];
        };
    }
}

#endif
