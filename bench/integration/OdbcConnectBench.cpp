// Connect cost through a driver manager beside the protocol client alone:
//
//   bench_odbc_connect [--connects N]
//
// The driver round is what an application pays: SQLAllocHandle for a connection,
// SQLDriverConnect with a DRIVER= string through unixODBC (loaded by name, as an application
// does), SQLDisconnect, SQLFreeHandle; the environment lives across the rounds. The protocol
// client round is PQconnectdbParams + PQfinish with the same server, user and TLS settings.
// Both are SCRAM over TLS verify-full through the stand-in, N rounds in a row. Reported:
// wall-clock milliseconds and CPU milliseconds of this process per connection (the stand-in and
// the server are other processes and not counted).

#include "DriverManager.h"
#include "ProtocolClient/PQClient.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using namespace KadroBench;

    void Report(char const* in_name, int in_count, double in_wall, double in_cpu)
    {
        std::printf("%-26s %4d connects  %8.2f ms/connect  %8.2f ms CPU/connect\n", in_name, in_count,
                    in_wall / in_count, in_cpu / in_count);
    }

    bool ProtocolClientRounds(KadroTest::PgServer& in_server, int in_connects)
    {
        std::string const port = std::to_string(in_server.StandinPort());
        char const* const keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "sslrootcert", nullptr};
        char const* const values[] = {"localhost",  port.c_str(),  in_server.Database().c_str(), "scram_user",
                                      "scram-pass", "verify-full", in_server.CaFile().c_str(),   nullptr};
        double const wall = WallMs();
        double const cpu = CpuMs();
        for (int i = 0; i < in_connects; ++i)
        {
            pg_conn* const conn = PQconnectdbParams(keys, values, 0);
            if (CONNECTION_OK != PQstatus(conn))
            {
                std::fprintf(stderr, "protocol client: %s", PQerrorMessage(conn));
                PQfinish(conn);
                return false;
            }
            PQfinish(conn);
        }
        Report("protocol client", in_connects, WallMs() - wall, CpuMs() - cpu);
        return true;
    }

    bool DriverRounds(KadroTest::PgServer& in_server, KadroTest::OdbcRegistration const& in_odbc, int in_connects)
    {
        DriverManager dm;
        if (!dm.Load())
        {
            std::fprintf(stderr, "unixODBC (libodbc.so.2) cannot be loaded: %s\n", dlerror());
            return false;
        }
        std::string const text =
            "DRIVER={" + in_odbc.DriverName() + "};SERVER=localhost;PORT=" + std::to_string(in_server.StandinPort()) +
            ";DATABASE=" + in_server.Database() + ";SSLMODE=verify-full;SSLCertPath=" + in_server.CaFile() +
            ";UID=scram_user;PWD=scram-pass";
        std::vector<SQLCHAR> connection(text.begin(), text.end());
        connection.push_back(0);

        SQLHENV env = SQL_NULL_HENV;
        dm.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        dm.setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        bool ok = true;
        double wall = 0;
        double cpu = 0;
        // One round first, outside the timing: it loads the driver library.
        for (int i = -1; ok && (i < in_connects); ++i)
        {
            if (0 == i)
            {
                wall = WallMs();
                cpu = CpuMs();
            }
            SQLHDBC dbc = SQL_NULL_HDBC;
            dm.allocHandle(SQL_HANDLE_DBC, env, &dbc);
            SQLRETURN const rc =
                dm.driverConnect(dbc, nullptr, connection.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
            if (!SQL_SUCCEEDED(rc))
            {
                std::fprintf(stderr, "SQLDriverConnect returned %d\n", static_cast<int>(rc));
                dm.PrintDiagnostics(SQL_HANDLE_DBC, dbc);
                ok = false;
            }
            else
            {
                dm.disconnect(dbc);
            }
            dm.freeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (ok)
            Report("driver through unixODBC", in_connects, WallMs() - wall, CpuMs() - cpu);
        dm.freeHandle(SQL_HANDLE_ENV, env);
        // The library stays loaded: unixODBC may still hold the driver's threads.
        return ok;
    }
}

int main(int argc, char** argv)
{
    int connects = 200;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (0 == std::strcmp(argv[i], "--connects"))
            connects = std::atoi(argv[i + 1]);
    }
    if (connects < 1)
    {
        std::fprintf(stderr, "usage: bench_odbc_connect [--connects N]  (N >= 1)\n");
        return 2;
    }
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    KadroTest::OdbcRegistration const odbc;
    // The registration's files, as an application started with them would see them.
    for (std::string const& entry : odbc.UnixOdbcEnv())
    {
        size_t const equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }

    std::printf("SCRAM over TLS verify-full through the stand-in; SQLDriverConnect + SQLDisconnect per round.\n"
                "Statements (SELECT 1 round trips) are measured by bench_odbc_statements.\n");
    if (!ProtocolClientRounds(server, connects) || !DriverRounds(server, odbc, connects))
        return 1;
    return 0;
}
