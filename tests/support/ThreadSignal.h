#ifndef KADRO_TESTS_SUPPORT_THREADSIGNAL_H
#define KADRO_TESTS_SUPPORT_THREADSIGNAL_H

// A one-shot signal between a test and its threads: one side raises it, the other waits for it.
// Tests order their threads with it instead of sleeping: a sleep that is too short on a loaded
// machine lets a test pass without having seen what it checks.

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace KadroTest
{
    class ThreadSignal
    {
    public:
        /// Long enough for any thread of a test to get where it is going on a loaded machine.
        static constexpr std::chrono::seconds PATIENCE{60};

        void Raise()
        {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_raised = true;
            }
            m_condition.notify_all();
        }

        bool IsRaised() const
        {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_raised;
        }

        /// Whether it was raised within the time.
        template <typename Rep, typename Period>
        bool WaitFor(std::chrono::duration<Rep, Period> in_time)
        {
            std::unique_lock<std::mutex> guard(m_lock);
            return m_condition.wait_for(guard, in_time, [this] { return m_raised; });
        }

        /// Whether it was raised before the patience ran out (a hung thread fails the test instead
        /// of hanging it).
        bool Wait() { return WaitFor(PATIENCE); }

    private:
        mutable std::mutex m_lock;
        std::condition_variable m_condition;
        bool m_raised = false;
    };

    /// The kernel's id of the calling thread.
    inline pid_t ThreadId()
    {
        return static_cast<pid_t>(syscall(SYS_gettid));
    }

    /// Whether the thread of this process went to sleep (blocked in the kernel, as a thread waiting
    /// for a lock, a semaphore or a socket does) before the patience ran out; false at once when
    /// it has ended.
    inline bool WaitUntilAsleep(pid_t in_thread)
    {
        std::string const path = "/proc/self/task/" + std::to_string(in_thread) + "/stat";
        auto const deadline = std::chrono::steady_clock::now() + ThreadSignal::PATIENCE;
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::ifstream file(path);
            if (!file)
                return false; // the thread has ended
            std::string stat;
            std::getline(file, stat);
            // "<id> (<name>) <state> ...": the name may hold spaces and parentheses.
            std::string::size_type const end = stat.rfind(')');
            if ((std::string::npos != end) && (end + 2 < stat.size()) && ('S' == stat[end + 2]))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
}

#endif
