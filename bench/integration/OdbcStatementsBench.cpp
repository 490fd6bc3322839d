// Statement costs through a driver manager beside the protocol client alone:
//
//   bench_odbc_statements [--roundtrips N] [--insert-rows N] [--param-array N] [--catalog-tables N]
//
// - "round trips": N executions of SELECT 1 (default 10,000), each fetched and closed
//   (SQLExecDirect, SQLFetch, SQLGetData, SQLCloseCursor), beside PQexec + PQgetvalue + PQclear.
// - "insert": N rows (default 50,000) of (integer, varchar, double) into a table, by a prepared
//   INSERT executed with column-wise parameter arrays of --param-array rows (default 1,000),
//   beside the protocol client running one prepared INSERT of as many rows with as many
//   parameters per array.
// - "SQLColumns": SQLColumns over every column of N tables of 20 columns (default 2,000), fetched
//   to the end, twice (the first call prepares the catalog statement, the second reuses it),
//   beside the protocol client's plain query of the same view (svv_columns). Skipped with a
//   message while the driver answers catalog functions with an error (nothing is created).
// Everything is SCRAM over TLS verify-full through the stand-in, unixODBC loading the built driver
// by name as an application does. One line per measurement:
//   <what> | <driver or protocol client> | <count> | <wall ms> | <CPU ms of this process>

