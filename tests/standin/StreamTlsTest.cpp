// The stand-in's TLS stream over a socketpair: records gathered for one send
// wait while the peer does not read, go first at the next write or flush, and
// arrive whole and in order; closing sends close_notify after them. Spans
// written together share records.

#include "StandinTestSupport.h"
#include "Stream.h"
#include "TlsServerContext.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace Kadro::Standin;

namespace
{
    void WaitFor(int in_fd, short in_event)
    {
        pollfd p = {in_fd, in_event, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << "the socket never became ready";
    }

    /// A socketpair whose sending end [0] is non-blocking with a small send buffer, so a late
    /// reader makes the stream wait.
    void SlowPair(int out_pair[2])
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out_pair), 0);
        const int small = 32 * 1024;
        setsockopt(out_pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ASSERT_EQ(fcntl(out_pair[0], F_SETFL, O_NONBLOCK), 0);
    }

    /// A blocking TLS client on one end of the pair: reads until the stream ends.
    struct Client
    {
        std::string received;
        bool closedCleanly = false;
        bool connected = false;
        int records = 0;

        void Run(int in_fd, std::atomic<bool> const& in_mayRead)
        {
            timeval limit = {20, 0};
            setsockopt(in_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            SSL_CTX* context = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, in_fd);
            StandinTest::CountRecordsReceived(ssl, &records);
            connected = (SSL_connect(ssl) == 1);
            while (connected && !in_mayRead)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            char buffer[65536];
            for (;;)
            {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0)
                {
                    closedCleanly = (SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN);
                    break;
                }
                received.append(buffer, size_t(n));
            }
            SSL_free(ssl);
            SSL_CTX_free(context);
        }
    };
}

TEST(StreamTls, RecordsWaitForASlowReaderAndArriveWholeAndInOrder)
{
    const std::string tls = StandinTest::Server().Dir() + "/tls/";
    std::string error;
    SslContextPtr context = MakeTlsServerContext(tls + "server.crt", tls + "server.key", error);
    ASSERT_TRUE(context) << error;

    int pair[2];
    SlowPair(pair);
    if (HasFatalFailure())
        return;

    std::atomic<bool> mayRead(false);
    Client client;
    std::thread reader([&] { client.Run(pair[1], mayRead); });

    std::string sent;
    bool sawWaitingRecords = false;
    {
        Stream stream(pair[0]);
        ASSERT_TRUE(stream.BeginTls(context.get()));
        for (IoStatus status = stream.AcceptTls(); status != IoStatus::Done; status = stream.AcceptTls())
        {
            ASSERT_TRUE(status == IoStatus::WantRead || status == IoStatus::WantWrite);
            WaitFor(pair[0], status == IoStatus::WantRead ? POLLIN : POLLOUT);
        }

        // 4 MB in the relay's pieces of 256 KiB, each byte telling its place.
        for (size_t i = 0; i < 4 * 1024 * 1024; ++i)
            sent += char('a' + (i * 7 + i / 4096) % 26);
        size_t put = 0;
        while (put < sent.size())
        {
            const size_t piece = std::min<size_t>(256 * 1024, sent.size() - put);
            const IoResult r = stream.Write(reinterpret_cast<const uint8_t*>(sent.data() + put), piece);
            if (r.status == IoStatus::Done)
            {
                put += r.bytes;
                continue;
            }
            ASSERT_EQ(r.status, IoStatus::WantWrite);
            // The reader has not started: what the socket did not take waits, encrypted.
            sawWaitingRecords = sawWaitingRecords || stream.HasPendingOutput();
            mayRead = true;
            WaitFor(pair[0], POLLOUT);
        }
        while (stream.HasPendingOutput())
        {
            const IoStatus status = stream.Flush();
            ASSERT_TRUE(status == IoStatus::Done || status == IoStatus::WantWrite);
            if (status == IoStatus::WantWrite)
                WaitFor(pair[0], POLLOUT);
        }
        EXPECT_EQ(stream.Flush(), IoStatus::Done);
        mayRead = true;
        // Closing sends close_notify after the last record as far as the socket takes it at
        // once; with room for it, it arrives.
        WaitFor(pair[0], POLLOUT);
    }
    reader.join();
    EXPECT_TRUE(client.connected);
    EXPECT_TRUE(sawWaitingRecords);
    EXPECT_EQ(client.received.size(), sent.size());
    EXPECT_TRUE(client.received == sent) << "the bytes arrived changed or out of order";
    EXPECT_TRUE(client.closedCleanly);
    close(pair[1]);
}

