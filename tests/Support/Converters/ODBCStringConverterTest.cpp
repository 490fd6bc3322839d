// SQLWCHAR and SQLCHAR buffers at the ODBC boundary, for 2-byte (unixODBC) and 4-byte (iODBC)
// SQLWCHAR alike.

#include "ConverterTestUtil.h"

#include "Support/ODBCStringConverter.h"
#include "Support/WideStringConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Kadro::Support;
using namespace ConverterTest;

namespace
{
    // One SQLWCHAR layout to test under. The three fields must agree: encoding is what the library
    // is told, icuName is the reference codec for the same byte layout, and unit is its code unit
    // size in bytes, which the tests use to turn character counts into bytes.
    struct WideEncoding
    {
        EncodingType encoding;
        char const* icuName;
        size_t unit;
    };

    // Runs each test once per layout with the library's driver manager encoding switched to match.
    // Expected bytes come from the reference codec through Wide, not from the converter under
    // test, so a mistake in the converter cannot hide in the expectation.
    class ODBCStringConverterTest : public ::testing::TestWithParam<WideEncoding>
    {
    protected:
        void SetUp() override
        {
            // The encoding is a static shared by the whole process, so the old value is kept
            // before it is overwritten. Without the restore in TearDown, tests that run later in
            // the same process would inherit this parameter's encoding.
            m_saved = kadro_wstring::s_driverManagerEncoding;
            kadro_wstring::s_driverManagerEncoding = GetParam().encoding;
            // Built after the encoding is set, so the converter starts life under the layout being
            // tested.
            m_converter.reset(new ODBCStringConverter(m_wide));
        }

        void TearDown() override
        {
            // The converter goes first, while the encoding it worked under is still in place and
            // m_wide, which it was constructed from, is still alive.
            m_converter.reset();
            kadro_wstring::s_driverManagerEncoding = m_saved;
        }

        Bytes Wide(std::u16string const& in_text) { return IcuEncode(GetParam().icuName, in_text); }

        // Characters (code points) of the text, each as its SQLWCHAR bytes.
        std::vector<Bytes> Characters(std::u16string const& in_text)
        {
            std::vector<Bytes> result;
            for (size_t i = 0; i < in_text.size(); ++i)
            {
                // A high surrogate takes the next unit with it without checking that it is a low
                // one, so the text passed in must be well formed. For 0061 D83D DE00 the steps are
                // n = 1, then n = 2, which gives two entries: 2 and 4 bytes in UTF-16LE, 4 and 4
                // in UTF-32LE.
                size_t n = ((in_text[i] >= 0xD800) && (in_text[i] <= 0xDBFF) && (i + 1 < in_text.size())) ? 2 : 1;
                result.push_back(Wide(in_text.substr(i, n)));
                // The loop adds one itself, so this adds 1 for a pair and 0 otherwise.
                i += n - 1;
            }
            return result;
        }

        EncodingType m_saved = ENC_UTF_8;
        WideStringConverter m_wide;
        std::unique_ptr<ODBCStringConverter> m_converter;
    };

    const WideEncoding ENCODINGS[] = {
        {ENC_UTF_16LE, "UTF-16LE", 2},
        {ENC_UTF_32LE, "UTF-32LE", 4},
    };

    // The direct road writes either byte order itself.
    class DirectSQLCHARTest : public ODBCStringConverterTest
    {
    };

    // The big-endian layouts are listed apart because only the direct conversion is tested with
    // them; the tests of the base fixture run on ENCODINGS.
    const WideEncoding DIRECT_ENCODINGS[] = {
        {ENC_UTF_16LE, "UTF-16LE", 2},
        {ENC_UTF_32LE, "UTF-32LE", 4},
        {ENC_UTF_16BE, "UTF-16BE", 2},
        {ENC_UTF_32BE, "UTF-32BE", 4},
    };
}

