// The connection's operations that need no server: settings rounds, sensitive keys, prompting,
// counters, fixed properties, the access mode before a session, and the common base's keys.

#include "DriverTestSupport.h"

#include "Core/ZEVStatement.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/IDataEngine.h"
#include "DAZ/IStatement.h"
#include "Support/AttributeData.h"
#include "Support/ConnectionSetting.h"

#include <algorithm>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    // Fixture for connection calls that work without a server. Round feeds keys to
    // UpdateConnectionSettings and turns the responses into plain strings that Has looks up, so a
    // test can tell a required key from an optional one by its "!". The other tests act on a
    // connection from NewConnection directly and check what it holds, counts, logs or throws while
    // no session exists. The one connect made here is meant to fail; a Reset then publishes what
    // it had read.
    class OperationsTest : public DriverFixture
    {
    protected:
        /// The requested keys of one settings round, "key" for optional and "key!" for required.
        std::vector<std::string> Round(std::vector<std::pair<std::string, std::string>> const& in_values)
        {
            // A new connection for each round: the keys asked for then depend on in_values alone,
            // not on what an earlier round left behind.
            std::unique_ptr<ZEVConnection> connection = NewConnection();
            SettingsRequest request(in_values);
            DAZConnSettingResponseMap responses;
            connection->UpdateConnectionSettings(request, responses);
            std::vector<std::string> keys;
            for (auto const& response : responses)
            {
                // The "!" is part of the string, so a key appears in one form only: a required
                // password is "PWD!", an optional one "PWD".
                keys.push_back(N(response.first) + (response.second->IsRequired() ? "!" : ""));
            }
            return keys;
        }

        // Compares whole strings, mark included. Has(keys, "UID!") being false says that UID is
        // not required, not that it was left out; to show that a key is not asked for at all, both
        // forms must be looked up.
        static bool Has(std::vector<std::string> const& in_keys, std::string const& in_key)
        {
            return std::find(in_keys.begin(), in_keys.end(), in_key) != in_keys.end();
        }
    };
}

TEST_F(OperationsTest, ARoundWithoutSignInAsksForTheMissingRequiredKeys)
{
    // Database and UID are given and so do not come back as required. The password and the server
    // are missing and do, the server under the name Servername although a connect also takes
    // Server or Host.
    std::vector<std::string> const keys = Round({{"Database", "d"}, {"UID", "u"}});
    EXPECT_TRUE(Has(keys, "PWD!"));
    EXPECT_TRUE(Has(keys, "Servername!"));
    EXPECT_FALSE(Has(keys, "UID!"));
    EXPECT_FALSE(Has(keys, "Database!"));
    for (char const* optional : {"Port", "SSLmode", "Fetch", "KeepAlive", "ProxyHost", "UseKerberos",
                                 "KerberosServiceName", "MaxCatalogNameLen", "IgnoreTransactions"})
    {
        EXPECT_TRUE(Has(keys, optional)) << optional;
    }
    // CacheSize is another name for Fetch, and the round asks for Fetch alone. IAM is not offered
    // either, although a round that is given it answers differently, as the next test shows.
    EXPECT_FALSE(Has(keys, "CacheSize"));
    EXPECT_FALSE(Has(keys, "IAM"));
}

TEST_F(OperationsTest, ARoundWithSignInAsksForTheDatabaseOnly)
{
    // IAM alone changes what is required: UID and PWD drop to optional and Database stays
    // required.
    std::vector<std::string> const keys = Round({{"IAM", "1"}});
    EXPECT_TRUE(Has(keys, "Database!"));
    EXPECT_TRUE(Has(keys, "UID"));
    EXPECT_TRUE(Has(keys, "PWD"));
    // Both forms are looked up, because the server must not be asked for at all here, not merely
    // be optional.
    EXPECT_FALSE(Has(keys, "Servername!"));
    EXPECT_FALSE(Has(keys, "Servername"));
}

TEST_F(OperationsTest, KerberosMakesThePasswordOptionalInARound)
{
    // The same request without UseKerberos would bring back "PWD!", as the first round test shows.
    // Here the key must still be offered, only without the mark.
    std::vector<std::string> const keys = Round({{"UseKerberos", "1"}, {"UID", "u"}});
    EXPECT_TRUE(Has(keys, "PWD"));
    EXPECT_FALSE(Has(keys, "PWD!"));
}

