// The built-in converters' rules for each encoding, invalid input and the stop results.

#include "Tools/KadroCharsetConverters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    typedef std::vector<unsigned char> ByteText;

    // What one call leaves behind. A converter may stop early, so the bytes read are checked apart
    // from the bytes written.
    struct Outcome
    {
        int result;
        size_t consumed;
        ByteText output;
    };

    Outcome ConvertOnce(kdconv_fn in_fn, ByteText const& in_source, int in_final, size_t in_room = 256)
    {
        // A writable copy, since BUF takes a non-const pointer and the caller's bytes are const.
        ByteText source(in_source);
        // Guard bytes show any write past the room.
        ByteText target(in_room + 8, 0xEE);
        BUF src = {source.data(), source.size(), BUF_MAPPED, 0, source.size()};
        // The converter is told in_room, not the real size, so the 8 guard bytes lie past the
        // limit it knows.
        BUF dst = {target.data(), in_room, BUF_MAPPED, 0, 0};
        Outcome outcome;
        outcome.result = in_fn(&src, &dst, in_final);
        outcome.consumed = src.get;
        outcome.output.assign(target.begin(), target.begin() + dst.put);
        // Starts at dst.put and not at in_room, so bytes of a half-written character inside the
        // room are caught too. With room 3 and a surrogate pair to write, put stays 0 and all 11
        // bytes must still hold EE.
        for (size_t i = dst.put; i < target.size(); ++i)
        {
            EXPECT_EQ(0xEE, target[i]) << "written past the last whole character at " << i;
        }
        return outcome;
    }

    // Turns bytes into text such as "1A FF", so that a failed comparison can be read directly. No
    // bytes give an empty string.
    std::string Hex(ByteText const& in_bytes)
    {
        static char const digits[] = "0123456789ABCDEF";
        std::string text;
        for (unsigned char b : in_bytes)
        {
            if (!text.empty())
                text += ' ';
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    }

    // One row of the rules table: the call's arguments, then the result, the bytes read and the
    // exact output it must give.
    struct Case
    {
        char const* name;
        kdconv_fn fn;
        ByteText source;
        int final;
        // Target size in bytes. Most rows use 64, which is ample; the small values are there to
        // force a full target or to show that nothing needs writing.
        size_t room;
        int result;
        size_t consumed;
        ByteText output;
    };

    // U+FFFD in UTF-16LE.
    ByteText const R16 = {0xFD, 0xFF};
}

