#include "TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace KadroTest
{
    namespace
    {
        // Splits each line at its first '=', so A=b=c gives A the value b=c. Lines without '=' or
        // with nothing before it are skipped, which lets a script print other text too; a repeated
        // key keeps its last value.
        std::map<std::string, std::string> ParseKeyValues(const std::string& in_text)
        {
            std::map<std::string, std::string> result;
            std::istringstream lines(in_text);
            std::string line;
            while (std::getline(lines, line))
            {
                const auto eq = line.find('=');
                if (eq != std::string::npos && eq > 0)
                    result[line.substr(0, eq)] = line.substr(eq + 1);
            }
            return result;
        }

        // Where servers are registered so that the fixture's last step can sweep them.
        std::string RunRoot()
        {
            // A variable that is set but empty still wins over the built-in path, and PgServer's
            // constructor then leaves --runroot out.
            const char* root = std::getenv("KADRO_PG_RUNROOT");
            return root ? root : KADRO_TEST_PG_RUNROOT;
        }

        // Where the ctest fixture describes the shared server.
        std::string SharedEnvFile()
        {
            const char* file = std::getenv("KADRO_PG_ENV_FILE");
            return file ? file : KADRO_TEST_PG_ENV_FILE;
        }
    }

    // Splits at white space, so a value that contains a blank cannot pass through here in one
    // piece.
    std::vector<std::string> SplitEnv(const std::string& in_text)
    {
        std::vector<std::string> result;
        std::istringstream words(in_text);
        std::string word;
        while (words >> word)
            result.push_back(word);
        return result;
    }

    // Runs a program found through PATH, feeds it in_stdin and returns its stdout and stderr mixed
    // in one text. One deadline covers both reading the output and waiting for the exit. The exit
    // code is the program's own, 128 plus the signal number when a signal ended it, and 137 (128 +
    // 9) when it overran and was killed. A failing program does not throw; an empty argument list,
    // a failed pipe or a failed start does.
    CommandResult RunCommand(const std::vector<std::string>& in_argv, const std::vector<std::string>& in_extraEnv,
                             const std::string& in_stdin, int in_timeLimitSeconds)
    {
        if (in_argv.empty())
            throw std::invalid_argument("RunCommand: no program");

        // Environment: ours, with the extra entries replacing same-named ones.
        std::vector<std::string> env;
        // An inherited entry is dropped when an extra one has the same name, because with
        // duplicates it would be up to the child which value it sees: with PATH=/b as an extra,
        // our PATH=/a is not copied.
        for (char** e = environ; *e; ++e)
        {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& extra : in_extraEnv)
                replaced = replaced || extra.substr(0, extra.find('=')) == name;
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), in_extraEnv.begin(), in_extraEnv.end());

        // Both arrays point into the strings of in_argv and env, so env must not change between
        // here and the spawn. Each needs a closing null.
        std::vector<char*> argv;
        for (const auto& a : in_argv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        int outPipe[2];
        int inPipe[2];
        // Close-on-exec keeps these descriptors out of programs that other threads start
        // meanwhile; a stray copy of a write end would hold back end of file.
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("RunCommand: pipe failed");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copies, so the child keeps descriptors 0, 1 and 2 while
        // the original pipe ends close at exec.
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
        // A group of its own, so that a child that overruns its time goes with what it started.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);

        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The parent gives up the child's ends: while it held the write end itself, the read loop
        // below would not see end of file.
        close(outPipe[1]);
        close(inPipe[0]);
        if (rc != 0)
        {
            close(outPipe[0]);
            close(inPipe[1]);
            throw std::runtime_error("RunCommand: cannot start " + in_argv[0] + ": " + std::strerror(rc));
        }

        // The input is small (a few statements); write it before reading.
        signal(SIGPIPE, SIG_IGN);
        // SIGPIPE is now ignored, for the whole process and from here on, so a child that exits
        // without reading its input makes write fail and ends this loop instead of ending the test
        // program.
        size_t written = 0;
        while (written < in_stdin.size())
        {
            const ssize_t n = write(inPipe[1], in_stdin.data() + written, in_stdin.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        // Gives the child end of file on stdin; a program that reads to the end would otherwise
        // keep waiting.
        close(inPipe[1]);

        // The time starts to count once the input is written, and on the steady clock, so setting
        // the system time does not move the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(in_timeLimitSeconds);
        auto remainingMs = [&]
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Cut off at 0, because poll takes a negative timeout as no limit at all.
            return static_cast<int>(std::max<long long>(0, left.count()));
        };
        CommandResult result;
        bool overran = false;
        char buffer[4096];
        // Reads until every copy of the write end is closed, not just until the child exits: a
        // background process that keeps the output open holds the loop here until the deadline.
        for (;;)
        {
            pollfd output = {outPipe[0], POLLIN, 0};
            const int ready = poll(&output, 1, remainingMs());
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
            {
                overran = true;
                break;
            }
            const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<size_t>(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        close(outPipe[0]);

        // The output has ended; the child itself gets what is left of its time.
        int status = 0;
        pid_t ended = 0;
        // A program may close its output and run on, so its exit is awaited separately. A pidfd
        // becomes readable when the process ends, which lets poll wait for just the remaining
        // time. An interrupted poll returns -1, not 0, so it does not count as an overrun and the
        // loop asks again.
        while (!overran && (ended = waitpid(pid, &status, WNOHANG)) == 0)
        {
            const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            if (process < 0)
            {
                // Without a pidfd there is nothing to poll, so this wait has no time limit.
                ended = waitpid(pid, &status, 0);
                break;
            }
            pollfd exited = {process, POLLIN, 0};
            overran = poll(&exited, 1, remainingMs()) == 0;
            close(process);
        }
        if (overran)
        {
            // The child leads its own group, so the negative id also reaches what it started, as
            // long as that stayed in the group.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            std::string command;
            for (const auto& a : in_argv)
                command += (command.empty() ? "" : " ") + a;
            result.output += "\n[RunCommand] " + command + ": still running after " +
                             std::to_string(in_timeLimitSeconds) + " s, killed\n";
            // Zero sends the loop below into a blocking waitpid that reaps the killed child; a
            // child already collected above has a positive id here and is not waited for again.
            ended = 0;
        }
        while (ended <= 0 && (ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
        {
        }
        result.exitCode = overran ? 128 + SIGKILL : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        return result;
    }

    std::string SupportDir()
    {
        return KADRO_TEST_SUPPORT_DIR;
    }

    // Binds to port 0, so that the kernel picks a free port, reads the number back and closes the
    // socket. Nothing reserves the port after that, so use it soon.
    unsigned UnusedLoopbackPort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("UnusedLoopbackPort: no socket");
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                           getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        close(fd);
        if (!bound)
            throw std::runtime_error("UnusedLoopbackPort: cannot bind");
        return ntohs(address.sin_port);
    }

    std::string DriverLibraryPath()
    {
        return KADRO_DRIVER_LIBRARY;
    }

    // GCC defines __SANITIZE_ADDRESS__ and Clang answers through __has_feature; a compiler with
    // neither counts as not sanitized.
    bool IsSanitizedBuild()
    {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#elif defined(__has_feature)
        return __has_feature(address_sanitizer);
#else
        return false;
#endif
    }

    // Extra entries for RunCommand when a host program built without the sanitizer loads a
    // sanitized driver: the runtime must be loaded first, hence LD_PRELOAD. Ordinary builds need
    // none. The LD_PRELOAD value lists two libraries with a blank between them, so it must stay
    // one element and not go through SplitEnv.
    std::vector<std::string> HostProgramEnv()
    {
        if (!IsSanitizedBuild())
            return {};
        // The C++ runtime too: a C host (isql, iodbctest) would otherwise leave the sanitizer
        // without the real __cxa_throw, and the driver's first exception would stop the process.
        return {std::string("LD_PRELOAD=") + KADRO_ASAN_RUNTIME + " libstdc++.so.6", "ASAN_OPTIONS=detect_leaks=0"};
    }

    namespace
    {
        // mkdtemp replaces the X's in place, hence the writable copy with its own closing zero.
        std::string MakeTempDir(const std::string& in_base)
        {
            std::string pattern = in_base + "/kadro-test.XXXXXX";
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            if (!mkdtemp(buffer.data()))
                throw std::runtime_error("mkdtemp failed");
            return buffer.data();
        }

        // FTW_DEPTH visits a folder after its contents, since remove needs it empty, and FTW_PHYS
        // keeps the walk from following symbolic links out of the tree. A nonzero result stops
        // nftw, so the first entry that cannot be removed ends the walk.
        void RemoveTree(const std::string& in_path)
        {
            nftw(
                in_path.c_str(),
                [](const char* in_entry, const struct stat*, int, struct FTW*) { return remove(in_entry); }, 16,
                FTW_DEPTH | FTW_PHYS);
        }

        // Death-test children end without running destructors, so a folder they made would stay.
        // Every TempDir of a test program is therefore made inside one root folder: made by the
        // program's first process, found by its children (death tests, scenarios) through the
        // environment, and removed when that first process exits.
        const char* const TEMP_ROOT_VARIABLE = "KADRO_TEST_TEMP_ROOT";
        // The process that made the root folder; stays 0 in a program that took the folder from
        // its environment. A forked child inherits the number, but its own getpid() differs, so
        // its exit leaves the folder alone.
        pid_t s_tempRootOwner = 0;

        void RemoveTempRoot();

        const std::string& TempRoot()
        {
            // Never destroyed: the exit handler that removes the folder still reads it.
            static const std::string* const s_root = []
            {
                // An inherited path counts only while its folder exists; a stale one is ignored
                // and a new root is made.
                const char* inherited = std::getenv(TEMP_ROOT_VARIABLE);
                struct stat status;
                if (inherited && *inherited && stat(inherited, &status) == 0 && S_ISDIR(status.st_mode))
                    return new std::string(inherited);
                const char* base = std::getenv("TMPDIR");
                std::string* root = new std::string(MakeTempDir(base && *base ? base : "/tmp"));
                setenv(TEMP_ROOT_VARIABLE, root->c_str(), 1);
                s_tempRootOwner = getpid();
                // Registered while the program loads, so it runs after the destructors of static
                // objects built later.
                std::atexit(&RemoveTempRoot);
                return root;
            }();
            return *s_root;
        }

        void RemoveTempRoot()
        {
            if (getpid() == s_tempRootOwner)
                RemoveTree(TempRoot());
        }

        // Made while the program loads, before any thread runs: setenv is not thread-safe.
        const bool s_tempRootReady = !TempRoot().empty();
    }

    TempDir::TempDir() : m_path(MakeTempDir(TempRoot())) {}

    // Unless in_base lies under the common root, only the destructor removes this folder, and a
    // child that ends without destructors leaves it behind.
    TempDir::TempDir(const std::string& in_base) : m_path(MakeTempDir(in_base)) {}

    TempDir::~TempDir()
    {
        RemoveTree(m_path);
    }

    // Starts a server through pgserver.sh, passing each option as a flag with its value, and takes
    // the settings from what the script prints. If the script fails, the constructor throws with
    // the whole output; the destructor does not run then, so no stop follows.
    PgServer::PgServer(const PgServerOptions& in_options)
    {
        std::vector<std::string> argv = {SupportDir() + "/pgserver.sh", "start", "auto", "--owner",
                                         std::to_string(getpid())};
        const std::string root = RunRoot();
        if (!root.empty())
        {
            argv.push_back("--runroot");
            argv.push_back(root);
        }
        for (const auto& line : in_options.confLines)
        {
            argv.push_back("--conf");
            argv.push_back(line);
        }
        for (const auto& line : in_options.hbaLines)
        {
            argv.push_back("--hba");
            argv.push_back(line);
        }
        if (!in_options.sqlFile.empty())
        {
            argv.push_back("--sql");
            argv.push_back(in_options.sqlFile);
        }
        if (in_options.standin)
        {
            argv.push_back("--standin");
            argv.push_back(KADRO_STANDIN_BINARY);
            for (const auto& arg : in_options.standinArgs)
            {
                argv.push_back("--standin-arg");
                argv.push_back(arg);
            }
        }
        const CommandResult started = RunCommand(argv);
        if (started.exitCode != 0)
            throw std::runtime_error("PostgreSQL did not start:\n" + started.output);
        m_env = ParseKeyValues(started.output);
        m_running = true;
    }

    // Wraps a running server that this object did not start: m_owned is false, so the destructor
    // leaves it running. Only the destructor looks at that; an explicit Stop() runs the script
    // here too.
    PgServer::PgServer(Attach, std::map<std::string, std::string> in_env) :
        m_env(std::move(in_env)), m_owned(false), m_running(true)
    {
    }

    PgServer::~PgServer()
    {
        if (m_owned)
            Stop();
    }

    void PgServer::Stop()
    {
        if (!m_running)
            return;
        // Cleared before the script runs, so a test's own Stop() followed by the destructor runs
        // it once.
        m_running = false;
        RunCommand({SupportDir() + "/pgserver.sh", "stop", Dir()});
    }

    // Runs the script's crash command and tells whether it succeeded; false without running it for
    // an attached or stopped server. m_running stays set, so the destructor still runs the
    // ordinary stop.
    bool PgServer::StopImmediately()
    {
        return m_running && m_owned && RunCommand({SupportDir() + "/pgserver.sh", "crash", Dir()}).exitCode == 0;
    }

    // The choice is made on the first successful call and kept, under a lock, so threads that call
    // at once get the same server. The object for an attached server is never deleted; a server
    // started here belongs to a static object, whose destructor stops it at exit.
    PgServer& PgServer::Shared()
    {
        static std::mutex s_lock;
        static PgServer* s_server = nullptr;
        std::lock_guard<std::mutex> guard(s_lock);
        if (s_server)
            return *s_server;

        // The ctest fixture writes the shared server's description here.
        {
            CommandResult content = RunCommand({"cat", SharedEnvFile()});
            if (content.exitCode == 0)
            {
                auto env = ParseKeyValues(content.output);
                const auto pid = env.find("KADRO_PG_PID");
                // Signal 0 is not delivered and only tests for the process, so a description left
                // by a server that has ended is passed over.
                if (pid != env.end() && kill(std::atoi(pid->second.c_str()), 0) == 0)
                {
                    s_server = new PgServer(Attach(), std::move(env));
                    return *s_server;
                }
            }
        }
        // Started like the ctest fixture's server: with the stand-in in front.
        static PgServer s_own(
            []
            {
                PgServerOptions options;
                options.standin = true;
                return options;
            }());
        s_server = &s_own;
        return *s_server;
    }

    // Like the other numeric getters, throws through Get() when the description lacks the key;
    // text that is no number gives 0.
    int PgServer::Port() const
    {
        return std::atoi(Get("KADRO_PG_PORT").c_str());
    }

    int PgServer::Pid() const
    {
        return std::atoi(Get("KADRO_PG_PID").c_str());
    }

    int PgServer::StandinPort() const
    {
        return std::atoi(Get("KADRO_STANDIN_PORT").c_str());
    }

    int PgServer::StandinPid() const
    {
        return std::atoi(Get("KADRO_STANDIN_PID").c_str());
    }

    const std::string& PgServer::Get(const std::string& in_key) const
    {
        const auto it = m_env.find(in_key);
        if (it == m_env.end())
            throw std::out_of_range("PgServer: no " + in_key);
        return it->second;
    }

    // Accepts only names listed in KADRO_PG_LOCK_DATABASES: a listed abc gives kadro_lock_abc,
    // while an unlisted name throws here instead of failing later at connect.
    std::string PgServer::LockDatabase(const std::string& in_test) const
    {
        std::istringstream names(Get("KADRO_PG_LOCK_DATABASES"));
        for (std::string name; names >> name;)
        {
            if (name == in_test)
                return "kadro_lock_" + name;
        }
        throw std::out_of_range("PgServer: no database of its own for " + in_test + " (LOCK_DATABASES in pgserver.sh)");
    }

    OdbcRegistration::OdbcRegistration(const std::string& in_driverName, const std::string& in_driverPath) :
        m_driverName(in_driverName), m_driverPath(in_driverPath)
    {
        AddDriver(in_driverName, in_driverPath);
    }

    void OdbcRegistration::AddDriver(const std::string& in_driverName, const std::string& in_driverPath)
    {
        Run({"driver", m_dir.Path(), in_driverName, in_driverPath});
    }

    // Without a driver name the data source uses the driver given to the constructor. Each element
    // of in_keyValues reaches the script as one argument, so it may contain blanks.
    void OdbcRegistration::AddDsn(const std::string& in_dsn, const std::vector<std::string>& in_keyValues,
                                  const std::string& in_driverName)
    {
        std::vector<std::string> args = {"dsn", m_dir.Path(), in_dsn,
                                         in_driverName.empty() ? m_driverName : in_driverName};
        args.insert(args.end(), in_keyValues.begin(), in_keyValues.end());
        Run(args);
    }

    // Each run replaces both environments with what the script printed, so fetch them after the
    // last AddDriver or AddDsn. If the output lacks either key, at() throws std::out_of_range.
    void OdbcRegistration::Run(const std::vector<std::string>& in_args)
    {
        std::vector<std::string> argv = {SupportDir() + "/odbc-register.sh"};
        argv.insert(argv.end(), in_args.begin(), in_args.end());
        const CommandResult done = RunCommand(argv);
        if (done.exitCode != 0)
            throw std::runtime_error("odbc-register.sh failed:\n" + done.output);
        const auto env = ParseKeyValues(done.output);
        m_unixOdbcEnv = SplitEnv(env.at("UNIXODBC_ENV"));
        m_iodbcEnv = SplitEnv(env.at("IODBC_ENV"));
    }

    std::vector<std::string> OdbcRegistration::UnixOdbcEnv() const
    {
        return m_unixOdbcEnv;
    }

    std::vector<std::string> OdbcRegistration::IodbcEnv() const
    {
        return m_iodbcEnv;
    }

    // Returns the rest of each matching line, in output order. The '=' is part of the match, so
    // the key row finds row=1 but not rows=2.
    std::vector<std::string> OutputValues(const CommandResult& in_run, const std::string& in_key)
    {
        std::vector<std::string> values;
        std::istringstream lines(in_run.output);
        std::string line;
        while (std::getline(lines, line))
        {
            if (0 == line.rfind(in_key + "=", 0))
                values.push_back(line.substr(in_key.size() + 1));
        }
        return values;
    }

    namespace
    {
        /// The stand-in's log line of the connection of backend in_backend, waited for up to 10 s
        /// (written when the connection ends); empty when there is none.
        std::string StandinLogLine(const PgServer& in_server, const std::string& in_backend)
        {
            // The closing semicolon keeps backend 12 from matching the line of backend 123.
            const std::string mark = "; backend " + in_backend + ";";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;)
            {
                // Opened afresh on each pass to see lines added meanwhile. The clock is checked
                // after the search, so the log is read at least once.
                std::ifstream log(in_server.StandinLog());
                std::string line;
                std::string found;
                // The last line of that backend: a process id may come again in a long log.
                while (std::getline(log, line))
                {
                    if (std::string::npos != line.find(mark))
                        found = line;
                }
                if (!found.empty() || std::chrono::steady_clock::now() >= deadline)
                    return found;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    std::map<char, long> StandinClientMessages(const PgServer& in_server, const std::string& in_backend)
    {
        std::map<char, long> counts;
        const std::string found = StandinLogLine(in_server, in_backend);
        const std::string::size_type at = found.find("; client messages ");
        if (std::string::npos == at)
            return counts;
        // 18 is the length of "; client messages ". From "P 2 Q 1; round trips 3" the loop takes
        // P=2 and Q=1; then ";" is read as a type, but "round" is no number, which ends it.
        std::istringstream items(found.substr(at + 18));
        std::string type;
        long count = 0;
        while ((items >> type >> count) && (1 == type.size()))
            counts[type[0]] = count;
        return counts;
    }

    std::vector<std::string> StandinRoundTrips(const PgServer& in_server, const std::string& in_backend)
    {
        std::vector<std::string> trips;
        const std::string found = StandinLogLine(in_server, in_backend);
        const std::string::size_type at = found.find("; round trips ");
        if (std::string::npos == at)
            return trips;
        // "<total>: <trip> <trip> ...", up to the next item of the line.
        const std::string::size_type colon = found.find(": ", at);
        // The search starts at at + 1 because at itself is a semicolon. A colon beyond the end
        // belongs to a later item, so there are no trips to read. With "; round trips 2: ab c;" at
        // position 0, colon is 15 and end is 21, so 4 characters from 17 are taken: "ab c", two
        // trips.
        const std::string::size_type end = found.find(';', at + 1);
        if (std::string::npos == colon || colon > end)
            return trips;
        std::istringstream items(
            found.substr(colon + 2, end == std::string::npos ? std::string::npos : end - colon - 2));
        for (std::string trip; items >> trip;)
            trips.push_back(trip);
        return trips;
    }

    // Only the first match counts; an empty result can mean a missing key or an empty value.
    std::string OutputValue(const CommandResult& in_run, const std::string& in_key)
    {
        std::vector<std::string> values = OutputValues(in_run, in_key);
        return values.empty() ? std::string() : values[0];
    }

    // Finds the first line of in_step and collects the diag= lines directly below it; any other
    // line ends the list, so diagnostics of later steps stay out. From each it takes the five
    // characters after "diag=", the length of an SQLSTATE: diag=42S02 gives 42S02.
    std::vector<std::string> StatesAfter(const CommandResult& in_run, const std::string& in_step)
    {
        std::vector<std::string> states;
        std::istringstream lines(in_run.output);
        std::string line;
        bool found = false;
        while (std::getline(lines, line))
        {
            if (!found)
            {
                found = (0 == line.rfind(in_step + "=", 0));
                continue;
            }
            if (0 != line.rfind("diag=", 0))
                break;
            states.push_back(line.substr(5, 5));
        }
        return states;
    }

    // Empty both when the step printed no diagnostics and when the step itself is not in the
    // output.
    std::string FirstStateAfter(const CommandResult& in_run, const std::string& in_step)
    {
        const std::vector<std::string> states = StatesAfter(in_run, in_step);
        return states.empty() ? std::string() : states.front();
    }
}
