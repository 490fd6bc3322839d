// What the connection interface and its base contribute to connecting: the setting functions,
// the locale and data source name, sensitive names, and the bridges between the older and newer
// forms of connect, update and prompt.

#include "FakeStoreFixture.h"

#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/DAZConnection.h"
#include "FakeSettingsRequest.h"
#include "Support/ConnectionSetting.h"
#include "Support/KadroSettingReader.h"

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    /// A connection that implements none of the connect, update or prompt forms.
    class PlainConnection : public DAZConnection
    {
    public:
        explicit PlainConnection(IEnvironment* in_environment) : DAZConnection(in_environment, true) {}

        // Null is enough, because no test here asks a PlainConnection for a statement.
        IStatement* CreateStatement() override { return nullptr; }
        void Disconnect() override {}

        /// The connection settings a driver would keep when it connects.
        void UseSettings(DAZConnSettingsMap const& in_settings) { m_connectionSettings = in_settings; }

        // When set, the locale entry is left out of the behaviour map below, so the LOCALE
        // connection setting is no longer consulted.
        bool withoutLocaleSetting = false;

        std::map<DefaultConnStrBehaviour, kadro_wstring> const& GetDefaultConnStrBehaviour() override
        {
            if (!withoutLocaleSetting)
                return DAZConnection::GetDefaultConnStrBehaviour();
            // Static because the function returns a reference, so the map has to outlive the call.
            static std::map<DefaultConnStrBehaviour, kadro_wstring> const s_onlyTimeout = {
                {DEFAULT_CONN_STR_QUERY_TIMEOUT, kadro_wstring("TIMEOUT")}};
            return s_onlyTimeout;
        }

    protected:
        void DoReset() override {}
    };

    DAZConnSettingsMap Settings(std::map<std::string, std::string> const& in_settings)
    {
        DAZConnSettingsMap settings;
        for (std::map<std::string, std::string>::const_iterator it = in_settings.begin(); it != in_settings.end(); ++it)
            settings[W(it->first)] = Variant(W(it->second));
        return settings;
    }

    /// The one record of a response map: its label, status, values and empty flag.
    struct Response
    {
        std::string label;
        bool required;
        std::vector<std::string> values;
        bool allowsEmpty;
    };

    // Reads the single expected record into plain values that are easy to compare. The name is
    // found in any letter case, while the label keeps the spelling that was used when asking.
    Response Only(DAZConnSettingResponseMap const& in_responses, std::string const& in_name)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(1u, in_responses.size());
        DAZConnSettingResponseMap::const_iterator found = in_responses.find(W(in_name));
        EXPECT_TRUE(in_responses.end() != found);
        // Dereferencing the end iterator would be undefined, so a missing record yields a blank
        // Response and the test fails without crashing.
        if (in_responses.end() == found)
            return Response();
        Response response;
        kadro_wstring label;
        found->second->GetLabel(label);
        response.label = N(label);
        response.required = found->second->IsRequired();
        for (Variant const& value : found->second->GetValues())
            response.values.push_back(value.GetStringValue());
        response.allowsEmpty = found->second->AllowsEmpty();
        return response;
    }

    KadroFake::FakeSettingsRequest Request(std::map<std::string, std::string> const& in_settings)
    {
        return KadroFake::FakeSettingsRequest(in_settings);
    }

    // Adds nothing to the shared fixture except a suite name of its own.
    class ConnectionSettingsTest : public FakeStoreTest
    {
    };
}

TEST_F(ConnectionSettingsTest, AMissingRequiredSettingIsAskedForWithAQuestionMark)
{
    DAZConnSettingResponseMap responses;
    // Only UID is present, so Server is missing. The check returns false and leaves a record
    // describing what to ask for; it does not throw.
    EXPECT_FALSE(DAZConnection::VerifyRequiredSetting(W("Server"), Settings({{"UID", "u"}}), responses, false));
    Response const response = Only(responses, "server");
    EXPECT_EQ("Server", response.label);
    EXPECT_TRUE(response.required);
    EXPECT_EQ(std::vector<std::string>{"?"}, response.values);
    EXPECT_FALSE(response.allowsEmpty);
}

