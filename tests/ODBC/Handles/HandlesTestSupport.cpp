/*
 * Stands in for the driver's connect operation: it ignores the window, strings and completion
 * mode, and completes the connection from a fixed string and an empty settings map.
 */
#include "HandlesTestSupport.h"

#include "FakeSettingsRequest.h"

namespace HandlesTest
{
    SQLRETURN DriverTest::ConnectWithoutSettings(Connection* in_connection, SQLHWND, void*, SQLSMALLINT, void*,
                                                 SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
    {
        KadroFake::FakeSettingsRequest request;
        Kadro::Support::ConnSettingMap userInput;
        in_connection->CompleteConnection(kadro_wstring("DSN=fake;"), request, userInput);
        return SQL_SUCCESS;
    }
}
