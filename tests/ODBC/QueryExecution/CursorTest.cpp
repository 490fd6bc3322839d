// The forward-only cursor over an in-memory result: rowsets of 1, 3 and 1000 rows, row-wise and
// column-wise, with bind offsets, row by row and in blocks, with canaries around every cell.

#include "CursorTestSupport.h"
#include "QueryExecutionTestSupport.h"

#include "Support/ErrorException.h"

#include <cstring>
#include <map>
#include <stdexcept>

using namespace Kadro;
using namespace Kadro::ODBC;
using namespace QueryExecutionTest;

namespace
{
    // Fill value for every byte that no one has written yet. A stray write shows up as a byte that
    // differs from this, so a stray write of exactly 0xAB would go unnoticed.
    const unsigned char CANARY = 0xAB;
    // Width of the canary strip between cells. It is 8 so that the 64-bit length and indicator
    // cells behind it stay aligned.
    const int64_t GAP = 8;

    // How one column is bound. The layout reserves a data, a length and an indicator cell whatever
    // the flags say, so a cell that is not bound is still checked for staying untouched.
    struct ColumnSpec
    {
        int16_t cType;
        // In bytes for wide types too, terminator included.
        int64_t bufferLength; // a multiple of 8, so every length cell stays aligned
        bool length;
        bool indicator;
        // Takes precedence over the indicator flag: the indicator pointer then equals the length
        // pointer, so length has to be set as well.
        bool combined; // one cell for both
    };

    /// The application's buffers for one rowset, laid out row-wise or column-wise after a bind
    /// offset, canary bytes around every cell; and the image of what they should hold.
    class BoundBuffers
    {
    public:
        // Computes where each column's cells start, relative to the bind offset. One 8-byte column
        // laid out row-wise gets data at 8, length at 24 and indicator at 40, and a row takes 56
        // bytes. Laid out column-wise for 3 rows, the same column has data at 8, length at 40 and
        // indicator at 72, 104 bytes in all.
        BoundBuffers(std::vector<ColumnSpec> in_specs, uint64_t in_rows, bool in_rowWise, int64_t in_bindOffset) :
            m_specs(std::move(in_specs)), m_rows(in_rows), m_rowWise(in_rowWise), m_bindOffset(in_bindOffset)
        {
            int64_t at = GAP;
            for (ColumnSpec const& spec : m_specs)
            {
                // Row-wise, a row holds one cell of each kind and the whole row is repeated;
                // column-wise, each cell kind becomes an array over all rows.
                const int64_t count = m_rowWise ? 1 : static_cast<int64_t>(m_rows);
                m_data.push_back(at);
                at += spec.bufferLength * count + GAP;
                m_length.push_back(at);
                at += 8 * count + GAP;
                m_indicator.push_back(at);
                at += 8 * count + GAP;
            }
            m_rowSize = at;
            // Column-wise, m_rowSize already covers all rows and is not multiplied. The bind
            // offset adds a canary area in front, and the last gap guards the end.
            const int64_t total =
                m_bindOffset + (m_rowWise ? m_rowSize * static_cast<int64_t>(m_rows) : m_rowSize) + GAP;
            m_bytes.assign(static_cast<size_t>(total), CANARY);
            m_image = m_bytes;
        }

        // Builds the descriptor the cursor sees. The pointers lead into this object, so it must
        // outlive each fetch that uses them. Calls with the same counter describe unchanged
        // bindings; a higher counter stands for a column that was bound again.
        RowBindings Bindings(uint64_t in_counter = 1)
        {
            RowBindings bindings;
            // The cell pointers below leave the bind offset out, and the cursor has to add it
            // through this pointer. If it did not, the data would land in the leading canary area
            // and Verify would report it.
            bindings.bindOffsetPtr = &m_bindOffset;
            // 0 is column-wise binding in ODBC; any other value is the distance in bytes from one
            // row to the next.
            bindings.bindType = m_rowWise ? static_cast<uint64_t>(m_rowSize) : 0;
            // The same number on each call, so that two sets of bindings from one or several calls
            // differ only in their change counter.
            bindings.identity = 7;
            for (size_t c = 0; c < m_specs.size(); ++c)
            {
                ColumnSpec const& spec = m_specs[c];
                ColumnBinding binding;
                binding.cType = spec.cType;
                binding.bufferLength = spec.bufferLength;
                binding.data = m_bytes.data() + m_data[c];
                binding.octetLength = spec.length ? Cell(m_length[c]) : nullptr;
                // A combined column gets one address for both pointers, and its separate indicator
                // cell must keep its canaries.
                binding.indicator =
                    spec.combined ? binding.octetLength : (spec.indicator ? Cell(m_indicator[c]) : nullptr);
                binding.changeCounter = in_counter;
                bindings.columns.push_back(binding);
            }
            return bindings;
        }

        // Resets both the buffer and the expectations, so it comes before the fetch, and the
        // Expect calls come between it and Verify. The buffer is filled in place: its storage does
        // not move, and bindings handed out earlier stay valid.
        void Refill()
        {
            std::fill(m_bytes.begin(), m_bytes.end(), CANARY);
            m_image = m_bytes;
        }

        // Notes the expected bytes in the image only. The caller passes the terminator along and
        // must keep within the cell, since nothing checks the size here. Bytes of the cell behind
        // the value stay canaries, so padding by the cursor counts as an error.
        void ExpectData(uint64_t in_row, size_t in_column, std::string const& in_bytes)
        {
            std::memcpy(m_image.data() + Position(m_data, in_row, in_column, m_specs[in_column].bufferLength),
                        in_bytes.data(), in_bytes.size());
        }

        // For a combined column this is the cell that also serves as the indicator.
        void ExpectLength(uint64_t in_row, size_t in_column, int64_t in_value)
        {
            std::memcpy(m_image.data() + Position(m_length, in_row, in_column, 8), &in_value, 8);
        }

