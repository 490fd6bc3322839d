/*
 * Supplies the defaults a client starts with and the check a service endpoint must pass. A new
 * configuration gets a user agent string, a retry strategy with exponential delays and an
 * executor. CheckServiceEndpoint stands apart from these: it reports its verdict as text, where an
 * empty string means the endpoint is accepted and anything else is the reason for refusal.
 */
#include "CloudClient/core/client/ClientConfiguration.h"

#include "CloudClient/core/http/URI.h"
#include "CloudClient/core/platform/Platform.h"

namespace Kiv
{
    namespace Client
    {
        namespace
        {
            const char* const kProductToken = "velmar-kiv-client";
            const char* const kVersion = "1.7.41";

            std::string CompilerToken()
            {
#if defined(__clang__)
                return "Clang/" + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
                       std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
                return "GCC/" + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                       std::to_string(__GNUC_PATCHLEVEL__);
#else
                return "unknown-compiler/0";
#endif
            }
        }

        bool DefaultRetryStrategy::ShouldRetry(const KIVError<CoreErrors>& in_error,
                                               std::int64_t in_attemptedRetries) const
        {
            // The count is of retries already made, starting at 0. With m_maxRetries at 3, the
            // counts 0, 1 and 2 pass, which allows four sends in total.
            return in_attemptedRetries < m_maxRetries && in_error.ShouldRetry();
        }

        std::int64_t DefaultRetryStrategy::CalculateDelayBeforeNextRetry(const KIVError<CoreErrors>&,
                                                                         std::int64_t in_attemptedRetries) const
        {
            // The first retry goes out without a wait; after that the delay doubles. With a scale
            // factor of 25, counts 0, 1, 2 and 3 give 0, 50, 100 and 200 ms.
            if (in_attemptedRetries <= 0)
            {
                return 0;
            }
            // The power is a 32-bit value; past 2^30 it would leave the type.
            const std::int64_t power =
                in_attemptedRetries > 30 ? (std::int64_t(1) << 30) : (std::int64_t(1) << in_attemptedRetries);
            return power * m_scaleFactor;
        }

        std::string ComputeUserAgentString()
        {
            return std::string(kProductToken) + "/" + kVersion + " " + OSVersionInfo::ComputeOSVersionString() + " " +
                   CompilerToken();
        }

        // Clearing retryStrategy after construction is allowed: KIVClient then gives up after the
        // first failed attempt.
        ClientConfiguration::ClientConfiguration() :
            userAgent(ComputeUserAgentString()), retryStrategy(std::make_shared<DefaultRetryStrategy>()),
            executor(std::make_shared<Utils::Threading::DefaultExecutor>())
        {
        }

        namespace
        {
            bool IsRegionText(const std::string& in_region)
            {
                if (in_region.empty())
                {
                    return false;
                }
                for (char c : in_region)
                {
                    // Compared against ASCII ranges, so the result does not depend on the locale.
                    // "us-east-1" passes, while "US-East-1" and anything with a dot, slash or
                    // space fail.
                    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                    {
                        return false;
                    }
                }
                return true;
            }

            bool IsLoopbackHost(const std::string& in_host)
            {
                if (in_host == "localhost")
                {
                    return true;
                }
                // An address in 127.0.0.0/8, not a name that merely starts so.
                if (in_host.compare(0, 4, "127.") != 0)
                {
                    return false;
                }
                for (char c : in_host)
                {
                    if (!((c >= '0' && c <= '9') || c == '.'))
                    {
                        return false;
                    }
                }
                return true;
            }
        }

        // The region is checked first, so a bad region is reported even when the endpoint is bad
        // too.
        std::string CheckServiceEndpoint(const std::string& in_region, bool in_allowHttpToLoopback,
                                         const std::string& in_endpoint)
        {
            if (!IsRegionText(in_region))
            {
                return "Invalid region: a region is made of a-z, 0-9 and -";
            }
            const bool https = in_endpoint.compare(0, 8, "https://") == 0;
            const bool http = in_endpoint.compare(0, 7, "http://") == 0;
            if (https)
            {
                return std::string();
            }
            // Plain http needs both the caller's consent and a loopback host. The host comes from
            // the parsed URI, not from a search in the text, so "localhost" in a path or query
            // does not count.
            if (http && in_allowHttpToLoopback && IsLoopbackHost(Http::URI(in_endpoint).GetAuthority()))
            {
                return std::string();
            }
            return "Refused endpoint: a service endpoint must use https";
        }
    }
}
