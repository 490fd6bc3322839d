// Stepping stays off in a process that does not export "Kadro_GetStepKey" (this test
// program does not; tests/Tools/StepHost covers a host that does).

#include "Support/StepUtilities.h"

#include "Tools/KadroStep.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using Kadro::Support::StepUtilities;

TEST(StepUtilities, WithoutTheHostSymbolNothingIsSent)
{
    StepUtilities::GetStepKey();
    EXPECT_FALSE(StepUtilities::IsEnabled());

    // Even with a step object installed for this thread, nothing reaches its socket.
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    std::vector<unsigned char> storage(sizeof(int32_t) + 2);
    int32_t socket = pair[0];
    memcpy(storage.data(), &socket, sizeof(socket));
    storage[sizeof(socket)] = 'p';
    storage[sizeof(socket) + 1] = '\0';
    pthread_key_t key;
    ASSERT_EQ(0, pthread_key_create(&key, nullptr));
    pthread_setspecific(key, storage.data());
    StepUtilities::SendStepMessage("GetConnectionLock_SQLExecute");
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    char buffer[64];
    EXPECT_EQ(-1, recv(pair[1], buffer, sizeof(buffer), 0));
    pthread_key_delete(key);
    close(pair[0]);
    close(pair[1]);
}
