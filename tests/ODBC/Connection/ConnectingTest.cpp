// SQLConnect, SQLDriverConnect and SQLBrowseConnect through the connection handle.

#include "ConnectingTestSupport.h"

#include "DAZ/DAZDriverPropertyKey.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"

using namespace ConnectingTest;
using Kadro::Support::AttributeData;
using Kadro::Support::ErrorException;

namespace
{
    class Connecting : public ConnectingFixture
    {
    protected:
        void Start(OdbcTest::Installer const& in_installer = UnixOdbc())
        {
            ConnectingFixture::Start(in_installer);
            Ini().AddSection("Sales", {"Host = h1", "UID = dsnuser", "Database = db1"});
        }
    };

    class ConnectingThrough : public Connecting, public testing::WithParamInterface<OdbcTest::Installer>
    {
    };

    OdbcTest::Installer const INSTALLERS[] = {{"unixODBC", KADRO_UNIXODBC_INSTALLER, true},
                                              {"iODBC", KADRO_IODBC_INSTALLER, false}};
}

INSTANTIATE_TEST_SUITE_P(Installers, ConnectingThrough, testing::ValuesIn(INSTALLERS),
                         [](testing::TestParamInfo<OdbcTest::Installer> const& in_info) { return in_info.param.name; });

TEST_P(ConnectingThrough, SQLConnectWithADsnFromAPrivateOdbcIni)
{
    Script().requiredSettings = {"Host", "UID", "PWD"};
    Start(GetParam());
    Wide dsn("Sales");
    Wide user("ann");
    Wide password("pw");
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLConnectW(dsn.Data(), SQL_NTS, user.Data(), SQL_NTS, password.Data(), 2));
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_TRUE(Fake().IsConnected());
    // The DSN's own values stay out of the result string; the kept copy hides the secrets.
    EXPECT_EQ("DSN=Sales;PWD=***;UID=***;", KeptConnectionString());
}

TEST_F(Connecting, SQLConnectWithoutADataSourceName)
{
    Start();
    Wide empty("");
    EXPECT_EQ(SQL_ERROR, m_connection->SQLConnectW(empty.Data(), SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"IM002 InvalidDSN"}, States(Diagnostics()));
    EXPECT_FALSE(m_connection->IsConnected());
}

TEST_F(Connecting, SQLConnectNamesTheSettingsTheDataStoreStillNeeds)
{
    Script().requiredSettings = {"PWD"};
    Start();
    Wide dsn("Sales");
    EXPECT_EQ(SQL_ERROR, m_connection->SQLConnectW(dsn.Data(), SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"08001 UnableToEstConn"}, States(Diagnostics()));
    EXPECT_EQ(0u, Script().CountOf("Connection::Connect"));
}

TEST_F(Connecting, SQLDriverConnectWithACompleteString)
{
    Script().requiredSettings = {"UID", "PWD"};
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, DriverConnect("DSN=Sales;UID=ann;PWD={p;w}", output, SQL_DRIVER_NOPROMPT, &length));
    // The application's own copy carries the password, as ODBC has it.
    EXPECT_EQ("DSN=Sales;PWD={p;w};UID=ann;", output.Text());
    EXPECT_EQ(28, length);
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ("DSN=Sales;PWD=***;UID=***;", KeptConnectionString());
}

TEST_F(Connecting, SQLDriverConnectWithoutThePassword)
{
    Script().requiredSettings = {"UID", "PWD"};
    Start();
    Output output(200);
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQL_ERROR, DriverConnect("DSN=Sales;UID=ann", output, SQL_DRIVER_NOPROMPT, &length));
    std::vector<std::string> const messages = Messages(Diagnostics());
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("28000", messages[0].substr(0, 5));
    EXPECT_NE(std::string::npos, messages[0].find("CredentialMissing"));
    EXPECT_NE(std::string::npos, messages[0].find("{[PWD]}"));
    EXPECT_EQ("08001", messages[1].substr(0, 5));
    EXPECT_NE(std::string::npos, messages[1].find("UnableToEstConn"));
    EXPECT_NE(std::string::npos, messages[1].find("{[PWD]}"));
    EXPECT_FALSE(m_connection->IsConnected());
    EXPECT_TRUE(output.Untouched());
}

