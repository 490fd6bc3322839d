// The statement attribute table: kinds, classes, accepted values and ODBC defaults.

#include "ConnectTestSupport.h"

#include "Attributes/StatementAttributes.h"
#include "Attributes/StatementAttributesInfo.h"
#include "CInterface/ODBCExports.h"
#include "Support/AutoPtr.h"

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using ConnectTest::ExpectThrows;

namespace
{
    StatementAttributesInfo const& Info()
    {
        return StatementAttributesInfo::s_instance;
    }

    // Each class answers to one predicate: LAYER to IsNonDAZAttribute, DATA_STORE to
    // IsDAZOnlyAttribute, HEADER to IsDescHeaderAttribute and HANDLE to IsDescHandleAttribute. A
    // row names a single class, so an attribute that two predicates claim fails the test.
    enum Class
    {
        LAYER,
        DATA_STORE,
        HEADER,
        HANDLE
    };

    struct Row
    {
        int id;
        AttributeType kind;
        Class cls;
        bool readOnly;
        bool modifiable;
        // Signed so that -1 fits. The sign is tested first, and the value is cast to uint64_t only
        // when it is 0 or more.
        long long odbcDefault; // -1: none
    };

    // The table as the ODBC layer must know it, written out independently of the code.
    Row const TABLE[] = {
        {-2, ATTR_UINT_NATIVE, LAYER, false, false, 0},    {-1, ATTR_UINT_NATIVE, LAYER, false, false, 0},
        {0, ATTR_UINT_NATIVE, DATA_STORE, false, true, 0}, {1, ATTR_UINT_NATIVE, DATA_STORE, false, true, 0},
        {2, ATTR_UINT_NATIVE, DATA_STORE, false, true, 0}, {3, ATTR_UINT_NATIVE, DATA_STORE, false, true, 0},
        {4, ATTR_UINT_NATIVE, LAYER, false, false, 0},     {5, ATTR_UINT_NATIVE, HEADER, false, false, -1},
        {6, ATTR_UINT_NATIVE, LAYER, false, true, 0},      {7, ATTR_UINT_NATIVE, LAYER, false, true, 1},
        {9, ATTR_UINT_NATIVE, LAYER, false, false, 1},     {11, ATTR_UINT_NATIVE, DATA_STORE, false, true, 1},
        {12, ATTR_UINT_NATIVE, LAYER, false, false, 0},    {14, ATTR_UINT_NATIVE, LAYER, true, false, 0},
        {15, ATTR_UINT_NATIVE, LAYER, false, false, 0},    {17, ATTR_POINTER, HEADER, false, false, -1},
        {18, ATTR_UINT_NATIVE, HEADER, false, false, -1},  {19, ATTR_POINTER, HEADER, false, false, -1},
        {20, ATTR_POINTER, HEADER, false, false, -1},      {21, ATTR_POINTER, HEADER, false, false, -1},
        {22, ATTR_UINT_NATIVE, HEADER, false, false, -1},  {23, ATTR_POINTER, HEADER, false, false, -1},
        {24, ATTR_POINTER, HEADER, false, false, -1},      {25, ATTR_POINTER, HEADER, false, false, -1},
        {26, ATTR_POINTER, HEADER, false, false, -1},      {27, ATTR_UINT_NATIVE, HEADER, false, true, -1},
        {10010, ATTR_POINTER, HANDLE, false, false, -1},   {10011, ATTR_POINTER, HANDLE, false, false, -1},
        {10012, ATTR_POINTER, HANDLE, true, false, -1},    {10013, ATTR_POINTER, HANDLE, true, false, -1},
        {10014, ATTR_UINT_NATIVE, LAYER, false, false, 0},
    };
}

TEST(StatementAttributesInfo, EveryAttributeHasItsKindClassMarksAndDefault)
{
    for (Row const& row : TABLE)
    {
        // Every row runs the same expectations, so the id in the trace is what tells which
        // attribute failed.
        SCOPED_TRACE(row.id);
        // An assertion rather than an expectation: the lookups below may throw for an unknown id,
        // as GetAttributeType does, and that would hide the real cause.
        ASSERT_TRUE(Info().IsStatementAttribute(row.id));
        EXPECT_EQ(row.kind, Info().GetAttributeType(row.id));
        // Comparing two bools catches a wrong yes as well as a wrong no. Attribute 5 is a HEADER
        // row, so the four lines expect false, false, true, false.
        EXPECT_EQ(LAYER == row.cls, Info().IsNonDAZAttribute(row.id));
        EXPECT_EQ(DATA_STORE == row.cls, Info().IsDAZOnlyAttribute(row.id));
        EXPECT_EQ(HEADER == row.cls, Info().IsDescHeaderAttribute(row.id));
        EXPECT_EQ(HANDLE == row.cls, Info().IsDescHandleAttribute(row.id));
        EXPECT_EQ(row.readOnly, Info().IsReadOnlyAttribute(row.id));
        EXPECT_EQ(row.modifiable, Info().IsModifiableAttribute(row.id));
        if (row.odbcDefault < 0)
        {
            // The delete matters only if the call returns instead of throwing; the test then fails
            // without leaking the value.
            ExpectThrows([&] { delete StatementAttributes::GetNewODBCSpecDefaultValue(row.id); },
                         "ObtainDefaultStmtAttrValueFailed", "HY000");
        }
        else
        {
            // The caller owns the new value, and AutoPtr frees it at the end of the block.
            AutoPtr<AttributeData> value(StatementAttributes::GetNewODBCSpecDefaultValue(row.id));
            EXPECT_EQ(ATTR_UINT_NATIVE, value->GetType());
            EXPECT_EQ(static_cast<uint64_t>(row.odbcDefault), value->GetUIntNativeValue());
        }
    }
}

