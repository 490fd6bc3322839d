// With unixODBC detected as the driver manager, message texts are returned as unixODBC's own
// buffers of 512 characters expect.

#include "Diagnostics/DiagManager.h"

#include "OdbcTestSupport.h"

#include "Support/DMCharacteristics.h"

#include <gtest/gtest.h>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::WideBuffer;

namespace
{
    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new OdbcTest::PlatformEnvironment);

    class UnixOdbcDiagTest : public ::testing::Test
    {
    protected:
        UnixOdbcDiagTest() : m_diagnostics(m_messages, kadro_wstring(""), kadro_wstring("")) {}

        void SetUp() override { ASSERT_EQ(UNIXODBC_NAME, m_driverManager.GetName()); }

        DMCharacteristics m_driverManager;
        OdbcTest::FakeMessageSource m_messages;
        DiagManager m_diagnostics;
    };
}

TEST_F(UnixOdbcDiagTest, LongMessagesAreCutToWhatUnixOdbcHolds)
{
    std::string const message(600, 'm');
    m_diagnostics.PostPreformattedError(DIAG_GENERAL_ERROR, 3, kadro_wstring(message), -1, -1);

    struct Case
    {
        SQLSMALLINT bufferLength;
        SQLRETURN rc;
        size_t characters;
        SQLSMALLINT length;
    };
    Case const cases[] = {
        {1000, SQL_SUCCESS, 511, 512}, // room for 512 or more: the cut is not reported
        {512, SQL_SUCCESS, 511, 512},
        {511, SQL_SUCCESS_WITH_INFO, 510, 600}, // less room: an ordinary cut
        {10, SQL_SUCCESS_WITH_INFO, 9, 600},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.bufferLength);
        WideBuffer buffer(4000);
        SQLSMALLINT length = -1;
        EXPECT_EQ(c.rc, m_diagnostics.SQLGetDiagRecW(1, nullptr, nullptr, buffer.Data(), c.bufferLength, &length));
        EXPECT_EQ(std::string(c.characters, 'm'), buffer.Text());
        EXPECT_TRUE(buffer.UntouchedFrom(2 * (c.characters + 1)));
        EXPECT_EQ(c.length, length);
    }

    // A short message is not affected, and byte-counted fields are not either.
    m_diagnostics.PostPreformattedError(DIAG_GENERAL_ERROR, 3, kadro_wstring("short"), 1, -1);
    WideBuffer buffer;
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagRecW(2, nullptr, nullptr, buffer.Data(), 1000, &length));
    EXPECT_EQ("short", buffer.Text());
    EXPECT_EQ(5, length);
    WideBuffer bytes(4000);
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, bytes.Data(), 2000, &length));
    EXPECT_EQ(message, bytes.Text());
    EXPECT_EQ(1200, length);
}
