// Catalog calls through the driver's data engine against the test PostgreSQL behind the warehouse
// stand-in: one prepared statement per shape across the statements of a connection, the row limit
// put back after every call (failed ones too), a session that stays usable after a refused pattern,
// and the calls the catalog framework answers (type information, statistics).

#include "DriverTestSupport.h"
#include "LiveResultText.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IResult.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "Support/AttributeData.h"

#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    typedef std::vector<std::pair<std::string, std::string>> Values;

    std::vector<Variant> Args(std::vector<char const*> const& in_args)
    {
        std::vector<Variant> values;
        for (char const* arg : in_args)
            values.push_back((nullptr == arg) ? Variant(kadro_wstring()) : Variant(kadro_wstring(arg)));
        return values;
    }

    /// The column's cells of every row in byte order (the server's order depends on its collation),
    /// each followed by ';'.
    std::string Column(IResult& in_result, uint16_t in_column)
    {
        std::vector<std::string> cells;
        while (in_result.Move(DAZ_DIR_NEXT, 0))
            cells.push_back(Cell(in_result, in_column));
        std::sort(cells.begin(), cells.end());
        std::string text;
        for (std::string const& cell : cells)
            text += cell + ";";
        return text;
    }

    uint64_t Rows(IResult& in_result)
    {
        uint64_t rows = 0;
        while (in_result.Move(DAZ_DIR_NEXT, 0))
            ++rows;
        return rows;
    }

    class CatalogLiveTest : public DriverFixture
    {
    protected:
        CatalogLiveTest() : DriverFixture("LogLevel=Trace"), m_server(KadroTest::PgServer::Shared())
        {
            m_connection = NewConnection();
            EXPECT_EQ("", Connect(*m_connection, {{"Server", "localhost"},
                                                  {"Port", std::to_string(m_server.StandinPort())},
                                                  {"UID", "scram_user"},
                                                  {"PWD", "scram-pass"},
                                                  {"Database", m_server.Database()},
                                                  {"SSLCertPath", m_server.CaFile()}}));
        }

        /// A statement of the connection and its engine (which holds the session while it lives).
        struct Use
        {
            std::unique_ptr<ZEVStatement> m_statement;
            AutoPtr<IDataEngine> m_engine;

            DUVAdirIriruv& Engine() { return *static_cast<DUVAdirIriruv*>(m_engine.Get()); }

            IResult* Call(DAZMetadataTableID in_table, std::vector<Variant> const& in_args, bool in_identifiers = false)
            {
                return m_engine->MakeNewMetadataResult(in_table, in_args, kadro_wstring("\\"), kadro_wstring("\""),
                                                       in_identifiers);
            }
        };

        Use NewUse() { return NewUse(*m_connection); }

        static Use NewUse(ZEVConnection& in_connection)
        {
            Use use;
            use.m_statement.reset(static_cast<ZEVStatement*>(in_connection.CreateStatement()));
            use.m_engine = use.m_statement->CreateDataEngine();
            return use;
        }

        /// A connection of the superuser, who may make schemas.
        std::unique_ptr<ZEVConnection> Admin()
        {
            std::unique_ptr<ZEVConnection> admin = NewConnection();
            EXPECT_EQ("", Connect(*admin, {{"Server", "localhost"},
                                           {"Port", std::to_string(m_server.StandinPort())},
                                           {"UID", "kadro_admin"},
                                           {"PWD", "admin-pass"},
                                           {"Database", m_server.Database()},
                                           {"SSLCertPath", m_server.CaFile()}}));
            return admin;
        }

        KadroTest::PgServer& m_server;
        std::unique_ptr<ZEVConnection> m_connection;
    };
}

TEST_F(CatalogLiveTest, PreparesEachShapeOncePerSession)
{
    Checked(
        [&]
        {
            std::vector<Variant> const args = Args({nullptr, "pg_catalog", "pg_class", nullptr});
            for (int round = 0; round < 2; ++round)
            {
                // A new statement each time: prepared statements belong to the session.
                Use use = NewUse();
                std::unique_ptr<IResult> result(use.Call(DAZ_TABLES_METADATA, args));
                ASSERT_NE(nullptr, result);
                EXPECT_EQ(0u, Rows(*result)) << "system schemas are not listed without EnableTableTypes";
                std::set<std::string> const prepared = use.Engine().GetClient().GetPreparedStatements();
                EXPECT_EQ(1u, prepared.count("PGODBCStmt-TablesSchemaTable"));
                EXPECT_EQ(1u, prepared.count("PGODBCStmt-ExternalSchema"));
            }
            Use use = NewUse();
            std::unique_ptr<IResult> names(
                use.Call(DAZ_COLUMNS_METADATA, Args({nullptr, nullptr, "pg_class", "relname"})));
            ASSERT_NE(nullptr, names);
            EXPECT_EQ(1u, Rows(*names));
            kadro_wstring first;
            names->GetSelectColumns()->GetColumn(0)->GetName(first);
            EXPECT_EQ("TABLE_CAT", first.GetAsAnsiString(ENC_UTF_8)) << "the server's lower-case name, upper-cased";
        });
}