        // Addresses the separate indicator cell, so it fits only columns that are not combined.
        void ExpectIndicator(uint64_t in_row, size_t in_column, int64_t in_value)
        {
            std::memcpy(m_image.data() + Position(m_indicator, in_row, in_column, 8), &in_value, 8);
        }

        /// Every byte as the image says: nothing written outside a cell or beyond a value.
        void Verify(std::string const& in_what) const
        {
            for (size_t i = 0; i < m_bytes.size(); ++i)
            {
                if (m_bytes[i] != m_image[i])
                {
                    // Only the first difference is reported, since one misplaced value would
                    // otherwise flood the output. The index counts from the start of the buffer,
                    // bind offset included.
                    ADD_FAILURE() << in_what << ": byte " << i << " is " << int(m_bytes[i]) << ", expected "
                                  << int(m_image[i]);
                    return;
                }
            }
        }

        ColumnSpec const& Spec(size_t in_column) const { return m_specs[in_column]; }

    private:
        // Expects a multiple of 8, which the gaps, the 8-byte cells and the buffer lengths
        // together ensure.
        int64_t* Cell(int64_t in_at) { return reinterpret_cast<int64_t*>(m_bytes.data() + in_at); }

        // Index of a cell in the buffer, bind offset included. With one 8-byte column, offset 24
        // and row 2, the length cell is at 24 + 2 * 56 + 24 = 160 row-wise; column-wise with 3
        // rows it is at 24 + 40 + 2 * 8 = 80.
        size_t Position(std::vector<int64_t> const& in_starts, uint64_t in_row, size_t in_column, int64_t in_size) const
        {
            const int64_t row = static_cast<int64_t>(in_row);
            return static_cast<size_t>(m_bindOffset + (m_rowWise ? row * m_rowSize + in_starts[in_column]
                                                                 : in_starts[in_column] + row * in_size));
        }

        std::vector<ColumnSpec> m_specs;
        uint64_t m_rows;
        bool m_rowWise;
        // The bindings point at this member, so the cursor reads it through the pointer.
        int64_t m_bindOffset;
        // Row-wise the distance between two rows, column-wise the size of the block for all rows.
        int64_t m_rowSize = 0;
        // This and the next two hold, per column, the start of the first row's cell, without the
        // bind offset.
        std::vector<int64_t> m_data;
        std::vector<int64_t> m_length;
        std::vector<int64_t> m_indicator;
        // What the cursor writes into. It is sized once, because a reallocation would leave the
        // bound pointers dangling.
        std::vector<unsigned char> m_bytes;
        // The expected content of m_bytes, always of the same size, so the two can be compared
        // index by index.
        std::vector<unsigned char> m_image;
    };

    // Three columns: short texts that sometimes outgrow 8 bytes, integers read as text, and
    // multi-byte UTF-8 that is sometimes NULL and sometimes longer than 16 bytes.
    std::vector<MemoryRow> MakeRows(uint64_t in_count)
    {
        std::vector<MemoryRow> rows;
        for (uint64_t i = 0; i < in_count; ++i)
        {
            MemoryRow row;
            // An 8-byte buffer has room for 7 characters. Row 103 gives "r103xxx" and just fits;
            // row 104 gives "r104xxxx", 8 characters, and is the first to be cut.
            row.push_back("r" + std::to_string(i) + std::string(i % 5, 'x'));
            // The cast comes before the subtraction so that row 0 yields -5000 and not a huge
            // unsigned number. Row 1 yields 2919.
            row.push_back(std::to_string(static_cast<int64_t>(i * 7919) - 5000));
            // Rows 3, 7, 11 and so on have NULL here, which wins over the long text that row 7
            // would otherwise get.
            if (3 == i % 4)
            {
                row.push_back(std::nullopt);
            }
            else
            {
                // The first two characters take 2 + 3 bytes and the three others 4 bytes each. Row
                // 0 thus has 5 + 1 + 12 = 18 bytes and outgrows the 15 that fit beside the
                // terminator, while a row without the long tail stays below 10.
                row.push_back(std::string(u8"\u00fc\u20ac") + std::to_string(i) +
                              ((0 == i % 7) ? std::string(u8"\U0001F600\U0001F600\U0001F600") : std::string()));
            }
            rows.push_back(row);
        }
        return rows;
    }

    // In the order in which MakeRows fills a row. The integers are stored as text as well.
    const std::vector<MemoryColumn> COLUMNS = {
        {SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_INTEGER}, {SQL_VARCHAR, Support::ENC_UTF_8}};

    // One column for each way to bind the length: one cell for both, a length only, and two
    // separate cells. The last column is the one with NULLs and needs its indicator, since a NULL
    // without one is an error of the row.
    const std::vector<ColumnSpec> SPECS = {
        {SQL_C_CHAR, 8, true, true, true},
        {SQL_C_CHAR, 16, true, false, false},
        {SQL_C_CHAR, 16, true, true, false},
    };
}

class CursorRowsets : public CursorFixture
{
};

