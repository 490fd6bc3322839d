/*
 * Looks up server types by number and checks that a listed number finds the row carrying it, that
 * an unlisted one gives a null pointer, and that the interval row holds the expected column and
 * parameter rules.
 */
#include "DataEngine/ZEVServerTypeCatalog.h"

#include <gtest/gtest.h>

using namespace Kadro::RuvadirERIDIZE;

TEST(ServerTypeCatalogTest, EachListedTypeFindsItsOwnRowAndOthersFindNone)
{
    // The lowest and highest numbers, neighbours with a gap between them, and numbers in no row.
    for (Oid const listed :
         {ZEV_OID_BOOL, ZEV_OID_BYTEA, ZEV_OID_CHAR, ZEV_OID_NUMERIC, ZEV_OID_REGROLE, ZEV_OID_WAREHOUSE_TEXT_17100})
    {
        ZEVServerType const* const row = ZEVFindServerType(listed);
        // A null row must end the test here, because the next line reads through the pointer.
        ASSERT_NE(nullptr, row) << listed;
        EXPECT_EQ(listed, row->m_oid);
    }
    for (Oid const unlisted : {Oid(0), Oid(15), Oid(31), Oid(1699), Oid(4097), Oid(17099), Oid(17101), Oid(~0u)})
    {
        EXPECT_EQ(nullptr, ZEVFindServerType(unlisted)) << unlisted;
    }
}

TEST(ServerTypeCatalogTest, AnIntervalIsADateAsAParameterAndTextAsAColumn)
{
    ZEVServerType const* const interval = ZEVFindServerType(ZEV_OID_INTERVAL);
    ASSERT_NE(nullptr, interval);
    EXPECT_STREQ("interval", interval->m_name);
    EXPECT_EQ(ZEVColumnRule::CHARACTER, interval->m_column);
    EXPECT_EQ(32, interval->m_characterSize);
    EXPECT_EQ(ZEVParameterRule::DATE, interval->m_parameter);
}
