// Connecting through the driver's own objects (driver, environment, connection) to the test
// PostgreSQL behind the warehouse stand-in: SCRAM over TLS with full verification.

#include "DriverTestSupport.h"
#include "ScopedState.h"
#include "TestCertificates.h"
#include "TlsPeer.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "Support/AttributeData.h"

#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;
using KadroTest::PeerCertificate;
using KadroTest::TlsPeer;

namespace
{
    class LiveTest : public DriverFixture
    {
    protected:
        LiveTest() : DriverFixture("LogLevel=Trace"), m_server(KadroTest::PgServer::Shared()) {}

        std::vector<std::pair<std::string, std::string>>
        Standin(std::vector<std::pair<std::string, std::string>> const& in_more = {})
        {
            std::vector<std::pair<std::string, std::string>> values = {{"Server", "localhost"},
                                                                       {"Port", std::to_string(m_server.StandinPort())},
                                                                       {"UID", "scram_user"},
                                                                       {"PWD", "scram-pass"},
                                                                       {"Database", m_server.Database()},
                                                                       {"SSLCertPath", m_server.CaFile()}};
            for (auto const& more : in_more)
            {
                bool replaced = false;
                for (auto& value : values)
                {
                    if (value.first == more.first)
                    {
                        value.second = more.second;
                        replaced = true;
                    }
                }
                if (!replaced)
                    values.push_back(more);
            }
            return values;
        }

        /// The first cell of a query on the connection's session.
        static std::string Query(ZEVConnection& in_connection, char const* in_sql)
        {
            pg_result* const result = PQexec(in_connection.GetClient()->GetPGConn(), in_sql);
            std::string value = (RESULT_ROWS == PQresultStatus(result)) ? PQgetvalue(result, 0, 0) : "<error>";
            PQclear(result);
            return value;
        }

        static std::string Text(AttributeData* in_value) { return N(*in_value->GetWStringValue()); }

        KadroTest::PgServer& m_server;
    };
}

TEST_F(LiveTest, TheRightPasswordConnectsOverVerifiedTlsWithTheSessionSetUp)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin()));
    ASSERT_NE(nullptr, connection->GetClient());
    EXPECT_EQ("UTF8", Query(*connection, "SHOW client_encoding"));
    EXPECT_EQ("Velmar Talvenor ODBC Driver 1.4.27.1000", Query(*connection, "SHOW application_name"));
    EXPECT_EQ("off", Query(*connection, "SHOW default_transaction_read_only"));
    EXPECT_EQ("Talvenor", Text(connection->GetProperty(DAZ_CONN_DBMS_NAME)));
    EXPECT_EQ(m_server.Database(), Text(connection->GetProperty(DAZ_CONN_CURRENT_CATALOG)));
    EXPECT_EQ("scram_user", Text(connection->GetProperty(DAZ_CONN_USER_NAME)));
    EXPECT_EQ("localhost", Text(connection->GetProperty(DAZ_CONN_SERVER_NAME)));
    EXPECT_EQ(0, Text(connection->GetProperty(DAZ_CONN_DBMS_VER)).find("15.00."));
    EXPECT_EQ(0u, connection->GetProperty(DAZ_CONN_CONNECTION_DEAD)->GetUInt32Value());
    EXPECT_EQ(0x1E3D4DEu, connection->GetProperty(DAZ_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS)->GetUInt32Value());
    EXPECT_EQ(0u, connection->GetProperty(DAZ_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS)->GetUInt32Value());
    // The default mode reads a result whole and gives the session back: no limit.
    EXPECT_EQ(0, connection->GetProperty(DAZ_CONN_MAX_CONCURRENT_ACTIVITIES)->GetUInt16Value());
    connection->Disconnect();
    EXPECT_EQ(nullptr, connection->GetClient());
    EXPECT_EQ(1u, connection->GetProperty(DAZ_CONN_CONNECTION_DEAD)->GetUInt32Value());
}

