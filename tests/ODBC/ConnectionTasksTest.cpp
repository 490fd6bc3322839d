// The connection task classes through the task frame: the ANSI forms' conversions around the
// wide connection methods (input text, output text cut between whole characters, lengths,
// the truncation warning) and the length checks made before anything is converted.

#include "TaskTestSupport.h"

#include "Tasks/ConnectionTasks.h"
#include "Tasks/DoTask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::FakeTaskHandle;

namespace
{
    /// UTF-16LE text of the driver manager as UTF-8.
    std::string FromWide(void const* in_text, int in_length)
    {
        // A null pointer gets its own marker, so a test can tell a string that was not passed from
        // an empty one.
        if (!in_text)
            return "<null>";
        kadro_wstring text;
        // The length counts UTF-16 code units, not bytes. A caller that holds a byte count has to
        // halve it first, as SQLSetConnectAttr below does.
        Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
            static_cast<unsigned char const*>(in_text), in_length, false, text);
        return text.GetAsAnsiString(ENC_UTF_8);
    }

    /// Writes the text as UTF-16LE into a buffer of in_length code units, cut to fit.
    int ToWide(std::string const& in_text, void* out_buffer, int in_length, bool& out_truncated)
    {
        return Platform::s_platform->GetODBCStringConverter()->ConvertWStringToSQLWCHARString(
            kadro_wstring(in_text), static_cast<unsigned char*>(out_buffer), in_length, false, out_truncated);
    }

    /// A connection that records what its wide methods receive and answers with a set text.
    class FakeConnection : public FakeTaskHandle
    {
    public:
        // The handle is a plain number cast to a pointer and must not be dereferenced.
        // HandleTraits below turns a handle back into the object through a lookup.
        FakeConnection() : FakeTaskHandle(reinterpret_cast<void*>(0x61)) {}

        // Joins the three strings with bars and keeps the lengths apart exactly as they arrived,
        // so a test can check both the converted text and the code-unit counts the ANSI form
        // worked out.
        SQLRETURN SQLConnectW(void* in_server, SQLSMALLINT in_serverLength, void* in_user, SQLSMALLINT in_userLength,
                              void* in_authentication, SQLSMALLINT in_authenticationLength)
        {
            ++m_calls;
            m_received = FromWide(in_server, in_serverLength) + "|" + FromWide(in_user, in_userLength) + "|" +
                         FromWide(in_authentication, in_authenticationLength);
            m_lengths = std::to_string(in_serverLength) + "," + std::to_string(in_userLength) + "," +
                        std::to_string(in_authenticationLength);
            return m_result;
        }

        SQLRETURN SQLDriverConnectW(SQLHWND, void* in_text, SQLSMALLINT in_length, void* out_text,
                                    SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length, SQLUSMALLINT)
        {
            return Answer(in_text, in_length, out_text, in_bufferLength, out_length);
        }

        SQLRETURN SQLBrowseConnectW(void* in_text, SQLSMALLINT in_length, void* out_text, SQLSMALLINT in_bufferLength,
                                    SQLSMALLINT* out_length)
        {
            return Answer(in_text, in_length, out_text, in_bufferLength, out_length);
        }

        // The length is in bytes here, unlike in the connect methods. The catalog is text, so 8
        // bytes are read as 4 code units; for other attributes the pointer itself is the number,
        // and following it would read an invalid address.
        SQLRETURN SQLSetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
        {
            ++m_calls;
            m_received = (SQL_ATTR_CURRENT_CATALOG == in_attribute)
                             ? FromWide(in_value, in_length / 2)
                             : std::to_string(reinterpret_cast<uintptr_t>(in_value));
            m_lengths = std::to_string(in_length);
            return m_result;
        }

        // Neither of these two touches m_calls, so a zero count says nothing about them.
        SQLRETURN SQLDisconnect() { return m_result; }
        SQLRETURN SQLEndTran(SQLSMALLINT, SQLSMALLINT) { return m_result; }

        // Still zero after a refused call, which proves that the length check came before the wide
        // method.
        int m_calls = 0;
        std::string m_received;
        std::string m_lengths;
        // UTF-8 text that Answer hands out as UTF-16. A test sets it, and m_result if needed,
        // before making the call.
        std::string m_answer;
        SQLRETURN m_result = SQL_SUCCESS;

    private:
        // Shared by the driver-connect and browse-connect methods. It records the input, then
        // plays a driver that returns a string: it writes what fits, reports the full length and
        // warns if the text was cut.
        SQLRETURN Answer(void* in_text, SQLSMALLINT in_length, void* out_text, SQLSMALLINT in_bufferLength,
                         SQLSMALLINT* out_length)
        {
            ++m_calls;
            m_received = FromWide(in_text, in_length);
            m_lengths = std::to_string(in_length) + "," + std::to_string(in_bufferLength);
            bool truncated = false;
            if (out_text)
                ToWide(m_answer, out_text, in_bufferLength, truncated);
            // The full length in code units, whether or not the text was cut or a buffer was
            // given. Twenty euro signs report 20 here, although they take 60 bytes in UTF-8.
            if (out_length)
                *out_length = static_cast<SQLSMALLINT>(kadro_wstring(m_answer).GetLength());
            if (truncated)
            {
                Diagnostics().PostWarning(DIAG_01004, ODBC_ERROR, "StrRightTruncWarn", -1, -1);
                // Truncation turns plain success into success with info. Another result, such as
                // SQL_NEED_DATA, is kept, since the caller must still see it.
                return (SQL_SUCCESS == m_result) ? SQL_SUCCESS_WITH_INFO : m_result;
            }
            return m_result;
        }
    };
}

