// The query executor's defaults, the walk over its results, the data engine's Prepare defaults and
// the executed-statement codes.

#include "FakeStoreFixture.h"

#include "DAZ/DAZResults.h"
#include "DAZ/DAZSimpleRowCountResult.h"
#include "DAZ/ExecutedSQLInfo.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IDataEngine.h"
#include "DAZ/IParameterSet.h"
#include "DAZ/IParameterSetStatusSet.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "FakeDataEngine.h"
#include "FakeQueryExecutor.h"
#include "FakeResultSet.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    /// An executor over results given by the test, keeping every default of the interface.
    class ResultsExecutor : public IQueryExecutor
    {
    public:
        // The results are borrowed and must outlive the executor and its walks. Null is allowed
        // and stands for an execution without results.
        explicit ResultsExecutor(IResults* in_results) : m_results(in_results) {}

        void CancelExecute() override {}
        void ClearCancel() override {}
        void PopulateParameters(IParameterManager*) override {}
        void PushParamData(uint64_t, IParameterSource*) override {}
        void FinalizePushedParamData() override {}
        void Execute(IWarningListener*, IParameterSetIter*, IParameterSetIter*, IParameterSetStatusSet*) override {}
        // Overriding this overload hides the inherited one that takes a verdict and starts a walk.
        // The using declaration below brings it back, and the tests call it.
        IResults* GetResults() override { return m_results; }
        using IQueryExecutor::GetResults;
        uint16_t GetNumParams() override { return 0; }

    private:
        IResults* m_results;
    };

    /// Results that know which parameter set each came from.
    class SourcedResults : public DAZResults
    {
    public:
        // The fixed 42 lets a test see that a walk passes this question on to the results it runs
        // over.
        bool GetSourceParameterSet(uint64_t& out_index) const override
        {
            out_index = 42;
            return true;
        }
    };

    class QueryExecutorTest : public FakeStoreTest
    {
    protected:
        // Supplies the listener, sets and statuses that every step asks for, so the tests can name
        // just the walk.
        IResult* Next(IQueryExecutor::Results& io_results)
        {
            return io_results.Next(m_statementListener, m_noSets, m_noStatuses);
        }

        /// Never read by the default walk.
        class NoSets : public IParameterSetIter
        {
        public:
            bool Next() override { return false; }
            IParameterSet* GetParameterSet() override { return nullptr; }
            uint64_t GetParameterSetIndex() override { return 0; }
            uint64_t GetParameterSetCount() override { return 0; }
            bool IsEmpty() override { return true; }
        } m_noSets;

        class NoStatuses : public IParameterSetStatusSet
        {
        public:
            DAZParamSetStatus GetStatus(uint64_t) override { return DAZ_PARAMSET_UNUSED; }
            void SetStatus(uint64_t, DAZParamSetStatus) override {}
            uint64_t GetStatusSetCount() const override { return 0; }
            bool IsEmpty() override { return true; }
        } m_noStatuses;
    };
}

TEST_F(QueryExecutorTest, PrepareMetadataIsTheColumnsOfACurrentResultSetOnly)
{
    KadroFake::FakeQuery query;
    // The two columns differ in name and type, so the checks below can tell the second from the
    // first.
    query.results = {KadroFake::FakeResult::Rows({{"id", 4}, {"name", 12}}, {})};
    // The script is looked up by SQL text, so this key and the text given to Prepare must stay the
    // same.
    Script().queries["SELECT id, name FROM t"] = query;
    AutoPtr<IDataEngine> engine = m_statement->CreateDataEngine();
    AutoPtr<IQueryExecutor> executor = engine->Prepare(W("SELECT id, name FROM t"), true);
    IColumns* columns = executor->GetPrepareMetadata();
    ASSERT_NE(nullptr, columns);
    ASSERT_EQ(2u, columns->GetColumnCount());
    kadro_wstring name;
    // Columns count from 0, so this is "name".
    columns->GetColumn(1)->GetName(name);
    EXPECT_EQ("name", N(name));
    EXPECT_EQ(12, columns->GetColumn(1)->GetMetadata()->GetSqlType());

    DAZResults counts;
    counts.AddResult(new DAZSimpleRowCountResult(3));
    // The current result is a row count, which has no columns to describe. An empty set of results
    // and a null one, below, must also answer null rather than fail.
    EXPECT_EQ(nullptr, ResultsExecutor(&counts).GetPrepareMetadata());

    DAZResults empty;
    EXPECT_EQ(nullptr, ResultsExecutor(&empty).GetPrepareMetadata());
    EXPECT_EQ(nullptr, ResultsExecutor(nullptr).GetPrepareMetadata());
}

