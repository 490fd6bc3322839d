#ifndef KADRO_TESTS_ODBC_CONNECT_CONNECTTESTSUPPORT_H
#define KADRO_TESTS_ODBC_CONNECT_CONNECTTESTSUPPORT_H

// A started process over the fake data store, and a stand-in connection handle with the fake's
// data store connection, its own diagnostics and a recording log.

#include "OdbcTestSupport.h"

#include "FakeConnection.h"
#include "FakeScript.h"
#include "RecordingLogger.h"

#include "ConnectionSettings/IConnectionContext.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/ODBCSemantics.h"
#include "Diagnostics/DiagManager.h"
#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ConnectTest
{
    using Kadro::Support::kadro_wstring;
    using OdbcTest::Utf8;

    /// What a thrown ErrorException says.
    struct Thrown
    {
        bool thrown = false;
        std::string key;
        std::string sqlState;
        std::vector<std::string> parameters;
    };

    inline Thrown Catch(std::function<void()> const& in_call)
    {
        Thrown result;
        try
        {
            in_call();
        }
        catch (Kadro::Support::ErrorException const& in_error)
        {
            result.thrown = true;
            result.key = Utf8(in_error.GetMessageKeyOrText());
            result.sqlState = in_error.GetSQLState().c_str();
            for (kadro_wstring const& parameter : in_error.GetMessageParams())
            {
                result.parameters.push_back(Utf8(parameter));
            }
        }
        return result;
    }

    inline void ExpectThrows(std::function<void()> const& in_call, std::string const& in_key,
                             std::string const& in_sqlState, std::vector<std::string> const& in_parameters = {})
    {
        Thrown const thrown = Catch(in_call);
        ASSERT_TRUE(thrown.thrown) << "expected " << in_key;
        EXPECT_EQ(in_key, thrown.key);
        EXPECT_EQ(in_sqlState, thrown.sqlState);
        EXPECT_EQ(in_parameters, thrown.parameters);
    }

    /// One diagnostic record as "SQLSTATE key(parameters)" through the fake message source.
    std::vector<std::string> Records(Kadro::ODBC::DiagManager& in_diagnostics);

    /// The ODBC semantics with the data store interface's defaults.
    class DefaultSemantics : public Kadro::DAZ::ODBCSemantics
    {
    };

    /// A connection handle as the settings and attribute stores see it: the fake data store's
    /// connection, diagnostics in ODBC 3, a recording log, SQLGetInfo answers set by the test.
    class TestConnection : public Kadro::ODBC::IConnectionContext
    {
    public:
        typedef std::function<KadroFake::FakeConnection*(Kadro::DAZ::IEnvironment*)> Maker;

        /// The fake's own connection, or the one the maker builds on the environment.
        explicit TestConnection(Maker const& in_maker = nullptr);
        ~TestConnection();

        Kadro::DAZ::IConnection* GetDAZConnection() const override { return m_connection.Get(); }
        Kadro::ODBC::DiagManager& GetDiagManager() override { return m_diagnostics; }
        Kadro::Support::ILogger* GetLog() const override { return m_log.get(); }
        Kadro::DAZ::ODBCSemantics& GetSemantics() override
        {
            return (nullptr != m_semanticsOverride) ? *m_semanticsOverride : m_semantics;
        }
        Kadro::Support::AttributeData const* GetInfo(uint16_t in_infoType) override;
        bool HasStatements() const override { return m_hasStatements; }

        KadroFake::FakeConnection& Fake() { return *m_connection; }
        KadroFake::RecordingLogger& Log() { return *m_log; }

        /// Sets an SQLGetInfo answer (unsigned 32-bit).
        void SetInfo(uint16_t in_infoType, uint32_t in_value);

        bool m_hasStatements = false;
        /// Semantics of the test's own instead of the defaults.
        Kadro::DAZ::ODBCSemantics* m_semanticsOverride = nullptr;

    private:
        OdbcTest::FakeMessageSource m_messageSource;
        Kadro::ODBC::DiagManager m_diagnostics;
        std::unique_ptr<KadroFake::RecordingLogger> m_log;
        DefaultSemantics m_semantics;
        Kadro::Support::AutoPtr<Kadro::DAZ::IEnvironment> m_environment;
        Kadro::Support::AutoPtr<KadroFake::FakeConnection> m_connection;
        std::map<uint16_t, std::unique_ptr<Kadro::Support::AttributeData>> m_info;
    };

    /// A fresh fake script for each test.
    class FakeStoreTest : public ::testing::Test
    {
    protected:
        KadroFake::FakeScript& Script() { return KadroFake::Script(); }

        KadroFake::ScopedFakeScript m_script;
    };
}

#endif
