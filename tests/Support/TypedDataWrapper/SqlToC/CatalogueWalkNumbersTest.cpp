/*
 * Walks SQL types 49 to 58 against every C target and checks the transcription.
 */
#include "CatalogueWalk.h"

using namespace SqlToCTest;

TEST(CatalogueWalkTest, NumbersWriteOnlyInsideTheirBuffers)
{
    ExpectWalk(Walk<49, 58>(), 49, 58);
}
