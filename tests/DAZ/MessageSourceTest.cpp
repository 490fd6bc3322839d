/*
 * Checks what callers of DAZMessageSource get back: the text with its vendor, component and code
 * prefix, the native error code, and the fallback when a lookup fails. A lookup settles the
 * locale, finds the file of the component, takes the message from the cache or the file, and fills
 * in the parameters. Several tests change something in between, such as the vendor name, a
 * component name or the message path, and expect texts loaded earlier to follow. The settings are
 * shared by the whole process, so the source is released before they are restarted or finalized.
 */
#include "DAZ/DAZDriverFactory.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZMessageSource.h"

#include "MessageFiles.h"
#include "ScopedState.h"
#include "Support/ErrorException.h"
#include "Support/KadroSettingReader.h"
#include "Support/SharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    class MessageSourceTest : public MessageFixture
    {
    protected:
        MessageSourceTest() : m_source(new DAZMessageSource(true)) {}

        // Passes a parameter list, possibly an empty one. In the fallback this overload shows the
        // list, as [] when it is empty, while the overload without parameters leaves that part
        // out.
        std::string Load(std::string const& in_locale, std::string const& in_key, int in_component,
                         std::vector<std::string> const& in_parameters, int& out_code)
        {
            std::vector<kadro_wstring> parameters;
            for (std::string const& p : in_parameters)
                parameters.push_back(W(p));
            kadro_wstring text;
            m_source->LoadMessage(in_locale, W(in_key), in_component, parameters, text, out_code);
            return N(text);
        }

        // Without a parameter list the text comes back with its placeholders untouched, for
        // example "General error: %1%".
        std::string Load(std::string const& in_locale, std::string const& in_key, int in_component, int& out_code)
        {
            kadro_wstring text;
            m_source->LoadMessage(in_locale, W(in_key), in_component, text, out_code);
            return N(text);
        }

        // Wraps without doubling inner quotation marks, which is enough for paths that contain
        // none.
        std::string Quoted(std::string const& in_path) { return "\"" + in_path + "\""; }

        SharedPtr<DAZMessageSource> m_source;
    };

    // One document with three components. Package 2 holds the special cases: placeholders out of
    // order and repeated, a key that occurs twice, a message with a component name of its own, and
    // texts with line breaks, entities, CDATA or nothing at all.
    std::string const STANDARD_FILE =
        MessagesDocument(PackageElement("1", "ODBC", {{"GenErr1", "10", "General error: %1%"}}) +
                         PackageElement("2", "DAZ",
                                        {{"Swap", "10210", "second %2% then first %1%"},
                                         {"Twice", "7", "%1% and %1%"},
                                         {"Plain", "8", "no placeholders"},
                                         {"Dup", "1", "first text"},
                                         {"Dup", "2", "second text"},
                                         {"Own", "9", "named", " Component=\"Engine\""},
                                         {"Indented", "11", "\n      line one\n      line two"},
                                         {"Entities", "12", "a &lt;b&gt; &amp; &#x00E9;<![CDATA[<raw>]]>"},
                                         {"Empty", "13", ""}}) +
                         PackageElement("3", "Support", {{"InvalidArgument", "20", "Invalid argument %1%."}}));
}

TEST_F(MessageSourceTest, ParametersAreFilledInWhereverThePlaceholdersStand)
{
    WriteLocaleFile("en-US", "ODBCMessages", STANDARD_FILE);
    int code = 0;
    // Placeholders go by number, not by position: %2% stands first in the text but takes the
    // second parameter, y.
    EXPECT_EQ("[Kadro][DAZ] (10210) second y then first x", Load("en-US", "Swap", 2, {"x", "y"}, code));
    EXPECT_EQ(10210, code);
    EXPECT_EQ("[Kadro][ODBC] (10) General error: boom", Load("en-US", "GenErr1", 1, {"boom"}, code));
    EXPECT_EQ(10, code);
    // The percent sign that arrives with the parameter is plain text and does not open a new
    // placeholder.
    EXPECT_EQ("[Kadro][Support] (20) Invalid argument 100%.", Load("en-US", "InvalidArgument", 3, {"100%"}, code));
    EXPECT_EQ("[Kadro][DAZ] (7) p and p", Load("en-US", "Twice", 2, {"p"}, code));
    // Surplus parameters are dropped without an error.
    EXPECT_EQ("[Kadro][DAZ] (8) no placeholders", Load("en-US", "Plain", 2, {"unused", "too"}, code));
}

