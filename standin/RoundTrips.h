#ifndef KADRO_STANDIN_ROUNDTRIPS_H
#define KADRO_STANDIN_ROUNDTRIPS_H

// The client's messages grouped by round trip, for the session's log line: what a driver sends
// per call shows there (the tests count round trips and the messages of each).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Standin
    {
        /// A round trip is what the client sends while no answer of its own is awaited, up to the
        /// point where it waits: messages it writes together (closes ahead of a Parse, Parse and
        /// Describe, a pipeline) are one, whatever Syncs they hold.
        class RoundTrips
        {
        public:
            /// One message of the client; in_startsOne when the client awaited no answer before it.
            void Add(char in_type, bool in_startsOne);

            /// "<total>: <round trip> <round trip> ...", the last KEPT of them, each its message
            /// types in order, a run of one type as the type and its count ("C500PDS"); empty
            /// when the client sent nothing.
            std::string Describe() const;

            static constexpr std::size_t KEPT = 32;
            /// Runs kept of one round trip; more show as a trailing "+".
            static constexpr std::size_t MAX_RUNS = 64;

        private:
            struct Run
            {
                char type;
                uint64_t count;
            };
            struct Trip
            {
                std::vector<Run> runs;
                bool cut = false;
            };

            uint64_t m_total = 0;
            std::deque<Trip> m_kept;
        };
    }
}

#endif