namespace Kadro
{
    namespace ODBC
    {
        // This specialization has to stand before the first use that instantiates HandleTraits for
        // FakeConnection, so it comes ahead of the task typedefs and the fixture. It also has to
        // sit in the namespace of the primary template, which is why the unnamed namespace is
        // closed and reopened around it.
        template <>
        struct HandleTraits<FakeConnection>
        {
            static constexpr bool IS_AVAILABLE = true;
            static FakeConnection* Map(void* in_handle)
            {
                // The cast yields null when the lookup finds nothing, and also when the handle
                // belongs to another kind of fake object.
                return dynamic_cast<FakeConnection*>(FakeTaskHandle::Find(in_handle));
            }
            static char const* InvalidHandleText() { return "Invalid connection handle."; }
            static DiagManager& GetDiagManager(FakeConnection& in_handle) { return in_handle.Diagnostics(); }
            static void StartEvent(EventHandlerHelper&, FakeConnection&) {}
            // With UTF-8, byte and code-unit counts differ for accented letters, so a conversion
            // that mixed them up would show in the recorded lengths.
            static EncodingType GetAppCharEncoding(FakeConnection&) { return ENC_UTF_8; }
            static AttributeType GetConnectAttributeType(FakeConnection&, SQLINTEGER in_attribute)
            {
                // Decides whether the ANSI set-attribute task treats the value as text to convert
                // or as a number to pass through.
                return (SQL_ATTR_CURRENT_CATALOG == in_attribute) ? ATTR_WSTRING : ATTR_UINT32;
            }
        };
    }
}

namespace
{
    // The false argument picks the ANSI form of each task, which takes byte strings and calls the
    // wide methods of FakeConnection.
    typedef SQLConnectTask<false, FakeConnection> AnsiConnect;
    typedef SQLDriverConnectTask<false, FakeConnection> AnsiDriverConnect;
    typedef SQLBrowseConnectTask<false, FakeConnection> AnsiBrowseConnect;
    typedef SQLSetConnectAttrTask<false, FakeConnection> AnsiSetConnectAttr;

    // Drops const because the ODBC parameters are not const. Literals passed this way may serve as
    // input only; an output argument must be a writable array, like the buffers in the tests
    // below.
    SQLCHAR* Text(char const* in_text)
    {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(in_text));
    }

    // Twenty characters of three bytes each in UTF-8.
    std::string Wide20()
    {
        // Each character is one UTF-16 code unit, so the whole text is 20 units but 60 bytes. The
        // output cases depend on that gap.
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += "\xE2\x82\xAC"; // the euro sign
        return text;
    }

    class ConnectionTasksTest : public ::testing::Test
    {
    protected:
        // Takes the connection through its handle value, so each call also runs the lookup in
        // HandleTraits. The parameter type depends on Task, which therefore cannot be deduced and
        // must be named; in return, a braced list can be passed directly.
        template <class Task>
        SQLRETURN Call(typename Task::TaskParameters in_parameters)
        {
            return DoTask<Task>("SQLTest", m_connection.Value(), in_parameters);
        }

        // GoogleTest builds a new fixture for each test, so the counter, answer and result start
        // from their defaults.
        FakeConnection m_connection;
    };
}

