// Scenarios run in child processes (see ChildProcess.h); each child reads its own
// trace switch at load. The test that runs one, Scenario.Run, exists only in a child: a
// normal run has nothing to skip.

#include "Scenarios.h"
#include "ChildProcess.h"

#include "KadroSockets.h"
#include "Tools/KadroAbort.h"
#include "Tools/KadroTrace.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Exported, with C linkage and never inlined, so that its plain name can be found in both stack
// traces. errno is set first to show that the header "Current stack trace:" gets no error name
// appended.
extern "C" __attribute__((visibility("default"), noinline)) void KadroToolsTestStackMarker()
{
    errno = ENOENT;
    kadro_tstack(1, "marker", "m.cpp", 12);
    kadro_stack(stderr);
    fflush(stderr);
}

namespace
{
    using namespace KadroToolsTest;

    // The calls and their order must match LineMessages in TraceTest.cpp, which lists what each
    // one is expected to write. Levels 1, 2 and 3 let the tests see which messages a given switch
    // lets through.
    void Lines()
    {
        kadro_trace(1, "fn1", "/a/b/file1.cpp", 11, "one %d", 1);
        kadro_trace(2, "fn2", "dir/file2.cpp", 22, "two");
        kadro_trace(3, "fn3", "f3.cpp", 33, "three");
        // A message ending in a colon, with or without a space after it, is expected to get the
        // name of errno appended: "open failed: ENOENT" and "colon:EACCES". The checks after the
        // calls show that tracing leaves errno as it was.
        errno = ENOENT;
        kadro_trace(1, "fnE", "e.cpp", 44, "open failed: ");
        EXPECT_EQ(ENOENT, errno);
        errno = EACCES;
        kadro_trace(1, "fnC", "c.cpp", 45, "colon:");
        EXPECT_EQ(EACCES, errno);
        errno = 0;
        // The quoted scope is expected to be cut from the function name, leaving "::fnQ", and null
        // names to be written as "?".
        kadro_trace(1, "`anonymous namespace'::fnQ", "q.cpp", 55, "quoted");
        kadro_trace(1, nullptr, nullptr, 5, "null names");
        kadro_trace(1, "fnL", "l.cpp", 77, "%s", std::string(LONG_LINE, 'x').c_str());
    }

    void Dump()
    {
        // 40 bytes fill one row of 32 and part of a second, 3 bytes with an empty label give a
        // single short row, and 0 bytes give a header without rows.
        kadro_tdump(1, "fnD", "d.cpp", 66, DUMP_DATA, 40, "buf");
        kadro_tdump(1, "fnD", "d.cpp", 67, DUMP_DATA, 3, "");
        kadro_tdump(1, "fnD", "d.cpp", 68, DUMP_DATA, 0, "z");
    }

    void Stack()
    {
        KadroToolsTestStackMarker();
    }

    // Counts the deliveries of SIGPROF to AppHandler, which shows whether the application's
    // handler is still installed.
    int s_appSignals = 0;
    void AppHandler(int)
    {
        ++s_appSignals;
    }

    // The first signal sets the mode to 0, so "during" must not appear in the output; the second
    // brings the saved mode back. The test in TraceTest.cpp relies on this order.
    void SigProf()
    {
        int mode = kadro_trace_mode;
        kadro_trace(1, "a", "s.cpp", 1, "before");
        raise(SIGPROF);
        EXPECT_EQ(0, kadro_trace_mode);
        kadro_trace(1, "b", "s.cpp", 2, "during");
        raise(SIGPROF);
        EXPECT_EQ(mode, kadro_trace_mode);
        kadro_trace(1, "c", "s.cpp", 3, "after");

        // An application's own handler, installed before the switch is read, stays.
        signal(SIGPROF, AppHandler);
        // Reading the switch again writes the start line a second time. The next signal must reach
        // AppHandler and leave the mode alone.
        _kadro_trace_check();
        raise(SIGPROF);
        EXPECT_EQ(1, s_appSignals);
        EXPECT_EQ(mode, kadro_trace_mode);
    }

    void Mode()
    {
        kadro_trace(1, "m", "m.cpp", 1, "probe");
        fprintf(stderr, "MODE=%d\n", kadro_trace_mode);
    }

