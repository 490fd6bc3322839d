/*
 * Lends libcurl easy handles to threads and takes them back for reuse, creating more when none is
 * idle and the limit allows it. AcquireCurlHandle grows the pool through CheckAndGrowPool if
 * needed and then takes a handle from the resource manager. ReleaseCurlHandle wipes the options of
 * the last user and applies the defaults before handing the handle back, so a borrower starts from
 * the same settings as with a new handle. m_poolSize counts the handles created, lent or idle, and
 * is guarded by m_containerLock during growth.
 */
#include "core/http/curl/CurlHandleContainer.h"

#include "CloudClient/core/utils/Logging.h"

#include <algorithm>

namespace Kiv
{
    namespace Http
    {
        namespace
        {
            const char* const kTag = "CurlHandleContainer";
            using Utils::Logging::LogLevel;

            /// Whole seconds, rounded up, so that a limit under one second
            /// still limits (libcurl reads 0 as "none").
            long CeilSeconds(long long in_ms)
            {
                return in_ms <= 0 ? 0 : static_cast<long>((in_ms + 999) / 1000);
            }
        }

        // The request time-out becomes the low-speed time, so it limits how long a transfer may
        // stall, not how long it may run. The whole transfer has its own limit: with the default
        // arguments it is 1000 + 10 * 3000 = 31000 ms. The keep-alive time is raised to at least 1
        // second.
        CurlHandleContainer::CurlHandleContainer(unsigned in_maxSize, long in_requestTimeoutMs,
                                                 long in_connectTimeoutMs, bool in_enableTcpKeepAlive,
                                                 unsigned long in_tcpKeepAliveIntervalMs,
                                                 unsigned long in_lowSpeedLimit, long in_totalTimeoutMs) :
            m_maxPoolSize(in_maxSize),
            m_requestTimeout(in_requestTimeoutMs), m_connectTimeout(in_connectTimeoutMs),
            m_enableTcpKeepAlive(in_enableTcpKeepAlive), m_tcpKeepAliveInterval(in_tcpKeepAliveIntervalMs),
            m_lowSpeedLimit(in_lowSpeedLimit), m_lowSpeedTimeSeconds(CeilSeconds(in_requestTimeoutMs)),
            m_keepAliveSeconds(std::max(1L, CeilSeconds(static_cast<long long>(in_tcpKeepAliveIntervalMs)))),
            m_totalTimeoutMs(in_totalTimeoutMs > 0
                                 ? in_totalTimeoutMs
                                 : std::max(0L, in_connectTimeoutMs) + 10 * std::max(1000L, in_requestTimeoutMs))
        {
            KIV_LOG_STREAM(LogLevel::Info, kTag, "Initializing CurlHandleContainer with size " << in_maxSize);
        }

        CurlHandleContainer::~CurlHandleContainer()
        {
            KIV_LOG(LogLevel::Info, kTag, "Cleaning up CurlHandleContainer.");
            // The count passed includes handles still lent out, so it covers every handle the pool
            // has to get back before they are destroyed.
            for (CURL* handle : m_handleContainer.ShutdownAndWait(m_poolSize))
            {
                KIV_LOG_STREAM(LogLevel::Debug, kTag, "Cleaning up " << static_cast<void*>(handle));
                curl_easy_cleanup(handle);
            }
        }

        CURL* CurlHandleContainer::AcquireCurlHandle()
        {
            KIV_LOG(LogLevel::Debug, kTag, "Attempting to acquire curl connection.");
            // This check and Acquire below are separate steps, so another thread may take the new
            // handle in between. That is harmless to the count, because Acquire then waits for a
            // release. The result of growing is ignored for the same reason: at the limit, waiting
            // is the way on.
            if (!m_handleContainer.HasResourcesAvailable())
            {
                KIV_LOG(LogLevel::Debug, kTag,
                        "No current connections available in pool. Attempting to create new connections.");
                CheckAndGrowPool();
            }
            CURL* handle = m_handleContainer.Acquire();
            KIV_LOG(LogLevel::Info, kTag, "Connection has been released. Continuing.");
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Returning connection handle " << static_cast<void*>(handle));
            return handle;
        }

        void CurlHandleContainer::ReleaseCurlHandle(CURL* in_handle)
        {
            if (!in_handle)
            {
                return;
            }
            // The reset drops pointers into the last caller's memory, such as its header list and
            // callback contexts, but keeps open connections for reuse. It also drops the defaults,
            // so they are set again. Both steps come before Release, after which another thread
            // may own the handle.
            curl_easy_reset(in_handle);
            SetDefaultOptionsOnHandle(in_handle);
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Releasing curl handle " << static_cast<void*>(in_handle));
            m_handleContainer.Release(in_handle);
            KIV_LOG(LogLevel::Debug, kTag, "Notified waiting threads.");
        }

        unsigned CurlHandleContainer::GetPoolSize() const
        {
            std::lock_guard<std::mutex> lock(m_containerLock);
            return m_poolSize;
        }

        // Returns true if at least one handle was added. The lock spans the whole growth, so
        // threads that find the pool empty together grow it in turn and cannot pass the limit.
        bool CurlHandleContainer::CheckAndGrowPool()
        {
            std::lock_guard<std::mutex> lock(m_containerLock);
            if (m_poolSize >= m_maxPoolSize)
            {
                KIV_LOG(LogLevel::Info, kTag, "Pool cannot be grown any further, already at max size.");
                return false;
            }
            // The growth is twice the current size, starting with 2 and cut to the room left. With
            // a limit of 50 the pool goes from 0 to 2, 6, 18 and then 50, the last step being
            // min(32, 36).
            const unsigned doubled = m_poolSize > 0 ? 2 * m_poolSize : 2;
            const unsigned amount = std::min(m_maxPoolSize - m_poolSize, doubled);
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "attempting to grow pool size by " << amount);
            unsigned added = 0;
            for (; added < amount; ++added)
            {
                CURL* handle = curl_easy_init();
                if (!handle)
                {
                    KIV_LOG(LogLevel::Error, kTag, "curl_easy_init failed to allocate.");
                    break;
                }
                SetDefaultOptionsOnHandle(handle);
                // The handle may be borrowed as soon as it is released here, so its options must
                // be set by then.
                m_handleContainer.Release(handle);
            }
            KIV_LOG_STREAM(LogLevel::Info, kTag, "Pool grown by " << added);
            // Counts what was really created, so a failure halfway leaves the size correct.
            m_poolSize += added;
            return added > 0;
        }

        void CurlHandleContainer::SetDefaultOptionsOnHandle(CURL* io_handle)
        {
            // No signals: libcurl's time-outs must not interrupt other threads.
            curl_easy_setopt(io_handle, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(io_handle, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs);
            curl_easy_setopt(io_handle, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeout);
            // libcurl aborts a transfer that stays below this many bytes per second for the
            // low-speed time set next.
            curl_easy_setopt(io_handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_lowSpeedLimit));
            curl_easy_setopt(io_handle, CURLOPT_LOW_SPEED_TIME, m_lowSpeedTimeSeconds);
            curl_easy_setopt(io_handle, CURLOPT_TCP_KEEPALIVE, m_enableTcpKeepAlive ? 1L : 0L);
            // One value serves both as the gap between probes and, below, as the idle time before
            // the first probe.
            curl_easy_setopt(io_handle, CURLOPT_TCP_KEEPINTVL, m_keepAliveSeconds);
            curl_easy_setopt(io_handle, CURLOPT_TCP_KEEPIDLE, m_keepAliveSeconds);
        }
    }
}
