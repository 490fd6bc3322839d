#ifndef KIV_CLOUDCLIENT_CORE_UTILS_EXCLUSIVEOWNERSHIPRESOURCEMANAGER_H
#define KIV_CLOUDCLIENT_CORE_UTILS_EXCLUSIVEOWNERSHIPRESOURCEMANAGER_H

// Hands each resource to one user at a time and blocks while none is idle.
// The most recently returned resource goes out first (a warm connection).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Kiv
{
    namespace Utils
    {
        template <typename T>
        class ExclusiveOwnershipResourceManager
        {
        public:
            /// The last idle resource; waits for one. After shut-down with none
            /// idle it gives a value-initialised T (null for pointers).
            T Acquire()
            {
                std::unique_lock<std::mutex> lock(m_queueLock);
                m_semaphore.wait(lock, [this] { return m_shutdown.load() || !m_resources.empty(); });
                if (m_resources.empty())
                {
                    return T();
                }
                T resource = m_resources.back();
                m_resources.pop_back();
                return resource;
            }

            bool HasResourcesAvailable()
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                return !m_resources.empty() && !m_shutdown.load();
            }

            void Release(T in_resource)
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                m_resources.push_back(in_resource);
                // Signalled under the lock: once the last resource is back the
                // shut-down may destroy the manager, and nothing may touch it then.
                // All waiters: the shut-down waits on the same signal as the acquirers.
                m_semaphore.notify_all();
            }

            /// Waits until all in_resourceCount resources are back, then hands
            /// them all over.
            std::vector<T> ShutdownAndWait(std::size_t in_resourceCount)
            {
                std::unique_lock<std::mutex> lock(m_queueLock);
                m_shutdown = true;
                m_semaphore.wait(lock, [&] { return m_resources.size() == in_resourceCount; });
                std::vector<T> resources;
                resources.swap(m_resources);
                return resources;
            }

        private:
            std::vector<T> m_resources;
            std::mutex m_queueLock;
            std::condition_variable m_semaphore;
            std::atomic<bool> m_shutdown{false};
        };
    }
}

#endif
