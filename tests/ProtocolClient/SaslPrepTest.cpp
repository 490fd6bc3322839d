// SASLprep and NFKC: the examples of the SASLprep profile, the error classes,
// and a comparison with ICU's own SASLprep over every assigned code point.

#include "SaslPrep.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
    struct PrepCase
    {
        const char* name;
        std::string input;
        pg_saslprep_rc rc;
        std::string output;
    };

    std::string Prep(const std::string& in_text, pg_saslprep_rc* out_rc)
    {
        char* out = nullptr;
        *out_rc = pg_saslprep(in_text.c_str(), &out);
        std::string result = out ? out : "";
        if (*out_rc != SASLPREP_SUCCESS)
        {
            EXPECT_EQ(out, nullptr);
        }
        free(out);
        return result;
    }

    std::string FromHex(const std::string& in_hex)
    {
        std::string out;
        for (size_t i = 0; i + 1 < in_hex.size(); i += 2)
        {
            out += static_cast<char>(std::stoi(in_hex.substr(i, 2), nullptr, 16));
        }
        return out;
    }

    std::string CasesFile()
    {
        if (const char* env = getenv("KADRO_SASLPREP_CASES"))
        {
            return env;
        }
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0)
        {
            return std::string();
        }
        std::string path(exe, static_cast<size_t>(n));
        // <build>/tests/ProtocolClient/<program> -> <build>/src/ProtocolClient/
        for (int i = 0; i < 3; ++i)
        {
            path = path.substr(0, path.rfind('/'));
        }
        return path + "/src/ProtocolClient/SaslPrepIcuCases.txt";
    }
}

TEST(SaslPrepTest, ProfileExamplesAndErrorClasses)
{
    const std::vector<PrepCase> cases = {
        // The examples of the SASLprep profile.
        {"soft hyphen mapped to nothing",
         "I\xC2\xAD"
         "X",
         SASLPREP_SUCCESS, "IX"},
        {"no transformation", "user", SASLPREP_SUCCESS, "user"},
        {"case preserved", "USER", SASLPREP_SUCCESS, "USER"},
        {"ordinal a normalised", "\xC2\xAA", SASLPREP_SUCCESS, "a"},
        {"roman numeral nine", "\xE2\x85\xA8", SASLPREP_SUCCESS, "IX"},
        {"control character with non-ASCII", "\x07\xC2\xAA", SASLPREP_PROHIBITED, ""},
        {"bidi: RandAL then digit",
         "\xD8\xA7"
         "1",
         SASLPREP_PROHIBITED, ""},
        // ASCII passes unchecked, even with controls.
        {"ASCII control passes",
         "a\x07"
         "b",
         SASLPREP_SUCCESS,
         "a\x07"
         "b"},
        {"empty ASCII", "", SASLPREP_SUCCESS, ""},
        // Fullwidth letters and a soft hyphen: the password a user may type.
        {"fullwidth", "\xEF\xBD\x93\xEF\xBD\x83\xEF\xBD\x92\xC2\xAD\xEF\xBD\x81\xEF\xBD\x8D", SASLPREP_SUCCESS,
         "scram"},
        {"no-break space to space",
         "a\xC2\xA0"
         "b",
         SASLPREP_SUCCESS, "a b"},
        {"ideographic space to space", "\xE3\x80\x80", SASLPREP_SUCCESS, " "},
        {"only mapped-to-nothing", "\xC2\xAD\xE2\x80\x8D", SASLPREP_PROHIBITED, ""},
        {"private use", "a\xEE\x80\x80", SASLPREP_PROHIBITED, ""},
        {"non-ASCII control", "\xC2\x85", SASLPREP_PROHIBITED, ""},
        {"unassigned in Unicode 3.2", "a\xC8\xA1", SASLPREP_PROHIBITED, ""},
        {"tagging character", "a\xF3\xA0\x80\x81", SASLPREP_PROHIBITED, ""},
        {"bidi: RandAL and L mixed",
         "\xD7\x90"
         "a\xD7\x91",
         SASLPREP_PROHIBITED, ""},
        {"bidi: RandAL with digits inside",
         "\xD7\x90"
         "12\xD7\x91",
         SASLPREP_SUCCESS,
         "\xD7\x90"
         "12\xD7\x91"},
        // Canonical reordering and composition.
        {"decomposed e acute composes", "e\xCC\x81\xC2\xA0", SASLPREP_SUCCESS, "\xC3\xA9 "},
        {"marks reordered then composed", "a\xCC\x81\xCC\xA3\xC2\xA0", SASLPREP_SUCCESS, "\xE1\xBA\xA1\xCC\x81 "},
        {"Hangul jamo compose", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", SASLPREP_SUCCESS, "\xEA\xB0\x81"},
        {"Hangul syllable kept", "\xEA\xB0\x81", SASLPREP_SUCCESS, "\xEA\xB0\x81"},
        {"ligature decomposed", "\xEF\xAC\x81", SASLPREP_SUCCESS, "fi"},
        // Not UTF-8.
        {"overlong", "\xC0\x80", SASLPREP_INVALID_UTF8, ""},
        {"encoded surrogate", "\xED\xA0\x80", SASLPREP_INVALID_UTF8, ""},
        {"truncated", "a\xE2\x85", SASLPREP_INVALID_UTF8, ""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", SASLPREP_INVALID_UTF8, ""},
        {"stray continuation", "\x80", SASLPREP_INVALID_UTF8, ""},
    };
    for (const PrepCase& c : cases)
    {
        pg_saslprep_rc rc;
        std::string out = Prep(c.input, &rc);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_EQ(out, c.output) << c.name;
    }
}

TEST(SaslPrepTest, InputLengthLimit)
{
    pg_saslprep_rc rc;
    std::string ascii(SASLPREP_MAX_INPUT, 'p');
    EXPECT_EQ(Prep(ascii, &rc), ascii);
    EXPECT_EQ(rc, SASLPREP_SUCCESS);
    Prep(ascii + "p", &rc);
    EXPECT_EQ(rc, SASLPREP_OOM);
    std::string wide;
    while (wide.size() + 2 <= SASLPREP_MAX_INPUT)
    {
        wide += "\xC3\xA9";
    }
    Prep(wide, &rc);
    EXPECT_EQ(rc, SASLPREP_SUCCESS);
    Prep(wide + "\xC3\xA9", &rc);
    EXPECT_EQ(rc, SASLPREP_OOM);
}

TEST(SaslPrepTest, NormalizeKcDirect)
{
    const uint32_t empty[] = {0};
    uint32_t* out = unicode_normalize_kc(empty);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0u);
    free(out);
    // A leading combining mark has no starter to combine with.
    const uint32_t leadingMark[] = {0x0301, 0x0065, 0};
    out = unicode_normalize_kc(leadingMark);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0x0301u);
    EXPECT_EQ(out[1], 0x0065u);
    EXPECT_EQ(out[2], 0u);
    free(out);
}

