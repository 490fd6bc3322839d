/*
 * Passes cursor, count and data-needed calls straight to the wrapped result, so that a derived
 * adapter overrides only what it changes. The pointer isn't checked, so TakeResult must have
 * supplied a result before any forwarding call is made. Bulk fetching is the exception: it is
 * refused here and never reaches the wrapped result.
 */
#include "Catalog/OLEDB/SchemaResultAdapter.h"

#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace DAZ
    {
        SchemaResultAdapter::SchemaResultAdapter() {}

        SchemaResultAdapter::~SchemaResultAdapter() {}

        uint64_t SchemaResultAdapter::BulkFetch(uint64_t, std::vector<IBulkProcessor*> const&)
        {
            KDTHROWOPR_NAMED("FuncNotSupported");
        }

        void SchemaResultAdapter::CloseCursor()
        {
            m_result->CloseCursor();
        }

        bool SchemaResultAdapter::GetDataNeeded(uint16_t in_column)
        {
            return m_result->GetDataNeeded(in_column);
        }

        void SchemaResultAdapter::MarkCell(uint16_t in_column)
        {
            m_result->MarkCell(in_column);
        }

        DAZResultType SchemaResultAdapter::GetResultType()
        {
            return m_result->GetResultType();
        }

        bool SchemaResultAdapter::HasRowCount()
        {
            return m_result->HasRowCount();
        }

        bool SchemaResultAdapter::GetRowCount(uint64_t& out_count)
        {
            return m_result->GetRowCount(out_count);
        }

        bool SchemaResultAdapter::IsBulkFetchSupported(std::set<uint32_t>&)
        {
            // The answer is no even if the wrapped result could do it, because a bulk read there
            // would bypass the conversions made in RetrieveData.
            return false;
        }

        void SchemaResultAdapter::SetCursorType(DAZCursorType in_type)
        {
            m_result->SetCursorType(in_type);
        }

        void SchemaResultAdapter::SetFetchRowsetSize(uint64_t in_rowsetSize)
        {
            m_result->SetFetchRowsetSize(in_rowsetSize);
        }

        bool SchemaResultAdapter::Move(DAZDirection in_direction, int64_t in_offset)
        {
            // The row position belongs to the wrapped result; the base keeps none of its own.
            return m_result->Move(in_direction, in_offset);
        }
    }
}
