/*
 * Checks how message files are read in pieces, cached, and given up on when they are malformed.
 * Most tests look messages up through a DAZMessageSource and judge the text and code that come
 * back; those concerned with the cache or the candidate paths drive a DAZXmlMessageReader directly
 * with maps of their own. A source keeps what it has read, so loops that rewrite the same file
 * replace the source before each round. Where a lookup fails, the reason inside the fallback text
 * tells a parse error from a key that is simply absent.
 */
#include "DAZ/DAZMessageSource.h"
#include "Messages/DAZXmlMessageReader.h"
#include "Messages/MessageMaps.h"
#include "Messages/ParserContext.h"

#include "MessageFiles.h"
#include "Support/SharedPtr.h"

#include <gtest/gtest.h>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    class MessageReaderTest : public MessageFixture
    {
    protected:
        MessageReaderTest() : m_source(new DAZMessageSource(true)) {}

        // Looks up in en-US without parameters. A failed lookup still returns text, namely the
        // fallback, so callers tell the two apart by out_code being -1.
        std::string Load(std::string const& in_key, int in_component, int& out_code)
        {
            kadro_wstring text;
            m_source->LoadMessage("en-US", W(in_key), in_component, text, out_code);
            return N(text);
        }

        /// A document of exactly in_size bytes whose last message is "Last".
        static std::string DocumentOfSize(size_t in_size)
        {
            std::string const head = "<?xml version=\"1.0\"?>\n<Messages><Package ID=\"2\" DefaultComponent=\"DAZ\">"
                                     "<Error Key=\"Filler\" NativeErrorCode=\"1\">";
            std::string const tail =
                "</Error><Error Key=\"Last\" NativeErrorCode=\"2\">last</Error></Package></Messages>\n";
            // The filler length below is an unsigned subtraction: a size smaller than head and
            // tail together would wrap around to a huge count.
            EXPECT_GT(in_size, head.size() + tail.size());
            // All padding goes into the text of "Filler", so "Last" and the closing tags sit at
            // the very end of the document whatever its size.
            return head + std::string(in_size - head.size() - tail.size(), 'x') + tail;
        }

        SharedPtr<DAZMessageSource> m_source;
    };

    // The two reasons mark different states: the first means that no more of the file is left to
    // read and the key did not turn up, the second that this very lookup ran into the parse error.
    std::string const NOT_FOUND = "Message not found in file ";
    std::string const PARSE_FAILED = "XML_Parse() failed while parsing error message file.";
}

TEST_F(MessageReaderTest, FilesEndingOnAChunkBoundaryAreReadWhole)
{
    // One byte below, exactly on and one byte above 8192, then two and three times 8192, where the
    // last full chunk is followed by nothing.
    for (size_t size : {size_t(8191), size_t(8192), size_t(8193), size_t(16384), size_t(24576)})
    {
        SCOPED_TRACE(size);
        std::string const document = DocumentOfSize(size);
        ASSERT_EQ(size, document.size());
        WriteLocaleFile("en-US", "ODBCMessages", document);
        // Cleared first so that the old source is released before the next one is constructed. The
        // new one has nothing cached from the previous size.
        m_source = nullptr;
        m_source = new DAZMessageSource(true);
        int code = 0;
        // "Last" is the final message, so a tail lost at the chunk boundary would turn this into
        // the fallback.
        EXPECT_EQ("[Kadro][DAZ] (2) last", Load("Last", 2, code));
        // Read on to the end without a parse error.
        std::string const missing = Load("Missing", 2, code);
        EXPECT_EQ(-1, code);
        EXPECT_NE(std::string::npos, missing.find(NOT_FOUND)) << missing;
    }
}

