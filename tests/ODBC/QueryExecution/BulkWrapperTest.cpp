// The bulk wrapper of one bound column: segments in row order, lengths and indicators bound
// separately, together or not at all, NULLs without an indicator, truncations cached per row,
// and an exception on a pool thread carried back to the fetching thread.

#include "QueryExecution/SqlToCBulkConverterWrapper.h"

#include "BulkTestSupport.h"
#include "RecordingWarningListener.h"

#include "CInterface/ODBCExports.h"
#include "Support/ITask.h"
#include "Support/SupportException.h"
#include "Support/ThreadPool.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kadro;
using namespace Kadro::ODBC;
using Support::AbstractColumnSegment;
using Support::DataLengthColumn;
using Support::DataLengthColumnSegment;

using QueryExecutionTest::TextFactory;

namespace
{
    // Differs from the lengths and indicators the conversions should store, so a field still
    // holding it was not written.
    const int64_t CANARY = 0x0BADC0DE0BADC0DE;

    /// Row-wise buffers for a rowset: per row a 6-byte text cell, a length and an indicator,
    /// with canaries around every cell.
    struct Row
    {
        int64_t before;
        char text[6];
        // Makes the alignment gap visible: 6 bytes of text and 2 of padding put length on an
        // 8-byte boundary. The row is 48 bytes, which serves as the stride of the cells, lengths
        // and indicators alike.
        char pad[2];
        int64_t length;
        int64_t between;
        int64_t indicator;
        int64_t after;
    };

    // Which of the two pointers the wrapper is given. COMBINED passes one address for both, as
    // SQLBindCol does with its single length/indicator argument.
    enum class Bound
    {
        SEPARATE,
        COMBINED,
        LENGTH_ONLY,
        INDICATOR_ONLY,
        NEITHER
    };

    class BulkWrapperTest : public ::testing::Test
    {
    protected:
        BulkWrapperTest() :
            m_sqlMeta(m_sqlFactory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, Support::TDW_BUFFER_OWNED)),
            m_cMeta(m_cFactory.CreateNewSqlCTypeMetadata(SQL_C_CHAR))
        {
        }

        std::unique_ptr<SqlToCBulkConverterWrapper> Make(std::vector<Row>& io_rows, Bound in_bound)
        {
            return Make(io_rows, in_bound, m_diagnostics);
        }

        // Refills the rows and binds a new wrapper to the first of them, so io_rows must not be
        // empty. The wrapper works on addresses inside the vector: resizing it afterwards would
        // leave them dangling.
        std::unique_ptr<SqlToCBulkConverterWrapper> Make(std::vector<Row>& io_rows, Bound in_bound,
                                                         Support::IWarningListener& io_diagnostics)
        {
            for (Row& row : io_rows)
            {
                // The '#' fill has no terminator, so the string comparisons in the tests depend on
                // the one the converter writes.
                row = Row{CANARY, {'#', '#', '#', '#', '#', '#'}, {0, 0}, CANARY, CANARY, CANARY, CANARY};
            }
            int64_t* length = nullptr;
            int64_t* indicator = nullptr;
            switch (in_bound)
            {
            case Bound::SEPARATE:
                length = &io_rows[0].length;
                indicator = &io_rows[0].indicator;
                break;
            case Bound::COMBINED:
                length = indicator = &io_rows[0].length;
                break;
            case Bound::LENGTH_ONLY:
                length = &io_rows[0].length;
                break;
            case Bound::INDICATOR_ONLY:
                indicator = &io_rows[0].indicator;
                break;
            case Bound::NEITHER:
                break;
            }
            // Column 2 counts from zero; the diagnostics checked below report it as column 3. The
            // cell size of 6 includes the terminator.
            return std::make_unique<SqlToCBulkConverterWrapper>(
                2, *m_sqlMeta, *m_cMeta.Get(), io_rows[0].text, 6, sizeof(Row), length, indicator, sizeof(Row),
                io_diagnostics, Support::TypeConversionInfo::s_instance, m_factory);
        }

        // Wraps the values in one segment and processes it on the calling thread. The cells point
        // into in_values without copying, which holds because both live until the call returns.
        static uint64_t Feed(SqlToCBulkConverterWrapper& io_wrapper,
                             std::vector<std::optional<std::string>> const& in_values)
        {
            std::vector<DataLengthColumn> cells(in_values.size());
            for (size_t i = 0; i < in_values.size(); ++i)
            {
                // An empty optional leaves its cell default-constructed, which the tests count on
                // being read as NULL.
                if (in_values[i])
                {
                    cells[i].m_data = in_values[i]->data();
                    cells[i].m_length = static_cast<int64_t>(in_values[i]->size());
                }
            }
            DataLengthColumnSegment segment;
            segment.m_kind = AbstractColumnSegment::DATA_LENGTH;
            segment.m_rowCount = cells.size();
            segment.m_columns = cells.data();
            return io_wrapper.Process(segment);
        }

