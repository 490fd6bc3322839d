// Joining wide strings and their combined size, a SQLSTATE from 8-bit text, and the error-level
// trace with tracing off.

#include "KadroText.h"
#include "Support/ErrorException.h"
#include "Support/SQLState.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // The byte count is passed explicitly, so the length comes from the std::string and not from a
    // terminator. The cast to int is fine for the short literals used here.
    kadro_wstring U(std::string const& in_utf8)
    {
        return kadro_wstring(reinterpret_cast<unsigned char const*>(in_utf8.data()), static_cast<int>(in_utf8.size()),
                             ENC_UTF_8);
    }

    using KadroTest::Utf8;
}

TEST(JoinTest, ElementsWithTheSeparatorBetweenNeighboursOnly)
{
    // Two empty elements joined with "," give ",", one separator for one gap. Null elements add no
    // text but keep their place, so null, "b", null with "-" gives "-b-".
    struct Case
    {
        std::vector<char const*> elements; // nullptr: the null string
        char const* separator;
        char const* joined;
    } const cases[] = {
        {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"only"}, ", ", "only"},
        {{"a", "b", "c"}, "", "abc"},
        {{"", ""}, ",", ","},
        {{nullptr, "b", nullptr}, "-", "-b-"},
        {{"\xF0\x9F\x98\x80", "\xC3\xA9"}, " \xE2\x86\x92 ", "\xF0\x9F\x98\x80 \xE2\x86\x92 \xC3\xA9"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.joined);
        std::vector<kadro_wstring> parts;
        for (char const* element : c.elements)
        {
            // A null pointer cannot become the std::string that U takes, so it is turned into a
            // default-constructed, null string here.
            parts.push_back((nullptr == element) ? kadro_wstring() : U(element));
        }
        kadro_wstring const joined = kadro_wstring::Join(parts.begin(), parts.end(), U(c.separator));
        EXPECT_EQ(c.joined, Utf8(joined));
        // Lengths are in UTF-16 code units. In the last row the emoji takes 2, the separator 3 and
        // the accented letter 1, 6 in all.
        EXPECT_EQ(U(c.joined).GetLength(), joined.GetLength());
    }

    // An empty range gives an empty string, not a null one.
    std::vector<kadro_wstring> const none;
    kadro_wstring const empty = kadro_wstring::Join(none.begin(), none.end(), U(", "));
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(0, empty.GetLength());
}

TEST(JoinTest, CombinedSizeCountsCodeUnitsAndElements)
{
    // The units add up as 2 + 0 + 0 + 2 = 4, the emoji being a surrogate pair. The empty and the
    // null string both count as elements.
    std::vector<kadro_wstring> const parts = {U("ab"), U(""), kadro_wstring(), U("\xF0\x9F\x98\x80")};
    // A nonzero start value shows that the count is overwritten and not added to.
    size_t count = 99;
    EXPECT_EQ(4u, kadro_wstring::GetCombinedSize(parts.begin(), parts.end(), count));
    EXPECT_EQ(4u, count);
    EXPECT_EQ(0u, kadro_wstring::GetCombinedSize(parts.begin(), parts.begin(), count));
    EXPECT_EQ(0u, count);
}

TEST(JoinTest, SizesBeyondTheLimitsStopTheProcess)
{
    // The arguments are element count, combined units and separator length: 3 + (3 - 1) * 2 = 7.
    // One element needs no separator, so the next line lands exactly on the limit of 1073741823
    // despite the separator length of 5.
    EXPECT_EQ(7, kadro_wstring::CheckJoinSize(3, 3, 2));
    EXPECT_EQ(1073741823, kadro_wstring::CheckJoinSize(1, 1073741823, 5));
    // The separator total, (SIZE_MAX - 1) * 2, does not fit size_t. In the next line the final sum
    // would wrap to 0, so an unchecked result would look small.
    EXPECT_DEATH(kadro_wstring::CheckJoinSize(SIZE_MAX, 0, 2), "Assertion Failed");
    EXPECT_DEATH(kadro_wstring::CheckJoinSize(3, SIZE_MAX - 1, 1), "Assertion Failed");
    EXPECT_DEATH(kadro_wstring::CheckJoinSize(1, SIZE_MAX / 2 + 1, 0), "Assertion Failed");
    // One unit over the limit: 1073741823 + 1 * 1.
    EXPECT_DEATH(kadro_wstring::CheckJoinSize(2, 1073741823, 1), "Assertion Failed");
    EXPECT_DEATH(kadro_wstring::AddCombinedSize(SIZE_MAX, 1), "Assertion Failed");
}

TEST(SQLStateTest, FromFiveCharactersOfText)
{
    SQLState const state(std::string("08S01"));
    // Eight bytes are compared, so the three after the five characters must be zero as well.
    EXPECT_EQ(0, std::memcmp("08S01\0\0\0", state.c_str(), 8));
    EXPECT_TRUE(state == SQLState("08S01"));
    EXPECT_DEATH(SQLState(std::string("0800")), "Assertion Failed");
    EXPECT_DEATH(SQLState(std::string("08S01X")), "Assertion Failed");
}

TEST(TraceErrorTest, WithTracingOffNothingHappensAndErrnoStays)
{
    // The member initializer saves the mode before the constructor body clears it, and the
    // destructor puts it back however the test ends.
    struct TracingOff
    {
        int saved = kadro_trace_mode;
        TracingOff() { kadro_trace_mode = 0; }
        ~TracingOff() { kadro_trace_mode = saved; }
    } const off;
    errno = ERANGE;
    Impl::TraceError("Function", "file.cpp", 12, "value=%d %s", 7, "text");
    EXPECT_EQ(ERANGE, errno);
}
