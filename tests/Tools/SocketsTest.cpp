// The thin socket calls and the stepping exchange.

#include "ChildProcess.h"
#include "ScopedState.h"
#include "StepObject.h"

#include "KadroSockets.h"
#include "Tools/KadroStep.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    // Owns both ends. A test that closes an end itself must set its entry to -1, or the destructor
    // would close that number again, by then perhaps belonging to another file.
    struct SocketPair
    {
        int fd[2] = {-1, -1};
        SocketPair() { EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fd)); }
        ~SocketPair()
        {
            for (int f : fd)
            {
                if (f != -1)
                    close(f);
            }
        }
    };

    const unsigned char* Bytes(const char* in_text)
    {
        return reinterpret_cast<const unsigned char*>(in_text);
    }

    // Does nothing on purpose: having a handler makes the signal interrupt a blocked call instead
    // of ending the process.
    void NoOpHandler(int) {}

    using KadroToolsTest::AsStep;
    using KadroToolsTest::StepObject;
}

TEST(Sockets, SendAndReceive)
{
    SocketPair pair;
    EXPECT_EQ(5, sock_send(pair.fd[0], Bytes("hello"), 5));
    unsigned char buffer[16];
    EXPECT_EQ(5, sock_recv(pair.fd[1], buffer, sizeof(buffer)));
    EXPECT_EQ(0, memcmp(buffer, "hello", 5));
    EXPECT_EQ(3, sock_send_nodump(pair.fd[1], Bytes("abc"), 3));
    EXPECT_EQ(3, sock_recv_nodump(pair.fd[0], buffer, sizeof(buffer)));
}

TEST(Sockets, WouldBlockPeerClosedAndFailure)
{
    SocketPair pair;
    // With nothing to read on a non-blocking socket the result is -2, kept apart from 0 for a
    // closed peer and -1 for a failure.
    fcntl(pair.fd[1], F_SETFL, O_NONBLOCK);
    unsigned char buffer[16];
    EXPECT_EQ(-2, sock_recv(pair.fd[1], buffer, sizeof(buffer)));
    close(pair.fd[0]);
    pair.fd[0] = -1;
    EXPECT_EQ(0, sock_recv(pair.fd[1], buffer, sizeof(buffer)));
    // A closed peer makes send fail with EPIPE, without a SIGPIPE ending the process.
    EXPECT_EQ(-1, sock_send(pair.fd[1], Bytes("x"), 1));
    // A negative descriptor is never valid, so this reaches the plain failure result.
    EXPECT_EQ(-1, sock_recv(-5, buffer, sizeof(buffer)));
}

