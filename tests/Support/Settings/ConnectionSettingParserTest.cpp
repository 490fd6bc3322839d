/*
 * Runs tables of connection strings through ConnectionSettingParser and compares the maps, the
 * flag or the error that comes out, then checks the way back from maps to text. One parse fills
 * two maps: settings holds values with braces and escapes removed, raw holds them as written.
 * Building takes raw values, so braces written by the user survive a parse and rebuild. A map is
 * flattened to pairs of UTF-8 strings in its own key order, so comparisons check that order too.
 * The last test covers the ConnectionSetting objects that browse requests are made of.
 */
#include "SettingsTestHelpers.h"

#include "Support/ConnectionSettingParser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kadro::Support;
using namespace SettingsTest;

namespace
{
    typedef std::vector<std::pair<std::string, std::string>> Pairs;

    // Walks the map in its own order, so a wrong ordering shows up as a difference. The kind check
    // is non-fatal: a value of another kind is reported and the walk goes on.
    Pairs ToPairs(ConnSettingMap const& in_map)
    {
        Pairs pairs;
        for (ConnSettingMap::const_iterator it = in_map.begin(); it != in_map.end(); ++it)
        {
            EXPECT_EQ(Variant::TYPE_WSTRING, it->second.GetValueType());
            pairs.push_back(std::make_pair(N(it->first), N(it->second.GetWStringValue())));
        }
        return pairs;
    }

    struct ParseCase
    {
        char const* text;
        // True when a DRIVER key comes before any DSN key; false when DSN comes first and also
        // when neither key is present.
        bool driverFirst;
        Pairs settings; // in the map's (case-insensitive) key order
        // Same keys and order as settings, but with the values as written: {x} here where settings
        // has x.
        Pairs raw;
    };

    struct ErrorCase
    {
        char const* text;
        // Expected size of both maps after the throw. A repeated key counts once, so
        // "pwd=a;PWD=b;c" keeps 1.
        size_t pairsKept;
        char const* key;     // the message key
        char const* nearKey; // the key the message names; empty: none
    };
}

