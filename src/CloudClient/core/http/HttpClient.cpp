/*
 * Provides the pause and stop machinery of the HTTP client and the process-wide factory that makes
 * clients and requests. The free functions forward to the installed factory, which the default one
 * fills with curl clients and standard requests. The two flags must be set before InitHttp,
 * because the factory reads them while it sets up its static state. CleanupHttp then undoes that
 * set-up and drops the factory.
 */
#include "CloudClient/core/http/HttpClient.h"

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/utils/Logging.h"
#include "core/http/curl/CurlHttpClient.h"

#include <csignal>

namespace Kiv
{
    namespace Http
    {
        using Utils::Logging::LogLevel;

        // Returns true when processing was disabled and the caller should give up, false when the
        // whole pause went by. A pause of zero just reports the flag.
        bool HttpClient::RetryRequestSleep(std::chrono::milliseconds in_sleepTime)
        {
            std::unique_lock<std::mutex> lock(m_requestProcessingSignalLock);
            // A fixed deadline keeps spurious wake-ups from stretching the pause: woken after 200
            // ms of 500, the loop waits only the remaining 300.
            const auto deadline = std::chrono::steady_clock::now() + in_sleepTime;
            for (;;)
            {
                if (m_disableRequestProcessing.load())
                {
                    return true;
                }
                if (m_requestProcessingSignal.wait_until(lock, deadline) == std::cv_status::timeout)
                {
                    // The flag is read again because processing may have been disabled just as the
                    // time ran out.
                    return m_disableRequestProcessing.load();
                }
            }
        }

        void HttpClient::DisableRequestProcessing()
        {
            {
                // The flag changes under the lock so that it cannot flip between a sleeper's check
                // and its wait; the notification would then be missed and the sleeper would stay
                // until its deadline.
                std::lock_guard<std::mutex> lock(m_requestProcessingSignalLock);
                m_disableRequestProcessing.store(true);
            }
            // Every sleeper must leave, so all are woken, and after the lock is released so that
            // they need not block on it again.
            m_requestProcessingSignal.notify_all();
        }

        bool HttpClient::ContinueRequest(const HttpRequest& in_request) const
        {
            const ContinueRequestHandler& handler = in_request.GetContinueRequestHandler();
            // A request without a handler always goes on.
            return handler ? handler(&in_request) : true;
        }

        namespace
        {
            const char* const kFactoryTag = "HttpClientFactory";

            // The process's factory and its flags: written by start-up and
            // shut-down only, read by every client made in between.
            std::shared_ptr<HttpClientFactory> s_HttpClientFactory;
            // Off by default: curl's global state is then neither set up nor torn down here.
            bool s_InitCleanupCurlFlag = false;
            bool s_InstallSigPipeHandler = false;

            class DefaultHttpClientFactory : public HttpClientFactory
            {
            public:
                std::shared_ptr<HttpClient>
                CreateHttpClient(const Client::ClientConfiguration& in_config) const override
                {
                    return std::make_shared<CurlHttpClient>(in_config);
                }

                std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& in_uri, HttpMethod in_method,
                                                               const IOStreamFactory& in_streamFactory) const override
                {
                    return CreateHttpRequest(URI(in_uri), in_method, in_streamFactory);
                }

                std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& in_uri, HttpMethod in_method,
                                                               const IOStreamFactory& in_streamFactory) const override
                {
                    auto request = std::make_shared<Standard::StandardHttpRequest>(in_uri, in_method);
                    // The response takes its body stream from this factory when it is constructed,
                    // so it has to be on the request before then.
                    request->SetResponseStreamFactory(in_streamFactory);
                    return request;
                }

                void InitStaticState() override
                {
                    if (s_InitCleanupCurlFlag)
                    {
                        CurlHttpClient::InitGlobalState();
                    }
                    if (s_InstallSigPipeHandler)
                    {
                        // SIGPIPE ends the process by default. With a handler that returns, a
                        // write to a closed connection fails with EPIPE instead.
                        struct sigaction action = {};
                        action.sa_handler = &LogAndSwallowHandler;
                        sigemptyset(&action.sa_mask);
                        // SA_RESTART lets restartable system calls resume after the handler rather
                        // than fail with EINTR.
                        action.sa_flags = SA_RESTART;
                        sigaction(SIGPIPE, &action, nullptr);
                    }
                }

                void CleanupStaticState() override
                {
                    // The flag must hold the same value as at InitStaticState, or curl's global
                    // set-up and clean-up no longer pair up.
                    if (s_InitCleanupCurlFlag)
                    {
                        CurlHttpClient::CleanupGlobalState();
                    }
                }
            };
        }

        void SetInitCleanupCurlFlag(bool in_initCleanupFlag)
        {
            s_InitCleanupCurlFlag = in_initCleanupFlag;
        }

        void SetInstallSigPipeHandlerFlag(bool in_installHandler)
        {
            s_InstallSigPipeHandler = in_installHandler;
        }

        // A factory installed earlier is kept and the default fills only an empty slot. Each call
        // runs InitStaticState again, even on a factory that has already been through it.
        void InitHttp()
        {
            if (!s_HttpClientFactory)
            {
                s_HttpClientFactory = std::make_shared<DefaultHttpClientFactory>();
            }
            s_HttpClientFactory->InitStaticState();
        }

        void CleanupHttp()
        {
            if (s_HttpClientFactory)
            {
                s_HttpClientFactory->CleanupStaticState();
                s_HttpClientFactory.reset();
            }
        }

        void SetHttpClientFactory(const std::shared_ptr<HttpClientFactory>& in_factory)
        {
            // The old factory cleans up while it is still installed. The new one is not
            // initialised here, so InitHttp has to follow; after a null factory it installs the
            // default.
            CleanupHttp();
            s_HttpClientFactory = in_factory;
        }

        std::shared_ptr<HttpClient> CreateHttpClient(const Client::ClientConfiguration& in_config)
        {
            // Null before InitHttp and after CleanupHttp unless a factory was set, so callers must
            // check the result.
            return s_HttpClientFactory ? s_HttpClientFactory->CreateHttpClient(in_config) : nullptr;
        }

        std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& in_uri, HttpMethod in_method,
                                                       const IOStreamFactory& in_streamFactory)
        {
            return s_HttpClientFactory ? s_HttpClientFactory->CreateHttpRequest(in_uri, in_method, in_streamFactory)
                                       : nullptr;
        }

        std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& in_uri, HttpMethod in_method,
                                                       const IOStreamFactory& in_streamFactory)
        {
            return s_HttpClientFactory ? s_HttpClientFactory->CreateHttpRequest(in_uri, in_method, in_streamFactory)
                                       : nullptr;
        }

        void LogAndSwallowHandler(int in_signal)
        {
            // Logging allocates and locks, which a handler may not do safely;
            // the signal is swallowed all the same, which is what matters.
            if (in_signal == SIGPIPE)
            {
                KIV_LOG(LogLevel::Error, kFactoryTag, "Received a SIGPIPE error");
            }
            else
            {
                KIV_LOG(LogLevel::Error, kFactoryTag, "Unhandled system SIGNAL error%d", in_signal);
            }
        }
    }
}