// A prepared catalog statement's name stands for one text: a name the session holds with another
// text is refused, never run in the call's place.
TEST_F(CatalogLiveTest, ANameHeldWithAnotherTextIsRefusedNotRun)
{
    Checked(
        [&]
        {
            Use use = NewUse();
            use.Engine().GetClient().AddPreparedStatement("PGODBCStmt-TablesSchemaTable", "SELECT 'another text'");
            try
            {
                std::unique_ptr<IResult>(
                    use.Call(DAZ_TABLES_METADATA, Args({nullptr, "pg_catalog", "pg_class", nullptr})));
                ADD_FAILURE() << "a name held with another text was run";
            }
            catch (ErrorException const& e)
            {
                EXPECT_EQ(0u, Describe(e).find("HY000 ZEVPreparedTextMismatch")) << Describe(e);
            }
        });
}

TEST_F(CatalogLiveTest, PutsTheRowLimitBackAfterEveryCall)
{
    Checked(
        [&]
        {
            Use use = NewUse();
            use.m_statement->SetProperty(DAZ_STMT_MAX_ROWS, AttributeData::MakeNewUIntNativeAttributeData(2));
            ZEVClient& client = use.Engine().GetClient();

            std::unique_ptr<IResult> limited(
                use.Call(DAZ_COLUMNS_METADATA, Args({nullptr, nullptr, "pg_class", nullptr})));
            ASSERT_NE(nullptr, limited);
            EXPECT_EQ(2u, Rows(*limited)) << "the statement's maximum rows holds for the catalog result";
            EXPECT_EQ(0u, client.GetMaxRows());
            limited.reset();

            // A pattern that ends in its escape character, which the server refuses: a failed call.
            try
            {
                std::unique_ptr<IResult>(
                    use.Call(DAZ_COLUMNS_METADATA, Args({nullptr, "pg_catalog", "pg_class\\", nullptr})));
                ADD_FAILURE() << "the server accepted a pattern ending in its escape character";
            }
            catch (ErrorException const& e)
            {
                EXPECT_EQ(0u, Describe(e).find("22025 ")) << Describe(e);
            }
            EXPECT_EQ(0u, client.GetMaxRows());

            // Nothing of the failed call is left pending: the session answers the next one.
            std::unique_ptr<IResult> after(
                use.Call(DAZ_PRIMARY_KEYS_METADATA, Args({nullptr, "pg_catalog", "pg_class"})));
            ASSERT_NE(nullptr, after);
            EXPECT_EQ(1u, Rows(*after)) << "pg_class's primary key, oid";
            EXPECT_EQ(0u, client.GetMaxRows());
        });
}

// Type information and statistics are the framework's, made in memory: each call gives the session
// back once its result is made.
TEST_F(CatalogLiveTest, TheFrameworkAnswersTypeInformationAndStatistics)
{
    Checked(
        [&]
        {
            Use use = NewUse();
            std::unique_ptr<IResult> types(use.Call(DAZ_TYPE_INFO_METADATA, {Variant(int16_t(SQL_ALL_TYPES))}));
            ASSERT_NE(nullptr, types);
            // Made in memory: the open result keeps the session from no other statement.
            EXPECT_EQ(-1, use.Engine().GetClient().GetCurrentExecutionNumber());
            EXPECT_EQ(46u, Rows(*types));
            EXPECT_EQ(20u, types->GetSelectColumns()->GetColumnCount());
            types.reset();

            std::unique_ptr<IResult> integers(use.Call(DAZ_TYPE_INFO_METADATA, {Variant(int16_t(SQL_INTEGER))}));
            EXPECT_EQ(3u, Rows(*integers));
            integers.reset();

            // The limit counts the source's rows before the type filter: the first five are no integers.
            use.m_statement->SetProperty(DAZ_STMT_MAX_ROWS, AttributeData::MakeNewUIntNativeAttributeData(5));
            std::unique_ptr<IResult> limited(use.Call(DAZ_TYPE_INFO_METADATA, {Variant(int16_t(SQL_INTEGER))}));
            EXPECT_EQ(0u, Rows(*limited));
            limited.reset();
            use.m_statement->SetProperty(DAZ_STMT_MAX_ROWS, AttributeData::MakeNewUIntNativeAttributeData(0));

            std::unique_ptr<IResult> statistics(
                use.Call(DAZ_STATISTICS_METADATA, Args({nullptr, "pg_catalog", "pg_class", "0", "0"})));
            ASSERT_NE(nullptr, statistics);
            EXPECT_EQ(-1, use.Engine().GetClient().GetCurrentExecutionNumber());
            EXPECT_EQ(0u, Rows(*statistics));
            EXPECT_EQ(13u, statistics->GetSelectColumns()->GetColumnCount());
        });
}