// The bidirectional rule of RFC 3454 section 6, applied to the mapped text
// before normalisation: a text holding a right-to-left character (Hebrew,
// Arabic) may hold no left-to-right one (Latin letters) and must begin and end
// with right-to-left characters. Digits, spaces, marks and Arabic-Indic digits
// are neither.
TEST(SaslPrepTest, BidirectionalRule)
{
    enum Dir
    {
        RandAL,
        L,
        Neither
    };
    struct Char
    {
        uint32_t cp;
        Dir dir;
    };
    const Char firsts[] = {{0x05D0, RandAL}, {0x0627, RandAL}, {0x0031, Neither}, {0x0061, L}, {0x0020, Neither}};
    const Char middles[] = {{0x05D1, RandAL},  {0x0031, Neither}, {0x0062, L},
                            {0x0020, Neither}, {0x0301, Neither}, {0x0660, Neither}};
    const Char lasts[] = {{0x05D2, RandAL}, {0x0628, RandAL}, {0x0032, Neither}, {0x0063, L}};
    auto utf8 = [](uint32_t in_cp)
    {
        std::string out;
        if (in_cp < 0x80)
        {
            out += static_cast<char>(in_cp);
        }
        else
        {
            out += static_cast<char>(0xC0 | (in_cp >> 6));
            out += static_cast<char>(0x80 | (in_cp & 0x3F));
        }
        return out;
    };
    for (const Char& a : firsts)
    {
        for (const Char& b : middles)
        {
            for (const Char& c : lasts)
            {
                std::string input = utf8(a.cp) + utf8(b.cp) + utf8(c.cp);
                bool anyRandAl = a.dir == RandAL || b.dir == RandAL || c.dir == RandAL;
                bool anyL = a.dir == L || b.dir == L || c.dir == L;
                bool passes = !anyRandAl || (!anyL && a.dir == RandAL && c.dir == RandAL);
                // the only composition among these: a and the acute accent
                std::string output = input;
                if (a.cp == 0x0061 && b.cp == 0x0301)
                {
                    output = "\xC3\xA1" + utf8(c.cp);
                }
                SCOPED_TRACE(std::to_string(a.cp) + " " + std::to_string(b.cp) + " " + std::to_string(c.cp));
                pg_saslprep_rc rc;
                std::string out = Prep(input, &rc);
                EXPECT_EQ(rc, passes ? SASLPREP_SUCCESS : SASLPREP_PROHIBITED);
                EXPECT_EQ(out, passes ? output : std::string());
            }
        }
    }
}

// Every case that the table generator took from ICU's SASLprep profile: the
// same input gives the same text, or an error in both. Where ICU refuses a
// text for its directions, the generator has applied the rule as the client
// does, on the text before normalisation.
TEST(SaslPrepTest, AgreesWithIcuProfile)
{
    std::ifstream in(CasesFile());
    ASSERT_TRUE(in) << "comparison cases not found at " << CasesFile();
    std::string inputHex, expected;
    size_t count = 0, mismatches = 0;
    while (in >> inputHex >> expected)
    {
        ++count;
        std::string input = FromHex(inputHex);
        pg_saslprep_rc rc;
        std::string out = Prep(input, &rc);
        bool same;
        if (expected == "ERR" || expected == "-")
        {
            // ICU answers an empty text where the client refuses it.
            same = rc == SASLPREP_PROHIBITED;
        }
        else
        {
            same = rc == SASLPREP_SUCCESS && out == FromHex(expected);
        }
        if (!same && ++mismatches <= 20)
        {
            ADD_FAILURE() << "input " << inputHex << ": ICU " << expected << ", ours rc " << rc << " text " << out;
        }
    }
    EXPECT_GT(count, 100000u);
    EXPECT_EQ(mismatches, 0u);
}