TEST_F(LiveTest, AWrongPasswordIsRefusedWith28000AndKeepsTheEarlierSession)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin()));
    std::string const error = Connect(*connection, Standin({{"PWD", "wrong-pass"}}));
    EXPECT_EQ(0u, error.find("28000 ZEVConnectionError [SQLState 28P01] ")) << error;
    EXPECT_EQ(std::string::npos, error.find("wrong-pass"));
    ASSERT_NE(nullptr, connection->GetClient());
    EXPECT_EQ("1", Query(*connection, "SELECT 1"));
}

TEST_F(LiveTest, ALogAtTheFinestLevelHoldsNoPassword)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin({{"LogLevel", "6"},
                                                {"LogPath", LogDir()},
                                                {"Password", "scram-pass"},
                                                {"ProxyPwd", "proxy-secret-1"},
                                                {"SessionToken", "token-secret-2"},
                                                {"web_identity_token", "token-secret-3"}})));
    std::string const text = AllLogText();
    EXPECT_NE(std::string::npos, text.find("PWD: *****"));
    EXPECT_NE(std::string::npos, text.find("Server: localhost"));
    for (char const* secret : {"scram-pass", "proxy-secret-1", "token-secret-2", "token-secret-3"})
    {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    }
}

TEST_F(LiveTest, ReadOnlyMakesTheSessionReadOnly)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin({{"ReadOnly", "1"}})));
    EXPECT_EQ("on", Query(*connection, "SHOW default_transaction_read_only"));
    EXPECT_EQ("Y", Text(connection->GetProperty(DAZ_CONN_DATA_SOURCE_READ_ONLY)));
    connection->SetProperty(DAZ_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(0));
    EXPECT_EQ("off", Query(*connection, "SHOW default_transaction_read_only"));
}

// The application's DISCARD ALL or RESET ALL takes every setting back to the session's default; the
// next claim of the session puts the driver's own back first (the read-only mode, the application
// name), and the client encoding, sent at start-up, is UTF-8 whatever PGCLIENTENCODING says.
TEST_F(LiveTest, AResetOfTheApplicationsLeavesTheDriversSettingsOnTheSession)
{
    KadroTest::ScopedEnv const encoding("PGCLIENTENCODING", "LATIN1");
    for (char const* reset : {"DISCARD ALL", "RESET ALL"})
    {
        SCOPED_TRACE(reset);
        std::unique_ptr<ZEVConnection> connection = NewConnection();
        ASSERT_EQ("", Connect(*connection, Standin({{"ReadOnly", "1"}})));
        ZEVClient& client = *connection->GetClient();
        EXPECT_TRUE(client.RunQuiet(reset, 1));
        client.GiveBack(1);
        EXPECT_EQ("off", Query(*connection, "SHOW default_transaction_read_only"));
        EXPECT_TRUE(client.RunQuiet("SELECT 1", 2));
        client.GiveBack(2);
        EXPECT_EQ("on", Query(*connection, "SHOW default_transaction_read_only"));
        EXPECT_EQ("Velmar Talvenor ODBC Driver 1.4.27.1000", Query(*connection, "SHOW application_name"));
        EXPECT_EQ("UTF8", Query(*connection, "SHOW client_encoding"));
        EXPECT_EQ("Y", Text(connection->GetProperty(DAZ_CONN_DATA_SOURCE_READ_ONLY)));
    }
}

