// Trailing blanks, in place by code unit or through the wide string.

#include "ConverterTestUtil.h"

#include "Support/Platform.h"
#include "Support/RightTrimmer.h"
#include "Support/WideStringConverter.h"

#include <gtest/gtest.h>

using namespace Kadro::Support;
using namespace ConverterTest;

TEST(RightTrimmerTest, InPlaceTrimmersByCodeUnit)
{
    WideStringConverter converter;
    // The expected value is the remaining length in bytes, not in code units. Spaces and tabs are
    // trimmed and no-break spaces stay. The bytes 00 61 00 20 show why the byte order matters: as
    // UTF-16BE they are "a" and a space, as UTF-16LE 0x6100 and 0x2000, so nothing is trimmed.
    struct Case
    {
        EncodingType encoding;
        Bytes data;
        uint32_t expected;
    } const cases[] = {
        {ENC_UTF_8, {0x61, 0x20, 0x09, 0x20}, 1},
        {ENC_UTF_8, {0x20, 0x20, 0x20, 0x20}, 0},
        {ENC_LATIN1, {0x61, 0x62}, 2},
        {ENC_LATIN1, {0x61, 0xA0}, 2}, // no-break space stays
        {ENC_CP1258, {0x61, 0x09}, 1},
        {ENC_UTF_16LE, {0x61, 0, 0x20, 0, 0x20, 0, 0x09}, 2}, // odd seventh byte dropped
        {ENC_UTF_16LE, {0x00, 0x61, 0x00, 0x20}, 4},
        {ENC_UTF_16LE, {0x61, 0, 0xA0, 0}, 4},
        {ENC_UTF_16BE, {0x00, 0x61, 0x00, 0x20}, 2},
        {ENC_UTF_32LE, {0x61, 0, 0, 0, 0x09, 0, 0, 0}, 4},
        {ENC_UTF_32BE, {0, 0, 0, 0x61, 0, 0, 0, 0x09}, 4},
        {ENC_UTF_32BE, {0, 0, 0}, 0},
    };
    for (Case const& c : cases)
    {
        AutoPtr<RightTrimmer> trimmer = RightTrimmer::CreateRightTrimmer(c.encoding, converter);
        auto result = trimmer->RightTrim(c.data.data(), static_cast<unsigned int>(c.data.size()));
        // Trimming in place returns the caller's own pointer and merely shortens the length.
        EXPECT_EQ(c.data.data(), result.first) << c.encoding;
        EXPECT_EQ(c.expected, result.second) << c.encoding;
    }
    AutoPtr<RightTrimmer> trimmer = RightTrimmer::CreateRightTrimmer(ENC_UTF_8, converter);
    // A null pointer yields length 0 even though a length of 4 is claimed.
    EXPECT_EQ(0u, trimmer->RightTrim(nullptr, 4).second);
}

TEST(RightTrimmerTest, CopyingTrimmerUsesItsOwnBuffer)
{
    WideStringConverter converter;
    AutoPtr<RightTrimmer> trimmer = RightTrimmer::CreateRightTrimmer(ENC_CP1253, converter);
    Bytes first = {0xE1, 0xE2, 0x20, 0x09, 0x20}; // Greek alpha, beta, blanks
    auto result = trimmer->RightTrim(first.data(), static_cast<unsigned int>(first.size()));
    // This encoding is trimmed through a wide copy, so the result points to other memory than the
    // input.
    EXPECT_NE(first.data(), result.first);
    ASSERT_EQ(2u, result.second);
    EXPECT_EQ((Bytes{0xE1, 0xE2}), Bytes(result.first, result.first + 2));
    // A second, shorter value through the same trimmer must not bring back bytes of the first. Its
    // no-break space ends the trimming.
    Bytes second = {0xE3, 0xA0, 0x20}; // gamma, no-break space, space
    auto again = trimmer->RightTrim(second.data(), static_cast<unsigned int>(second.size()));
    EXPECT_EQ((Bytes{0xE3, 0xA0}), Bytes(again.first, again.first + again.second));
    EXPECT_EQ(0u, trimmer->RightTrim(second.data(), 0).second);

    AutoPtr<RightTrimmer> shiftJis = RightTrimmer::CreateRightTrimmer(ENC_WINDOWS_31J, converter);
    // The trail byte 0xA0 belongs to a two-byte character and must survive; only the space goes.
    Bytes sjis = {0x82, 0xA0, 0x20};
    auto r = shiftJis->RightTrim(sjis.data(), 3);
    EXPECT_EQ((Bytes{0x82, 0xA0}), Bytes(r.first, r.first + r.second));
}

TEST(RightTrimmerTest, CopyingTrimmerThroughThePlatform)
{
    // Without a converter argument the trimmer depends on the platform, so this has to come first.
    // The inner scope destroys both trimmers before the platform is shut down.
    Platform::InitializePlatform(false);
    {
        AutoPtr<RightTrimmer> trimmer = RightTrimmer::CreateRightTrimmer(ENC_CP1253);
        Bytes data = {0xE1, 0x20};
        auto result = trimmer->RightTrim(data.data(), 2);
        EXPECT_EQ((Bytes{0xE1}), Bytes(result.first, result.first + result.second));
        AutoPtr<RightTrimmer> inPlace = RightTrimmer::CreateRightTrimmer(ENC_UTF_16BE);
        Bytes be = {0x00, 0x61, 0x00, 0x20};
        EXPECT_EQ(2u, inPlace->RightTrim(be.data(), 4).second);
    }
    Platform::UninitializePlatform();
}
