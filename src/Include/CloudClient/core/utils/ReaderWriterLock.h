#ifndef KIV_CLOUDCLIENT_CORE_UTILS_READERWRITERLOCK_H
#define KIV_CLOUDCLIENT_CORE_UTILS_READERWRITERLOCK_H

// A writer-preferring reader/writer lock. Readers that meet no writer take no
// mutex: one atomic increment to lock and one decrement to unlock, the path of
// every signed request and credentials lookup.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Kiv
{
    namespace Utils
    {
        namespace Threading
        {
            /// A counting semaphore whose count never passes its maximum.
            class Semaphore
            {
            public:
                Semaphore(std::uint64_t in_initialCount, std::uint64_t in_maxCount) :
                    m_count(in_initialCount), m_maxCount(in_maxCount)
                {
                }
                void WaitOne();
                void Release();

            private:
                std::uint64_t m_count;
                const std::uint64_t m_maxCount;
                std::mutex m_mutex;
                std::condition_variable m_signal;
            };

            class ReaderWriterLock
            {
            public:
                ReaderWriterLock();
                ReaderWriterLock(const ReaderWriterLock&) = delete;
                ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

                void LockReader();
                void UnlockReader();
                void LockWriter();
                void UnlockWriter();

                /// The readers counter, for tests of the lock's protocol.
                std::int64_t ReadersForTesting() const { return m_readers.load(); }

            private:
                std::atomic<std::int64_t> m_readers;
                std::atomic<std::int64_t> m_holdouts;
                Semaphore m_readerSem;
                Semaphore m_writerSem;
                std::mutex m_writerLock;
            };

            /// Holds the reader side; can give it up for the writer side. The
            /// upgrade is not atomic: check your condition again after it.
            class ReaderLockGuard
            {
            public:
                explicit ReaderLockGuard(ReaderWriterLock& io_lock) : m_lock(io_lock) { m_lock.LockReader(); }
                ~ReaderLockGuard();
                ReaderLockGuard(const ReaderLockGuard&) = delete;
                ReaderLockGuard& operator=(const ReaderLockGuard&) = delete;

                void UpgradeToWriterLock();

            private:
                ReaderWriterLock& m_lock;
                bool m_upgraded = false;
            };

            class WriterLockGuard
            {
            public:
                explicit WriterLockGuard(ReaderWriterLock& io_lock) : m_lock(io_lock) { m_lock.LockWriter(); }
                ~WriterLockGuard() { m_lock.UnlockWriter(); }
                WriterLockGuard(const WriterLockGuard&) = delete;
                WriterLockGuard& operator=(const WriterLockGuard&) = delete;

            private:
                ReaderWriterLock& m_lock;
            };
        }
    }
}

#endif
