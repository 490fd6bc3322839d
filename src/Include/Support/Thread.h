#ifndef KADRO_SUPPORT_THREAD_H
#define KADRO_SUPPORT_THREAD_H

#include "Support/CriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace Kadro
{
    namespace Support
    {
        /// Told on the thread that ran a body, after the body has finished.
        class INotifiable
        {
        public:
            virtual ~INotifiable() {}
            virtual void Notify() = 0;
        };

        /// Owns one set of POSIX thread attributes for a scope, with the stack floor of
        /// Thread::MINIMUM_STACK_SIZE.
        class ManagedPThreadAttr
        {
        public:
            /// Throws "ThreadAttributeCreationFailed" when the attributes cannot be set up.
            ManagedPThreadAttr();
            ~ManagedPThreadAttr();

            ManagedPThreadAttr(ManagedPThreadAttr const&) = delete;
            ManagedPThreadAttr& operator=(ManagedPThreadAttr const&) = delete;

            /// Throws "ThreadAttributeCreationFailed" on failure.
            void SetIsDetached();

            pthread_attr_t const* Get() const { return &m_attr; }

        private:
            pthread_attr_t m_attr;
        };

        /// One joinable thread running the body a derived class supplies.
        class Thread
        {
        public:
            /// The least stack every thread the driver starts gets (the pool's, and each Thread):
            /// the process default, which a host or a low stack limit can make small, counts only
            /// when larger. The deepest work known to run there, the ODBC escape rewriter at its
            /// nesting limit, takes about 70 KB in a release build and 370 KB under AddressSanitizer.
            static constexpr size_t MINIMUM_STACK_SIZE = 1024 * 1024;

            explicit Thread(INotifiable* in_notifiable);
            virtual ~Thread();

            Thread(Thread const&) = delete;
            Thread& operator=(Thread const&) = delete;

            /// Throws "ThreadAlreadyStarted" while a body runs, "ThreadCreationFailed" when refused.
            void Start();

            /// Waits for the thread to end; returns at once when none was started or it was joined.
            void Join();

            void Execute();

            static void* StartThreadFunction(void* in_thread);

            /// Runs in_function(in_parameters) on a new detached thread and returns at once.
            static void StartDetachedThread(void (*in_function)(void*), void* in_parameters);

            /// The calling thread's kernel thread id.
            static uint32_t GetThreadId();

        protected:
            virtual void DoExecute() = 0;
            virtual void DoStop() {}

        private:
            CriticalSection m_criticalSection;
            pthread_t m_thread;
            bool m_hasThread;
            pthread_attr_t m_attr;
            INotifiable* m_notifiable;
            bool m_isJoinInProgress;
            bool m_isRunning;
            // Counts started threads, so that a join that ends after a restart leaves the new
            // thread's handle alone.
            uint64_t m_generation;
        };
    }
}

#endif
