/*
 * Delivers a result's rows in forward order, a rowset at a time into bound buffers or one cell at
 * a time through GetData. A fetch compares the bindings with the cached ones, places each bound
 * column's offsets, then tries a bulk fetch and otherwise moves and converts row by row. Both ways
 * keep m_location, m_rowsetStart and m_rowsetRows up to date, and the row limit, the emulated
 * orientations and GetData work from these. Close detaches the cursor from its result but keeps
 * what Reopen can use again for the next one.
 */
#include "QueryExecution/ForwardOnlyCursor.h"

#include "CInterface/ODBCExports.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IResult.h"
#include "Exceptions/DataWarningOrError.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <algorithm>
#include <set>

namespace Kadro
{
    namespace ODBC
    {
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // Moves a length or indicator pointer by bytes, not by elements, because row-wise
            // binding may use a stride that is no multiple of eight. A null pointer means the
            // application gave none and must stay null: adding 16 to it would yield address 16,
            // which later null checks would take for a real cell.
            int64_t* Shift(int64_t* in_cell, int64_t in_bytes)
            {
                return (nullptr == in_cell)
                           ? nullptr
                           : reinterpret_cast<int64_t*>(reinterpret_cast<unsigned char*>(in_cell) + in_bytes);
            }

            // Turns SQL_C_DEFAULT into the concrete C type that goes with the column's SQL type;
            // other codes pass unchanged. C values and converters need the concrete code, while
            // the legality checks and the choice of multipart conversion look at the code as the
            // application gave it.
            int16_t ResolveCType(int16_t in_cType, Support::SqlTypeMetadata const& in_column)
            {
                if (SQL_C_DEFAULT != in_cType)
                {
                    return in_cType;
                }
                return Support::TypeConversionInfo::GetSqlTypeForTDWType(
                    Support::TypeConversionInfo::GetCDefaultType(in_column.GetTDWType()));
            }

            // The C types whose room is the application's buffer length rather than a size of
            // their own. That length must be in the C metadata before a converter is made from it.
            bool IsCharacterOrBinaryCType(int16_t in_cType)
            {
                return (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType) || (SQL_C_BINARY == in_cType);
            }
        }

        // Leaves the cursor open and before the first row. m_columns starts at the single in-place
        // entry, so a result with one column needs no heap array. It then points into this very
        // object, so a member-by-member copy or move would leave the new object using the old
        // one's column.
        ForwardOnlyCursor::ForwardOnlyCursor(DAZ::IResult* in_result, DiagManager& in_diagnostics,
                                             FetchServices const& in_services, uint64_t in_rowLimit,
                                             bool in_strictForwardOnly) :
            m_result(in_result),
            m_diagnostics(in_diagnostics), m_services(in_services), m_columnCount(0), m_columns(&m_inlineColumn),
            m_columnsIdentity(0), m_isOpen(false)
        {
            ResetPosition(in_rowLimit, in_strictForwardOnly);
            ReadColumns();
        }

        // Puts the state of one execution back to its start, for a new cursor and for Reopen
        // alike. It leaves the column entries alone, since Reopen decides for each column what may
        // stay. A new field that describes the position in the result has to be reset here, or it
        // carries over into the next execution.
        void ForwardOnlyCursor::ResetPosition(uint64_t in_rowLimit, bool in_strictForwardOnly)
        {
            m_highestBoundRecord = 0;
            m_location = BEFORE_RESULT_SET;
            m_identity = 0;
            m_hasIdentity = false;
            m_bindOffset = 0;
            m_truncatedCells.clear();
            m_rowsetStart = 0;
            m_rowLimit = in_rowLimit;
            // Start 0 with one row stands for a row before the first: the next fetch adds the
            // former count to the start, giving 0 + 1 = 1, and the rows returned so far come out
            // as 0 + 1 - 1 = 0.
            m_rowsetRows = 1;
            m_bulkEnabled = false;
            // Set so that the first rowset of two or more rows asks the result whether it can
            // fetch in bulk.
            m_bulkRebuild = true;
            m_strictForwardOnly = in_strictForwardOnly;
            m_lastGetDataColumn = 0;
            m_lastGetDataCompleted = true;
            m_getDataOnThisRow = false;
            m_getDataPermitted = false;
            // The result has not yet been told which columns it must supply; the next fetch does
            // that.
            m_dataNeededMarked = false;
        }

        ForwardOnlyCursor::~ForwardOnlyCursor()
        {
            // Close asserts an open cursor, and one that Reopen turned down is already closed when
            // it is destroyed.
            if (m_isOpen)
            {
                Close();
            }
        }

        // Reads the column types and marks the cursor open as its last step, so a throw on the way
        // leaves it closed. A result without a column list counts as having zero columns: its rows
        // can still be stepped through, with nothing to convert.
        void ForwardOnlyCursor::ReadColumns()
        {
            KD_ASSERT(m_result);
            DAZ::IColumns* columns = m_result->GetSelectColumns();
            m_columnCount = (nullptr == columns) ? 0 : columns->GetColumnCount();
            if (m_columnCount > 1)
            {
                m_heapColumns.reset(new Column[m_columnCount]);
                m_columns = m_heapColumns.get();
            }
            for (uint16_t c = 0; c < m_columnCount; ++c)
            {
                ColumnType& type = m_columns[c].type;
                type.metadata = columns->GetColumn(c)->GetMetadata();
                // Conversions are judged on the ODBC code: a data store's data-source type code is its
                // own number (the warehouse's type OID), not an ODBC type.
                type.sqlType = type.metadata->GetSqlType();
                // Only character and binary columns can be delivered in parts; the others are
                // converted whole.
                type.isMultipartCapable = type.metadata->IsCharacterType() || type.metadata->IsWideCharacterType() ||
                                          type.metadata->IsBinaryType();
            }
            // Lets Reopen recognise the same column objects without comparing them one by one.
            m_columnsIdentity = m_result->GetColumnsIdentity();
            m_result->SetCursorType(DAZ::DAZ_FORWARD_ONLY);
            m_isOpen = true;
        }

        // Lets go of the result without throwing, as the destructor calls it too: whatever the
        // result raises on closing ends up as a diagnostic. Afterwards m_result is null, so no
        // fetch or GetData may run until Reopen has succeeded.
        void ForwardOnlyCursor::Close() noexcept
        {
            KD_ASSERT(m_isOpen);
            m_isOpen = false;
            m_bulkProcessors.clear();
            // Whatever reads the result goes with it; SQLGetData's C values and the C types found
            // convertible stay for the next execution of the same query, and so do its fixed-width
            // converters, for Reopen to keep over the same columns or drop.
            for (uint16_t c = 0; c < m_columnCount; ++c)
            {
                Column& column = m_columns[c];
                // The column's type stays: Reopen over the very same columns reads it again from
                // here, and over any others reads it anew.
                column.record = RecordCache();
                // Its adaptor was built on this result's pointer. The fixed-width converter kept
                // beside it points there too, until Reopen gives it the new result through
                // SetResult or drops it.
                column.getData.multipart.reset();
            }
            try
            {
                m_result->CloseCursor();
            }
            catch (ErrorException& e)
            {
                // Posting can throw as well, for instance for want of memory; leaving a noexcept
                // function that way would end the process.
                try
                {
                    // The cursor is closed in either case, so the error goes out as a warning. A
                    // custom state, when set, is used in place of the state key.
                    if (e.GetCustomState().IsSet())
                    {
                        m_diagnostics.PostWarning(e, e.GetCustomState());
                    }
                    else
                    {
                        m_diagnostics.PostWarning(e, e.GetStateKey());
                    }
                }
                catch (...)
                {
                }
            }
            catch (...)
            {
                // An exception of another type brings no ODBC state to pass on, so it is posted as
                // a general error.
                try
                {
                    m_diagnostics.PostError(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, kadro_wstring("GenErr"),
                                            -1, -1);
                }
                catch (...)
                {
                }
            }
            m_result = nullptr;
        }

