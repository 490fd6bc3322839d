// The platform layer of the whole program.

#include "OdbcTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new OdbcTest::PlatformEnvironment);
}
