// Connection settings: connection strings, SQLConnect arguments and DSN entries read through the
// real installer libraries; result strings, browse responses, the exchange with the fake data
// store, and what the logs may show.

#include "ConnectTestSupport.h"
#include "IniTestSupport.h"
#include "KadroText.h"

#include "CInterface/ODBCExports.h"
#include "ConnectionSettings/ConnectionSettings.h"
#include "Support/ConnectionSetting.h"

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using ConnectTest::Catch;
using ConnectTest::ExpectThrows;
using ConnectTest::TestConnection;
using OdbcTest::Installer;
using OdbcTest::Utf8;

namespace
{
    // The one-installer suite picks the first entry by index, so unixODBC has to stay at the
    // front. The names become part of the test names, where GoogleTest accepts only letters,
    // digits and underscores.
    Installer const INSTALLERS[] = {
        {"unixODBC", KADRO_UNIXODBC_INSTALLER, true},
        {"iODBC", KADRO_IODBC_INSTALLER, false},
    };

    using KadroTest::W;

    std::string Value(ConnSettingMap const& in_map, std::string const& in_key)
    {
        auto found = in_map.find(W(in_key));
        return (in_map.end() == found) ? "<none>" : Utf8(found->second.GetWStringValue());
    }

    /// The whole result string (or browse response) and whether it was the result string.
    std::pair<std::string, bool> Result(ConnectionSettings& in_settings)
    {
        OdbcTest::WideBuffer buffer(4096);
        // Starts as true so that the check below fails if the call does not clear it.
        bool truncated = true;
        int16_t length = 0;
        bool const complete = in_settings.GetResultConnectionString(truncated, buffer.Data(), 2000, &length);
        EXPECT_FALSE(truncated);
        std::string const text = buffer.Text();
        // The reported length counts characters while text is UTF-8, so the comparison holds for
        // the ASCII settings used in these tests.
        EXPECT_EQ(static_cast<int16_t>(text.size()), length);
        return {text, complete};
    }

    // Returns a raw pointer that the caller must pass on, normally to a response map through
    // TakeOwnership. A single "?" stands for a free value, several values are the permitted
    // choices, and no values at all leave the list empty.
    ConnectionSetting* Setting(ConnectionSettingStatus in_status, std::string const& in_label,
                               std::vector<std::string> const& in_values, bool in_allowEmpty = false)
    {
        ConnectionSetting* setting = new ConnectionSetting(in_status);
        setting->SetLabel(W(in_label));
        setting->SetAllowEmpty(in_allowEmpty);
        for (std::string const& value : in_values)
        {
            setting->InsertValue(Variant(W(value)));
        }
        return setting;
    }

    /// Everything the recording log and its messages hold, one line each.
    std::string AllLogged(KadroFake::RecordingLogger& in_log)
    {
        // Function names are included, so a search for a secret covers them as well as the message
        // text.
        std::string text;
        for (KadroFake::LoggedLine const& line : in_log.Lines())
        {
            text += line.functionName + ": " + line.text + "\n";
        }
        return text;
    }

    /// Asks for "UID" whatever the settings hold.
    class InsistingConnection : public KadroFake::FakeConnection
    {
    public:
        using KadroFake::FakeConnection::FakeConnection;
        using KadroFake::FakeConnection::UpdateConnectionSettings;
        // Ignores the settings it is given, so it still asks for UID when one has been supplied.
        // That is the contradiction the exchange test needs.
        void UpdateConnectionSettings(Kadro::DAZ::DAZConnSettingsMap const&,
                                      Kadro::DAZ::DAZConnSettingResponseMap& out_responses) override
        {
            out_responses.TakeOwnership(W("UID"), Setting(SETTING_REQUIRED, "User", {"?"}));
        }
    };

    // The entries are in place before a test body runs, because loading settings reads the DSN
    // straight away. The section mixes "key = value" with "key=value", so the blanks around the
    // sign must not end up in the values.
    class SettingsTest : public ConnectTest::FakeStoreTest, public testing::WithParamInterface<Installer>
    {
    protected:
        SettingsTest() : m_ini(GetParam())
        {
            m_ini.AddSection("Sales", {"UID = dsnuser", "Host = h1", "Database=fromdsn"});
        }

