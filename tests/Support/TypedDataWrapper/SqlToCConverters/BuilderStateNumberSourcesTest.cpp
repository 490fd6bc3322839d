/*
 * Runs the state walk over sources 45 to 61 and reports its faults.
 */
#include "BuilderStateWalk.h"

using namespace SqlToCConvTest;

TEST_F(BuilderStateWalk, NumberSourcesCopyTheirStateOnce)
{
    std::vector<std::string> faults;
    EXPECT_LT(0, (Walk<45, 61>(faults)));
    for (const std::string& fault : faults)
    {
        ADD_FAILURE() << fault;
    }
}
