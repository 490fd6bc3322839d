// The query managers over the fake data store: preparing and executing, walking the results, the
// cursor over the current result (its bindings read from the ARD), cancelling, catalog results.

#include "ExecutionTestSupport.h"

#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IResult.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "QueryExecution/ArdRowBindings.h"
#include "QueryExecution/ForwardOnlyCursor.h"
#include "Support/AttributeData.h"
#include "Support/CriticalSection.h"
#include "ThreadSignal.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ExecutionTest
{
    using KadroFake::FakeColumn;
    using KadroFake::FakeQuery;
    using KadroFake::FakeResult;
    using KadroFake::Script;

    // Adds scripted integer queries and a look at the data store's rowset size to the shared
    // fixture. Most tests go through the scripted engine; the automatic IPD test uses the
    // recording one.
    class QueryManagerTest : public ExecutionFixture
    {
    protected:
        /// A query of one integer column with the given rows.
        static FakeQuery Numbers(std::vector<int> const& in_values)
        {
            FakeQuery query;
            std::vector<KadroFake::FakeRow> rows;
            for (int value : in_values)
            {
                // The fake takes cell values as text: 7 and 8 become the rows {"7"} and {"8"},
                // while the column still declares SQL_INTEGER. An empty list gives a result
                // without rows.
                rows.push_back({std::to_string(value)});
            }
            query.results = {FakeResult::Rows({FakeColumn{"n", SQL_INTEGER}}, rows)};
            // The fake's bulk segments carry text whatever the column's type: rows go one by one.
            query.results[0].bulkFetch = false;
            return query;
        }

        uint64_t RowsetSizeProperty()
        {
            // Asks the data store's statement and not the manager, so it shows the size that
            // actually arrived there.
            return m_statement->GetDAZStatement().GetProperty(Kadro::DAZ::DAZ_STMT_ROWSET_SIZE)->GetUIntNativeValue();
        }
    };

    // Three rows read in rowsets of two show the full course of a cursor: two rows, then one, then
    // SQL_NO_DATA.
    TEST_F(QueryManagerTest, ExecDirectWithoutParametersRunsOnceAndTheCursorFillsTheBoundColumn)
    {
        Script().queries["SELECT n"] = Numbers({7, 8, 9});
        SQLQueryManager& manager = PrepareScripted("SELECT n");
        // Drops the calls made while preparing, so the counts below belong to the execute alone.
        Script().ClearCalls();

        ASSERT_EQ(SQL_SUCCESS, Execute());
        // Pushed data is finalized once even though the query has no parameters.
        EXPECT_EQ(1u, Script().CountOf("QueryExecutor::FinalizePushedParamData"));
        EXPECT_EQ(1u, Script().CountOf("QueryExecutor::Execute"));
        ASSERT_NE(nullptr, manager.GetCurrentResult());
        EXPECT_EQ(Kadro::DAZ::RESULT_SET, manager.GetCurrentResult()->GetResultType());

        SQLINTEGER values[2] = {0, 0};
        SQLLEN lengths[2] = {0, 0};
        // The arrays hold two elements because the fetches below ask for two rows. One array
        // serves as both length and indicator.
        m_statement->GetARD()->SqlBindCol(1, SQL_C_SLONG, sizeof(SQLINTEGER), values, lengths, lengths);
        uint16_t statuses[2] = {9, 9};
        uint64_t fetched = 0;
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 2, statuses, &fetched));
        EXPECT_EQ(2u, fetched);
        EXPECT_EQ(7, values[0]);
        EXPECT_EQ(8, values[1]);
        EXPECT_EQ(1u, manager.GetCursorRow());
        EXPECT_TRUE(manager.IsCursorOnValidRow());

        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 2, statuses, &fetched));
        EXPECT_EQ(1u, fetched);
        // The short rowset fills only the first element, 9 over the earlier 7, so the second is
        // not checked.
        EXPECT_EQ(9, values[0]);
        EXPECT_EQ(SQL_NO_DATA, manager.FetchRowset(SQL_FETCH_NEXT, 0, 2, statuses, &fetched));
        // Running off the end takes the cursor off its last row, so the position is no longer
        // valid.
        EXPECT_FALSE(manager.IsCursorOnValidRow());
    }

    // Each SQLExecDirect makes a manager: a statement's next one takes the storage its last one
    // left, which nothing else can take meanwhile.
    TEST_F(QueryManagerTest, AStatementsNextManagerIsMadeInItsLastOnesStorage)
    {
        Script().queries["SELECT n"] = Numbers({7});
        // Kept as a bare address, because the manager behind it is destroyed on the next line. It
        // is compared and never dereferenced.
        void const* const first = &PrepareScripted("SELECT n");
        m_manager.reset();
        // A block at least as large as a manager is requested while the old storage is unused. Had
        // that storage gone back to the general heap, this request could have taken it and the
        // addresses would differ.
        std::unique_ptr<char[]> const other(new char[sizeof(SQLQueryManager) + alignof(std::max_align_t)]);
        EXPECT_EQ(first, &PrepareScripted("SELECT n"));
        // Shows that the manager made in reused storage works, beyond having the same address.
        ASSERT_EQ(SQL_SUCCESS, Execute());
        ASSERT_NE(nullptr, m_manager->GetCurrentResult());
    }

    TEST_F(QueryManagerTest, TheCursorSeesABindingChangedBetweenFetches)
    {
        Script().queries["SELECT n"] = Numbers({1, 2, 3});
        SQLQueryManager& manager = PrepareScripted("SELECT n");
        ASSERT_EQ(SQL_SUCCESS, Execute());

        SQLINTEGER first = 0;
        SQLLEN length = 0;
        m_statement->GetARD()->SqlBindCol(1, SQL_C_SLONG, sizeof(first), &first, &length, &length);
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        EXPECT_EQ(1, first);

        // The column is bound again, to another type and buffer, while the cursor stays open
        // between rows 1 and 2.
        char text[8] = {};
        m_statement->GetARD()->SqlBindCol(1, SQL_C_CHAR, sizeof(text), text, &length, &length);
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        EXPECT_STREQ("2", text);
        // The length of "2" is one byte; the terminator is not counted.
        EXPECT_EQ(1, length);
        // The first buffer keeps the value of row 1, so the second fetch no longer wrote through
        // the old binding.
        EXPECT_EQ(1, first);
    }

    TEST_F(QueryManagerTest, AFetchReadsAnExplicitArdUnderItsLockAndTheImplicitOneUnderTheStatements)
    {
        // The caller's frame holds the statement's lock, which the implicit ARD shares: the fetch
        // takes it no second time. An explicit ARD has a lock of its own, which the fetch takes.
        struct Case
        {
            char const* name;
            bool explicitArd;
        };
        Case const cases[] = {{"implicit ARD", false}, {"explicit ARD", true}};
        for (Case const& test : cases)
        {
            SCOPED_TRACE(test.name);
            Script().queries["SELECT n"] = Numbers({5});
            SQLQueryManager& manager = PrepareScripted("SELECT n");
            ASSERT_EQ(SQL_SUCCESS, Execute());
            SQLHANDLE descriptor = nullptr;
            if (test.explicitArd)
            {
                ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_DESC, nullptr, &descriptor));
                // From here GetARD returns the explicit descriptor. The column is bound after
                // this, so the record lands in the descriptor that the fetch reads.
                m_statement->UseAppDescriptor(Kadro::ODBC::IStatementContext::ARD, descriptor);
            }
            SQLINTEGER value = 0;
            SQLLEN length = 0;
            m_statement->GetARD()->SqlBindCol(1, SQL_C_SLONG, sizeof(value), &value, &length, &length);
            // Another thread holds the lock a second take would wait for.
            Kadro::Support::CriticalSection const& held =
                test.explicitArd ? m_statement->GetARD()->GetLock() : *m_statement->GetCriticalSection();
            KadroTest::ThreadSignal taken;
            KadroTest::ThreadSignal release;
            // Holds the lock on a thread of its own, so that a fetch which takes it really has to
            // wait.
            std::thread holder(
                [&]()
                {
                    Kadro::Support::CriticalSectionGuard guard(held);
                    taken.Raise();
                    release.Wait();
                });
            // The fetch may start only once the lock is held. Otherwise it could finish first, and
            // the test would prove nothing about either lock.
            ASSERT_TRUE(taken.Wait());
            // Zero means that the fetching thread has not published its id yet. It is atomic
            // because this thread polls it.
            std::atomic<pid_t> fetcherId{0};
            KadroTest::ThreadSignal fetched;
            SQLRETURN rc = SQL_ERROR;
            std::thread fetcher(
                [&]()
                {
                    fetcherId = KadroTest::ThreadId();
                    rc = manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr);
                    fetched.Raise();
                });
            if (test.explicitArd)
            {
                // The id is needed before anyone can ask whether that thread sleeps.
                while (0 == fetcherId)
                {
                    std::this_thread::yield();
                }
                // A sleeping thread with no fetched signal is one that waits for the explicit
                // ARD's lock. Releasing the holder must then let the fetch finish.
                EXPECT_TRUE(KadroTest::WaitUntilAsleep(fetcherId));
                EXPECT_FALSE(fetched.IsRaised());
                release.Raise();
                EXPECT_TRUE(fetched.Wait());
            }
            else
            {
                // The order is reversed for the implicit ARD: the fetch has to finish while the
                // other thread still holds the statement's lock, and only then is the lock
                // released.
                EXPECT_TRUE(fetched.Wait());
                release.Raise();
            }
            // Both threads are joined before rc and value are read, since the fetching thread
            // writes them without a lock.
            holder.join();
            fetcher.join();
            EXPECT_EQ(SQL_SUCCESS, rc);
            EXPECT_EQ(5, value);
            if (test.explicitArd)
            {
                // A null handle puts the statement back on its implicit ARD.
                m_statement->UseAppDescriptor(Kadro::ODBC::IStatementContext::ARD, nullptr);
            }
        }
    }

    TEST_F(QueryManagerTest, GetDataReadsTheCurrentRowThroughTheManager)
    {
        Script().queries["SELECT n"] = Numbers({42});
        SQLQueryManager& manager = PrepareScripted("SELECT n");
        ASSERT_EQ(SQL_SUCCESS, Execute());
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        // The column was never bound, so the fetch only positions the cursor and GetData does the
        // conversion. 42 becomes "42" with length 2, the terminator not counted.
        char text[8] = {};
        int64_t length = 0;
        manager.GetData(1, SQL_C_CHAR, text, sizeof(text), &length);
        EXPECT_STREQ("42", text);
        EXPECT_EQ(2, length);
    }

    TEST_F(QueryManagerTest, GetDataReadsTheArdRecordForTheArdTypeAndSeesItRebound)
    {
        Script().queries["SELECT n"] = Numbers({42, 43});
        SQLQueryManager& manager = PrepareScripted("SELECT n");
        ASSERT_EQ(SQL_SUCCESS, Execute());
        SQLINTEGER bound = 0;
        SQLLEN boundLength = 0;
        m_statement->GetARD()->SqlBindCol(1, SQL_C_SLONG, sizeof(bound), &bound, &boundLength, &boundLength);
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        SQLINTEGER number = 0;
        int64_t length = 0;
        // With SQL_ARD_TYPE the target type comes from the column's ARD record, here SQL_C_SLONG,
        // so the length is the size of the integer.
        manager.GetData(1, SQL_ARD_TYPE, &number, sizeof(number), &length);
        EXPECT_EQ(42, number);
        EXPECT_EQ(static_cast<int64_t>(sizeof(number)), length);

        // Rebound as text: the next SQL_ARD_TYPE read takes the new type.
        char boundText[8] = {};
        m_statement->GetARD()->SqlBindCol(1, SQL_C_CHAR, sizeof(boundText), boundText, &boundLength, &boundLength);
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        char text[8] = {};
        manager.GetData(1, SQL_ARD_TYPE, text, sizeof(text), &length);
        EXPECT_STREQ("43", text);
        EXPECT_EQ(2, length);
    }

    TEST_F(QueryManagerTest, TheRowsetSizeReachesTheDataStoreOnlyWhenItChanges)
    {
        Script().queries["SELECT n"] = Numbers({1, 2, 3, 4, 5, 6});
        SQLQueryManager& manager = PrepareScripted("SELECT n");
        ASSERT_EQ(SQL_SUCCESS, Execute());
        // The data store starts at 1, which is why the first fetch of one row below cannot show a
        // change.
        ASSERT_EQ(1u, RowsetSizeProperty());

        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        EXPECT_EQ(1u, RowsetSizeProperty());
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 3, nullptr, nullptr));
        EXPECT_EQ(3u, RowsetSizeProperty());

        // Set behind the manager's back: an unchanged size is not offered again.
        m_statement->GetDAZStatement().SetProperty(Kadro::DAZ::DAZ_STMT_ROWSET_SIZE,
                                                   Kadro::Support::AttributeData::MakeNewUIntNativeAttributeData(7));
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 3, nullptr, nullptr));
        // The 7 survives a fetch of three rows. Had the manager offered its size again, the
        // property would be back at 3.
        EXPECT_EQ(7u, RowsetSizeProperty());
    }

    TEST_F(QueryManagerTest, MoreResultsClosesTheCursorAndResetsTheIrdFirst)
    {
        FakeQuery query = Numbers({1, 2});
        query.results.push_back(FakeResult::RowCount(4));
        Script().queries["BATCH"] = query;
        SQLQueryManager& manager = PrepareScripted("BATCH");
        ASSERT_EQ(SQL_SUCCESS, Execute());
        // Filled by hand, because a direct execution leaves the IRD empty and the reset checked
        // below would otherwise show nothing.
        m_statement->GetIRD()->PopulateRecords(manager.GetCurrentResult()->GetSelectColumns());
        // Reads one of the two rows, so that one is still unread when the manager moves on.
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        ASSERT_TRUE(manager.HasCursor());

        Script().ClearCalls();
        ASSERT_TRUE(manager.MoveToNextResult());
        // The result is told that the rest of its rows goes unread before its cursor closes.
        EXPECT_EQ((std::vector<std::string>{"Result::DiscardRemainingRows", "Result::CloseCursor"}), Script().Calls());
        EXPECT_FALSE(manager.HasCursor());
        EXPECT_FALSE(m_statement->GetIRD()->IsPopulated());
        uint64_t count = 0;
        ASSERT_TRUE(manager.GetCurrentResult()->GetRowCount(count));
        EXPECT_EQ(4u, count);
        // Moving past the last result returns false and leaves no current result; the row count
        // before it is gone too.
        EXPECT_FALSE(manager.MoveToNextResult());
        EXPECT_EQ(nullptr, manager.GetCurrentResult());
    }

    // Each cursor reads its own result as a first one would, through the bindings and SQLGetData:
    // the next result of a batch, of the same shape or another, and each result of the next
    // execution of the same query after SQLCloseCursor let the last one go.
    TEST_F(QueryManagerTest, EachCursorReadsItsOwnResultFromItsFirstRow)
    {
        FakeQuery batch = Numbers({1, 2});
        // The lambda is called on the spot, so the query can be filled step by step and still be
        // const.
        FakeQuery const wider = []
        {
            FakeQuery query;
            query.results = {FakeResult::Rows({FakeColumn{"n", SQL_INTEGER}, FakeColumn{"t", SQL_VARCHAR}},
                                              {{"30", "thirty"}, {"31", "thirty-one"}})};
            query.results[0].bulkFetch = false;
            return query;
        }();
        // Taking the result out of a Numbers query also carries over its disabled bulk fetch.
        batch.results.push_back(Numbers({5, 6}).results[0]);
        batch.results.push_back(wider.results[0]);
        batch.results.push_back(Numbers({8}).results[0]);
        Script().queries["BATCH"] = batch;
        SQLQueryManager& manager = PrepareScripted("BATCH", QueryExecutor::MODE_PREPARE);
        SQLINTEGER bound = 0;
        SQLLEN length = 0;
        // Bound once for the whole test: the binding has to hold through four results in each of
        // two executions.
        m_statement->GetARD()->SqlBindCol(1, SQL_C_SLONG, sizeof(bound), &bound, &length, &length);

        struct Expected
        {
            int bound;
            std::string lastColumn; // SQLGetData of the last column as SQL_C_CHAR
        } const expected[] = {{1, "1"}, {5, "5"}, {30, "thirty"}, {8, "8"}};
        for (int execution = 1; execution <= 2; ++execution)
        {
            SCOPED_TRACE("execution " + std::to_string(execution));
            ASSERT_EQ(SQL_SUCCESS, Execute());
            for (size_t r = 0; r < 4; ++r)
            {
                SCOPED_TRACE("result " + std::to_string(r + 1));
                // Execute already stands on the first result, so only results 2 to 4 need a move.
                if (0 != r)
                {
                    ASSERT_TRUE(manager.MoveToNextResult());
                }
                // The last result's cursor must be gone at this point; the fetch that follows
                // opens a new one by itself.
                ASSERT_FALSE(manager.HasCursor());
                ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
                ASSERT_TRUE(manager.HasCursor());
                EXPECT_EQ(expected[r].bound, bound);
                EXPECT_EQ(1u, manager.GetCursorRow());
                char text[16] = {};
                int64_t textLength = 0;
                // The column count picks the last column: 1 for the plain results, whose bound
                // value is read a second time as text, and 2 for the wider one, which gives
                // "thirty".
                manager.GetData(manager.GetCursor()->GetColumnCount(), SQL_C_CHAR, text, sizeof(text), &textLength);
                EXPECT_EQ(expected[r].lastColumn, text);
            }
            Script().ClearCalls();
            manager.CloseCursor();
            manager.NotifyDoneWithResults();
            // One close in total, although two calls came before: NotifyDoneWithResults does not
            // close the cursor again.
            EXPECT_EQ(1u, Script().CountOf("Result::CloseCursor"));
            EXPECT_FALSE(manager.HasCursor());
            EXPECT_EQ(nullptr, manager.GetCursor());
            EXPECT_FALSE(manager.IsCursorOnValidRow());
        }
    }

    TEST_F(QueryManagerTest, ACursorWithoutACurrentResultIsRefused)
    {
        SQLQueryManager& manager = PrepareScripted("UPDATE", QueryExecutor::MODE_PREPARE);
        // The query was prepared but not executed, so there is no result on which a cursor could
        // be opened.
        EXPECT_EQ("HY000 NoMoreDataToFetch -1 -1", Outcome([&] { manager.InitializeCursor(); }));
    }

    TEST_F(QueryManagerTest, PrepareDescribesTheResultAndExecDirectDoesNot)
    {
        Script().queries["SELECT n"] = Numbers({1});
        Script().ClearCalls();
        PrepareScripted("SELECT n", QueryExecutor::MODE_PREPARE);
        EXPECT_TRUE(m_statement->GetIRD()->IsPopulated());
        // Describing the result adds no logged call after Prepare.
        EXPECT_EQ(std::vector<std::string>({"DataEngine::Prepare"}), Script().Calls());

        // Empties the IRD filled by the first half, so that the check after the direct execution
        // cannot see the old description.
        m_statement->GetIRD()->Reset();
        Script().ClearCalls();
        PrepareScripted("SELECT n", QueryExecutor::MODE_EXECUTE_DIRECT);
        EXPECT_FALSE(m_statement->GetIRD()->IsPopulated());
        // The engine is told of the direct execution before it prepares, so the order in the list
        // matters.
        EXPECT_EQ(std::vector<std::string>({"DataEngine::SetDirectExecute", "DataEngine::Prepare"}), Script().Calls());
    }

    TEST_F(QueryManagerTest, PrepareWithAutomaticIpdLetsTheDataStoreDescribeTheParameters)
    {
        m_recording.numParams = 2;
        // A record above the two parameters of the query. Populating would not overwrite it, so it
        // disappears only if the old records are dropped.
        Ipd().FindOrCreateRecord(5);
        // Outcome turns an exception into text, so a failure shows its state and key in the
        // assertion.
        std::string const outcome = Outcome([&] { PrepareRecorded(QueryExecutor::MODE_PREPARE_AUTO_IPD); });
        ASSERT_EQ("ok", outcome);
        EXPECT_EQ(std::vector<std::string>({"Prepare", "PopulateParameters"}), m_recording.calls);
        ASSERT_NE(nullptr, Ipd().GetRecordIfAny(1));
        ASSERT_NE(nullptr, Ipd().GetRecordIfAny(2));
        EXPECT_EQ(SQL_INTEGER, Ipd().GetRecordIfAny(2)->GetMetadata()->GetSqlType());
        // The records the application had are dropped first.
        EXPECT_EQ(nullptr, Ipd().GetRecordIfAny(5));
        EXPECT_EQ(2u, m_manager->GetNumParams());
    }

    TEST_F(QueryManagerTest, CancelBeforeAnyExecuteDoesNothingAndAfterOneCancelsTheDataStore)
    {
        Script().queries["SELECT n"] = Numbers({1});
        SQLQueryManager& manager = PrepareScripted("SELECT n", QueryExecutor::MODE_PREPARE);
        Script().ClearCalls();
        // No execution has started yet, so there is nothing to cancel and the data store is not
        // called.
        manager.CancelOperation(true);
        EXPECT_EQ(0u, Script().CountOf("QueryExecutor::CancelExecute"));

        ASSERT_EQ(SQL_SUCCESS, Execute());
        manager.CancelOperation(true);
        EXPECT_EQ(1u, Script().CountOf("QueryExecutor::CancelExecute"));
        // The finished run and its results stay.
        EXPECT_TRUE(Executor().HasExecution());
        EXPECT_NE(nullptr, manager.GetCurrentResult());

        // The next execute clears the pending cancel first.
        Script().ClearCalls();
        ASSERT_EQ(SQL_SUCCESS, Execute());
        std::vector<std::string> const calls = Script().Calls();
        ASSERT_FALSE(calls.empty());
        // ClearCancel has to be the very first call. The cancel sent after the finished run is
        // still pending and could otherwise end the new one.
        EXPECT_EQ("QueryExecutor::ClearCancel", calls.front());
    }

    TEST_F(QueryManagerTest, CancelFromAnotherThreadEndsARunningExecute)
    {
        Script().queries["SLOW"] = Numbers({1});
        // Keeps Execute busy far longer than the test needs, so the cancel meets it while it runs.
        Script().DelayAt("QueryExecutor::Execute", std::chrono::seconds(20));
        SQLQueryManager& manager = PrepareScripted("SLOW");
        SQLULEN processed = 0;
        SetProcessed(&processed);

        std::string outcome;
        std::thread runner([&] { outcome = Outcome([&] { Execute(); }); });
        // Waits until the data store has logged the call. A cancel sent before the execution
        // exists would do nothing, and the run would then last its full delay.
        while (0 == Script().CountOf("QueryExecutor::Execute"))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        manager.CancelOperation(true);
        // The join makes outcome and processed readable here, as the other thread writes both.
        runner.join();
        EXPECT_EQ("HY008 OperationCanceled -1 -1", outcome);
        // The canceled set still counts as processed, while the run leaves no current result.
        EXPECT_EQ(1u, processed);
        EXPECT_EQ(nullptr, manager.GetCurrentResult());

        // The next execute clears the cancel and runs.
        Script().DelayAt("QueryExecutor::Execute", std::chrono::milliseconds(0));
        EXPECT_EQ(SQL_SUCCESS, Execute());
    }

    // A cancel from another thread arrives while the running function replaces the execution at
    // the start of every execute: it reaches the data store and leaves the execution alone (under
    // ThreadSanitizer, reading the execution there is a data race; under AddressSanitizer, a use
    // of a freed one).
    TEST_F(QueryManagerTest, CancelsFromAnotherThreadWhileExecutionsAreReplacedReachOnlyTheDataStore)
    {
        Script().queries["SELECT n"] = Numbers({1, 2});
        SQLQueryManager& manager = PrepareScripted("SELECT n", QueryExecutor::MODE_PREPARE);
        // One execution comes first, so that cancels have something to reach from the start of the
        // loop.
        ASSERT_EQ(SQL_SUCCESS, Execute());
        Script().ClearCalls();

        std::atomic<bool> done{false};
        // Filled by the running thread alone and read here only after the join, so it needs no
        // lock.
        std::vector<std::string> outcomes;
        std::thread runner(
            [&]
            {
                // Many short runs give the cancels many chances to fall on the moment when one
                // execution replaces another.
                for (int i = 0; i < 400; ++i)
                {
                    outcomes.push_back(Outcome([&] { Execute(); }));
                }
                done = true;
            });
        long cancels = 0;
        while (!done)
        {
            manager.CancelOperation(true);
            ++cancels;
        }
        runner.join();
        for (std::string const& outcome : outcomes)
        {
            // Both outcomes are right: a cancel may hit a run in progress or fall between two
            // runs, where the next execute clears it.
            ASSERT_TRUE(("ok" == outcome) || ("HY008 OperationCanceled -1 -1" == outcome)) << outcome;
        }
        EXPECT_GT(Script().CountOf("QueryExecutor::CancelExecute"), 0u);
        // One CancelOperation makes at most one call to the data store, so the logged calls cannot
        // exceed the cancels sent.
        EXPECT_LE(Script().CountOf("QueryExecutor::CancelExecute"), static_cast<size_t>(cancels));
        // Every execution the cancels met is still the running function's: the last one stands.
        EXPECT_TRUE(Executor().HasExecution());

        Script().ClearCalls();
        // No thread cancels any more. This run must succeed even if the last cancel of the loop is
        // still pending.
        EXPECT_EQ("ok", Outcome([&] { Execute(); }));
    }

    TEST_F(QueryManagerTest, CatalogManagerServesItsOneResultAndHasNoExecutor)
    {
        KadroFake::FakeStatement* fake = FakeStatement();
        FakeResult rows = FakeResult::Rows({FakeColumn{"TABLE_NAME", SQL_VARCHAR}}, {{std::string("t1")}});
        Kadro::DAZ::IResult* result = new KadroFake::FakeResultSet(*fake->GetFakeConnection(), rows, nullptr);
        // Built straight from a finished result, with no engine and no executor, so m_manager
        // stays out of this test.
        Kadro::ODBC::CatalogQueryManager manager(result, m_statement);

        EXPECT_EQ("HY000 NoQueryExecutor -1 -1", Outcome([&] { manager.GetQueryExecutor(); }));
        EXPECT_EQ(result, manager.GetCurrentResult());
        EXPECT_FALSE(manager.MoveToNextResult());
        EXPECT_EQ(0u, manager.GetNumParams());
        // Must return without throwing, although asking the same manager for its executor throws.
        manager.CancelOperation(true);

        char text[8] = {};
        SQLLEN length = 0;
        m_statement->GetARD()->SqlBindCol(1, SQL_C_CHAR, sizeof(text), text, &length, &length);
        // The one result goes through the same cursor and ARD bindings as an executed query: one
        // row, then SQL_NO_DATA.
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
        EXPECT_STREQ("t1", text);
        EXPECT_EQ(SQL_NO_DATA, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, nullptr));
    }

    TEST_F(QueryManagerTest, RowBindingsReadTheArdRecordsAndHeader)
    {
        AppDescriptor& ard = *m_statement->GetARD();
        SQLINTEGER number = 0;
        char text[16] = {};
        SQLLEN length = 0;
        SQLLEN indicator = 0;
        ard.SqlBindCol(1, SQL_C_SLONG, sizeof(number), &number, &length, &length);
        // Skips column 2 to leave a gap, and gives length and indicator separate variables so that
        // a mix-up of the two would show.
        ard.SqlBindCol(3, SQL_C_CHAR, sizeof(text), text, &length, &indicator);
        SQLLEN offset = 0;
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0));
        // A nonzero bind type means row-wise binding, with the value as the distance in bytes from
        // one row to the next. The number travels inside the pointer argument.
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE, reinterpret_cast<SQLPOINTER>(24), 0));

        Kadro::ODBC::RowBindings bindings;
        Kadro::ODBC::ReadRowBindings(ard, bindings);
        // Column n stands at index n - 1, up to the highest bound column. The unbound column 2
        // still has its entry, with a null data pointer.
        ASSERT_EQ(3u, bindings.columns.size());
        EXPECT_EQ(SQL_C_SLONG, bindings.columns[0].cType);
        EXPECT_EQ(&number, bindings.columns[0].data);
        EXPECT_EQ(nullptr, bindings.columns[1].data);
        EXPECT_EQ(SQL_C_CHAR, bindings.columns[2].cType);
        EXPECT_EQ(text, bindings.columns[2].data);
        EXPECT_EQ(16, bindings.columns[2].bufferLength);
        EXPECT_EQ(&length, bindings.columns[2].octetLength);
        EXPECT_EQ(&indicator, bindings.columns[2].indicator);
        // The bindings keep the address of the offset and not its value, so the offset can change
        // after they were read.
        EXPECT_EQ(&offset, bindings.bindOffsetPtr);
        EXPECT_EQ(24u, bindings.bindType);

        // A change of one record moves its counter; another descriptor has another identity.
        uint64_t const counter = bindings.columns[0].changeCounter;
        SQLBIGINT wide = 0;
        // Binds column 1 again in the same descriptor, while column 3 stays as it was.
        ard.SqlBindCol(1, SQL_C_SBIGINT, sizeof(wide), &wide, &length, &length);
        Kadro::ODBC::RowBindings again;
        Kadro::ODBC::ReadRowBindings(ard, again);
        EXPECT_NE(counter, again.columns[0].changeCounter);
        // The counters belong to single records: the untouched column 3 keeps its own, and the
        // descriptor's identity stays the same as well.
        EXPECT_EQ(bindings.columns[2].changeCounter, again.columns[2].changeCounter);
        EXPECT_EQ(bindings.identity, again.identity);
        // The stored identity is the folded form, so the APD's identity is folded in the same way
        // before the two are compared.
        EXPECT_NE(bindings.identity, Kadro::ODBC::FoldDescriptorIdentity(m_statement->GetImplicitAPD()->GetIdentity()));
    }
}