        // Checks the fields that no binding ever covers. Whether length and indicator are written
        // depends on the binding, so the tests check those themselves.
        static void ExpectCanaries(std::vector<Row> const& in_rows)
        {
            for (size_t i = 0; i < in_rows.size(); ++i)
            {
                EXPECT_EQ(CANARY, in_rows[i].before) << "row " << i + 1;
                EXPECT_EQ(CANARY, in_rows[i].between) << "row " << i + 1;
                EXPECT_EQ(CANARY, in_rows[i].after) << "row " << i + 1;
            }
        }

        // The factories must stay ahead of the metadata: the constructor creates m_sqlMeta and
        // m_cMeta through them, and members are initialised in declaration order.
        Support::SqlTypeMetadataFactory m_sqlFactory;
        Support::SqlCTypeMetadataFactory m_cFactory;
        std::unique_ptr<Support::SqlTypeMetadata> m_sqlMeta;
        Support::AutoPtr<Support::SqlCTypeMetadata> m_cMeta;
        KadroFake::RecordingWarningListener m_diagnostics;
        TextFactory m_factory;
    };
}

// Two segments of 3 and 2 rows fill rows 1-5 in order; the truncations of the second segment
// are rows 4 and 5, cached, not posted.
TEST_F(BulkWrapperTest, SegmentsFillRowsInOrderAndCacheTruncations)
{
    // Both length forms have to give the application the same result, so the raw markers (-7 for a
    // cut value, INT64_MIN for NULL) must be translated before they reach it.
    for (bool odbc : {true, false})
    {
        SCOPED_TRACE(odbc ? "ODBC lengths" : "raw lengths");
        // Set before Make, because the wrapper asks the factory for its converter while it is
        // being constructed.
        m_factory.odbc = odbc;
        std::vector<Row> rows(6);
        auto wrapper = Make(rows, Bound::SEPARATE);
        // An empty segment is valid and must not move the position: the next one still starts at
        // the first row.
        EXPECT_EQ(0u, Feed(*wrapper, {}));
        EXPECT_EQ(3u, Feed(*wrapper, {std::string("a"), std::string("bcdefgh"), std::nullopt}));
        EXPECT_EQ(2u, Feed(*wrapper, {std::string("0123456"), std::string("xyz")}));
        EXPECT_EQ(5u, wrapper->GetRowsProcessed());

        EXPECT_STREQ("a", rows[0].text);
        EXPECT_EQ(1, rows[0].length);
        EXPECT_EQ(0, rows[0].indicator);
        EXPECT_STREQ("bcdef", rows[1].text);
        EXPECT_EQ(7, rows[1].length);
        // With separate buffers a NULL is told by the indicator alone and the length becomes 0; a
        // value that is present gets indicator 0.
        EXPECT_EQ(0, rows[2].length);
        EXPECT_EQ(SQL_NULL_DATA, rows[2].indicator);
        EXPECT_STREQ("01234", rows[3].text);
        EXPECT_EQ(7, rows[3].length);
        EXPECT_STREQ("xyz", rows[4].text);
        EXPECT_EQ(3, rows[4].length);
        EXPECT_EQ(0, rows[4].indicator);
        // The sixth row is not part of the block.
        EXPECT_EQ('#', rows[5].text[0]);
        EXPECT_EQ(CANARY, rows[5].length);
        EXPECT_EQ(CANARY, rows[5].indicator);
        ExpectCanaries(rows);

        // Truncations wait in the wrapper's listener until drained, so the outer listener has seen
        // nothing yet.
        EXPECT_TRUE(m_diagnostics.Posted().empty());
        std::vector<DiagManager::CellCoordinate> cells;
        wrapper->GetListener().DrainCachedWarnings(cells);
        ASSERT_EQ(2u, cells.size());
        EXPECT_EQ(2, cells[0].m_row);
        // Rows count across the rowset, not per segment: three rows came first, so the first row
        // of the second segment is row 4.
        EXPECT_EQ(4, cells[1].m_row);
        EXPECT_EQ(3, cells[0].m_column);
        // The set of rows with warnings is still filled after the drain, which takes away just the
        // cached records.
        EXPECT_EQ((std::set<uint64_t>{2, 4}), wrapper->GetListener().GetRowsWithWarnings());
        EXPECT_TRUE(wrapper->GetListener().GetRowsWithErrors().empty());
        // Cleared so that anything found afterwards would have to come from the second drain,
        // which must give nothing.
        cells.clear();
        wrapper->GetListener().DrainCachedWarnings(cells);
        EXPECT_TRUE(cells.empty());
    }
}

