/*
 * Gives tests a server to talk to: certificates made in a temporary folder, a Python script run as
 * a child process, and a small client call to steer it. The child reports its port on its standard
 * output, and the URLs are built from that port. Its standard input is a pipe the parent holds
 * open, and closing that pipe is the first step of stopping it. The certificates must outlive the
 * start of an HTTPS peer, which is given their file paths.
 */
#ifndef KIV_TESTS_CLOUDCLIENT_CLOUDPEERS_H
#define KIV_TESTS_CLOUDCLIENT_CLOUDPEERS_H

// Loopback peers of the cloud runtime's tests: a test certificate authority
// and the Python peer scripts of this folder.

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/http/HttpClient.h"
#include "TestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KivTest
{
    /// Makes a certificate authority and a server certificate for localhost
    /// (not for its address) with the openssl tool, plus a second, unrelated authority.
    struct TestCertificates
    {
        KadroTest::TempDir dir;
        std::string caFile, otherCaFile, certFile, keyFile;

        TestCertificates()
        {
            const std::string d = dir.Path();
            caFile = d + "/ca.crt";
            otherCaFile = d + "/other-ca.crt";
            certFile = d + "/server.crt";
            keyFile = d + "/server.key";
            // With -nodes the key is written without a passphrase, so no command stops to ask for
            // one.
            Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 d + "/ca.key", "-out", caFile, "-days", "2", "-subj", "/CN=Kiv Test CA"});
            Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 d + "/other-ca.key", "-out", otherCaFile, "-days", "2", "-subj", "/CN=Kiv Other CA"});
            Run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 keyFile, "-out", d + "/server.csr", "-subj", "/CN=localhost"});
            {
                // The inner block closes the stream, so the text is on disk before the next
                // openssl command reads the file.
                std::ofstream ext(d + "/ext.cnf");
                ext << "subjectAltName=DNS:localhost\n";
            }
            Run({"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", caFile, "-CAkey", d + "/ca.key",
                 "-CAcreateserial", "-out", certFile, "-days", "2", "-extfile", d + "/ext.cnf"});
        }

        static void Run(const std::vector<std::string>& in_argv)
        {
            KadroTest::CommandResult result = KadroTest::RunCommand(in_argv);
            if (result.exitCode != 0)
            {
                throw std::runtime_error("openssl failed: " + result.output);
            }
        }
    };

    /// A Python peer script on loopback, running until the object goes.
    class PythonPeer
    {
    public:
        /// The HTTPS peer of the transport tests.
        explicit PythonPeer(const TestCertificates& in_certs) :
            PythonPeer(KIV_TEST_DIR "/https_peer.py", {in_certs.certFile, in_certs.keyFile})
        {
        }

        PythonPeer(const std::string& in_script, const std::vector<std::string>& in_args)
        {
            int toChild[2];
            int fromChild[2];
            // Close-on-exec keeps the script from inheriting the parent's pipe ends; holding the
            // write end of its own input, it would never see end of file. The copies dup2 makes on
            // 0 and 1 do not carry the flag and stay open.
            if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            {
                throw std::runtime_error("pipe");
            }
            m_pid = ::fork();
            if (m_pid == 0)
            {
                ::dup2(toChild[0], 0);
                ::dup2(fromChild[1], 1);
                std::vector<char*> argv;
                argv.push_back(const_cast<char*>("python3"));
                argv.push_back(const_cast<char*>(in_script.c_str()));
                for (const std::string& arg : in_args)
                {
                    argv.push_back(const_cast<char*>(arg.c_str()));
                }
                argv.push_back(nullptr);
                ::execvp("python3", argv.data());
                ::_exit(127);
            }
            ::close(toChild[0]);
            ::close(fromChild[1]);
            // Nothing is written here; the open end alone keeps the script's input from ending.
            m_stdin = toChild[1];
            std::string line;
            char c;
            // Stops at the newline or at end of file, so a child that could not run python3 gives
            // an empty line instead of a hang.
            while (::read(fromChild[0], &c, 1) == 1 && c != '\n')
            {
                line += c;
            }
            ::close(fromChild[0]);
            if (line.compare(0, 5, "PORT=") != 0)
            {
                // The destructor does not run when this constructor throws, so the child is ended
                // here.
                Stop();
                throw std::runtime_error("the HTTPS peer did not start: " + line);
            }
            m_port = std::stoi(line.substr(5));
        }
        ~PythonPeer() { Stop(); }

        std::string Url(const std::string& in_path, const char* in_host = "localhost") const
        {
            return std::string("https://") + in_host + ":" + std::to_string(m_port) + in_path;
        }

        std::string PlainUrl(const std::string& in_path) const
        {
            return "http://127.0.0.1:" + std::to_string(m_port) + in_path;
        }

        int Port() const { return m_port; }

    private:
        void Stop()
        {
            if (m_stdin >= 0)
            {
                ::close(m_stdin);
                m_stdin = -1;
            }
            if (m_pid > 0)
            {
                int status = 0;
                // Waits up to 200 times 10 ms, about two seconds, for the script to end by itself.
                for (int i = 0; i < 200 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                // Zero means the child still runs and must be killed. If the loop has already
                // reaped it, this call fails with -1 and nothing is killed.
                if (::waitpid(m_pid, &status, WNOHANG) == 0)
                {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, &status, 0);
                }
                // Clearing both members makes a second Stop do nothing, and no signal can reach a
                // reused process id.
                m_pid = -1;
            }
        }

        pid_t m_pid = -1;
        int m_stdin = -1;
        int m_port = 0;
    };

    using HttpsPeer = PythonPeer;

    /// Talks to a peer's control paths through the runtime's own transport.
    inline std::string PeerCall(const std::string& in_url, const std::string& in_postBody = std::string(),
                                const std::string& in_caFile = std::string())
    {
        Kiv::Client::ClientConfiguration config;
        config.caFile = in_caFile;
        config.requestTimeoutMs = 5000;
        config.connectTimeoutMs = 5000;
        auto client = Kiv::Http::CreateHttpClient(config);
        // The body picks the method, so a POST needs a non-empty one; a caller with nothing to say
        // sends "{}".
        auto request = Kiv::Http::CreateHttpRequest(
            in_url, in_postBody.empty() ? Kiv::Http::HttpMethod::HTTP_GET : Kiv::Http::HttpMethod::HTTP_POST,
            Kiv::Utils::Stream::DefaultResponseStreamFactoryMethod);
        if (!in_postBody.empty())
        {
            request->AddContentBody(std::make_shared<std::stringstream>(in_postBody));
            request->SetHeaderValue("content-length", std::to_string(in_postBody.size()));
        }
        // A missing client and a missing response end in the same exception. The status is not
        // looked at, so the body of an error reply is returned like any other.
        auto response = client ? client->MakeRequest(request) : nullptr;
        if (!response)
        {
            throw std::runtime_error("the peer did not answer " + in_url);
        }
        std::ostringstream body;
        body << response->GetResponseBody().rdbuf();
        return body.str();
    }
}

#endif
