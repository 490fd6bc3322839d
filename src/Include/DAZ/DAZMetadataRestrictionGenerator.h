#ifndef KADRO_DAZ_DAZMETADATARESTRICTIONGENERATOR_H
#define KADRO_DAZ_DAZMETADATARESTRICTIONGENERATOR_H

#include "DAZ/DAZMetadataTypes.h"
#include "Support/Variant.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IDMetadataFilter;
        class IsNullOrEmptyMetadataFilter;
        class OAMetadataFilter;
        class PVMetadataFilter;
        class SmallIntMetadataFilter;
        class VLMetadataFilter;

        /// Tells a metadata source what a catalog call asked for: fills the restriction map from the
        /// call's filters and its arguments that make no filter. When the framework filters rows
        /// itself (in_filterRows) the map carries exact values only; otherwise every restriction,
        /// patterns and the table-type list text included, which the source must then apply.
        class DAZMetadataRestrictionGenerator
        {
        public:
            /// The map is the caller's and outlives the generator.
            DAZMetadataRestrictionGenerator(DAZMetadataRestrictionMap& io_restrictions, bool in_filterRows);
            ~DAZMetadataRestrictionGenerator();

            /// The restriction positions the table ID reads must exist (the caller's guarantee).
            void PopulateDAZInputFilterMap(DAZMetadataTableID in_tableID,
                                           std::vector<Support::Variant> const& in_restrictions,
                                           std::vector<DAZMetadataFilter*> const& in_filters);

            // One per filter class, reached through the filter's Accept. A null filter throws
            // "InvalidFilterInMetadataRestrictionGenerator".
            void Visit(IDMetadataFilter const* in_filter);
            void Visit(IsNullOrEmptyMetadataFilter const* in_filter);
            void Visit(OAMetadataFilter const* in_filter);
            void Visit(PVMetadataFilter const* in_filter);
            void Visit(SmallIntMetadataFilter const* in_filter);
            void Visit(VLMetadataFilter const* in_filter);

        private:
            void SetUnsigned16(DAZOutputMetadataColumnTag in_tag, Support::Variant const& in_value);

            DAZMetadataRestrictionMap& m_restrictions;
            bool m_filterRows;
        };
    }
}

#endif
