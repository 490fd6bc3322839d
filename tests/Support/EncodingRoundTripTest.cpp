// Text conversion between every pair of encodings the ICU data holds, replacement of bad
// input, and the failure of encodings whose converters the ICU data lacks. Expected bytes
// come from outside the converters under test: from ICU's ucnv functions called here
// directly, and from Python's codecs (EncodingGolden.txt, written by encoding_golden.py).

#include "PlatformAbstraction/ICU/ICUDirectConverter.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/ICUUtils.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // Works out with ICU alone which encodings can be opened and which candidate characters
    // survive each of them, then holds the library's conversions against that reference.
    // GetSupported gathers both on first use through HasConverter and RoundTripSet, and later
    // tests share the result. IcuEncode and IcuDecode give the expected side, while Bytes and
    // FromBytes run the code under test. The remaining tests use fixed expectations for golden
    // rows, replacement characters and missing converters, and one converts on several threads.
    bool HasConverter(EncodingType in_encoding)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(ICUUtils::GetEncoding(in_encoding), &status);
        if (nullptr != converter)
        {
            ucnv_close(converter);
        }
        return (nullptr != converter) && U_SUCCESS(status);
    }

    // Candidates: ASCII, Latin and other alphabets, Japanese, Chinese, Korean, Thai and two
    // characters outside the Basic Multilingual Plane.
    std::vector<UChar32> CandidateCharacters()
    {
        std::vector<UChar32> result;
        // Yields the 95 printable ASCII characters. All 62 letters and digits have to be among
        // them, since a later test counts exactly that many in each set.
        for (UChar32 c = 0x20; c < 0x7F; ++c)
        {
            result.push_back(c);
        }
        const UChar32 others[] = {0x0A,   0x09,   0xA0,   0xA9,   0xC4,    0xD6,   0xDC,   0xDF,   0xE4,   0xE9,
                                  0xF1,   0xF6,   0xFC,   0xFF,   0x0104,  0x0131, 0x0130, 0x0152, 0x0160, 0x017D,
                                  0x0391, 0x03A9, 0x03B1, 0x03C9, 0x0410,  0x0416, 0x0430, 0x044F, 0x05D0, 0x05EA,
                                  0x0627, 0x0628, 0x0E01, 0x0E40, 0x1EA0,  0x2013, 0x201C, 0x2022, 0x20AC, 0x2122,
                                  0x3001, 0x3042, 0x3093, 0x30A2, 0x30F3,  0x4E00, 0x4E2D, 0x65E5, 0x672C, 0x8A9E,
                                  0xAC00, 0xD55C, 0xFF21, 0xFF71, 0x1F600, 0x20000};
        result.insert(result.end(), std::begin(others), std::end(others));
        return result;
    }

    icu::UnicodeString Text(std::vector<UChar32> const& in_chars)
    {
        icu::UnicodeString text;
        for (UChar32 c : in_chars)
        {
            // Appending a code point above U+FFFF adds a surrogate pair, so the text can hold more
            // code units than there were characters.
            text.append(c);
        }
        return text;
    }

    // The reference: an ICU converter opened and used here, with ICU's default substitution.
    std::string IcuEncode(icu::UnicodeString const& in_text, EncodingType in_encoding)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(ICUUtils::GetEncoding(in_encoding), &status);
        // Eight bytes per code unit plus 16 gives 208 bytes for 24 units, well above the four
        // bytes a character takes in UTF-8 or UTF-32.
        std::string bytes(static_cast<size_t>(in_text.length()) * 8 + 16, '\0');
        // ICU functions return at once when the status already holds an error, and closing a null
        // converter does nothing. A failed open therefore passes through here harmlessly and is
        // reported by the single check below.
        int32_t const length = ucnv_fromUChars(converter, &bytes[0], static_cast<int32_t>(bytes.size()),
                                               in_text.getBuffer(), in_text.length(), &status);
        ucnv_close(converter);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        bytes.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
        return bytes;
    }

    icu::UnicodeString IcuDecode(std::string const& in_bytes, EncodingType in_encoding)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(ICUUtils::GetEncoding(in_encoding), &status);
        icu::UnicodeString text;
        // The string is open for direct writing from here until releaseBuffer, which also sets its
        // length. It must not be used as text in between, and a failed conversion releases it with
        // length 0.
        char16_t* buffer = text.getBuffer(static_cast<int32_t>(in_bytes.size()) * 2 + 16);
        int32_t const length = ucnv_toUChars(converter, buffer, text.getCapacity(), in_bytes.data(),
                                             static_cast<int32_t>(in_bytes.size()), &status);
        text.releaseBuffer(U_SUCCESS(status) ? length : 0);
        ucnv_close(converter);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        return text;
    }

    // The bytes of a string in an encoding, through the public operations where they exist.
    std::string Bytes(kadro_wstring const& in_text, EncodingType in_encoding)
    {
        // The choice depends on the size of a code unit, not of a character. Encodings with wider
        // units go straight to the direct converter.
        if (1 == EncodingInfo::GetNumBytesInCodeUnit(in_encoding))
        {
            return in_text.GetAsAnsiString(in_encoding);
        }
        return ICUDirectConverter::Encode(*in_text.GetImpl(), in_encoding);
    }

    kadro_wstring FromBytes(std::string const& in_bytes, EncodingType in_encoding)
    {
        // The size is passed explicitly, so zero bytes inside UTF-16 or UTF-32 data do not end the
        // text.
        return kadro_wstring(reinterpret_cast<unsigned char const*>(in_bytes.data()), static_cast<int>(in_bytes.size()),
                             in_encoding);
    }

    // The characters that survive a trip through the encoding on their own, by the reference.
    std::vector<UChar32> RoundTripSet(EncodingType in_encoding, std::vector<UChar32> const& in_candidates)
    {
        std::vector<UChar32> result;
        for (UChar32 c : in_candidates)
        {
            icu::UnicodeString one;
            one.append(c);
            // A character the encoding lacks turns into a substitute and does not come back as
            // itself. In Latin-1 the euro sign becomes 0x1A, decodes to U+001A and is left out.
            if (IcuDecode(IcuEncode(one, in_encoding), in_encoding) == one)
            {
                result.push_back(c);
            }
        }
        return result;
    }

    std::string FromHex(std::string const& in_hex)
    {
        std::string bytes;
        // Takes two digits at a time, so "c3a9" gives the bytes C3 and A9. A lone digit at the end
        // is ignored, and std::stoi throws if a pair does not start with a hex digit.
        for (size_t i = 0; i + 1 < in_hex.size(); i += 2)
        {
            bytes += static_cast<char>(std::stoi(in_hex.substr(i, 2), nullptr, 16));
        }
        return bytes;
    }

    std::string ToHex(std::string const& in_bytes)
    {
        static char const digits[] = "0123456789abcdef";
        std::string hex;
        // The byte is read as unsigned because a negative char would give a negative index after
        // the shift. Output is in lower case, and the golden rows are compared with it as text.
        for (unsigned char byte : in_bytes)
        {
            hex += digits[byte >> 4];
            hex += digits[byte & 0xF];
        }
        return hex;
    }

    // Each encoding in the list has an entry in the map, which is why the tests can call at() for
    // it without a check.
    struct Supported
    {
        std::vector<EncodingType> m_encodings;
        std::map<EncodingType, std::vector<UChar32>> m_sets;
    };

    Supported const& GetSupported()
    {
        // A function-level static is initialized once, even if threads race for it. This matters
        // for speed too, as filling it opens converters again for each candidate character of each
        // encoding.
        static const Supported s_supported = []()
        {
            Supported result;
            std::vector<UChar32> candidates = CandidateCharacters();
            for (int i = 0; i <= ENC_MAX; ++i)
            {
                EncodingType encoding = static_cast<EncodingType>(i);
                if (HasConverter(encoding))
                {
                    result.m_encodings.push_back(encoding);
                    result.m_sets[encoding] = RoundTripSet(encoding, candidates);
                }
            }
            return result;
        }();
        return s_supported;
    }
}

