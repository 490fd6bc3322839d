/*
 * Walks SQL types 39 to 48 against every C target and checks the transcription.
 */
#include "CatalogueWalk.h"

using namespace SqlToCTest;

TEST(CatalogueWalkTest, CharactersWriteOnlyInsideTheirBuffers)
{
    ExpectWalk(Walk<39, 48>(), 39, 48);
}