        // Takes the next result into a closed cursor, so that repeated executions keep their
        // allocations. It returns false when the services or the column count differ; up to then
        // nothing has been altered, so the caller can still hand over the GetData values and make
        // a new cursor. On success the cursor is open and before the first row, as after
        // construction.
        bool ForwardOnlyCursor::Reopen(DAZ::IResult* in_result, FetchServices const& in_services, uint64_t in_rowLimit,
                                       bool in_strictForwardOnly)
        {
            KD_ASSERT(!m_isOpen);
            KD_ASSERT(in_result);
            // The kept values and converters were made by the former services, so they may not be
            // used with others.
            if (!m_services.SameAs(in_services))
            {
                return false;
            }
            // The very column objects of the last result: their count and types are as the cursor
            // read them then, and a converter made for them reads this result.
            uint64_t const columnsIdentity = in_result->GetColumnsIdentity();
            // Identity 0 does not count as a match, even against a stored 0. With a match the
            // stored types stand and the column list is not fetched at all; without one the count
            // is compared first, because the entries were allocated for exactly that many columns.
            bool const sameColumns = (0 != columnsIdentity) && (columnsIdentity == m_columnsIdentity);
            DAZ::IColumns* columns = nullptr;
            if (!sameColumns)
            {
                columns = in_result->GetSelectColumns();
                uint16_t const count = (nullptr == columns) ? 0 : columns->GetColumnCount();
                if (count != m_columnCount)
                {
                    return false;
                }
            }
            m_result = in_result;
            m_columnsIdentity = columnsIdentity;
            for (uint16_t c = 0; c < m_columnCount; ++c)
            {
                Column& column = m_columns[c];
                ColumnType& type = column.type;
                // Read before the type is overwritten: the comparison below decides whether the
                // kept C value may stay.
                int16_t const formerSqlType = type.sqlType;
                if (!sameColumns)
                {
                    type.metadata = columns->GetColumn(c)->GetMetadata();
                    type.sqlType = type.metadata->GetSqlType();
                    type.isMultipartCapable = type.metadata->IsCharacterType() ||
                                              type.metadata->IsWideCharacterType() || type.metadata->IsBinaryType();
                }
                GetDataCache& cache = column.getData;
                // The converter's value object was built for one metadata object, so it survives
                // only while that very object is still the column's; equal contents in another one
                // are not enough. Without its C value the converter would have no target.
                bool keepFixed = sameColumns && cache.fixed && cache.cData &&
                                 (cache.fixed->GetSource().GetMetadata() == type.metadata);
                // What a new cursor takes over (TakeOverGetData): the C value, as a new value of its
                // type, and the C type found convertible; for a column of another SQL type, nothing.
                if (formerSqlType != type.sqlType)
                {
                    cache.cData.reset();
                    // The verdict held for the former SQL type: a C type allowed for an integer
                    // column may be refused for a timestamp.
                    cache.legalCType = 0;
                    cache.hasLegalCType = false;
                    keepFixed = false;
                }
                else if (keepFixed)
                {
                    // The C value stays as its converter left it, as from one row to the next: since
                    // the converter was made only GetData changed it, and only in what it checks
                    // before each use (the C type, the room).
                    cache.cData->SetLength(0);
                }
                else if (cache.cData)
                {
                    cache.cData->RenewAs(cache.cData->GetMetadata()->GetCType());
                    cache.cData->SetLength(0);
                }
                if (keepFixed)
                {
                    // With the C type, descriptor record and room it was made for: GetData builds
                    // another one when any of them differs.
                    cache.fixed->SetResult(in_result);
                }
                else
                {
                    // The notes on what the converter was made for go with it; the next GetData
                    // makes another and fills them in again.
                    cache.fixed.reset();
                    cache.lastCType = 0;
                    cache.hasArdRecord = false;
                    cache.ardChangeCounter = 0;
                    cache.ardIdentity = 0;
                    cache.fixedRoom = 0;
                }
            }
            m_result->SetCursorType(DAZ::DAZ_FORWARD_ONLY);
            ResetPosition(in_rowLimit, in_strictForwardOnly);
            // Set once the steps that can throw are past, so the destructor does not call Close on
            // a half-opened cursor.
            m_isOpen = true;
            return true;
        }

        // Gives the number of the rowset's first row, counted from 1: after two rowsets of 10 it
        // is 11. Before the first fetch and after the end it throws, and a rowset cut short by the
        // end already counts as after the end.
        uint64_t ForwardOnlyCursor::GetCurrentRow() const
        {
            if (ON_ROW != m_location)
            {
                KDTHROW(ErrorException(Support::DIAG_INVALID_CURSOR_STATE, Support::ODBC_ERROR,
                                       kadro_wstring("InvalidCursorPos"), -1, -1));
            }
            return m_rowsetStart;
        }

        // Runs before a converter is built, so an unsupported pair is reported with its own state
        // and the column's number, not as some failure inside a factory.
        void ForwardOnlyCursor::CheckForIllegalConversion(int16_t in_sqlType, int16_t in_cType,
                                                          uint16_t in_columnNumber) const
        {
            if (!m_services.typeInfo.CanConvertSqlToC(in_sqlType, in_cType))
            {
                KDTHROW(ErrorException(Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, Support::ODBC_ERROR,
                                       kadro_wstring("DataConvNotSupported"), 0, in_columnNumber));
            }
        }

        // SQL_C_DEFAULT counts too, because callers also require isMultipartCapable, and in ODBC
        // the default C type of a character or binary column is itself character or binary. If no
        // strategy can be set up after all, callers fall back to the fixed-width converter.
        bool ForwardOnlyCursor::IsMultipartCType(int16_t in_cType) const
        {
            return IsCharacterOrBinaryCType(in_cType) || (SQL_C_DEFAULT == in_cType);
        }

