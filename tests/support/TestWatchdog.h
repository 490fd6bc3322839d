#ifndef KADRO_TESTS_SUPPORT_TESTWATCHDOG_H
#define KADRO_TESTS_SUPPORT_TESTWATCHDOG_H

// A bound on every test of a program. A wait that is not the test's own, such as a call into the
// driver that waits for itself on the test's thread, has no bound of the test's to end it: the
// program would hang until the runner's time-out, which kills the whole shard and names no test.
// With the watchdog a test still running after the bound ends the program at once, naming it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace KadroTest
{
    class TestWatchdog : public ::testing::EmptyTestEventListener
    {
    public:
        explicit TestWatchdog(std::chrono::seconds in_bound) : m_bound(in_bound) {}

        ~TestWatchdog() override { Stop(); }

        void OnTestStart(::testing::TestInfo const& in_test) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_thread.joinable())
            {
                m_thread = std::thread([this] { Watch(); });
            }
            m_test = std::string(in_test.test_suite_name()) + "." + in_test.name();
            m_deadline = std::chrono::steady_clock::now() + m_bound;
            m_changed.notify_all();
        }

        void OnTestEnd(::testing::TestInfo const&) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_test.clear();
            m_changed.notify_all();
        }

        void OnTestProgramEnd(::testing::UnitTest const&) override { Stop(); }

    private:
        void Watch()
        {
            std::unique_lock<std::mutex> guard(m_lock);
            while (!m_stopping)
            {
                if (m_test.empty())
                {
                    m_changed.wait(guard);
                }
                else if (m_changed.wait_until(guard, m_deadline) == std::cv_status::timeout && !m_test.empty() &&
                         (std::chrono::steady_clock::now() >= m_deadline))
                {
                    std::fprintf(stderr, "[  FAILED  ] %s: the test did not end within %lld s\n", m_test.c_str(),
                                 static_cast<long long>(m_bound.count()));
                    std::fflush(nullptr);
                    std::abort();
                }
            }
        }

        void Stop()
        {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_stopping = true;
                m_changed.notify_all();
            }
            if (m_thread.joinable())
            {
                m_thread.join();
            }
        }

        std::chrono::seconds const m_bound;
        std::mutex m_lock;
        std::condition_variable m_changed;
        std::string m_test;
        std::chrono::steady_clock::time_point m_deadline;
        bool m_stopping = false;
        std::thread m_thread;
    };

    /// Puts every test of the program under a watchdog of in_bound; for a namespace-scope
    /// initializer of one of its files.
    inline bool WatchEveryTest(std::chrono::seconds in_bound)
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog(in_bound));
        return true;
    }
}

#endif
