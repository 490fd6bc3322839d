// Bound fetch through a driver manager beside a plain drain through the protocol client:
//
//   bench_driver_fetch [--rows N] [--mode NAME]... [--profile]
//
// One query of N rows (default 1,000,000) and ten mixed columns (integers, bigint, numeric,
// text, timestamp, float, boolean) through the stand-in, as an application reads it: unixODBC
// loads the driver, the ten columns are bound column-wise to typed C buffers (int, short,
// bigint, double, char[32], timestamp, double, bit, int, float) with a row array of 1000, and
// SQLFetch runs to the end. Each retrieval mode is a connection setting: "single row"
// (SingleRowMode), "server cursor" (UseDeclareFetch, 1000 rows a fetch), "in memory" (the
// default) and "copied rows" (UseMultipleStatements). The drain reads the same query with the
// protocol client and strtod on every cell; "receive" drains without parsing. --mode runs only
// the named modes; --profile leaves the drains out. Reported per mode: wall and CPU milliseconds
// (kernel time apart), CPU seconds per ten million cells, and the peak resident size (the
// streaming modes run first, so their peak is their own).

#include "DriverManager.h"
#include "ProtocolClient/PQClient.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
    using namespace KadroBench;

    constexpr SQLULEN ROW_ARRAY = 1000;
    constexpr SQLLEN TEXT_ROOM = 32;

    std::string Query(long in_rows)
    {
        return "select i::int4, (i % 32000)::int2, i::int8 * 1000, i::numeric / 7, 'row ' || i, "
               "timestamp '2020-01-01' + i * interval '1 second', i / 3.0::float8, i % 2 = 0, "
               "(i * 7)::int4, (i % 100)::float4 from generate_series(1, " +
               std::to_string(in_rows) + ") i";
    }

    void Report(char const* in_name, long in_rows, double in_wall, double in_cpu, double in_sys)
    {
        double const cells = static_cast<double>(in_rows) * 10;
        std::printf("%-16s %9ld rows  %9.1f ms wall  %9.1f ms CPU (%6.1f sys)  %6.3f s CPU/10M cells  peak %ld MB\n",
                    in_name, in_rows, in_wall, in_cpu, in_sys, in_cpu / 1e3 * (1e7 / cells), PeakMb());
        std::fflush(stdout);
    }

    /// The application's column-wise buffers: one array per column, one length per cell.
    struct Buffers
    {
        struct Column
        {
            SQLSMALLINT cType;
            SQLLEN width;
            std::vector<char> data;
            std::vector<SQLLEN> lengths;
        };
        std::vector<Column> columns;

        Buffers()
        {
            SQLSMALLINT const types[] = {SQL_C_SLONG,          SQL_C_SSHORT, SQL_C_SBIGINT, SQL_C_DOUBLE, SQL_C_CHAR,
                                         SQL_C_TYPE_TIMESTAMP, SQL_C_DOUBLE, SQL_C_BIT,     SQL_C_SLONG,  SQL_C_FLOAT};
            SQLLEN const widths[] = {sizeof(SQLINTEGER), sizeof(SQLSMALLINT), sizeof(SQLBIGINT),
                                     sizeof(SQLDOUBLE),  TEXT_ROOM,           sizeof(SQL_TIMESTAMP_STRUCT),
                                     sizeof(SQLDOUBLE),  sizeof(SQLCHAR),     sizeof(SQLINTEGER),
                                     sizeof(SQLREAL)};
            for (int c = 0; c < 10; ++c)
                columns.push_back({types[c], widths[c], std::vector<char>(static_cast<size_t>(widths[c]) * ROW_ARRAY),
                                   std::vector<SQLLEN>(ROW_ARRAY)});
        }
    };

    struct Mode
    {
        char const* name;
        char const* settings;
    };

    /// Connects, runs the query, binds and fetches to the end; false with the diagnostics.
    bool FetchMode(DriverManager& io_dm, SQLHENV in_env, std::string const& in_connection, Mode const& in_mode,
                   std::string const& in_sql)
    {
        std::string text = in_connection + in_mode.settings;
        std::vector<SQLCHAR> connection(text.begin(), text.end());
        connection.push_back(0);
        SQLHDBC dbc = SQL_NULL_HDBC;
        io_dm.allocHandle(SQL_HANDLE_DBC, in_env, &dbc);
        if (!SQL_SUCCEEDED(io_dm.driverConnect(dbc, nullptr, connection.data(), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT)))
        {
            io_dm.PrintDiagnostics(SQL_HANDLE_DBC, dbc);
            io_dm.freeHandle(SQL_HANDLE_DBC, dbc);
            return false;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        io_dm.allocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        Buffers buffers;
        SQLULEN fetchedNow = 0;
        io_dm.setStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
        io_dm.setStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(ROW_ARRAY), 0);
        io_dm.setStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetchedNow, 0);
        for (SQLUSMALLINT c = 0; c < 10; ++c)
        {
            Buffers::Column& column = buffers.columns[c];
            io_dm.bindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), column.cType, column.data.data(), column.width,
                          column.lengths.data());
        }
        std::vector<SQLCHAR> sql(in_sql.begin(), in_sql.end());
        sql.push_back(0);
        double const wall = WallMs();
        double const cpu = CpuMs();
        double const sys = SysMs();
        bool ok = SQL_SUCCEEDED(io_dm.execDirect(stmt, sql.data(), SQL_NTS));
        long rows = 0;
        double check = 0;
        SQLRETURN rc = SQL_SUCCESS;
        while (ok && SQL_SUCCEEDED(rc = io_dm.fetch(stmt)))
        {
            rows += static_cast<long>(fetchedNow);
            check += reinterpret_cast<SQLDOUBLE const*>(buffers.columns[6].data.data())[0];
        }
        ok = ok && (SQL_NO_DATA == rc);
        if (ok)
            Report(in_mode.name, rows, WallMs() - wall, CpuMs() - cpu, SysMs() - sys);
        else
            io_dm.PrintDiagnostics(SQL_HANDLE_STMT, stmt);
        if (check < 0)
            std::printf(" ");
        io_dm.closeCursor(stmt);
        io_dm.freeHandle(SQL_HANDLE_STMT, stmt);
        io_dm.disconnect(dbc);
        io_dm.freeHandle(SQL_HANDLE_DBC, dbc);
        return ok;
    }

    /// The same query drained by the protocol client: strtod on every cell, or (receive) none.
    bool Drain(KadroTest::PgServer& in_server, std::string const& in_sql, bool in_parse)
    {
        std::string const port = std::to_string(in_server.StandinPort());
        char const* const keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "sslrootcert", nullptr};
        char const* const values[] = {"localhost",  port.c_str(),  in_server.Database().c_str(), "scram_user",
                                      "scram-pass", "verify-full", in_server.CaFile().c_str(),   nullptr};
        pg_conn* const conn = PQconnectdbParams(keys, values, 0);
        if (CONNECTION_OK != PQstatus(conn))
        {
            std::fprintf(stderr, "protocol client: %s", PQerrorMessage(conn));
            PQfinish(conn);
            return false;
        }
        double const wall = WallMs();
        double const cpu = CpuMs();
        double const sys = SysMs();
        long fetched = 0;
        PQsendQuery(conn, in_sql.c_str());
        for (pg_result* result = PQgetResult(conn); nullptr != result; result = PQgetResult(conn))
        {
            int const n = PQntuples(result);
            double sum = 0;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < 10; ++c)
                    sum += in_parse ? std::strtod(PQgetvalue(result, r, c), nullptr)
                                    : static_cast<double>(PQgetCell(result, r, c).len);
            fetched += n;
            PQclear(result);
            if (sum < 0)
                std::printf(" ");
        }
        Report(in_parse ? "drain" : "receive", fetched, WallMs() - wall, CpuMs() - cpu, SysMs() - sys);
        PQfinish(conn);
        return true;
    }
}

