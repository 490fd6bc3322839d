// The wide string converts through ICU directly until the platform object exists and through the
// platform's converter afterwards: the same text on valid input, the built-in rules on invalid
// input, ICU again once the platform is gone.

#include "ConverterTestUtil.h"

#include "Support/EncodingInfo.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace ConverterTest;

namespace
{
    // Built from the range, not from a pointer, so zero bytes stay part of the string.
    std::string Str(Bytes const& in_bytes)
    {
        return std::string(in_bytes.begin(), in_bytes.end());
    }

    // The length is passed explicitly, so zero bytes inside UTF-16 or UTF-32 input count as data
    // and do not end the text.
    kadro_wstring Decode(Bytes const& in_bytes, EncodingType in_encoding)
    {
        return kadro_wstring(in_bytes.data(), static_cast<int>(in_bytes.size()), in_encoding);
    }

    /// Holds the platform object for one scope.
    class PlatformScope
    {
    public:
        // Adds one use of the platform and gives it back in the destructor. ICU's direct path
        // returns at the end of the scope only if nobody else holds the platform.
        PlatformScope() : m_platform(Platform::InitializePlatform(false)) {}
        ~PlatformScope() { Platform::UninitializePlatform(); }
        // The reference must not be kept past the scope, because the platform may be destroyed
        // with it.
        WideStringConverter& Converter() const { return *m_platform->GetWStringConverter(); }

    private:
        Platform* m_platform;
    };

    /// Valid text in one encoding and the UTF-16 it stands for.
    struct ValidCase
    {
        EncodingType encoding;
        Bytes bytes;
        std::u16string text;
    };

