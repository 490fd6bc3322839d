// The stepping channel seen from a controlling host process that exports the hook.

#include "Support/StepUtilities.h"

#include "../StepObject.h"
#include "Tools/KadroStep.h"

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
    // The hook hands out the address of this key, so the library and the test look at the same
    // per-thread slot.
    pthread_key_t s_key;
    int s_hookCalls = 0;

    using KadroToolsTest::AsStep;
    using KadroToolsTest::StepObject;

    // Receives one step and answers it.
    std::string Answer(int in_socket, unsigned char in_answer)
    {
        // Leaves room beyond the 999 bytes that SocketsTest.cpp gives as the limit for a message,
        // so one receive can take a whole step.
        char buffer[1100];
        ssize_t length = recv(in_socket, buffer, sizeof(buffer), 0);
        send(in_socket, &in_answer, 1, 0);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }
}

// C linkage and default visibility keep this exact name visible outside the program, as a hook
// exported by the host needs.
extern "C" __attribute__((visibility("default"))) pthread_key_t* Kadro_GetStepKey(void)
{
    ++s_hookCalls;
    return &s_key;
}

TEST(StepHost, StepsReachTheHostUntilItRefusesOne)
{
    // The key must exist before the library asks for it. It has no destructor because the vector
    // below owns the step object.
    ASSERT_EQ(0, pthread_key_create(&s_key, nullptr));
    Kadro::Support::StepUtilities::GetStepKey();
    EXPECT_EQ(1, s_hookCalls);
    ASSERT_TRUE(Kadro::Support::StepUtilities::IsEnabled());

    // A thread without a step object sends nothing.
    Kadro::Support::StepUtilities::SendStepMessage("FreeConnectionLock_SQLPrepare");

    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    std::vector<unsigned char> storage = StepObject(pair[0], "conn1:");
    // The slot holds a bare pointer into storage and belongs to this thread, so the steps must be
    // sent from here.
    pthread_setspecific(s_key, storage.data());

    std::string first;
    std::thread host([&] { first = Answer(pair[1], 0); });
    Kadro::Support::StepUtilities::SendStepMessage("GetConnectionLock_SQLExecute");
    host.join();
    // 6 bytes of prefix, 28 of text and the terminating zero make 35.
    EXPECT_EQ(std::string("conn1:GetConnectionLock_SQLExecute", 35), first);

    std::string second;
    std::thread refusing([&] { second = Answer(pair[1], 1); });
    Kadro::Support::StepUtilities::SendStepMessage("SetCancelable_SQLExecute");
    refusing.join();
    EXPECT_EQ(std::string("conn1:SetCancelable_SQLExecute", 31), second);
    // The refusal made the channel close pair[0], so the test closes just pair[1] at the end.
    EXPECT_EQ(-1, AsStep(storage)->socket);

    Kadro::Support::StepUtilities::SendStepMessage("FreeConnectionLock_SQLExecute");
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    char buffer[64];
    // The other end is closed, so the receive is expected to give 0; -1 would also mean that no
    // byte came.
    EXPECT_LE(recv(pair[1], buffer, sizeof(buffer), 0), 0) << "a closed channel sends nothing";
    // Cleared while storage is still alive and before the key is deleted, so the slot never points
    // at freed memory.
    pthread_setspecific(s_key, nullptr);
    close(pair[1]);
    pthread_key_delete(s_key);
}
