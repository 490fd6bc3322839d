#ifndef KADRO_TESTS_SUPPORT_TESTSUPPORT_H
#define KADRO_TESTS_SUPPORT_TESTSUPPORT_H

// Helpers shared by the test programs: running programs, the throwaway
// PostgreSQL server and the private driver-manager registration.

#include <map>
#include <string>
#include <vector>

namespace KadroTest
{
    /// What a finished program printed and how it ended.
    struct CommandResult
    {
        int exitCode = -1;  ///< exit status, or 128 + signal
        std::string output; ///< standard output and standard error, interleaved
    };

    /// The values of every "<key>=" line of a run's output, in order, without the key.
    std::vector<std::string> OutputValues(const CommandResult& in_run, const std::string& in_key);

    /// The first value of a "<key>=" line of a run's output, empty when there is none.
    std::string OutputValue(const CommandResult& in_run, const std::string& in_key);

    /// The SQLSTATEs of the "diag=<state>..." lines right after the first "<step>=" line of a
    /// run's output.
    std::vector<std::string> StatesAfter(const CommandResult& in_run, const std::string& in_step);

    /// The first SQLSTATE after "<step>=", empty when there is none.
    std::string FirstStateAfter(const CommandResult& in_run, const std::string& in_step);

    /// Debian's interpreter: pyodbc is installed for it, not for another python3 on PATH.
    inline const char* const PYTHON = "/usr/bin/python3";

    /// How long a child program may run before RunCommand ends it: a hang fails its own test,
    /// named in the output, long before the shard's time-out.
    constexpr int COMMAND_TIME_LIMIT_SECONDS = 300;

    /// Runs a program (found on PATH) without a shell, with extra environment
    /// entries ("NAME=value") on top of this process's environment. A program (with what it
    /// started) still running after in_timeLimitSeconds is killed: its output then ends with a
    /// line naming the command, and the exit code is 128 + SIGKILL.
    CommandResult RunCommand(const std::vector<std::string>& in_argv, const std::vector<std::string>& in_extraEnv = {},
                             const std::string& in_stdin = std::string(),
                             int in_timeLimitSeconds = COMMAND_TIME_LIMIT_SECONDS);

    /// The folder of the test helper scripts.
    std::string SupportDir();

    /// A TCP port of 127.0.0.1 that was free a moment ago.
    unsigned UnusedLoopbackPort();

    /// The built driver library.
    std::string DriverLibraryPath();

    /// True when this build is instrumented with the address sanitizer.
    bool IsSanitizedBuild();

    /// Environment entries that let an uninstrumented program (isql, iodbctest)
    /// load the instrumented driver: the sanitizer runtime preloaded, and its own
    /// leaks (not ours) not reported. Empty in an uninstrumented build.
    std::vector<std::string> HostProgramEnv();

    /// A fresh private temporary directory, removed by the destructor.
    class TempDir
    {
    public:
        TempDir();
        /// Made directly in in_base (such as "/tmp", for a path a peer cuts when it is long)
        /// instead of under the program's root folder.
        explicit TempDir(const std::string& in_base);
        ~TempDir();
        TempDir(const TempDir&) = delete;
        TempDir& operator=(const TempDir&) = delete;
        const std::string& Path() const { return m_path; }

    private:
        std::string m_path;
    };

    struct PgServerOptions
    {
        std::vector<std::string> confLines; ///< extra postgresql.conf lines
        std::vector<std::string> hbaLines;  ///< extra pg_hba.conf lines, before the defaults
        std::string sqlFile;                ///< statements run once the roles exist
        /// Also start the warehouse stand-in in front of the server, with these
        /// extra arguments.
        bool standin = false;
        std::vector<std::string> standinArgs;
    };

    /// A throwaway PostgreSQL server on 127.0.0.1 (see pgserver.sh for its roles and
    /// certificates), optionally with the warehouse stand-in in front of it. The
    /// constructor starts it and throws std::runtime_error when it cannot; the
    /// destructor stops it. Should the test program die first, a watchdog stops the
    /// server (and the stand-in).
    class PgServer
    {
    public:
        explicit PgServer(const PgServerOptions& in_options = PgServerOptions());
        ~PgServer();
        PgServer(const PgServer&) = delete;
        PgServer& operator=(const PgServer&) = delete;

