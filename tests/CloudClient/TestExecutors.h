#ifndef KIV_TESTS_CLOUDCLIENT_TESTEXECUTORS_H
#define KIV_TESTS_CLOUDCLIENT_TESTEXECUTORS_H

// Executors that show how a service client's Callable and Async forms behave
// when tasks run late, are refused, or are let go of unrun.

#include "CloudClient/core/utils/Executor.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace KivTest
{
    /// Runs every task on a thread of its own after a pause, and joins them when it goes.
    class SlowExecutor : public Kiv::Utils::Threading::Executor
    {
    public:
        ~SlowExecutor() override
        {
            for (std::thread& thread : m_threads)
            {
                thread.join();
            }
        }
        bool SubmitToThread(std::function<void()>&& in_task) override
        {
            m_threads.emplace_back(
                [task = std::move(in_task)]() mutable
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    task();
                    task = nullptr;
                });
            return true;
        }

    private:
        std::vector<std::thread> m_threads;
    };

    /// Takes nothing, as an executor does while it shuts down.
    class RefusingExecutor : public Kiv::Utils::Threading::Executor
    {
    public:
        bool SubmitToThread(std::function<void()>&&) override { return false; }
    };

    /// Says it took the task and lets go of it unrun, as a queue emptied at shut-down does.
    class DroppingExecutor : public Kiv::Utils::Threading::Executor
    {
    public:
        bool SubmitToThread(std::function<void()>&& in_task) override
        {
            std::function<void()> const dropped = std::move(in_task);
            return true;
        }
    };
}

#endif
