// The default batch execution on the fake data store: row counts and collected errors per
// statement, the listener put in front of the statement's own, and the failures of a batch.

#include "FakeStoreFixture.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZResultTypes.h"
#include "DAZ/IBatchResult.h"
#include "DAZ/IStatement.h"
#include "RecordingLogger.h"
#include "Support/AttributeData.h"

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;
using KadroFake::FakePost;
using KadroFake::FakeQuery;
using KadroFake::FakeResult;

namespace
{
    /// What one entry of a batch result says: "rows n", "rows ?" or the keys of its errors.
    std::vector<std::string> Entries(IBatchResult& io_result)
    {
        std::vector<std::string> entries;
        // The cursor starts before the first entry, so MoveNext comes before any read.
        for (IBatchResult::MoveResult move = io_result.MoveNext(); IBatchResult::BATCH_END != move;
             move = io_result.MoveNext())
        {
            if (IBatchResult::BATCH_ROW_COUNT == move)
            {
                // An entry is either a row count or a list of errors, so an entry with a count
                // must have no errors.
                EXPECT_TRUE(io_result.GetCurrentErrors().empty());
                uint64_t count = 0;
                // GetCurrentRowCount returns false for an unknown count; the number in count is
                // then not used.
                entries.push_back(io_result.GetCurrentRowCount(count) ? "rows " + std::to_string(count) : "rows ?");
                continue;
            }
            std::string errors = "errors";
            for (ErrorException const& error : io_result.GetCurrentErrors())
                errors += " " + N(error.GetMessageKeyOrText());
            entries.push_back(errors);
        }
        return entries;
    }

    // Scripts a statement whose one result is a row count. The tests take it as a base and add
    // posts, a status or a parameter count to it.
    FakeQuery Count(uint64_t in_rows)
    {
        FakeQuery query;
        query.results = {FakeResult::RowCount(in_rows)};
        return query;
    }

    // The true flag marks the diagnostic as an error. Warning() below passes false and carries
    // SQLSTATE 01000.
    FakePost Error(std::string const& in_key)
    {
        return FakePost{true, DAZException(W(in_key))};
    }

    FakePost Warning(std::string const& in_key)
    {
        return FakePost{false, ErrorException(DIAG_01000, DAZ_ERROR, W(in_key))};
    }

    class BatchTest : public FakeStoreTest
    {
    protected:
        // Runs the texts as one batch and returns the entries as text. The listener is checked
        // before the entries are read, so ExecuteBatch itself must have put the statement's own
        // listener back. If ExecuteBatch throws, this check is skipped, which is why
        // ExpectBatchThrows makes it again.
        std::vector<std::string> Run(std::vector<std::string> const& in_statements)
        {
            std::vector<kadro_wstring> texts;
            for (std::string const& text : in_statements)
                texts.push_back(W(text));
            AutoPtr<IBatchResult> result = m_statement->ExecuteBatch(texts);
            EXPECT_EQ(&m_statementListener, m_statement->GetWarningListener());
            return Entries(*result);
        }

        // Keys of the errors or warnings that reached the statement's own listener, in the order
        // they arrived there.
        std::vector<std::string> Posted(bool in_errors)
        {
            std::vector<std::string> keys;
            for (KadroFake::PostedDiagnostic const& posted :
                 in_errors ? m_statementListener.Errors() : m_statementListener.Warnings())
                keys.push_back(posted.KeyOrText());
            return keys;
        }

        void ExpectBatchThrows(std::vector<std::string> const& in_statements, std::string const& in_key)
        {
            ExpectThrows([&] { Run(in_statements); }, in_key, "HY000");
            EXPECT_EQ(&m_statementListener, m_statement->GetWarningListener());
        }
    };
}

TEST_F(BatchTest, AnEmptyBatchHasNoEntriesAndLeavesTheListener)
{
    EXPECT_EQ(std::vector<std::string>{}, Run({}));
    // With no texts the engine is not even asked to prepare; the listener check is inside Run.
    EXPECT_EQ(0u, Script().CountOf("DataEngine::Prepare"));
}

TEST_F(BatchTest, EachStatementGivesItsRowCount)
{
    // A count of 0 is a known count and gives "rows 0"; ROW_COUNT_UNKNOWN alone gives "rows ?".
    Script().queries = {{"U1", Count(5)}, {"U2", Count(0)}, {"U3", Count(7)}, {"U4", Count(ROW_COUNT_UNKNOWN)}};
    EXPECT_EQ((std::vector<std::string>{"rows 5", "rows 0", "rows 7", "rows ?"}), Run({"U1", "U2", "U3", "U4"}));
    // Each text is its own direct execution with a fresh engine.
    EXPECT_EQ(4u, Script().CountOf("Statement::CreateDataEngine"));
    EXPECT_EQ(4u, Script().CountOf("DataEngine::SetDirectExecute"));
}

