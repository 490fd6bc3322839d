// Statements through the driver's data engine: bulk fetch, its worker pool and copied rows.

#include "StatementLiveTestSupport.h"

namespace
{
    /// Keeps every value of its column's segments as text, row after row.
    class CollectingProcessor : public IBulkProcessor
    {
    public:
        // With in_fail set, Process throws on its first call and stores nothing.
        explicit CollectingProcessor(uint16_t in_column, bool in_fail = false) : m_column(in_column), m_fail(in_fail) {}

        uint16_t GetColumnIndex() override { return m_column; }

        // Values are appended, so a processor used for several blocks holds them all in call
        // order; the comparisons in the tests need blocks of one column to arrive in row order.
        // The return value reports the whole segment as consumed.
        uint64_t Process(AbstractColumnSegment const& in_segment) override
        {
            if (m_fail)
                throw std::runtime_error("converter failed");
            for (uint64_t row = 0; row < in_segment.m_rowCount; ++row)
            {
                if (AbstractColumnSegment::DATA_LENGTH == in_segment.m_kind)
                {
                    // In this kind each row has its own pointer and length. The null marker sits
                    // in the length, so it has to be tested before the length is used as a size.
                    DataLengthColumn const& cell =
                        static_cast<DataLengthColumnSegment const&>(in_segment).m_columns[row];
                    m_values.push_back(
                        (COLUMN_SEGMENT_NULL_LENGTH == cell.m_length)
                            ? std::string("<null>")
                            : std::string(static_cast<char const*>(cell.m_data), static_cast<size_t>(cell.m_length)));
                }
                else
                {
                    // Any other kind is read as fixed-size cells. The length stride counts bytes,
                    // hence the char pointer: with a stride of 8, row 3 has its length 24 bytes
                    // in.
                    auto const& fixed = static_cast<FixedRowSizeColumnSegment const&>(in_segment);
                    int64_t const length = *reinterpret_cast<int64_t const*>(
                        reinterpret_cast<char const*>(fixed.m_lengths) + row * fixed.m_lengthStride);
                    // Just the first byte of the cell is taken and printed as a number, so a
                    // one-byte 1 becomes "1". This fits one-byte values; a wider type would need
                    // its own branch.
                    m_values.push_back((COLUMN_SEGMENT_NULL_LENGTH == length)
                                           ? std::string("<null>")
                                           : std::to_string(static_cast<unsigned char const*>(
                                                 fixed.m_data)[row * fixed.m_dataStride]));
                }
            }
            return in_segment.m_rowCount;
        }

        std::vector<std::string> m_values;

    private:
        uint16_t m_column;
        bool m_fail;
    };

    /// Every column's values of a result read by bulk fetch in blocks, and how many rows came.
    std::vector<std::vector<std::string>> BulkColumns(ZEVResultSet& io_result, uint16_t in_columns, uint64_t in_block,
                                                      uint64_t& out_rows)
    {
        // The owners keep the processors alive while BulkFetch works with the plain pointers.
        // Growing the vector moves the owning pointers, not the objects, so pointers taken earlier
        // stay valid.
        std::vector<std::unique_ptr<CollectingProcessor>> owners;
        std::vector<IBulkProcessor*> processors;
        for (uint16_t c = 0; c < in_columns; ++c)
        {
            owners.emplace_back(new CollectingProcessor(c));
            processors.push_back(owners.back().get());
        }
        out_rows = 0;
        // A fetch of 0 rows is the end. For example, 2500 rows in blocks of 1000 can come as 1000,
        // 1000, 500 and then 0, which adds up to 2500.
        for (uint64_t fetched = 0; 0 != (fetched = io_result.BulkFetch(in_block, processors));)
            out_rows += fetched;
        std::vector<std::vector<std::string>> columns;
        for (auto const& owner : owners)
            columns.push_back(owner->m_values);
        return columns;
    }

    // Ten columns of mixed types over 2500 rows; the eighth is null in every fifth row, 500 times
    // in all. The tests below repeat the 10 and the 2500, so a change here has to be carried
    // through to them.
    char const MIXED[] = "select i, i::int8 * 1000, i::numeric / 7, 'row ' || i, "
                         "timestamp '2020-01-01' + i * interval '1 minute', i / 3.0::float8, i % 2 = 0, "
                         "case when i % 5 = 0 then null else i end, i::int2, date '2020-01-01' + i "
                         "from generate_series(1, 2500) i";
}

