/*
 * Checks the XML and JSON wrappers by parsing short literal texts and reading the values back
 * through their node and view classes. An XmlDocument or JsonValue is built from the text and
 * asked whether the parse succeeded; XmlNode and JsonView then read from it. Lookups that find
 * nothing give a null node or an empty string, so the tests compare with those. Two tests print a
 * document, parse the printed text again and compare the values, not the layout.
 */
#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/Xml.h"

#include "CloudTestSupport.h"

#include <sstream>

using Kiv::Utils::Json::JsonValue;
using Kiv::Utils::Json::JsonView;
using Kiv::Utils::Xml::XmlDocument;
using Kiv::Utils::Xml::XmlNode;

TEST(XmlTest, NavigatesElementsOnly)
{
    XmlDocument doc =
        XmlDocument::CreateFromXmlString("<?xml version=\"1.0\"?><!-- reply --><R><A>1</A>text<A>2</A><B/></R>");
    ASSERT_TRUE(doc.WasParseSuccessful());
    EXPECT_EQ("", doc.GetErrorMessage());
    XmlNode root = doc.GetRootElement();
    EXPECT_EQ("R", root.GetName());
    XmlNode first = root.FirstChild("A");
    EXPECT_EQ("1", first.GetText());
    XmlNode second = first.NextNode("A");
    EXPECT_EQ("2", second.GetText());
    // With no name any later sibling element counts, here B; with the name A the search passes B
    // and ends in a null node.
    EXPECT_TRUE(second.HasNextNode());
    EXPECT_TRUE(second.NextNode("A").IsNull());
    XmlNode b = root.FirstChild("B");
    EXPECT_FALSE(b.HasChildren());
    EXPECT_FALSE(b.HasNextNode());
    EXPECT_TRUE(root.FirstChild("a").IsNull());
    EXPECT_EQ("A", root.FirstChild().GetName());
    EXPECT_EQ("B", second.NextNode().GetName());
    // A default-constructed node stands for nothing and still answers with empty text, so chained
    // lookups need no null check in between.
    EXPECT_EQ("", XmlNode().GetText());
}

TEST(XmlTest, TextComesBackDecodedAndUntrimmed)
{
    struct Case
    {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<v>a&amp;b</v>", "a&b"},
        {"<v>x &amp; y &lt; z &apos;w&apos; &quot;q&quot; &gt;</v>", "x & y < z 'w' \"q\" >"},
        {"<v>&#233;&#x4E2D;</v>", "\xC3\xA9\xE4\xB8\xAD"},
        {"<v>\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD</v>", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD"},
        {"<v>  abc\n</v>", "  abc\n"},
        {"<v><![CDATA[<raw> & ]]></v>", "<raw> & "},
    };
    // A failed ASSERT inside the loop ends the whole test, so the cases after it are not run.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        XmlDocument doc = XmlDocument::CreateFromXmlString(c.xml);
        ASSERT_TRUE(doc.WasParseSuccessful()) << doc.GetErrorMessage();
        EXPECT_EQ(c.text, doc.GetRootElement().GetText());
    }
}

TEST(XmlTest, AttributesAreMatchedExactly)
{
    XmlDocument doc = XmlDocument::CreateFromXmlString("<r Name=\"a&amp;b\" name=\"lower\"/>");
    XmlNode root = doc.GetRootElement();
    EXPECT_EQ("a&b", root.GetAttributeValue("Name"));
    EXPECT_EQ("lower", root.GetAttributeValue("name"));
    // Names are case-sensitive, and a missing attribute reads the same as an empty one.
    EXPECT_EQ("", root.GetAttributeValue("NAME"));
}

