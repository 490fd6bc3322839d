/*
 * Presents a metadata source as a forward-only result set with numbered columns, optionally
 * dropping rows that fail a list of filters. Construction takes over the caller's columns and
 * filters, asks the source for its custom columns and builds one column list from both sets. Move
 * then positions the source, and RetrieveData reads cells of the row it stopped on, so both depend
 * on the source's current position. With row filtering on, Move tests each row through
 * CurrentRowPasses, and the row count is withheld while there are filters.
 */
#include "DAZ/FilteredMetadataResult.h"

#include "DAZ/DAZException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/SqlData.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // Runs in the constructor's initializer list, so a null source throws before anything
            // is taken from the caller's vectors, which then still own their columns and filters.
            DAZMetadataSource* CheckSource(DAZMetadataSource* in_source)
            {
                if (nullptr == in_source)
                {
                    KDTHROW(DAZException(kadro_wstring("MetadataSourceNotFound")));
                }
                return in_source;
            }

            /// Moves the caller's pointers into the owning list; a pointer already taken is
            /// cleared in the caller's vector, so a failure half-way frees nothing twice.
            template <class T>
            void TakeAll(std::vector<T*>& io_from, AutoVector<T>& io_to)
            {
                for (T*& item : io_from)
                {
                    T* const taken = item;
                    item = nullptr;
                    io_to.TakeOwnership(taken);
                }
                // Reached only when every pointer was taken, so on success the caller gets back an
                // empty vector. After an exception the vector keeps its length, with nulls in
                // place of the pointers already taken.
                io_from.clear();
            }
        }

        FilteredMetadataResult::FilteredMetadataResult(DAZMetadataSource* in_source,
                                                       std::vector<DAZOutputMetadataColumn*>& io_columns,
                                                       std::vector<DAZMetadataFilter*>& io_filters, ILogger* in_log,
                                                       bool in_filterRows) :
            m_source(CheckSource(in_source)),
            m_log(in_log), m_filterRows(in_filterRows)
        {
            if (m_filterRows)
            {
                // Has to come before TakeAll, which empties io_filters; afterwards the source
                // would be handed an empty list.
                m_source->PassdownFilters(io_filters);
            }
            TakeAll(io_columns, m_columns);
            TakeAll(io_filters, m_filters);
            std::vector<DAZCustomMetadataColumn*> custom;
            try
            {
                m_source->GetCustomColumns(custom);
            }
            catch (...)
            {
                // The source may have added some columns before it threw. They are not yet in
                // m_customColumns, so they have to be deleted here before the exception goes on.
                for (DAZCustomMetadataColumn* column : custom)
                {
                    delete column;
                }
                throw;
            }
            TakeAll(custom, m_customColumns);
            // Built last because it needs both sets of columns complete. Output columns are passed
            // first and custom columns second, the same order RetrieveData uses to number them.
            m_columnList.Attach(new DAZMetadataColumns(m_columns.GetVector(), m_customColumns.GetVector()));
        }

        FilteredMetadataResult::~FilteredMetadataResult()
        {
            // The column list refers to the columns, and the source may look at its filters.
            m_columnList.Attach(nullptr);
            m_filters.DeleteResize(0);
            m_columns.DeleteResize(0);
            m_source.Attach(nullptr);
            m_customColumns.DeleteResize(0);
        }

        // Always throws, in keeping with IsBulkFetchSupported, which answers false for every
        // request.
        uint64_t FilteredMetadataResult::BulkFetch(uint64_t, std::vector<IBulkProcessor*> const&)
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        void FilteredMetadataResult::CloseCursor()
        {
            m_source->CloseCursor();
        }

        // The flags grow on demand: setting column 4 on an empty list makes five entries, with 0
        // to 3 false. GetDataNeeded reports false for a column beyond the end, so a column never
        // set counts as not needed.
        void FilteredMetadataResult::SetDataNeeded(uint16_t in_column, bool in_needed)
        {
            if (in_column >= m_dataNeeded.size())
            {
                m_dataNeeded.resize(static_cast<size_t>(in_column) + 1, false);
            }
            m_dataNeeded[in_column] = in_needed;
        }

        bool FilteredMetadataResult::GetDataNeeded(uint16_t in_column)
        {
            return (in_column < m_dataNeeded.size()) && m_dataNeeded[in_column];
        }

        // Column numbers start at 0 and run through the output columns, then the custom ones. With
        // 5 output and 2 custom columns, 3 is the output column at index 3, 6 is the custom column
        // at index 6 - 5 = 1, and 7 throws BadColumnException.
        bool FilteredMetadataResult::RetrieveData(uint16_t in_column, SqlData* io_data, int64_t in_offset,
                                                  int64_t in_maxSize)
        {
            KD_ASSERT(!m_source.IsNull());
            size_t const outputCount = m_columns.size();
            if (in_column < outputCount)
            {
                DAZOutputMetadataColumn const* const column = m_columns[in_column];
                if (DAZ_NOT_DERIVED == column->GetDerivedColumnID())
                {
                    return m_source->GetMetadata(column->GetTag(), io_data, in_offset, in_maxSize);
                }
                return GetDerivedMetadata(column->GetDerivedColumnID(), io_data, in_offset, in_maxSize);
            }
            // The subtraction cannot wrap below zero, because the branch above has already
            // returned for every in_column smaller than outputCount.
            if (in_column - outputCount < m_customColumns.size())
            {
                return m_source->GetCustomMetadata(
                    m_customColumns[in_column - outputCount]->GetCustomMetadataColumnTag(), io_data, in_offset,
                    in_maxSize);
            }
            KDTHROW(BadColumnException(
                LocalizableDiagnostic(DAZ_ERROR, kadro_wstring("InvalidColumnNum"),
                                      std::vector<kadro_wstring>{NumberConverter::ConvertUInt16ToWString(in_column)})));
        }

        // DAZ_DERIVED_NULL is the one derived column handled: the cell is set to NULL without
        // asking the source, and offset and size are ignored. Any other ID throws.
        bool FilteredMetadataResult::GetDerivedMetadata(DAZDerivedMetadataColumnID in_id, SqlData* io_data, int64_t,
                                                        int64_t)
        {
            if (DAZ_DERIVED_NULL != in_id)
            {
                KDTHROW(DAZException(kadro_wstring("InvalidDerivedColumnID")));
            }
            io_data->SetNull(true);
            return false;
        }

        void FilteredMetadataResult::MarkCell(uint16_t)
        {
            KDTHROW(DAZException(kadro_wstring("CellmarkingNotSupported")));
        }

        DAZResultType FilteredMetadataResult::GetResultType()
        {
            return RESULT_SET;
        }

        // Asks GetRowCount and discards the number, so the two methods cannot disagree about
        // whether a count is available.
        bool FilteredMetadataResult::HasRowCount()
        {
            uint64_t count = 0;
            return GetRowCount(count);
        }

        // Returns false and leaves out_count untouched when the count is unknown. With filtering
        // on but no filters, every row passes, so the source's own count still holds.
        bool FilteredMetadataResult::GetRowCount(uint64_t& out_count)
        {
            // The framework drops rows as it reads them, so no count is known beforehand.
            if (m_filterRows && !m_filters.empty())
            {
                return false;
            }
            int64_t const count = m_source->GetRowCount();
            // A negative count from the source means unknown; it must be caught before the cast,
            // which would turn -1 into the largest uint64_t value.
            if (count < 0)
            {
                return false;
            }
            out_count = static_cast<uint64_t>(count);
            return true;
        }

        IColumns* FilteredMetadataResult::GetSelectColumns()
        {
            return m_columnList.Get();
        }

        bool FilteredMetadataResult::IsBulkFetchSupported(std::set<uint32_t>&)
        {
            return false;
        }

        void FilteredMetadataResult::SetCursorType(DAZCursorType in_type)
        {
            if (DAZ_FORWARD_ONLY != in_type)
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("CursorTypeNotSupported"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_type)}));
            }
        }

        void FilteredMetadataResult::SetFetchRowsetSize(uint64_t) {}

        bool FilteredMetadataResult::Move(DAZDirection in_direction, int64_t in_offset)
        {
            // Without row filtering the source's rows are passed on as they come, and the filters
            // held here are not evaluated.
            if (!m_filterRows)
            {
                return m_source->Move(in_direction, in_offset);
            }
            // Keeps moving the source until a row passes or the source has no more. If rows 1 and
            // 2 fail and row 3 passes, a single call moves three times and leaves the source on
            // row 3, where RetrieveData reads.
            while (m_source->Move(in_direction, in_offset))
            {
                if (CurrentRowPasses())
                {
                    return true;
                }
            }
            return false;
        }

        // A row passes only if every filter accepts it; the first refusal ends the check, and an
        // empty filter list accepts every row.
        bool FilteredMetadataResult::CurrentRowPasses()
        {
            for (DAZMetadataFilter* filter : m_filters)
            {
                SqlData* const value = filter->GetSqlData();
                // A source that writes a value need not clear the mark a NULL left on the buffer.
                value->SetNull(false);
                // The value goes into the filter's own buffer, so it must be fetched before
                // Filter() is called, or the filter would judge what an earlier row left there.
                m_source->GetMetadata(filter->GetTag(), value, 0, RETRIEVE_ALL_DATA);
                if (!filter->Filter())
                {
                    return false;
                }
            }
            return true;
        }
    }
}
