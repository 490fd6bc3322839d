#ifndef KADRO_ODBC_TASKS_ODBCTASKCONTAINER_H
#define KADRO_ODBC_TASKS_ODBCTASKCONTAINER_H

#include "Support/ConditionVariable.h"
#include "Tasks/IODBCTask.h"

#include <atomic>
#include <memory>

namespace Kadro
{
    namespace ODBC
    {
        /// A handle's slot for its one pending asynchronous task, and the serialisation of the
        /// synchronous calls made through the task frame. The slot and the asynchronous switch are
        /// written under the container's lock (the condition's own critical section). Whether a
        /// synchronous call runs is a word of its own, with a mark for each of those two, so that
        /// the common call (no task, no asynchronous switch, no other call) claims and gives back
        /// the handle with one atomic operation each and never takes the lock; whoever waits for
        /// that call marks the word under the lock, and the call's end wakes it.
        class ODBCTaskContainer
        {
        public:
            ODBCTaskContainer();
            virtual ~ODBCTaskContainer();

            ODBCTaskContainer(ODBCTaskContainer const&) = delete;
            ODBCTaskContainer& operator=(ODBCTaskContainer const&) = delete;

            Support::ConditionVariable& GetTaskLock() const { return m_condition; }

            /// Installs the task (null clears the slot), deleting the one it replaces once its run
            /// has ended, and tells the owner when asynchronous work starts or ends. The caller
            /// holds the lock. in_neverPosted: the pending task never reached the pool, so there
            /// is no run to wait for.
            IODBCTask* SetTask(IODBCTask* in_task, bool in_neverPosted = false);

            IODBCTask* GetTask() const { return m_pendingTask.get(); }
            /// Whether a task is pending, as the atomic word has it: readable without the lock.
            bool IsTaskMarked() const { return 0 != (m_calls.load() & TASK_PENDING); }

            /// True while a task is pending and its run has not ended: the handle must not go.
            bool HasRunningTask() const;

            bool IsAsyncEnabled() const { return m_isAsyncEnabled; }
            /// The asynchronous switch as the atomic word has it: readable without the lock.
            bool IsAsyncMarked() const { return 0 != (m_calls.load() & ASYNC_ENABLED); }
            void SetAsyncEnabled(bool in_isEnabled);

            bool IsOperationExecutingSynchronously() const { return 0 != (m_calls.load() & SYNCHRONOUS_CALL); }

            /// Claims the handle for a synchronous call without the lock, when nothing else could
            /// want it: no pending task, the asynchronous switch off, no other call. False
            /// otherwise (the caller takes the lock's road).
            bool TryClaimWithoutLock()
            {
                unsigned calls = m_calls.load();
                if (0 != (calls & (SYNCHRONOUS_CALL | TASK_PENDING | ASYNC_ENABLED)))
                {
                    return false;
                }
                return m_calls.compare_exchange_strong(calls, calls | SYNCHRONOUS_CALL);
            }
            /// Claims the handle for a synchronous call when no other runs; the caller holds the
            /// lock. False while another runs.
            bool TryClaim();
            /// Gives the claim back and wakes whoever waits for it; no lock needed.
            void ReleaseClaim()
            {
                if (0 != (m_calls.fetch_and(~SYNCHRONOUS_CALL) & WAITERS))
                {
                    WakeWaiters();
                }
            }
            /// Waits, lock held, while a synchronous call runs (at once back when none does); the
            /// caller checks again what it waits for.
            void WaitForSynchronousCall();
            /// WaitForSynchronousCall for at most in_milliseconds.
            void WaitForSynchronousCallWithin(unsigned int in_milliseconds);
            /// Asked, lock held, before each slice of a wait for another thread's synchronous call
            /// on the handle: throws the refusal when that call may be waiting for this thread
            /// (a connection's command waiting for the session that this thread's open result
            /// holds). The default never throws.
            virtual void CheckWaitForSynchronousCall() {}

            /// Waits, lock held, until the running task (if any) has ended; a handle that is
            /// going away calls this before it clears the slot.
            void WaitForRunningTask();

            /// A task is being installed while none was pending; the caller holds the lock. When it
            /// throws, the task is deleted and the slot stays empty.
            virtual void OnTaskStarted() {}

            /// The pending task was removed, its run ended (or it was never posted); the caller
            /// holds the lock.
            virtual void OnTaskFinished() {}

        private:
            static constexpr unsigned SYNCHRONOUS_CALL = 1u;
            static constexpr unsigned WAITERS = 2u;
            static constexpr unsigned TASK_PENDING = 4u;
            static constexpr unsigned ASYNC_ENABLED = 8u;

            void Mark(unsigned in_bit, bool in_set);
            /// The end of a claim that someone waits for: wakes them under the lock.
            void WakeWaiters();

            mutable Support::ConditionVariable m_condition;
            std::unique_ptr<IODBCTask> m_pendingTask;
            bool m_isAsyncEnabled;
            /// SYNCHRONOUS_CALL, WAITERS, and the marks of the task slot and the switch.
            std::atomic<unsigned> m_calls;
        };
    }
}

#endif