TEST_F(QueryExecutorTest, TheDefaultWalkGivesEachResultOnceThenNothing)
{
    SourcedResults results;
    results.AddResult(new DAZSimpleRowCountResult(1));
    results.AddResult(new DAZSimpleRowCountResult(2));
    // Taken before the walk starts, to show that the first step returns the result that is already
    // current instead of moving past it.
    IResult* first = results.GetCurrentResult();
    ResultsExecutor executor(&results);
    // Starts from a value other than the expected one, so the check below proves that GetResults
    // wrote the verdict.
    IQueryExecutor::Result verdict = IQueryExecutor::RESULT_SUCCESS_WITH_INFO;
    AutoPtr<IQueryExecutor::Results> walk = executor.GetResults(verdict);
    EXPECT_EQ(IQueryExecutor::RESULT_NONE, verdict);

    uint64_t count = 0;
    EXPECT_TRUE(walk->GetResultsCount(count));
    EXPECT_EQ(2u, count);
    uint64_t set = 0;
    EXPECT_TRUE(walk->GetSourceParameterSet(set));
    EXPECT_EQ(42u, set);

    IResult* a = Next(*walk);
    EXPECT_EQ(first, a);
    IResult* b = Next(*walk);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    uint64_t rows = 0;
    // The row count of 2 identifies the second result added.
    EXPECT_TRUE(b->GetRowCount(rows));
    EXPECT_EQ(2u, rows);
    EXPECT_EQ(nullptr, Next(*walk));
    // Asked once more on purpose: a finished walk must stay finished and not start again.
    EXPECT_EQ(nullptr, Next(*walk));
    // The walk never owns the executor's results.
    walk.Attach(nullptr);
    // The walk has been dropped by now, and both results must still be there.
    EXPECT_EQ(2u, results.GetResultsCount());
}

// A walk's memory serves the next walk once the walk is gone, never while it lives: walks alive at
// once, on one thread or on several, each keep their own place.
TEST_F(QueryExecutorTest, WalksAliveAtOnceEachKeepTheirOwnPlace)
{
    // Each set of results gets its own run of numbers, so a row count tells both the walk and the
    // place in it: 10 and 11 for a, 20 and 21 for b, 30 and 31 for c.
    auto const twoCounts = [](DAZResults& io_results, uint64_t in_first)
    {
        io_results.AddResult(new DAZSimpleRowCountResult(in_first));
        io_results.AddResult(new DAZSimpleRowCountResult(in_first + 1));
    };
    // A null result becomes "none", so the end of a walk can be compared as text like any other
    // step.
    auto const rows = [](IResult* in_result)
    {
        uint64_t count = 0;
        return ((nullptr != in_result) && in_result->GetRowCount(count)) ? std::to_string(count) : "none";
    };
    DAZResults a;
    DAZResults b;
    DAZResults c;
    twoCounts(a, 10);
    twoCounts(b, 20);
    twoCounts(c, 30);
    ResultsExecutor onA(&a);
    ResultsExecutor onB(&b);
    ResultsExecutor onC(&c);
    IQueryExecutor::Result verdict = IQueryExecutor::RESULT_NONE;
    // A walk gone before: its memory is free for the next one.
    onC.GetResults(verdict);

    AutoPtr<IQueryExecutor::Results> walkA = onA.GetResults(verdict);
    EXPECT_EQ("10", rows(Next(*walkA)));
    AutoPtr<IQueryExecutor::Results> walkB = onB.GetResults(verdict);
    EXPECT_EQ("20", rows(Next(*walkB)));
    // Walk B has started and moved since A's first step. If the two shared memory, A would not go
    // on to 11.
    EXPECT_EQ("11", rows(Next(*walkA)));
    // Ends A while B is halfway, so that the next walk may take over A's memory. B must still go
    // on to 21 afterwards, and C must start at its own 30.
    walkA.Attach(nullptr);
    AutoPtr<IQueryExecutor::Results> walkC = onC.GetResults(verdict);
    EXPECT_EQ("30", rows(Next(*walkC)));
    EXPECT_EQ("21", rows(Next(*walkB)));
    EXPECT_EQ("31", rows(Next(*walkC)));
    EXPECT_EQ("none", rows(Next(*walkB)));
    EXPECT_EQ("none", rows(Next(*walkC)));

    // The walks of every thread's executions, two alive at once.
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the single check is made on the main thread after
    // they have finished.
    std::atomic<uint32_t> wrong{0};
    for (uint64_t t = 0; t < 4; ++t)
    {
        // The loop counter is captured by value because it changes while the thread runs. The rest
        // is captured by reference, which holds because the threads are joined before those locals
        // go away.
        threads.emplace_back(
            [&, t]
            {
                // Many rounds on one thread make walks end and begin again and again, so memory
                // given back in one round can be used in the next.
                for (int i = 0; i < 300; ++i)
                {
                    DAZResults x;
                    DAZResults y;
                    twoCounts(x, 100 * t);
                    twoCounts(y, 100 * t + 50);
                    ResultsExecutor onX(&x);
                    ResultsExecutor onY(&y);
                    IQueryExecutor::Result own = IQueryExecutor::RESULT_NONE;
                    AutoPtr<IQueryExecutor::Results> walkX = onX.GetResults(own);
                    AutoPtr<IQueryExecutor::Results> walkY = onY.GetResults(own);
                    std::string seen;
                    // Two results need three steps: the last must find both walks at their end.
                    for (int step = 0; step < 3; ++step)
                    {
                        // The compiler may advance X and Y in either order within a step. The text
                        // is the same either way, as long as the walks are independent.
                        seen += rows(Next(*walkX)) + "," + rows(Next(*walkY)) + ";";
                    }
                    std::string const base = std::to_string(100 * t);
                    std::string const half = std::to_string(100 * t + 50);
                    // For t = 1 this is "100,150;101,151;none,none;".
                    std::string const expected = base + "," + half + ";" + std::to_string(100 * t + 1) + "," +
                                                 std::to_string(100 * t + 51) + ";none,none;";
                    if (expected != seen)
                    {
                        // Counts a whole round as one mismatch, however many of its steps differ.
                        ++wrong;
                    }
                }
            });
    }
    // A std::thread destroyed while still joinable ends the program, and the count is final only
    // once every thread has been joined.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(0u, wrong.load());
}

