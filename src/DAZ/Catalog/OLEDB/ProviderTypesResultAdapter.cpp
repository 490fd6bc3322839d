/*
 * Converts an ODBC type-information result to the OLE DB layout and serves it from memory.
 * LoadResultData reads the wrapped result to its end, rewrites the cells that differ and files
 * each row in m_rows under its OLE DB type code and a flag, false for the type's best match and
 * true for the others. TakeResult then narrows m_begin and m_end to the wanted type, and Move,
 * GetRowCount and RetrieveData work on that range. TakeResult has to come before any reading, as
 * the range is empty until then.
 */
#include "Catalog/OLEDB/ProviderTypesResultAdapter.h"

#include "Catalog/OLEDB/CellValues.h"

#include "DAZ/IColumn.h"
#include "Support/AutoVector.h"
#include "Support/KadroAssert.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // Columns of the OLE DB type-information layout, from 0.
            constexpr uint16_t DATA_TYPE_COLUMN = 1;
            constexpr uint16_t NULLABLE_COLUMN = 6;
            constexpr uint16_t CASE_SENSITIVE_COLUMN = 7;
            constexpr uint16_t SEARCHABLE_COLUMN = 8;
            constexpr uint16_t UNSIGNED_ATTRIBUTE_COLUMN = 9;
            constexpr uint16_t FIXED_PREC_SCALE_COLUMN = 10;
            constexpr uint16_t AUTO_UNIQUE_VALUE_COLUMN = 11;
            // Exists only if the wrapped result has at least 20 columns; LoadResultData checks the
            // count before using it.
            constexpr uint16_t BEST_MATCH_COLUMN = 19;

            // Describes the cells that LoadResultData rewrites. An entry and its case in the
            // switch there must agree on the size: SEARCHABLE, for instance, is a four-byte
            // SQL_INTEGER here and is written as a uint32_t.
            constexpr SchemaReplacedColumn REPLACED[] = {
                {DATA_TYPE_COLUMN, "DATA_TYPE", SQL_SMALLINT, true, 0},
                {NULLABLE_COLUMN, "IS_NULLABLE", SQL_BIT, false, 1},
                {CASE_SENSITIVE_COLUMN, "CASE_SENSITIVE", SQL_BIT, false, 0},
                {AUTO_UNIQUE_VALUE_COLUMN, "AUTO_UNIQUE_VALUE", SQL_BIT, false, 0},
                {SEARCHABLE_COLUMN, "SEARCHABLE", SQL_INTEGER, true, 0},
                {FIXED_PREC_SCALE_COLUMN, "FIXED_PREC_SCALE", SQL_BIT, false, 0},
                {UNSIGNED_ATTRIBUTE_COLUMN, "UNSIGNED_ATTRIBUTE", SQL_BIT, false, 1}};

            /// The fixed, variable and long types of a category whose types share one OLE DB type.
            struct Category
            {
                int16_t fixed;
                int16_t variable;
                int16_t longType;
            };

            constexpr Category CHARACTER = {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR};
            constexpr Category WIDE_CHARACTER = {SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR};
            constexpr Category BINARY = {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY};

            // Gives the value's bytes in the machine's own order, the form in which RetrieveData
            // later copies them out.
            template <class T>
            std::vector<unsigned char> BytesOf(T in_value)
            {
                std::vector<unsigned char> bytes(sizeof(T));
                std::memcpy(bytes.data(), &in_value, sizeof(T));
                return bytes;
            }

            /// Whether a row of this type displaces the best row of a category whose best has the
            /// tracked type: the variable type beats the others, the fixed type the long one.
            bool Displaces(Category const& in_category, int16_t in_tracked, int16_t in_type)
            {
                // If SQL_LONGVARCHAR is tracked, SQL_CHAR or SQL_VARCHAR displaces it. If SQL_CHAR
                // is tracked, only SQL_VARCHAR does. A tracked SQL_VARCHAR fails both tests and
                // stays, and a second row of the tracked type never displaces the first.
                if ((in_category.longType == in_tracked) && (in_category.longType != in_type))
                {
                    return true;
                }
                return (in_category.fixed == in_tracked) && (in_category.variable == in_type);
            }
        }

        ProviderTypesResultAdapter::ProviderTypesResultAdapter(bool in_hasDataType, uint16_t in_dataType,
                                                               bool in_hasBestMatch, bool in_bestMatch) :
            m_begin(m_rows.end()),
            m_end(m_rows.end()), m_current(m_rows.end()), m_moved(false), m_hasDataType(in_hasDataType),
            m_dataType(in_dataType), m_hasBestMatch(in_hasBestMatch), m_bestMatch(in_bestMatch)
        {
        }

        ProviderTypesResultAdapter::~ProviderTypesResultAdapter()
        {
            // The columns adapter points to the wrapped result's column list without owning it, so
            // it is released before the base class part is destroyed.
            m_columns.Attach(nullptr);
        }

        void ProviderTypesResultAdapter::TakeResult(IResult* in_result)
        {
            // Must come first, because the next two calls reach the result through GetResult. The
            // range can be set only after loading, since it consists of iterators to the loaded
            // rows.
            SetResult(in_result);
            InitializeColumnsAdapter();
            LoadResultData();
            if (!m_hasDataType)
            {
                // A best-match restriction alone is no contiguous key range, so the whole map is
                // taken and Delivers picks the rows out.
                m_begin = m_rows.begin();
                m_end = m_rows.end();
            }
            else if (m_hasBestMatch)
            {
                // The key's flag is the opposite of the restriction: asking for best matches looks
                // up (type, false).
                std::pair<Rows::iterator, Rows::iterator> const range =
                    m_rows.equal_range(Key(m_dataType, !m_bestMatch));
                m_begin = range.first;
                m_end = range.second;
            }
            else
            {
                // False sorts before true, so this range covers the best match of the type
                // followed by its other rows.
                m_begin = m_rows.lower_bound(Key(m_dataType, false));
                m_end = m_rows.upper_bound(Key(m_dataType, true));
            }
            m_current = m_begin;
            m_moved = false;
        }

        void ProviderTypesResultAdapter::InitializeColumnsAdapter()
        {
            m_columns.Attach(new ColumnsMetadataAdapter(GetResult()->GetSelectColumns()));
            m_columns->AddMappedColumns(REPLACED, sizeof(REPLACED) / sizeof(REPLACED[0]));
        }

        // Handles a row in three steps: fetch all its cells, convert them, then choose its key.
        // Fetching comes first as a whole because the DATA_TYPE case, column 1, also reads the
        // unsigned flag in column 9.
        void ProviderTypesResultAdapter::LoadResultData()
        {
            IResult* const result = GetResult();
            IColumns* const columns = result->GetSelectColumns();
            uint16_t const count = columns->GetColumnCount();
            // Records only what callers ask for later. The wrapped result is asked for all columns
            // below, whatever is marked here.
            m_dataNeeded.assign(count, false);
            SqlDataFactory& dataFactory = *SingletonWrapperT<SqlDataFactory>::GetInstance();
            SqlDataTypeUtilities& types = *SingletonWrapperT<SqlDataTypeUtilities>::GetInstance();
            AutoVector<SqlData> buffers;
            for (uint16_t i = 0; i < count; ++i)
            {
                result->SetDataNeeded(i, true);
                // One buffer per column, reused for each row and typed by the wrapped column's own
                // metadata, not by the replacement's.
                buffers.TakeOwnership(dataFactory.CreateNewSqlData(columns->GetColumn(i)->GetMetadata()));
            }
            // Without the BEST_MATCH column every row is a candidate.
            bool const hasBestMatch = count > BEST_MATCH_COLUMN;
            result->SetCursorType(DAZ_FORWARD_ONLY);
            // Each tracker holds the SQL type of the row now stored as best of its category; 0
            // means that no candidate has been seen yet.
            int16_t characterBest = 0;
            int16_t wideBest = 0;
            int16_t binaryBest = 0;
            try
            {
                while (result->Move(DAZ_DIR_NEXT, 1))
                {
                    for (uint16_t i = 0; i < count; ++i)
                    {
                        // Clears a null mark left by the previous row, as the buffers are reused.
                        buffers[i]->SetNull(false);
                        result->RetrieveData(i, buffers[i], 0, RETRIEVE_ALL_DATA);
                    }
                    // If DATA_TYPE is null, both stay 0 and the row is filed under type code 0.
                    int16_t sqlType = 0;
                    uint16_t typeCode = 0;
                    bool candidate = true;
                    Row row(count);
                    for (uint16_t i = 0; i < count; ++i)
                    {
                        SqlData& value = *buffers[i];
                        Cell& cell = row[i];
                        if (value.IsNull())
                        {
                            if ((BEST_MATCH_COLUMN != i) || !hasBestMatch)
                            {
                                continue;
                            }
                            // A type that does not say is taken as its type's best match.
                            unsigned char const one = 1;
                            // The buffer is filled in rather than the cell, so the BEST_MATCH case
                            // below still runs and can turn the value to 0 for an interval type.
                            value.SetNull(false);
                            value.SetLength(1);
                            std::memcpy(value.GetBuffer(), &one, 1);
                        }
                        cell.isNull = false;
                        switch (i)
                        {
                        case DATA_TYPE_COLUMN:
                        {
                            sqlType = Int16Of(value);
                            SqlData& unsignedFlag = *buffers[UNSIGNED_ATTRIBUTE_COLUMN];
                            // A null flag counts as signed, the same as 0.
                            bool const isSigned = unsignedFlag.IsNull() || (0 == Int16Of(unsignedFlag));
                            typeCode = SqlDataTypeUtilities::GetDBTYPEForSQLType(sqlType, isSigned);
                            cell.bytes = BytesOf(typeCode);
                            break;
                        }
                        case NULLABLE_COLUMN:
                        {
                            int16_t const nullable = Int16Of(value);
                            // ODBC has a third answer, SQL_NULLABLE_UNKNOWN, which becomes a null
                            // cell.
                            if ((SQL_NULLABLE != nullable) && (SQL_NO_NULLS != nullable))
                            {
                                cell.isNull = true;
                                break;
                            }
                            cell.bytes = BytesOf(static_cast<uint8_t>(SQL_NULLABLE == nullable ? 1 : 0));
                            break;
                        }
                        case CASE_SENSITIVE_COLUMN:
                        case UNSIGNED_ATTRIBUTE_COLUMN:
                        case FIXED_PREC_SCALE_COLUMN:
                        case AUTO_UNIQUE_VALUE_COLUMN:
                            // Narrows a two-byte value to one byte; anything other than 1 becomes
                            // 0.
                            cell.bytes = BytesOf(static_cast<uint8_t>(1 == Int16Of(value) ? 1 : 0));
                            break;
                        case SEARCHABLE_COLUMN:
                        {
                            // ODBC predicate codes 0..3 are OLE DB's 1..4.
                            int16_t const searchable = Int16Of(value);
                            // A code outside the range is reported as null. Within it, 0 becomes 1
                            // and 3 becomes 4.
                            if ((searchable < 0) || (searchable > 3))
                            {
                                cell.isNull = true;
                                break;
                            }
                            cell.bytes = BytesOf(static_cast<uint32_t>(searchable + 1));
                            break;
                        }
                        case BEST_MATCH_COLUMN:
                            // An interval type is never a best match, whatever its cell says.
                            // sqlType is already set here, because column 1 is converted before
                            // column 19.
                            if (types.IsIntervalType(sqlType))
                            {
                                candidate = false;
                                cell.bytes = BytesOf(static_cast<uint8_t>(0));
                                break;
                            }
                            // Only the first byte decides whether the row is a candidate.
                            candidate = (0 != static_cast<unsigned char const*>(value.GetBuffer())[0]);
                            cell.bytes.assign(static_cast<unsigned char const*>(value.GetBuffer()),
                                              static_cast<unsigned char const*>(value.GetBuffer()) + value.GetLength());
                            break;
                        default:
                            cell.bytes.assign(static_cast<unsigned char const*>(value.GetBuffer()),
                                              static_cast<unsigned char const*>(value.GetBuffer()) + value.GetLength());
                            break;
                        }
                    }

                    // Keeps the BEST_MATCH cell in step with the key of a row filed under the true
                    // flag. Without that column the key alone carries the answer.
                    auto notBest = [&](Row& io_row)
                    {
                        if (hasBestMatch)
                        {
                            io_row[BEST_MATCH_COLUMN].isNull = false;
                            io_row[BEST_MATCH_COLUMN].bytes = BytesOf(static_cast<uint8_t>(0));
                        }
                    };
                    Key const best(typeCode, false);
                    Key const other(typeCode, true);
                    if (!candidate)
                    {
                        // The BEST_MATCH cell already says 0 on this path, so notBest is not
                        // needed.
                        m_rows.emplace(other, std::move(row));
                        continue;
                    }
                    Category const* category = nullptr;
                    int16_t* tracker = nullptr;
                    if (types.IsCharacterType(sqlType))
                    {
                        category = &CHARACTER;
                        tracker = &characterBest;
                    }
                    else if (types.IsWideCharacterType(sqlType))
                    {
                        category = &WIDE_CHARACTER;
                        tracker = &wideBest;
                    }
                    else if (types.IsBinaryType(sqlType))
                    {
                        category = &BINARY;
                        tracker = &binaryBest;
                    }
                    if (nullptr == category)
                    {
                        // Outside the three categories the first candidate of a type code stays
                        // the best match, and later ones are filed as others.
                        if (m_rows.end() != m_rows.find(best))
                        {
                            notBest(row);
                            m_rows.emplace(other, std::move(row));
                            continue;
                        }
                        m_rows.emplace(best, std::move(row));
                        continue;
                    }
                    if (0 == *tracker)
                    {
                        *tracker = sqlType;
                        m_rows.emplace(best, std::move(row));
                        continue;
                    }
                    // The rows of a category share one type code, so this finds the category's
                    // present best row.
                    Rows::iterator const stored = m_rows.find(best);
                    if (Displaces(*category, *tracker, sqlType) && (m_rows.end() != stored))
                    {
                        // For SQL_CHAR followed by SQL_VARCHAR, the SQL_CHAR row is moved out
                        // before its slot is overwritten, the SQL_VARCHAR row takes the best key,
                        // and the former row returns under the true flag with BEST_MATCH 0. The
                        // tracker then holds SQL_VARCHAR, so a later SQL_LONGVARCHAR goes to the
                        // others.
                        Row former = std::move(stored->second);
                        stored->second = std::move(row);
                        notBest(former);
                        m_rows.emplace(other, std::move(former));
                        *tracker = sqlType;
                        continue;
                    }
                    notBest(row);
                    m_rows.emplace(other, std::move(row));
                }
            }
            catch (...)
            {
                // The cursor is closed on failure too, before the exception goes on to the caller.
                result->CloseCursor();
                throw;
            }
            result->CloseCursor();
        }

        // Matters when best match is restricted without a data type. With both restrictions, the
        // range from TakeResult already holds only fitting rows.
        bool ProviderTypesResultAdapter::Delivers(Rows::const_iterator in_row) const
        {
            // A row's key says whether it is the best match of its type.
            return !m_hasBestMatch || (m_bestMatch == !in_row->first.second);
        }

        void ProviderTypesResultAdapter::CloseCursor()
        {
            // Move returns false from here on. The rows stay loaded, so SetCursorType can start
            // again from m_begin.
            m_current = m_end;
            m_moved = true;
        }

        void ProviderTypesResultAdapter::SetDataNeeded(uint16_t in_column, bool in_needed)
        {
            if (in_column >= m_dataNeeded.size())
            {
                // The list grows as needed: column 25 with 20 entries resizes it to 26, the new
                // ones false.
                m_dataNeeded.resize(static_cast<size_t>(in_column) + 1, false);
            }
            m_dataNeeded[in_column] = in_needed;
        }

        bool ProviderTypesResultAdapter::GetDataNeeded(uint16_t in_column)
        {
            return (in_column < m_dataNeeded.size()) && m_dataNeeded[in_column];
        }

        // Copies a cell, or a piece of it, and returns whether bytes remain after the piece. For a
        // 10-byte cell and a maximum of 4, offset 4 copies 4 bytes and returns true, as 8 < 10;
        // offset 8 copies the last 2 and returns false.
        bool ProviderTypesResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int64_t in_offset,
                                                      int64_t in_maxSize)
        {
            // The cursor must be on a row, so Move has to have returned true before.
            KD_ASSERT(m_end != m_current);
            Cell const& cell = m_current->second.at(in_column);
            if (cell.isNull)
            {
                io_data->SetNull(true);
                return false;
            }
            io_data->SetNull(false);
            uint64_t const length = cell.bytes.size();
            uint64_t offset = 0;
            uint64_t size = length;
            // With RETRIEVE_ALL_DATA the offset is ignored and the whole cell is copied.
            if (RETRIEVE_ALL_DATA != in_maxSize)
            {
                // An offset past the end gives an empty value. A negative one becomes a huge
                // unsigned number and ends here too, so length - offset below cannot wrap.
                if (length < static_cast<uint64_t>(in_offset))
                {
                    io_data->SetLength(0);
                    return false;
                }
                offset = static_cast<uint64_t>(in_offset);
                size = std::min(length - offset, static_cast<uint64_t>(in_maxSize));
            }
            io_data->SetLength(static_cast<uint32_t>(size));
            KD_ASSERT(size <= io_data->GetLength());
            if (0 != size)
            {
                std::memcpy(io_data->GetBuffer(), cell.bytes.data() + offset, size);
            }
            return offset + size < length;
        }

        void ProviderTypesResultAdapter::MarkCell(uint16_t)
        {
            // Marking a cell is not supported, and a call trips the assertion.
            KD_ASSERT(false);
        }

        DAZResultType ProviderTypesResultAdapter::GetResultType()
        {
            return RESULT_SET;
        }

        bool ProviderTypesResultAdapter::HasRowCount()
        {
            return true;
        }

        bool ProviderTypesResultAdapter::GetRowCount(uint64_t& out_count)
        {
            uint64_t count = 0;
            // Walks the range with its own iterator, so counting leaves the cursor where it is.
            for (Rows::const_iterator row = m_begin; row != m_end; ++row)
            {
                if (Delivers(row))
                {
                    ++count;
                }
            }
            out_count = count;
            return true;
        }

        IColumns* ProviderTypesResultAdapter::GetSelectColumns()
        {
            // The adapter keeps ownership; the next InitializeColumnsAdapter call replaces the
            // list.
            return m_columns.Get();
        }

        void ProviderTypesResultAdapter::SetCursorType(DAZCursorType in_cursorType)
        {
            KD_ASSERT(in_cursorType == DAZ_FORWARD_ONLY);
            // Rewinds to before the first row, so the loaded rows can be read again.
            m_current = m_begin;
            m_moved = false;
        }

        void ProviderTypesResultAdapter::SetFetchRowsetSize(uint64_t) {}

        // Goes to the next row to deliver, one per call, whatever the count argument says.
        bool ProviderTypesResultAdapter::Move(DAZDirection in_direction, int64_t)
        {
            KD_ASSERT(DAZ_DIR_NEXT == in_direction);
            // The first call after a rewind does not advance, or the row at m_begin would be
            // skipped. The end test keeps repeated calls after the last row from stepping past
            // m_end.
            if (m_moved && (m_end != m_current))
            {
                ++m_current;
            }
            m_moved = true;
            while ((m_end != m_current) && !Delivers(m_current))
            {
                ++m_current;
            }
            return m_end != m_current;
        }
    }
}