// Every buffer size from 0 up past the full length, in bytes and in characters: the output is
// the longest run of whole characters that leaves room for the terminator, nothing is written
// past the buffer, and a surrogate pair is never split.
TEST_P(ODBCStringConverterTest, TruncatesAtEveryBoundary)
{
    size_t const u = GetParam().unit;
    // Text without surrogates is copied as it stands where the encoding is UTF-16LE; the others
    // are converted.
    std::u16string const texts[] = {u"abc",         u"\u00e9\u20ac\uFFFDz",     u"a\U0001F600",
                                    u"\U0001F600b", u"\u00e9\u20ac\U0001F600x", u""};
    for (std::u16string const& text : texts)
    {
        std::vector<Bytes> chars = Characters(text);
        kadro_wstring value = FromU16(text);
        // Full length in bytes without a terminator. The measuring calls must give the same
        // number, or that number divided by the unit size when asked for characters.
        size_t full = 0;
        for (Bytes const& c : chars)
        {
            full += c.size();
        }
        EXPECT_EQ(static_cast<int>(full), m_converter->GetLengthAsSQLWCHARString(value, true));
        EXPECT_EQ(static_cast<int>(full / u), m_converter->GetLengthAsSQLWCHARString(value, false));

        for (bool inBytes : {true, false})
        {
            // Goes past the point where text and terminator fit, to show that spare room changes
            // nothing. For "abc" in UTF-16LE full is 6, so byte lengths run from 0 to 11 and
            // character lengths from 0 to 6. Byte lengths that are not a multiple of the unit are
            // included on purpose.
            int const maxLength = static_cast<int>(inBytes ? full + 2 * u + 1 : full / u + 3);
            for (int length = 0; length <= maxLength; ++length)
            {
                size_t const capacity = inBytes ? static_cast<size_t>(length) : static_cast<size_t>(length) * u;
                // Sixteen guard bytes follow the part the converter is told about. They belong to
                // the vector, so a write past the stated length shows up as a changed byte and not
                // as memory corruption.
                Bytes buffer(capacity + 16, 0xCC);
                bool truncated = false;
                int result =
                    m_converter->ConvertWStringToSQLWCHARString(value, buffer.data(), length, inBytes, truncated);
                SCOPED_TRACE(::testing::Message()
                             << "text size " << text.size() << " length " << length << (inBytes ? " bytes" : " chars"));
                for (size_t i = capacity; i < buffer.size(); ++i)
                {
                    ASSERT_EQ(0xCC, buffer[i]) << "written past the buffer at " << i;
                }
                // Not even the terminator fits. The call must return 0, report truncation and
                // leave the few bytes alone, and this holds for the empty text too, since its
                // terminator is what got lost.
                if (capacity < u)
                {
                    EXPECT_EQ(0, result);
                    EXPECT_TRUE(truncated);
                    EXPECT_EQ(Bytes(capacity, 0xCC), Bytes(buffer.begin(), buffer.begin() + capacity));
                    continue;
                }
                Bytes expected;
                size_t taken = 0;
                // Takes whole characters greedily while one more unit stays free for the
                // terminator. With "a" and U+1F600 in UTF-16LE and 6 bytes, "a" needs 2 + 2 and
                // fits, but the pair would need 2 + 4 + 2 = 8, so the expected result is 2 bytes
                // and truncated, with 2 bytes left unused.
                while ((taken < chars.size()) && (expected.size() + chars[taken].size() + u <= capacity))
                {
                    expected.insert(expected.end(), chars[taken].begin(), chars[taken].end());
                    ++taken;
                }
                EXPECT_EQ(taken < chars.size(), truncated);
                // The result counts the text without its terminator, in the same measure as the
                // length passed in.
                EXPECT_EQ(static_cast<int>(inBytes ? expected.size() : expected.size() / u), result);
                EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + expected.size()));
                // The terminator follows the last character directly, also when the buffer has
                // room to spare behind it.
                EXPECT_EQ(Bytes(u, 0), Bytes(buffer.begin() + expected.size(), buffer.begin() + expected.size() + u));
            }
        }
    }
}

