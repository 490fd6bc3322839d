// Bound fetch and SQLGetData through a driver manager beside a plain drain through the protocol
// client:
//
//   bench_driver_fetch [--rows N] [--row-array N] [--mode NAME]... [--road NAME]... [--profile]
//                      [--repeat N]
//
// One query of N rows (default 1,000,000) and ten mixed columns (integers, bigint, numeric,
// text, timestamp, float, boolean) through the stand-in, as an application reads it: unixODBC
// loads the driver and the application reads by one or more roads (--road, repeatable):
//
//   block             the ten columns bound column-wise to typed C buffers (int, short, bigint,
//                     double, char[32], timestamp, double, bit, int, float) with a row array of
//                     1000 (or --row-array N), SQLFetch to the end (the only road without --road)
//   getdata-char      SQLFetch of one row, then SQLGetData of every cell as SQL_C_CHAR
//   getdata-wchar     the same as SQL_C_WCHAR
//   getdata-typed     the same into the block road's typed C buffers, one cell each
//   pyodbc-fetchall   pyodbc's cursor.fetchall() in a Python process of its own
//   pyodbc-fetchmany  pyodbc's cursor.fetchmany(10000) to the end, the same way
//
// Each retrieval mode is a connection setting: "single row" (SingleRowMode), "server cursor"
// (UseDeclareFetch, 1000 rows a fetch), "in memory" (the default) and "copied rows"
// (UseMultipleStatements). The drain reads the same query with the protocol client and strtod
// on every cell; "receive" drains without parsing. --mode runs only the named modes; --profile
// leaves the drains out. Reported per mode (and road, "<mode> / <road>", when --road is given):
// wall and CPU milliseconds (kernel time apart), CPU seconds per ten million cells, and the peak
// resident size (the streaming modes run first, so their peak is their own; a pyodbc road
// reports its Python process's). KADRO_BENCH_WORKERS=N asks the driver for N bulk-conversion
// workers (the connection setting BulkWorkers; none by default). --repeat N executes the query N times on one
// connection and statement: the first result is reported as "<label>, first", the later ones by
// their median CPU under the label (what a connection's later results cost).

