// Generic clients connecting to the warehouse stand-in through unixODBC: pyodbc with a DSN and
// with a driver name, a host name a certificate does not name under verify-full, and
// the finest logging, which must never write a password down.

#include "TestSupport.h"
#include "TlsPeer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

using namespace KadroTest;

namespace
{
    // Connects, reads the server's name and version through SQLGetInfo, disconnects.
    const char* const PYODBC_SCRIPT = R"(
import sys, pyodbc
try:
    c = pyodbc.connect(sys.argv[1])
except pyodbc.Error as e:
    print("state=" + str(e.args[0]))
    print("error=" + str(e))
    sys.exit(1)
print("dbms=" + c.getinfo(pyodbc.SQL_DBMS_NAME))
print("version=" + c.getinfo(pyodbc.SQL_DBMS_VER))
c.close()
print("closed")
)";

    std::vector<std::string> Join(std::vector<std::string> in_a, const std::vector<std::string>& in_b)
    {
        in_a.insert(in_a.end(), in_b.begin(), in_b.end());
        return in_a;
    }

    bool Has(const CommandResult& in_run, const std::string& in_text)
    {
        return std::string::npos != in_run.output.find(in_text);
    }

    /// The rest of the line after "<key>=", empty when missing.
    std::string Value(const CommandResult& in_run, const std::string& in_key)
    {
        const std::string mark = "\n" + in_key + "=";
        const std::string text = "\n" + in_run.output;
        const size_t at = text.find(mark);
        if (std::string::npos == at)
            return std::string();
        const size_t start = at + mark.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    class WarehouseConnectTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroWarehouse", ServerKeys("localhost"));
        }

        static std::vector<std::string> ServerKeys(const std::string& in_host)
        {
            const PgServer& pg = PgServer::Shared();
            return {"Server=" + in_host, "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                    "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()};
        }

        /// The keys as a connection string with the registered driver's name.
        std::string DriverString(const std::string& in_host) const
        {
            std::string text = "DRIVER={" + m_odbc.DriverName() + "}";
            for (const std::string& key : ServerKeys(in_host))
                text += ";" + key;
            return text;
        }

        std::vector<std::string> UnixOdbc(std::vector<std::string> in_extra = {}) const
        {
            return Join(Join(m_odbc.UnixOdbcEnv(), HostProgramEnv()), in_extra);
        }

        CommandResult Pyodbc(const std::string& in_connection) const
        {
            return RunCommand({PYTHON, "-c", PYODBC_SCRIPT, in_connection}, UnixOdbc());
        }

        OdbcRegistration m_odbc;
    };
}

// pyodbc by DSN and by driver name: connected, the server's name and an ODBC version number
// ("##.##.####") read through SQLGetInfo, then closed.
TEST_F(WarehouseConnectTest, PyodbcConnectsReadsInfoAndDisconnects)
{
    const std::string credentials = ";UID=scram_user;PWD=scram-pass";
    for (const std::string& connection : {"DSN=KadroWarehouse" + credentials, DriverString("localhost") + credentials})
    {
        SCOPED_TRACE(connection);
        const CommandResult run = Pyodbc(connection);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_FALSE(Value(run, "dbms").empty()) << run.output;
        const std::string version = Value(run, "version");
        // The fixture's server is PostgreSQL 15.
        EXPECT_EQ(0u, version.find("15.")) << run.output;
        ASSERT_EQ(10u, version.size()) << run.output;
        for (size_t i = 0; i < version.size(); ++i)
            EXPECT_TRUE((2 == i || 5 == i) ? ('.' == version[i]) : (0 != isdigit(version[i]))) << version;
        EXPECT_TRUE(Has(run, "\nclosed")) << run.output;
    }
}

// A wrong password reaches pyodbc as SQLSTATE 28000, with the server's refusal in the text.
TEST_F(WarehouseConnectTest, PyodbcReportsAWrongPassword)
{
    const CommandResult run = Pyodbc("DSN=KadroWarehouse;UID=scram_user;PWD=wrong-password");
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ("28000", Value(run, "state")) << run.output;
    EXPECT_TRUE(Has(run, "scram_user")) << run.output;
}