// Writing and measuring in one call answers as the write and the measure one after the other,
// for every buffer size (none, NTS, zero, up past the full length), in bytes and in characters:
// the same bytes, result flag and full length, for copied text, converted text, lone
// surrogates, the empty and the null string.
TEST_P(ODBCStringConverterTest, WritingAndMeasuringInOneCallAnswersAsTheTwoCalls)
{
    size_t const u = GetParam().unit;
    // The reference gets a wide converter of its own, so state left behind by one side's calls
    // cannot reach the other and make the two agree by accident.
    WideStringConverter otherWide;
    ODBCStringConverter reference(otherWide);
    std::u16string const texts[] = {u"abc",
                                    u"\u00e9\u20ac\uFFFDz",
                                    u"a\U0001F600",
                                    std::u16string(u"ab") + char16_t(0xD83D),
                                    std::u16string(1, char16_t(0xDE00)) + u"c",
                                    u""};
    std::vector<kadro_wstring> values;
    for (std::u16string const& text : texts)
    {
        values.push_back(FromU16(text));
    }
    // A null value is added as its own case because it is distinct from the empty text above.
    values.push_back(kadro_wstring());
    for (size_t v = 0; v < values.size(); ++v)
    {
        kadro_wstring const& value = values[v];
        for (bool inBytes : {true, false})
        {
            int const full = reference.GetLengthAsSQLWCHARString(value, inBytes);
            // In bytes the limit is deliberately generous. The four-character text in UTF-32LE has
            // full = 16, so lengths go up to 72, which still lies inside the 16 + 4 + 64 = 84
            // bytes prepared below. Longer texts here would need more padding there.
            int const maxLength = static_cast<int>(inBytes ? (full + 2) * 4 : full + 3);
            for (int length = -3; length <= maxLength; ++length)
            {
                // Of the negative lengths only -3, the NTS marker, is a valid request; -1 and -2
                // are skipped.
                if ((length < 0) && (-3 != length))
                {
                    continue;
                }
                SCOPED_TRACE(::testing::Message()
                             << "value " << v << " length " << length << (inBytes ? " bytes" : " chars"));
                // An NTS buffer's capacity is the text already in it.
                Bytes start = Wide(u"wxyz");
                // Adds the terminator that an NTS length searches for; without it the search would
                // run on into the padding. The text before it makes the capacity four units, so
                // "abc" and its terminator just fit.
                start.resize(start.size() + u, 0);
                start.resize(start.size() + 64, 0xCC);
                Bytes expected = start;
                bool expectedTruncated = true;
                reference.ConvertWStringToSQLWCHARString(value, expected.data(), length, inBytes, expectedTruncated);
                Bytes buffer = start;
                // Starts as the opposite of the expected flag, so a call that forgets to set it
                // fails the comparison below.
                bool truncated = !expectedTruncated;
                EXPECT_EQ(full,
                          m_converter->WriteSQLWCHARStringAndMeasure(value, buffer.data(), length, inBytes, truncated));
                EXPECT_EQ(expectedTruncated, truncated);
                // Compares the whole buffer including the padding, so stray writes beyond the text
                // count as a difference too.
                EXPECT_EQ(expected, buffer);
            }
            bool truncated = true;
            // Without a buffer the call only measures. Nothing was cut, so the flag must be
            // cleared even where the text is longer than the stated length of 4.
            EXPECT_EQ(full, m_converter->WriteSQLWCHARStringAndMeasure(value, nullptr, 4, inBytes, truncated));
            EXPECT_FALSE(truncated);
        }
    }
}

// Text is copied only when no unit of it is a surrogate: one anywhere in the text, in a whole
// group of four units or in the units after the last group, sends it through the converter,
// which answers for a lone one as the encoding does.
TEST_P(ODBCStringConverterTest, ASurrogateAtAnyPositionIsConverted)
{
    size_t const u = GetParam().unit;
    // Nine units make two whole groups of four and one unit left over, so the positions below
    // reach each slot of a group as well as the tail.
    std::u16string const plain = u"abcdefghi";
    std::u16string const inserts[] = {std::u16string(1, char16_t(0xDE00)), std::u16string(1, char16_t(0xDFFF)),
                                      std::u16string(1, char16_t(0xD800)), u"\U0001F600"};
    for (std::u16string const& insert : inserts)
    {
        for (size_t position = 0; position < plain.size(); ++position)
        {
            // A lone high surrogate at the very end stays pending in the converter: covered apart.
            if ((0xD800 == insert[0]) && (position + 1 == plain.size()))
            {
                continue;
            }
            std::u16string text = plain;
            // A pair replaces two units, so at position 3 it straddles the first and second group.
            // At position 8 there is one unit left to replace, and the text grows to ten units.
            text.replace(position, insert.size(), insert);
            SCOPED_TRACE(::testing::Message() << "unit " << std::hex << insert[0] << " at " << std::dec << position);
            Bytes expected = Wide(text);
            // Room for text, terminator and 8 spare bytes, all of it passed as the length, so
            // truncation must not be reported.
            Bytes buffer(expected.size() + u + 8, 0xCC);
            bool truncated = true;
            int const length = m_converter->WriteSQLWCHARStringAndMeasure(
                FromU16(text), buffer.data(), static_cast<int>(buffer.size()), true, truncated);
            EXPECT_FALSE(truncated);
            EXPECT_EQ(static_cast<int>(expected.size()), length);
            EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + expected.size()));
            EXPECT_EQ(Bytes(u, 0), Bytes(buffer.begin() + expected.size(), buffer.begin() + expected.size() + u));
        }
    }
}

