// Sets the runtime up once per test program, as the driver's start-up does.

#include "CloudTestSupport.h"

namespace
{
    // Registered at load; gtest owns and runs it around all tests.
    ::testing::Environment* const s_cloudEnvironment =
        ::testing::AddGlobalTestEnvironment(new KivTest::CloudRuntimeEnvironment());
}
