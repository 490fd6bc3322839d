// Completion codes and the order of results: leading row counts of 0, ODBC 2 and 3 behaviour, the
// executor's own verdict and when the processed count is published.

#include "ExecutionTestSupport.h"

#include "DAZ/ExecutedSQLInfo.h"
#include "DAZ/IResult.h"
#include "QueryExecution/Execution/ExecutionResults.h"
#include "Support/SupportException.h"

namespace ExecutionTest
{
    using Kadro::DAZ::ExecutedSQLInfo;
    using KadroFake::FakeColumn;
    using KadroFake::FakeQuery;
    using KadroFake::FakeResult;
    using KadroFake::Script;

    // Scripts the results of named queries and compares what the manager serves, reading the
    // current result through Current and stepping with MoveToNextResult.
    class ExecutionResultsTest : public ExecutionFixture
    {
    protected:
        // The info gives each count its own code, so that a walk over several counts of 0 can tell
        // which statement a count belongs to.
        static FakeResult Count(uint64_t in_count, ExecutedSQLInfo const& in_info)
        {
            FakeResult result = FakeResult::RowCount(in_count);
            result.executedSQLInfo = in_info;
            return result;
        }

        /// "rows n" or "set" for the current result, "none" without one.
        std::string Current()
        {
            // Looks without moving, so it can be called again at the same place. The codes keep
            // two counts of the same size apart.
            Kadro::DAZ::IResult* result = m_manager->GetCurrentResult();
            if (nullptr == result)
            {
                return "none";
            }
            if (Kadro::DAZ::RESULT_SET == result->GetResultType())
            {
                return "set";
            }
            // Reached for row counts only, as a result set returned above.
            uint64_t count = 0;
            result->GetRowCount(count);
            return "rows " + std::to_string(count) + " code " + std::to_string(result->GetExecutedSQLInfo().GetCode());
        }
    };

    TEST_F(ExecutionResultsTest, AnUpdateOfNoRowsIsNoDataUnderOdbc3AndSuccessUnderOdbc2)
    {
        Script().queries["UPDATE"].results = {Count(0, ExecutedSQLInfo::UPDATE_WHERE)};
        std::string const update = "rows 0 code " + std::to_string(ExecutedSQLInfo::UPDATE_WHERE.GetCode());

        PrepareScripted("UPDATE");
        // The code reports that no row was affected, yet the count is not lost: it is still the
        // current result on the next line.
        EXPECT_EQ(SQL_NO_DATA, Execute());
        EXPECT_EQ(update, Current());

        // Set before the statement is prepared again, so both prepare and execute run under
        // version 2. The result is the same and only the code differs.
        m_statement->GetDiagManager().SetODBCVersion(2);
        PrepareScripted("UPDATE");
        EXPECT_EQ(SQL_SUCCESS, Execute());
        EXPECT_EQ(update, Current());
    }

    TEST_F(ExecutionResultsTest, LeadingZeroCountsAreServedOneByOneBeforeTheResultSet)
    {
        FakeQuery& query = Script().queries["BATCH"];
        // The counts of 0 before the set are read ahead by the execute. The last count stands
        // behind the set and is reached by moving on.
        query.results = {Count(0, ExecutedSQLInfo::INSERT), Count(0, ExecutedSQLInfo::DELETE_WHERE),
                         FakeResult::Rows({FakeColumn{"n", SQL_INTEGER}}, {{std::string("1")}}),
                         Count(3, ExecutedSQLInfo::UPDATE_WHERE)};
        PrepareScripted("BATCH");
        // A first count of 0 does not make the whole batch SQL_NO_DATA, because a result set
        // follows it.
        ASSERT_EQ(SQL_SUCCESS, Execute());

        // The first result is current right after the execute, so it is noted before the first
        // move; moving first would skip it.
        std::vector<std::string> walk = {Current()};
        while (m_manager->MoveToNextResult())
        {
            walk.push_back(Current());
        }
        // After the move that returned false there is no current result, which adds the final
        // "none".
        walk.push_back(Current());
        EXPECT_EQ(std::vector<std::string>(
                      {"rows 0 code " + std::to_string(ExecutedSQLInfo::INSERT.GetCode()),
                       "rows 0 code " + std::to_string(ExecutedSQLInfo::DELETE_WHERE.GetCode()), "set",
                       "rows 3 code " + std::to_string(ExecutedSQLInfo::UPDATE_WHERE.GetCode()), "none"}),
                  walk);
        // Past the end it stays there.
        EXPECT_FALSE(m_manager->MoveToNextResult());
    }

