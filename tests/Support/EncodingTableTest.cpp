// Every encoding row, every name-map key, the per-encoding facts and the lookups.

#include "ScopedState.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/ICUUtils.h"

#include "Tools/KadroTrace.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Kadro::Support;

namespace
{
    // Checks the encoding table against a second copy of its numbers, names and size facts. The
    // rows drive the table test directly; upper-cased and joined with the extra keys, they also
    // give the exact key set the name map must hold. The lookup tests separate the plain map
    // search from the one that goes on to ICU's aliases and throws when nothing matches. The
    // remaining tests cover size arithmetic, values outside the table and, in child processes,
    // assertions and trace output. A new encoding needs a row here and new values for the row
    // count, ENC_MAX and the key count.
    struct EncodingRow
    {
        // Equals both the EncodingType value and the row's position in s_rows; the table test
        // asserts this before it indexes s_encodings.
        int m_number;
        // The exact spelling the library must return, letter case included. Upper-cased it is also
        // the row's map key, so two rows may not differ in letter case alone.
        char const* m_name;
        // Bytes in one code unit: 2 in the UTF-16 rows, 4 in the UTF-32 rows and 1 in the others.
        int m_unitBytes;
        // The most code units one character may take, counted in units and not in bytes: UTF-16LE
        // has 2 here, which makes 4 bytes.
        int m_maxUnits;
        // This does not follow from the unit size: SJIS has one-byte units and is still false.
        bool m_asciiCompatible;
    };

