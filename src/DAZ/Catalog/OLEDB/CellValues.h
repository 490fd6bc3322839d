#ifndef KADRO_DAZ_CATALOG_OLEDB_CELLVALUES_H
#define KADRO_DAZ_CATALOG_OLEDB_CELLVALUES_H

#include "Support/TypedDataWrapper/SqlData.h"

#include <cstdint>
#include <cstring>

namespace Kadro
{
    namespace DAZ
    {
        /// A SMALLINT cell's value; the buffer need not be aligned.
        inline int16_t Int16Of(Support::SqlData& in_data)
        {
            int16_t value = 0;
            std::memcpy(&value, in_data.GetBuffer(), sizeof(value));
            return value;
        }
    } // namespace DAZ
} // namespace Kadro

#endif
