/*
 * Starts and stops a complete driver around each test and turns what it reports into plain strings
 * that tests can compare. The fixture writes an ini file into its own directory, points the
 * environment at it, resets the process-wide singletons and only then creates the driver and an
 * environment; the destructor takes these down again. Connection settings travel from name and
 * value pairs through SettingsRequest into Connect, which returns an error as text. Describe sets
 * the format of that text, and the recording listener uses it for posted errors too.
 */
#include "DriverTestSupport.h"
#include "TestWatchdog.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZEnvPropertyKey.h"
#include "DAZ/SharedSingletonManager.h"
#include "DriverSupport/DSProductHelper.h"
#include "Product/ZEVProductUtils.h"
#include "Support/AttributeData.h"
#include "Support/KadroSettingReader.h"

#include <sqlext.h>

#include <dirent.h>

namespace DriverTest
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;
    using namespace Kadro::RuvadirERIDIZE;

    // A name listed twice keeps its last value, as each assignment overwrites the one before.
    SettingsRequest::SettingsRequest(std::vector<std::pair<std::string, std::string>> const& in_values)
    {
        for (auto const& value : in_values)
        {
            m_settings[W(value.first)] = Variant(W(value.second));
        }
    }

    // Returns true whether the name was new or already there, so the result does not tell the two
    // apart.
    bool SettingsRequest::AddOrUpdateConnectionSetting(kadro_wstring const& in_name, Variant const& in_value)
    {
        m_settings[in_name] = in_value;
        return true;
    }

    void SettingsRequest::RemoveConnectionSetting(kadro_wstring const& in_name)
    {
        m_settings.erase(in_name);
    }

    namespace
    {
        std::string Join(std::vector<kadro_wstring> const& in_values)
        {
            std::string text;
            for (kadro_wstring const& value : in_values)
            {
                // The bar depends on the text so far, not on the position: "a", "b" gives "a|b",
                // while an empty first value leaves no bar.
                text += (text.empty() ? "" : "|") + N(value);
            }
            return text;
        }
    }

    // Keeps two kinds of post, errors that carry an exception and keyed warnings with both a state
    // and parameters; anything else is dropped without a trace, including what IsNotice accepts.
    void RecordingListener::Forward(WarningPost const& in_post)
    {
        if (in_post.IsError() && (WarningPost::FORM_EXCEPTION == in_post.GetForm()))
        {
            ErrorException const& error = in_post.GetException();
            // Describe ends in a space when there are no parameters, so such an entry has two
            // spaces before "row".
            m_posts.push_back(Describe(error) + " row " + std::to_string(error.GetRowNumber()));
            return;
        }
        // The state and the parameter pointer are tested here because the body reads the one and
        // dereferences the other.
        if (!in_post.IsError() && (WarningPost::FORM_KEYED == in_post.GetForm()) && in_post.HasSQLState() &&
            (nullptr != in_post.GetParameters()))
        {
            m_posts.push_back(std::string(in_post.GetSQLState().c_str()) + " " + N(in_post.GetKeyOrText()) + " " +
                              Join(*in_post.GetParameters()));
        }
    }

    bool IsNotice(WarningPost const& in_post)
    {
        return !in_post.IsError() && (WarningPost::FORM_PREFORMATTED == in_post.GetForm()) && !in_post.HasSQLState();
    }

    // Gives state, key and joined parameters separated by spaces, for example "HY000 SomeKey a|b".
    // Forward, Connect and Checked all build on it, so a change of format alters the strings tests
    // compare with.
    std::string Describe(ErrorException const& in_error)
    {
        return std::string(in_error.GetSQLState().c_str()) + " " + N(in_error.GetMessageKeyOrText()) + " " +
               Join(in_error.GetMessageParams());
    }

    DriverFixture::DriverFixture(std::string const& in_extraIniLines)
    {
        std::string const ini = m_dir.Path() + "/driver.ini";
        // The extra lines land inside the [Driver] section, ahead of the log and message paths.
        // The messages directory is joined at compile time, so the macro has to be a string
        // literal.
        DSTest::WriteFile(ini, "[Driver]\n" + in_extraIniLines + "\nLogPath=" + m_dir.Path() +
                                   "\nERRORMESSAGESPATH=" KADRO_DRIVER_MESSAGES_DIR "/\n");
        // Both variables must be set before the singletons start below, or the driver would not be
        // pointed at this file.
        m_iniEnv.reset(new DSTest::ScopedEnv("KADRO_VELMARTALVENOR_ODBC_INI", ini.c_str()));
        m_sdkIniEnv.reset(new DSTest::ScopedEnv("KADROINI", ini.c_str()));
        // Reset here as well as in the destructor, so that state left by earlier use in the
        // process does not reach this driver.
        Kadro::DriverSupport::DSProductHelper::Finalize();
        ZEVProductUtils::Finalize();
        KadroSettingReader::Finalize();
        SharedSingletonManager::Initialize(false);
        m_driver = DAZDriverSingleton::GetDAZDriver();
        m_environment.reset(m_driver->CreateEnvironment());
        // What the ODBC layer sets on every environment it makes: the client API (ODBC) and, as an
        // application does, ODBC 3.
        m_environment->SetProperty(DAZ_ENV_CLIENT_API, Kadro::Support::AttributeData::MakeNewInt32AttributeData(0));
        m_environment->SetProperty(DAZ_ENV_ODBC_VERSION,
                                   Kadro::Support::AttributeData::MakeNewInt32AttributeData(SQL_OV_ODBC3));
    }

    DriverFixture::~DriverFixture()
    {
        // The environment goes first because the driver that made it is shut down on the next
        // line. The log directory and the environment variables are members, so they outlast this
        // whole body.
        m_environment.reset();
        SharedSingletonManager::Uninitialize();
        Kadro::DriverSupport::DSProductHelper::Finalize();
        ZEVProductUtils::Finalize();
        KadroSettingReader::Finalize();
    }

    std::unique_ptr<ZEVConnection> DriverFixture::NewConnection()
    {
        return std::unique_ptr<ZEVConnection>(dynamic_cast<ZEVConnection*>(m_environment->CreateConnection()));
    }

    // Returns an empty string on success and the described error otherwise. Only ErrorException is
    // turned into text; another exception reaches the caller.
    std::string DriverFixture::Connect(ZEVConnection& io_connection,
                                       std::vector<std::pair<std::string, std::string>> const& in_values)
    {
        SettingsRequest request(in_values);
        try
        {
            io_connection.Connect(request);
        }
        catch (ErrorException const& e)
        {
            return Describe(e);
        }
        return std::string();
    }

    // Gives the settings as they stand after a connection attempt, even a failed one: with Base's
    // values the failure is expected, so it goes to out_error instead of failing the test.
    ZEVSettings DriverFixture::ReadOnly(std::vector<std::pair<std::string, std::string>> const& in_values,
                                        std::string* out_error, IWarningListener* in_listener)
    {
        std::unique_ptr<ZEVConnection> connection = NewConnection();
        if (nullptr != in_listener)
        {
            // Registered before connecting so that warnings raised while the settings are read are
            // caught; the listener must live until this call returns.
            connection->RegisterWarningListener(in_listener);
        }
        std::string const error = Connect(*connection, in_values);
        if (nullptr != out_error)
        {
            *out_error = error;
        }
        // Returned by value, since the connection is destroyed on leaving.
        return connection->GetSettings();
    }

    std::string DriverFixture::AllLogText() const
    {
        std::string text;
        DIR* const dir = opendir(m_dir.Path().c_str());
        if (nullptr == dir)
        {
            return text;
        }
        while (dirent* entry = readdir(dir))
        {
            std::string const name = entry->d_name;
            // Matches ".log" anywhere in the name, so "x.log.1" counts and driver.ini in the same
            // directory does not. Files come in directory order, so text from different files is
            // not in order of time.
            if (name.find(".log") != std::string::npos)
            {
                text += DSTest::ReadFile(m_dir.Path() + "/" + name);
            }
        }
        closedir(dir);
        return text;
    }

    std::vector<std::pair<std::string, std::string>>
    Base(std::vector<std::pair<std::string, std::string>> const& in_more)
    {
        // Port 1 on loopback: nobody listens, so the session fails at once after the read.
        std::vector<std::pair<std::string, std::string>> values = {
            {"Server", "127.0.0.1"}, {"Port", "1"}, {"UID", "someone"}, {"PWD", "s3cret-Pa55"}, {"Database", "db"}};
        for (auto const& more : in_more)
        {
            bool replaced = false;
            for (auto& value : values)
            {
                // Names are compared exactly: "Port" replaces the default in its place, while
                // "port" would be appended as a further setting.
                if (value.first == more.first)
                {
                    value.second = more.second;
                    replaced = true;
                }
            }
            if (!replaced)
            {
                values.push_back(more);
            }
        }
        return values;
    }

    // Reports an ErrorException as a test failure with its state, key and parameters. The rest of
    // the body is skipped, but the test goes on after this call.
    void Checked(std::function<void()> const& in_body)
    {
        try
        {
            in_body();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            ADD_FAILURE() << Describe(e);
        }
    }
}

// Every test of the program ends within this bound or fails by name: a call into the driver that
// waits for itself on a test's thread has no bound of its own.
static bool const s_watched = KadroTest::WatchEveryTest(std::chrono::seconds(300));
