// DSN entries read through the real installer libraries of unixODBC and iODBC from private
// odbc.ini files.

#include "ConnectionSettings/ODBCIniReader.h"

#include "ChildTest.h"
#include "IniTestSupport.h"
#include "OdbcTestSupport.h"

#include "Exceptions/ODBCInternalException.h"
#include "Support/Variant.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::Installer;
using OdbcTest::Utf8;

namespace
{
    Installer const INSTALLERS[] = {
        {"unixODBC", KADRO_UNIXODBC_INSTALLER, true},
        {"iODBC", KADRO_IODBC_INSTALLER, false},
    };

    std::string InstallerName(testing::TestParamInfo<Installer> const& in_info)
    {
        return in_info.param.name;
    }

    /// The map as "key=value" lines in map order.
    std::string Dump(ConnSettingMap const& in_map)
    {
        std::string text;
        for (auto const& entry : in_map)
        {
            text += Utf8(entry.first) + "=" + Utf8(entry.second.GetWStringValue()) + "\n";
        }
        return text;
    }

    ConnSettingMap Read(std::string const& in_section)
    {
        ConnSettingMap map;
        ODBCIniReader::GetKeyValuePairs(ODBCIniReader::ODBC_INI, kadro_wstring(in_section), map);
        return map;
    }

    /// The key and parameters of what the read throws, as text.
    std::string Failure(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            std::string text = Utf8(e.GetMessageKeyOrText());
            for (kadro_wstring const& parameter : e.GetMessageParams())
            {
                text += "|" + Utf8(parameter);
            }
            return text;
        }
        return "no failure";
    }

    class ODBCIniReaderTest : public ::testing::TestWithParam<Installer>
    {
    protected:
        ODBCIniReaderTest() : m_files(GetParam()) {}

        OdbcTest::IniFiles m_files;
    };
}

TEST_P(ODBCIniReaderTest, ReadsEveryKeyOfTheSectionTrimmed)
{
    // iODBC takes a line that starts with white space for no key at all.
    m_files.AddSection(
        "Talvenor", {"Driver = Velmar", "Port   =   5439  ", "Database=dev", "Empty =", "UID = alice", " Server = wh"});
    m_files.AddSection("Other", {"Port = 1"});
    ConnSettingMap const map = Read("Talvenor");
    EXPECT_EQ(std::string("Database=dev\nDriver=Velmar\nEmpty=\nPort=5439\n") +
                  (GetParam().isUnixOdbc ? "Server=wh\n" : "") + "UID=alice\n",
              Dump(map));
    ConnSettingMap::const_iterator empty = map.find(kadro_wstring("EMPTY"));
    ASSERT_NE(map.end(), empty);
    EXPECT_FALSE(empty->second.GetWStringValue().IsNull());
}

TEST_P(ODBCIniReaderTest, ReplacesEntriesOfTheSameKeyKeepingTheirCase)
{
    m_files.AddSection("Talvenor", {"Port = 5439", "Server = warehouse"});
    ConnSettingMap map;
    map[kadro_wstring("PORT")] = Variant(kadro_wstring("1"));
    map[kadro_wstring("Other")] = Variant(kadro_wstring("kept"));
    ODBCIniReader::GetKeyValuePairs(ODBCIniReader::ODBC_INI, kadro_wstring("talvenor"), map);
    EXPECT_EQ("Other=kept\nPORT=5439\nServer=warehouse\n", Dump(map));
}

TEST_P(ODBCIniReaderTest, KeysDifferingInCaseGiveOneEntry)
{
    m_files.AddSection("Talvenor", {"Port = 1", "port = 2"});
    ConnSettingMap const map = Read("Talvenor");
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ("Port", Utf8(map.begin()->first));
}

TEST_P(ODBCIniReaderTest, AMissingSectionAddsNothing)
{
    m_files.AddSection("Talvenor", {"Port = 1"});
    ConnSettingMap map;
    map[kadro_wstring("DSN")] = Variant(kadro_wstring("Nowhere"));
    ODBCIniReader::GetKeyValuePairs(ODBCIniReader::ODBC_INI, kadro_wstring("Nowhere"), map);
    EXPECT_EQ("DSN=Nowhere\n", Dump(map));
}