TEST(StatementAttributesInfo, OnlyTheThirtyOneAreStatementAttributes)
{
    int count = 0;
    // The range spans every id in TABLE, from -2 to 10014. The test above finds all 31 rows known,
    // so a count of 31 here means that no other id in the range is accepted.
    for (int id = -100; id < 20000; ++id)
    {
        count += Info().IsStatementAttribute(id) ? 1 : 0;
    }
    EXPECT_EQ(31, count);
    // This is id 8, the gap between 7 and 9 in TABLE. Asking whether it is known gives a plain
    // false, while asking for its kind or default throws.
    EXPECT_FALSE(Info().IsStatementAttribute(SQL_ATTR_KEYSET_SIZE));
    ExpectThrows([] { Info().GetAttributeType(SQL_ATTR_KEYSET_SIZE); }, "UnknownAttribute", "HY000");
    ExpectThrows([] { delete StatementAttributes::GetNewODBCSpecDefaultValue(SQL_ATTR_KEYSET_SIZE); },
                 "ObtainDefaultStmtAttrValueFailed", "HY000");
}

TEST(StatementAttributesInfo, ListsComeInTheOrderNewStatementsTakeDefaultsIn)
{
    // Comparing vectors checks the order too. These are the ten LAYER rows of TABLE; the next line
    // has the five DATA_STORE rows, with 2 last instead of in numeric order. The sixteen
    // descriptor rows belong to neither list.
    EXPECT_EQ((std::vector<int>{-2, -1, 4, 6, 7, 9, 12, 14, 15, 10014}), Info().GetODBCOnlyAttributes());
    EXPECT_EQ((std::vector<int>{0, 1, 3, 11, 2}), Info().GetDAZOnlyAttributes());
}

TEST(StatementAttributesInfo, AcceptedValues)
{
    struct Case
    {
        int id;
        uint64_t value;
        bool accepted;
    };
    // The answer says only whether the value can be stored as it is. Cursor type 3 is false here
    // although SetAttribute takes it, because SetAttribute replaces it with the supported type and
    // warns.
    Case const cases[] = {
        {SQL_ATTR_NOSCAN, 0, true},
        {SQL_ATTR_NOSCAN, 1, true},
        {SQL_ATTR_NOSCAN, 2, false},
        {SQL_ATTR_ASYNC_ENABLE, 1, true},
        {SQL_ATTR_ASYNC_ENABLE, 2, false},
        {SQL_ATTR_RETRIEVE_DATA, 0, true},
        {SQL_ATTR_RETRIEVE_DATA, 5, false},
        {SQL_ATTR_ENABLE_AUTO_IPD, 1, true},
        {SQL_ATTR_METADATA_ID, 1, true},
        {SQL_ATTR_METADATA_ID, 2, false},
        {SQL_ATTR_CURSOR_TYPE, 0, true},
        {SQL_ATTR_CURSOR_TYPE, 3, false},
        {SQL_ATTR_CONCURRENCY, 1, true},
        {SQL_ATTR_CONCURRENCY, 2, false},
        {SQL_ATTR_CURSOR_SENSITIVITY, 1, true},
        {SQL_ATTR_CURSOR_SENSITIVITY, 0, false},
        {SQL_ATTR_USE_BOOKMARKS, 0, true},
        {SQL_ATTR_USE_BOOKMARKS, 1, false},
        {SQL_ATTR_CURSOR_SCROLLABLE, 0, true},
        {SQL_ATTR_CURSOR_SCROLLABLE, 1, false},
        {SQL_ROWSET_SIZE, 1000, true},
        {SQL_ATTR_QUERY_TIMEOUT, 123456, true},
        {SQL_ATTR_MAX_ROWS, ~0ull, true},
    };
    for (Case const& c : cases)
    {
        AutoPtr<AttributeData> value(AttributeData::MakeNewUIntNativeAttributeData(c.value));
        EXPECT_EQ(c.accepted, StatementAttributes::IsValueSupported(c.id, value.Get())) << c.id << "=" << c.value;
    }
    // The connection keeps SQL_ATTR_METADATA_ID in 4 bytes; that kind is judged the same way.
    AutoPtr<AttributeData> narrow(AttributeData::MakeNewUInt32AttributeData(1));
    EXPECT_TRUE(StatementAttributes::IsValueSupported(SQL_ATTR_METADATA_ID, narrow.Get()));
}