    // The texts set the encodings apart: byte 0x80 is U+0080 in Latin-1 but U+20AC in CP1252. The
    // UTF-8 case ends with U+FEFF, which must survive as a character because it does not stand at
    // the start.
    std::vector<ValidCase> ValidCases()
    {
        return {
            // Built-in converters: every character class they treat apart.
            {ENC_UTF_8,
             {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xEF, 0xBB, 0xBF},
             u"a\u00e9\u20ac\U0001F600\uFEFF"},
            {ENC_UTF_16LE, {'a', 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}, u"a\u20ac\U0001F600"},
            {ENC_LATIN1, {'a', 0x80, 0x9D, 0xA4, 0xE9, 0xFF}, u"a\u0080\u009d\u00a4\u00e9\u00ff"},
            {ENC_CP1252, {'a', 0x80, 0x8A, 0x99, 0x9F, 0xA4, 0xE9}, u"a\u20ac\u0160\u2122\u0178\u00a4\u00e9"},
            {ENC_IBM_5348, {'a', 0x80, 0x8A, 0x99, 0x9F, 0xA4, 0xE9}, u"a\u20ac\u0160\u2122\u0178\u00a4\u00e9"},
            // ICU on both paths.
            {ENC_UTF_16BE, {0, 'a', 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00}, u"a\u20ac\U0001F600"},
            {ENC_UTF_32LE, {'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00}, u"a\U0001F600"},
            {ENC_ISO_8859_2, {'a', 0xA3, 0xB1}, u"a\u0141\u0105"},
            {ENC_SJIS, {'a', 0x82, 0xA0, 0x93, 0xFA}, u"a\u3042\u65e5"},
        };
    }

    /// Decoding and encoding with whatever path is current.
    std::pair<std::u16string, std::string> RoundTrip(ValidCase const& in_case)
    {
        kadro_wstring const decoded = Decode(in_case.bytes, in_case.encoding);
        std::string encoded;
        // Encodings with wider code units are decoded but not encoded back; their second half
        // stays empty on both paths.
        if (1 == EncodingInfo::GetNumBytesInCodeUnit(in_case.encoding))
        {
            encoded = decoded.GetAsAnsiString(in_case.encoding);
        }
        return std::make_pair(ToU16(decoded), encoded);
    }
}

TEST(KadroWStringPlatformTest, ValidTextGivesTheSameResultWithAndWithoutThePlatform)
{
    // With a platform left over, the results called direct below would come from the platform too.
    ASSERT_EQ(nullptr, Platform::s_platform);
    for (ValidCase const& c : ValidCases())
    {
        SCOPED_TRACE(kadro_wstring::GetEncodingName(c.encoding));
        std::pair<std::u16string, std::string> const direct = RoundTrip(c);
        EXPECT_EQ(c.text, direct.first);
        std::pair<std::u16string, std::string> platform;
        {
            // The inner block ends the platform before the next case, whose first round trip must
            // again run without it.
            PlatformScope scope;
            platform = RoundTrip(c);
        }
        EXPECT_EQ(direct.first, platform.first);
        EXPECT_EQ(direct.second, platform.second);
        // The comparison above would also hold for two equally wrong results, so the bytes are
        // checked against the original input where encoding took place.
        if (1 == EncodingInfo::GetNumBytesInCodeUnit(c.encoding))
        {
            EXPECT_EQ(Str(c.bytes), platform.second);
        }
    }
}

TEST(KadroWStringPlatformTest, EveryConstructionFormAndWideOutputAgree)
{
    // Three characters but four UTF-16 units, since U+1F600 needs a surrogate pair; this brings
    // the pair handling into every comparison below.
    kadro_wstring const text = FromU16(u"x\u00e9\U0001F600");
    // Both reference outputs must be taken before the scope starts the platform.
    std::wstring const directWide = text.GetAsPlatformWString();
    std::string const directUtf8 = text.GetAsAnsiString(ENC_UTF_8);

    PlatformScope scope;
    EXPECT_EQ(directWide, text.GetAsPlatformWString());
    EXPECT_EQ(std::wstring(L"x\u00e9\U0001F600"), text.GetAsPlatformWString());
    EXPECT_EQ(directUtf8, text.GetAsAnsiString(ENC_UTF_8));

    EXPECT_EQ(text, kadro_wstring(directUtf8.c_str()));
    EXPECT_EQ(text, kadro_wstring(directUtf8));
    EXPECT_EQ(text, kadro_wstring(directUtf8.c_str(), static_cast<int>(directUtf8.size())));
    EXPECT_EQ(text, kadro_wstring(directWide.c_str()));
    EXPECT_EQ(text, kadro_wstring(directWide));
    // The length counts wide characters: 2 takes x and U+00E9 and leaves the rest unread.
    EXPECT_EQ(FromU16(u"x\u00e9"), kadro_wstring(directWide.c_str(), 2));
    // The std::string form goes by the string's own size, so the zero in the middle is kept and
    // the length is 3, not 1.
    EXPECT_EQ(3, kadro_wstring(std::string("a\0b", 3)).GetLength());
    kadro_wstring assigned;
    assigned = directUtf8;
    EXPECT_EQ(text, assigned);
    assigned = directWide.c_str();
    EXPECT_EQ(text, assigned);
}

TEST(KadroWStringPlatformTest, NullEmptyAndTerminatedInputThroughThePlatform)
{
    PlatformScope scope;
    EXPECT_TRUE(kadro_wstring(static_cast<char const*>(nullptr)).IsNull());
    // A null pointer gives a null string even with a length of 4, and nothing is read through it.
    EXPECT_TRUE(kadro_wstring(static_cast<unsigned char const*>(nullptr), 4, ENC_UTF_16LE).IsNull());

    kadro_wstring const empty("");
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(0, empty.GetLength());
    // A length of 0 with a real pointer gives an empty string, which is distinct from null.
    EXPECT_FALSE(kadro_wstring("abc", 0).IsNull());
    EXPECT_FALSE(kadro_wstring(std::string()).IsNull());
    EXPECT_EQ("", empty.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(std::wstring(), empty.GetAsPlatformWString());

    // -3 measures with the encoding's own NUL: two zero bytes for UTF-16, four for UTF-32.
    Bytes const utf16 = {'h', 0, 'i', 0, 0, 0};
    EXPECT_EQ(u"hi", ToU16(kadro_wstring(utf16.data(), -3, ENC_UTF_16LE)));
    // The second unit begins with a zero byte, so bytes 1 to 4 are four zeros across a unit
    // boundary. The search must step by whole units and stop at offset 8, or U+0100 would be lost.
    Bytes const utf32 = {'h', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(u"h\u0100", ToU16(kadro_wstring(utf32.data(), -3, ENC_UTF_32LE)));
    // The terminator comes first, so the measured length is 0, yet the result must be empty and
    // not null.
    Bytes const emptyUtf16 = {0, 0};
    kadro_wstring const terminatedEmpty(emptyUtf16.data(), -3, ENC_UTF_16LE);
    EXPECT_FALSE(terminatedEmpty.IsNull());
    EXPECT_EQ(0, terminatedEmpty.GetLength());
}

TEST(KadroWStringPlatformTest, InvalidInputFollowsTheBuiltInRulesOnceThePlatformExists)
{
    struct Case
    {
        EncodingType encoding;
        Bytes bytes;
        std::u16string withPlatform;
    };
    // A rejected sequence swallows its own bytes but no valid character after it. In E2 28 A1 the
    // byte 28 breaks off the sequence and is kept as a parenthesis, and the stray A1 gives a
    // second U+FFFD. The five bytes from F8 on become a single U+FFFD before the letter a.
    Case const cases[] = {
        // UTF-8: one U+FFFD per rejected sequence.
        {ENC_UTF_8, {0xC0, 0xAF}, u"\uFFFD"},
        {ENC_UTF_8, {0xED, 0xA0, 0x80}, u"\uFFFD"},
        {ENC_UTF_8, {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD"},
        {ENC_UTF_8, {0xF8, 0x88, 0x80, 0x80, 0x80, 'a'}, u"\uFFFDa"},
        {ENC_UTF_8, {0xE2, 0x28, 0xA1}, u"\uFFFD(\uFFFD"},
        {ENC_UTF_8, {'a', 0xC3}, u"a\uFFFD"},
        {ENC_UTF_8, {0xFF, 'b'}, u"\uFFFDb"},
        // UTF-16LE is copied: a lone surrogate stays, a trailing odd byte is dropped.
        {ENC_UTF_16LE, {0x3D, 0xD8, 'a', 0}, std::u16string{0xD83D, u'a'}},
        {ENC_UTF_16LE, {'a', 0, 'b'}, u"a"},
    };
    for (Case const& c : cases)
    {
        // The bytes serve as the trace because several cases share one encoding, whose name would
        // not tell them apart.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        PlatformScope scope;
        EXPECT_EQ(c.withPlatform, ToU16(Decode(c.bytes, c.encoding)));
    }

    // ICU reads the same input differently: the path did change.
    EXPECT_EQ(u"\uFFFD\uFFFD", ToU16(Decode({0xC0, 0xAF}, ENC_UTF_8)));
    // Three bytes give three U+FFFD here, where the platform path gave one for the same input.
    EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD", ToU16(Decode({0xED, 0xA0, 0x80}, ENC_UTF_8)));

    // Encodings without a built-in converter keep ICU's substitution (U+FFFD or U+001A),
    // without an error.
    struct IcuCase
    {
        EncodingType encoding;
        Bytes bytes;
    };
    IcuCase const icuCases[] = {
        {ENC_SJIS, {0x82, 'a', 0xFF, 'b'}},
        {ENC_UTF_16BE, {0xD8, 0x3D, 0x00, 'a'}},
        {ENC_UTF_32LE, {0x00, 0x00, 0x11, 0x00, 'a', 0, 0, 0}},
    };
    for (IcuCase const& c : icuCases)
    {
        SCOPED_TRACE(kadro_wstring::GetEncodingName(c.encoding));
        // Taken before the scope below opens; the scope of the previous round has already ended.
        std::u16string const direct = ToU16(Decode(c.bytes, c.encoding));
        // Makes sure the input really is rejected. Without this check, a case that decodes without
        // any substitution would pass the comparison as well.
        EXPECT_NE(std::u16string::npos, direct.find_first_of(u"\uFFFD\u001A"));
        PlatformScope scope;
        EXPECT_EQ(direct, ToU16(Decode(c.bytes, c.encoding)));
    }
}

TEST(KadroWStringPlatformTest, UnrepresentableCharactersFollowTheBuiltInRules)
{
    struct Case
    {
        EncodingType encoding;
        std::u16string text;
        Bytes bytes;
    };
    Case const cases[] = {
        {ENC_LATIN1, u"a\u0100\u20ac\U0001F600", {'a', 0x1A, 0x1A, 0x1A}},
        {ENC_CP1252, u"\u20ac\u0081\u0100\U0001F600", {0x80, 0x81, 0x1A, 0x1A}},
        {ENC_IBM_5348, u"\u20ac\u0100", {0x80, 0x1A}},
        {ENC_UTF_8, std::u16string{u'a', 0xD800, u'b'}, {'a', 0xEF, 0xBF, 0xBD, 'b'}},
        {ENC_UTF_8, u"\xDC00", {0xEF, 0xBF, 0xBD}},
    };
    // One scope serves the whole table, as no result of the direct path is needed here.
    PlatformScope scope;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(kadro_wstring::GetEncodingName(c.encoding));
        EXPECT_EQ(Str(c.bytes), FromU16(c.text).GetAsAnsiString(c.encoding));
    }
}

TEST(KadroWStringPlatformTest, OutputLengthIsExactOnEveryConverterPath)
{
    // The built-in paths size by their bound and write less; ICU-only encodings size exactly;
    // stateful ones add their shift sequences.
    kadro_wstring const japanese = FromU16(u"a\u3042\u65e5b");
    kadro_wstring const european = FromU16(u"\u0141\u0105z");
    // These four are encoded without the platform and serve as the reference for the same calls
    // under the scope.
    std::string const sjis = japanese.GetAsAnsiString(ENC_SJIS);
    std::string const iso2022 = japanese.GetAsAnsiString(ENC_ISO_2022_LOCALE_JA_VERSION_1);
    std::string const latin2 = european.GetAsAnsiString(ENC_ISO_8859_2);
    std::string const utf8 = japanese.GetAsAnsiString(ENC_UTF_8);

    PlatformScope scope;
    EXPECT_EQ(sjis, japanese.GetAsAnsiString(ENC_SJIS));
    // One byte each for a and b and two for each Japanese character make 6; spare room left in the
    // string would show up as a larger size.
    EXPECT_EQ(6u, sjis.size());
    EXPECT_EQ(iso2022, japanese.GetAsAnsiString(ENC_ISO_2022_LOCALE_JA_VERSION_1));
    EXPECT_EQ(latin2, european.GetAsAnsiString(ENC_ISO_8859_2));
    EXPECT_EQ(3u, latin2.size());
    EXPECT_EQ(utf8, japanese.GetAsAnsiString(ENC_UTF_8));
    // Here the Japanese characters take three bytes each: 1 + 3 + 3 + 1 = 8.
    EXPECT_EQ(8u, utf8.size());
    // Reads the directly encoded bytes back through the platform, which also proves that the shift
    // sequences are complete.
    EXPECT_EQ(japanese, kadro_wstring(reinterpret_cast<unsigned char const*>(iso2022.data()),
                                      static_cast<int>(iso2022.size()), ENC_ISO_2022_LOCALE_JA_VERSION_1));
}

TEST(KadroWStringPlatformTest, ConversionsUseThePlatformConverter)
{
    // The counts below are exact, so this scope has to be the one that creates the platform, with
    // no converters pooled by earlier work.
    PlatformScope scope;
    WideStringConverter& converter = scope.Converter();
    Bytes const utf8 = {'a', 0xC3, 0xA9};
    Bytes const latin2 = {'a', 0xA3};
    // The result is dropped on purpose; what matters is the effect of decoding and encoding on the
    // pool.
    Decode(utf8, ENC_UTF_8).GetAsAnsiString(ENC_UTF_8);
    // UTF-8 stays on the built-in converters: no ICU converter is opened for it.
    EXPECT_EQ(0u, converter.GetPooledConverterCount(ENC_UTF_8));
    Decode(latin2, ENC_ISO_8859_2);
    // The converter opened for decoding is back in the pool once the call has returned.
    EXPECT_EQ(1u, converter.GetPooledConverterCount(ENC_ISO_8859_2));
    FromU16(u"\u0141").GetAsAnsiString(ENC_ISO_8859_2);
    // Encoding takes the pooled converter again, so the count stays at 1 instead of rising to 2
    // for the other direction.
    EXPECT_EQ(1u, converter.GetPooledConverterCount(ENC_ISO_8859_2));
}

TEST(KadroWStringPlatformTest, DirectPathReturnsWhenThePlatformGoes)
{
    // This input tells the two paths apart: one U+FFFD through the platform, two through ICU
    // directly.
    Bytes const overlong = {0xC0, 0xAF};
    {
        PlatformScope scope;
        EXPECT_EQ(u"\uFFFD", ToU16(Decode(overlong, ENC_UTF_8)));
    }
    // Stops here if another user still holds the platform, since the checks below would then run
    // on the wrong path.
    ASSERT_EQ(nullptr, Platform::s_platform);
    EXPECT_EQ(u"\uFFFD\uFFFD", ToU16(Decode(overlong, ENC_UTF_8)));
    // The substitute 0x1A is the same on both paths for Latin-1, so this checks the result of
    // encoding after the stop, not which path was taken.
    EXPECT_EQ("a\x1A", FromU16(u"a\u0100").GetAsAnsiString(ENC_LATIN1));
}
