/*
 * Gives metadata sources their default behaviour, and builds on it a source that has no rows. The
 * defaults add no custom columns, override no column metadata and leave the filter list as it is.
 * The empty source finds no row on any move and sets any value asked for to NULL.
 */
#include "DAZ/DAZMetadataSource.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZEmptyMetadataSource.h"
#include "DAZ/DAZException.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::kadro_wstring;
        using Support::SqlData;

        DAZMetadataSource::DAZMetadataSource(DAZMetadataRestrictionMap const& in_restrictions) :
            m_restrictions(in_restrictions)
        {
        }

        DAZMetadataSource::~DAZMetadataSource() {}

        void DAZMetadataSource::GetCustomColumns(std::vector<DAZCustomMetadataColumn*>&) {}

        // A source that adds columns in GetCustomColumns has to override this as well, since the
        // default throws.
        bool DAZMetadataSource::GetCustomMetadata(uint16_t, SqlData*, int64_t, int64_t)
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        int64_t DAZMetadataSource::GetRowCount()
        {
            // No result can have -1 rows, so this cannot be mistaken for the 0 of an empty one.
            return -1;
        }

        // Leaving both maps empty lets PopulateDAZOutputMetadataColumnList return before its
        // override loop.
        void DAZMetadataSource::GetOverriddenColumnMetadata(DAZOverriddenTypeMetadataMap&,
                                                            DAZOverriddenColumnMetadataMap&)
        {
        }

        void DAZMetadataSource::PassdownFilters(std::vector<DAZMetadataFilter*>&) {}

        DAZEmptyMetadataSource::DAZEmptyMetadataSource(DAZMetadataRestrictionMap const& in_restrictions) :
            DAZMetadataSource(in_restrictions)
        {
        }

        DAZEmptyMetadataSource::~DAZEmptyMetadataSource() {}

        void DAZEmptyMetadataSource::CloseCursor() {}

        bool DAZEmptyMetadataSource::GetMetadata(DAZOutputMetadataColumnTag, SqlData* io_data, int64_t, int64_t)
        {
            io_data->SetNull(true);
            return false;
        }

        bool DAZEmptyMetadataSource::Move(DAZDirection, int64_t)
        {
            return false;
        }
    }
}
