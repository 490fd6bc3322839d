#ifndef KADRO_TESTS_SUPPORT_PIPERELEASE_H
#define KADRO_TESTS_SUPPORT_PIPERELEASE_H

// For tests of code that must not block on a FIFO: if a reader still waits on the pipe when the
// bound runs out (the fault under test), a writer opens and closes it, so the test fails instead
// of hanging. Done() says the read is over; the destructor waits for the watcher.

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace KadroTest
{
    class PipeRelease
    {
    public:
        explicit PipeRelease(std::string in_pipe, std::chrono::seconds in_bound = std::chrono::seconds(5)) :
            m_pipe(std::move(in_pipe)), m_ended(m_finished.get_future())
        {
            m_watcher = std::thread(
                [this, in_bound]
                {
                    if (std::future_status::timeout == m_ended.wait_for(in_bound))
                    {
                        int const fd = ::open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK);
                        if (fd >= 0)
                        {
                            ::close(fd);
                        }
                    }
                });
        }
        PipeRelease(PipeRelease const&) = delete;
        PipeRelease& operator=(PipeRelease const&) = delete;
        ~PipeRelease()
        {
            Done();
            m_watcher.join();
        }

        /// The read is over: the watcher ends without touching the pipe.
        void Done()
        {
            if (!m_done)
            {
                m_done = true;
                m_finished.set_value();
            }
        }

    private:
        std::string const m_pipe;
        std::promise<void> m_finished;
        std::future<void> m_ended;
        bool m_done = false;
        std::thread m_watcher;
    };
}

#endif
