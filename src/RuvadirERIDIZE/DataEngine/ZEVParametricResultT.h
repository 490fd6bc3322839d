#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETRICRESULTT_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETRICRESULTT_H

#include "Core/ZEVClient.h"
#include "DAZ/IBulkProcessor.h"
#include "DAZ/IColumn.h"
#include "DataEngine/ZEVBulkConversionPool.h"
#include "DataEngine/ZEVColumnSegment.h"
#include "DataEngine/ZEVParameterBinding.h"
#include "DataEngine/ZEVResultSet.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/KadroThrow.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The most rows one bulk block converts: its segments cost memory per row, and the rows
        /// of a bigger rowset come in more blocks.
        constexpr uint64_t MAX_BULK_BLOCK_ROWS = 65536;

        /// How a column's cells may be attached to char-carried values as they stand (ZEVValueKind):
        /// the types whose text a value parses when read, money aside (it may be rewritten).
        uint8_t AttachPlan(Support::TDWType in_type, uint32_t in_oid);

        /// The new text is the value now: parsed on the next GetBuffer, not rendered over.
        inline void AttachCellText(DriverSupport::DSCharBaseDataType& io_value, char* in_text, uint32_t in_length)
        {
            io_value.AttachText(in_text, in_length);
            io_value.SetTextNewer(true);
            io_value.SetValueHandedOut(false);
        }

        /// Reads one cell's text into a SQL value (the cell rules of every retrieval mode).
        /// in_column counts from 0.
        bool RetrieveCellValue(ZEVResultSet& in_resultSet, uint16_t in_column, ZEVValueKind& io_kind,
                               Support::TDWType in_type, int32_t in_format, uint32_t in_oid, char* in_text,
                               int64_t in_length, bool in_isNull, bool in_boolsAsChar, Support::SqlData* io_data,
                               int64_t in_offset, int64_t in_maxSize);

        /// A result set of one retrieval mode. BoolsAsChar renders bool cells of character columns
        /// as "1" and "0"; HasRowLimit ends the rows at the row limit.
        ///
        /// One count serves single moves and bulk fetches: m_rowsDelivered is the next row to hand
        /// out, so the two can be mixed and every row comes once, in order, within the limit.
        template <ExecType Mode, bool BoolsAsChar, bool HasRowLimit>
        class ZEVParametricResultT : public ZEVResultSet
        {
        public:
            ZEVParametricResultT(ZEVClient& in_session, pg_result* in_result, Support::ILogger* in_logger,
                                 bool in_describeOnly, bool in_odbc3Types, int32_t in_executionNumber,
                                 uint64_t in_rowLimit) :
                ZEVResultSet(in_session, in_result, in_logger, in_describeOnly, in_odbc3Types, in_executionNumber,
                             in_rowLimit),
                m_boundColumnCount(0), m_heldResult(nullptr)
            {
                TakeRows();
            }

            ~ZEVParametricResultT() override
            {
                m_pool.reset();
                m_builders.clear();
                if (nullptr != m_heldResult)
                {
                    PQclear(m_heldResult);
                }
            }

            bool IsKind(ExecType in_mode, bool in_boolsAsChar, bool in_hasRowLimit) const override
            {
                return (Mode == in_mode) && (BoolsAsChar == in_boolsAsChar) && (HasRowLimit == in_hasRowLimit);
            }

            /// Only a whole result of rows held here: the other modes' rows are tied to the session.
            bool Recycle() override
            {
                if ((EXEC_HELD_RESULT != Mode) || m_describeOnly || (DAZ::RESULT_SET != m_resultType))
                {
                    return false;
                }
                // What the destructor frees; the columns and the cells' value kinds stay.
                m_pool.reset();
                m_builders.clear();
                m_tasks.clear();
                m_taskPointers.clear();
                m_boundColumnCount = 0;
                if (nullptr != m_heldResult)
                {
                    PQclear(m_heldResult);
                    m_heldResult = nullptr;
                }
                m_serverResult = nullptr;
                m_rowArray = nullptr;
                m_currentRow = nullptr;
                m_owningResults = nullptr;
                return true;
            }

            bool Move(DAZ::DAZDirection, int64_t) override
            {
                if (!m_started)
                {
                    m_started = true;
                }
                bool const moved = MoveOfMode();
                if (moved)
                {
                    m_position = m_rowsDelivered;
                    ++m_rowsDelivered;
                }
                return moved;
            }

            bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                              int64_t in_maxSize) override
            {
                // Every mode points at the row it moved to: no lookup per cell.
                pg_result_cell const cell = m_currentRow[in_column];
                bool const isNull = (cell.len < 0);
                ZEVValueKind& kind = ValueKind(in_column);
                // The common cell: its text attached to the kind of value the column was read into
                // before, without the general rules.
                if ((ATTACH_NEVER != kind.m_attach) && !isNull && (&typeid(*io_data) == kind.m_type) &&
                    kind.m_carried && ((ATTACH_ALWAYS == kind.m_attach) || ((8 != cell.len) && (9 != cell.len))))
                {
                    io_data->SetNull(false);
                    AttachCellText(*static_cast<DriverSupport::DSCharBaseDataType*>(io_data), cell.value,
                                   static_cast<uint32_t>(cell.len));
                    return false;
                }
                return RetrieveByRules(in_column, cell, io_data, in_offset, in_maxSize);
            }

            bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override
            {
                if ((EXEC_SINGLE_ROW == Mode) || (EXEC_SERVER_CURSOR == Mode))
                {
                    return false;
                }
                if (in_columns.empty() || m_columnSet->m_hasBinaryColumn || (DAZ::RESULT_SET != m_resultType))
                {
                    return false;
                }
                uint32_t const highest = *in_columns.rbegin();
                if (highest >= m_columnSet->m_types.size())
                {
                    return false;
                }
                std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders(highest + 1);
                for (uint32_t const column : in_columns)
                {
                    builders[column].reset(BuildColumnSegment(
                        *this, *m_columnSet->m_columns.GetColumn(static_cast<uint16_t>(column))->GetMetadata(),
                        static_cast<int16_t>(column)));
                    if (!builders[column])
                    {
                        // A column without a builder cannot go through the pool: row by row it is.
                        return false;
                    }
                }
                m_pool.reset();
                m_builders.swap(builders);
                m_boundColumnCount = static_cast<uint32_t>(in_columns.size());
                m_pool.reset(new SizeBoundedThreadPool(
                    SizeBoundedThreadPool::WorkerCount(m_session.GetSettings().m_bulkWorkers, m_boundColumnCount)));
                return true;
            }

            uint64_t BulkFetch(uint64_t in_rowCount, std::vector<DAZ::IBulkProcessor*> const& in_processors) override
            {
                if ((EXEC_SINGLE_ROW == Mode) || (EXEC_SERVER_CURSOR == Mode) || !m_pool)
                {
                    return ZEVResultSet::DoBulkFetch(in_rowCount, in_processors);
                }
                m_started = true;
                uint64_t block = in_rowCount;
                if (HasRowLimit)
                {
                    uint64_t const left = (m_rowsDelivered >= m_rowLimit) ? 0 : (m_rowLimit - m_rowsDelivered);
                    block = std::min(block, left);
                    if (0 == block)
                    {
                        return 0;
                    }
                }
                if (m_closed || in_processors.empty())
                {
                    return 0;
                }
                // A block holds what is left of the result, and never more than a fixed number of
                // rows: the application's row array says how many rows it may take, not how much
                // the driver may allocate. The cursor asks again for the rest of a rowset.
                uint64_t const inResult = static_cast<uint64_t>(std::max(PQntuples(m_serverResult), 0));
                uint64_t const left = (m_rowsDelivered >= inResult) ? 0 : (inResult - m_rowsDelivered);
                block = std::min(std::min(block, left), MAX_BULK_BLOCK_ROWS);
                if (0 == block)
                {
                    return 0;
                }
                // The task lists live as long as the pool: a block allocates nothing.
                m_tasks.clear();
                m_taskPointers.clear();
                m_tasks.reserve(in_processors.size());
                ColumnSegmentBuilder* last = nullptr;
                for (DAZ::IBulkProcessor* processor : in_processors)
                {
                    uint16_t const column = processor->GetColumnIndex();
                    if ((column >= m_builders.size()) || !m_builders[column])
                    {
                        KDTHROWOPR_NAMED("BulkFetch");
                    }
                    last = m_builders[column].get();
                    m_tasks.emplace_back(last, processor, block, m_rowsDelivered);
                }
                for (BulkConversionTask& task : m_tasks)
                {
                    m_taskPointers.push_back(&task);
                }
                m_pool->Run(m_taskPointers);
                uint64_t const fetched = last->m_populatedRowCount;
                m_rowsDelivered += fetched;
                m_position = m_rowsDelivered;
                m_lastBulkBlock = fetched;
                return fetched;
            }

            /// SQLMoreResults: mode 0 reaches the following results only past its last row, so the
            /// rest of its stream is read to the end instead of being cancelled and the end-of-rows
            /// step runs. Mode 1 has no following results and closes its cursor with the ODBC
            /// cursor; mode 3 took them at execution.
            void DiscardRemainingRows() override
            {
                if ((EXEC_SINGLE_ROW != Mode) || m_describeOnly || (DAZ::RESULT_SET != m_resultType) ||
                    m_followingResultsDone || m_closed)
                {
                    return;
                }
                if (m_hasRows)
                {
                    // Up to the stream's closing result; without rows that came with the first one.
                    pg_result* row = nullptr;
                    while (m_session.MoveToNextRow(row, m_executionNumber))
                    {
                    }
                    m_serverResult = nullptr;
                    m_currentRow = nullptr;
                }
                HandleLastRow();
            }

            /// The end of the rows: mode 0 takes the following results, mode 1 closes its cursor.
            void HandleLastRow()
            {
                if (EXEC_SERVER_CURSOR == Mode)
                {
                    DoCloseCursor();
                    return;
                }
                if (!HasRowLimit)
                {
                    NextResultSet();
                    return;
                }
                // The limit is the session's owner's: once the following results have given the
                // session back, it is another statement's to set.
                auto const owned = [this] { return m_session.GetCurrentExecutionNumber() == m_executionNumber; };
                if (owned())
                {
                    m_session.SetMaxRows(m_rowLimit);
                }
                try
                {
                    NextResultSet();
                }
                catch (...)
                {
                    if (owned())
                    {
                        m_session.SetMaxRows(0);
                    }
                    throw;
                }
                if (owned())
                {
                    m_session.SetMaxRows(0);
                }
            }

        protected:
            void Reopen(pg_result* in_result, uint64_t in_rowLimit) override
            {
                LogEntrance("ZEVResultSet");
                Open(in_result, false, in_rowLimit, true);
                TakeRows();
            }

            void DoCloseCursor() override
            {
                m_started = false;
                bool const ownsRows = !m_describeOnly && (DAZ::RESULT_SET == m_resultType) && !m_followingResultsDone;
                std::exception_ptr closeFailure;
                if ((EXEC_SERVER_CURSOR == Mode) && !m_closed && !m_describeOnly)
                {
                    try
                    {
                        CloseServerCursor();
                    }
                    catch (...)
                    {
                        // Raised once the session is given back.
                        closeFailure = std::current_exception();
                    }
                }
                if ((EXEC_SINGLE_ROW == Mode) && ownsRows && !m_closed)
                {
                    m_session.CancelExecution(m_executionNumber);
                    m_closed = true;
                    m_serverResult = nullptr;
                    m_session.DiscardPendingResults(m_executionNumber);
                }
                if (ownsRows)
                {
                    m_closed = true;
                }
                if (!m_executionHandedOver)
                {
                    m_session.GiveBack(m_executionNumber);
                }
                if (closeFailure)
                {
                    std::rethrow_exception(closeFailure);
                }
            }

        private:
            /// The general cell rules, kept out of line so that the common attach above stays a
            /// short leaf.
            __attribute__((noinline)) bool RetrieveByRules(uint16_t in_column, pg_result_cell const& in_cell,
                                                           Support::SqlData* io_data, int64_t in_offset,
                                                           int64_t in_maxSize)
            {
                bool const isNull = (in_cell.len < 0);
                ZEVColumnSet const& columns = *m_columnSet;
                return RetrieveCellValue(*this, in_column, ValueKind(in_column), columns.m_types[in_column],
                                         columns.m_formats[in_column], columns.m_oids[in_column], in_cell.value,
                                         isNull ? 0 : in_cell.len, isNull, BoolsAsChar, io_data, in_offset, in_maxSize);
            }

            void CloseServerCursor()
            {
                bool fetchFailed = false;
                if (0 != m_blocksAhead)
                {
                    // The blocks on their way are not wanted.
                    m_blocksAhead = 0;
                    fetchFailed = !m_session.DropAhead(m_executionNumber);
                }
                else
                {
                    pg_result* row = nullptr;
                    m_session.MoveToNextRow(row, m_executionNumber);
                }
                ReleaseOwnedBlock();
                m_serverResult = nullptr;
                m_closed = true;
                std::string const close = "close " + ZEVQuoteIdentifier(m_session.GetCursorName()) + ";";
                if (m_closeRequiresCommit && fetchFailed)
                {
                    // A failed fetch aborted our transaction, and its error is the one reported:
                    // the transaction can only be rolled back.
                    m_session.Admit(m_executionNumber);
                    m_session.RollBackOwnTransaction(m_executionNumber);
                    return;
                }
                if (!m_closeRequiresCommit)
                {
                    // In the application's transaction: a close that failed there aborted it, which
                    // its next statement and its COMMIT report.
                    m_session.Admit(m_executionNumber);
                    m_session.RunQuiet(close, m_executionNumber);
                    return;
                }
                // The commit ends the transaction the rows' own writes were made in: a commit
                // that did not commit (a deferred constraint) is the statement's error.
                m_session.RunOwnStatements(close + "commit;", true, m_executionNumber);
            }

            /// The rows of mode 3, held here (the constructor and Reopen).
            void TakeRows()
            {
                if ((EXEC_HELD_RESULT == Mode) && (DAZ::RESULT_SET == m_resultType) && !m_describeOnly)
                {
                    HoldRows();
                    m_rowArray = PQgetRowIter(m_serverResult);
                }
            }

            /// Takes the server result over from the session, which would free it when it reads
            /// the execution's following results: the rows stay readable, with no copy of them.
            /// A result that is not the session's current one stays with whoever made it.
            void HoldRows()
            {
                if (m_session.GetCurrentResult() == m_serverResult)
                {
                    m_heldResult = m_session.TakeCurrentResult();
                }
            }

            bool LimitReached() const { return HasRowLimit && (m_rowsDelivered >= m_rowLimit); }

            bool MoveOfMode()
            {
                // Once the following results are taken the server result is gone with them.
                if ((DAZ::RESULT_SET != m_resultType) || m_describeOnly ||
                    (m_followingResultsDone && (EXEC_HELD_RESULT != Mode)))
                {
                    return false;
                }
                switch (Mode)
                {
                case EXEC_SINGLE_ROW:
                    return MoveSingleRow();
                case EXEC_SERVER_CURSOR:
                    return MoveServerCursor();
                default:
                    return MoveCopied();
                }
            }

            bool MoveSingleRow()
            {
                if (m_closed)
                {
                    return false;
                }
                if (LimitReached())
                {
                    pg_result* row = nullptr;
                    while (m_session.MoveToNextRow(row, m_executionNumber))
                    {
                    }
                    m_serverResult = nullptr;
                    HandleLastRow();
                    return false;
                }
                if (m_firstRowConsumed)
                {
                    pg_result* row = m_serverResult;
                    if (m_session.MoveToNextRow(row, m_executionNumber))
                    {
                        m_serverResult = row;
                        m_currentRow = PQgetRowIter(m_serverResult)[0];
                        return true;
                    }
                    m_serverResult = nullptr;
                    m_currentRow = nullptr;
                    HandleLastRow();
                    return false;
                }
                if (m_hasRows)
                {
                    m_firstRowConsumed = true;
                    m_currentRow = PQgetRowIter(m_serverResult)[0];
                    return true;
                }
                HandleLastRow();
                return false;
            }

            /// The rows each fetch asks for.
            uint64_t CursorBlockSize() const
            {
                return static_cast<uint64_t>(
                    (m_session.GetSettings().m_fetchSize < 1) ? 100 : m_session.GetSettings().m_fetchSize);
            }

            std::string CursorFetchText() const
            {
                return "fetch " + std::to_string(CursorBlockSize()) + " in " +
                       ZEVQuoteIdentifier(m_session.GetCursorName());
            }

            /// A failing fetch (a division by zero in a later block, a cancel) is the statement's
            /// error, never the end of the data. The failure aborted the transaction the cursor
            /// lives in: when it was ours, it ends here, or the connection's next statement meets
            /// 25P02.
            void FailCursor()
            {
                m_closed = true;
                m_blocksAhead = 0;
                ReleaseOwnedBlock();
                m_serverResult = nullptr;
                if (m_closeRequiresCommit)
                {
                    try
                    {
                        m_session.DropAhead(m_executionNumber);
                        m_session.DiscardPendingResults(m_executionNumber);
                        m_session.Admit(m_executionNumber);
                        m_session.RollBackOwnTransaction(m_executionNumber);
                    }
                    catch (...)
                    {
                        // The fetch's error is the one to report.
                    }
                }
            }

            /// A block has come in full and none is on its way: the next two blocks' fetches go out
            /// now, in one text, so the server works on them while this block is read and one
            /// round trip serves two blocks. Only in a transaction of the driver's own: a fetch the
            /// application never asked for must not fail (and so abort) the application's
            /// transaction. The process holds at most this block and the next; the one after
            /// waits in the socket.
            void PrefetchNextBlock()
            {
                if (!m_closeRequiresCommit || (0 != m_blocksAhead) ||
                    (static_cast<uint64_t>(PQntuples(m_serverResult)) < CursorBlockSize()) ||
                    (m_session.GetCurrentResult() != m_serverResult))
                {
                    return;
                }
                m_ownedBlock = m_session.TakeCurrentResult();
                try
                {
                    m_session.EndCommand(m_executionNumber);
                    std::string const fetch = CursorFetchText();
                    // Blocks fetched ahead may be read after a later statement changed DateStyle.
                    m_aheadDateStyle = m_session.GetDateStyle();
                    m_session.SendAhead(fetch + ";" + fetch, 2, m_executionNumber);
                }
                catch (...)
                {
                    FailCursor();
                    throw;
                }
                m_blocksAhead = 2;
            }

            /// The next block, fetched now unless it was fetched ahead; false at the end.
            bool ReadNextBlock()
            {
                if (0 == m_blocksAhead)
                {
                    pg_result* row = nullptr;
                    m_session.MoveToNextRow(row, m_executionNumber);
                    m_serverResult = nullptr;
                }
                pg_result* next = nullptr;
                ZEVDateStyle style = m_aheadDateStyle;
                try
                {
                    if (0 != m_blocksAhead)
                    {
                        --m_blocksAhead;
                        next = m_session.TakeAhead(m_executionNumber);
                    }
                    else
                    {
                        style = m_session.GetDateStyle();
                        m_session.SendQuery(CursorFetchText(), m_executionNumber);
                        next = m_session.GetNextServerResult(m_executionNumber);
                    }
                }
                catch (...)
                {
                    FailCursor();
                    throw;
                }
                // The block read before is no longer needed once the next one is in.
                ReleaseOwnedBlock();
                m_serverResult = next;
                m_blockIndex = 0;
                if (style.Code() != GetDateStyle().Code())
                {
                    ApplyDateStyle(style);
                }
                return (nullptr != m_serverResult) && (0 < PQntuples(m_serverResult));
            }

            bool MoveServerCursor()
            {
                if (LimitReached())
                {
                    HandleLastRow();
                    return false;
                }
                if (m_closed)
                {
                    return false;
                }
                if (!m_hasRows || (nullptr == m_serverResult))
                {
                    HandleLastRow();
                    return false;
                }
                uint64_t const inBlock = static_cast<uint64_t>(PQntuples(m_serverResult));
                if (m_blockIndex >= inBlock)
                {
                    // A block shorter than asked for was the cursor's last.
                    if (((0 == m_blocksAhead) && (inBlock < CursorBlockSize())) || !ReadNextBlock())
                    {
                        HandleLastRow();
                        return false;
                    }
                }
                if (0 == m_blockIndex)
                {
                    PrefetchNextBlock();
                }
                m_currentRow = PQgetRowIter(m_serverResult)[m_blockIndex];
                ++m_blockIndex;
                return true;
            }

            bool MoveCopied()
            {
                if (LimitReached() || m_closed)
                {
                    return false;
                }
                if (m_rowsDelivered >= static_cast<uint64_t>(PQntuples(m_serverResult)))
                {
                    return false;
                }
                m_currentRow = m_rowArray[m_rowsDelivered];
                return true;
            }

            std::vector<std::unique_ptr<ColumnSegmentBuilder>> m_builders;
            std::unique_ptr<SizeBoundedThreadPool> m_pool;
            std::vector<BulkConversionTask> m_tasks;
            std::vector<BulkConversionTask*> m_taskPointers;
            uint32_t m_boundColumnCount;
            /// Mode 3: the server result this result set frees, taken from the session.
            pg_result* m_heldResult;
            /// Mode 1: the DateStyle when the blocks on their way were asked for.
            ZEVDateStyle m_aheadDateStyle;
        };
    }
}

#endif