TEST_F(QueryExecutorTest, AWalkOverNoResultsGivesNothing)
{
    ResultsExecutor executor(nullptr);
    // Starts as a success so that the change to RESULT_NONE can be seen.
    IQueryExecutor::Result verdict = IQueryExecutor::RESULT_SUCCESS;
    AutoPtr<IQueryExecutor::Results> walk = executor.GetResults(verdict);
    EXPECT_EQ(IQueryExecutor::RESULT_NONE, verdict);
    // Both questions must return false and leave this 7 alone, so a caller cannot take a leftover
    // number for an answer.
    uint64_t value = 7;
    EXPECT_FALSE(walk->GetResultsCount(value));
    EXPECT_FALSE(walk->GetSourceParameterSet(value));
    EXPECT_EQ(7u, value);
    EXPECT_EQ(nullptr, Next(*walk));
}

TEST_F(QueryExecutorTest, TheOtherDefaultsStreamNothingAndRefuseToBeAsked)
{
    ResultsExecutor executor(nullptr);
    EXPECT_EQ(DAZ_PUSHED_PARAM_MODE_NONE, executor.GetPushedParamMode());
    // There is nothing to check afterwards: the default must simply return, even with no results
    // behind it.
    executor.Reset();
    uint64_t set = 0;
    uint16_t parameter = 0;
    Thrown const thrown = Catch([&] { executor.GetNextPushedParamRequested(set, parameter); });
    EXPECT_EQ("InvalidOperation", thrown.key);
    EXPECT_EQ("HY000", thrown.sqlState);
    // Stops the test before the parameters are indexed. The third is only counted, and its text is
    // not compared.
    ASSERT_EQ(3u, thrown.parameters.size());
    EXPECT_EQ("GetNextPushedParamRequested", thrown.parameters[0]);
    EXPECT_EQ("IQueryExecutor", thrown.parameters[1]);
}

TEST_F(QueryExecutorTest, TheDataEngineCallsTheOneArgumentPrepareWhateverTheFlag)
{
    AutoPtr<IDataEngine> engine = m_statement->CreateDataEngine();
    for (bool flag : {true, false})
    {
        // Clears the calls of the previous round, so the count of 1 below belongs to this flag
        // alone.
        Script().ClearCalls();
        AutoPtr<IQueryExecutor> executor = engine->Prepare(W("UPDATE t SET a = 1"), flag);
        ASSERT_FALSE(executor.IsNull());
        // The cast is unchecked and relies on the scripted engine making executors of this type.
        // The null check before it guards the dereference.
        EXPECT_EQ("UPDATE t SET a = 1", static_cast<KadroFake::FakeQueryExecutor&>(*executor).GetSql());
        EXPECT_EQ(1u, Script().CountOf("DataEngine::Prepare"));
    }
}