// Under verify-full a host name the certificate does not name is refused, though it is the host the
// driver reached, both through SQLDriverConnect and through isql; without the name check the same
// certificate passes (the peer then closes).
TEST_F(WarehouseConnectTest, VerifyFullRefusesAHostNameTheCertificateDoesNotName)
{
    TempDir dir;
    const PeerCertificate certificate(CertSpec{{"elsewhere.kadro.test"}, {}, "elsewhere.kadro.test"},
                                      dir.Path() + "/peer.crt");
    TlsPeer peer(certificate.cert, certificate.key, TLS1_3_VERSION);
    const auto keys = [&](const std::string& in_mode) -> std::vector<std::string>
    {
        return {"Server=localhost", "Port=" + std::to_string(peer.Port()), "Database=db", "SSLmode=" + in_mode,
                "SSLCertPath=" + certificate.path};
    };
    const auto connection = [&](const std::string& in_mode)
    {
        std::string text = "DRIVER={" + m_odbc.DriverName() + "}";
        for (const std::string& key : keys(in_mode))
            text += ";" + key;
        return text + ";UID=scram_user;PWD=scram-pass";
    };
    const std::string match = "does not match host name \"localhost\"";

    const CommandResult probe = RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", connection("verify-full")}, UnixOdbc());
    EXPECT_EQ(1, probe.exitCode) << probe.output;
    EXPECT_TRUE(Has(probe, "connect=-1")) << probe.output;
    EXPECT_TRUE(Has(probe, match)) << probe.output;

    m_odbc.AddDsn("KadroWrongHost", keys("verify-full"));
    const CommandResult isql =
        RunCommand({"sh", "-c", "isql -v KadroWrongHost scram_user scram-pass < /dev/null"}, UnixOdbc());
    EXPECT_FALSE(Has(isql, "Connected!")) << isql.output;
    EXPECT_TRUE(Has(isql, match)) << isql.output;
    EXPECT_NE(0, isql.exitCode);

    // Only the name check refused it: verify-ca completes the handshake with the same certificate.
    // (At least one more: the refused connects' handshakes may still be counted late on a busy machine.)
    const int handshakes = peer.Handshakes();
    const CommandResult ca = RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", connection("verify-ca")}, UnixOdbc());
    EXPECT_FALSE(Has(ca, "does not match")) << ca.output;
    EXPECT_LE(handshakes + 1, peer.Handshakes()) << ca.output;
}

struct SecretCase
{
    const char* name;
    const char* key;    // the key that carries the secret in the connection string
    const char* secret; // a value that must appear in no file
    bool connects;
    // unixODBC's trace echoes the application's connection string, hiding the value of "PWD"
    // alone (upper case): under any other key the driver manager, not the driver, writes it.
    bool managerTraceHides;
};

void PrintTo(const SecretCase& in_case, std::ostream* out_stream)
{
    *out_stream << in_case.name;
}

class WarehouseSecretLogTest : public WarehouseConnectTest, public ::testing::WithParamInterface<SecretCase>
{
};

// Driver-wide and connection logs at the finest level, and unixODBC's own trace, after a
// connect: they were written, and not one holds the secret.
TEST_P(WarehouseSecretLogTest, NoLogOrTraceHoldsThePassword)
{
    const std::string dir = m_odbc.Dir();
    const std::string driverLogs = dir + "/driver-logs";
    const std::string connectionLogs = dir + "/connection-logs";
    std::filesystem::create_directories(driverLogs);
    std::filesystem::create_directories(connectionLogs);
    const std::string ini = dir + "/kadro.velmartalvenorodbc.ini";
    std::ofstream(ini) << "[Driver]\nLogLevel=6\nLogPath=" << driverLogs << "\n";
    // unixODBC keeps at most 62 characters of the trace file's name: its folder's name is short,
    // whatever TMPDIR is.
    const TempDir traceDir("/tmp");
    std::ofstream(dir + "/odbcinst.ini", std::ios::app)
        << "\n[ODBC]\nTrace = Yes\nTraceFile = " << traceDir.Path() << "/unixodbc.trace\n";

    const std::string connection = "DSN=KadroWarehouse;UID=scram_user;" + std::string(GetParam().key) + "=" +
                                   GetParam().secret + ";LogLevel=6;LogPath=" + connectionLogs;
    const CommandResult run =
        RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", connection}, UnixOdbc({"KADRO_VELMARTALVENOR_ODBC_INI=" + ini}));
    EXPECT_EQ(GetParam().connects ? 0 : 1, run.exitCode) << run.output;

    bool driverLog = false;
    bool connectionLog = false;
    bool trace = false;
    std::vector<std::filesystem::directory_entry> entries(std::filesystem::recursive_directory_iterator(dir), {});
    entries.insert(entries.end(), std::filesystem::directory_iterator(traceDir.Path()), {});
    for (const auto& entry : entries)
    {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const bool managerTrace = std::string::npos != path.find("unixodbc.trace");
        if (!managerTrace || GetParam().managerTraceHides)
        {
            EXPECT_EQ(std::string::npos, text.find(GetParam().secret)) << path;
        }
        driverLog = driverLog || ((0 == path.rfind(driverLogs, 0)) && !text.empty());
        connectionLog = connectionLog || ((0 == path.rfind(connectionLogs, 0)) && !text.empty());
        trace = trace || (managerTrace && !text.empty());
    }
    EXPECT_TRUE(driverLog) << "no driver log written";
    EXPECT_TRUE(connectionLog) << "no connection log written";
    EXPECT_TRUE(trace) << "no unixODBC trace written";
    // The program's own output (diagnostics) does not repeat it either.
    EXPECT_FALSE(Has(run, GetParam().secret)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(PasswordKeys, WarehouseSecretLogTest,
                         ::testing::Values(SecretCase{"PWD", "PWD", "scram-pass", true, true},
                                           SecretCase{"Password", "Password", "scram-pass", true, false},
                                           SecretCase{"LowerCasePwd", "pwd", "scram-pass", true, false},
                                           SecretCase{"EncryptedPassword", "EPWD", "c2VjcmV0LWJsb2ItOTcz", false,
                                                      true}),
                         [](const ::testing::TestParamInfo<SecretCase>& in_info)
                         { return std::string(in_info.param.name); });
