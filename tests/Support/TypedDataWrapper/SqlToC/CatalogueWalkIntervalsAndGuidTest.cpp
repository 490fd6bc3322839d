/*
 * Walks SQL types 65 to 78 against every C target and checks the transcription.
 */
#include "CatalogueWalk.h"

using namespace SqlToCTest;

TEST(CatalogueWalkTest, IntervalsAndGuidWriteOnlyInsideTheirBuffers)
{
    ExpectWalk(Walk<65, 78>(), 65, 78);
}