TEST_F(StatementLiveTest, BulkFetchDeliversTheSameValuesAsRowByRowInBothModes)
{
    for (Values const& settings : {Values{}, Values{{"UseMultipleStatements", "1"}}, Values{{"BoolsAsChar", "0"}}})
    {
        Session rowSession = Open(settings);
        std::unique_ptr<ZEVResultSet> rows = rowSession.Run(MIXED);
        // Indexed by column first and row second, the same layout that BulkColumns returns.
        std::vector<std::vector<std::string>> expected(10);
        while (rows->Move(DAZ_DIR_NEXT, 0))
            for (uint16_t c = 0; c < 10; ++c)
                expected[c].push_back(Cell(*rows, c));
        // The result set goes before the session discards its pending results, because discarding
        // frees the session's current result, which the set may still be reading.
        rows.reset();
        rowSession.Client().DiscardPendingResults(rowSession.Number());

        std::unique_ptr<ZEVResultSet> bulk = rowSession.Run(MIXED);
        std::set<uint32_t> bound = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_TRUE(bulk->IsBulkFetchSupported(bound));
        uint64_t total = 0;
        std::vector<std::vector<std::string>> const columns = BulkColumns(*bulk, 10, 1000, total);
        EXPECT_EQ(2500u, total);
        for (uint16_t c = 0; c < 10; ++c)
        {
            EXPECT_EQ(expected[c], columns[c]) << c;
        }
        bulk.reset();
        rowSession.Client().DiscardPendingResults(rowSession.Number());
    }
}

TEST_F(StatementLiveTest, TheSameSegmentsComeOutOfPoolsOfNoneOneTwoFourAndEightWorkers)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result = session.Run(MIXED);
    std::vector<std::vector<std::string>> first;
    for (uint32_t workers : {0u, 1u, 2u, 4u, 8u})
    {
        // Builders and processors are made anew for each pool size; reused processors would still
        // hold the previous round's 2500 values.
        std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders;
        std::vector<std::unique_ptr<CollectingProcessor>> processors;
        for (uint16_t c = 0; c < 10; ++c)
        {
            builders.emplace_back(
                BuildColumnSegment(*result, *result->GetSelectColumns()->GetColumn(c)->GetMetadata(), c));
            processors.emplace_back(new CollectingProcessor(c));
        }
        SizeBoundedThreadPool pool(workers);
        // Blocks large enough that every pool size shares them out.
        uint64_t const block = 1300;
        // With ten columns and a single worker, more than one participant must share the block.
        // Otherwise the rounds could agree without any work having been divided.
        ASSERT_LT(1u, SizeBoundedThreadPool::Participants(10, block, 1));
        // The blocks start at 0 and 1300. The second would reach row 2600, so it must stop at the
        // 1200 rows left for the count of 2500 to hold.
        for (uint64_t start = 0; start < 2500; start += block)
        {
            std::vector<BulkConversionTask*> tasks;
            // One task per column means that no two tasks of a batch touch the same builder or
            // processor. The next batch, and the reading of m_values afterwards, rely on RunBatch
            // returning only when the tasks are done.
            for (uint16_t c = 0; c < 10; ++c)
                tasks.push_back(new BulkConversionTask(builders[c].get(), processors[c].get(), block, start));
            pool.RunBatch(tasks);
        }
        std::vector<std::vector<std::string>> values;
        for (auto const& processor : processors)
            values.push_back(processor->m_values);
        // The round without workers sets the values the others are held to. It is compared with
        // itself, so for that round the row count is the real check.
        if (first.empty())
            first = values;
        EXPECT_EQ(first, values) << workers;
        EXPECT_EQ(2500u, values[0].size());
    }
}