TEST_F(LiveTest, TransactionsRunOnTheSessionAndServerErrorsAreRaised)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin()));
    ZEVClient& client = *connection->GetClient();
    // The BEGIN goes with the next statement's claim of the session, before its command.
    connection->BeginTransaction();
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(client.GetPGConn()));
    EXPECT_TRUE(client.RunQuiet("SELECT 1", 1));
    EXPECT_EQ(TRANS_INTRANS, PQtransactionStatus(client.GetPGConn()));
    client.GiveBack(1);
    connection->Rollback();
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(client.GetPGConn()));
    // No statement ran: nothing of the transaction reached the server, and nothing ends it there.
    connection->BeginTransaction();
    connection->Commit();
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(client.GetPGConn()));
    connection->BeginTransaction();
    EXPECT_TRUE(client.RunQuiet("SELECT 1", 2));
    client.GiveBack(2);
    connection->Commit();
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(client.GetPGConn()));
    // The application's own COMMIT ends the server's transaction, and the session's answer says so:
    // the ODBC layer's begin before the next statement asks it and begins another, which the
    // connection's rollback ends.
    connection->BeginTransaction();
    EXPECT_TRUE(connection->IsTransactionOpen());
    EXPECT_TRUE(client.RunQuiet("SELECT 1", 3));
    EXPECT_TRUE(client.RunQuiet("COMMIT", 3));
    client.GiveBack(3);
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(client.GetPGConn()));
    EXPECT_FALSE(connection->IsTransactionOpen());
    connection->BeginTransaction();
    EXPECT_TRUE(client.RunQuiet("SELECT 1", 4));
    client.GiveBack(4);
    EXPECT_EQ(TRANS_INTRANS, PQtransactionStatus(client.GetPGConn()));
    connection->Rollback();
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(client.GetPGConn()));
    // A server error raises, never passes as success.
    connection->BeginTransaction();
    EXPECT_TRUE(client.RunQuiet("SELECT 1", 5));
    client.GiveBack(5);
    try
    {
        connection->GetClient()->ExecuteTransaction("COMMIT TRANSACTION AND NONSENSE;");
        FAIL() << "a failed statement passed";
    }
    catch (ErrorException const& e)
    {
        EXPECT_EQ(0u, Describe(e).find("42601 ZEVExecuteError [SQLState 42601] ")) << Describe(e);
    }
}

TEST_F(LiveTest, AConnectionWhosePeerClosedReadsAsDead)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin()));
    pg_result* const result =
        PQexec(connection->GetClient()->GetPGConn(), "SELECT pg_terminate_backend(pg_backend_pid())");
    PQclear(result);
    bool dead = false;
    for (int i = 0; (i < 100) && !dead; ++i)
    {
        dead = (1u == connection->GetProperty(DAZ_CONN_CONNECTION_DEAD)->GetUInt32Value());
        if (!dead)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(dead);
}

TEST_F(LiveTest, TheStatusCheckPassesAnOpenSessionAndRefusesALostOne)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin()));
    ZEVClient* const client = connection->GetClient();
    EXPECT_NO_THROW(client->CheckConnectionStatus());
    PQclear(PQexec(client->GetPGConn(), "SELECT pg_terminate_backend(pg_backend_pid())"));
    // The ended session is seen at the latest by the next command.
    for (int i = 0; (i < 3) && (CONNECTION_OK == PQstatus(client->GetPGConn())); ++i)
        PQclear(PQexec(client->GetPGConn(), "SELECT 1"));
    ASSERT_NE(CONNECTION_OK, PQstatus(client->GetPGConn()));
    try
    {
        client->CheckConnectionStatus();
        ADD_FAILURE() << "a lost session passed the check";
    }
    catch (ErrorException const& e)
    {
        EXPECT_EQ(0u, Describe(e).find("08S01 ZEVConnectionDead ")) << Describe(e);
    }
}

TEST_F(LiveTest, AnAccessModeSetBeforeConnectingMakesTheSessionReadOnly)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    connection->SetProperty(DAZ_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(1));
    ASSERT_EQ("", Connect(*connection, Standin()));
    EXPECT_EQ("on", Query(*connection, "SHOW default_transaction_read_only"));
    EXPECT_EQ(1u, connection->GetProperty(DAZ_CONN_ACCESS_MODE)->GetUInt32Value());
}

TEST_F(LiveTest, TheDatabaseNameIsANameAndNeverAConnectionString)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    std::string const error =
        Connect(*connection, Standin({{"Database", "dbname=postgres user=kadro_admin password=admin-pass"}}));
    EXPECT_EQ(0u, error.find("3D000 ZEVConnectionError")) << error;
    EXPECT_EQ(nullptr, connection->GetClient());
}

// Under full verification an address is checked against the addresses the certificate names:
// the stand-in's certificate names 127.0.0.1, so the address connects as the name does.
TEST_F(LiveTest, AnAddressTheCertificateNamesConnectsUnderFullVerification)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    ASSERT_EQ("", Connect(*connection, Standin({{"Server", "127.0.0.1"}, {"SSLmode", "verify-full"}})));
    EXPECT_EQ("1", Query(*connection, "SELECT 1"));
}

