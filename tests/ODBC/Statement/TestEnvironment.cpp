// The platform, with a 2-byte wide encoding, for every test of this program.

#include "OdbcTestSupport.h"

namespace
{
    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new OdbcTest::PlatformEnvironment);
}