// NULL lands per the buffers bound; without an indicator it is a 22002 error for its row only.
TEST_F(BulkWrapperTest, NullValuesByBoundBuffers)
{
    struct Case
    {
        Bound bound;
        bool odbc;
        // With a length buffer alone, a NULL leaves SQL_NULL_DATA there under ODBC lengths but
        // SQL_NO_TOTAL under raw ones.
        int64_t nullLength;
        int64_t nullIndicator;
        int64_t valueLength;
        // With an indicator buffer alone, a value leaves its length 7 there under ODBC lengths but
        // 0 under raw ones.
        int64_t valueIndicator;
        // True where no indicator is bound, for LENGTH_ONLY and NEITHER, whichever length form the
        // converter uses.
        bool nullIsError;
    } cases[] = {
        {Bound::SEPARATE, true, 0, SQL_NULL_DATA, 7, 0, false},
        {Bound::COMBINED, true, SQL_NULL_DATA, SQL_NULL_DATA, 7, 7, false},
        {Bound::INDICATOR_ONLY, true, CANARY, SQL_NULL_DATA, CANARY, 7, false},
        {Bound::LENGTH_ONLY, true, SQL_NULL_DATA, CANARY, 7, CANARY, true},
        {Bound::NEITHER, true, CANARY, CANARY, CANARY, CANARY, true},
        {Bound::SEPARATE, false, 0, SQL_NULL_DATA, 7, 0, false},
        {Bound::COMBINED, false, SQL_NULL_DATA, SQL_NULL_DATA, 7, 7, false},
        {Bound::INDICATOR_ONLY, false, CANARY, SQL_NULL_DATA, CANARY, 0, false},
        {Bound::LENGTH_ONLY, false, SQL_NO_TOTAL, CANARY, 7, CANARY, true},
        {Bound::NEITHER, false, CANARY, CANARY, CANARY, CANARY, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.bound)) + (c.odbc ? " odbc" : " raw"));
        m_factory.odbc = c.odbc;
        // A new listener per case, as the posted records are counted; it is declared before the
        // wrapper and so outlives it.
        KadroFake::RecordingWarningListener diagnostics;
        std::vector<Row> rows(3);
        auto bound = Make(rows, c.bound, diagnostics);
        // The NULL in the middle shows that the row after it is still converted, and the NULL row
        // counts in the 3 even when it is an error.
        EXPECT_EQ(3u, Feed(*bound, {std::string("abc"), std::nullopt, std::string("1234567")}));
        EXPECT_EQ(c.nullLength, rows[1].length);
        // COMBINED binds the length field for both purposes, so the separate indicator field keeps
        // its canary whatever the table says.
        EXPECT_EQ((Bound::COMBINED == c.bound) ? CANARY : c.nullIndicator, rows[1].indicator);
        EXPECT_EQ(c.valueLength, rows[2].length);
        EXPECT_EQ((Bound::COMBINED == c.bound) ? CANARY : c.valueIndicator, rows[2].indicator);
        EXPECT_STREQ("abc", rows[0].text);
        EXPECT_STREQ("12345", rows[2].text);
        ExpectCanaries(rows);
        auto posted = diagnostics.Posted();
        if (c.nullIsError)
        {
            // ASSERT, because posted[0] may not be read when the list is empty.
            ASSERT_EQ(1u, posted.size());
            EXPECT_TRUE(posted[0].isError);
            EXPECT_EQ("22002", posted[0].SqlState());
            EXPECT_EQ(2, posted[0].diagnostic.GetRowNumber());
            EXPECT_EQ(3, posted[0].diagnostic.GetColumnNumber());
            EXPECT_EQ((std::set<uint64_t>{2}), bound->GetListener().GetRowsWithErrors());
        }
        else
        {
            // Row 3 was cut from 7 bytes to 5, yet nothing is posted: a truncation is cached,
            // while a NULL without an indicator is posted at once.
            EXPECT_TRUE(posted.empty());
            EXPECT_TRUE(bound->GetListener().GetRowsWithErrors().empty());
        }
    }
}