#include "../common/FetchWorkload.h"
#include "DriverManager.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using namespace KadroBench;

    // The application's row array: set once by --row-array before any fetch.
    SQLULEN s_rowArray = 1000;
    // Executions of the query on one connection, set by --repeat.
    long s_repeat = 1;
    constexpr SQLLEN TEXT_ROOM = 32;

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
                columns.push_back({types[c], widths[c], std::vector<char>(static_cast<size_t>(widths[c]) * s_rowArray),
                                   std::vector<SQLLEN>(s_rowArray)});
        }
    };

    struct Mode
    {
        char const* name;
        char const* settings;
    };

    char const* const ROADS[] = {"block",         "getdata-char",    "getdata-wchar",
                                 "getdata-typed", "pyodbc-fetchall", "pyodbc-fetchmany"};

    /// The roads named by --road, or the block road alone, unlabelled.
    struct Roads
    {
        std::vector<std::string> names;
        bool labelled = false;

        Roads(int argc, char** argv)
        {
            for (int i = 1; i + 1 < argc; ++i)
            {
                if (0 != std::strcmp(argv[i], "--road"))
                    continue;
                bool known = false;
                for (char const* road : ROADS)
                    known = known || (0 == std::strcmp(road, argv[i + 1]));
                if (!known)
                {
                    std::fprintf(stderr, "unknown road %s\n", argv[i + 1]);
                    std::exit(2);
                }
                names.push_back(argv[i + 1]);
                labelled = true;
            }
            if (names.empty())
                names.push_back("block");
        }

        std::string Label(Mode const& in_mode, std::string const& in_road) const
        {
            return labelled ? std::string(in_mode.name) + " / " + in_road : std::string(in_mode.name);
        }
    };

    /// The C type a SQLGetData road reads every cell as.
    SQLSMALLINT GetDataType(std::string const& in_road)
    {
        if ("getdata-typed" == in_road)
            return 0;
        return ("getdata-wchar" == in_road) ? SQL_C_WCHAR : SQL_C_CHAR;
    }

    /// Every cell of the result by SQLGetData, one row per SQLFetch, as in_cType (0: each column
    /// as the block road binds it); the rows read, or -1.
    long ReadByGetData(DriverManager& io_dm, SQLHSTMT in_stmt, SQLSMALLINT in_cType, double& io_check)
    {
        SQLCHAR cell[256];
        SQLLEN length = 0;
        long rows = 0;
        SQLRETURN rc = SQL_SUCCESS;
        Buffers const typed;
        while (SQL_SUCCEEDED(rc = io_dm.fetch(in_stmt)))
        {
            for (SQLUSMALLINT c = 1; c <= 10; ++c)
            {
                SQLSMALLINT const cType = (0 == in_cType) ? typed.columns[c - 1].cType : in_cType;
                SQLLEN const room = (0 == in_cType) ? typed.columns[c - 1].width : SQLLEN(sizeof cell);
                if (!SQL_SUCCEEDED(io_dm.getData(in_stmt, c, cType, cell, room, &length)))
                    return -1;
            }
            io_check += static_cast<double>(length);
            ++rows;
        }
        return (SQL_NO_DATA == rc) ? rows : -1;
    }

    /// The pyodbc roads: a Python process of its own connects, runs the query and reads it to the
    /// end; its report line is printed as it stands. False when it fails.
    bool FetchByPyodbc(std::string const& in_label, std::string const& in_connection, std::string const& in_sql,
                       std::string const& in_road)
    {
        std::string const method = (in_road == "pyodbc-fetchall") ? "fetchall" : "fetchmany";
        return RunPython(
            {KADRO_BENCH_PYODBC_SCRIPT, in_label.c_str(), in_connection.c_str(), in_sql.c_str(), method.c_str()});
    }

    /// Connects, runs the query and reads it to the end by the road; false with the diagnostics.
    bool FetchMode(DriverManager& io_dm, SQLHENV in_env, std::string const& in_connection, Mode const& in_mode,
                   std::string const& in_sql, Roads const& in_roads, std::string const& in_road)
    {
        if (0 == in_road.compare(0, 7, "pyodbc-"))
            return FetchByPyodbc(in_roads.Label(in_mode, in_road), in_connection + in_mode.settings, in_sql, in_road);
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
        bool const block = ("block" == in_road);
        Buffers buffers;
        SQLULEN fetchedNow = 0;
        if (block)
        {
            io_dm.setStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
            io_dm.setStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(s_rowArray), 0);
            io_dm.setStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetchedNow, 0);
            for (SQLUSMALLINT c = 0; c < 10; ++c)
            {
                Buffers::Column& column = buffers.columns[c];
                io_dm.bindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), column.cType, column.data.data(), column.width,
                              column.lengths.data());
            }
        }
        std::vector<SQLCHAR> sql(in_sql.begin(), in_sql.end());
        sql.push_back(0);
        bool ok = true;
        double check = 0;
        // Each run's rows, wall, CPU and kernel milliseconds.
        std::vector<std::vector<double>> runs;
        for (long run = 0; ok && (run < s_repeat); ++run)
        {
            double const wall = WallMs();
            double const cpu = CpuMs();
            double const sys = SysMs();
            ok = SQL_SUCCEEDED(io_dm.execDirect(stmt, sql.data(), SQL_NTS));
            long rows = 0;
            if (ok && block)
            {
                SQLRETURN rc = SQL_SUCCESS;
                while (SQL_SUCCEEDED(rc = io_dm.fetch(stmt)))
                {
                    rows += static_cast<long>(fetchedNow);
                    check += reinterpret_cast<SQLDOUBLE const*>(buffers.columns[6].data.data())[0];
                }
                ok = (SQL_NO_DATA == rc);
            }
            else if (ok)
            {
                rows = ReadByGetData(io_dm, stmt, GetDataType(in_road), check);
                ok = (rows >= 0);
            }
            // The result is freed with its cursor, before the next run executes.
            io_dm.closeCursor(stmt);
            runs.push_back({static_cast<double>(rows), WallMs() - wall, CpuMs() - cpu, SysMs() - sys});
        }
        if (ok)
        {
            std::string const label = in_roads.Label(in_mode, in_road);
            if (runs.size() > 1)
            {
                // The first result of the connection apart; the later ones by their median CPU.
                ReportFetch((label + ", first").c_str(), static_cast<long>(runs[0][0]), runs[0][1], runs[0][2],
                            runs[0][3]);
                runs.erase(runs.begin());
                std::sort(runs.begin(), runs.end(),
                          [](std::vector<double> const& a, std::vector<double> const& b) { return a[2] < b[2]; });
            }
            std::vector<double> const& median = runs[runs.size() / 2];
            ReportFetch(label.c_str(), static_cast<long>(median[0]), median[1], median[2], median[3]);
        }
        else
            io_dm.PrintDiagnostics(SQL_HANDLE_STMT, stmt);
        if (check < 0)
            std::printf(" ");
        io_dm.freeHandle(SQL_HANDLE_STMT, stmt);
        io_dm.disconnect(dbc);
        io_dm.freeHandle(SQL_HANDLE_DBC, dbc);
        return ok;
    }

    /// The same query drained by the protocol client, on a connection of its own.
    bool Drain(KadroTest::PgServer& in_server, std::string const& in_sql, char const* in_name)
    {
        std::string const port = std::to_string(in_server.StandinPort());
        char const* const keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "sslrootcert", nullptr};
        char const* const values[] = {"localhost",  port.c_str(),  in_server.Database().c_str(), "scram_user",
                                      "scram-pass", "verify-full", in_server.CaFile().c_str(),   nullptr};
        pg_conn* const conn = PQconnectdbParams(keys, values, 0);
        bool const ok = (CONNECTION_OK == PQstatus(conn));
        if (ok)
            DrainAndReport(conn, in_sql, in_name);
        else
            std::fprintf(stderr, "protocol client: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return ok;
    }
}

