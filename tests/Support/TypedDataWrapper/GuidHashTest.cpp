/*
 * Checks Murmur hashing, GUID text and hex text against fixed expected values. Each GUID text is
 * parsed with a flag that picks between throwing and quietly leaving the value unset, then judged
 * by its fields, its raw bytes or its printed form. The hash and hex tests look at exact bytes, so
 * they also pin down byte order. The tests share no state and can run in any order.
 */
#include "Support/TypedDataWrapper/MurmurHashUtility.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

#include "TDWTestHelpers.h"

#include <cstring>
#include <string>

using namespace Kadro::Support;

TEST(MurmurHash, PublishedVerificationValue)
{
    // The reference test suite's check of MurmurHash3_x64_128: hash the keys {}, {0}, {0,1}, ...
    // {0..254} with seeds 256, 255, ..., 1, hash the 256 concatenated digests with seed 0; the
    // low 32 bits of the result are 0x6384BA69.
    unsigned char key[256];
    unsigned char digests[16 * 256];
    for (int i = 0; i < 256; ++i)
    {
        // Round i hashes only key[0] to key[i-1], so the byte stored here first counts in the next
        // round. Round 0 hashes an empty key with seed 256.
        key[i] = static_cast<unsigned char>(i);
        uint64_t digest[2];
        MurmurHashUtility::Hash128(key, static_cast<uint32_t>(i), static_cast<uint32_t>(256 - i), digest);
        for (int b = 0; b < 8; ++b)
        {
            // Shifting writes each half low byte first whatever the host's byte order, so the
            // final check value is the same on every platform.
            digests[16 * i + b] = static_cast<unsigned char>(digest[0] >> (8 * b));
            digests[16 * i + 8 + b] = static_cast<unsigned char>(digest[1] >> (8 * b));
        }
    }
    EXPECT_EQ(0x6384BA69u, MurmurHashUtility::Hash(digests, sizeof(digests), 0));
}

TEST(MurmurHash, KnownDigests)
{
    const char* fox = "The quick brown fox jumps over the lazy dog";
    uint64_t digest[2];
    MurmurHashUtility::Hash128(reinterpret_cast<const unsigned char*>(fox), static_cast<uint32_t>(std::strlen(fox)), 0,
                               digest);
    EXPECT_EQ(0xe34bbc7bbc071b6cULL, digest[0]);
    EXPECT_EQ(0x7a433ca9c49a9347ULL, digest[1]);

    // The empty input with seed 0 hashes to zero; a null pointer gives the seed back.
    const unsigned char empty[1] = {0};
    EXPECT_EQ(0u, MurmurHashUtility::Hash(empty, 0, 0));
    EXPECT_NE(0u, MurmurHashUtility::Hash(empty, 0, 1));
    // With a null pointer the length of 10 is ignored and nothing is read.
    EXPECT_EQ(1234u, MurmurHashUtility::Hash(nullptr, 10, 1234));
}

