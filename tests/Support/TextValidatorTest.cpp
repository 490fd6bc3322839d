// Text that is not text in the Unicode encodings: the first ill-formed UTF-8 sequence, unpaired
// UTF-16 surrogate or UTF-32 value that is no character, found whole or across pieces.

#include "Support/TextValidator.h"
#include "Support/ErrorException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // One row of the table that both table-driven tests walk. Rows for valid text put zeros in
    // position and value, which ExpectFault then leaves unchecked.
    struct ValidityCase
    {
        char const* name;
        EncodingType encoding;
        // Kept as std::string because UTF-16 and UTF-32 rows hold zero bytes; the length handed to
        // the validator comes from size(), not from a terminator.
        std::string bytes;
        TextFault::Kind kind;
        // Counted from 0 in code units of the encoding, not in bytes: in the UTF-16LE row "lone
        // high" the surrogate starts at byte 2 but is expected at 1, and in the UTF-32LE surrogate
        // row byte 4 is also position 1.
        int64_t position;
        // The offending lead or stray byte in UTF-8, the surrogate code unit in UTF-16, the whole
        // 32-bit value in UTF-32. For half a code unit it is the byte left over.
        uint32_t value;
    };

    // Takes an explicit count because building a string from a bare literal stops at the first
    // zero byte: "a\0\x3D\xD8" would shrink to "a". The count leaves out the literal's own
    // terminator.
    std::string B(char const* in_bytes, size_t in_count)
    {
        return std::string(in_bytes, in_count);
    }

    // Expected results from Unicode's table of well-formed UTF-8 and the UTF-16/UTF-32 definitions.
    std::vector<ValidityCase> Cases()
    {
        // UTF-8 rows contain no zero byte, so they can do without B. Some literals are split in
        // two because a hex escape takes in every hex digit that follows: without the split, \xD8
        // followed by b would be read as one escape. In the little-endian rows 3D D8 is the unit
        // 0xD83D, which pairs with 00 DE, the unit 0xDE00.
        return {
            {"UTF-8 of every length", ENC_UTF_8, u8"a\u00e9\u20ac\U0001F600\U0010FFFF", TextFault::NONE, 0, 0},
            {"UTF-8 empty", ENC_UTF_8, "", TextFault::NONE, 0, 0},
            {"stray continuation byte", ENC_UTF_8, "ab\x80", TextFault::INVALID_UTF8, 2, 0x80},
            {"lead byte without its continuation", ENC_UTF_8, "a\xC3(", TextFault::INVALID_UTF8, 1, 0xC3},
            {"sequence cut by the end", ENC_UTF_8, "ab\xE2\x82", TextFault::INVALID_UTF8, 2, 0xE2},
            {"overlong slash", ENC_UTF_8, "\xC0\xAF", TextFault::INVALID_UTF8, 0, 0xC0},
            {"overlong three bytes", ENC_UTF_8, "x\xE0\x80\xAF", TextFault::INVALID_UTF8, 1, 0xE0},
            {"encoded surrogate", ENC_UTF_8, "\xED\xA0\x80", TextFault::INVALID_UTF8, 0, 0xED},
            {"past U+10FFFF", ENC_UTF_8, "\xF4\x90\x80\x80", TextFault::INVALID_UTF8, 0, 0xF4},
            {"five-byte lead", ENC_UTF_8, "\xF8\x88\x80\x80\x80", TextFault::INVALID_UTF8, 0, 0xF8},
            {"0xFF", ENC_UTF_8, "abc\xFF", TextFault::INVALID_UTF8, 3, 0xFF},
            {"UTF-16LE pair", ENC_UTF_16LE, B("a\0\x3D\xD8\x00\xDE", 6), TextFault::NONE, 0, 0},
            {"UTF-16LE lone high", ENC_UTF_16LE,
             B("a\0\x3D\xD8"
               "b\0",
               6),
             TextFault::UNPAIRED_SURROGATE, 1, 0xD83D},
            {"UTF-16LE lone high at the end", ENC_UTF_16LE, B("a\0\x3D\xD8", 4), TextFault::UNPAIRED_SURROGATE, 1,
             0xD83D},
            {"UTF-16LE lone low", ENC_UTF_16LE,
             B("\x00\xDE"
               "a\0",
               4),
             TextFault::UNPAIRED_SURROGATE, 0, 0xDE00},
            {"UTF-16LE two highs", ENC_UTF_16LE, B("\x3D\xD8\x3D\xD8\x00\xDE", 6), TextFault::UNPAIRED_SURROGATE, 0,
             0xD83D},
            {"UTF-16BE pair", ENC_UTF_16BE, B("\xD8\x3D\xDE\x00", 4), TextFault::NONE, 0, 0},
            {"UTF-16BE lone low", ENC_UTF_16BE,
             B("\x00"
               "a\xDC\x00",
               4),
             TextFault::UNPAIRED_SURROGATE, 1, 0xDC00},
            {"UTF-16 half a code unit", ENC_UTF_16LE, B("a\0b", 3), TextFault::INVALID_CODE_POINT, 1, 'b'},
            {"UTF-32LE character", ENC_UTF_32LE, B("\x00\xF6\x01\x00", 4), TextFault::NONE, 0, 0},
            {"UTF-32LE surrogate", ENC_UTF_32LE, B("a\0\0\0\x3D\xD8\0\0", 8), TextFault::INVALID_CODE_POINT, 1, 0xD83D},
            {"UTF-32LE past U+10FFFF", ENC_UTF_32LE, B("\x00\x00\x11\x00", 4), TextFault::INVALID_CODE_POINT, 0,
             0x110000},
            {"UTF-32BE character", ENC_UTF_32BE, B("\x00\x10\xFF\xFF", 4), TextFault::NONE, 0, 0},
            {"Latin-1 is not checked", ENC_LATIN1, "\xFF\x80", TextFault::NONE, 0, 0},
        };
    }

    // Shared by both table tests, so the whole-text check and the piecewise check are held to the
    // same expected result.
    void ExpectFault(ValidityCase const& in_case, TextFault const& in_fault)
    {
        EXPECT_EQ(in_case.kind, in_fault.kind);
        if (TextFault::NONE != in_case.kind)
        {
            EXPECT_EQ(in_case.position, in_fault.position);
            EXPECT_EQ(in_case.value, in_fault.value);
        }
    }
}

