#ifndef KADRO_TESTS_RUVADIRERIDIZE_DRIVERTESTSUPPORT_H
#define KADRO_TESTS_RUVADIRERIDIZE_DRIVERTESTSUPPORT_H

// The real driver started as the ODBC layer starts it (the data store interface's start-up and
// the driver's own factory), with a private ini file, and connection settings handed over as the
// ODBC layer hands them.

#include "Core/ZEVConnection.h"
#include "Core/ZEVStatement.h"
#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DriverSupportTestSupport.h"
#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"
#include "Support/ForwardingWarningListener.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DriverTest
{
    using DSTest::N;
    using DSTest::W;

    /// The settings of one connect attempt.
    class SettingsRequest : public Kadro::DAZ::ConnectionSettingsRequest
    {
    public:
        explicit SettingsRequest(std::vector<std::pair<std::string, std::string>> const& in_values);
        virtual ~SettingsRequest() = default;

        bool AddOrUpdateConnectionSetting(Kadro::Support::kadro_wstring const& in_name,
                                          Kadro::Support::Variant const& in_value) override;
        Kadro::DAZ::DAZConnSettingsMap const& GetSettings() const override { return m_settings; }
        Kadro::DAZ::DAZConnSettingsMap const& GetOdbcSectionSettings() const override { return m_odbc; }
        bool HasOdbcSettings() const override { return false; }
        bool IsUserInputSetting(Kadro::Support::kadro_wstring const&) const override { return false; }
        void RemoveConnectionSetting(Kadro::Support::kadro_wstring const& in_name) override;
        bool AreSettingsModifiable() const override { return true; }

    private:
        Kadro::DAZ::DAZConnSettingsMap m_settings;
        Kadro::DAZ::DAZConnSettingsMap m_odbc;
    };

    /// A warning listener that records each keyed post as "SQLSTATE key param,param" (an error
    /// exception with " row N" after it).
    class RecordingListener : public Kadro::Support::ForwardingWarningListener
    {
    public:
        std::string const& GetLocale() const override { return m_locale; }
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }

        std::vector<std::string> m_posts;

    protected:
        /// Records an error exception and a warning that names a SQLSTATE and parameters.
        void Forward(Kadro::Support::WarningPost const& in_post) override;

    private:
        std::string m_locale = "en-US";
    };

    /// A preformatted warning under a diagnostic state: how a server notice is posted.
    bool IsNotice(Kadro::Support::WarningPost const& in_post);

    /// What an ErrorException says, for comparisons: "SQLSTATE key param|param".
    std::string Describe(Kadro::Support::ErrorException const& in_error);

    /// Runs a test body; a driver error fails the test with its state, key and parameters.
    void Checked(std::function<void()> const& in_body);

    /// What a live statement needs: its connection, statement and data engine.
    struct LiveSession
    {
        std::unique_ptr<Kadro::RuvadirERIDIZE::ZEVConnection> m_connection;
        std::unique_ptr<Kadro::RuvadirERIDIZE::ZEVStatement> m_statement;
        Kadro::Support::AutoPtr<Kadro::DAZ::IDataEngine> m_engine;

        Kadro::RuvadirERIDIZE::DUVAdirIriruv& Engine()
        {
            return *static_cast<Kadro::RuvadirERIDIZE::DUVAdirIriruv*>(m_engine.Get());
        }
        Kadro::RuvadirERIDIZE::ZEVClient& Client() { return Engine().GetClient(); }
        int32_t Number() { return Engine().GetExecutionNumber(); }
    };

    /// The driver started through the data store interface's start-up (so through the driver's
    /// own factory) with a private ini file; torn down, and the process-wide product state put
    /// back, at the end.
    class DriverFixture : public ::testing::Test
    {
    protected:
        /// The ini file's [Driver] lines are the extra lines plus the log and message paths.
        explicit DriverFixture(std::string const& in_extraIniLines = "LogLevel=Trace");
        ~DriverFixture() override;

        Kadro::DAZ::IDriver& Driver() { return *m_driver; }
        Kadro::DAZ::IEnvironment& Environment() { return *m_environment; }

        /// A new connection of the environment.
        std::unique_ptr<Kadro::RuvadirERIDIZE::ZEVConnection> NewConnection();

        /// Connects and answers the exception's description, or "" when it connected.
        std::string Connect(Kadro::RuvadirERIDIZE::ZEVConnection& io_connection,
                            std::vector<std::pair<std::string, std::string>> const& in_values);

        /// A live session (LiveSession or a type derived from it) connected with in_values: its
        /// connection, a statement of it and the statement's data engine.
        template <typename SessionT>
        SessionT OpenLive(std::vector<std::pair<std::string, std::string>> const& in_values)
        {
            SessionT session;
            session.m_connection = NewConnection();
            EXPECT_EQ("", Connect(*session.m_connection, in_values));
            session.m_statement.reset(
                static_cast<Kadro::RuvadirERIDIZE::ZEVStatement*>(session.m_connection->CreateStatement()));
            session.m_engine = session.m_statement->CreateDataEngine();
            return session;
        }

        /// The settings of a connect to a port nobody listens on (so the read is complete and the
        /// session fails), and the failure's description in out_error.
        Kadro::RuvadirERIDIZE::ZEVSettings ReadOnly(std::vector<std::pair<std::string, std::string>> const& in_values,
                                                    std::string* out_error = nullptr,
                                                    Kadro::Support::IWarningListener* in_listener = nullptr);

        std::string const& LogDir() const { return m_dir.Path(); }
        /// Every log file's text in the log directory, joined.
        std::string AllLogText() const;

    private:
        KadroTest::TempDir m_dir;
        std::unique_ptr<DSTest::ScopedEnv> m_iniEnv;
        std::unique_ptr<DSTest::ScopedEnv> m_sdkIniEnv;
        Kadro::DAZ::IDriver* m_driver = nullptr;
        std::unique_ptr<Kadro::DAZ::IEnvironment> m_environment;
    };

    /// The keys every refused-port read gives: a server, a user, a password and a database.
    std::vector<std::pair<std::string, std::string>>
    Base(std::vector<std::pair<std::string, std::string>> const& in_more = {});
}

#endif