TEST_F(ConnectionTasksTest, AnsiConnectReadsEachStringInTheApplicationEncoding)
{
    const std::string user = "r\xC3\xA9mi"; // four characters, five bytes
    AnsiConnect::TaskParameters parameters = {Text("DSN"), SQL_NTS, Text(user.c_str()), SQL_NTS, nullptr, 0};
    EXPECT_EQ(SQL_SUCCESS, Call<AnsiConnect>(parameters));
    EXPECT_EQ("DSN|r\xC3\xA9mi|<null>", m_connection.m_received);
    EXPECT_EQ("3,4,0", m_connection.m_lengths) << "lengths in code units; a null string keeps its length";

    // The explicit byte length of the same texts gives the same call.
    AnsiConnect::TaskParameters explicitLengths = {Text("DSNx"), 3, Text(user.c_str()), 5, nullptr, 0};
    // The length 3 stops before the x, which shows that an explicit count wins over the
    // terminator. The 5 bytes of the user name again become 4 code units.
    EXPECT_EQ(SQL_SUCCESS, Call<AnsiConnect>(explicitLengths));
    EXPECT_EQ("DSN|r\xC3\xA9mi|<null>", m_connection.m_received);
    EXPECT_EQ("3,4,0", m_connection.m_lengths);
}

// A negative length other than SQL_NTS is refused before anything is read, on every string.
TEST_F(ConnectionTasksTest, ANegativeLengthIsRefusedWithHY090)
{
    // An older record is planted so that the count of one below also proves that a new call clears
    // earlier diagnostics.
    m_connection.Diagnostics().PostWarning(DIAG_01004, ODBC_ERROR, "Earlier", -1, -1);
    // The bad length is on the second string while the first is valid, so checking just the first
    // would let this call through.
    AnsiConnect::TaskParameters parameters = {Text("DSN"), SQL_NTS, Text("u"), -7, nullptr, 0};
    EXPECT_EQ(SQL_ERROR, Call<AnsiConnect>(parameters));
    EXPECT_EQ(0, m_connection.m_calls);
    const std::vector<std::string> records = m_connection.Records();
    ASSERT_EQ(1u, records.size());
    // Finding the text at position 0 means that the record begins with the SQLSTATE.
    EXPECT_EQ(0u, records[0].find("HY090 ")) << records[0];
}

struct OutputCase
{
    // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
    // only characters GoogleTest accepts there.
    const char* name;
    SQLSMALLINT bufferLength;
    SQLRETURN result;
    const char* written;
    // The expected reported length: a byte count when the converted text is the larger figure,
    // otherwise the wide method's count of code units.
    SQLSMALLINT length;
    size_t records;
};

// The base already derives from the GoogleTest fixture class, so the parameter comes from the bare
// interface. TestWithParam would bring in that class a second time.
class DriverConnectOutputTest : public ConnectionTasksTest, public ::testing::WithParamInterface<OutputCase>
{
};

// The result string of 20 three-byte characters into ANSI buffers of several sizes: whole
// characters only; the length is the larger of the wide method's full length and the bytes of
// the text it handed back (which it may itself have cut, with its own 01004); one more 01004
// for the cut made here.
TEST_P(DriverConnectOutputTest, TheResultStringIsCutBetweenWholeCharacters)
{
    m_connection.m_answer = Wide20();
    char buffer[128];
    // The filler makes a missing terminator visible: the x characters would run on into the
    // comparison with the expected text.
    std::memset(buffer, 'x', sizeof buffer);
    // Starts at a value no case expects, so a length that is never written fails the check.
    SQLSMALLINT length = -1;
    AnsiDriverConnect::TaskParameters parameters = {
        nullptr, Text("DSN=a"), SQL_NTS, Text(buffer), GetParam().bufferLength, &length, SQL_DRIVER_NOPROMPT};
    EXPECT_EQ(GetParam().result, Call<AnsiDriverConnect>(parameters));
    EXPECT_EQ("DSN=a", m_connection.m_received);
    EXPECT_EQ(std::string(GetParam().written), std::string(buffer));
    EXPECT_EQ(GetParam().length, length);
    EXPECT_EQ(GetParam().records, m_connection.Records().size());
}

// With 10 bytes, three characters (9 bytes) and the terminator fit; 19 characters came back from
// the wide method, so the length is 19 * 3 = 57 and both cuts warn. With 11, a fourth character
// would still need 13 bytes, but all 20 came back, giving 60 and one warning. With 61, 60 bytes
// and the terminator fit exactly. With 1, there is room for the terminator alone, and the wide
// length of 20 is the larger figure.
INSTANTIATE_TEST_SUITE_P(
    Buffers, DriverConnectOutputTest,
    ::testing::Values(OutputCase{"Ten", 10, SQL_SUCCESS_WITH_INFO, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 57, 2},
                      OutputCase{"Eleven", 11, SQL_SUCCESS_WITH_INFO, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 60, 1},
                      OutputCase{"FitsExactly", 61, SQL_SUCCESS,
                                 "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82"
                                 "\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2"
                                 "\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
                                 60, 0},
                      OutputCase{"One", 1, SQL_SUCCESS_WITH_INFO, "", 20, 2}),
    [](const ::testing::TestParamInfo<OutputCase>& in_info) { return std::string(in_info.param.name); });

