#include "SettingsTestHelpers.h"

#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kadro::Support;
using namespace SettingsTest;

namespace
{
    typedef std::unique_ptr<AttributeData> Attr;

    /// The parameters of the InvalidOperation error the call raises, joined by "|".
    std::string WrongKind(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ("InvalidOperation", N(e.GetMessageKeyOrText()));
            EXPECT_EQ("HY000", std::string(e.GetSQLState().c_str()));
            std::string joined;
            for (kadro_wstring const& p : e.GetMessageParams())
            {
                joined += N(p) + "|";
            }
            return joined;
        }
        return "no exception";
    }

    std::string GetterName(std::string const& in_params)
    {
        return in_params.substr(0, in_params.find('|'));
    }
}

TEST(AttributeData, KindsAndValues)
{
    EXPECT_EQ(ATTR_POINTER, Attr(AttributeData::MakeNewPointerAttributeData(0x1234))->GetType());
    EXPECT_EQ(0x1234u, Attr(AttributeData::MakeNewPointerAttributeData(0x1234))->GetPointerValue());
    EXPECT_EQ(-7, Attr(AttributeData::MakeNewInt32AttributeData(-7))->GetInt32Value());
    EXPECT_EQ(4000000000u, Attr(AttributeData::MakeNewUInt32AttributeData(4000000000u))->GetUInt32Value());
    EXPECT_EQ(-3, Attr(AttributeData::MakeNewInt16AttributeData(-3))->GetInt16Value());
    EXPECT_EQ(65535, Attr(AttributeData::MakeNewUInt16AttributeData(65535))->GetUInt16Value());
    EXPECT_EQ(INT64_MIN, Attr(AttributeData::MakeNewIntNativeAttributeData(INT64_MIN))->GetIntNativeValue());
    EXPECT_EQ(UINT64_MAX, Attr(AttributeData::MakeNewUIntNativeAttributeData(UINT64_MAX))->GetUIntNativeValue());
    Attr tagged(new AttributeData(42, AttributeData::TypeTag()));
    EXPECT_EQ(ATTR_UINT_NATIVE, tagged->GetType());
    EXPECT_EQ(42u, tagged->GetUIntNativeValue());
}

struct WideningCase
{
    AttributeData* (*make)();
    char const* getter;
    bool accepted;
    long long expected;
};

namespace
{
    AttributeData* Int16Minus1()
    {
        return AttributeData::MakeNewInt16AttributeData(-1);
    }
    AttributeData* UInt16Max()
    {
        return AttributeData::MakeNewUInt16AttributeData(65535);
    }
    AttributeData* Int32Minus5()
    {
        return AttributeData::MakeNewInt32AttributeData(-5);
    }
    AttributeData* UInt32Max()
    {
        return AttributeData::MakeNewUInt32AttributeData(4294967295u);
    }
    AttributeData* IntNative()
    {
        return AttributeData::MakeNewIntNativeAttributeData(9);
    }
    AttributeData* UIntNative()
    {
        return AttributeData::MakeNewUIntNativeAttributeData(9);
    }
    AttributeData* Pointer()
    {
        return AttributeData::MakeNewPointerAttributeData(9);
    }
    AttributeData* Text()
    {
        return AttributeData::MakeNewWStringAttributeData(W("9"));
    }

    long long Call(AttributeData const& in_attr, std::string const& in_getter)
    {
        if ("GetInt16Value" == in_getter)
            return in_attr.GetInt16Value();
        if ("GetUInt16Value" == in_getter)
            return in_attr.GetUInt16Value();
        if ("GetInt32Value" == in_getter)
            return in_attr.GetInt32Value();
        if ("GetUInt32Value" == in_getter)
            return in_attr.GetUInt32Value();
        if ("GetIntNativeValue" == in_getter)
            return in_attr.GetIntNativeValue();
        if ("GetUIntNativeValue" == in_getter)
            return static_cast<long long>(in_attr.GetUIntNativeValue());
        if ("GetPointerValue" == in_getter)
            return static_cast<long long>(in_attr.GetPointerValue());
        if ("GetWStringValue" == in_getter)
            return in_attr.GetWStringValue()->GetLength();
        ADD_FAILURE() << in_getter;
        return 0;
    }
}