TEST_F(StatementLiveTest, AWorkerFailureReachesTheFetchingThreadAndThePoolGoesOn)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result = session.Run(MIXED);
    std::set<uint32_t> bound = {0, 3};
    ASSERT_TRUE(result->IsBulkFetchSupported(bound));
    CollectingProcessor good(0);
    CollectingProcessor bad(3, true);
    std::vector<IBulkProcessor*> processors = {&good, &bad};
    // The exception has to arrive with its own type, as thrown in Process, and not end the process
    // on a worker thread.
    EXPECT_THROW(result->BulkFetch(100, processors), std::runtime_error);
    // Every task was counted: the next block runs on the same pool.
    CollectingProcessor again(3);
    // The failing processor alone is replaced; the same result set carries on with its next block.
    processors = {&good, &again};
    EXPECT_EQ(100u, result->BulkFetch(100, processors));
}

TEST_F(StatementLiveTest, BulkFetchIsRefusedWithABinaryColumnAndInTheStreamingModes)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> binary = session.Run("select 1, '\\x00'::bytea");
    // Only the integer column is bound, yet the answer must be no: a bytea column rules out bulk
    // fetch even when it is not bound.
    std::set<uint32_t> bound = {0};
    EXPECT_FALSE(binary->IsBulkFetchSupported(bound));
    binary.reset();
    session.Client().DiscardPendingResults(session.Number());
    Session streaming = Open({{"SingleRowMode", "1"}});
    std::unique_ptr<ZEVResultSet> stream = streaming.Run("select 1");
    EXPECT_FALSE(stream->IsBulkFetchSupported(bound));
}

TEST_F(StatementLiveTest, ARowLimitShortensBulkBlocks)
{
    Session session = Open();
    session.Client().SetMaxRows(10);
    std::unique_ptr<ZEVResultSet> result = session.Run("select i from generate_series(1, 100) i");
    // The limit is lifted before anything is fetched, so the 10 rows below show that the limit in
    // force when the statement ran stays with its result.
    session.Client().SetMaxRows(0);
    std::set<uint32_t> bound = {0};
    ASSERT_TRUE(result->IsBulkFetchSupported(bound));
    CollectingProcessor processor(0);
    std::vector<IBulkProcessor*> processors = {&processor};
    // A block of 25 is cut to the 10 rows allowed, and the next call returns 0, the end of the
    // data, although the series has 100 rows.
    EXPECT_EQ(10u, result->BulkFetch(25, processors));
    EXPECT_EQ(0u, result->BulkFetch(25, processors));
}

TEST_F(StatementLiveTest, CopiedRowsOutliveTheSessionReadingTheFollowingResults)
{
    // The session frees its current result whenever it reads the next one or discards what is
    // pending: the copied-rows result set must keep its rows through both, row by row and in bulk.
    Session session = Open({{"UseMultipleStatements", "1"}});
    // Three statements go out in one query, giving three results to collect in order. They are all
    // taken before any is read, so the first two outlive the reading of their successors.
    session.Client().SendQuery(std::string(ROWS_250) + "; select 2; " + ROWS_250, session.Number());
    std::unique_ptr<ZEVResultSet> first(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, first);
    std::unique_ptr<ZEVResultSet> second(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, second);
    std::unique_ptr<ZEVResultSet> third(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, third);
    session.Client().DiscardPendingResults(session.Number());
    // With no current result left in the session, the rows read from here on can come only from
    // the result sets themselves.
    EXPECT_EQ(nullptr, session.Client().GetCurrentResult());
    EXPECT_EQ(Expected250(), Drain(*first));
    EXPECT_EQ("2;", Drain(*second));
    std::set<uint32_t> bound = {0, 1, 2};
    ASSERT_TRUE(third->IsBulkFetchSupported(bound));
    uint64_t total = 0;
    std::vector<std::vector<std::string>> const columns = BulkColumns(*third, 3, 100, total);
    EXPECT_EQ(250u, total);
    std::string bulk;
    // The column-wise values are turned back into rows, with "|" between cells and ";" after each
    // row, to match the text of Expected250.
    for (size_t row = 0; row < columns[0].size(); ++row)
        for (size_t c = 0; c < 3; ++c)
            bulk += columns[c][row] + ((c < 2) ? "|" : ";");
    EXPECT_EQ(Expected250(), bulk);
    // The results free their rows themselves; the connection goes on.
    first.reset();
    second.reset();
    third.reset();
    EXPECT_EQ("7;", Drain(*session.Run("select 7")));
}