        // Parsing and DSN lookup happen in the constructor, so a bad string throws from here and
        // leaves no object behind. The settings refer to m_connection, which outlives the returned
        // pointer in these tests.
        std::unique_ptr<ConnectionSettings> Load(std::string const& in_text)
        {
            return std::unique_ptr<ConnectionSettings>(new ConnectionSettings(W(in_text), m_connection));
        }

        OdbcTest::IniFiles m_ini;
        TestConnection m_connection;
    };

    // Tests that depend on how DSN entries are read run once with each installer library.
    class Settings : public SettingsTest
    {
    };

    // Tests whose outcome does not hinge on the installer run with unixODBC alone. It is a
    // separate class because GoogleTest instantiates parameters per suite name.
    class SettingsUnderOneInstaller : public SettingsTest
    {
    };
}

INSTANTIATE_TEST_SUITE_P(Installers, Settings, testing::ValuesIn(INSTALLERS),
                         [](testing::TestParamInfo<Installer> const& in_info) { return in_info.param.name; });
INSTANTIATE_TEST_SUITE_P(UnixOdbc, SettingsUnderOneInstaller, testing::Values(INSTALLERS[0]),
                         [](testing::TestParamInfo<Installer> const& in_info) { return in_info.param.name; });

TEST_P(Settings, ADsnNamedFirstFillsOnlyTheKeysTheStringLacksAndStaysOutOfTheResult)
{
    // The string's UID beats the DSN's "dsnuser" and its Database beats "fromdsn"; Host is missing
    // from the string, so it is filled with "h1". Looking up "host" finds "Host", as keys compare
    // without regard to case.
    std::unique_ptr<ConnectionSettings> settings = Load("dsn=Sales;UID=ann;Database={a;b}");
    ConnSettingMap const& master = settings->GetMasterSettings();
    EXPECT_EQ("ann", Value(master, "UID"));
    EXPECT_EQ("h1", Value(master, "host"));
    EXPECT_EQ("a;b", Value(master, "Database"));
    // Host came from the DSN and is therefore left out. The DSN leads, the remaining keys follow
    // in alphabetical order, and the braces return because the value contains a semicolon.
    EXPECT_EQ(std::make_pair(std::string("dsn=Sales;Database={a;b};UID=ann;"), true), Result(*settings));
}

TEST_P(Settings, ADriverNamedFirstNeverReadsTheDsn)
{
    // Whichever of Driver and DSN comes first decides. Here the DSN stays in the result as an
    // ordinary setting, but its Host is not loaded.
    std::unique_ptr<ConnectionSettings> settings = Load("Driver={Kadro};DSN=Sales;UID=u");
    EXPECT_EQ("<none>", Value(settings->GetMasterSettings(), "Host"));
    EXPECT_EQ(std::make_pair(std::string("Driver={Kadro};DSN=Sales;UID=u;"), true), Result(*settings));
}

TEST_P(Settings, SQLConnectArgumentsOutrankTheDsnAndANullPasswordIsNotGiven)
{
    // A default-constructed string is null and means that the argument was not given, whereas
    // W("") is a given but empty value. The null password therefore leaves no PWD at all.
    ConnectionSettings withoutPassword(W("Sales"), W("ann"), kadro_wstring(), m_connection);
    EXPECT_EQ("ann", Value(withoutPassword.GetMasterSettings(), "UID"));
    EXPECT_EQ("h1", Value(withoutPassword.GetMasterSettings(), "Host"));
    EXPECT_EQ("<none>", Value(withoutPassword.GetMasterSettings(), "PWD"));
    EXPECT_EQ(std::make_pair(std::string("DSN=Sales;UID=ann;"), true), Result(withoutPassword));

    // With the user null, the DSN's UID applies but stays out of the result, since it was not an
    // argument. The empty password was one, so it is written as "PWD=;".
    ConnectionSettings emptyPassword(W("Sales"), kadro_wstring(), W(""), m_connection);
    EXPECT_EQ("", Value(emptyPassword.GetMasterSettings(), "PWD"));
    EXPECT_EQ("dsnuser", Value(emptyPassword.GetMasterSettings(), "UID"));
    EXPECT_EQ(std::make_pair(std::string("DSN=Sales;PWD=;"), true), Result(emptyPassword));
}

