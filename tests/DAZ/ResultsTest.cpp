/*
 * Drives the DAZ result classes through small in-memory results and checks what they answer, what
 * they refuse and what they own. RowsResultSet supplies rows only by counting them, so the row
 * numbers the tests compare come from the base class that calls its protected hooks. CountedResult
 * raises and lowers a caller's counter as it is built and destroyed, which lets the DAZResults
 * tests see when a result is deleted. Refusals go through Catch, which turns an exception into a
 * Thrown record, and mostly through ExpectDAZError, which compares its fields. Broken
 * preconditions end the process, so those are death tests.
 */
#include "DAZ/DAZResults.h"
#include "DAZ/DAZSimpleResultSet.h"
#include "DAZ/DAZSimpleRowCountResult.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZResultSetColumn.h"
#include "DAZ/DAZResultSetColumns.h"
#include "DAZ/IBulkProcessor.h"
#include "DataSideTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DataSideTest::Catch;
using DataSideTest::Thrown;

namespace
{
    /// A forward-only result over a fixed number of rows; bulk fetches hand out whole blocks.
    class RowsResultSet : public DAZSimpleResultSet
    {
    public:
        // Builds in_columns integer columns with default column metadata. Only their number
        // matters to these tests, since RetrieveData hands out no data. With in_bulk left false,
        // bulk fetches fall through to the base class.
        RowsResultSet(uint64_t in_rows, uint16_t in_columns, DataSideTest::TypeMaker& io_maker, bool in_bulk = false) :
            m_rows(in_rows), m_bulk(in_bulk)
        {
            for (uint16_t i = 0; i < in_columns; ++i)
            {
                m_columns.AddColumn(new DAZResultSetColumn(io_maker.NewMetadata(SQL_INTEGER), new DAZColumnMetadata()));
            }
        }

        bool RetrieveData(uint16_t, SqlData*, int64_t, int64_t) override { return false; }
        bool HasRowCount() override { return false; }
        IColumns* GetSelectColumns() override { return &m_columns; }

        // The base class's row number, which it keeps apart from m_produced. Comparing the two
        // shows how the base numbers rows around the hooks below.
        uint64_t Row() const { return GetCurrentRow(); }

        int m_closed = 0;
        uint64_t m_produced = 0; ///< rows handed out so far

    protected:
        // Rewinds the supply of rows as well as counting the call. Without the reset, a result
        // read to its end would still refuse the first Move after CloseCursor.
        void DoCloseCursor() override
        {
            ++m_closed;
            m_produced = 0;
        }

        // Leaves m_produced alone at the end, so it stays at or below m_rows however often this is
        // called. DoBulkFetch relies on that for its subtraction.
        bool MoveToNextRow() override
        {
            if (m_produced >= m_rows)
            {
                return false;
            }
            ++m_produced;
            return true;
        }

        uint64_t DoBulkFetch(uint64_t in_rowCount, std::vector<IBulkProcessor*> const& in_processors) override
        {
            if (!m_bulk)
            {
                return DAZSimpleResultSet::DoBulkFetch(in_rowCount, in_processors);
            }
            // The last block may be short: with 10 rows, 8 of them handed out, asking for 5 gives
            // 2, and the next request gives 0. The unsigned subtraction cannot wrap because
            // m_produced never passes m_rows.
            uint64_t const block = std::min(in_rowCount, m_rows - m_produced);
            m_produced += block;
            return block;
        }

    private:
        uint64_t m_rows;
        bool m_bulk;
        DAZResultSetColumns m_columns;
    };

    /// A row-count result that counts the live ones.
    class CountedResult : public DAZSimpleRowCountResult
    {
    public:
        // Holds a reference to the caller's counter, so the counter must outlive the result,
        // including a result that a DAZResults deletes later.
        CountedResult(uint64_t in_count, int& io_alive) : DAZSimpleRowCountResult(in_count), m_alive(io_alive)
        {
            ++m_alive;
        }
        ~CountedResult() override { --m_alive; }

    private:
        int& m_alive;
    };

    // Compares the whole parameter list. With in_parameters left out, an error that carries any
    // parameter fails the check.
    void ExpectDAZError(Thrown const& in_thrown, std::string const& in_key,
                        std::vector<std::string> const& in_parameters = {})
    {
        EXPECT_EQ("DAZException", in_thrown.type);
        EXPECT_EQ("HY000", in_thrown.sqlState);
        EXPECT_EQ(DAZ_ERROR, in_thrown.component);
        EXPECT_EQ(in_key, in_thrown.key);
        EXPECT_EQ(in_parameters, in_thrown.parameters);
    }
}

