#ifndef KIV_CLOUDCLIENT_CORE_HTTP_CURL_CURLHANDLECONTAINER_H
#define KIV_CLOUDCLIENT_CORE_HTTP_CURL_CURLHANDLECONTAINER_H

// A pool of libcurl easy handles that grows on demand (doubling) up to the
// client's connection limit and blocks callers while every handle is lent.
// Locks: the growth mutex, and inside it the manager's mutex; never the reverse.

#include "CloudClient/core/utils/ExclusiveOwnershipResourceManager.h"

#include <curl/curl.h>

#include <cstdint>
#include <mutex>

namespace Kiv
{
    namespace Http
    {
        class CurlHandleContainer
        {
        public:
            /// Time-outs in milliseconds. in_totalTimeoutMs bounds a whole
            /// transfer; 0 derives it from the other two.
            CurlHandleContainer(unsigned in_maxSize = 50, long in_requestTimeoutMs = 3000,
                                long in_connectTimeoutMs = 1000, bool in_enableTcpKeepAlive = true,
                                unsigned long in_tcpKeepAliveIntervalMs = 30000, unsigned long in_lowSpeedLimit = 1,
                                long in_totalTimeoutMs = 0);
            ~CurlHandleContainer();
            CurlHandleContainer(const CurlHandleContainer&) = delete;
            CurlHandleContainer& operator=(const CurlHandleContainer&) = delete;

            /// A handle with the pool's defaults; blocks until one is free.
            CURL* AcquireCurlHandle();
            /// Resets the handle to the pool's defaults and returns it.
            void ReleaseCurlHandle(CURL* in_handle);

            unsigned GetPoolSize() const;

            /// What the defaults come to, in libcurl's units.
            long LowSpeedTimeSeconds() const { return m_lowSpeedTimeSeconds; }
            long KeepAliveSeconds() const { return m_keepAliveSeconds; }
            long TotalTimeoutMs() const { return m_totalTimeoutMs; }

        private:
            bool CheckAndGrowPool();
            void SetDefaultOptionsOnHandle(CURL* io_handle);

            Utils::ExclusiveOwnershipResourceManager<CURL*> m_handleContainer;
            unsigned m_maxPoolSize;
            [[maybe_unused]] long m_requestTimeout;
            long m_connectTimeout;
            bool m_enableTcpKeepAlive;
            [[maybe_unused]] unsigned long m_tcpKeepAliveInterval;
            unsigned long m_lowSpeedLimit;
            long m_lowSpeedTimeSeconds;
            long m_keepAliveSeconds;
            long m_totalTimeoutMs;
            unsigned m_poolSize = 0;
            mutable std::mutex m_containerLock;
        };
    }
}

#endif
