/*
 * Walks a result set forward, one row or one block at a time. Move and BulkFetch both call
 * BeginOrAdvance to update m_currentRow, a zero-based row index, and then leave the real work to
 * MoveToNextRow or DoBulkFetch. CloseCursor and RestartFetch return the position to before the
 * first row. The data-needed flags are separate from the position: a 64-bit mask covers the low
 * columns and a vector those above it.
 */
#include "DAZ/DAZSimpleResultSet.h"

#include "DAZ/DAZException.h"
#include "DAZ/IColumns.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace DAZ
    {
        namespace
        {
            constexpr uint16_t DATA_NEEDED_BITS = 64;
        }

        using namespace Kadro::Support;

        DAZSimpleResultSet::DAZSimpleResultSet() : m_hasStartedFetch(false), m_currentRow(0) {}

        DAZSimpleResultSet::~DAZSimpleResultSet() {}

        void DAZSimpleResultSet::BeginOrAdvance()
        {
            // m_currentRow is 0 both before the first row and on it, and only this flag tells the
            // two apart. The first call therefore lands on row 0, the second on row 1.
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
                // BeginOrAdvance has already stepped onto the first row of the block, so only the
                // rest are added. A first block of 10 rows ends at 9; a next block of 5 starts at
                // 10 and ends at 14.
                m_currentRow += fetched - 1;
            }
            return fetched;
        }

        void DAZSimpleResultSet::RestartFetch()
        {
            m_hasStartedFetch = false;
            m_currentRow = 0;
            m_dataNeededBits = 0;
            m_dataNeededBeyond.clear();
        }

        void DAZSimpleResultSet::CloseCursor()
        {
            m_hasStartedFetch = false;
            m_currentRow = 0;
            // The position is reset first, so it holds even if DoCloseCursor throws.
            DoCloseCursor();
        }

        void DAZSimpleResultSet::SetDataNeeded(uint16_t in_column, bool in_needed)
        {
            size_t const count = GetSelectColumns()->GetColumnCount();
            KD_ASSERT(in_column < count);
            if (in_column < DATA_NEEDED_BITS)
            {
                // The 1 must be widened before shifting, since a shift of a plain int is undefined
                // for the higher columns.
                uint64_t const bit = uint64_t(1) << in_column;
                m_dataNeededBits = in_needed ? (m_dataNeededBits | bit) : (m_dataNeededBits & ~bit);
                return;
            }
            // Here in_column is at least 64 and below count, so the subtraction cannot wrap. For
            // column 70 of 80 the vector grows to 16 zeroed entries and entry 6 is set.
            if (m_dataNeededBeyond.size() < count - DATA_NEEDED_BITS)
            {
                m_dataNeededBeyond.resize(count - DATA_NEEDED_BITS, 0);
            }
            m_dataNeededBeyond[in_column - DATA_NEEDED_BITS] = in_needed ? 1 : 0;
        }

        bool DAZSimpleResultSet::GetDataNeeded(uint16_t in_column)
        {
            if (in_column < DATA_NEEDED_BITS)
            {
                return 0 != (m_dataNeededBits & (uint64_t(1) << in_column));
            }
            size_t const beyond = in_column - DATA_NEEDED_BITS;
            // The vector is grown only by SetDataNeeded, so a column past its end was never marked
            // and counts as not needed.
            return (beyond < m_dataNeededBeyond.size()) && (0 != m_dataNeededBeyond[beyond]);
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
            // The direction is checked before the position changes, so a rejected call leaves the
            // current row as it was. The row count argument is ignored.
            if (DAZ_DIR_NEXT != in_direction)
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("ResultSetTraverseDirNotSupported"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_direction)}));
            }
            BeginOrAdvance();
            return MoveToNextRow();
        }

        // Result sets that support bulk fetching replace this together with IsBulkFetchSupported.
        uint64_t DAZSimpleResultSet::DoBulkFetch(uint64_t, std::vector<IBulkProcessor*> const&)
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }
    }
}
