#ifndef KADRO_DAZ_CATALOG_COLUMNLOOKUP_H
#define KADRO_DAZ_CATALOG_COLUMNLOOKUP_H

#include "DAZ/IColumns.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        namespace Catalog
        {
            /// The first position whose column name equals the name code unit for code unit;
            /// BadColumnException "InvalidColumnName" when there is none.
            uint16_t FindColumnIndex(IColumns const& in_columns, Support::kadro_wstring const& in_name);
        }
    }
}

#endif
