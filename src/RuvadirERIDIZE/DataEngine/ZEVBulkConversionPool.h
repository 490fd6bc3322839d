#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVBULKCONVERSIONPOOL_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVBULKCONVERSIONPOOL_H

#include "Support/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IBulkProcessor;
    }

    namespace RuvadirERIDIZE
    {
        class ColumnSegmentBuilder;

        /// One column's job for one block: populate the builder's segment, hand it to the processor.
        struct BulkConversionTask
        {
            BulkConversionTask(ColumnSegmentBuilder* in_builder, DAZ::IBulkProcessor* in_processor,
                               uint64_t in_rowCount, uint64_t in_startRow) :
                m_builder(in_builder),
                m_processor(in_processor), m_rowCount(in_rowCount), m_startRow(in_startRow)
            {
            }

            void Run();

            ColumnSegmentBuilder* m_builder;
            DAZ::IBulkProcessor* m_processor;
            uint64_t m_rowCount;
            uint64_t m_startRow;
        };

        /// First in, first out, unbounded; Dequeue waits while it is empty.
        template <class T>
        class SynchronousQueue
        {
        public:
            void Enqueue(T const& in_item)
            {
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_items.push_back(in_item);
                }
                m_available.notify_one();
            }

            void Dequeue(T& out_item)
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_available.wait(lock, [this] { return !m_items.empty(); });
                out_item = m_items.front();
                m_items.pop_front();
            }

        private:
            std::mutex m_lock;
            std::condition_variable m_available;
            std::deque<T> m_items;
        };

        /// Counts the tasks of one batch down; the fetching thread waits for zero. The first
        /// exception a task raised is kept for the fetching thread.
        class TaskCompletionCounter
        {
        public:
            TaskCompletionCounter() : m_remaining(0) {}

            void Start(int32_t in_tasks);
            void OnTaskComplete(std::exception_ptr in_failure = std::exception_ptr());
            /// Waits for the batch; raises the first task's exception, if any.
            void Wait();

        private:
            std::mutex m_lock;
            std::condition_variable m_done;
            int32_t m_remaining;
            std::exception_ptr m_failure;
        };

        /// A fixed number of worker threads running bulk conversion tasks.
        class SizeBoundedThreadPool
        {
        public:
            /// Starts in_size workers (at least one; a later one that cannot start shrinks the
            /// pool, the first raises).
            explicit SizeBoundedThreadPool(uint32_t in_size);
            /// Ends and joins every worker.
            ~SizeBoundedThreadPool();

            SizeBoundedThreadPool(SizeBoundedThreadPool const&) = delete;
            SizeBoundedThreadPool& operator=(SizeBoundedThreadPool const&) = delete;

            /// Runs the tasks (the pool deletes them) and returns when all have completed; the
            /// first exception a task raised is raised here afterwards.
            void RunBatch(std::vector<BulkConversionTask*> const& in_tasks);

            uint32_t GetSize() const { return static_cast<uint32_t>(m_workers.size()); }

        private:
            class WorkerThread : public Support::Thread
            {
            public:
                explicit WorkerThread(SizeBoundedThreadPool& in_pool) : Thread(nullptr), m_pool(in_pool) {}
                ~WorkerThread() override;

            protected:
                void DoExecute() override;

            private:
                SizeBoundedThreadPool& m_pool;
            };

            TaskCompletionCounter m_counter;
            SynchronousQueue<BulkConversionTask*> m_queue;
            std::vector<std::unique_ptr<WorkerThread>> m_workers;
        };
    }
}

#endif
