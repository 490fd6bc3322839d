// The wide string: null versus empty, construction, comparison rules, editing, searching,
// tokenizing, regular expressions; the narrow helpers and the hex writer.

#include "KadroText.h"
#include "ScopedState.h"
#include "Support/ErrorException.h"
#include "Support/NarrowStringUtilities.h"
#include "Support/TextView.h"
#include "Support/TypeConverter.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <map>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    using KadroTest::Utf8;

    using KadroTest::W;

    // Switches ICU's default locale for one test.
    class DefaultLocale
    {
    public:
        // The old default is copied in the initializer, before the body replaces it.
        explicit DefaultLocale(char const* in_name) : m_saved(icu::Locale::getDefault())
        {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(icu::Locale(in_name), status);
        }
        ~DefaultLocale()
        {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(m_saved, status);
        }

    private:
        // Held by value, since getDefault returns a reference to a locale that ICU owns.
        icu::Locale m_saved;
    };
}

// Null and empty both have length 0 and convert to "", yet they are unequal and null sorts first.
// Code that must tell them apart has to ask IsNull, not the length.
TEST(KadroWString, NullAndEmptyDiffer)
{
    kadro_wstring null;
    kadro_wstring empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(0, null.GetLength());
    EXPECT_EQ(0, empty.GetLength());
    EXPECT_EQ("", null.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ("", empty.GetAsAnsiString(ENC_UTF_8));
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(null != empty);
    EXPECT_EQ(-1, null.Compare(empty));
    EXPECT_EQ(1, empty.Compare(null));
    EXPECT_EQ(0, null.Compare(kadro_wstring()));
    EXPECT_TRUE(null < empty);
    EXPECT_FALSE(null < kadro_wstring());
    EXPECT_EQ(nullptr, null.GetConstBuffer());
    // The casts choose the overload, as a bare nullptr would fit both pointer types. A null
    // pointer gives a null string, whereas an empty std::string gives an empty one.
    EXPECT_TRUE(kadro_wstring(static_cast<char const*>(nullptr)).IsNull());
    EXPECT_TRUE(kadro_wstring(static_cast<wchar_t const*>(nullptr)).IsNull());
    EXPECT_FALSE(kadro_wstring(std::string()).IsNull());

    kadro_wstring copy(null);
    EXPECT_TRUE(copy.IsNull());
    kadro_wstring assigned("x");
    assigned = null;
    EXPECT_TRUE(assigned.IsNull());
}

TEST(KadroWString, ConstructionFromEveryForm)
{
    EXPECT_EQ(u8"h\u00e9", Utf8(kadro_wstring(u8"h\u00e9")));
    EXPECT_EQ(3, kadro_wstring("abc", 3).GetLength());
    EXPECT_EQ(2, kadro_wstring("abc", 2).GetLength());
    // A length of -3 means that the text runs up to its terminator.
    EXPECT_EQ(3, kadro_wstring("abc", -3).GetLength());
    // std::string keeps embedded NULs.
    EXPECT_EQ(3, kadro_wstring(std::string("a\0b", 3)).GetLength());
    EXPECT_EQ(u8"\U0001F600x", Utf8(kadro_wstring(L"\U0001F600x")));
    // The emoji takes two UTF-16 units and the x one, also where wchar_t holds the emoji in a
    // single element.
    EXPECT_EQ(3, kadro_wstring(L"\U0001F600x").GetLength());
    EXPECT_EQ(1, kadro_wstring(L"abc", 1).GetLength());
    EXPECT_EQ("ab", Utf8(kadro_wstring(std::wstring(L"ab"))));
    const unsigned char utf16be[] = {0, 'h', 0, 'i', 0, 0};
    // For encoded bytes the length counts bytes: 2 covers just the "h". With -3 the text ends at
    // the terminator, which is a whole zero unit of two bytes here; the zero high byte of 'h' must
    // not end it.
    EXPECT_EQ("hi", Utf8(kadro_wstring(utf16be, -3, ENC_UTF_16BE)));
    EXPECT_EQ("h", Utf8(kadro_wstring(utf16be, 2, ENC_UTF_16BE)));
    const unsigned char latin1[] = {0xE9, 0};
    EXPECT_EQ(u8"\u00e9", Utf8(kadro_wstring(latin1, -3, ENC_LATIN1)));

    kadro_wstring s;
    s = "abc";
    EXPECT_EQ("abc", Utf8(s));
    s = std::string("de");
    EXPECT_EQ("de", Utf8(s));
    s = L"fg";
    EXPECT_EQ("fg", Utf8(s));
    EXPECT_EQ(L"fg", s.GetAsPlatformWString());
    EXPECT_EQ(std::wstring(L"\U0001F600"), kadro_wstring(L"\U0001F600").GetAsPlatformWString());
}

TEST(KadroWString, SwapAndSetImpl)
{
    kadro_wstring a("a");
    kadro_wstring b;
    // Swapping moves the null state across along with the text.
    a.Swap(b);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ("a", Utf8(b));
    // The test never deletes this object, so the string has to own it from here on.
    b.SetImpl(new icu::UnicodeString(u"zz"));
    EXPECT_EQ("zz", Utf8(b));
    b.Clear();
    EXPECT_TRUE(b.IsNull());
}

TEST(KadroWString, CharacterAccess)
{
    // The units are 'a' at 0, the surrogate pair at 1 and 2, the space at 3 and '1' at 4. That
    // makes 5 units and 10 bytes.
    kadro_wstring s(u8"a\U0001F600 1");
    EXPECT_EQ(5, s.GetLength());
    EXPECT_EQ(10, s.GetLengthInBytes());
    EXPECT_EQ(u'a', s.CodeUnitAt(0));
    EXPECT_EQ(0x1F600, s.Char32At(1));
    EXPECT_EQ(0x1F600, s.Char32At(2)); // either half of the pair
    EXPECT_EQ(0x1F600, s.CharAt(2));
    EXPECT_TRUE(s.IsAlpha(0));
    EXPECT_FALSE(s.IsAlpha(4));
    EXPECT_TRUE(s.IsAlphaNumeric(4));
    EXPECT_TRUE(s.IsWhitespace(3));
    // The classification of a null string at index 0 is false, whereas CodeUnitAt on a null string
    // asserts.
    EXPECT_FALSE(kadro_wstring().IsAlpha(0));
}

// Each statement runs in a child process, so its abort does not end the test run. The patterns are
// regular expressions matched against the child's error output, hence the escaped parentheses.
TEST(KadroWStringDeath, ContractViolationsAbort)
{
    kadro_wstring s("ab");
    EXPECT_DEATH(s.CodeUnitAt(2), "Assertion Failed: \\(in_index >= 0\\) && \\(in_index < m_string->length\\(\\)\\)");
    EXPECT_DEATH(kadro_wstring().CodeUnitAt(0), "Assertion Failed: m_string");
    EXPECT_DEATH(s.IsAlpha(-1), "Assertion Failed");
    // Narrow output needs an encoding whose code unit is one byte, which UTF-16LE is not.
    EXPECT_DEATH(s.GetAsAnsiString(ENC_UTF_16LE),
                 "Assertion Failed: EncodingInfo::GetNumBytesInCodeUnit\\(in_encoding\\) == 1");
    int start = 0;
    int length = 0;
    // Flag 1 lies outside the valid set. RegexMatch asserts on it, while RegexReplace ignores such
    // bits.
    EXPECT_DEATH(s.RegexMatch(kadro_wstring("a"), start, length, 1),
                 "Assertion Failed: !\\(in_flags & \\(~KADRO_REGEX_VALID_FLAGS\\)\\)");
    EXPECT_DEATH(s.ToUpper(static_cast<kadro_wstring::Locale>(7)), "Invalid enum value 7");
    EXPECT_DEATH(s.Compare(s, static_cast<kadro_wstring::CaseInsensitiveBehaviour>(5)), "Invalid enum value 5");
}

TEST(KadroWString, WritableBuffer)
{
    kadro_wstring s;
    char16_t* buffer = s.GetWritableBuffer(10);
    buffer[0] = u'a';
    buffer[1] = u'b';
    buffer[2] = 0;
    buffer[3] = u'c';
    // Releasing with -3 ends the text at the first NUL, so the 'c' behind it is dropped.
    s.ReleaseWritableBuffer(-3);
    EXPECT_EQ("ab", Utf8(s));

    buffer = s.GetWritableBuffer(8);
    EXPECT_EQ(u'a', buffer[0]); // contents kept
    buffer[2] = u'x';
    // The length passed may exceed the text: with 7 the expected result is still the three
    // characters "abx".
    s.ReleaseWritableBuffer(7);
    EXPECT_EQ("abx", Utf8(s));

    kadro_wstring null;
    // A release with no buffer taken before it must leave a null string null.
    null.ReleaseWritableBuffer(4);
    EXPECT_TRUE(null.IsNull());
}

TEST(KadroWString, ExactAndCaseInsensitiveComparison)
{
    // With a limit alone, this string is cut and the other is taken whole: "abc" against "abcd"
    // gives -1. With the case flag added, both are cut, so "ABC" and "abc" are equal when case is
    // ignored and -1 when it counts.
    EXPECT_EQ(0, W("abcdef").Compare(W("abc"), 3));
    EXPECT_EQ(-1, W("abcdef").Compare(W("abcd"), 3));
    EXPECT_EQ(0, W("ABCdef").Compare(W("abcxyz"), 3, false));
    EXPECT_EQ(-1, W("ABCdef").Compare(W("abcxyz"), 3, true));
    // Here the numbers are start and length within this string, and both are clamped: start 2 with
    // length 100 leaves "c", and start -5 counts as 0 and leaves "ab".
    EXPECT_EQ(0, W("xxabc").Compare(W("abc"), 2, 3));
    EXPECT_EQ(0, W("abc").Compare(W("c"), 2, 100));
    EXPECT_EQ(0, W("abc").Compare(W("ab"), -5, 2));
    EXPECT_TRUE(W("Key").IsEqual(W("KEY"), false));
    EXPECT_FALSE(W("Key").IsEqual(W("KEY")));
    EXPECT_FALSE(W("Key").IsEqual(kadro_wstring(), false));
    EXPECT_TRUE(kadro_wstring().IsEqual(kadro_wstring(), false));
    // Full case folding: sharp s equals "SS".
    EXPECT_TRUE(W(u8"stra\u00dfe").IsEqual(W("STRASSE"), false));
    // Code unit order: a supplementary character sorts before U+FFFF.
    EXPECT_EQ(-1, W(u8"\U0001F600").Compare(W(u8"\uFFFF")));
    EXPECT_EQ(1, W("b").Compare(W("a")));
    // An empty prefix matches any non-null string, but a null on either side never matches.
    EXPECT_TRUE(W("ab").StartsWith(W("")));
    EXPECT_TRUE(W("ab").StartsWith(W("a")));
    EXPECT_FALSE(W("ab").StartsWith(kadro_wstring()));
    EXPECT_FALSE(kadro_wstring().StartsWith(W("")));
}

// Under the Turkish rule used here, the dotted capital, plain "I" and plain "i" are all equal, and
// the dotless small letter stands apart from them.
TEST(KadroWString, TurkishIRules)
{
    kadro_wstring upperI("I");
    kadro_wstring lowerI("i");
    kadro_wstring dottedCapital = W(u8"\u0130");
    kadro_wstring dotless = W(u8"\u0131");

    // The Turkish rule holds in any locale.
    EXPECT_TRUE(W(u8"\u0130STANBUL").IsEqual(W("ISTANBUL"), kadro_wstring::CASE_INSENSITIVE_TURKISH_I));
    EXPECT_TRUE(W("ISTANBUL").IsEqual(W("istanbul"), kadro_wstring::CASE_INSENSITIVE_TURKISH_I));
    EXPECT_FALSE(W(u8"\u0131stanbul").IsEqual(W("istanbul"), kadro_wstring::CASE_INSENSITIVE_TURKISH_I));
    EXPECT_TRUE(dottedCapital.IsEqual(lowerI, kadro_wstring::CASE_INSENSITIVE_TURKISH_I));
    EXPECT_FALSE(dotless.IsEqual(upperI, kadro_wstring::CASE_INSENSITIVE_TURKISH_I));

    // The process's first default comparison fixes the locale class; this program runs in an
    // English or neutral locale.
    EXPECT_TRUE(upperI.IsEqual(lowerI, false));
}

TEST(KadroWStringDeath, TurkishDefaultLocaleChangesTheDefaultRule)
{
    // In a fresh process whose default locale is Turkish, "I" and "i" differ. The class is
    // fixed by the process's first comparison, so the child re-executes the program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed expectation in the child would not reach the parent, so both results are folded
    // into the exit code: 0 only if "I" differs from "i" and the dotted capital equals "i".
    // std::exit skips the locale's destructor, which does not matter as the process ends.
    EXPECT_EXIT(
        {
            DefaultLocale turkish("tr_TR");
            bool plainIEqual = kadro_wstring("I").IsEqual(kadro_wstring("i"), false);
            bool dottedEqual = W(u8"\u0130").IsEqual(kadro_wstring("i"), false);
            std::exit((!plainIEqual && dottedEqual) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KadroWString, ComparatorMakesOneKeyOfDifferentCases)
{
    std::map<kadro_wstring, int, kadro_wstring::CaseInsensitiveComparator> map;
    map[W("Server")] = 1;
    // This finds the entry made for "Server" and overwrites its value; the key keeps its first
    // spelling.
    map[W("SERVER")] = 2;
    map[kadro_wstring()] = 3;
    // The null string is a key of its own and sorts first. The size is checked before the lookup
    // below because operator[] would insert a missing key.
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ(2, map[W("server")]);
    EXPECT_TRUE(map.begin()->first.IsNull());

    kadro_wstring::CaseInsensitiveComparator const turkishOrder(kadro_wstring::CASE_INSENSITIVE_TURKISH_I);
    std::map<kadro_wstring, int, kadro_wstring::CaseInsensitiveComparator> turkish(turkishOrder);
    // The first two keys are equal under the Turkish rule and share an entry; the third, with the
    // dotless letter, gets its own.
    turkish[W(u8"\u0130D")] = 1;
    turkish[W("id")] = 2;
    turkish[W(u8"\u0131d")] = 3;
    EXPECT_EQ(2u, turkish.size());
}

// Null acts as empty text when joined to something else, but the result is null only if both sides
// are. Thus "" + null is empty and not null.
TEST(KadroWString, ConcatenationAndNull)
{
    EXPECT_TRUE((kadro_wstring() + kadro_wstring()).IsNull());
    EXPECT_EQ("a", Utf8(kadro_wstring() + W("a")));
    EXPECT_EQ("a", Utf8(W("a") + kadro_wstring()));
    EXPECT_FALSE((W("") + kadro_wstring()).IsNull());
    EXPECT_EQ("xy", Utf8(std::string("x") + W("y")));
    EXPECT_EQ("xy", Utf8("x" + W("y")));
    EXPECT_EQ("xy", Utf8(L"x" + W("y")));
    kadro_wstring s;
    s += kadro_wstring();
    EXPECT_TRUE(s.IsNull());
    s += W("ab");
    s += W("c");
    EXPECT_EQ("abc", Utf8(s));
}

TEST(KadroWString, SubstringsAndEditing)
{
    // Ranges are clamped instead of rejected. A length past the end is cut, a negative start
    // becomes 0 without shortening the length, so (-3, 2) gives "he", and a start past the end
    // gives an empty string that is not null.
    EXPECT_EQ("llo", Utf8(W("hello").Substr(2, 100)));
    EXPECT_EQ("he", Utf8(W("hello").Substr(-3, 2)));
    EXPECT_EQ("lo", Utf8(W("hello").Substr(3)));
    EXPECT_EQ("", Utf8(W("hello").Substr(9)));
    EXPECT_FALSE(W("hello").Substr(9).IsNull());
    EXPECT_TRUE(kadro_wstring().Substr(0, 1).IsNull());

    kadro_wstring s = W("hello");
    // Two units go from index 1, leaving "h" + "lo".
    s.Remove(1, 2);
    EXPECT_EQ("hlo", Utf8(s));
    // The clamped range covers the whole text, which leaves the string empty and not null.
    s.Remove(-1, 100);
    EXPECT_EQ("", Utf8(s));
    EXPECT_FALSE(s.IsNull());

    kadro_wstring r = W("aaaa");
    // Matches are taken from left to right and the result is not searched again: "aaaa" becomes
    // "aa", and not "a". The same rule lets "b" be replaced by "bb" without running on forever.
    r.Replace(W("aa"), W("a"));
    EXPECT_EQ("aa", Utf8(r));
    r = W("abab");
    r.Replace(W("b"), W("bb"));
    EXPECT_EQ("abbabb", Utf8(r));
    // An empty or null search text leaves the string as it is.
    r.Replace(W(""), W("x"));
    EXPECT_EQ("abbabb", Utf8(r));
    r.Replace(kadro_wstring(), W("x"));
    EXPECT_EQ("abbabb", Utf8(r));

    kadro_wstring nul = W("ab");
    // Built through std::string so that the leading NUL survives. The text is then "ab", a NUL at
    // index 2, and "cd", and shrinking cuts it at that NUL.
    nul += kadro_wstring(std::string("\0cd", 3));
    nul.ShrinkToNullChar(1);
    EXPECT_EQ("ab", Utf8(nul));
}

TEST(KadroWString, Trimming)
{
    EXPECT_EQ("x", Utf8(W("\n x \t").Trim()));
    EXPECT_EQ("x", Utf8(W(u8"\u2003x\u2028").Trim()));
    // No-break spaces are not white space here.
    EXPECT_EQ(u8"\u00a0x", Utf8(W(u8"\u00a0x").Trim()));
    // Unlike Trim, LTrim stops at a leading newline and leaves this text unchanged. It does take
    // leading tabs and spaces, as the next line shows.
    EXPECT_EQ("\n x", Utf8(W("\n x").LTrim()));
    EXPECT_EQ("x \n", Utf8(W("\t x \n").LTrim()));
    EXPECT_EQ("\tx", Utf8(W("\tx \t").RTrim()));
    EXPECT_TRUE(kadro_wstring().Trim().IsNull());
    // Text that is all white space trims to empty, while a null string stays null.
    EXPECT_EQ("", Utf8(W(" \t ").Trim()));
}

TEST(KadroWString, CaseMapping)
{
    // Case mapping can lengthen the text: six units become seven, as the sharp s turns into two
    // letters.
    EXPECT_EQ("STRASSE", Utf8(W(u8"stra\u00dfe").ToUpper(kadro_wstring::LOCALE_US)));
    EXPECT_EQ("abc", Utf8(W("ABC").ToLower(kadro_wstring::LOCALE_US)));
    EXPECT_TRUE(kadro_wstring().ToUpper().IsNull());
}

TEST(KadroWString, Searching)
{
    // An empty search text is not found, unlike with std::string::find, which would return 0.
    EXPECT_EQ(-1, W("banana").Find(W("")));
    EXPECT_EQ(1, W("banana").Find(W("an")));
    // The second argument is where the search starts, so the match at 1 is passed over for the one
    // at 3. A negative start counts as 0, and one past the end finds nothing.
    EXPECT_EQ(3, W("banana").Find(W("an"), 2));
    EXPECT_EQ(-1, W("banana").Find(W("an"), 100));
    EXPECT_EQ(1, W("banana").Find(W("an"), -5));
    // For FindLast the number is a lower bound: the last match at or after it is returned. The "b"
    // at 0 lies before the bound of 1, so the next line gives -1.
    EXPECT_EQ(5, W("banana").FindLast(W("a"), 0));
    EXPECT_EQ(-1, W("banana").FindLast(W("b"), 1));
    EXPECT_EQ(-1, kadro_wstring().Find(W("a")));
}

TEST(KadroWString, Tokenize)
{
    // A trailing delimiter adds no empty token, but two in a row enclose one. An empty delimiter
    // returns the whole text. A backslash before a delimiter makes it part of the token, and the
    // backslash is dropped.
    struct Case
    {
        char const* m_text;
        char const* m_delimiter;
        std::vector<std::string> m_tokens;
    };
    const Case cases[] = {
        {"a;b;", ";", {"a", "b"}},  {"a;;b", ";", {"a", "", "b"}},  {"a;b", "", {"a;b"}},
        {"a::b", "::", {"a", "b"}}, {"a\\;b;c", ";", {"a;b", "c"}}, {"a\\;", ";", {"a;"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        kadro_wstring text = W(c.m_text);
        std::vector<std::string> tokens;
        int position = 0;
        // Each call moves the position on and sets it to -1 at the end. The last call may or may
        // not bring a token, so null results are skipped, while empty tokens are kept.
        while (-1 != position)
        {
            kadro_wstring token = text.Tokenize(position, W(c.m_delimiter));
            if (!token.IsNull())
            {
                tokens.push_back(Utf8(token));
            }
        }
        EXPECT_EQ(c.m_tokens, tokens);
    }

    // Many escaped delimiters in a row make one token, without deep recursion.
    std::string many;
    for (int i = 0; i < 100000; ++i)
    {
        many += "x\\;";
    }
    int manyPosition = 0;
    // Each of the 100000 groups is three units long and loses its backslash, which leaves 200000.
    // The single call reaches the end, so it returns the token and sets -1 together.
    EXPECT_EQ(200000, W(many.c_str()).Tokenize(manyPosition, W(";")).GetLength());
    EXPECT_EQ(-1, manyPosition);

    int position = 0;
    kadro_wstring text = W("a;b;");
    EXPECT_EQ("a", Utf8(text.Tokenize(position, W(";"))));
    // The position lands just behind the delimiter: 2 after the one at index 1, then 4, which is
    // the length of the text. The call made from there yields null and -1.
    EXPECT_EQ(2, position);
    EXPECT_EQ("b", Utf8(text.Tokenize(position, W(";"))));
    EXPECT_EQ(4, position);
    EXPECT_TRUE(text.Tokenize(position, W(";")).IsNull());
    EXPECT_EQ(-1, position);
}

TEST(KadroWString, RegularExpressions)
{
    kadro_wstring s = W("baaab aa");
    s.RegexReplace(W("a+"), W("x"), kadro_wstring::KADRO_REGEX_REPLACE_FIRST_ONLY);
    EXPECT_EQ("bxb aa", Utf8(s));
    s = W("baaab aa");
    s.RegexReplace(W("a+"), W("x"));
    EXPECT_EQ("bxb x", Utf8(s));
    s = W("key=value");
    // $1 and $2 in the replacement stand for the captured groups.
    s.RegexReplace(W("(\\w+)=(\\w+)"), W("$2=$1"));
    EXPECT_EQ("value=key", Utf8(s));
    // Bits outside the valid flags are ignored here.
    s = W("AB");
    s.RegexReplace(W("a"), W("x"), kadro_wstring::KADRO_REGEX_CASE_INSENSITIVE | 1);
    EXPECT_EQ("xB", Utf8(s));

    int start = 0;
    int length = 0;
    EXPECT_TRUE(W("xxABx").RegexMatch(W("ab"), start, length, kadro_wstring::KADRO_REGEX_CASE_INSENSITIVE));
    EXPECT_EQ(2, start);
    EXPECT_EQ(2, length);
    // The start is input as well as output: "AB" begins at 2, so a search from 3 misses it. On a
    // miss both variables must keep their values, which is why they are set to unlikely ones.
    start = 3;
    length = 9;
    EXPECT_FALSE(W("xxABx").RegexMatch(W("ab"), start, length, kadro_wstring::KADRO_REGEX_CASE_INSENSITIVE));
    EXPECT_EQ(3, start);
    EXPECT_EQ(9, length);
}

TEST(KadroWString, BadPatternThrowsIcuRegexError)
{
    // Variant 0 matches with a malformed pattern, variant 1 replaces with one, and variant 2 has a
    // valid pattern but starts at 10 in a text of three units. All must raise the same error, with
    // the pattern as its parameter.
    for (int variant = 0; variant < 3; ++variant)
    {
        kadro_wstring s = W("abc");
        int start = (2 == variant) ? 10 : 0;
        int length = 0;
        try
        {
            if (1 == variant)
            {
                s.RegexReplace(W("["), W("x"));
            }
            else
            {
                s.RegexMatch((2 == variant) ? W("a") : W("["), start, length, 0);
            }
            ADD_FAILURE() << "no exception for variant " << variant;
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
            EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
            EXPECT_EQ("ICURegexError", Utf8(e.GetMessageKeyOrText()));
            // ASSERT leaves the test here on a mismatch, so the index below stays in range.
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ((2 == variant) ? "a" : "[", Utf8(e.GetMessageParams()[0]));
        }
        // A failed call must leave the text untouched.
        EXPECT_EQ("abc", Utf8(s));
    }
}

TEST(KadroWString, ProcessEncodingsAndJoin)
{
    EXPECT_EQ(ENC_UTF_8, kadro_wstring::s_appCharEncoding);
    kadro_wstring::InitializeAppCharEncoding();
    EXPECT_EQ(ENC_UTF_8, kadro_wstring::s_appCharEncoding);
    EXPECT_STREQ("UTF-16LE", kadro_wstring::GetEncodingName(ENC_UTF_16LE));

    {
        // The encoding is static and shared by the whole process. The guard is given the current
        // value, so it changes nothing itself and serves to put that value back after the block.
        KadroTest::ScopedValue<EncodingType> restore(kadro_wstring::s_driverManagerEncoding,
                                                     kadro_wstring::s_driverManagerEncoding);
        kadro_wstring::SetDriverManagerEncoding(ENC_UTF_16LE);
        EXPECT_EQ(ENC_UTF_16LE, kadro_wstring::s_driverManagerEncoding);
    }

    std::vector<kadro_wstring> parts = {W("a"), W("b"), W("c")};
    EXPECT_EQ("a, b, c", Utf8(kadro_wstring::Join(parts.begin(), parts.end(), W(", "))));
    kadro_wstring const none = kadro_wstring::Join(parts.begin(), parts.begin(), W(", "));
    EXPECT_FALSE(none.IsNull());
    EXPECT_TRUE(none.IsEmpty());
}

TEST(NarrowStrings, Helpers)
{
    std::string s = "a.b.c";
    ReplaceAll(s, ".", "::");
    EXPECT_EQ("a::b::c", s);
    s = "abab";
    ReplaceAll(s, "ab", 'x');
    EXPECT_EQ("xx", s);
    s = "a-b";
    ReplaceAll(s, '-', "--");
    EXPECT_EQ("a--b", s);
    s = "a-b";
    // A null replacement deletes each match. The cast selects the pointer overload.
    ReplaceAll(s, '-', static_cast<char const*>(nullptr));
    EXPECT_EQ("ab", s);
    s = "aXbX";
    ReplaceAll(s, "X", 1, "XX", 2);
    EXPECT_EQ("aXXbXX", s);
    EXPECT_TRUE(IsEqualCI("Key", "KEY"));
    EXPECT_FALSE(IsEqualCI("Key", "Keys"));
    s = " \t\r\n";
    RTrim(s);
    EXPECT_EQ("", s);
    s = "\v\f x ";
    // The left trim also takes vertical tabs and form feeds, and leaves the trailing space for the
    // right trim below.
    LTrim(s);
    EXPECT_EQ("x ", s);
    RTrim(s);
    EXPECT_EQ("x", s);
    s = "a,b,,c";
    RemoveAll(s, ',');
    EXPECT_EQ("abc", s);
    s = "MiXeD";
    EXPECT_EQ("mixed", StrToLower(s));
    EXPECT_EQ("MIXED", StrToUpper(s));
}

TEST(TypeConverterTest, HexString)
{
    const unsigned char bytes[] = {0x01, 0xAB};
    char text[5] = {'z', 'z', 'z', 'z', 'z'};
    TypeConverter::ConvertToHexString(bytes, 2, text, false);
    // Two bytes give four digits and no terminator, so the fifth character keeps its 'z'. With the
    // flag set, the bytes are written last to first, giving "AB01".
    EXPECT_EQ("01ABz", std::string(text, 5));
    TypeConverter::ConvertToHexString(bytes, 2, text, true);
    EXPECT_EQ("AB01z", std::string(text, 5));
    // Zero bytes write nothing, so the result of the previous call is still there.
    TypeConverter::ConvertToHexString(bytes, 0, text, false);
    EXPECT_EQ("AB01z", std::string(text, 5));
}

// A string that has storage becomes a view in it (a view kept for each call's text costs no
// allocation), dropping the text it held.
TEST(KadroWString, AViewIsMadeInTheStorageTheStringHas)
{
    kadro_wstring text("an owned text, longer than the string's own inline room for units");
    // The address is kept to show that later views reuse this same object instead of allocating
    // another.
    icu::UnicodeString const* const storage = text.GetImpl();
    std::u16string const units = u"SELECT ?";
    ViewUtf16(units.data(), static_cast<int>(units.size()), text);
    EXPECT_EQ(storage, text.GetImpl());
    // Equal addresses prove that the units are read in place and were not copied.
    EXPECT_EQ(units.data(), text.GetConstBuffer());
    EXPECT_EQ("SELECT ?", text.GetAsAnsiString(ENC_UTF_8));
    // A view of no units is empty and not null, and it still uses the same object.
    ViewUtf16(u"", 0, text);
    EXPECT_EQ(storage, text.GetImpl());
    EXPECT_FALSE(text.IsNull());
    EXPECT_TRUE(text.IsEmpty());
}

// A view reads the caller's units in place; every copy of it, and every string made from it, has
// units of its own, so the caller's buffer may go once the view is gone.
TEST(KadroWString, AViewReadsInPlaceAndItsCopiesOwnTheirUnits)
{
    std::u16string units(100000, u'a');
    units[1] = u'\xE9';
    units[2] = u'\xD83D';
    units[3] = u'\xDE00';
    // Unit 0 is 'a', unit 1 the accented letter, and units 2 and 3 the emoji's surrogate pair. The
    // remaining 99996 units are 'a'.
    std::string expected = "a\xC3\xA9\xF0\x9F\x98\x80" + std::string(units.size() - 4, 'a');
    kadro_wstring copy;
    kadro_wstring assigned("x");
    kadro_wstring part;
    {
        // The view lives in this inner scope so that it is gone before the units it points to are
        // changed.
        kadro_wstring view;
        ViewUtf16(units.data(), static_cast<int>(units.size()), view);
        EXPECT_EQ(units.data(), view.GetConstBuffer());
        EXPECT_EQ(static_cast<int>(units.size()), view.GetLength());
        EXPECT_EQ(expected, view.GetAsAnsiString(ENC_UTF_8));
        copy = kadro_wstring(view);
        assigned = view;
        // Four units reach just past the surrogate pair, so the part ends on a whole character.
        part = view.Substr(0, 4);
    }
    // Overwriting the units first exposes a copy that still points at them: it would read 'z' even
    // if the memory were not released afterwards.
    for (char16_t& unit : units)
        unit = u'z';
    units.clear();
    units.shrink_to_fit();
    EXPECT_EQ(expected, copy.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(expected, assigned.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ("a\xC3\xA9\xF0\x9F\x98\x80", part.GetAsAnsiString(ENC_UTF_8));
}