// The check must hold with and without an input string, so both forms are tried. Two refused calls
// leave one record, because the second starts with cleared diagnostics.
TEST_F(ConnectionTasksTest, AnsiDriverConnectRefusesANegativeBufferLengthBeforeConnecting)
{
    char buffer[16];
    AnsiDriverConnect::TaskParameters withInput = {nullptr, Text("DSN=a"),      SQL_NTS, Text(buffer), -1,
                                                   nullptr, SQL_DRIVER_NOPROMPT};
    EXPECT_EQ(SQL_ERROR, Call<AnsiDriverConnect>(withInput));
    AnsiDriverConnect::TaskParameters outputOnly = {
        nullptr, nullptr, 0, Text(buffer), -1, nullptr, SQL_DRIVER_NOPROMPT};
    EXPECT_EQ(SQL_ERROR, Call<AnsiDriverConnect>(outputOnly));
    EXPECT_EQ(0, m_connection.m_calls);
    const std::vector<std::string> records = m_connection.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0u, records[0].find("HY090 ")) << records[0];
}

// SQL_NEED_DATA is not a success code, yet the text returned with it tells the application what to
// supply next, so it has to be converted too. The ten ASCII characters give length 10 in both code
// units and bytes.
TEST_F(ConnectionTasksTest, AnsiBrowseConnectConvertsTheResultWhenMoreIsNeeded)
{
    m_connection.m_answer = "UID:User=?";
    m_connection.m_result = SQL_NEED_DATA;
    char buffer[64];
    SQLSMALLINT length = 0;
    AnsiBrowseConnect::TaskParameters parameters = {Text("DSN=a"), SQL_NTS, Text(buffer), sizeof buffer, &length};
    EXPECT_EQ(SQL_NEED_DATA, Call<AnsiBrowseConnect>(parameters));
    EXPECT_STREQ("UID:User=?", buffer);
    EXPECT_EQ(10, length);
}

TEST_F(ConnectionTasksTest, AnsiSetConnectAttrConvertsOnlyStringValues)
{
    const std::string catalog = "caf\xC3\xA9";
    // The text is 5 bytes in UTF-8 and 4 code units in UTF-16. The wide method must get the real
    // byte length, 4 * 2 = 8, in place of SQL_NTS.
    AnsiSetConnectAttr::TaskParameters text = {SQL_ATTR_CURRENT_CATALOG, Text(catalog.c_str()), SQL_NTS};
    EXPECT_EQ(SQL_SUCCESS, Call<AnsiSetConnectAttr>(text));
    EXPECT_EQ(catalog, m_connection.m_received);
    EXPECT_EQ("8", m_connection.m_lengths) << "four UTF-16 code units, counted in bytes";

    // The pointer carries the number 42 and is not an address. The negative length is passed on
    // unchanged for a numeric attribute, whereas the connect task refuses one such as -7.
    AnsiSetConnectAttr::TaskParameters number = {SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(42), -5};
    EXPECT_EQ(SQL_SUCCESS, Call<AnsiSetConnectAttr>(number));
    EXPECT_EQ("42", m_connection.m_received);
    EXPECT_EQ("-5", m_connection.m_lengths);
}

// Connection functions never run on the pool, whatever the handle's setting.
TEST_F(ConnectionTasksTest, ConnectionFunctionsRunOnTheCallingThreadWithAsyncOn)
{
    {
        // The setting is changed under the task lock, and the inner block releases that lock
        // before the calls begin.
        CriticalSectionGuard guard(m_connection.GetTaskLock());
        m_connection.SetAsyncEnabled(true);
    }
    AnsiConnect::TaskParameters parameters = {Text("DSN"), SQL_NTS, nullptr, 0, nullptr, 0};
    EXPECT_EQ(SQL_SUCCESS, Call<AnsiConnect>(parameters));
    EXPECT_EQ(SQL_SUCCESS, Call<SQLDisconnectTaskT<FakeConnection>>({}));
    EXPECT_EQ(SQL_SUCCESS, Call<SQLEndTranTaskT<FakeConnection>>({SQL_COMMIT}));
    // No task is left attached to the handle, so none of the three calls waits to be polled.
    EXPECT_EQ(nullptr, m_connection.GetTask());
}
