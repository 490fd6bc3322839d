#include "DriverSupport/DSConnectionUtils.h"

#include "DAZ/DAZException.h"
#include "DriverSupport/DSProductHelper.h"
#include "DriverSupport/DSSensitiveKeys.h"
#include "DriverSupportTestSupport.h"
#include "Support/ForwardingWarningListener.h"
#include "Support/KadroSettingReader.h"
#include "Support/SensitiveKeys.h"

#include <algorithm>

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;
using namespace DSTest;

namespace
{
    /// Remembers the locale it is given; every post is a test failure.
    class LocaleListener : public ForwardingWarningListener
    {
    public:
        std::string const& GetLocale() const override { return m_locale; }
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }

    protected:
        void Forward(WarningPost const&) override { ADD_FAILURE(); }

    private:
        std::string m_locale = "en-US";
    };

    class ConnectionUtilsTest : public ProductFixture
    {
    protected:
        ConnectionUtilsTest()
        {
            WriteFile(m_ini, "[Driver]\nServer=from-ini.example.com\nOnlyInIni=ini-value\nAliasB=ini-alias\n");
            KadroSettingReader::SetConfigurationIniFile(W("driver.ini"));
        }

        std::string Read(ConnSettingMap const& in_settings, char const* in_key,
                         DSConnectionSettingProperties const& in_properties = DSConnectionSettingProperties(),
                         char const* in_alternative = nullptr)
        {
            kadro_wstring value;
            bool const found =
                DSConnectionUtils::ReadSetting(W(in_key), in_settings, value, &m_logger, false, in_properties,
                                               in_alternative ? W(in_alternative) : kadro_wstring());
            return found ? "=" + N(value) : "(not found)";
        }

        KadroTest::TempDir m_dir;
        std::string const m_ini = m_dir.Path() + "/driver.ini";
        ScopedEnv m_variable{"KADROKADROINI", m_ini.c_str()};
        RecordingLogger m_logger{LOG_DEBUG};
    };
}

TEST_F(ConnectionUtilsTest, WithoutTheIdentitySwitchOnlyTheConnectionSettingsCount)
{
    SetProduct(UniqueName("absent") + ".did");
    ConnSettingMap const settings = Settings({{"SERVER", "from-dsn"}, {"Empty", ""}});
    EXPECT_EQ("=from-dsn", Read(settings, "server"));
    EXPECT_EQ("=", Read(settings, "EMPTY")) << "present but empty counts as found";
    EXPECT_EQ("(not found)", Read(settings, "OnlyInIni"));
    EXPECT_TRUE(m_logger.Contains("Reading OnlyInIni from connection string/DSN."));
}

TEST_F(ConnectionUtilsTest, TheIdentitySwitchLetsTheDriverWideFileFillMissingSettings)
{
    SetProductWithIdentity({{"UseDriverWideConfigurations", "1"}});
    ConnSettingMap const settings = Settings({{"Server", "from-dsn"}});
    EXPECT_EQ("=from-dsn", Read(settings, "Server")) << "the connection's own value comes first";
    EXPECT_EQ("=ini-value", Read(settings, "OnlyInIni"));
    EXPECT_TRUE(m_logger.Contains("ReadSetting: OnlyInIni not available from connection string/DSN. Reading it from "
                                  "driver wide configurations."));
    EXPECT_TRUE(
        m_logger.Contains("ReadDriverWideSetting: Successfully read OnlyInIni from driver-wide configurations."));
}

TEST_F(ConnectionUtilsTest, OnlyTheExactSwitchValueOneCounts)
{
    for (char const* value : {"true", "01", "yes", "1.0"})
    {
        SCOPED_TRACE(value);
        DSProductHelper::Finalize();
        KadroSettingReader::SetConfigurationIniFile(W("driver.ini"));
        SetProductWithIdentity({{"UseDriverWideConfigurations", value}});
        EXPECT_EQ("(not found)", Read(Settings({}), "OnlyInIni"));
    }
}

TEST_F(ConnectionUtilsTest, TheRecordCanPutTheDriverWideFileFirst)
{
    SetProduct(UniqueName("absent") + ".did");
    ConnSettingMap const settings = Settings({{"Server", "from-dsn"}, {"Port", "5439"}});
    DSConnectionSettingProperties const driverWideFirst(true, true, DSSettingAliasMap(), false);
    EXPECT_EQ("=from-ini.example.com", Read(settings, "Server", driverWideFirst));
    EXPECT_EQ("=5439", Read(settings, "Port", driverWideFirst));
    EXPECT_TRUE(m_logger.Contains(
        "ReadSetting: Port not available from driver-wide configurations. Reading it from connection string/DSN."));

    DSConnectionSettingProperties const connectionFirst(true, false, DSSettingAliasMap(), false);
    EXPECT_EQ("=from-dsn", Read(settings, "Server", connectionFirst));
    EXPECT_EQ("=ini-value", Read(settings, "OnlyInIni", connectionFirst));
}

