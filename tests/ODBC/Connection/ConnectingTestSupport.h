#ifndef KADRO_TESTS_ODBC_CONNECTING_CONNECTINGTESTSUPPORT_H
#define KADRO_TESTS_ODBC_CONNECTING_CONNECTINGTESTSUPPORT_H

// A driver object over the fake data store with one ODBC 3 environment and one connection, the
// connect operations installed, DSN entries in private odbc.ini files; wide text in and out in
// the driver manager's encoding.

#include "IniTestSupport.h"

#include "FakeConnection.h"
#include "FakeScript.h"

#include "Connection/Connection.h"
#include "Connection/ConnectionState.h"
#include "Driver/Driver.h"
#include "Environment/Environment.h"
#include "Support/kadro_wstring.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ConnectingTest
{
    using Kadro::ODBC::Connection;
    using Kadro::Support::kadro_wstring;

    /// Text in the driver manager's wide encoding.
    class Wide
    {
    public:
        explicit Wide(std::string const& in_text);
        void* Data() { return m_bytes.data(); }

    private:
        std::vector<unsigned char> m_bytes;
    };

    /// An output buffer of so many characters, with room behind it that must stay untouched.
    class Output
    {
    public:
        explicit Output(SQLSMALLINT in_characters);
        void* Data() { return m_bytes.data(); }
        SQLSMALLINT Characters() const { return m_characters; }
        /// The text up to the terminator.
        std::string Text() const;
        bool Untouched() const;

    private:
        SQLSMALLINT m_characters;
        size_t m_unit;
        std::vector<unsigned char> m_bytes;
    };

    /// "<SQLSTATE> <key>(<parameters>)" of each record: without message files the text names the
    /// key; the parameters are taken from the text where it shows them.
    std::vector<std::string> States(Kadro::ODBC::DiagManager& in_diagnostics);

    /// Every record's text, whole.
    std::vector<std::string> Messages(Kadro::ODBC::DiagManager& in_diagnostics);

    class ConnectingFixture : public ::testing::Test
    {
    protected:
        ConnectingFixture();
        ~ConnectingFixture() override;

        /// Lines for the [Driver] section of the driver-wide settings, before Start.
        void WriteDriverSettings(std::string const& in_lines);

        /// Starts the driver from the script as it is now; DSN files for the installer.
        void Start(OdbcTest::Installer const& in_installer = UnixOdbc());
        void TearDown() override;

        static OdbcTest::Installer UnixOdbc();
        static OdbcTest::Installer Iodbc();

        KadroFake::FakeScript& Script() { return KadroFake::Script(); }
        KadroFake::FakeConnection& Fake();
        Kadro::ODBC::DiagManager& Diagnostics() { return m_connection->GetDiagManager(); }
        OdbcTest::IniFiles& Ini() { return *m_ini; }

        SQLRETURN DriverConnect(std::string const& in_text, Output& io_output, SQLUSMALLINT in_completion,
                                SQLSMALLINT* out_length);
        SQLRETURN BrowseConnect(std::string const& in_text, Output& io_output, SQLSMALLINT* out_length);

        /// The result connection string the connection keeps as a data store property.
        std::string KeptConnectionString();

        KadroTest::TempDir m_dir;
        OdbcTest::EnvironmentGuard m_variables;
        KadroFake::ScopedFakeScript m_script;
        Kadro::ODBC::ConnectionState::ConnectOperations m_savedOperations;
        Kadro::ODBC::ConnectionAttributesFactory m_savedFactory;
        Kadro::ODBC::Driver* m_driver = nullptr;
        SQLHANDLE m_environmentHandle = nullptr;
        Kadro::ODBC::Environment* m_environment = nullptr;
        SQLHANDLE m_connectionHandle = nullptr;
        Connection* m_connection = nullptr;
        std::unique_ptr<OdbcTest::IniFiles> m_ini;
    };
}

#endif
