// Parameter rows cut around SQL_PARAM_IGNORE, the mappings between the two numberings, and the
// status set's transitions, counts and rows processed.

#include "ParametersTestSupport.h"

#include "QueryExecution/Parameters/ParameterSetStatusSet.h"
#include "QueryExecution/Parameters/ParameterSets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ParametersTest
{
    using Kadro::DAZ::DAZParamSetStatus;
    using Kadro::ODBC::ParameterSets;
    using Kadro::ODBC::ParameterSetStatusSet;

    namespace
    {
        // Writes each run as {first application row from 0, number of rows, sets before the run}.
        // No runs give an empty string.
        std::string Chunks(ParameterSets const& in_sets)
        {
            std::string text;
            for (auto const& chunk : in_sets.GetChunks())
            {
                text += "{" + std::to_string(chunk.StartOffset) + "," + std::to_string(chunk.Count) + "," +
                        std::to_string(chunk.DAZOffset) + "}";
            }
            return text;
        }

        /// The application rows (from 1) the iterator visits.
        std::vector<uint64_t> Visited(ParameterSets const& in_sets)
        {
            std::vector<uint64_t> rows;
            // With false the iterator starts before the first set, so it has to be advanced once
            // before the current row is read.
            ParameterSets::Iterator iterator(in_sets, false);
            while (iterator.GetNextParameterSet())
            {
                rows.push_back(iterator.GetCurrentRow());
            }
            return rows;
        }
    }

    // Adds nothing to the base; it gives these tests a suite name of their own.
    class ParameterSetsTest : public StatementTest
    {
    };

    TEST_F(ParameterSetsTest, RowsAreCutAroundIgnoredOnes)
    {
        struct Case
        {
            std::vector<SQLUSMALLINT> operations; // empty: no operation array
            SQLULEN size;
            std::string chunks;
            // Counts ignored rows too, whereas the field after it counts the rows that are run.
            uint64_t total;
            uint64_t sets;
            std::vector<uint64_t> rows;
        };
        // In the second case rows 1, 4, 5 and 7 run. They form runs of 1, 2 and 1 rows starting at
        // offsets 0, 3 and 6, and the last number of each run adds up the counts before it: 0, 1,
        // 3. When all rows are ignored there is no run, but the total stays 3.
        std::vector<Case> const cases = {
            {{}, 5, "{0,5,0}", 5, 5, {1, 2, 3, 4, 5}},
            {{0, 1, 1, 0, 0, 1, 0}, 7, "{0,1,0}{3,2,1}{6,1,3}", 7, 4, {1, 4, 5, 7}},
            {{1, 1, 0, 1}, 4, "{2,1,0}", 4, 1, {3}},
            {{1, 1, 1}, 3, "", 3, 0, {}},
            // Only 1 ignores a row.
            {{2, 0, 1}, 3, "{0,2,0}", 3, 2, {1, 2}},
            {{}, 0, "", 0, 0, {}},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.chunks + " size " + std::to_string(c.size));
            // A writable copy, since the cases are const and the descriptor is given a plain
            // pointer.
            std::vector<SQLUSMALLINT> operations = c.operations;
            SetParamsetSize(c.size);
            // An empty vector may return a non-null pointer from data(), so the absence of an
            // array is passed as an explicit null.
            SetOperations(operations.empty() ? nullptr : operations.data());
            ParameterSets sets(Apd(), true);
            EXPECT_EQ(c.chunks, Chunks(sets));
            EXPECT_EQ(c.total, sets.GetTotalNumParameterSets());
            EXPECT_EQ(c.sets, sets.GetNumParameterSets());
            EXPECT_EQ(c.rows, Visited(sets));
            // Both mappings agree with the visiting order.
            for (size_t k = 0; k < c.rows.size(); ++k)
            {
                // Sets count from 1 in both directions, but application rows do not: the forward
                // mappings return a row from 1, the backward one takes it from 0. In the second
                // case set 2 maps to row 4, and offset 3 maps back to set 2.
                EXPECT_EQ(static_cast<int64_t>(c.rows[k]),
                          sets.MapDAZIParameterSetToApplicationParameterSet(static_cast<int64_t>(k + 1)));
                EXPECT_EQ(c.rows[k], sets.MapDAZIParameterSetToApplicationParameterSetStrict(k + 1));
                EXPECT_EQ(k + 1, sets.MapApplicationParameterSetToDAZIParameterSet(c.rows[k] - 1));
            }
            // Numbers for no row pass through; one past the end is an unknown row.
            EXPECT_EQ(-1, sets.MapDAZIParameterSetToApplicationParameterSet(-1));
            EXPECT_EQ(0, sets.MapDAZIParameterSetToApplicationParameterSet(0));
            // Where no row runs, set 1 is already past the end.
            EXPECT_EQ(SQL_ROW_NUMBER_UNKNOWN,
                      sets.MapDAZIParameterSetToApplicationParameterSet(static_cast<int64_t>(c.sets + 1)));
        }
    }

    // One object is rebuilt through all cases and compared with a newly made one after each step.
    TEST_F(ParameterSetsTest, RebuiltSetsAnswerAsNewOnesWhateverTheyHeldBefore)
    {
        // Through every case twice, so each count of runs (none, one, several) follows each other.
        std::vector<std::vector<SQLUSMALLINT>> const operations = {
            {}, {0, 1, 1, 0, 0, 1, 0}, {1, 1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {0, 1, 0, 1, 0}};
        // Starts from the smallest state, a single row without an operation array.
        SetParamsetSize(1);
        SetOperations(nullptr);
        ParameterSets rebuilt(Apd(), true);
        for (int pass = 0; pass < 2; ++pass)
        {
            for (std::vector<SQLUSMALLINT> const& ops : operations)
            {
                std::vector<SQLUSMALLINT> rows = ops;
                // An empty list stands for three rows without an operation array.
                SetParamsetSize(rows.empty() ? 3 : rows.size());
                SetOperations(rows.empty() ? nullptr : rows.data());
                ParameterSets const made(Apd(), true);
                rebuilt.Rebuild(Apd(), true);
                SCOPED_TRACE(Chunks(made));
                EXPECT_EQ(Chunks(made), Chunks(rebuilt));
                EXPECT_EQ(made.GetNumParameterSets(), rebuilt.GetNumParameterSets());
                EXPECT_EQ(Visited(made), Visited(rebuilt));
                // The expected rows come from the new object and the lookups go to the rebuilt
                // one. These lookups also leave it in a used state before the next Rebuild, which
                // must not answer from positions in the old runs.
                std::vector<uint64_t> const visited = Visited(made);
                for (size_t k = 0; k < visited.size(); ++k)
                {
                    EXPECT_EQ(visited[k], rebuilt.MapDAZIParameterSetToApplicationParameterSetStrict(k + 1));
                    EXPECT_EQ(k + 1, rebuilt.MapApplicationParameterSetToDAZIParameterSet(visited[k] - 1));
                }
            }
        }
        // A statement without parameters after several runs.
        rebuilt.Rebuild(Apd(), false);
        // The descriptor still holds the five rows of the last case; without parameters neither
        // its size nor its operations count, and one set remains.
        EXPECT_EQ("{0,1,0}", Chunks(rebuilt));
        EXPECT_EQ(std::vector<uint64_t>({1}), Visited(rebuilt));
    }

    TEST_F(ParameterSetsTest, AStatementWithoutParametersRunsOneSet)
    {
        // With parameters, a size of 0 gives no set at all. The false passed below is what makes
        // it one.
        SetParamsetSize(0);
        ParameterSets sets(Apd(), false);
        EXPECT_EQ("{0,1,0}", Chunks(sets));
        EXPECT_EQ(1u, sets.GetTotalNumParameterSets());
        EXPECT_EQ(1u, sets.GetNumParameterSets());
        // With true the iterator already stands on the first set, so its row can be read at once
        // and the first advance finds nothing more.
        ParameterSets::Iterator iterator(sets, true);
        EXPECT_EQ(1u, iterator.GetCurrentRow());
        EXPECT_FALSE(iterator.GetNextParameterSet());
    }

    TEST_F(ParameterSetsTest, ACopyHasTheSameChunksAndItsOwnCache)
    {
        // Rows 1, 3 and 4 run, in the two runs {0,1,0} and {2,2,1}.
        std::vector<SQLUSMALLINT> operations = {0, 1, 0, 0};
        SetParamsetSize(4);
        SetOperations(operations.data());
        ParameterSets sets(Apd(), true);
        // Looked up before the copy is made, so the original has already answered from its second
        // run.
        EXPECT_EQ(3, sets.MapDAZIParameterSetToApplicationParameterSet(2));
        ParameterSets copy(sets);
        EXPECT_EQ(Chunks(sets), Chunks(copy));
        // The copy is asked for the first run and then for the end of the second, so it has to
        // find its place in both directions without relying on the original.
        EXPECT_EQ(1, copy.MapDAZIParameterSetToApplicationParameterSet(1));
        EXPECT_EQ(4, copy.MapDAZIParameterSetToApplicationParameterSet(3));
    }

    using ParameterSetsDeathTest = ParameterSetsTest;

    TEST_F(ParameterSetsDeathTest, AnIgnoredRowHasNoDataStoreNumber)
    {
        std::vector<SQLUSMALLINT> operations = {0, 1, 0};
        SetParamsetSize(3);
        SetOperations(operations.data());
        ParameterSets sets(Apd(), true);
        // The argument is a row offset from 0, so 1 is the ignored second row. The process ends
        // because such a row has no set number to return.
        EXPECT_DEATH(sets.MapApplicationParameterSetToDAZIParameterSet(1), "Ignored parameter set index 1");
        // Two sets run here, so 3 is past the end. The strict mapping ends the process where the
        // other one answers SQL_ROW_NUMBER_UNKNOWN. Each death check runs in a child process, so
        // the object can be used for both.
        EXPECT_DEATH(sets.MapDAZIParameterSetToApplicationParameterSetStrict(3), "Invalid row 3");
    }

    class StatusSetTest : public StatementTest
    {
    protected:
        // Held by the fixture, so it outlives the status sets that the tests build on it as
        // locals.
        DescribingExecutor m_executor;
    };

    TEST_F(StatusSetTest, TransitionsFollowTheTable)
    {
        // Rows: the new status; columns: the entry before (0, 1, 5, 6, 7); cells: the entry after.
        struct Row
        {
            DAZParamSetStatus status;
            SQLUSMALLINT after[5];
        };
        SQLUSMALLINT const before[5] = {SQL_PARAM_SUCCESS, SQL_PARAM_DIAG_UNAVAILABLE, SQL_PARAM_ERROR,
                                        SQL_PARAM_SUCCESS_WITH_INFO, SQL_PARAM_UNUSED};
        // The status that takes an unused entry to the value at the same index of the array above;
        // the two orders have to match.
        DAZParamSetStatus const reach[5] = {Kadro::DAZ::DAZ_PARAMSET_SUCCESS, Kadro::DAZ::DAZ_PARAMSET_DIAG_UNAVAILABLE,
                                            Kadro::DAZ::DAZ_PARAMSET_ERROR, Kadro::DAZ::DAZ_PARAMSET_SUCCESS_WITH_INFO,
                                            Kadro::DAZ::DAZ_PARAMSET_UNUSED};
        // An error is never replaced. A plain success does not hide an earlier success with info,
        // so 6 stays 6. In the other cells the new status wins, even where it tells less: an
        // unavailable diagnosis turns 6 into 1.
        Row const table[] = {
            {Kadro::DAZ::DAZ_PARAMSET_SUCCESS, {0, 0, 5, 6, 0}},
            {Kadro::DAZ::DAZ_PARAMSET_SUCCESS_WITH_INFO, {6, 6, 5, 6, 6}},
            {Kadro::DAZ::DAZ_PARAMSET_UNUSED, {7, 7, 5, 7, 7}},
            {Kadro::DAZ::DAZ_PARAMSET_DIAG_UNAVAILABLE, {1, 1, 5, 1, 1}},
            {Kadro::DAZ::DAZ_PARAMSET_ERROR, {5, 5, 5, 5, 5}},
        };
        for (Row const& row : table)
        {
            for (int column = 0; column < 5; ++column)
            {
                SCOPED_TRACE("status " + std::to_string(row.status) + " before " + std::to_string(before[column]));
                // 99 is no parameter status, so finding 7 in both entries afterwards proves that
                // the constructor wrote them.
                SQLUSMALLINT statuses[2] = {99, 99};
                SetParamsetSize(2);
                SetStatusArray(statuses);
                ParameterSets sets(Apd(), true);
                ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
                EXPECT_EQ(SQL_PARAM_UNUSED, statuses[0]);
                EXPECT_EQ(SQL_PARAM_UNUSED, statuses[1]);
                // The starting state is reached through SetStatus instead of being written into
                // the array, so the status set takes part in both transitions.
                statusSet.SetStatus(2, reach[column]);
                ASSERT_EQ(before[column], statuses[1]);
                statusSet.SetStatus(2, row.status);
                EXPECT_EQ(row.after[column], statuses[1]);
                EXPECT_EQ(SQL_PARAM_UNUSED, statuses[0]);
                // The counts follow the entries: set 1 is unused throughout.
                bool const success = (SQL_PARAM_SUCCESS == statuses[1]) ||
                                     (SQL_PARAM_SUCCESS_WITH_INFO == statuses[1]) ||
                                     (SQL_PARAM_DIAG_UNAVAILABLE == statuses[1]);
                // An unavailable diagnosis counts as a success here, and an unused entry as
                // neither success nor failure.
                EXPECT_EQ(success, statusSet.AnySucceeded());
                EXPECT_EQ(SQL_PARAM_ERROR == statuses[1], statusSet.AnyFailed());
            }
        }
    }

    TEST_F(StatusSetTest, AStatusOutsideTheTableIsRefusedAndChangesNothing)
    {
        SQLUSMALLINT statuses[1] = {0};
        SetParamsetSize(1);
        SetStatusArray(statuses);
        ParameterSets sets(Apd(), true);
        ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
        // 5 is the ODBC word for an error but no status of the data source's own enumeration, so
        // the numbers of the two are not interchangeable. The -1 -1 says that no cell is named.
        EXPECT_EQ("HY000 InvalidExecStatusCode -1 -1",
                  Outcome([&] { statusSet.SetStatus(1, static_cast<DAZParamSetStatus>(5)); }));
        EXPECT_EQ(SQL_PARAM_UNUSED, statuses[0]);
        EXPECT_EQ(Kadro::DAZ::DAZ_PARAMSET_UNUSED, statusSet.GetStatus(1));
        // Written behind the back of the status set: GetStatus reads the application's array and
        // refuses a word it cannot translate.
        statuses[0] = 3;
        EXPECT_EQ("HY000 InvalidExecStatusCode -1 -1", Outcome([&] { statusSet.GetStatus(1); }));
    }

    TEST_F(StatusSetTest, RowsProcessed)
    {
        struct Case
        {
            std::string name;
            std::vector<SQLUSMALLINT> operations;
            // Set number, counted from 1 over the rows that run, and the status reported for it,
            // in order of arrival.
            std::vector<std::pair<uint64_t, DAZParamSetStatus>> reports;
            uint64_t processed;
            std::vector<SQLUSMALLINT> statuses;
        };
        auto const S = Kadro::DAZ::DAZ_PARAMSET_SUCCESS;
        auto const E = Kadro::DAZ::DAZ_PARAMSET_ERROR;
        auto const U = Kadro::DAZ::DAZ_PARAMSET_UNUSED;
        // In the first two cases row 3 is the only one that runs, as set 1. Its success takes the
        // count over the ignored row 4 to the end; its failure stops the count at 3. Three
        // successes followed by an unused report for set 3 bring the count back from 3 to 2.
        // Before any report it is 1, not 0.
        std::vector<Case> const cases = {
            {"trailing ignored rows count once the last set succeeded", {1, 1, 0, 1}, {{1, S}}, 4, {7, 7, 0, 7}},
            {"a failed last set stops the count there", {1, 1, 0, 1}, {{1, E}}, 3, {7, 7, 5, 7}},
            {"before any report", {0, 0, 0}, {}, 1, {7, 7, 7}},
            {"a set reported unused lowers the highest set", {0, 0, 0}, {{1, S}, {2, S}, {3, S}, {3, U}}, 2, {0, 0, 7}},
            {"a failure in the middle", {0, 0, 0, 0, 0}, {{1, S}, {2, S}, {3, E}}, 3, {0, 0, 5, 7, 7}},
            {"every row ignored", {1, 1}, {}, 2, {7, 7}},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::vector<SQLUSMALLINT> operations = c.operations;
            // Filled with a value that is no status, so the entries of ignored rows are shown to
            // be set to unused as well.
            std::vector<SQLUSMALLINT> statuses(operations.size(), 99);
            SetParamsetSize(operations.size());
            SetOperations(operations.data());
            SetStatusArray(statuses.data());
            ParameterSets sets(Apd(), true);
            ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
            for (auto const& report : c.reports)
            {
                // The order matters: a later report for the same set changes the earlier entry and
                // can lower the count.
                statusSet.SetStatus(report.first, report.second);
            }
            EXPECT_EQ(c.processed, statusSet.GetParamsProcessed());
            EXPECT_EQ(c.statuses, statuses);
        }
    }

    TEST_F(StatusSetTest, WithoutAnApplicationArrayTheCountsStillWork)
    {
        // No status array is attached, so the statuses have to be kept by the set itself.
        SetParamsetSize(3);
        ParameterSets sets(Apd(), true);
        ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
        EXPECT_FALSE(statusSet.IsEmpty());
        EXPECT_EQ(3u, statusSet.GetStatusSetCount());
        statusSet.SetStatus(1, Kadro::DAZ::DAZ_PARAMSET_SUCCESS);
        statusSet.SetStatus(2, Kadro::DAZ::DAZ_PARAMSET_ERROR);
        EXPECT_TRUE(statusSet.AnySucceeded());
        EXPECT_TRUE(statusSet.AnyFailed());
        // The highest reported set is 2 and it failed, so the unreported third one does not count.
        EXPECT_EQ(2u, statusSet.GetParamsProcessed());
        EXPECT_EQ(Kadro::DAZ::DAZ_PARAMSET_ERROR, statusSet.GetStatus(2));

        // An application array attached later is written from then on, and not reset.
        SQLUSMALLINT statuses[3] = {0, 5, 7};
        SetStatusArray(statuses);
        // The status set takes the new array from the descriptor here. Entries already in it stay,
        // which the 5 at index 1 shows; a reset would have made it 7.
        statusSet.UpdateStatusArrayPtr(Ipd());
        statusSet.SetStatus(3, Kadro::DAZ::DAZ_PARAMSET_SUCCESS_WITH_INFO);
        EXPECT_EQ(SQL_PARAM_SUCCESS_WITH_INFO, statuses[2]);
        EXPECT_EQ(SQL_PARAM_ERROR, statuses[1]);
    }

    TEST_F(StatusSetTest, AllIgnoredIsEmpty)
    {
        SQLUSMALLINT operations[2] = {1, 1};
        SetParamsetSize(2);
        SetOperations(operations);
        ParameterSets sets(Apd(), true);
        ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
        // Emptiness goes by the sets that run and not by the rows: two rows are bound, but none of
        // them runs.
        EXPECT_TRUE(statusSet.IsEmpty());
        EXPECT_EQ(0u, statusSet.GetStatusSetCount());
        // With no set to report on, neither answer may be true, so a caller cannot take the
        // absence of failures for a success.
        EXPECT_FALSE(statusSet.AnySucceeded());
        EXPECT_FALSE(statusSet.AnyFailed());
    }
}