TEST_P(SettingsUnderOneInstaller, TheFirstOccurrenceOfAKeyWinsInAnyLetterCase)
{
    // The ini files have no section called "none", so nothing is filled in from a DSN. The later
    // "UID=b" is dropped, and the result keeps the key as it was first spelled.
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;uid=a;UID=b;driver=x");
    EXPECT_EQ("a", Value(settings->GetMasterSettings(), "UID"));
    EXPECT_EQ(std::make_pair(std::string("DSN=none;driver=x;uid=a;"), true), Result(*settings));
}

TEST_P(SettingsUnderOneInstaller, AStringWithoutDriverOrDsnIsRefused)
{
    ExpectThrows([&] { Load("UID=a;PWD=b;Host=h"); }, "InvalidConnStr", "HY000");
    // An opening brace without its closing one is an error too. The test asks merely that it
    // throws, not which message it gives.
    EXPECT_TRUE(Catch([&] { Load("DSN=x;PWD={abc"); }).thrown);
}

TEST_P(SettingsUnderOneInstaller, BracedValuesAreStoredUnescapedAndWrittenBackAsGiven)
{
    // Inside braces a doubled closing brace stands for one and a semicolon is plain text, so
    // {a}}b;c} is stored as a}b;c. The result must escape it again, or a second parse would end
    // the value early.
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;PWD={a}}b;c}");
    EXPECT_EQ("a}b;c", Value(settings->GetMasterSettings(), "PWD"));
    EXPECT_EQ(std::make_pair(std::string("DSN=none;PWD={a}}b;c};"), true), Result(*settings));
}

TEST_P(SettingsUnderOneInstaller, MissingListsAndTheBrowseResponse)
{
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none");
    Kadro::DAZ::DAZConnSettingResponseMap response;
    response.TakeOwnership(W("UID"), Setting(SETTING_REQUIRED, "User", {"?"}));
    response.TakeOwnership(W("PWD"), Setting(SETTING_REQUIRED, "", {"?"}));
    response.TakeOwnership(W("SSLmode"), Setting(SETTING_OPTIONAL, "", {"require", "disable"}));
    response.TakeOwnership(W("Zone"), Setting(SETTING_OPTIONAL, "", {}));
    // The merge takes the settings out of the map, leaving it empty, so the same map can be filled
    // again for a second round below.
    settings->MergeMapContents(response);
    EXPECT_TRUE(response.empty());

    // The list is in key order, not in the order of insertion, and leaves out the optional
    // settings.
    EXPECT_EQ("{[PWD] [UID]}", Utf8(settings->GetMissingRequiredSettingsAsString()));
    EXPECT_EQ("{[PWD] [UID]}", Utf8(settings->GetMissingCredentialsAsString()));
    // Required keys come first and optional ones follow with a leading asterisk. A label is added
    // after a colon, a lone "?" stands bare, and a list of choices is put in braces even when it
    // is empty. The false says that this is a browse response, not a result string.
    EXPECT_EQ(std::make_pair(std::string("PWD=?;UID:User=?;*SSLmode={require,disable};*Zone={};"), false),
              Result(*settings));
    // The overload that returns the string has no way to report an incomplete state, so it throws
    // while required settings are open.
    ExpectThrows([&] { settings->GetResultConnectionString(); }, "GenErr", "HY000");

    response.TakeOwnership(W("Host"), Setting(SETTING_REQUIRED, "", {"?"}));
    // A new merge replaces the earlier questions: PWD and UID are gone, and Host is required but
    // does not count as a credential, so that list is empty.
    settings->MergeMapContents(response);
    EXPECT_EQ("{[Host]}", Utf8(settings->GetMissingRequiredSettingsAsString()));
    EXPECT_EQ("", Utf8(settings->GetMissingCredentialsAsString()));
}