TEST_F(ConnectionSettingsTest, AnEmptyValueCountsAsMissingUnlessEmptyValuesAreAllowed)
{
    // An empty value passes exactly when empty values are allowed, and "x" passes either way.
    // Whether the setting is required does not change the verdict, only the flag on the record
    // that is left behind.
    struct Case
    {
        bool required;
        std::string value;
        bool allowEmpty;
        bool verified;
    };
    Case const cases[] = {
        {false, "", false, false}, {false, "", true, true}, {false, "x", false, true},
        {true, "", false, false},  {true, "", true, true},  {true, "x", false, true},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(std::string(test.required ? "required" : "optional") + " '" + test.value + "' " +
                     (test.allowEmpty ? "empty allowed" : "empty refused"));
        DAZConnSettingResponseMap responses;
        DAZConnSettingsMap const settings = Settings({{"Database", test.value}});
        bool const verified =
            test.required ? DAZConnection::VerifyRequiredSetting(W("DATABASE"), settings, responses, test.allowEmpty)
                          : DAZConnection::VerifyOptionalSetting(W("DATABASE"), settings, responses, test.allowEmpty);
        EXPECT_EQ(test.verified, verified);
        // A setting that passes must leave no record, otherwise the user would be asked for
        // something already given.
        EXPECT_EQ(test.verified ? 0u : 1u, responses.size());
        if (!test.verified)
        {
            EXPECT_EQ(test.required, Only(responses, "Database").required);
        }
    }
}

TEST_F(ConnectionSettingsTest, AskingTwiceForTheSameNameKeepsTheSecondRecord)
{
    DAZConnSettingResponseMap responses;
    // Allowing empty values does not help here, because the setting is absent altogether. This
    // leaves an optional record labelled "Port".
    EXPECT_FALSE(DAZConnection::VerifyOptionalSetting(W("Port"), Settings({}), responses, true));
    // The value is present but empty, and empty is not allowed this time, so a second record is
    // made under a name that differs only in letter case. It replaces the first entirely, label
    // included.
    EXPECT_FALSE(DAZConnection::VerifyRequiredSetting(W("PORT"), Settings({{"port", ""}}), responses, false));
    Response const response = Only(responses, "Port");
    EXPECT_TRUE(response.required);
    EXPECT_FALSE(response.allowsEmpty);
    EXPECT_EQ("PORT", response.label);
}

TEST_F(ConnectionSettingsTest, SettingsAreFoundInAnyLetterCase)
{
    DAZConnSettingsMap const settings = Settings({{"DSN", "warehouse"}});
    Variant const* value = nullptr;
    EXPECT_TRUE(DAZConnection::GetOptionalSetting(W("dsn"), settings, &value));
    ASSERT_NE(nullptr, value);
    EXPECT_EQ("warehouse", value->GetStringValue());
    EXPECT_EQ("warehouse", DAZConnection::GetRequiredSetting(W("Dsn"), settings).GetStringValue());

    // Any known address would do as a marker. A failed lookup must leave the caller's pointer
    // alone, so callers have to check the result or preset the pointer.
    Variant const* untouched = &settings.begin()->second;
    EXPECT_FALSE(DAZConnection::GetOptionalSetting(W("UID"), settings, &untouched));
    EXPECT_EQ(&settings.begin()->second, untouched);
    // The required form has no result for a missing setting, so it throws and names the setting.
    ExpectThrows([&] { DAZConnection::GetRequiredSetting(W("UID"), settings); }, "DAZReqSettingNotFound", "28000",
                 {"UID"});
}