// Spans written as one: TLS records are filled across the spans' ends, as many
// as one contiguous write would take, and the bytes arrive as sent, plain or TLS.
TEST(StreamTls, SpansWrittenTogetherFillRecordsAcrossTheirEnds)
{
    const std::string tls = StandinTest::Server().Dir() + "/tls/";
    std::string error;
    SslContextPtr context = MakeTlsServerContext(tls + "server.crt", tls + "server.key", error);
    ASSERT_TRUE(context) << error;

    constexpr size_t R = MAX_TLS_RECORD;
    const struct
    {
        const char* name;
        std::vector<size_t> sizes;
    } cases[] = {
        {"a short answer", {40, 260, 30, 6}},
        {"exactly one record", {R - 100, 100}},
        {"one byte over a record", {R - 100, 101}},
        {"a long span between short ones", {17, 3 * R + 5, 11}},
        {"a long span first", {2 * R + 7, 20, R}},
        {"many short spans", std::vector<size_t>(200, 300)},
        // More than the socket and the records' buffer hold before the reader starts:
        // writes stop at WantWrite and resume with the same bytes.
        {"a megabyte the reader waits to take", {10, 600 * 1024, 7, 400 * 1024, 3}},
    };
    for (const auto& c : cases)
    {
        for (const bool useTls : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (useTls ? ", TLS" : ", plain"));
            std::vector<std::string> chunks;
            std::string sent;
            for (size_t size : c.sizes)
            {
                std::string chunk;
                for (size_t i = 0; i < size; ++i)
                    chunk += char('a' + (sent.size() + i) * 7 % 26 + (i == 0));
                sent += chunk;
                chunks.push_back(chunk);
            }

            int pair[2];
            SlowPair(pair);
            if (::testing::Test::HasFatalFailure())
                return;
            std::atomic<bool> mayRead(false);
            Client client;
            std::thread reader(
                [&]
                {
                    if (useTls)
                        client.Run(pair[1], mayRead);
                    else
                    {
                        while (!mayRead)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        char buffer[65536];
                        for (ssize_t n; (n = recv(pair[1], buffer, sizeof buffer, 0)) > 0;)
                            client.received.append(buffer, size_t(n));
                    }
                });
            {
                Stream stream(pair[0]);
                if (useTls)
                {
                    ASSERT_TRUE(stream.BeginTls(context.get()));
                    for (IoStatus status = stream.AcceptTls(); status != IoStatus::Done; status = stream.AcceptTls())
                    {
                        ASSERT_TRUE(status == IoStatus::WantRead || status == IoStatus::WantWrite);
                        WaitFor(pair[0], status == IoStatus::WantRead ? POLLIN : POLLOUT);
                    }
                }
                std::vector<ByteSpan> spans;
                for (const std::string& chunk : chunks)
                    spans.push_back({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()});
                size_t first = 0;
                while (first < spans.size())
                {
                    const IoResult r = stream.Write(spans.data() + first, spans.size() - first);
                    if (r.status != IoStatus::Done)
                    {
                        ASSERT_EQ(r.status, IoStatus::WantWrite);
                        mayRead = true;
                        WaitFor(pair[0], POLLOUT);
                        continue;
                    }
                    for (size_t left = r.bytes; left > 0;)
                    {
                        const size_t n = std::min(left, spans[first].size);
                        spans[first].data += n;
                        spans[first].size -= n;
                        left -= n;
                        if (spans[first].size == 0)
                            ++first;
                    }
                }
                for (IoStatus status; (status = stream.Flush()) != IoStatus::Done;)
                {
                    ASSERT_EQ(status, IoStatus::WantWrite);
                    mayRead = true;
                    WaitFor(pair[0], POLLOUT);
                }
                mayRead = true;
                WaitFor(pair[0], POLLOUT);
            }
            reader.join();
            close(pair[1]);
            EXPECT_EQ(client.received.size(), sent.size());
            EXPECT_TRUE(client.received == sent) << "the bytes arrived changed or out of order";
            if (useTls)
            {
                EXPECT_EQ(client.records, int((sent.size() + R - 1) / R));
            }
        }
    }
}