TEST_F(MessageSourceTest, TextsKeepTheirExactCharacterData)
{
    WriteLocaleFile("en-US", "ODBCMessages", STANDARD_FILE);
    int code = 0;
    // The line break and the indentation belong to the message and follow the space after the code
    // unchanged.
    EXPECT_EQ("[Kadro][DAZ] (11) \n      line one\n      line two", Load("en-US", "Indented", 2, code));
    // Entities, a character reference and a CDATA section within one element have to be joined
    // into one text, with nothing lost between the pieces.
    EXPECT_EQ("[Kadro][DAZ] (12) a <b> & \xC3\xA9<raw>", Load("en-US", "Entities", 2, code));
    // An empty text is still a message: it has its own code 13 and does not lead to the fallback.
    EXPECT_EQ("[Kadro][DAZ] (13) ", Load("en-US", "Empty", 2, code));
    EXPECT_EQ(13, code);
    // The first message of a key counts.
    EXPECT_EQ("[Kadro][DAZ] (1) first text", Load("en-US", "Dup", 2, code));
    EXPECT_EQ(1, code);
}

TEST_F(MessageSourceTest, ComponentNamesComeFromRegistrationThenMessageThenPackage)
{
    WriteLocaleFile("en-US", "ODBCMessages", STANDARD_FILE);
    int code = 0;
    // The Component attribute of the message wins over the package's DefaultComponent "DAZ".
    EXPECT_EQ("[Kadro][Engine] (9) named", Load("en-US", "Own", 2, code));
    EXPECT_EQ("[Kadro][DAZ] (8) no placeholders", Load("en-US", "Plain", 2, code));
    // Both texts were already looked up under their old names, so registering a name has to reach
    // messages loaded earlier. It also overrides the Component attribute of "Own".
    m_source->SetComponentName(2, W("Core"));
    EXPECT_EQ("[Kadro][Core] (9) named", Load("en-US", "Own", 2, code));
    EXPECT_EQ("[Kadro][Core] (8) no placeholders", Load("en-US", "Plain", 2, code));
    // Other components keep their names.
    EXPECT_EQ("[Kadro][ODBC] (10) General error: %1%", Load("en-US", "GenErr1", 1, code));
}

TEST_F(MessageSourceTest, ANewVendorNameReloadsWhatWasLoaded)
{
    WriteLocaleFile("en-US", "ODBCMessages", STANDARD_FILE);
    int code = 0;
    EXPECT_EQ("[Kadro][DAZ] (8) no placeholders", Load("en-US", "Plain", 2, code));
    // The vendor name is part of each cached text, so entries loaded as [Kadro] cannot be reused
    // after this call.
    m_source->SetVendorName(W("Velmar"));
    EXPECT_EQ("[Velmar][DAZ] (8) no placeholders", Load("en-US", "Plain", 2, code));
    // Setting the same name again must leave lookups working.
    m_source->SetVendorName(W("Velmar"));
    EXPECT_EQ("[Velmar][DAZ] (8) no placeholders", Load("en-US", "Plain", 2, code));
}

TEST_F(MessageSourceTest, AMissingKeyGivesTheFallbackWithQuotedParametersAndCodeMinusOne)
{
    std::string const path = WriteLocaleFile("en-US", "ODBCMessages", STANDARD_FILE);
    int code = 0;
    // Each parameter is put in single quotes with inner ones doubled, so it's becomes 'it''s', and
    // a parameter that looks like a placeholder is shown as it is. The prefix says DAZ although
    // component 3 was asked for.
    EXPECT_EQ("[Kadro][DAZ] An error occurred while attempting to retrieve the error message for key "
              "'InvalidAttrValue' with message parameters ['a', 'it''s', '%1%'] and component ID 3: Message not "
              "found in file " +
                  Quoted(path),
              Load("en-US", "InvalidAttrValue", 3, {"a", "it's", "%1%"}, code));
    EXPECT_EQ(-1, code);
    EXPECT_EQ("[Kadro][DAZ] An error occurred while attempting to retrieve the error message for key 'Nope' with "
              "message parameters [] and component ID 2: Message not found in file " +
                  Quoted(path),
              Load("en-US", "Nope", 2, {}, code));
    EXPECT_EQ("[Kadro][DAZ] An error occurred while attempting to retrieve the error message for key 'Nope' and "
              "component ID 2: Message not found in file " +
                  Quoted(path),
              Load("en-US", "Nope", 2, code));
    EXPECT_EQ(-1, code);
    // The lookup of the code alone reports a missing key with the same -1.
    EXPECT_EQ(-1, m_source->GetNativeErrorCode(W("Nope"), 2));
}

