/*
 * Checks the string, hashing, Base64 and buffer helpers against fixed byte values, without a
 * network or a client. Cases run mostly as tables, and SCOPED_TRACE names the row that fails. Many
 * inputs are deliberately malformed (cut escapes, unpadded Base64, null pointers), because the
 * helpers answer these with a defined value instead of an error. A changed expectation here
 * therefore means changed behaviour for callers that parse replies or build request bodies.
 */
#include "CloudClient/core/utils/StringUtils.h"
#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/core/utils/HashingUtils.h"

#include "CloudTestSupport.h"

#include <cstring>
#include <memory>

using Kiv::Utils::HashingUtils;
using Kiv::Utils::StringUtils;
using Strings = std::vector<std::string>;

TEST(StringUtilsTest, UrlEncodingKeepsOnlyUnreservedBytes)
{
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {"a b+c/~", "a%20b%2Bc%2F~"},
        {"\xC3\xA9", "%C3%A9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"%=&\x01\x7F", "%25%3D%26%01%7F"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        // Encoding works byte by byte, so the two UTF-8 bytes of one character become two escapes.
        // A space becomes %20 and never a plus sign.
        EXPECT_EQ(c.out, StringUtils::URLEncode(c.in));
    }
}

TEST(StringUtilsTest, UrlDecodingReadsEscapesAndLeavesPlus)
{
    struct Case
    {
        // Both members are std::string because two expected values contain a zero byte, at which a
        // C string would end.
        std::string in, out;
    } cases[] = {
        {"a+b%2f", "a+b/"},
        {"%C3%A9", "\xC3\xA9"},
        {"%zz", std::string(1, '\0')},
        {"%4z", "\x04"},
        // An escape cut short by the end reads no further than the text.
        {"a%4", "a\x04"},
        {"a%", std::string("a") + '\0'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        // Hex digits are read up to the first character that is not one, but both positions are
        // consumed: "%4z" gives the byte 4, and "%zz" has no digit and gives a zero byte.
        EXPECT_EQ(c.out, StringUtils::URLDecode(c.in));
    }
}

TEST(StringUtilsTest, UrlDecodingStopsAtTheEndOfTheText)
{
    // Exactly sized, so that the sanitizer sees any read past the terminator.
    for (const char* text : {"a%", "a%4", "%"})
    {
        SCOPED_TRACE(text);
        const std::size_t size = std::strlen(text) + 1;
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), text, size);
        // The std::string call gives the reference value; the heap block has no spare bytes behind
        // its terminator, so an overrun shows there.
        EXPECT_EQ(StringUtils::URLDecode(std::string(text)), StringUtils::URLDecode(exact.get()));
    }
}

TEST(StringUtilsTest, TrimsOnlyCLocaleWhiteSpace)
{
    EXPECT_EQ("", StringUtils::Trim(" \t\r\n\v\f "));
    EXPECT_EQ("x", StringUtils::Trim(" \t x \r\n"));
    // 0xA0 is a no-break space in Latin-1 but may be part of a UTF-8 character, so trimming must
    // leave it.
    EXPECT_EQ("\xA0x", StringUtils::Trim("\xA0x "));
    EXPECT_EQ("x  ", StringUtils::LTrim("  x  "));
    EXPECT_EQ("  x", StringUtils::RTrim("  x  "));
}

