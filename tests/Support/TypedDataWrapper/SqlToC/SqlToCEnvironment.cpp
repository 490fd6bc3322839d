#include "Support/Platform.h"

#include <gtest/gtest.h>

namespace
{
    /// The text functors widen through the process's string converter, which the platform owns.
    class PlatformEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { Kadro::Support::Platform::InitializePlatform(false); }
        void TearDown() override { Kadro::Support::Platform::UninitializePlatform(); }
    };

    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);
}
