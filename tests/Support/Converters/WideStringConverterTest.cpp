// The process's whole-string converter: fast paths, the ICU path, lengths, ASCII helpers, pools.

#include "ConverterTestUtil.h"

#include "Support/WideStringConverter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Kadro::Support;
using namespace ConverterTest;

namespace
{
    // Runs the converter in both directions and compares what it returns with literal bytes or
    // with ICU's own output. Text going out passes through Encode, which hands a test the reported
    // length, the truncation flag and the buffer with the bytes beyond the limit; text coming in
    // is converted by direct calls. GoogleTest builds a new fixture for each test, so a converter
    // and its pools never carry over, and the zero count in the pool test depends on that.
    class WideStringConverterTest : public ::testing::Test
    {
    protected:
        // The buffer is four bytes longer than the length the converter is told, and is filled
        // with 0xCC. With a length of 3 a test can still read out[3], and finding 0xCC there shows
        // that nothing was written past the limit.
        Bytes Encode(std::u16string const& in_text, EncodingType in_encoding, int in_bufferLength, int& out_result,
                     bool& out_truncated)
        {
            Bytes buffer(static_cast<size_t>(in_bufferLength) + 4, 0xCC);
            kadro_wstring text = FromU16(in_text);
            out_result =
                m_converter.ConvertFromWString(text, buffer.data(), in_bufferLength, in_encoding, out_truncated);
            return buffer;
        }

        WideStringConverter m_converter;
    };

    // The second row fits Latin-1. The third holds characters that windows-1252 places in 0x80 to
    // 0x9F and Latin-1 lacks. The fourth has surrogate pairs, and the empty one checks zero
    // lengths.
    const std::u16string SAMPLES[] = {
        u"plain ascii text",
        u"caf\u00e9 na\u00efve \u00fc\u00df\u00ff",
        u"\u20ac\u201a\u0192\u2026\u2030\u0160\u0152\u017d\u2018\u2019\u2122\u0161\u0153\u017e\u0178",
        u"\u4e2d\u6587 \u0939\u093f \U0001F600\U00010348 end",
        u"",
    };
}