TEST_F(Connecting, SQLDriverConnectIntoABufferOneCharacterShort)
{
    Start();
    std::string const whole = "DSN=Sales;UID=ann;";
    Output output(static_cast<SQLSMALLINT>(whole.size()));
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, DriverConnect("DSN=Sales;UID=ann", output, SQL_DRIVER_NOPROMPT, &length));
    EXPECT_EQ(std::vector<std::string>{"01004 StrRightTruncWarn"}, States(Diagnostics()));
    EXPECT_EQ(static_cast<SQLSMALLINT>(whole.size()), length);
    EXPECT_EQ(whole.substr(0, whole.size() - 1), output.Text());
    EXPECT_TRUE(output.Untouched());
    EXPECT_TRUE(m_connection->IsConnected());
}

TEST_F(Connecting, WithoutAskingTheDataStoreFirstTheStringIsNotTested)
{
    Script().driver.properties[Kadro::DAZ::DAZ_DRIVER_PROP_UPDATE_CONN_SETTINGS] = []
    { return AttributeData::MakeNewUInt32AttributeData(0); };
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, DriverConnect("DSN=Sales;UID=ann", output, SQL_DRIVER_NOPROMPT, &length));
    EXPECT_EQ(0u, Script().CountOf("Connection::UpdateConnectionSettings"));
    EXPECT_TRUE(m_connection->IsConnected());
}

TEST_F(Connecting, CompletingWithoutAPromptNamesWhatIsMissing)
{
    Script().requiredSettings = {"PWD"};
    Script().canPrompt = false;
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_ERROR, DriverConnect("DSN=Sales;UID=ann", output, SQL_DRIVER_COMPLETE, &length));
    EXPECT_EQ((std::vector<std::string>{"28000 CredentialMissing", "08001 UnableToEstConn",
                                        "IM008 UnableToOpenPromptDialog"}),
              States(Diagnostics()));
    EXPECT_FALSE(m_connection->IsConnected());
}

TEST_F(Connecting, APromptThatCannotBeShownIsNotNeededForACompleteString)
{
    Script().requiredSettings = {"PWD"};
    Script().canPrompt = false;
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, DriverConnect("DSN=Sales;PWD=x", output, SQL_DRIVER_PROMPT, &length));
    EXPECT_EQ(0u, Script().CountOf("Connection::PromptDialog"));
    EXPECT_TRUE(m_connection->IsConnected());
}

TEST_F(Connecting, ACancelledPromptConnectsNothingAndWritesNothing)
{
    Script().requiredSettings = {"PWD"};
    Script().promptAccepts = false;
    Start();
    Output output(200);
    SQLSMALLINT length = -7;
    EXPECT_EQ(SQL_NO_DATA, DriverConnect("DSN=Sales;UID=ann", output, SQL_DRIVER_COMPLETE, &length));
    EXPECT_EQ(-7, length);
    EXPECT_TRUE(output.Untouched());
    EXPECT_FALSE(m_connection->IsConnected());
    EXPECT_EQ(0u, Script().CountOf("Connection::Connect"));
}

TEST_F(Connecting, APromptFillsWhatIsMissing)
{
    Script().requiredSettings = {"PWD"};
    Script().promptAnswers = {{"PWD", "typed"}};
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, DriverConnect("DSN=Sales;UID=ann", output, SQL_DRIVER_COMPLETE_REQUIRED, &length));
    EXPECT_EQ("DSN=Sales;PWD=typed;UID=ann;", output.Text());
    EXPECT_TRUE(m_connection->IsConnected());
}

TEST_F(Connecting, BrowseConnectInRounds)
{
    Script().requiredSettings = {"UID", "PWD"};
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_NEED_DATA, BrowseConnect("DSN=none", output, &length));
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", output.Text());
    EXPECT_FALSE(m_connection->IsConnected());

    // An answer that leaves a question open gets the same response.
    Output again(200);
    EXPECT_EQ(SQL_NEED_DATA, BrowseConnect("UID=ann", again, &length));
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", again.Text());

    Output last(200);
    EXPECT_EQ(SQL_SUCCESS, BrowseConnect("UID=ann;PWD=pw", last, &length));
    EXPECT_EQ("DSN=none;PWD=pw;UID=ann;", last.Text());
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ("DSN=none;PWD=***;UID=***;", KeptConnectionString());
}

