/*
 * Checks how an ini file on disk turns into configuration maps: line grammar, section filtering,
 * key case, error positions and the directories searched. A test writes a small file into a
 * temporary directory, loads it and compares the map contents as narrow strings. The fixture
 * points HOME at a second temporary directory, because the reader also looks there for a
 * dot-prefixed copy of the name. Loading into a SectionConfigurationMap shows how sections are
 * split, while the LoadSection helper fills a map with one section. The closing tests cover
 * ConfigurationReader and the directory lookup of DirectoryUtil.
 */
#include "ConfigTestHelpers.h"
#include "ScopedState.h"

#include "Support/ConfigurationReader.h"
#include "Support/DirectoryUtil.h"
#include "Support/IniFileConfigurationReader.h"
#include "Support/TextFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>
#include <vector>

using namespace Kadro::Support;
using namespace ConfigTest;

namespace
{
    class IniFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override { SetEnv("HOME", m_home.Path().c_str()); }

        std::string Dir() const { return m_dir.Path(); }
        std::string Home() const { return m_home.Path(); }

        /// Writes kadro_test.ini into the test directory.
        void Write(std::string const& in_text) { WriteFile(Dir() + "/kadro_test.ini", in_text); }

        // Returns whether a file was found, not whether the section was. The "-" default stands
        // for the test directory, since an empty in_dir is itself a case under test: it means no
        // directory is given. A null in_section reaches the reader as a null pointer and so
        // selects the keys before the first header.
        bool LoadSection(ConfigurationMap& io_map, char const* in_section, bool in_keepKeyCase = false,
                         std::string const& in_dir = std::string("-"))
        {
            IniFileConfigurationReader reader(in_keepKeyCase);
            kadro_wstring section = in_section ? W(in_section) : kadro_wstring();
            return reader.LoadConfiguration(io_map, W(in_dir == "-" ? Dir() : in_dir), W("kadro_test.ini"),
                                            in_section ? &section : nullptr);
        }

        /// "IniParseError <file> <line>", or "ok".
        std::string ParseOutcome(char const* in_section)
        {
            // Yields the message key followed by its parameters, each after a space, so one string
            // comparison covers key, file and line. The result of LoadSection is dropped, which
            // means "ok" also comes back when no file is found.
            try
            {
                ConfigurationMap map;
                LoadSection(map, in_section);
                return "ok";
            }
            catch (ErrorException const& e)
            {
                std::string text = N(e.GetMessageKeyOrText());
                EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
                for (kadro_wstring const& p : e.GetMessageParams())
                    text += " " + N(p);
                return text;
            }
        }

        KadroTest::TempDir m_dir;
        KadroTest::TempDir m_home;
    };

    std::string Value(ConfigurationMap const& in_map, char const* in_key)
    {
        // Lookup goes through the map's own comparator, so in_key may be in any case. The
        // "<absent>" marker keeps a missing key apart from one stored with an empty value.
        ConfigurationMap::const_iterator it = in_map.find(W(in_key));
        return in_map.end() == it ? std::string("<absent>") : N(it->second.GetWStringValue());
    }
}

TEST_F(IniFileTest, SectionWithCommentAndQuotedValue)
{
    Write("[driver]\nLogLevel = 4 ; comment\nLogPath=\"/tmp/x\"\n");
    SectionConfigurationMap all;
    IniFileConfigurationReader reader(false);
    kadro_wstring filter = W("Driver");
    ASSERT_TRUE(reader.LoadConfiguration(all, W(Dir()), W("kadro_test.ini"), &filter));
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("DRIVER", N(all.begin()->first));
    ConfigurationMap const& section = all.begin()->second;
    ASSERT_EQ(2u, section.size());
    // Stored upper-cased, found under any case.
    EXPECT_EQ("LOGLEVEL", N(section.begin()->first));
    EXPECT_EQ("4", Value(section, "loglevel"));
    EXPECT_EQ("/tmp/x", Value(section, "LOGPATH"));
}

