/*
 * Answers for a result that has a row count but no rows. Operations that need a cursor or cell
 * data throw through ThrowNoCursor, while bulk fetching and cell marking throw messages of their
 * own. The queries about result type, columns and bulk support return plain values instead, so a
 * caller can find out what it holds without catching an exception.
 */
#include "DAZ/DAZRowCountResult.h"

#include "DAZ/DAZException.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // The noreturn attribute lets the bool methods below end in this call without a return
            // statement.
            [[noreturn]] void ThrowNoCursor()
            {
                KDTHROW(DAZException(kadro_wstring("CannotPerformCursorOrDataRetrievalOperationOnRowCountResult")));
            }
        }

        DAZRowCountResult::DAZRowCountResult() {}

        DAZRowCountResult::~DAZRowCountResult() {}

        uint64_t DAZRowCountResult::BulkFetch(uint64_t, std::vector<IBulkProcessor*> const&)
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        void DAZRowCountResult::CloseCursor()
        {
            ThrowNoCursor();
        }

        void DAZRowCountResult::SetDataNeeded(uint16_t, bool)
        {
            ThrowNoCursor();
        }

        bool DAZRowCountResult::GetDataNeeded(uint16_t)
        {
            ThrowNoCursor();
        }

        bool DAZRowCountResult::RetrieveData(uint16_t, SqlData*, int64_t, int64_t)
        {
            ThrowNoCursor();
        }

        void DAZRowCountResult::MarkCell(uint16_t)
        {
            KDTHROW(DAZException(kadro_wstring("CellmarkingNotSupported")));
        }

        DAZResultType DAZRowCountResult::GetResultType()
        {
            return ROW_COUNT;
        }

        // Null says there are no columns, so callers must test the pointer before using it.
        IColumns* DAZRowCountResult::GetSelectColumns()
        {
            return nullptr;
        }

        // The set passed in is left untouched.
        bool DAZRowCountResult::IsBulkFetchSupported(std::set<uint32_t>&)
        {
            return false;
        }

        void DAZRowCountResult::SetCursorType(DAZCursorType)
        {
            ThrowNoCursor();
        }

        void DAZRowCountResult::SetFetchRowsetSize(uint64_t)
        {
            ThrowNoCursor();
        }

        bool DAZRowCountResult::Move(DAZDirection, int64_t)
        {
            ThrowNoCursor();
        }
    }
}
