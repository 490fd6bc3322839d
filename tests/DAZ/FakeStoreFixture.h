#ifndef KADRO_TESTS_DAZ_FAKESTOREFIXTURE_H
#define KADRO_TESTS_DAZ_FAKESTOREFIXTURE_H

// A driver, environment, connection and statement of the fake data store for one test, each with
// a recording listener, on a private settings file; and checks of thrown diagnostics.

#include "DAZTestSupport.h"
#include "DataSideTestSupport.h"

#include "FakeConnection.h"
#include "FakeDriver.h"
#include "FakeEnvironment.h"
#include "FakeScript.h"
#include "FakeStatement.h"
#include "FakeText.h"
#include "RecordingWarningListener.h"

#include "DAZ/SharedSingletonManager.h"

#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"
#include "Support/SQLState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace DAZTest
{
    using DataSideTest::Catch;
    using DataSideTest::Thrown;

    /// Expects the call to throw the key with that SQLSTATE and those parameters.
    inline void ExpectThrows(std::function<void()> const& in_call, std::string const& in_key,
                             std::string const& in_sqlState, std::vector<std::string> const& in_parameters = {})
    {
        Thrown const thrown = Catch(in_call);
        ASSERT_TRUE(thrown.thrown) << "expected " << in_key;
        EXPECT_EQ(in_key, thrown.key);
        EXPECT_EQ(in_sqlState, thrown.sqlState);
        EXPECT_EQ(in_parameters, thrown.parameters);
    }

    /// A started process for a scope, however the scope ends.
    class ScopedStartUp
    {
    public:
        ScopedStartUp() { Kadro::DAZ::SharedSingletonManager::Initialize(false); }
        ~ScopedStartUp() { Kadro::DAZ::SharedSingletonManager::Uninitialize(); }
        ScopedStartUp(ScopedStartUp const&) = delete;
        ScopedStartUp& operator=(ScopedStartUp const&) = delete;
    };

    /// The fake data store's objects, made fresh for each test from a fresh script.
    class FakeStoreTest : public SettingsFixture
    {
    protected:
        FakeStoreTest()
        {
            // Lines go to memory, where the tests read them.
            KadroFake::Script().driver.recordingLog = true;
            m_driver.Attach(new KadroFake::FakeDriver(KadroFake::Script().driver));
            m_environment.Attach(static_cast<KadroFake::FakeEnvironment*>(m_driver->CreateEnvironment()));
            m_environment->RegisterWarningListener(&m_environmentListener);
            MakeConnection();
        }

        ~FakeStoreTest() override
        {
            m_statement.Attach(nullptr);
            m_connection.Attach(nullptr);
            m_environment.Attach(nullptr);
            m_driver.Attach(nullptr);
        }

        /// A new connection (and statement) from the script as it is now.
        void MakeConnection()
        {
            m_statement.Attach(nullptr);
            m_connection.Attach(static_cast<KadroFake::FakeConnection*>(m_environment->CreateConnection()));
            m_connection->RegisterWarningListener(&m_connectionListener);
            MakeStatement();
        }

        void MakeStatement()
        {
            m_statement.Attach(static_cast<KadroFake::FakeStatement*>(m_connection->CreateStatement()));
            m_statement->RegisterWarningListener(&m_statementListener);
        }

        KadroFake::FakeScript& Script() { return KadroFake::Script(); }
        KadroFake::RecordingLogger& Log() { return *m_driver->GetRecordingLog(); }

        // Declared first: the objects below are made from it and go before it.
        KadroFake::ScopedFakeScript m_script;
        KadroFake::RecordingWarningListener m_environmentListener;
        KadroFake::RecordingWarningListener m_connectionListener;
        KadroFake::RecordingWarningListener m_statementListener;
        Kadro::Support::AutoPtr<KadroFake::FakeDriver> m_driver;
        Kadro::Support::AutoPtr<KadroFake::FakeEnvironment> m_environment;
        Kadro::Support::AutoPtr<KadroFake::FakeConnection> m_connection;
        Kadro::Support::AutoPtr<KadroFake::FakeStatement> m_statement;
    };
}

#endif