TEST_F(MessageReaderTest, AFileIsReadOnlyAsFarAsTheMessageSoughtAndResumedThere)
{
    // Keys run from Key0 to Key2999 in file order, so the number of cached entries shows how far
    // the reader has got.
    std::vector<ErrorEntry> errors;
    for (int i = 0; i < 3000; ++i)
        errors.push_back({"Key" + std::to_string(i), std::to_string(i), "message number " + std::to_string(i)});
    WriteLocaleFile("en-US", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", errors)));

    ComponentNameMap names;
    LocaleMessageMap cache;
    DAZXmlMessageReader reader(W("ODBCMessages"), "en-US", true, names);
    bool found = false;
    // The return value and found answer different questions: true with found false means that the
    // file could be used but lacks the key.
    ASSERT_TRUE(reader.GetErrorMessage(W("Key0"), 2, nullptr, cache, found));
    EXPECT_TRUE(found);
    size_t const afterFirst = cache["en-US"][2].size();
    EXPECT_GE(afterFirst, 1u);
    // An entry takes 67 bytes or more in the file, so a chunk of 8192 bytes holds at most 122 of
    // them. A count of 200 would need further reads.
    EXPECT_LT(afterFirst, 200u) << "more than the first chunk was parsed";
    EXPECT_EQ("[DAZ] (0) message number 0", N(cache["en-US"][2][W("Key0")].first));

    ASSERT_TRUE(reader.GetErrorMessage(W("Key2500"), 2, nullptr, cache, found));
    EXPECT_TRUE(found);
    // Key0 to Key2500 make 2501 entries. Messages passed on the way are cached too, and parsing
    // halts at the one sought instead of finishing the chunk that contains it.
    EXPECT_EQ(2501u, cache["en-US"][2].size());

    ASSERT_TRUE(reader.GetErrorMessage(W("Key2999"), 2, nullptr, cache, found));
    EXPECT_TRUE(found);
    // An absent key drives the reader to the end of the file, yet the count stays at 3000 because
    // Key2999 was the last entry.
    ASSERT_TRUE(reader.GetErrorMessage(W("Absent"), 2, nullptr, cache, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(3000u, cache["en-US"][2].size());
    // Read to its end: the file is not opened again.
    ASSERT_TRUE(reader.GetErrorMessage(W("Absent"), 2, nullptr, cache, found));
    EXPECT_FALSE(found);
    EXPECT_EQ("\"" + m_messages + "/en-US/ODBCMessages.xml\"", N(reader.GetActualPath()));
}

TEST_F(MessageReaderTest, EveryPackageIsCachedUnderItsOwnIdWithTheVendorPrefix)
{
    // "Z" is the last message of the last package, so looking for it takes the reader past all the
    // others and caches them.
    WriteLocaleFile("en-US", "ODBCMessages",
                    MessagesDocument(PackageElement("1", "ODBC", {{"A", "1", "a"}}) +
                                     PackageElement("2", "DAZ", {{"A", "2", "b"}, {"Z", "3", "z"}})));
    ComponentNameMap names;
    // A name registered for id 1 replaces the package's DefaultComponent "ODBC"; id 2 has no entry
    // here and keeps "DAZ".
    names[1] = W("Named");
    LocaleMessageMap cache;
    DAZXmlMessageReader reader(W("ODBCMessages"), "en-US", true, names);
    kadro_wstring const vendor = W("[V]");
    bool found = false;
    ASSERT_TRUE(reader.GetErrorMessage(W("Z"), 2, &vendor, cache, found));
    EXPECT_TRUE(found);
    // The cached text already carries vendor, component and code, which is why a later change of a
    // name cannot leave cached entries as they are.
    EXPECT_EQ("[V][Named] (1) a", N(cache["en-US"][1][W("A")].first));
    EXPECT_EQ("[V][DAZ] (2) b", N(cache["en-US"][2][W("A")].first));
    EXPECT_EQ(3, cache["en-US"][2][W("Z")].second);
}

TEST_F(MessageReaderTest, NoFileAtAllIsReportedAsSuch)
{
    ComponentNameMap names;
    LocaleMessageMap cache;
    DAZXmlMessageReader reader(W("ODBCMessages"), "xx-YY", true, names);
    // Starts as true to show that a failed call resets it.
    bool found = true;
    EXPECT_FALSE(reader.GetErrorMessage(W("K"), 2, nullptr, cache, found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(reader.GetActualPath().IsNull());
    // The candidates come in search order, the locale directory before the suffixed file name, and
    // each is already quoted.
    std::vector<kadro_wstring> const paths = reader.GetCandidatePaths(true);
    ASSERT_EQ(2u, paths.size());
    EXPECT_EQ("\"" + m_messages + "/xx-YY/ODBCMessages.xml\"", N(paths[0]));
    EXPECT_EQ("\"" + m_messages + "/ODBCMessages_xx-YY.xml\"", N(paths[1]));
    // Inner quotation marks are doubled and the whole is wrapped in a pair: a "b" becomes "a
    // ""b""".
    EXPECT_EQ("\"a \"\"b\"\"\"", N(DAZXmlMessageReader::QuotePath(W("a \"b\""))));
}

TEST_F(MessageReaderTest, ABrokenFileGivesTheFallbackAndKeepsWhatWasReadBeforeIt)
{
    // Each broken piece is spliced between a good message and a later one in package 2. The
    // package cases first close the surrounding Package and open another, so the tags still
    // balance and the bad or absent attribute is the sole fault. Well-formed XML is rejected as
    // well when it breaks the format: 99999999999 does not fit a 32-bit code, and an Error may
    // contain text but no elements.
    struct Case
    {
        char const* name;
        std::string broken;
        std::string reason;
    } const cases[] = {
        {"mismatched end tag", "<Error Key=\"X\" NativeErrorCode=\"1\">x</Eror>", PARSE_FAILED},
        {"no Key", "<Error NativeErrorCode=\"1\">x</Error>", PARSE_FAILED},
        {"no Key, empty element", "<Error NativeErrorCode=\"1\"/>", PARSE_FAILED},
        {"no NativeErrorCode", "<Error Key=\"X\">x</Error>", PARSE_FAILED},
        {"letters as code", "<Error Key=\"X\" NativeErrorCode=\"abc\">x</Error>", PARSE_FAILED},
        {"code out of range", "<Error Key=\"X\" NativeErrorCode=\"99999999999\">x</Error>", PARSE_FAILED},
        {"negative Params", "<Error Key=\"X\" NativeErrorCode=\"1\" Params=\"-1\">x</Error>", PARSE_FAILED},
        {"element inside an Error", "<Error Key=\"X\" NativeErrorCode=\"1\">a<b>x</b></Error>", PARSE_FAILED},
        {"package without ID", "</Package><Package DefaultComponent=\"D\"><Error Key=\"Y\" NativeErrorCode=\"1\"/>",
         PARSE_FAILED},
        {"package without DefaultComponent", "</Package><Package ID=\"2\"><Error Key=\"Y\" NativeErrorCode=\"1\"/>",
         PARSE_FAILED},
        {"bad package ID", "</Package><Package ID=\"two\" DefaultComponent=\"D\">", PARSE_FAILED},
        {"binary garbage", std::string("\x01\xFF\xFE<<<&&&", 9), PARSE_FAILED},
        {"undefined entity", "<Error Key=\"X\" NativeErrorCode=\"1\">&nope;</Error>", PARSE_FAILED},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteLocaleFile("en-US", "ODBCMessages",
                        "<Messages><Package ID=\"2\" DefaultComponent=\"DAZ\"><Error Key=\"Good\" "
                        "NativeErrorCode=\"5\">good</Error>" +
                            c.broken + "<Error Key=\"After\" NativeErrorCode=\"6\">after</Error></Package></Messages>");
        m_source = nullptr;
        m_source = new DAZMessageSource(true);
        int code = 0;
        std::string const text = Load("After", 2, code);
        EXPECT_EQ(-1, code);
        EXPECT_EQ(0u, text.find("[Kadro][DAZ] An error occurred while attempting to retrieve the error message for "
                                "key 'After' and component ID 2: "))
            << text;
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
        // "Good" stands before the fault and was cached on the way there, so it stays available
        // after the failure.
        EXPECT_EQ("[Kadro][DAZ] (5) good", Load("Good", 2, code));
        // Given up: not parsed again.
        std::string const again = Load("After", 2, code);
        EXPECT_NE(std::string::npos, again.find(NOT_FOUND)) << again;
    }
}

TEST_F(MessageReaderTest, FilesThatHoldNoMessagesFailCleanly)
{
    // These files yield no usable message. A Package counts only below a Messages root, and a
    // document cut off before its end tags is a parse error. In the entity case seven levels each
    // repeat the one below ten times, so &h; would expand to ten million copies of the text of a;
    // the parser has to refuse it.
    struct Case
    {
        char const* name;
        std::string content;
        std::string reason;
    } const cases[] = {
        {"empty file", "", "Error message file was empty."},
        {"no package", "<Messages></Messages>", "Error message file contained no package tag."},
        {"another root",
         "<Other><Package ID=\"2\" DefaultComponent=\"D\"><Error Key=\"K\" NativeErrorCode=\"1\"/>"
         "</Package></Other>",
         "Error message file contained no package tag."},
        {"no root end", "<Messages><Package ID=\"2\" DefaultComponent=\"D\">", PARSE_FAILED},
        {"entity expansion bomb",
         "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<Messages><Package ID=\"2\" DefaultComponent=\"D\"><Error Key=\"K\" NativeErrorCode=\"1\">&h;</Error>"
         "</Package></Messages>",
         PARSE_FAILED},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteLocaleFile("en-US", "ODBCMessages", c.content);
        m_source = nullptr;
        m_source = new DAZMessageSource(true);
        int code = 0;
        std::string const text = Load("K", 2, code);
        EXPECT_EQ(-1, code);
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
        std::string const again = Load("K", 2, code);
        // The specific reason is given once. Afterwards the file counts as finished, and the same
        // key is reported as not found.
        EXPECT_NE(std::string::npos, again.find(NOT_FOUND)) << again;
    }
}

TEST_F(MessageReaderTest, AMessageFileThatIsADirectoryFailsCleanly)
{
    MakeDirectory(m_messages + "/en-US");
    // The path exists but is a directory. Opening it or reading from it has to end in the
    // fallback.
    MakeDirectory(m_messages + "/en-US/ODBCMessages.xml");
    int code = 0;
    std::string const text = Load("K", 2, code);
    EXPECT_EQ(-1, code);
    EXPECT_EQ(0u, text.find("[Kadro][DAZ] An error occurred")) << text;
}

TEST_F(MessageReaderTest, UnknownElementsAreSkippedWithEverythingInThem)
{
    // "Hidden" sits in a complete package with the right id, but under an unknown element, and
    // "Inner" under an unknown element within a real package. Neither may leak into the cache. An
    // unknown attribute such as Extra does not spoil its message.
    WriteLocaleFile("en-US", "ODBCMessages",
                    "<Messages><Note><Package ID=\"2\" DefaultComponent=\"D\"><Error Key=\"Hidden\" "
                    "NativeErrorCode=\"1\">hidden</Error></Package></Note>"
                    "<Package ID=\"2\" DefaultComponent=\"DAZ\"><Info><Error Key=\"Inner\" NativeErrorCode=\"2\"/>"
                    "</Info><Error Key=\"K\" NativeErrorCode=\"3\" Extra=\"ignored\">k</Error></Package></Messages>");
    int code = 0;
    EXPECT_EQ("[Kadro][DAZ] (3) k", Load("K", 2, code));
    EXPECT_NE(std::string::npos, Load("Hidden", 2, code).find(NOT_FOUND));
    EXPECT_NE(std::string::npos, Load("Inner", 2, code).find(NOT_FOUND));
}

TEST_F(MessageReaderTest, TheParserRecognisesTheFileEncoding)
{
    // UTF-16LE with a byte-order mark.
    std::string const text = "<Messages><Package ID=\"2\" DefaultComponent=\"DAZ\"><Error Key=\"K\" "
                             "NativeErrorCode=\"1\">\xC3\xA9t\xC3\xA9</Error></Package></Messages>";
    kadro_wstring const wide = W(text);
    // The mark FF FE is the sole hint at the encoding, as the document has no XML declaration.
    // Each unit follows low byte first, so U+00E9 is written as E9 00.
    std::string utf16("\xFF\xFE", 2);
    for (int i = 0; i < wide.GetLength(); ++i)
    {
        char16_t const unit = wide.CodeUnitAt(i);
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    WriteLocaleFile("en-US", "ODBCMessages", utf16);
    int code = 0;
    EXPECT_EQ("[Kadro][DAZ] (1) \xC3\xA9t\xC3\xA9", Load("K", 2, code));

    // A lone byte E9 is not valid UTF-8, so this text can be read only if the declared encoding is
    // honoured. The result is the same UTF-8 pair C3 A9 as above.
    WriteLocaleFile("de-DE", "ODBCMessages",
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Messages><Package ID=\"2\" "
                    "DefaultComponent=\"DAZ\"><Error Key=\"K\" NativeErrorCode=\"1\">\xE9t\xE9</Error></Package>"
                    "</Messages>");
    // Load() is fixed to en-US, hence the direct call.
    kadro_wstring out;
    m_source->LoadMessage("de-DE", W("K"), 2, out, code);
    EXPECT_EQ("[Kadro][DAZ] (1) \xC3\xA9t\xC3\xA9", N(out));
}
