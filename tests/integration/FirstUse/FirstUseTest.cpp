// What a new user meets in the first hour, through the real driver managers: iODBC's and
// unixODBC's own programs connecting by the library's absolute path with no driver-wide ini file,
// the message of each setting that is wrong (naming the setting, the value and what is accepted),
// where the logs go and what they say, and the copy that `cmake --install` makes, registered with
// `odbcinst -i` from the sample in docs/ and giving every diagnostic its text.

#include "BoundedThread.h"
#include "LoopbackListener.h"
#include "ScopedState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <openssl/x509.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TextFiles.h"
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

using namespace KadroTest;

namespace
{
    std::vector<std::string> Join(std::vector<std::string> in_a, const std::vector<std::string>& in_b)
    {
        in_a.insert(in_a.end(), in_b.begin(), in_b.end());
        return in_a;
    }

    bool Has(const std::string& in_text, const std::string& in_part)
    {
        return std::string::npos != in_text.find(in_part);
    }

    using KadroTest::ReadFile;

    std::string FirstLine(const std::string& in_path)
    {
        std::ifstream file(in_path);
        std::string line;
        std::getline(file, line);
        return line;
    }

    bool Exists(const std::string& in_path)
    {
        struct stat status;
        return 0 == stat(in_path.c_str(), &status);
    }

    std::vector<std::string> Entries(const std::string& in_dir)
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(in_dir.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (("." != name) && (".." != name))
                    names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    }

    /// The stand-in's address and TLS settings, without the credentials.
    std::string Warehouse()
    {
        const PgServer& pg = PgServer::Shared();
        return "Server=localhost;Port=" + std::to_string(pg.StandinPort()) + ";Database=" + pg.Database() +
               ";SSLmode=verify-full;SSLCertPath=" + pg.CaFile();
    }

    /// A service on a loopback port that is not the warehouse, as a port mistaken for the
    /// warehouse's finds one.
    class OtherService
    {
    public:
        enum class Kind
        {
            SSH,           // speaks first: its banner
            HTTP,          // answers the first bytes with a 400 and closes
            CLOSES,        // closes each connection at once
            NEVER_ANSWERS, // takes the connection and says nothing
        };

        explicit OtherService(Kind in_kind) :
            m_kind(in_kind), m_listen(ListenOnLoopback(m_port)), m_thread([this] { Serve(); })
        {
        }

        ~OtherService()
        {
            m_stop = true;
            m_thread.Join();
            if (m_listen >= 0)
                close(m_listen);
        }

        OtherService(const OtherService&) = delete;
        OtherService& operator=(const OtherService&) = delete;

        std::string Port() const { return std::to_string(m_port); }

    private:
        void Serve()
        {
            std::vector<int> held;
            while (!m_stop)
            {
                const int peer = AcceptBounded(m_listen);
                if (peer < 0)
                    continue;
                if (Kind::SSH == m_kind)
                {
                    const std::string banner = "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n";
                    send(peer, banner.data(), banner.size(), MSG_NOSIGNAL);
                }
                if (Kind::HTTP == m_kind)
                {
                    char request[8];
                    recv(peer, request, sizeof request, MSG_WAITALL);
                    const std::string answer =
                        "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
                    // Closed after the client, so nothing it sent is left unread to turn the close into a reset.
                    shutdown(peer, SHUT_WR);
                    while (recv(peer, request, sizeof request, 0) > 0)
                    {
                    }
                }
                if ((Kind::SSH == m_kind) || (Kind::NEVER_ANSWERS == m_kind))
                    held.push_back(peer);
                else
                    close(peer);
            }
            for (const int peer : held)
                close(peer);
        }

        const Kind m_kind;
        int m_port = 0;
        const int m_listen;
        std::atomic<bool> m_stop{false};
        BoundedThread m_thread;
    };

    /// A home directory and no driver-wide ini file anywhere the driver looks, so that only what
    /// the test names is in force.
    class FirstUseTest : public ::testing::Test
    {
    protected:
        /// unixODBC's ini files in the test's folder; a driver-wide ini file only when one is named.
        std::vector<std::string> Env(const std::string& in_driverIni = std::string()) const
        {
            return Join(HostProgramEnv(),
                        {"HOME=" + m_home, "KADRO_VELMARTALVENOR_ODBC_INI=" + in_driverIni, "LANG=C.UTF-8",
                         "LC_ALL=C.UTF-8", "ODBCSYSINI=" + m_dir.Path(), "ODBCINI=" + m_dir.Path() + "/odbc.ini"});
        }

        /// Connects through unixODBC by the library's path; the probe's output.
        CommandResult Probe(const std::string& in_settings, const std::string& in_sql = std::string(),
                            const std::string& in_driverIni = std::string(),
                            const std::vector<std::string>& in_environment = {}) const
        {
            std::vector<std::string> argv = {KADRO_ODBC_PROBE, "libodbc.so.2",
                                             "DRIVER=" + DriverLibraryPath() + ";" + in_settings};
            if (!in_sql.empty())
                argv.push_back(in_sql);
            return RunCommand(argv, Join(Env(in_driverIni), in_environment));
        }

        TempDir m_dir;
        const std::string m_home = m_dir.Path() + "/home";
        const bool m_madeHome = (0 == mkdir(m_home.c_str(), 0700));
    };
}

TEST_F(FirstUseTest, IodbctestAndIsqlConnectByTheLibrarysPathWithNoDriverWideIni)
{
    ASSERT_TRUE(m_madeHome);
    const std::string connection =
        "DRIVER=" + DriverLibraryPath() + ";" + Warehouse() + ";UID=scram_user;PWD=scram-pass";
    // iodbctest carries iODBC inside itself: the driver finds iODBC's installer library alone.
    const CommandResult iodbc = RunCommand({"iodbctest", connection}, Env(), "SELECT 6 * 7 AS answer\nquit\n");
    EXPECT_TRUE(Has(iodbc.output, "Driver: ")) << iodbc.output;
    EXPECT_TRUE(Has(iodbc.output, "42")) << iodbc.output;
    EXPECT_FALSE(Has(iodbc.output, "installer library")) << iodbc.output;
    EXPECT_FALSE(Has(iodbc.output, "HY000")) << iodbc.output;

    const CommandResult isql =
        RunCommand({"isql", "-k", connection, "-b", "-v", "-d|", "-c"}, Env(), "SELECT 6 * 7 AS answer\n");
    EXPECT_EQ(0, isql.exitCode) << isql.output;
    EXPECT_TRUE(Has(isql.output, "answer\n42")) << isql.output;
}