TEST(DAZSimpleResultSet, MovesRowByRowAndStartsAgainAfterClosing)
{
    DataSideTest::TypeMaker maker;
    RowsResultSet result(3, 2, maker);
    EXPECT_EQ(RESULT_SET, result.GetResultType());
    std::vector<bool> positioned;
    std::vector<uint64_t> rows;
    // Four moves over three rows: the last one fails, yet the row number still advances to 3, one
    // past the last row.
    for (int i = 0; i < 4; ++i)
    {
        positioned.push_back(result.Move(DAZ_DIR_NEXT, 0));
        rows.push_back(result.Row());
    }
    EXPECT_EQ((std::vector<bool>{true, true, true, false}), positioned);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2, 3}), rows);

    result.CloseCursor();
    EXPECT_EQ(1, result.m_closed);
    // Row 0 is reported both here, before any move, and after the first Move below. The number
    // alone does not tell the two positions apart.
    EXPECT_EQ(0u, result.Row());
    EXPECT_TRUE(result.Move(DAZ_DIR_NEXT, 0));
    EXPECT_EQ(0u, result.Row());
}

TEST(DAZSimpleResultSet, BulkFetchesNumberRowsByBlock)
{
    DataSideTest::TypeMaker maker;
    RowsResultSet result(10, 1, maker, true);
    // The row after a fetch is the total fetched so far minus one: 5 - 1 = 4, then 8 - 1 = 7, then
    // 10 - 1 = 9. The empty fetch at the end moves on to 10.
    struct Step
    {
        uint64_t asked;
        uint64_t fetched;
        uint64_t row; ///< the block's last row; one past the last block when it is empty
    } const steps[] = {{5, 5, 4}, {3, 3, 7}, {5, 2, 9}, {5, 0, 10}};
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.asked);
        EXPECT_EQ(step.fetched, result.BulkFetch(step.asked, {}));
        EXPECT_EQ(step.row, result.Row());
    }

    // Without a bulk hook, the base refuses, after taking the step.
    RowsResultSet plain(10, 1, maker);
    ExpectDAZError(Catch([&] { plain.BulkFetch(5, {}); }), "FuncNotSupported");
    std::set<uint32_t> columns{0};
    EXPECT_FALSE(plain.IsBulkFetchSupported(columns));
}

TEST(DAZSimpleResultSet, RefusesOtherDirectionsCursorsAndCellMarks)
{
    DataSideTest::TypeMaker maker;
    RowsResultSet result(3, 1, maker);
    // Two moves put the result on row 1, so the checks below can tell a position left alone from
    // one reset to 0.
    ASSERT_TRUE(result.Move(DAZ_DIR_NEXT, 0));
    ASSERT_TRUE(result.Move(DAZ_DIR_NEXT, 0));
    // None of these values is an accepted direction. The error carries the value in decimal, and
    // the refusal must come before the position changes.
    for (int direction : {1, 0, 3, -1})
    {
        SCOPED_TRACE(direction);
        ExpectDAZError(Catch([&] { result.Move(static_cast<DAZDirection>(direction), 0); }),
                       "ResultSetTraverseDirNotSupported", {std::to_string(direction)});
        EXPECT_EQ(1u, result.Row());
    }
    EXPECT_NO_THROW(result.SetCursorType(DAZ_FORWARD_ONLY));
    EXPECT_EQ(1u, result.Row());
    for (int type : {1, 2, 3, -7})
    {
        SCOPED_TRACE(type);
        ExpectDAZError(Catch([&] { result.SetCursorType(static_cast<DAZCursorType>(type)); }), "CursorTypeNotSupported",
                       {std::to_string(type)});
    }
    ExpectDAZError(Catch([&] { result.MarkCell(0); }), "CellmarkingNotSupported");
    EXPECT_NO_THROW(result.SetFetchRowsetSize(100));
}

