// A column description's copy shares its collation: one more reference per copy, one fewer per
// description destroyed.

#include "DAZ/DAZBinaryCollation.h"
#include "DAZ/DAZColumnMetadata.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kadro::DAZ;
using namespace Kadro::Support;

TEST(ColumnMetadataCopyTest, ACopySharesTheCollationAndEveryField)
{
    // This local handle is the first reference, so each count below is one more than the number of
    // living descriptions.
    SharedPtr<ICollation> const collation(new DAZBinaryCollation());
    ASSERT_EQ(1u, collation->GetRefCount());
    std::unique_ptr<DAZColumnMetadata> original(new DAZColumnMetadata(collation));
    original->m_label = kadro_wstring("label");
    original->m_catalogName = kadro_wstring("catalog");
    original->m_nullable = 1;
    original->m_charOrBinarySize = 42;
    original->m_unnamed = false;
    EXPECT_EQ(2u, collation->GetRefCount());

    // Clone hands over a raw pointer that the caller must delete.
    std::unique_ptr<DAZColumnMetadata> copy(original->Clone());
    EXPECT_EQ(3u, collation->GetRefCount());
    EXPECT_EQ(collation.Get(), copy->m_collation.Get());
    EXPECT_TRUE(*copy == *original);
    // The original never set this field, so null has to stay null.
    EXPECT_TRUE(copy->m_baseColumnName.IsNull());

    // The original goes first, which shows that the copy's label and collation do not depend on
    // it.
    original.reset();
    EXPECT_EQ(2u, collation->GetRefCount());
    EXPECT_TRUE(copy->m_label == kadro_wstring("label"));
    copy.reset();
    EXPECT_EQ(1u, collation->GetRefCount());
}
