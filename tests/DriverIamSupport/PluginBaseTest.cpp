// The plug-in base, its page and document helpers, and the SAML base with a
// plug-in whose assertion the test writes.

#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

#include "CloudClient/core/utils/Base64.h"
#include "IamPeers.h"
#include "IamTestSupport.h"

using namespace Kadro::DriverIamSupport;
using Arguments = std::map<std::string, std::string>;

namespace
{
    /// A SAML plug-in with a fixed assertion; the token-service call is recorded instead of sent
    /// unless the test asks for the real one.
    class FixedSamlPlugin : public IAMSamlPluginCredentialsProvider
    {
    public:
        FixedSamlPlugin(IAMConfiguration const& in_config, Arguments const& in_arguments,
                        std::string const& in_assertion = std::string(), bool in_realTokenService = false,
                        Kadro::Support::ILogger* in_logger = nullptr) :
            IAMSamlPluginCredentialsProvider(in_logger, in_config, in_arguments),
            m_assertion(in_assertion), m_realTokenService(in_realTokenService)
        {
            // Runs once the base has been built from the configuration and the arguments, so a
            // test can read the argument map and the group filter as soon as the object exists.
            InitArgumentsMap();
        }

        std::string GetSamlAssertion() override { return m_assertion; }
        // The recording path puts the role into the access key id, so a test can tell from the
        // returned keys which role was chosen. The real path goes to the base class and leaves
        // m_calls and the recorded texts untouched.
        Kiv::Auth::KIVCredentials AssumeRoleWithSamlRequest(std::string const& in_assertion, std::string const& in_role,
                                                            std::string const& in_principal) override
        {
            if (m_realTokenService)
            {
                return IAMSamlPluginCredentialsProvider::AssumeRoleWithSamlRequest(in_assertion, in_role, in_principal);
            }
            ++m_calls;
            m_role = in_role;
            m_principal = in_principal;
            m_sentAssertion = in_assertion;
            return Kiv::Auth::KIVCredentials("AKID-" + in_role, "secret", "token");
        }

        using IAMPluginCredentialsProvider::m_argsMap;
        using IAMPluginCredentialsProvider::m_dbGroupsFilter;
        // Hands out a reference, so a test can fill the plug-in's own cached credentials before a
        // call and read them after it.
        IAMCredentials& Cache() { return m_credentials; }

        std::string m_assertion;
        bool m_realTokenService;
        int m_calls = 0;
        std::string m_role, m_principal, m_sentAssertion;
    };

    IAMConfiguration Config()
    {
        return IAMConfiguration(IAMCredentials("", "", ""));
    }

    // Writes one AttributeValue element per entry, in the given order. Name and values go in
    // unescaped, so callers must pass text that is already valid in XML.
    std::string Attribute(std::string const& in_name, std::vector<std::string> const& in_values)
    {
        std::string text = "<saml2:Attribute Name=\"" + in_name + "\">";
        for (std::string const& value : in_values)
        {
            text += "<saml2:AttributeValue>" + value + "</saml2:AttributeValue>";
        }
        return text + "</saml2:Attribute>";
    }

    std::string Base64Of(std::string const& in_text)
    {
        return Kiv::Utils::Base64::Base64(nullptr).Encode(
            Kiv::Utils::ByteBuffer(reinterpret_cast<unsigned char const*>(in_text.data()), in_text.size()));
    }

    /// A SAML response with the given attributes, base64.
    std::string Response(std::string const& in_attributes)
    {
        return Base64Of("<samlp:Response xmlns:samlp=\"urn:p\" xmlns:saml2=\"urn:a\"><saml2:Assertion>"
                        "<saml2:AttributeStatement>" +
                        in_attributes + "</saml2:AttributeStatement></saml2:Assertion></samlp:Response>");
    }

    // The two roles differ only in their last letter, so ROLE_A sorts before ROLE_B byte by byte;
    // the role choice tests depend on that order.
    std::string const ROLE_A = "zid:vqrn:iam::1:role/a";
    std::string const ROLE_B = "zid:vqrn:iam::1:role/b";
    std::string const IDP = "zid:vqrn:iam::1:saml-provider/idp";

