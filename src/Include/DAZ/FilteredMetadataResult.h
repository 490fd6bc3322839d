#ifndef KADRO_DAZ_FILTEREDMETADATARESULT_H
#define KADRO_DAZ_FILTEREDMETADATARESULT_H

#include "DAZ/DAZCustomMetadataColumn.h"
#include "DAZ/DAZMetadataColumns.h"
#include "DAZ/DAZMetadataFilter.h"
#include "DAZ/DAZMetadataSource.h"
#include "DAZ/DAZOutputMetadataColumn.h"
#include "DAZ/IResult.h"
#include "Support/AutoPtr.h"
#include "Support/AutoVector.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DAZ
    {
        /// The forward-only result of a catalog call: the source's rows through the output columns
        /// (then the source's custom columns), skipping rows that fail a filter when in_filterRows.
        class FilteredMetadataResult : public IResult
        {
        public:
            /// Takes the source and the contents of both vectors (left empty), also when it throws.
            /// A null source throws "MetadataSourceNotFound" and takes nothing. With in_filterRows
            /// the source is first shown the filters (PassdownFilters).
            FilteredMetadataResult(DAZMetadataSource* in_source, std::vector<DAZOutputMetadataColumn*>& io_columns,
                                   std::vector<DAZMetadataFilter*>& io_filters, Support::ILogger* in_log,
                                   bool in_filterRows);
            ~FilteredMetadataResult() override;

            /// "FuncNotSupported".
            uint64_t BulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors) override;
            void CloseCursor() override;
            void SetDataNeeded(uint16_t in_column, bool in_needed) override;
            bool GetDataNeeded(uint16_t in_column) override;
            bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                              int64_t in_maxSize) override;
            /// "CellmarkingNotSupported".
            void MarkCell(uint16_t in_column) override;
            DAZResultType GetResultType() override;
            bool HasRowCount() override;
            using IResult::GetRowCount;
            /// False with filters that the result applies itself, or when the source knows none.
            bool GetRowCount(uint64_t& out_count) override;
            IColumns* GetSelectColumns() override;
            bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
            /// Forward-only; any other type throws "CursorTypeNotSupported".
            void SetCursorType(DAZCursorType in_type) override;
            void SetFetchRowsetSize(uint64_t in_rowsetSize) override;
            bool Move(DAZDirection in_direction, int64_t in_offset) override;

            /// NULL for DAZ_DERIVED_NULL; any other id throws "InvalidDerivedColumnID".
            virtual bool GetDerivedMetadata(DAZDerivedMetadataColumnID in_id, Support::SqlData* io_data,
                                            int64_t in_offset, int64_t in_maxSize);

        private:
            bool CurrentRowPasses();

            Support::AutoPtr<DAZMetadataSource> m_source;
            Support::AutoVector<DAZOutputMetadataColumn> m_columns;
            Support::AutoVector<DAZMetadataFilter> m_filters;
            [[maybe_unused]] Support::ILogger* m_log;
            std::vector<bool> m_dataNeeded;
            Support::AutoVector<DAZCustomMetadataColumn> m_customColumns;
            Support::AutoPtr<DAZMetadataColumns> m_columnList;
            bool m_filterRows;
        };
    }
}

#endif
