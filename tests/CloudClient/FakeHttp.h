/*
 * Lets a test run client code without a network. ScopedFakeHttp installs a factory whose clients
 * all share one script; the test queues replies, runs the code and then reads back what was sent.
 * A mutex in the script guards both the queue and the record, so clients may be used from several
 * threads. Replies are best queued before the first request, because the final one stays in the
 * queue after use.
 */
#ifndef KIV_TESTS_CLOUDCLIENT_FAKEHTTP_H
#define KIV_TESTS_CLOUDCLIENT_FAKEHTTP_H

// A scripted transport for tests of the request road: each request gets the
// next scripted reply (or none), and every request is kept for inspection.

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/http/HttpClient.h"
#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/http/HttpResponse.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace KivTest
{
    // Left unchanged, a reply is a 200 with no headers and an empty body.
    struct FakeReply
    {
        int code = 200;
        std::map<std::string, std::string> headers;
        std::string body;
        bool noResponse = false; ///< the transfer failed: no response at all
    };

    // Holds copies made at the time of the call, so later changes to the request, such as new
    // headers before a retry, do not alter the record.
    struct SeenRequest
    {
        std::string method;
        std::string uri;
        std::map<std::string, std::string> headers;
        std::string body;
    };

    /// The replies and the record shared by the fake clients of one test.
    struct FakeScript
    {
        std::mutex mutex;
        std::deque<FakeReply> replies; ///< the last one repeats
        std::vector<SeenRequest> seen;
    };

    // Keeps no state apart from the shared script, which is why the const MakeRequest can still
    // record requests and use up replies.
    class FakeHttpClient : public Kiv::Http::HttpClient
    {
    public:
        explicit FakeHttpClient(std::shared_ptr<FakeScript> in_script) : m_script(std::move(in_script)) {}

        std::shared_ptr<Kiv::Http::HttpResponse>
        MakeRequest(Kiv::Http::HttpRequest& io_request, Kiv::Utils::RateLimits::RateLimiterInterface* = nullptr,
                    Kiv::Utils::RateLimits::RateLimiterInterface* = nullptr) const override
        {
            // Stays at its defaults when nothing was queued, so an empty script answers 200.
            FakeReply reply;
            {
                // One lock covers both recording the request and picking its reply. Taken
                // separately, two threads could record in one order and receive replies in the
                // other.
                std::lock_guard<std::mutex> lock(m_script->mutex);
                SeenRequest seen;
                seen.method = Kiv::Http::HttpMethodMapper::GetNameForHttpMethod(io_request.GetMethod());
                seen.uri = io_request.GetUri().GetURIString(true);
                seen.headers = io_request.GetHeaders();
                if (io_request.GetContentBody())
                {
                    std::ostringstream text;
                    // Reads the body through its buffer, which leaves the read position at the
                    // end.
                    text << io_request.GetContentBody()->rdbuf();
                    // Rewinds the body so that the caller can send it again. The state is cleared
                    // first because seekg does nothing on a stream marked as failed.
                    io_request.GetContentBody()->clear();
                    io_request.GetContentBody()->seekg(0);
                    seen.body = text.str();
                }
                m_script->seen.push_back(seen);
                if (!m_script->replies.empty())
                {
                    reply = m_script->replies.front();
                    // Keeps the last reply in place. With 503 and 200 queued, the requests get
                    // 503, 200, 200 and so on.
                    if (m_script->replies.size() > 1)
                    {
                        m_script->replies.pop_front();
                    }
                }
            }
            // Comes after the recording, so a failed transfer still counts as a seen request.
            if (reply.noResponse)
            {
                return nullptr;
            }
            // Built outside the lock from the local copy of the reply, so other threads are not
            // held up.
            auto response = std::make_shared<Kiv::Http::Standard::StandardHttpResponse>(io_request);
            response->SetResponseCode(static_cast<Kiv::Http::HttpResponseCode>(reply.code));
            for (const auto& header : reply.headers)
            {
                response->AddHeader(header.first, header.second);
            }
            response->GetResponseBody() << reply.body;
            return response;
        }

        // Forwards to the overload above so that a request is recorded once whichever form is
        // called. The pointer is dereferenced unchecked and must not be null.
        std::shared_ptr<Kiv::Http::HttpResponse>
        MakeRequest(const std::shared_ptr<Kiv::Http::HttpRequest>& io_request,
                    Kiv::Utils::RateLimits::RateLimiterInterface* in_read = nullptr,
                    Kiv::Utils::RateLimits::RateLimiterInterface* in_write = nullptr) const override
        {
            return MakeRequest(*io_request, in_read, in_write);
        }

    private:
        std::shared_ptr<FakeScript> m_script;
    };

    class FakeHttpClientFactory : public Kiv::Http::HttpClientFactory
    {
    public:
        explicit FakeHttpClientFactory(std::shared_ptr<FakeScript> in_script) : m_script(std::move(in_script)) {}

        // Ignores the configuration: time-outs, proxies and the like have no effect on the fake
        // transport.
        std::shared_ptr<Kiv::Http::HttpClient> CreateHttpClient(const Kiv::Client::ClientConfiguration&) const override
        {
            auto client = std::make_shared<FakeHttpClient>(m_script);
            // Remembered weakly, so a test can reach the newest client, or see that it has gone,
            // without keeping it alive.
            m_lastClient = client;
            return client;
        }
        std::shared_ptr<Kiv::Http::HttpRequest> CreateHttpRequest(const std::string& in_uri,
                                                                  Kiv::Http::HttpMethod in_method,
                                                                  const Kiv::IOStreamFactory& in_factory) const override
        {
            return CreateHttpRequest(Kiv::Http::URI(in_uri), in_method, in_factory);
        }
        std::shared_ptr<Kiv::Http::HttpRequest> CreateHttpRequest(const Kiv::Http::URI& in_uri,
                                                                  Kiv::Http::HttpMethod in_method,
                                                                  const Kiv::IOStreamFactory& in_factory) const override
        {
            auto request = std::make_shared<Kiv::Http::Standard::StandardHttpRequest>(in_uri, in_method);
            request->SetResponseStreamFactory(in_factory);
            return request;
        }

        // Mutable because the const CreateHttpClient sets it.
        mutable std::weak_ptr<FakeHttpClient> m_lastClient;

    private:
        std::shared_ptr<FakeScript> m_script;
    };

    /// Puts the fake transport in place for the scope, the default one again after.
    class ScopedFakeHttp
    {
    public:
        ScopedFakeHttp() :
            script(std::make_shared<FakeScript>()), factory(std::make_shared<FakeHttpClientFactory>(script))
        {
            // The flag and the factory are set before InitHttp, the call that puts them into
            // effect.
            Kiv::Http::SetInitCleanupCurlFlag(false);
            Kiv::Http::SetHttpClientFactory(factory);
            Kiv::Http::InitHttp();
        }
        ~ScopedFakeHttp()
        {
            // Clearing the factory makes room for the default one, which InitHttp then sets up
            // with the curl flag back on.
            Kiv::Http::SetHttpClientFactory(nullptr);
            Kiv::Http::SetInitCleanupCurlFlag(true);
            Kiv::Http::InitHttp();
        }
        // Not copyable, since the destructor of a copy would put the default transport back while
        // the original is still in use.
        ScopedFakeHttp(const ScopedFakeHttp&) = delete;
        ScopedFakeHttp& operator=(const ScopedFakeHttp&) = delete;

        // Adds to the end of the queue. If a lone reply A was already served and B is added, the
        // next request gets A once more and only the one after it gets B.
        void Reply(const FakeReply& in_reply)
        {
            std::lock_guard<std::mutex> lock(script->mutex);
            script->replies.push_back(in_reply);
        }
        // Returns a copy taken under the lock, so the result does not grow with later requests.
        std::vector<SeenRequest> Seen()
        {
            std::lock_guard<std::mutex> lock(script->mutex);
            return script->seen;
        }

        // Must stay declared before the factory: members are initialised in declaration order, and
        // the factory is built from the script.
        std::shared_ptr<FakeScript> script;
        std::shared_ptr<FakeHttpClientFactory> factory;
    };

    inline FakeReply Reply(int in_code, const std::string& in_body = std::string(),
                           const std::map<std::string, std::string>& in_headers = {})
    {
        FakeReply reply;
        reply.code = in_code;
        reply.body = in_body;
        reply.headers = in_headers;
        return reply;
    }

    // Inserts both texts as they are, so they must not contain characters that XML reserves, such
    // as < or &. The request id is the same each time.
    inline std::string ErrorXml(const std::string& in_code, const std::string& in_message)
    {
        return "<ErrorResponse><Error><Type>Sender</Type><Code>" + in_code + "</Code><Message>" + in_message +
               "</Message></Error><RequestId>r-1</RequestId></ErrorResponse>";
    }
}

#endif