    // The smallest argument map that gets past the host check; without idp_host the sign-in stops
    // before it looks at the assertion.
    Arguments WithHost()
    {
        return {{"idp_host", "idp.example"}};
    }
}

TEST(IamPluginBaseTest, SettingsThatHoldAValueReplaceTheGivenArguments)
{
    IAMConfiguration config = Config();
    config.SetUser("setting-user");
    config.SetIdpPort(443);
    // A zero duration and a switch set to false count as not set, so neither may show up as an
    // argument.
    config.SetDuration(0);
    config.SetSslInsecure(false);
    config.SetDbGroupsFilter("^x$");
    config.SetAppId("not-an-argument");
    // The user and the port exist on both sides and the settings win, turning "1" into "443". The
    // password has no setting, so the given one survives.
    FixedSamlPlugin plugin(config, {{"user", "map-user"}, {"password", "map-pw"}, {"idp_port", "1"}});
    Arguments const& args = plugin.GetArgumentsMap();
    EXPECT_EQ("setting-user", args.at("user"));
    EXPECT_EQ("map-pw", args.at("password"));
    EXPECT_EQ("443", args.at("idp_port"));
    EXPECT_EQ(0u, args.count("duration"));
    EXPECT_EQ(0u, args.count("forcelowercase"));
    EXPECT_EQ(0u, args.count("ssl_insecure"));
    EXPECT_EQ(0u, args.count("app_id"));
    EXPECT_EQ("^x$", plugin.m_dbGroupsFilter);

    // A true switch is stored as the text "1" and a number as its decimal text, since the argument
    // map holds strings only.
    config.SetForceLowercase(true);
    config.SetDuration(900);
    config.SetDbUser("db-user");
    FixedSamlPlugin second(config, {});
    EXPECT_EQ("1", second.GetArgumentsMap().at("forcelowercase"));
    EXPECT_EQ("900", second.GetArgumentsMap().at("duration"));
    EXPECT_EQ("db-user", second.GetArgumentsMap().at("dbuser"));
}