    // Writes 4 x 200 = 800 lines. The loop counter is passed both as the source line and in the
    // message, so a checker can tell when parts of two lines were mixed.
    void Threads()
    {
        std::string payload(THREAD_PAYLOAD, 'y');
        std::vector<std::thread> threads;
        for (int t = 0; t < THREAD_COUNT; ++t)
        {
            // The thread number is copied because the loop variable changes; the payload can be
            // shared by reference because all threads are joined before it goes out of scope.
            threads.emplace_back(
                [t, &payload]
                {
                    for (int i = 0; i < THREAD_LINES; ++i)
                        kadro_trace(1, "worker", "w.cpp", i, "thread %d line %d %s", t, i, payload.c_str());
                });
        }
        for (auto& thread : threads)
            thread.join();
    }

    // Finds the descriptor of the trace file by comparing link targets in /proc/self/fd with the
    // path after the first colon of TR4CE. The comparison is textual, so the path must be spelled
    // the way the kernel reports it.
    void CloseOnExec()
    {
        const char* value = getenv("TR4CE");
        ASSERT_NE(nullptr, value);
        const char* path = strchr(value, ':');
        ASSERT_NE(nullptr, path);
        ++path;
        kadro_trace(1, "m", "m.cpp", 1, "probe");
        bool found = false;
        DIR* dir = opendir("/proc/self/fd");
        ASSERT_NE(nullptr, dir);
        while (dirent* entry = readdir(dir))
        {
            std::string link = std::string("/proc/self/fd/") + entry->d_name;
            char target[4096];
            ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
            // The entries "." and ".." are not links, so readlink fails on them and they are
            // passed over.
            if (length <= 0)
                continue;
            target[length] = '\0';
            if (std::string(target) == path)
            {
                found = true;
                int fd = atoi(entry->d_name);
                EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
                EXPECT_TRUE(fcntl(fd, F_GETFL) & O_APPEND);
            }
        }
        closedir(dir);
        EXPECT_TRUE(found);
    }

    // Sends 18 bytes through the calls that must not dump and 11 bytes through the ordinary ones.
    // The counts leave out the terminating zeros. SocketsTest.cpp searches the trace for both
    // texts.
    void Sockets()
    {
        int pair[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
        unsigned char buffer[64];
        const char secret[] = "PWD=hunter2-secret";
        ASSERT_EQ(18, sock_send_nodump(pair[0], reinterpret_cast<const unsigned char*>(secret), 18));
        ASSERT_EQ(18, sock_recv_nodump(pair[1], buffer, sizeof(buffer)));
        const char open[] = "public-data";
        ASSERT_EQ(11, sock_send(pair[0], reinterpret_cast<const unsigned char*>(open), 11));
        ASSERT_EQ(11, sock_recv(pair[1], buffer, sizeof(buffer)));
        sock_close(pair[0]);
        sock_close(pair[1]);
    }

    // The parent expects this child to end by SIGABRT, not by a normal exit.
    void Abort()
    {
        kadro_abort("Init", "src/Init.cpp", 157, "Assertion Failed: %s", "in_errType >= KD_ERR_MIN");
    }

    // The map is a local static, built on the first call, so it is ready when RegisterScenario
    // asks for it during static initialization.
    const std::map<std::string, void (*)()>& Registry()
    {
        static const std::map<std::string, void (*)()> s_scenarios = {
            {"lines", Lines},     {"dump", Dump},           {"stack", Stack},     {"sigprof", SigProf}, {"mode", Mode},
            {"threads", Threads}, {"cloexec", CloseOnExec}, {"sockets", Sockets}, {"abort", Abort}};
        return s_scenarios;
    }
}

namespace
{
    class ScenarioTest : public ::testing::Test
    {
    public:
        explicit ScenarioTest(void (*in_scenario)()) : m_scenario(in_scenario) {}
        // Flushes standard error once the scenario is done, so that buffered text is in the
        // parent's file before the process ends.
        void TestBody() override
        {
            m_scenario();
            fflush(stderr);
        }

    private:
        void (*m_scenario)();
    };

    // Runs while the program loads, before the test list is read.
    bool RegisterScenario()
    {
        // Without the variable nothing is registered, so an ordinary run does not list
        // Scenario.Run at all.
        const char* name = getenv(SCENARIO_VARIABLE);
        if (!name)
            return false;
        auto found = Registry().find(name);
        // An unknown name still registers a test, whose body fails. The child then reports a
        // mistyped scenario instead of finishing with no test run.
        void (*scenario)() = (Registry().end() == found) ? nullptr : found->second;
        ::testing::RegisterTest(
            "Scenario", "Run", nullptr, name, __FILE__, __LINE__,
            [scenario]() -> ::testing::Test*
            { return new ScenarioTest(scenario ? scenario : []() { FAIL() << "unknown scenario"; }); });
        return true;
    }

    // Exists for its initializer, which performs the registration before main starts.
    const bool s_scenarioRegistered = RegisterScenario();
}