TEST_F(ConnectionUtilsTest, AliasesAreTriedInOrderAndTheAliasMapIsCaseSensitive)
{
    SetProduct(UniqueName("absent") + ".did");
    DSSettingAliasMap aliases;
    aliases[W("KeyA")] = {W("KeyB"), W("KeyC")};
    DSConnectionSettingProperties const properties(false, false, aliases, false);
    ConnSettingMap const settings = Settings({{"keyc", "c-value"}});

    EXPECT_EQ("=c-value", Read(settings, "KeyA", properties));
    std::vector<std::string> const texts = m_logger.Texts();
    std::vector<std::string> const expected{
        "Reading KeyA from connection string/DSN.",
        "KeyA not available from connection string/DSN. Trying the aliases if any.",
        "Attempting to read alias KeyB of KeyA from connection string/DSN.",
        "Attempting to read alias KeyC of KeyA from connection string/DSN.",
        "Successfully read alias KeyC of KeyA from connection string/DSN.",
    };
    EXPECT_EQ(expected, texts);

    m_logger.m_lines.clear();
    EXPECT_EQ("(not found)", Read(settings, "KEYA", properties));
    EXPECT_TRUE(m_logger.Contains("No alias available for KEYA."));
    EXPECT_EQ("=c-value", Read(settings, "KEYC", properties)) << "the settings themselves ignore case";
}

TEST_F(ConnectionUtilsTest, DriverWideAliasesAreTriedToo)
{
    SetProductWithIdentity({{"UseDriverWideConfigurations", "1"}});
    DSSettingAliasMap aliases;
    aliases[W("AliasA")] = {W("AliasB")};
    DSConnectionSettingProperties const properties(false, false, aliases, false);
    EXPECT_EQ("=ini-alias", Read(Settings({}), "AliasA", properties));
    EXPECT_TRUE(m_logger.Contains("Successfully read alias AliasB of AliasA from driver-wide configurations."));
}

TEST_F(ConnectionUtilsTest, TheIdentityFileCanSupplyAValueThatTheSettingsReplace)
{
    SetProductWithIdentity({{"default-ssl", "verify-full"}});
    DSConnectionSettingProperties const properties(false, false, DSSettingAliasMap(), true);
    EXPECT_EQ("=verify-full", Read(Settings({}), "default-ssl", properties));
    EXPECT_EQ("=require", Read(Settings({{"default-ssl", "require"}}), "default-ssl", properties));
    EXPECT_EQ("(not found)", Read(Settings({}), "default-ssl")) << "only when the record asks";
}

TEST_F(ConnectionUtilsTest, AMissingRequiredSettingNamesThePrimaryKey)
{
    SetProduct(UniqueName("absent") + ".did");
    struct Case
    {
        char const* name;
        char const* alternative;
    } const cases[] = {{"without an alternative", nullptr}, {"with an alternative", "Username"}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        kadro_wstring value;
        try
        {
            DSConnectionUtils::ReadSetting(W("UID"), Settings({{"Server", "s"}}), value, nullptr, true,
                                           DSConnectionSettingProperties(),
                                           c.alternative ? W(c.alternative) : kadro_wstring());
            ADD_FAILURE() << "no exception";
        }
        catch (Kadro::DAZ::DAZException const& e)
        {
            EXPECT_STREQ("28000", e.GetSQLState().c_str());
            EXPECT_EQ("DAZReqSettingNotFound", N(e.GetMessageKeyOrText()));
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ("UID", N(e.GetMessageParams()[0]));
        }
    }
    kadro_wstring value;
    EXPECT_TRUE(DSConnectionUtils::ReadSetting(W("UID"), Settings({{"Username", "u"}}), value, nullptr, true,
                                               DSConnectionSettingProperties(), W("Username")));
    EXPECT_EQ("u", N(value));
}