TEST(EncodingConverters, OnlyTheTdFamilyIsMissingFromTheIcuData)
{
    for (int i = 0; i <= ENC_MAX; ++i)
    {
        EncodingType encoding = static_cast<EncodingType>(i);
        std::string name = ICUUtils::GetEncoding(encoding);
        // Equality checks both directions: a name without the td_ prefix must open, and a name
        // with it must not.
        EXPECT_EQ(name.compare(0, 3, "td_") != 0, HasConverter(encoding)) << name;
    }
    // The pair test below expects the square of this count, so a change in the number of available
    // encodings has to be made in both places.
    EXPECT_EQ(120u, GetSupported().m_encodings.size());
}

TEST(EncodingConverters, MissingConverterFailsWithItsName)
{
    const unsigned char bytes[] = {'a', 'b'};
    // Covers 21 encodings by number, both ends included, so renumbering the enumeration would make
    // this loop test the wrong ones.
    for (int i = 119; i <= 139; ++i)
    {
        EncodingType encoding = static_cast<EncodingType>(i);
        SCOPED_TRACE(ICUUtils::GetEncoding(encoding));
        try
        {
            kadro_wstring text(bytes, 2, encoding);
            ADD_FAILURE() << "decoded without a converter";
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
            EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
            EXPECT_TRUE(e.GetMessageKeyOrText() == kadro_wstring("ICUCreateUConverterErr"));
            // Has to stop here on a mismatch, because the next line reads the first parameter.
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ(ICUUtils::GetEncoding(encoding), e.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8));
        }
        // Encoding must fail as decoding does. The source text is built without the missing
        // converter, so the exception can only come from the call below.
        kadro_wstring utf8("ab");
        EXPECT_THROW(utf8.GetAsAnsiString(encoding), ErrorException);
    }
}