TEST(DAZSimpleResultSet, DataNeededMarksAreSizedToTheColumns)
{
    // Narrow results and ones past the first 64 columns, whose marks are kept apart.
    struct Case
    {
        uint16_t columns;
        std::vector<uint16_t> marked;
    };
    // The cases lie on both sides of the 64-column boundary: well below it, exactly 64 columns
    // with 63 as the last index, and 70 columns with marks at 63, 64 and 65.
    for (Case const& c : {Case{4, {0, 2, 3}}, Case{70, {0, 2, 63, 64, 65, 69}}, Case{64, {1, 63}}})
    {
        SCOPED_TRACE(c.columns);
        DataSideTest::TypeMaker maker;
        RowsResultSet result(1, c.columns, maker);
        EXPECT_FALSE(result.GetDataNeeded(0));
        // Reading a mark far outside the columns answers false, whereas setting one outside them
        // stops the process, as the death check at the end of the loop shows.
        EXPECT_FALSE(result.GetDataNeeded(65535));
        for (uint16_t column : c.marked)
        {
            result.SetDataNeeded(column, true);
        }
        // The first and the last marked are taken back again.
        result.SetDataNeeded(c.marked.front(), false);
        result.SetDataNeeded(c.marked.back(), false);
        // Runs one index past the last column on purpose, where the answer must be false.
        for (uint16_t column = 0; column <= c.columns; ++column)
        {
            // For 70 columns, marks 0 and 69 were taken back, so 2, 63, 64 and 65 remain. For 64
            // columns both marks were taken back and none remains.
            bool const marked = (column != c.marked.front()) && (column != c.marked.back()) &&
                                (c.marked.end() != std::find(c.marked.begin(), c.marked.end(), column));
            EXPECT_EQ(marked, result.GetDataNeeded(column)) << "column " << column;
        }
        // The death check runs the statement in a child process, so the loop goes on with the next
        // case.
        EXPECT_DEATH(result.SetDataNeeded(c.columns, true), "Assertion Failed");
    }
}