// Reset for the next rowset: rows count from 1 again and the records of the last one are gone.
TEST_F(BulkWrapperTest, ResetStartsANewRowset)
{
    std::vector<Row> rows(2);
    auto wrapper = Make(rows, Bound::SEPARATE);
    // Leaves a truncation for row 1 undrained on purpose, so that Reset has something to discard.
    Feed(*wrapper, {std::string("0123456789"), std::string("ok")});
    std::vector<Row> next(2);
    for (Row& row : next)
    {
        // Filled by hand because Make would build a second wrapper, and the test is about reusing
        // the first.
        row = Row{CANARY, {'#', '#', '#', '#', '#', '#'}, {0, 0}, CANARY, CANARY, CANARY, CANARY};
    }
    wrapper->Reset(next[0].text, 6, sizeof(Row), &next[0].length, &next[0].indicator, sizeof(Row));
    EXPECT_TRUE(wrapper->GetListener().GetRowsWithWarnings().empty());
    EXPECT_EQ(2u, Feed(*wrapper, {std::string("ok"), std::string("0123456789")}));
    std::vector<DiagManager::CellCoordinate> cells;
    wrapper->GetListener().DrainCachedWarnings(cells);
    ASSERT_EQ(1u, cells.size());
    // Row 2 and not 4: numbering restarted. A single record also shows that the undrained one from
    // the first rowset is gone.
    EXPECT_EQ(2, cells[0].m_row);
    EXPECT_STREQ("ok", next[0].text);
    // The old second row still reads "ok"; had the wrapper kept its old addresses, "01234" would
    // be there.
    EXPECT_STREQ("ok", rows[1].text);
    ExpectCanaries(next);
}

TEST_F(BulkWrapperTest, NoBulkConverterIsATypeConversionError)
{
    m_factory.none = true;
    std::vector<Row> rows(1);
    // The factory returns an empty pointer, and the wrapper's constructor must refuse it rather
    // than leave the failure to the first Process call.
    EXPECT_THROW(Make(rows, Bound::SEPARATE), Support::InvalidTypeConversionException);
}

namespace
{
    class ProcessTask : public Support::ITask
    {
    public:
        // Holds references, so the wrapper and the segment must outlive the run.
        ProcessTask(SqlToCBulkConverterWrapper& io_wrapper, AbstractColumnSegment const& in_segment) :
            m_wrapper(io_wrapper), m_segment(in_segment)
        {
        }

        // Sets m_done only if Process returns normally. An exception escaping Process would skip
        // that and leave Wait blocked, so the test depends on the wrapper catching it.
        void Run() override
        {
            m_rows = m_wrapper.Process(m_segment);
            // m_rows is stored before the lock is taken; the waiter reads it after seeing m_done
            // under the same mutex, which orders the two accesses.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_condition.notify_all();
        }

        uint64_t Wait()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate covers spurious wake-ups and a task that finished before Wait was
            // called.
            m_condition.wait(lock, [this] { return m_done; });
            return m_rows;
        }

    private:
        SqlToCBulkConverterWrapper& m_wrapper;
        AbstractColumnSegment const& m_segment;
        std::mutex m_mutex;
        std::condition_variable m_condition;
        bool m_done = false;
        // Starts at a number no test expects, so the 0 seen after a failure must come from
        // Process.
        uint64_t m_rows = 99;
    };
}

// A converter that throws on a pool thread ends neither the thread nor the process: the error
// comes back to the fetching thread.
TEST_F(BulkWrapperTest, PoolThreadExceptionComesBackToTheFetchingThread)
{
    m_factory.throws = true;
    std::vector<Row> rows(1);
    auto wrapper = Make(rows, Bound::SEPARATE);
    std::string value("abc");
    DataLengthColumn cell;
    cell.m_data = value.data();
    cell.m_length = 3;
    DataLengthColumnSegment segment;
    segment.m_kind = AbstractColumnSegment::DATA_LENGTH;
    segment.m_rowCount = 1;
    segment.m_columns = &cell;

    Support::ThreadPool pool;
    pool.Start();
    ProcessTask task(*wrapper, segment);
    pool.PostTask(task);
    EXPECT_EQ(0u, task.Wait());
    // The pool is declared before the task and so destroyed after it; stopping it here comes ahead
    // of the destruction of both.
    pool.Stop();

    try
    {
        // Catching std::runtime_error with the converter's own text shows that the original
        // exception survives the change of thread.
        wrapper->RethrowPendingError();
        ADD_FAILURE() << "the error was lost";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ("converter failed", e.what());
    }
    // Rethrowing uses up the stored error, so a second call finds none and returns.
    EXPECT_NO_THROW(wrapper->RethrowPendingError());
    // The converter threw before writing, and the wrapper must not store a length for the failed
    // row either.
    EXPECT_EQ(CANARY, rows[0].length);
}
