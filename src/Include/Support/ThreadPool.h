#ifndef KADRO_SUPPORT_THREADPOOL_H
#define KADRO_SUPPORT_THREADPOOL_H

#include "Support/ConditionVariable.h"
#include "Support/ITask.h"

#include <cstdint>
#include <deque>

namespace Kadro
{
    namespace Support
    {
        /// Passed to the thread event handler.
        enum ThreadEventID : int
        {
            THREAD_EVENT_START = 0,
            THREAD_EVENT_STOP = 1
        };

        typedef void (*ThreadEventHandler)(ThreadEventID, void*);

        /// The process pool: runs posted tasks oldest first on detached threads started on
        /// demand. It does not own its tasks.
        class ThreadPool : public ITask::Runner
        {
        public:
            ThreadPool();
            ~ThreadPool() override;

            ThreadPool(ThreadPool const&) = delete;
            ThreadPool& operator=(ThreadPool const&) = delete;

            void Start();

            /// The call that takes the start count to 0 runs every queued task and waits for
            /// every pool thread to end.
            void Stop();

            bool IsStopped();

            /// Throws "CannotPostTaskToInactiveThreadPool" unless started.
            void PostTask(ITask& in_task) override;

            /// True when the task had not been taken yet and is now removed.
            bool CancelTask(ITask& in_task) override;

            bool IsSynchronous() const override { return false; }

            void SetThreadEventHandler(ThreadEventHandler in_handler) { m_threadEventHandler = in_handler; }
            ThreadEventHandler GetThreadEventHandler() const { return m_threadEventHandler; }

            static void RunTaskThreadFunction(void* in_parameters);

            /// Counts, for checks and tests (read under the lock; they may change at once).
            uint32_t GetThreadCount() const;
            uint32_t GetIdleThreadCount() const;

        private:
            // Tests hold the pool's lock to post several tasks at one instant.
            friend class ThreadPoolTestPeer;

            void DoPostTask(ITask& in_task);
            ITask* GetNextTask();

            std::deque<ITask*> m_tasks;
            uint32_t m_threadCount;
            uint32_t m_idleThreads;
            ConditionVariable m_condition;
            uint32_t m_startCount;
            bool m_isStopping;
            ThreadEventHandler m_threadEventHandler;
        };

        /// Tells the pool's thread event handler, if any, that a pool thread starts (at
        /// construction) and stops (at destruction).
        class AutoThreadEventHandler
        {
        public:
            explicit AutoThreadEventHandler(ThreadPool const& in_pool);
            ~AutoThreadEventHandler();

            AutoThreadEventHandler(AutoThreadEventHandler const&) = delete;
            AutoThreadEventHandler& operator=(AutoThreadEventHandler const&) = delete;

        private:
            ThreadEventHandler m_handler;
        };
    }
}

#endif
