// The fake data store driven end to end through the data store interface, as the ODBC layer will
// drive a driver: start-up, connect rounds, execution, rows and bulk fetch, catalog calls,
// scripted failures, and cancellation of a scripted wait from another thread.

#include "FakeStoreFixture.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZResultTypes.h"
#include "DAZ/IBulkProcessor.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IDataEngine.h"
#include "DAZ/IParameterManager.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "DAZ/IResults.h"
#include "DAZ/SharedSingletonManager.h"
#include "FakeSettingsRequest.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;
using KadroFake::FakeQuery;
using KadroFake::FakeResult;
using KadroFake::FakeRow;

namespace
{
    /// Keeps the texts of every segment it is given.
    class TextCollector : public IBulkProcessor
    {
    public:
        explicit TextCollector(uint16_t in_column) : m_column(in_column) {}

        uint16_t GetColumnIndex() override { return m_column; }

        // Takes one block of the column: copies its cells into texts and notes the row count in
        // blocks, so a test can check both the content and how the rows were split.
        uint64_t Process(AbstractColumnSegment const& in_segment) override
        {
            EXPECT_EQ(AbstractColumnSegment::DATA_LENGTH, in_segment.m_kind);
            // The kind tells which derived segment this is, so a static_cast is enough for
            // DATA_LENGTH.
            DataLengthColumnSegment const& segment = static_cast<DataLengthColumnSegment const&>(in_segment);
            for (uint64_t row = 0; row < segment.m_rowCount; ++row)
            {
                DataLengthColumn const& cell = segment.m_columns[row];
                // The length is compared with the null marker before the data pointer is used. For
                // other cells it gives the number of bytes to copy, so no terminator is needed.
                texts.push_back(
                    (COLUMN_SEGMENT_NULL_LENGTH == cell.m_length)
                        ? std::string("<null>")
                        : std::string(static_cast<char const*>(cell.m_data), static_cast<size_t>(cell.m_length)));
            }
            blocks.push_back(segment.m_rowCount);
            return segment.m_rowCount;
        }

        std::vector<std::string> texts;
        std::vector<uint64_t> blocks;

    private:
        uint16_t m_column;
    };

    /// Counts the parameters a prepared statement registers.
    class CountingManager : public IParameterManager
    {
    public:
        // Only the number is of interest, so no parameter source is handed back.
        IParameterSource* RegisterParameter(unsigned short in_number) override
        {
            numbers.push_back(in_number);
            return nullptr;
        }

        std::vector<unsigned short> numbers;
    };

    // Adds the engine and executor of the current statement to the fixture. As members of the
    // derived class they are destroyed before the base destructor lets go of the statement and
    // connection.
    class FakeDataStoreTest : public FakeStoreTest
    {
    protected:
        /// Prepares and executes the text on the fixture's statement; the first result.
        IResult* Execute(std::string const& in_sql)
        {
            // Engine and executor are kept in members because the returned result is a plain
            // pointer that the caller does not own. Another call replaces both, so a test should
            // take its new result from that call and drop the old one.
            m_engine = m_statement->CreateDataEngine();
            m_engine->SetDirectExecute();
            m_executor = m_engine->Prepare(W(in_sql), false);
            m_executor->Execute(&m_statementListener, nullptr, nullptr, nullptr);
            return m_executor->GetResults()->GetCurrentResult();
        }

        /// The current row's value of a column as UTF-8 text (character columns read whole).
        std::string Cell(IResult& io_result, uint16_t in_column)
        {
            // The buffer is made from the column's own metadata, so its type fits what
            // RetrieveData writes for that column.
            IColumn* column = io_result.GetSelectColumns()->GetColumn(in_column);
            AutoPtr<SqlData> data(m_connection->GetSqlDataFactory()->CreateNewSqlData(column->GetMetadata()));
            // Cleared first, so a null seen after the call was put there by RetrieveData.
            data->SetNull(false);
            // False means that nothing of the value is left, which must hold when all of it is
            // asked for from offset 0.
            EXPECT_FALSE(io_result.RetrieveData(in_column, data.Get(), 0, RETRIEVE_ALL_DATA));
            if (data->IsNull())
                return "<null>";
            // An integer column is held in binary and has to be formatted; other columns are taken
            // as characters with an explicit length.
            if (TDW_SQL_SINTEGER == column->GetMetadata()->GetTDWType())
                return std::to_string(*static_cast<int*>(data->GetBuffer()));
            return std::string(static_cast<char const*>(data->GetBuffer()), data->GetLength());
        }