// In "KEY={a;b}}c}" the ';' lies inside the braces and "}}" stands for one '}', so the value is
// a;b}c while raw keeps {a;b}}c}. In "K={x}}}" the first two closing braces make a literal '}' and
// the third ends the value. White space is dropped around the key and before the value, but stays
// at the end of a plain value: " K = v ;" gives "v ".
TEST(ConnectionStringParse, Table)
{
    ParseCase const cases[] = {
        {"", false, {}, {}},
        {"DSN=a;UID=b", false, {{"DSN", "a"}, {"UID", "b"}}, {{"DSN", "a"}, {"UID", "b"}}},
        {"Driver={x};DSN=y", true, {{"Driver", "x"}, {"DSN", "y"}}, {{"Driver", "{x}"}, {"DSN", "y"}}},
        {"DSN=y;DRIVER={x}", false, {{"DRIVER", "x"}, {"DSN", "y"}}, {{"DRIVER", "{x}"}, {"DSN", "y"}}},
        {"UID=a;PWD=p", false, {{"PWD", "p"}, {"UID", "a"}}, {{"PWD", "p"}, {"UID", "a"}}},
        // First occurrence wins, whatever the case of the key.
        {"UID=a;uid=b", false, {{"UID", "a"}}, {{"UID", "a"}}},
        // The first of DRIVER and DSN met as a key fixes the flag.
        {"dsn=a;DSN=b;driver=c", false, {{"driver", "c"}, {"dsn", "a"}}, {{"driver", "c"}, {"dsn", "a"}}},
        {"KEY={a;b}}c}", false, {{"KEY", "a;b}c"}}, {{"KEY", "{a;b}}c}"}}},
        {"K1={v}K2=w", false, {{"K1", "v"}, {"K2", "w"}}, {{"K1", "{v}"}, {"K2", "w"}}},
        {"K1={v}  K2={w} ;K3=z",
         false,
         {{"K1", "v"}, {"K2", "w"}, {"K3", "z"}},
         {{"K1", "{v}"}, {"K2", "{w}"}, {"K3", "z"}}},
        {";;K=v;;", false, {{"K", "v"}}, {{"K", "v"}}},
        {" K = v ;", false, {{"K", "v "}}, {{"K", "v "}}},
        {"\tK\n=\r\x0bv", false, {{"K", "v"}}, {{"K", "v"}}},
        {"K=", false, {{"K", ""}}, {{"K", ""}}},
        {"K=;L={}", false, {{"K", ""}, {"L", ""}}, {{"K", ""}, {"L", "{}"}}},
        // Plain values keep braces, "=" and "}}" as written.
        {"K=a}}b=c{", false, {{"K", "a}}b=c{"}}, {{"K", "a}}b=c{"}}},
        // Braced values keep ";", "{", "=" and white space.
        {"K={ a=b;{c }", false, {{"K", " a=b;{c "}}, {{"K", "{ a=b;{c }"}}},
        {"K={x}}}", false, {{"K", "x}"}}, {{"K", "{x}}}"}}},
        {"K={}}}", false, {{"K", "}"}}, {{"K", "{}}}"}}},
        // The key may hold braces and ";" is part of a key only up to "=": here ";" ends nothing.
        {"{K}=1", false, {{"{K}", "1"}}, {{"{K}", "1"}}},
        {"A B=1", false, {{"A B", "1"}}, {{"A B", "1"}}},
        {"K=\xc3\xa9\xe2\x82\xac;", false, {{"K", "\xc3\xa9\xe2\x82\xac"}}, {{"K", "\xc3\xa9\xe2\x82\xac"}}},
        {"DRIVER={Talvenor ODBC};SERVER=h;Port=5439",
         true,
         {{"DRIVER", "Talvenor ODBC"}, {"Port", "5439"}, {"SERVER", "h"}},
         {{"DRIVER", "{Talvenor ODBC}"}, {"Port", "5439"}, {"SERVER", "h"}}},
        {"SERVER=h;Port=1", false, {{"Port", "1"}, {"SERVER", "h"}}, {{"Port", "1"}, {"SERVER", "h"}}},
    };
    for (ParseCase const& c : cases)
    {
        ConnSettingMap settings;
        ConnSettingMap raw;
        // Starts as the wrong answer, so the comparison below passes only if the call really
        // delivered the flag.
        bool driverFirst = !c.driverFirst;
        // A row that throws ends the whole test here, so the rows after it are not run.
        ASSERT_NO_THROW(driverFirst = ConnectionSettingParser::ParseConnectionString(W(c.text), settings, raw))
            << c.text;
        EXPECT_EQ(c.driverFirst, driverFirst) << c.text;
        EXPECT_EQ(c.settings, ToPairs(settings)) << c.text;
        EXPECT_EQ(c.raw, ToPairs(raw)) << c.text;
    }
}

