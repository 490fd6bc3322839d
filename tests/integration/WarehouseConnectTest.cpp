// Generic clients connecting to the warehouse stand-in through unixODBC: pyodbc with a DSN and
// with a driver name, a host name the server's certificate does not name under verify-full, and
// the finest logging, which must never write a password down.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

using namespace KadroTest;

namespace
{
    // Debian's interpreter: pyodbc is installed for it, not for another python3 on PATH.
    const char* const PYTHON = "/usr/bin/python3";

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

    /// A name of this machine, other than the ones in the server's certificate, that resolves to
    /// 127.0.0.1 where the stand-in listens; empty when there is none.
    std::string UncertifiedLoopbackName()
    {
        char host[256] = {};
        std::vector<std::string> candidates;
        if (0 == gethostname(host, sizeof host - 1))
            candidates.push_back(host);
        candidates.push_back("localhost.localdomain");
        for (const std::string& name : candidates)
        {
            if (name.empty() || "localhost" == name)
                continue;
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (0 != getaddrinfo(name.c_str(), nullptr, &hints, &found))
                continue;
            bool loopback = false;
            for (addrinfo* at = found; at; at = at->ai_next)
            {
                const auto* address = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
                loopback = loopback || (htonl(INADDR_LOOPBACK) == address->sin_addr.s_addr);
            }
            freeaddrinfo(found);
            if (loopback)
                return name;
        }
        return std::string();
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

// Under verify-full a host name the certificate does not name is refused, though the address is
// the stand-in's own, both through SQLDriverConnect and through isql.
TEST_F(WarehouseConnectTest, VerifyFullRefusesAHostNameTheCertificateDoesNotName)
{
    const std::string host = UncertifiedLoopbackName();
    if (host.empty())
        GTEST_SKIP() << "no name other than localhost resolves to 127.0.0.1 here";
    const std::string match = "does not match host name \"" + host + "\"";

    const CommandResult probe = RunCommand(
        {KADRO_ODBC_PROBE, "libodbc.so.2", DriverString(host) + ";UID=scram_user;PWD=scram-pass"}, UnixOdbc());
    EXPECT_EQ(1, probe.exitCode) << probe.output;
    EXPECT_TRUE(Has(probe, "connect=-1")) << probe.output;
    EXPECT_TRUE(Has(probe, match)) << probe.output;

    m_odbc.AddDsn("KadroWrongHost", ServerKeys(host));
    const CommandResult isql =
        RunCommand({"sh", "-c", "isql -v KadroWrongHost scram_user scram-pass < /dev/null"}, UnixOdbc());
    EXPECT_FALSE(Has(isql, "Connected!")) << isql.output;
    EXPECT_TRUE(Has(isql, match)) << isql.output;
    EXPECT_NE(0, isql.exitCode);

    // The same connection string with the certified name connects: only the name differs.
    const CommandResult good = RunCommand(
        {KADRO_ODBC_PROBE, "libodbc.so.2", DriverString("localhost") + ";UID=scram_user;PWD=scram-pass"}, UnixOdbc());
    EXPECT_EQ(0, good.exitCode) << good.output;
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
    std::ofstream(dir + "/odbcinst.ini", std::ios::app)
        << "\n[ODBC]\nTrace = Yes\nTraceFile = " << dir << "/unixodbc.trace\n";

    const std::string connection = "DSN=KadroWarehouse;UID=scram_user;" + std::string(GetParam().key) + "=" +
                                   GetParam().secret + ";LogLevel=6;LogPath=" + connectionLogs;
    const CommandResult run =
        RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", connection}, UnixOdbc({"KADRO_VELMARTALVENOR_ODBC_INI=" + ini}));
    EXPECT_EQ(GetParam().connects ? 0 : 1, run.exitCode) << run.output;

    bool driverLog = false;
    bool connectionLog = false;
    bool trace = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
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
