#include "DriverSupport/DriverID.h"

#include "DriverSupportTestSupport.h"
#include "Product/DSIdentityCipher.h"

#include <map>
#include <string>

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;
using namespace DSTest;

namespace
{
    typedef std::map<std::string, std::string> Values;

    class DriverIDTest : public ::testing::Test
    {
    protected:
        std::string Path(std::string const& in_name) const { return m_dir.Path() + "/" + in_name; }

        /// The values an identity file of these bytes yields.
        Values Read(std::string const& in_bytes)
        {
            std::string const path = Path("identity.did");
            WriteFile(path, in_bytes);
            DriverID identity(W(path));
            return Narrowed(identity);
        }

        static Values Narrowed(DriverID const& in_identity)
        {
            Values values;
            for (auto const& entry : in_identity.GetValues())
            {
                values[N(entry.first)] = N(entry.second);
            }
            return values;
        }

        static std::string Encipher(std::string const& in_plain, bool in_padding = true)
        {
            return EncipherIdentity(in_plain, DriverID::DEFAULT_PASS_PHRASE, in_padding);
        }

        KadroTest::TempDir m_dir;
        // The default pass phrase unless a test names another.
        ScopedEnv m_passPhrase{DriverID::PASS_PHRASE_VARIABLE, nullptr};
    };
}

TEST_F(DriverIDTest, AFileWrittenWithTheSameSchemeReadsBackItsLeafElementsTrimmed)
{
    Values const values = Read(Encipher(IdentityXml({{"vendor-name", "  Acme Data  "},
                                                     {"driver-name", "Acme ODBC"},
                                                     {"version-number", "9.8.7"},
                                                     {"UseDriverWideConfigurations", "1"}})));
    EXPECT_EQ((Values{{"vendor-name", "Acme Data"},
                      {"driver-name", "Acme ODBC"},
                      {"version-number", "9.8.7"},
                      {"UseDriverWideConfigurations", "1"}}),
              values);
}

// The XML rules, one plain text per case.
TEST_F(DriverIDTest, ParsingKeepsLeafElementsByTheirRules)
{
    struct Case
    {
        char const* name;
        std::string xml;
        Values expected;
    } const cases[] = {
        {"the line feeds of a value over several lines are dropped",
         "<r><a>\n   first\n</a><b>one\ntwo</b></r>",
         {{"a", "first"}, {"b", "onetwo"}}},
        {"the later of two elements of one name wins", "<r><k>1</k><k>2</k></r>", {{"k", "2"}}},
        {"an element holding elements has no entry of its own", "<r><group><k>v</k></group></r>", {{"k", "v"}}},
        {"attributes are ignored", "<r><k a=\"x\">v</k></r>", {{"k", "v"}}},
        {"entities are decoded", "<r><k>a &amp; b</k></r>", {{"k", "a & b"}}},
        {"what was complete before an XML error stays", "<r><a>1</a><b>2</c></r>", {{"a", "1"}}},
        {"an empty element gives an empty value", "<r><k></k></r>", {{"k", ""}}},
        {"non-ASCII text reads as itself", "<r><k>Caf\xC3\xA9</k></r>", {{"k", "Caf\xC3\xA9"}}},
        {"text that is no XML gives nothing", "vendor-name=Acme", {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::map<kadro_wstring, kadro_wstring> parsed;
        DriverID::ParseText(c.xml, parsed);
        Values values;
        for (auto const& entry : parsed)
        {
            values[N(entry.first)] = N(entry.second);
        }
        EXPECT_EQ(c.expected, values);
        EXPECT_EQ(c.expected, Read(Encipher(c.xml)));
    }
}

TEST_F(DriverIDTest, LookUpsOfMissingKeysGiveTheNullStringAndKeysCompareExactly)
{
    std::string const path = Path("identity.did");
    WriteFile(path, Encipher(IdentityXml({{"min-tls", "1.2"}})));
    DriverID identity(W(path));
    EXPECT_EQ("1.2", N(identity.GetValue(W("min-tls"))));
    EXPECT_TRUE(identity.GetValue(W("MIN-TLS")).IsNull());
    EXPECT_TRUE(identity.GetValue(W("absent")).IsNull());
    EXPECT_EQ("1.2", N(DriverID::GetDriverIDValue(W("/nowhere"), W("min-tls"), &identity)));
}

// Whatever the file holds, reading it never fails and never yields values it does not hold.
TEST_F(DriverIDTest, DamagedFilesGiveNoValuesAndNoFailure)
{
    std::string const good = Encipher(IdentityXml({{"vendor-name", "Acme"}, {"driver-name", "Acme ODBC"}}));
    std::string flippedFirstBlock = good;
    flippedFirstBlock[3] = static_cast<char>(flippedFirstBlock[3] ^ 0x5A);
    std::string garbage;
    for (int i = 0; i < 4099; ++i)
    {
        garbage += static_cast<char>((i * 7919 + 13) & 0xFF);
    }
    struct Case
    {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"empty file", ""},
        {"shorter than a block", good.substr(0, 15)},
        {"garbage of no block length", garbage},
        {"garbage of whole blocks", garbage.substr(0, 4096)},
        {"the first block tampered with", flippedFirstBlock},
        {"enciphered with another pass phrase", EncipherIdentity(IdentityXml({{"vendor-name", "Acme"}}), "other")},
        {"a single block with bad padding", Encipher("<k>value12</k>  ", false)},
        {"one block of zeros", std::string(16, '\0')},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Values(), Read(c.bytes));
    }
}

