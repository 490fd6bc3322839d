#ifndef KADRO_DAZ_DAZOUTPUTMETADATACOLUMN_H
#define KADRO_DAZ_DAZOUTPUTMETADATACOLUMN_H

#include "DAZ/DAZColumn.h"
#include "DAZ/DAZMetadataTypes.h"

namespace Kadro
{
    namespace DAZ
    {
        /// A column of a catalog result: its tag, and whether its values come from the source.
        class DAZOutputMetadataColumn : public DAZColumn
        {
        public:
            /// Owns both; neither may be null (internal check).
            DAZOutputMetadataColumn(Support::SqlTypeMetadata* in_metadata, DAZColumnMetadata* in_columnMetadata,
                                    DAZOutputMetadataColumnTag in_tag, DAZDerivedMetadataColumnID in_derivedID);
            ~DAZOutputMetadataColumn() override;

            DAZOutputMetadataColumnTag GetTag() const { return m_tag; }
            DAZDerivedMetadataColumnID GetDerivedColumnID() const { return m_derivedID; }

            /// Each given replacement takes the place of the column's own, which goes out with the
            /// argument and is deleted there; an empty argument keeps the current one.
            void ReplaceMetadata(Support::AutoPtr<Support::SqlTypeMetadata>& io_metadata,
                                 Support::AutoPtr<DAZColumnMetadata>& io_columnMetadata);

        private:
            DAZOutputMetadataColumnTag m_tag;
            DAZDerivedMetadataColumnID m_derivedID;
        };
    }
}

#endif
