/*
 * DriverTest points both settings variables at a temporary file, then SetUp builds driver,
 * environment and connection in that order, each reached through the one before. TearDown frees
 * the environment and destroys the driver that this hands back. Connect replaces a connect
 * operation shared by all connections, so the fixture saves it at construction and puts it back in
 * TearDown. ManagerText turns narrow test text into the driver manager's encoding, while Records
 * and States turn diagnostics back into narrow strings that a test can compare.
 */
#ifndef KADRO_TESTS_ODBC_HANDLES_HANDLESTESTSUPPORT_H
#define KADRO_TESTS_ODBC_HANDLES_HANDLESTESTSUPPORT_H

// A driver object over the fake data store with one environment (ODBC 3) and one connection, on
// a private settings file; readers of a handle's diagnostic records.

#include "FakeConnection.h"
#include "FakeScript.h"

#include "Connection/Connection.h"
#include "Connection/ConnectionState.h"
#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/IConnection.h"
#include "Diagnostics/DiagManager.h"
#include "Driver/Driver.h"
#include "Environment/Environment.h"
#include "Support/AttributeData.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroSettingReader.h"
#include "Support/kadro_wstring.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace HandlesTest
{
    using Kadro::ODBC::Connection;
    using Kadro::ODBC::Driver;
    using Kadro::ODBC::Environment;
    using Kadro::Support::kadro_wstring;

    /// One diagnostic record as an application reads it.
    struct Record
    {
        std::string sqlState;
        std::string message;

        /// The message key, as the fallback text of a message without message files names it.
        std::string Key() const
        {
            // The search text is five characters long, hence start + 5 below: "key 'TestWarning'"
            // yields TestWarning. Without a closing quote end is npos, and substr cuts the huge
            // count down to the rest of the message.
            size_t const start = message.find("key '");
            if (std::string::npos == start)
            {
                return std::string();
            }
            size_t const end = message.find('\'', start + 5);
            return message.substr(start + 5, end - start - 5);
        }
    };

    /// Text in the driver manager's wide encoding (ASCII only), NUL-terminated, as a statement
    /// function takes it.
    inline std::vector<unsigned char> ManagerText(std::string const& in_text)
    {
        // The width is asked for at run time because driver managers differ in it. With two-byte
        // units "ab" becomes 61 00 62 00 00 00.
        size_t const unit = Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
        std::vector<unsigned char> bytes((in_text.size() + 1) * unit, 0);
        for (size_t i = 0; i < in_text.size(); ++i)
        {
            // Only the low byte of each unit is written, which assumes little-endian order; the
            // zero fill supplies the high bytes and the terminator.
            bytes[i * unit] = static_cast<unsigned char>(in_text[i]);
        }
        return bytes;
    }

    /// The records of a manager in their order, read through SQLGetDiagRecW (UTF-16LE).
    inline std::vector<Record> Records(Kadro::ODBC::DiagManager& in_diagnostics)
    {
        std::vector<Record> result;
        // Diagnostic records count from 1. The loop has no limit of its own and ends at
        // SQL_NO_DATA or at the first failed read.
        for (SQLSMALLINT number = 1;; ++number)
        {
            size_t const unit =
                Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
            // Five SQLSTATE characters and a NUL, with room for units of up to four bytes.
            unsigned char state[6 * 4] = {};
            unsigned char message[1024 * 4] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            // The buffer size goes in as characters, not bytes, so 1024 matches the array even at
            // four bytes each.
            SQLRETURN const rc = in_diagnostics.SQLGetDiagRecW(number, state, &native, message, 1024, &length);
            if (SQL_NO_DATA == rc)
            {
                return result;
            }
            EXPECT_TRUE(SQL_SUCCEEDED(rc));
            // EXPECT_TRUE does not leave the function, so this return is what keeps a persistent
            // error from looping without end.
            if (!SQL_SUCCEEDED(rc))
            {
                return result;
            }
            Record record;
            for (int i = 0; i < 5; ++i)
            {
                record.sqlState.push_back(static_cast<char>(state[unit * i]));
            }
            // For a truncated message length still gives the full size, so the second bound keeps
            // the read inside the buffer.
            for (int i = 0; i < length && i < 1024; ++i)
            {
                record.message.push_back(static_cast<char>(message[unit * i]));
            }
            result.push_back(record);
        }
    }

    /// A wide-string value as UTF-8; "<none>" for none.
    inline std::string WideText(Kadro::Support::AttributeData const* in_value)
    {
        return (nullptr == in_value) ? std::string("<none>")
                                     : in_value->GetWStringValue()->GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    /// "<SQLSTATE> <key>" of each record, in order.
    inline std::vector<std::string> States(Kadro::ODBC::DiagManager& in_diagnostics)
    {
        // A record with state 01000 and key TestWarning gives "01000 TestWarning"; a message that
        // names no key leaves the state and a trailing space.
        std::vector<std::string> states;
        for (Record const& record : Records(in_diagnostics))
        {
            states.push_back(record.sqlState + " " + record.Key());
        }
        return states;
    }

    /// Sets an environment variable for a scope.
    class ScopedVariable
    {
    public:
        ScopedVariable(char const* in_name, std::string const& in_value) : m_name(in_name)
        {
            // The old value is copied before setenv runs, since setenv may invalidate the pointer
            // that getenv returned.
            char const* old = std::getenv(in_name);
            m_had = (nullptr != old);
            if (m_had)
            {
                m_old = old;
            }
            setenv(in_name, in_value.c_str(), 1);
        }

        ~ScopedVariable()
        {
            if (m_had)
            {
                setenv(m_name.c_str(), m_old.c_str(), 1);
            }
            else
            {
                // A variable that did not exist is removed again rather than left behind as an
                // empty one.
                unsetenv(m_name.c_str());
            }
        }

        // A copy would restore the old value a second time, possibly while the other object's
        // scope is still running.
        ScopedVariable(ScopedVariable const&) = delete;
        ScopedVariable& operator=(ScopedVariable const&) = delete;

    private:
        std::string m_name;
        // Tells a variable that was set to an empty string from one that was not set.
        bool m_had;
        std::string m_old;
    };

    /// The driver, one environment and one connection, made fresh for each test.
    class DriverTest : public ::testing::Test
    {
    protected:
        DriverTest() :
            m_ini(WriteIni(m_dir.Path())), m_iniVariable("KADRO_DAZ_TEST_INI", m_ini),
            m_sdkIniVariable("KADROINI", m_ini)
        {
            // Members are complete by now, m_script among them, and SetUp has not yet asked for
            // the driver, so the script is in place before the driver is obtained.
            KadroFake::Script().driver.recordingLog = true;
        }

        // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs and has to
        // cope with whatever was reached.
        void SetUp() override
        {
            m_driver = Driver::GetDriver();
            ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&m_environmentHandle));
            m_environment = m_driver->GetEnvironment(m_environmentHandle);
            ASSERT_NE(nullptr, m_environment);
            // ODBC requires the version to be set before a connection is allocated. The number
            // travels in the pointer argument itself, not behind it.
            ASSERT_EQ(SQL_SUCCESS, m_environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                                                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
            m_connection = AllocConnection();
        }

        void TearDown() override
        {
            Kadro::ODBC::ConnectionState::s_connectOperations = m_savedConnect;
            if (nullptr != m_driver)
            {
                // FreeEnvironment passes ownership of the driver out through this pointer, which
                // is expected here because the test's only environment goes. The reset then
                // destroys the driver at a known point, ahead of the settings reader's Finalize.
                std::unique_ptr<Driver> driver;
                EXPECT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(m_environmentHandle, driver));
                EXPECT_NE(nullptr, driver.get());
                driver.reset();
                m_driver = nullptr;
            }
            Kadro::Support::KadroSettingReader::Finalize();
        }

        // Can be called again for further connections under the same environment. The EXPECT does
        // not stop the test if allocation fails, so the result is then not usable.
        Connection* AllocConnection()
        {
            SQLHANDLE handle = nullptr;
            EXPECT_EQ(SQL_SUCCESS, m_environment->SQLAllocHandle(SQL_HANDLE_DBC, m_environmentHandle, &handle));
            m_connectionHandles.push_back(handle);
            return m_driver->GetConnectionHandleMap().MapConnectionHandle(handle);
        }

        KadroFake::FakeConnection& Fake(Connection* in_connection)
        {
            // The cast is unchecked and holds only while the data store connection behind
            // in_connection is the fake one.
            return *static_cast<KadroFake::FakeConnection*>(in_connection->GetDAZConnection());
        }

        /// Connects as a successful SQLDriverConnect would, through the connect seam.
        void Connect(Connection* in_connection)
        {
            // The replacement applies to every connection until TearDown restores the saved
            // operations. The null strings below are fine because the replacement does not read
            // them.
            Kadro::ODBC::ConnectionState::s_connectOperations.driverConnect = &ConnectWithoutSettings;
            ASSERT_TRUE(SQL_SUCCEEDED(
                in_connection->SQLDriverConnectW(nullptr, nullptr, 0, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        }

        /// A connect operation that connects the data store connection with an empty request.
        static SQLRETURN ConnectWithoutSettings(Connection* in_connection, SQLHWND, void*, SQLSMALLINT, void*,
                                                SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT);

        static std::string WriteIni(std::string const& in_dir)
        {
            std::string const path = in_dir + "/daz_test.ini";
            // The temporary stream closes at the end of this statement, so the file is complete
            // before its path is handed out.
            std::ofstream(path) << "[Driver]\n";
            return path;
        }

        // Declaration order matters from here on: m_ini is built from m_dir's path and the two
        // variables from m_ini. Destruction runs in reverse, so the environment is restored before
        // the directory object goes.
        KadroTest::TempDir m_dir;
        std::string m_ini;
        ScopedVariable m_iniVariable;
        ScopedVariable m_sdkIniVariable;
        KadroFake::ScopedFakeScript m_script;
        // Copied while the fixture is constructed, before Connect can replace anything.
        Kadro::ODBC::ConnectionState::ConnectOperations m_savedConnect =
            Kadro::ODBC::ConnectionState::s_connectOperations;
        // Not an owner: TearDown destroys the driver through the pointer FreeEnvironment fills,
        // then clears this one.
        Driver* m_driver = nullptr;
        SQLHANDLE m_environmentHandle = nullptr;
        Environment* m_environment = nullptr;
        Connection* m_connection = nullptr;
        std::vector<SQLHANDLE> m_connectionHandles;
    };
}

#endif