// Runs 24 combinations of rowset size, layout, bind offset and fetch mode over the same rows. For
// each rowset it derives the expected buffer, statuses and diagnostics from the source rows and
// compares all of them.
TEST_F(CursorRowsets, EveryLayoutDeliversEveryRowAndWritesNothingElse)
{
    // Two rowsets of 1000 leave a short one of 7 rows, while rowsets of 3 come out even after 669,
    // so both ways to reach the end occur.
    const uint64_t rowCount = 2007;
    const std::vector<MemoryRow> rows = MakeRows(rowCount);
    for (uint64_t rowsetSize : {1, 3, 1000})
    {
        for (bool rowWise : {true, false})
        {
            for (int64_t bindOffset : {0, 24})
            {
                for (bool bulk : {true, false})
                {
                    const std::string what = "rowset " + std::to_string(rowsetSize) +
                                             (rowWise ? " row-wise" : " column-wise") + ", offset " +
                                             std::to_string(bindOffset) + (bulk ? ", blocks" : ", row by row");
                    SCOPED_TRACE(what);
                    MemoryResultSet result(COLUMNS, rows);
                    result.bulkFetch = bulk;
                    result.segmentRows = 400;
                    auto cursor = MakeCursor(result);
                    BoundBuffers buffers(SPECS, rowsetSize, rowWise, bindOffset);
                    // Built once for the whole result: Refill keeps the addresses, and the change
                    // counter stays the same from fetch to fetch.
                    const RowBindings bindings = buffers.Bindings();
                    // A rowset of one row goes row by row even when the result could deliver
                    // blocks.
                    const bool inBlocks = bulk && (rowsetSize >= 2);
                    uint64_t next = 0;
                    // One entry more than the rowset needs. It must still hold 0x7777 after each
                    // fetch, which shows that no status is written past the end.
                    std::vector<uint16_t> statuses(rowsetSize + 1, 0x7777);
                    for (;;)
                    {
                        buffers.Refill();
                        m_diagnostics.Clear();
                        // A count no fetch can return, so the cursor has to write the real one,
                        // also when it finds no data.
                        uint64_t fetched = 99999;
                        const int16_t rc =
                            cursor->FetchRowset(SQL_FETCH_NEXT, 0, rowsetSize, bindings, statuses.data(), &fetched);
                        // The fetch after the last row has to report the end, including when the
                        // last rowset was a full one.
                        if (next == rowCount)
                        {
                            EXPECT_EQ(SQL_NO_DATA, rc);
                            EXPECT_EQ(0u, fetched);
                            break;
                        }
                        const uint64_t expectedRows = std::min(rowsetSize, rowCount - next);
                        ASSERT_EQ(expectedRows, fetched) << "at row " << next;
                        // Number of cut values per row, rows counted from 1 as in the diagnostic
                        // records. It is compared as a whole with what was posted, so a missing,
                        // extra or misattributed record shows.
                        std::map<int64_t, int> truncations;
                        for (uint64_t r = 0; r < expectedRows; ++r)
                        {
                            MemoryRow const& row = rows[next + r];
                            bool truncated = false;
                            for (size_t c = 0; c < SPECS.size(); ++c)
                            {
                                ColumnSpec const& spec = SPECS[c];
                                if (!row[c])
                                {
                                    // For NULL only the indicator is expected; the data cell must
                                    // keep its canaries.
                                    buffers.ExpectIndicator(r, c, SQL_NULL_DATA);
                                    // The two modes differ here: blocks also write 0 into the
                                    // length cell of a NULL, while row by row the cell is left
                                    // alone.
                                    if (inBlocks)
                                    {
                                        buffers.ExpectLength(r, c, 0);
                                    }
                                    continue;
                                }
                                std::string const& value = *row[c];
                                const size_t room = static_cast<size_t>(spec.bufferLength - 1);
                                // The cut is made by bytes and may fall within a character. Row 0
                                // of the third column keeps 15 of its 18 bytes, which ends after
                                // the first byte of its last character.
                                buffers.ExpectData(r, c, value.substr(0, room) + std::string(1, '\0'));
                                // A separate indicator is set to 0 for a value; in a combined cell
                                // the length itself says that it is not NULL.
                                if (spec.indicator && !spec.combined)
                                {
                                    buffers.ExpectIndicator(r, c, 0);
                                }
                                // The full length of the value, also when it was cut, so that the
                                // application can tell how much is missing.
                                buffers.ExpectLength(r, c, static_cast<int64_t>(value.size()));
                                if (value.size() > room)
                                {
                                    truncated = true;
                                    ++truncations[static_cast<int64_t>(r + 1)];
                                }
                            }
                            // One status per row, however many of its columns were cut.
                            EXPECT_EQ(truncated ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS, statuses[r])
                                << "row " << next + r;
                        }
                        // Entries beyond the last row are marked too, and no buffer content is
                        // expected for them.
                        for (uint64_t r = expectedRows; r < rowsetSize; ++r)
                        {
                            EXPECT_EQ(SQL_ROW_NOROW, statuses[r]);
                        }
                        EXPECT_EQ(0x7777, statuses[rowsetSize]);
                        // A single cut value anywhere in the rowset turns the result of the whole
                        // call into success with info.
                        EXPECT_EQ(truncations.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO, rc);
                        buffers.Verify(what + ", rowset at row " + std::to_string(next));
                        std::map<int64_t, int> posted;
                        for (PostedRecord const& record : Records())
                        {
                            // The state for data cut on the right; no other record may appear.
                            EXPECT_EQ("01004", record.sqlState);
                            ++posted[record.row];
                        }
                        EXPECT_EQ(truncations, posted);
                        next += expectedRows;
                        // The EXPECT checks do not stop the test, so without this one mistake
                        // would be reported again for the rowsets and layouts that follow.
                        if (HasFailure())
                        {
                            return;
                        }
                    }
                    // Asked only at the end, because the mode is settled by fetching.
                    EXPECT_EQ(inBlocks, cursor->IsBulkEnabled());
                    if (inBlocks)
                    {
                        // Blocks never go back to the result cell by cell.
                        EXPECT_EQ(0u, result.retrievals);
                    }
                }
            }
        }
    }
}