TEST(IamPluginBaseTest, ArgumentPairsTakeTheValueTheHeldTextOrTheDefault)
{
    // The order of choice is the new value, then a held text that isn't empty, then the default.
    // Encoding applies to whichever was picked, so a held "a%20b" has its percent sign encoded and
    // becomes "a%2520b"; repeating an encoding call therefore changes the result.
    struct Case
    {
        char const* name;
        Arguments start;
        std::string value, fallback;
        bool encode;
        std::string expected;
    } const cases[] = {
        {"absent, empty default", {}, "", "", false, ""},
        {"default encoded", {}, "", "x y", true, "x%20y"},
        {"value wins", {{"k", "held"}}, "new", "d", false, "new"},
        {"held kept", {{"k", "held"}}, "", "d", false, "held"},
        {"held kept and encoded again", {{"k", "a%20b"}}, "", "d", true, "a%2520b"},
        {"empty held takes default", {{"k", ""}}, "", "urn:velmar:webservices", true, "urn%3Avelmar%3Awebservices"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixedSamlPlugin plugin(Config(), c.start);
        plugin.SetArgumentKeyValuePair("k", c.value, c.fallback, c.encode);
        EXPECT_EQ(c.expected, plugin.GetArgumentsMap().at("k"));
    }
}

TEST(IamPluginBaseTest, SavedSettingsTakeDatabaseArgumentsAndSwitchesThatReadTrue)
{
    // An argument that is present replaces the cached value even when it is empty, so the groups
    // end up "". The database user has no argument here and keeps its cached value. Switches are
    // read without regard to case: "TRUE" is true, "0" is false.
    FixedSamlPlugin plugin(Config(), {{"forcelowercase", "0"}, {"autocreate", "TRUE"}, {"dbgroups", ""}});
    plugin.Cache().SetDbUser("kept");
    plugin.Cache().SetDbGroups("replaced");
    plugin.SaveSettings(Kiv::Auth::KIVCredentials("AK", "SK", "ST"));
    EXPECT_EQ("kept", plugin.Cache().GetDbUser());
    EXPECT_EQ("", plugin.Cache().GetDbGroups());
    EXPECT_FALSE(plugin.Cache().GetForceLowercase());
    EXPECT_TRUE(plugin.Cache().GetAutoCreate());
    EXPECT_EQ("ST", plugin.Cache().GetSessionToken());
}

TEST(IamPageHelperTest, InputTagsAndTheirValues)
{
    FixedSamlPlugin plugin(Config(), {{"user", "u1"}, {"password", "p1"}});
    // Of the three tags only the two in lower case are found. The returned text is what stands
    // between "<input" and ">", with a closing slash kept and entities not yet decoded.
    std::vector<std::string> const tags = plugin.GetInputTagsFromHtml(
        "<form><input name=\"a\" value=\"x&amp;y\"/>\n<INPUT name=\"caps\"><input type=\"hidden\" name=\"b\">");
    ASSERT_EQ(2u, tags.size());
    EXPECT_EQ(" name=\"a\" value=\"x&amp;y\"/", tags[0]);
    EXPECT_EQ(" type=\"hidden\" name=\"b\"", tags[1]);

    EXPECT_EQ("x&y", plugin.GetValueByKeyFromInput(tags[0], "value"));
    // The key is not matched as a whole word: "name" is first found at the end of "username", so
    // that value is returned and not "n".
    EXPECT_EQ("alice", plugin.GetValueByKeyFromInput(" username=\"alice\" name=\"n\"", "name"));
    EXPECT_EQ("", plugin.GetValueByKeyFromInput(" name='single'", "name"));
    // A value must close on the line it starts on, whereas the whitespace around the equals sign
    // may include a line break, as the next case shows.
    EXPECT_EQ("", plugin.GetValueByKeyFromInput(" value=\"line\nbreak\"", "value"));
    EXPECT_EQ("sp", plugin.GetValueByKeyFromInput(" name \t=\n \"sp\"", "name"));

    // Fields named for the user and the password are filled from the arguments although their own
    // values are empty. Others keep the value in the tag, and a tag with an empty value or no name
    // is dropped.
    auto fields = plugin.GetNameValuePairFromInputTag({" name=\"UserName\" value=\"\"", " name=\"Password\" value=\"\"",
                                                       " name=\"AuthMethod\" value=\"Forms\"",
                                                       " name=\"empty\" value=\"\"", " value=\"no name\""});
    EXPECT_EQ((Arguments{{"AuthMethod", "Forms"}, {"Password", "p1"}, {"UserName", "u1"}}), fields);

    // Both spellings of this field are left out, even the one that carries a value.
    EXPECT_TRUE(
        plugin.GetNameValuePairFromInputTag({" name=\"Kmsi\" value=\"\"", " name=\"KMSI\" value=\"true\""}).empty());
}

TEST(IamPageHelperTest, FormActionsEntitiesJsonMembers)
{
    FixedSamlPlugin plugin(Config(), {});
    EXPECT_EQ("/adfs/ls/?a=1&b=2",
              plugin.GetFormActionFromHtml("<p><form method=\"post\" action=\"/adfs/ls/?a=1&amp;b=2\">"));
    // The action has to stand on the same line as its "<form".
    EXPECT_EQ("", plugin.GetFormActionFromHtml("<form method=\"post\"\naction=\"/next\">"));
    // An empty action doesn't count, so the scan goes on to the next one on the line.
    EXPECT_EQ("/second", plugin.GetFormActionFromHtml("<form action=\"\" x action=\"/second\">"));
    // When the first form has no action on its line, the search starts again at the next form.
    EXPECT_EQ("/later", plugin.GetFormActionFromHtml("<form a>\n<form action=\"/later\">"));

    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
    // Numeric entities such as "&#61;" stay as they are.
    EXPECT_EQ("& ' \" < > &#61; &lt;", plugin.EscapeHtmlEntity("&amp; &apos; &quot; &lt; &gt; &#61; &amp;lt;"));
    EXPECT_EQ("a&b&", plugin.EscapeHtmlEntity("a&amp;b&"));

    Kiv::Utils::Json::JsonValue json("{\"s\": \"text\", \"n\": 5, \"o\": {}, \"z\": null}");
    EXPECT_EQ("text", plugin.GetValueByKeyFromJson(json, "s"));
    // A number, an object, a null and a missing member all read as an empty string, so a caller
    // can't tell them apart by the result.
    for (char const* key : {"n", "o", "z", "missing"})
    {
        EXPECT_EQ("", plugin.GetValueByKeyFromJson(json, key)) << key;
    }
}

TEST(IamPageHelperTest, XmlAttributeValuesWalkTheWholeTree)
{
    FixedSamlPlugin plugin(Config(), {});
    auto document = Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(
        "<r><a:Attribute Name=\"k\"><v>1</v><v>2</v></a:Attribute><x><Attribute Name=\"k\"><v>3</v></Attribute></x>"
        "<Attribute Name=\"other\"><v>no</v></Attribute></r>");
    std::vector<std::string> values;
    // With true, a namespace prefix on the element is ignored, so "a:Attribute" matches and gives
    // 1 and 2 before the nested element gives 3. With false the name must match as written, which
    // leaves only 3.
    plugin.GetXmlAttributeValues(document.GetRootElement(), "Attribute", "Name", "k", values, true);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), values);
    values.clear();
    plugin.GetXmlAttributeValues(document.GetRootElement(), "Attribute", "Name", "k", values, false);
    EXPECT_EQ((std::vector<std::string>{"3"}), values);

    // A matching element without children ends its chain of siblings.
    auto empty = Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(
        "<r><Attribute Name=\"k\"/><Attribute Name=\"k\"><v>later</v></Attribute></r>");
    values.clear();
    plugin.GetXmlAttributeValues(empty.GetRootElement(), "Attribute", "Name", "k", values, true);
    EXPECT_TRUE(values.empty());
}

