// Catalog calls through the driver's data engine against the test PostgreSQL behind the warehouse
// stand-in: one prepared statement per shape across the statements of a connection, the row limit
// put back after every call (failed ones too), a session that stays usable after a refused pattern,
// and the calls the catalog framework answers (type information, statistics).

#include "DriverTestSupport.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IResult.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "Support/AttributeData.h"

#include <sqlext.h>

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

            IResult* Call(DAZMetadataTableID in_table, std::vector<Variant> const& in_args)
            {
                return m_engine->MakeNewMetadataResult(in_table, in_args, kadro_wstring("\\"), kadro_wstring("\""),
                                                       false);
            }
        };

        Use NewUse()
        {
            Use use;
            use.m_statement.reset(static_cast<ZEVStatement*>(m_connection->CreateStatement()));
            use.m_engine = use.m_statement->CreateDataEngine();
            return use;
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

TEST_F(CatalogLiveTest, TheFrameworkAnswersTypeInformationAndStatistics)
{
    Checked(
        [&]
        {
            Use use = NewUse();
            std::unique_ptr<IResult> types(use.Call(DAZ_TYPE_INFO_METADATA, {Variant(int16_t(SQL_ALL_TYPES))}));
            ASSERT_NE(nullptr, types);
            EXPECT_EQ(38u, Rows(*types));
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
            EXPECT_EQ(0u, Rows(*statistics));
            EXPECT_EQ(13u, statistics->GetSelectColumns()->GetColumnCount());
        });
}