TEST_F(Connecting, BrowseConnectCompletingInTheFirstCallIntoAShortBufferDoesNotConnect)
{
    Start();
    Output output(5);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_NEED_DATA, BrowseConnect("DSN=Sales;UID=ann", output, &length));
    EXPECT_EQ(std::vector<std::string>{"01004 StrRightTruncWarn"}, States(Diagnostics()));
    EXPECT_EQ(18, length);
    EXPECT_FALSE(m_connection->IsConnected());
}

TEST_F(Connecting, AWrongPasswordInTheFirstBrowseCallAsksForTheCredentialsAgain)
{
    Script().requiredSettings = {"UID", "PWD"};
    Script().FailAt("Connection::Connect", ErrorException(Kadro::Support::DIAG_28000, Kadro::Support::ODBC_ERROR,
                                                          kadro_wstring("BadPassword")));
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_NEED_DATA, BrowseConnect("DSN=none;UID=ann;PWD=wrong", output, &length));
    EXPECT_EQ(std::vector<std::string>{"28000 BadPassword"}, States(Diagnostics()));
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", output.Text());

    Output next(200);
    EXPECT_EQ(SQL_SUCCESS, BrowseConnect("UID=ann;PWD=right", next, &length));
    EXPECT_TRUE(m_connection->IsConnected());
}

TEST_F(Connecting, AWrongPasswordInALaterBrowseCallRestoresTheEarlierRound)
{
    Script().requiredSettings = {"UID", "PWD"};
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_NEED_DATA, BrowseConnect("DSN=none", output, &length));
    Script().FailAt("Connection::Connect", ErrorException(Kadro::Support::DIAG_28000, Kadro::Support::ODBC_ERROR,
                                                          kadro_wstring("BadPassword")));
    Output again(200);
    EXPECT_EQ(SQL_NEED_DATA, BrowseConnect("UID=ann;PWD=wrong", again, &length));
    EXPECT_EQ(std::vector<std::string>{"28000 BadPassword"}, States(Diagnostics()));
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", again.Text());
    EXPECT_FALSE(m_connection->IsConnected());

    Output last(200);
    EXPECT_EQ(SQL_SUCCESS, BrowseConnect("UID=ann;PWD=right", last, &length));
    EXPECT_EQ("DSN=none;PWD=right;UID=ann;", last.Text());
}

TEST_F(Connecting, ALaterBrowseCallThatCompletesIntoAShortBufferConnectsWithAWarning)
{
    Script().requiredSettings = {"UID"};
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_NEED_DATA, BrowseConnect("DSN=none", output, &length));
    Output shortOutput(4);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, BrowseConnect("UID=ann", shortOutput, &length));
    EXPECT_EQ(std::vector<std::string>{"01004 StrRightTruncWarn"}, States(Diagnostics()));
    EXPECT_EQ(17, length); // DSN=none;UID=ann;
    EXPECT_TRUE(m_connection->IsConnected());
}

TEST_F(Connecting, ABrowseAnswerNobodyAskedForIsAnError)
{
    Script().requiredSettings = {"UID"};
    Start();
    Output output(200);
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_NEED_DATA, BrowseConnect("DSN=none", output, &length));
    Output again(200);
    EXPECT_EQ(SQL_ERROR, BrowseConnect("UID=ann;Shape=round", again, &length));
    EXPECT_EQ(std::vector<std::string>{"HY000 NonRequestedConnAttr"}, States(Diagnostics()));
}

TEST_F(Connecting, TheInstalledAttributeStoreAnswersThroughTheHandle)
{
    Start();
    uint64_t value = ~0ull;
    SQLINTEGER length = 0;
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(SQL_ATTR_ASYNC_ENABLE, &value, 0, &length));
    EXPECT_EQ(0u, value);
    EXPECT_EQ(8, length);
    value = ~0ull;
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(SQL_ATTR_METADATA_ID, &value, 0, &length));
    EXPECT_EQ(0xFFFFFFFF00000000ull, value);
    EXPECT_EQ(4, length);

    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_connection->SQLSetConnectAttr(
                                         SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    EXPECT_EQ(std::vector<std::string>{"01S02 OptAttrValChangedWarn"}, States(Diagnostics()));
    EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(2), 0));
    EXPECT_EQ(std::vector<std::string>{"HY024 InvalidAttrVal"}, States(Diagnostics()));
}