TEST_P(SettingsUnderOneInstaller, ABufferOneCharacterShortIsCutAndTheFullLengthReported)
{
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;UID=ann");
    std::string const whole = "DSN=none;UID=ann;";
    OdbcTest::WideBuffer buffer;
    bool truncated = false;
    int16_t length = 0;
    // The buffer size passed is 17 characters, the length of the string without its terminator. So
    // 16 characters and the terminator fit, the reported length is still 17, and nothing may be
    // written from byte 34 on. The return value stays true, as truncation does not make the
    // settings incomplete.
    EXPECT_TRUE(
        settings->GetResultConnectionString(truncated, buffer.Data(), static_cast<int16_t>(whole.size()), &length));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(static_cast<int16_t>(whole.size()), length);
    EXPECT_EQ(whole.substr(0, whole.size() - 1), buffer.Text());
    EXPECT_TRUE(buffer.UntouchedFrom(2 * whole.size()));
}

TEST_P(SettingsUnderOneInstaller, AProcessedValueReplacesTheSettingAndIsQuotedInTheResult)
{
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;Database=x");
    Kadro::DAZ::DAZConnSettingResponseMap response;
    response.TakeOwnership(W("Database"), Setting(SETTING_PROCESSED, "", {"a;b"}));
    response.TakeOwnership(W("Schema"), Setting(SETTING_PROCESSED, "", {"s"}));
    settings->MergeMapContents(response);
    // A processed value takes effect at once: it overwrites the x from the string, and Schema is
    // added although the string never had it. The stored value is plain; the braces belong to the
    // result string.
    EXPECT_EQ("a;b", Value(settings->GetMasterSettings(), "Database"));
    EXPECT_EQ(std::make_pair(std::string("DSN=none;Database={a;b};Schema=s;"), true), Result(*settings));

    ConnectionSetting* twoValues = Setting(SETTING_PROCESSED, "", {"p"});
    response.TakeOwnership(W("Odd"), twoValues);
    // A processed setting with no value is a data store fault.
    ConnectionSetting* none = new ConnectionSetting(SETTING_PROCESSED);
    response.TakeOwnership(W("Empty"), none);
    // Just the first ten characters of the key are compared. The map has to be emptied even when
    // the merge throws, or the settings it owned would remain for the next round.
    EXPECT_EQ("InvalidArg", Catch([&] { settings->MergeMapContents(response); }).key.substr(0, 10));
    EXPECT_TRUE(response.empty());
}

TEST_P(SettingsUnderOneInstaller, ReducingToTheDsnDropsEverythingElseAndAFailedLoadIsLeftAlone)
{
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=Sales;UID=a;Color=red");
    settings->RemoveExceptDSNOrDriver();
    // The UID from the string is gone, so the DSN's own entry applies again. Color existed in the
    // string alone and disappears.
    EXPECT_EQ("dsnuser", Value(settings->GetMasterSettings(), "UID"));
    EXPECT_EQ("<none>", Value(settings->GetMasterSettings(), "Color"));
    EXPECT_EQ(std::make_pair(std::string("DSN=Sales;"), true), Result(*settings));

    ExpectThrows([&] { settings->LoadSettings(W("Color=red")); }, "InvalidConnStr", "HY000");
    // A failed load leaves the settings clear instead of keeping the previous ones. Reducing such
    // an object must do nothing, since there is no DSN or driver to go back to.
    EXPECT_TRUE(settings->IsSettingClear());
    settings->RemoveExceptDSNOrDriver();
    EXPECT_TRUE(settings->IsSettingClear());
}

TEST_P(SettingsUnderOneInstaller, AnExchangeFilesWhatTheDataStoreStillNeeds)
{
    // The script must be set before the exchange, as that is when the fake decides what to ask
    // for.
    Script().requiredSettings = {"UID", "PWD"};
    Script().optionalSettings = {"Role"};
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;UID=");
    settings->UpdateSettings();
    // "UID=" in the string counts as unanswered, so the data store asks for it along with PWD. The
    // optional Role is asked for too but is not in this list.
    EXPECT_EQ("{[PWD] [UID]}", Utf8(settings->GetMissingRequiredSettingsAsString()));
    EXPECT_EQ(std::make_pair(std::string("PWD:PWD=?;UID:UID=?;*Role:Role=?;"), false), Result(*settings));

    // Then a browse round.
    EXPECT_TRUE(settings->AddAdditionalSettings(W("uid=ann;PWD={s;1}")));
    settings->UpdateSettings();
    EXPECT_TRUE(settings->IsRequiredUnknownSettingsEmpty());
    // The answer to what was asked replaces the empty UID given first.
    EXPECT_EQ("ann", Value(settings->GetMasterSettings(), "UID"));
    EXPECT_EQ(std::make_pair(std::string("DSN=none;PWD={s;1};uid=ann;"), true), Result(*settings));
    EXPECT_EQ("s;1", Value(settings->GetMasterSettings(), "PWD"));
}

