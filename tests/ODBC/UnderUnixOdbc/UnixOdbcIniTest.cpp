// With the installer library already loaded by the application, the reader takes it from the
// process and opens no library by name.

#include "ConnectionSettings/ODBCIniReader.h"

#include "IniTestSupport.h"
#include "OdbcTestSupport.h"

#include "Support/Variant.h"

#include <gtest/gtest.h>

using namespace Kadro::ODBC;
using namespace Kadro::Support;

TEST(UnixOdbcIni, TheInstallerLibraryOfTheProcessIsTakenFirst)
{
    OdbcTest::IniFiles files({"unixODBC", "/nonexistent/libodbcinst.so.2", true});
    files.AddSection("Talvenor", {"Port = 5439"});
    ConnSettingMap map;
    ODBCIniReader::GetKeyValuePairs(ODBCIniReader::ODBC_INI, kadro_wstring("Talvenor"), map);
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ("5439", OdbcTest::Utf8(map.at(kadro_wstring("Port")).GetWStringValue()));
}