// The UTF-8 rows fix how many replacement characters bad input gives. A lead with its continuation
// bytes counts as one even when the value is illegal: E0 80 AF, ED A0 80 and F4 90 80 80 each give
// a single FFFD. FF takes no continuation, so FF 80 gives two, as do the stray bytes 80 BF. A byte
// that cannot continue a sequence is read again as its own character: E2 28 A1 gives FFFD, 28,
// FFFD.
TEST(CharsetConverters, RulesTable)
{
    // An unfinished character stays unread until the final call, which replaces it. UTF-16 differs
    // for an odd last byte: it is half a unit, so even the final call reports it as incomplete and
    // leaves it unread. For 3D D8 41 the final call reads 2 bytes and replaces the high surrogate,
    // while an earlier call reads none, because 41 may begin the low surrogate.
    Case const cases[] = {
        // UTF-8 decoding.
        {"lone C3 waits", utf8_utf16, {0xC3}, 0, 64, KDCONV_INCOMPLETE, 0, {}},
        {"lone C3 final", utf8_utf16, {0xC3}, 1, 64, KDCONV_OK, 1, R16},
        {"a then lone C3", utf8_utf16, {0x61, 0xC3}, 0, 64, KDCONV_INCOMPLETE, 1, {0x61, 0}},
        {"E2 28 A1", utf8_utf16, {0xE2, 0x28, 0xA1}, 0, 64, KDCONV_OK, 3, {0xFD, 0xFF, 0x28, 0, 0xFD, 0xFF}},
        {"overlong C0 AF", utf8_utf16, {0xC0, 0xAF}, 1, 64, KDCONV_OK, 2, R16},
        {"overlong E0 80 AF", utf8_utf16, {0xE0, 0x80, 0xAF}, 1, 64, KDCONV_OK, 3, R16},
        {"surrogate ED A0 80", utf8_utf16, {0xED, 0xA0, 0x80}, 1, 64, KDCONV_OK, 3, R16},
        {"above 10FFFF", utf8_utf16, {0xF4, 0x90, 0x80, 0x80}, 1, 64, KDCONV_OK, 4, R16},
        {"five-byte form",
         utf8_utf16,
         {0xF8, 0x88, 0x80, 0x80, 0x80, 0x41},
         1,
         64,
         KDCONV_OK,
         6,
         {0xFD, 0xFF, 0x41, 0}},
        {"FE lead", utf8_utf16, {0xFE, 0x41}, 0, 64, KDCONV_OK, 2, {0xFD, 0xFF, 0x41, 0}},
        {"FF byte", utf8_utf16, {0xFF, 0x80}, 0, 64, KDCONV_OK, 2, {0xFD, 0xFF, 0xFD, 0xFF}},
        {"stray continuation", utf8_utf16, {0x80, 0xBF}, 0, 64, KDCONV_OK, 2, {0xFD, 0xFF, 0xFD, 0xFF}},
        {"truncated 4-byte stopped by ASCII",
         utf8_utf16,
         {0xF0, 0x9F, 0x98, 0x41},
         0,
         64,
         KDCONV_OK,
         4,
         {0xFD, 0xFF, 0x41, 0}},
        {"truncated 4-byte at end waits", utf8_utf16, {0x41, 0xF0, 0x9F, 0x98}, 0, 64, KDCONV_INCOMPLETE, 1, {0x41, 0}},
        {"truncated 4-byte at end final", utf8_utf16, {0xF0, 0x9F, 0x98}, 1, 64, KDCONV_OK, 3, R16},
        {"BOM is a character", utf8_utf16, {0xEF, 0xBB, 0xBF}, 0, 64, KDCONV_OK, 3, {0xFF, 0xFE}},
        {"pair", utf8_utf16, {0xF0, 0x9F, 0x98, 0x80}, 0, 64, KDCONV_OK, 4, {0x3D, 0xD8, 0x00, 0xDE}},
        {"pair without room", utf8_utf16, {0xF0, 0x9F, 0x98, 0x80}, 0, 3, KDCONV_TARGET_FULL, 0, {}},
        {"pair BE", utf8_utf16be, {0xF0, 0x9F, 0x98, 0x80}, 0, 64, KDCONV_OK, 4, {0xD8, 0x3D, 0xDE, 0x00}},
        {"UTF-32LE", utf8_utf32, {0xF0, 0x9F, 0x98, 0x80}, 0, 64, KDCONV_OK, 4, {0x00, 0xF6, 0x01, 0x00}},
        {"UTF-32BE", utf8_utf32be, {0xC3, 0xA9}, 0, 64, KDCONV_OK, 2, {0x00, 0x00, 0x00, 0xE9}},
        {"UTF-32 room 3", utf8_utf32, {0x41}, 0, 3, KDCONV_TARGET_FULL, 0, {}},
        {"FFFD to latin1", utf8_latin1, {0xC0, 0xAF, 0xC3, 0xBF}, 0, 64, KDCONV_OK, 4, {0x1A, 0xFF}},
        {"euro to cp1252", utf8_cp1252, {0xE2, 0x82, 0xAC}, 0, 64, KDCONV_OK, 3, {0x80}},
        {"3-byte to UTF-8 room 2", utf16_utf8, {0xAC, 0x20}, 0, 2, KDCONV_TARGET_FULL, 0, {}},

        // UTF-16 decoding.
        {"high surrogate at end waits", utf16_utf8, {0x3D, 0xD8}, 0, 64, KDCONV_INCOMPLETE, 0, {}},
        {"high surrogate at end final", utf16_utf8, {0x3D, 0xD8}, 1, 64, KDCONV_OK, 2, {0xEF, 0xBF, 0xBD}},
        {"high surrogate then A", utf16_utf8, {0x3D, 0xD8, 0x41, 0x00}, 0, 64, KDCONV_OK, 4, {0xEF, 0xBF, 0xBD, 0x41}},
        {"lone low surrogate", utf16_utf8, {0x00, 0xDE, 0x41, 0x00}, 0, 64, KDCONV_OK, 4, {0xEF, 0xBF, 0xBD, 0x41}},
        {"pair to UTF-8", utf16_utf8, {0x3D, 0xD8, 0x00, 0xDE}, 0, 64, KDCONV_OK, 4, {0xF0, 0x9F, 0x98, 0x80}},
        {"odd trailing byte", utf16_utf8, {0x41, 0x00, 0x42, 0x00, 0x43}, 0, 64, KDCONV_INCOMPLETE, 4, {0x41, 0x42}},
        {"odd trailing byte final",
         utf16_utf8,
         {0x41, 0x00, 0x42, 0x00, 0x43},
         1,
         64,
         KDCONV_INCOMPLETE,
         4,
         {0x41, 0x42}},
        {"high surrogate and odd byte final",
         utf16_utf8,
         {0x3D, 0xD8, 0x41},
         1,
         64,
         KDCONV_INCOMPLETE,
         2,
         {0xEF, 0xBF, 0xBD}},
        {"high surrogate and odd byte", utf16_utf8, {0x3D, 0xD8, 0x41}, 0, 64, KDCONV_INCOMPLETE, 0, {}},
        {"BE odd trailing byte", utf16be_utf8, {0x00, 0x41, 0x00}, 1, 64, KDCONV_INCOMPLETE, 2, {0x41}},
        {"BE pair", utf16be_utf8, {0xD8, 0x3D, 0xDE, 0x00}, 0, 64, KDCONV_OK, 4, {0xF0, 0x9F, 0x98, 0x80}},
        {"BE high surrogate at end", utf16be_utf8, {0xD8, 0x3D}, 0, 64, KDCONV_INCOMPLETE, 0, {}},
        {"BE lone low", utf16be_latin1, {0xDC, 0x00, 0x00, 0xE9}, 0, 64, KDCONV_OK, 4, {0x1A, 0xE9}},
        {"U+0100 to latin1", utf16_latin1, {0x00, 0x01}, 0, 64, KDCONV_OK, 2, {0x1A}},
        {"U+20AC to cp1252", utf16_cp1252, {0xAC, 0x20}, 0, 64, KDCONV_OK, 2, {0x80}},
        {"U+00A4 to cp1252", utf16_cp1252, {0xA4, 0x00}, 0, 64, KDCONV_OK, 2, {0xA4}},
        {"U+0081 to cp1252", utf16_cp1252, {0x81, 0x00}, 0, 64, KDCONV_OK, 2, {0x81}},
        {"U+0080 to cp1252", utf16_cp1252, {0x80, 0x00}, 0, 64, KDCONV_OK, 2, {0x1A}},
        {"U+0100 to cp1252", utf16_cp1252, {0x00, 0x01}, 0, 64, KDCONV_OK, 2, {0x1A}},
        {"supplementary to cp1252", utf16_cp1252, {0x3D, 0xD8, 0x00, 0xDE}, 0, 64, KDCONV_OK, 4, {0x1A}},
        {"BE to cp1252", utf16be_cp1252, {0x21, 0x22}, 0, 64, KDCONV_OK, 2, {0x99}},
        {"latin1 target full", utf16_latin1, {0x41, 0x00, 0x42, 0x00}, 0, 1, KDCONV_TARGET_FULL, 2, {0x41}},

        // Single-byte sources.
        {"cp1252 80 to UTF-8", cp1252_utf8, {0x80}, 0, 64, KDCONV_OK, 1, {0xE2, 0x82, 0xAC}},
        {"cp1252 9D to UTF-8", cp1252_utf8, {0x9D}, 0, 64, KDCONV_OK, 1, {0xC2, 0x9D}},
        {"cp1252 80 to latin1", cp1252_latin1, {0x80, 0x9D, 0xE9}, 0, 64, KDCONV_OK, 3, {0x1A, 0x9D, 0xE9}},
        {"cp1252 to UTF-16BE", cp1252_utf16be, {0x80, 0x41}, 0, 64, KDCONV_OK, 2, {0x20, 0xAC, 0x00, 0x41}},
        {"cp1252 to UTF-16LE", cp1252_utf16, {0x9F}, 0, 64, KDCONV_OK, 1, {0x78, 0x01}},
        {"latin1 80 to cp1252", latin1_cp1252, {0x80, 0x81, 0xA4}, 0, 64, KDCONV_OK, 3, {0x1A, 0x81, 0xA4}},
        {"latin1 to UTF-8", latin1_utf8, {0xFF, 0x00}, 0, 64, KDCONV_OK, 2, {0xC3, 0xBF, 0x00}},
        {"latin1 to UTF-8 room 1", latin1_utf8, {0x41, 0xFF}, 0, 2, KDCONV_TARGET_FULL, 1, {0x41}},
        {"latin1 to UTF-32BE", latin1_utf32be, {0xE9}, 0, 64, KDCONV_OK, 1, {0, 0, 0, 0xE9}},
        {"latin1 to UTF-32LE", latin1_utf32, {0xE9}, 0, 64, KDCONV_OK, 1, {0xE9, 0, 0, 0}},
        {"latin1 to UTF-16BE", latin1_utf16be, {0xE9}, 0, 64, KDCONV_OK, 1, {0, 0xE9}},
        {"latin1 to UTF-16LE", latin1_utf16, {0xE9}, 0, 64, KDCONV_OK, 1, {0xE9, 0}},
        {"empty source", latin1_utf16, {}, 1, 0, KDCONV_OK, 0, {}},

        // Default-ignorable characters a single-byte target cannot hold are left out (as ICU does).
        {"ZWSP to latin1", utf8_latin1, {0xE2, 0x80, 0x8B, 0x41}, 0, 64, KDCONV_OK, 4, {0x41}},
        {"BOM to cp1252", utf8_cp1252, {0xEF, 0xBB, 0xBF}, 0, 64, KDCONV_OK, 3, {}},
        {"tag to cp1252", utf16_cp1252, {0x40, 0xDB, 0x01, 0xDC}, 0, 0, KDCONV_OK, 4, {}},
        {"soft hyphen kept", utf16_latin1, {0xAD, 0x00}, 0, 64, KDCONV_OK, 2, {0xAD}},
        {"FFFD substituted", utf16_latin1, {0xFD, 0xFF}, 0, 64, KDCONV_OK, 2, {0x1A}},
    };
    // Three rules to know when reading a failed row. F0 9F 98 80 is U+1F600; less 10000 it is
    // F600, whose upper ten bits 3D and lower ten bits 200 give D83D DE00. A single-byte target
    // takes 1A for a character it lacks, so U+0080 gives 1A in cp1252, where byte 80 is the euro
    // sign. Default-ignorable characters write nothing, which is why the tag row succeeds with no
    // room at all.
    for (Case const& c : cases)
    {
        Outcome const outcome = ConvertOnce(c.fn, c.source, c.final, c.room);
        // Non-fatal checks, so one bad row does not hide the rows after it; the name tells which
        // row failed.
        EXPECT_EQ(c.result, outcome.result) << c.name;
        EXPECT_EQ(c.consumed, outcome.consumed) << c.name;
        EXPECT_EQ(Hex(c.output), Hex(outcome.output)) << c.name;
    }
}

