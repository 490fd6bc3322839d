/*
 * Checks how the product utilities turn the recorded product, with or without identity values,
 * into driver names, configuration file names, environment variable names and error message
 * prefixes. Each test first records a product through the fixture and then queries static
 * functions, so the results depend on state that outlives a single call. That state is reset
 * around each test and, where one test runs several identities, between them. The later tests also
 * touch the process environment and the disk, where the order of set-up and call decides the
 * outcome.
 */
#include "Product/ZEVProductUtils.h"

#include "DAZ/DAZMessageSource.h"
#include "DriverSupport/DSProductHelper.h"
#include "DriverSupportTestSupport.h"
#include "Support/KadroSettingReader.h"
#include "Support/SharedPtr.h"

#include <sys/stat.h>

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;
using namespace Kadro::RuvadirERIDIZE;
using namespace DSTest;

namespace
{
    /// The product as the driver factory records it; identity values written next to the program.
    class ProductUtilsTest : public ProductFixture
    {
    protected:
        // Finalizing on both sides keeps a driver type cached by one test from reaching the next,
        // whichever order they run in.
        ProductUtilsTest() { ZEVProductUtils::Finalize(); }
        ~ProductUtilsTest() override { ZEVProductUtils::Finalize(); }

        // Empty input selects a .did name built to be absent, so the built-in names apply;
        // otherwise the pairs are written out as an identity. Both branches pass the same default
        // driver name and "Kadro".
        void Record(std::vector<std::pair<std::string, std::string>> const& in_identity)
        {
            if (in_identity.empty())
            {
                SetProduct(UniqueName("absent") + ".did", N(ZEVProductUtils::GetDefaultDriverName()), "Kadro");
            }
            else
            {
                SetProductWithIdentity(in_identity, N(ZEVProductUtils::GetDefaultDriverName()), "Kadro");
            }
        }

        // Both resets are needed before recording again: the driver type survives a reset of
        // DSProductHelper alone, so without the first call a second identity would still report
        // the old type.
        void Rerecord(std::vector<std::pair<std::string, std::string>> const& in_identity)
        {
            ZEVProductUtils::Finalize();
            DSProductHelper::Finalize();
            Record(in_identity);
        }
    };
}

TEST_F(ProductUtilsTest, WithoutAnIdentityFileTheBuiltInNamesApply)
{
    Record({});
    EXPECT_EQ("velmartalvenorodbc", ZEVProductUtils::GetDriverType());
    EXPECT_EQ("kadro.velmartalvenorodbc.ini", N(ZEVProductUtils::GetConfigBranding()));
    EXPECT_EQ("KADRO_VELMARTALVENOR_ODBC_INI", N(ZEVProductUtils::GetUnixEnvBranding()));
    EXPECT_EQ("KADROVELMARTALVENORODBCINI", N(ZEVProductUtils::GetUnixEnvBrandingLegacy()));
    EXPECT_EQ("VelmarTalvenorODBC", N(ZEVProductUtils::GetDataSourceName(true)));
    EXPECT_EQ("Velmar Talvenor", N(ZEVProductUtils::GetDataSourceName(false)));
    EXPECT_EQ("VelmarTalvenorODBC.did", N(ZEVProductUtils::GetDriverDIdFileName()));
    EXPECT_EQ("Kadro Velmar Talvenor ODBC Driver", N(ZEVProductUtils::GetDefaultDriverName()));
    EXPECT_EQ("Velmar Talvenor ODBC Driver 1.4.27.1000", N(ZEVProductUtils::GetDriverVersionInfo()));
    EXPECT_STREQ("1.4.27.1000", ZEVProductUtils::DRIVER_VERSION);
}

TEST_F(ProductUtilsTest, TheDriverTypeShapesTheBrandedNames)
{
    // The ini name is vendor, dot and type in lower case, with spaces kept. The variable
    // upper-cases both, drops spaces from the vendor and "odbc" in any case from the type, then
    // appends _ODBC_INI: "OdbcWareODBC" loses both occurrences and leaves WARE. The legacy form
    // keeps the type whole and has no underscores, so "BDC" gives BIGDATACOBDCINI, without ODBC.
    struct Case
    {
        char const* vendor;
        char const* type;
        char const* ini;
        char const* variable;
        char const* legacy;
    } const cases[] = {
        {"Acme", "acmeodbc", "acme.acmeodbc.ini", "ACME_ACME_ODBC_INI", "ACMEACMEODBCINI"},
        {"Acme", "OdbcWareODBC", "acme.odbcwareodbc.ini", "ACME_WARE_ODBC_INI", "ACMEODBCWAREODBCINI"},
        {"Big Data Co", "BDC", "big data co.bdc.ini", "BIGDATACO_BDC_ODBC_INI", "BIGDATACOBDCINI"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.type);
        Rerecord({{"vendor-name", c.vendor}, {"driver-type", c.type}});
        EXPECT_EQ(c.type, ZEVProductUtils::GetDriverType());
        EXPECT_EQ(c.ini, N(ZEVProductUtils::GetConfigBranding()));
        EXPECT_EQ(c.variable, N(ZEVProductUtils::GetUnixEnvBranding()));
        EXPECT_EQ(c.legacy, N(ZEVProductUtils::GetUnixEnvBrandingLegacy()));
    }
}

TEST_F(ProductUtilsTest, TheDriverTypeIsDecidedOnce)
{
    Record({{"driver-type", "firsttype"}});
    EXPECT_EQ("firsttype", ZEVProductUtils::GetDriverType());
    // Only the helper is reset here, deliberately not through Rerecord, so the second identity is
    // recorded while the first driver type is still held.
    DSProductHelper::Finalize();
    Record({{"driver-type", "secondtype"}});
    EXPECT_EQ("firsttype", ZEVProductUtils::GetDriverType());
}

