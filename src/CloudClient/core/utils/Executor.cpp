/*
 * Runs each submitted task on a new thread and keeps the thread objects in a map. m_state is a
 * spin lock around that map with a third, final value, Shutdown. A thread whose task has ended
 * removes its own entry through Detach; once the destructor has set Shutdown, new tasks are
 * refused and the threads still in the map are joined.
 */
#include "CloudClient/core/utils/Executor.h"

#include <system_error>

namespace Kiv
{
    namespace Utils
    {
        namespace Threading
        {
            bool DefaultExecutor::SubmitToThread(std::function<void()>&& in_task)
            {
                // The state is held only around one thread start and insert, or
                // one erase: spinning costs less than a mutex would.
                int expected = Free;
                // A failed exchange stores the value it saw in expected. Without the reset to
                // Free, the next try would swap Locked for Locked and enter while another thread
                // holds the state.
                while (!m_state.compare_exchange_weak(expected, Locked))
                {
                    if (expected == Shutdown)
                    {
                        return false;
                    }
                    expected = Free;
                }
                std::thread worker;
                try
                {
                    // The thread starts while the state is locked, so a task that ends at once
                    // waits in Detach until its entry is in the map.
                    worker = std::thread(
                        [this, task = std::move(in_task)]()
                        {
                            task();
                            Detach(std::this_thread::get_id());
                        });
                }
                catch (const std::system_error&)
                {
                    // The state word must not stay locked when no thread could be made.
                    m_state = Free;
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                            "thread constructor failed");
                }
                // The id must be read before the move, because a moved-from std::thread no longer
                // has one.
                std::thread::id id = worker.get_id();
                m_threads.emplace(id, std::move(worker));
                m_state = Free;
                return true;
            }

            // Runs on the very thread that it removes, as its last step after the task.
            void DefaultExecutor::Detach(std::thread::id in_id)
            {
                int expected = Free;
                while (!m_state.compare_exchange_weak(expected, Locked))
                {
                    if (expected == Shutdown)
                    {
                        // The destructor joins this thread.
                        return;
                    }
                    expected = Free;
                }
                auto found = m_threads.find(in_id);
                if (found != m_threads.end())
                {
                    // Must come before the erase: destroying a std::thread that is still joinable
                    // ends the program.
                    found->second.detach();
                    m_threads.erase(found);
                }
                m_state = Free;
            }

            std::size_t DefaultExecutor::RunningForTesting()
            {
                int expected = Free;
                while (!m_state.compare_exchange_weak(expected, Locked))
                {
                    expected = Free;
                }
                // Includes threads whose task has returned but which have not yet got through
                // Detach.
                std::size_t count = m_threads.size();
                m_state = Free;
                return count;
            }

            DefaultExecutor::~DefaultExecutor()
            {
                int expected = Free;
                // Waits for a running submit or detach to finish. The state is not set back to
                // Free, so nothing else changes the map during the loop below.
                while (!m_state.compare_exchange_weak(expected, Shutdown))
                {
                    expected = Free;
                }
                for (auto& entry : m_threads)
                {
                    // Blocks until the task returns, so destruction takes as long as the slowest
                    // remaining task.
                    entry.second.join();
                }
                m_threads.clear();
            }
        }
    }
}
