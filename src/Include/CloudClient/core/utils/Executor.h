#ifndef KIV_CLOUDCLIENT_CORE_UTILS_EXECUTOR_H
#define KIV_CLOUDCLIENT_CORE_UTILS_EXECUTOR_H

// Runs submitted work, each task on a thread of its own. Only the Callable and
// Async forms of service operations submit; the driver calls none of them.

#include <atomic>
#include <functional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Kiv
{
    namespace Utils
    {
        namespace Threading
        {
            class Executor
            {
            public:
                virtual ~Executor() = default;

                /// Binds a callable to its arguments and submits it.
                template <class Fn, class... Args>
                bool Submit(Fn&& in_fn, Args&&... in_args)
                {
                    std::function<void()> task = std::bind(std::forward<Fn>(in_fn), std::forward<Args>(in_args)...);
                    return SubmitToThread(std::move(task));
                }

                /// False when the task was refused (the executor shuts down).
                virtual bool SubmitToThread(std::function<void()>&& in_task) = 0;
            };

            class DefaultExecutor : public Executor
            {
            public:
                DefaultExecutor() = default;
                ~DefaultExecutor() override;
                DefaultExecutor(const DefaultExecutor&) = delete;
                DefaultExecutor& operator=(const DefaultExecutor&) = delete;

                /// Called by a finishing task thread for itself.
                void Detach(std::thread::id in_id);

                /// The threads of tasks started and not yet finished.
                std::size_t RunningForTesting();

                bool SubmitToThread(std::function<void()>&& in_task) override;

            private:
                enum State : int
                {
                    Free = 0,
                    Locked = 1,
                    Shutdown = 2
                };
                std::atomic<int> m_state{Free};
                std::unordered_map<std::thread::id, std::thread> m_threads;
            };
        }
    }
}

#endif