// With SQL_ATTR_METADATA_ID on, name arguments are identifiers: "_" and "%" are characters, an
// unquoted name loses its trailing blanks and folds to lower case as the server folds it, a quoted
// one is matched exactly; with the attribute off the same texts are patterns.
TEST_F(CatalogLiveTest, IdentifierArgumentsAreNamesMatchedExactly)
{
    Checked(
        [&]
        {
            std::unique_ptr<ZEVConnection> admin = Admin();
            ZEVClient& client = *admin->GetClient();
            for (char const* sql :
                 {"DROP SCHEMA IF EXISTS kadro_mdid CASCADE", "CREATE SCHEMA kadro_mdid",
                  "CREATE TABLE kadro_mdid.mdid_aXb (id int PRIMARY KEY)",
                  "CREATE TABLE kadro_mdid.\"MiXeD\" (\"Key\" int PRIMARY KEY, \"Col\" int, col int)"})
                ASSERT_TRUE(client.ExecuteSessionStatement("Test", sql)) << sql;

            struct Case
            {
                DAZMetadataTableID table;
                std::vector<char const*> args;
                bool identifiers;
                uint16_t column; // the column whose values are expected
                char const* expected;
            } const cases[] = {
                {DAZ_TABLES_METADATA, {nullptr, "kadro_mdid", "mdid_a_b", nullptr}, true, 2, ""},
                {DAZ_TABLES_METADATA, {nullptr, "kadro_mdid", "mdid_a_b", nullptr}, false, 2, "mdid_axb;"},
                {DAZ_TABLES_METADATA, {nullptr, "kadro_mdid", "\"MiXeD\"", nullptr}, true, 2, "MiXeD;"},
                {DAZ_TABLES_METADATA, {nullptr, "kadro_mdid", "MiXeD", nullptr}, true, 2, ""},
                {DAZ_TABLES_METADATA, {nullptr, "KADRO_MDID", "MDID_AXB  ", nullptr}, true, 2, "mdid_axb;"},
                {DAZ_TABLES_METADATA, {nullptr, " \"kadro_mdid\" ", "\"mdid_axb\"", nullptr}, true, 2, "mdid_axb;"},
                {DAZ_TABLES_METADATA, {nullptr, "kadro_mdid", "%", nullptr}, true, 2, ""},
                {DAZ_TABLES_METADATA, {nullptr, "kadro_mdid", "%", nullptr}, false, 2, "MiXeD;mdid_axb;"},
                {DAZ_TABLES_METADATA, {nullptr, "%", "mdid_axb", nullptr}, true, 2, ""},
                {DAZ_COLUMNS_METADATA, {nullptr, nullptr, "\"MiXeD\"", "\"Col\""}, true, 3, "Col;"},
                {DAZ_COLUMNS_METADATA, {nullptr, nullptr, "\"MiXeD\"", "COL"}, true, 3, "col;"},
                {DAZ_COLUMNS_METADATA, {nullptr, nullptr, "MiXeD", "_ol"}, false, 3, "Col;col;"},
                {DAZ_PRIMARY_KEYS_METADATA, {nullptr, "kadro_mdid", "\"MiXeD\""}, true, 3, "Key;"},
                {DAZ_PRIMARY_KEYS_METADATA, {nullptr, "\"kadro_mdid\"", "MDID_AXB"}, true, 3, "id;"},
            };
            for (Case const& c : cases)
            {
                SCOPED_TRACE(std::string(c.args[2]) + (c.identifiers ? " as identifier" : " as pattern"));
                Use use = NewUse(*admin);
                std::unique_ptr<IResult> result(use.Call(c.table, Args(c.args), c.identifiers));
                ASSERT_NE(nullptr, result);
                EXPECT_EQ(c.expected, Column(*result, c.column));
            }
            EXPECT_TRUE(client.ExecuteSessionStatement("Test", "DROP SCHEMA kadro_mdid CASCADE"));
        });
}

