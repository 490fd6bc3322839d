/*
 * Exercises the driver's product identity, branding, log file names, driver-wide settings and TLS
 * minimum, and compares each result with literal text. The product state behind DSProductHelper is
 * static, so a test first registers a product through SetProduct, SetProductWithIdentity or
 * SetProductInfo and then reads it back. Identity values come from a .did file beside the
 * executable, driver-wide settings from the ini file that an environment variable names. Tests
 * that go through several products call Finalize before each new registration, since values kept
 * from one round would otherwise answer the next.
 */
#include "DriverSupport/DSProductHelper.h"

#include "DriverSupport/DSCommonSSLUtils.h"
#include "DriverSupport/DSDirectoryUtils.h"
#include "DriverSupport/DSPlatformUtils.h"
#include "DriverSupportTestSupport.h"
#include "Support/KadroSettingReader.h"

#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;
using namespace DSTest;

namespace
{
    // Adds nothing to ProductFixture; it only gives these tests a suite name of their own.
    class ProductHelperTest : public ProductFixture
    {
    };

    // The variable that names the driver-wide ini file for this driver's default suffix.
    constexpr char const* CONFIG_VARIABLE = "KADROKADROINI";
}

TEST_F(ProductHelperTest, TheLibraryDirectoryIsAbsoluteAndHoldsTheRunningCode)
{
    kadro_wstring const& directory = DSDirectoryUtils::GetDirectoryPath();
    ASSERT_FALSE(directory.IsNull());
    // The tests link the layer into the program itself.
    EXPECT_EQ(ExecutableDirectory(), N(directory));
    // Both helpers have to agree, because the identity file and the vendor's ini file are looked
    // for in this directory.
    EXPECT_EQ(N(directory), N(DSProductHelper::GetDirectoryPath()));
}

// An absolute name comes back as it is, although the code address belongs to the test program. A
// relative, empty or null name is no use once the working directory changes, so the file that
// holds the code address is reported instead.
TEST_F(ProductHelperTest, ALoaderNameRelativeToTheWorkingDirectoryIsResolvedThroughTheMappings)
{
    // The function is linked into this program, so its address leads to the test executable.
    void const* code = reinterpret_cast<void const*>(&DSDirectoryUtils::GetDirectoryPath);
    std::string const program = ExecutableDirectory();
    EXPECT_EQ("/abs/lib.so", DSDirectoryUtils::ResolveLoadedFile("/abs/lib.so", code));
    // The cast gives the list one element type; with a bare nullptr the type of the list could not
    // be deduced.
    for (char const* name : {"./test_driver_support", "lib.so", "", static_cast<char const*>(nullptr)})
    {
        SCOPED_TRACE(name ? name : "(null)");
        std::string const file = DSDirectoryUtils::ResolveLoadedFile(name, code);
        // Compares the directory alone, up to and including the last slash: "/x/bin/prog" gives
        // "/x/bin/". With no slash at all, npos + 1 wraps to 0 and the empty text fails the
        // comparison.
        EXPECT_EQ(program, file.substr(0, file.rfind('/') + 1));
    }
    int const onTheStack = 0;
    // A stack address belongs to no loaded file, so the result is empty and not the unresolved
    // name.
    EXPECT_EQ("", DSDirectoryUtils::ResolveLoadedFile("lib.so", &onTheStack));
}

TEST_F(ProductHelperTest, WithoutAnIdentityFileTheRecordedValuesApply)
{
    // No file stands behind this name, which leaves the getters only the values registered here.
    SetProduct(UniqueName("absent") + ".did", "Kadro Velmar Talvenor ODBC Driver", "Default Vendor");
    EXPECT_EQ("Default Vendor", N(DSProductHelper::GetVendorName()));
    EXPECT_EQ("Kadro Velmar Talvenor ODBC Driver", N(DSProductHelper::GetDriverName()));
    // Neither the version nor the product name is passed above; both come from the defaults behind
    // SetProduct.
    EXPECT_EQ("1.4.27.1000", N(DSProductHelper::GetVersionNumber()));
    EXPECT_EQ("TestProduct", DSProductHelper::GetProductName());
    for (char const* key : {"vendor-name", "driver-name", "min-tls", "UseDriverWideConfigurations"})
    {
        SCOPED_TRACE(key);
        // The raw lookup has no fallback: a missing "vendor-name" is null here, while
        // GetVendorName above returned the registered vendor.
        EXPECT_TRUE(DSProductHelper::GetDriverIDValue(W(key)).IsNull());
    }
    // The log name is the driver name in lower case without its blanks. The connection log puts
    // "_connection_" and the connection's number before the extension.
    EXPECT_EQ("kadrovelmartalvenorodbcdriver.log", DSProductHelper::GetStandardizedDriverLogFileName());
    EXPECT_EQ("kadrovelmartalvenorodbcdriver_connection_3.log",
              DSProductHelper::GetStandardizedConnectionLogFileName(3));
}