    TEST_F(ExecutionResultsTest, AnExecuteAgainServesItsOwnResultsWhateverTheLastOneLeft)
    {
        FakeQuery& query = Script().queries["BATCH"];
        query.results = {Count(0, ExecutedSQLInfo::INSERT), Count(0, ExecutedSQLInfo::DELETE_WHERE),
                         FakeResult::Rows({FakeColumn{"n", SQL_INTEGER}}, {{std::string("1")}})};
        // With a verdict from the executor the execute returns that verdict, here
        // SQL_SUCCESS_WITH_INFO, although the first count is 0.
        query.verdict = Kadro::DAZ::IQueryExecutor::RESULT_SUCCESS_WITH_INFO;
        std::vector<std::string> const expected = {
            "rows 0 code " + std::to_string(ExecutedSQLInfo::INSERT.GetCode()),
            "rows 0 code " + std::to_string(ExecutedSQLInfo::DELETE_WHERE.GetCode()), "set", "none"};
        // One prepare serves both executes below, so leftovers of the first run could reach the
        // second.
        PrepareScripted("BATCH", Kadro::ODBC::QueryExecutor::MODE_PREPARE);
        SQLULEN processed = 99;
        SetProcessed(&processed);

        // The first run is left with a cached count unserved, then walked to its end.
        for (size_t served : {size_t(1), expected.size()})
        {
            processed = 99;
            ASSERT_EQ(SQL_SUCCESS_WITH_INFO, Execute());
            // The execute itself writes the 0 over the 99; the real count is held back while
            // results remain.
            EXPECT_EQ(0u, processed);
            std::vector<std::string> walk = {Current()};
            while (walk.size() < served)
            {
                bool const moved = m_manager->MoveToNextResult();
                walk.push_back(Current());
                // Ends the walk if the results run out early. The list is then too short and the
                // comparison fails, where the loop would otherwise pad it with "none".
                if (!moved)
                {
                    break;
                }
            }
            // Compares against the first entries of the expected list, as many as this round was
            // to serve.
            EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + served), walk);
        }
        // The processed count waited for the end of the second run's results.
        EXPECT_EQ(1u, processed);
    }

    TEST_F(ExecutionResultsTest, ANonZeroCountStopsTheCachingAndIsCurrent)
    {
        Script().queries["DELETE"].results = {Count(5, ExecutedSQLInfo::DELETE_WHERE)};
        PrepareScripted("DELETE");
        // The single count is 5, so the execute has nothing to read past and the count is current
        // at once.
        EXPECT_EQ(SQL_SUCCESS, Execute());
        EXPECT_EQ("rows 5 code " + std::to_string(ExecutedSQLInfo::DELETE_WHERE.GetCode()), Current());
        EXPECT_FALSE(m_manager->MoveToNextResult());
    }

    TEST_F(ExecutionResultsTest, NoResultsAtAllIsNoData)
    {
        Script().queries["NOTHING"].results.clear();
        PrepareScripted("NOTHING");
        // No result at all and a lone count of 0 give the same code; Current tells them apart,
        // with "none" here.
        EXPECT_EQ(SQL_NO_DATA, Execute());
        EXPECT_EQ("none", Current());
    }

    TEST_F(ExecutionResultsTest, WithTheExecutorsVerdictTheProcessedCountWaitsForTheEndOfTheResults)
    {
        FakeQuery& query = Script().queries["TWO"];
        query.results = {Count(4, ExecutedSQLInfo::INSERT), Count(6, ExecutedSQLInfo::INSERT)};
        query.verdict = Kadro::DAZ::IQueryExecutor::RESULT_SUCCESS_WITH_INFO;
        PrepareScripted("TWO");
        SQLULEN processed = 99;
        SetProcessed(&processed);

        // Neither count is 0, so the first one is current and the second is still to come.
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Execute());
        EXPECT_EQ(0u, processed);
        ASSERT_TRUE(m_manager->MoveToNextResult());
        // Moving to the second count is not the end yet. The count is published by the move that
        // finds nothing more, two lines on.
        EXPECT_EQ(0u, processed);
        EXPECT_FALSE(m_manager->MoveToNextResult());
        EXPECT_EQ(1u, processed);

        // Without a current result the count is published at once.
        FakeQuery& empty = Script().queries["ZERO"];
        // A lone count of 0 gives SQL_NO_DATA even though the executor's verdict is success.
        empty.results = {Count(0, ExecutedSQLInfo::INSERT)};
        empty.verdict = Kadro::DAZ::IQueryExecutor::RESULT_SUCCESS;
        PrepareScripted("ZERO");
        // Back to the marker, as the last part left 1 here. The 1 expected below is then written
        // by this execute, before any move.
        processed = 99;
        EXPECT_EQ(SQL_NO_DATA, Execute());
        EXPECT_EQ(1u, processed);
    }

    TEST_F(ExecutionResultsTest, AFailedSingleSetIsAnErrorWithoutResults)
    {
        FakeQuery& query = Script().queries["FAIL"];
        // The status marks the parameter set as failed. With a single set the whole execute is an
        // error, returned as a code and not thrown.
        query.status = Kadro::DAZ::DAZ_PARAMSET_ERROR;
        PrepareScripted("FAIL");
        EXPECT_EQ(SQL_ERROR, Execute());
        EXPECT_EQ("none", Current());
        EXPECT_FALSE(Executor().HasResults());
    }

    TEST_F(ExecutionResultsTest, AnExecuteRecordsItsFirstResultInTheDiagnosticsHeader)
    {
        FakeResult known = FakeResult::Rows({FakeColumn{"n", SQL_INTEGER}}, {{std::string("1")}, {std::string("2")}});
        // The number of rows alone does not fill the count, so it is stated. The copy below has
        // the same rows and differs in this field only.
        known.rowCount = 2;
        known.executedSQLInfo = ExecutedSQLInfo::SELECT_CURSOR;
        FakeResult unknown = known;
        unknown.rowCount = Kadro::DAZ::ROW_COUNT_UNKNOWN;
        struct Case
        {
            char const* name;
            std::vector<FakeResult> results;
            SQLRETURN code;
            // Expected SQL_DIAG_ROW_COUNT, -1 where the first result is a set; cursorRowCount is
            // the reverse, -1 where the first result is a count.
            SQLLEN rowCount;
            SQLLEN cursorRowCount;
            ExecutedSQLInfo info;
        };
        // The last case shows that the header follows the first result alone: a count of 0 comes
        // first, so the size 2 of the set behind it does not appear.
        std::vector<Case> const cases = {
            {"a set of known size", {known}, SQL_SUCCESS, -1, 2, ExecutedSQLInfo::SELECT_CURSOR},
            {"a set of unknown size", {unknown}, SQL_SUCCESS, -1, -1, ExecutedSQLInfo::SELECT_CURSOR},
            {"a count", {Count(5, ExecutedSQLInfo::DELETE_WHERE)}, SQL_SUCCESS, 5, -1, ExecutedSQLInfo::DELETE_WHERE},
            {"a count of 0",
             {Count(0, ExecutedSQLInfo::UPDATE_WHERE)},
             SQL_NO_DATA,
             0,
             -1,
             ExecutedSQLInfo::UPDATE_WHERE},
            {"a count of 0 before a set",
             {Count(0, ExecutedSQLInfo::INSERT), known},
             SQL_SUCCESS,
             0,
             -1,
             ExecutedSQLInfo::INSERT},
        };
        Kadro::ODBC::DiagManager& diagnostics = m_statement->GetDiagManager();
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The case's name serves as the query text, so each case has a script of its own.
            Script().queries[c.name].results = c.results;
            PrepareScripted(c.name);
            diagnostics.OnNoResult();
            EXPECT_EQ(c.code, Execute());
            // 99 is none of the expected row counts, so a field that was not written fails the
            // comparison. Both counts are SQLLEN and the function code is SQLINTEGER, as ODBC
            // defines these fields.
            SQLLEN rowCount = 99;
            SQLLEN cursorRowCount = 99;
            SQLINTEGER function = 99;
            EXPECT_EQ(SQL_SUCCESS, diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_ROW_COUNT, &rowCount, 0, nullptr));
            EXPECT_EQ(SQL_SUCCESS,
                      diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_CURSOR_ROW_COUNT, &cursorRowCount, 0, nullptr));
            EXPECT_EQ(SQL_SUCCESS,
                      diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &function, 0, nullptr));
            EXPECT_EQ(c.rowCount, rowCount);
            EXPECT_EQ(c.cursorRowCount, cursorRowCount);
            EXPECT_EQ(c.info.GetCode(), function);
        }

        // Completed by SQLParamData, a set's size stays unknown as it always did there.
        FakeQuery& pushed = Script().queries["PUSHED"];
        // The same set gave a cursor row count of 2 in the first case above, so the -1 at the end
        // comes from the way the execute is completed.
        pushed.results = {known};
        pushed.parameterCount = 1;
        PrepareScripted("PUSHED");
        SQLINTEGER value = 0;
        // Makes the execute stop with SQL_NEED_DATA and wait for the value.
        SQLLEN length = SQL_DATA_AT_EXEC;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, &length);
        ASSERT_EQ(SQL_NEED_DATA, Execute());
        bool found = false;
        // The pointer handed back is the one that was bound, by which an application knows which
        // parameter is wanted.
        EXPECT_EQ(&value, Executor().GetNextNeedDataPtr(found));
        ASSERT_TRUE(found);
        SQLINTEGER const seven = 7;
        Executor().PutData(const_cast<SQLINTEGER*>(&seven), sizeof(seven));
        // Asking again closes the pushed value. Null means that no parameter is left, so the
        // execute can be completed.
        EXPECT_EQ(nullptr, Executor().GetNextNeedDataPtr(found));
        diagnostics.OnNoResult();
        ASSERT_EQ(SQL_SUCCESS, Executor().CompleteExecution());
        SQLLEN cursorRowCount = 99;
        EXPECT_EQ(SQL_SUCCESS, diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_CURSOR_ROW_COUNT, &cursorRowCount, 0, nullptr));
        EXPECT_EQ(-1, cursorRowCount);
    }

    TEST_F(ExecutionResultsTest, ResultsMoveForwardOnly)
    {
        Kadro::ODBC::ExecutionResults results(*m_statement);
        // A Reset to the start is refused with an exception and not ignored, even on an object
        // that has no results yet.
        EXPECT_THROW(results.Reset(), Kadro::Support::InvalidOperationException);
        // Freshly built and given no results, it answers with null and false where Reset throws.
        EXPECT_EQ(nullptr, results.GetCurrentResult());
        EXPECT_FALSE(results.Next());
    }
}
