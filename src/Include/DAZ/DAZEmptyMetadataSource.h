#ifndef KADRO_DAZ_DAZEMPTYMETADATASOURCE_H
#define KADRO_DAZ_DAZEMPTYMETADATASOURCE_H

#include "DAZ/DAZMetadataSource.h"

namespace Kadro
{
    namespace DAZ
    {
        /// A source without rows: a catalog result with its full layout and nothing in it.
        class DAZEmptyMetadataSource : public DAZMetadataSource
        {
        public:
            explicit DAZEmptyMetadataSource(DAZMetadataRestrictionMap const& in_restrictions);
            ~DAZEmptyMetadataSource() override;

            void CloseCursor() override;
            /// Sets NULL; false.
            bool GetMetadata(DAZOutputMetadataColumnTag in_tag, Support::SqlData* io_data, int64_t in_offset,
                             int64_t in_maxSize) override;
            bool Move(DAZDirection in_direction, int64_t in_offset) override;
        };
    }
}

#endif