TEST_F(ProductUtilsTest, TheDefaultRootCertificateIsNextToTheLibrary)
{
    Record({});
    EXPECT_EQ(ExecutableDirectory() + "root.crt", N(ZEVProductUtils::GetDefaultCaFile()));
}

TEST_F(ProductUtilsTest, TheIniVariableComesFromTheLegacyOneOrTheFileNextToTheLibrary)
{
    // A unique vendor gives variable and file names that a real environment is unlikely to hold,
    // so the unset cases start from a known state.
    std::string const vendor = UniqueName("Vendor");
    Record({{"vendor-name", vendor}, {"driver-type", "probe"}});
    std::string const variable = N(ZEVProductUtils::GetUnixEnvBranding());
    std::string const legacy = N(ZEVProductUtils::GetUnixEnvBrandingLegacy());
    std::string const iniPath = ExecutableDirectory() + N(ZEVProductUtils::GetConfigBranding());
    ASSERT_EQ(UniqueName("VENDOR") + "_PROBE_ODBC_INI", variable);

    {
        SCOPED_TRACE("set: kept");
        ScopedEnv set(variable, "/etc/mine.ini");
        ScopedEnv legacySet(legacy, "/etc/legacy.ini");
        ZEVProductUtils::OverrideIniFileLocation();
        EXPECT_STREQ("/etc/mine.ini", getenv(variable.c_str()));
    }
    {
        SCOPED_TRACE("empty: the legacy variable is consulted");
        // An empty value counts as unset, so the legacy value is copied into the current variable.
        ScopedEnv empty(variable, "");
        ScopedEnv legacySet(legacy, "/etc/legacy.ini");
        ZEVProductUtils::OverrideIniFileLocation();
        EXPECT_STREQ("/etc/legacy.ini", getenv(variable.c_str()));
    }
    {
        SCOPED_TRACE("both unset, no file: unchanged");
        ScopedEnv unset(variable, nullptr);
        ScopedEnv legacyUnset(legacy, nullptr);
        ZEVProductUtils::OverrideIniFileLocation();
        EXPECT_EQ(nullptr, getenv(variable.c_str()));
    }
    // Created only now because the preceding block needs the file to be missing; it stays in place
    // for the last block.
    ScopedFile ini(iniPath, "[Driver]\n");
    {
        SCOPED_TRACE("both unset, the file next to the library");
        ScopedEnv unset(variable, nullptr);
        ScopedEnv legacyUnset(legacy, "");
        ZEVProductUtils::OverrideIniFileLocation();
        // Must be fatal: comparing a std::string with a null pointer on the next line would be
        // undefined behaviour.
        ASSERT_NE(nullptr, getenv(variable.c_str()));
        EXPECT_EQ(iniPath, getenv(variable.c_str()));
    }
}

TEST_F(ProductUtilsTest, TheDataSourceNameOfTheIdentityFileNamesTheDriverAndSignInComponents)
{
    KadroTest::TempDir messages;
    std::string const directory = messages.Path() + "/en-US";
    ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
    // The default names differ from every data source name used below, so the text shows whether a
    // component was renamed or kept the name from its file.
    struct File
    {
        char const* name;
        char const* component;
        char const* defaultName;
    } const files[] = {
        {"ZEVMessages", "101", "Driver"}, {"DSMessages", "110", "Support"}, {"DSIamMessages", "860", "SignIn"}};
    for (File const& file : files)
    {
        WriteFile(directory + "/" + file.name + ".xml",
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Messages>\n  <Package ID=\"") +
                      file.component + "\" DefaultComponent=\"" + file.defaultName +
                      "\">\n    <Error Key=\"Probe\" NativeErrorCode=\"1\">probe</Error>\n  </Package>\n</Messages>\n");
    }
    // Points at the parent folder; the files sit in its en-US subfolder, matching the locale
    // passed to LoadMessage.
    KadroSettingReader::SetSetting("ERRORMESSAGESPATH", messages.Path(), true);

    // A null name means no identity at all, which falls back to the built-in "Velmar Talvenor".
    struct Case
    {
        char const* dataSourceName;
        char const* expected;
    } const cases[] = {{"Acme Warehouse", "Acme Warehouse"}, {nullptr, "Velmar Talvenor"}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.expected);
        if (c.dataSourceName)
        {
            Rerecord({{"datasource-name", c.dataSourceName}});
        }
        else
        {
            Rerecord({});
        }
        // A new source for each case keeps component names registered for the previous identity
        // out of this one.
        SharedPtr<Kadro::DAZ::DAZMessageSource> source(new Kadro::DAZ::DAZMessageSource(true));
        ZEVProductUtils::RegisterErrorMessages(*source);
        // Components 101 and 860 take the data source name, while 110 keeps "Support" from its
        // file. The (1) is the NativeErrorCode, so the first case yields "[Kadro][Acme Warehouse]
        // (1) probe" for 101.
        struct Expected
        {
            int component;
            std::string text;
        } const expected[] = {{101, std::string("[Kadro][") + c.expected + "] (1) probe"},
                              {860, std::string("[Kadro][") + c.expected + "] (1) probe"},
                              {110, "[Kadro][Support] (1) probe"}};
        for (Expected const& e : expected)
        {
            SCOPED_TRACE(e.component);
            kadro_wstring text;
            source->LoadMessage("en-US", W("Probe"), e.component, text);
            EXPECT_EQ(e.text, N(text));
        }
    }
}
