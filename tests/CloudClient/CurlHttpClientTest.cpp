#include "core/http/curl/CurlHttpClient.h"
#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/http/HttpClient.h"
#include "core/http/curl/CurlHandleContainer.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Kiv;
using Http::HttpMethod;
using Http::HttpResponseCode;
using Http::URI;

namespace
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
            Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 d + "/ca.key", "-out", caFile, "-days", "2", "-subj", "/CN=Kiv Test CA"});
            Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 d + "/other-ca.key", "-out", otherCaFile, "-days", "2", "-subj", "/CN=Kiv Other CA"});
            Run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 keyFile, "-out", d + "/server.csr", "-subj", "/CN=localhost"});
            {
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

    /// The Python HTTPS peer, running until the object goes.
    class HttpsPeer
    {
    public:
        explicit HttpsPeer(const TestCertificates& in_certs)
        {
            int toChild[2];
            int fromChild[2];
            if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            {
                throw std::runtime_error("pipe");
            }
            m_pid = ::fork();
            if (m_pid == 0)
            {
                ::dup2(toChild[0], 0);
                ::dup2(fromChild[1], 1);
                ::execlp("python3", "python3", KIV_TEST_PEER_SCRIPT, in_certs.certFile.c_str(),
                         in_certs.keyFile.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(toChild[0]);
            ::close(fromChild[1]);
            m_stdin = toChild[1];
            std::string line;
            char c;
            while (::read(fromChild[0], &c, 1) == 1 && c != '\n')
            {
                line += c;
            }
            ::close(fromChild[0]);
            if (line.compare(0, 5, "PORT=") != 0)
            {
                Stop();
                throw std::runtime_error("the HTTPS peer did not start: " + line);
            }
            m_port = std::stoi(line.substr(5));
        }
        ~HttpsPeer() { Stop(); }

        std::string Url(const std::string& in_path, const char* in_host = "localhost") const
        {
            return std::string("https://") + in_host + ":" + std::to_string(m_port) + in_path;
        }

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
                for (int i = 0; i < 200 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (::waitpid(m_pid, &status, WNOHANG) == 0)
                {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, &status, 0);
                }
                m_pid = -1;
            }
        }

        pid_t m_pid = -1;
        int m_stdin = -1;
        int m_port = 0;
    };

    class CurlHttpClientTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_certs = new TestCertificates();
            s_peer = new HttpsPeer(*s_certs);
        }
        static void TearDownTestSuite()
        {
            delete s_peer;
            delete s_certs;
            s_peer = nullptr;
            s_certs = nullptr;
        }

        Client::ClientConfiguration Config() const
        {
            Client::ClientConfiguration config;
            config.caFile = s_certs->caFile;
            config.requestTimeoutMs = 2000;
            config.connectTimeoutMs = 2000;
            return config;
        }

        static std::shared_ptr<Http::HttpRequest> Request(const std::string& in_path,
                                                          HttpMethod in_method = HttpMethod::HTTP_GET)
        {
            return Http::CreateHttpRequest(s_peer->Url(in_path), in_method,
                                           Utils::Stream::DefaultResponseStreamFactoryMethod);
        }

        static std::string Body(const std::shared_ptr<Http::HttpResponse>& in_response)
        {
            std::stringstream text;
            text << in_response->GetResponseBody().rdbuf();
            return text.str();
        }

        static TestCertificates* s_certs;
        static HttpsPeer* s_peer;
    };

    TestCertificates* CurlHttpClientTest::s_certs = nullptr;
    HttpsPeer* CurlHttpClientTest::s_peer = nullptr;
}

