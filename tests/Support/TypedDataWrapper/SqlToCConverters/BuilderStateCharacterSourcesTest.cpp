/*
 * Runs the state walk over sources 39 to 44 and reports its faults.
 */
#include "BuilderStateWalk.h"

using namespace SqlToCConvTest;

TEST_F(BuilderStateWalk, CharacterSourcesCopyTheirStateOnce)
{
    std::vector<std::string> faults;
    EXPECT_LT(0, (Walk<39, 44>(faults)));
    for (const std::string& fault : faults)
    {
        ADD_FAILURE() << fault;
    }
}
