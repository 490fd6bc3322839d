/*
 * Lets many readers or one writer in, with a single atomic counter that costs readers no mutex
 * while no writer is about. A writer subtracts kMaxReaders, and the negative counter sends new
 * readers to m_readerSem, while m_holdouts counts down the readers that were already inside and
 * the last of them releases m_writerSem. UnlockWriter adds the amount back and lets the waiting
 * readers go.
 */
#include "CloudClient/core/utils/ReaderWriterLock.h"

#include <algorithm>
#include <limits>

namespace Kiv
{
    namespace Utils
    {
        namespace Threading
        {
            namespace
            {
                // How far a writer lowers the readers counter: more than any
                // number of readers can raise it.
                const std::int64_t kMaxReaders = std::numeric_limits<std::int32_t>::max();
            }

            void Semaphore::WaitOne()
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The count remembers a Release that came before the wait, so it is not lost.
                m_signal.wait(lock, [this] { return m_count > 0; });
                --m_count;
            }

            void Semaphore::Release()
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_count = std::min(m_count + 1, m_maxCount);
                m_signal.notify_one();
            }

            ReaderWriterLock::ReaderWriterLock() :
                m_readers(0), m_holdouts(0), m_readerSem(0, static_cast<std::uint64_t>(kMaxReaders)), m_writerSem(0, 1)
            {
            }

            void ReaderWriterLock::LockReader()
            {
                // The increment stays even when the reader has to wait; UnlockWriter learns from
                // it how many permits to hand out.
                if (++m_readers < 0)
                {
                    m_readerSem.WaitOne();
                }
            }

            void ReaderWriterLock::UnlockReader()
            {
                if (m_readers.fetch_sub(1) <= 0)
                {
                    // A writer waits for the readers it found; the last one wakes it.
                    if (m_holdouts.fetch_sub(1) == 1)
                    {
                        m_writerSem.Release();
                    }
                }
            }

            void ReaderWriterLock::LockWriter()
            {
                m_writerLock.lock();
                // Suppose 2 readers were inside. If one left before the next step, m_holdouts is
                // -1, and -1 + 2 = 1 means wait; if both left, -2 + 2 = 0 and nobody would signal,
                // so the writer goes straight on.
                const std::int64_t current = m_readers.fetch_sub(kMaxReaders);
                if (current != 0)
                {
                    if (m_holdouts.fetch_add(current) + current > 0)
                    {
                        m_writerSem.WaitOne();
                    }
                }
            }

            void ReaderWriterLock::UnlockWriter()
            {
                // Three readers that arrived meanwhile leave the counter at 3 - kMaxReaders, so
                // the sum is 3 and three permits follow.
                const std::int64_t waiting = m_readers.fetch_add(kMaxReaders) + kMaxReaders;
                for (std::int64_t i = 0; i < waiting; ++i)
                {
                    m_readerSem.Release();
                }
                m_writerLock.unlock();
            }

            ReaderLockGuard::~ReaderLockGuard()
            {
                if (m_upgraded)
                {
                    m_lock.UnlockWriter();
                }
                else
                {
                    m_lock.UnlockReader();
                }
            }

            void ReaderLockGuard::UpgradeToWriterLock()
            {
                // The read lock must go first, or LockWriter would wait for this very reader.
                // Another writer can get in between the two calls, so whatever was read before has
                // to be checked again.
                m_lock.UnlockReader();
                m_lock.LockWriter();
                m_upgraded = true;
            }
        }
    }
}