        // The executor is declared after the engine that made it, so it is destroyed first.
        AutoPtr<IDataEngine> m_engine;
        AutoPtr<IQueryExecutor> m_executor;
    };

    /// Start-up makes its own settings reader: no fake objects may exist around it.
    class FakeStartupTest : public SettingsFixture
    {
    };

    // Three rows that several tests share. The second name is null, so each way of reading has to
    // show a null between two ordinary values.
    FakeQuery People()
    {
        FakeQuery query;
        query.results = {
            FakeResult::Rows({{"id", 4}, {"name", 12, false, 40}}, {{std::string("1"), std::string("ann")},
                                                                    {std::string("2"), std::nullopt},
                                                                    {std::string("3"), std::string("cyril")}})};
        return query;
    }
}

TEST_F(FakeStartupTest, AStartedProcessHasTheFakeDriverAndItsObjects)
{
    // Declared outside the inner block, so the script outlives the start-up that reads it and is
    // still there when the process objects are torn down.
    KadroFake::ScopedFakeScript script;
    {
        // Initializes here and uninitializes at the end of the block. Being declared first, it
        // goes last, after the statement, connection and environment below.
        ScopedStartUp started;
        KadroFake::FakeDriver* driver = KadroFake::InstalledFakeDriver();
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(nullptr, driver);
        AutoPtr<IEnvironment> environment(driver->CreateEnvironment());
        AutoPtr<IConnection> connection(environment->CreateConnection());
        AutoPtr<IStatement> statement(connection->CreateStatement());
        EXPECT_EQ(connection.Get(), statement->GetParentConnection());
    }
    EXPECT_EQ(nullptr, KadroFake::InstalledFakeDriver());
}

TEST_F(FakeDataStoreTest, RowsAreReadOneByOneWithNullsAndCharacterPieces)
{
    Script().queries["SELECT id, name FROM people"] = People();
    IResult* result = Execute("SELECT id, name FROM people");
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(RESULT_SET, result->GetResultType());
    uint64_t count = 0;
    // A row-returning result gives no row count, so the call answers false.
    EXPECT_FALSE(result->GetRowCount(count));

    std::vector<std::string> rows;
    // The cursor starts before the first row, so a Move has to come before the first Cell.
    while (result->Move(DAZ_DIR_NEXT, 0))
        rows.push_back(Cell(*result, 0) + "|" + Cell(*result, 1));
    EXPECT_EQ((std::vector<std::string>{"1|ann", "2|<null>", "3|cyril"}), rows);
    // Moving again past the end stays at the end and does not wrap round to the first row.
    EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0));

    // A long value in pieces of two bytes.
    result->CloseCursor();
    // CloseCursor has put the cursor back before the first row, so this Move lands on "ann" again.
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    IColumn* name = result->GetSelectColumns()->GetColumn(1);
    AutoPtr<SqlData> data(m_connection->GetSqlDataFactory()->CreateNewSqlData(name->GetMetadata()));
    std::string pieces;
    int64_t offset = 0;
    bool more = true;
    while (more)
    {
        // True means that more of the value remains. For "ann", offset 0 gives "an" and true, then
        // offset 2 gives "n" and false, which ends the loop.
        more = result->RetrieveData(1, data.Get(), offset, 2);
        pieces += "[" + std::string(static_cast<char const*>(data->GetBuffer()), data->GetLength()) + "]";
        // Advances by the length actually returned, since the last piece may be shorter than two
        // bytes.
        offset += data->GetLength();
    }
    EXPECT_EQ("[an][n]", pieces);
}

TEST_F(FakeDataStoreTest, BulkFetchHandsEachColumnItsTextsInBlocks)
{
    Script().queries["SELECT id, name FROM people"] = People();
    IResult* result = Execute("SELECT id, name FROM people");
    std::set<uint32_t> columns = {0, 1};
    EXPECT_TRUE(result->IsBulkFetchSupported(columns));
    // Column indexes start at 0, so with two columns index 2 is the first one out of range.
    std::set<uint32_t> beyond = {2};
    EXPECT_FALSE(result->IsBulkFetchSupported(beyond));

    TextCollector ids(0);
    TextCollector names(1);
    std::vector<IBulkProcessor*> const processors = {&ids, &names};
    // Three rows in blocks of at most two: the calls return 2, then 1, then 0 once the rows are
    // used up.
    EXPECT_EQ(2u, result->BulkFetch(2, processors));
    EXPECT_EQ(1u, result->BulkFetch(2, processors));
    EXPECT_EQ(0u, result->BulkFetch(2, processors));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), ids.texts);
    EXPECT_EQ((std::vector<std::string>{"ann", "<null>", "cyril"}), names.texts);
    // There is no third entry of 0, so the call that found no rows did not reach the processors.
    EXPECT_EQ((std::vector<uint64_t>{2, 1}), names.blocks);

    // The script is edited in place and the statement executed again. The new result refuses bulk
    // fetch for the same two columns that were accepted before.
    Script().queries["SELECT id, name FROM people"].results[0].bulkFetch = false;
    result = Execute("SELECT id, name FROM people");
    EXPECT_FALSE(result->IsBulkFetchSupported(columns));
}

