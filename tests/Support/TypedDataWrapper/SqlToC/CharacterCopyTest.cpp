/*
 * Checks character data bound to character buffers, both copied in one encoding and transcoded
 * between two. Copy and Transcode each return a deferred call, and a row pairs it with the
 * expected diagnostic, target bytes and length. The length is that of the whole converted value
 * without its terminator, even when the buffer cuts it short or there is no buffer.
 */
#include "SqlToCTestSupport.h"

#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    template <int N>
    std::function<Outcome()> Copy(const std::vector<unsigned char>& in_text, size_t in_buffer,
                                  bool in_nullTarget = false)
    {
        // Captures by value because the call runs after Copy has returned and its parameters are
        // gone. The functor is built inside, so each run starts from a fresh one.
        return [=]()
        {
            CharToCharIdentEncCvtFunctor<N> functor;
            functor.m_targetLength = static_cast<int64_t>(in_buffer);
            // The copy reads its own buffer length, never the one passed in.
            return Call(functor, in_text.data(), static_cast<int64_t>(in_text.size()), in_buffer, 9999, in_nullTarget);
        };
    }

    std::function<Outcome()> Transcode(const std::vector<unsigned char>& in_text, EncodingType in_from,
                                       EncodingType in_to, size_t in_buffer, bool in_nullTarget = false)
    {
        return [=]()
        {
            // No target length is set here, unlike in Copy: the buffer size goes in as the length
            // argument.
            CharToFromWCharCvtFunctor functor;
            functor.m_sourceEncoding = in_from;
            functor.m_targetEncoding = in_to;
            return Call(functor, in_text.data(), static_cast<int64_t>(in_text.size()), in_buffer,
                        static_cast<int64_t>(in_buffer), in_nullTarget);
        };
    }

    std::vector<unsigned char> Bytes(const std::string& in_text)
    {
        return std::vector<unsigned char>(in_text.begin(), in_text.end());
    }
}

TEST(CharacterCopyTest, SameEncodingCopiesWholeCodeUnitsAndATerminator)
{
    const std::vector<unsigned char> ten = Bytes("0123456789");
    // Room is counted in whole code units, one of them kept for the terminator. With 2-byte units,
    // 9 bytes hold 4 units, so 3 are copied and 8 bytes written. A single byte can't hold even the
    // terminator, so nothing is written, yet the length is still 2.
    RunCases({
        {"empty", Copy<1>({}, 1), "", {0}, 0},
        {"1-byte, 9 into 10", Copy<1>(Bytes("012345678"), 10), "", Text("012345678"), 9},
        {"1-byte, 10 into 10", Copy<1>(ten, 10), "01004", Text("012345678"), 10},
        {"2-byte, 10 into 9", Copy<2>(ten, 9), "01004", {'0', '1', '2', '3', '4', '5', 0, 0}, 10},
        {"4-byte, 8 into 10", Copy<4>(Bytes("abcdefgh"), 10), "01004", {'a', 'b', 'c', 'd', 0, 0, 0, 0}, 8},
        {"2-byte into 1 byte", Copy<2>(Bytes("ab"), 1), "01004", {}, 2},
        {"no buffer", Copy<4>(ten, 4, true), "", {}, 10},
    });
}

TEST(CharacterCopyTest, OtherEncodingsAreTranscoded)
{
    // Lengths count target bytes: abcdef is 12 in UTF-16 and 24 in UTF-32. Of 8 UTF-16 bytes, 2 go
    // to the terminator, which leaves room for abc.
    RunCases({
        {"UTF-8 abcdef into 8 UTF-16 bytes", Transcode(Bytes("abcdef"), ENC_UTF_8, ENC_UTF_16LE, 8), "01004",
         WideText("abc", 2), 12},
        {"UTF-8 abcdef into 14 UTF-16 bytes", Transcode(Bytes("abcdef"), ENC_UTF_8, ENC_UTF_16LE, 14), "",
         WideText("abcdef", 2), 12},
        {"UTF-16 to UTF-8", Transcode(WideText("hi", 2, false), ENC_UTF_16LE, ENC_UTF_8, 8), "", Text("hi"), 2},
        {"e-acute into latin1", Transcode({0xC3, 0xA9}, ENC_UTF_8, ENC_LATIN1, 4), "", {0xE9, 0}, 1},
        {"below one terminator", Transcode(Bytes("abc"), ENC_UTF_8, ENC_UTF_16LE, 1), "01004", {}, 6},
        // A wide buffer is filled in code units, half a surrogate pair included; 8-bit text is cut
        // before a character that does not fit.
        {"UTF-8 a and U+1F600 into 6 UTF-16 bytes",
         Transcode(Bytes(u8"a\U0001F600"), ENC_UTF_8, ENC_UTF_16LE, 6),
         "01004",
         {'a', 0, 0x3D, 0xD8, 0, 0},
         6},
        {"UTF-16 a and U+1F600 into 4 UTF-8 bytes",
         Transcode({'a', 0, 0x3D, 0xD8, 0x00, 0xDE}, ENC_UTF_16LE, ENC_UTF_8, 4),
         "01004",
         {'a', 0},
         5},
        {"no buffer measures the whole value",
         Transcode(Bytes("abcdef"), ENC_UTF_8, ENC_UTF_32LE, 0, true),
         "",
         {},
         24},
    });
}

TEST(CharacterCopyTest, LongValuesAreMeasuredWhole)
{
    // Longer than the 1024-byte passes that measure what did not fit.
    const std::vector<unsigned char> text(5000, 'x');
    // Ten bytes take four characters and a terminator; the reported length must still cover all
    // 5000 characters at 2 bytes each.
    const Outcome cut = Transcode(text, ENC_UTF_8, ENC_UTF_16LE, 10)();
    EXPECT_EQ("01004", cut.m_posted);
    EXPECT_EQ(10000, cut.m_length);
    const Outcome measured = Transcode(text, ENC_UTF_8, ENC_UTF_16LE, 0, true)();
    EXPECT_EQ(10000, measured.m_length);
}

TEST(CharacterCopyTest, TheCopyOrTheTranscodeIsChosenByEncoding)
{
    // Equal encodings give the code unit size in bytes, the kind of number Copy takes as N; 0
    // means a plain copy won't do.
    EXPECT_EQ(1, GetCharacterCopyUnit(ENC_UTF_8, ENC_UTF_8));
    EXPECT_EQ(2, GetCharacterCopyUnit(ENC_UTF_16BE, ENC_UTF_16BE));
    EXPECT_EQ(4, GetCharacterCopyUnit(ENC_UTF_32LE, ENC_UTF_32LE));
    EXPECT_EQ(1, GetCharacterCopyUnit(ENC_LATIN1, ENC_LATIN1));
    EXPECT_EQ(0, GetCharacterCopyUnit(ENC_UTF_8, ENC_UTF_16LE));
}
