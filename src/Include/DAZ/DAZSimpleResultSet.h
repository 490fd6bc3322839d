#ifndef KADRO_DAZ_DAZSIMPLERESULTSET_H
#define KADRO_DAZ_DAZSIMPLERESULTSET_H

#include "DAZ/IResult.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The base of forward-only result sets: keeps the row position and the data-needed
        /// marks, and leaves producing rows to its hooks. It starts before the first row; the
        /// first Move or BulkFetch begins at row 0, each Move adds one row, each BulkFetch the
        /// rows of its block; CloseCursor returns to the start. Allocates nothing per row.
        class DAZSimpleResultSet : public IResult
        {
        public:
            DAZSimpleResultSet();
            ~DAZSimpleResultSet() override;

            /// Advances as Move does, then fetches the block through DoBulkFetch; the row number then
            /// names the block's last row.
            uint64_t BulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors) override;

            /// Back before the first row, then DoCloseCursor.
            void CloseCursor() override;

            /// Sizes the marks to the column count on the first mark beyond them.
            void SetDataNeeded(uint16_t in_column, bool in_needed) override;
            bool GetDataNeeded(uint16_t in_column) override;

            /// Throws "CellmarkingNotSupported".
            void MarkCell(uint16_t in_column) override;

            DAZResultType GetResultType() override;

            /// False.
            bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;

            /// DAZ_FORWARD_ONLY only; any other type throws "CursorTypeNotSupported".
            void SetCursorType(DAZCursorType in_type) override;

            /// Ignored.
            void SetFetchRowsetSize(uint64_t in_rowsetSize) override;

            /// DAZ_DIR_NEXT only (else "ResultSetTraverseDirNotSupported"); then MoveToNextRow.
            bool Move(DAZDirection in_direction, int64_t in_offset) override;

        protected:
            /// Releases what the subclass holds for the open cursor.
            virtual void DoCloseCursor() = 0;

            /// Fetches one block under the contract of BulkFetch; the base throws "FuncNotSupported".
            virtual uint64_t DoBulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors);

            /// Positions on the next row; false at the end.
            virtual bool MoveToNextRow() = 0;

            /// As a new result set starts: before the first row, no column marked as needed.
            void RestartFetch();

            /// The 0-based number of the current row.
            uint64_t GetCurrentRow() const { return m_currentRow; }
            bool HasStartedFetch() const { return m_hasStartedFetch; }

            /// Where the ODBC layer will read a column: a bit for each of the first 64 columns (no
            /// allocation for a result's every cursor), a byte for each further one.
            uint64_t m_dataNeededBits = 0;
            std::vector<unsigned char> m_dataNeededBeyond;

        private:
            void BeginOrAdvance();

            bool m_hasStartedFetch;
            uint64_t m_currentRow;
        };
    }
}

#endif
