/*
 * Runs the state walk over sources 62 to 78 and reports its faults.
 */
#include "BuilderStateWalk.h"

using namespace SqlToCConvTest;

TEST_F(BuilderStateWalk, DateTimeIntervalAndGuidSourcesCopyTheirStateOnce)
{
    std::vector<std::string> faults;
    EXPECT_LT(0, (Walk<62, 78>(faults)));
    for (const std::string& fault : faults)
    {
        ADD_FAILURE() << fault;
    }
}