TEST_P(ODBCStringConverterTest, NullStringAndBadLength)
{
    size_t const u = GetParam().unit;
    Bytes buffer(16, 0xCC);
    bool truncated = true;
    // A null string is written as an empty one: one zero unit, result 0, no truncation. The byte
    // right behind that unit must stay untouched.
    EXPECT_EQ(0, m_converter->ConvertWStringToSQLWCHARString(kadro_wstring(), buffer.data(), 4, false, truncated));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(Bytes(u, 0), Bytes(buffer.begin(), buffer.begin() + u));
    EXPECT_EQ(0xCC, buffer[u]);
    EXPECT_EQ(0, m_converter->GetLengthAsSQLWCHARString(kadro_wstring(), true));

    // A negative length other than the NTS marker is an error, not a request to measure.
    EXPECT_EQ("ICUBadInputLength", ThrownKey(
                                       [&]() {
                                           m_converter->ConvertWStringToSQLWCHARString(FromU16(u"a"), buffer.data(), -1,
                                                                                       false, truncated);
                                       }));
}

TEST_P(ODBCStringConverterTest, NtsBufferLengthIsTheTextItHolds)
{
    size_t const u = GetParam().unit;
    // The old content matters here: the converter finds the buffer's capacity by looking for the
    // terminator in it. That counts the three units of "xyz" and not the terminator itself.
    Bytes buffer = Wide(u"xyz");
    buffer.resize(buffer.size() + u, 0); // terminator
    buffer.resize(buffer.size() + 8, 0xCC);
    bool truncated = false;
    // Room for three units: two characters and the terminator.
    int result = m_converter->ConvertWStringToSQLWCHARString(FromU16(u"abcd"), buffer.data(), -3, false, truncated);
    EXPECT_EQ(2, result);
    EXPECT_TRUE(truncated);
    Bytes expected = Wide(u"ab");
    expected.resize(expected.size() + u, 0);
    EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + expected.size()));
    // Unit 3 is the old terminator, which lies outside the counted capacity. The new text ends at
    // unit 2, and this one must still be zero.
    EXPECT_EQ(Bytes(u, 0), Bytes(buffer.begin() + 3 * u, buffer.begin() + 4 * u));
}

// A lone high surrogate at the end of one string must not pair with the low surrogate that
// starts the next caller's string in the shared converter.
TEST_P(ODBCStringConverterTest, LoneSurrogateDoesNotLeakIntoNextCall)
{
    Bytes buffer(64, 0xCC);
    bool truncated = false;
    kadro_wstring first = FromU16(std::u16string(u"ab") + char16_t(0xD83D));
    int result = m_converter->ConvertWStringToSQLWCHARString(first, buffer.data(), 16, false, truncated);
    // The trailing high surrogate stays pending in the converter, so it is neither written nor
    // counted, and leaving it out is not reported as truncation.
    EXPECT_EQ(2, result);
    EXPECT_FALSE(truncated);

    kadro_wstring second = FromU16(std::u16string(1, char16_t(0xDE00)) + u"c");
    std::fill(buffer.begin(), buffer.end(), 0xCC);
    result = m_converter->ConvertWStringToSQLWCHARString(second, buffer.data(), 16, false, truncated);
    Bytes smiley = Wide(u"\U0001F600");
    Bytes out(buffer.begin(), buffer.begin() + result * static_cast<int>(GetParam().unit));
    // If D83D had survived the first call, it would have joined the leading DE00 into U+1F600. The
    // search looks for that character's bytes in the part of the buffer the second call filled.
    EXPECT_EQ(out.end(), std::search(out.begin(), out.end(), smiley.begin(), smiley.end()));
    Bytes c = Wide(u"c");
    // Compared from the back, because what stands in for the lone DE00 in front is not the point
    // here; the text must still end in "c".
    EXPECT_TRUE(std::equal(c.rbegin(), c.rend(), out.rbegin()));

    // Also after a short buffer left a character inside the converter.
    std::fill(buffer.begin(), buffer.end(), 0xCC);
    // U+1F600 takes 4 bytes in either layout, which is two units of UTF-16 or one of UTF-32. That
    // makes 3 or 2 units with the terminator, so the first character fits and the second is cut.
    int const oneCharAndTerminator = 1 + 4 / static_cast<int>(GetParam().unit);
    m_converter->ConvertWStringToSQLWCHARString(FromU16(u"\U0001F600\U0001F600"), buffer.data(), oneCharAndTerminator,
                                                false, truncated);
    EXPECT_TRUE(truncated);
    result = m_converter->ConvertWStringToSQLWCHARString(FromU16(u"q"), buffer.data(), 4, false, truncated);
    // A leftover from the cut text would come out ahead of "q" and make the result larger than 1.
    EXPECT_EQ(1, result);
    EXPECT_EQ(Wide(u"q"), Bytes(buffer.begin(), buffer.begin() + GetParam().unit));
}

