#include "DataEngine/ZEVBulkConversionPool.h"

#include "DAZ/IBulkProcessor.h"
#include "DataEngine/ZEVColumnSegment.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        void BulkConversionTask::Run()
        {
            m_builder->m_startRow = m_startRow;
            m_builder->m_requestedRowCount = m_rowCount;
            m_builder->PopulateColumnSegment();
            m_processor->Process(m_builder->GetPopulatedColumnSegment());
        }

        void TaskCompletionCounter::Start(int32_t in_tasks)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_remaining = in_tasks;
            m_failure = std::exception_ptr();
        }

        void TaskCompletionCounter::OnTaskComplete(std::exception_ptr in_failure)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (in_failure && !m_failure)
            {
                m_failure = in_failure;
            }
            if (0 == --m_remaining)
            {
                m_done.notify_all();
            }
        }

        void TaskCompletionCounter::Wait()
        {
            std::exception_ptr failure;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_done.wait(lock, [this] { return m_remaining <= 0; });
                failure = m_failure;
                m_failure = std::exception_ptr();
            }
            if (failure)
            {
                std::rethrow_exception(failure);
            }
        }

        SizeBoundedThreadPool::SizeBoundedThreadPool(uint32_t in_size)
        {
            uint32_t const size = (0 == in_size) ? 1 : in_size;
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
            for (size_t i = 0; i < m_workers.size(); ++i)
            {
                m_queue.Enqueue(nullptr);
            }
            for (std::unique_ptr<WorkerThread>& worker : m_workers)
            {
                worker->Join();
            }
            m_workers.clear();
        }

        void SizeBoundedThreadPool::RunBatch(std::vector<BulkConversionTask*> const& in_tasks)
        {
            if (in_tasks.empty())
            {
                return;
            }
            m_counter.Start(static_cast<int32_t>(in_tasks.size()));
            for (BulkConversionTask* task : in_tasks)
            {
                m_queue.Enqueue(task);
            }
            m_counter.Wait();
        }

        SizeBoundedThreadPool::WorkerThread::~WorkerThread() {}

        void SizeBoundedThreadPool::WorkerThread::DoExecute()
        {
            for (;;)
            {
                BulkConversionTask* task = nullptr;
                m_pool.m_queue.Dequeue(task);
                if (nullptr == task)
                {
                    return;
                }
                // A task that fails still counts as done, and the worker stays: the fetching
                // thread gets the failure instead of waiting for ever.
                std::exception_ptr failure;
                try
                {
                    task->Run();
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
                delete task;
                m_pool.m_counter.OnTaskComplete(failure);
            }
        }
    }
}