TEST_F(FirstUseTest, AWrongSettingIsNamedWithItsValueAndWhatIsAccepted)
{
    ASSERT_TRUE(m_madeHome);
    // A closed loopback port: settings are read in full and nothing waits on the network.
    const std::string base = "UID=u;PWD=p;Database=d;Server=127.0.0.1;Port=" + std::to_string(UnusedLoopbackPort());
    const std::string missing = m_dir.Path() + "/no-such-ca.pem";
    // A file there that holds no certificate, as /etc/hostname does.
    const std::string hostname = m_dir.Path() + "/hostname";
    std::ofstream(hostname) << "db-host\n";
    std::string userHome = "~";
    if (const passwd* entry = getpwuid(geteuid()))
        userHome = entry->pw_dir;
    struct Case
    {
        std::string settings;
        std::string state;
        std::string text;
    } const cases[] = {
        {"Port=abc", "HY024",
         "The value \"abc\" of the connection setting Port is not valid; it must be a whole "
         "number from 1 to 65535."},
        {"Port=70000", "HY024",
         "The value \"70000\" of the connection setting Port is not valid; it must be a whole "
         "number from 1 to 65535."},
        // 0 names no port a connect could reach: refused here, not by the protocol client.
        {"Port=0", "HY024",
         "The value \"0\" of the connection setting Port is not valid; it must be a whole number from 1 to 65535."},
        {"SSLmode=off", "HY024",
         "The value \"off\" of the connection setting SSLmode is not valid; the accepted values are disable, allow, "
         "prefer, require, verify-ca and verify-full."},
        {"Min_TLS=2.0", "HY024",
         "The value \"2.0\" of the connection setting Min_TLS is not valid; the accepted values are 1.0, 1.1, 1.2 "
         "and 1.3."},
        {"SSLCertPath=" + missing, "08S01",
         "SSL certificate verification failed because the certificate is missing or incorrect: the file \"" + missing +
             "\" named by the connection setting SSLCertPath cannot be read (No such file or directory). Name a "
             "readable PEM file of the certificate authorities that signed the server's certificate."},
        {"SSLCertPath=" + m_dir.Path(), "08S01",
         "the file \"" + m_dir.Path() +
             "\" named by the connection setting SSLCertPath cannot be read (Is a directory)."},
        {"SSLCertPath=" + hostname, "08S01",
         "SSL certificate verification failed because the certificate is missing or incorrect: the file \"" + hostname +
             "\" named by the connection setting SSLCertPath holds no certificate in PEM form (no certificate or crl "
             "found). Name a PEM file of the certificate authorities that signed the server's certificate."},
        // What is part of a value though it may not look so: a blank at its end, quotes, a ~.
        {"SSLmode=verify-full ", "HY024",
         "The value \"verify-full \" of the connection setting SSLmode is not valid: it ends with a blank, which is "
         "part "
         "of the value; write it without the blank (SSLmode=verify-full). The accepted values are disable, allow, "
         "prefer, require, verify-ca and verify-full."},
        {"Port=5439 ", "HY024",
         "The value \"5439 \" of the connection setting Port is not valid: it ends with a blank, which is part of the "
         "value; write it without the blank (Port=5439). It must be a whole number from 1 to 65535."},
        {"SSLCertPath=\"" + missing + "\"", "HY024",
         "SSLCertPath \"\"" + missing +
             "\"\" is not an absolute path and is refused: its quotes are part of the value (a connection string or a "
             "DSN entry needs none); write it without them (SSLCertPath=" +
             missing +
             "). A certificate or key file is read by its absolute path only, never from the working directory."},
        {"SSLCertPath=~/ca.crt", "HY024",
         "SSLCertPath \"~/ca.crt\" is not an absolute path and is refused: a ~ is not expanded to the home folder; "
         "write the whole path (SSLCertPath=" +
             userHome + "/ca.crt)."},
        {"SSLCertPath={" + missing + " }", "08S01",
         "the file \"" + missing +
             " \" named by the connection setting SSLCertPath cannot be read (No such file or directory): it ends with "
             "a blank, which is part of the value; write it without the blank (SSLCertPath=" +
             missing + ")."},
        {"IAM=1;Server=db.example;Region=eu-west-1;CaFile=ca.pem", "HY024",
         "CaFile \"ca.pem\" is not an absolute path and is refused: a certificate or key file is read by its absolute "
         "path only, never from the working directory; give the file's whole path, beginning with / "
         "(CaFile=/path/to/the/file)."},
        // A ';' inside an unbraced value: the message names the key before it, never the value's pieces.
        {"PWD=s3cr;t-Qz", "HY000",
         "Invalid connection string: the text after the value of PWD is no pair KEY=value (no '=' follows it). A ';' "
         "ends a value unless the value is in braces: a value that holds ';' is written PWD={...;...}."},
        {"IAM=1;Server=db.example", "HY024",
         "The value \"\" of the connection setting Region is not valid: cloud sign-in (IAM=1) needs the warehouse's "
         "region, made of a-z, 0-9 and - (such as eu-west-1), in Region or in a Server named "
         "<cluster>.<id>.<region>.talvenor.velmarkiv.com."},
        {"IAM=1;Server=db.example;Region=EU West", "HY024", "The value \"eu west\" of the connection setting Region"},
        {"IAM=1;Server=db.example;Region=eu-west-1;idp_port=x", "HY024",
         "The value \"x\" of the connection setting idp_port is not valid; it must be a whole number from 0 to 65535."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        // The first of two same keys wins: the case's settings come first.
        const CommandResult run = Probe(c.settings + ";" + base);
        EXPECT_EQ(c.state, FirstStateAfter(run, "connect")) << run.output;
        EXPECT_TRUE(Has(run.output, c.text)) << run.output;
        EXPECT_FALSE(Has(run.output, "s3cr") || Has(run.output, "t-Qz")) << "no piece of a password\n" << run.output;
    }
}

// A connect that reaches the wrong place says what is there: no server at all (08001, as a
// stopped local warehouse answers), a PostgreSQL server instead of the warehouse (its refusal of
// the warehouse's start-up parameter, 42704, read as 08001 in words of its own), another service
// (SSH, HTTP, one that closes at once: 08001 too, the protocol client's words kept) or one that
// never answers (08S01 at the login time-out, naming what to check), a certificate that the
// trust store checked without SSLCertPath does not vouch for (naming that store) or that no
// authority of the file SSLCertPath names signed (naming the file and what to do), a port
// written into Server (pointing at Port) and a URL in Server (its parts, never its password).
TEST_F(FirstUseTest, AConnectToTheWrongPlaceSaysWhatIsThere)
{
    ASSERT_TRUE(m_madeHome);
    const PgServer& pg = PgServer::Shared();
    const std::string credentials = ";Database=" + pg.Database() + ";UID=scram_user;PWD=scram-pass";
    const std::string closedPort = std::to_string(UnusedLoopbackPort());
    std::string userHome = "~";
    if (const passwd* entry = getpwuid(geteuid()))
        userHome = entry->pw_dir;
    const std::string homeFile = userHome + "/.postgresql/root.crt";
    const bool homeFileThere = Exists(homeFile);
    const OtherService ssh(OtherService::Kind::SSH);
    const OtherService http(OtherService::Kind::HTTP);
    const OtherService closes(OtherService::Kind::CLOSES);
    const OtherService silent(OtherService::Kind::NEVER_ANSWERS);
    const auto otherService = [](const std::string& in_port)
    {
        return "Could not connect to the server: the server at 127.0.0.1, port " + in_port +
               ", answered, but not in the warehouse's protocol: another service (such as SSH or HTTP) listens on that "
               "port. Server and Port must name the warehouse (or a stand-in for it): [SQLState 08S01] ";
    };
    const std::string standin = std::to_string(pg.StandinPort());
    // Authorities that did not sign the stand-in's certificate, and a file that is not there.
    const std::string otherAuthorities = X509_get_default_cert_file();
    const std::string missingAuthorities = m_dir.Path() + "/no-such-ca.crt";
    const std::string services = m_dir.Path() + "/pg_service.conf";
    std::ofstream(services) << "[other-ca]\nsslrootcert=" << otherAuthorities
                            << "\n[missing-ca]\nsslrootcert=" << missingAuthorities << "\n";
    // A role that may not log in, whose password (with its blank) the server accepts before saying so.
    const CommandResult role =
        Probe("Server=localhost;Port=" + standin + ";Database=" + pg.Database() + ";SSLCertPath=" + pg.CaFile() +
                  ";UID=kadro_admin;PWD=admin-pass",
              "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'first_use_nologin') THEN CREATE ROLE "
              "first_use_nologin NOLOGIN PASSWORD 'nologin-pass '; END IF; END$$");
    ASSERT_TRUE(Has(role.output, "execute=0")) << role.output;
    struct Case
    {
        std::string settings;
        std::string state;
        std::string text;
        std::vector<std::string> environment = {};
    } const cases[] = {
        {"Server=localhost;Port=" + closedPort + ";SSLCertPath=" + pg.CaFile(), "08001",
         "could not connect to server: Connection refused"},
        {"Server=localhost;Port=" + closedPort + ";SSLCertPath=" + pg.CaFile(), "08001",
         "TCP/IP connections on port " + closedPort + "?"},
        {"Server=localhost;Port=" + std::to_string(pg.Port()) + ";SSLCertPath=" + pg.CaFile(), "08001",
         "Could not connect to the server: the server at localhost, port " + std::to_string(pg.Port()) +
             ", does not speak the warehouse's protocol: it refused the warehouse's start-up parameter "
             "client_protocol_version, as a PostgreSQL server does."},
        {"Server=localhost;Port=" + std::to_string(pg.Port()) + ";SSLCertPath=" + pg.CaFile(), "08001",
         "[SQLState 42704]"},
        // Another service on the port: the first bytes of its answer are not the protocol's.
        {"Server=127.0.0.1;Port=" + ssh.Port(), "08001",
         otherService(ssh.Port()) + "received unencrypted data after SSL response"},
        {"Server=127.0.0.1;Port=" + ssh.Port() + ";SSLmode=disable", "08001",
         otherService(ssh.Port()) + "expected authentication request from server, but received S"},
        {"Server=127.0.0.1;Port=" + http.Port(), "08001",
         otherService(http.Port()) + "received invalid response to SSL negotiation: H"},
        {"Server=127.0.0.1;Port=" + closes.Port(), "08001",
         "Could not connect to the server: the server at 127.0.0.1, port " + closes.Port() +
             ", took the connection and closed it without a word, which the warehouse does not do: a service other "
             "than the warehouse listens on that port, or something on the way (a firewall, a load balancer) closed "
             "it. Server and Port must name the warehouse (or a stand-in for it): [SQLState 08S01] server closed the "
             "connection unexpectedly"},
        // The login time-out the protocol client reads when the attribute is 0.
        {"Server=127.0.0.1;Port=" + silent.Port(),
         "08S01",
         "Could not connect to the server: nothing answered at 127.0.0.1, port " + silent.Port() +
             ", within the login time-out: the host may be unreachable (or a firewall drops the packets), or what "
             "listens on that port is not the warehouse. Check Server and Port, and the login time-out "
             "(SQL_ATTR_LOGIN_TIMEOUT): [SQLState 08S01] timeout expired",
         {"PGCONNECT_TIMEOUT=1"}},
        // The advice first, then the protocol client's own words: one sentence does not run into
        // the next.
        {"Server=localhost;Port=" + std::to_string(pg.StandinPort()), "08S01",
         "Could not connect to the server: no SSLCertPath was given, so the server's certificate was checked against "
         "the system's trust store " +
             std::string(X509_get_default_cert_file()) +
             ". Name the certificate authority that signed it in SSLCertPath, or add it to that trust store: "
             "[SQLState 08S01] SSL error: certificate verify failed"},
        {"Server=localhost;Port=" + std::to_string(pg.StandinPort()) + ";UseSystemTrustStore=0", "08S01",
         "no SSLCertPath was given, so the server's certificate was checked against " + homeFile +
             (homeFileThere ? "" : " (not found)") + ", UseSystemTrustStore being off."},
        // The file PostgreSQL's variable or the connection service names is the one read, named first
        // (in the first 512 characters, which driver managers show), a missing one as missing.
        {"Server=localhost;Port=" + standin + ";UseSystemTrustStore=0",
         "08S01",
         "Could not connect to the server: no SSLCertPath was given, so the server's certificate was checked against "
         "the file \"" +
             otherAuthorities +
             "\" named by PGSSLROOTCERT, UseSystemTrustStore being off. Name the certificate "
             "authority that signed it in SSLCertPath, or add it to that trust store: ",
         {"PGSSLROOTCERT=" + otherAuthorities}},
        {"Server=localhost;Port=" + standin + ";UseSystemTrustStore=0",
         "08S01",
         "checked against the file \"" + missingAuthorities +
             "\" named by PGSSLROOTCERT (not found), UseSystemTrustStore being off.",
         {"PGSSLROOTCERT=" + missingAuthorities}},
        {"Server=localhost;Port=" + standin + ";UseSystemTrustStore=0",
         "08S01",
         "checked against the file \"" + otherAuthorities +
             "\" that the connection service \"other-ca\" (PGSERVICE) names in sslrootcert, UseSystemTrustStore "
             "being off.",
         {"PGSERVICEFILE=" + services, "PGSERVICE=other-ca"}},
        {"Server=localhost;Port=" + standin + ";UseSystemTrustStore=0",
         "08S01",
         "checked against the file \"" + missingAuthorities +
             "\" that the connection service \"missing-ca\" (PGSERVICE) names in sslrootcert (not found), "
             "UseSystemTrustStore being off.",
         {"PGSERVICEFILE=" + services, "PGSERVICE=missing-ca"}},
        // The port written into Server: the message points at Port.
        {"Server=localhost:" + std::to_string(pg.StandinPort()) + ";SSLCertPath=" + pg.CaFile(), "08001",
         "Could not connect to the server: the setting Server is \"localhost:" + std::to_string(pg.StandinPort()) +
             "\", a host name and a port; give the host name alone in Server and the port in Port "
             "(Server=localhost;Port=" +
             std::to_string(pg.StandinPort()) + "): [SQLState "},
        // A blank at the end of a name the connect uses as given, quotes around it.
        {"Server=localhost ;Port=" + standin + ";SSLCertPath=" + pg.CaFile(), "08001",
         "Could not connect to the server: the value \"localhost \" of the connection setting Server is used as given, "
         "and it ends with a blank, which is part of the value; write it without the blank (Server=localhost): "
         "[SQLState 08001] could not translate host name \"localhost \" to address"},
        {"UID=scram_user ;Server=localhost;Port=" + standin + ";SSLCertPath=" + pg.CaFile(), "28000",
         "Could not connect to the server: the value \"scram_user \" of the connection setting UID is used as given, "
         "and it ends with a blank, which is part of the value; write it without the blank (UID=scram_user): "
         "[SQLState 28P01]"},
        // A password's blank is named, never the password.
        {"PWD={scram-pass };Server=localhost;Port=" + standin + ";SSLCertPath=" + pg.CaFile(), "28000",
         "Could not connect to the server: the value of the connection setting PWD is used as given, and it ends with "
         "a blank, which is part of the value; write it without the blank: [SQLState 28P01]"},
        // A no-break space, as a password copied from a page may end with, is a blank too.
        {"PWD=scram-pass\xC2\xA0;Server=localhost;Port=" + standin + ";SSLCertPath=" + pg.CaFile(), "28000",
         "Could not connect to the server: the value of the connection setting PWD is used as given, and it ends with "
         "a blank, which is part of the value; write it without the blank: [SQLState 28P01]"},
        // A password the server accepted, for a role refused for another reason, is not told to change.
        {"UID=first_use_nologin;PWD={nologin-pass };Server=localhost;Port=" + standin + ";SSLCertPath=" + pg.CaFile(),
         "28000",
         "Could not connect to the server: [SQLState 28000] FATAL:  role \"first_use_nologin\" is not permitted to log "
         "in"},
        {"Database='" + pg.Database() + "';Server=localhost;Port=" + standin + ";SSLCertPath=" + pg.CaFile(), "3D000",
         "Could not connect to the server: the value \"'" + pg.Database() +
             "'\" of the connection setting Database is used as given, and its quotes are part of the value (a "
             "connection string or a DSN entry needs none); write it without them (Database=" +
             pg.Database() + "): [SQLState 3D000]"},
        // A URL in Server: its parts as settings; the user and password in it are not repeated.
        {"Server=postgres://scram_user:Url/Pw@7@localhost:" + standin + "/" + pg.Database() + "?sslmode=disable",
         "08001",
         "Could not connect to the server: the setting Server holds a URL, which the driver does not read; give the "
         "host name alone in Server and the other parts in settings of their own (Server=localhost;Port=" +
             standin + ";Database=" + pg.Database() +
             "), the user in UID and the password in PWD: [SQLState 08001] could not translate host name "
             "\"postgres://***@localhost:" +
             standin + "/" + pg.Database() + "?sslmode=disable\" to address"},
        {"Server=postgresql://[::1]:" + standin, "08001",
         "(Server=::1;Port=" + standin +
             "), the user in UID and the password in PWD: [SQLState 08001] could not "
             "translate host name \"postgresql://[::1]:" +
             standin + "\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        const CommandResult run = Probe(c.settings + credentials, "", "", c.environment);
        EXPECT_EQ(c.state, FirstStateAfter(run, "connect")) << run.output;
        EXPECT_TRUE(Has(run.output, c.text)) << c.text << "\n" << run.output;
        EXPECT_FALSE(Has(run.output, "Url/Pw")) << run.output;
        EXPECT_FALSE(Has(run.output, "scram-pass")) << run.output;
        EXPECT_FALSE(Has(run.output, "nologin-pass")) << run.output;
    }
    // With SSLCertPath named, a certificate it does not vouch for says nothing of a trust store.
    const CommandResult named = Probe("Server=localhost;Port=" + std::to_string(pg.StandinPort()) +
                                      ";SSLCertPath=" + std::string(X509_get_default_cert_file()) + credentials);
    EXPECT_EQ("08S01", FirstStateAfter(named, "connect")) << named.output;
    // It says what to do, then names the verdict, the server's name and the file.
    EXPECT_TRUE(Has(named.output, "Could not connect to the server: no certificate authority in the file \"" +
                                      std::string(X509_get_default_cert_file()) +
                                      "\" that SSLCertPath names signed the server's certificate. Name in SSLCertPath "
                                      "a PEM file of the certificate authority that did: [SQLState 08S01] "))
        << named.output;
    EXPECT_TRUE(Has(named.output, "certificate verify failed (unable to get local issuer certificate): the certificate "
                                  "of the server \"localhost\" was checked against the certificate authorities in \"" +
                                      std::string(X509_get_default_cert_file()) + "\""))
        << named.output;
    EXPECT_FALSE(Has(named.output, "no SSLCertPath was given")) << named.output;
}

TEST_F(FirstUseTest, TheLogSaysWhereItIsAndOnlyWhatIsTrue)
{
    ASSERT_TRUE(m_madeHome);
    const std::string logs = m_dir.Path() + "/logs";
    const std::string settings = Warehouse() + ";UID=scram_user;PWD=scram-pass;LogLevel=Debug;LogPath=" + logs;
    const CommandResult run = Probe(settings, "SELECT 1");
    EXPECT_EQ("0", OutputValue(run, "connect")) << run.output;
    std::vector<std::string> files = Entries(logs);
    ASSERT_EQ(1u, files.size()) << run.output;
    const std::string path = logs + "/" + files[0];
    EXPECT_TRUE(Has(FirstLine(path), " INFO ")) << FirstLine(path);
    EXPECT_TRUE(Has(FirstLine(path), "Log file: " + path)) << FirstLine(path);
    const std::string text = ReadFile(path);
    EXPECT_TRUE(Has(text, "Min_TLS not given, using the default: 1.2")) << text;
    // The session's set-up at Debug; a read-write connection has no read-only mode to send.
    EXPECT_TRUE(Has(text, "Query executed: SET application_name = ")) << text;
    EXPECT_FALSE(Has(text, "SET readonly")) << text;
    for (const char* untrue : {"Invalid minimum TLS", "Driver is read-only", "Invalid SSL mode"})
        EXPECT_FALSE(Has(text, untrue)) << untrue << "\n" << text;
    EXPECT_FALSE(Has(run.output, "ODBC Driver:")) << "nothing to warn about\n" << run.output;
}

TEST_F(FirstUseTest, ALogPathThatIsRelativeOrCannotBeMadeIsReportedOnStandardError)
{
    ASSERT_TRUE(m_madeHome);
    const std::string cwd = m_dir.Path() + "/cwd";
    ASSERT_EQ(0, mkdir(cwd.c_str(), 0700));
    ScopedWorkingDirectory inside(cwd);
    const std::string closed = "UID=u;PWD=p;Database=d;Server=127.0.0.1;Port=" + std::to_string(UnusedLoopbackPort());

    const CommandResult relative = Probe(closed + ";LogLevel=Info;LogPath=logs");
    EXPECT_TRUE(Has(relative.output,
                    "Velmar Talvenor ODBC Driver: LogPath \"logs\" is not an absolute path and is ignored; the log "
                    "is written to " +
                        m_home + "/"))
        << relative.output;
    EXPECT_EQ(std::vector<std::string>{}, Entries(cwd));
    EXPECT_EQ(1u, Entries(m_home).size());

    const std::string nowhere = m_dir.Path() + "/no/such";
    const CommandResult missing = Probe(closed + ";LogLevel=Info;LogPath=" + nowhere);
    EXPECT_TRUE(Has(missing.output, "Velmar Talvenor ODBC Driver: the log file \"" + nowhere + "/"));
    EXPECT_TRUE(Has(missing.output, "cannot be written (" + nowhere +
                                        "/: No such file or directory), so log lines go to standard error."))
        << missing.output;
    EXPECT_FALSE(Exists(nowhere));
}

// A certificate file is read by its absolute path only: named by a relative one, from a folder that
// holds the file, the connect is refused before any network step, by connection string, by DSN
// entry and by PostgreSQL's variable alike (the trust anchor does not depend on where the
// application was started); by its absolute path the same file serves.
TEST_F(FirstUseTest, ACertificateFileNamedByARelativePathIsRefusedWhereverTheApplicationStarts)
{
    ASSERT_TRUE(m_madeHome);
    const PgServer& pg = PgServer::Shared();
    const std::string cwd = m_dir.Path() + "/cwd";
    ASSERT_EQ(0, mkdir(cwd.c_str(), 0700));
    {
        std::ifstream authority(pg.CaFile(), std::ios::binary);
        std::ofstream(cwd + "/ca.crt", std::ios::binary) << authority.rdbuf();
    }
    ScopedWorkingDirectory inside(cwd);
    const std::string server = "Server=localhost;Port=" + std::to_string(pg.StandinPort()) +
                               ";Database=" + pg.Database() + ";SSLmode=verify-full;UID=scram_user;PWD=scram-pass";
    const CommandResult absolute = Probe(server + ";SSLCertPath=" + cwd + "/ca.crt", "SELECT 1");
    EXPECT_EQ("0", OutputValue(absolute, "connect")) << absolute.output;

    std::ofstream(m_dir.Path() + "/odbc.ini")
        << "[Relative]\nDriver=" << DriverLibraryPath() << "\nServer=localhost\nPort=" << pg.StandinPort()
        << "\nDatabase=" << pg.Database() << "\nSSLmode=verify-full\nSSLCertPath=./ca.crt\n";
    for (const char* path : {"ca.crt", "./ca.crt", "dsn"})
    {
        SCOPED_TRACE(path);
        const bool dsn = std::string("dsn") == path;
        const std::string given = dsn ? "./ca.crt" : path;
        const CommandResult run =
            dsn ? RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", "DSN=Relative;UID=scram_user;PWD=scram-pass"}, Env())
                : Probe(server + ";SSLCertPath=" + path, "SELECT 1");
        EXPECT_EQ("HY024", FirstStateAfter(run, "connect")) << run.output;
        EXPECT_TRUE(Has(run.output, "SSLCertPath \"" + given +
                                        "\" is not an absolute path and is refused: a certificate or key file is read "
                                        "by its absolute path only, never from the working directory; give the file's "
                                        "whole path, beginning with / (SSLCertPath=/path/to/the/file)."))
            << run.output;
    }
    // Named by PostgreSQL's variable, which the protocol client reads when no setting names the
    // authorities: refused as well.
    const CommandResult variable = Probe(server + ";UseSystemTrustStore=0", "SELECT 1", "", {"PGSSLROOTCERT=ca.crt"});
    EXPECT_EQ("HY024", FirstStateAfter(variable, "connect")) << variable.output;
    EXPECT_TRUE(Has(variable.output, "The environment variable PGSSLROOTCERT (\"ca.crt\") is not an absolute path and "
                                     "is refused: a certificate or key file is read by its absolute path only, never "
                                     "from the working directory; give the file's whole path, beginning with / "
                                     "(PGSSLROOTCERT=/path/to/the/file), or unset it."))
        << variable.output;
}

// A LogLevel that names no level leaves logging off, and says so on standard error with the values
// that are accepted: in a connection's settings and in the driver-wide ini file.
TEST_F(FirstUseTest, ALogLevelThatNamesNoLevelIsReportedWithTheAcceptedValues)
{
    ASSERT_TRUE(m_madeHome);
    const std::string closed = "UID=u;PWD=p;Database=d;Server=127.0.0.1;Port=" + std::to_string(UnusedLoopbackPort());
    const std::string accepted = " names no log level, so no log is written; the accepted values are 0 to 6, or Off, "
                                 "Fatal, Error, Warning, Info, Debug and Trace (any case).";
    const CommandResult verbose = Probe(closed + ";LogLevel=verbose");
    EXPECT_TRUE(Has(verbose.output, "Velmar Talvenor ODBC Driver: LogLevel \"verbose\"" + accepted)) << verbose.output;
    EXPECT_EQ(std::vector<std::string>{}, Entries(m_home));
    // The numbers are 0 to 6: 7 is no level, as a mistyped word is none.
    const CommandResult seven = Probe(closed + ";LogLevel=7");
    EXPECT_TRUE(Has(seven.output, "Velmar Talvenor ODBC Driver: LogLevel \"7\"" + accepted)) << seven.output;
    EXPECT_EQ(std::vector<std::string>{}, Entries(m_home));
    // A blank at its end is part of the value, and named as in every other setting.
    const CommandResult blank = Probe(closed + ";LogLevel=Debug ");
    EXPECT_TRUE(Has(blank.output, "Velmar Talvenor ODBC Driver: LogLevel \"Debug \" names no log level, so no log is "
                                  "written: it ends with a blank, which is part of the value; write it without the "
                                  "blank (LogLevel=Debug). The accepted values are 0 to 6, or Off, Fatal, Error, "
                                  "Warning, Info, Debug and Trace (any case)."))
        << blank.output;
    EXPECT_EQ(std::vector<std::string>{}, Entries(m_home));
    // A level by name or number, in any case, says nothing.
    for (const char* level : {"debug", "LOG_INFO", "0", "6"})
    {
        const CommandResult quiet = Probe(closed + ";LogLevel=" + level + ";LogPath=" + m_dir.Path());
        EXPECT_FALSE(Has(quiet.output, "names no log level")) << level << "\n" << quiet.output;
    }

    const std::string ini = m_dir.Path() + "/driver.ini";
    std::ofstream(ini) << "[Driver]\nLogLevel=loud\n";
    const CommandResult loud = Probe(closed, std::string(), ini);
    EXPECT_TRUE(Has(loud.output, "Velmar Talvenor ODBC Driver: The driver-wide LogLevel \"loud\"" + accepted))
        << loud.output;
    // Once, though the driver's log and the connection's both read it.
    const size_t first = loud.output.find("driver-wide LogLevel");
    EXPECT_EQ(std::string::npos, loud.output.find("driver-wide LogLevel", first + 1)) << loud.output;
}

TEST_F(FirstUseTest, TheDriverLogGoesToTheHomeDirectoryNotTheWorkingDirectory)
{
    ASSERT_TRUE(m_madeHome);
    const std::string cwd = m_dir.Path() + "/cwd";
    ASSERT_EQ(0, mkdir(cwd.c_str(), 0700));
    ScopedWorkingDirectory inside(cwd);
    const std::string ini = m_dir.Path() + "/driver.ini";
    std::ofstream(ini) << "[Driver]\nLogLevel=Debug\n";
    const CommandResult run = Probe(Warehouse() + ";UID=scram_user;PWD=scram-pass", std::string(), ini);
    EXPECT_EQ("0", OutputValue(run, "connect")) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, Entries(cwd));
    const std::string driverLog = m_home + "/kadrovelmartalvenorodbcdriver.log";
    ASSERT_TRUE(Exists(driverLog)) << run.output;
    EXPECT_TRUE(Has(FirstLine(driverLog), "Log file: " + driverLog)) << FirstLine(driverLog);
    EXPECT_TRUE(Exists(m_home + "/kadrovelmartalvenorodbcdriver_connection_0.log"));
}

TEST_F(FirstUseTest, TheInstalledCopyRegisteredWithOdbcinstGivesItsMessagesAndConnects)
{
    ASSERT_TRUE(m_madeHome);
    const std::string prefix = m_dir.Path() + "/prefix";
    const CommandResult install = RunCommand({"cmake", "--install", KADRO_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(0, install.exitCode) << install.output;
    const std::string folder = prefix + "/lib/velmartalvenorodbc";
    const std::string library = folder + "/libvelmartalvenorodbc.so";
    ASSERT_TRUE(Exists(library)) << install.output;
    for (const char* messages : {"ODBCMessages.xml", "ZEVMessages.xml", "DSMessages.xml", "DSIamMessages.xml"})
        EXPECT_TRUE(Exists(folder + "/en-US/" + messages)) << messages;

    // The sample of docs/, its path moved to this prefix, registered as the docs say.
    std::string sample = ReadFile(KADRO_DOCS_DIR "/odbcinst.ini");
    const std::string shipped = "/usr/local/lib/velmartalvenorodbc/libvelmartalvenorodbc.so";
    ASSERT_TRUE(Has(sample, shipped)) << sample;
    sample.replace(sample.find(shipped), shipped.size(), library);
    const std::string template_ = m_dir.Path() + "/odbcinst.template";
    std::ofstream(template_) << sample;
    const CommandResult registered = RunCommand({"odbcinst", "-i", "-d", "-f", template_}, Env());
    ASSERT_EQ(0, registered.exitCode) << registered.output;
    EXPECT_TRUE(Has(ReadFile(m_dir.Path() + "/odbcinst.ini"), "Driver=" + library));

    // A connect that lacks settings: the diagnostic's text comes from the installed message files.
    const CommandResult incomplete =
        RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", "DRIVER={Velmar Talvenor};UID=u;PWD=p"}, Env());
    EXPECT_EQ("08001", FirstStateAfter(incomplete, "connect")) << incomplete.output;
    EXPECT_TRUE(Has(incomplete.output, "required settings are missing")) << incomplete.output;
    EXPECT_FALSE(Has(incomplete.output, "Could not open error message files")) << incomplete.output;

    const CommandResult connected =
        RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2",
                    "DRIVER={Velmar Talvenor};" + Warehouse() + ";UID=scram_user;PWD=scram-pass", "SELECT 6 * 7"},
                   Env());
    EXPECT_EQ("0", OutputValue(connected, "connect")) << connected.output;
    EXPECT_EQ("42", OutputValue(connected, "row")) << connected.output;

    const CommandResult removed = RunCommand({"odbcinst", "-u", "-d", "-n", "Velmar Talvenor"}, Env());
    EXPECT_EQ(0, removed.exitCode) << removed.output;
    EXPECT_FALSE(Has(ReadFile(m_dir.Path() + "/odbcinst.ini"), "Velmar Talvenor"));

    // The README's removal: the library's folder holds every file the install made.
    const CommandResult deleted = RunCommand({"rm", "-r", folder});
    ASSERT_EQ(0, deleted.exitCode) << deleted.output;
    std::vector<std::string> left;
    std::function<void(const std::string&)> walk = [&](const std::string& in_dir)
    {
        for (const std::string& name : Entries(in_dir))
        {
            const std::string path = in_dir + "/" + name;
            struct stat status;
            if ((0 == lstat(path.c_str(), &status)) && S_ISDIR(status.st_mode))
                walk(path);
            else
                left.push_back(path);
        }
    };
    walk(prefix);
    EXPECT_EQ(std::vector<std::string>{}, left);
}

namespace
{
    /// A clone with the local warehouse's script and nothing built, in a folder a second user may
    /// enter. The release build and a running warehouse are laid out as the files the script reads:
    /// nothing is started.
    class WarehouseScriptTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(0, chmod(m_clone.Path().c_str(), 0755));
            ASSERT_EQ(0, RunCommand({"mkdir", "-p", m_clone.Path() + "/scripts"}).exitCode);
            // With the options every script sources first.
            const std::string script = KADRO_WAREHOUSE_SCRIPT;
            const std::string options = script.substr(0, script.rfind('/')) + "/options.sh";
            ASSERT_EQ(0, RunCommand({"cp", script, options, m_clone.Path() + "/scripts/"}).exitCode);
        }

        /// `warehouse.sh start`, by in_user when one is named.
        CommandResult Start(const std::string& in_user = std::string()) const
        {
            std::vector<std::string> argv = {"bash", m_clone.Path() + "/scripts/warehouse.sh", "start"};
            if (!in_user.empty())
                argv.insert(argv.begin(), {"runuser", "-u", in_user, "--"});
            return RunCommand(argv);
        }

        /// The driver, the stand-in, the DSN's files and the record of a warehouse whose two
        /// processes have the id in_pid.
        void LayOutRunning(pid_t in_pid) const
        {
            const std::string release = m_clone.Path() + "/build/release";
            ASSERT_EQ(0, RunCommand({"mkdir", "-p", release + "/lib", release + "/standin", Demo() + "/tls"}).exitCode);
            for (const std::string& program :
                 {release + "/lib/libvelmartalvenorodbc.so", release + "/standin/kadro-standin"})
            {
                std::ofstream(program) << "#!/bin/sh\nexit 1\n";
                ASSERT_EQ(0, chmod(program.c_str(), 0755));
            }
            for (const char* file : {"/odbc.ini", "/odbcinst.ini", "/tls/ca.crt"})
                std::ofstream(Demo() + file) << "\n";
            std::ofstream(Demo() + "/warehouse.env")
                << "KADRO_PG_PORT=1\nKADRO_PG_DIR=" << m_clone.Path() << "/pg\nKADRO_PG_PID=" << in_pid
                << "\nKADRO_STANDIN_PORT=2\nKADRO_STANDIN_PID=" << in_pid << "\n";
        }

        std::string Demo() const { return m_clone.Path() + "/build/release/demo"; }

        TempDir m_clone{"/tmp"};
    };
}

