/*
 * Checks both directions of the Base64 conversion in DSEncryptionUtils against tables of known
 * pairs. Decoding works on raw buffers supplied by the caller, so those tests also watch the
 * returned length and the buffer's end; encoding fills a std::string.
 */
#include "DriverSupport/DSEncryptionUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Kadro::DriverSupport;

TEST(EncryptionUtilsTest, Base64DecodesWholeGroupsAndStopsAtPadding)
{
    // Decoding goes by groups of four, and an unknown character still takes a place. In "TW Fu"
    // the space counts as zero, so "TW F" gives 4D 60 05 and the leftover "u" is dropped.
    struct Case
    {
        char const* name;
        std::string text;
        std::string bytes;
    } const cases[] = {
        {"one group of four alphabet characters writes three bytes", "TWFu", "Man"},
        {"one = as the fourth character writes two and ends", "TWE=TWFu", "Ma"},
        {"= as the third character writes one and ends", "TQ==TWFu", "M"},
        {"a trailing incomplete group is ignored", "TWFuTW", "Man"},
        {"the whole alphabet", "+/+/", "\xFB\xFF\xBF"},
        {"several groups", "aGVsbG8gd29ybGQ=", "hello world"},
        {"characters outside the alphabet read as zero", "T!Fu", std::string("L\x01n", 3)},
        {"whitespace is not skipped", "TW Fu", std::string("M`", 2) + std::string(1, '\x05')},
        {"nothing", "", ""},
        {"fewer than four characters", "TWF", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Room for every started group plus one guard byte: 6 characters give 2 * 3 + 1 = 7. The
        // last 0xEE must survive, which catches a write past the decoded groups.
        std::vector<unsigned char> buffer((c.text.size() + 3) / 4 * 3 + 1, 0xEE);
        size_t const written = DSEncryptionUtils::Base64StringToBinary(c.text.data(), c.text.size(), buffer.data());
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char const*>(buffer.data()), written));
        EXPECT_EQ(0xEE, buffer.back());
    }
}

TEST(EncryptionUtilsTest, BytesAboveTheAsciiRangeStayInsideTheTable)
{
    // Where char is signed these bytes are negative, and used directly as an index they would read
    // before the table.
    std::string const text = "\xFF\x80\xC3\xA9";
    unsigned char buffer[3];
    EXPECT_EQ(3u, DSEncryptionUtils::Base64StringToBinary(text.data(), text.size(), buffer));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(0, buffer[1]);
    EXPECT_EQ(0, buffer[2]);
}

TEST(EncryptionUtilsTest, BinaryToBase64StringWritesTheStandardAlphabetWithPadding)
{
    // RFC 4648, section 10.
    struct Case
    {
        char const* bytes;
        char const* text;
    } const cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},     {"foob", "Zm9vYg=="},
                       {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
    for (Case const& c : cases)
    {
        // The old content shows that the result replaces the string instead of being appended.
        std::string text = "old";
        Kadro::DriverSupport::DSEncryptionUtils::BinaryToBase64String(reinterpret_cast<unsigned char const*>(c.bytes),
                                                                      std::strlen(c.bytes), text);
        EXPECT_EQ(c.text, text) << c.bytes;
    }
    // Empty input is the exception: the output string keeps what it held.
    std::string untouched = "kept";
    Kadro::DriverSupport::DSEncryptionUtils::BinaryToBase64String(nullptr, 0, untouched);
    EXPECT_EQ("kept", untouched);
}