TEST_F(CursorRowsets, ShortLastRowsetThenNoData)
{
    for (bool bulk : {true, false})
    {
        SCOPED_TRACE(bulk ? "blocks" : "row by row");
        MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{"a"}, {"b"}, {"c"}});
        result.bulkFetch = bulk;
        auto cursor = MakeCursor(result);
        // Room for 5 rows over a result of 3, so one call meets both the data and the end.
        BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}}, 5, true, 0);
        std::vector<uint16_t> statuses(5, 0x7777);
        uint64_t fetched = 0;
        EXPECT_EQ(SQL_SUCCESS,
                  cursor->FetchRowset(SQL_FETCH_NEXT, 0, 5, buffers.Bindings(), statuses.data(), &fetched));
        EXPECT_EQ(3u, fetched);
        // 0 is SQL_ROW_SUCCESS. A short rowset is still a plain success; only the statuses and the
        // count tell.
        EXPECT_EQ((std::vector<uint16_t>{0, 0, 0, SQL_ROW_NOROW, SQL_ROW_NOROW}), statuses);
        // The short rowset alone moves the cursor past the end, before any call has returned
        // SQL_NO_DATA.
        EXPECT_EQ(ForwardOnlyCursor::AFTER_RESULT_SET, cursor->GetLocation());
        // Overwritten so that the second call must set all five entries itself and cannot pass on
        // leftovers.
        statuses.assign(5, 0x7777);
        EXPECT_EQ(SQL_NO_DATA,
                  cursor->FetchRowset(SQL_FETCH_NEXT, 0, 5, buffers.Bindings(), statuses.data(), &fetched));
        EXPECT_EQ(0u, fetched);
        EXPECT_EQ(std::vector<uint16_t>(5, SQL_ROW_NOROW), statuses);
    }
}

TEST_F(CursorRowsets, BlocksAreSetUpOnceWhileTheBindingsStay)
{
    // Setting the blocks up again per rowset made a driver start its conversion threads per
    // SQLFetch.
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}});
    auto cursor = MakeCursor(result);
    BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}}, 2, true, 0);
    uint64_t fetched = 0;
    // Three rowsets of two take "a" to "f" and leave only "g" for the fetch after the rebind.
    for (int rowset = 0; rowset < 3; ++rowset)
    {
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 2, buffers.Bindings(1), nullptr, &fetched));
        EXPECT_EQ(2u, fetched);
    }
    // One check for three rowsets shows that the setup was kept; the three block calls show that
    // the rows did come in blocks.
    EXPECT_EQ(1u, result.bulkChecks);
    EXPECT_EQ(3u, result.bulkCalls);
    // A column bound again counts as a change, and the new buffer gets the rows.
    buffers.Refill();
    // The addresses are the same as before, so the higher counter alone has to make the cursor set
    // the blocks up again.
    ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 2, buffers.Bindings(2), nullptr, &fetched));
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(2u, result.bulkChecks);
    // The size is given because a string made from the bare literal would end before the
    // terminator. The second row gets no expectation and must stay all canaries.
    buffers.ExpectData(0, 0, std::string("g\0", 2));
    buffers.ExpectLength(0, 0, 1);
    buffers.Verify("after the rebind");
}

TEST_F(CursorRowsets, EmptyResult)
{
    for (bool bulk : {true, false})
    {
        SCOPED_TRACE(bulk ? "blocks" : "row by row");
        MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {});
        result.bulkFetch = bulk;
        auto cursor = MakeCursor(result);
        BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}}, 3, true, 0);
        std::vector<uint16_t> statuses(3, 0x7777);
        // Must be replaced by 0 in both modes, even though no row was reached.
        uint64_t fetched = 99;
        EXPECT_EQ(SQL_NO_DATA,
                  cursor->FetchRowset(SQL_FETCH_NEXT, 0, 3, buffers.Bindings(), statuses.data(), &fetched));
        EXPECT_EQ(0u, fetched);
        // Row by row the first move fails before any status is written; a block marks them all.
        EXPECT_EQ(std::vector<uint16_t>(3, bulk ? SQL_ROW_NOROW : 0x7777), statuses);
    }
}

// The result learns once that every column is read, bound or not.
TEST_F(CursorRowsets, TheResultIsToldOnceThatEveryColumnIsRead)
{
    // Counts the calls and passes them on, so the result still keeps the flags that are read at
    // the end.
    class Counting : public MemoryResultSet
    {
    public:
        using MemoryResultSet::MemoryResultSet;
        void SetDataNeeded(uint16_t in_column, bool in_needed) override
        {
            ++marks;
            MemoryResultSet::SetDataNeeded(in_column, in_needed);
        }
        int marks = 0;
    };
    Counting result({{SQL_INTEGER}, {SQL_INTEGER}, {SQL_INTEGER}}, std::vector<MemoryRow>(4, MemoryRow(3, "1")));
    auto cursor = MakeCursor(result);
    // Only the first of three columns is bound, yet all three must be marked, since an unbound one
    // can still be read with SQLGetData.
    BoundBuffers buffers({{SQL_C_SLONG, 8, true, false, false}}, 1, true, 0);
    for (int fetch = 0; fetch < 3; ++fetch)
    {
        EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, buffers.Bindings(), nullptr, nullptr));
    }
    // One call per column for the whole cursor; marking again on each of the three fetches would
    // give 9.
    EXPECT_EQ(3, result.marks);
    for (uint16_t column = 0; column < 3; ++column)
    {
        EXPECT_TRUE(result.GetDataNeeded(column)) << "column " << column;
    }
}