int main(int argc, char** argv)
{
    long rows = 1000000;
    std::set<std::string> only;
    bool reference = true;
    for (int i = 1; i < argc; ++i)
    {
        if (0 == std::strcmp(argv[i], "--profile"))
            reference = false;
        if (i + 1 == argc)
            break;
        if (0 == std::strcmp(argv[i], "--rows"))
            rows = std::atol(argv[i + 1]);
        if (0 == std::strcmp(argv[i], "--mode"))
            only.insert(argv[i + 1]);
    }
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    KadroTest::OdbcRegistration const odbc;
    for (std::string const& entry : odbc.UnixOdbcEnv())
    {
        size_t const equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    DriverManager dm;
    if (!dm.Load())
    {
        std::fprintf(stderr, "unixODBC (libodbc.so.2) cannot be loaded: %s\n", dlerror());
        return 1;
    }
    std::string const sql = Query(rows);
    std::string const connection =
        "DRIVER={" + odbc.DriverName() + "};SERVER=localhost;PORT=" + std::to_string(server.StandinPort()) +
        ";DATABASE=" + server.Database() + ";SSLMODE=verify-full;SSLCertPath=" + server.CaFile() +
        ";UID=scram_user;PWD=scram-pass;";
    SQLHENV env = SQL_NULL_HENV;
    dm.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    dm.setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    std::vector<Mode> const modes = {{"single row", "SingleRowMode=1"},
                                     {"server cursor", "UseDeclareFetch=1;Fetch=1000"},
                                     {"drain", ""},
                                     {"receive", ""},
                                     {"in memory", ""},
                                     {"copied rows", "UseMultipleStatements=1"}};
    bool ok = true;
    for (Mode const& mode : modes)
    {
        bool const drain = (0 == std::strcmp(mode.name, "drain"));
        bool const receive = (0 == std::strcmp(mode.name, "receive"));
        if ((drain || receive) ? !reference : (!only.empty() && (0 == only.count(mode.name))))
            continue;
        ok = ((drain || receive) ? Drain(server, sql, drain) : FetchMode(dm, env, connection, mode, sql)) && ok;
    }
    dm.freeHandle(SQL_HANDLE_ENV, env);
    // The library stays loaded: unixODBC may still hold the driver's threads.
    return ok ? 0 : 1;
}