TEST_F(ConnectionSettingsTest, TheLocaleComesFromTheLocaleSettingElseFromTheDriverWideOne)
{
    PlainConnection connection(m_environment.Get());
    connection.UseSettings(Settings({{"locale", "de-DE"}}));
    EXPECT_EQ("de-DE", connection.GetLocale());
    // Resolved once: a later change of the settings is seen only after a reset.
    connection.UseSettings(Settings({{"LOCALE", "fr-FR"}}));
    EXPECT_EQ("de-DE", connection.GetLocale());
    // Reset forgets the resolved locale but keeps the stored settings, so the next call finds
    // "fr-FR".
    connection.Reset();
    EXPECT_EQ("fr-FR", connection.GetLocale());

    PlainConnection without(m_environment.Get());
    EXPECT_EQ("en-US", without.GetLocale());

    // Set before driverWide is first asked, since a connection resolves its locale once and then
    // keeps it.
    KadroSettingReader::SetDriverLocale("ja-JP");
    PlainConnection driverWide(m_environment.Get());
    driverWide.withoutLocaleSetting = true;
    // This setting is present but must be ignored: without a locale entry in the behaviour map the
    // answer is "ja-JP" and not "de-DE".
    driverWide.UseSettings(Settings({{"LOCALE", "de-DE"}}));
    EXPECT_EQ("ja-JP", driverWide.GetLocale());
}

TEST_F(ConnectionSettingsTest, TheDataSourceNameIsTheDsnSettingReadOnce)
{
    PlainConnection connection(m_environment.Get());
    // This first read fixes the answer even though it is empty. The DSN stored afterwards stays
    // unseen until the reset.
    EXPECT_EQ("", N(connection.GetDataSourceName()));
    connection.UseSettings(Settings({{"dsn", "Talvenor"}}));
    EXPECT_EQ("", N(connection.GetDataSourceName()));
    connection.Reset();
    EXPECT_EQ("Talvenor", N(connection.GetDataSourceName()));
}

TEST_F(ConnectionSettingsTest, OnlyUidAndPwdAreSensitiveOrCredentialsInTheBase)
{
    PlainConnection connection(m_environment.Get());
    struct Case
    {
        std::string name;
        bool sensitive;
    };
    // The whole name must match, in any letter case. A longer name such as "PWD2", a related word
    // such as "Password" and a name with a blank inside are all ordinary settings.
    Case const cases[] = {{"UID", true},       {"uid", true},  {"Pwd", true}, {"PWD", true},  {"PWD2", false},
                          {"Password", false}, {"DSN", false}, {"", false},   {"U ID", false}};
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.sensitive, connection.IsSensitiveAttribute(W(test.name)));
        EXPECT_EQ(test.sensitive, connection.IsCredentialAttribute(W(test.name)));
    }
}

TEST_F(ConnectionSettingsTest, AConnectionThatImplementsNoFormRefusesConnectUpdateAndPrompt)
{
    PlainConnection connection(m_environment.Get());
    KadroFake::FakeSettingsRequest request = Request({{"DSN", "x"}});
    DAZConnSettingResponseMap responses;
    // The expected messages are spelled out in full, so rewording one in the base class means
    // changing it here too.
    std::string const connect = "Connect(const ConnectionSettingsRequest& in_connSettingsRequest) must be implemented";
    std::string const update = "UpdateConnectionSettings(const ConnectionSettingsRequest& in_connectionSettingsHelper, "
                               "DAZConnSettingResponseMap& out_connectionSettings) must be implemented";
    std::string const prompt = "Kadro::DAZ::IConnection::PromptDialog not implemented";
    ExpectThrows([&] { connection.Connect(request); }, connect, "HY000");
    // The form taking a settings map ends in the same message as the form taking a request.
    ExpectThrows([&] { connection.Connect(request.GetSettings()); }, connect, "HY000");
    ExpectThrows([&] { connection.UpdateConnectionSettings(request, responses); }, update, "HY000");
    ExpectThrows([&] { connection.PromptDialog(responses, request, nullptr, PROMPT_COMPLETE); }, prompt, "HY000");
    // A prompt that failed must not have written anything back to the request.
    EXPECT_EQ(0, request.UpdateCalls());
    EXPECT_TRUE(connection.CanPrompt(request));

    DAZConnSettingsMap settings = Settings({{"A", "1"}});
    connection.UpdateResultConnectionString(settings);
    // The base leaves the resulting settings as they were, with the one entry put in above.
    EXPECT_EQ(1u, settings.size());
}

