#include "ConnectingTestSupport.h"

#include "Connection/Connecting.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/IConnection.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroSettingReader.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"

#include <fstream>

namespace ConnectingTest
{
    using namespace Kadro;

    namespace
    {
        size_t Unit()
        {
            return Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
        }

        unsigned char const MARK = 0xAB;
        size_t const SLACK = 64;

        std::string Narrow(kadro_wstring const& in_text)
        {
            return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
        }
    }

    Wide::Wide(std::string const& in_text)
    {
        size_t const unit = Unit();
        m_bytes.assign((in_text.size() + 1) * unit * 2, 0);
        bool truncated = false;
        Support::Platform::s_platform->GetODBCStringConverter()->ConvertWStringToSQLWCHARString(
            kadro_wstring(in_text), m_bytes.data(), static_cast<int>(m_bytes.size()), true, truncated);
    }

    Output::Output(SQLSMALLINT in_characters) :
        m_characters(in_characters), m_unit(Unit()), m_bytes(in_characters * Unit() + SLACK, MARK)
    {
    }

    std::string Output::Text() const
    {
        // Only up to a terminator inside the buffer: an untouched buffer has none.
        size_t units = 0;
        for (;; ++units)
        {
            size_t const offset = units * m_unit;
            if (offset + m_unit > m_bytes.size())
            {
                return "<no terminator>";
            }
            bool zero = true;
            for (size_t i = 0; i < m_unit; ++i)
            {
                zero = zero && (0 == m_bytes[offset + i]);
            }
            if (zero)
            {
                break;
            }
        }
        kadro_wstring text;
        Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
            m_bytes.data(), static_cast<int>(units), false, text);
        return Narrow(text);
    }

    bool Output::Untouched() const
    {
        for (size_t i = m_characters * m_unit; i < m_bytes.size(); ++i)
        {
            if (MARK != m_bytes[i])
            {
                return false;
            }
        }
        return true;
    }

    std::vector<std::string> Messages(ODBC::DiagManager& in_diagnostics)
    {
        std::vector<std::string> result;
        for (SQLSMALLINT number = 1;; ++number)
        {
            unsigned char state[6 * 4] = {};
            std::vector<unsigned char> message(4096 * 4);
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(in_diagnostics.SQLGetDiagRecW(number, state, &native, message.data(), 4096, &length)))
            {
                return result;
            }
            kadro_wstring stateText;
            kadro_wstring text;
            Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(state, 5, false,
                                                                                                   stateText);
            Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(message.data(),
                                                                                                   length, false, text);
            result.push_back(Narrow(stateText) + " " + Narrow(text));
        }
    }

    std::vector<std::string> States(ODBC::DiagManager& in_diagnostics)
    {
        std::vector<std::string> result;
        for (std::string const& message : Messages(in_diagnostics))
        {
            std::string entry = message.substr(0, 5);
            size_t const start = message.find("key '");
            if (std::string::npos != start)
            {
                size_t const end = message.find('\'', start + 5);
                entry += " " + message.substr(start + 5, end - start - 5);
            }
            result.push_back(entry);
        }
        return result;
    }

    OdbcTest::Installer ConnectingFixture::UnixOdbc()
    {
        return {"unixODBC", KADRO_UNIXODBC_INSTALLER, true};
    }

    OdbcTest::Installer ConnectingFixture::Iodbc()
    {
        return {"iODBC", KADRO_IODBC_INSTALLER, false};
    }

    ConnectingFixture::ConnectingFixture() :
        m_savedOperations(ODBC::ConnectionState::s_connectOperations),
        m_savedFactory(ODBC::Connection::s_attributesFactory)
    {
        std::string const ini = m_dir.Path() + "/daz_test.ini";
        std::ofstream(ini) << "[Driver]\n";
        m_variables.Set("KADRO_DAZ_TEST_INI=" + ini);
        m_variables.Set("KADROINI=" + ini);
    }

    void ConnectingFixture::WriteDriverSettings(std::string const& in_lines)
    {
        std::ofstream(m_dir.Path() + "/daz_test.ini") << "[Driver]\n" << in_lines << "\n";
    }

    ConnectingFixture::~ConnectingFixture()
    {
        ODBC::ConnectionState::s_connectOperations = m_savedOperations;
        ODBC::Connection::s_attributesFactory = m_savedFactory;
    }

    void ConnectingFixture::Start(OdbcTest::Installer const& in_installer)
    {
        ODBC::Connecting::Install();
        m_driver = ODBC::Driver::GetDriver();
        ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&m_environmentHandle));
        m_environment = m_driver->GetEnvironment(m_environmentHandle);
        ASSERT_EQ(SQL_SUCCESS,
                  m_environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, m_environment->SQLAllocHandle(SQL_HANDLE_DBC, m_environmentHandle, &m_connectionHandle));
        m_connection = m_driver->GetConnectionHandleMap().MapConnectionHandle(m_connectionHandle);
        ASSERT_NE(nullptr, m_connection);
        m_ini.reset(new OdbcTest::IniFiles(in_installer));
    }

    void ConnectingFixture::TearDown()
    {
        m_ini.reset();
        if (nullptr != m_connection)
        {
            // Connected, waiting for browse data, or not connected (which refuses harmlessly).
            m_connection->SQLDisconnect();
            EXPECT_EQ(SQL_SUCCESS, m_environment->SQLFreeHandle(SQL_HANDLE_DBC, m_connectionHandle));
            m_connection = nullptr;
        }
        if (nullptr != m_driver)
        {
            std::unique_ptr<ODBC::Driver> driver;
            EXPECT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(m_environmentHandle, driver));
            driver.reset();
            m_driver = nullptr;
        }
        Support::KadroSettingReader::Finalize();
    }

    KadroFake::FakeConnection& ConnectingFixture::Fake()
    {
        return *static_cast<KadroFake::FakeConnection*>(m_connection->GetDAZConnection());
    }

    SQLRETURN ConnectingFixture::DriverConnect(std::string const& in_text, Output& io_output,
                                               SQLUSMALLINT in_completion, SQLSMALLINT* out_length)
    {
        Wide text(in_text);
        return m_connection->SQLDriverConnectW(nullptr, text.Data(), SQL_NTS, io_output.Data(), io_output.Characters(),
                                               out_length, in_completion);
    }

    SQLRETURN ConnectingFixture::BrowseConnect(std::string const& in_text, Output& io_output, SQLSMALLINT* out_length)
    {
        Wide text(in_text);
        return m_connection->SQLBrowseConnectW(text.Data(), SQL_NTS, io_output.Data(), io_output.Characters(),
                                               out_length);
    }

    std::string ConnectingFixture::KeptConnectionString()
    {
        Support::AttributeData* value = Fake().GetProperty(DAZ::DAZ_CONN_CONNECTION_STRING);
        return (nullptr == value) ? "<none>" : Narrow(*value->GetWStringValue());
    }
}
