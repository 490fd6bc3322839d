#ifndef KADRO_DAZ_CATALOG_OLEDB_SCHEMARESULTADAPTER_H
#define KADRO_DAZ_CATALOG_OLEDB_SCHEMARESULTADAPTER_H

#include "DAZ/IResult.h"
#include "Support/AutoPtr.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The base of the OLE DB adapters: owns the wrapped catalog result (deleted last) and
        /// forwards the cursor and count operations to it.
        class SchemaResultAdapter : public IResult
        {
        public:
            ~SchemaResultAdapter() override;

            /// InvalidOperationException "FuncNotSupported": callers ask IsBulkFetchSupported first.
            uint64_t BulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors) override;
            void CloseCursor() override;
            bool GetDataNeeded(uint16_t in_column) override;
            void MarkCell(uint16_t in_column) override;
            DAZResultType GetResultType() override;
            bool HasRowCount() override;
            using IResult::GetRowCount;
            bool GetRowCount(uint64_t& out_count) override;
            bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
            void SetCursorType(DAZCursorType in_type) override;
            void SetFetchRowsetSize(uint64_t in_rowsetSize) override;
            bool Move(DAZDirection in_direction, int64_t in_offset) override;

            /// Takes the result (a result held before is deleted) and builds what the adapter
            /// reports over it.
            virtual void TakeResult(IResult* in_result) = 0;

        protected:
            SchemaResultAdapter();

            IResult* GetResult() const { return m_result.Get(); }
            /// Deletes the result held before.
            void SetResult(IResult* in_result) { m_result.Attach(in_result); }

        private:
            Support::AutoPtr<IResult> m_result;
        };
    }
}

#endif
