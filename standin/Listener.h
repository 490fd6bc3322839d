#ifndef KADRO_STANDIN_LISTENER_H
#define KADRO_STANDIN_LISTENER_H

// The listening socket on 127.0.0.1 and the sessions it starts, one thread each.

#include "Session.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Kadro
{
    namespace Standin
    {
        class Listener
        {
        public:
            explicit Listener(const SessionContext& in_context) : m_context(in_context) {}
            ~Listener();
            Listener(const Listener&) = delete;
            Listener& operator=(const Listener&) = delete;

            /// Binds 127.0.0.1 on the given port (0: a free one).
            bool Open(int in_port, std::string& out_error);
            int Port() const { return m_port; }

            /// Accepts connections until the stop descriptor becomes readable, then
            /// waits for the sessions to end. False when some did not end in time.
            bool Run();

        private:
            /// A session's thread; joined once done, so that its thread-local state
            /// (OpenSSL's among it) is gone before the process ends.
            struct Worker
            {
                std::thread thread;
                std::shared_ptr<std::atomic<bool>> done;
            };

            void Accept();
            void SessionEnded();
            void JoinFinished();

            const SessionContext& m_context;
            int m_fd = -1;
            int m_port = 0;
            uint64_t m_nextId = 0;
            std::mutex m_lock;
            std::condition_variable m_ended;
            int m_active = 0;
            std::list<Worker> m_workers; ///< used by the listening thread only
        };
    }
}

#endif
