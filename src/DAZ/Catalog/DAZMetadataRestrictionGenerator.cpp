/*
 * Builds the map from column tag to text value that carries a catalog call's restrictions.
 * PopulateDAZInputFilterMap sends each filter through Accept, which leads back to the Visit
 * overload for the filter's class, and that overload decides whether the value goes in. Some
 * arguments that get no filter are then copied by position from the call's own list. When
 * m_filterRows is set, search patterns and value lists stay out of the map.
 */
#include "DAZ/DAZMetadataRestrictionGenerator.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZMetadataFilter.h"
#include "DAZ/IDMetadataFilter.h"
#include "DAZ/IsNullOrEmptyMetadataFilter.h"
#include "DAZ/OAMetadataFilter.h"
#include "DAZ/PVMetadataFilter.h"
#include "DAZ/SmallIntMetadataFilter.h"
#include "DAZ/VLMetadataFilter.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // Takes a void pointer so that one test serves all the filter classes.
            void CheckFilter(void const* in_filter)
            {
                if (nullptr == in_filter)
                {
                    KDTHROW(DAZException(kadro_wstring("InvalidFilterInMetadataRestrictionGenerator")));
                }
            }
        }

        DAZMetadataRestrictionGenerator::DAZMetadataRestrictionGenerator(DAZMetadataRestrictionMap& io_restrictions,
                                                                         bool in_filterRows) :
            m_restrictions(io_restrictions),
            m_filterRows(in_filterRows)
        {
        }

        DAZMetadataRestrictionGenerator::~DAZMetadataRestrictionGenerator() {}

        void
        DAZMetadataRestrictionGenerator::PopulateDAZInputFilterMap(DAZMetadataTableID in_tableID,
                                                                   std::vector<Variant> const& in_restrictions,
                                                                   std::vector<DAZMetadataFilter*> const& in_filters)
        {
            // The filters go first, so an argument copied below replaces a filter's value under
            // the same tag.
            for (DAZMetadataFilter const* filter : in_filters)
            {
                filter->Accept(this);
            }
            switch (in_tableID)
            {
            case DAZ_SCHEMAS_METADATA:
                // The filter factory has no steps for this result, so the catalog has to come from
                // the arguments. An empty list makes at() throw std::out_of_range.
                m_restrictions[DAZ_TAG_CATALOG_NAME] = in_restrictions.at(0).GetWStringValue();
                break;
            case DAZ_SPECIAL_COLUMNS_METADATA:
                // Positions 0 and 5 are the SKIP steps of this result in the filter factory, as 3
                // and 4 are for statistics. A change to the order there has to be made here too.
                SetUnsigned16(DAZ_TAG_IDENTIFIER_TYPE, in_restrictions.at(0));
                SetUnsigned16(DAZ_TAG_SPECIAL_COLUMNS_NULLABLE, in_restrictions.at(5));
                break;
            case DAZ_STATISTICS_METADATA:
                SetUnsigned16(DAZ_TAG_UNIQUE, in_restrictions.at(3));
                SetUnsigned16(DAZ_TAG_RESERVED, in_restrictions.at(4));
                break;
            default:
                break;
            }
        }

        void DAZMetadataRestrictionGenerator::SetUnsigned16(DAZOutputMetadataColumnTag in_tag, Variant const& in_value)
        {
            m_restrictions[in_tag] = NumberConverter::ConvertUInt16ToWString(in_value.GetUInt16Value());
        }

        void DAZMetadataRestrictionGenerator::Visit(IDMetadataFilter const* in_filter)
        {
            CheckFilter(in_filter);
            kadro_wstring value;
            in_filter->GetStringFilterValue(value);
            // A null value leaves the tag out of the map altogether.
            if (!value.IsNull())
            {
                m_restrictions[in_filter->GetTag()] = value;
            }
        }

        void DAZMetadataRestrictionGenerator::Visit(IsNullOrEmptyMetadataFilter const* in_filter)
        {
            CheckFilter(in_filter);
            // The tag is entered with a default-constructed string, so the map differs from one
            // where the value was null and no entry was made.
            m_restrictions[in_filter->GetTag()] = kadro_wstring();
        }

        void DAZMetadataRestrictionGenerator::Visit(OAMetadataFilter const* in_filter)
        {
            CheckFilter(in_filter);
            kadro_wstring value;
            in_filter->GetStringFilterValue(value);
            if (!value.IsNull())
            {
                m_restrictions[in_filter->GetTag()] = value;
            }
        }

        void DAZMetadataRestrictionGenerator::Visit(PVMetadataFilter const* in_filter)
        {
            CheckFilter(in_filter);
            kadro_wstring value;
            in_filter->GetStringFilterValue(value);
            // With m_filterRows set, a value with a search pattern is left out and one without is
            // kept; with it clear, both go in.
            if (!value.IsNull() && (!m_filterRows || !in_filter->HasSearchPattern()))
            {
                m_restrictions[in_filter->GetTag()] = value;
            }
        }

        void DAZMetadataRestrictionGenerator::Visit(SmallIntMetadataFilter const* in_filter)
        {
            CheckFilter(in_filter);
            m_restrictions[in_filter->GetTag()] =
                NumberConverter::ConvertInt16ToWString(in_filter->GetInt16FilterValue());
        }

        void DAZMetadataRestrictionGenerator::Visit(VLMetadataFilter const* in_filter)
        {
            CheckFilter(in_filter);
            // A value list has no exception like the one for patterns: under m_filterRows it stays
            // out even if it holds a single value.
            if (m_filterRows)
            {
                return;
            }
            kadro_wstring value;
            in_filter->GetStringFilterValue(value);
            if (!value.IsNull())
            {
                m_restrictions[in_filter->GetTag()] = value;
            }
        }
    }
}