#include "DriverManager.h"
#include "ProtocolClient/PQClient.h"
#include "TestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using namespace KadroBench;

    struct Options
    {
        long roundTrips = 10000;
        long insertRows = 50000;
        long paramArray = 1000;
        long catalogTables = 2000;

        Options(int argc, char** argv)
        {
            for (int i = 1; i + 1 < argc; ++i)
            {
                long const value = std::atol(argv[i + 1]);
                if (0 == std::strcmp(argv[i], "--roundtrips"))
                    roundTrips = value;
                else if (0 == std::strcmp(argv[i], "--insert-rows"))
                    insertRows = value;
                else if (0 == std::strcmp(argv[i], "--param-array"))
                    paramArray = value;
                else if (0 == std::strcmp(argv[i], "--catalog-tables"))
                    catalogTables = value;
            }
        }

        bool Valid() const
        {
            return (roundTrips >= 1) && (insertRows >= 1) && (paramArray >= 1) && (catalogTables >= 0) &&
                   (0 == insertRows % paramArray);
        }
    };

    /// Wall and CPU time from construction to Report.
    class Timing
    {
    public:
        Timing() : m_wall(WallMs()), m_cpu(CpuMs()) {}

        void Report(char const* in_what, char const* in_who, long in_count) const
        {
            std::printf("%-12s | %-15s | %7ld | %10.1f | %10.1f\n", in_what, in_who, in_count, WallMs() - m_wall,
                        CpuMs() - m_cpu);
            std::fflush(stdout);
        }

    private:
        double m_wall;
        double m_cpu;
    };

    /// The protocol client's connection to the same server and user.
    class Reference
    {
    public:
        explicit Reference(KadroTest::PgServer& in_server)
        {
            std::string const port = std::to_string(in_server.StandinPort());
            char const* const keys[] = {"host",     "port",    "dbname",      "user",
                                        "password", "sslmode", "sslrootcert", nullptr};
            char const* const values[] = {"localhost",  port.c_str(),  in_server.Database().c_str(), "kadro_admin",
                                          "admin-pass", "verify-full", in_server.CaFile().c_str(),   nullptr};
            m_conn = PQconnectdbParams(keys, values, 0);
        }
        ~Reference() { PQfinish(m_conn); }
        Reference(Reference const&) = delete;
        Reference& operator=(Reference const&) = delete;

        bool Ok() const { return CONNECTION_OK == PQstatus(m_conn); }
        pg_conn* Conn() const { return m_conn; }

        /// Runs a command; false with the server's message.
        bool Run(std::string const& in_sql) const
        {
            pg_result* const result = PQexec(m_conn, in_sql.c_str());
            ResultStatusType const status = PQresultStatus(result);
            bool const ok = (RESULT_COMMAND_DONE == status) || (RESULT_ROWS == status);
            if (!ok)
                std::fprintf(stderr, "protocol client: %s", PQresultErrorMessage(result));
            PQclear(result);
            return ok;
        }

    private:
        pg_conn* m_conn = nullptr;
    };

    /// unixODBC's functions beyond the shared ones, taken by name the same way.
    struct Statements
    {
        SQLRETURN (*prepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER) = nullptr;
        SQLRETURN (*execute)(SQLHSTMT) = nullptr;
        SQLRETURN(*bindParameter)
        (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN,
         SQLLEN*) = nullptr;
        SQLRETURN (*getData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
        SQLRETURN(*columns)
        (SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
         SQLSMALLINT) = nullptr;

        bool Load(DriverManager& io_dm)
        {
            return io_dm.Bind(prepare, "SQLPrepare") && io_dm.Bind(execute, "SQLExecute") &&
                   io_dm.Bind(bindParameter, "SQLBindParameter") && io_dm.Bind(getData, "SQLGetData") &&
                   io_dm.Bind(columns, "SQLColumns");
        }
    };

    SQLCHAR* Text(std::string const& in_text)
    {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(in_text.c_str()));
    }

    class Bench
    {
    public:
        Bench(KadroTest::PgServer& in_server, KadroTest::OdbcRegistration const& in_odbc, Options const& in_options) :
            m_options(in_options), m_reference(in_server), m_table("kadro_bench_insert_" + std::to_string(getpid())),
            m_schema("kadro_bench_catalog_" + std::to_string(getpid())),
            m_connection("DRIVER={" + in_odbc.DriverName() + "};SERVER=localhost;PORT=" +
                         std::to_string(in_server.StandinPort()) + ";DATABASE=" + in_server.Database() +
                         ";SSLMODE=verify-full;SSLCertPath=" + in_server.CaFile() + ";UID=kadro_admin;PWD=admin-pass")
        {
        }

        ~Bench()
        {
            if (SQL_NULL_HSTMT != m_stmt)
                m_dm.freeHandle(SQL_HANDLE_STMT, m_stmt);
            if (SQL_NULL_HDBC != m_dbc)
            {
                m_dm.disconnect(m_dbc);
                m_dm.freeHandle(SQL_HANDLE_DBC, m_dbc);
            }
            if (SQL_NULL_HENV != m_env)
                m_dm.freeHandle(SQL_HANDLE_ENV, m_env);
            // The library stays loaded: unixODBC may still hold the driver's threads.
        }

        bool Connect()
        {
            if (!m_reference.Ok())
            {
                std::fprintf(stderr, "protocol client: %s", PQerrorMessage(m_reference.Conn()));
                return false;
            }
            if (!m_dm.Load() || !m_more.Load(m_dm))
            {
                std::fprintf(stderr, "unixODBC (libodbc.so.2) cannot be loaded: %s\n", dlerror());
                return false;
            }
            return m_dm.OpenStatement(m_connection, m_env, m_dbc, m_stmt);
        }

        bool RoundTrips()
        {
            bool ok = true;
            {
                Timing const timing;
                for (long i = 0; ok && (i < m_options.roundTrips); ++i)
                {
                    pg_result* const result = PQexec(m_reference.Conn(), "SELECT 1");
                    ok = (RESULT_ROWS == PQresultStatus(result)) && ('1' == PQgetvalue(result, 0, 0)[0]);
                    PQclear(result);
                }
                if (ok)
                    timing.Report("round trips", "protocol client", m_options.roundTrips);
            }
            Timing const timing;
            for (long i = 0; ok && (i < m_options.roundTrips); ++i)
            {
                SQLINTEGER value = 0;
                ok = Check(m_dm.execDirect(m_stmt, Text("SELECT 1"), SQL_NTS), SQL_HANDLE_STMT, m_stmt,
                           "SQLExecDirect") &&
                     Check(m_dm.fetch(m_stmt), SQL_HANDLE_STMT, m_stmt, "SQLFetch") &&
                     Check(m_more.getData(m_stmt, 1, SQL_C_SLONG, &value, 0, nullptr), SQL_HANDLE_STMT, m_stmt,
                           "SQLGetData") &&
                     (1 == value);
                m_dm.closeCursor(m_stmt);
            }
            if (ok)
                timing.Report("round trips", "driver", m_options.roundTrips);
            return ok;
        }

        bool Insert()
        {
            if (!m_reference.Run("CREATE TABLE " + m_table + " (id integer, name varchar(32), amount float8)"))
                return false;
            bool const ok = InsertByProtocolClient() && m_reference.Run("TRUNCATE " + m_table) && InsertByDriver();
            m_reference.Run("DROP TABLE " + m_table);
            return ok;
        }

        bool Columns()
        {
            // A probe first: while the driver refuses catalog functions nothing is built for them.
            // No schema: the catalog-view form, which the stand-in's PostgreSQL runs (a schema that
            // names no external schema takes the information-schema form, the warehouse's SQL that
            // PostgreSQL's grammar refuses).
            SQLRETURN const probe =
                m_more.columns(m_stmt, nullptr, 0, nullptr, 0, Text("pg_class"), SQL_NTS, nullptr, 0);
            if (!SQL_SUCCEEDED(probe))
            {
                SQLCHAR state[6] = {};
                SQLCHAR message[512] = {};
                SQLINTEGER native = 0;
                SQLSMALLINT length = 0;
                m_dm.getDiagRec(SQL_HANDLE_STMT, m_stmt, 1, state, &native, message, sizeof message, &length);
                std::printf("SQLColumns: skipped, the driver answers catalog functions with %s (%s)\n", state, message);
                return true;
            }
            while (SQL_SUCCEEDED(m_dm.fetch(m_stmt)))
            {
            }
            m_dm.closeCursor(m_stmt);
            // The tables' names share a prefix no other table has; 20 columns each.
            std::string const prefix = "kbc" + std::to_string(getpid()) + "t";
            std::string columns = " (id integer PRIMARY KEY";
            for (int c = 1; c < 20; ++c)
                columns += ", c" + std::to_string(c) + ((0 == c % 4) ? " numeric(12,2)" : " varchar(40)");
            columns += ");";
            // The cascading drop at the end would print a notice per table.
            std::string make = "SET client_min_messages TO warning; CREATE SCHEMA " + m_schema + ";";
            for (long t = 0; t < m_options.catalogTables; ++t)
                make += "CREATE TABLE " + m_schema + "." + prefix + std::to_string(t) + columns;
            bool ok = m_reference.Run(make);
            long rows = 0;
            if (ok)
            {
                // The same view, queried plainly.
                Timing const timing;
                pg_result* const result = PQexec(
                    m_reference.Conn(), ("SELECT table_catalog, table_schema, table_name, column_name, data_type, "
                                         "character_maximum_length, numeric_precision, numeric_scale, "
                                         "is_nullable, column_default, ordinal_position FROM svv_columns WHERE "
                                         "table_name LIKE '" +
                                         prefix + "%' ORDER BY 1, 2, 3, 11")
                                            .c_str());
                ok = (RESULT_ROWS == PQresultStatus(result));
                rows = ok ? PQntuples(result) : 0;
                PQclear(result);
                if (ok)
                    timing.Report("SQLColumns", "protocol client", rows);
            }
            for (int pass = 0; ok && (pass < 2); ++pass)
            {
                // The first call of the session prepares the statement (with its description), the
                // second only binds and executes it.
                Timing const timing;
                ok = Check(m_more.columns(m_stmt, nullptr, 0, nullptr, 0, Text(prefix + "%"), SQL_NTS, nullptr, 0),
                           SQL_HANDLE_STMT, m_stmt, "SQLColumns");
                long fetched = 0;
                SQLRETURN rc = SQL_SUCCESS;
                while (ok && SQL_SUCCEEDED(rc = m_dm.fetch(m_stmt)))
                    ++fetched;
                m_dm.closeCursor(m_stmt);
                ok = ok && (SQL_NO_DATA == rc) && (fetched == rows);
                if (ok)
                    timing.Report("SQLColumns", (0 == pass) ? "driver, first call" : "driver", fetched);
                else
                    std::fprintf(stderr, "SQLColumns gave %ld rows, the view %ld\n", fetched, rows);
            }
            m_reference.Run("DROP SCHEMA " + m_schema + " CASCADE");
            return ok;
        }

    private:
        bool Check(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, char const* in_call) const
        {
            return m_dm.Check(in_rc, in_type, in_handle, in_call);
        }

        /// One prepared INSERT of a whole array's rows, its values as text parameters.
        bool InsertByProtocolClient()
        {
            long const rows = m_options.paramArray;
            std::string sql = "INSERT INTO " + m_table + " VALUES ";
            for (long r = 0; r < rows; ++r)
                sql += (r ? ",($" : "($") + std::to_string(3 * r + 1) + ",$" + std::to_string(3 * r + 2) + ",$" +
                       std::to_string(3 * r + 3) + ")";
            pg_result* prepared =
                PQprepare(m_reference.Conn(), "bench_insert", sql.c_str(), static_cast<int>(3 * rows), nullptr);
            bool ok = (RESULT_COMMAND_DONE == PQresultStatus(prepared));
            PQclear(prepared);
            std::vector<std::string> texts(static_cast<size_t>(3 * rows));
            std::vector<char const*> values(texts.size());
            Timing const timing;
            for (long base = 0; ok && (base < m_options.insertRows); base += rows)
            {
                for (long r = 0; r < rows; ++r)
                {
                    long const id = base + r;
                    texts[static_cast<size_t>(3 * r)] = std::to_string(id);
                    texts[static_cast<size_t>(3 * r + 1)] = "name " + std::to_string(id);
                    texts[static_cast<size_t>(3 * r + 2)] = std::to_string(static_cast<double>(id) / 4);
                }
                for (size_t i = 0; i < texts.size(); ++i)
                    values[i] = texts[i].c_str();
                ok = (1 == PQsendQueryPrepared(m_reference.Conn(), "bench_insert", static_cast<int>(values.size()),
                                               values.data(), nullptr, nullptr, 0));
                for (pg_result* result = PQgetResult(m_reference.Conn()); nullptr != result;
                     result = PQgetResult(m_reference.Conn()))
                {
                    ok = ok && (RESULT_COMMAND_DONE == PQresultStatus(result));
                    if (RESULT_COMMAND_DONE != PQresultStatus(result))
                        std::fprintf(stderr, "protocol client: %s", PQresultErrorMessage(result));
                    PQclear(result);
                }
            }
            if (ok)
                timing.Report("insert", "protocol client", m_options.insertRows);
            return ok;
        }

        /// The application's way: a prepared INSERT, column-wise arrays bound once, refilled per
        /// execution.
        bool InsertByDriver()
        {
            size_t const rows = static_cast<size_t>(m_options.paramArray);
            std::vector<SQLINTEGER> ids(rows);
            std::vector<char> names(rows * 32);
            std::vector<SQLLEN> nameLengths(rows, SQL_NTS);
            std::vector<SQLDOUBLE> amounts(rows);
            std::vector<SQLUSMALLINT> statuses(rows);
            SQLULEN processed = 0;
            bool ok = Check(m_more.prepare(m_stmt, Text("INSERT INTO " + m_table + " VALUES (?, ?, ?)"), SQL_NTS),
                            SQL_HANDLE_STMT, m_stmt, "SQLPrepare");
            m_dm.setStmtAttr(m_stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN),
                             0);
            m_dm.setStmtAttr(m_stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
            m_dm.setStmtAttr(m_stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), 0);
            m_dm.setStmtAttr(m_stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
            m_more.bindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids.data(), 0, nullptr);
            m_more.bindParameter(m_stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, names.data(), 32,
                                 nameLengths.data());
            m_more.bindParameter(m_stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, amounts.data(), 0,
                                 nullptr);
            Timing const timing;
            for (long base = 0; ok && (base < m_options.insertRows); base += m_options.paramArray)
            {
                for (size_t r = 0; r < rows; ++r)
                {
                    long const id = base + static_cast<long>(r);
                    ids[r] = static_cast<SQLINTEGER>(id);
                    std::snprintf(&names[r * 32], 32, "name %ld", id);
                    amounts[r] = static_cast<double>(id) / 4;
                }
                ok = Check(m_more.execute(m_stmt), SQL_HANDLE_STMT, m_stmt, "SQLExecute") && (processed == rows);
            }
            if (ok)
                timing.Report("insert", "driver", m_options.insertRows);
            m_dm.setStmtAttr(m_stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
            m_dm.setStmtAttr(m_stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
            m_dm.setStmtAttr(m_stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
            m_dm.closeCursor(m_stmt);
            return ok;
        }

        Options const m_options;
        Reference m_reference;
        std::string const m_table;
        std::string const m_schema;
        std::string const m_connection;
        DriverManager m_dm;
        Statements m_more;
        SQLHENV m_env = SQL_NULL_HENV;
        SQLHDBC m_dbc = SQL_NULL_HDBC;
        SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    };
}

int main(int argc, char** argv)
{
    Options const options(argc, argv);
    if (!options.Valid())
    {
        std::fprintf(stderr, "usage: bench_odbc_statements [--roundtrips N] [--insert-rows N] [--param-array N] "
                             "[--catalog-tables N]  (insert rows a multiple of the array)\n");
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
    Bench bench(server, odbc, options);
    std::printf("%-12s | %-15s | %7s | %10s | %10s\n", "what", "who", "count", "wall ms", "CPU ms");
    bool const ok =
        bench.Connect() && bench.RoundTrips() && bench.Insert() && ((0 == options.catalogTables) || bench.Columns());
    return ok ? 0 : 1;
}