// A cursor reopened over another result binds afresh: the very bindings of the last execution
// (same descriptor, same change counter) fill the buffers from the new result, row by row and in
// blocks; nothing of the closed result is read again, and the new result is told its columns are read.
TEST_F(CursorRowsets, AReopenedCursorFillsTheSameBindingsFromTheNewResult)
{
    for (bool bulk : {false, true})
    {
        SCOPED_TRACE(bulk ? "blocks" : "row by row");
        // Blocks need at least two rows, so each mode gets the smallest rowset that reaches it.
        const uint64_t rowset = bulk ? 2 : 1;
        MemoryResultSet first(
            {{SQL_INTEGER}, {SQL_VARCHAR, Support::ENC_UTF_8}},
            {MemoryRow{std::string("12"), std::string("ab")}, MemoryRow{std::string("13"), std::string("cd")}});
        first.bulkFetch = bulk;
        auto cursor = MakeCursor(first);
        BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}, {SQL_C_CHAR, 8, true, false, false}}, rowset, true,
                             0);
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, rowset, buffers.Bindings(1), nullptr, nullptr));
        // The first result is given up before the cursor gets the second one.
        cursor->Close();

        // Values and lengths differ from the first result in each cell, so anything left over from
        // it would show.
        MemoryResultSet second(
            {{SQL_INTEGER}, {SQL_VARCHAR, Support::ENC_UTF_8}},
            {MemoryRow{std::string("-34"), std::string("xyz")}, MemoryRow{std::string("56"), std::string("w")}});
        second.bulkFetch = bulk;
        ASSERT_TRUE(cursor->Reopen(&second, Services(), 0, true));
        buffers.Refill();
        uint64_t fetched = 0;
        // Identity, counter and addresses equal those of the first execution, so comparing the
        // bindings alone would find no change. The reopening itself has to make the cursor bind
        // again.
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, rowset, buffers.Bindings(1), nullptr, &fetched));
        EXPECT_EQ(rowset, fetched);
        // Explicit sizes keep the terminator in each string. The length expected further down is
        // therefore one less than the size.
        const std::string cells[2][2] = {{std::string("-34\0", 4), std::string("xyz\0", 4)},
                                         {std::string("56\0", 3), std::string("w\0", 2)}};
        for (uint64_t r = 0; r < rowset; ++r)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                buffers.ExpectData(r, c, cells[r][c]);
                buffers.ExpectLength(r, c, static_cast<int64_t>(cells[r][c].size() - 1));
            }
        }
        buffers.Verify("the reopened cursor's first rowset");
        EXPECT_TRUE(second.GetDataNeeded(0));
        EXPECT_TRUE(second.GetDataNeeded(1));
        // The second result was declared after the cursor and would be destroyed before it, so the
        // cursor goes first. Its destruction closes the result it holds.
        cursor.reset();
        EXPECT_TRUE(second.closed);
    }
}

// Bindings that come and go between fetches of one cursor, row by row: a column bound only after
// a fetch with nothing bound is filled from then on, one unbound is no longer written, and one bound
// again is filled again.
TEST_F(CursorRowsets, ColumnsBoundAndUnboundBetweenFetches)
{
    for (int16_t cType : {SQL_C_CHAR, SQL_C_SLONG})
    {
        SCOPED_TRACE(cType);
        std::vector<MemoryRow> rows;
        for (int i = 1; i <= 6; ++i)
        {
            rows.push_back({std::to_string(i)});
        }
        MemoryResultSet result({{SQL_INTEGER}}, rows);
        result.bulkFetch = false;
        auto cursor = MakeCursor(result);
        BoundBuffers buffers({{cType, 8, true, false, false}}, 1, true, 0);
        // The same descriptor with its columns taken away, so nothing else differs between a bound
        // and an unbound fetch.
        RowBindings unbound = buffers.Bindings();
        unbound.columns.clear();
        // One step per row: nothing bound, bound, unchanged, twice nothing bound, then bound again
        // under a new counter. The counter is unused where bound is false.
        struct Step
        {
            bool bound;
            uint64_t counter;
        } const steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 0}, {false, 0}, {true, 2}};
        int row = 0;
        for (Step const& step : steps)
        {
            // Each fetch moves on by one row whether or not a column is bound, so the row bound in
            // step 6 must show "6".
            ++row;
            buffers.Refill();
            ASSERT_EQ(SQL_SUCCESS,
                      cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, step.bound ? buffers.Bindings(step.counter) : unbound,
                                          nullptr, nullptr));
            // Without a binding no expectation is set, and Verify then demands a buffer of nothing
            // but canaries.
            if (step.bound)
            {
                if (SQL_C_CHAR == cType)
                {
                    buffers.ExpectData(0, 0, std::to_string(row) + std::string(1, '\0'));
                    buffers.ExpectLength(0, 0, 1);
                }
                else
                {
                    const int32_t value = row;
                    // The integer takes 4 bytes of the 8-byte cell; the other 4 must keep their
                    // canaries.
                    buffers.ExpectData(0, 0, std::string(reinterpret_cast<char const*>(&value), sizeof(value)));
                    buffers.ExpectLength(0, 0, sizeof(value));
                }
            }
            buffers.Verify("row " + std::to_string(row));
        }
    }
}

TEST_F(CursorRowsets, RowLimit)
{
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{"a"}, {"b"}, {"c"}, {"d"}});
    // A limit of 2 over a result of 4 rows. Reaching it must look just like the end of the data: a
    // short rowset first, then no data.
    auto cursor = MakeCursor(result, 2);
    BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}}, 5, true, 0);
    uint64_t fetched = 0;
    EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 5, buffers.Bindings(), nullptr, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(SQL_NO_DATA, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 5, buffers.Bindings(), nullptr, &fetched));
}

// SQLFetch and SQLFetchScroll mixed: rowsets of 1 and 3 alternate, switching between blocks and
// single rows, and no row is skipped or repeated.
TEST_F(CursorRowsets, MixedRowsetSizesContinueTheResult)
{
    std::vector<MemoryRow> rows;
    for (int i = 0; i < 12; ++i)
    {
        rows.push_back({std::to_string(i)});
    }
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, rows);
    auto cursor = MakeCursor(result);
    std::string seen;
    uint64_t counter = 0;
    // The sizes add up to 12, the number of rows, and include both a switch in each direction and
    // two block fetches in a row.
    for (uint64_t size : {1, 3, 1, 3, 3, 1})
    {
        // A new buffer each time, so the binding changes.
        std::vector<char> cells(size * 8, '#');
        // The counter has to go up each time, because the new vector may get the very address the
        // last one gave back.
        ColumnBinding binding{SQL_C_CHAR, cells.data(), 8, nullptr, nullptr, ++counter};
        RowBindings bindings;
        bindings.columns = {binding};
        bindings.identity = 1;
        uint64_t fetched = 0;
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, size, bindings, nullptr, &fetched));
        ASSERT_EQ(size, fetched);
        for (uint64_t r = 0; r < size; ++r)
        {
            // The values lie 8 bytes apart, the buffer length, since no row size was set. Each
            // ends at its terminator, so the '#' filling behind it is not picked up.
            seen += std::string(cells.data() + 8 * r) + ",";
        }
        EXPECT_EQ(size >= 2, cursor->IsBulkEnabled());
    }
    EXPECT_EQ("0,1,2,3,4,5,6,7,8,9,10,11,", seen);
}

