/*
 * Answers the row, column and cursor calls of IResult in one place for results that have no rows,
 * which leaves the count itself to a subclass such as DAZSimpleRowCountResult, the one that
 * overrides HasRowCount and GetRowCount. The class declares no fields, so its answers depend on no
 * earlier call.
 */
#ifndef KADRO_DAZ_DAZROWCOUNTRESULT_H
#define KADRO_DAZ_DAZROWCOUNTRESULT_H

#include "DAZ/IResult.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The base of results that carry only a row count: every cursor and data operation
        /// throws "CannotPerformCursorOrDataRetrievalOperationOnRowCountResult".
        class DAZRowCountResult : public IResult
        {
        public:
            DAZRowCountResult();
            ~DAZRowCountResult() override;

            /// Throws "FuncNotSupported".
            uint64_t BulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors) override;
            void CloseCursor() override;
            void SetDataNeeded(uint16_t in_column, bool in_needed) override;
            bool GetDataNeeded(uint16_t in_column) override;
            bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                              int64_t in_maxSize) override;
            /// Throws "CellmarkingNotSupported".
            void MarkCell(uint16_t in_column) override;
            // ROW_COUNT; callers can test this first, because the null column list and the
            // throwing cursor calls make row handling unusable here.
            DAZResultType GetResultType() override;
            /// Null.
            IColumns* GetSelectColumns() override;
            /// False.
            bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
            void SetCursorType(DAZCursorType in_type) override;
            void SetFetchRowsetSize(uint64_t in_rowsetSize) override;
            // Throws instead of returning false, which in DAZSimpleResultSet means the end of the
            // rows.
            bool Move(DAZDirection in_direction, int64_t in_offset) override;
        };
    }
}

#endif