TEST_F(CurlHttpClientTest, PostsABodyAndReadsStatusHeadersAndBody)
{
    auto client = Http::CreateHttpClient(Config());
    auto request = Request("/echo?q=1", HttpMethod::HTTP_POST);
    request->SetHeaderValue("content-length", "4");
    request->SetHeaderValue("x-empty", "");
    request->AddContentBody(std::make_shared<std::stringstream>("h\xC3\xA9y"));
    std::int64_t sent = 0;
    request->SetDataSentEventHandler([&](const Http::HttpRequest*, std::int64_t in_n) { sent += in_n; });
    auto response = client->MakeRequest(request);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(HttpResponseCode::OK, response->GetResponseCode());
    EXPECT_EQ("application/json", response->GetContentType());
    EXPECT_EQ("Mon, 01 Jan 2001 10:00:00 GMT", response->GetHeader("x-date"));
    std::string body = Body(response);
    EXPECT_NE(std::string::npos, body.find("\"method\": \"POST\"")) << body;
    EXPECT_NE(std::string::npos, body.find("\"path\": \"/echo?q=1\"")) << body;
    EXPECT_NE(std::string::npos, body.find("\"body\": \"h\\u00c3\\u00a9y\"")) << body;
    // libcurl adds none of its own: no chunking, no Expect, no form content type, no empty header.
    EXPECT_EQ(std::string::npos, body.find("transfer-encoding")) << body;
    EXPECT_EQ(std::string::npos, body.find("x-www-form-urlencoded")) << body;
    EXPECT_EQ(std::string::npos, body.find("x-empty")) << body;
    EXPECT_EQ(4, sent);
    const auto& metrics = request->GetRequestMetrics();
    for (const char* name : {"RequestLatency", "DnsLatency", "ConnectLatency", "SslLatency"})
    {
        EXPECT_EQ(1u, metrics.count(name)) << name;
    }
}

TEST_F(CurlHttpClientTest, ErrorStatusesAreResponsesAndRedirectsAreNotFollowed)
{
    auto client = Http::CreateHttpClient(Config());
    auto notFound = client->MakeRequest(Request("/status?code=503"));
    ASSERT_NE(nullptr, notFound);
    EXPECT_EQ(static_cast<HttpResponseCode>(503), notFound->GetResponseCode());
    EXPECT_EQ("status body", Body(notFound));

    auto redirect = client->MakeRequest(Request("/redirect"));
    ASSERT_NE(nullptr, redirect);
    EXPECT_EQ(static_cast<HttpResponseCode>(302), redirect->GetResponseCode());
    EXPECT_EQ("/echo", redirect->GetHeader("location"));
    EXPECT_EQ("moved", Body(redirect));
}

TEST_F(CurlHttpClientTest, ABodyShorterThanItsContentLengthIsNoResponse)
{
    auto client = Http::CreateHttpClient(Config());
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);
    auto request = Request("/short");
    EXPECT_EQ(nullptr, client->MakeRequest(request));
    EXPECT_FALSE(capture.log->Messages("Curl returned error code ").empty() &&
                 capture.log->Messages("Response body length doesn't match the content-length header.").empty());
    EXPECT_EQ(1u, request->GetRequestMetrics().count("RequestLatency"));

    // HEAD answers carry a content-length and no body: not checked.
    auto head = client->MakeRequest(Request("/echo", HttpMethod::HTTP_HEAD));
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(HttpResponseCode::OK, head->GetResponseCode());
}

TEST_F(CurlHttpClientTest, ASlowTrickleEndsAtTheOverallLimit)
{
    Client::ClientConfiguration config = Config();
    config.httpRequestTimeoutMs = 1500;
    auto client = Http::CreateHttpClient(config);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, client->MakeRequest(Request("/trickle")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20)); // the peer would trickle for 30 s
    EXPECT_GE(took, std::chrono::milliseconds(1000));
}