TEST_F(MessageSourceTest, TheFallbackNamesTheReason)
{
    int code = 0;
    std::string const prefix =
        "[Kadro][DAZ] An error occurred while attempting to retrieve the error message for key 'K' and component ID ";
    // No message file exists in this test, yet the reason is the id and not the file: an unknown
    // component is turned down before a file is looked for.
    EXPECT_EQ(prefix + "99: Invalid source component ID: 99", Load("en-US", "K", 99, code));
    EXPECT_EQ(-1, code);
    // Component 1 is known, so this lookup gets as far as the files and names both candidates in
    // the order in which they are tried.
    EXPECT_EQ(prefix + "1: Could not open error message files - Check that " +
                  Quoted(m_messages + "/fr-FR/ODBCMessages.xml") + " or " +
                  Quoted(m_messages + "/ODBCMessages_fr-FR.xml") + " exists and are accessible.",
              Load("fr-FR", "K", 1, code));
    // The prefix of the fallback uses the name of component 2, even when the lookup was for
    // component 99.
    m_source->SetComponentName(2, W("Engine"));
    EXPECT_EQ("[Kadro][Engine] An error occurred while attempting to retrieve the error message for key 'K' and "
              "component ID 99: Invalid source component ID: 99",
              Load("en-US", "K", 99, code));
}

TEST_F(MessageSourceTest, TheLocaleDirectoryComesBeforeTheUnderscoreFile)
{
    int code = 0;
    // With no en-US directory present, the suffixed file is found as the second candidate.
    WriteUnderscoreFile("en-US", "ODBCMessages",
                        MessagesDocument(PackageElement("2", "DAZ", {{"Where", "1", "underscore"}})));
    EXPECT_EQ("[Kadro][DAZ] (1) underscore", Load("en-US", "Where", 2, code));

    // A second locale is used because en-US has already been loaded from its file. Here both
    // layouts exist with different codes, so the result shows which one was read.
    WriteLocaleFile("de-DE", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"Where", "2", "dir"}})));
    WriteUnderscoreFile("de-DE", "ODBCMessages",
                        MessagesDocument(PackageElement("2", "DAZ", {{"Where", "3", "underscore"}})));
    EXPECT_EQ("[Kadro][DAZ] (2) dir", Load("de-DE", "Where", 2, code));
}

TEST_F(MessageSourceTest, NativeErrorCodesComeFromEnglishWhateverTheLocale)
{
    WriteLocaleFile("en-US", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "100", "english"}})));
    WriteLocaleFile("de-DE", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "200", "deutsch"}})));
    int code = 0;
    EXPECT_EQ("[Kadro][DAZ] (200) deutsch", Load("de-DE", "K", 2, code));
    EXPECT_EQ(200, code);
    // This call takes no locale and answers 100 from the en-US file, although the German text with
    // code 200 was loaded just before.
    EXPECT_EQ(100, m_source->GetNativeErrorCode(W("K"), 2));
}

TEST_F(MessageSourceTest, ALocaleThatIsNoTagGivesTheDriverWideLocale)
{
    WriteLocaleFile("en-US", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "1", "english"}})));
    WriteLocaleFile("de-DE", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "2", "deutsch"}})));
    int code = 0;
    // The locale becomes part of a file path, so separators, dots, blanks, line ends, bytes
    // outside ASCII and an empty value all disqualify it. The lookup then falls back to the
    // driver-wide locale, which still leads to English at this point.
    for (char const* bad : {"../en-US", "en-US/../../x", "", "en US", "en.US", "en-US\n", "de\xC3\xA9"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ("[Kadro][DAZ] (1) english", Load(bad, "K", 2, code));
    }
    // A malformed request now yields German, while a well-formed one such as en-US is still served
    // as asked.
    KadroSettingReader::SetDriverLocale("de-DE");
    EXPECT_EQ("[Kadro][DAZ] (2) deutsch", Load("../../etc", "K", 2, code));
    EXPECT_EQ("[Kadro][DAZ] (1) english", Load("en-US", "K", 2, code));
    // The driver-wide locale has to pass the same test. If it fails too, the lookup ends at en-US.
    KadroSettingReader::SetDriverLocale("../en-US");
    EXPECT_EQ("[Kadro][DAZ] (1) english", Load("/x", "K", 2, code));
}

