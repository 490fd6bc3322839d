// What one small statement costs the client: instructions, mutex locks and allocations per call,
// counted by the cost probe (CostProbe.c), never timed.
//
//   bench_statement_cost [--count N] [--case NAME]...
//
// Every case runs a few rounds first, outside the count, then N counted ones (default 2,000):
//   select-1            SQLExecDirect("SELECT 1"), SQLFetch, SQLGetData(SQL_C_SLONG), SQLCloseCursor
//   numresultcols-0     SQLNumResultCols after a DELETE (no result columns)
//   numresultcols-1     SQLNumResultCols after SELECT 1 (one column)
//   bindparameter       SQLBindParameter of one SQL_C_SLONG input parameter
//   prepared-select-param  "SELECT ?" prepared once, then SQLExecute with a new SQL_C_SLONG value,
//                       SQLFetch, SQLGetData(SQL_C_SLONG), SQLCloseCursor
//   described-select-param  "SELECT ?" prepared each round and described before its execution
//                       (SQLNumResultCols, SQLDescribeCol), then SQLExecute with a new SQL_C_SLONG
//                       value, SQLFetch, SQLGetData(SQL_C_SLONG), SQLCloseCursor
//   getdata-typed       SQLGetData(SQL_C_SLONG) of each of 8 columns per row (the fetches left out)
//   getdata-dates       the same of 8 date, timestamp and timestamptz columns into their C structures
//   execdirect-text-once  SQLExecDirect("SELECT ? + <n>") with one bound SQL_C_SLONG, a new text each
//                       time, SQLFetch, SQLGetData(SQL_C_SLONG), SQLCloseCursor
//   pq-exec-select-1    the protocol client's PQexec("SELECT 1"), PQgetvalue, PQclear
//   pq-prepared-select  its PQsendQueryPrepared + PQgetResult of a prepared "SELECT $1" with one text value
//   pq-prepared-insert  its PQsendQueryPrepared + PQgetResult of a prepared one-row INSERT
//   pyodbc-select-param pyodbc's cursor.execute("SELECT ?", i) and fetchone(), in a Python child
//   pyodbc-executemany  pyodbc's executemany of a one-row INSERT (autocommit on, one execute per row)
//   pyodbc-text-once    pyodbc's cursor.execute("SELECT ? + <n>", 1) and fetchone(), a new text each
//                       time: SQLPrepare of it and its one execution
//   pyodbc-alternate-bigint  pyodbc's "SELECT v ... WHERE bigint_id = ?", the id 2^31 - 1 and 2^31 in turn
//   pyodbc-alternate-null    the same text, 2^31 - 1 and None in turn
//   pyodbc-text-once-typed   pyodbc's "SELECT ?, <n>" with an int, a new text each time (the server
//                       types the marker as text)
//   pyodbc-insert-commit     pyodbc's one-row INSERT and commit() in manual commit (the BEGIN goes in
//                       the INSERT's flight: two round trips)
//   pyodbc-insert-once  pyodbc's "INSERT ... VALUES (? + <n>)" with an int, a new text each time, in
//                       autocommit (described in its own flight: one round trip)
// With no --case, all of them. Each case prints "cost | case | N | locks | allocations" on
// standard error (through the probe): run it under LD_PRELOAD=<probe> for the counts, and under
// valgrind --tool=callgrind (with --trace-children=yes for the pyodbc cases) for a dump of each
// case's instructions; scripts/bench-cost.sh does both and prints the figures per call.
// Everything is SCRAM over TLS verify-full through the stand-in, unixODBC loading the built driver
// (or the library KADRO_BENCH_DRIVER names, to count another build the same way).

