// The throwaway PostgreSQL server that the other tests stand on.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KadroTest;

namespace
{
    // openssl's own client speaks the SSLRequest of the protocol and verifies the
    // certificate chain and the host name.
    CommandResult TlsHandshake(const PgServer& in_server, const std::string& in_hostName,
                               const std::vector<std::string>& in_extra = {})
    {
        // The address and the name to verify are separate arguments, so a test can ask for a wrong
        // name and still reach the server without a name lookup.
        std::vector<std::string> argv = {"openssl",
                                         "s_client",
                                         "-starttls",
                                         "postgres",
                                         "-connect",
                                         "127.0.0.1:" + std::to_string(in_server.Port()),
                                         "-CAfile",
                                         in_server.CaFile(),
                                         "-verify_hostname",
                                         in_hostName,
                                         "-verify_return_error"};
        argv.insert(argv.end(), in_extra.begin(), in_extra.end());
        // The Q line on standard input makes s_client quit once it is connected, instead of
        // holding the session open.
        return RunCommand(argv, {}, "Q\n");
    }

    bool Contains(const std::string& in_text, const std::string& in_part)
    {
        return in_text.find(in_part) != std::string::npos;
    }

    // Any process whose command line names the directory (the postmaster and
    // its children all do, through -D or the data directory).
    bool ProcessMentions(const std::string& in_dir)
    {
        // When /proc cannot be opened the loop body never runs and the result is false, the same
        // as when no process matches.
        DIR* proc = opendir("/proc");
        bool found = false;
        while (dirent* entry = proc ? readdir(proc) : nullptr)
        {
            // Process folders are named by their id, so an entry that does not start with a digit
            // is none.
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            // A process may end while it is looked at: read with plain calls and take
            // whatever could be read.
            const int fd = open((std::string("/proc/") + entry->d_name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            // The arguments in cmdline are separated by zero bytes, so the text is appended by
            // length; a C string would end after the first argument.
            std::string text;
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(n));
            close(fd);
            if (Contains(text, in_dir + "/data"))
                found = true;
        }
        if (proc)
            closedir(proc);
        return found;
    }

    // Gone, or a zombie that nobody reaps (in a container the reaper may be lazy).
    bool Ended(int in_pid)
    {
        // Up to 100 looks, 50 ms apart: about 5 s before the process counts as still running.
        for (int i = 0; i < 100; ++i)
        {
            // Signal 0 delivers nothing and only checks that the process exists. Another error,
            // such as EPERM, means that it does exist.
            if (kill(in_pid, 0) == -1 && errno == ESRCH)
                return true;
            // The state is the third field as long as the process name holds no space. If the
            // process vanishes before this read, state stays empty and the next round's kill
            // reports it.
            std::ifstream stat("/proc/" + std::to_string(in_pid) + "/stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            if (state == "Z")
                return true;
            usleep(50000);
        }
        return false;
    }

    // Connects and closes without speaking the PostgreSQL protocol, so true says only that
    // something listens on the port.
    bool Accepts(int in_port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(in_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }
}

TEST(PgServer, ServesVerifiedTlsForLocalhostAndStopsWithoutALeftover)
{
    // A server of its own, not the shared one, because the test stops it.
    PgServer server;
    const int pid = server.Pid();
    // Copied, since Dir returns a reference into the server object and the path is needed after
    // Stop.
    const std::string dir = server.Dir();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Accepts(server.Port()));

    const CommandResult good = TlsHandshake(server, "localhost");
    EXPECT_TRUE(Contains(good.output, "Verify return code: 0 (ok)")) << good.output;
    EXPECT_TRUE(Contains(good.output, "Peer signature type: ECDSA")) << good.output;

    // Only the expected name differs from the handshake above, so the mismatch comes from the name
    // check and not from the chain.
    const CommandResult wrongName = TlsHandshake(server, "not-the-server.example");
    EXPECT_TRUE(Contains(wrongName.output, "hostname mismatch")) << wrongName.output;

    server.Stop();
    EXPECT_TRUE(Ended(pid));
    // Looked at once, without retries: Stop has to have ended the processes by the time it
    // returns.
    EXPECT_FALSE(ProcessMentions(dir));
    struct stat info;
    EXPECT_NE(stat(dir.c_str(), &info), 0) << dir << " was not removed";
}

TEST(PgServer, AppliesExtraConfiguration)
{
    PgServerOptions options;
    options.confLines.push_back("ssl_min_protocol_version = 'TLSv1.3'");
    PgServer server(options);

    // The accepted version goes first and shows that the server is up with the extra line, so the
    // refusal below is due to the version.
    const CommandResult tls13 = TlsHandshake(server, "localhost", {"-tls1_3"});
    EXPECT_TRUE(Contains(tls13.output, "New, TLSv1.3")) << tls13.output;
    // The server refuses the version before it sends its certificate, which is why the client
    // reports none.
    const CommandResult tls12 = TlsHandshake(server, "localhost", {"-tls1_2"});
    EXPECT_TRUE(Contains(tls12.output, "no peer certificate available")) << tls12.output;
}

TEST(PgServer, ClientCertificateIsSignedByTheAuthority)
{
    const PgServer& server = PgServer::Shared();
    const CommandResult verify = RunCommand({"openssl", "verify", "-CAfile", server.CaFile(), server.ClientCert()});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    struct stat info;
    ASSERT_EQ(stat(server.ClientKey().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PgServer, SharedServerAcceptsConnections)
{
    EXPECT_TRUE(Accepts(PgServer::Shared().Port()));
}

// A test program that dies never runs its destructors; the watchdog stops its server.
TEST(PgServer, WatchdogStopsTheServerOfADeadProgram)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        try
        {
            // Allocated with new and never deleted: a local would stop the server in its
            // destructor at the end of the block, leaving the watchdog nothing to do.
            PgServer* leaked = new PgServer();
            // The parent finds the note by the child's process id, which fork gave it. The stream
            // is a temporary, so the file is written and closed before _exit, which flushes no
            // streams.
            std::ofstream(std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kadro-watchdog-" +
                          std::to_string(getpid()))
                << leaked->Pid() << "\n"
                << leaked->Dir() << "\n";
        }
        catch (...)
        {
        }
        // Leaves without exit handlers or static destructors, and keeps the child from running on
        // into the rest of the test program. After an exception there is no note, so the parent
        // reads a pid of 0 and fails its assertion.
        _exit(0);
    }
    int status = 0;
    // Once the child has ended, the note is complete and the watchdog has a dead program to
    // notice.
    waitpid(child, &status, 0);
    const std::string note =
        std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kadro-watchdog-" + std::to_string(child);
    std::ifstream in(note);
    int pid = 0;
    std::string dir;
    in >> pid >> dir;
    // Removed before the assertion, which would leave the test early and the file behind.
    unlink(note.c_str());
    // Also guards the calls to kill in Ended, where 0 would mean the caller's own process group.
    ASSERT_GT(pid, 0);

    // The watchdog looks once a second.
    bool gone = false;
    // Each call to Ended waits up to about 5 s, so six of them allow some 30 s in all.
    for (int i = 0; i < 6 && !gone; ++i)
        gone = Ended(pid);
    EXPECT_TRUE(gone) << "server " << pid << " still runs";
    // pg_ctl, run by the watchdog, may still be finishing.
    bool clean = false;
    for (int i = 0; i < 100 && !clean; ++i)
    {
        clean = !ProcessMentions(dir);
        if (!clean)
            usleep(50000);
    }
    EXPECT_TRUE(clean);
}