// A fresh clone: the script says to build first. It once sent its own standard error to /dev/null
// for the rest of the run and ended with nothing said.
TEST_F(WarehouseScriptTest, OnAFreshCloneStartSaysToBuildFirst)
{
    const CommandResult run = Start();
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ("warehouse: build the driver and the stand-in first: bash scripts/run.sh\n", run.output);
}

// A second user finds the warehouse another user started: usable when its files can be read (exit
// 0, naming whose it is), else refused naming the owner, the files and what to do (exit 1); one
// whose processes are gone is the owner's to stop.
TEST_F(WarehouseScriptTest, ASecondUserIsToldWhoseWarehouseItIsAndWhatToDo)
{
    if (0 != geteuid())
        GTEST_SKIP() << "a second user needs root to run as (runuser)";
    LayOutRunning(getpid());
    const CommandResult own = Start();
    EXPECT_EQ(0, own.exitCode) << own.output;
    EXPECT_EQ(0u, own.output.find("The local warehouse runs.\n")) << own.output;
    EXPECT_FALSE(Has(own.output, "started it")) << own.output;

    const CommandResult usable = Start("postgres");
    EXPECT_EQ(0, usable.exitCode) << usable.output;
    EXPECT_EQ(0u, usable.output.find("The local warehouse runs.\n")) << usable.output;
    EXPECT_TRUE(Has(usable.output, "The user root started it: only root can stop it.")) << usable.output;

    ASSERT_EQ(0, chmod((Demo() + "/odbc.ini").c_str(), 0600));
    const CommandResult closed = Start("postgres");
    EXPECT_EQ(1, closed.exitCode) << closed.output;
    EXPECT_EQ(
        "warehouse: the local warehouse runs, started by the user root, and postgres cannot read its files:\n"
        "  " +
            Demo() +
            "/odbc.ini\n"
            "Ask root to make them readable, or to stop it (bash scripts/warehouse.sh stop) so that you can start\n"
            "one of your own; or start one from a clone of your own.\n",
        closed.output);

    // A process id that was just freed: the warehouse's processes are gone.
    const pid_t child = fork();
    ASSERT_LE(0, child);
    if (0 == child)
        _exit(0);
    ASSERT_EQ(child, waitpid(child, nullptr, 0));
    LayOutRunning(child);
    const CommandResult gone = Start("postgres");
    EXPECT_EQ(1, gone.exitCode) << gone.output;
    EXPECT_EQ("warehouse: the user root started the local warehouse; only root can restart it.\n"
              "Ask root to run: bash scripts/warehouse.sh stop; or start one from a clone of your own.\n",
              gone.output);
}