TEST(StringUtilsTest, SplitDropsEmptyPartsAndHonoursTheLimit)
{
    struct Case
    {
        std::string text;
        char separator;
        std::size_t limit;
        Strings parts;
    } cases[] = {
        {",a,,b", ',', 0, {"a", "b"}},
        {"a,,b,", ',', 0, {"a", "b"}},
        {"", ',', 0, {}},
        {"k:v:w", ':', 2, {"k", "v:w"}},
        {"k:v", ':', 1, {"k:v"}},
        {"a:", ':', 2, {"a"}},
        {"Date: Mon, 01 Jan 2001 10:00:00", ':', 2, {"Date", " Mon, 01 Jan 2001 10:00:00"}},
        {"::a:b", ':', 2, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A limit of 0 in the table selects the overload without one. The limit counts kept parts,
        // and the last part takes the rest unsplit: "k:v:w" with 2 gives "k" and "v:w". Leading
        // separators use up none of it, as "::a:b" shows.
        EXPECT_EQ(c.parts,
                  c.limit ? StringUtils::Split(c.text, c.separator, c.limit) : StringUtils::Split(c.text, c.separator));
    }
    // Only the line feed separates, so a carriage return before it stays in the part.
    EXPECT_EQ((Strings{"a", "b\r"}), StringUtils::SplitOnLine("a\n\nb\r\n"));
}

TEST(StringUtilsTest, ConversionsReadTheLeadingNumber)
{
    EXPECT_EQ(42, StringUtils::ConvertToInt32("  42abc"));
    EXPECT_EQ(0, StringUtils::ConvertToInt32("abc"));
    EXPECT_EQ(0, StringUtils::ConvertToInt32(nullptr));
    EXPECT_EQ(-9000000000LL, StringUtils::ConvertToInt64("-9000000000"));
    EXPECT_DOUBLE_EQ(2.5, StringUtils::ConvertToDouble("2.5x"));
    for (const char* yes : {"TRUE", "True", "1"})
    {
        EXPECT_TRUE(StringUtils::ConvertToBool(yes)) << yes;
    }
    for (const char* no : {"yes", "on", "2", ""})
    {
        EXPECT_FALSE(StringUtils::ConvertToBool(no)) << no;
    }
    EXPECT_FALSE(StringUtils::ConvertToBool(nullptr));
    EXPECT_TRUE(StringUtils::CaselessCompare("AbC", "aBc"));
    EXPECT_FALSE(StringUtils::CaselessCompare("abc", "abcd"));
}

TEST(StringUtilsTest, ReplaceDoesNotRescanWhatItInserted)
{
    std::string text = "profile dev";
    StringUtils::Replace(text, "profile ", "");
    EXPECT_EQ("dev", text);
    text = "aaa";
    // Going over the inserted text again would find a new "a" each time and never finish; instead
    // three letters become exactly six.
    StringUtils::Replace(text, "a", "aa");
    EXPECT_EQ("aaaaaa", text);
    text = "unchanged";
    StringUtils::Replace(text, "zz", "y");
    StringUtils::Replace(text, "", "y");
    StringUtils::Replace(text, nullptr, "y");
    EXPECT_EQ("unchanged", text);
}

TEST(HashingUtilsTest, HashStringIsTheSignedWrappingHash)
{
    EXPECT_EQ(0, HashingUtils::HashString(nullptr));
    EXPECT_EQ(0, HashingUtils::HashString(""));
    // Each step multiplies by 31 and adds the next byte: 97, then 97*31+98 = 3105, then 3105*31+99
    // = 96354.
    EXPECT_EQ(96354, HashingUtils::HashString("abc"));
    // Bytes count as signed: 0xC3 is -61 and 0xA9 is -87, so -61*31-87 = -1978. Unsigned bytes
    // would give another hash.
    EXPECT_EQ(-1978, HashingUtils::HashString("\xC3\xA9"));
    // Wraps modulo 2^32 (value from the same recurrence computed in Python).
    EXPECT_EQ(1271228150, HashingUtils::HashString("CLUSTER_AVAILABLE_STATE"));
}

TEST(HashingUtilsTest, HexAndBase64Encodings)
{
    const unsigned char twoBytes[] = {0x00, 0xAB};
    EXPECT_EQ("00ab", HashingUtils::HexEncode(Kiv::Utils::ByteBuffer(twoBytes, 2)));
    EXPECT_EQ("", HashingUtils::HexEncode(Kiv::Utils::ByteBuffer()));

    Kiv::Utils::Base64::Base64 base64;
    struct Case
    {
        std::string bytes, text;
    } cases[] = {{"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, HashingUtils::Base64Encode(KivTest::Bytes(c.bytes)));
        EXPECT_EQ(c.bytes, KivTest::Text(base64.Decode(c.text)));
    }
    Kiv::Utils::ByteBuffer empty = base64.Decode("");
    EXPECT_EQ(0u, empty.GetLength());
    EXPECT_EQ(nullptr, empty.GetUnderlyingData());
    EXPECT_EQ(0u, base64.Decode("=").GetLength());
    // Unpadded text (web-token segments) has the length of its groups.
    EXPECT_EQ(2u, base64.Decode("YWI").GetLength());
}

TEST(HashingUtilsTest, Base64WithACustomAlphabet)
{
    Kiv::Utils::Base64::Base64 urlSafe("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    const std::string bytes("\xFB\xFF", 2);
    // The bits of FB FF, padded with zeros, form the six-bit groups 62, 63 and 60. The first two
    // select the characters in which this alphabet differs from the standard one.
    EXPECT_EQ("-_8=", urlSafe.Encode(KivTest::Bytes(bytes)));
    EXPECT_EQ(bytes, KivTest::Text(urlSafe.Decode("-_8=")));
    // Too short an alphabet falls back to the standard one.
    EXPECT_EQ("+/8=", Kiv::Utils::Base64::Base64("abc").Encode(KivTest::Bytes(bytes)));
}

TEST(MemoryTest, FreeOfNullDoesNothingAndArraysCopyDeeply)
{
    Kiv::Free(nullptr);
    Kiv::Utils::ByteBuffer a = KivTest::Bytes("xyz");
    Kiv::Utils::ByteBuffer b = a;
    b[0] = 'q';
    EXPECT_EQ("xyz", KivTest::Text(a));
    EXPECT_EQ("qyz", KivTest::Text(b));
    Kiv::Utils::ByteBuffer moved = std::move(b);
    // A moved-from buffer reports length 0, so it no longer claims the bytes it handed over.
    EXPECT_EQ(0u, b.GetLength());
    EXPECT_EQ("qyz", KivTest::Text(moved));
}