TEST_F(IniFileTest, ValueGrammar)
{
    struct Case
    {
        char const* line;
        char const* expected; // value of KEY, or null for a parse error on line 2
    };
    // Spaces, tabs and carriage returns around key and value are trimmed, and only the first
    // equals sign splits, so a=b survives as a value. Quotes are stripped when the same mark opens
    // and closes the value. The other mark may stand inside, but a second one of the same kind, as
    // in 'a'b', is an error. A value that is one lone quote is kept as it is.
    Case const cases[] = {
        {"Key=a#b", "a"},
        {"Key=a;b", "a"},
        {"Key=\"a;b\"", nullptr}, // the comment starts inside the quotes
        {"Key=", ""},
        {"  Key  =   spaced value \t\r", "spaced value"},
        {"Key='a b'", "a b"},
        {"Key=\"a b\"", "a b"},
        {"Key='", "'"},
        {"Key=\"", "\""},
        {"Key=''", ""},
        {"Key='abc", nullptr},
        {"Key='a'b'", nullptr},
        {"Key=\"a'b\"", "a'b"},
        {"Key=a'b'", "a'b'"},
        {"Key=a=b", "a=b"},
        {"=v", nullptr},
        {"JustText", nullptr},
        {"[unterminated", nullptr},
        {"Key=\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.line);
        Write(std::string("[S]\n") + c.line + "\n");
        if (c.expected)
        {
            ConfigurationMap map;
            ASSERT_TRUE(LoadSection(map, "s"));
            EXPECT_EQ(c.expected, Value(map, "KEY"));
        }
        else
        {
            EXPECT_EQ("IniParseError " + Dir() + "/kadro_test.ini 2", ParseOutcome("s"));
        }
    }
}

TEST_F(IniFileTest, CarriageReturnsAndNoFinalLineFeed)
{
    // The second line holds just a carriage return and must count as blank. The indented header is
    // accepted, but the spaces inside its brackets belong to the name, hence the lookups of " T "
    // below.
    Write("[S]\r\n\r\nA = 1\r\n\t[ T ]\r\nB='x y'\r\nC=last");
    SectionConfigurationMap all;
    IniFileConfigurationReader reader(false);
    ASSERT_TRUE(reader.LoadConfiguration(all, W(Dir()), W("kadro_test.ini"), nullptr));
    // Indexing adds an empty section if the name is missing, so a wrong section name shows up as
    // "<absent>" here.
    EXPECT_EQ("1", Value(all[W("S")], "A"));
    EXPECT_EQ("x y", Value(all[W(" T ")], "B"));
    EXPECT_EQ("last", Value(all[W(" T ")], "C"));
}

TEST_F(IniFileTest, ParseErrorsInOtherSectionsStillEndTheLoad)
{
    Write("[A]\nK=1\n\n# comment\n[B]\nbroken line\n");
    EXPECT_EQ("IniParseError " + Dir() + "/kadro_test.ini 6", ParseOutcome("A"));
}

TEST_F(IniFileTest, EntriesBeforeTheFailingLineStay)
{
    Write("[A]\nK1=1\nK2=2\nbad\nK3=3\n");
    SectionConfigurationMap all;
    IniFileConfigurationReader reader(false);
    EXPECT_THROW(reader.LoadConfiguration(all, W(Dir()), W("kadro_test.ini"), nullptr), ErrorException);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(2u, all.begin()->second.size());
}

TEST_F(IniFileTest, LastKeyWinsInASectionAndSectionsAreSeparate)
{
    Write("top=t\n[A]\nk=1\nK=2\n[ b ]\nk=3\n[a]\nk=4\n");
    SectionConfigurationMap all;
    IniFileConfigurationReader reader(true);
    ASSERT_TRUE(reader.LoadConfiguration(all, W(Dir()), W("kadro_test.ini"), nullptr));
    // The three are the unnamed section with top, A, and " B ". The later [a] header continues A,
    // so k=1, K=2 and k=4 all land on one entry.
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ("t", Value(all[kadro_wstring()], "top"));
    ConfigurationMap const& a = all[W("A")];
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ("4", Value(a, "k"));
    // Keys keep their first spelling in the map; inner spaces of a header stay.
    EXPECT_EQ("k", N(a.begin()->first));
    EXPECT_EQ("3", Value(all[W(" B ")], "K"));
}

TEST_F(IniFileTest, KeyCaseKeptOrUpperCased)
{
    Write("[S]\nMixedCase=1\n");
    ConfigurationMap kept;
    ASSERT_TRUE(LoadSection(kept, "S", true));
    EXPECT_EQ("MixedCase", N(kept.begin()->first));
    ConfigurationMap upper;
    ASSERT_TRUE(LoadSection(upper, "S", false));
    EXPECT_EQ("MIXEDCASE", N(upper.begin()->first));
}

TEST_F(IniFileTest, NullSectionReadsKeysBeforeTheFirstHeader)
{
    Write("A=1\nB=2\n[S]\nC=3\n");
    ConfigurationMap map;
    // For a plain ConfigurationMap a null filter means the unnamed section, whereas for a
    // SectionConfigurationMap it means all sections.
    ASSERT_TRUE(LoadSection(map, nullptr));
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ("1", Value(map, "A"));
    EXPECT_EQ("<absent>", Value(map, "C"));
}

TEST_F(IniFileTest, MissingSectionGivesAnEmptyMap)
{
    Write("[S]\nC=3\n");
    ConfigurationMap map;
    map[W("OLD")] = Variant(W("x"));
    // The file exists, so the load succeeds, and the old entry is cleared although nothing
    // replaces it. With no file at all the map keeps its contents, as the next test shows.
    EXPECT_TRUE(LoadSection(map, "Other"));
    EXPECT_TRUE(map.empty());
}

TEST_F(IniFileTest, NoFileLeavesTheMapsAlone)
{
    ConfigurationMap map;
    map[W("OLD")] = Variant(W("x"));
    EXPECT_FALSE(LoadSection(map, "S"));
    EXPECT_EQ("x", Value(map, "OLD"));

    SectionConfigurationMap all;
    all[W("KEEP")] = map;
    IniFileConfigurationReader reader(false);
    EXPECT_FALSE(reader.LoadConfiguration(all, W(Dir()), W("kadro_test.ini"), nullptr));
    EXPECT_EQ(1u, all.size());
}

TEST_F(IniFileTest, SearchOrder)
{
    // Each row: which candidates exist, and which one is read.
    struct Case
    {
        bool inDir;
        bool inHome;
        bool inCwd;
        bool useDir;
        char const* expected;
    };
    // The first existing candidate wins: the given directory, then the dot file in HOME. The third
    // row has a file in the directory but passes no directory, so that file is skipped.
    Case const cases[] = {
        {true, true, true, true, "dir"},
        {false, true, true, true, "home"},
        {true, true, true, false, "home"},
        // The working directory is never a candidate, with or without a directory.
        {false, false, true, false, nullptr},
        {false, false, true, true, nullptr},
        {false, false, false, true, nullptr},
    };
    KadroTest::TempDir cwd;
    KadroTest::ScopedWorkingDirectory inCwd(cwd.Path());
    for (Case const& c : cases)
    {
        // Message prints a bool as a word, so the second row is traced as falsetruetruetrue.
        SCOPED_TRACE(testing::Message() << c.inDir << c.inHome << c.inCwd << c.useDir);
        // Files left by the row before would change the result, so all three candidates go first.
        // A failed unlink just means the file was not there.
        unlink((Dir() + "/kadro_test.ini").c_str());
        unlink((Home() + "/.kadro_test.ini").c_str());
        unlink((cwd.Path() + "/kadro_test.ini").c_str());
        if (c.inDir)
            WriteFile(Dir() + "/kadro_test.ini", "from=dir\n");
        if (c.inHome)
            WriteFile(Home() + "/.kadro_test.ini", "from=home\n");
        if (c.inCwd)
            WriteFile(cwd.Path() + "/kadro_test.ini", "from=cwd\n");
        ConfigurationMap map;
        bool const found = LoadSection(map, nullptr, false, c.useDir ? Dir() : std::string());
        if (c.expected)
        {
            ASSERT_TRUE(found);
            EXPECT_EQ(c.expected, Value(map, "FROM"));
        }
        else
        {
            EXPECT_FALSE(found);
        }
    }
}

TEST_F(IniFileTest, NoHomeVariableSkipsTheHomeCandidate)
{
    WriteFile(Home() + "/.kadro_test.ini", "from=home\n");
    // The dot file exists, but without the variable there is no path to it, and the empty
    // directory leaves no other candidate.
    SetEnv("HOME", nullptr);
    ConfigurationMap map;
    EXPECT_FALSE(LoadSection(map, nullptr, false, std::string()));
}

TEST_F(IniFileTest, OpenIniFileReturnsTheOpenedPath)
{
    Write("x=1\n");
    TextFile* file = IniFileConfigurationReader::OpenIniFile(W(Dir()), W("kadro_test.ini"));
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(Dir() + "/kadro_test.ini", N(file->GetName()));
    // The opened file belongs to the caller. When nothing can be opened the result is null.
    delete file;
    EXPECT_EQ(nullptr, IniFileConfigurationReader::OpenIniFile(W(Dir()), W("absent.ini")));
}

TEST_F(IniFileTest, ConfigurationReaderReadsOneSection)
{
    Write("[Driver]\nMixed=1\n[Other]\nMixed=2\n");
    ConfigurationReader reader(true);
    ConfigurationMap map;
    kadro_wstring section = W("driver");
    ASSERT_TRUE(reader.LoadConfiguration(map, W(Dir()), W("kadro_test.ini"), &section));
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ("Mixed", N(map.begin()->first));
    EXPECT_EQ("1", Value(map, "MIXED"));
}

TEST(DirectoryUtilTest, FindsTheDirectoryOfTheImageHoldingTheCode)
{
    // Linked statically into this test program, so the image is the executable.
    char exe[PATH_MAX] = {0};
    // readlink does not terminate the buffer, so the string below is built from the returned
    // length.
    ssize_t const n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string const path(exe, static_cast<size_t>(n));
    std::string const dir = N(DirectoryUtil::GetDirectoryPath());
    ASSERT_FALSE(dir.empty());
    // The trailing slash is part of the contract: callers append a file name directly.
    EXPECT_EQ('/', dir.back());
    // Absolute, whatever path the program was started by.
    EXPECT_EQ(path.substr(0, path.rfind('/') + 1), dir);
    // Kept once found.
    EXPECT_EQ(&DirectoryUtil::GetDirectoryPath(), &DirectoryUtil::GetDirectoryPath());
}