TEST(EncodingConverters, EverySupportedEncodingCarriesAsciiLettersAndDigits)
{
    for (EncodingType encoding : GetSupported().m_encodings)
    {
        std::vector<UChar32> const& set = GetSupported().m_sets.at(encoding);
        int alnum = 0;
        for (UChar32 c : set)
        {
            // Counts code points that survived the round trip, not byte values, so an encoding may
            // store letters at other positions than ASCII does. The total is 10 + 26 + 26 = 62.
            alnum += ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? 1 : 0;
        }
        EXPECT_EQ(62, alnum) << ICUUtils::GetEncoding(encoding);
    }
}

TEST(EncodingConverters, EveryPairRoundTripsGeneratedText)
{
    Supported const& supported = GetSupported();
    // The fixed seed repeats the same texts on each run with one standard library. The
    // distribution's algorithm is left to the implementation, so another library may pick
    // different characters.
    std::mt19937 random(20261213);
    size_t pairs = 0;
    for (EncodingType from : supported.m_encodings)
    {
        std::vector<UChar32> const& fromSet = supported.m_sets.at(from);
        for (EncodingType to : supported.m_encodings)
        {
            std::vector<UChar32> const& toSet = supported.m_sets.at(to);
            std::vector<UChar32> common;
            for (UChar32 c : fromSet)
            {
                if (std::find(toSet.begin(), toSet.end(), c) != toSet.end())
                {
                    common.push_back(c);
                }
            }
            // With an empty set, size() - 1 below would wrap around to the largest size_t and the
            // picks would read out of range.
            ASSERT_FALSE(common.empty());
            std::vector<UChar32> chars;
            std::uniform_int_distribution<size_t> pick(0, common.size() - 1);
            for (int i = 0; i < 24; ++i)
            {
                chars.push_back(common[pick(random)]);
            }
            icu::UnicodeString original = Text(chars);

            // Decode from one encoding, encode into the other, and back: every step against the
            // reference bytes.
            std::string const fromBytes = IcuEncode(original, from);
            // Both byte strings come from the reference, so an error in the library's decoder
            // cannot be cancelled by a matching one in its encoder.
            std::string const toBytes = IcuEncode(original, to);
            kadro_wstring decoded = FromBytes(fromBytes, from);
            ASSERT_TRUE(*decoded.GetImpl() == original)
                << ICUUtils::GetEncoding(from) << " -> " << ICUUtils::GetEncoding(to);
            ASSERT_EQ(toBytes, Bytes(decoded, to))
                << ICUUtils::GetEncoding(from) << " -> " << ICUUtils::GetEncoding(to);
            kadro_wstring again = FromBytes(toBytes, to);
            ASSERT_TRUE(again == decoded) << ICUUtils::GetEncoding(from) << " -> " << ICUUtils::GetEncoding(to);
            ASSERT_EQ(fromBytes, Bytes(again, from))
                << ICUUtils::GetEncoding(from) << " -> " << ICUUtils::GetEncoding(to);
            ++pairs;
        }
    }
    // Pairs of an encoding with itself are included, which makes 14400.
    EXPECT_EQ(120u * 120u, pairs);
}