// Two bytes that decoded to the same character could not both come back, so this shows that the
// mapping is one to one over all 256 bytes. It does not show which character a byte means; the
// rules table does that for chosen bytes.
TEST(CharsetConverters, EveryCp1252ByteRoundTrips)
{
    for (int b = 0; b < 256; ++b)
    {
        Outcome const wide = ConvertOnce(cp1252_utf16, {static_cast<unsigned char>(b)}, 1);
        // Fatal, because the output of this call is the input of the next one.
        ASSERT_EQ(KDCONV_OK, wide.result);
        Outcome const back = ConvertOnce(utf16_cp1252, wide.output, 1);
        EXPECT_EQ(Hex({static_cast<unsigned char>(b)}), Hex(back.output)) << "byte " << b;
        // The same trip through UTF-8, where a byte such as 9D travels as C2 9D and 80 as the
        // three bytes E2 82 AC.
        Outcome const utf8 = ConvertOnce(cp1252_utf8, {static_cast<unsigned char>(b)}, 1);
        Outcome const back8 = ConvertOnce(utf8_cp1252, utf8.output, 1);
        EXPECT_EQ(Hex({static_cast<unsigned char>(b)}), Hex(back8.output)) << "byte " << b;
    }
}

TEST(CharsetConverters, AsciiBlocksMatchCharacterRules)
{
    // Runs long enough for the block path, broken by other characters at every offset.
    for (size_t breakAt = 0; breakAt < 40; ++breakAt)
    {
        ByteText source;
        for (size_t i = 0; i < 40; ++i)
        {
            // Puts C3 A9, which is U+00E9, before the letter at breakAt. The source is then 42
            // bytes and 41 characters, with ASCII runs of breakAt and 40 - breakAt letters around
            // the break.
            if (i == breakAt)
            {
                source.push_back(0xC3);
                source.push_back(0xA9);
            }
            // Neighbouring letters differ, so a block that was shifted, lost or written twice
            // would change the result.
            source.push_back(static_cast<unsigned char>('a' + i % 26));
        }
        Outcome const wide = ConvertOnce(utf8_utf16, source, 1);
        ASSERT_EQ(KDCONV_OK, wide.result);
        // 41 characters of two bytes each.
        ASSERT_EQ(82u, wide.output.size());
        // The characters before the break take two bytes each, so the low byte of U+00E9 sits at 2
        // * breakAt: for a break at 3, bytes 6 and 7 hold E9 00.
        EXPECT_EQ(0xE9, wide.output[2 * breakAt]);
        EXPECT_EQ(0x00, wide.output[2 * breakAt + 1]);
        // The way back exercises the UTF-16 reader on the same runs and must restore the source
        // exactly.
        Outcome const back = ConvertOnce(utf16_utf8, wide.output, 1);
        EXPECT_EQ(Hex(source), Hex(back.output));

        // A target that is full in the middle of a block.
        for (size_t room : {size_t(15), size_t(16), size_t(17), size_t(33)})
        {
            Outcome const part = ConvertOnce(utf8_utf32, source, 1, room);
            EXPECT_EQ(KDCONV_TARGET_FULL, part.result);
            EXPECT_EQ(0u, part.output.size() % 4);
            // Converts just the bytes reported as read, with ample room, and expects the same
            // output: bytes read and bytes written must describe the same characters. The final
            // flag matters, since a count ending between C3 and A9 would add a replacement
            // character and fail the comparison.
            Outcome const whole = ConvertOnce(utf8_utf32, ByteText(source.begin(), source.begin() + part.consumed), 1);
            EXPECT_EQ(Hex(whole.output), Hex(part.output));
        }
    }
}