        /// The server of the ctest fixture "pg" when one runs, else one started (with
        /// the stand-in) for this process and stopped when it exits.
        static PgServer& Shared();

        const std::string& Host() const { return Get("KADRO_PG_HOST"); }
        int Port() const;
        const std::string& Database() const { return Get("KADRO_PG_DATABASE"); }
        /// The database of its own of a test that locks a table of the warehouse's system views
        /// (one of LOCK_DATABASES in pgserver.sh), so that the lock holds up no catalog read of
        /// the tests running beside it; throws for a name not listed there.
        std::string LockDatabase(const std::string& in_test) const;
        const std::string& Dir() const { return Get("KADRO_PG_DIR"); }
        const std::string& CaFile() const { return Get("KADRO_PG_CA"); }
        const std::string& ClientCert() const { return Get("KADRO_PG_CLIENT_CERT"); }
        const std::string& ClientKey() const { return Get("KADRO_PG_CLIENT_KEY"); }
        const std::string& LogFile() const { return Get("KADRO_PG_LOG"); }
        int Pid() const;

        /// The warehouse stand-in in front of the server (TLS with the server's
        /// certificate), when one was started; StandinPort throws otherwise.
        bool HasStandin() const { return m_env.count("KADRO_STANDIN_PORT") > 0; }
        int StandinPort() const;
        int StandinPid() const;
        const std::string& StandinLog() const { return Get("KADRO_STANDIN_LOG"); }

        /// One of the KEY=VALUE lines the start script printed.
        const std::string& Get(const std::string& in_key) const;

        /// Stops the server now and removes its directory.
        void Stop();

        /// Ends the server at once (pg_ctl stop -m immediate), as a crash would; the stand-in
        /// and the directory stay until Stop or the destructor. True when it stopped.
        bool StopImmediately();

    private:
        struct Attach
        {
        };
        PgServer(Attach, std::map<std::string, std::string> in_env);

        std::map<std::string, std::string> m_env;
        bool m_owned = true;
        bool m_running = false;
    };

    /// Private odbcinst.ini and odbc.ini in a temporary directory, registering the
    /// built driver, so that tests load it through a driver manager as an
    /// application does. Nothing outside the directory is touched.
    class OdbcRegistration
    {
    public:
        explicit OdbcRegistration(const std::string& in_driverName = "Velmar Talvenor Test",
                                  const std::string& in_driverPath = DriverLibraryPath());

        /// Adds a DSN section ("KEY=VALUE" entries) for the registered driver, or for
        /// another driver entry when one is named.
        void AddDsn(const std::string& in_dsn, const std::vector<std::string>& in_keyValues = {},
                    const std::string& in_driverName = std::string());

        /// Adds another driver entry (for example one whose library does not exist).
        void AddDriver(const std::string& in_driverName, const std::string& in_driverPath);

        /// Environment entries pointing unixODBC, or iODBC, at the private files.
        std::vector<std::string> UnixOdbcEnv() const;
        std::vector<std::string> IodbcEnv() const;

        const std::string& Dir() const { return m_dir.Path(); }
        const std::string& DriverName() const { return m_driverName; }

    private:
        void Run(const std::vector<std::string>& in_args);

        TempDir m_dir;
        std::string m_driverName;
        std::string m_driverPath;
        std::vector<std::string> m_unixOdbcEnv;
        std::vector<std::string> m_iodbcEnv;
    };

    /// Splits "A=1 B=2" into its entries.
    std::vector<std::string> SplitEnv(const std::string& in_text);

    /// The messages the client of the server's backend in_backend (its process id) sent through the
    /// stand-in, by message type, from the stand-in's log line of that connection, which it writes
    /// when the connection ends (waited for up to 10 s); empty when there is no such line.
    std::map<char, long> StandinClientMessages(const PgServer& in_server, const std::string& in_backend);

    /// The round trips of that connection, from the same log line: the last of them (at most 32),
    /// each its client messages' types in order, a run of one type as the type and its count
    /// ("C500PDS": 500 Closes, Parse, Describe, Sync); empty when there is no such line.
    std::vector<std::string> StandinRoundTrips(const PgServer& in_server, const std::string& in_backend);
}

#endif
