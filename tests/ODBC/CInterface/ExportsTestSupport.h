#ifndef KADRO_TESTS_ODBC_EXPORTS_EXPORTSTESTSUPPORT_H
#define KADRO_TESTS_ODBC_EXPORTS_EXPORTSTESTSUPPORT_H

// The fixture of the export tests: the driver object over the fake data store, reached only
// through the exported functions, with a private ini file and unixODBC's installer library for
// DSN entries.

#include "CInterface/ExportFrame.h"
#include "Connection/Connecting.h"
#include "Connection/Connection.h"
#include "Driver/Driver.h"
#include "FakeConnection.h"
#include "FakeDriver.h"
#include "FakeScript.h"
#include "IniTestSupport.h"
#include "OdbcTestSupport.h"
#include "RecordingLogger.h"
#include "Support/KadroSettingReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ExportsTestSupport
{
    using namespace Kadro::ODBC;

    class ScopedVariable
    {
    public:
        ScopedVariable(char const* in_name, std::string const& in_value) : m_name(in_name)
        {
            char const* old = std::getenv(in_name);
            m_had = (nullptr != old);
            if (m_had)
                m_old = old;
            setenv(in_name, in_value.c_str(), 1);
        }

        ~ScopedVariable()
        {
            if (m_had)
                setenv(m_name.c_str(), m_old.c_str(), 1);
            else
                unsetenv(m_name.c_str());
        }

    private:
        std::string m_name;
        bool m_had;
        std::string m_old;
    };

    class ExportsTest : public ::testing::Test
    {
    protected:
        ExportsTest() :
            m_ini(WriteIni(m_dir.Path())), m_iniVariable("KADRO_DAZ_TEST_INI", m_ini), m_sdkIni("KADROINI", m_ini)
        {
            KadroFake::Script().driver.recordingLog = true;
            // The shipped library installs the connect operations when it loads.
            Connecting::Install();
        }

        ~ExportsTest() override { Kadro::Support::KadroSettingReader::Finalize(); }

        static std::string WriteIni(std::string const& in_dir)
        {
            std::string const path = in_dir + "/daz_test.ini";
            std::ofstream(path) << "[Driver]\n";
            return path;
        }

        /// An environment (ODBC 3) and a connection on it.
        void AllocBoth()
        {
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env));
            ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc));
        }

        /// Connects the connection through the ANSI export.
        SQLRETURN Connect()
        {
            // DSN entries are read through unixODBC's installer library, from private ini files.
            if (!m_iniFiles)
                m_iniFiles.reset(new OdbcTest::IniFiles({"unixODBC", KADRO_UNIXODBC_INSTALLER, true}));
            return SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)"DRIVER={x};SERVER=h", SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
        }

        void FreeBoth()
        {
            m_iniFiles.reset();
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, m_env));
        }

        /// SQLDisconnect, again for as long as it is refused with HY010 alone (calls of other
        /// threads under way); out_states has the records of the last refusal.
        SQLRETURN DisconnectOnceIdle(std::vector<std::string>& out_states)
        {
            SQLRETURN disconnected = SQL_ERROR;
            while ((SQL_ERROR == (disconnected = SQLDisconnect(m_dbc))) &&
                   (std::vector<std::string>{"HY010"} == (out_states = States(SQL_HANDLE_DBC, m_dbc))))
                std::this_thread::yield();
            return disconnected;
        }

        KadroFake::RecordingLogger* Log()
        {
            return dynamic_cast<KadroFake::RecordingLogger*>(Driver::GetDriverUnchecked()->GetDAZLog());
        }

        size_t LogLines(std::string const& in_text) { return Log() ? Log()->LinesContaining(in_text).size() : 0; }

        /// "<SQLSTATE>" of each record, read through the ANSI export.
        std::vector<std::string> States(SQLSMALLINT in_type, SQLHANDLE in_handle)
        {
            std::vector<std::string> states;
            for (SQLSMALLINT i = 1; i < 20; ++i)
            {
                SQLCHAR state[6] = {};
                SQLCHAR message[512] = {};
                SQLINTEGER native = 0;
                SQLSMALLINT length = 0;
                if (!SQL_SUCCEEDED(
                        SQLGetDiagRec(in_type, in_handle, i, state, &native, message, sizeof message, &length)))
                    break;
                EXPECT_EQ(static_cast<SQLSMALLINT>(std::strlen(reinterpret_cast<char*>(message))), length);
                states.push_back(reinterpret_cast<char*>(state));
            }
            return states;
        }

        KadroTest::TempDir m_dir;
        std::string m_ini;
        ScopedVariable m_iniVariable;
        ScopedVariable m_sdkIni;
        KadroFake::ScopedFakeScript m_script;
        std::unique_ptr<OdbcTest::IniFiles> m_iniFiles;
        SQLHENV m_env = SQL_NULL_HENV;
        SQLHDBC m_dbc = SQL_NULL_HDBC;
    };
}

#endif
