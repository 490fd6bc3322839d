/*
 * Serves scripted rows, held as optional UTF-8 or raw byte strings, as a DAZ result set. The
 * constructor turns the scripted columns into column metadata in the same order, so one column
 * index serves both the metadata and the cells. Cells then leave by one of two paths: RetrieveData
 * converts a single cell to the type of the SqlData it is given, while DoBulkFetch passes pointers
 * to the unconverted text to the bulk processors. Both take their position from GetCurrentRow,
 * which counts from 0. Moves and fetches enter the script with the cancel check, so scripted waits
 * can end on cancellation.
 */
#include "FakeResultSet.h"

#include "FakeText.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZResultSetColumn.h"
#include "DAZ/DAZTypeUtilities.h"
#include "DAZ/IBulkProcessor.h"
#include "DAZ/IConnection.h"
#include "Support/AutoPtr.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    namespace
    {
        // Copies the bytes of the value, which avoids alignment and aliasing trouble. T must be
        // trivially copyable and match the column's buffer type, because sizeof(T) bytes are
        // written without a look at the buffer's size.
        template <class T>
        void Store(SqlData* io_data, T in_value)
        {
            std::memcpy(io_data->GetBuffer(), &in_value, sizeof(T));
        }

        /// Raw bytes from an offset, at most in_maxSize of them (negative: all that remain).
        bool OutputBytes(std::string const& in_bytes, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
        {
            // An offset beyond the end is cut to the size and yields an empty piece. For 10 bytes
            // with offset 4 and a limit of 4, remaining is 6 and count is 4, so the result is
            // true; at offset 8 the last 2 bytes are copied and the result is false.
            uint64_t const offset = std::min<uint64_t>(static_cast<uint64_t>(in_offset), in_bytes.size());
            uint64_t const remaining = in_bytes.size() - offset;
            uint64_t const count =
                (in_maxSize < 0) ? remaining : std::min<uint64_t>(remaining, static_cast<uint64_t>(in_maxSize));
            // The length is set before the buffer is asked for, so the pointer used below belongs
            // to the buffer at its new length.
            io_data->SetLength(static_cast<uint32_t>(count));
            if (0 != count)
            {
                std::memcpy(io_data->GetBuffer(), in_bytes.data() + offset, count);
            }
            // True means that bytes are left for a further call with a higher offset.
            return count < remaining;
        }

        TDWDate ParseDate(std::string const& in_text)
        {
            TDWDate date{0, 0, 0};
            int year = 0;
            unsigned month = 0;
            unsigned day = 0;
            // All three fields must convert before the values are checked as a date: "2024-05"
            // yields only two and throws. The message carries the cell's text, which helps to find
            // the bad script entry.
            if (3 != std::sscanf(in_text.c_str(), "%d-%u-%u", &year, &month, &day) ||
                !TDWDate::Validate(static_cast<int16_t>(year), static_cast<uint16_t>(month),
                                   static_cast<uint16_t>(day)))
            {
                throw DAZException(DIAG_GENERAL_ERROR, kadro_wstring("FakeBadCell"), {Wide(in_text)});
            }
            date.m_year = static_cast<int16_t>(year);
            date.m_month = static_cast<uint16_t>(month);
            date.m_day = static_cast<uint16_t>(day);
            return date;
        }
    }

    FakeResultSet::FakeResultSet(IConnection& in_connection, FakeResult const& in_script,
                                 std::function<bool()> in_isCanceled) :
        m_script(in_script),
        m_isCanceled(std::move(in_isCanceled))
    {
        for (FakeColumn const& column : m_script.columns)
        {
            AutoPtr<SqlTypeMetadata> metadata(in_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
                column.sqlType, column.isUnsigned, TDW_BUFFER_OWNED));
            // A size or scale of 0 means not scripted, and the factory's own value for the type
            // stays in place.
            if (0 != column.columnSize)
            {
                metadata->SetLengthOrIntervalPrecision(column.columnSize);
            }
            if (0 != column.scale)
            {
                metadata->SetScale(column.scale);
            }
            AutoPtr<DAZColumnMetadata> columnMetadata(new DAZColumnMetadata());
            columnMetadata->m_name = Wide(column.name);
            columnMetadata->m_label = Wide(column.name);
            columnMetadata->m_unnamed = column.name.empty();
            columnMetadata->m_nullable = column.nullable;
            columnMetadata->m_charOrBinarySize = static_cast<uint32_t>(column.columnSize);
            // Detach gives up both pointers to the new column; until then the AutoPtrs free them
            // if a step above throws.
            m_columns.AddColumn(new DAZResultSetColumn(metadata.Detach(), columnMetadata.Detach()));
        }
    }

    FakeResultSet::~FakeResultSet() {}

    bool FakeResultSet::RetrieveData(uint16_t in_column, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
    {
        Script().Enter("Result::RetrieveData", m_isCanceled);
        // at() turns a row or column outside the script into std::out_of_range. A read before the
        // first row or after the last one therefore fails loudly.
        std::optional<std::string> const& cell = m_script.rows.at(GetCurrentRow()).at(in_column);
        // An empty optional is SQL null, whereas an empty string is a value and goes through the
        // conversion below.
        if (!cell)
        {
            io_data->SetNull(true);
            return false;
        }
        std::string const& text = *cell;
        // The type comes from the caller's SqlData, not from the scripted column. Only character
        // and binary types honour offset and size limit; the others write the whole value at once
        // and return false.
        switch (io_data->GetMetadata()->GetTDWType())
        {
        case TDW_SQL_CHAR:
        case TDW_SQL_VARCHAR:
        case TDW_SQL_LONGVARCHAR:
        case TDW_SQL_WCHAR:
        case TDW_SQL_WVARCHAR:
        case TDW_SQL_WLONGVARCHAR:
            // The cell is read as UTF-8, and the helper converts it for the target, which is why
            // the character and wide character types share this branch.
            return DAZTypeUtilities::OutputConvertedStringData(reinterpret_cast<unsigned char const*>(text.data()),
                                                               text.size(), ENC_UTF_8, io_data, in_offset, in_maxSize);
        case TDW_SQL_BINARY:
        case TDW_SQL_VARBINARY:
        case TDW_SQL_LONGVARBINARY:
            return OutputBytes(text, io_data, in_offset, in_maxSize);
        case TDW_SQL_BIT:
            // The comparison is exact and case matters: "true" gives 1, "TRUE" gives 0.
            Store<unsigned char>(io_data, ("1" == text || "t" == text || "true" == text) ? 1 : 0);
            return false;
        case TDW_SQL_UTINYINT:
            // Numbers are parsed in base 10. Text without leading digits gives 0, and a value too
            // large for the type is cut by the cast: "300" becomes 44 here, which is 300 - 256.
            Store<unsigned char>(io_data, static_cast<unsigned char>(std::strtoul(text.c_str(), nullptr, 10)));
            return false;
        case TDW_SQL_STINYINT:
            Store<signed char>(io_data, static_cast<signed char>(std::strtol(text.c_str(), nullptr, 10)));
            return false;
        case TDW_SQL_SSMALLINT:
            Store<short>(io_data, static_cast<short>(std::strtol(text.c_str(), nullptr, 10)));
            return false;
        case TDW_SQL_USMALLINT:
            Store<unsigned short>(io_data, static_cast<unsigned short>(std::strtoul(text.c_str(), nullptr, 10)));
            return false;
        case TDW_SQL_SINTEGER:
            Store<int>(io_data, static_cast<int>(std::strtol(text.c_str(), nullptr, 10)));
            return false;
        case TDW_SQL_UINTEGER:
            Store<unsigned int>(io_data, static_cast<unsigned int>(std::strtoul(text.c_str(), nullptr, 10)));
            return false;
        case TDW_SQL_SBIGINT:
            Store<long long>(io_data, std::strtoll(text.c_str(), nullptr, 10));
            return false;
        case TDW_SQL_UBIGINT:
            Store<unsigned long long>(io_data, std::strtoull(text.c_str(), nullptr, 10));
            return false;
        case TDW_SQL_REAL:
            Store<float>(io_data, std::strtof(text.c_str(), nullptr));
            return false;
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            Store<double>(io_data, std::strtod(text.c_str(), nullptr));
            return false;
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            // The buffer already holds an object of the target class, so Set parses the text in
            // place. Time, timestamp and GUID cells below work the same way.
            static_cast<TDWExactNumericType*>(io_data->GetBuffer())->Set(text.c_str(), text.size(), true);
            return false;
        case TDW_SQL_TYPE_DATE:
            Store<TDWDate>(io_data, ParseDate(text));
            return false;
        case TDW_SQL_TYPE_TIME:
            static_cast<TDWTime*>(io_data->GetBuffer())->Set(text.c_str(), text.size(), true);
            return false;
        case TDW_SQL_TYPE_TIMESTAMP:
            static_cast<TDWTimestamp*>(io_data->GetBuffer())->Set(text.c_str(), text.size(), true);
            return false;
        case TDW_SQL_GUID:
            static_cast<TDWGuid*>(io_data->GetBuffer())->Set(text.c_str(), text.size(), true);
            return false;
        default:
            break;
        }
        // Reached by types without a case above, so a script that uses one fails here instead of
        // leaving the buffer unset.
        throw DAZException(kadro_wstring("FuncNotSupported"));
    }

    bool FakeResultSet::HasRowCount()
    {
        // The count is scripted separately from the rows and need not equal their number.
        return ROW_COUNT_UNKNOWN != m_script.rowCount;
    }

    bool FakeResultSet::GetRowCount(uint64_t& out_count)
    {
        if (!HasRowCount())
        {
            // out_count keeps its old value when the count is unknown.
            return false;
        }
        out_count = m_script.rowCount;
        return true;
    }

    IColumns* FakeResultSet::GetSelectColumns()
    {
        return &m_columns;
    }

    bool FakeResultSet::IsBulkFetchSupported(std::set<uint32_t>& in_columns)
    {
        Script().Record("Result::IsBulkFetchSupported");
        if (!m_script.bulkFetch)
        {
            return false;
        }
        // Column indexes count from 0, so with three columns 0 to 2 are accepted and 3 refuses the
        // whole request. An empty set passes when the script allows bulk fetches.
        for (uint32_t column : in_columns)
        {
            if (column >= m_script.columns.size())
            {
                return false;
            }
        }
        return true;
    }

    ExecutedSQLInfo const& FakeResultSet::GetExecutedSQLInfo() const
    {
        return m_script.executedSQLInfo;
    }

    void FakeResultSet::DiscardRemainingRows()
    {
        Script().Record("Result::DiscardRemainingRows");
    }

    void FakeResultSet::DoCloseCursor()
    {
        Script().Record("Result::CloseCursor");
    }

    uint64_t FakeResultSet::DoBulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors)
    {
        Script().Enter("Result::BulkFetch", m_isCanceled);
        uint64_t const first = GetCurrentRow();
        // The comparison keeps the unsigned subtraction from wrapping when the position is past
        // the end. With 10 rows, position 8 and a request for 5, available and count are both 2.
        uint64_t const available = (first < m_script.rows.size()) ? m_script.rows.size() - first : 0;
        uint64_t const count = std::min(in_rowCount, available);
        // At the end of the rows no processor is called.
        if (0 == count)
        {
            return 0;
        }
        // Each processor receives its one column for the whole batch of rows, so the rows are
        // walked again for every processor.
        for (IBulkProcessor* processor : in_processors)
        {
            uint16_t const column = processor->GetColumnIndex();
            std::vector<DataLengthColumn> cells(count);
            for (uint64_t row = 0; row < count; ++row)
            {
                std::optional<std::string> const& cell = m_script.rows[first + row].at(column);
                // A null cell keeps its entry as the vector created it.
                if (cell)
                {
                    // Points at the script's own string without copying it; the length is in bytes
                    // and leaves out the terminator.
                    cells[row].m_data = cell->data();
                    cells[row].m_length = static_cast<int64_t>(cell->size());
                }
            }
            DataLengthColumnSegment segment;
            segment.m_kind = AbstractColumnSegment::DATA_LENGTH;
            segment.m_rowCount = count;
            segment.m_columns = cells.data();
            // The segment and the cells array live only for this pass of the loop, so the
            // processor must be done with them when Process returns.
            processor->Process(segment);
        }
        // The position is not moved here; the caller learns from the count how many rows were
        // delivered.
        return count;
    }

    bool FakeResultSet::MoveToNextRow()
    {
        Script().Enter("Result::Move", m_isCanceled);
        // Nothing is advanced here: the answer is whether the current row exists. With two rows,
        // positions 0 and 1 give true and 2 gives false.
        return GetCurrentRow() < m_script.rows.size();
    }
}