// Python's codecs as the oracle: each golden text encodes to Python's bytes and those bytes
// decode to the text, through the encoding found by its ICU name in the encoding table.
TEST(EncodingConverters, AgreeWithPythonsCodecsOnTheGoldenTexts)
{
    std::ifstream golden(KADRO_ENCODING_GOLDEN);
    ASSERT_TRUE(golden) << KADRO_ENCODING_GOLDEN;
    std::string line;
    size_t rows = 0;
    while (std::getline(golden, line))
    {
        if (line.empty() || ('#' == line[0]))
        {
            continue;
        }
        std::istringstream fields(line);
        std::string name;
        std::string codec;
        std::string textHex;
        std::string bytesHex;
        // A row holds the ICU name, the codec name, the text as UTF-8 in hex and the encoded bytes
        // in hex. The last field cannot be empty, because getline fails when it finds nothing left
        // to read.
        ASSERT_TRUE(std::getline(fields, name, '\t') && std::getline(fields, codec, '\t') &&
                    std::getline(fields, textHex, '\t') && std::getline(fields, bytesHex, '\t'))
            << line;
        SCOPED_TRACE(name + " / " + codec);
        int found = -1;
        // Stops at the first match, so if several encodings share a converter name, only the
        // lowest numbered one is tested.
        for (int i = 0; (i <= ENC_MAX) && (found < 0); ++i)
        {
            found = (name == ICUUtils::GetEncoding(static_cast<EncodingType>(i))) ? i : -1;
        }
        ASSERT_GE(found, 0) << "no encoding has the converter name " << name;
        EncodingType const encoding = static_cast<EncodingType>(found);
        std::string const utf8 = FromHex(textHex);
        kadro_wstring const text(reinterpret_cast<unsigned char const*>(utf8.data()), static_cast<int>(utf8.size()),
                                 ENC_UTF_8);
        EXPECT_EQ(bytesHex, ToHex(Bytes(text, encoding)));
        EXPECT_EQ(textHex, ToHex(FromBytes(FromHex(bytesHex), encoding).GetAsAnsiString(ENC_UTF_8)));
        ++rows;
    }
    // Without this check, a file holding only comments or blank lines would pass.
    EXPECT_GT(rows, 0u);
}