        // Brings the cached records in line with the descriptor before a fetch and returns whether
        // anything differed. Each binding carries a change counter, so an unchanged column costs a
        // comparison, and only a changed one is checked and gets its C value prepared. No
        // converter is built here: record.changed tells CreateConverters which to renew, and the
        // return value tells DoFetchRowset to rebuild the bulk wrappers.
        bool ForwardOnlyCursor::CheckBoundColumns(RowBindings const& in_bindings)
        {
            // What changed in this call: record.changed stays set until the row-by-row converters
            // are rebuilt, which a bulk fetch never does.
            bool changed = false;
            // A cursor just opened or reopened has no record to forget: Close reset them all.
            if (m_hasIdentity && (m_identity != in_bindings.identity))
            {
                // Change counters compare only within one descriptor: a record of another one may
                // also stand at 5 and yet name a different buffer. So a new identity forgets every
                // record instead of comparing.
                for (uint16_t c = 1; c <= m_columnCount; ++c)
                {
                    RecordCache& record = Record(c);
                    const bool hadRecord = record.bound;
                    record.bound = false;
                    record.binding = ColumnBinding();
                    record.multipart.reset();
                    record.fixed.reset();
                    record.changed = record.changed || hadRecord;
                    changed = changed || hadRecord;
                }
            }
            uint16_t highest = 0;
            for (uint16_t c = 1; c <= m_columnCount; ++c)
            {
                RecordCache& record = Record(c);
                // The descriptor may hold fewer records than the result has columns, and a record
                // without a data pointer is unbound. With 5 columns and 3 records, columns 4 and 5
                // count as unbound.
                ColumnBinding const* binding =
                    (c <= in_bindings.columns.size()) ? &in_bindings.columns[c - 1] : nullptr;
                if ((nullptr != binding) && (nullptr != binding->data))
                {
                    if (!record.bound || (record.binding.changeCounter != binding->changeCounter))
                    {
                        // Checked with the C type as given and before this record is touched, so a
                        // refused column keeps its former state.
                        CheckForIllegalConversion(m_columns[c - 1].type.sqlType, binding->cType, c);
                        const int16_t cType = ResolveCType(binding->cType, *m_columns[c - 1].type.metadata);
                        if (!record.cData)
                        {
                            record.cData.reset(new Support::SqlCData(m_services.cTypeFactory, cType));
                        }
                        else if (record.cData->GetMetadata()->GetCType() != cType)
                        {
                            record.cData->SetSqlCType(cType);
                        }
                        record.bound = true;
                        record.binding = *binding;
                        record.changed = true;
                        changed = true;
                    }
                    // Counts bound columns whether they changed or not. With columns 1 and 4 of 6
                    // bound it ends at 4, and later loops visit 1 to 4, passing over 2 and 3.
                    highest = c;
                }
                else if (record.bound)
                {
                    record.bound = false;
                    record.binding = ColumnBinding();
                    record.changed = true;
                    changed = true;
                }
                if (!m_dataNeededMarked)
                {
                    m_result->SetDataNeeded(static_cast<uint16_t>(c - 1), true);
                }
            }
            // Every column is read, bound or not: the result is told once.
            m_dataNeededMarked = true;
            m_highestBoundRecord = highest;
            m_identity = in_bindings.identity;
            m_hasIdentity = true;
            return changed;
        }

        // Prepares the row-by-row converters, so it runs only after the bulk fetch has declined.
        // Each bound column ends with exactly one of multipart and fixed set: FetchRow takes
        // multipart when present and otherwise uses fixed without a test. Both write through the
        // record's C value, which is why the buffer and its room are set before a converter is
        // chosen.
        void ForwardOnlyCursor::CreateConverters()
        {
            for (uint16_t c = 1; c <= m_columnCount; ++c)
            {
                RecordCache& record = Record(c);
                if (!record.bound)
                {
                    record.multipart.reset();
                    record.fixed.reset();
                    record.changed = false;
                    continue;
                }
                ColumnType const& type = m_columns[c - 1].type;
                Support::SqlCData& cData = *record.cData;
                const int16_t cType = cData.GetMetadata()->GetCType();
                if (IsCharacterOrBinaryCType(cType))
                {
                    // A negative buffer length counts as 0. Fixed-size C types skip this block and
                    // keep their own length.
                    const uint64_t bufferLength =
                        static_cast<uint64_t>(std::max<int64_t>(0, record.binding.bufferLength));
                    cData.GetMetadata()->SetLengthOrIntervalPrecision(bufferLength);
                    cData.GetMetadata()->SetOctetLength(bufferLength);
                    cData.SetLength(static_cast<int64_t>(bufferLength));
                }
                // The base of the bound buffer. The row's place comes from the C value's offset,
                // which PositionRecords sets and FetchRow moves on.
                cData.SetDataPtr(static_cast<unsigned char*>(record.binding.data));

                bool useMultipart = type.isMultipartCapable && IsMultipartCType(record.binding.cType);
                if (useMultipart)
                {
                    if (!record.multipart)
                    {
                        std::unique_ptr<OutputDataSourceAdaptor> adaptor(new ResultSetAdaptor(
                            m_result, static_cast<uint16_t>(c - 1),
                            std::unique_ptr<Support::SqlData>(m_services.dataFactory.CreateNewSqlData(type.metadata))));
                        record.multipart.reset(
                            new OutputDataMultipartConverter(std::move(adaptor), &m_diagnostics, true));
                        record.fixed.reset();
                    }
                    else if (!record.changed)
                    {
                        continue;
                    }
                    OutputDataMultipartStrategy* strategy = record.multipart->GetStrategy();
                    // A new buffer or length alone keeps the strategy; only another C type needs
                    // another one.
                    if ((nullptr == strategy) || (strategy->GetCType() != cType))
                    {
                        useMultipart = record.multipart->InitializeStrategy(cType, m_services.encodings);
                    }
                    // With no strategy for this pair, the column goes to the single-value
                    // converter below.
                    if (!useMultipart)
                    {
                        record.multipart.reset();
                    }
                }
                if (!useMultipart)
                {
                    if (!record.fixed)
                    {
                        record.fixed.reset(new FixedWidthCellConverter(
                            m_result,
                            std::unique_ptr<Support::SqlData>(m_services.dataFactory.CreateNewSqlData(type.metadata)),
                            &m_diagnostics, c));
                        record.multipart.reset();
                    }
                    else if (!record.changed)
                    {
                        continue;
                    }
                    // The source value object is kept, but the converter is made anew from it and
                    // the C value, since the latter may have taken another type or length.
                    record.fixed->Attach(&cData, m_services.converterFactory.CreateNewSqlToCConverter(
                                                     record.fixed->GetSource(), cData, &m_diagnostics));
                }
                record.changed = false;
            }
        }

        // Converts the bound cells of the row the result stands on and returns the row's status. A
        // failing cell does not end the row: its error is posted with row and column, the
        // remaining columns are still converted, and the status can only get worse. The place in
        // the buffers comes from the running offsets, not from in_rowInRowset.
        uint16_t ForwardOnlyCursor::FetchRow(uint64_t in_rowInRowset)
        {
            KD_ASSERT(in_rowInRowset <= static_cast<uint64_t>(INT64_MAX));
            KD_ASSERT(m_highestBoundRecord <= m_columnCount);
            const int64_t row = static_cast<int64_t>(in_rowInRowset);
            uint16_t status = SQL_ROW_SUCCESS;
            bool truncated = false;
            for (uint16_t c = 1; c <= m_highestBoundRecord; ++c)
            {
                RecordCache& record = Record(c);
                if (!record.bound)
                {
                    continue;
                }
                // The offset already holds the bind offset and the steps of the rowset's earlier
                // rows.
                int64_t* length = Shift(record.binding.octetLength, record.lengthOffset);
                int64_t* indicator = Shift(record.binding.indicator, record.lengthOffset);
                try
                {
                    if (record.multipart)
                    {
                        // Sends the converter back to the start of a value; without it, a value
                        // truncated in the last row could run on into this one.
                        record.multipart->Reset();
                        record.multipart->SetRow(in_rowInRowset);
                        // True means the value did not fit. The warning is only collected here,
                        // and the status is raised after the handlers, where it cannot cover an
                        // error.
                        if (record.multipart->Convert(record.cData.get(), length, indicator))
                        {
                            OnTruncation(in_rowInRowset, c);
                            truncated = true;
                        }
                    }
                    else
                    {
                        record.fixed->ConvertFixedWidthType(length, indicator, row);
                    }
                }
                catch (DataWarningOrError& e)
                {
                    e.SetRowNumber(row, true);
                    e.SetColumnNumber(c, true);
                    m_diagnostics.PostDataWarningOrError(e);
                    // A later warning must not lower the status: if column 2 fails and column 3
                    // only warns, the row stays SQL_ROW_ERROR.
                    status = (e.IsError() || (SQL_ROW_ERROR == status)) ? SQL_ROW_ERROR : SQL_ROW_SUCCESS_WITH_INFO;
                }
                catch (...)
                {
                    // Any other exception becomes this cell's error, so one bad cell cannot abort
                    // the rowset and the rows after it are still fetched.
                    ErrorException e = ErrorException::GetCurrentExceptionAsErrorException(Support::ODBC_ERROR);
                    e.SetRowNumber(row, true);
                    e.SetColumnNumber(c, true);
                    m_diagnostics.PostError(e);
                    status = SQL_ROW_ERROR;
                }
                if ((SQL_ROW_SUCCESS == status) && truncated)
                {
                    status = SQL_ROW_SUCCESS_WITH_INFO;
                }
                // Moved on after a failure too, or every later row would land one slot early.
                // Column-wise, the length step is 8 bytes; with row-wise binding of 64-byte rows
                // both offsets grow by 64.
                record.lengthOffset += record.lengthStep;
                record.cData->SetOffset(record.cData->GetOffset() + record.dataStep);
            }
            return status;
        }