TEST_F(MessageSourceTest, ARelativeMessagePathIsNeverLookedUpFromTheWorkingDirectory)
{
    // The files exist relative to the working directory, but message files come only from an
    // absolute directory.
    MakeDirectory(Dir() + "/relative");
    // MakeDirectory creates one level at a time, so the parent has to exist by now.
    MakeDirectory(Dir() + "/relative/en-US");
    WriteFile(Dir() + "/relative/en-US/ODBCMessages.xml",
              MessagesDocument(PackageElement("2", "DAZ", {{"K", "1", "found"}})));
    int code = 0;
    std::string text;
    {
        // The working directory changes for this block alone. The lookup has to run inside it,
        // because only there would the relative path lead to the file.
        KadroTest::ScopedWorkingDirectory const inDir(Dir());
        KadroSettingReader::SetSetting("ERRORMESSAGESPATH", "relative", false);
        text = Load("en-US", "K", 2, code);
    }
    EXPECT_EQ(-1, code);
    EXPECT_NE(std::string::npos, text.find("Could not open error message files")) << text;
}

TEST_F(MessageSourceTest, AChangedMessagePathReadsTheFilesAgain)
{
    WriteLocaleFile("en-US", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "1", "first"}})));
    std::string const other = Dir() + "/other";
    MakeDirectory(other);
    MakeDirectory(other + "/en-US");
    WriteFile(other + "/en-US/ODBCMessages.xml", MessagesDocument(PackageElement("2", "DAZ", {{"K", "2", "second"}})));
    int code = 0;
    EXPECT_EQ("[Kadro][DAZ] (1) first", Load("en-US", "K", 2, code));
    // The same key and locale were just cached from the first directory; the new path has to make
    // that entry stale.
    KadroSettingReader::SetSetting("ERRORMESSAGESPATH", other, false);
    EXPECT_EQ("[Kadro][DAZ] (2) second", Load("en-US", "K", 2, code));
    // The name is spelled in different case on purpose: it must reach the same setting and again
    // discard what was cached.
    KadroSettingReader::SetSetting("ErrorMessagesPath", m_messages, false);
    EXPECT_EQ("[Kadro][DAZ] (1) first", Load("en-US", "K", 2, code));
}

TEST_F(MessageSourceTest, ALookupThatFirstReadsTheSettingsFindsItsText)
{
    // The ini file is read for the first time by this lookup, and announces the message path
    // as a change: the lookup still finds its text, and the next one too.
    WriteLocaleFile("en-US", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "1", "first"}})));
    // The source is released before the settings restart and created anew afterwards, so none
    // lives across the restart.
    m_source = nullptr;
    RestartSettings();
    m_source = new DAZMessageSource(true);
    int code = 0;
    EXPECT_EQ("[Kadro][DAZ] (1) first", Load("en-US", "K", 2, code));
    EXPECT_EQ("[Kadro][DAZ] (1) first", Load("en-US", "K", 2, code));
}

TEST_F(MessageSourceTest, ADriverRegistersFilesOfItsOwn)
{
    WriteLocaleFile("en-US", "ZEVMessages", MessagesDocument(PackageElement("101", "ZEV", {{"Conn", "5", "c %1%"}})));
    m_source->RegisterMessages("ZEVMessages", 101);
    int code = 0;
    EXPECT_EQ("[Kadro][ZEV] (5) c x", Load("en-US", "Conn", 101, {"x"}, code));
    // Caught by hand instead of with EXPECT_THROW so that the contents can be checked: the
    // parameters are the id, the file being registered and the file that already holds the id.
    try
    {
        m_source->RegisterMessages("OtherMessages", 101);
        FAIL() << "nothing thrown";
    }
    catch (DAZException const& e)
    {
        EXPECT_EQ("DuplicateComponentErr", N(e.GetMessageKeyOrText()));
        EXPECT_EQ(DAZ_ERROR, e.GetComponentId());
        ASSERT_EQ(3u, e.GetMessageParams().size());
        EXPECT_EQ("101", N(e.GetMessageParams()[0]));
        EXPECT_EQ("OtherMessages", N(e.GetMessageParams()[1]));
        EXPECT_EQ("ZEVMessages", N(e.GetMessageParams()[2]));
    }
    // Id 2 belongs to the built-in messages and cannot be taken over by a driver.
    EXPECT_THROW(m_source->RegisterMessages("Mine", 2), DAZException);
    // Id 6 is the SDK's but has no file: a driver may serve it.
    WriteLocaleFile("en-US", "SixMessages", MessagesDocument(PackageElement("6", "Six", {{"K", "6", "six"}})));
    m_source->RegisterMessages("SixMessages", 6);
    EXPECT_EQ("[Kadro][Six] (6) six", Load("en-US", "K", 6, code));
}

