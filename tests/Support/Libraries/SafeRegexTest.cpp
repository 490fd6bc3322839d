/*
 * Drives SafeRegex, a wrapper over ICU's C regular expression calls, through matching, group
 * offsets, flags, copying, the time limit and error reports. A regex is built from a pattern and a
 * flag word, is given a text, and is then searched; group offsets belong to the latest match, so
 * they are asked for after it. Offsets count from zero in the whole text, and an end is one past
 * the last character. Failures are caught by CatchError into a Raised, whose key, state and
 * parameters are compared with the expected ones.
 */
#include "LibrariesTestSupport.h"

#include "Support/SafeRegex.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kadro::Support;
using namespace KadroLibrariesTest;

namespace
{
    // These are the bit values of ICU's URegexpFlag, so they can be or-ed into the flag word.
    const unsigned int s_caseInsensitive = 2;
    const unsigned int s_comments = 4;
    const unsigned int s_multiLine = 8;
}

TEST(SafeRegexTest, FindsGroupsAndMissingOptionalGroups)
{
    SafeRegex regex("(a+)(x)?(b)", 0);
    kadro_wstring text("zzaab aaxb");
    regex.SetText(text);

    ASSERT_TRUE(regex.Find(0));
    EXPECT_EQ(2, regex.GetGroupStart(0));
    EXPECT_EQ(5, regex.GetGroupEnd(0));
    EXPECT_EQ(2, regex.GetGroupStart(1));
    EXPECT_EQ(4, regex.GetGroupEnd(1));
    // An optional group that took no part in a match is not an error: it reports -1 for both
    // offsets. A group number the pattern lacks raises instead.
    EXPECT_FALSE(regex.HasGroup(2));
    EXPECT_EQ(-1, regex.GetGroupStart(2));
    EXPECT_EQ(-1, regex.GetGroupEnd(2));
    EXPECT_TRUE(regex.HasGroup(3));

    // -1 goes on after the previous match; an index restarts there.
    ASSERT_TRUE(regex.Find(-1));
    EXPECT_EQ(6, regex.GetGroupStart(0));
    EXPECT_TRUE(regex.HasGroup(2));
    EXPECT_FALSE(regex.Find(-1));
    // Index 3 lies inside the first run of a's, so the match is the shorter "ab" from 3 to 5.
    ASSERT_TRUE(regex.Find(3));
    EXPECT_EQ(3, regex.GetGroupStart(0));
}

TEST(SafeRegexTest, LookingAtMatchesOnlyAtTheIndex)
{
    SafeRegex regex("b+", 0);
    kadro_wstring text("abba");
    regex.SetText(text);
    EXPECT_FALSE(regex.LookingAt(0));
    ASSERT_TRUE(regex.LookingAt(1));
    EXPECT_EQ(3, regex.GetGroupEnd(0));
    // Find searches onward from the same index where LookingAt failed, and reaches the b at 1.
    EXPECT_TRUE(regex.Find(0));
}

TEST(SafeRegexTest, EmptyAndNullTextsFindNothing)
{
    SafeRegex regex("x", 0);
    kadro_wstring empty("");
    regex.SetText(empty);
    EXPECT_FALSE(regex.Find(0));
    // A default-constructed string is null, not empty. Both must act as a text of no characters,
    // giving no match and no error.
    kadro_wstring null;
    regex.SetText(null);
    EXPECT_FALSE(regex.Find(0));
}

TEST(SafeRegexTest, FlagsPassThrough)
{
    kadro_wstring text("one\nTWO");
    SafeRegex sensitive("two$", 0);
    sensitive.SetText(text);
    EXPECT_FALSE(sensitive.Find(0));

    // All three flags are needed: comments mode drops the blanks in the pattern, multi-line mode
    // lets ^ match after the newline, and the case differs. The match starts at 4, after "one" and
    // the newline.
    SafeRegex insensitive("^ t w o $", s_caseInsensitive | s_comments | s_multiLine);
    insensitive.SetText(text);
    ASSERT_TRUE(insensitive.Find(0));
    EXPECT_EQ(4, insensitive.GetGroupStart(0));

    // Without multi-line mode $ does not match before the newline in mid-text.
    SafeRegex notMultiLine("^one$", s_caseInsensitive);
    notMultiLine.SetText(text);
    EXPECT_FALSE(notMultiLine.Find(0));
}