TEST_P(ODBCStringConverterTest, ReadsSQLWCHARText)
{
    size_t const u = GetParam().unit;
    Bytes text = Wide(u"ab");
    text.resize(text.size() + u, 0);
    Bytes cd = Wide(u"cd");
    text.insert(text.end(), cd.begin(), cd.end());

    kadro_wstring out;
    // Five units span "ab", the zero unit and "cd", yet reading stops at the zero. The given
    // length is an upper bound, and -3 finds the same end without one.
    m_converter->ConvertSQLWCHARCharsToWString(text.data(), 5, false, out);
    EXPECT_EQ(u"ab", ToU16(out));
    m_converter->ConvertSQLWCHARCharsToWString(text.data(), -3, false, out);
    EXPECT_EQ(u"ab", ToU16(out));
    // Length 0 gives an empty value that is not null, while a null pointer gives null whatever the
    // length says.
    m_converter->ConvertSQLWCHARCharsToWString(text.data(), 0, false, out);
    EXPECT_FALSE(out.IsNull());
    EXPECT_EQ(0, out.GetLength());
    m_converter->ConvertSQLWCHARCharsToWString(nullptr, 4, false, out);
    EXPECT_TRUE(out.IsNull());
    Bytes pair = Wide(u"\U0001F600z");
    m_converter->ConvertSQLWCHARCharsToWString(pair.data(), static_cast<int>(pair.size()), true, out);
    EXPECT_EQ(u"\U0001F600z", ToU16(out));

    // A byte length must be a whole number of units: 5 fits neither 2 nor 4, and one unit plus a
    // byte fails in the same way.
    EXPECT_EQ("StrByteAlignErr",
              ThrownKey([&]() { m_converter->ConvertSQLWCHARCharsToWString(text.data(), 5, true, out); }));
    EXPECT_EQ(
        "StrByteAlignErr",
        ThrownKey([&]()
                  { m_converter->ConvertSQLWCHARCharsToWString(text.data(), static_cast<int>(u) + 1, true, out); }));
}

// A given length reads up to the first zero code unit; zero bytes inside other units are text.
TEST_P(ODBCStringConverterTest, SQLWCHARTextEndsAtItsFirstZeroUnitNotAtAZeroByte)
{
    // The texts are chosen for where their zero bytes fall. In UTF-16LE U+0001 U+0100 is 01 00 00
    // 01, with two zero bytes side by side that belong to different units. A search by bytes
    // instead of aligned units would end the text there.
    struct
    {
        std::u16string text;
        std::u16string read;
    } const cases[] = {
        {u"\u0100\u0200", u"\u0100\u0200"}, {u"a\u0100b", u"a\u0100b"},
        {u"\U00010000b", u"\U00010000b"},   {u"\u0001\u0100", u"\u0001\u0100"},
        {std::u16string(u"x\0y", 3), u"x"}, {std::u16string(u"\u0100\0\u0100", 3), u"\u0100"},
        {std::u16string(u"\0z", 2), u""},
    };
    size_t const u = GetParam().unit;
    for (auto const& c : cases)
    {
        Bytes const wide = Wide(c.text);
        // Also from an odd address: the buffer is the application's.
        for (size_t shift : {0, 1})
        {
            SCOPED_TRACE(::testing::PrintToString(wide) + " at +" + std::to_string(shift));
            Bytes buffer(shift, 0xEE);
            buffer.insert(buffer.end(), wide.begin(), wide.end());
            kadro_wstring out;
            m_converter->ConvertSQLWCHARCharsToWString(buffer.data() + shift, static_cast<int>(wide.size() / u), false,
                                                       out);
            EXPECT_EQ(c.read, ToU16(out));
            m_converter->ConvertSQLWCHARCharsToWString(buffer.data() + shift, static_cast<int>(wide.size()), true, out);
            EXPECT_EQ(c.read, ToU16(out));
        }
    }
}

