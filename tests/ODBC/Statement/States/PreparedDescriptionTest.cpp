// The description of a prepared statement the data store describes only when asked (a query with
// markers): whichever call needs it first asks for it, once; the IPD and the IRD take it, a
// provisional S3 becomes the true state, and SQLDescribeParam keeps the data store's type whatever
// the application bound. Over the fake data store, which records each description.

#include "HandlesTestSupport.h"

#include "FakeScript.h"

#include "Attributes/ConnectionAttributes.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Statement/Statement.h"
#include "Statement/States/StatementStateRunner.h"
#include "Support/EncodingInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace HandlesTest
{
    using Kadro::ODBC::Statement;
    using Kadro::ODBC::StatementStateRunner;
    using Kadro::ODBC::StmtState;

    namespace
    {
        char const* const DESCRIBED_ROWS = "SELECT n FROM t WHERE n = ?";
        char const* const DESCRIBED_INTO = "SELECT ? INTO u";
        char const* const DESCRIBE_CALL = "QueryExecutor::Describe";

        /// The fake's script of a query with one marker it describes when asked: an INTEGER
        /// parameter, and one INTEGER column (in_rows) or a row count.
        KadroFake::FakeQuery DescribedWhenAsked(bool in_rows)
        {
            KadroFake::FakeQuery query;
            query.describesWhenAsked = true;
            query.parameterCount = 1;
            query.parameterTypes = {SQL_INTEGER};
            if (in_rows)
            {
                KadroFake::FakeColumn column;
                column.name = "N";
                column.sqlType = SQL_INTEGER;
                query.results = {KadroFake::FakeResult::Rows({column}, {{std::string("1")}})};
            }
            else
            {
                query.results = {KadroFake::FakeResult::RowCount(1)};
            }
            return query;
        }
    }

    class PreparedDescriptionTest : public DriverTest
    {
    protected:
        void SetUp() override
        {
            Kadro::ODBC::Connection::s_attributesFactory = &Kadro::ODBC::ConnectionAttributes::Create;
            DriverTest::SetUp();
            Connect(m_connection);
            m_statement = NewStatement();
            KadroFake::Script().queries[DESCRIBED_ROWS] = DescribedWhenAsked(true);
            KadroFake::Script().queries[DESCRIBED_INTO] = DescribedWhenAsked(false);
        }

        void TearDown() override
        {
            DriverTest::TearDown();
            Kadro::ODBC::Connection::s_attributesFactory = m_savedFactory;
        }

        Statement* NewStatement()
        {
            SQLHANDLE handle = nullptr;
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            return m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        }

        StmtState State() const
        {
            StatementStateRunner* runner = dynamic_cast<StatementStateRunner*>(m_statement->GetCurrentState());
            return (nullptr == runner) ? StmtState::S10 : runner->GetState();
        }

        SQLRETURN Prepare(char const* in_text)
        {
            std::vector<unsigned char> text = ManagerText(in_text);
            return m_statement->SQLPrepareW(text.data(), SQL_NTS);
        }

        /// "<type>", or the first diagnostic's SQLSTATE and key after a failure.
        std::string Answer(SQLRETURN in_rc, long in_value)
        {
            if (SQL_SUCCEEDED(in_rc))
            {
                return std::to_string(in_value);
            }
            std::vector<std::string> const states = States(m_statement->GetDiagManager());
            return states.empty() ? std::to_string(in_rc) : states.front();
        }

        /// What each call answers: the count of columns, the SQL type of column 1 (SQLDescribeCol
        /// and SQLColAttribute), of parameter 1 (SQLDescribeParam and the IPD), the IRD's count.
        std::vector<std::string> Answers()
        {
            SQLSMALLINT count = -1;
            SQLSMALLINT type = 0;
            SQLLEN attribute = 0;
            std::vector<std::string> answers;
            answers.push_back(Answer(m_statement->SQLNumResultCols(&count), count));
            answers.push_back(
                Answer(m_statement->SQLDescribeColW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), type));
            answers.push_back(
                Answer(m_statement->SQLColAttributeW(1, SQL_DESC_TYPE, nullptr, 0, nullptr, &attribute), attribute));
            answers.push_back(Answer(m_statement->SQLDescribeParam(1, &type, nullptr, nullptr, nullptr), type));
            SQLINTEGER length = 0;
            answers.push_back(
                Answer(m_statement->GetIPD()->SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &type, 0, &length), type));
            count = -1;
            answers.push_back(
                Answer(m_statement->GetIRD()->SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, &length), count));
            return answers;
        }

        Statement* m_statement = nullptr;
        Kadro::ODBC::ConnectionAttributesFactory m_savedFactory = Kadro::ODBC::Connection::s_attributesFactory;
    };

    // SQLPrepare asks nothing; the first call that needs the description asks for it (SQLNumParams
    // needs none) and answers as it would after any other, and every call answers the same
    // whichever came first, the state S3 for a query with rows and S2 for one without.
    TEST_F(PreparedDescriptionTest, TheFirstCallThatNeedsTheDescriptionAsksForItOnceWhicheverItIs)
    {
        SQLSMALLINT small = 0;
        SQLLEN attribute = 0;
        SQLINTEGER length = 0;
        std::string const integer = std::to_string(SQL_INTEGER);
        std::string const notCursor = "07005 PreparedStmtNotCursorSpec";
        struct First
        {
            char const* name;
            std::function<std::string()> answer;
            /// With rows, without.
            std::string rows;
            std::string none;
        };
        std::vector<First> const firsts = {
            {"SQLNumParams", [&] { return Answer(m_statement->SQLNumParams(&small), small); }, "1", "1"},
            {"SQLNumResultCols", [&] { return Answer(m_statement->SQLNumResultCols(&small), small); }, "1", "0"},
            {"SQLDescribeCol",
             [&] {
                 return Answer(m_statement->SQLDescribeColW(1, nullptr, 0, nullptr, &small, nullptr, nullptr, nullptr),
                               small);
             },
             integer, notCursor},
            {"SQLColAttribute(SQL_DESC_TYPE)",
             [&] {
                 return Answer(m_statement->SQLColAttributeW(1, SQL_DESC_TYPE, nullptr, 0, nullptr, &attribute),
                               attribute);
             },
             integer, notCursor},
            {"SQLColAttribute(SQL_DESC_COUNT)",
             [&] {
                 return Answer(m_statement->SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, nullptr, &attribute),
                               attribute);
             },
             "1", "0"},
            {"SQLDescribeParam",
             [&] { return Answer(m_statement->SQLDescribeParam(1, &small, nullptr, nullptr, nullptr), small); },
             integer, integer},
            {"IPD field",
             [&] {
                 return Answer(m_statement->GetIPD()->SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &small, 0, &length),
                               small);
             },
             integer, integer},
            {"IPD record",
             [&]
             {
                 return Answer(m_statement->GetIPD()->SQLGetDescRecW(1, nullptr, 0, nullptr, &small, nullptr, nullptr,
                                                                     nullptr, nullptr, nullptr),
                               small);
             },
             integer, integer},
            {"IPD count",
             [&]
             { return Answer(m_statement->GetIPD()->SQLGetDescFieldW(0, SQL_DESC_COUNT, &small, 0, &length), small); },
             "1", "1"},
            {"SQLCopyDesc of the IPD",
             [&]
             {
                 Statement* other = NewStatement();
                 SQLRETURN rc = other->GetIPD()->SQLCopyDesc(m_statement->GetIPD());
                 if (SQL_SUCCEEDED(rc))
                 {
                     rc = other->GetIPD()->SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &small, 0, &length);
                 }
                 EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, other->GetHandle()));
                 return Answer(rc, small);
             },
             integer, integer},
            {"IRD count",
             [&]
             { return Answer(m_statement->GetIRD()->SQLGetDescFieldW(0, SQL_DESC_COUNT, &small, 0, &length), small); },
             "1", "0"},
        };
        for (bool const rows : {true, false})
        {
            std::vector<std::string> const expected =
                rows ? std::vector<std::string>{"1", integer, integer, integer, integer, "1"}
                     : std::vector<std::string>{"0", notCursor, notCursor, integer, integer, "0"};
            for (First const& first : firsts)
            {
                SCOPED_TRACE(std::string(first.name) + (rows ? ", rows" : ", no rows"));
                KadroFake::Script().ClearCalls();
                ASSERT_EQ(SQL_SUCCESS, Prepare(rows ? DESCRIBED_ROWS : DESCRIBED_INTO));
                EXPECT_EQ(0u, KadroFake::Script().CountOf(DESCRIBE_CALL));
                EXPECT_EQ(StmtState::S3, State());
                EXPECT_EQ(rows ? first.rows : first.none, first.answer());
                bool const describes = (0 != std::string("SQLNumParams").compare(first.name));
                EXPECT_EQ(describes ? 1u : 0u, KadroFake::Script().CountOf(DESCRIBE_CALL));
                if (describes)
                {
                    EXPECT_EQ(rows ? StmtState::S3 : StmtState::S2, State());
                }
                EXPECT_EQ(expected, Answers());
                EXPECT_EQ(rows ? StmtState::S3 : StmtState::S2, State());
                EXPECT_EQ(1u, KadroFake::Script().CountOf(DESCRIBE_CALL));
            }
        }
    }

    // The data store's type of a parameter is SQLDescribeParam's answer before and after the
    // application binds another and runs the statement; the IPD's record is the bound type. A
    // statement run before anything asked is described when something asks afterwards, and then
    // describes its columns again while no result is current.
    TEST_F(PreparedDescriptionTest, TheDataStoresTypeOfAParameterStandsWhateverTheApplicationBound)
    {
        for (bool const askedFirst : {true, false})
        {
            SCOPED_TRACE(askedFirst ? "asked first" : "run first");
            KadroFake::Script().ClearCalls();
            ASSERT_EQ(SQL_SUCCESS, Prepare(DESCRIBED_ROWS));
            SQLSMALLINT type = 0;
            if (askedFirst)
            {
                ASSERT_EQ(SQL_SUCCESS, m_statement->SQLDescribeParam(1, &type, nullptr, nullptr, nullptr));
                EXPECT_EQ(SQL_INTEGER, type);
            }
            SQLBIGINT value = 1;
            SQLLEN indicator = 0;
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                                                 &value, 0, &indicator));
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute());
            EXPECT_EQ(StmtState::S5, State());
            EXPECT_EQ(askedFirst ? 1u : 0u, KadroFake::Script().CountOf(DESCRIBE_CALL));
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
            ASSERT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
            EXPECT_EQ(StmtState::S3, State());
            std::string const integer = std::to_string(SQL_INTEGER);
            EXPECT_EQ((std::vector<std::string>{"1", integer, integer, integer, std::to_string(SQL_BIGINT), "1"}),
                      Answers());
            EXPECT_EQ(1u, KadroFake::Script().CountOf(DESCRIBE_CALL));
        }
    }

    // A description the data store refuses fails the call that asked and stays awaited: the state
    // stays provisional, and the next call asks again.
    TEST_F(PreparedDescriptionTest, ARefusedDescriptionIsAskedForAgain)
    {
        KadroFake::Script().FailAt(
            DESCRIBE_CALL, Kadro::Support::ErrorException(Kadro::Support::DIAG_42S02, 1, kadro_wstring("NoSuchTable")));
        ASSERT_EQ(SQL_SUCCESS, Prepare(DESCRIBED_INTO));
        SQLLEN attribute = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_TYPE, nullptr, 0, nullptr, &attribute));
        EXPECT_EQ(std::vector<std::string>{"42S02 NoSuchTable"}, States(m_statement->GetDiagManager()));
        EXPECT_EQ(StmtState::S3, State());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_TYPE, nullptr, 0, nullptr, &attribute));
        EXPECT_EQ(std::vector<std::string>{"07005 PreparedStmtNotCursorSpec"}, States(m_statement->GetDiagManager()));
        EXPECT_EQ(StmtState::S2, State());
        EXPECT_EQ(2u, KadroFake::Script().CountOf(DESCRIBE_CALL));
    }

    // An execution whose parameter the application left to the automatic IPD (described through
    // the APD alone) has the statement described first; one whose parameters are all bound asks
    // for nothing.
    TEST_F(PreparedDescriptionTest, AnExecutionDescribesFirstOnlyForAParameterLeftToTheIpd)
    {
        SQLINTEGER value = 1;
        for (bool const bound : {true, false})
        {
            SCOPED_TRACE(bound ? "bound" : "left to the IPD");
            KadroFake::Script().ClearCalls();
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS));
            ASSERT_EQ(SQL_SUCCESS, Prepare(DESCRIBED_INTO));
            if (bound)
            {
                ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                                     &value, 0, nullptr));
            }
            else
            {
                Kadro::ODBC::AppDescriptor* apd = m_statement->GetAPD();
                ASSERT_EQ(SQL_SUCCESS,
                          apd->SQLSetDescFieldW(1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_SLONG), 0));
                ASSERT_EQ(SQL_SUCCESS, apd->SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, &value, 0));
            }
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute())
                << ::testing::PrintToString(States(m_statement->GetDiagManager()));
            std::vector<std::string> calls = KadroFake::Script().Calls();
            std::vector<std::string> asked;
            for (std::string const& call : calls)
            {
                if ((DESCRIBE_CALL == call) || ("QueryExecutor::Execute" == call))
                {
                    asked.push_back(call);
                }
            }
            std::vector<std::string> const expected =
                bound ? std::vector<std::string>{"QueryExecutor::Execute"}
                      : std::vector<std::string>{DESCRIBE_CALL, "QueryExecutor::Execute"};
            EXPECT_EQ(expected, asked);
            EXPECT_EQ(StmtState::S4, State());
        }
    }
}