TEST_P(ODBCIniReaderTest, AKeyListBeyondTheFirstBufferIsReadWhole)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i)
    {
        lines.push_back("Key" + std::to_string(1000 + i) + "WithALongerName = value" + std::to_string(i));
    }
    m_files.AddSection("Many", lines);
    ConnSettingMap const map = Read("Many");
    ASSERT_EQ(600u, map.size());
    for (int i = 0; i < 600; i += 37)
    {
        SCOPED_TRACE(i);
        ConnSettingMap::const_iterator found =
            map.find(kadro_wstring("Key" + std::to_string(1000 + i) + "WithALongerName"));
        ASSERT_NE(map.end(), found);
        EXPECT_EQ("value" + std::to_string(i), Utf8(found->second.GetWStringValue()));
    }
}

TEST_P(ODBCIniReaderTest, LongValuesAreReadWholeAndLaterKeysToo)
{
    // unixODBC keeps at most about 1000 characters of a line itself.
    size_t const length = GetParam().isUnixOdbc ? 900 : 10000;
    std::string const value(length, 'v');
    m_files.AddSection("Long", {"First = " + value, "Second = " + std::string(length - 1, 'w'), "After = tail"});
    ConnSettingMap const map = Read("Long");
    EXPECT_EQ(value, Utf8(map.at(kadro_wstring("First")).GetWStringValue()));
    EXPECT_EQ(std::string(length - 1, 'w'), Utf8(map.at(kadro_wstring("Second")).GetWStringValue()));
    EXPECT_EQ("tail", Utf8(map.at(kadro_wstring("After")).GetWStringValue()));
}

TEST_P(ODBCIniReaderTest, NamesAndValuesTravelInTheApplicationEncoding)
{
    m_files.AddSection("Caf\xC3\xA9", {"Descripci\xC3\xB3n = \xE2\x82\xAC 5"});
    ConnSettingMap const map = Read("Caf\xC3\xA9");
    EXPECT_EQ("Descripci\xC3\xB3n=\xE2\x82\xAC 5\n", Dump(map));
}

INSTANTIATE_TEST_SUITE_P(Installers, ODBCIniReaderTest, ::testing::ValuesIn(INSTALLERS), InstallerName);

// iODBC answers a value as long as the file holds it; one the reader cannot take whole is
// refused, naming the section and the key, never the value.
TEST(ODBCIniReader, AValueBeyondTheLargestBufferIsRefusedNotCut)
{
    OdbcTest::IniFiles files(INSTALLERS[1]);
    files.AddSection("Long", {"Driver = Velmar", "PWD = " + std::string(20000, 's'), "After = tail"});
    ConnSettingMap map;
    EXPECT_EQ("DSNEntryTooLong|Long|PWD|16382",
              Failure([&] { ODBCIniReader::GetKeyValuePairs(ODBCIniReader::ODBC_INI, kadro_wstring("Long"), map); }));
    EXPECT_EQ(0u, map.count(kadro_wstring("PWD")));

    // Just below the limit is still read whole.
    files.AddSection("Limit", {"Value = " + std::string(16382, 'x')});
    EXPECT_EQ(16382, Read("Limit").at(kadro_wstring("Value")).GetWStringValue().GetLength());
}

TEST(ODBCIniReader, TheLibrarySettingAcceptsAbsolutePathsOnly)
{
    struct Case
    {
        std::string setting;
        bool loads;
    };
    Case const cases[] = {
        {KADRO_UNIXODBC_INSTALLER, true},
        {std::string("/nonexistent/libodbcinst.so.2:") + KADRO_UNIXODBC_INSTALLER, true},
        {"libodbcinst.so.2", false},     // a bare name would be searched for
        {"lib/libodbcinst.so.2", false}, // relative to the working directory
        {std::string("libodbcinst.so.2:") + KADRO_UNIXODBC_INSTALLER, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.setting);
        OdbcTest::IniFiles files(INSTALLERS[0]);
        OdbcTest::IniFiles::SetInstLib(c.setting);
        files.AddSection("Talvenor", {"Port = 5439"});
        std::string const result = Failure([] { Read("Talvenor"); });
        EXPECT_EQ(c.loads ? "no failure" : "NoSQLGetPrivateProfileString|", result.substr(0, c.loads ? 100 : 29));
    }
}