TEST_F(ConnectionSettingsTest, TheRequestFormsHandTheRequestsSettingsToTheOlderForms)
{
    // The script tells the fake connection which settings to check for; it must be filled in
    // before the connection is used.
    Script().requiredSettings = {"UID", "Server"};
    Script().optionalSettings = {"Port"};
    // UID is given in another letter case and so counts as present. Server and Port are missing,
    // which makes the two records expected below.
    KadroFake::FakeSettingsRequest partial = Request({{"uid", "ann"}, {"DSN", "Talvenor"}});
    DAZConnSettingResponseMap responses;
    m_connection->UpdateConnectionSettings(partial, responses);
    EXPECT_EQ(2u, responses.size());
    EXPECT_TRUE(responses.find(W("SERVER"))->second->IsRequired());
    EXPECT_TRUE(responses.find(W("port"))->second->IsOptional());
    // Only the missing required setting stops the connect. Port is missing from the complete
    // request below as well, and that one succeeds.
    ExpectThrows([&] { m_connection->Connect(partial); }, "DAZReqSettingNotFound", "28000", {"Server"});
    EXPECT_FALSE(m_connection->IsConnected());

    KadroFake::FakeSettingsRequest complete = Request({{"UID", "ann"}, {"Server", "localhost"}, {"DSN", "Talvenor"}});
    m_connection->Connect(complete);
    EXPECT_TRUE(m_connection->IsConnected());
    // The name comes from the DSN in the request, so connecting must have stored the request's
    // settings in the connection.
    EXPECT_EQ("Talvenor", N(m_connection->GetDataSourceName()));
}

TEST_F(ConnectionSettingsTest, AnAcceptedPromptWritesEverySettingBackToTheRequest)
{
    // The scripted user adds a password to the two settings already in the request.
    Script().promptAnswers = {{"PWD", "secret"}};
    KadroFake::FakeSettingsRequest request = Request({{"UID", "ann"}, {"Server", "localhost"}});
    DAZConnSettingResponseMap responses;
    EXPECT_TRUE(m_connection->PromptDialog(responses, request, nullptr, PROMPT_COMPLETE));
    // Two settings from the request and one answer make three updates: unchanged settings are
    // written back as well.
    EXPECT_EQ(3, request.UpdateCalls());
    EXPECT_EQ("secret", request.Value("pwd"));
    EXPECT_EQ("ann", request.Value("UID"));
    // Only what the user typed is marked as user input. UID was written back too but keeps its
    // origin.
    EXPECT_TRUE(request.IsUserInputSetting(W("PWD")));
    EXPECT_FALSE(request.IsUserInputSetting(W("UID")));

    // The scripted password is still in place, so its absence from the request below shows that a
    // refused prompt discards the answers.
    Script().promptAccepts = false;
    KadroFake::FakeSettingsRequest refused = Request({{"UID", "ann"}});
    EXPECT_FALSE(m_connection->PromptDialog(responses, refused, nullptr, PROMPT_ALWAYS));
    EXPECT_EQ(0, refused.UpdateCalls());
    EXPECT_EQ("<absent>", refused.Value("PWD"));
}

TEST_F(ConnectionSettingsTest, DialogInformationIsKeptForTheDriversPrompting)
{
    EXPECT_FALSE(m_connection->IsDialogAllowed());
    EXPECT_EQ(nullptr, m_connection->GetParentWindowHandle());
    // Only the address matters. It stands for a window handle, which the connection has to hand
    // back unchanged.
    int window = 0;
    m_connection->SetAppDialogInfo(true, &window);
    EXPECT_TRUE(m_connection->IsDialogAllowed());
    EXPECT_EQ(&window, m_connection->GetParentWindowHandle());
}