TEST_F(MessageSourceTest, LookupsFromSeveralThreadsSurviveMessagePathChanges)
{
    WriteLocaleFile("en-US", "ODBCMessages", MessagesDocument(PackageElement("2", "DAZ", {{"K", "1", "first"}})));
    std::string const other = Dir() + "/other";
    MakeDirectory(other);
    MakeDirectory(other + "/en-US");
    WriteFile(other + "/en-US/ODBCMessages.xml", MessagesDocument(PackageElement("2", "DAZ", {{"K", "2", "second"}})));

    std::atomic<bool> stop(false);
    // The threads merely count mismatches, and the main thread does the checking once they have
    // ended.
    std::atomic<int> wrong(0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back(
            [this, &stop, &wrong]
            {
                while (!stop.load())
                {
                    int code = 0;
                    std::string const text = Load("en-US", "K", 2, {"p"}, code);
                    // Either text is right, since the path may change at any moment. What must not
                    // appear is the fallback or a mixture of both, which would mean that a lookup
                    // saw the cache halfway through a change.
                    if (text != "[Kadro][DAZ] (1) first" && text != "[Kadro][DAZ] (2) second")
                        ++wrong;
                }
            });
    }
    // Even rounds point to the other directory and odd ones back to the first. Both files were
    // complete before the threads started, so each path leads to a readable message.
    for (int i = 0; i < 200; ++i)
        KadroSettingReader::SetSetting("ERRORMESSAGESPATH", (0 == i % 2) ? other : m_messages, false);
    // Has to come before the joins, as the readers loop until they see it.
    stop = true;
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(0, wrong.load());
}

TEST(DAZMessageSubstitution, PlaceholdersTable)
{
    // Runs without the fixture and sets up the settings itself, as substitution needs no message
    // file.
    DAZTest::ScopedEnv ini(INI_VARIABLE, "/nonexistent/daz_test.ini");
    // Drops an instance that an earlier test may have left, so that the one initialized next
    // starts from this environment.
    KadroSettingReader::Finalize();
    KadroSettingReader::InitializeInstance(W("daz_test.ini"), W(INI_VARIABLE), W("Driver"));
    {
        // Lives in an inner block so that it is released before the settings are finalized below.
        SharedPtr<DAZMessageSource> source(new DAZMessageSource(true));
        // A placeholder is a number between two percent signs that lies between 1 and the count of
        // parameters; everything else stays as written, including a doubled percent sign. In "100%
        // of %1%" the first sign opens nothing, so the search has to go on right behind it or %1%
        // would be missed. Leading zeros are accepted, so %01% means the first parameter. The two
        // very long numbers are the smallest 64-bit value and one beyond the 64-bit range: neither
        // may wrap around into a valid index.
        struct Case
        {
            char const* message;
            std::vector<char const*> parameters;
            char const* result;
        } const cases[] = {
            {"%2% %1%", {"x", "y"}, "y x"},
            {"a%%b", {}, "a%%b"},
            {"100% of %1%", {"x"}, "100% of x"},
            {"%1% and %1%", {"p"}, "p and p"},
            {"%3% stays", {"x", "y"}, "%3% stays"},
            {"%0% stays", {"x"}, "%0% stays"},
            {"%-1% stays", {"x"}, "%-1% stays"},
            {"% % stays", {"x"}, "% % stays"},
            {"ends with %", {"x"}, "ends with %"},
            {"%1%%2%", {"a", "b"}, "ab"},
            {"%01%", {"a"}, "a"},
            {"%-9223372036854775808%", {"a"}, "%-9223372036854775808%"},
            {"%99999999999999999999%", {"a"}, "%99999999999999999999%"},
            {"no placeholders", {"a", "b"}, "no placeholders"},
            {"", {"a"}, ""},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.message);
            std::vector<kadro_wstring> parameters;
            for (char const* p : c.parameters)
                parameters.push_back(W(p));
            EXPECT_EQ(c.result, N(source->GetParameterizedMessage(W(c.message), parameters)));
        }
        // An empty parameter still appears as a pair of quotes, so the number of parameters stays
        // visible.
        EXPECT_EQ("'a', 'it''s', ''", MessageParamsToString({W("a"), W("it's"), W("")}));
    }
    KadroSettingReader::Finalize();
}