namespace
{
    std::vector<std::pair<std::string, std::string>> PeerKeys(TlsPeer const& in_peer, std::string const& in_server,
                                                              std::string const& in_rootCert)
    {
        return {{"Server", in_server}, {"Port", std::to_string(in_peer.Port())},
                {"UID", "scram_user"}, {"PWD", "scram-pass"},
                {"Database", "db"},    {"SSLCertPath", in_rootCert}};
    }
}

// A host name the certificate does not name is refused under full verification, though it is the
// host the driver reached; without the name check the same certificate passes (the peer then
// closes).
TEST_F(LiveTest, AHostNameTheCertificateDoesNotNameFailsUnderFullVerification)
{
    KadroTest::TempDir dir;
    PeerCertificate const certificate(KadroTest::CertSpec{{"elsewhere.kadro.test"}, {}, "elsewhere.kadro.test"},
                                      dir.Path() + "/peer.crt");
    TlsPeer peer(certificate.cert, certificate.key, TLS1_3_VERSION);
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    std::string error = Connect(*connection, PeerKeys(peer, "localhost", certificate.path));
    EXPECT_NE(std::string::npos, error.find("ZEVConnectionError")) << error;
    EXPECT_NE(std::string::npos, error.find("does not match host name \"localhost\"")) << error;
    EXPECT_EQ(nullptr, connection->GetClient());
    int const handshakes = peer.Handshakes();
    auto keys = PeerKeys(peer, "localhost", certificate.path);
    keys.push_back({"SSLmode", "verify-ca"});
    error = Connect(*connection, keys);
    EXPECT_EQ(std::string::npos, error.find("does not match")) << error;
    // At least this connect's handshake: under load the peer has counted one more.
    EXPECT_LT(handshakes, peer.Handshakes());
}

// An address the certificate does not name is refused, though its DNS name is the same host's:
// a DNS name never stands for an address.
TEST_F(LiveTest, AnAddressTheCertificateDoesNotNameIsRefusedUnderFullVerification)
{
    KadroTest::TempDir dir;
    PeerCertificate const certificate(KadroTest::CertSpec{{"localhost", "127.0.0.1"}, {"10.0.0.1"}, "127.0.0.1"},
                                      dir.Path() + "/peer.crt");
    TlsPeer peer(certificate.cert, certificate.key, TLS1_3_VERSION);
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    std::string error = Connect(*connection, PeerKeys(peer, "127.0.0.1", certificate.path));
    EXPECT_NE(std::string::npos, error.find("does not match host name \"127.0.0.1\"")) << error;
    // The name the certificate carries passes the check (the peer then closes).
    error = Connect(*connection, PeerKeys(peer, "localhost", certificate.path));
    EXPECT_NE(std::string::npos, error.find("ZEVConnectionError")) << error;
    EXPECT_EQ(std::string::npos, error.find("does not match")) << error;
}

// Min_TLS 1.3, in each of its spellings, reaches the handshake: a server that speaks at most TLS
// 1.2 is refused for the protocol version, while 1.2 completes the handshake with it.
TEST_F(LiveTest, AMinimumOfTls13RefusesAServerOfTls12)
{
    KadroTest::TempDir dir;
    PeerCertificate const certificate(KadroTest::CertSpec{{"localhost"}, {}, ""}, dir.Path() + "/peer.crt");
    TlsPeer peer(certificate.cert, certificate.key, TLS1_2_VERSION);
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    for (std::string const version : {"1.3", "TLSv1.3", "13"})
    {
        SCOPED_TRACE("Min_TLS=" + version);
        auto keys = PeerKeys(peer, "localhost", certificate.path);
        keys.push_back({"Min_TLS", version});
        std::string const error = Connect(*connection, keys);
        EXPECT_NE(std::string::npos, error.find("protocol version")) << error;
    }
    EXPECT_EQ(0, peer.Handshakes());
    auto keys = PeerKeys(peer, "localhost", certificate.path);
    keys.push_back({"Min_TLS", "1.2"});
    std::string const error = Connect(*connection, keys);
    EXPECT_EQ(std::string::npos, error.find("protocol version")) << error;
    EXPECT_EQ(1, peer.Handshakes());
}
