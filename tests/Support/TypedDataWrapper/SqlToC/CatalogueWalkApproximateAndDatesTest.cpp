/*
 * Walks SQL types 59 to 64 against every C target and checks the transcription.
 */
#include "CatalogueWalk.h"

using namespace SqlToCTest;

TEST(CatalogueWalkTest, ApproximateAndDatesWriteOnlyInsideTheirBuffers)
{
    ExpectWalk(Walk<59, 64>(), 59, 64);
}