TEST(EncodingReplacement, UndecodableBytesBecomeTheSubstitutionCharacter)
{
    struct Case
    {
        EncodingType m_encoding;
        std::string m_bytes;
        std::u16string m_expected;
    };
    // Lengths are explicit because some rows contain zero bytes, and literals are split where a
    // following 'a' or 'b' would be read as part of the hex escape. E2 82 is the valid start of a
    // sequence and becomes one replacement, while no sequence can start with ED A0, so its three
    // bytes become three. The SJIS row expects U+001A instead of U+FFFD.
    const Case cases[] = {
        {ENC_UTF_8,
         std::string("a\xFF"
                     "b",
                     3),
         u"a\uFFFDb"},
        {ENC_UTF_8, std::string("a\xE2\x82", 3), u"a\uFFFD"},               // cut short at the end
        {ENC_UTF_8, std::string("\xC0\xAF", 2), u"\uFFFD\uFFFD"},           // overlong form
        {ENC_UTF_8, std::string("\xED\xA0\x80", 3), u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {ENC_UTF_16LE, std::string("a\0b", 3), u"a\uFFFD"},                 // odd byte count
        {ENC_UTF_16LE,
         std::string("\x00\xD8"
                     "a\0",
                     4),
         u"\uFFFDa"},                                                  // unpaired surrogate
        {ENC_UTF_32LE, std::string("\x00\x00\x11\x00", 4), u"\uFFFD"}, // beyond U+10FFFF
        {ENC_US_ASCII, std::string("a\x80", 2), u"a\uFFFD"},
        {ENC_SJIS, std::string("\x82", 1), u"\x1A"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(ICUUtils::GetEncoding(c.m_encoding));
        kadro_wstring text = FromBytes(c.m_bytes, c.m_encoding);
        EXPECT_EQ(c.m_expected, std::u16string(text.GetConstBuffer(), text.GetConstBuffer() + text.GetLength()));
    }
}

TEST(EncodingReplacement, UnmappableCharactersBecomeTheTargetsSubstitute)
{
    kadro_wstring text(u8"a\u20ACb\u4E00");
    EXPECT_EQ(std::string("a\x1A"
                          "b\x1A"),
              text.GetAsAnsiString(ENC_LATIN1));
    // The code page decides what is replaced: windows-1252 has the euro sign at 0x80, so only the
    // ideograph becomes 0x1A here.
    EXPECT_EQ(std::string("a\x80"
                          "b\x1A"),
              text.GetAsAnsiString(ENC_CP1252));
    EXPECT_EQ(std::string("a\x1A"
                          "b\x1A"),
              text.GetAsAnsiString(ENC_US_ASCII));
    // An unpaired surrogate cannot be written as UTF-8 either.
    kadro_wstring lone;
    // The size is in bytes, so 4 makes room for the two code units written below, and the release
    // call takes the same measure. The surrogate is stored directly because well-formed UTF-8
    // input cannot contain one.
    char16_t* buffer = lone.GetWritableBuffer(4);
    buffer[0] = u'x';
    buffer[1] = 0xD800;
    lone.ReleaseWritableBuffer(4);
    EXPECT_EQ(std::string("x\xEF\xBF\xBD"), lone.GetAsAnsiString(ENC_UTF_8));
}

TEST(EncodingConverters, ThreadsConvertAtTheSameTime)
{
    // Each thread keeps converters of its own; they are closed when it ends.
    std::vector<std::thread> threads;
    // The threads share this counter, so it is atomic. It is read only after all of them have been
    // joined, which also keeps the captured reference valid.
    std::atomic<int> failures(0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [t, &failures]()
            {
                const EncodingType encodings[] = {ENC_UTF_8, ENC_UTF_16LE, ENC_CP1252, ENC_LATIN1, ENC_UTF_32BE};
                for (int i = 0; i < 500; ++i)
                {
                    // Each text is unique: thread 3 at step 7 uses 3007, and since i stays below
                    // 500 the ranges never meet. A result mixed up between threads would therefore
                    // show as a mismatch.
                    kadro_wstring text(std::string(u8"th\u00e9 ") + std::to_string(t * 1000 + i));
                    // Adding t shifts the starting point, so neighbouring threads begin with
                    // different encodings and each one still cycles through all five.
                    EncodingType encoding = encodings[(t + i) % 5];
                    if (!(FromBytes(Bytes(text, encoding), encoding) == text))
                    {
                        ++failures;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
}