int main(int argc, char** argv)
{
    FetchOptions const options(argc, argv);
    Roads const roads(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
    {
        if ((0 == std::strcmp(argv[i], "--row-array")) && (std::atol(argv[i + 1]) > 0))
            s_rowArray = static_cast<SQLULEN>(std::atol(argv[i + 1]));
        if ((0 == std::strcmp(argv[i], "--repeat")) && (std::atol(argv[i + 1]) > 0))
            s_repeat = std::atol(argv[i + 1]);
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
    std::string const sql = FetchQuery(options.rows);
    char const* const workers = std::getenv("KADRO_BENCH_WORKERS");
    std::string const connection =
        "DRIVER={" + odbc.DriverName() + "};SERVER=localhost;PORT=" + std::to_string(server.StandinPort()) +
        ";DATABASE=" + server.Database() + ";SSLMODE=verify-full;SSLCertPath=" + server.CaFile() +
        ";UID=scram_user;PWD=scram-pass;" +
        ((nullptr != workers) ? "BulkWorkers=" + std::to_string(std::atol(workers)) + ";" : std::string());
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
        if (!options.Runs(mode.name))
            continue;
        if (FetchOptions::IsReference(mode.name))
            ok = Drain(server, sql, mode.name) && ok;
        else
        {
            for (std::string const& road : roads.names)
                ok = FetchMode(dm, env, connection, mode, sql, roads, road) && ok;
        }
    }
    dm.freeHandle(SQL_HANDLE_ENV, env);
    // The library stays loaded: unixODBC may still hold the driver's threads.
    return ok ? 0 : 1;
}
