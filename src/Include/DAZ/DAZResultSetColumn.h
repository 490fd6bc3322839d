#ifndef KADRO_DAZ_DAZRESULTSETCOLUMN_H
#define KADRO_DAZ_DAZRESULTSETCOLUMN_H

#include "DAZ/DAZColumn.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The column class that result sets and catalog results instantiate.
        class DAZResultSetColumn : public DAZColumn
        {
        public:
            DAZResultSetColumn(Support::SqlTypeMetadata* in_metadata, DAZColumnMetadata* in_columnMetadata);
            ~DAZResultSetColumn() override;
        };
    }
}

#endif
