#ifndef KADRO_TESTS_SUPPORT_BOUNDEDTHREAD_H
#define KADRO_TESTS_SUPPORT_BOUNDEDTHREAD_H

// A test's thread whose join has a bound. A thread that waits for a wake-up that never comes
// would hang the whole test program until the runner's time-out; this one ends the program at
// once instead, naming the test, since the thread still uses the test's objects and can neither
// be joined nor left behind.

#include "ThreadSignal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace KadroTest
{
    class BoundedThread
    {
    public:
        template <typename Body>
        explicit BoundedThread(Body&& in_body) :
            m_thread(
                [this, body = std::forward<Body>(in_body)]() mutable
                {
                    body();
                    m_ended.Raise();
                })
        {
        }

        ~BoundedThread()
        {
            if (m_thread.joinable())
                Join();
        }

        BoundedThread(BoundedThread const&) = delete;
        BoundedThread& operator=(BoundedThread const&) = delete;

        /// Joins the thread once it has ended; ends the program when it has not within the patience.
        void Join()
        {
            if (!m_ended.Wait())
            {
                ::testing::TestInfo const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
                std::fprintf(stderr, "[  FAILED  ] %s.%s: a thread of the test did not end within %lld s\n",
                             (nullptr == test) ? "?" : test->test_suite_name(), (nullptr == test) ? "?" : test->name(),
                             static_cast<long long>(ThreadSignal::PATIENCE.count()));
                std::fflush(stderr);
                std::abort();
            }
            m_thread.join();
        }

    private:
        // Made before the thread, which raises it.
        ThreadSignal m_ended;
        std::thread m_thread;
    };
}

#endif