TEST_F(OperationsTest, OnlyTheValuesOfKnownKeysWhoseNamesSayNoSecretMayBeShown)
{
    // The answer leans towards hiding. A key the driver does not know is sensitive even when its
    // name looks harmless ("Colour", the misspelt "Pasword", the empty name), so a newly added key
    // stays hidden until it is known. Case does not matter: "pwd" and "EPWD" are both found. A
    // name that contains "Key" is not enough by itself, since AccessKeyID may be shown while
    // SECRETACCESSKEY may not.
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    struct Case
    {
        char const* key;
        bool sensitive;
    } const cases[] = {{"pwd", true},
                       {"EPWD", true},
                       {"SECRETACCESSKEY", true},
                       {"client_secret", true},
                       {"proxypwd", true},
                       {"uid", true},
                       {"SessionToken", true},
                       {"web_identity_token", true},
                       {"Password", true},
                       {"Server", false},
                       {"Database", false},
                       {"AccessKeyID", false},
                       // By the name's shape, known to the driver or not.
                       {"sslpassword", true},
                       {"IdP_Password", true},
                       {"MyApiToken", true},
                       {"ApiPassword", true},
                       {"ClientSecretX", true},
                       {"SessionCookie", true},
                       {"SigningKey", true},
                       {"SsoCode", true},
                       // Keys the driver does not read: their values are never shown, whatever the name.
                       {"Pasword", true},
                       {"Colour", true},
                       {"", true},
                       // Known keys whose names say nothing secret.
                       {"port", false},
                       {"LogLevel", false},
                       {"CacheSize", false},
                       {"DSN", false},
                       // Decided for the setting, under any of its names.
                       {"Username", true},
                       {"user", true},
                       {"SecretAccessKeyEncrypted", true}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.sensitive, connection->IsSensitiveAttribute(W(c.key))) << c.key;
    }
}

TEST_F(OperationsTest, TheDriverNeverPrompts)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    // An empty request leaves the required keys missing, the very case in which a driver with a
    // dialog would open one.
    SettingsRequest request({});
    EXPECT_FALSE(connection->CanPrompt(request));
    DAZConnSettingResponseMap responses;
    EXPECT_FALSE(connection->PromptDialog(responses, request, nullptr, PROMPT_COMPLETE));
}

TEST_F(OperationsTest, StatementNumbersCountFromOne)
{
    // GetStatementID advances the counter as it reads it, so two calls in a row give 1 and 2. The
    // counter belongs to the connection: a second connection starts at 1 again.
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    EXPECT_EQ(1u, connection->GetStatementID());
    EXPECT_EQ(2u, connection->GetStatementID());
    EXPECT_EQ(1u, NewConnection()->GetStatementID());
}

TEST_F(OperationsTest, ConnectionLogsAreNumberedAcrossTheProcess)
{
    // The count spans the process, and other tests of the same run may have raised it already.
    // Only the difference is checked: two connections add two.
    uint32_t const before = ZEVConnection::GetConnectionLogCount();
    std::unique_ptr<ZEVConnection> first = NewConnection();
    std::unique_ptr<ZEVConnection> second = NewConnection();
    EXPECT_EQ(before + 2, ZEVConnection::GetConnectionLogCount());
    // Both connections are still alive here, so the two logs compared exist at the same time.
    EXPECT_NE(first->GetLog(), second->GetLog());
}

TEST_F(OperationsTest, TheFixedPropertiesAreSetAndSetAgainByAReset)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    EXPECT_EQ(2, connection->GetProperty(DAZ_CONN_TXN_CAPABLE)->GetUInt16Value());
    EXPECT_EQ(0x77C2Bu, connection->GetProperty(DAZ_CONN_ALTER_TABLE)->GetUInt32Value());
    EXPECT_EQ(127, connection->GetProperty(DAZ_CONN_MAX_TABLE_NAME_LEN)->GetUInt16Value());
    EXPECT_EQ("procedure", N(*connection->GetProperty(DAZ_CONN_PROCEDURE_TERM)->GetWStringValue()));
    EXPECT_EQ(0x103D7DFu, connection->GetProperty(DAZ_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS)->GetUInt32Value());
    // The 5 gives Reset something to undo. Without it the last check would pass even if Reset left
    // the properties alone.
    connection->SetProperty(DAZ_CONN_ALTER_TABLE, AttributeData::MakeNewUInt32AttributeData(5));
    connection->Reset();
    EXPECT_EQ(0x77C2Bu, connection->GetProperty(DAZ_CONN_ALTER_TABLE)->GetUInt32Value());
}