TEST(SafeRegexTest, CopyIsIndependentAndHasNoText)
{
    SafeRegex original("[0-9]+", 0);
    kadro_wstring first("ab12");
    original.SetText(first);
    ASSERT_TRUE(original.Find(0));

    SafeRegex copy(original);
    // The clone has no text of its own yet: asking for a match is an ICU state error.
    Raised noText = CatchError([&] { copy.GetGroupStart(0); });
    EXPECT_TRUE(noText.m_raised);

    kadro_wstring second("777 x");
    copy.SetText(second);
    ASSERT_TRUE(copy.Find(0));
    EXPECT_EQ(0, copy.GetGroupStart(0));
    EXPECT_EQ(3, copy.GetGroupEnd(0));

    // The original keeps its own text and match, "12" at 2 to 4, after the copy has searched
    // another text. Its next search starts at the end and finds nothing.
    EXPECT_EQ(2, original.GetGroupStart(0));
    EXPECT_EQ(4, original.GetGroupEnd(0));
    EXPECT_FALSE(original.Find(-1));
}

// A time limit leaves a match that needs few steps alone.
TEST(SafeRegexTest, ATimeLimitLetsQuickMatchesThrough)
{
    SafeRegex regex("(a+)+b", 0);
    regex.SetTimeLimit(1);
    kadro_wstring text("aaab");
    regex.SetText(text);
    ASSERT_TRUE(regex.LookingAt(0));
    EXPECT_EQ(4, regex.GetGroupEnd(0));
    // Index 3 is the b, where a+ fails at once: a plain false, not a timeout.
    EXPECT_FALSE(regex.LookingAt(3));
}

TEST(SafeRegexTest, IcuFailuresBecomeIcuErrors)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* function;
        const char* code;
    };
    kadro_wstring text("abc");
    // Nested repetition that must fail: ICU tries every split of the a's, 2^24 of them (a fraction
    // of a second without a limit).
    kadro_wstring as(std::string(24, 'a'));
    const Case cases[] = {
        {"bad pattern", [] { SafeRegex regex("(ab", 0); }, "uregex_openC", "U_REGEX_MISMATCHED_PAREN"},
        {"null pattern", [] { SafeRegex regex(nullptr, 0); }, "uregex_openC", "U_ILLEGAL_ARGUMENT_ERROR"},
        {"unknown flag", [] { SafeRegex regex("a", 0x40000000u); }, "uregex_openC", "U_REGEX_INVALID_FLAG"},
        {"group of no match",
         [&]
         {
             SafeRegex regex("b", 0);
             regex.SetText(text);
             regex.GetGroupStart(0);
         },
         "uregex_start", "U_REGEX_INVALID_STATE"},
        {"group out of range",
         [&]
         {
             SafeRegex regex("(b)", 0);
             regex.SetText(text);
             regex.Find(0);
             // The pattern has one group, so 0 and 1 are valid numbers and 2 is the first one out
             // of range.
             regex.GetGroupEnd(2);
         },
         "uregex_end", "U_INDEX_OUTOFBOUNDS_ERROR"},
        {"start past the end",
         [&]
         {
             SafeRegex regex("b", 0);
             regex.SetText(text);
             // The text has three characters. Index 3, its end, would still be a valid start; 4 is
             // not.
             regex.Find(4);
         },
         "uregex_find", "U_INDEX_OUTOFBOUNDS_ERROR"},
        {"anchor past the end",
         [&]
         {
             SafeRegex regex("b", 0);
             regex.SetText(text);
             regex.LookingAt(9);
         },
         "uregex_lookingAt", "U_INDEX_OUTOFBOUNDS_ERROR"},
        {"backtracking past the time limit",
         [&]
         {
             SafeRegex regex("(a+)+b", 0);
             regex.SetTimeLimit(1);
             regex.SetText(as);
             regex.LookingAt(0);
         },
         "uregex_lookingAt", "U_REGEX_TIME_OUT"},
        {"negative time limit",
         []
         {
             SafeRegex regex("a", 0);
             regex.SetTimeLimit(-1);
         },
         "uregex_setTimeLimit", "U_ILLEGAL_ARGUMENT_ERROR"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Raised raised = CatchError(c.call);
        ASSERT_TRUE(raised.m_raised);
        EXPECT_EQ("ICUError", raised.m_key);
        EXPECT_EQ("HY000", raised.m_state);
        // Stops the test here if the count is wrong, since the next lines index both parameters.
        ASSERT_EQ(2u, raised.m_parameters.size());
        EXPECT_EQ(c.function, raised.m_parameters[0]);
        EXPECT_EQ(c.code, raised.m_parameters[1]);
    }
}