#include "DriverManager.h"
#include "ProtocolClient/PQClient.h"
#include "TestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using namespace KadroBench;

    /// The probe's marks, from the library itself (opened here when it was not preloaded).
    struct Probe
    {
        void (*begin)(char const*) = nullptr;
        void (*pause)() = nullptr;
        void (*resume)() = nullptr;
        void (*end)(char const*, long) = nullptr;

        bool Load()
        {
            void* const library = dlopen(KADRO_BENCH_COST_PROBE, RTLD_NOW | RTLD_LOCAL);
            if (nullptr == library)
                return false;
            begin = reinterpret_cast<void (*)(char const*)>(dlsym(library, "kadro_cost_begin"));
            pause = reinterpret_cast<void (*)()>(dlsym(library, "kadro_cost_pause"));
            resume = reinterpret_cast<void (*)()>(dlsym(library, "kadro_cost_resume"));
            end = reinterpret_cast<void (*)(char const*, long)>(dlsym(library, "kadro_cost_end"));
            return (nullptr != begin) && (nullptr != pause) && (nullptr != resume) && (nullptr != end);
        }
    };

    struct Statements
    {
        SQLRETURN(*bindParameter)
        (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN,
         SQLLEN*) = nullptr;
        SQLRETURN (*numResultCols)(SQLHSTMT, SQLSMALLINT*) = nullptr;
        SQLRETURN (*freeStmt)(SQLHSTMT, SQLUSMALLINT) = nullptr;
        SQLRETURN (*prepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER) = nullptr;
        SQLRETURN (*execute)(SQLHSTMT) = nullptr;
        SQLRETURN(*describeCol)
        (SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,
         SQLSMALLINT*) = nullptr;

        bool Load(DriverManager& io_dm)
        {
            return io_dm.Bind(bindParameter, "SQLBindParameter") && io_dm.Bind(numResultCols, "SQLNumResultCols") &&
                   io_dm.Bind(freeStmt, "SQLFreeStmt") && io_dm.Bind(prepare, "SQLPrepare") &&
                   io_dm.Bind(execute, "SQLExecute") && io_dm.Bind(describeCol, "SQLDescribeCol");
        }
    };

    SQLCHAR* Text(char const* in_text)
    {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(in_text));
    }

    int const s_warmUp = 20;

    class Bench
    {
    public:
        Bench(KadroTest::PgServer& in_server, KadroTest::OdbcRegistration const& in_odbc, long in_count) :
            m_server(in_server), m_count(in_count), m_table("kadro_cost_" + std::to_string(getpid())),
            m_connection("DRIVER={" + in_odbc.DriverName() + "};SERVER=localhost;PORT=" +
                         std::to_string(in_server.StandinPort()) + ";DATABASE=" + in_server.Database() +
                         ";SSLMODE=verify-full;SSLCertPath=" + in_server.CaFile() + ";UID=kadro_admin;PWD=admin-pass")
        {
        }

        ~Bench()
        {
            if (SQL_NULL_HSTMT != m_stmt)
            {
                Direct(("DROP TABLE IF EXISTS " + m_table).c_str());
                m_dm.freeHandle(SQL_HANDLE_STMT, m_stmt);
            }
            if (SQL_NULL_HDBC != m_dbc)
            {
                m_dm.disconnect(m_dbc);
                m_dm.freeHandle(SQL_HANDLE_DBC, m_dbc);
            }
            if (SQL_NULL_HENV != m_env)
                m_dm.freeHandle(SQL_HANDLE_ENV, m_env);
            PQfinish(m_pq);
        }

        bool Connect()
        {
            if (!m_probe.Load())
            {
                std::fprintf(stderr, "the cost probe (%s) cannot be loaded: %s\n", KADRO_BENCH_COST_PROBE, dlerror());
                return false;
            }
            std::string const port = std::to_string(m_server.StandinPort());
            char const* const keys[] = {"host",     "port",    "dbname",      "user",
                                        "password", "sslmode", "sslrootcert", nullptr};
            char const* const values[] = {"localhost",  port.c_str(),  m_server.Database().c_str(), "kadro_admin",
                                          "admin-pass", "verify-full", m_server.CaFile().c_str(),   nullptr};
            m_pq = PQconnectdbParams(keys, values, 0);
            if (CONNECTION_OK != PQstatus(m_pq))
            {
                std::fprintf(stderr, "protocol client: %s", PQerrorMessage(m_pq));
                return false;
            }
            if (!m_dm.Load() || !m_more.Load(m_dm))
            {
                std::fprintf(stderr, "unixODBC (libodbc.so.2) cannot be loaded: %s\n", dlerror());
                return false;
            }
            if (!m_dm.OpenStatement(m_connection, m_env, m_dbc, m_stmt))
                return false;
            return Direct(("CREATE TABLE " + m_table + " (id integer)").c_str());
        }

        bool Run(std::string const& in_case)
        {
            if ("select-1" == in_case)
                return Measure(in_case, m_count, [this] { return SelectOne(); });
            if ("numresultcols-0" == in_case)
                return NumResultCols(in_case, ("DELETE FROM " + m_table + " WHERE id < 0").c_str(), 0);
            if ("numresultcols-1" == in_case)
                return NumResultCols(in_case, "SELECT 1", 1);
            if ("bindparameter" == in_case)
            {
                SQLINTEGER value = 0;
                bool const ok =
                    Measure(in_case, m_count,
                            [this, &value]
                            {
                                return SQL_SUCCEEDED(m_more.bindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG,
                                                                          SQL_INTEGER, 0, 0, &value, 0, nullptr));
                            });
                m_more.freeStmt(m_stmt, SQL_RESET_PARAMS);
                return ok;
            }
            if ("prepared-select-param" == in_case)
                return PreparedSelect(in_case, false);
            if ("described-select-param" == in_case)
                return PreparedSelect(in_case, true);
            if ("getdata-typed" == in_case)
                return GetDataTyped(in_case, false);
            if ("getdata-dates" == in_case)
                return GetDataTyped(in_case, true);
            if ("execdirect-text-once" == in_case)
                return TextOnce(in_case);
            if ("pq-exec-select-1" == in_case)
                return Measure(in_case, m_count,
                               [this]
                               {
                                   pg_result* const result = PQexec(m_pq, "SELECT 1");
                                   bool const ok =
                                       (RESULT_ROWS == PQresultStatus(result)) && ('1' == PQgetvalue(result, 0, 0)[0]);
                                   PQclear(result);
                                   return ok;
                               });
            if ("pq-prepared-select" == in_case)
                return Prepared(in_case, "SELECT $1", RESULT_ROWS);
            if ("pq-prepared-insert" == in_case)
                return Prepared(in_case, ("INSERT INTO " + m_table + " VALUES ($1)").c_str(), RESULT_COMMAND_DONE);
            if (0 == in_case.compare(0, 7, "pyodbc-"))
                return Pyodbc(in_case);
            std::fprintf(stderr, "unknown case %s\n", in_case.c_str());
            return false;
        }

    private:
        /// Warm-up rounds, then the counted ones between the probe's marks.
        bool Measure(std::string const& in_case, long in_calls, std::function<bool()> const& in_round)
        {
            for (int i = 0; i < s_warmUp; ++i)
                if (!in_round())
                    return false;
            bool ok = true;
            m_probe.begin(in_case.c_str());
            double const cpu = CpuMs();
            for (long i = 0; ok && (i < m_count); ++i)
                ok = in_round();
            double const spent = CpuMs() - cpu;
            m_probe.end(in_case.c_str(), in_calls);
            // CPU time only as a hint beside the counts: the machine's load moves it.
            std::printf("cpu | %s | %.0f ns/call\n", in_case.c_str(), spent * 1e6 / static_cast<double>(in_calls));
            return ok;
        }

        bool SelectOne()
        {
            SQLINTEGER value = 0;
            bool const ok =
                Check(m_dm.execDirect(m_stmt, Text("SELECT 1"), SQL_NTS), SQL_HANDLE_STMT, m_stmt, "SQLExecDirect") &&
                Check(m_dm.fetch(m_stmt), SQL_HANDLE_STMT, m_stmt, "SQLFetch") &&
                Check(m_dm.getData(m_stmt, 1, SQL_C_SLONG, &value, 0, nullptr), SQL_HANDLE_STMT, m_stmt,
                      "SQLGetData") &&
                (1 == value);
            m_dm.closeCursor(m_stmt);
            return ok;
        }

        /// "SELECT ?" executed with a new value each round: prepared once, or (in_describedFirst)
        /// prepared each round, its column counted and described before it runs.
        bool PreparedSelect(std::string const& in_case, bool in_describedFirst)
        {
            SQLINTEGER value = 0;
            if ((!in_describedFirst &&
                 !Check(m_more.prepare(m_stmt, Text("SELECT ?"), SQL_NTS), SQL_HANDLE_STMT, m_stmt, "SQLPrepare")) ||
                !Check(m_more.bindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                                            nullptr),
                       SQL_HANDLE_STMT, m_stmt, "SQLBindParameter"))
                return false;
            bool const ok = Measure(in_case, m_count,
                                    [this, &value, in_describedFirst]
                                    {
                                        SQLINTEGER read = 0;
                                        ++value;
                                        bool const done =
                                            (!in_describedFirst || Describe()) &&
                                            Check(m_more.execute(m_stmt), SQL_HANDLE_STMT, m_stmt, "SQLExecute") &&
                                            Check(m_dm.fetch(m_stmt), SQL_HANDLE_STMT, m_stmt, "SQLFetch") &&
                                            Check(m_dm.getData(m_stmt, 1, SQL_C_SLONG, &read, 0, nullptr),
                                                  SQL_HANDLE_STMT, m_stmt, "SQLGetData") &&
                                            (value == read);
                                        m_dm.closeCursor(m_stmt);
                                        return done;
                                    });
            m_more.freeStmt(m_stmt, SQL_RESET_PARAMS);
            return ok;
        }

        /// Prepares "SELECT ?", then counts and describes its column.
        bool Describe()
        {
            SQLSMALLINT count = 0;
            SQLCHAR name[64];
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            return Check(m_more.prepare(m_stmt, Text("SELECT ?"), SQL_NTS), SQL_HANDLE_STMT, m_stmt, "SQLPrepare") &&
                   Check(m_more.numResultCols(m_stmt, &count), SQL_HANDLE_STMT, m_stmt, "SQLNumResultCols") &&
                   (1 == count) &&
                   Check(
                       m_more.describeCol(m_stmt, 1, name, sizeof(name), &nameLength, &type, &size, &digits, &nullable),
                       SQL_HANDLE_STMT, m_stmt, "SQLDescribeCol");
        }

        /// "SELECT ? + <n>" run directly, a new text each round, with one bound value.
        bool TextOnce(std::string const& in_case)
        {
            SQLINTEGER value = 1;
            if (!Check(m_more.bindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                                            nullptr),
                       SQL_HANDLE_STMT, m_stmt, "SQLBindParameter"))
                return false;
            long next = 0;
            bool const ok = Measure(in_case, m_count,
                                    [this, &next]
                                    {
                                        std::string const sql = "SELECT ? + " + std::to_string(++next);
                                        SQLINTEGER read = 0;
                                        bool const done =
                                            Check(m_dm.execDirect(m_stmt, Text(sql.c_str()), SQL_NTS), SQL_HANDLE_STMT,
                                                  m_stmt, "SQLExecDirect") &&
                                            Check(m_dm.fetch(m_stmt), SQL_HANDLE_STMT, m_stmt, "SQLFetch") &&
                                            Check(m_dm.getData(m_stmt, 1, SQL_C_SLONG, &read, 0, nullptr),
                                                  SQL_HANDLE_STMT, m_stmt, "SQLGetData") &&
                                            (next + 1 == read);
                                        m_dm.closeCursor(m_stmt);
                                        return done;
                                    });
            m_more.freeStmt(m_stmt, SQL_RESET_PARAMS);
            return ok;
        }

        bool NumResultCols(std::string const& in_case, char const* in_sql, SQLSMALLINT in_expected)
        {
            if (!Direct(in_sql))
                return false;
            bool const ok =
                Measure(in_case, m_count,
                        [this, in_expected]
                        {
                            SQLSMALLINT count = -1;
                            return SQL_SUCCEEDED(m_more.numResultCols(m_stmt, &count)) && (in_expected == count);
                        });
            m_dm.closeCursor(m_stmt);
            return ok;
        }

        /// Eight integer columns a row (in_dates: dates, timestamps and timestamps with time zone),
        /// each read with SQLGetData; the fetches are left out.
        bool GetDataTyped(std::string const& in_case, bool in_dates)
        {
            int const columns = 8;
            std::string const rows = "generate_series(1, " + std::to_string(m_count + s_warmUp) + ") AS i";
            std::string const sql =
                in_dates ? "SELECT d, t, z, d, t, z, d, t FROM (SELECT date '2000-01-01' + i % 300 AS d, "
                           "timestamp '2000-01-01' + i * interval '1.5 second' AS t, "
                           "timestamptz '2000-01-01 00:00:00+00' + i * interval '1 minute' AS z FROM " +
                               rows + ") AS v"
                         : "SELECT i, i, i, i, i, i, i, i FROM " + rows;
            if (!Direct(sql.c_str()))
                return false;
            bool ok = true;
            auto row = [&](long in_expected)
            {
                ok = ok && Check(m_dm.fetch(m_stmt), SQL_HANDLE_STMT, m_stmt, "SQLFetch");
                return in_expected;
            };
            auto cells = [&](long in_expected)
            {
                for (SQLUSMALLINT c = 1; ok && (c <= columns); ++c)
                {
                    if (in_dates)
                    {
                        // Columns 1, 4 and 7 are dates, the others timestamps.
                        SQL_TIMESTAMP_STRUCT value = {};
                        bool const date = (1 == c % 3);
                        ok = Check(m_dm.getData(m_stmt, c, date ? SQL_C_TYPE_DATE : SQL_C_TYPE_TIMESTAMP, &value,
                                                sizeof value, nullptr),
                                   SQL_HANDLE_STMT, m_stmt, "SQLGetData") &&
                             (2000 == value.year);
                        continue;
                    }
                    SQLINTEGER value = 0;
                    ok = Check(m_dm.getData(m_stmt, c, SQL_C_SLONG, &value, 0, nullptr), SQL_HANDLE_STMT, m_stmt,
                               "SQLGetData") &&
                         (in_expected == value);
                }
            };
            for (long i = 1; ok && (i <= s_warmUp); ++i)
                cells(row(i));
            m_probe.begin(in_case.c_str());
            for (long i = s_warmUp + 1; ok && (i <= s_warmUp + m_count); ++i)
            {
                m_probe.pause();
                row(i);
                m_probe.resume();
                cells(i);
            }
            m_probe.end(in_case.c_str(), m_count * columns);
            m_dm.closeCursor(m_stmt);
            return ok;
        }

        bool Prepared(std::string const& in_case, char const* in_sql, ResultStatusType in_status)
        {
            std::string const name = "cost_" + in_case;
            pg_result* const prepared = PQprepare(m_pq, name.c_str(), in_sql, 1, nullptr);
            bool const ready = (RESULT_COMMAND_DONE == PQresultStatus(prepared));
            PQclear(prepared);
            if (!ready)
            {
                std::fprintf(stderr, "protocol client: %s", PQerrorMessage(m_pq));
                return false;
            }
            long next = 0;
            return Measure(in_case, m_count,
                           [&]
                           {
                               std::string const text = std::to_string(++next);
                               char const* const values[] = {text.c_str()};
                               bool ok = (1 == PQsendQueryPrepared(m_pq, name.c_str(), 1, values, nullptr, nullptr, 0));
                               for (pg_result* result = PQgetResult(m_pq); nullptr != result;
                                    result = PQgetResult(m_pq))
                               {
                                   ok = ok && (in_status == PQresultStatus(result)) &&
                                        ((RESULT_ROWS != in_status) || (text == PQgetvalue(result, 0, 0)));
                                   PQclear(result);
                               }
                               return ok;
                           });
        }

        /// A Python child runs the case through pyodbc and the probe's marks (through ctypes).
        bool Pyodbc(std::string const& in_case)
        {
            std::string const count = std::to_string(m_count);
            std::string const warmUp = std::to_string(s_warmUp);
            return RunPython({KADRO_BENCH_PYODBC_COST_SCRIPT, KADRO_BENCH_COST_PROBE, m_connection.c_str(),
                              in_case.c_str(), count.c_str(), warmUp.c_str(), m_table.c_str()});
        }

        bool Direct(char const* in_sql)
        {
            SQLRETURN const rc = m_dm.execDirect(m_stmt, Text(in_sql), SQL_NTS);
            return (SQL_NO_DATA == rc) || Check(rc, SQL_HANDLE_STMT, m_stmt, in_sql);
        }

        bool Check(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, char const* in_call) const
        {
            return m_dm.Check(in_rc, in_type, in_handle, in_call);
        }

        KadroTest::PgServer& m_server;
        long const m_count;
        std::string const m_table;
        std::string const m_connection;
        Probe m_probe;
        DriverManager m_dm;
        Statements m_more;
        pg_conn* m_pq = nullptr;
        SQLHENV m_env = SQL_NULL_HENV;
        SQLHDBC m_dbc = SQL_NULL_HDBC;
        SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    };
}