TEST_F(CursorRowsets, FetchOrientations)
{
    std::vector<MemoryRow> rows;
    for (int i = 1; i <= 9; ++i)
    {
        rows.push_back({std::to_string(i)});
    }
    {
        MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, rows);
        auto cursor = MakeCursor(result);
        RowBindings none;
        for (int16_t orientation : {SQL_FETCH_ABSOLUTE, SQL_FETCH_RELATIVE, SQL_FETCH_FIRST})
        {
            // A forward-only cursor refuses each of these before any fetch has taken place. The
            // call has to throw; returning at all is the failure.
            try
            {
                cursor->FetchRowset(orientation, 1, 1, none, nullptr, nullptr);
                ADD_FAILURE() << orientation;
            }
            catch (Support::ErrorException const& e)
            {
                EXPECT_STREQ("HY106", e.GetSQLState().c_str());
                EXPECT_EQ("FetchTypeNotSupported", OdbcTest::Utf8(e.GetMessageKeyOrText()));
            }
        }
    }
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, rows);
    result.bulkFetch = false;
    // Here the last argument lets the cursor accept a relative fetch as well.
    auto cursor = MakeCursor(result, 0, false);
    std::vector<char> cells(16, '#');
    RowBindings bindings;
    bindings.columns = {ColumnBinding{SQL_C_CHAR, cells.data(), 8, nullptr, nullptr, 1}};
    // Reads the two 8-byte cells of a rowset of 2 as one text.
    auto rowset = [&] { return std::string(cells.data()) + "," + std::string(cells.data() + 8); };
    EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 2, bindings, nullptr, nullptr));
    EXPECT_EQ("1,2", rowset());
    // The offset counts from the first row of the current rowset, not from its last: 1 + 5 = 6.
    EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_RELATIVE, 5, 2, bindings, nullptr, nullptr));
    EXPECT_EQ("6,7", rowset());
    // The current row is the first of the rowset, counted from 1.
    EXPECT_EQ(6u, cursor->GetCurrentRow());
    // Absolute positions stay forbidden, and the refused call must not move the cursor: the next
    // relative fetch still counts from row 6 and gets 6 + 2 = 8.
    EXPECT_THROW(cursor->FetchRowset(SQL_FETCH_ABSOLUTE, 2, 2, bindings, nullptr, nullptr), Support::ErrorException);
    EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_RELATIVE, 2, 2, bindings, nullptr, nullptr));
    EXPECT_EQ("8,9", rowset());
}

TEST_F(CursorRowsets, RowErrorsAndStatuses)
{
    for (bool bulk : {true, false})
    {
        SCOPED_TRACE(bulk ? "blocks" : "row by row");
        // NULL with only a length buffer: 22002 for that row, the others delivered.
        MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{"a"}, {std::nullopt}, {"c"}});
        result.bulkFetch = bulk;
        auto cursor = MakeCursor(result);
        // The missing indicator pointer is the point here: there is nowhere to report the NULL.
        BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}}, 3, false, 0);
        std::vector<uint16_t> statuses(3);
        m_diagnostics.Clear();
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
                  cursor->FetchRowset(SQL_FETCH_NEXT, 0, 3, buffers.Bindings(), statuses.data(), nullptr));
        // The failed row does not end the rowset; the third row is still delivered.
        EXPECT_EQ((std::vector<uint16_t>{0, SQL_ROW_ERROR, 0}), statuses);
        std::vector<PostedRecord> records = Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("22002", records[0].sqlState);
        // Row and column both count from 1, so this is the second row and the only column.
        EXPECT_EQ(2, records[0].row);
        EXPECT_EQ(1, records[0].column);

        MemoryResultSet allNull({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{std::nullopt}, {std::nullopt}});
        allNull.bulkFetch = bulk;
        auto nullCursor = MakeCursor(allNull);
        // When no row of the rowset succeeds, the call itself fails instead of returning success
        // with info. The buffers made for 3 rows are large enough for these 2.
        EXPECT_EQ(SQL_ERROR,
                  nullCursor->FetchRowset(SQL_FETCH_NEXT, 0, 2, buffers.Bindings(), statuses.data(), nullptr));
    }
}

TEST_F(CursorRowsets, IntegersIntoLongsRowByRow)
{
    MemoryResultSet result({{SQL_INTEGER}}, {{"-17"}, {std::nullopt}, {"2147483647"}});
    auto cursor = MakeCursor(result);
    // The canary follows the 4-byte value directly, so a write of 8 bytes would destroy it.
    struct Cell
    {
        int32_t value;
        int32_t canary;
        int64_t indicator;
    } cells[3] = {{0, 0x5A5A5A5A, 77}, {0, 0x5A5A5A5A, 77}, {0, 0x5A5A5A5A, 77}};
    RowBindings bindings;
    bindings.bindType = sizeof(Cell);
    // Only an indicator is bound and no length cell. That is enough for the NULL in the second
    // row, whose fetch must succeed.
    bindings.columns = {ColumnBinding{SQL_C_LONG, &cells[0].value, 4, nullptr, &cells[0].indicator, 1}};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, bindings, nullptr, nullptr));
    }
    // One row per fetch: every value lands in the first cell.
    EXPECT_EQ(2147483647, cells[0].value);
    EXPECT_EQ(0x5A5A5A5A, cells[0].canary);
    // The untouched 77 shows that the position in the buffer follows the row within the rowset,
    // not the row within the result.
    EXPECT_EQ(77, cells[1].indicator);
}

