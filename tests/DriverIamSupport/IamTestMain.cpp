// Starts the cloud runtime once per test program, as the driver's sign-in glue does.

#include "IamTestSupport.h"

namespace
{
    // Registered at load; gtest owns and runs it around all tests.
    ::testing::Environment* const s_iamEnvironment =
        ::testing::AddGlobalTestEnvironment(new IamTest::IamRuntimeEnvironment());
}
