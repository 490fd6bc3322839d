/*
 * Pairs an enumeration of per-attempt measurements with the texts that name them. Such names serve
 * as keys of CoreMetricsCollection's map, whose values are 64-bit integers, so recorder and reader
 * must use the same text.
 */
#ifndef KIV_CLOUDCLIENT_CORE_MONITORING_HTTPCLIENTMETRICS_H
#define KIV_CLOUDCLIENT_CORE_MONITORING_HTTPCLIENTMETRICS_H

// The names under which the HTTP client records each attempt's timings.

#include <string>

namespace Kiv
{
    namespace Monitoring
    {
        enum class HttpClientMetricsType
        {
            DestinationIp = 0,
            AcquireConnectionLatency = 1,
            ConnectionReused = 2,
            ConnectLatency = 3,
            RequestLatency = 4,
            DnsLatency = 5,
            TcpLatency = 6,
            SslLatency = 7,
            Unknown = 8
        };

        // The extern keyword matters: a namespace-scope const is otherwise private to each source
        // file. The arrays have no size here, so sizeof cannot be applied to them.
        extern const char HTTP_CLIENT_METRICS_DESTINATIONIP[];
        extern const char HTTP_CLIENT_METRICS_ACQUIRE_CONNECTION_LATENCY[];
        extern const char HTTP_CLIENT_METRICS_CONNECTION_REUSED[];
        extern const char HTTP_CLIENT_METRICS_CONNECT_LATENCY[];
        extern const char HTTP_CLIENT_METRICS_REQUEST_LATENCY[];
        extern const char HTTP_CLIENT_METRICS_DNS_LATENCY[];
        extern const char HTTP_CLIENT_METRICS_TCP_LEATENCY[];
        extern const char HTTP_CLIENT_METRICS_SSL_LATENCY[];
        extern const char HTTP_CLIENT_METRICS_UNKNOWN[];

        /// "Unknown" for any value outside the table.
        std::string GetHttpClientMetricNameByType(HttpClientMetricsType in_type);
    }
}

#endif