TEST_P(SettingsUnderOneInstaller, ASettingInForceThatTheDataStoreStillAsksForFailsTheExchange)
{
    TestConnection connection([](Kadro::DAZ::IEnvironment* in_environment) -> KadroFake::FakeConnection*
                              { return new InsistingConnection(in_environment); });
    ConnectionSettings settings(W("DSN=none;UID=ann"), connection);
    // UID already has a value, so asking for it again would go round without end. The exchange
    // fails with the key as parameter and leaves no question open.
    ExpectThrows([&] { settings.UpdateSettings(); }, "UnableToEstConn", "08001", {"{[UID]}"});
    EXPECT_TRUE(settings.IsRequiredUnknownSettingsEmpty());

    // After an invalid-attribute warning the same answer is taken as a question.
    connection.GetDiagManager().PostWarning(DIAG_01S00, ODBC_ERROR, W("InvalidConnStrAttr"), -1, -1);
    // The warning stays in the connection's diagnostics, which the exchange consults, so UID may
    // now be asked for again.
    settings.UpdateSettings();
    EXPECT_EQ("{[UID]}", Utf8(settings.GetMissingRequiredSettingsAsString()));
}

TEST_P(SettingsUnderOneInstaller, BrowseAdditionsMustAnswerWhatWasAsked)
{
    // Color is in force from the start and UID, Mode, SSLmode and Tag are asked for. That gives
    // the cases below an answer to each kind of question, and one key that must not be given
    // again.
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;Color=red");
    Kadro::DAZ::DAZConnSettingResponseMap response;
    response.TakeOwnership(W("UID"), Setting(SETTING_REQUIRED, "", {"?"}));
    response.TakeOwnership(W("Mode"), Setting(SETTING_REQUIRED, "", {"fast", "safe"}));
    response.TakeOwnership(W("SSLmode"), Setting(SETTING_OPTIONAL, "", {"require", "disable"}));
    response.TakeOwnership(W("Tag"), Setting(SETTING_OPTIONAL, "", {"?"}));
    settings->MergeMapContents(response);

    struct Case
    {
        char const* text;
        bool accepted;
    };
    // The first case lacks the required Mode. In the second and third, "Fast" and "Require" differ
    // from the choices in letter case, which counts for values, even optional ones. The fourth
    // passes because keys ignore case and optional settings may be omitted. In the last, Tag
    // accepts any value because its question was "?".
    Case const cases[] = {
        {"UID=a", false},
        {"UID=a;Mode=Fast", false},
        {"UID=a;Mode=fast;SSLmode=Require", false},
        {"uid=a;mode=safe", true},
        {"UID=a;Mode=fast;SSLmode=disable;Tag=x", true},
    };
    for (Case const& c : cases)
    {
        // Every case works on its own copy, so an accepted answer cannot change what the next case
        // is asked.
        std::unique_ptr<ConnectionSettings> copy(settings->Clone().Detach());
        EXPECT_EQ(c.accepted, copy->AddAdditionalSettings(W(c.text))) << c.text;
    }
    // A key that is already set or was never asked for throws, whereas an incomplete or unsuitable
    // answer returns false. Callers have to handle both.
    ExpectThrows([&] { settings->AddAdditionalSettings(W("UID=a;Mode=fast;Color=blue")); }, "ConnAttrAlreadyPresent",
                 "HY000", {"Color"});
    ExpectThrows([&] { settings->AddAdditionalSettings(W("UID=a;Mode=fast;Shape=round")); }, "NonRequestedConnAttr",
                 "HY000", {"Shape"});
    // UID was valid in both refused strings, yet it is not stored: an answer is taken as a whole
    // or not at all.
    EXPECT_EQ("<none>", Value(settings->GetMasterSettings(), "UID"));
}