TEST_F(FakeDataStoreTest, ExecutionsMarkTheirParameterSetsAndDescribeTheirParameters)
{
    FakeQuery insert;
    insert.results = {FakeResult::RowCount(3)};
    insert.parameterCount = 2;
    insert.verdict = IQueryExecutor::RESULT_SUCCESS_WITH_INFO;
    insert.results[0].executedSQLInfo = ExecutedSQLInfo::INSERT;
    Script().queries["INSERT INTO t VALUES (?, ?)"] = insert;
    // Goes through the engine directly instead of the Execute helper, because this statement is
    // prepared without SetDirectExecute and its parameters are examined before it runs.
    m_engine = m_statement->CreateDataEngine();
    m_executor = m_engine->Prepare(W("INSERT INTO t VALUES (?, ?)"), true);
    EXPECT_EQ(2u, m_executor->GetNumParams());
    CountingManager manager;
    m_executor->PopulateParameters(&manager);
    // Parameters are numbered from 1, unlike the columns, which are numbered from 0.
    EXPECT_EQ((std::vector<unsigned short>{1, 2}), manager.numbers);

    m_executor->Execute(&m_statementListener, nullptr, nullptr, nullptr);
    // Starts at a value other than the scripted one, so the check below shows that GetResults
    // wrote the verdict.
    IQueryExecutor::Result verdict = IQueryExecutor::RESULT_NONE;
    AutoPtr<IQueryExecutor::Results> results = m_executor->GetResults(verdict);
    EXPECT_EQ(IQueryExecutor::RESULT_SUCCESS_WITH_INFO, verdict);
    uint64_t count = 0;
    EXPECT_TRUE(results->GetResultsCount(count));
    EXPECT_EQ(1u, count);
    IResult* result = m_executor->GetResults()->GetCurrentResult();
    EXPECT_TRUE(result->GetRowCount(count));
    EXPECT_EQ(3u, count);
    // The code that belongs to the INSERT set on the scripted result above.
    EXPECT_EQ(50, result->GetExecutedSQLInfo().GetCode());
}

TEST_F(FakeDataStoreTest, ConnectRoundsAskForTheMissingSettingsUntilTheyArePresent)
{
    // The fixture has already created objects from this script. Calls recorded up to now are
    // dropped, because the test ends by comparing the whole list.
    Script().ClearCalls();
    Script().requiredSettings = {"UID", "PWD", "Server"};
    Script().optionalSettings = {"Database"};
    Script().sensitiveSettings = {"IdpSecret"};

    KadroFake::FakeSettingsRequest first(std::map<std::string, std::string>{{"UID", "ann"}});
    DAZConnSettingResponseMap responses;
    m_connection->UpdateConnectionSettings(first, responses);
    // UID is given, so PWD, Server and the optional Database are asked for: three responses.
    EXPECT_EQ(3u, responses.size());
    // Found under a lower-case key although the script spells it PWD, so the lookup ignores case.
    EXPECT_EQ(1u, responses.count(W("pwd")));

    KadroFake::FakeSettingsRequest second(
        std::map<std::string, std::string>{{"UID", "ann"}, {"PWD", "x"}, {"Server", "h"}, {"Database", "dev"}});
    DAZConnSettingResponseMap none;
    m_connection->UpdateConnectionSettings(second, none);
    EXPECT_TRUE(none.empty());
    m_connection->Connect(second);
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_TRUE(m_connection->IsSensitiveAttribute(W("idpsecret")));
    m_connection->Disconnect();
    EXPECT_FALSE(m_connection->IsConnected());
    // Both rounds are recorded in order. IsConnected and IsSensitiveAttribute leave no entry.
    EXPECT_EQ((std::vector<std::string>{"Connection::UpdateConnectionSettings", "Connection::UpdateConnectionSettings",
                                        "Connection::Connect", "Connection::Disconnect"}),
              Script().Calls());
}