    // The rows must stay in number order without gaps, starting at 0, because position and number
    // are used interchangeably. Appending row 141 would also mean raising the counts asserted in
    // the tests and the out-of-range value 141 used further down.
    const EncodingRow s_rows[] = {
        {0, "UTF-8", 1, 4, true},
        {1, "UTF-16LE", 2, 2, false},
        {2, "UTF-16BE", 2, 2, false},
        {3, "UTF-32LE", 4, 1, false},
        {4, "UTF-32BE", 4, 1, false},
        {5, "latin1", 1, 1, true},
        {6, "cp1252", 1, 1, true},
        {7, "US-ASCII", 1, 1, true},
        {8, "ISO-8859-2", 1, 1, true},
        {9, "ISO-8859-3", 1, 1, true},
        {10, "ISO-8859-4", 1, 1, true},
        {11, "ISO-8859-5", 1, 1, true},
        {12, "ISO-8859-6", 1, 1, true},
        {13, "ISO-8859-7", 1, 1, true},
        {14, "ISO-8859-8", 1, 1, true},
        {15, "ISO-8859-9", 1, 1, true},
        {16, "ISO-8859-10", 1, 2, true},
        {17, "ISO_2022,locale=ja,version=1", 1, 6, false},
        {18, "SJIS", 1, 2, false},
        {19, "EUC-JP", 1, 3, false},
        {20, "ISO_646.irv:1991", 1, 2, true},
        {21, "KS-C-5601", 1, 2, false},
        {22, "ISO_2022,locale=ko,version=0", 1, 8, false},
        {23, "EUC-KR", 1, 2, false},
        {24, "ISO_2022,locale=ja,version=0", 1, 6, false},
        {25, "ISO_2022,locale=ja,version=2", 1, 6, false},
        {26, "GB-2312", 1, 2, false},
        {27, "ISO-2022-CN", 1, 8, false},
        {28, "ISO-2022-CN-EXT", 1, 8, false},
        {29, "ISO-8859-13", 1, 1, true},
        {30, "ISO-8859-14", 1, 1, true},
        {31, "ISO-8859-15", 1, 1, true},
        {32, "GBK", 1, 2, false},
        {33, "HP-ROMAN8", 1, 2, true},
        {34, "CP850", 1, 1, true},
        {35, "IBM852", 1, 2, true},
        {36, "IBM437", 1, 1, true},
        {37, "Windows-31J", 1, 2, false},
        {38, "GB2312", 1, 2, false},
        {39, "BIG5", 1, 2, false},
        {40, "macintosh", 1, 1, true},
        {41, "IBM037", 1, 1, false},
        {42, "IBM273", 1, 1, false},
        {43, "IBM277", 1, 1, false},
        {44, "IBM278", 1, 1, false},
        {45, "IBM280", 1, 2, false},
        {46, "IBM284", 1, 1, false},
        {47, "IBM285", 1, 1, false},
        {48, "IBM290", 1, 1, false},
        {49, "IBM297", 1, 1, false},
        {50, "IBM420", 1, 1, false},
        {51, "IBM424", 1, 2, false},
        {52, "IBM500", 1, 1, false},
        {53, "IBM851", 1, 2, false},
        {54, "IBM855", 1, 2, true},
        {55, "IBM857", 1, 2, true},
        {56, "IBM860", 1, 2, true},
        {57, "IBM861", 1, 2, true},
        {58, "IBM863", 1, 2, true},
        {59, "IBM864", 1, 2, true},
        {60, "IBM865", 1, 2, true},
        {61, "IBM869", 1, 2, true},
        {62, "IBM870", 1, 1, false},
        {63, "IBM871", 1, 2, false},
        {64, "IBM918", 1, 2, false},
        {65, "IBM1026", 1, 2, false},
        {66, "KOI8-R", 1, 1, false},
        {67, "HZ-GB-2312", 1, 4, false},
        {68, "IBM866", 1, 1, true},
        {69, "IBM775", 1, 1, true},
        {70, "IBM00858", 1, 2, true},
        {71, "IBM01140", 1, 2, false},
        {72, "IBM01141", 1, 2, false},
        {73, "IBM01142", 1, 2, false},
        {74, "IBM01143", 1, 2, false},
        {75, "IBM01144", 1, 2, false},
        {76, "IBM01145", 1, 2, false},
        {77, "IBM01146", 1, 2, false},
        {78, "IBM01147", 1, 2, false},
        {79, "IBM01148", 1, 2, false},
        {80, "IBM01149", 1, 2, false},
        {81, "IBM1047", 1, 2, false},
        {82, "cp1250", 1, 1, true},
        {83, "cp1251", 1, 1, true},
        {84, "cp1253", 1, 1, false},
        {85, "cp1254", 1, 1, true},
        {86, "cp1255", 1, 1, true},
        {87, "cp1256", 1, 1, true},
        {88, "cp1257", 1, 1, true},
        {89, "cp1258", 1, 2, true},
        {90, "windows-874", 1, 2, false},
        {91, "ibm-1250", 1, 1, true},
        {92, "ibm-5346", 1, 1, true},
        {93, "ibm-1251", 1, 1, true},
        {94, "ibm-5347", 1, 1, true},
        {95, "ibm-1252", 1, 1, true},
        {96, "ibm-5348", 1, 1, true},
        {97, "ibm-1253", 1, 1, true},
        {98, "ibm-5349", 1, 1, true},
        {99, "ibm-1254", 1, 1, true},
        {100, "ibm-5350", 1, 1, true},
        {101, "ibm-9447", 1, 1, true},
        {102, "ibm-5351", 1, 1, true},
        {103, "ibm-9448", 1, 1, true},
        {104, "ibm-5352", 1, 1, true},
        {105, "ibm-9449", 1, 1, true},
        {106, "ibm-5353", 1, 1, true},
        {107, "ibm-1258", 1, 1, true},
        {108, "ibm-5354", 1, 1, true},
        {109, "MS874", 1, 2, false},
        {110, "ibm-874", 1, 2, false},
        {111, "windows-949-2000", 1, 2, false},
        {112, "ibm-1363_P11B-1998", 1, 2, false},
        {113, "windows-936-2000", 1, 2, false},
        {114, "ibm-1386", 1, 2, false},
        {115, "windows-950-2000", 1, 2, false},
        {116, "ibm-1373", 1, 2, false},
        {117, "IBM862", 1, 2, false},
        {118, "IBM868", 1, 2, false},
        {119, "td_kanjieuc_0u", 1, 3, false},
        {120, "td_kanjisjis_0s", 1, 2, false},
        {121, "td_ebcdic", 1, 2, false},
        {122, "td_ebcdic037_0e", 1, 2, false},
        {123, "td_ebcdic273_0e", 1, 2, false},
        {124, "td_ebcdic277_0e", 1, 2, false},
        {125, "td_hangulebcdic933_1ii", 1, 3, false},
        {126, "td_hangulksc5601_2r4", 1, 2, false},
        {127, "td_kanjiebcdic5026_0i", 1, 3, false},
        {128, "td_kanjiebcdic5035_0i", 1, 3, false},
        {129, "td_katakanaebcdic", 1, 3, false},
        {130, "td_latin1252_0a", 1, 2, false},
        {131, "td_latin1_0a", 1, 2, false},
        {132, "td_latin9_0a", 1, 2, false},
        {133, "td_schebcdic935_2ij", 1, 3, false},
        {134, "td_schgb2312_1t0", 1, 2, false},
        {135, "td_tchbig5_1r0", 1, 2, false},
        {136, "td_tchebcdic937_3ib", 1, 3, false},
        {137, "td_hangul949_7r0", 1, 2, false},
        {138, "td_schinese936_6r0", 1, 2, false},
        {139, "td_tchinese950_8r0", 1, 2, false},
        {140, "CESU-8", 1, 6, true},
    };