TEST(ODBCIniReader, WithoutAnInstallerLibraryEveryReadFailsWithTheLibrariesTried)
{
    OdbcTest::IniFiles files(INSTALLERS[0]);
    OdbcTest::IniFiles::SetInstLib("/nonexistent/libodbcinst.so.2");
    files.AddSection("Talvenor", {"Port = 5439"});
    try
    {
        Read("Talvenor");
        FAIL() << "read without a library";
    }
    catch (NoDataException const&)
    {
        FAIL() << "wrong kind";
    }
    catch (ODBCInternalException const& e)
    {
        EXPECT_STREQ("HY000", e.GetSQLState().c_str());
        EXPECT_EQ(ODBC_ERROR, e.GetComponentId());
        EXPECT_EQ("NoSQLGetPrivateProfileString", Utf8(e.GetMessageKeyOrText()));
        ASSERT_EQ(1u, e.GetDiagnostic().GetMessageParameters().size());
        std::string const nested = Utf8(e.GetDiagnostic().GetMessageParameters()[0].GetStringForLogging());
        EXPECT_NE(std::string::npos, nested.find("/nonexistent/libodbcinst.so.2")) << nested;
    }
    // Nothing is cached: a library that can be loaded later is.
    OdbcTest::IniFiles::SetInstLib(KADRO_UNIXODBC_INSTALLER);
    EXPECT_EQ("Port=5439\n", Dump(Read("Talvenor")));
}

TEST(ODBCIniReader, TheFirstLibraryOfTheSettingThatLoadsIsKeptUntilUnloaded)
{
    // unixODBC lists a line without "=" as a key; iODBC skips it. That tells the two apart.
    OdbcTest::IniFiles files(INSTALLERS[0]);
    files.AddSection("Talvenor", {"Port = 5439", "Bare"});
    EXPECT_EQ("Bare=\nPort=5439\n", Dump(Read("Talvenor")));

    // The loaded library stays while the setting changes.
    OdbcTest::IniFiles::SetInstLib(std::string(KADRO_IODBC_INSTALLER) + ":" + KADRO_UNIXODBC_INSTALLER);
    EXPECT_EQ("Bare=\nPort=5439\n", Dump(Read("Talvenor")));

    // Loaded again, the first of the two is taken. iODBC reads the file named by ODBCINI.
    ODBCIniReader::UnloadODBCInstLib();
    OdbcTest::EnvironmentGuard env;
    env.Set("ODBCINI=" + files.Dir() + "/odbc.ini");
    EXPECT_EQ("Port=5439\n", Dump(Read("Talvenor")));
}

namespace
{
    // Runs in the child that SecretValuesNeverReachTheTrace starts with the trace on: reads a DSN
    // with a password.
    class IniReaderTraceChild : public ::testing::Test
    {
    public:
        void TestBody() override;
    };

    bool const s_traceChild = KadroTest::RegisterChildTest<IniReaderTraceChild>(
        "ODBCIniReaderChild", "TraceChild", "KADRO_TEST_TRACE_CHILD", __FILE__, __LINE__);
}

void IniReaderTraceChild::TestBody()
{
    char const* section = std::getenv("KADRO_TEST_TRACE_CHILD");
    OdbcTest::IniFiles::SetInstLib(KADRO_UNIXODBC_INSTALLER);
    ConnSettingMap const map = Read(section);
    EXPECT_EQ(2u, map.size());
}

TEST(ODBCIniReader, SecretValuesNeverReachTheTrace)
{
    OdbcTest::IniFiles files(INSTALLERS[0]);
    std::string const secret = "S3cr3tPassw0rdValue";
    files.AddSection("Secret", {"UID = alice", "PWD = " + secret});
    std::string const tracePath = files.Dir() + "/trace.log";

    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::vector<std::string> env = files.Registration().UnixOdbcEnv();
    env.push_back("TR4CE=4f:" + tracePath);
    env.push_back("KADRO_TEST_TRACE_CHILD=Secret");
    // The child runs its one test whatever shard of the program this process is.
    env.push_back("GTEST_TOTAL_SHARDS=1");
    env.push_back("GTEST_SHARD_INDEX=0");
    KadroTest::CommandResult const run =
        KadroTest::RunCommand({self, "--gtest_filter=ODBCIniReaderChild.TraceChild"}, env);
    ASSERT_EQ(0, run.exitCode) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("[  PASSED  ] 1 test.")) << run.output;

    std::ifstream in(tracePath);
    std::stringstream trace;
    trace << in.rdbuf();
    EXPECT_NE(std::string::npos, trace.str().find("libodbcinst")) << "the trace was written";
    EXPECT_EQ(std::string::npos, trace.str().find(secret));
}