TEST_P(SettingsUnderOneInstaller, CloneAndAssignmentCarryEverything)
{
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;UID=ann");
    Kadro::DAZ::DAZConnSettingResponseMap response;
    response.TakeOwnership(W("PWD"), Setting(SETTING_REQUIRED, "", {"?"}));
    settings->MergeMapContents(response);
    // The copy is made while PWD is still open, so it has to carry the unanswered question as well
    // as the values.
    AutoPtr<ConnectionSettings> saved(settings->Clone());
    EXPECT_TRUE(settings->AddAdditionalSettings(W("PWD=x")));
    settings->UpdateSettings();
    EXPECT_EQ(std::make_pair(std::string("DSN=none;PWD=x;UID=ann;"), true), Result(*settings));
    *settings = *saved;
    // Assignment brings the open question back and removes the answer given since. UID=ann does
    // not show because a browse response lists what is asked, not what is known.
    EXPECT_EQ(std::make_pair(std::string("PWD=?;"), false), Result(*settings));
    EXPECT_EQ("<none>", Value(settings->GetMasterSettings(), "PWD"));
}

TEST_P(SettingsUnderOneInstaller, ADialogFillsTheOpenSettingsAndACancelChangesNothing)
{
    Script().requiredSettings = {"PWD"};
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;UID=ann");
    settings->UpdateSettings();
    Script().promptAccepts = false;
    // The cancelled dialog is reported through the return code, not by an exception, and PWD must
    // still be open so that the dialog can be tried again.
    EXPECT_EQ(SQL_NO_DATA, settings->UpdateSettingsWithDialog(nullptr, SQL_DRIVER_COMPLETE));
    EXPECT_EQ("{[PWD]}", Utf8(settings->GetMissingRequiredSettingsAsString()));

    Script().promptAccepts = true;
    Script().promptAnswers = {{"PWD", "p;w"}};
    EXPECT_EQ(SQL_SUCCESS, settings->UpdateSettingsWithDialog(nullptr, SQL_DRIVER_COMPLETE));
    EXPECT_TRUE(settings->IsRequiredUnknownSettingsEmpty());
    // The dialog's answer is stored as plain text, and the semicolon in it makes the result put it
    // in braces.
    EXPECT_EQ(std::make_pair(std::string("DSN=none;PWD={p;w};UID=ann;"), true), Result(*settings));
}

TEST_P(SettingsUnderOneInstaller, TheKeptCopyOfTheResultStringMasksEverySecret)
{
    // Extra sensitive names come from the data store, while pwd and UID are masked without being
    // listed here. Matching ignores case: "secretaccesskey" is masked on account of
    // "SecretAccessKey".
    Script().sensitiveSettings = {"Token", "SecretAccessKey"};
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=none;pwd=p1;Token=t1;secretaccesskey=k1;Host=h;UID=ann");
    // The overload without a buffer gives the masked copy, so it must not be used where the string
    // has to connect again. The overload with a buffer, which Result calls, keeps the real values.
    EXPECT_EQ("DSN=none;Host=h;pwd=***;secretaccesskey=***;Token=***;UID=***;",
              Utf8(settings->GetResultConnectionString()));
    // The application's own output keeps the values.
    EXPECT_EQ("DSN=none;Host=h;pwd=p1;secretaccesskey=k1;Token=t1;UID=ann;", Result(*settings).first);
}