TEST_F(ConnectionUtilsTest, BooleansAreTrueOnlyForOneAndTrue)
{
    SetProduct(UniqueName("absent") + ".did");
    struct Case
    {
        char const* text;
        bool expected;
    } const cases[] = {{"1", true},  {"true", true},   {"TRUE", true},   {"True", true},
                       {"0", false}, {"false", false}, {"yes", false},   {"on", false},
                       {"", false},  {" 1", false},    {"TRUE ", false}, {"11", false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        for (bool const start : {false, true})
        {
            bool flag = start;
            EXPECT_TRUE(DSConnectionUtils::ReadBooleanSetting(W("Flag"), Settings({{"flag", c.text}}), flag, false,
                                                              nullptr, DSConnectionSettingProperties(),
                                                              kadro_wstring()));
            EXPECT_EQ(c.expected, flag);
        }
    }
    for (bool const start : {false, true})
    {
        bool flag = start;
        EXPECT_FALSE(DSConnectionUtils::ReadBooleanSetting(W("Flag"), Settings({}), flag, false, nullptr,
                                                           DSConnectionSettingProperties(), kadro_wstring()));
        EXPECT_EQ(start, flag) << "nothing found leaves the caller's default";
    }
}

// Every password, secret and token key, under every alias and spelling, is masked by the key
// names' rule alone (no list of names is kept beside it); other keys show their values.
TEST_F(ConnectionUtilsTest, LoggedSettingsNeverShowASecret)
{
    SetProduct(UniqueName("absent") + ".did");
    std::vector<std::string> const secretKeys{"PWD",
                                              "pwd",
                                              "Password",
                                              "PASSWORD",
                                              "ProxyPwd",
                                              "ProxyPWD",
                                              "EPWD",
                                              "EPROXYPWD",
                                              "ClientPrivateKeyPWD",
                                              "KerberosPassword",
                                              "client_secret",
                                              "client_secret_encrypted",
                                              "https_proxy_password",
                                              "https_proxy_encrypted_password",
                                              "SecretAccessKey",
                                              "SecretAccessKeyEncrypted",
                                              "SessionToken",
                                              "web_identity_token",
                                              "sslpassword",
                                              "idp_auth_code",
                                              "saml_assertion",
                                              "SessionCookie",
                                              "refresh_token",
                                              "SSLKey"};
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 0; i < secretKeys.size(); ++i)
    {
        values.push_back({secretKeys[i], "s3cr3t-" + std::to_string(i)});
    }
    std::vector<std::pair<std::string, std::string>> const visible{{"Server", "warehouse.example.com"},
                                                                   {"UID", "alice"},
                                                                   {"AccessKeyID", "AKIDEXAMPLE"},
                                                                   {"UseUnicode", "1"},
                                                                   {"Port", "5439"},
                                                                   {"KeepAlive", "1"}};

    for (kadro_wstring::CaseInsensitiveBehaviour behaviour :
         {kadro_wstring::CASE_INSENSITIVE_DEFAULT, kadro_wstring::CASE_INSENSITIVE_TURKISH_I})
    {
        SCOPED_TRACE("behaviour " + std::to_string(behaviour));
        // One map per key: some keys are one key under the map's comparison.
        for (auto const& secret : values)
        {
            SCOPED_TRACE(secret.first);
            std::vector<std::pair<std::string, std::string>> entries = visible;
            entries.push_back(secret);
            RecordingLogger logger(LOG_DEBUG);
            DSConnectionUtils::LogConnectionSettings(&logger, Settings(entries), nullptr, behaviour);
            EXPECT_FALSE(logger.Contains(secret.second));
            EXPECT_TRUE(logger.Contains(secret.first + ": *****"));
            for (auto const& shown : visible)
            {
                EXPECT_TRUE(logger.Contains(shown.first + ": " + shown.second));
            }
            EXPECT_TRUE(logger.Contains("LogSslVersion: OpenSSL Version: OpenSSL 3"));
        }
    }
}

TEST_F(ConnectionUtilsTest, ExtraKeysAreMaskedUnderTheCaseRules)
{
    SetProduct(UniqueName("absent") + ".did");
    std::vector<std::string> const extra{"MyHiddenField", "iter"};
    RecordingLogger logger(LOG_DEBUG);
    DSConnectionUtils::LogConnectionSettings(
        &logger, Settings({{"myhiddenfield", "hidden-1"}, {"ITER", "hidden-2"}, {"Server", "s"}}), &extra,
        kadro_wstring::CASE_INSENSITIVE_DEFAULT);
    EXPECT_FALSE(logger.Contains("hidden-1"));
    EXPECT_FALSE(logger.Contains("hidden-2"));
    EXPECT_TRUE(logger.Contains("Server: s"));
}

TEST(SensitiveKeysTest, KeyNamesThatCarrySecretsAreRecognised)
{
    struct Case
    {
        char const* key;
        bool sensitive;
    } const cases[] = {
        {"PWD", true},
        {"EPWD", true},
        {"Password", true},
        {"passwd", true},
        {"client_secret", true},
        {"SessionToken", true},
        {"web_identity_token", true},
        {"SecretAccessKey", true},
        {"saml_assertion", true},
        {"auth_code", true},
        {"Cookie", true},
        {"Credentials", true},
        {"SSLKey", true},
        {"private_key_file", true},
        {"KeyKeyId", true},
        {"AccessKeyID", false},
        {"access_key_id", false},
        {"KeyId", false},
        {"UseUnicode", false},
        {"Server", false},
        {"UID", false},
        {"KeepAlive", false},
        {"Database", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.sensitive, DSSensitiveKeys::IsSensitiveKeyName(W(c.key)));
    }
}