TEST_P(ODBCStringConverterTest, ReadsSQLCHARTextAndSizesWideBuffers)
{
    // The zero byte inside shows the difference between the lengths: -3 stops at it, while an
    // explicit 4 keeps it as a character. Reading SQLWCHAR text differs, as it stops at a zero
    // unit even with a length given.
    unsigned char const latin[] = {'a', 0xE9, 0, 'b'};
    kadro_wstring out;
    m_converter->ConvertSQLCHARCharsToWString(latin, ENC_LATIN1, -3, false, out);
    EXPECT_EQ(u"a\u00e9", ToU16(out));
    m_converter->ConvertSQLCHARCharsToWString(latin, ENC_LATIN1, 4, false, out);
    EXPECT_EQ(std::u16string(u"a\u00e9\0b", 4), ToU16(out));
    m_converter->ConvertSQLCHARCharsToWString(nullptr, ENC_LATIN1, 4, false, out);
    EXPECT_TRUE(out.IsNull());

    unsigned char const ten[] = "0123456789";
    // The bound allows 4 bytes per SQLCHAR in both layouts, which is two UTF-16 units or one
    // UTF-32 unit. Ten characters and a terminator therefore need 11 * 4 = 44 bytes.
    int64_t perChar = (GetParam().unit == 2) ? 2 : 1;
    EXPECT_EQ(10 * perChar, m_converter->GetSQLCHARToSQLWCHARMaxBufferLength(ten, 10, false, false));
    EXPECT_EQ(11 * perChar, m_converter->GetSQLCHARToSQLWCHARMaxBufferLength(ten, -3, false, true));
    EXPECT_EQ(44, m_converter->GetSQLCHARToSQLWCHARMaxBufferLength(ten, 10, true, true));
    EXPECT_EQ("InvalidNullParam",
              ThrownKey([&]() { m_converter->GetSQLCHARToSQLWCHARMaxBufferLength(nullptr, 1, true, true); }));
}

