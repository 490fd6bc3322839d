// Statements through the driver's data engine: the single-row stream, row limits and a stream
// closed early.

#include "StatementLiveTestSupport.h"

// The stream holds one row at a time: reading many rows leaves the memory in use where the first
// rows left it. (Were the rows kept, the 20,000 of about 300 bytes each would add some 6 MB.)
TEST_F(StatementLiveTest, TheSingleRowStreamHoldsOneRowAtATime)
{
    Session session = Open({{"SingleRowMode", "1"}});
    std::unique_ptr<ZEVResultSet> result = session.Run("select i, repeat('x', 200) from generate_series(1, 20000) i");
    ASSERT_NE(nullptr, result);
    int moved = 0;
    // The first rows size the buffers.
    for (; moved < 1000; ++moved)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    size_t const settled = KadroTest::AllocatedBytes();
    size_t peak = settled;
    std::string last;
    while (result->Move(DAZ_DIR_NEXT, 0))
    {
        ++moved;
        if (0 == moved % 500)
        {
            last = Cell(*result, 0);
            peak = std::max(peak, KadroTest::AllocatedBytes());
        }
    }
    EXPECT_EQ(20000, moved);
    EXPECT_EQ("20000", last);
    EXPECT_LT(peak - settled, 1u << 20) << "bytes in use grew from " << settled << " to " << peak;
}

TEST_F(StatementLiveTest, AnErrorInTheMiddleOfASingleRowStreamIsAnErrorNotTheEndOfData)
{
    Session session = Open({{"SingleRowMode", "1"}});
    std::unique_ptr<ZEVResultSet> result = session.Run("select 1 / (150 - i) from generate_series(1, 300) i");
    ASSERT_NE(nullptr, result);
    int moved = 0;
    EXPECT_EQ("22012", StateAtTheEnd(*result, moved));
    EXPECT_EQ(149, moved);
    result.reset();
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

TEST_F(StatementLiveTest, ARowLimitEndsTheRowsAndLeavesTheConnectionFree)
{
    for (Values const& settings : {Values{}, Values{{"SingleRowMode", "1"}}, Values{{"UseMultipleStatements", "1"}}})
    {
        Session session = Open(settings);
        session.Client().SetMaxRows(5);
        std::unique_ptr<ZEVResultSet> result = session.Run("select i from generate_series(1, 1000) i");
        session.Client().SetMaxRows(0);
        EXPECT_EQ("1;2;3;4;5;", Drain(*result));
        result.reset();
        session.Client().DiscardPendingResults(session.Number());
        EXPECT_EQ("1;", Drain(*session.Run("select 1")));
    }
}

TEST_F(StatementLiveTest, ClosingAStreamAfterThreeRowsCancelsTheRest)
{
    Session session = Open({{"SingleRowMode", "1"}});
    std::unique_ptr<ZEVResultSet> result = session.Run("select i, pg_sleep(0.001) from generate_series(1, 100000) i");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    auto const started = std::chrono::steady_clock::now();
    result->CloseCursor();
    EXPECT_TRUE(result->IsClosed());
    EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    result.reset();
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}