// Ctrl-C while the start checks that the last start's port is still free, its first step: the check
// cut short is no answer, so nothing is started and the port is kept (the start once went on, made
// a warehouse on another port, recorded that port for good and only then undid the rest).
TEST_F(WarehouseScriptTest, AStartInterruptedAtItsFirstStepKeepsItsPortAndStartsNothing)
{
    LayOutRunning(getpid());
    ASSERT_EQ(0, unlink((Demo() + "/warehouse.env").c_str()));
    std::ofstream(Demo() + "/standin.port") << "5999\n";
    // The server's and the registration's scripts: the server's notes that it ran and starts on
    // another port.
    const std::string support = m_clone.Path() + "/tests/support";
    ASSERT_EQ(0, RunCommand({"mkdir", "-p", support}).exitCode);
    std::ofstream(support + "/pgserver.sh")
        << "#!/usr/bin/env bash\n"
           "[ \"$1\" = start ] || exit 0\n"
           "touch \"$(dirname \"$0\")/started\"\n"
           "while [ $# -gt 0 ]; do\n"
           "  [ \"$1\" != --envfile ] || printf 'KADRO_PG_PORT=1\\nKADRO_PG_DIR=/nonexistent\\nKADRO_PG_PID=1\\n"
           "KADRO_STANDIN_PORT=6001\\nKADRO_STANDIN_PID=1\\n' >\"$2\"\n"
           "  shift\n"
           "done\n";
    std::ofstream(support + "/odbc-register.sh") << "#!/bin/sh\nexit 0\n";
    // The port check is where Ctrl-C lands: the terminal signals the start's process group.
    const TempDir stubs;
    std::ofstream(stubs.Path() + "/python3") << "#!/bin/sh\nkill -INT 0\nexit 1\n";
    for (const std::string& script :
         {support + "/pgserver.sh", support + "/odbc-register.sh", stubs.Path() + "/python3"})
        ASSERT_EQ(0, chmod(script.c_str(), 0755));
    const CommandResult run = RunCommand(
        {"setsid", "-w", "env", "--default-signal=INT", "bash", m_clone.Path() + "/scripts/warehouse.sh", "start"},
        {"PATH=" + stubs.Path() + ":" + std::getenv("PATH")});
    EXPECT_EQ(130, run.exitCode) << run.output;
    EXPECT_EQ("warehouse: the start was interrupted, and what it had made is removed: no local warehouse runs.\n"
              "Start it again with: bash scripts/warehouse.sh start\n",
              run.output);
    EXPECT_NE(0, access((support + "/started").c_str(), F_OK)) << "the server was started";
    EXPECT_EQ("5999\n", ReadFile(Demo() + "/standin.port"));
    EXPECT_NE(0, access((Demo() + "/warehouse.env").c_str(), F_OK));
    // The undoing is the interrupted start's own: typed by a user it is no command, and stops nothing.
    const CommandResult typed = RunCommand({"bash", m_clone.Path() + "/scripts/warehouse.sh", "undo-start"}, {});
    EXPECT_EQ(2, typed.exitCode) << typed.output;
    EXPECT_EQ(0u, typed.output.find("warehouse.sh: unknown command \"undo-start\"")) << typed.output;
}