TEST_F(BatchTest, PostedErrorsBecomeTheStatementsEntryAndNeverReachTheHandle)
{
    // The scripted result is still a row count of 0. The posted errors take its place in the
    // entry, so no "rows 0" shows up for BAD.
    FakeQuery failing = Count(0);
    failing.posts = {Error("Constraint"), Error("Rollback")};
    FakeQuery alsoFailing = Count(0);
    alsoFailing.posts = {Error("Deadlock")};
    Script().queries = {{"U1", Count(5)}, {"BAD", failing}, {"U3", Count(7)}, {"WORSE", alsoFailing}};

    EXPECT_EQ((std::vector<std::string>{"rows 5", "errors Constraint Rollback", "rows 7", "errors Deadlock"}),
              Run({"U1", "BAD", "U3", "WORSE"}));
    // The errors are in the batch result, so they are not reported a second time through the
    // handle.
    EXPECT_TRUE(Posted(true).empty());

    // Without this property the batch went on to U3 after BAD failed. With it the batch ends after
    // the entry of the failed statement, so U3 is never prepared.
    m_connection->SetProperty(DAZ_CONN_STOP_ON_ERROR, AttributeData::MakeNewUInt32AttributeData(1));
    // The first batch prepared four statements; without clearing they would be added to the count
    // below.
    Script().ClearCalls();
    EXPECT_EQ((std::vector<std::string>{"rows 5", "errors Constraint Rollback"}), Run({"U1", "BAD", "U3"}));
    EXPECT_EQ(2u, Script().CountOf("DataEngine::Prepare"));
    EXPECT_TRUE(Posted(true).empty());
}

TEST_F(BatchTest, WarningsReachTheHandleAtOnce)
{
    FakeQuery warned = Count(3);
    warned.posts = {Warning("Truncated")};
    warned.status = DAZ_PARAMSET_SUCCESS_WITH_INFO;
    Script().queries = {{"W", warned}};
    // A warning does not turn the entry into errors: the row count stays, and the warning goes to
    // the statement's listener.
    EXPECT_EQ(std::vector<std::string>{"rows 3"}, Run({"W"}));
    EXPECT_EQ(std::vector<std::string>{"Truncated"}, Posted(false));
    EXPECT_EQ("01000", m_statementListener.Warnings()[0].SqlState());
}

TEST_F(BatchTest, AQueryThrowsAndItsErrorsGoBackToTheHandleNewestFirst)
{
    // The scripted result has rows and not a row count, so the batch throws and there is no result
    // object to carry the collected errors. They are handed back to the handle instead, the last
    // one posted first.
    FakeQuery select;
    select.results = {FakeResult::Rows({{"a", 4}}, {{std::string("1")}})};
    select.posts = {Warning("Early"), Error("First"), Error("Second")};
    Script().queries = {{"U1", Count(1)}, {"SELECT a FROM t", select}};
    ExpectBatchThrows({"U1", "SELECT a FROM t", "U1"}, "ExecuteBatchResultSet");
    EXPECT_EQ((std::vector<std::string>{"Second", "First"}), Posted(true));
    // The warning was passed on when it was posted and is not part of the errors handed back.
    EXPECT_EQ(std::vector<std::string>{"Early"}, Posted(false));
    // U1 and the query were prepared; the third text was not reached.
    EXPECT_EQ(2u, Script().CountOf("DataEngine::Prepare"));

    // The statement batches again as before.
    m_statementListener.Clear();
    // Checks that the failed batch left nothing behind in the statement: neither its listener nor
    // its collected errors affect this run.
    EXPECT_EQ((std::vector<std::string>{"rows 1", "rows 1"}), Run({"U1", "U1"}));
}

TEST_F(BatchTest, TextsThatAreNoSingleRowCountAreRefused)
{
    // One script for each way to miss the single row count: a parameter that has no value in a
    // batch, no result, two results, and an error status with no posted error to explain it.
    FakeQuery parameters = Count(1);
    parameters.parameterCount = 1;
    FakeQuery nothing;
    nothing.results = {};
    FakeQuery twice;
    twice.results = {FakeResult::RowCount(1), FakeResult::RowCount(2)};
    FakeQuery silentError = Count(0);
    silentError.status = DAZ_PARAMSET_ERROR;
    Script().queries = {{"P", parameters}, {"N", nothing}, {"T", twice}, {"S", silentError}};

    ExpectBatchThrows({"P"}, "ExecuteBatchParameters");
    ExpectBatchThrows({"N"}, "ExecuteBatchNoResults");
    ExpectBatchThrows({"T"}, "ExecuteBatchMultipleResults");
    ExpectBatchThrows({"S"}, "ExecuteBatchUnknownError");
    // None of the four scripts posts an error, so there is nothing to hand back to the handle.
    EXPECT_TRUE(Posted(true).empty());
}

