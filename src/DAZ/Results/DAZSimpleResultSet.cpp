#include "DAZ/DAZSimpleResultSet.h"

#include "DAZ/DAZException.h"
#include "DAZ/IColumns.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        DAZSimpleResultSet::DAZSimpleResultSet() : m_hasStartedFetch(false), m_currentRow(0) {}

        DAZSimpleResultSet::~DAZSimpleResultSet() {}

        void DAZSimpleResultSet::BeginOrAdvance()
        {
            if (!m_hasStartedFetch)
            {
                m_hasStartedFetch = true;
                m_currentRow = 0;
                return;
            }
            ++m_currentRow;
        }

        uint64_t DAZSimpleResultSet::BulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors)
        {
            BeginOrAdvance();
            uint64_t const fetched = DoBulkFetch(in_rowCount, in_processors);
            if (0 != fetched)
            {
                m_currentRow += fetched - 1;
            }
            return fetched;
        }

        void DAZSimpleResultSet::CloseCursor()
        {
            m_hasStartedFetch = false;
            m_currentRow = 0;
            DoCloseCursor();
        }

        void DAZSimpleResultSet::SetDataNeeded(uint16_t in_column, bool in_needed)
        {
            if (in_column >= m_dataNeededColumns.size())
            {
                m_dataNeededColumns.resize(GetSelectColumns()->GetColumnCount(), 0);
            }
            KD_ASSERT(in_column < m_dataNeededColumns.size());
            m_dataNeededColumns[in_column] = in_needed ? 1 : 0;
        }

        bool DAZSimpleResultSet::GetDataNeeded(uint16_t in_column)
        {
            return (in_column < m_dataNeededColumns.size()) && (0 != m_dataNeededColumns[in_column]);
        }

        void DAZSimpleResultSet::MarkCell(uint16_t)
        {
            KDTHROW(DAZException(kadro_wstring("CellmarkingNotSupported")));
        }

        DAZResultType DAZSimpleResultSet::GetResultType()
        {
            return RESULT_SET;
        }

        bool DAZSimpleResultSet::IsBulkFetchSupported(std::set<uint32_t>&)
        {
            return false;
        }

        void DAZSimpleResultSet::SetCursorType(DAZCursorType in_type)
        {
            if (DAZ_FORWARD_ONLY != in_type)
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("CursorTypeNotSupported"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_type)}));
            }
        }

        void DAZSimpleResultSet::SetFetchRowsetSize(uint64_t) {}

        bool DAZSimpleResultSet::Move(DAZDirection in_direction, int64_t)
        {
            if (DAZ_DIR_NEXT != in_direction)
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("ResultSetTraverseDirNotSupported"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_direction)}));
            }
            BeginOrAdvance();
            return MoveToNextRow();
        }

        uint64_t DAZSimpleResultSet::DoBulkFetch(uint64_t, std::vector<IBulkProcessor*> const&)
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }
    }
}