TEST(AttributeData, WideningTable)
{
    WideningCase const cases[] = {
        {Int16Minus1, "GetInt16Value", true, -1},
        {Int16Minus1, "GetInt32Value", true, -1},
        {Int16Minus1, "GetIntNativeValue", false, 0},
        {Int16Minus1, "GetUInt16Value", false, 0},
        {Int16Minus1, "GetUInt32Value", false, 0},
        {UInt16Max, "GetUInt16Value", true, 65535},
        {UInt16Max, "GetInt32Value", true, 65535},
        {UInt16Max, "GetUInt32Value", true, 65535},
        {UInt16Max, "GetUIntNativeValue", false, 0},
        {UInt16Max, "GetInt16Value", false, 0},
        {Int32Minus5, "GetInt32Value", true, -5},
        {Int32Minus5, "GetIntNativeValue", true, -5},
        {Int32Minus5, "GetUInt32Value", false, 0},
        {Int32Minus5, "GetInt16Value", false, 0},
        {UInt32Max, "GetUInt32Value", true, 4294967295LL},
        {UInt32Max, "GetUIntNativeValue", true, 4294967295LL},
        {UInt32Max, "GetInt32Value", false, 0},
        {UInt32Max, "GetIntNativeValue", false, 0},
        {IntNative, "GetIntNativeValue", true, 9},
        {IntNative, "GetInt32Value", false, 0},
        {IntNative, "GetUIntNativeValue", false, 0},
        {UIntNative, "GetUIntNativeValue", true, 9},
        {UIntNative, "GetIntNativeValue", false, 0},
        {UIntNative, "GetPointerValue", false, 0},
        {Pointer, "GetPointerValue", true, 9},
        {Pointer, "GetUIntNativeValue", false, 0},
        {Text, "GetWStringValue", true, 1},
        {Text, "GetInt32Value", false, 0},
        {Pointer, "GetWStringValue", false, 0},
    };
    for (WideningCase const& c : cases)
    {
        Attr attr(c.make());
        AttributeType const kind = attr->GetType();
        if (c.accepted)
        {
            EXPECT_EQ(c.expected, Call(*attr, c.getter)) << c.getter << " of kind " << kind;
        }
        else
        {
            std::string const params = WrongKind([&] { Call(*attr, c.getter); });
            EXPECT_EQ(c.getter, GetterName(params)) << c.getter << " of kind " << kind;
            EXPECT_NE(std::string::npos, params.find("|AttributeData|")) << params;
            EXPECT_EQ(kind, attr->GetType());
        }
    }
}

TEST(AttributeData, WrongKindParametersNameTheLine)
{
    Attr attr(AttributeData::MakeNewUInt32AttributeData(1));
    std::string const params = WrongKind([&] { attr->GetInt32Value(); });
    // getter|file|line|
    size_t const second = params.find('|', params.find('|') + 1);
    std::string const line = params.substr(second + 1, params.size() - second - 2);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789")) << line;
}

TEST(AttributeData, Equality)
{
    Attr i32(AttributeData::MakeNewInt32AttributeData(7));
    Attr u32(AttributeData::MakeNewUInt32AttributeData(7));
    Attr i32b(AttributeData::MakeNewInt32AttributeData(7));
    Attr i32c(AttributeData::MakeNewInt32AttributeData(8));
    EXPECT_FALSE(*i32 == *u32);
    EXPECT_TRUE(*i32 != *u32);
    EXPECT_TRUE(*i32 == *i32b);
    EXPECT_TRUE(*i32 != *i32c);

    Attr s1(AttributeData::MakeNewWStringAttributeData(W("same")));
    Attr s2(AttributeData::MakeNewWStringAttributeData(new kadro_wstring(W("same"))));
    Attr s3(AttributeData::MakeNewWStringAttributeData(W("other")));
    EXPECT_TRUE(*s1 == *s2);
    EXPECT_FALSE(*s1 == *s3);

    Attr p(AttributeData::MakeNewPointerAttributeData(7));
    Attr un(AttributeData::MakeNewUIntNativeAttributeData(7));
    EXPECT_FALSE(*p == *un);
    Attr i16(AttributeData::MakeNewInt16AttributeData(-1));
    Attr u16(AttributeData::MakeNewUInt16AttributeData(65535));
    EXPECT_FALSE(*i16 == *u16);
}

TEST(AttributeData, CloneOwnsItsOwnString)
{
    Attr original(AttributeData::MakeNewWStringAttributeData(W("keep me")));
    {
        Attr clone(original->Clone());
        EXPECT_TRUE(*clone == *original);
        EXPECT_NE(clone->GetWStringValue(), original->GetWStringValue());
    }
    EXPECT_EQ("keep me", N(*original->GetWStringValue()));

    Attr number(AttributeData::MakeNewIntNativeAttributeData(-99));
    Attr numberClone(number->Clone());
    EXPECT_EQ(ATTR_INT_NATIVE, numberClone->GetType());
    EXPECT_EQ(-99, numberClone->GetIntNativeValue());
}

TEST(AttributeData, CopyingFactoryCopiesTheText)
{
    kadro_wstring text(W("abc"));
    Attr attr(AttributeData::MakeNewWStringAttributeData(text));
    text = W("changed");
    EXPECT_EQ("abc", N(*attr->GetWStringValue()));
}