TEST(Sockets, InterruptedReceiveIsRetried)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = NoOpHandler; // no SA_RESTART: recv returns EINTR
    sigemptyset(&action.sa_mask);
    KadroTest::ScopedSignalAction handler(SIGUSR1, action);

    SocketPair pair;
    // -100 is none of the results sock_recv gives in these tests, so it shows that the call has
    // not returned yet.
    std::atomic<int> result{-100};
    std::atomic<pthread_t> reader{};
    std::atomic<bool> started{false};
    std::thread thread(
        [&]
        {
            // The handle is stored before the flag is raised, so the main thread never signals an
            // unset pthread_t.
            reader = pthread_self();
            started = true;
            unsigned char buffer[8];
            result = sock_recv(pair.fd[1], buffer, sizeof(buffer));
        });
    while (!started)
        std::this_thread::yield();
    // Five signals with 20 ms between them give the reader time to block in the receive again
    // after an interruption. One that arrives before the receive starts does no harm, as the
    // handler is empty.
    for (int i = 0; i < 5; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(reader, SIGUSR1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(-100, result.load()) << "an interrupted receive must not return";
    // The two bytes let the reader return; without them the join would wait forever.
    sock_send(pair.fd[0], Bytes("ok"), 2);
    thread.join();
    EXPECT_EQ(2, result.load());
}

TEST(Sockets, CredentialCarryingCallsAreNotDumped)
{
    // Level 4 makes the calls write their traffic, and the flag n drops the file names, which is
    // why the summaries below can be matched up to the end of the line.
    KadroToolsTest::ChildResult result = KadroToolsTest::RunScenario("sockets", {"TR4CE=4n"});
    ASSERT_EQ(0, result.exitCode) << result.stderrText;
    const std::string& text = result.stderrText;
    EXPECT_EQ(std::string::npos, text.find("hunter2")) << text;
    EXPECT_EQ(std::string::npos, text.find("68 75 6E 74 65 72 32")) << text; // "hunter2" in hex
    // The summaries of those calls stay.
    EXPECT_NE(std::string::npos, text.find("sock_send:")) << text;
    EXPECT_NE(std::string::npos, text.find("size=18: 18 \n")) << text;
    EXPECT_NE(std::string::npos, text.find("size=18 > 18 \n")) << text;
    // Ordinary calls dump their bytes: the header and the row with the text.
    EXPECT_NE(std::string::npos, text.find("(buf) [11]")) << text;
    EXPECT_NE(std::string::npos, text.find("  public-data")) << text;
}

TEST(Step, AcknowledgedStepsKeepTheChannelOpen)
{
    SocketPair pair;
    std::vector<unsigned char> storage = StepObject(pair.fd[0], "T1:");
    std::string received;
    // The answer has to come from a second thread, because step_at waits for it before it returns.
    std::thread host(
        [&]
        {
            char buffer[1100];
            ssize_t length = recv(pair.fd[1], buffer, sizeof(buffer), 0);
            if (length > 0)
                received.assign(buffer, static_cast<size_t>(length));
            unsigned char zero = 0;
            send(pair.fd[1], &zero, 1, 0);
        });
    step_at(AsStep(storage), "GetConnectionLock_SQLExecute");
    host.join();
    // 3 bytes of prefix, 28 of text and the zero make 32. The explicit length makes std::string
    // include that zero. The join above must come first, since the host thread writes to received.
    EXPECT_EQ(std::string("T1:GetConnectionLock_SQLExecute", 32), received); // with its zero
    EXPECT_EQ(pair.fd[0], AsStep(storage)->socket);
}

TEST(Step, AnyOtherAnswerClosesTheChannel)
{
    SocketPair pair;
    // The channel gets its own duplicate, because it closes its socket when refused. SocketPair
    // keeps the original, so nothing is closed twice and the connection stays up for the final
    // receive.
    int stepSocket = dup(pair.fd[0]);
    std::vector<unsigned char> storage = StepObject(stepSocket, "p");
    std::thread host(
        [&]
        {
            char buffer[64];
            recv(pair.fd[1], buffer, sizeof(buffer), 0);
            unsigned char one = 1;
            send(pair.fd[1], &one, 1, 0);
        });
    step_at(AsStep(storage), "x");
    host.join();
    EXPECT_EQ(-1, AsStep(storage)->socket);
    // F_GETFD fails on a descriptor that is no longer open.
    EXPECT_EQ(-1, fcntl(stepSocket, F_GETFD)) << "the channel's socket is closed";

    // Later steps send nothing.
    step_at(AsStep(storage), "y");
    fcntl(pair.fd[1], F_SETFL, O_NONBLOCK);
    char buffer[8];
    // fd[0] is still open, so -1 means that no data is waiting; a closed peer would have given 0.
    EXPECT_EQ(-1, recv(pair.fd[1], buffer, sizeof(buffer), 0));
    step_at(nullptr, "z"); // no object: nothing
}

TEST(StepDeathTest, MessageLongerThanTheBufferAborts)
{
    // The threadsafe style runs the test program afresh for the statement that dies, instead of
    // carrying on in a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SocketPair pair;
    std::vector<unsigned char> storage = StepObject(pair.fd[0], std::string(500, 'p'));
    std::string text(499, 't'); // 500 + 499 + zero = 1000 > 999
    EXPECT_DEATH(step_at(AsStep(storage), text.c_str()), "bytecopy:[0-9]+: failed: srclen <= dstsize");
}