TEST(CharsetConverters, ProcAndSize)
{
    // The sizes allow for the worst case. Ten bytes of UTF-16 are five units of up to three UTF-8
    // bytes, which makes 15. Three bytes of UTF-8 may be three ASCII characters, which makes 6
    // bytes of UTF-16.
    EXPECT_EQ(15, kdconv_size(1, 0, 10));
    EXPECT_EQ(6, kdconv_size(0, 1, 3));
    // An index past 6 on either side gives -1, so a caller must check for it before using the
    // answer as a buffer size.
    EXPECT_EQ(-1, kdconv_size(7, 1, 3));
    EXPECT_EQ(-1, kdconv_size(1, 7, 3));
    // Four bytes of UTF-32 are one character and so one Latin-1 byte.
    EXPECT_EQ(1, kdconv_size(3, 5, 4));
    EXPECT_EQ(0, kdconv_size(3, 5, 0));
    EXPECT_EQ(12, kdconv_size(3, 4, 12)); // answered for a pair without a function too
    // Null covers both a valid pair that has no converter and an index out of range, so callers
    // need to test the pointer before calling.
    EXPECT_EQ(nullptr, kdconv_proc(3, 0));
    EXPECT_EQ(nullptr, kdconv_proc(0, 0));
    EXPECT_EQ(nullptr, kdconv_proc(7, 0));
    EXPECT_EQ(nullptr, kdconv_proc(0, 7));
    EXPECT_EQ(nullptr, kdconv_proc(6, 3));
    // One pair from each of three sources is compared by address, which ties the index numbers to
    // named functions: 0 to 1 is UTF-8 to UTF-16LE.
    EXPECT_EQ(reinterpret_cast<void*>(utf8_utf16), reinterpret_cast<void*>(kdconv_proc(0, 1)));
    EXPECT_EQ(reinterpret_cast<void*>(cp1252_latin1), reinterpret_cast<void*>(kdconv_proc(6, 5)));
    EXPECT_EQ(reinterpret_cast<void*>(utf16be_cp1252), reinterpret_cast<void*>(kdconv_proc(2, 6)));

    int functions = 0;
    // Asks for all 49 combinations of the seven encodings, so an entry added or lost anywhere
    // changes the total.
    for (unsigned s = 0; s < 7; ++s)
        for (unsigned t = 0; t < 7; ++t)
            functions += kdconv_proc(s, t) ? 1 : 0;
    EXPECT_EQ(22, functions);
}
