#ifndef KADRO_TESTS_INTEGRATION_CLOUDSIGNIN_CLOUDSIGNINFIXTURE_H
#define KADRO_TESTS_INTEGRATION_CLOUDSIGNIN_CLOUDSIGNINFIXTURE_H

// The fixture of the cloud sign-in tests: the fake management API and identity providers with
// the tests' certificate authority, a driver registered with the driver managers, a driver-wide
// ini that logs at the finest level and points the sign-in's fixed peers at the fakes, and
// pyodbc runs of connection strings.

#include "CloudClient/core/Kiv.h"
#include "CloudPeers.h"
#include "TestSecrets.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "TextFiles.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace CloudSignIn
{
    using namespace KadroTest;

    // Connects the given number of times in one process, each time reading who it is.
    inline const char* const PYODBC_SCRIPT = R"(
import sys, pyodbc
# A third argument is the login time-out in seconds.
options = {"timeout": int(sys.argv[3])} if len(sys.argv) > 3 else {}
for i in range(int(sys.argv[2])):
    try:
        c = pyodbc.connect(sys.argv[1], **options)
    except pyodbc.Error as e:
        print("state=" + str(e.args[0]))
        print("error=" + str(e))
        sys.exit(1)
    print("user=" + c.execute("select current_user").fetchone()[0])
    c.close()
print("done")
)";

    using KadroTest::ReadFile;

    class CloudSignInTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_runtime = new Kiv::APIUser();
            s_certs = new KivTest::TestCertificates();
            s_management =
                new KivTest::PythonPeer(CLOUD_SIGNIN_DIR "/talvenor_peer.py", {s_certs->certFile, s_certs->keyFile});
            s_idp = new KivTest::PythonPeer(IAM_TEST_DIR "/idp_peer.py",
                                            {s_certs->certFile, s_certs->keyFile, KIV_TEST_DIR});
        }
        static void TearDownTestSuite()
        {
            delete s_idp;
            delete s_management;
            delete s_certs;
            delete s_runtime;
        }

        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            Control(s_management->Url("/_reset"), "{}");
            Control(s_idp->Url("/_reset"), "{}");
            Configure("{\"user\": \"scram_user\", \"password\": \"scram-pass\", \"address\": \"localhost\", "
                      "\"port\": " +
                      std::to_string(pg.StandinPort()) + ", \"expires_in\": 3600}");
            m_logs = m_odbc.Dir() + "/logs";
            std::filesystem::create_directories(m_logs);
            m_ini = m_odbc.Dir() + "/kadro.velmartalvenorodbc.ini";
            std::ofstream(m_ini) << "[Driver]\nLogLevel=6\nLogPath=" << m_logs
                                 << "\nTestTokenServiceEndpoint=" << s_idp->Url("/sts")
                                 << "\nTestAzureAuthorityHost=localhost:" << s_idp->Port() << "\n";
        }

        static std::string Control(const std::string& in_url, const std::string& in_body)
        {
            return KivTest::PeerCall(in_url, in_body, s_certs->caFile);
        }
        static void Configure(const std::string& in_json) { Control(s_management->Url("/_config"), in_json); }

        /// What the management API received: the fields of each request, by name.
        using Request = std::map<std::string, std::string>;
        static std::vector<Request> Requests()
        {
            std::vector<Request> requests;
            std::istringstream lines(Control(s_management->Url("/_requests"), ""));
            std::string line;
            while (std::getline(lines, line))
            {
                Request request;
                std::istringstream fields(line);
                std::string field;
                while (std::getline(fields, field, '\t'))
                {
                    const size_t equals = field.find('=');
                    request[field.substr(0, equals)] = field.substr(equals + 1);
                }
                requests.push_back(request);
            }
            return requests;
        }
        static std::string Field(const Request& in_request, const std::string& in_name)
        {
            const auto found = in_request.find(in_name);
            return (found == in_request.end()) ? "<absent>" : found->second;
        }
        static size_t Count(const std::string& in_action)
        {
            size_t count = 0;
            for (const Request& request : Requests())
            {
                count += (Field(request, "Action") == in_action) ? 1 : 0;
            }
            return count;
        }

        /// The keys of a sign-in without a server: the cluster is looked up.
        std::string Connection(const std::string& in_keys) const
        {
            const PgServer& pg = PgServer::Shared();
            return "DRIVER={" + m_odbc.DriverName() +
                   "};IAM=1;ClusterId=analytics;Region=us-east-1;EndpointUrl=" + s_management->Url("") +
                   ";CaFile=" + s_certs->caFile + ";Database=" + pg.Database() +
                   ";SSLmode=verify-full;SSLCertPath=" + pg.CaFile() + ";" + in_keys;
        }

        /// The environment of a client: the driver manager's files, the driver-wide ini, and a
        /// home and metadata switch that keep the platform's default chain off the machine's own.
        std::vector<std::string> ClientEnv(std::vector<std::string> in_env,
                                           const std::vector<std::string>& in_extra) const
        {
            for (const std::string& entry : HostProgramEnv())
                in_env.push_back(entry);
            in_env.push_back("KADRO_VELMARTALVENOR_ODBC_INI=" + m_ini);
            in_env.push_back("HOME=" + m_odbc.Dir());
            in_env.push_back("KIV_VB3_METADATA_DISABLED=true");
            for (const std::string& entry : in_extra)
                in_env.push_back(entry);
            return in_env;
        }

        /// pyodbc through unixODBC, connecting in_connects times in one process; a login time-out
        /// of 0 leaves the driver's default.
        CommandResult Run(const std::string& in_connection, int in_connects,
                          const std::vector<std::string>& in_env = {}, int in_loginTimeout = 0) const
        {
            std::vector<std::string> argv = {PYTHON, "-c", PYODBC_SCRIPT, in_connection, std::to_string(in_connects)};
            if (0 != in_loginTimeout)
                argv.push_back(std::to_string(in_loginTimeout));
            return RunCommand(argv, ClientEnv(m_odbc.UnixOdbcEnv(), in_env));
        }

        /// How many sign-ins the driver logged (the logs folder's top level).
        size_t SignInsLogged() const
        {
            size_t signIns = 0;
            for (const auto& entry : std::filesystem::directory_iterator(m_logs))
                signIns += KadroTest::CountOccurrences(ReadFile(entry.path().string()), "IAM AuthType");
            return signIns;
        }

        /// No file under the logs folder holds a test secret or one of in_own (what the test made
        /// at run time); some file was written.
        void ExpectNoSecretLogged(const std::vector<std::string>& in_own = {}) const
        {
            size_t written = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(m_logs))
            {
                if (!entry.is_regular_file())
                    continue;
                const std::string text = ReadFile(entry.path().string());
                written += text.size();
                EXPECT_TRUE(HoldsNoSecret(text, in_own)) << entry.path();
            }
            EXPECT_LT(0u, written) << "nothing was logged";
        }

        OdbcRegistration m_odbc;
        std::string m_logs;
        std::string m_ini;

        static inline Kiv::APIUser* s_runtime = nullptr;
        static inline KivTest::TestCertificates* s_certs = nullptr;
        static inline KivTest::PythonPeer* s_management = nullptr;
        static inline KivTest::PythonPeer* s_idp = nullptr;
    };

}

#endif
