#ifndef KADRO_TESTS_ODBC_QUERYEXECUTION_MEMORYRESULTSET_H
#define KADRO_TESTS_ODBC_QUERYEXECUTION_MEMORYRESULTSET_H

// A result set held in memory: columns of ODBC SQL types and rows of UTF-8 cells (nullopt for
// NULL). Character columns deliver their text piece by piece in the column's encoding, integer
// columns parse it; bulk fetch hands each processor a segment of the cells' text, in blocks of
// at most `segmentRows` rows. Also the source of the fetch benchmark.

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZResultSetColumn.h"
#include "DAZ/DAZResultSetColumns.h"
#include "DAZ/DAZSimpleResultSet.h"
#include "DAZ/DAZTypeUtilities.h"
#include "DAZ/IBulkProcessor.h"
#include "Support/AutoPtr.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QueryExecutionTest
{
    struct MemoryColumn
    {
        int16_t sqlType;
        /// ENC_INVALID keeps the type's default encoding.
        Kadro::Support::EncodingType encoding = Kadro::Support::ENC_INVALID;
        uint64_t columnSize = 0;
        /// The data store's own type number (a server's type OID); 0 for none.
        int16_t dataSourceType = 0;
    };

    typedef std::vector<std::optional<std::string>> MemoryRow;

    class MemoryResultSet : public Kadro::DAZ::DAZSimpleResultSet
    {
    public:
        MemoryResultSet(std::vector<MemoryColumn> const& in_columns, std::vector<MemoryRow> in_rows) :
            m_rows(std::move(in_rows))
        {
            using namespace Kadro::Support;
            SqlTypeMetadataFactory& factory = *SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance();
            for (MemoryColumn const& column : in_columns)
            {
                AutoPtr<SqlTypeMetadata> metadata(
                    factory.CreateNewSqlTypeMetadata(column.sqlType, false, TDW_BUFFER_OWNED));
                if (ENC_INVALID != column.encoding)
                {
                    metadata->SetEncoding(column.encoding);
                }
                if (0 != column.columnSize)
                {
                    metadata->SetLengthOrIntervalPrecision(column.columnSize);
                }
                if (0 != column.dataSourceType)
                {
                    metadata->SetDataSourceType(column.dataSourceType);
                }
                AutoPtr<Kadro::DAZ::DAZColumnMetadata> columnMetadata(new Kadro::DAZ::DAZColumnMetadata());
                m_columns.AddColumn(new Kadro::DAZ::DAZResultSetColumn(metadata.Detach(), columnMetadata.Detach()));
            }
        }

        /// Another result over the very column objects of in_columnsOf, as results that share a
        /// column set are; in_columnsOf must outlive it.
        MemoryResultSet(MemoryResultSet const& in_columnsOf, std::vector<MemoryRow> in_rows) :
            columnsIdentity(in_columnsOf.columnsIdentity), m_rows(std::move(in_rows)), m_columns(false)
        {
            for (uint16_t c = 0; c < in_columnsOf.m_columns.GetColumnCount(); ++c)
            {
                m_columns.AddColumn(in_columnsOf.m_columns.GetColumn(c));
            }
        }

        bool RetrieveData(uint16_t in_column, Kadro::Support::SqlData* io_data, int64_t in_offset,
                          int64_t in_maxSize) override
        {
            using namespace Kadro::Support;
            ++retrievals;
            std::optional<std::string> const& cell = Row(GetCurrentRow()).at(in_column);
            if (!cell)
            {
                io_data->SetNull(true);
                return false;
            }
            SqlTypeMetadata* metadata = io_data->GetMetadata();
            if (metadata->IsCharacterType() || metadata->IsWideCharacterType())
            {
                return Kadro::DAZ::DAZTypeUtilities::OutputConvertedStringData(
                    reinterpret_cast<unsigned char const*>(cell->data()), cell->size(), ENC_UTF_8, io_data, in_offset,
                    in_maxSize);
            }
            if (metadata->IsBinaryType())
            {
                const int64_t size = static_cast<int64_t>(cell->size());
                const int64_t start = std::min(in_offset, size);
                const int64_t count = (in_maxSize < 0) ? size - start : std::min(in_maxSize, size - start);
                io_data->SetLength(static_cast<uint32_t>(count));
                if (count > 0)
                {
                    std::memcpy(io_data->GetBuffer(), cell->data() + start, static_cast<size_t>(count));
                }
                return start + count < size;
            }
            const long long value = std::strtoll(cell->c_str(), nullptr, 10);
            switch (io_data->GetLength())
            {
            case 1:
                *static_cast<signed char*>(io_data->GetBuffer()) = static_cast<signed char>(value);
                break;
            case 2:
                *static_cast<short*>(io_data->GetBuffer()) = static_cast<short>(value);
                break;
            case 4:
                *static_cast<int*>(io_data->GetBuffer()) = static_cast<int>(value);
                break;
            default:
                *static_cast<long long*>(io_data->GetBuffer()) = value;
                break;
            }
            return false;
        }

        bool HasRowCount() override { return false; }
        Kadro::DAZ::IColumns* GetSelectColumns() override { return &m_columns; }
        uint64_t GetColumnsIdentity() const override { return columnsIdentity; }

        /// Serves the next execution's rows as a new result set would, with the same columns.
        void Serve(std::vector<MemoryRow> in_rows)
        {
            m_rows = std::move(in_rows);
            RestartFetch();
            closed = false;
        }

        bool IsBulkFetchSupported(std::set<uint32_t>&) override
        {
            ++bulkChecks;
            return bulkFetch;
        }

        /// Rows delivered; 0: as many as given. More rows than given repeat them in a cycle.
        uint64_t cycledRows = 0;
        bool bulkFetch = true;
        uint64_t segmentRows = 1000000;
        uint64_t retrievals = 0;
        uint64_t bulkCalls = 0;
        /// Times the cursor asked for blocks: it does so when the bound columns change.
        uint64_t bulkChecks = 0;
        bool closed = false;
        /// What GetColumnsIdentity answers: a test gives a nonzero one to results that share
        /// these very columns.
        uint64_t columnsIdentity = 0;

    protected:
        void DoCloseCursor() override { closed = true; }

        uint64_t DoBulkFetch(uint64_t in_rowCount,
                             std::vector<Kadro::DAZ::IBulkProcessor*> const& in_processors) override
        {
            using namespace Kadro::Support;
            ++bulkCalls;
            const uint64_t first = GetCurrentRow();
            const uint64_t available = (first < RowCount()) ? RowCount() - first : 0;
            const uint64_t count = std::min(in_rowCount, available);
            for (Kadro::DAZ::IBulkProcessor* processor : in_processors)
            {
                const uint16_t column = processor->GetColumnIndex();
                for (uint64_t done = 0; done < count;)
                {
                    const uint64_t block = std::min(segmentRows, count - done);
                    m_cells.assign(block, DataLengthColumn());
                    for (uint64_t row = 0; row < block; ++row)
                    {
                        std::optional<std::string> const& cell = Row(first + done + row).at(column);
                        if (cell)
                        {
                            m_cells[row].m_data = cell->data();
                            m_cells[row].m_length = static_cast<int64_t>(cell->size());
                        }
                    }
                    DataLengthColumnSegment segment;
                    segment.m_kind = AbstractColumnSegment::DATA_LENGTH;
                    segment.m_rowCount = block;
                    segment.m_columns = m_cells.data();
                    processor->Process(segment);
                    done += block;
                }
            }
            return count;
        }

        bool MoveToNextRow() override { return GetCurrentRow() < RowCount(); }

    private:
        uint64_t RowCount() const { return (0 != cycledRows) ? cycledRows : m_rows.size(); }
        MemoryRow const& Row(uint64_t in_row) const { return m_rows.at(in_row % m_rows.size()); }

        std::vector<MemoryRow> m_rows;
        Kadro::DAZ::DAZResultSetColumns m_columns;
        std::vector<Kadro::Support::DataLengthColumn> m_cells;
    };
}

#endif