int main(int argc, char** argv)
{
    long count = 2000;
    std::vector<std::string> cases;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (0 == std::strcmp(argv[i], "--count"))
            count = std::atol(argv[i + 1]);
        else if (0 == std::strcmp(argv[i], "--case"))
            cases.emplace_back(argv[i + 1]);
    }
    if (count < 1)
    {
        std::fprintf(stderr, "usage: bench_statement_cost [--count N] [--case NAME]...\n");
        return 2;
    }
    if (cases.empty())
        cases = {"select-1",
                 "numresultcols-0",
                 "numresultcols-1",
                 "bindparameter",
                 "prepared-select-param",
                 "described-select-param",
                 "getdata-typed",
                 "getdata-dates",
                 "execdirect-text-once",
                 "pq-exec-select-1",
                 "pq-prepared-select",
                 "pq-prepared-insert",
                 "pyodbc-select-param",
                 "pyodbc-executemany",
                 "pyodbc-text-once",
                 "pyodbc-alternate-bigint",
                 "pyodbc-alternate-null",
                 "pyodbc-text-once-typed",
                 "pyodbc-insert-commit",
                 "pyodbc-insert-once"};
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    // KADRO_BENCH_DRIVER names another build's driver library, for figures before a change.
    char const* const driver = std::getenv("KADRO_BENCH_DRIVER");
    KadroTest::OdbcRegistration const odbc("Velmar Talvenor Test",
                                           (nullptr != driver) ? driver : KadroTest::DriverLibraryPath());
    for (std::string const& entry : odbc.UnixOdbcEnv())
    {
        size_t const equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    Bench bench(server, odbc, count);
    if (!bench.Connect())
        return 1;
    for (std::string const& name : cases)
        if (!bench.Run(name))
        {
            std::fprintf(stderr, "case %s failed\n", name.c_str());
            return 1;
        }
    return 0;
}