// Blanks at a value's ends are named, and how to write it; a secret's value is never written back.
TEST(BlankFaultTest, NamesTheBlanksAndWritesBackOnlyWhatIsNoSecret)
{
    struct Case
    {
        char const* value;
        bool secret;
        std::string fault;
    } const cases[] = {
        {"Debug ", false,
         "it ends with a blank, which is part of the value; write it without the blank (LogLevel=Debug)"},
        {"s3cr3t-Qz ", true, "it ends with a blank, which is part of the value; write it without the blank"},
        {"\ts3cr3t-Qz", true, "it begins with a blank, which is part of the value; write it without the blank"},
        {" s3cr3t-Qz\n", true, "it begins and ends with blanks, which are part of the value; write it without them"},
        {"s3cr3t Qz", true, ""},
        // A no-break space (U+00A0), as text copied from a page carries, is a blank too; the last
        // byte of another character is not.
        {"s3cr3t-Qz\xC2\xA0", true, "it ends with a blank, which is part of the value; write it without the blank"},
        {"\xC2\xA0"
         "Debug \xC2\xA0",
         false, "it begins and ends with blanks, which are part of the value; write it without them (LogLevel=Debug)"},
        {"caf\xC3\xA0", false, ""},
        {"\xC2\xA0\xC2\xA0", true, ""},
        {"   ", true, ""},
        {"", false, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.fault, DSConnectionUtils::BlankFault(c.secret ? "PWD" : "LogLevel", c.value, c.secret));
    }
}

// A password may stand in a URI whatever key it is given under (Server=postgresql://u:pw@host).
TEST(SensitiveKeysTest, ValuesHoldingAUriUserPartAreRecognised)
{
    struct Case
    {
        char const* value;
        bool credentials;
    } const cases[] = {
        {"postgresql://alice:s3cr3t@warehouse:5439/dev", true},
        {"postgres://alice@warehouse", true},
        {"https://host/path?user=a@b", true},
        {"x://@", true},
        {"warehouse.example.com", false},
        {"alice@example.com", false},
        {"https://idp.example.com/app", false},
        {"C:/logs/a@b", false},
        {"://", false},
        {"", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.credentials, HoldsUriCredentials(W(c.value)));
    }
}

TEST_F(ConnectionUtilsTest, ASettingWhoseValueHoldsAUriPasswordIsMasked)
{
    SetProduct(UniqueName("absent") + ".did");
    RecordingLogger logger(LOG_DEBUG);
    DSConnectionUtils::LogConnectionSettings(
        &logger, Settings({{"Server", "postgresql://alice:s3cr3t@warehouse:5439/dev"}, {"Port", "5439"}}), nullptr,
        kadro_wstring::CASE_INSENSITIVE_DEFAULT);
    EXPECT_FALSE(logger.Contains("s3cr3t"));
    EXPECT_TRUE(logger.Contains("Server: *****"));
    EXPECT_TRUE(logger.Contains("Port: 5439"));
}

TEST_F(ConnectionUtilsTest, ALocaleSettingReachesTheListenerTheSettingsReaderAndTheLogger)
{
    SetProduct(UniqueName("absent") + ".did");
    KadroSettingReader::SetDriverLocale("en-US");
    LocaleListener listener;
    RecordingLogger logger;
    std::string locale = "unchanged";
    EXPECT_FALSE(DSConnectionUtils::UpdateConnectionLocale(Settings({{"Server", "s"}}), &listener, logger, locale));
    EXPECT_EQ("unchanged", locale);
    EXPECT_EQ("en-US", listener.GetLocale());
    EXPECT_EQ("en-US", KadroSettingReader::GetDriverLocale());

    EXPECT_TRUE(DSConnectionUtils::UpdateConnectionLocale(Settings({{"locale", "de-DE"}}), &listener, logger, locale));
    EXPECT_EQ("de-DE", locale);
    EXPECT_EQ("de-DE", listener.GetLocale());
    EXPECT_EQ("de-DE", KadroSettingReader::GetDriverLocale());
    EXPECT_EQ("de-DE", logger.GetLocale());

    EXPECT_TRUE(DSConnectionUtils::UpdateConnectionLocale(Settings({{"LOCALE", "fr-FR"}}), nullptr, logger, locale));
    EXPECT_EQ("fr-FR", KadroSettingReader::GetDriverLocale());
}