// In "A=1;B={x}};C=3" the "}}" reads as an escaped brace, so the brace of B never closes and
// ";C=3" falls inside its value: A is kept and B is named. Empty pieces between semicolons are
// skipped, but blanks are not: "K=v;;  " fails because the trailing blanks count as a pair without
// an equals sign.
TEST(ConnectionStringParse, Errors)
{
    // Each error names the key it stopped after, never a value: the text that cannot be read may
    // be the rest of a password cut at a ';'.
    ErrorCase const cases[] = {
        {"=v", 0, "ConnStrFirstPairHasNoKey", ""},
        {"abc", 0, "ConnStrFirstPairHasNoEquals", ""},
        {"K={v", 0, "ConnStrBraceNotClosed", "K"},
        {"   ", 0, "ConnStrFirstPairHasNoEquals", ""},
        {"\t\r\n", 0, "ConnStrFirstPairHasNoEquals", ""},
        {"K=v;;  ", 1, "ConnStrPairHasNoEquals", "K"},
        {"K=v;L", 1, "ConnStrPairHasNoEquals", "K"},
        {"K=v; =x", 1, "ConnStrPairHasNoKey", "K"},
        {"K={v}}", 0, "ConnStrBraceNotClosed", "K"},
        {"A=1;B={x", 1, "ConnStrBraceNotClosed", "B"},
        {"A=1;B={x}};C=3", 1, "ConnStrBraceNotClosed", "B"},
        {"K={a} }", 1, "ConnStrPairHasNoEquals", "K"},
        {"DSN=Talvenor;UID=scram_user;PWD=scram;pass", 3, "ConnStrPairHasNoEquals", "PWD"},
        // A key never holds a ';': the piece of a value cut there is not read as part of the next key.
        {"DSN=d;PWD=se;cret;UID=u", 2, "ConnStrPairHasNoEquals", "PWD"},
        // A later pair with the same key is read but not kept; the message names it as written.
        {"pwd=a;PWD=b;c", 1, "ConnStrPairHasNoEquals", "PWD"},
        // After an unbraced secret, a later "key" may be a piece of the secret: the secret's key
        // is named instead. A braced secret ends where its brace does.
        {"PWD=a;b=c;d", 2, "ConnStrPairHasNoEquals", "PWD"},
        {"UID=u;Password=a;b=c; =d", 3, "ConnStrPairHasNoKey", "Password"},
        {"PWD=a;b={c", 1, "ConnStrBraceNotClosed", "PWD"},
        {"PWD={a;b};c=d;e", 2, "ConnStrPairHasNoEquals", "c"},
    };
    for (ErrorCase const& c : cases)
    {
        // Adds the connection string to every failure reported in this round, including those from
        // the catch block.
        SCOPED_TRACE(c.text);
        ConnSettingMap settings;
        ConnSettingMap raw;
        try
        {
            ConnectionSettingParser::ParseConnectionString(W(c.text), settings, raw);
            // Reached only if the parse returns. The failure is non-fatal, so the size checks
            // below still run.
            ADD_FAILURE() << "no error";
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ(c.key, N(e.GetMessageKeyOrText()));
            EXPECT_STREQ("HY000", e.GetSQLState().c_str());
            EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
            std::vector<std::string> params;
            for (kadro_wstring const& p : e.GetMessageParams())
            {
                params.push_back(N(p));
            }
            // An empty nearKey stands for no message parameters at all, not for one empty
            // parameter.
            EXPECT_EQ(('\0' == c.nearKey[0]) ? std::vector<std::string>{} : std::vector<std::string>{c.nearKey},
                      params);
        }
        // Pairs before the error stay.
        EXPECT_EQ(c.pairsKept, settings.size());
        EXPECT_EQ(c.pairsKept, raw.size());
    }

    // A default-constructed string is an error of its own, unlike the "" row of the first table,
    // which parses to empty maps.
    ConnSettingMap settings;
    ConnSettingMap raw;
    EXPECT_EQ("InvalidConnStr",
              ThrownKey([&] { ConnectionSettingParser::ParseConnectionString(kadro_wstring(), settings, raw); }));
}

// The two maps are not filled independently. UID is refused by settings, which has uid, and then
// raw gets no UID either, although it held none. PWD is new to settings and goes in there as p,
// while raw keeps its earlier {rawkept}. The keys already present also keep their spelling.
TEST(ConnectionStringParse, EntriesAlreadyInTheMapWin)
{
    ConnSettingMap settings;
    ConnSettingMap raw;
    settings.insert(ConnSettingMap::value_type(W("uid"), Variant(W("kept"))));
    raw.insert(ConnSettingMap::value_type(W("pwd"), Variant(W("{rawkept}"))));
    ConnectionSettingParser::ParseConnectionString(W("UID=new;PWD={p}"), settings, raw);
    EXPECT_EQ((Pairs{{"PWD", "p"}, {"uid", "kept"}}), ToPairs(settings));
    EXPECT_EQ((Pairs{{"pwd", "{rawkept}"}}), ToPairs(raw));
}