// A data store's own type number (here PostgreSQL's OIDs of int4 and text) is no ODBC type: bound
// columns and SQLGetData are judged on the column's ODBC type.
TEST_F(CursorRowsets, ConversionsAreJudgedOnTheOdbcTypeNotTheServersTypeNumber)
{
    MemoryResultSet result(
        {{SQL_INTEGER, Kadro::Support::ENC_INVALID, 0, 23}, {SQL_VARCHAR, Kadro::Support::ENC_INVALID, 10, 25}},
        {{"42", "forty-two"}});
    auto cursor = MakeCursor(result);
    int32_t number = 0;
    int64_t numberIndicator = 0;
    RowBindings bindings;
    // Only the first column is bound; the second is left for GetData, so both paths meet a type
    // number that is not an ODBC type.
    bindings.columns = {ColumnBinding{SQL_C_LONG, &number, 4, nullptr, &numberIndicator, 1}};
    ASSERT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, bindings, nullptr, nullptr));
    EXPECT_EQ(42, number);
    char text[16] = {};
    int64_t textIndicator = 0;
    // Columns count from 1, so 2 is the text column. GetData works on the row the cursor stands on
    // and needs the fetch before it.
    cursor->GetData(bindings, 2, SQL_C_CHAR, text, sizeof text, &textIndicator);
    EXPECT_STREQ("forty-two", text);
    EXPECT_EQ(9, textIndicator);
}

TEST_F(CursorRowsets, ManyTruncationsArePostedInBatches)
{
    // Each value has 10 characters and only 7 fit, so 50 rows of 3 columns give 150 records.
    std::vector<MemoryRow> rows(50, MemoryRow{"0123456789", "abcdefghij", "ABCDEFGHIJ"});
    MemoryResultSet result(
        {{SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_VARCHAR, Support::ENC_UTF_8}},
        rows);
    result.bulkFetch = false;
    auto cursor = MakeCursor(result);
    BoundBuffers buffers(
        {{SQL_C_CHAR, 8, true, false, false}, {SQL_C_CHAR, 8, true, false, false}, {SQL_C_CHAR, 8, true, false, false}},
        50, false, 0);
    m_diagnostics.Clear();
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 50, buffers.Bindings(), nullptr, nullptr));
    std::vector<PostedRecord> records = Records();
    ASSERT_EQ(150u, records.size());
    // The first and last record show that the row order is kept from one end to the other.
    EXPECT_EQ(1, records.front().row);
    EXPECT_EQ(50, records.back().row);
}

TEST_F(CursorRowsets, BlockConversionFailureComesBackToTheCaller)
{
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{"a"}, {"b"}});
    // Set before the cursor is made. The rowset of 2 below is needed to reach the block path at
    // all.
    m_bulkFactory.throws = true;
    auto cursor = MakeCursor(result);
    BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}}, 2, true, 0);
    // The exception must leave FetchRowset as it was thrown, not turned into a return code or into
    // single rows.
    EXPECT_THROW(cursor->FetchRowset(SQL_FETCH_NEXT, 0, 2, buffers.Bindings(), nullptr, nullptr), std::runtime_error);
}

TEST_F(CursorRowsets, NoBlockConverterFallsBackToRows)
{
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{"a"}, {"b"}, {"c"}});
    // The result could deliver blocks and the rowset is large enough, so only the missing
    // converter sends the cursor row by row, without an error.
    m_bulkFactory.none = true;
    auto cursor = MakeCursor(result);
    BoundBuffers buffers({{SQL_C_CHAR, 8, true, false, false}}, 3, true, 0);
    uint64_t fetched = 0;
    EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 3, buffers.Bindings(), nullptr, &fetched));
    EXPECT_EQ(3u, fetched);
    EXPECT_FALSE(cursor->IsBulkEnabled());
}

TEST_F(CursorRowsets, IllegalBindingIs07006)
{
    MemoryResultSet result({{SQL_VARBINARY}}, {{"ab"}});
    auto cursor = MakeCursor(result);
    int32_t value = 0;
    RowBindings bindings;
    bindings.columns = {ColumnBinding{SQL_C_LONG, &value, 4, nullptr, nullptr, 1}};
    try
    {
        // The forbidden pair of binary data and a C integer is found when fetching, and the error
        // names the column, counted from 1.
        cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, bindings, nullptr, nullptr);
        ADD_FAILURE() << "accepted";
    }
    catch (Support::ErrorException const& e)
    {
        EXPECT_STREQ("07006", e.GetSQLState().c_str());
        EXPECT_EQ(1, e.GetColumnNumber());
    }
}

TEST_F(CursorRowsets, CurrentRowOnlyOnARow)
{
    MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}}, {{"a"}});
    auto cursor = MakeCursor(result);
    // Before the first fetch the cursor stands on no row, so asking is an error and does not yield
    // 0.
    EXPECT_THROW(cursor->GetCurrentRow(), Support::ErrorException);
    RowBindings none;
    // A fetch with nothing bound still moves the cursor onto the row.
    EXPECT_EQ(SQL_SUCCESS, cursor->FetchRowset(SQL_FETCH_NEXT, 0, 1, none, nullptr, nullptr));
    EXPECT_EQ(1u, cursor->GetCurrentRow());
    cursor.reset();
    EXPECT_TRUE(result.closed);
}

