// Rows per second for draining a 1M-row, 10-column result: a local peer streams
// the server's messages over a socketpair while PQexec reads them into a result.

#include "PQClientInternal.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr int s_rows = 1000000;
    constexpr int s_columns = 10;

    // Sixteen-bit fields go out in network byte order; the cast turns -1 into 0xFFFF, the form the
    // column description needs for a negative size.
    void putInt16(std::string& io_out, int in_v)
    {
        uint16_t v = htons((uint16_t)in_v);
        io_out.append((const char*)&v, 2);
    }

    void putInt32(std::string& io_out, int in_v)
    {
        uint32_t v = htonl((uint32_t)in_v);
        io_out.append((const char*)&v, 4);
    }

    // The length field counts itself but not the type byte, hence the 4: the body "I" gives a
    // length of 5 and a message of 6 bytes.
    std::string message(char in_type, const std::string& in_body)
    {
        std::string out(1, in_type);
        putInt32(out, (int)in_body.size() + 4);
        return out + in_body;
    }

    /// The whole reply to the query, built once.
    const std::string& reply()
    {
        // A static local, so the text is put together on the first call and later calls return the
        // same string.
        static const std::string s_reply = [] {
            std::string body;
            putInt16(body, s_columns);
            for (int c = 0; c < s_columns; c++)
            {
                body += "col" + std::to_string(c);
                body.push_back('\0');
                putInt32(body, 0);
                putInt16(body, 0);
                putInt32(body, 25);
                putInt16(body, -1);
                putInt32(body, -1);
                putInt16(body, 0);
            }
            std::string out = message('T', body);
            std::string row;
            putInt16(row, s_columns);
            for (int c = 0; c < s_columns; c++)
            {
                // Even columns hold 5 bytes and odd ones 25, so a row message is 5 + 2 + 10 * 4 +
                // 5 * 5 + 5 * 25 = 197 bytes.
                const char* value = c % 2 ? "a medium sized text value" : "12345";
                putInt32(row, (int)strlen(value));
                row += value;
            }
            std::string rowMsg = message('D', row);
            // One allocation covers the million appends; the spare 64 bytes hold the closing 'C'
            // and 'Z' messages, 26 bytes together.
            out.reserve(out.size() + rowMsg.size() * s_rows + 64);
            for (int r = 0; r < s_rows; r++)
            {
                out += rowMsg;
            }
            std::string tag = "SELECT " + std::to_string(s_rows);
            tag.push_back('\0');
            out += message('C', tag);
            out += message('Z', "I");
            return out;
        }();
        return s_reply;
    }

    void BM_DrainResult(benchmark::State& state)
    {
        // Fetched ahead of the timed loop, so building the reply is not measured.
        const std::string& bytes = reply();
        for (auto _ : state)
        {
            int fds[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
            // The connection is filled in by hand as already established, so no start-up exchange
            // takes place and the peer has only a query to answer.
            pg_conn* conn = makeEmptyPGconn();
            conn->sock = fds[0];
            conn->sigpipe_flag = true;
            conn->status = CONNECTION_OK;
            // The reply is far larger than a socket buffer, so it has to be written while PQexec
            // reads; on one thread the write would block for good.
            std::thread server([&] {
                char query[256];
                (void)!read(fds[1], query, sizeof(query));
                size_t sent = 0;
                while (sent < bytes.size())
                {
                    ssize_t n = write(fds[1], bytes.data() + sent, bytes.size() - sent);
                    if (n <= 0)
                    {
                        break;
                    }
                    sent += n;
                }
            });
            pg_result* res = PQexec(conn, "SELECT");
            // The thread uses fds by reference, so it must end before its descriptor is closed and
            // the array goes out of scope.
            server.join();
            if (PQntuples(res) != s_rows)
            {
                state.SkipWithError("wrong row count");
            }
            PQclear(res);
            close(fds[1]);
            PQfinish(conn);
        }
        state.SetItemsProcessed(state.iterations() * s_rows);
        state.counters["rows/s"] = benchmark::Counter((double)state.iterations() * s_rows, benchmark::Counter::kIsRate);
    }
}

BENCHMARK(BM_DrainResult)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