// Each pair is written with a closing ';' and its raw value unchanged. Pairs follow the map's key
// order, except that the flag decides which of DRIVER and DSN leads: false gives
// "DSN=x;driver={d};..." although DRIVER sorts first. With no DSN present, both flag values give
// the same text.
TEST(ConnectionStringBuild, FromRawValues)
{
    struct BuildCase
    {
        char const* text;
        // Handed to the build call. It need not match what the parse of the same text returns,
        // which is why that result is dropped below.
        bool driverFirst;
        char const* expected;
    };
    BuildCase const cases[] = {
        {"", true, ""},
        {"UID=u;DRIVER={d};Port=1", true, "DRIVER={d};Port=1;UID=u;"},
        {"UID=u;DRIVER={d};Port=1", false, "DRIVER={d};Port=1;UID=u;"},
        {"UID=u;DSN=x;driver={d};Port=1", false, "DSN=x;driver={d};Port=1;UID=u;"},
        {"UID=u;DSN=x;driver={d};Port=1", true, "driver={d};DSN=x;Port=1;UID=u;"},
        {"KEY={a;b}}c};Z=1", false, "KEY={a;b}}c};Z=1;"},
    };
    for (BuildCase const& c : cases)
    {
        ConnSettingMap settings;
        ConnSettingMap raw;
        ConnectionSettingParser::ParseConnectionString(W(c.text), settings, raw);
        EXPECT_EQ(c.expected, N(ConnectionSettingParser::BuildConnectionString(raw, c.driverFirst))) << c.text;
    }
}

TEST(ConnectionStringBuild, RoundTripOfFormattedValues)
{
    // Values written back through FormatAttrValue parse to the same values.
    char const* const values[] = {"plain", "a}b", "a;b", "{x}", "}}", "p@ss=w0rd!", "", " lead", "(x)", "\xc3\xa9}"};
    ConnSettingMap original;
    int n = 0;
    for (char const* v : values)
    {
        // The build step writes stored values unchanged, so bracing and brace doubling must be
        // done here first. A bare "a;b" would otherwise be cut at the ';' when parsed again.
        original.insert(ConnSettingMap::value_type(W("K" + std::to_string(n++)),
                                                   Variant(ConnectionSettingParser::FormatAttrValue(W(v)))));
    }
    kadro_wstring const text = ConnectionSettingParser::BuildConnectionString(original, true);
    ConnSettingMap settings;
    ConnSettingMap raw;
    ConnectionSettingParser::ParseConnectionString(text, settings, raw);
    // Stops when a pair was lost or split, before the loop below looks entries up by key.
    ASSERT_EQ(original.size(), settings.size()) << N(text);
    n = 0;
    for (char const* v : values)
    {
        std::string const key = "K" + std::to_string(n++);
        std::string expected = v;
        // Safe for the empty value as well: index 0 of an empty std::string is the null character.
        // A blank alone does not make FormatAttrValue add braces, so " lead" comes back as "lead".
        if (' ' == expected[0])
        {
            expected = expected.substr(1); // white space after "=" is skipped
        }
        EXPECT_EQ(expected, N(settings[W(key)].GetWStringValue())) << N(text);
    }
}

