#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVBULKCONVERSIONPOOL_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVBULKCONVERSIONPOOL_H

#include "Support/Thread.h"

#include <sched.h>

#include <condition_variable>
#include <cstdint>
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

        /// A fixed number of worker threads running bulk conversion tasks. A batch is shared out
        /// by claiming: the fetching thread and as many workers as the batch is worth take its
        /// tasks one at a time until none is left, so a worker that wakes runs a block of columns
        /// and a small batch wakes nobody.
        class SizeBoundedThreadPool
        {
        public:
            /// Below this many cells a participant costs more to wake than it saves: a thread that
            /// wakes for a block also pulls the block's rows into its own cache, so a 1000-row block
            /// of 10 columns split five ways cost a third more CPU than split two ways, for little
            /// wall time.
            static constexpr uint64_t CELLS_PER_PARTICIPANT = 4096;

            /// Starts in_size workers (none: the fetching thread runs every task; a later one
            /// that cannot start shrinks the pool, the first raises).
            explicit SizeBoundedThreadPool(uint32_t in_size);
            /// Ends and joins every worker.
            ~SizeBoundedThreadPool();

            SizeBoundedThreadPool(SizeBoundedThreadPool const&) = delete;
            SizeBoundedThreadPool& operator=(SizeBoundedThreadPool const&) = delete;

            /// Runs the tasks (the caller keeps them) and returns when all have completed, each
            /// once, even when some fail; the first exception a task raised is raised here
            /// afterwards.
            void Run(std::vector<BulkConversionTask*> const& in_tasks);

            /// Run, and the pool deletes the tasks.
            void RunBatch(std::vector<BulkConversionTask*> const& in_tasks);

            uint32_t GetSize() const { return static_cast<uint32_t>(m_workers.size()); }

            /// The threads, the fetching one included, that share a batch of in_tasks tasks of
            /// in_rows rows each among in_workers workers: no more than the cells are worth, and
            /// no more than the fewest rounds of tasks need.
            static uint32_t Participants(size_t in_tasks, uint64_t in_rows, uint32_t in_workers);

            /// The workers of a result's pool: as many as the connection asks for (0 by default:
            /// they gave no time back in the benchmark, only cost), and never more than the
            /// processors the process may run on (its affinity mask, not every processor online)
            /// or the bound columns.
            static uint32_t WorkerCount(uint32_t in_wanted, cpu_set_t const& in_allowed, uint32_t in_columns);

            /// WorkerCount with this process's affinity mask (the online processors when it
            /// cannot be read).
            static uint32_t WorkerCount(uint32_t in_wanted, uint32_t in_columns);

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

            /// Runs the batch's unclaimed tasks; called and returns with m_lock held.
            void TakeTasks(std::unique_lock<std::mutex>& io_lock);

            std::mutex m_lock;
            /// Workers wait here for a batch that wants them, or the end.
            std::condition_variable m_wake;
            /// The fetching thread waits here for the batch's last task.
            std::condition_variable m_done;
            std::vector<BulkConversionTask*> const* m_tasks;
            size_t m_next;
            size_t m_remaining;
            /// Workers the current batch still wants.
            uint32_t m_wanted;
            bool m_stopping;
            std::exception_ptr m_failure;
            std::vector<std::unique_ptr<WorkerThread>> m_workers;
        };
    }
}

#endif