TEST(DAZRowCountResult, EveryRowOperationIsRefused)
{
    DAZSimpleRowCountResult result(12);
    EXPECT_EQ(ROW_COUNT, result.GetResultType());
    EXPECT_EQ(nullptr, result.GetSelectColumns());
    std::set<uint32_t> columns{0, 1};
    EXPECT_FALSE(result.IsBulkFetchSupported(columns));
    std::string const noCursor = "CannotPerformCursorOrDataRetrievalOperationOnRowCountResult";
    // The calls hold result and noCursor by reference and run only in the loop below. Cell marking
    // and bulk fetching are refused with keys of their own, the rest with noCursor.
    struct Case
    {
        char const* name;
        std::function<void()> call;
        std::string key;
    } const cases[] = {
        {"CloseCursor", [&] { result.CloseCursor(); }, noCursor},
        {"SetDataNeeded", [&] { result.SetDataNeeded(0, true); }, noCursor},
        {"GetDataNeeded", [&] { result.GetDataNeeded(0); }, noCursor},
        {"RetrieveData", [&] { result.RetrieveData(0, nullptr, 0, RETRIEVE_ALL_DATA); }, noCursor},
        {"SetCursorType", [&] { result.SetCursorType(DAZ_FORWARD_ONLY); }, noCursor},
        {"SetFetchRowsetSize", [&] { result.SetFetchRowsetSize(1); }, noCursor},
        {"Move", [&] { result.Move(DAZ_DIR_NEXT, 0); }, noCursor},
        {"MarkCell", [&] { result.MarkCell(0); }, "CellmarkingNotSupported"},
        {"BulkFetch", [&] { result.BulkFetch(1, {}); }, "FuncNotSupported"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectDAZError(Catch(c.call), c.key);
    }
}

TEST(DAZSimpleRowCountResult, AnswersItsCountWhenKnown)
{
    // Each case builds a result from built, applies set to it and then checks both forms of
    // GetRowCount. ROW_COUNT_UNKNOWN is a reserved value, so the largest count that can be known
    // is one less. Passing false as the second argument of SetRowCount makes the count unknown
    // even though 7 is an ordinary value.
    struct Case
    {
        char const* name;
        std::function<void(DAZSimpleRowCountResult&)> set;
        uint64_t built;
        bool known;
        uint64_t count;
    } const cases[] = {
        {"zero", [](DAZSimpleRowCountResult&) {}, 0, true, 0},
        {"largest known", [](DAZSimpleRowCountResult&) {}, ROW_COUNT_UNKNOWN - 1, true, ROW_COUNT_UNKNOWN - 1},
        {"unknown", [](DAZSimpleRowCountResult&) {}, ROW_COUNT_UNKNOWN, false, 0},
        {"set unknown", [](DAZSimpleRowCountResult& r) { r.SetRowCount(ROW_COUNT_UNKNOWN); }, 5, false, 0},
        {"set known", [](DAZSimpleRowCountResult& r) { r.SetRowCount(7); }, ROW_COUNT_UNKNOWN, true, 7},
        {"set with flag off", [](DAZSimpleRowCountResult& r) { r.SetRowCount(7, false); }, 5, false, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        DAZSimpleRowCountResult result(c.built);
        c.set(result);
        EXPECT_EQ(c.known, result.HasRowCount());
        // A marker value: when the count is unknown, GetRowCount must return false and leave the
        // variable as it was.
        uint64_t count = 12345;
        EXPECT_EQ(c.known, result.GetRowCount(count));
        EXPECT_EQ(c.known ? c.count : 12345u, count);

        // The form without an argument throws in every case here, even when the count is known.
        Thrown const thrown = Catch([&] { result.GetRowCount(); });
        EXPECT_EQ("InvalidOperationException", thrown.type);
        EXPECT_EQ("HY000", thrown.sqlState);
        EXPECT_EQ("InvalidOperation", thrown.key);
        // Stops the test before parameters[0] is read from a list that could be empty.
        ASSERT_EQ(3u, thrown.parameters.size());
        EXPECT_EQ("GetRowCount()", thrown.parameters[0]);
    }
}

TEST(IResult, RowCountThroughTheOneArgumentFormUsesTheOther)
{
    /// Keeps its count through the no-argument form.
    class CountingResult : public DAZRowCountResult
    {
    public:
        explicit CountingResult(uint64_t in_count) : m_count(in_count) {}
        bool HasRowCount() override { return true; }
        // Declaring this form hides the inherited one-argument form, so the using-declaration
        // below is needed for the calls in this test to compile.
        uint64_t GetRowCount() override { return m_count; }
        using DAZRowCountResult::GetRowCount;

    private:
        uint64_t m_count;
    };
    uint64_t count = 99;
    EXPECT_TRUE(CountingResult(3).GetRowCount(count));
    EXPECT_EQ(3u, count);
    // HasRowCount() answers true here, but a count of ROW_COUNT_UNKNOWN still makes the call fail,
    // and count keeps the 3 from the call before.
    EXPECT_FALSE(CountingResult(ROW_COUNT_UNKNOWN).GetRowCount(count));
    EXPECT_EQ(3u, count);
}

TEST(DAZResults, WalksItsResultsOnceAndStaysPastTheEnd)
{
    // Declared before results, so it still exists when the destructor of results deletes the last
    // result and that result lowers the counter.
    int alive = 0;
    DAZResults results;
    uint64_t index = 77;
    EXPECT_EQ(nullptr, results.GetCurrentResult());
    EXPECT_EQ(0u, results.GetResultsCount());
    EXPECT_FALSE(results.GetSourceParameterSet(index));
    EXPECT_EQ(77u, index);
    EXPECT_FALSE(results.Next());

    IResult* first = new CountedResult(1, alive);
    IResult* second = new CountedResult(2, alive);
    results.AddResult(first);
    results.AddResult(second);
    EXPECT_EQ(2u, results.GetResultsCount());
    // Next past the end above did not move the position: the first result is current.
    EXPECT_EQ(first, results.GetCurrentResult());
    // With a current result, the call still returns false but sets the index to 0. Without one, as
    // above, it left 77 in place.
    EXPECT_FALSE(results.GetSourceParameterSet(index));
    EXPECT_EQ(0u, index);

    EXPECT_TRUE(results.Next());
    EXPECT_EQ(second, results.GetCurrentResult());
    EXPECT_FALSE(results.Next());
    EXPECT_EQ(nullptr, results.GetCurrentResult());
    EXPECT_FALSE(results.Next());
    EXPECT_EQ(nullptr, results.GetCurrentResult());
    results.Reset();
    EXPECT_EQ(first, results.GetCurrentResult());

    // Deletes the results as well as forgetting them, so first and second dangle from here on.
    results.Clear();
    EXPECT_EQ(0, alive);
    EXPECT_EQ(0u, results.GetResultsCount());
    EXPECT_EQ(nullptr, results.GetCurrentResult());
    results.AddResult(new CountedResult(3, alive));
    EXPECT_EQ(1, alive);
}

TEST(DAZResults, TheDestructorDeletesEveryResult)
{
    int alive = 0;
    {
        // The inner scope ends the life of results before the counter is checked. Next is called
        // first, so the deletion must also cover a result already walked past.
        DAZResults results;
        for (int i = 0; i < 3; ++i)
        {
            results.AddResult(new CountedResult(i, alive));
        }
        results.Next();
        EXPECT_EQ(3, alive);
    }
    EXPECT_EQ(0, alive);
}

TEST(DAZResults, CountsResultsBeyondSixteenBits)
{
    int alive = 0;
    DAZResults results;
    // 65537 is one more than 16 bits can count; a 16-bit counter would wrap to 1.
    for (int i = 0; i < 65537; ++i)
    {
        results.AddResult(new CountedResult(i, alive));
    }
    EXPECT_EQ(65537u, results.GetResultsCount());
    uint64_t steps = 0;
    while (results.Next())
    {
        ++steps;
    }
    // One fewer than the number of results, because the first is current before any call to Next.
    EXPECT_EQ(65536u, steps);
}

TEST(DAZResults, ANullResultStopsTheProcess)
{
    DAZResults results;
    // The expected text quotes the asserted condition, so renaming the parameter of AddResult
    // changes what must match here.
    EXPECT_DEATH(results.AddResult(nullptr), "Assertion Failed: nullptr != in_result");
}
