#ifndef KADRO_DAZ_DAZCUSTOMMETADATACOLUMN_H
#define KADRO_DAZ_DAZCUSTOMMETADATACOLUMN_H

#include "DAZ/DAZResultSetColumn.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// A column that the catalog framework appends after a catalog result's standard columns;
        /// its tag names the column when the framework asks its metadata source for the values.
        class DAZCustomMetadataColumn : public DAZResultSetColumn
        {
        public:
            DAZCustomMetadataColumn(Support::SqlTypeMetadata* in_metadata, DAZColumnMetadata* in_columnMetadata,
                                    uint16_t in_customColumnTag);
            ~DAZCustomMetadataColumn() override;

            uint16_t GetCustomMetadataColumnTag() const { return m_customColumnTag; }

        private:
            uint16_t m_customColumnTag;
        };
    }
}

#endif
