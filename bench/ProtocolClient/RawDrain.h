#ifndef KADRO_BENCH_PROTOCOLCLIENT_RAWDRAIN_H
#define KADRO_BENCH_PROTOCOLCLIENT_RAWDRAIN_H

// The floor the protocol client is measured against: the same query answered
// by the same peer, read off the socket into one fixed buffer and walked
// message by message and field by field, keeping nothing.

#include <cstdint>

namespace KadroBench
{
    struct RawDrainCounts
    {
        int64_t rows = 0;
        int64_t valueBytes = 0;
    };

    /// Connected socket to the peer, past the start-up (ReadyForQuery seen); -1 on failure.
    int RawConnect(int in_port);

    /// Sends one query and reads its whole reply; false when the stream breaks.
    bool RawDrain(int in_sock, RawDrainCounts* out_counts);
}

#endif