// The number of jobs every building script takes, as make takes it; an empty one is refused rather
// than read as none given (it once started a run on every core), and a run by sh is told to use bash.
TEST(BuildScriptTest, TheScriptsTakeTheNumberOfJobsAsMakeTakesIt)
{
    const std::string warehouseScript = KADRO_WAREHOUSE_SCRIPT;
    const std::string scripts = warehouseScript.substr(0, warehouseScript.rfind('/'));
    struct Case
    {
        std::vector<std::string> arguments;
        std::string text; // the jobs taken, or the refusal
    } const cases[] = {
        {{"-j3"}, "jobs=3 taken=1"},
        {{"-j", "3"}, "jobs=3 taken=2"},
        {{"--jobs=3"}, "jobs=3 taken=1"},
        {{"--jobs", "12"}, "jobs=12 taken=2"},
        {{"-j0"}, "t: the number of jobs must be a whole number from 1, not \"0\""},
        {{"-jx"}, "t: the number of jobs must be a whole number from 1, not \"x\""},
        {{"-j"}, "t: -j needs a number of jobs"},
        {{"--jobs"}, "t: --jobs needs a number of jobs"},
        {{"--jobs="}, "t: --jobs= needs a number of jobs"},
        {{"-j", ""}, "t: -j needs a number of jobs"},
        {{"--jobs", ""}, "t: --jobs needs a number of jobs"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // As every script reads them: a number not given is one per core.
        std::vector<std::string> argv = {"bash", "-c",
                                         ". \"$1\"; shift; usage() { :; }; jobs=; take_common_option t \"$@\"; "
                                         "jobs=${jobs:-$(nproc)}; check_jobs t; echo \"jobs=$jobs taken=$taken\"",
                                         "-", scripts + "/options.sh"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ((0 == c.text.rfind("jobs=", 0)) ? 0 : 2, run.exitCode) << run.output;
        EXPECT_EQ(c.text + "\n", run.output);
    }
    for (const char* script : {"run.sh", "test.sh", "sanitizer-builds.sh", "bench.sh", "bench-cost.sh", "warehouse.sh"})
    {
        SCOPED_TRACE(script);
        const std::string path = scripts + "/" + script;
        const CommandResult run = RunCommand({"sh", path, "-j2"});
        EXPECT_EQ(2, run.exitCode) << run.output;
        EXPECT_EQ(std::string(script) + ": this script needs bash, not sh; run it as: bash " + path + " -j2\n",
                  run.output);
        EXPECT_EQ(0, access(path.c_str(), X_OK)) << "not executable";
    }
}

// The build's progress script takes a log file and a command: an option in the log's place is
// refused, not taken for the log's name (it once wrote a file named "--jobs").
TEST(BuildScriptTest, AnOptionInPlaceOfTheLogIsRefusedAndMakesNoFile)
{
    const std::string warehouseScript = KADRO_WAREHOUSE_SCRIPT;
    const std::string script = warehouseScript.substr(0, warehouseScript.rfind('/')) + "/build-with-progress.sh";
    struct Case
    {
        std::string arguments;
        std::string text;
    } const cases[] = {
        {"--jobs 0", "build-with-progress.sh: takes no --jobs: give the number of jobs to the build command"},
        {"--jobs=4", "build-with-progress.sh: takes no --jobs: give the number of jobs to the build command"},
        {"-j 2", "build-with-progress.sh: takes no -j: give the number of jobs to the build command"},
        {"--log x", "build-with-progress.sh: unknown option \"--log\"; the first argument is the log file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const TempDir dir;
        const CommandResult run =
            RunCommand({"bash", "-c", "cd \"$1\" && bash \"$2\" " + c.arguments + " true", "-", dir.Path(), script});
        EXPECT_EQ(2, run.exitCode) << run.output;
        EXPECT_TRUE(Has(run.output, c.text)) << run.output;
        EXPECT_TRUE(Has(run.output, "usage: build-with-progress.sh LOG COMMAND [ARGUMENT...]")) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, Entries(dir.Path()));
    }
}
