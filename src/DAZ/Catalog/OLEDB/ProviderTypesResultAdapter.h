#ifndef KADRO_DAZ_CATALOG_OLEDB_PROVIDERTYPESRESULTADAPTER_H
#define KADRO_DAZ_CATALOG_OLEDB_PROVIDERTYPESRESULTADAPTER_H

#include "Catalog/OLEDB/ColumnsMetadataAdapter.h"
#include "Catalog/OLEDB/SchemaResultAdapter.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The type information as the OLE DB provider-types rowset: the whole wrapped result is
        /// read once, rewritten into OLE DB values, ranked so that each OLE DB type has one best
        /// match, kept in OLE DB type order and served by a forward-only cursor restricted by
        /// DATA_TYPE and BEST_MATCH.
        class ProviderTypesResultAdapter : public SchemaResultAdapter
        {
        public:
            ProviderTypesResultAdapter(bool in_hasDataType, uint16_t in_dataType, bool in_hasBestMatch,
                                       bool in_bestMatch);
            ~ProviderTypesResultAdapter() override;

            void CloseCursor() override;
            void SetDataNeeded(uint16_t in_column, bool in_needed) override;
            bool GetDataNeeded(uint16_t in_column) override;
            bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                              int64_t in_maxSize) override;
            /// Not supported: an internal fault.
            void MarkCell(uint16_t in_column) override;
            DAZResultType GetResultType() override;
            bool HasRowCount() override;
            using IResult::GetRowCount;
            bool GetRowCount(uint64_t& out_count) override;
            IColumns* GetSelectColumns() override;
            void SetCursorType(DAZCursorType in_type) override;
            void SetFetchRowsetSize(uint64_t in_rowsetSize) override;
            bool Move(DAZDirection in_direction, int64_t in_offset) override;

            /// Loads and ranks every row of the result, then closes its cursor.
            void TakeResult(IResult* in_result) override;

        private:
            /// A cell: its bytes, or NULL.
            struct Cell
            {
                bool isNull = true;
                std::vector<unsigned char> bytes;
            };
            typedef std::vector<Cell> Row;
            /// The OLE DB type code and whether the row is not the type's best match.
            typedef std::pair<uint16_t, bool> Key;
            typedef std::multimap<Key, Row> Rows;

            void InitializeColumnsAdapter();
            void LoadResultData();
            /// Whether the cursor stops at the row (the BEST_MATCH restriction).
            bool Delivers(Rows::const_iterator in_row) const;

            Rows m_rows;
            Rows::iterator m_begin;
            Rows::iterator m_end;
            Rows::iterator m_current;
            bool m_moved;
            std::vector<bool> m_dataNeeded;
            bool m_hasDataType;
            uint16_t m_dataType;
            bool m_hasBestMatch;
            bool m_bestMatch;
            Support::AutoPtr<ColumnsMetadataAdapter> m_columns;
        };
    }
}

#endif
