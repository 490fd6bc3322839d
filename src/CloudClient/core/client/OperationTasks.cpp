#include "CloudClient/core/client/OperationTasks.h"

#include "CloudClient/core/utils/Logging.h"

#include <atomic>

namespace Kiv
{
    namespace Client
    {
        namespace
        {
            const char OPERATION_TASKS_TAG[] = "OperationTasks";

            void RunContained(const std::function<void()>& in_work)
            {
                // Nothing escapes onto an executor's thread or out of a destructor.
                try
                {
                    in_work();
                }
                catch (...)
                {
                    KIV_LOG_STREAM(Utils::Logging::LogLevel::Error, OPERATION_TASKS_TAG,
                                   "A task of the client failed.");
                }
            }
        }

        /// Counts one submitted task until the function object that holds it is destroyed.
        class OperationTasks::Ticket
        {
        public:
            explicit Ticket(const OperationTasks& in_tasks) : m_tasks(in_tasks)
            {
                std::lock_guard<std::mutex> guard(m_tasks.m_lock);
                ++m_tasks.m_outstanding;
            }
            ~Ticket()
            {
                // Notified under the lock: once it is released the client may go at once.
                std::lock_guard<std::mutex> guard(m_tasks.m_lock);
                --m_tasks.m_outstanding;
                m_tasks.m_done.notify_all();
            }
            Ticket(const Ticket&) = delete;
            Ticket& operator=(const Ticket&) = delete;

        private:
            const OperationTasks& m_tasks;
        };

        /// The two ways a task can end; whichever comes first is the only one. Destroyed unrun,
        /// it takes the other way.
        class OperationTasks::Once
        {
        public:
            Once(std::function<void()> in_run, std::function<void()> in_instead) :
                m_run(std::move(in_run)), m_instead(std::move(in_instead))
            {
            }
            ~Once() { Instead(); }
            Once(const Once&) = delete;
            Once& operator=(const Once&) = delete;

            void Run()
            {
                if (!m_taken.exchange(true))
                {
                    RunContained(m_run);
                }
            }
            void Instead()
            {
                if (!m_taken.exchange(true))
                {
                    RunContained(m_instead);
                }
            }

        private:
            std::atomic<bool> m_taken{false};
            std::function<void()> m_run;
            std::function<void()> m_instead;
        };

        OperationTasks::OperationTasks(std::shared_ptr<Utils::Threading::Executor> in_executor) :
            m_executor(std::move(in_executor))
        {
        }

        OperationTasks::~OperationTasks()
        {
            WaitForAll();
        }

        void OperationTasks::WaitForAll() const
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_done.wait(lock, [this]() { return m_outstanding == 0; });
        }

        void OperationTasks::RunOrInstead(std::function<void()> in_run, std::function<void()> in_instead) const
        {
            auto once = std::make_shared<Once>(std::move(in_run), std::move(in_instead));
            if (!m_executor)
            {
                once->Instead();
                return;
            }
            // Members go in reverse order: the task's own state before its ticket.
            struct Counted
            {
                std::shared_ptr<Ticket> ticket;
                std::shared_ptr<Once> once;
                void operator()() const { once->Run(); }
            };
            std::function<void()> task = Counted{std::make_shared<Ticket>(*this), once};
            const bool taken = m_executor->SubmitToThread(std::move(task));
            task = nullptr;
            if (!taken)
            {
                once->Instead();
            }
        }
    }
}
