/*
 * Converts the columns of a fetched batch in parallel, one task per column segment, on a fixed set
 * of worker threads plus the thread that asks. A caller hands a list of tasks over; the pool
 * publishes it under one mutex, wakes as many workers as the batch is worth, and the caller then
 * draws tasks from the same list. Each participant claims the next index under the lock and
 * converts with the lock released. The caller returns only when every task has finished, and the
 * first failure is rethrown to it. The batch state is shared by the whole pool, so batches must be
 * run one after another.
 */
#include "DataEngine/ZEVBulkConversionPool.h"

#include "DAZ/IBulkProcessor.h"
#include "DataEngine/ZEVColumnSegment.h"
#include "DriverSupport/DSPlatformUtils.h"

#include <algorithm>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        // The row window is set on the builder before the segment is populated, and the processor
        // then gets the populated segment. This writes to the builder without a lock, so two tasks
        // of one batch must not share a builder.
        void BulkConversionTask::Run()
        {
            m_builder->m_startRow = m_startRow;
            m_builder->m_requestedRowCount = m_rowCount;
            m_builder->PopulateColumnSegment();
            m_processor->Process(m_builder->GetPopulatedColumnSegment());
        }

        SizeBoundedThreadPool::SizeBoundedThreadPool(uint32_t in_size) :
            m_tasks(nullptr), m_next(0), m_remaining(0), m_wanted(0), m_stopping(false)
        {
            uint32_t const size = in_size;
            // With the room reserved, push_back cannot throw for want of memory once a worker is
            // already running.
            m_workers.reserve(size);
            for (uint32_t i = 0; i < size; ++i)
            {
                try
                {
                    std::unique_ptr<WorkerThread> worker(new WorkerThread(*this));
                    worker->Start();
                    m_workers.push_back(std::move(worker));
                }
                catch (...)
                {
                    // Without even one worker the constructor fails. Later failures must not
                    // escape: the destructor does not run for a half-built pool, so the workers
                    // already started would never be joined.
                    if (0 == i)
                    {
                        throw;
                    }
                    // Fewer workers still convert every column.
                    break;
                }
            }
        }

        SizeBoundedThreadPool::~SizeBoundedThreadPool()
        {
            {
                // The flag changes under the lock so that a worker cannot miss it between testing
                // its condition and going to sleep. The lock is released before the joins because
                // a waking worker needs it to leave.
                std::lock_guard<std::mutex> lock(m_lock);
                m_stopping = true;
            }
            m_wake.notify_all();
            for (std::unique_ptr<WorkerThread>& worker : m_workers)
            {
                worker->Join();
            }
            m_workers.clear();
        }

        // Counts the threads for a batch, the calling one included. The bounds are one thread per
        // task, the workers plus the caller, and one thread per CELLS_PER_PARTICIPANT cells, so
        // that small batches stay on the caller.
        uint32_t SizeBoundedThreadPool::Participants(size_t in_tasks, uint64_t in_rows, uint32_t in_workers)
        {
            if (in_tasks <= 1)
            {
                return 1;
            }
            uint64_t const cells = static_cast<uint64_t>(in_tasks) * in_rows;
            // The inner maximum keeps the result at 1 or more, which the division below relies on.
            uint64_t most = std::min<uint64_t>(std::min<uint64_t>(in_tasks, uint64_t(in_workers) + 1),
                                               std::max<uint64_t>(cells / CELLS_PER_PARTICIPANT, 1));
            // As many threads as the fewest rounds need: 10 tasks on 9 threads take two rounds,
            // and so do they on 5.
            uint64_t const rounds = (in_tasks + most - 1) / most;
            // With 7 tasks, 5 workers and plenty of rows, the bound is 6 threads and the rounds
            // are 2, so 4 threads are enough.
            most = (in_tasks + rounds - 1) / rounds;
            return static_cast<uint32_t>(most);
        }

        uint32_t SizeBoundedThreadPool::WorkerCount(uint32_t in_wanted, cpu_set_t const& in_allowed,
                                                    uint32_t in_columns)
        {
            // An empty mask still counts as one processor. For example, 8 wanted, 4 allowed and 3
            // columns give 3 workers, since a worker beyond the column count would have no task.
            uint32_t const allowed = static_cast<uint32_t>(std::max(CPU_COUNT(&in_allowed), 1));
            return std::min(std::min(in_wanted, allowed), in_columns);
        }

        uint32_t SizeBoundedThreadPool::WorkerCount(uint32_t in_wanted, uint32_t in_columns)
        {
            if (0 == in_wanted)
            {
                return 0;
            }
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            // The process id 0 asks for the calling thread's own mask, so a restriction placed on
            // it also limits the pool.
            if (0 != sched_getaffinity(0, sizeof(allowed), &allowed))
            {
                // A mask larger than cpu_set_t, or none to read: every processor online.
                CPU_ZERO(&allowed);
                uint32_t const cores = DriverSupport::DSPlatformUtils::GetNumberOfCores();
                for (uint32_t cpu = 0; (cpu < cores) && (cpu < CPU_SETSIZE); ++cpu)
                {
                    CPU_SET(cpu, &allowed);
                }
            }
            return WorkerCount(in_wanted, allowed, in_columns);
        }

        // Expects the lock held and returns with it held, but gives it up while a task runs.
        // Workers and the caller of Run share this loop, and it ends when no task is left to
        // claim, though others may still be converting.
        void SizeBoundedThreadPool::TakeTasks(std::unique_lock<std::mutex>& io_lock)
        {
            while ((nullptr != m_tasks) && (m_next < m_tasks->size()))
            {
                BulkConversionTask* const task = (*m_tasks)[m_next++];
                io_lock.unlock();
                // A task that fails still counts as done: the fetching thread gets the failure
                // instead of waiting for ever, and the other tasks still run.
                std::exception_ptr failure;
                try
                {
                    task->Run();
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
                io_lock.lock();
                // Only the first failure of a batch is kept; later ones are dropped.
                if (failure && !m_failure)
                {
                    m_failure = failure;
                }
                // This counts finished tasks, while m_next counts claimed ones, so zero means that
                // no thread is still inside a task.
                if (0 == --m_remaining)
                {
                    m_done.notify_one();
                }
            }
        }

        void SizeBoundedThreadPool::Run(std::vector<BulkConversionTask*> const& in_tasks)
        {
            if (in_tasks.empty())
            {
                return;
            }
            // The first task's row count stands for the whole batch. It affects only how many
            // threads take part, not which rows are converted.
            uint64_t const rows = in_tasks.front()->m_rowCount;
            uint32_t const helpers = Participants(in_tasks.size(), rows, GetSize()) - 1;
            std::exception_ptr failure;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_tasks = &in_tasks;
                m_next = 0;
                m_remaining = in_tasks.size();
                m_failure = std::exception_ptr();
                m_wanted = helpers;
                if (0 < helpers)
                {
                    // Notifying without the lock lets a woken worker proceed at once. Workers may
                    // even finish the whole batch before the lock is retaken; the caller then
                    // finds nothing to claim and its wait ends immediately.
                    lock.unlock();
                    for (uint32_t i = 0; i < helpers; ++i)
                    {
                        m_wake.notify_one();
                    }
                    lock.lock();
                }
                // The fetching thread would only wait: it takes tasks too.
                TakeTasks(lock);
                m_done.wait(lock, [this] { return 0 == m_remaining; });
                // Workers that had not woken yet stay asleep.
                m_wanted = 0;
                // The list belongs to the caller and may be gone after the return, so no pointer
                // to it is kept.
                m_tasks = nullptr;
                failure = m_failure;
                m_failure = std::exception_ptr();
            }
            if (failure)
            {
                std::rethrow_exception(failure);
            }
        }

        // Takes ownership of the tasks but not of the vector: they are deleted even when Run
        // rethrows a failure, and the caller must not use the pointers afterwards.
        void SizeBoundedThreadPool::RunBatch(std::vector<BulkConversionTask*> const& in_tasks)
        {
            struct Deleter
            {
                std::vector<BulkConversionTask*> const& m_tasks;
                ~Deleter()
                {
                    for (BulkConversionTask* task : m_tasks)
                    {
                        delete task;
                    }
                }
            } const deleter{in_tasks};
            Run(in_tasks);
        }

        SizeBoundedThreadPool::WorkerThread::~WorkerThread() {}

        void SizeBoundedThreadPool::WorkerThread::DoExecute()
        {
            std::unique_lock<std::mutex> lock(m_pool.m_lock);
            for (;;)
            {
                // Testing m_wanted under the lock means a wake-up sent while this worker was busy
                // is not lost, and a spurious one does nothing.
                m_pool.m_wake.wait(lock, [this] { return m_pool.m_stopping || (0 < m_pool.m_wanted); });
                if (m_pool.m_stopping)
                {
                    return;
                }
                // Each worker that joins uses up one place, so no more join a batch than Run asked
                // for.
                --m_pool.m_wanted;
                m_pool.TakeTasks(lock);
            }
        }
    }
}