    // A map key that is not the upper-cased name of a row, with the encoding it leads to.
    struct ExtraKey
    {
        // Must be written in upper case, since it is searched in the map without folding.
        char const* m_key;
        // Refers to a number in s_rows, so SHIFT-JIS with 18 leads to the row named SJIS.
        int m_number;
    };

    // These twelve keys and the 141 row names make up the 153 keys of the map. Several keys may
    // share a number: ISO-2022-JP-1 and JIS_ENCODING both lead to 17, besides that row's own name.
    const ExtraKey s_extraKeys[] = {
        {"ISO-2022-JP-1", 17}, {"JIS_ENCODING", 17}, {"SHIFT-JIS", 18},     {"ISO-646-IRV", 20},
        {"ISO-2022-KR", 22},   {"ISO-2022-JP", 24},  {"ISO-2022-JP-2", 25}, {"TIS-620", 90},
        {"WINDOWS-949", 111},  {"IBM-1363", 112},    {"WINDOWS-936", 113},  {"WINDOWS-950", 115},
    };

    // Works on its own copy of the text, so a caller's string stays as it was. It turns a row name
    // such as "latin1" into the map key "LATIN1".
    std::string Upper(std::string in_text)
    {
        for (char& c : in_text)
        {
            // A plain char may be negative, and toupper is undefined for negative values other
            // than EOF, hence the cast to unsigned char first.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return in_text;
    }

    // The counterpart of Upper, used to hand the lookups a spelling that differs from the stored
    // key.
    std::string Lower(std::string in_text)
    {
        for (char& c : in_text)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return in_text;
    }
}

TEST(EncodingTable, EveryRowHasItsNameAndFacts)
{
    // The count is fixed here so that a row dropped from this copy fails the test instead of
    // silently shortening the loop.
    ASSERT_EQ(141u, sizeof(s_rows) / sizeof(s_rows[0]));
    // ENC_MAX is the last valid number and not the number of encodings, so it is one less than the
    // row count.
    ASSERT_EQ(140, ENC_MAX);
    for (size_t i = 0; i < sizeof(s_rows) / sizeof(s_rows[0]); ++i)
    {
        EncodingRow const& row = s_rows[i];
        SCOPED_TRACE(row.m_name);
        EncodingType enc = static_cast<EncodingType>(row.m_number);
        // Stops the test at the first row out of place, because the checks below mix the number
        // and the index i and would compare different encodings.
        ASSERT_EQ(static_cast<int>(i), row.m_number);
        EXPECT_STREQ(row.m_name, ICUUtils::GetEncoding(enc));
        EXPECT_STREQ(row.m_name, EncodingInfo::GetEncodingName(enc));
        // The array is read directly as well, which ties its order to the enum values and not just
        // to what the two getters return.
        EXPECT_STREQ(row.m_name, ICUUtils::s_encodings[i]);
        EXPECT_EQ(row.m_unitBytes, EncodingInfo::GetNumBytesInCodeUnit(enc));
        EXPECT_EQ(row.m_maxUnits, EncodingInfo::GetMaxCodeUnitsInCodePoint(enc));
        // The byte limit is the product of the two facts above: 2 units of 2 bytes give 4 for
        // UTF-16LE, and 8 units of 1 byte give 8 for row 22.
        EXPECT_EQ(row.m_maxUnits * row.m_unitBytes, EncodingInfo::GetMaxBytesInCodePoint(enc));
        EXPECT_EQ(row.m_asciiCompatible, EncodingInfo::IsAsciiCompatible(enc));
    }
}

TEST(EncodingTable, NameMapHasExactly153KeysAndEachFindsItsEncoding)
{
    std::map<std::string, EncodingType> const& map = ICUUtils::s_encodingNameToEnumMap;
    EXPECT_EQ(153u, map.size());
    // Building the map again must give the same content, so the shared map still holds what its
    // initializer produces.
    EXPECT_EQ(map, ICUUtils::InitializeEncodingMap());

    std::set<std::string> expectedKeys;
    for (EncodingRow const& row : s_rows)
    {
        // The map is searched directly below, and std::map compares strings by letter case, so the
        // key has to be folded first.
        std::string key = Upper(row.m_name);
        expectedKeys.insert(key);
        auto it = map.find(key);
        // A failed find must end the test here, since the next check dereferences the iterator.
        ASSERT_NE(map.end(), it) << key;
        EXPECT_EQ(row.m_number, it->second) << key;
        // Any letter case finds the encoding, directly and through the alias-aware lookup.
        EXPECT_EQ(row.m_number, ICUUtils::GetEncodingEnum_Internal(Lower(row.m_name))) << key;
        // The name goes in with the spelling of the table, so together with the lower-case call
        // above both forms have to reach the upper-case key.
        EXPECT_EQ(row.m_number, ICUUtils::GetEncodingEnum(row.m_name)) << key;
    }
    for (ExtraKey const& extra : s_extraKeys)
    {
        // Collected into the same set as the row names, so an extra key that repeats a row name
        // would leave the set short of 153.
        expectedKeys.insert(extra.m_key);
        auto it = map.find(extra.m_key);
        ASSERT_NE(map.end(), it) << extra.m_key;
        EXPECT_EQ(extra.m_number, it->second) << extra.m_key;
        EXPECT_EQ(extra.m_number, ICUUtils::GetEncodingEnum(Lower(extra.m_key))) << extra.m_key;
    }
    // 141 rows and 12 extra keys give 153 only when no two of them fold to the same text.
    EXPECT_EQ(153u, expectedKeys.size());
    for (auto const& entry : map)
    {
        // The reverse direction: the loops above show that no expected key is absent, this one
        // that the map holds no other key.
        EXPECT_EQ(1u, expectedKeys.count(entry.first)) << "unexpected key " << entry.first;
        // A key with a lower-case letter would differ from the folded form that the other checks
        // search for.
        EXPECT_EQ(Upper(entry.first), entry.first);
    }
}

TEST(EncodingLookup, LetterCaseAndExtraKeys)
{
    EXPECT_EQ(ENC_UTF_16LE, ICUUtils::GetEncodingEnum("utf-16le"));
    EXPECT_EQ(ENC_UTF_16LE, ICUUtils::GetEncodingEnum("UTF-16LE"));
    EXPECT_EQ(ENC_UTF_16LE, ICUUtils::GetEncodingEnum("Utf-16Le"));
    // Found through the extra key SHIFT-JIS, because the row itself is named SJIS.
    EXPECT_EQ(18, ICUUtils::GetEncodingEnum("Shift-JIS"));
    EXPECT_EQ(17, ICUUtils::GetEncodingEnum("jis_encoding"));
    // The internal lookup reports a miss by its return value and does not throw; that lets a
    // caller go on to try aliases.
    EXPECT_EQ(ENC_INVALID, ICUUtils::GetEncodingEnum_Internal("UTF16"));
}

TEST(EncodingLookup, IcuAliasesOfListedConvertersResolve)
{
    // Not keys, but ICU lists them as aliases of listed converters.
    EXPECT_EQ(ENC_UTF_8, ICUUtils::GetEncodingEnum("utf8"));
    // The table lists ISO-8859-2 and later parts under their own names, but part 1 under latin1,
    // so this name needs the alias step.
    EXPECT_EQ(ENC_LATIN1, ICUUtils::GetEncodingEnum("ISO-8859-1"));
    EXPECT_EQ(ENC_UTF_16LE, ICUUtils::GetEncodingEnum("UnicodeLittleUnmarked"));
}

TEST(EncodingLookup, UnknownNameThrowsEncodingNotRecog)
{
    try
    {
        ICUUtils::GetEncodingEnum("no-such-charset");
        // Reached when the lookup returns normally. FAIL records the failure and leaves the test
        // function without throwing, so the handler below does not see it.
        FAIL() << "no exception";
    }
    catch (ErrorException const& e)
    {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_STREQ("HY000", e.GetSQLState().c_str());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_TRUE(e.GetMessageKeyOrText() == kadro_wstring("EncodingNotRecog"));
        // The exception carries the message key alone; the name that was not found is not attached
        // as a parameter.
        EXPECT_FALSE(e.HasMessageParams());
    }
}

TEST(EncodingLookup, DefaultAnsiEncodingIsUtf8WhateverTheLocale)
{
    // The default converter is pinned at load, so an application's setlocale changes nothing.
    KadroTest::ScopedCLocale locale("C");
    EXPECT_EQ(ENC_UTF_8, ICUUtils::GetDefaultAnsiEncoding());
    // ICU's own default is checked too, because converters opened without a name use it and not
    // the library's answer.
    EXPECT_STREQ("UTF-8", ucnv_getDefaultName());
}

TEST(EncodingInfo, ValuesOutsideTheTableGetDefaults)
{
    EXPECT_EQ(1, EncodingInfo::GetNumBytesInCodeUnit(ENC_INVALID));
    // Outside the table the unit size falls back to 1 and the unit count to 2, both below the
    // table and just above it. These getters answer with defaults where GetEncoding aborts.
    EXPECT_EQ(2, EncodingInfo::GetMaxCodeUnitsInCodePoint(ENC_INVALID));
    EXPECT_EQ(2, EncodingInfo::GetMaxCodeUnitsInCodePoint(static_cast<EncodingType>(141)));
    EXPECT_FALSE(EncodingInfo::IsAsciiCompatible(ENC_INVALID));
    // 84 is false between two true neighbours, so a check that treats 83 to 85 as one range would
    // fail on one of these three lines.
    EXPECT_FALSE(EncodingInfo::IsAsciiCompatible(static_cast<EncodingType>(84)));
    EXPECT_TRUE(EncodingInfo::IsAsciiCompatible(static_cast<EncodingType>(83)));
    EXPECT_TRUE(EncodingInfo::IsAsciiCompatible(static_cast<EncodingType>(85)));
    EXPECT_EQ(8, EncodingInfo::GetMaxBytesInCodePoint(static_cast<EncodingType>(22)));
}

TEST(EncodingInfo, NullTerminatedLength)
{
    // The scan has to advance by whole code units: bytes 3 and 4 are both zero here but belong to
    // different units, so a byte-wise search for two zeros would stop at 3 instead of 4.
    const unsigned char utf16le[] = {'A', 0, 'B', 0, 0, 0};
    const unsigned char utf16be[] = {0, 'A', 0, 'B', 0, 0};
    const unsigned char utf32le[] = {'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0, 0, 0};
    // A zero byte inside a code unit does not end 2- or 4-byte text.
    const unsigned char utf16leHigh[] = {0, 1, 'B', 0, 0, 0};
    // The result is in bytes, not characters, and leaves out the terminator: two UTF-16 letters
    // give 4, and the same two in UTF-32 give 8.
    EXPECT_EQ(4, EncodingInfo::GetNullTerminatedStringLength(utf16le, ENC_UTF_16LE));
    EXPECT_EQ(4, EncodingInfo::GetNullTerminatedStringLength(utf16be, ENC_UTF_16BE));
    EXPECT_EQ(8, EncodingInfo::GetNullTerminatedStringLength(utf32le, ENC_UTF_32LE));
    EXPECT_EQ(4, EncodingInfo::GetNullTerminatedStringLength(utf16leHigh, ENC_UTF_16LE));
    EXPECT_EQ(0, EncodingInfo::GetNullTerminatedStringLength("", ENC_UTF_8));
    EXPECT_EQ(3, EncodingInfo::GetNullTerminatedStringLength("abc", ENC_LATIN1));
}

TEST(EncodingInfo, MaxBytesAfterConversion)
{
    // Each source unit is counted as one whole character of the target at its longest: 10 one-byte
    // units times 4 bytes make 40.
    EXPECT_EQ(40u, EncodingInfo::GetMaxBytesAfterConversion(10, ENC_UTF_8, ENC_UTF_16LE));
    // The first argument is in bytes, so 10 bytes of UTF-16 are 5 units, and 5 times 4 bytes make
    // 20.
    EXPECT_EQ(20u, EncodingInfo::GetMaxBytesAfterConversion(10, ENC_UTF_16LE, ENC_UTF_8));
    EXPECT_EQ(40u, EncodingInfo::GetMaxBytesAfterConversion(10, ENC_LATIN1, ENC_UTF_8));
    // A partial unit counts as a full one: 7 bytes round up to 4 units, each at most 1 byte in
    // latin1.
    EXPECT_EQ(4u, EncodingInfo::GetMaxBytesAfterConversion(7, ENC_UTF_16LE, ENC_LATIN1));
    // With equal encodings the length comes back unchanged and is not multiplied, which is why
    // 12345 stays 12345 below.
    EXPECT_EQ(UINT64_MAX, EncodingInfo::GetMaxBytesAfterConversion(UINT64_MAX, ENC_UTF_8, ENC_UTF_8));
    EXPECT_EQ(12345u, EncodingInfo::GetMaxBytesAfterConversion(12345, ENC_CP1252, ENC_CP1252));
    EXPECT_EQ(UINT64_MAX, EncodingInfo::GetMaxBytesAfterConversion(UINT64_MAX, ENC_UTF_8, ENC_UTF_16LE));
    // Half the maximum times 4 does not fit in 64 bits either. The result must stick at the
    // maximum, since a wrapped product would look like a small, sufficient buffer size.
    EXPECT_EQ(UINT64_MAX, EncodingInfo::GetMaxBytesAfterConversion(UINT64_MAX / 2, ENC_UTF_8, ENC_UTF_16LE));
}

TEST(EncodingInfoDeath, GetEncodingOutsideTheTableAborts)
{
    EXPECT_DEATH(ICUUtils::GetEncoding(static_cast<EncodingType>(141)), "Assertion Failed: ENC_MAX >= in_encType");
    // The lower bound has an assertion of its own. The parentheses are escaped because the
    // expected text is a regular expression.
    EXPECT_DEATH(ICUUtils::GetEncoding(ENC_INVALID), "Assertion Failed: 0 <= static_cast<kadro_int32>\\(in_encType\\)");
}

TEST(EncodingLookupDeath, MissesAndAliasHitsAreTraced)
{
    char path[] = "/tmp/kadro_encoding_trace_XXXXXX";
    // mkstemp creates the file and writes the unique name back into path, which therefore has to
    // be a writable array.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the name is needed from here on; the trace opens the file by itself.
    close(fd);
    std::string value = std::string("1f:") + path;
    // The statement runs in a child process, so the changed environment and trace mode do not
    // reach other tests. The child judges the trace itself and reports through its exit code; it
    // also copies the trace to stderr, where the test framework can show it on failure. ISO-8859-1
    // must leave two lines, the miss in the map and then the alias hit.
    EXPECT_EXIT(
        {
            // The child reads the trace switch afresh.
            setenv("TR4CE", value.c_str(), 1);
            kadro_trace_mode = KADRO_TRACE_UNREAD;
            bool ok = (ENC_INVALID == ICUUtils::GetEncodingEnum_Internal("UTF16")) &&
                      (ENC_LATIN1 == ICUUtils::GetEncodingEnum("ISO-8859-1"));
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            std::string trace = text.str();
            ok = ok && (trace.find("Invalid converter name: UTF16") != std::string::npos) &&
                 (trace.find("Invalid converter name: ISO-8859-1") != std::string::npos) &&
                 (trace.find("Found alias \"latin1\"/latin1") != std::string::npos);
            std::fputs(trace.c_str(), stderr);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Removed by the parent after the child has ended, because the child still reads the file just
    // before it exits.
    std::remove(path);
}