TEST_F(QueryExecutorTest, AnEngineWithoutItsOwnPrepareIsAnInternalFault)
{
    class NoPrepareEngine : public KadroFake::FakeDataEngine
    {
    public:
        using FakeDataEngine::FakeDataEngine;
        using FakeDataEngine::Prepare;
        // The qualified call skips the fake's own version and reaches the interface's default. The
        // test calls the two-argument overload, kept visible by the using declaration, which comes
        // back here through the virtual one-argument call.
        AutoPtr<IQueryExecutor> Prepare(kadro_wstring const& in_sql) override { return IDataEngine::Prepare(in_sql); }
    };
    NoPrepareEngine engine(m_statement.Get());
    // The failure ends the process, so the statement runs in a child process whose error output
    // must contain this text.
    EXPECT_DEATH(engine.Prepare(W("SELECT 1"), false), "Not implemented");
}

TEST(ExecutedSQLInfo, TheCodesAreTheOdbcDynamicFunctionCodes)
{
    struct Case
    {
        // Refers to the library's shared object instead of copying it.
        ExecutedSQLInfo const& info;
        int16_t code;
        char const* description;
    };
    // A code does not always identify a statement: UPDATE WHERE and UPSERT share 82, and only
    // their descriptions differ. The index statements carry negative codes.
    Case const cases[] = {
        {ExecutedSQLInfo::ALTER_DOMAIN, 3, "ALTER DOMAIN"},
        {ExecutedSQLInfo::ALTER_TABLE, 4, "ALTER TABLE"},
        {ExecutedSQLInfo::CREATE_ASSERTION, 6, "CREATE ASSERTION"},
        {ExecutedSQLInfo::CREATE_CHARACTER_SET, 8, "CREATE CHARACTER SET"},
        {ExecutedSQLInfo::CREATE_COLLATION, 10, "CREATE COLLATION"},
        {ExecutedSQLInfo::CREATE_INDEX, -1, "CREATE INDEX"},
        {ExecutedSQLInfo::CREATE_TABLE, 77, "CREATE TABLE"},
        {ExecutedSQLInfo::CREATE_VIEW, 84, "CREATE VIEW"},
        {ExecutedSQLInfo::SELECT_CURSOR, 85, "SELECT CURSOR"},
        {ExecutedSQLInfo::DYNAMIC_DELETE_CURSOR, 38, "DYNAMIC DELETE CURSOR"},
        {ExecutedSQLInfo::DELETE_WHERE, 19, "DELETE WHERE"},
        {ExecutedSQLInfo::CREATE_DOMAIN, 23, "CREATE DOMAIN"},
        {ExecutedSQLInfo::DROP_ASSERTION, 24, "DROP ASSERTION"},
        {ExecutedSQLInfo::DROP_CHARACTER_SET, 25, "DROP CHARACTER SET"},
        {ExecutedSQLInfo::DROP_COLLATION, 26, "DROP COLLATION"},
        {ExecutedSQLInfo::DROP_DOMAIN, 27, "DROP DOMAIN"},
        {ExecutedSQLInfo::DROP_INDEX, -2, "DROP INDEX"},
        {ExecutedSQLInfo::DROP_SCHEMA, 31, "DROP SCHEMA"},
        {ExecutedSQLInfo::DROP_TABLE, 32, "DROP TABLE"},
        {ExecutedSQLInfo::DROP_TRANSLATION, 33, "DROP TRANSLATION"},
        {ExecutedSQLInfo::DROP_VIEW, 36, "DROP VIEW"},
        {ExecutedSQLInfo::GRANT, 48, "GRANT"},
        {ExecutedSQLInfo::INSERT, 50, "INSERT"},
        {ExecutedSQLInfo::CALL, 7, "CALL"},
        {ExecutedSQLInfo::REVOKE, 59, "REVOKE"},
        {ExecutedSQLInfo::CREATE_SCHEMA, 64, "CREATE SCHEMA"},
        {ExecutedSQLInfo::CREATE_TRANSLATION, 79, "CREATE TRANSLATION"},
        {ExecutedSQLInfo::DYNAMIC_UPDATE_CURSOR, 81, "DYNAMIC UPDATE CURSOR"},
        {ExecutedSQLInfo::UPDATE_WHERE, 82, "UPDATE WHERE"},
        {ExecutedSQLInfo::UPSERT, 82, "UPSERT"},
        {ExecutedSQLInfo::UNKNOWN_STATEMENT, 0, ""},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.description);
        EXPECT_EQ(test.code, test.info.GetCode());
        EXPECT_EQ(test.description, N(test.info.GetDescription()));
    }
    // An unknown statement and a default-constructed object both have code 0. They are told apart
    // by the description, which is empty in the first and null in the second.
    EXPECT_FALSE(ExecutedSQLInfo::UNKNOWN_STATEMENT.GetDescription().IsNull());
    ExecutedSQLInfo const none;
    EXPECT_EQ(0, none.GetCode());
    EXPECT_TRUE(none.GetDescription().IsNull());
}