TEST(IamPageHelperTest, TheSamlResponseIsFoundOnItsLineWhateverItsLength)
{
    FixedSamlPlugin plugin(Config(), {});
    // Four mebibytes in a single value: the lookup must not use stack in proportion to the length
    // of what it matches.
    std::string const large(4 * 1024 * 1024, 'Q');
    EXPECT_EQ(large, plugin.ExtractSamlAssertion("<input name=\"SAMLResponse\" value=\"" + large + "\" />"));
    // The first value is empty and doesn't count; the search carries on to the next value= on the
    // same line.
    EXPECT_EQ("a+b=", plugin.ExtractSamlAssertion("x SAMLResponse\" value=\"\" value=\"a+b=\""));
    // In turn: a line break between marker and value, no character at all between them, and a
    // different field name.
    for (char const* page : {"<input name=\"SAMLResponse\"\nvalue=\"abc\"/>", "SAMLResponsevalue=\"abc\"",
                             "<input name=\"SAMLRequest\" value=\"abc\"/>"})
    {
        EXPECT_EQ("SAML assertion not found.", IamTest::SignInErrorText([&] { plugin.ExtractSamlAssertion(page); }))
            << page;
    }
    // Many unclosed values cost one pass, not one pass each.
    std::string unclosed;
    for (int i = 0; i < 200000; ++i)
    {
        unclosed += "SAMLResponse value=";
    }
    // Only the last value= is followed by a quote, and that quote never closes. Ahead of it stand
    // 200000 markers, about 3.8 million characters, so a scan that walked to the end again from
    // each marker would take far too long.
    unclosed += "\"" + large;
    EXPECT_EQ("SAML assertion not found.", IamTest::SignInErrorText([&] { plugin.ExtractSamlAssertion(unclosed); }));
}

TEST(IamSamlBaseTest, RolePairsAreReadInEitherOrderAndTheByteWiseFirstIsChosen)
{
    // One pair has the role first, the other the provider first with a space after the comma. The
    // last two entries don't have exactly two parts and are skipped; "a,b,c" would otherwise sort
    // ahead of both roles.
    std::string const roles =
        Attribute(SAML_ATTR_ROLE, {ROLE_B + "," + IDP, IDP + ", " + ROLE_A, "lonely-piece", "a,b,c"});
    FixedSamlPlugin plugin(Config(), WithHost(), Response(roles));
    Kiv::Auth::KIVCredentials const keys = plugin.GetKIVCredentials();
    EXPECT_EQ(ROLE_A, plugin.m_role);
    EXPECT_EQ(IDP, plugin.m_principal);
    EXPECT_EQ("AKID-" + ROLE_A, keys.GetKIVAccessKeyId());
    EXPECT_EQ(Response(roles), plugin.m_sentAssertion);
    // No port was given anywhere, so this is the default that the sign-in writes into the
    // arguments.
    EXPECT_EQ("443", plugin.GetArgumentsMap().at("idp_port"));

    // The second call is answered from the cache.
    plugin.GetKIVCredentials();
    EXPECT_EQ(1, plugin.m_calls);

    Arguments preferred = WithHost();
    // A preferred role overrides the sort order, so ROLE_B is taken although ROLE_A comes first.
    preferred["preferred_role"] = ROLE_B;
    FixedSamlPlugin chosen(Config(), preferred, Response(roles));
    chosen.GetKIVCredentials();
    EXPECT_EQ(ROLE_B, chosen.m_role);
}