TEST(XmlTest, ParseErrorsAreReportedByName)
{
    struct Case
    {
        const char* xml;
        const char* message;
    } cases[] = {
        {"", "XML_ERROR_EMPTY_DOCUMENT"},
        {"<a><b></a>", "XML_ERROR_MISMATCHED_ELEMENT"},
        {"<a", "XML_ERROR_PARSING_ELEMENT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        XmlDocument doc = XmlDocument::CreateFromXmlString(c.xml);
        EXPECT_FALSE(doc.WasParseSuccessful());
        EXPECT_EQ(c.message, doc.GetErrorMessage());
    }
}

TEST(XmlTest, StreamsAndPrintingRoundTrip)
{
    std::istringstream stream("<R><T>caf\xC3\xA9 &amp; &lt;tea&gt;</T></R>");
    XmlDocument doc = XmlDocument::CreateFromXmlStream(stream);
    ASSERT_TRUE(doc.WasParseSuccessful());
    std::string printed = doc.ConvertToString();
    // The declaration is at offset 0 of the printed text although the source had none, so printing
    // adds it.
    EXPECT_EQ(0u, printed.find("<?xml version=\"1.0\"?>"));
    XmlDocument again = XmlDocument::CreateFromXmlString(printed);
    ASSERT_TRUE(again.WasParseSuccessful());
    EXPECT_EQ("caf\xC3\xA9 & <tea>", again.GetRootElement().FirstChild("T").GetText());
}

TEST(JsonTest, ParsesOnlyAWholeDocument)
{
    JsonValue bad("{\"a\":1} x");
    EXPECT_FALSE(bad.WasParseSuccessful());
    const std::string& message = bad.GetErrorMessage();
    EXPECT_EQ(0u, message.find("Failed to parse JSON at: "));
    // The message ends with the unread rest of the text. The object itself was read in full, which
    // leaves just the x.
    EXPECT_EQ('x', message.back());
    EXPECT_EQ("", JsonView(bad).GetString("a"));

    JsonValue unterminated("{\"a\":");
    EXPECT_FALSE(unterminated.WasParseSuccessful());

    // Trailing white space is not left-over content, unlike the x above.
    JsonValue good("{\"a\":\"b\"}  \n");
    EXPECT_TRUE(good.WasParseSuccessful());
    EXPECT_EQ("", good.GetErrorMessage());
}

TEST(JsonTest, ReadsMembersByExactKey)
{
    JsonValue value("{\"a\":1,\"s\":\"caf\\u00e9 \\\"q\\\" \\\\ \\n\",\"n\":null,\"o\":{\"k\":\"v\"},\"A\":\"upper\"}");
    ASSERT_TRUE(value.WasParseSuccessful());
    JsonView view(value);
    // Member a exists but holds the number 1; GetString does not convert it and gives an empty
    // string.
    EXPECT_EQ("", view.GetString("a"));
    EXPECT_EQ("caf\xC3\xA9 \"q\" \\ \n", view.GetString("s"));
    EXPECT_EQ("upper", view.GetString("A"));
    EXPECT_TRUE(view.ValueExists("a"));
    // A JSON null counts as absent, just like a key that is not there.
    EXPECT_FALSE(view.ValueExists("n"));
    EXPECT_FALSE(view.ValueExists("missing"));
    EXPECT_EQ("v", view.GetObject("o").GetString("k"));
    // GetObject gives a view of whatever the member holds, here a string, so IsString can tell it
    // from a missing member.
    EXPECT_TRUE(view.GetObject("s").IsString());
    EXPECT_FALSE(view.GetObject("missing").IsString());
    EXPECT_EQ("{\n}\n", JsonView().WriteReadable(true));
    EXPECT_EQ("", JsonView().WriteReadable(false));
}

TEST(JsonTest, WithStringReplacesAndRoundTrips)
{
    JsonValue value;
    value.WithString("k", "v").WithString("k", "w").WithString("t", "tab\t\"quote\" \xE4\xB8\xAD");
    std::string printed = JsonView(value).WriteReadable();
    // First and last position agree only if the key is not printed twice, so the second WithString
    // replaced the value and did not append a member.
    EXPECT_EQ(printed.find("\"k\""), printed.rfind("\"k\""));
    JsonValue again(printed);
    ASSERT_TRUE(again.WasParseSuccessful());
    EXPECT_EQ("w", JsonView(again).GetString("k"));
    EXPECT_EQ("tab\t\"quote\" \xE4\xB8\xAD", JsonView(again).GetString("t"));
}
