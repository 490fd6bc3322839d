// The platform, with a 2-byte wide encoding, and the process type singletons that metadata and
// converters fall back on, for every test of this program.

#include "OdbcTestSupport.h"

#include "TypeSingletons.h"

namespace
{
    class TypeSingletonsEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { KadroTest::InstallTypeSingletons(); }

        void TearDown() override { KadroTest::RemoveTypeSingletons(); }
    };

    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new OdbcTest::PlatformEnvironment);
    ::testing::Environment* const s_types = ::testing::AddGlobalTestEnvironment(new TypeSingletonsEnvironment);
}
