// The low-level tools: the byte buffer, bounded copies and formatting, error names,
// environment lookup, identifiers, and the fatal message.

#include "Tools/KadroAbort.h"
#include "Tools/KadroBuf.h"
#include "Tools/KadroTools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
    // The threadsafe style starts a fresh process for each death check instead of continuing in a
    // fork.
    class ToolsDeathTest : public ::testing::Test
    {
    protected:
        void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    };

    // The unread bytes lie between the offsets get and put: reading moves get forward, appending
    // moves put.
    std::string Unread(const BUF& in_buf)
    {
        return std::string(reinterpret_cast<const char*>(in_buf.data + in_buf.get), in_buf.put - in_buf.get);
    }

    // kadro_vsnprintf takes a va_list, so this variadic wrapper is needed to call it with plain
    // arguments. The format attribute has the compiler check them: the format is parameter 4 and
    // the values start at 5.
    int VsnprintfAdapter(char* out_buffer, size_t in_size, size_t in_maximum, const char* in_format, ...)
        __attribute__((format(printf, 4, 5)));

    int VsnprintfAdapter(char* out_buffer, size_t in_size, size_t in_maximum, const char* in_format, ...)
    {
        va_list arguments;
        va_start(arguments, in_format);
        int result = Kadro::kadro_vsnprintf(out_buffer, in_size, in_maximum, in_format, arguments);
        va_end(arguments);
        return result;
    }
}

TEST(Buf, BorrowedStorageMovesToHeapOnGrowth)
{
    unsigned char local[16];
    BUF buf;
    buf_init_borrowed(&buf, local, sizeof(local));
    buf_append(&buf, "0123456789", 10);
    EXPECT_EQ(local, buf.data);
    // Moves get to 4 while put stays at 10, which leaves 6 unread bytes and a gap in front of
    // them.
    buf_lose(&buf, 4);
    // 6 unread + 12 more: packed first, then grown to the next power of two of 18.
    buf_append(&buf, "abcdefghijkl", 12);
    // 18 bytes do not fit in 16 even after packing, so the data must leave the local array for a
    // block of 32.
    EXPECT_NE(local, buf.data);
    EXPECT_FALSE(buf_borrowed(&buf));
    EXPECT_EQ(32u, buf.size);
    EXPECT_EQ(0u, buf.get);
    EXPECT_EQ("456789abcdefghijkl", Unread(buf));
    buf_free(&buf);
}

TEST(Buf, FitPacksBeforeGrowing)
{
    unsigned char local[16];
    BUF buf;
    buf_init_borrowed(&buf, local, sizeof(local));
    buf_append(&buf, "0123456789AB", 12);
    // Leaves 2 unread bytes at offset 10, so a request for 10 can be met by moving them to the
    // front.
    buf_lose(&buf, 10);
    _buf_fit(&buf, 10); // 4 free at the end, 14 once packed
    EXPECT_EQ(local, buf.data);
    EXPECT_EQ(0u, buf.get);
    EXPECT_EQ("AB", Unread(buf));
    // Packing a buffer that already starts at 0 must change nothing.
    buf_pack(&buf);
    EXPECT_EQ("AB", Unread(buf));
    buf_free(&buf);
}

TEST(Buf, MinimumSizeIsEight)
{
    unsigned char local[1];
    BUF buf;
    // The size is given as 0; the array has one element because C++ has no arrays of length zero.
    // Asking for 1 byte then has to allocate, and the result is the minimum of 8.
    buf_init_borrowed(&buf, local, 0);
    _buf_fit(&buf, 1);
    EXPECT_EQ(8u, buf.size);
    buf_free(&buf);
}