// Plain text goes straight into the wide buffer, as ICU would write it; anything the direct road
// does not own (other characters, ill-formed UTF-8, a buffer without room) is left to the general
// road untouched.
TEST_P(DirectSQLCHARTest, WritesPlainSQLCHARTextStraightIntoTheWideBuffer)
{
    // The flag direct says whether the direct conversion must accept the text. Where it is false,
    // the call has to return false and leave the buffer as it was.
    struct Case
    {
        EncodingType encoding;
        char const* icuName;
        Bytes text;
        bool direct;
    };
    Case const cases[] = {
        {ENC_UTF_8, "UTF-8", {'S', 'E', 'L', 'E', 'C', 'T', ' ', '1'}, true},
        {ENC_UTF_8, "UTF-8", {}, true},
        {ENC_UTF_8, "UTF-8", {'a', 0, 'b'}, true},
        {ENC_UTF_8, "UTF-8", {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF, 'z'}, true},
        {ENC_UTF_8, "UTF-8", {'x', 0xF0, 0x9F, 0x98, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}, true},
        {ENC_UTF_8, "UTF-8", {0xC0, 0xAF}, false},             // overlong
        {ENC_UTF_8, "UTF-8", {0xE0, 0x80, 0xAF}, false},       // overlong
        {ENC_UTF_8, "UTF-8", {0xED, 0xA0, 0x80}, false},       // a surrogate
        {ENC_UTF_8, "UTF-8", {0xF4, 0x90, 0x80, 0x80}, false}, // past U+10FFFF
        {ENC_UTF_8, "UTF-8", {'a', 0xE2, 0x82}, false},        // cut short
        {ENC_UTF_8, "UTF-8", {0x80}, false},
        {ENC_LATIN1, "ISO-8859-1", {'a', 'b', 'c'}, true},
        {ENC_LATIN1, "ISO-8859-1", {'a', 0xE9}, false},
        {ENC_CP1252, "windows-1252", {'~', 0x7F}, true},
        {ENC_SJIS, "Shift_JIS", {'a', 'b'}, false},
    };
    size_t const u = GetParam().unit;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.icuName) + " " + std::to_string(c.text.size()) + " bytes");
        // For refused texts this merely gives the buffer a plausible size; its content is compared
        // only when the conversion is accepted.
        Bytes expected = Wide(IcuDecode(c.icuName, c.text));
        size_t const units = expected.size() / u;
        expected.resize(expected.size() + u, 0);
        // An empty text still has an address.
        unsigned char const nothing = 0;
        unsigned char const* const text = c.text.empty() ? &nothing : c.text.data();
        for (bool const inBytes : {false, true})
        {
            // Exactly enough for text and terminator, so accepting it shows that the room check is
            // not off by one.
            int const room = static_cast<int>(inBytes ? expected.size() : units + 1);
            Bytes buffer(expected.size() + 8, 0xAB);
            int length = -1;
            bool const direct = m_converter->ConvertSQLCHARToSQLWCHARDirect(
                text, static_cast<int>(c.text.size()), c.encoding, buffer.data(), room, inBytes, length);
            EXPECT_EQ(c.direct, direct);
            if (!direct)
            {
                // The caller falls back to the general conversion with the same buffer, so a
                // refusal found late, as in 'a' followed by a cut character, must not leave the
                // 'a' behind.
                EXPECT_EQ(Bytes(expected.size() + 8, 0xAB), buffer);
                continue;
            }
            EXPECT_EQ(static_cast<int>(inBytes ? units * u : units), length);
            EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(expected.size())));
            EXPECT_EQ(Bytes(8, 0xAB), Bytes(buffer.begin() + static_cast<ptrdiff_t>(expected.size()), buffer.end()));
            // One unit less leaves no room for the terminator: the general road cuts the text.
            Bytes small(expected.size(), 0xAB);
            // In byte mode this is a single byte short rather than a whole unit. For the empty
            // text in character mode the room becomes 0, which must be refused as well.
            EXPECT_FALSE(m_converter->ConvertSQLCHARToSQLWCHARDirect(text, static_cast<int>(c.text.size()), c.encoding,
                                                                     small.data(), room - 1, inBytes, length));
            EXPECT_EQ(Bytes(expected.size(), 0xAB), small);
        }
    }
}

// The unit size is enough to tell the two entries apart; a third layout with the same size would
// get a duplicate name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(SqlWchar, ODBCStringConverterTest, ::testing::ValuesIn(ENCODINGS),
                         [](::testing::TestParamInfo<WideEncoding> const& in_info)
                         { return in_info.param.unit == 2 ? std::string("Utf16Le") : std::string("Utf32Le"); });

TEST(VoidPtrConverterTest, KeepsLowBits)
{
    // The bits of 0x18000 separate the widths. The low 16 are 0x8000, which is -32768 signed and
    // 32768 unsigned, while 32 bits keep the whole value.
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0x18000));
    EXPECT_EQ(-32768, VoidPtrConverter::GetInt16FromVoidPtr(p));
    EXPECT_EQ(0x8000, VoidPtrConverter::GetUInt16FromVoidPtr(p));
    EXPECT_EQ(0x18000, VoidPtrConverter::GetInt32FromVoidPtr(p));
    // Fits a 32-bit pointer as well as a 64-bit one. All 32 low bits are set, so the signed
    // reading is -1.
    void* q = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu));
    EXPECT_EQ(-1, VoidPtrConverter::GetInt32FromVoidPtr(q));
    EXPECT_EQ(0xFFFFFFFFu, VoidPtrConverter::GetUInt32FromVoidPtr(q));
    EXPECT_EQ(q, VoidPtrConverter::GetHandleFromVoidPtr(q));
}

INSTANTIATE_TEST_SUITE_P(SqlWchar, DirectSQLCHARTest, ::testing::ValuesIn(DIRECT_ENCODINGS),
                         [](::testing::TestParamInfo<WideEncoding> const& in_info)
                         {
                             std::string name(in_info.param.icuName);
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "UTF-16BE" becomes "UTF16BE".
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });
