#ifndef KADRO_DAZ_IRESULT_H
#define KADRO_DAZ_IRESULT_H

#include "DAZ/DAZResultTypes.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlData;
    }

    namespace DAZ
    {
        class ExecutedSQLInfo;
        class IBulkProcessor;
        class IColumns;

        /// One outcome of an executed statement: a result set (rows of columns) or a row count.
        /// Columns count from 0. The ODBC layer drives it through the row retrieval contract:
        /// - before the first Move it stands before the first row; Move(DAZ_DIR_NEXT, 0) steps
        ///   to the next row and answers false at the end;
        /// - RetrieveData writes the current row's value of a column: character and binary values
        ///   from a byte offset, at most maxSize bytes (or RETRIEVE_ALL_DATA), answering true
        ///   while bytes remain; fixed-size values whole, answering false; NULL sets the null flag;
        /// - BulkFetch hands each processor its column's segment for up to rowCount rows and
        ///   answers the rows in the block (0 at the end), after every processor has finished.
        /// One statement uses a result at a time; the result owns its columns.
        class IResult
        {
        public:
            virtual ~IResult();

            virtual uint64_t BulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors) = 0;
            virtual void CloseCursor() = 0;
            virtual void SetDataNeeded(uint16_t in_column, bool in_needed) = 0;
            virtual bool GetDataNeeded(uint16_t in_column) = 0;
            virtual bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                                      int64_t in_maxSize) = 0;
            virtual void MarkCell(uint16_t in_column) = 0;
            virtual DAZResultType GetResultType() = 0;
            virtual bool HasRowCount() = 0;

            /// Throws InvalidOperationException: a result that keeps a count overrides this or the
            /// other form.
            virtual uint64_t GetRowCount();

            /// False when no count is known (then out_count is untouched).
            virtual bool GetRowCount(uint64_t& out_count);

            /// Null for a row count.
            virtual IColumns* GetSelectColumns() = 0;

            /// Names the very column objects GetSelectColumns hands out, their type metadata
            /// included: while a nonzero number is the same, so are the objects, alive and of the
            /// same types, whichever result hands them out; no other columns of the process ever
            /// had it. 0 by default: no such promise, nothing made for the columns may outlive the
            /// result.
            virtual uint64_t GetColumnsIdentity() const;

            /// Whether BulkFetch can deliver exactly these 0-based columns.
            virtual bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) = 0;

            virtual void SetCursorType(DAZCursorType in_type) = 0;

            /// A hint: the rows the caller fetches per fetch call.
            virtual void SetFetchRowsetSize(uint64_t in_rowsetSize) = 0;

            /// True when the result then stands on a row.
            virtual bool Move(DAZDirection in_direction, int64_t in_offset) = 0;

            /// The kind of statement that produced the result; unknown by default.
            virtual ExecutedSQLInfo const& GetExecutedSQLInfo() const;

            /// SQLMoreResults leaves the rest of this result unread: called before the cursor is
            /// closed, so that a result which reaches the execution's following results only past
            /// its last row can take them instead of discarding them. Does nothing by default.
            virtual void DiscardRemainingRows();
        };
    }
}

#endif