TEST(TextValidatorTest, FindsTheFirstPlaceWhereTextIsNotText)
{
    for (ValidityCase const& c : Cases())
    {
        // The expectations sit in a shared helper, so the row's name has to be added to a failure
        // message to tell which case broke.
        SCOPED_TRACE(c.name);
        ExpectFault(c, TextValidator::Check(c.bytes.data(), c.bytes.size(), c.encoding));
    }
}

// Pieces may end anywhere, inside a character or a code unit: the verdict and the position are the
// same as for the whole text.
TEST(TextValidatorTest, PiecesCutAnywhereGiveTheSameVerdict)
{
    for (ValidityCase const& c : Cases())
    {
        // Both cuts run up to and including the size, and cut2 starts at cut1, so any of the three
        // pieces may be empty. A text of 6 bytes gives 28 pairs of cuts; the empty text gives one,
        // with three empty pieces.
        for (size_t cut1 = 0; cut1 <= c.bytes.size(); ++cut1)
        {
            for (size_t cut2 = cut1; cut2 <= c.bytes.size(); ++cut2)
            {
                SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut1) + " and " + std::to_string(cut2));
                TextValidator validator(c.encoding);
                // The chain stops at the first false, so nothing is fed after a fault. Finish is
                // needed for text that ends too early: the bytes E2 82 could still become a
                // character until no more input comes.
                bool ok = validator.Feed(c.bytes.data(), cut1) && validator.Feed(c.bytes.data() + cut1, cut2 - cut1) &&
                          validator.Feed(c.bytes.data() + cut2, c.bytes.size() - cut2) && validator.Finish();
                EXPECT_EQ(TextFault::NONE == c.kind, ok);
                ExpectFault(c, validator.GetFault());
            }
        }
    }
}

TEST(TextValidatorTest, AResetValidatorStartsAFreshText)
{
    TextValidator validator(ENC_UTF_8);
    // A trailing lead byte is not yet a fault, since its continuation may come in the next piece.
    EXPECT_TRUE(validator.Feed("a\xC3", 2));
    // Drops the pending C3; otherwise the next byte, b, would be a wrong continuation.
    validator.Reset();
    EXPECT_TRUE(validator.Feed("b", 1));
    EXPECT_TRUE(validator.Finish());
    EXPECT_FALSE(validator.Feed("\x80", 1));
    // The count restarted with Reset: b is position 0 and the stray byte 1. Counting on from the
    // first text would have given 3.
    EXPECT_EQ(1, validator.GetFault().position);
}

// The raised error carries the caller's state, row and column, and the position counted from 1.
TEST(TextValidatorTest, AFaultIsRaisedWithItsPositionFromOne)
{
    TextFault const fault = TextValidator::Check("ab\x80", 3, ENC_UTF_8);
    try
    {
        // The fault's position is 2, counted from 0, and is expected below as the parameter "3";
        // the value 0x80 is expected as hex digits without a prefix.
        TextValidator::Throw(fault, SQLState("22018"), 4, 2);
        FAIL() << "nothing raised";
    }
    catch (ErrorException const& e)
    {
        EXPECT_STREQ("22018", e.GetSQLState().c_str());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_EQ("TextInvalidUtf8", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
        // Asserted rather than expected, because the lines below index both parameters.
        ASSERT_EQ(2u, e.GetMessageParams().size());
        EXPECT_EQ("3", e.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8));
        EXPECT_EQ("80", e.GetMessageParams()[1].GetAsAnsiString(ENC_UTF_8));
        EXPECT_EQ(4, e.GetRowNumber());
        EXPECT_EQ(2, e.GetColumnNumber());
    }
}
