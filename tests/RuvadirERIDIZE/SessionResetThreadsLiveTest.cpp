// The application's session reset on one thread beside a change of the driver's own setting on
// another, through the driver's own objects against the test PostgreSQL behind the warehouse
// stand-in: both write what the session owes (the due settings), each under the due settings' lock,
// so ThreadSanitizer sees the one that does not take it.

#include "BoundedThread.h"
#include "DriverTestSupport.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVConnection.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "Support/AttributeData.h"

#include <string>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    class ResetThreadsLiveTest : public DriverFixture
    {
    protected:
        ResetThreadsLiveTest() : DriverFixture("LogLevel=0"), m_server(KadroTest::PgServer::Shared()) {}

        std::vector<std::pair<std::string, std::string>> Standin() const
        {
            return {{"Server", "localhost"},
                    {"Port", std::to_string(m_server.StandinPort())},
                    {"UID", "scram_user"},
                    {"PWD", "scram-pass"},
                    {"Database", m_server.Database()},
                    {"SSLCertPath", m_server.CaFile()}};
        }

        /// The first cell of a query sent on the session past the claim, or "<error>".
        static std::string Show(ZEVConnection& in_connection, char const* in_sql)
        {
            pg_result* const result = PQexec(in_connection.GetClient()->GetPGConn(), in_sql);
            std::string value = (RESULT_ROWS == PQresultStatus(result)) ? PQgetvalue(result, 0, 0) : "<error>";
            PQclear(result);
            return value;
        }

        KadroTest::PgServer& m_server;
    };
}

// One thread runs the application's DISCARD ALL (or RESET ALL) again and again: each result's
// command tag makes every setting of the driver's due again. Meanwhile another thread switches the
// read-only mode, which the driver puts on the session at once when it is free, or owes it to the
// next claim when the resetting statement owns it. Every run succeeds, and once both are done the
// next statement finds the mode last set, and the driver's application name, on the session.
TEST_F(ResetThreadsLiveTest, AResetBesideASettingChangeOnAnotherThreadLeavesTheLastSettingOn)
{
    for (char const* reset : {"DISCARD ALL", "RESET ALL"})
    {
        SCOPED_TRACE(reset);
        std::unique_ptr<ZEVConnection> connection = NewConnection();
        ASSERT_EQ("", Connect(*connection, Standin()));
        ZEVClient& client = *connection->GetClient();
        int const rounds = 60;
        int failed = 0;
        KadroTest::BoundedThread resetting(
            [&]
            {
                for (int round = 0; round < rounds; ++round)
                {
                    failed += client.RunQuiet(reset, 1) ? 0 : 1;
                    client.GiveBack(1);
                }
            });
        for (int round = 0; round < rounds; ++round)
        {
            connection->SetProperty(DAZ_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(round % 2));
        }
        resetting.Join();
        EXPECT_EQ(0, failed);
        for (uint32_t const mode : {1u, 0u})
        {
            connection->SetProperty(DAZ_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(mode));
            EXPECT_TRUE(client.RunQuiet(reset, 2));
            client.GiveBack(2);
            EXPECT_TRUE(client.RunQuiet("SELECT 1", 3));
            client.GiveBack(3);
            EXPECT_EQ((1 == mode) ? "on" : "off", Show(*connection, "SHOW default_transaction_read_only"));
            EXPECT_EQ("Velmar Talvenor ODBC Driver 1.4.27.1000", Show(*connection, "SHOW application_name"));
        }
    }
}