TEST_F(BatchTest, FailuresOfTheEngineAndExecutorPassThroughUnchanged)
{
    // The trailing 2 makes the second Execute fail: U1 runs, U2 throws and U3 is not reached,
    // which gives the count of two below.
    Script().FailAt("QueryExecutor::Execute", DAZException(DIAG_GENERAL_ERROR, W("ServerGone"), {W("08S01")}), 2);
    // Key, SQLSTATE and message parameter are those of the scripted exception; the batch does not
    // wrap it in an error of its own.
    ExpectThrows([&] { Run({"U1", "U2", "U3"}); }, "ServerGone", "HY000", {"08S01"});
    EXPECT_EQ(&m_statementListener, m_statement->GetWarningListener());
    EXPECT_EQ(2u, Script().CountOf("QueryExecutor::Execute"));
}

TEST_F(BatchTest, StreamingExecutorsExecuteBeforeTheirDataIsFinished)
{
    FakeQuery streaming = Count(2);
    streaming.pushedParamMode = DAZ_PUSHED_PARAM_MODE_STREAMING;
    Script().queries = {{"S", streaming}, {"C", Count(1)}};
    EXPECT_EQ((std::vector<std::string>{"rows 2", "rows 1"}), Run({"S", "C"}));
    std::vector<std::string> order;
    for (std::string const& call : Script().Calls())
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. GetResults is left out because the test is about the order of Execute and the
        // parameter calls.
        if (0 == call.rfind("QueryExecutor::", 0) && "QueryExecutor::GetResults" != call)
            order.push_back(call);
    }
    // The first three calls belong to S, which executes, asks for pushed data once and then
    // finalizes. The last two belong to C, which finalizes before it executes.
    EXPECT_EQ((std::vector<std::string>{"QueryExecutor::Execute", "QueryExecutor::GetNextPushedParamRequested",
                                        "QueryExecutor::FinalizePushedParamData",
                                        "QueryExecutor::FinalizePushedParamData", "QueryExecutor::Execute"}),
              order);
}

TEST_F(BatchTest, StatementTextIsLoggedOnlyAtDebugLevelWithCredentialsMasked)
{
    // The batch text is turned into native SQL before it is prepared, so the query script is keyed
    // by the native text and not by the text passed to Run.
    Script().nativeSql = {{"UPDATE {fn t}", "UPDATE t SET pw = 'x'"}};
    Script().queries = {{"UPDATE t SET pw = 'x'", Count(9)}};
    Log().SetLogLevel(LOG_INFO);
    m_driver->SetProperty(DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE, AttributeData::MakeNewInt32AttributeData(1));
    EXPECT_EQ(std::vector<std::string>{"rows 9"}, Run({"UPDATE {fn t}"}));
    // At LOG_INFO neither the original nor the native text may appear. The same batch is repeated
    // at LOG_DEBUG below to show that the level makes the difference.
    EXPECT_TRUE(Log().LinesContaining("UPDATE").empty());

    Log().SetLogLevel(LOG_DEBUG);
    EXPECT_EQ(std::vector<std::string>{"rows 9"}, Run({"UPDATE {fn t}"}));
    std::vector<KadroFake::LoggedLine> const before = Log().LinesContaining("Query before IConnection::ToNativeSql");
    // Just one line, because the batch at LOG_INFO wrote none and this one has a single statement.
    ASSERT_EQ(1u, before.size());
    EXPECT_EQ("Query before IConnection::ToNativeSql: UPDATE {fn t}", before[0].text);
    std::vector<KadroFake::LoggedLine> const executing = Log().LinesContaining("Executing query:");
    ASSERT_EQ(1u, executing.size());
    EXPECT_EQ(LOG_DEBUG, executing[0].level);
    EXPECT_EQ("Executing query: UPDATE t SET pw = 'x'", executing[0].text);
    EXPECT_EQ("IStatement", executing[0].className);
    EXPECT_EQ("ExecuteBatch", executing[0].functionName);
    // Statements are numbered from 0 in the log.
    EXPECT_EQ(1u, Log().LinesContaining("Result for statement 0 is KNOWN_ROWCOUNT(9)").size());

    // A credential after a comment holding a quote is masked in both lines.
    Log().Clear();
    // Simple pairing of quotes would join the one in "it's" with the one that opens the password
    // and leave Hunter2x outside any literal. The comment has to be recognised for the masking to
    // find the password.
    Script().nativeSql = {
        {"/* it's */ ALTER USER u PASSWORD 'Hunter2x'", "/* it's */ ALTER USER u PASSWORD 'Hunter2x'"}};
    Script().queries = {{"/* it's */ ALTER USER u PASSWORD 'Hunter2x'", Count(0)}};
    EXPECT_EQ(std::vector<std::string>{"rows 0"}, Run({"/* it's */ ALTER USER u PASSWORD 'Hunter2x'"}));
    // One line shows the text before the native SQL conversion and one the text being executed;
    // both must be masked.
    EXPECT_EQ(2u, Log().LinesContaining("ALTER USER u PASSWORD '***'").size());
    EXPECT_TRUE(Log().LinesContaining("Hunter2x").empty());

    // Without the switch the text is not logged at any level.
    Log().Clear();
    // The level is still LOG_DEBUG here, so it is this property alone that keeps the text out of
    // the log.
    m_driver->SetProperty(DAZ_DRIVER_PROP_LOG_STATEMENT_TEXT, AttributeData::MakeNewInt32AttributeData(0));
    m_driver->SetProperty(DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE, AttributeData::MakeNewInt32AttributeData(0));
    // The conversion before prepare is now off, so the engine gets the original text and the
    // script needs an entry under it.
    Script().queries["UPDATE {fn t}"] = Count(4);
    EXPECT_EQ(std::vector<std::string>{"rows 4"}, Run({"UPDATE {fn t}"}));
    EXPECT_TRUE(Log().LinesContaining("UPDATE").empty());
}