namespace
{
    // Encodes each code point in 1 to 4 bytes, with 6 bits in each byte after the first. U+00FC
    // becomes C3 BC, U+20AC becomes E2 82 AC and U+1F600 becomes F0 9F 98 80. Nothing is checked,
    // so the text must hold valid code points and no surrogates.
    std::string Utf8Of(std::u32string const& in_text)
    {
        std::string out;
        for (char32_t c : in_text)
        {
            if (c < 0x80)
            {
                out.push_back(static_cast<char>(c));
            }
            else if (c < 0x800)
            {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            else if (c < 0x10000)
            {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            else
            {
                out.push_back(static_cast<char>(0xF0 | (c >> 18)));
                out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }
}

// Bound columns that are transcoded (UTF-8 into UTF-16 WCHAR) or shown as hexadecimal (binary
// into CHAR), row by row in rowsets of 1, 3 and 1000, row-wise and column-wise after a bind offset:
// wide cells filled in code units, whole hexadecimal bytes, the full length on truncation,
// canaries intact around every cell.
TEST_F(CursorRowsets, TranscodedAndHexColumnsInEveryLayout)
{
    // The expected cells are copied from char16_t values in memory, which matches this encoding on
    // a little-endian machine.
    m_encodings.wideEncoding = Support::ENC_UTF_16LE;
    // Rowsets of 1000 leave 3 rows and rowsets of 3 leave one, so both end with a short rowset.
    const uint64_t rowCount = 1003;
    std::vector<std::u32string> texts;
    std::vector<MemoryRow> rows;
    for (uint64_t i = 0; i < rowCount; ++i)
    {
        // Row 0 has 6 UTF-16 units and fits. Row 6 has 1 + 2 + 1 + 4 = 8 units; 7 fit, which cuts
        // its last character in half and leaves a length of 16 bytes.
        std::u32string text = U"\u00fc" + std::u32string(i % 4, U'\u20ac');
        for (char c : std::to_string(i))
        {
            text.push_back(static_cast<char32_t>(c));
        }
        if (0 == i % 3)
        {
            text += U"\U0001F600\U0001F680";
        }
        texts.push_back(text);
        std::string bytes;
        // Between 1 and 6 bytes per row, among them values above 0x7F. Row 3 holds 6F D4 39 9E, of
        // which "6FD439" fits, with a length of 8.
        for (uint64_t b = 0; b <= i % 6; ++b)
        {
            bytes.push_back(static_cast<char>((i * 37 + b * 101) & 0xFF));
        }
        rows.push_back({Utf8Of(text), (5 == i % 7) ? std::nullopt : std::optional<std::string>(bytes)});
    }
    const std::vector<ColumnSpec> specs = {{SQL_C_WCHAR, 16, true, true, true}, {SQL_C_CHAR, 8, true, true, false}};
    for (uint64_t rowsetSize : {1, 3, 1000})
    {
        for (bool rowWise : {true, false})
        {
            const std::string what = "rowset " + std::to_string(rowsetSize) + (rowWise ? " row-wise" : " column-wise");
            SCOPED_TRACE(what);
            MemoryResultSet result({{SQL_VARCHAR, Support::ENC_UTF_8}, {SQL_VARBINARY}}, rows);
            result.bulkFetch = false;
            auto cursor = MakeCursor(result);
            BoundBuffers buffers(specs, rowsetSize, rowWise, 24);
            const RowBindings bindings = buffers.Bindings();
            uint64_t next = 0;
            while (next < rowCount)
            {
                buffers.Refill();
                m_diagnostics.Clear();
                uint64_t fetched = 0;
                cursor->FetchRowset(SQL_FETCH_NEXT, 0, rowsetSize, bindings, nullptr, &fetched);
                ASSERT_EQ(std::min(rowsetSize, rowCount - next), fetched);
                size_t truncations = 0;
                for (uint64_t r = 0; r < fetched; ++r)
                {
                    // 16 bytes hold 7 UTF-16 units and a terminator, half a surrogate pair too.
                    const std::u16string wide = QueryExecutionTest::Utf16Of(texts[next + r]);
                    // The cut is made by units and not by characters, so the cell may end in the
                    // first half of a pair.
                    const size_t units = std::min<size_t>(7, wide.size());
                    std::u16string part = wide.substr(0, units);
                    part.push_back(u'\0');
                    buffers.ExpectData(r, 0, std::string(reinterpret_cast<char const*>(part.data()), part.size() * 2));
                    // Lengths are in bytes for wide cells too, hence twice the units, and cover
                    // the whole value.
                    buffers.ExpectLength(r, 0, static_cast<int64_t>(wide.size() * 2));
                    truncations += (units < wide.size()) ? 1 : 0;

                    std::optional<std::string> const& bytes = rows[next + r][1];
                    if (!bytes)
                    {
                        // Fetched row by row, so the length cell of a NULL stays untouched and
                        // gets no expectation.
                        buffers.ExpectIndicator(r, 1, SQL_NULL_DATA);
                        continue;
                    }
                    // 8 bytes hold three bytes as six digits and a terminator.
                    static const char DIGITS[] = "0123456789ABCDEF";
                    std::string hex;
                    // A byte is shown as both digits or not at all.
                    for (size_t b = 0; b < std::min<size_t>(3, bytes->size()); ++b)
                    {
                        // Without the cast, a byte above 0x7F could be negative and index before
                        // the table.
                        hex.push_back(DIGITS[static_cast<unsigned char>((*bytes)[b]) >> 4]);
                        hex.push_back(DIGITS[static_cast<unsigned char>((*bytes)[b]) & 0x0F]);
                    }
                    buffers.ExpectData(r, 1, hex + std::string(1, '\0'));
                    buffers.ExpectLength(r, 1, static_cast<int64_t>(bytes->size() * 2));
                    buffers.ExpectIndicator(r, 1, 0);
                    truncations += (bytes->size() > 3) ? 1 : 0;
                }
                buffers.Verify(what + ", rowset at row " + std::to_string(next));
                // One record per cut value: a row in which both columns were cut counts twice.
                EXPECT_EQ(truncations, Records().size());
                next += fetched;
                if (HasFailure())
                {
                    return;
                }
            }
        }
    }
}