TEST_F(WideStringConverterTest, NullAndEmptyInput)
{
    kadro_wstring out("x");
    m_converter.ConvertToWString(nullptr, 5, ENC_UTF_8, out);
    EXPECT_TRUE(out.IsNull());

    unsigned char const bytes[] = {'a'};
    // A valid pointer with length 0 gives an empty string, which is distinct from the null string
    // that a null pointer gives.
    m_converter.ConvertToWString(bytes, 0, ENC_UTF_8, out);
    EXPECT_FALSE(out.IsNull());
    EXPECT_EQ(0, out.GetLength());

    unsigned char buffer[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    // Starts as true so that the check below proves the call itself clears the flag.
    bool truncated = true;
    EXPECT_EQ(0, m_converter.ConvertFromWString(nullptr, 3, buffer, 4, ENC_UTF_8, truncated));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(0xCC, buffer[0]);
}

TEST_F(WideStringConverterTest, NulTerminatedInputIsMeasuredByCodeUnit)
{
    // In each of the wide rows a run of zero bytes straddles two units before the real terminator.
    // In the UTF-16LE row, offsets 1 and 2 are both zero, yet the text ends at offset 4, so a
    // search that stepped by bytes would stop too early.
    struct Case
    {
        EncodingType encoding;
        Bytes bytes;
        std::u16string expected;
    } const cases[] = {
        {ENC_UTF_8, {'a', 0xC3, 0xA9, 0, 'z'}, u"a\u00e9"},
        // 00 41 is one code unit: a zero first byte does not end UTF-16 text.
        {ENC_UTF_16LE, {0x41, 0x00, 0x00, 0x01, 0x00, 0x00, 0x42, 0x00}, u"A\u0100"},
        {ENC_UTF_16BE, {0x00, 0x41, 0x01, 0x00, 0x00, 0x00}, u"A\u0100"},
        {ENC_UTF_32LE, {0x41, 0, 0, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x42, 0, 0, 0}, u"A\u0100"},
    };
    for (auto const& c : cases)
    {
        kadro_wstring out;
        // A negative length makes the converter look for the terminator itself, and -3 shows that
        // this is not limited to -1.
        m_converter.ConvertToWString(c.bytes.data(), -3, c.encoding, out);
        EXPECT_EQ(c.expected, ToU16(out)) << c.encoding;
    }
}

TEST_F(WideStringConverterTest, BuiltInPathsAreByteExactWithIcuOnValidText)
{
    struct Enc
    {
        EncodingType encoding;
        char const* icuName;
        bool latinOnly;
    } const encodings[] = {
        {ENC_UTF_8, "UTF-8", false},        {ENC_UTF_16LE, "UTF-16LE", false},    {ENC_UTF_16BE, "UTF-16BE", false},
        {ENC_UTF_32LE, "UTF-32LE", false},  {ENC_UTF_32BE, "UTF-32BE", false},    {ENC_LATIN1, "ISO-8859-1", true},
        {ENC_CP1252, "windows-1252", true}, {ENC_IBM_5348, "windows-1252", true},
    };
    for (auto const& e : encodings)
    {
        for (std::u16string const& sample : SAMPLES)
        {
            std::u16string text = sample;
            if (e.latinOnly)
            {
                // Keep only what the code page can hold, so the text is valid for it.
                std::u16string kept;
                for (char16_t c : text)
                {
                    // Each unit is encoded alone. ICU writes 0x1A for a character these code pages
                    // lack, so that result drops the unit, and half a surrogate pair is dropped by
                    // its range. For ISO-8859-1 the euro sign goes, and the whole third sample
                    // becomes empty.
                    Bytes one = IcuEncode(e.icuName, std::u16string(1, c));
                    if ((c < 0xD800 || c > 0xDFFF) && one.size() == 1 && one[0] != 0x1A)
                    {
                        kept += c;
                    }
                }
                text = kept;
            }
            Bytes expected = IcuEncode(e.icuName, text);
            // Using the upper bound as the buffer size keeps UTF-8 on the built-in path and also
            // proves that the bound is large enough.
            int size = m_converter.GetUpperBoundLengthAsEncoding(FromU16(text), e.encoding);
            int result = 0;
            bool truncated = true;
            Bytes out = Encode(text, e.encoding, size, result, truncated);
            // This has to stop the test on a mismatch, because result is used below as the end of
            // an iterator range.
            ASSERT_EQ(static_cast<int>(expected.size()), result) << e.icuName;
            EXPECT_FALSE(truncated);
            EXPECT_EQ(expected, Bytes(out.begin(), out.begin() + result)) << e.icuName;
            EXPECT_EQ(static_cast<int>(expected.size()), m_converter.GetLengthAsEncoding(FromU16(text), e.encoding));

            kadro_wstring back;
            m_converter.ConvertToWString(expected.data(), static_cast<int>(expected.size()), e.encoding, back);
            EXPECT_EQ(text, ToU16(back)) << e.icuName;
        }
    }

    // Every byte of the two code pages decodes as ICU decodes it.
    Bytes all;
    for (int b = 1; b < 256; ++b)
    {
        // These five bytes have no character assigned in windows-1252. Leaving them out, along
        // with zero, gives 250 bytes to compare.
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
        {
            all.push_back(static_cast<unsigned char>(b));
        }
    }
    for (auto e : {ENC_LATIN1, ENC_CP1252})
    {
        kadro_wstring out;
        m_converter.ConvertToWString(all.data(), static_cast<int>(all.size()), e, out);
        EXPECT_EQ(IcuDecode(ENC_LATIN1 == e ? "ISO-8859-1" : "windows-1252", all), ToU16(out));
    }
}

TEST_F(WideStringConverterTest, Utf16LeCopyTruncatesToWholeCodeUnits)
{
    int result = 0;
    bool truncated = false;
    // Three units need 6 bytes and 5 are offered, so two whole units are written and the fifth
    // byte stays 0xCC. The result is the 4 bytes written, not the 6 needed.
    Bytes out = Encode(u"abc", ENC_UTF_16LE, 5, result, truncated);
    EXPECT_EQ(4, result);
    EXPECT_TRUE(truncated);
    EXPECT_EQ((Bytes{'a', 0, 'b', 0, 0xCC}), Bytes(out.begin(), out.begin() + 5));

    out = Encode(u"abc", ENC_UTF_16LE, 1, result, truncated);
    EXPECT_EQ(0, result);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(0xCC, out[0]);
}

TEST_F(WideStringConverterTest, TerminatorAndTruncationByPath)
{
    int result = 0;
    bool truncated = true;
    // General path, exact fit: no truncation and no terminator.
    Bytes out = Encode(u"\u0104bc", ENC_ISO_8859_2, 3, result, truncated);
    EXPECT_EQ(3, result);
    EXPECT_FALSE(truncated);
    EXPECT_EQ((Bytes{0xA1, 'b', 'c', 0xCC}), Bytes(out.begin(), out.begin() + 4));

    // General path with room to spare adds a NUL.
    out = Encode(u"\u0104bc", ENC_ISO_8859_2, 6, result, truncated);
    EXPECT_EQ(3, result);
    EXPECT_EQ(0, out[3]);

    // General path, truncated: the full length comes back.
    out = Encode(u"\u0104bcdef", ENC_ISO_8859_2, 3, result, truncated);
    // The result is the 6 bytes the whole text needs although the limit is 3, so here it must not
    // be taken as the count of bytes written.
    EXPECT_EQ(6, result);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(0xCC, out[3]);

    // Built-in path: no terminator.
    out = Encode(u"abc", ENC_LATIN1, 6, result, truncated);
    EXPECT_EQ(3, result);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(0xCC, out[3]);

    // A character latin1 cannot hold is 0x1A on the built-in path.
    out = Encode(u"a\u0100", ENC_LATIN1, 2, result, truncated);
    EXPECT_EQ(2, result);
    EXPECT_EQ(0x1A, out[1]);

    // Below the built-in bound (3 bytes per unit) UTF-8 goes through ICU and truncates exactly.
    out = Encode(u"\u00e9\u00e9", ENC_UTF_8, 3, result, truncated);
    // Two units have a bound of 6, above the 3 bytes offered. The text really takes 2 + 2 = 4
    // bytes, and that full length is returned.
    EXPECT_TRUE(truncated);
    EXPECT_EQ(4, result);
}

TEST_F(WideStringConverterTest, UpperBoundsAndExactLengths)
{
    kadro_wstring text = FromU16(u"ab\u00e9\U0001F600"); // 5 code units
    EXPECT_EQ(10, m_converter.GetUpperBoundLengthAsEncoding(text, ENC_UTF_16LE));
    // The bound is 5 units times 3, while the exact length below is 1 + 1 + 2 + 4 = 8, because the
    // surrogate pair becomes one four-byte sequence.
    EXPECT_EQ(15, m_converter.GetUpperBoundLengthAsEncoding(text, ENC_UTF_8));
    EXPECT_EQ(5, m_converter.GetUpperBoundLengthAsEncoding(text, ENC_LATIN1));
    EXPECT_EQ(5, m_converter.GetUpperBoundLengthAsEncoding(text, ENC_IBM_5348));
    EXPECT_EQ(10, m_converter.GetUpperBoundLengthAsEncoding(text, ENC_UTF_16BE));
    EXPECT_EQ(20, m_converter.GetUpperBoundLengthAsEncoding(text, ENC_UTF_32LE));
    EXPECT_EQ(8, m_converter.GetLengthAsEncoding(text, ENC_UTF_8));
    EXPECT_EQ(16, m_converter.GetLengthAsEncoding(text, ENC_UTF_32BE));
    // No built-in size: the exact length.
    kadro_wstring latin2 = FromU16(u"\u0104b");
    EXPECT_EQ(2, m_converter.GetUpperBoundLengthAsEncoding(latin2, ENC_ISO_8859_2));
    EXPECT_EQ(0, m_converter.GetLengthAsEncoding(kadro_wstring(), ENC_UTF_8));
}

TEST_F(WideStringConverterTest, AsciiHelpers)
{
    unsigned char wide[8];
    EXPECT_TRUE(m_converter.ConvertFromASCIIString("AB", 2, wide, 6, ENC_UTF_16BE, true));
    EXPECT_EQ((Bytes{0, 'A', 0, 'B', 0, 0}), Bytes(wide, wide + 6));
    std::fill(wide, wide + 8, 0xCC);
    // Two characters and a terminator take 6 bytes, so 5 is one short. The call fails and leaves
    // the 5 bytes zeroed, without a partial "AB".
    EXPECT_FALSE(m_converter.ConvertFromASCIIString("AB", 2, wide, 5, ENC_UTF_16BE, true));
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0xCC}), Bytes(wide, wide + 6));
    EXPECT_TRUE(m_converter.ConvertFromASCIIString("AB", 2, wide, 8, ENC_UTF_32LE, false));
    EXPECT_EQ((Bytes{'A', 0, 0, 0, 'B', 0, 0, 0}), Bytes(wide, wide + 8));
    EXPECT_TRUE(m_converter.ConvertFromASCIIString("AB", -1, wide, 8, ENC_UTF_32LE, false));

    unsigned char const units[] = {0x41, 0, 0x42, 0, 0x00, 0x01};
    char ascii[5];
    std::fill(ascii, ascii + 5, 'x');
    // The third unit is U+0100, which is not ASCII. The call fails but keeps the characters before
    // it, whereas the size failure below leaves the buffer untouched.
    EXPECT_FALSE(m_converter.ConvertToASCIIString(units, 6, ENC_UTF_16LE, ascii, 4));
    EXPECT_EQ(std::string("AB\0\0", 4), std::string(ascii, 4));
    std::fill(ascii, ascii + 5, 'x');
    EXPECT_FALSE(m_converter.ConvertToASCIIString(units, 6, ENC_UTF_16LE, ascii, 3));
    EXPECT_EQ('x', ascii[0]);
    EXPECT_TRUE(m_converter.ConvertToASCIIString(units, 4, ENC_UTF_16LE, ascii, 3));
    EXPECT_EQ(std::string("AB"), std::string(ascii));
    unsigned char const be[] = {0, 0, 0, 0x43};
    EXPECT_TRUE(m_converter.ConvertToASCIIString(be, 4, ENC_UTF_32BE, ascii, 2));
    EXPECT_EQ(std::string("C"), std::string(ascii));
}

TEST_F(WideStringConverterTest, PoolsKeepConvertersAndSkipIcuForBuiltIns)
{
    unsigned char const utf8[] = {'a', 0xC3, 0xA9};
    kadro_wstring out;
    m_converter.ConvertToWString(utf8, 3, ENC_UTF_8, out);
    EXPECT_EQ(0u, m_converter.GetPooledConverterCount(ENC_UTF_8));

    auto work = [this]()
    {
        for (int i = 0; i < 200; ++i)
        {
            unsigned char const latin2[] = {0xA1, 'b', 'c'};
            kadro_wstring text;
            m_converter.ConvertToWString(latin2, 3, ENC_ISO_8859_2, text);
            EXPECT_EQ(u"\u0104bc", ToU16(text));
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    size_t pooled = m_converter.GetPooledConverterCount(ENC_ISO_8859_2);
    // Two threads need at most two converters at once, so a third would mean an idle one was not
    // reused. One is enough if the threads never overlap.
    EXPECT_GE(pooled, 1u);
    EXPECT_LE(pooled, 2u);
}