TEST_F(OperationsTest, WithoutASessionTheConnectionIsDeadAndTransactionsAreRefused)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    // The property is answered without a session and without throwing, while Commit below throws.
    // A caller can therefore ask whether the connection is dead before it tries a transaction.
    EXPECT_EQ(1u, connection->GetProperty(DAZ_CONN_CONNECTION_DEAD)->GetUInt32Value());
    try
    {
        connection->Commit();
        // FAIL records the failure and returns from the test, so the handler below does not
        // mistake it for the expected error.
        FAIL() << "committed without a session";
    }
    catch (ErrorException const& e)
    {
        // The blank at the end is part of the expected text: Describe puts the message parameters
        // after it, and this message has none.
        EXPECT_EQ("08003 ZEVConnectionNotOpen ", Describe(e));
    }
}

TEST_F(OperationsTest, TheAccessModeWithoutASessionIsRecordedAndLogged)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    // One call has four effects, checked in turn: the property keeps the 1, the data source
    // reports itself read-only with "Y", the settings record is marked, and the statement that
    // could not be sent is written to the log.
    connection->SetProperty(DAZ_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(1));
    EXPECT_EQ(1u, connection->GetProperty(DAZ_CONN_ACCESS_MODE)->GetUInt32Value());
    EXPECT_EQ("Y", N(*connection->GetProperty(DAZ_CONN_DATA_SOURCE_READ_ONLY)->GetWStringValue()));
    EXPECT_TRUE(connection->GetSettings().m_readOnly);
    EXPECT_NE(std::string::npos, AllLogText().find("Query is not executed because connection has not been established: "
                                                   "SET readonly = true"));
}

TEST_F(OperationsTest, TheCommonKeysPublishNameLimitsAndIgnoreTransactions)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    // MAXCOLUMNNAMELEN is found whatever its case, and its 128 is accepted. The 70000 does not fit
    // the 16-bit property (at most 65535), so it is logged as invalid and the fixed 127 stays in
    // force.
    std::string const error = Connect(
        *connection, Base({{"MAXCOLUMNNAMELEN", "128"}, {"MaxTableNameLen", "70000"}, {"IgnoreTransactions", "TRUE"}}));
    EXPECT_NE(std::string::npos, error.find("ZEVConnectionError")) << error;
    // The connect failed in the driver's part, before the limits are published: publish by a reset.
    connection->Reset();
    EXPECT_EQ(128, connection->GetProperty(DAZ_CONN_MAX_COLUMN_NAME_LEN)->GetUInt16Value());
    EXPECT_EQ(127, connection->GetProperty(DAZ_CONN_MAX_TABLE_NAME_LEN)->GetUInt16Value());
    EXPECT_TRUE(connection->IsTransactionIgnored());
    EXPECT_NE(std::string::npos, AllLogText().find("Invalid max table name length value 70000."));
}

TEST_F(OperationsTest, AStatementKeepsItsCursorNameAndHasNoDataEngineYet)
{
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    std::unique_ptr<IStatement> statement(connection->CreateStatement());
    // A borrowed pointer: the statement stays owned by the unique_ptr above. The cast is needed
    // because NotifyCursorNameChange and GetCursorName are called on the driver's own class.
    ZEVStatement* const zev = dynamic_cast<ZEVStatement*>(statement.get());
    ASSERT_NE(nullptr, zev);
    EXPECT_TRUE(zev->GetCursorName().IsEmpty());
    zev->NotifyCursorNameChange(W("c1"));
    EXPECT_EQ("c1", N(zev->GetCursorName()));
    // A data engine needs the connection's session, and this connection was never opened, so the
    // call throws instead of returning null.
    EXPECT_THROW(statement->CreateDataEngine(), ErrorException);
}