TEST(IamSamlBaseTest, SignInFailuresCarryTheirMessages)
{
    // This role is well formed but not in the assertion; the sign-in must fail and not fall back
    // to the role that is there.
    Arguments preferred = WithHost();
    preferred["preferred_role"] = "zid:vqrn:iam::1:role/none";
    struct Case
    {
        char const* name;
        Arguments args;
        std::string assertion;
        std::string message;
    } const cases[] = {
        {"no host",
         {},
         Response(Attribute(SAML_ATTR_ROLE, {ROLE_A + "," + IDP})),
         "Authentication failed, please verify that IDP_HOST is provided."},
        {"no assertion", WithHost(), "", "Failed to retrieve SAML assertion. Please verify the connection settings."},
        {"no role", WithHost(), Response(Attribute(SAML_ATTR_ROLE, {"single"})),
         "No role found in the SAML assertion."},
        {"preferred role absent", preferred, Response(Attribute(SAML_ATTR_ROLE, {ROLE_A + "," + IDP})),
         "Preferred role not found in the SAML assertion."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixedSamlPlugin plugin(Config(), c.args, c.assertion);
        EXPECT_EQ(c.message, IamTest::SignInErrorText([&] { plugin.GetKIVCredentials(); }));
        // A failed sign-in must stop before the token service is called and must leave nothing in
        // the cache that a later call could take for valid keys.
        EXPECT_EQ(0, plugin.m_calls);
        EXPECT_FALSE(plugin.CanUseCachedKivCredentials());
    }
    // The elements are wrongly nested, so the text decodes from base64 but doesn't parse as XML.
    // Only the presence of a message is checked, not its wording.
    FixedSamlPlugin broken(Config(), WithHost(), Base64Of("<samlp:Response><unclosed></samlp:Response>"));
    EXPECT_FALSE(IamTest::SignInErrorText([&] { broken.GetKIVCredentials(); }).empty());
    EXPECT_EQ(0, broken.m_calls);

    // With just a host to go on, this provider has no assertion to offer and ends in the same
    // message as the empty assertion above.
    IAMExternalCredentialsProvider external(nullptr, Config(), WithHost());
    EXPECT_EQ("Failed to retrieve SAML assertion. Please verify the connection settings.",
              IamTest::SignInErrorText([&] { external.GetKIVCredentials(); }));
}

TEST(IamSamlBaseTest, DatabaseAttributesComeFromTheAssertionUnlessTheSettingsGaveThem)
{
    std::string const attributes =
        Attribute(SAML_ATTR_ROLE, {ROLE_A + "," + IDP}) + Attribute(SAML_ATTR_DBUSER_ALT, {"session-name"}) +
        Attribute(SAML_ATTR_DBGROUPS, {"dev", "admin", "sales"}) + Attribute(SAML_ATTR_FORCELOWERCASE, {"false"}) +
        Attribute(SAML_ATTR_AUTOCREATE, {"true"});
    IAMConfiguration config = Config();
    // The filter names groups to remove: "ad.*" matches "admin", which leaves "dev,sales" in their
    // original order.
    config.SetDbGroupsFilter("ad.*");
    FixedSamlPlugin plugin(config, WithHost(), Response(attributes));
    IAMCredentials out("", "", "");
    // A user already in the output object is no setting and gets overwritten by the one in the
    // assertion.
    out.SetDbUser("settings-user-overwritten");
    plugin.GetConnectionSettings(out);
    EXPECT_EQ("session-name", out.GetDbUser());
    EXPECT_EQ("dev,sales", out.GetDbGroups());
    EXPECT_FALSE(out.GetForceLowercase());
    EXPECT_TRUE(out.GetAutoCreate());
    // A false switch from the assertion is not stored as an argument, the same rule as for a false
    // setting.
    EXPECT_EQ(0u, plugin.GetArgumentsMap().count("forcelowercase"));

    IAMConfiguration filtered = Config();
    // The filter has to match a whole group name. "d" is only a part of "dev" and "admin", so no
    // group is removed.
    filtered.SetDbGroupsFilter("d");
    // A user from the settings beats both user attributes in the assertion.
    filtered.SetDbUser("from-settings");
    FixedSamlPlugin given(filtered, WithHost(), Response(attributes + Attribute(SAML_ATTR_DBUSER, {"assertion-user"})));
    IAMCredentials second("", "", "");
    given.GetConnectionSettings(second);
    EXPECT_EQ("from-settings", second.GetDbUser());
    EXPECT_EQ("dev,admin,sales", second.GetDbGroups());

    // With both user attributes present, SAML_ATTR_DBUSER wins over the alternative one even
    // though it comes later in the document, and the first of its two values is used.
    FixedSamlPlugin primary(Config(), WithHost(),
                            Response(attributes + Attribute(SAML_ATTR_DBUSER, {"assertion-user", "second"})));
    primary.GetKIVCredentials();
    EXPECT_EQ("assertion-user", primary.GetArgumentsMap().at("dbuser"));
}

// The peers are created once for the suite and shared by its tests, so the reset before a test is
// what keeps one test's requests and state out of the next.
class IamSamlTokenServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_peers = new IamTest::IdpPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override { s_peers->Reset(); }

    static IamTest::IdpPeers* s_peers;
};