TEST(Buf, PrintfAppendsAndGrowsForLongText)
{
    unsigned char local[64];
    BUF buf;
    buf_init_borrowed(&buf, local, sizeof(local));
    buf_printf(&buf, "%s=%d;", "a", 1);
    // Far longer than the 64 borrowed bytes, so the formatted text cannot fit at the first try and
    // the buffer has to grow without losing "a=1;".
    std::string longText(10000, 'z');
    buf_printf(&buf, "%s", longText.c_str());
    buf_printf(&buf, "|%05.1f", 2.25);
    // 2.25 is exact in binary, so rounding to one decimal is a tie and goes to the even digit:
    // 2.2, padded with zeros to five characters.
    EXPECT_EQ("a=1;" + longText + "|002.2", Unread(buf));
    EXPECT_GE(buf.size, 4u + 10000u + 6u);
    buf_free(&buf);
}

TEST_F(ToolsDeathTest, BufChecks)
{
    unsigned char local[8];
    BUF buf;
    buf_init_borrowed(&buf, local, sizeof(local));
    // A mapped buffer must not be grown. The flag is set by hand just to reach that check, and
    // flags is reset below before the next ones.
    buf.flags |= BUF_MAPPED;
    EXPECT_DEATH(_buf_fit(&buf, 100), "_buf_fit:[0-9]+: failed: !buf_mapped\\(my\\)");
    buf.flags = BUF_BORROWED;
    // The buffer is empty, with get and put at 0: gaining 9 would pass the size of 8, and losing 1
    // would move get past put.
    EXPECT_DEATH(buf_gain(&buf, 9), "buf_gain:[0-9]+: failed: my->put \\+ n <= my->size");
    EXPECT_DEATH(buf_lose(&buf, 1), "buf_lose:[0-9]+: failed: my->get \\+ n <= my->put");
}

TEST(Tools, BytecopyAndKadrocopy)
{
    // The '#' filler shows which bytes a copy touched: after three bytes of "abc" the fourth must
    // still be '#'.
    char destination[8];
    memset(destination, '#', sizeof(destination));
    EXPECT_EQ(destination, bytecopy(destination, sizeof(destination), "abc", 3));
    EXPECT_EQ(0, memcmp(destination, "abc#", 4));
    kadrocopy(destination, sizeof(destination), "zzz", 0); // nothing
    EXPECT_EQ(0, memcmp(destination, "abc#", 4));
    kadrocopy(destination, sizeof(destination), "hello", -1); // with its zero
    EXPECT_STREQ("hello", destination);
    char six[6];
    // The largest size_t stands for the whole string with its zero: 5 + 1 = 6 bytes, an exact fit.
    Kadro::kadro_strncpy(six, sizeof(six), "12345", static_cast<size_t>(-1));
    EXPECT_STREQ("12345", six);
    char exact[3] = {'x', 'x', 'x'};
    // With an explicit count just those bytes are written, so the third character stays 'x' and
    // the result is not terminated.
    Kadro::kadro_strncpy(exact, sizeof(exact), "abcdef", 2); // no terminating zero added
    EXPECT_EQ(0, memcmp(exact, "abx", 3));
}

TEST_F(ToolsDeathTest, CopiesThatDoNotFitAbort)
{
    char five[5];
    // The whole string needs 6 bytes with its zero and the array has 5. The copy must abort, not
    // cut the text short.
    EXPECT_DEATH(Kadro::kadro_strncpy(five, sizeof(five), "12345", static_cast<size_t>(-1)),
                 "bytecopy:[0-9]+: failed: srclen <= dstsize");
    EXPECT_DEATH(bytecopy(five, sizeof(five), "123456", 6), "srclen <= dstsize");
}