// A special character causes the value to be braced, and each '}' inside is doubled: "a}b" becomes
// "{a}}b}", and "}}" becomes four braces plus the closing one. An opening brace is not doubled, so
// "{" becomes "{{}". Blanks and non-ASCII letters alone cause no bracing.
TEST(ConnectionStringBuild, FormatAttrValue)
{
    std::pair<char const*, char const*> const cases[] = {
        {"abc", "abc"}, {"a}b", "{a}}b}"}, {"a;b", "{a;b}"}, {"", ""},         {"  ", "  "},
        {"a b", "a b"}, {"!", "{!}"},      {"(", "{(}"},     {")", "{)}"},     {"*", "{*}"},
        {",", "{,}"},   {"=", "{=}"},      {"?", "{?}"},     {"@", "{@}"},     {"[", "{[}"},
        {"]", "{]}"},   {"{", "{{}"},      {"}", "{}}}"},    {"}}", "{}}}}}"}, {"\xc3\xa9", "\xc3\xa9"},
    };
    for (auto const& c : cases)
    {
        // One side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(c.second, N(ConnectionSettingParser::FormatAttrValue(W(c.first)))) << c.first;
    }
}

// Entries come out in key order A, K, O, whatever the order of insertion. An optional setting is
// marked with '*', a label follows its key after ':', and a setting without values shows "{}". A
// single value stands bare, while several are joined by commas inside braces.
TEST(ConnectionStringBuild, BrowseConnectResponse)
{
    ConnSettingRequestMap request;
    EXPECT_EQ("", N(ConnectionSettingParser::BuildConnectionString(request)));

    ConnectionSetting required(SETTING_REQUIRED);
    required.SetLabel(W("L"));
    request.insert(ConnSettingRequestMap::value_type(W("K"), required));

    ConnectionSetting optional(SETTING_OPTIONAL);
    optional.SetLabel(W("L"));
    optional.InsertValue(Variant(W("v")));
    request.insert(ConnSettingRequestMap::value_type(W("O"), optional));

    ConnectionSetting list(SETTING_REQUIRED);
    list.InsertValue(Variant(W("a")));
    // The null value leaves no trace in the result: the list reads "a,b;c", without an empty place
    // between the commas.
    list.InsertValue(Variant());
    list.InsertValue(Variant(W("b;c")));
    request.insert(ConnSettingRequestMap::value_type(W("A"), list));

    EXPECT_EQ("A={a,b;c};K:L={};*O:L=v;", N(ConnectionSettingParser::BuildConnectionString(request)));
}

TEST(ConnectionSetting, StatusValuesAndCopies)
{
    ConnectionSetting plain;
    EXPECT_TRUE(plain.IsOptional());
    EXPECT_TRUE(plain.AllowsEmpty());
    // Filled beforehand so that the check proves GetLabel overwrites its argument even when no
    // label was set.
    kadro_wstring label(W("x"));
    plain.GetLabel(label);
    EXPECT_TRUE(label.IsEmpty());

    ConnectionSetting processed(SETTING_PROCESSED);
    EXPECT_TRUE(processed.IsProcessed());
    // A processed setting holds one value and the first insert wins; the later one is dropped
    // without an error. The required setting further down takes both of its values.
    processed.InsertValue(Variant(W("first")));
    processed.InsertValue(Variant(W("second")));
    ASSERT_EQ(1u, processed.GetValues().size());
    EXPECT_EQ("first", N(processed.GetValues()[0].GetWStringValue()));

    ConnectionSetting required(SETTING_REQUIRED);
    // Differs from the default of true, which lets the checks below tell copying from assignment:
    // the copy constructor carries the flag over, operator= does not.
    required.SetAllowEmpty(false);
    required.SetLabel(W("Label"));
    required.InsertValue(Variant(W("a")));
    required.InsertValue(Variant(W("b")));
    EXPECT_EQ(2u, required.GetValues().size());

    ConnectionSetting copy(required);
    EXPECT_TRUE(copy.IsRequired());
    EXPECT_FALSE(copy.AllowsEmpty());
    EXPECT_EQ(2u, copy.GetValues().size());

    ConnectionSetting assigned;
    assigned = required;
    EXPECT_TRUE(assigned.IsRequired());
    EXPECT_TRUE(assigned.AllowsEmpty()); // assignment leaves allow-empty alone
    assigned.GetLabel(label);
    EXPECT_EQ("Label", N(label));
    EXPECT_EQ(2u, assigned.GetValues().size());
}