TEST_F(BatchTest, ReadingTheResultOutOfOrderIsAnInternalFault)
{
    FakeQuery failing = Count(0);
    failing.posts = {Error("E")};
    Script().queries = {{"BAD", failing}};
    std::vector<kadro_wstring> const texts = {W("BAD")};
    AutoPtr<IBatchResult> result = m_statement->ExecuteBatch(texts);
    uint64_t count = 0;
    // No entry is current before the first MoveNext. EXPECT_DEATH runs the call in a child
    // process, so the result in this process stays as it was and can be read on.
    EXPECT_DEATH(result->GetCurrentRowCount(count), "RETURNING == m_addState");
    ASSERT_EQ(IBatchResult::BATCH_ERRORS, result->MoveNext());
    // The current entry holds errors, so asking it for a row count is a fault as well.
    EXPECT_DEATH(result->GetCurrentRowCount(count), "UNKNOWN_ROWCOUNT == m_resultItr->first");
    EXPECT_EQ(IBatchResult::BATCH_END, result->MoveNext());
    // Calling MoveNext again after the end is allowed and gives BATCH_END again.
    EXPECT_EQ(IBatchResult::BATCH_END, result->MoveNext());
}

TEST_F(BatchTest, ExecutorsThatBreakTheContractAreInternalFaults)
{
    // Asks for pushed parameter data although the statement has no parameters.
    FakeQuery streamingWithRequest = Count(1);
    streamingWithRequest.pushedParamMode = DAZ_PUSHED_PARAM_MODE_STREAMING;
    streamingWithRequest.pushedRequests = {{1, 1}};
    FakeQuery unused = Count(1);
    unused.status = DAZ_PARAMSET_UNUSED;
    // Posts an error but reports success, so status and diagnostics contradict each other.
    FakeQuery errorsButSuccess = Count(1);
    errorsButSuccess.posts = {Error("E")};
    errorsButSuccess.status = DAZ_PARAMSET_SUCCESS;
    Script().queries = {{"R", streamingWithRequest}, {"U", unused}, {"E", errorsButSuccess}};
    // The expected text is a regular expression, so the parentheses of the call are escaped.
    EXPECT_DEATH(Run({"R"}), "A query without parameters may not return true from "
                             "IQueryExecutor::GetNextPushedParamRequested\\(\\)");
    EXPECT_DEATH(Run({"U"}), "The only parameter set was unused!");
    // A batch statement has one parameter set, numbered 1, and its status must be an error once
    // errors were collected.
    EXPECT_DEATH(Run({"E"}), "DAZ_PARAMSET_ERROR == in_paramSetStatusSet.GetStatus\\(1\\)");
}
