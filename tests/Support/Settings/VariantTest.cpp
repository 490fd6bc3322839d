/*
 * Checks which kind each Variant constructor records, how the value then reads as text, bool or
 * integer, and which message keys failed conversions raise. Inequality looks at the text alone, so
 * values of different kinds can be equal, while assignment brings the kind along with the value.
 * Failures are compared through ThrownKey, where an empty string means that no ErrorException was
 * raised.
 */
#include "SettingsTestHelpers.h"

#include "Support/Variant.h"

#include <gtest/gtest.h>

using Kadro::Support::Variant;
using namespace SettingsTest;

TEST(Variant, KindsAndTextOfEachConstructor)
{
    EXPECT_EQ(Variant::TYPE_NULL, Variant().GetValueType());
    // The two text getters differ for a null value: the wide one returns a null string, the narrow
    // one an empty string.
    EXPECT_TRUE(Variant().GetWStringValue().IsNull());
    EXPECT_EQ("", Variant().GetStringValue());

    Variant wide(W("abc"));
    EXPECT_EQ(Variant::TYPE_WSTRING, wide.GetValueType());
    EXPECT_EQ("abc", N(wide.GetWStringValue()));

    Variant literal(L"x\u00e9");
    EXPECT_EQ(Variant::TYPE_WSTRING, literal.GetValueType());
    // The single character U+00E9 comes back as the two bytes c3 a9, so narrow text is UTF-8.
    EXPECT_EQ("x\xc3\xa9", literal.GetStringValue());

    Variant narrow(std::string("plain"));
    EXPECT_EQ(Variant::TYPE_STRING, narrow.GetValueType());
    EXPECT_EQ("plain", narrow.GetStringValue());

    // The cast selects the constructor and with it the recorded kind. The values here and below
    // are the largest uint16_t and the smallest int16_t.
    Variant u16(static_cast<uint16_t>(65535));
    EXPECT_EQ(Variant::TYPE_UINT16, u16.GetValueType());
    EXPECT_EQ("65535", u16.GetStringValue());

    Variant i16(static_cast<int16_t>(-32768));
    EXPECT_EQ(Variant::TYPE_INT16, i16.GetValueType());
    EXPECT_EQ("-32768", i16.GetStringValue());

    EXPECT_EQ(Variant::TYPE_BOOL, Variant(true).GetValueType());
    EXPECT_EQ("1", Variant(true).GetStringValue());
    EXPECT_EQ("0", Variant(false).GetStringValue());
}

TEST(Variant, AssignmentAndInequality)
{
    Variant v(static_cast<uint16_t>(5));
    Variant text(W("5"));
    // Only the texts are compared.
    EXPECT_FALSE(v != text);
    EXPECT_TRUE(v != Variant(W("6")));

    Variant copy;
    copy = v;
    EXPECT_EQ(Variant::TYPE_UINT16, copy.GetValueType());
    EXPECT_EQ("5", copy.GetStringValue());

    // Assigning text replaces the kind as well: the uint16 taken over from v is gone.
    copy = W("text");
    EXPECT_EQ(Variant::TYPE_WSTRING, copy.GetValueType());
    EXPECT_EQ("text", copy.GetStringValue());

    Variant copied(copy);
    EXPECT_EQ(Variant::TYPE_WSTRING, copied.GetValueType());
    EXPECT_FALSE(copied != copy);
}

struct BoolCase
{
    char const* text;
    bool expected;
};

// The whole text must match one of the false words, without trimming or number parsing. So "00"
// and " 0" read true although "0" reads false, and "offline" reads true although it starts with
// "off".
TEST(Variant, BoolOfText)
{
    // "off" and "disable" read false too (and so do their case variants).
    BoolCase const cases[] = {
        {"", false},      {"0", false},       {"F", false},       {"f", false},       {"N", false},   {"n", false},
        {"false", false}, {"FALSE", false},   {"No", false},      {"no", false},      {"off", false}, {"OFF", false},
        {"Off", false},   {"disable", false}, {"Disable", false}, {"1", true},        {"y", true},    {"Y", true},
        {"t", true},      {"true", true},     {"yes", true},      {"on", true},       {"00", true},   {" 0", true},
        {"enable", true}, {"offline", true},  {"nope", true},     {"disabled", true},
    };
    for (BoolCase const& c : cases)
    {
        // Wide and narrow storage must give the same answer for the same text.
        EXPECT_EQ(c.expected, Variant(W(c.text)).GetBoolValue()) << "wide text \"" << c.text << "\"";
        EXPECT_EQ(c.expected, Variant(std::string(c.text)).GetBoolValue()) << "narrow text \"" << c.text << "\"";
    }
}