IamTest::IdpPeers* IamSamlTokenServiceTest::s_peers = nullptr;

TEST_F(IamSamlTokenServiceTest, TheTokenServiceJudgesTheAssertionAndItsRefusalIsReported)
{
    // Declared ahead of the plug-ins so that it is in force for all the requests below and is
    // undone only after they are gone.
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMConfiguration config = Config();
    config.SetCaFile(s_peers->CaFile());
    struct Case
    {
        // A null in sent means that the request must not carry a duration: zero and negative
        // numbers are accepted as arguments but left out, while 900 is passed on.
        char const* duration;
        char const* sent;
    } const cases[] = {{"0", nullptr}, {"-5", nullptr}, {"900", "DurationSeconds=900"}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.duration);
        // Clears what the previous case recorded, so the search for DurationSeconds sees this
        // case's request alone.
        s_peers->Reset();
        Arguments args = WithHost();
        args["duration"] = c.duration;
        // Not issued by the fake provider: the token service refuses it.
        FixedSamlPlugin plugin(config, args, Response(Attribute(SAML_ATTR_ROLE, {ROLE_A + "," + IDP})), true);
        EXPECT_EQ("InvalidIdentityToken: no assertion (HTTP response code: 400)",
                  IamTest::SignInErrorText([&] { plugin.GetKIVCredentials(); }));
        std::string const requests = s_peers->Requests();
        // The role must arrive percent-encoded, with ":" as %3A and "/" as %2F, and directly after
        // the action.
        EXPECT_NE(std::string::npos,
                  requests.find("Action=AssumeRoleWithSAML&RoleZid=zid%3Avqrn%3Aiam%3A%3A1%3Arole%2Fa&"
                                "PrincipalZid="));
        // Compares two truths: no duration expected, and no duration found. They must agree in
        // both directions.
        EXPECT_EQ(nullptr == c.sent, std::string::npos == requests.find("DurationSeconds"));
    }

    Arguments args = WithHost();
    // Text that isn't a number is an error, unlike "0" or "-5", which merely drop the parameter.
    args["duration"] = "ten";
    FixedSamlPlugin plugin(config, args, Response(Attribute(SAML_ATTR_ROLE, {ROLE_A + "," + IDP})), true);
    EXPECT_THROW(plugin.GetKIVCredentials(), Kadro::Support::ErrorException);
}