TEST_F(DriverIDTest, AMissingFileOrNoPathGivesNoValues)
{
    EXPECT_TRUE(DriverID(W(Path("absent.did"))).GetValues().empty());
    EXPECT_TRUE(DriverID(kadro_wstring()).GetValues().empty());
    EXPECT_TRUE(DriverID(W("")).GetValues().empty());
    // A directory is no identity file.
    EXPECT_TRUE(DriverID(W(m_dir.Path())).GetValues().empty());
}

TEST_F(DriverIDTest, ATrailingPieceShorterThanABlockIsIgnored)
{
    std::string const bytes = Encipher(IdentityXml({{"vendor-name", "Acme"}}));
    EXPECT_EQ((Values{{"vendor-name", "Acme"}}), Read(bytes + "12345"));
}

// Without valid padding the last block is kept whole (it is text, not padding).
TEST_F(DriverIDTest, ALastBlockWithoutPaddingIsKeptWhole)
{
    std::string xml = "<r><k>value</k></r>";
    xml.append(32 - xml.size(), ' ');
    ASSERT_EQ(32u, xml.size());
    EXPECT_EQ((Values{{"k", "value"}}), Read(Encipher(xml, false)));
}

TEST_F(DriverIDTest, ThePassPhraseIsASettingWithTheBuiltInDefault)
{
    std::string const bytes = EncipherIdentity(IdentityXml({{"vendor-name", "Acme"}}), "a pass phrase of our own");
    EXPECT_EQ(Values(), Read(bytes));
    {
        ScopedEnv phrase(DriverID::PASS_PHRASE_VARIABLE, "a pass phrase of our own");
        EXPECT_EQ((Values{{"vendor-name", "Acme"}}), Read(bytes));
    }
    ScopedEnv empty(DriverID::PASS_PHRASE_VARIABLE, "");
    EXPECT_EQ((Values{{"vendor-name", "Acme"}}), Read(Encipher(IdentityXml({{"vendor-name", "Acme"}}))));
}

TEST_F(DriverIDTest, TheProcessInstanceIsReadOnceFromTheFirstPath)
{
    DriverID::ResetInstance();
    std::string const first = Path("first.did");
    std::string const second = Path("second.did");
    WriteFile(first, Encipher(IdentityXml({{"k", "first"}})));
    WriteFile(second, Encipher(IdentityXml({{"k", "second"}})));
    EXPECT_EQ("first", N(DriverID::GetDriverIDValue(W(first), W("k"))));
    EXPECT_EQ("first", N(DriverID::GetDriverIDValue(W(second), W("k"))));
    // Changing the file later changes nothing.
    WriteFile(first, Encipher(IdentityXml({{"k", "changed"}})));
    EXPECT_EQ("first", N(DriverID::GetDriverIDValue(W(first), W("k"))));
    DriverID::ResetInstance();
    EXPECT_EQ("changed", N(DriverID::GetDriverIDValue(W(first), W("k"))));
    DriverID::ResetInstance();
}

TEST(DSIdentityCipherTest, PaddingIsRemovedOnlyWhenItIsValid)
{
    struct Case
    {
        char const* name;
        std::string text;
        bool removed;
        std::string after;
    } const cases[] = {
        {"one byte of padding", std::string(15, 'a') + "\x01", true, std::string(15, 'a')},
        {"a whole block of padding", std::string(16, 'a') + std::string(16, '\x10'), true, std::string(16, 'a')},
        {"a count above the block size", std::string(15, 'a') + "\x11", false, std::string(15, 'a') + "\x11"},
        {"a zero count", std::string(15, 'a') + std::string(1, '\0'), false,
         std::string(15, 'a') + std::string(1, '\0')},
        {"bytes that disagree with the count", std::string(13, 'a') + "\x02\x03\x03", false,
         std::string(13, 'a') + "\x02\x03\x03"},
        {"no whole block", "abc", false, "abc"},
        {"nothing", "", false, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(c.removed, DSIdentityCipher::RemovePadding(text));
        EXPECT_EQ(c.after, text);
    }
}