TEST(GuidValue, ParseAndPrint)
{
    const char* texts[] = {"{01234567-89ab-CDEF-0123-456789ABCDEF}", "01234567-89AB-CDEF-0123-456789abcdef",
                           "   {01234567-89ab-cdef-0123-456789abcdef}  ", "  01234567-89AB-CDEF-0123-456789ABCDEF "};
    TDWGuid first(texts[0], true);
    EXPECT_TRUE(first.IsSet());
    EXPECT_EQ(0x01234567u, first.GetData1());
    EXPECT_EQ(0x89ABu, first.GetData2());
    EXPECT_EQ(0xCDEFu, first.GetData3());
    const unsigned char last[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(0, std::memcmp(last, first.GetData4(), 8));
    // Native (little-endian) SQLGUID bytes.
    const unsigned char stored[4] = {0x67, 0x45, 0x23, 0x01};
    // The comparison starts at the object's own address, so it holds only while the first field
    // sits at offset 0: 0x01234567 is stored as 67 45 23 01.
    EXPECT_EQ(0, std::memcmp(stored, &first, 4));
    for (const char* text : texts)
    {
        EXPECT_TRUE(first == TDWGuid(text, true)) << text;
    }
    char out[40];
    // The fill makes a write past the 36 characters visible. With false no terminator is written
    // and out[36] stays 'Z'; with true the caller must provide 37 bytes.
    std::memset(out, 'Z', sizeof(out));
    first.ToCharArray(out, false);
    EXPECT_EQ("01234567-89AB-CDEF-0123-456789ABCDEF", std::string(out, 36));
    EXPECT_EQ('Z', out[36]);
    first.ToCharArray(out, true);
    EXPECT_EQ('\0', out[36]);

    TDWGuid padded("0123ABCD-0000-0000-0000-000000000000", true);
    padded.ToCharArray(out, true);
    EXPECT_STREQ("0123ABCD-0000-0000-0000-000000000000", out);
    // Each group keeps its leading zeros: 0x123ABC prints as 00123ABC and 0xA as 000A.
    TDWGuid small("00123ABC-0001-000A-0000-000000000000", 36, true);
    small.ToCharArray(out, true);
    EXPECT_STREQ("00123ABC-0001-000A-0000-000000000000", out);
}

TEST(GuidValue, RefusesMalformedText)
{
    const char* bad[] = {
        "{01234567-89ab-CDEF-0123-456789ABCDEF", // brace only at the start
        "01234567-89ab-CDEF-0123-456789ABCDE",   // 35
        "01234567-89ab-CDEF-0123-456789ABCDEF0", // 37
        "01234567-89ab-CDEF-0123x456789ABCDEF",  // no "-" at 23
        "0123456G-89ab-CDEF-0123-456789ABCDEF",  // G
        "01234567-89ab-CDEF-0123-456789ABCDEG",  "   ", "", "{}", "01234567-89ab-CDEF-0123-456789ABCDEF}",
    };
    for (const char* text : bad)
    {
        // Each text is refused both ways: by an exception when the flag is true, and by an unset
        // value when it is false.
        EXPECT_TDW_ERROR(TDWGuid(text, true), KD_ERR_INVALID_GUID_VALUE);
        TDWGuid quiet(text, false);
        EXPECT_FALSE(quiet.IsSet()) << text;
    }
    EXPECT_TDW_ERROR(TDWGuid(nullptr, true), KD_ERR_INVALID_GUID_VALUE);
    try
    {
        TDWGuid guid("  {01234567-89ab-CDEF-0123-456789ABCDEG}  ", true);
        FAIL();
    }
    catch (const ErrorException& e)
    {
        // The error carries the text without its outer spaces but with its braces.
        EXPECT_EQ("{01234567-89ab-CDEF-0123-456789ABCDEG}", TdwTest::Param(e, 0));
        EXPECT_EQ(DIAG_22018, e.GetStateKey());
    }

    // A failed parse is not equal to the same bytes with the set flag.
    TDWGuid good("01234567-89ab-CDEF-0123-456789ABCDEF", true);
    TDWGuid failed("01234567-89ab-CDEF-0123-456789ABCDEF", true);
    // Set runs on a value that already parsed, so the refused text has to clear the flag the first
    // parse left.
    failed.Set("01234567-89ab-CDEF-0123-456789ABCDEG", 36, false);
    EXPECT_FALSE(failed.IsSet());
    EXPECT_FALSE(good == failed);
    // Equality takes the set flag into account but the hash does not, so these two unequal values
    // still hash alike.
    EXPECT_EQ(TDWGuid::Hash(reinterpret_cast<const unsigned char*>(&good), 3),
              TDWGuid::Hash(reinterpret_cast<const unsigned char*>(&failed), 3));
}

TEST(HexText, BothDirections)
{
    unsigned char bytes[4] = {};
    EXPECT_TRUE(FromBinaryHex("0aFf10c3", 8, bytes, false));
    const unsigned char forward[4] = {0x0A, 0xFF, 0x10, 0xC3};
    EXPECT_EQ(0, std::memcmp(forward, bytes, 4));
    // The last argument reverses whole bytes, not digits: the pair c3 comes first but still reads
    // as 0xC3.
    EXPECT_TRUE(FromBinaryHex("0aFf10c3", 8, bytes, true));
    const unsigned char reversed[4] = {0xC3, 0x10, 0xFF, 0x0A};
    EXPECT_EQ(0, std::memcmp(reversed, bytes, 4));

    unsigned char partial[3] = {0, 0, 0};
    // Pairs are converted from the front until one fails: "12" is stored, "g4" stops the work, and
    // byte 1 stays 0. A false result can therefore leave the output partly written.
    EXPECT_FALSE(FromBinaryHex("12g456", 6, partial, false));
    EXPECT_EQ(0x12, partial[0]);
    EXPECT_EQ(0, partial[1]);

    char text[9] = {};
    ToBinaryHex(forward, 4, text, false);
    EXPECT_STREQ("0AFF10C3", text);
    ToBinaryHex(forward, 4, text, true);
    EXPECT_STREQ("C310FF0A", text);
    // An odd digit count breaks a precondition and ends the process; it is not reported as false.
    EXPECT_DEATH(FromBinaryHex("123", 3, bytes, false), "");
}