TEST(Tools, ErrorNames)
{
    // The sign is ignored and an offset of 10000 is taken off, so -10004 gives the name of error
    // 4. The numbers are those of Linux, where 41 is unassigned; such numbers and those out of
    // range give "Eunknown", and 0 gives an empty name.
    const struct
    {
        int number;
        const char* name;
    } cases[] = {
        {0, ""},           {1, "EPERM"},          {2, "ENOENT"},      {-2, "ENOENT"},           {10002, "ENOENT"},
        {-10004, "EINTR"}, {4, "EINTR"},          {11, "EAGAIN"},     {13, "EACCES"},           {40, "ELOOP"},
        {41, "Eunknown"},  {111, "ECONNREFUSED"}, {4000, "Eunknown"}, {0x7FFFFFFF, "Eunknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, errname(c.number)) << c.number;
}

TEST(Tools, BoundedFormatting)
{
    char four[4];
    EXPECT_EQ(3, kadro_sprintf(four, sizeof(four), "%s", "abc"));
    EXPECT_STREQ("abc", four);
    // "abcd" needs 5 bytes with its zero. Text that does not fit is reported as -1, not as the
    // length it would have had, which is what the standard snprintf returns.
    EXPECT_EQ(-1, kadro_sprintf(four, sizeof(four), "%s", "abcd"));
    // Even an empty string needs one byte for its zero, so a size of 0 fails.
    EXPECT_EQ(-1, kadro_sprintf(four, 0, "%s", ""));
    EXPECT_EQ(3, Kadro::kadro_sprintf(four, sizeof(four), "%d", 123));
    EXPECT_EQ(-1, Kadro::kadro_sprintf(four, sizeof(four), "%d", 1234));

    char buffer[8];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(-1, VsnprintfAdapter(buffer, 8, 8, "%s", "a")); // maximum not below size: nothing written
    EXPECT_EQ('#', buffer[0]);
    // The maximum counts characters without the zero: "ab" meets a maximum of 2, while "abc" below
    // exceeds it although the buffer itself has room.
    EXPECT_EQ(2, VsnprintfAdapter(buffer, 8, 2, "%s", "ab"));
    EXPECT_STREQ("ab", buffer);
    EXPECT_EQ(-1, VsnprintfAdapter(buffer, 8, 2, "%s", "abc"));
    EXPECT_EQ('#', buffer[3]); // at most maximum + 1 bytes touched
}

TEST(Tools, Getenv)
{
    setenv("KADRO_TOOLS_TEST_VAR", "value", 1);
    // Both outputs start with values that no correct result has, so the checks show that they are
    // set on success and also when the variable is missing.
    char* value = reinterpret_cast<char*>(1);
    size_t length = 99;
    EXPECT_STREQ("value", Kadro::kadro_getenv(&value, &length, "KADRO_TOOLS_TEST_VAR"));
    EXPECT_STREQ("value", value);
    EXPECT_EQ(5u, length);
    unsetenv("KADRO_TOOLS_TEST_VAR");
    EXPECT_EQ(nullptr, Kadro::kadro_getenv(&value, &length, "KADRO_TOOLS_TEST_VAR"));
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(0u, length);
    // The length pointer may be null for callers that need just the text.
    EXPECT_EQ(nullptr, Kadro::kadro_getenv(&value, nullptr, "KADRO_TOOLS_TEST_VAR"));
}

TEST(Tools, UuidGen)
{
    double first[2];
    double second[2];
    uuid_gen(first);
    uuid_gen(second);
    // The first number stays the same between the calls and the second goes up by one, so the
    // pairs differ.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_GT(first[0], 1.5e9);
    EXPECT_EQ(first[1] + 1, second[1]);
}

TEST_F(ToolsDeathTest, AbortMessage)
{
    // The pattern runs past the reason to the first "\tat ", so at least one stack line must
    // follow the header.
    EXPECT_DEATH(kadro_abort("Init", "src/x/Init.cpp", 157, "Assertion Failed: %s", "in_errType >= KD_ERR_MIN"),
                 "^kadro_abort\\(\\) called from Init\\(\\) at src/x/Init\\.cpp:157 for reason: Assertion Failed: "
                 "in_errType >= KD_ERR_MIN\nCurrent stack trace:\n\tat ");
    // No function name: no "()"; a '%' in the reason or the names is written unchanged.
    EXPECT_DEATH(kadro_abort(nullptr, "a%sb.cpp", 1, "%s", "100% sure %d"),
                 "^kadro_abort\\(\\) called from <UNKNOWN> at a%sb\\.cpp:1 for reason: 100% sure %d\n");
}
