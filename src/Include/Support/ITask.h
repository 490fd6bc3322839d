#ifndef KADRO_SUPPORT_ITASK_H
#define KADRO_SUPPORT_ITASK_H

#include <exception>

namespace Kadro
{
    namespace Support
    {
        /// A unit of work for a runner.
        class ITask
        {
        public:
            /// Something that runs tasks.
            class Runner
            {
            public:
                virtual ~Runner() {}
                virtual bool CancelTask(ITask& in_task) = 0;
                virtual bool IsSynchronous() const = 0;
                virtual void PostTask(ITask& in_task) = 0;
            };

            virtual ~ITask() {}

            virtual void Run() = 0;

            /// Called on the runner's thread, in place of letting the exception cross the thread
            /// boundary, when Run let one escape. The default keeps it for the poster; a task
            /// whose poster waits on a signal of its own must give that signal here too.
            virtual void OnRunFailed(std::exception_ptr in_failure) { m_failure = in_failure; }

            /// The failure Run let escape, null when none did.
            std::exception_ptr GetFailure() const { return m_failure; }

        private:
            std::exception_ptr m_failure;
        };
    }
}

#endif