// Each table type is a parameter: a list of 7,500 types (whose parameter description is longer than
// most server messages) is answered, and one of more types than the protocol carries is refused
// before anything is sent; the session serves on either way.
TEST_F(CatalogLiveTest, TableTypeListsUpToTheParameterLimitAreAnsweredAndLongerOnesRefused)
{
    Checked(
        [&]
        {
            auto types = [](size_t in_count)
            {
                std::string list = "TABLE";
                for (size_t i = 1; i < in_count; ++i)
                    list += i % 2 ? ",VIEW" : ",TABLE";
                return list;
            };
            Use use = NewUse();
            std::string const many = types(7500);
            std::unique_ptr<IResult> answered(use.Call(
                DAZ_TABLES_METADATA, {Variant(kadro_wstring()), Variant(kadro_wstring("pg_catalog")),
                                      Variant(kadro_wstring("pg_tables")), Variant(kadro_wstring(many.c_str()))}));
            ASSERT_NE(nullptr, answered);
            EXPECT_EQ(0u, Rows(*answered)) << "system views are not listed without EnableTableTypes";
            answered.reset();

            std::string const tooMany = types(32768);
            EXPECT_EQ("54000",
                      StateOf(
                          [&]
                          {
                              std::unique_ptr<IResult> refused(use.Call(
                                  DAZ_TABLES_METADATA,
                                  {Variant(kadro_wstring()), Variant(kadro_wstring("pg_catalog")),
                                   Variant(kadro_wstring("pg_tables")), Variant(kadro_wstring(tooMany.c_str()))}));
                          }));
            std::unique_ptr<IResult> after(
                use.Call(DAZ_PRIMARY_KEYS_METADATA, Args({nullptr, "pg_catalog", "pg_class"})));
            ASSERT_NE(nullptr, after);
            EXPECT_EQ(1u, Rows(*after));
        });
}

// A catalog result dropped after its first row, and its engine with it, leaves nothing of it on
// the session: the connection's next statement of the same shape (sent without a preparation
// before it) gets all its own rows, whether the rows came whole or one at a time.
TEST_F(CatalogLiveTest, AResultDroppedUnreadLeavesTheSessionToTheNextStatement)
{
    Values const modes[] = {{}, {{"SingleRowMode", "1"}}};
    for (Values const& mode : modes)
    {
        SCOPED_TRACE(mode.empty() ? std::string("whole results") : mode.front().first);
        Checked(
            [&]
            {
                Values settings{{"Server", "localhost"},
                                {"Port", std::to_string(m_server.StandinPort())},
                                {"UID", "scram_user"},
                                {"PWD", "scram-pass"},
                                {"Database", m_server.Database()},
                                {"SSLCertPath", m_server.CaFile()}};
                settings.insert(settings.end(), mode.begin(), mode.end());
                std::unique_ptr<ZEVConnection> connection = NewConnection();
                ASSERT_EQ("", Connect(*connection, settings));
                std::vector<Variant> const args = Args({nullptr, nullptr, "pg_class", nullptr});
                uint64_t all = 0;
                {
                    Use whole = NewUse(*connection);
                    std::unique_ptr<IResult> result(whole.Call(DAZ_COLUMNS_METADATA, args));
                    ASSERT_NE(nullptr, result);
                    all = Rows(*result);
                    ASSERT_GT(all, 10u);
                }
                {
                    Use use = NewUse(*connection);
                    std::unique_ptr<IResult> unread(use.Call(DAZ_COLUMNS_METADATA, args));
                    ASSERT_NE(nullptr, unread);
                    ASSERT_TRUE(unread->Move(DAZ_DIR_NEXT, 0));
                }
                Use next = NewUse(*connection);
                EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(next.Engine().GetClient().GetPGConn()))
                    << "no command of the dropped call is still under way";
                std::unique_ptr<IResult> result(next.Call(DAZ_COLUMNS_METADATA, args));
                ASSERT_NE(nullptr, result);
                EXPECT_EQ(all, Rows(*result));
            });
    }
}