TEST_F(CurlHttpClientTest, AStalledPeerEndsAtTheRequestTimeOutRoundedUp)
{
    Client::ClientConfiguration config = Config();
    config.requestTimeoutMs = 300; // under a second: one whole second, not "no limit"
    auto client = Http::CreateHttpClient(config);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, client->MakeRequest(Request("/slow?ms=8000")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(CurlHttpClientTest, CertificatesOfAnotherAuthorityAreRefused)
{
    Client::ClientConfiguration config = Config();
    config.caFile = s_certs->otherCaFile;
    config.verifySSL = false; // has no effect: checks are always on
    auto client = Http::CreateHttpClient(config);
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);
    EXPECT_EQ(nullptr, client->MakeRequest(Request("/echo")));
    EXPECT_FALSE(capture.log->Messages("Curl returned error code 60").empty()) << capture.log->Text();

    // The right authority but a name the certificate does not carry.
    auto right = Http::CreateHttpClient(Config());
    auto wrongName = Http::CreateHttpRequest(s_peer->Url("/echo", "127.0.0.1"), HttpMethod::HTTP_GET,
                                             Utils::Stream::DefaultResponseStreamFactoryMethod);
    EXPECT_EQ(nullptr, right->MakeRequest(wrongName));
}

TEST_F(CurlHttpClientTest, ACancelledTransferIsARequestNotMade)
{
    auto client = Http::CreateHttpClient(Config());
    auto request = Request("/echo");
    request->SetContinueRequestHandler([](const Http::HttpRequest*) { return false; });
    auto response = client->MakeRequest(request);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(HttpResponseCode::REQUEST_NOT_MADE, response->GetResponseCode());
}

TEST_F(CurlHttpClientTest, LogLinesCarryNoSecrets)
{
    auto client = Http::CreateHttpClient(Config());
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Trace);
    auto request = Request("/echo?X-Vqr-Signature=sig-value&X-Vqr-Security-Token=token-value");
    request->SetHeaderValue("authorization", "KIV4-HMAC-SHA256 Credential=a, Signature=header-signature");
    request->SetHeaderValue("x-vqr-security-token", "header-token");
    ASSERT_NE(nullptr, client->MakeRequest(request));
    const std::string text = capture.log->Text();
    EXPECT_NE(std::string::npos, text.find("Making request to ")) << text;
    for (const char* secret : {"sig-value", "token-value", "header-signature", "header-token"})
    {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    }
}

TEST_F(CurlHttpClientTest, ThePoolGrowsOnDemandAndBlocksAtItsMaximum)
{
    Http::CurlHandleContainer pool(1, 3000, 1000, true, 30000, 1);
    CURL* first = pool.AcquireCurlHandle();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, pool.GetPoolSize());
    std::promise<CURL*> got;
    std::thread second([&] { got.set_value(pool.AcquireCurlHandle()); });
    std::future<CURL*> result = got.get_future();
    EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::milliseconds(100)));
    pool.ReleaseCurlHandle(first);
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(first, result.get());
    second.join();
    EXPECT_EQ(1u, pool.GetPoolSize());
    pool.ReleaseCurlHandle(first);
}

TEST_F(CurlHttpClientTest, GrowthDoublesUpToTheMaximum)
{
    Http::CurlHandleContainer pool(25, 3000, 1000, true, 30000, 1);
    std::vector<CURL*> lent;
    std::vector<unsigned> sizes;
    for (int i = 0; i < 25; ++i)
    {
        lent.push_back(pool.AcquireCurlHandle());
        if (sizes.empty() || sizes.back() != pool.GetPoolSize())
        {
            sizes.push_back(pool.GetPoolSize());
        }
    }
    EXPECT_EQ((std::vector<unsigned>{2, 6, 18, 25}), sizes);
    for (CURL* handle : lent)
    {
        pool.ReleaseCurlHandle(handle);
    }
}

TEST_F(CurlHttpClientTest, TheDestructorWaitsForLentHandles)
{
    auto* pool = new Http::CurlHandleContainer(2, 3000, 1000, true, 30000, 1);
    CURL* handle = pool->AcquireCurlHandle();
    std::atomic<bool> destroyed{false};
    std::thread destroyer(
        [&]
        {
            delete pool;
            destroyed = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed.load());
    // The destructor waits inside its body, so the pool can still take the handle back.
    pool->ReleaseCurlHandle(handle);
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}

TEST_F(CurlHttpClientTest, TimeOutsAreInLibcurlsUnits)
{
    struct Case
    {
        long requestMs;
        unsigned long keepAliveMs;
        long totalMs;
        long lowSpeedSeconds, keepAliveSeconds, expectedTotalMs;
    } cases[] = {
        {3000, 30000, 0, 3, 30, 31000},
        {500, 500, 0, 1, 1, 11000},
        {1001, 1500, 0, 2, 2, 11010},
        {0, 0, 4000, 0, 1, 4000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requestMs);
        Http::CurlHandleContainer pool(1, c.requestMs, 1000, true, c.keepAliveMs, 1, c.totalMs);
        EXPECT_EQ(c.lowSpeedSeconds, pool.LowSpeedTimeSeconds());
        EXPECT_EQ(c.keepAliveSeconds, pool.KeepAliveSeconds());
        EXPECT_EQ(c.expectedTotalMs, pool.TotalTimeoutMs());
    }
}
