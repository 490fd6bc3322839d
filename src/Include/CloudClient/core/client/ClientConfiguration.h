#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_CLIENTCONFIGURATION_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_CLIENTCONFIGURATION_H

// How a cloud client talks to its service. The transport's fields are read by
// the HTTP client and its handle pool, the retry strategy by the request road.

#include "CloudClient/core/client/RetryStrategy.h"
#include "CloudClient/core/http/HttpTypes.h"
#include "CloudClient/core/utils/Executor.h"
#include "CloudClient/core/utils/RateLimiterInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kiv
{
    namespace Client
    {
        struct ClientConfiguration
        {
            ClientConfiguration();

            std::string userAgent;
            Http::Scheme scheme = Http::Scheme::HTTPS;
            std::string region = "us-east-1";
            bool useDualStack = false;
            std::uint32_t maxConnections = 25;
            /// Stall limit: a transfer moving fewer than lowSpeedLimit bytes a
            /// second for this long (in whole seconds, rounded up) is abandoned.
            std::int64_t requestTimeoutMs = 3000;
            std::int64_t connectTimeoutMs = 1000;
            bool enableTcpKeepAlive = true;
            /// Keep-alive idle time and probe interval, in milliseconds.
            std::uint64_t tcpKeepAliveIntervalMs = 30000;
            std::uint64_t lowSpeedLimit = 1;
            /// A new DefaultRetryStrategy (10 retries, scale 25 ms) per configuration.
            std::shared_ptr<RetryStrategy> retryStrategy;
            std::string endpointOverride;
            Http::Scheme proxyScheme = Http::Scheme::HTTP;
            std::string proxyHost;
            std::uint32_t proxyPort = 0;
            std::string proxyUserName;
            std::string proxyPassword;
            std::shared_ptr<Utils::Threading::Executor> executor;
            /// Kept for the record's shape; certificates are always checked.
            bool verifySSL = true;
            std::string caPath;
            std::string caFile;
            std::shared_ptr<Utils::RateLimits::RateLimiterInterface> writeRateLimiter;
            std::shared_ptr<Utils::RateLimits::RateLimiterInterface> readRateLimiter;
            /// Limit on a whole transfer; 0 derives one from the two time-outs
            /// above, so that no request can run without an end.
            std::int32_t httpRequestTimeoutMs = 0;
            /// Off: a redirect reply comes back to the caller as it is.
            bool followRedirects = false;
            bool disableExpectHeader = false;
            bool enableClockSkewAdjustment = true;
            /// Test switch: lets a service endpoint use plain http, and only
            /// to a loopback host. Off, every endpoint must be https.
            bool allowHttpToLoopback = false;
        };

        /// "<product>/<version> <os> <compiler>/<version>".
        std::string ComputeUserAgentString();

        /// Why a service client may not use this region and endpoint, or an
        /// empty text: the region must match ^[a-z0-9-]+$ and the endpoint be
        /// https (plain http only to loopback, with allowHttpToLoopback).
        std::string CheckServiceEndpoint(const std::string& in_region, bool in_allowHttpToLoopback,
                                         const std::string& in_endpoint);
    }
}

#endif
