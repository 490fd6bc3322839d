/*
 * Turns a metric type into its text name by using the enumeration's value as an index into a fixed
 * table of nine strings. The table must therefore keep the order of the enumeration. A value that
 * falls outside the table gives "Unknown" instead of an out-of-range read.
 */
#include "CloudClient/core/monitoring/HttpClientMetrics.h"

namespace Kiv
{
    namespace Monitoring
    {
        const char HTTP_CLIENT_METRICS_DESTINATIONIP[] = "DestinationIp";
        const char HTTP_CLIENT_METRICS_ACQUIRE_CONNECTION_LATENCY[] = "AcquireConnectionLatency";
        const char HTTP_CLIENT_METRICS_CONNECTION_REUSED[] = "ConnectionReused";
        const char HTTP_CLIENT_METRICS_CONNECT_LATENCY[] = "ConnectLatency";
        const char HTTP_CLIENT_METRICS_REQUEST_LATENCY[] = "RequestLatency";
        const char HTTP_CLIENT_METRICS_DNS_LATENCY[] = "DnsLatency";
        const char HTTP_CLIENT_METRICS_TCP_LEATENCY[] = "TcpLatency";
        const char HTTP_CLIENT_METRICS_SSL_LATENCY[] = "SslLatency";
        const char HTTP_CLIENT_METRICS_UNKNOWN[] = "Unknown";

        std::string GetHttpClientMetricNameByType(HttpClientMetricsType in_type)
        {
            // Indexed by the enumeration's value.
            static const char* const names[] = {HTTP_CLIENT_METRICS_DESTINATIONIP,
                                                HTTP_CLIENT_METRICS_ACQUIRE_CONNECTION_LATENCY,
                                                HTTP_CLIENT_METRICS_CONNECTION_REUSED,
                                                HTTP_CLIENT_METRICS_CONNECT_LATENCY,
                                                HTTP_CLIENT_METRICS_REQUEST_LATENCY,
                                                HTTP_CLIENT_METRICS_DNS_LATENCY,
                                                HTTP_CLIENT_METRICS_TCP_LEATENCY,
                                                HTTP_CLIENT_METRICS_SSL_LATENCY,
                                                HTTP_CLIENT_METRICS_UNKNOWN};
            // Signed on purpose, so that a negative value shows up as negative and is caught by
            // the lower bound below.
            const int index = static_cast<int>(in_type);
            // The 9 is the number of entries in names and must grow with it, or a new last entry
            // is never reached. Value 3 gives "ConnectLatency"; -1 and 9 both give "Unknown".
            return index >= 0 && index < 9 ? names[index] : HTTP_CLIENT_METRICS_UNKNOWN;
        }
    }
}