TEST_P(SettingsUnderOneInstaller, LogsShowNoSecretFromAnySource)
{
    // Every secret has its own number, so a failure points to the source that leaked: 1 to 3 the
    // DSN, 4 the ODBC section, 5 and 6 the string, 7 and 9 browse answers, 8 a processed value, 10
    // and 11 the SQLConnect arguments.
    Script().sensitiveSettings = {"Password", "Token", "Key"};
    Script().requiredSettings = {"Mode"};
    m_ini.AddSection("Secrets", {"PWD=dsnsecret1", "Password=dsnsecret2", "Token=dsnsecret3"});
    m_ini.AddSection("ODBC", {"Token=odbcsecret4", "Trace=No"});

    std::unique_ptr<ConnectionSettings> settings = Load("DSN=Secrets;password=strsecret5;UID=usersecret6");
    settings->UpdateSettings();
    Kadro::DAZ::DAZConnSettingResponseMap response;
    response.TakeOwnership(W("Mode"), Setting(SETTING_REQUIRED, "", {"?"}));
    response.TakeOwnership(W("Key"), Setting(SETTING_OPTIONAL, "", {"?"}));
    settings->MergeMapContents(response);
    EXPECT_TRUE(settings->AddAdditionalSettings(W("Mode=x;Key=strsecret7")));
    // Mode is asked for again with "fast" as the sole choice, so that the answer below is refused
    // for its value and takes the log path for a failed match.
    response.TakeOwnership(W("Mode"), Setting(SETTING_REQUIRED, "", {"fast"}));
    response.TakeOwnership(W("Token"), Setting(SETTING_PROCESSED, "", {"procsecret8"}));
    settings->MergeMapContents(response);
    // A refused answer: a secret typed into the wrong field is not shown either.
    EXPECT_FALSE(settings->AddAdditionalSettings(W("Mode=strsecret9")));
    ConnectionSettings connectForm(W("Secrets"), W("usersecret10"), W("strsecret11"), m_connection);

    std::string const logged = AllLogged(m_connection.Log());
    // These checks prove that the lines were written and masked. Without them the search below
    // would also pass if nothing had been logged.
    EXPECT_NE(std::string::npos, logged.find("Master setting: \"PWD\" = \"***\""));
    EXPECT_NE(std::string::npos, logged.find("ODBC setting: \"Token\" = \"***\""));
    EXPECT_NE(std::string::npos, logged.find("PWD specified."));
    EXPECT_NE(std::string::npos, logged.find("Could not find match for \"***\""));
    for (std::string const secret : {"secret1", "secret2", "secret3", "secret4", "secret5", "secret6", "secret7",
                                     "secret8", "secret9", "secret10", "secret11"})
    {
        // A plain substring search also finds a secret inside a longer value; "secret1" matches
        // the tenth and eleventh as well.
        EXPECT_EQ(std::string::npos, logged.find(secret)) << secret << " in:\n" << logged;
    }
}

namespace
{
    /// Turns a sensitive DSN value into another, or fails.
    class SecretResolvingSemantics : public Kadro::DAZ::ODBCSemantics
    {
    public:
        void GetSensitiveKeyValue(Kadro::DAZ::IConnection&, kadro_wstring const& in_key, kadro_wstring& io_value,
                                  ConnSettingMap const&) override
        {
            // The key is recorded before the possible failure, so the list holds failed attempts
            // too.
            keys.push_back(Utf8(in_key));
            if (fail)
            {
                throw ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, W("KeyringLocked"));
            }
            // The value is changed in place, and the caller stores what is left in it.
            io_value = W("resolved-") + io_value;
        }

        std::vector<std::string> keys;
        bool fail = false;
    };
}

TEST_P(SettingsUnderOneInstaller, SensitiveDsnValuesPassThroughTheSemanticsAndAFailureNamesOnlyTheKey)
{
    m_ini.AddSection("Vault", {"PWD = stored1", "Host = h"});
    m_ini.AddSection("ODBC", {"PWD = odbcvalue"});
    SecretResolvingSemantics semantics;
    // Must be set before Load, because sensitive DSN values are passed through the semantics while
    // the settings are being constructed.
    m_connection.m_semanticsOverride = &semantics;
    std::unique_ptr<ConnectionSettings> settings = Load("DSN=Vault");
    EXPECT_EQ("resolved-stored1", Value(settings->GetMasterSettings(), "PWD"));
    // The "ODBC" section's values are the data store's to read; only its log lines are masked.
    EXPECT_EQ(std::vector<std::string>{"PWD"}, semantics.keys);

    semantics.fail = true;
    // The exception reaches the caller with its own key, not wrapped in another error.
    ExpectThrows([&] { Load("DSN=Vault"); }, "KeyringLocked", "HY000");
    std::string const logged = AllLogged(m_connection.Log());
    EXPECT_NE(std::string::npos, logged.find("Sensitive key handling failed for key \"PWD\"."));
    // The log holds both loads, so this covers the successful one as well as the failed one: the
    // stored value must appear in neither, not even as part of "resolved-stored1".
    EXPECT_EQ(std::string::npos, logged.find("stored1"));
    EXPECT_EQ(std::string::npos, logged.find("odbcvalue"));
}
