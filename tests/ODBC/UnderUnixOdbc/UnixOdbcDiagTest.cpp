// With unixODBC detected as the driver manager, message texts follow the same rule as under any
// other: whole when the buffer holds them, else cut with SQL_SUCCESS_WITH_INFO and the full length.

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

TEST_F(UnixOdbcDiagTest, LongMessagesAreWholeOrCutWithTheirFullLength)
{
    std::string const message(2000, 'm');
    m_diagnostics.PostPreformattedError(DIAG_GENERAL_ERROR, 3, kadro_wstring(message), -1, -1);

    struct Case
    {
        SQLSMALLINT bufferLength;
        SQLRETURN rc;
        size_t characters;
        SQLSMALLINT length;
    };
    Case const cases[] = {
        {3000, SQL_SUCCESS, 2000, 2000}, // room to spare
        {2001, SQL_SUCCESS, 2000, 2000}, // exactly the text and its terminator
        {2000, SQL_SUCCESS_WITH_INFO, 1999, 2000},
        {512, SQL_SUCCESS_WITH_INFO, 511, 2000}, // unixODBC's own buffer size is no exception
        {10, SQL_SUCCESS_WITH_INFO, 9, 2000},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.bufferLength);
        WideBuffer buffer(8000);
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
    WideBuffer bytes(8000);
    EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, bytes.Data(), 4002, &length));
    EXPECT_EQ(message, bytes.Text());
    EXPECT_EQ(4000, length);
}