TEST_F(FakeDataStoreTest, ScriptedFailuresFireAtTheirCallOnce)
{
    // Without a count the failure is set for the next call, and it is spent once thrown: the
    // second Connect below succeeds.
    Script().FailAt("Connection::Connect", DAZException(DIAG_GENERAL_ERROR, W("Unreachable"), {W("h")}));
    KadroFake::FakeSettingsRequest request;
    ExpectThrows([&] { m_connection->Connect(request); }, "Unreachable", "HY000", {"h"});
    m_connection->Connect(request);
    EXPECT_TRUE(m_connection->IsConnected());

    // The 2 picks the second call, so the first Move still delivers a row.
    Script().FailAt("Result::Move", DAZException(W("ServerGone")), 2);
    Script().queries["SELECT id, name FROM people"] = People();
    IResult* result = Execute("SELECT id, name FROM people");
    EXPECT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    ExpectThrows([&] { result->Move(DAZ_DIR_NEXT, 0); }, "ServerGone", "HY000");
}

TEST_F(FakeDataStoreTest, ACancelFromAnotherThreadEndsAScriptedWait)
{
    // Far longer than the test should take, so a prompt end can only come from the cancel.
    Script().DelayAt("QueryExecutor::Execute", std::chrono::seconds(30));
    m_engine = m_statement->CreateDataEngine();
    m_executor = m_engine->Prepare(W("SELECT pg_sleep(30)"), false);
    // launch::async forces a separate thread. Catch runs inside it and turns the exception into a
    // value, so get() returns what was thrown instead of rethrowing it.
    std::future<Thrown> running =
        std::async(std::launch::async, [this]
                   { return Catch([this] { m_executor->Execute(&m_statementListener, nullptr, nullptr, nullptr); }); });
    // Waits until the script has counted the call, so that the cancel is aimed at an execution
    // that has begun.
    while (0 == Script().CountOf("QueryExecutor::Execute"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_statement->OnCancel();
    Thrown const thrown = running.get();
    EXPECT_TRUE(thrown.thrown);
    // HY008 is the ODBC state for a cancelled operation.
    EXPECT_EQ("HY008", thrown.sqlState);
    EXPECT_EQ(1u, Script().CountOf("Statement::OnCancel"));

    // The next execution runs once the cancel is cleared.
    Script().DelayAt("QueryExecutor::Execute", std::chrono::milliseconds(0));
    m_statement->ClearCancel();
    // Uses the same executor without preparing again, so a cancelled execution leaves it usable.
    EXPECT_FALSE(Catch([&] { m_executor->Execute(&m_statementListener, nullptr, nullptr, nullptr); }).thrown);
}

TEST_F(FakeDataStoreTest, CatalogCallsAnswerTheScriptedResultAndKeepTheirRestrictions)
{
    Script().catalog[DAZ_TABLES_METADATA] =
        FakeResult::Rows({{"TABLE_CAT", -9}, {"TABLE_NAME", -9}}, {{std::string("dev"), std::string("t1")}});
    m_engine = m_statement->CreateDataEngine();
    // A metadata result belongs to the caller, hence the AutoPtr, whereas results of an execution
    // are read through plain pointers.
    AutoPtr<IResult> tables(
        m_engine->MakeNewMetadataResult(DAZ_TABLES_METADATA, {Variant(W("dev")), Variant()}, W("\\"), W("\""), false));
    ASSERT_TRUE(tables->Move(DAZ_DIR_NEXT, 0));
    EXPECT_EQ(2u, tables->GetSelectColumns()->GetColumnCount());
    EXPECT_FALSE(tables->Move(DAZ_DIR_NEXT, 0));
    // Restrictions are recorded as text in argument order, with an empty Variant shown as
    // "<null>".
    EXPECT_EQ((std::vector<std::string>{"dev", "<null>"}), Script().lastCatalogRestrictions);

    // A catalog call with nothing scripted gives an empty result without columns or rows instead
    // of failing.
    AutoPtr<IResult> none(m_engine->MakeNewMetadataResult(DAZ_PROCEDURES_METADATA, {}, W("\\"), W("\""), false));
    EXPECT_EQ(0u, none->GetSelectColumns()->GetColumnCount());
    EXPECT_FALSE(none->Move(DAZ_DIR_NEXT, 0));
}

TEST_F(FakeDataStoreTest, TransactionsAreRefusedUnlessScripted)
{
    ExpectThrows([&] { m_connection->BeginTransaction(); }, "FuncNotSupported", "HY000");
    // Takes effect on the existing connection, so the flag is looked up when the transaction call
    // is made.
    Script().supportsTransactions = true;
    m_connection->BeginTransaction();
    m_connection->Commit();
    m_connection->Rollback();
    EXPECT_EQ(1u, Script().CountOf("Connection::Commit"));
}