        // Wraps the fetch with the state GetData depends on: no column of the new row has been
        // read yet. Whether reading is allowed goes by the number of rows asked for, not by how
        // many came.
        int16_t ForwardOnlyCursor::FetchRowset(int16_t in_orientation, int64_t in_offset, uint64_t in_rowsetSize,
                                               RowBindings const& in_bindings, uint16_t* out_rowStatus,
                                               uint64_t* out_rowsFetched)
        {
            const int16_t returnCode =
                DoFetchRowset(in_orientation, in_offset, in_rowsetSize, in_bindings, out_rowStatus, out_rowsFetched);
            m_getDataOnThisRow = false;
            m_lastGetDataColumn = 0;
            // SQLGetData reads single-row rowsets only.
            m_getDataPermitted = (1 == in_rowsetSize);
            return returnCode;
        }

        // Refuses a GetData call without a single current row or without such a column. The order
        // of the tests decides which state the application sees: with several rows in the rowset,
        // even an out-of-range column number is reported as an invalid position.
        void ForwardOnlyCursor::CheckForGetDataErrors(uint16_t in_columnNumber)
        {
            if (m_rowsetRows >= 2)
            {
                KDTHROW(ErrorException(Support::DIAG_INVALID_CURSOR_POS, Support::ODBC_ERROR,
                                       kadro_wstring("InvalidCursorPos"), 0, in_columnNumber));
            }
            if (in_columnNumber > m_columnCount)
            {
                KDTHROW(ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                                       kadro_wstring("InvalidColNumInResultSet"), 0, in_columnNumber));
            }
            // Column 0 is ODBC's bookmark column, which this cursor does not offer. Past this
            // test, in_columnNumber - 1 is a valid index for GetData.
            if (0 == in_columnNumber)
            {
                KDTHROW(ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                                       kadro_wstring("BookmarkColumnNotSupported"), -1, -1));
            }
            // Catches what the row count misses: a rowset of 10 asked for when the row limit
            // leaves one row sets m_rowsetRows to 1, yet it was no single-row fetch.
            if (!m_getDataPermitted)
            {
                KDTHROW(ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                                       kadro_wstring("InvalidColNumInResultSet"), 0, in_columnNumber));
            }
            if (ON_ROW != m_location)
            {
                KDTHROW(ErrorException(Support::DIAG_INVALID_CURSOR_STATE, Support::ODBC_ERROR,
                                       kadro_wstring("InvalidCursorPos"), -1, -1));
            }
        }

        // Remembers the last C type that passed for the column, so reading it row after row asks
        // the type table once. A failed check throws before anything is noted. Codes are compared
        // as given, so SQL_C_DEFAULT and the type it resolves to count as two.
        void ForwardOnlyCursor::CheckGetDataConversion(GetDataCache& io_cache, int16_t in_sqlType, int16_t in_cType,
                                                       uint16_t in_columnNumber) const
        {
            if (io_cache.hasLegalCType && (io_cache.legalCType == in_cType))
            {
                return;
            }
            CheckForIllegalConversion(in_sqlType, in_cType, in_columnNumber);
            io_cache.legalCType = in_cType;
            io_cache.hasLegalCType = true;
        }

        // Moves the GetData values out of a cursor that is about to go, for at most
        // KeptGetData::COLUMNS columns; the count says how many entries are valid. The SQL type
        // travels along so that the next cursor can tell whether an entry suits its column.
        void ForwardOnlyCursor::HandOverGetData(KeptGetData& out_kept) noexcept
        {
            out_kept.count = std::min<uint16_t>(m_columnCount, KeptGetData::COLUMNS);
            for (uint16_t c = 0; c < out_kept.count; ++c)
            {
                GetDataCache& cache = m_columns[c].getData;
                // Its converter goes with the cursor: it writes to the C value that leaves.
                cache.fixed.reset();
                KeptGetData::Column& kept = out_kept.columns[c];
                kept.sqlType = m_columns[c].type.sqlType;
                kept.legalCType = cache.legalCType;
                kept.hasLegalCType = cache.hasLegalCType;
                // The entry may still hold a value from an earlier handover that no cursor took.
                kept.cData.reset();
                if (cache.cData)
                {
                    kept.cData.emplace(std::move(*cache.cData));
                    cache.cData.reset();
                }
            }
        }

        // Fills a new cursor's caches with what HandOverGetData left, matched by position and SQL
        // type. The count is set to 0 at the start, so the kept entries are used once, even if one
        // is skipped or a later step throws.
        void ForwardOnlyCursor::TakeOverGetData(KeptGetData& io_kept)
        {
            const uint16_t count = std::min(m_columnCount, io_kept.count);
            io_kept.count = 0;
            for (uint16_t c = 0; c < count; ++c)
            {
                KeptGetData::Column& kept = io_kept.columns[c];
                // A column of another SQL type starts with an empty cache; the value stays behind
                // until the next handover clears it.
                if (kept.sqlType != m_columns[c].type.sqlType)
                {
                    continue;
                }
                GetDataCache& cache = m_columns[c].getData;
                cache.legalCType = kept.legalCType;
                cache.hasLegalCType = kept.hasLegalCType;
                if (kept.cData)
                {
                    // As a new value of its type: no buffer, the type's standard values.
                    cache.cData.emplace(std::move(*kept.cData));
                    kept.cData.reset();
                    cache.cData->RenewAs(cache.cData->GetMetadata()->GetCType());
                    cache.cData->SetLength(0);
                }
            }
        }

        // The row is 1 because GetData reads single-row rowsets. It is posted at once, not
        // batched, since each call delivers one cell.
        void ForwardOnlyCursor::PostGetDataTruncation(uint16_t in_columnNumber)
        {
            DiagManager::CellCoordinate cell;
            cell.m_row = 1;
            cell.m_column = in_columnNumber;
            m_diagnostics.PostTruncationWarnings(&cell, 1);
        }

        // Delivers one cell of the current row, in parts when the value outgrows the buffer. It
        // settles the C type and whether a kept converter still fits, continues the value if this
        // column was the last one read on this row, and otherwise starts it, in parts for
        // character and binary data and in one step for the rest. A call after the last part
        // throws NoDataException, which is how a read loop ends.
        void ForwardOnlyCursor::GetData(RowBindings const& in_ard, uint16_t in_columnNumber, int16_t in_targetType,
                                        void* in_targetValue, int64_t in_bufferLength, int64_t* io_strLenOrInd)
        {
            CheckForGetDataErrors(in_columnNumber);
            Column& entry = m_columns[in_columnNumber - 1];
            GetDataCache& cache = entry.getData;
            ColumnType const& column = entry.type;

            // The C type asked for, and whether the column's converter must be rebuilt for it.
            int16_t requested = in_targetType;
            ColumnBinding const* record =
                (in_columnNumber <= in_ard.columns.size()) ? &in_ard.columns[in_columnNumber - 1] : nullptr;
            if (SQL_ARD_TYPE == in_targetType)
            {
                if (nullptr == record)
                {
                    KDTHROW(ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                                           kadro_wstring("InvalidDescIndex"), -1, -1));
                }
                requested = record->cType;
            }
            // Consulted only for the fixed-width converter further down; the multipart one
            // compares its strategy's C type instead.
            bool settingsChanged = !cache.cData || (requested != cache.lastCType);
            // Types that lean on the descriptor tie the converter to one record in one state, so a
            // change to that record, or another descriptor, calls for a new converter. An explicit
            // C type after such a call undoes the tie, which counts as a change too.
            if ((SQL_ARD_TYPE == in_targetType) || (SQL_C_DEFAULT == in_targetType))
            {
                if ((nullptr != record) && (!cache.hasArdRecord || (cache.ardChangeCounter != record->changeCounter) ||
                                            (cache.ardIdentity != in_ard.identity)))
                {
                    cache.hasArdRecord = true;
                    cache.ardChangeCounter = record->changeCounter;
                    cache.ardIdentity = in_ard.identity;
                    settingsChanged = true;
                }
            }
            else if (cache.hasArdRecord)
            {
                cache.hasArdRecord = false;
                settingsChanged = true;
            }
            const int16_t cType = ResolveCType(requested, *column.metadata);
            if (!cache.cData)
            {
                cache.cData.emplace(m_services.cTypeFactory, cType);
            }
            else if (cache.cData->GetMetadata()->GetCType() != cType)
            {
                cache.cData->SetSqlCType(cType);
            }
            Support::SqlCData& cData = *cache.cData;
            if (IsCharacterOrBinaryCType(cType))
            {
                // The room of this call's buffer, which may differ from one part of a value to the
                // next.
                const uint64_t bufferLength = static_cast<uint64_t>(std::max<int64_t>(0, in_bufferLength));
                cData.GetMetadata()->SetLengthOrIntervalPrecision(bufferLength);
                cData.GetMetadata()->SetOctetLength(bufferLength);
                cData.SetLength(static_cast<int64_t>(bufferLength));
            }
            // The application may pass another buffer on each call, so pointer and offset are set
            // even when all else is unchanged.
            cData.SetDataPtr(static_cast<unsigned char*>(in_targetValue));
            cData.SetOffset(0);
            cache.lastCType = requested;

            // A zero-length buffer before the column has a converter only asks for the length.
            const bool probe = (0 == in_bufferLength) && !cache.multipart;
            if (probe)
            {
                // The pair is still checked, so an illegal conversion fails here as in a real
                // read. SQL_NO_TOTAL is what the application sees if the conversion below stores
                // nothing over it.
                CheckGetDataConversion(cache, column.sqlType, requested, in_columnNumber);
                if (nullptr != io_strLenOrInd)
                {
                    *io_strLenOrInd = SQL_NO_TOTAL;
                }
            }

            // The same column again on the same row asks for the rest of the value. Only the last
            // column read is remembered, so reading column 2, then 3, then 2 starts column 2
            // afresh.
            if (m_getDataOnThisRow && (m_lastGetDataColumn == in_columnNumber))
            {
                OutputDataMultipartStrategy* strategy = cache.multipart ? cache.multipart->GetStrategy() : nullptr;
                if ((nullptr == strategy) || !strategy->HasMoreData())
                {
                    if (m_lastGetDataCompleted)
                    {
                        // Nothing is left: either the last part has been delivered, or the value
                        // came whole in the first call.
                        KDTHROW(NoDataException(kadro_wstring("NoMoreDataToFetch")));
                    }
                    KDTHROW(ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                                           kadro_wstring("NotAllowedToGetSpecifiedColumn"), 0, in_columnNumber));
                }
                // The parts already delivered fix the C type; a switch from SQL_C_CHAR to
                // SQL_C_WCHAR, say, is refused while some of the value is outstanding.
                if (strategy->GetCType() != cType)
                {
                    KDTHROW(ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                                           kadro_wstring("ChangeTypesInMultipartSQLGetDataNotSupported"), 0,
                                           in_columnNumber));
                }
                // There is no Reset here, unlike for the first part below: it would send the value
                // back to its start.
                cache.multipart->SetRow(1);
                try
                {
                    if (cache.multipart->Convert(&cData, io_strLenOrInd, io_strLenOrInd))
                    {
                        PostGetDataTruncation(in_columnNumber);
                    }
                }
                catch (CharacterExceedsBufferError const&)
                {
                    // Nothing was consumed: the value goes on with a larger buffer.
                    throw;
                }
                catch (...)
                {
                    // The place within the value can no longer be relied on. With the converter
                    // gone, a further call for this column on this row finds nothing to continue.
                    cache.multipart.reset();
                    throw;
                }
                m_lastGetDataCompleted = true;
                m_getDataOnThisRow = true;
                return;
            }

            // From here on the value starts at its beginning. A converter kept from an earlier row
            // is adapted where possible, which saves a new adaptor and value object.
            bool multipartDone = false;
            if (column.isMultipartCapable && IsMultipartCType(requested))
            {
                if (!cache.multipart)
                {
                    // A column holds at most one of the two converters, since both write to the
                    // same C value; whichever is made drops the other.
                    cache.fixed.reset();
                    CheckGetDataConversion(cache, column.sqlType, requested, in_columnNumber);
                    std::unique_ptr<OutputDataSourceAdaptor> adaptor(new ResultSetAdaptor(
                        m_result, static_cast<uint16_t>(in_columnNumber - 1),
                        std::unique_ptr<Support::SqlData>(m_services.dataFactory.CreateNewSqlData(column.metadata))));
                    // A truncated part reports the value's full length whenever it is known; a
                    // transcoded value's rest is not counted, since counting would use up what
                    // the next part delivers.
                    cache.multipart.reset(
                        new OutputDataMultipartConverter(std::move(adaptor), &m_diagnostics, true, false));
                    if (!cache.multipart->InitializeStrategy(cType, m_services.encodings))
                    {
                        cache.multipart.reset();
                    }
                }
                else if (cache.multipart->GetStrategy()->GetCType() != cType)
                {
                    // The source adaptor stays and only the strategy changes. Without one for this
                    // C type the column falls through to the fixed-width converter.
                    if (!cache.multipart->InitializeStrategy(cType, m_services.encodings))
                    {
                        cache.multipart.reset();
                    }
                }
                if (cache.multipart)
                {
                    // A converter left from an earlier row still stands where that row's value
                    // stopped.
                    cache.multipart->Reset();
                    cache.multipart->SetRow(1);
                    try
                    {
                        if (cache.multipart->Convert(&cData, io_strLenOrInd, io_strLenOrInd))
                        {
                            PostGetDataTruncation(in_columnNumber);
                        }
                    }
                    catch (...)
                    {
                        // Here even a character that exceeds the buffer drops the converter,
                        // unlike in the continuation above: no part has been delivered and the
                        // call is not recorded, so the next one starts the value again.
                        cache.multipart.reset();
                        throw;
                    }
                    multipartDone = true;
                }
            }
            if (!multipartDone)
            {
                if (!cache.fixed)
                {
                    cache.multipart.reset();
                    CheckGetDataConversion(cache, column.sqlType, requested, in_columnNumber);
                    cache.fixed.emplace(
                        m_result,
                        std::unique_ptr<Support::SqlData>(m_services.dataFactory.CreateNewSqlData(column.metadata)),
                        &m_diagnostics, in_columnNumber);
                    // The new converter has no target yet, so the Attach below must run whatever
                    // the settings say.
                    settingsChanged = true;
                }
                // A character or binary target's converter holds the room it was made for: another
                // buffer length needs another converter, or the value is cut (or written) by the old.
                const int64_t room = static_cast<int64_t>(cData.GetMetadata()->GetOctetLength());
                // For an integer target read row after row with the same settings none of this
                // holds, and the converter is used again.
                if (settingsChanged || (cache.fixed->GetCType() != cType) ||
                    (IsCharacterOrBinaryCType(cType) && (room != cache.fixedRoom)))
                {
                    cache.fixed->Attach(&cData, m_services.converterFactory.CreateNewSqlToCConverter(
                                                    cache.fixed->GetSource(), cData, &m_diagnostics));
                    cache.fixedRoom = room;
                }
                cache.fixed->ConvertFixedWidthType(io_strLenOrInd, io_strLenOrInd, 1);
            }

            if (probe)
            {
                // Not recorded: the next call starts the value from its beginning.
                cache.multipart.reset();
                return;
            }
            // Recorded only after success: a first call that failed leaves the column unread, and
            // it may be tried again.
            m_lastGetDataColumn = in_columnNumber;
            m_lastGetDataCompleted = true;
            m_getDataOnThisRow = true;
        }

        // Places the bound columns at the rowset's first row, ahead of both ways of fetching. The
        // bind offset is read through the application's pointer on each fetch, so the buffers can
        // be moved by changing that number, without binding again.
        void ForwardOnlyCursor::PositionRecords(RowBindings const& in_bindings)
        {
            m_bindOffset = (nullptr == in_bindings.bindOffsetPtr) ? 0 : *in_bindings.bindOffsetPtr;
            for (uint16_t c = 1; c <= m_highestBoundRecord; ++c)
            {
                RecordCache& record = Record(c);
                if (!record.bound)
                {
                    continue;
                }
                record.lengthOffset = m_bindOffset;
                record.cData->SetOffset(m_bindOffset);
                // With row-wise binding, bindType is the size of the application's row structure,
                // and data and lengths both repeat at that distance. With 0 each column has arrays
                // of its own: lengths 8 bytes apart and data one element apart.
                if (0 != in_bindings.bindType)
                {
                    record.lengthStep = static_cast<int64_t>(in_bindings.bindType);
                    record.dataStep = static_cast<int64_t>(in_bindings.bindType);
                }
                else
                {
                    record.lengthStep = sizeof(int64_t);
                    record.dataStep = BulkBufferLength(record);
                }
            }
        }

        // The size of one element of a column-wise data array. A fixed-length C type goes by its
        // own size whatever buffer length was bound; a character column bound with 20 bytes has
        // its third row at byte 40.
        int64_t ForwardOnlyCursor::BulkBufferLength(RecordCache const& in_record) const
        {
            Support::SqlCTypeMetadata const* metadata = in_record.cData->GetMetadata();
            return metadata->IsFixedLength() ? static_cast<int64_t>(metadata->GetFixedOctetLength())
                                             : in_record.binding.bufferLength;
        }

        // Emulates a forward jump by stepping over rows until the wanted one is next; the caller
        // then goes on as for SQL_FETCH_NEXT. Relative targets count from the first row of the
        // current rowset, absolute ones from the start of the result. A target already passed is
        // refused, and in strict mode so is every jump.
        void ForwardOnlyCursor::PositionForEmulatedFetchOrientation(int16_t in_orientation, int64_t in_offset)
        {
            const ErrorException refused(Support::DIAG_HY106, Support::ODBC_ERROR,
                                         kadro_wstring("FetchTypeNotSupported"), -1, -1);
            if (m_strictForwardOnly)
            {
                KDTHROW(refused);
            }
            uint64_t skip = 0;
            const uint64_t n = static_cast<uint64_t>(in_offset);
            if ((SQL_FETCH_RELATIVE == in_orientation) && (in_offset >= 1) && (n >= m_rowsetRows))
            {
                // From a rowset of rows 11 to 20, relative 15 means row 26, so 15 - 10 = 5 rows
                // are skipped, 21 to 25. Relative 9 would mean row 20, which has passed, and is
                // refused.
                skip = n - m_rowsetRows;
            }
            else if ((SQL_FETCH_ABSOLUTE == in_orientation) && (in_offset >= 1) &&
                     (n > m_rowsetStart + m_rowsetRows - 1))
            {
                // From the same rowset, absolute 26 gives 26 - 11 - 10 = 5 as well; absolute 20 is
                // not beyond the last row fetched and is refused.
                skip = n - m_rowsetStart - m_rowsetRows;
            }
            else
            {
                KDTHROW(refused);
            }
            // Either the wanted row is next already, or the end was reached earlier and the caller
            // reports it.
            if ((0 == skip) || (AFTER_RESULT_SET == m_location))
            {
                return;
            }
            // The first step leaves the old rowset: the start goes from 11 to 21 with a count of
            // 1, and four more steps bring it to 25. The fetch that follows adds that 1 and begins
            // at 26.
            const bool moved = m_result->Move(DAZ::DAZ_DIR_NEXT, 0);
            m_rowsetStart += m_rowsetRows;
            m_rowsetRows = 1;
            m_location = moved ? ON_ROW : AFTER_RESULT_SET;
            for (uint64_t i = 1; moved && (i < skip); ++i)
            {
                if (!m_result->Move(DAZ::DAZ_DIR_NEXT, 0))
                {
                    // Running out of rows while skipping is no error; the caller finds this
                    // location and returns SQL_NO_DATA.
                    m_location = AFTER_RESULT_SET;
                    break;
                }
                ++m_rowsetStart;
            }
        }

        // The order of steps matters. A jump comes first, because it changes how many rows are
        // behind; bindings are checked and placed before either way of fetching; and the bulk
        // fetch is tried before the row-by-row converters are built, since it needs none of them.
        int16_t ForwardOnlyCursor::DoFetchRowset(int16_t in_orientation, int64_t in_offset, uint64_t in_rowsetSize,
                                                 RowBindings const& in_bindings, uint16_t* out_rowStatus,
                                                 uint64_t* out_rowsFetched)
        {
            if (SQL_FETCH_NEXT != in_orientation)
            {
                PositionForEmulatedFetchOrientation(in_orientation, in_offset);
            }
            if (AFTER_RESULT_SET == m_location)
            {
                if (nullptr != out_rowsFetched)
                {
                    *out_rowsFetched = 0;
                }
                if ((nullptr != out_rowStatus) && (0 != in_rowsetSize))
                {
                    std::fill(out_rowStatus, out_rowStatus + in_rowsetSize, static_cast<uint16_t>(SQL_ROW_NOROW));
                }
                return SQL_NO_DATA;
            }
            bool const bindingsChanged = CheckBoundColumns(in_bindings);
            if (bindingsChanged)
            {
                // The wrappers were made for the former buffers and C types.
                m_bulkRebuild = true;
            }
            uint64_t rowsetSize = in_rowsetSize;
            if (0 != m_rowLimit)
            {
                // Rows behind the cursor, skipped ones included. With a limit of 100 and rowsets
                // of 30, the start is 61 and the count 30 after three fetches, so 61 + 30 - 1 = 90
                // are behind and the fourth rowset shrinks to 10.
                const uint64_t returned = m_rowsetStart + m_rowsetRows - 1;
                if (m_rowLimit <= returned)
                {
                    m_location = AFTER_RESULT_SET;
                    return SQL_NO_DATA;
                }
                rowsetSize = std::min(rowsetSize, m_rowLimit - returned);
            }
            if (rowsetSize != m_rowsetRows)
            {
                m_result->SetFetchRowsetSize(rowsetSize);
            }
            // With no column bound (the SQLGetData case) there is no record to place or fill.
            bool const anyBound = (0 != m_highestBoundRecord);
            if (anyBound)
            {
                PositionRecords(in_bindings);
            }

            int16_t returnCode = SQL_SUCCESS;
            // When FetchBulk declines it has moved no row, so the loop below begins with the
            // rowset's first row and the offsets placed above still hold.
            if (FetchBulk(rowsetSize, out_rowStatus, out_rowsFetched, returnCode))
            {
                return returnCode;
            }

            // With no column bound, before and now, there is no converter to make or drop (the
            // SQLGetData case).
            if (anyBound || bindingsChanged)
            {
                CreateConverters();
            }
            m_truncatedCells.clear();
            bool withInfo = false;
            uint64_t errorRows = 0;
            uint64_t missingRows = 0;
            for (uint64_t i = 1; i <= rowsetSize; ++i)
            {
                KD_ASSERT(AFTER_RESULT_SET != m_location);
                if (m_result->Move(DAZ::DAZ_DIR_NEXT, 0))
                {
                    // With nothing bound the row is only stepped to and counts as a success;
                    // GetData may read it later.
                    const uint16_t status = anyBound ? FetchRow(i) : static_cast<uint16_t>(SQL_ROW_SUCCESS);
                    if (SQL_ROW_SUCCESS_WITH_INFO == status)
                    {
                        withInfo = true;
                    }
                    else if (SQL_ROW_ERROR == status)
                    {
                        ++errorRows;
                    }
                    else if (SQL_ROW_SUCCESS != status)
                    {
                        KDTHROW(ODBCInternalException(kadro_wstring("InvalidRowStatus")));
                    }
                    if (nullptr != out_rowStatus)
                    {
                        out_rowStatus[i - 1] = status;
                    }
                }
                else
                {
                    m_location = AFTER_RESULT_SET;
                    FlushTruncationWarnings();
                    // Without a single row this is the end of the data, not an empty rowset; start
                    // and count keep describing the last one.
                    if (1 == i)
                    {
                        if (nullptr != out_rowsFetched)
                        {
                            *out_rowsFetched = 0;
                        }
                        return SQL_NO_DATA;
                    }
                    // If a rowset of 10 finds five rows left, the sixth move fails with i at 6,
                    // and 10 - 6 + 1 = 5 entries are marked SQL_ROW_NOROW.
                    missingRows = rowsetSize - i + 1;
                    if (nullptr != out_rowStatus)
                    {
                        std::fill(out_rowStatus + i - 1, out_rowStatus + rowsetSize,
                                  static_cast<uint16_t>(SQL_ROW_NOROW));
                    }
                    break;
                }
            }
            FlushTruncationWarnings();
            if (nullptr != out_rowsFetched)
            {
                *out_rowsFetched = rowsetSize - missingRows;
            }
            // A rowset cut short stays after the end, so the next fetch returns SQL_NO_DATA
            // without asking the result again.
            if (AFTER_RESULT_SET != m_location)
            {
                m_location = ON_ROW;
            }
            // The former count is added before it is replaced: after rows 1 to 10 the next start
            // is 1 + 10 = 11.
            m_rowsetStart += m_rowsetRows;
            m_rowsetRows = rowsetSize - missingRows;
            if (0 != errorRows)
            {
                // The fetch as a whole fails only if no row came through. With 5 of 10 rows
                // missing, five errors make 5 + 5 = 10 and SQL_ERROR, while four make
                // SQL_SUCCESS_WITH_INFO.
                return (errorRows + missingRows == rowsetSize) ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
            }
            return withInfo ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        }

        // Tries to fill the whole rowset through one wrapper per bound column. False means that no
        // row was moved and the caller must go row by row; true means that position, row count and
        // out_returnCode are settled. m_bulkEnabled says that the wrappers are ready,
        // m_bulkRebuild that they must be made before use.
        bool ForwardOnlyCursor::FetchBulk(uint64_t in_rowsetSize, uint16_t* out_rowStatus, uint64_t* out_rowsFetched,
                                          int16_t& out_returnCode)
        {
            // A single row goes row by row, even if only the row limit shrank the rowset: a limit
            // of 101 with rowsets of 50 leaves 1 for the third. The rebuild flag lets a later,
            // larger rowset set up the wrappers again.
            if (m_bulkEnabled && (in_rowsetSize < 2))
            {
                m_bulkEnabled = false;
                m_bulkRebuild = true;
                return false;
            }
            if (!m_bulkEnabled && ((in_rowsetSize < 2) || !m_bulkRebuild))
            {
                return false;
            }
            if (m_bulkRebuild)
            {
                std::set<uint32_t> columns;
                for (uint16_t c = 1; c <= m_highestBoundRecord; ++c)
                {
                    if (Record(c).bound)
                    {
                        columns.insert(static_cast<uint32_t>(c - 1));
                    }
                }
                // The result is asked about exactly the bound columns, as one of them may rule
                // bulk fetching out. After a no the rebuild flag stays set, so the next rowset of
                // several rows asks again.
                m_bulkEnabled =
                    !columns.empty() && (nullptr != m_services.bulkFactory) && m_result->IsBulkFetchSupported(columns);
                if (!m_bulkEnabled)
                {
                    return false;
                }
                m_bulkProcessors.clear();
                try
                {
                    for (uint32_t index : columns)
                    {
                        RecordCache& record = Record(static_cast<uint16_t>(index + 1));
                        // The address of the first row's value, bind offset included; the steps
                        // lead from there to the other rows.
                        unsigned char* data = static_cast<unsigned char*>(record.binding.data) + m_bindOffset;
                        KD_ASSERT(nullptr != record.binding.data);
                        // A character or binary converter takes its room from the C metadata, as row by
                        // row: it must carry the bound length, or every value is withheld as cut.
                        Support::SqlCTypeMetadata* cMeta = record.cData->GetMetadata();
                        if (IsCharacterOrBinaryCType(cMeta->GetCType()))
                        {
                            const uint64_t bufferLength =
                                static_cast<uint64_t>(std::max<int64_t>(0, record.binding.bufferLength));
                            cMeta->SetLengthOrIntervalPrecision(bufferLength);
                            cMeta->SetOctetLength(bufferLength);
                        }
                        m_bulkProcessors.emplace_back(new SqlToCBulkConverterWrapper(
                            static_cast<uint16_t>(index), *m_columns[index].type.metadata, *record.cData->GetMetadata(),
                            data, BulkBufferLength(record), record.dataStep,
                            Shift(record.binding.octetLength, m_bindOffset),
                            Shift(record.binding.indicator, m_bindOffset), record.lengthStep, m_diagnostics,
                            m_services.typeInfo, *m_services.bulkFactory));
                    }
                }
                catch (...)
                {
                    // A pair without a bulk converter: this rowset goes row by row.
                    m_bulkEnabled = false;
                    // The next rowset of several rows tries again. The records' offsets are
                    // untouched, so the row-by-row way starts at the right place.
                    m_bulkRebuild = true;
                    m_bulkProcessors.clear();
                    return false;
                }
                m_bulkRebuild = false;
            }
            else
            {
                // The bindings are the same, but the application may have changed the bind offset
                // or the row size since, so the wrappers get their addresses and steps again.
                for (auto& wrapper : m_bulkProcessors)
                {
                    RecordCache& record = Record(static_cast<uint16_t>(wrapper->GetColumnIndex() + 1));
                    KD_ASSERT(record.cData);
                    wrapper->Reset(static_cast<unsigned char*>(record.binding.data) + m_bindOffset,
                                   BulkBufferLength(record), record.dataStep,
                                   Shift(record.binding.octetLength, m_bindOffset),
                                   Shift(record.binding.indicator, m_bindOffset), record.lengthStep);
                }
            }

            std::vector<DAZ::IBulkProcessor*> processors;
            processors.reserve(m_bulkProcessors.size());
            for (auto& wrapper : m_bulkProcessors)
            {
                processors.push_back(wrapper.get());
            }
            uint64_t total = 0;
            while (total < in_rowsetSize)
            {
                // The result may return fewer rows than asked for before its end, so only 0 stops
                // the loop: a rowset of 1000 may come as 400, 400 and 200.
                const uint64_t fetched = m_result->BulkFetch(in_rowsetSize - total, processors);
                // A conversion that failed on a worker thread ends the fetch here, on this thread.
                for (auto& wrapper : m_bulkProcessors)
                {
                    wrapper->RethrowPendingError();
                }
                if (0 == fetched)
                {
                    break;
                }
                total += fetched;
                KD_ASSERT(total <= in_rowsetSize);
            }

            for (auto& wrapper : m_bulkProcessors)
            {
                RecordCache& record = Record(static_cast<uint16_t>(wrapper->GetColumnIndex() + 1));
                // Leaves the offsets where fetching the same rows one by one would have left them.
                record.lengthOffset += static_cast<int64_t>(total) * record.lengthStep;
                record.cData->SetOffset(record.cData->GetOffset() + static_cast<int64_t>(total) * record.dataStep);
            }
            if (nullptr != out_rowsFetched)
            {
                *out_rowsFetched = total;
            }
            m_location = ON_ROW;
            m_rowsetStart += m_rowsetRows;
            m_rowsetRows = total;

            if (0 != total)
            {
                if (total < in_rowsetSize)
                {
                    // The result returned 0 before the rowset was full, so it has no further rows.
                    m_location = AFTER_RESULT_SET;
                }
                uint16_t* statuses = out_rowStatus;
                if (nullptr == statuses)
                {
                    // Stands in for the application's status array, so the loops below write
                    // without testing for null.
                    m_scratchStatus.assign(total, 0);
                    statuses = m_scratchStatus.data();
                }
                std::fill(statuses, statuses + total, static_cast<uint16_t>(SQL_ROW_SUCCESS));
                // A row with errors in several columns counts once: errors in columns 2 and 5 of
                // row 7 add one to errorRows, which keeps the comparison with total right.
                std::vector<bool> decided(total, false);
                uint64_t errorRows = 0;
                bool withInfo = false;
                std::vector<DiagManager::CellCoordinate> cells;
                for (auto& wrapper : m_bulkProcessors)
                {
                    SqlToCBulkConverterWrapper::DiagnosticListener& listener = wrapper->GetListener();
                    for (uint64_t row : listener.GetRowsWithErrors())
                    {
                        // The listener counts rows from 1 within the rowset, while the arrays
                        // start at 0.
                        KD_ASSERT((row >= 1) && (row <= total));
                        if (!decided[row - 1])
                        {
                            decided[row - 1] = true;
                            statuses[row - 1] = SQL_ROW_ERROR;
                            ++errorRows;
                        }
                    }
                    for (uint64_t row : listener.GetRowsWithWarnings())
                    {
                        KD_ASSERT((row >= 1) && (row <= total));
                        if (!decided[row - 1])
                        {
                            decided[row - 1] = true;
                            statuses[row - 1] = SQL_ROW_SUCCESS_WITH_INFO;
                            withInfo = true;
                        }
                    }
                    listener.DrainCachedWarnings(cells);
                }
                if (!cells.empty())
                {
                    m_diagnostics.PostTruncationWarnings(cells.data(), cells.size());
                }
                // Compared with the rows that came, not with those asked for: if 5 of 10 rows
                // arrive and all five fail, the result is SQL_ERROR, as in the row-by-row way.
                if (errorRows == total)
                {
                    out_returnCode = SQL_ERROR;
                }
                else
                {
                    out_returnCode = ((0 != errorRows) || withInfo) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
                }
            }
            else
            {
                m_location = AFTER_RESULT_SET;
                out_returnCode = SQL_NO_DATA;
            }
            if ((nullptr != out_rowStatus) && (total < in_rowsetSize))
            {
                std::fill(out_rowStatus + total, out_rowStatus + in_rowsetSize, static_cast<uint16_t>(SQL_ROW_NOROW));
            }
            return true;
        }

        // Collects truncated cells instead of posting each one. A full batch is posted before the
        // new cell is added, so the vector does not outgrow its first reservation. What remains at
        // the end of the rowset is left to FlushTruncationWarnings.
        void ForwardOnlyCursor::OnTruncation(uint64_t in_row, uint16_t in_column)
        {
            if (m_truncatedCells.size() >= TRUNCATION_BATCH)
            {
                FlushTruncationWarnings();
            }
            if (m_truncatedCells.empty())
            {
                // Room for a batch at the first truncation only: most cursors never truncate.
                m_truncatedCells.reserve(TRUNCATION_BATCH);
            }
            DiagManager::CellCoordinate cell;
            cell.m_row = static_cast<int64_t>(in_row);
            cell.m_column = in_column;
            m_truncatedCells.push_back(cell);
        }

        // Called when the data ends and again after the row loop; a second call in a row finds the
        // batch empty and posts nothing. Clearing keeps the vector's room for the next batch.
        void ForwardOnlyCursor::FlushTruncationWarnings()
        {
            if (!m_truncatedCells.empty())
            {
                m_diagnostics.PostTruncationWarnings(m_truncatedCells.data(), m_truncatedCells.size());
                m_truncatedCells.clear();
            }
        }
    }
}