// Null reads as false here without an exception, whereas GetInt32Value on a null value throws.
TEST(Variant, BoolOfOtherKinds)
{
    EXPECT_FALSE(Variant().GetBoolValue());
    EXPECT_TRUE(Variant(true).GetBoolValue());
    EXPECT_FALSE(Variant(false).GetBoolValue());
    EXPECT_FALSE(Variant(static_cast<uint16_t>(0)).GetBoolValue());
    EXPECT_TRUE(Variant(static_cast<uint16_t>(10)).GetBoolValue());
    EXPECT_TRUE(Variant(static_cast<int16_t>(-1)).GetBoolValue());
    EXPECT_FALSE(Variant(static_cast<int16_t>(0)).GetBoolValue());
}

TEST(Variant, IntegerGetters)
{
    EXPECT_EQ(5, Variant(W("+5")).GetInt32Value());
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    EXPECT_EQ(-2147483647 - 1, Variant(W("-2147483648")).GetInt32Value());
    EXPECT_EQ(65535, Variant(W("65535")).GetUInt16Value());
    EXPECT_EQ(-32768, Variant(W("-32768")).GetInt16Value());
    // This is 2^64 - 1, so the check needs a native integer of 64 bits.
    EXPECT_EQ(18446744073709551615ULL, Variant(W("18446744073709551615")).GetUIntNativeValue());
    EXPECT_EQ(7, Variant(static_cast<uint16_t>(7)).GetInt32Value());
    EXPECT_EQ(1, Variant(true).GetInt16Value());
}

// Empty text, surrounding blanks and trailing letters are all refused; nothing is read up to the
// first bad character. A number out of range has its own key, as with 70000 against a limit of
// 65535, and a minus sign for an unsigned target has another.
TEST(Variant, IntegerGetterFailures)
{
    EXPECT_EQ("StrToNumConvFailed", ThrownKey([] { Variant().GetInt32Value(); }));
    EXPECT_EQ("StrToNumConvFailed", ThrownKey([] { Variant(W("")).GetInt32Value(); }));
    EXPECT_EQ("StrToNumConvFailed", ThrownKey([] { Variant(W(" 5")).GetInt32Value(); }));
    EXPECT_EQ("StrToNumConvFailed", ThrownKey([] { Variant(W("5 ")).GetInt32Value(); }));
    EXPECT_EQ("StrToNumConvFailed", ThrownKey([] { Variant(W("5x")).GetInt16Value(); }));
    EXPECT_EQ("StrToNumConvFailedOverflow", ThrownKey([] { Variant(W("70000")).GetUInt16Value(); }));
    EXPECT_EQ("StrToNumConvFailedOverflow", ThrownKey([] { Variant(W("2147483648")).GetInt32Value(); }));
    EXPECT_EQ("StrToNumConvFailedUnsigned", ThrownKey([] { Variant(W("-1")).GetUInt16Value(); }));
    EXPECT_EQ("StrToNumConvFailedUnsigned", ThrownKey([] { Variant(W("-1")).GetUIntNativeValue(); }));

    // A failed getter leaves the value as it was.
    Variant v(W("abc"));
    // Asks only that some ErrorException is raised; what counts is the state of v afterwards.
    EXPECT_NE("", ThrownKey([&] { v.GetInt32Value(); }));
    EXPECT_EQ(Variant::TYPE_WSTRING, v.GetValueType());
    EXPECT_EQ("abc", v.GetStringValue());
}
