// The driver as the start-up makes it: factory, product identity, branding, properties,
// message files and the ODBC behaviour hooks.

#include "DriverTestSupport.h"

#include "Core/PGODBCSemantics.h"
#include "Core/ZEVDriver.h"
#include "DAZ/DAZDriverFactory.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/IStatement.h"
#include "DAZ/ODBCSemantics.h"
#include "Support/AttributeData.h"
#include "Support/IMessageSource.h"
#include "Support/KadroSettingReader.h"

#include <cstdlib>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    // Adds nothing to DriverFixture but a suite name; each test gets a fixture object of its own,
    // and with it a driver started from a newly written ini file.
    class DriverObjectTest : public DriverFixture
    {
    };

    // The property must hold a wide string, since the pointer is dereferenced at once.
    std::string Text(AttributeData* in_value)
    {
        return N(*in_value->GetWStringValue());
    }
}

TEST_F(DriverObjectTest, TheFactoryRecordsTheBuiltInIdentityWithoutAnIdentityFile)
{
    EXPECT_EQ("Kadro Velmar Talvenor ODBC Driver", Text(Driver().GetProperty(DAZ_DRIVER_PROP_DRIVER_NAME)));
    EXPECT_EQ("1.4.27.1000", Text(Driver().GetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION)));
    EXPECT_EQ(static_cast<uint64_t>(getpid()), Driver().GetInstanceID());
    // The built-in file name is expected even though the fixture's environment variable points at
    // a file called driver.ini.
    EXPECT_EQ("kadro.velmartalvenorodbc.ini", N(KadroSettingReader::GetConfigurationIniFile()));
}

TEST_F(DriverObjectTest, TheDriverPropertiesAreTheDriversOwn)
{
    EXPECT_EQ(ENC_UTF_8, Driver().GetProperty(DAZ_DRIVER_PROP_DATABASE_CHAR_ENCODING)->GetInt16Value());
    EXPECT_EQ(ENC_UTF_8, Driver().GetProperty(DAZ_DRIVER_PROP_DATABASE_WCHAR_ENCODING)->GetInt16Value());
    EXPECT_EQ(0, Driver().GetProperty(DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE)->GetInt32Value());
    EXPECT_EQ(0u, Driver().GetProperty(DAZ_DRIVER_PROP_ASYNC_DBC_FUNCTIONS)->GetUInt32Value());
    EXPECT_EQ(0u, Driver().GetProperty(DAZ_DRIVER_PROP_ASYNC_MODE)->GetUInt32Value());
    EXPECT_EQ(1, Driver().GetProperty(DAZ_DRIVER_PROP_GETDATA_ANY_ORDER)->GetInt16Value());
}

TEST_F(DriverObjectTest, TheEnvironmentLogsThroughTheDriversLog)
{
    ASSERT_NE(nullptr, Driver().GetDriverLog());
    // Compares addresses, so the environment has to hand out the driver's own log object and not
    // merely one that writes to the same place.
    EXPECT_EQ(Driver().GetDriverLog(), Environment().GetLog());
    // NewConnection does the deciding cast: a connection of another class arrives here as null.
    EXPECT_NE(nullptr, dynamic_cast<ZEVConnection*>(NewConnection().get()));
}

TEST_F(DriverObjectTest, TheDriversMessagesComeFromItsMessageFiles)
{
    SharedPtr<IMessageSource> const source = Driver().GetMessageSource();
    kadro_wstring text;
    source->LoadMessage("en-US", W("ZEVEmptyKeyError"), 101, std::vector<kadro_wstring>{W("UID")}, text);
    // The 104 in the text is not the 101 passed to the call, while UID is the parameter put into
    // the message.
    EXPECT_EQ("[Kadro][Velmar Talvenor] (104) The connection setting UID is empty.", N(text));
    source->LoadMessage("en-US", W("ZEVUnsupportedEncryptionMethod"), 101, std::vector<kadro_wstring>{W("DPAPI_USER")},
                        text);
    // Looks for the parameter alone, so the wording around it may change without failing the test.
    EXPECT_NE(std::string::npos, N(text).find("DPAPI_USER"));
}

TEST_F(DriverObjectTest, TheSemanticsFilterNothingForANullCatalog)
{
    AutoPtr<ODBCSemantics> semantics = Driver().CreateODBCSemantics();
    ASSERT_NE(nullptr, dynamic_cast<PGODBCSemantics*>(semantics.Get()));
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    // Declared after the connection and so destroyed before it, which keeps the connection alive
    // for as long as its statement.
    std::unique_ptr<IStatement> statement(connection->CreateStatement());
    // Null, not empty: a null catalog is no filter at all, an empty one would match only "".
    for (int table = 0; table <= 13; ++table)
    {
        // The table number is streamed so that a failure tells which of the ids 0 to 13 got a
        // filter.
        EXPECT_TRUE(semantics->GetFilterForNullCatalog(DAZMetadataTableID(table), *statement).IsNull()) << table;
    }
    EXPECT_FALSE(semantics->AllowFakeTransactions(*connection));
    EXPECT_TRUE(semantics->StrictFowardOnlyCursorOrientation(*connection));
}

TEST_F(DriverObjectTest, TheDriverLogIsAFileInTheLogPath)
{
    // Read back while the driver is still running, so the line has to reach the file without
    // waiting for the log to be closed.
    Driver().GetDriverLog()->LogInfo("Kadro::RuvadirERIDIZE", "Test", "Test", "driver log line");
    EXPECT_NE(std::string::npos, AllLogText().find("driver log line"));
}
