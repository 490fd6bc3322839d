/*
 * Keeps the process-wide host, endpoint and timeout used for sign-in behind one mutex. Setters
 * store what they are given, and the getters for host and timeout put in the default when the
 * stored value is unset, so storing an empty text or 0 is enough to restore it. Each call locks
 * for one value only; a reader that needs two of them may see one from before a change and one
 * from after.
 */
#include "Http/IAMEndpoints.h"

#include <mutex>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace Internal
        {
            namespace
            {
                struct Endpoints
                {
                    std::mutex m_lock;
                    std::string m_azureHost;
                    std::string m_tokenService;
                    std::int64_t m_timeoutMs = 0;
                };

                // One per process: tests change it between sign-ins.
                Endpoints& TheEndpoints()
                {
                    // A function-local static is built on first use, and the language makes that
                    // safe when several threads arrive together.
                    static Endpoints s_endpoints;
                    return s_endpoints;
                }
            }

            std::string GetAzureAuthorityHost()
            {
                Endpoints& e = TheEndpoints();
                std::lock_guard<std::mutex> guard(e.m_lock);
                // Returned by value: a reference would be read after the guard has released the
                // lock.
                return e.m_azureHost.empty() ? std::string("login.microsoftonline.com") : e.m_azureHost;
            }

            std::string GetTokenServiceEndpoint()
            {
                Endpoints& e = TheEndpoints();
                std::lock_guard<std::mutex> guard(e.m_lock);
                return e.m_tokenService;
            }

            std::int64_t GetIdpTimeoutMs()
            {
                Endpoints& e = TheEndpoints();
                std::lock_guard<std::mutex> guard(e.m_lock);
                // Negative values count as unset too: -5 gives 60000, 1 gives 1.
                return (e.m_timeoutMs > 0) ? e.m_timeoutMs : 60000;
            }

            void SetAzureAuthorityHost(std::string const& in_host)
            {
                Endpoints& e = TheEndpoints();
                std::lock_guard<std::mutex> guard(e.m_lock);
                e.m_azureHost = in_host;
            }

            void SetTokenServiceEndpoint(std::string const& in_endpoint)
            {
                Endpoints& e = TheEndpoints();
                std::lock_guard<std::mutex> guard(e.m_lock);
                e.m_tokenService = in_endpoint;
            }

            void SetIdpTimeoutMs(std::int64_t in_timeoutMs)
            {
                Endpoints& e = TheEndpoints();
                std::lock_guard<std::mutex> guard(e.m_lock);
                e.m_timeoutMs = in_timeoutMs;
            }
        }
    }
}