TEST_F(ProductHelperTest, TheIdentityFileNextToTheLibraryOverridesTheRecordedValues)
{
    SetProductWithIdentity({{"vendor-name", "Acme"},
                            {"driver-name", "Acme Driver"},
                            {"version-number", "2.0.0.1"},
                            {"driver-log-file-name-prefix", "acme-driver"},
                            {"connection-log-file-name-prefix", "acme-conn-"}});
    // The fixture names the identity file after the running test, so the expected path is built
    // from the current test's name.
    EXPECT_EQ(ExecutableDirectory() + UniqueName(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  ".did",
              N(DSProductHelper::GetDIDFilePath()));
    EXPECT_EQ("Acme", N(DSProductHelper::GetVendorName()));
    EXPECT_EQ("Acme Driver", N(DSProductHelper::GetDriverName()));
    EXPECT_EQ("2.0.0.1", N(DSProductHelper::GetVersionNumber()));
    // The prefix takes the place of the name derived from "Acme Driver", which would have given
    // acmedriver.log.
    EXPECT_EQ("acme-driver.log", DSProductHelper::GetStandardizedDriverLogFileName());
    // The prefix replaces "_connection_" as well.
    EXPECT_EQ("acme-conn-0.log", DSProductHelper::GetStandardizedConnectionLogFileName(0));
    // The largest 64-bit number, 2^64 - 1; held in a signed or 32-bit type on the way, it would
    // print differently.
    EXPECT_EQ("acme-conn-18446744073709551615.log", DSProductHelper::GetStandardizedConnectionLogFileName(UINT64_MAX));
}

// An empty identity value counts as a missing one. Otherwise a blank entry would leave the driver
// without a name and its log file as a bare ".log".
TEST_F(ProductHelperTest, EmptyIdentityValuesFallBackToTheRecordedOnes)
{
    SetProductWithIdentity({{"vendor-name", ""}, {"driver-name", ""}, {"driver-log-file-name-prefix", ""}},
                           "Plain Driver", "Plain Vendor");
    EXPECT_EQ("Plain Vendor", N(DSProductHelper::GetVendorName()));
    EXPECT_EQ("Plain Driver", N(DSProductHelper::GetDriverName()));
    EXPECT_EQ("plaindriver.log", DSProductHelper::GetStandardizedDriverLogFileName());
}

TEST_F(ProductHelperTest, LogFileNamesDropCapitalsBlanksAndCharactersIllegalInFileNames)
{
    // The second row has 22 letters with 21 forbidden characters between them, and just the
    // letters remain, in lower case. In the last row the slashes go and the dots stay, so
    // "../../etc/passwd" becomes the single file name "....etcpasswd".
    struct Case
    {
        char const* driverName;
        char const* expected;
    } const cases[] = {
        {"Acme Data/Warehouse ODBC", "acmedatawarehouseodbc"},
        {"A#B%C&D{E}F\\G<H>I*J?K/L$M!N'O\"P:Q@R+S`T|U=V", "abcdefghijklmnopqrstuv"},
        {" Tab\tNew\nLine\rFeed\fVert\v ", "tabnewlinefeedvert"},
        {"../../etc/passwd", "....etcpasswd"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.driverName);
        // Clears the previous round's product, so that both log names are built from this round's
        // driver name.
        DSProductHelper::Finalize();
        SetProduct(UniqueName("absent") + ".did", c.driverName);
        EXPECT_EQ(std::string(c.expected) + ".log", DSProductHelper::GetStandardizedDriverLogFileName());
        EXPECT_EQ(std::string(c.expected) + "_connection_7.log",
                  DSProductHelper::GetStandardizedConnectionLogFileName(7));
    }
}

// The two brandings treat the vendor differently. The ini file name is put in lower case and keeps
// its blanks; the variable name is put in upper case, suffix included, and loses them, so "Acme
// Big Data" with "_odbc_ini" gives ACMEBIGDATA_ODBC_INI.
TEST_F(ProductHelperTest, BrandedNamesFollowTheirCaseAndBlankRules)
{
    SetProductWithIdentity({{"vendor-name", "Acme Big Data"}});
    EXPECT_EQ("acme big data.ini", N(DSProductHelper::GetConfigBranding(W(".ini"))));
    EXPECT_EQ("ACMEBIGDATA_ODBC_INI", N(DSProductHelper::GetUnixEnvBranding(W("_odbc_ini"))));
    EXPECT_EQ("ACMEBIGDATA", N(DSProductHelper::GetUnixEnvBranding(W(""))));
}

TEST_F(ProductHelperTest, TheBannerNamesTheProductAndClaimsNoAccessMode)
{
    // The identity file's access mode is enforced nowhere, so the banner does not repeat it.
    for (char const* accessMode : {"rw", "ro", static_cast<char const*>(nullptr)})
    {
        SCOPED_TRACE(accessMode ? accessMode : "(absent)");
        DSProductHelper::Finalize();
        std::vector<std::pair<std::string, std::string>> values{{"vendor-name", "Acme"}};
        if (accessMode)
        {
            values.push_back({"access-mode", accessMode});
        }
        SetProductWithIdentity(values, "Acme Driver");
        RecordingLogger logger(LOG_DEBUG);
        DSProductHelper::LogProductInfo(&logger);
        // Stops the test here on a wrong count, because the lines are indexed below. Four lines in
        // each round also show that an access mode adds none.
        ASSERT_EQ(4u, logger.m_lines.size());
        EXPECT_EQ("LogProductInfo: Vendor name: Acme", logger.m_lines[0]);
        EXPECT_EQ("LogProductInfo: Driver name: Acme Driver", logger.m_lines[1]);
        EXPECT_EQ("LogProductInfo: Driver version: 1.4.27.1000", logger.m_lines[2]);
        // Searches for a part of the line, as the rest is not fixed here. The expected text ties
        // this test to a 64-bit build.
        EXPECT_NE(std::string::npos, logger.m_lines[3].find("test_driver_support loaded this 64-bit driver"));
    }
}

TEST_F(ProductHelperTest, TheBannerGoesOnlyToALoggerAtDebugOrTrace)
{
    SetProduct(UniqueName("absent") + ".did");
    for (LogLevel level : {LOG_OFF, LOG_ERROR, LOG_INFO})
    {
        RecordingLogger logger(level);
        DSProductHelper::LogProductInfo(&logger);
        EXPECT_TRUE(logger.m_lines.empty());
    }
    RecordingLogger trace(LOG_TRACE);
    DSProductHelper::LogProductInfo(&trace);
    EXPECT_EQ(4u, trace.m_lines.size());
    // A null logger is accepted; the call only has to return.
    DSProductHelper::LogProductInfo(nullptr);
}

TEST_F(ProductHelperTest, TheDriverWideConfigDirectoryComesOnlyFromAnAbsolutePath)
{
    SetProduct(UniqueName("absent") + ".did");
    // A null and an empty directory mean different things. A relative value gives null, while
    // "/odbc.ini" gives a directory that is empty but not null, being the text before its last
    // slash. As text both compare equal to "", so IsNull is checked separately.
    struct Case
    {
        char const* value;
        bool isNull;
        char const* expected;
    } const cases[] = {
        {nullptr, true, ""},           {"", true, ""},           {"odbc.ini", true, ""},
        {"conf/odbc.ini", true, ""},   {"./odbc.ini", true, ""}, {"/etc/odbc.ini", false, "/etc"},
        {"/a/b/c.ini", false, "/a/b"}, {"/odbc.ini", false, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // The variable changes in each round without a Finalize, so the directory has to be worked
        // out anew on each call. A null value leaves the variable unset.
        ScopedEnv variable(CONFIG_VARIABLE, c.value);
        kadro_wstring const directory = DSProductHelper::GetDriverConfigPath();
        EXPECT_EQ(c.isNull, directory.IsNull());
        EXPECT_EQ(c.expected, N(directory));
    }
}

TEST_F(ProductHelperTest, DriverWideSettingsAreReadOnceFromTheDriverSection)
{
    KadroTest::TempDir dir;
    std::string const ini = dir.Path() + "/driver.ini";
    // The [ODBC] section comes first with another Server, so a reader that ignored sections would
    // return "wrong".
    WriteFile(ini, "[ODBC]\nServer=wrong\n[Driver]\nServer=warehouse.example.com\nLogLevel=4\n");
    ScopedEnv variable(CONFIG_VARIABLE, ini.c_str());
    KadroSettingReader::SetConfigurationIniFile(W("driver.ini"));
    SetProduct(UniqueName("absent") + ".did");

    EXPECT_EQ("warehouse.example.com",
              N(DSProductHelper::GetDriverConfiguration(W("SERVER"), kadro_wstring::CASE_INSENSITIVE_DEFAULT)));
    // The key contains no letter i, so the Turkish comparison has to find it just as the default
    // one does.
    EXPECT_EQ("warehouse.example.com",
              N(DSProductHelper::GetDriverConfiguration(W("server"), kadro_wstring::CASE_INSENSITIVE_TURKISH_I)));
    EXPECT_TRUE(DSProductHelper::GetDriverConfiguration(W("Port"), kadro_wstring::CASE_INSENSITIVE_DEFAULT).IsNull());
    // Server and LogLevel; the entry under [ODBC] does not count.
    EXPECT_EQ(2u, DSProductHelper::GetDriverConfigurations(kadro_wstring::CASE_INSENSITIVE_DEFAULT).size());

    // The settings are kept from the first read, so a file rewritten while the driver runs changes
    // nothing.
    WriteFile(ini, "[Driver]\nServer=changed\n");
    EXPECT_EQ("warehouse.example.com",
              N(DSProductHelper::GetDriverConfiguration(W("Server"), kadro_wstring::CASE_INSENSITIVE_DEFAULT)));
}

TEST_F(ProductHelperTest, ABrokenOrMissingDriverWideFileGivesNoSettings)
{
    KadroTest::TempDir dir;
    // The first round has no file at all, the second a section header without its closing bracket.
    // Both have to give an empty set of settings and no exception.
    for (char const* content : {static_cast<char const*>(nullptr), "[Driver\nServer=x\n"})
    {
        SCOPED_TRACE(content ? content : "(no file)");
        // Settings are read once and kept, so without this the second round could pass on the
        // first round's empty result without opening the broken file.
        DSProductHelper::Finalize();
        std::string const ini = dir.Path() + "/" + UniqueName("broken") + ".ini";
        if (content)
        {
            WriteFile(ini, content);
        }
        ScopedEnv variable(CONFIG_VARIABLE, ini.c_str());
        KadroSettingReader::SetConfigurationIniFile(W(UniqueName("broken") + ".ini"));
        SetProduct(UniqueName("absent") + ".did");
        EXPECT_TRUE(DSProductHelper::GetDriverConfigurations(kadro_wstring::CASE_INSENSITIVE_DEFAULT).empty());
        EXPECT_TRUE(
            DSProductHelper::GetDriverConfiguration(W("Server"), kadro_wstring::CASE_INSENSITIVE_DEFAULT).IsNull());
    }
}

TEST_F(ProductHelperTest, TheIniFileNextToTheLibraryIsNamedByTheVariableOnlyWhenItIsUnset)
{
    // The three names have to meet after branding: the vendor in upper case names the variable, in
    // lower case the file. This relies on UniqueName adding nothing that a change of case would
    // alter.
    std::string const vendor = UniqueName("Vendor");
    std::string const variable = UniqueName("VENDOR") + "_TEST_INI";
    std::string const iniPath = ExecutableDirectory() + UniqueName("vendor") + ".testini";
    SetProduct(UniqueName("absent") + ".did", "Driver", vendor);

    {
        ScopedEnv unset(variable, nullptr);
        DSProductHelper::OverrideIniFileLocation(W("_TEST_INI"), W(".testini"));
        // With no file to point to, the variable has to stay unset, or it would send the reader to
        // a path that does not exist.
        EXPECT_EQ(nullptr, getenv(variable.c_str())) << "no file next to the library";
    }
    // The file exists from here to the end of the test, for the three cases below. Each sets its
    // own starting value, so the result of one call is not taken for a user's choice in the next.
    ScopedFile ini(iniPath, "[Driver]\n");
    {
        ScopedEnv unset(variable, nullptr);
        DSProductHelper::OverrideIniFileLocation(W("_TEST_INI"), W(".testini"));
        ASSERT_NE(nullptr, getenv(variable.c_str()));
        EXPECT_EQ(iniPath, getenv(variable.c_str()));
    }
    {
        // An empty value is treated like an unset one and replaced.
        ScopedEnv empty(variable, "");
        DSProductHelper::OverrideIniFileLocation(W("_TEST_INI"), W(".testini"));
        EXPECT_EQ(iniPath, getenv(variable.c_str()));
    }
    {
        // A value that is already there wins, even with a file next to the library.
        ScopedEnv set(variable, "/somewhere/else.ini");
        DSProductHelper::OverrideIniFileLocation(W("_TEST_INI"), W(".testini"));
        EXPECT_STREQ("/somewhere/else.ini", getenv(variable.c_str()));
    }
}

TEST_F(ProductHelperTest, BothSuffixesBrandTheSettingsReader)
{
    std::string const vendor = UniqueName("Brand Vendor");
    // Called directly, because the two suffixes are what this test varies.
    DSProductHelper::SetProductInfo(W(UniqueName("absent") + ".did"), W("Driver"), W("1.0"), "P", L"_X_INI", L".XINI",
                                    W(vendor));
    // The whole name is in lower case, suffix included, and the vendor's blank stays.
    EXPECT_EQ(UniqueName("brand vendor") + ".xini", N(KadroSettingReader::GetConfigurationIniFile()));

    DSProductHelper::Finalize();
    // Puts a known name in place, so that the call below can be seen to leave it alone: without
    // the variable's suffix the reader is not branded.
    KadroSettingReader::SetConfigurationIniFile(W("kadro.ini"));
    DSProductHelper::SetProductInfo(W(UniqueName("absent") + ".did"), W("Driver"), W("1.0"), "P", nullptr, L".XINI",
                                    W(vendor));
    EXPECT_EQ("kadro.ini", N(KadroSettingReader::GetConfigurationIniFile()));
}

// A single digit is the minor version, so "2" means 1.2. Blanks around the text are ignored and
// UNRESTRICTED is accepted in capitals. "TLS1.2" and "1.3" are unknown and leave the starting
// value, DS_TLS_1_1, in place.
TEST_F(ProductHelperTest, MinimumTlsTextsParseExactlyAndUnknownTextsChangeNothing)
{
    struct Case
    {
        char const* text;
        DSMinTLSVersion expected;
    } const cases[] = {
        {"1.0", DS_TLS_1_0},    {"0", DS_TLS_1_0},   {"1.1", DS_TLS_1_1},     {"1", DS_TLS_1_1},
        {"1.2", DS_TLS_1_2},    {"2", DS_TLS_1_2},   {"  1.2  ", DS_TLS_1_2}, {"UNRESTRICTED", DS_TLS_UNRESTRICTED},
        {"TLS1.2", DS_TLS_1_1}, {"1.3", DS_TLS_1_1}, {"", DS_TLS_1_1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        DSMinTLSVersion version = DS_TLS_1_1;
        DSCommonSSLUtils::ParseMinTlsVersion(W(c.text), version);
        EXPECT_EQ(c.expected, version);
    }
}

// The identity file can raise the minimum to TLS 1.2, never lower it.
TEST_F(ProductHelperTest, TheIdentityFileCannotLowerTheMinimumTlsVersion)
{
    // "2" raises a start of 1.0 to 1.2, and "1.0" leaves a start of 1.2 as it is. "1.1" changes
    // nothing even from an unrestricted start, so of these values only 1.2 has an effect.
    struct Case
    {
        char const* minTls;
        DSMinTLSVersion start;
        DSMinTLSVersion expected;
    } const cases[] = {
        {"1.2", DS_TLS_UNRESTRICTED, DS_TLS_1_2}, {"2", DS_TLS_1_0, DS_TLS_1_2},
        {"1.0", DS_TLS_1_2, DS_TLS_1_2},          {"1.1", DS_TLS_UNRESTRICTED, DS_TLS_UNRESTRICTED},
        {"unrestricted", DS_TLS_1_2, DS_TLS_1_2}, {"TLS1.2", DS_TLS_1_2, DS_TLS_1_2},
        {nullptr, DS_TLS_1_2, DS_TLS_1_2},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.minTls ? c.minTls : "(absent)");
        DSProductHelper::Finalize();
        std::vector<std::pair<std::string, std::string>> values{{"vendor-name", "Acme"}};
        // A null row leaves the key out altogether, which is not the same as an empty value.
        if (c.minTls)
        {
            values.push_back({"min-tls", c.minTls});
        }
        SetProductWithIdentity(values);
        // The argument is read and written: it goes in as the minimum already in force and comes
        // out raised or unchanged.
        DSMinTLSVersion version = c.start;
        DSCommonSSLUtils::GetDefaultMinTlsFromDID(version);
        EXPECT_EQ(c.expected, version);
    }
    // A change to either default fails here.
    EXPECT_EQ(DS_TLS_1_2, DSCommonSSLUtils::DEFAULT_MIN_TLS);
    EXPECT_STREQ("verify-full", DSCommonSSLUtils::DEFAULT_SSL_MODE);
}

TEST_F(ProductHelperTest, TheProcessorCountIsNeverZero)
{
    uint32_t const cores = DSPlatformUtils::GetNumberOfCores();
    EXPECT_GE(cores, 1u);
    // The count is that of the processors online, not of those configured. It is read twice, so a
    // processor switched on or off in between would make the two differ.
    EXPECT_EQ(static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)), cores);
}
