// Error text that never fails, the number-cast error and the internal check.

#include "Support/ErrorText.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/kadro_wstring.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace Kadro::Support;

namespace
{
    // Recognises the fixed fallback text by its ending, whatever function name stands before it.
    bool IsStatic(const char* in_text)
    {
        return std::string(in_text).find("while attempting to get exception message.") != std::string::npos;
    }
}

TEST(ErrorText, Strerror)
{
    // Both wordings are those of glibc in English. An unknown number must still yield text that
    // contains the number.
    EXPECT_EQ("No such file or directory", kadro_strerror(ENOENT));
    EXPECT_EQ("Unknown error 99999", kadro_strerror(99999));
}

TEST(ErrorText, CurrentExceptionMessage)
{
    try
    {
        throw std::runtime_error("disk on fire");
    }
    catch (...)
    {
        // Starts as the opposite of the expected result, so the check passes only if the call
        // really writes the flag.
        bool failed = true;
        char* message = kadro_getCurrentExceptionMessageNoFail(&failed);
        EXPECT_FALSE(failed);
        EXPECT_STREQ("disk on fire", message);
        // The message belongs to the caller here and is released with free, not delete.
        free(message);
        // The flag is optional: with null the text is the same. The exception can be read twice
        // because it stays current until the handler ends.
        message = kadro_getCurrentExceptionMessageNoFail(nullptr);
        EXPECT_STREQ("disk on fire", message);
        free(message);
    }
}

TEST(ErrorText, NoExceptionGivesTheStaticText)
{
    bool failed = false;
    // Called outside any catch block, so there is no current exception to take a message from.
    char* message = kadro_getCurrentExceptionMessageNoFail(&failed);
    EXPECT_TRUE(failed);
    EXPECT_STREQ("Exception occurred in kadro_getCurrentExceptionMessageNoFail() while attempting to get exception "
                 "message.",
                 message);
    EXPECT_TRUE(IsStatic(message)); // not freed: static
}

TEST(NumberCastError, CarriesItsParametersInOrder)
{
    try
    {
        Impl::ThrowNumberCastException("Narrow", 42, "300", "int", "char", "Narrow.cpp", "value <= 127");
        FAIL() << "no exception";
    }
    catch (ErrorException const& e)
    {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_EQ("NumberCastError", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
        EXPECT_EQ(-1, e.GetRowNumber());
        EXPECT_EQ(-1, e.GetColumnNumber());
        const char* expected[] = {"300", "int", "char", "value <= 127", "Narrow", "42", "Narrow.cpp"};
        const auto& parameters = e.GetMessageParams();
        // Has to stop the test on a mismatch, because the loop indexes seven parameters.
        ASSERT_EQ(7u, parameters.size());
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(expected[i], parameters[i].GetAsAnsiString(ENC_UTF_8)) << i;
    }
}

TEST(KadroAssertDeathTest, FailedConditionEndsTheProcessWithItsText)
{
    // Makes the child process run the test binary afresh up to the death test instead of
    // continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int in_errType = -1;
    // TestBody is the method that the TEST macro generates. The line number is matched as any
    // digits, so edits above don't break the test.
    EXPECT_DEATH(KD_ASSERT(in_errType >= 0),
                 "^kadro_abort\\(\\) called from TestBody\\(\\) at .*ErrorTextTest\\.cpp:[0-9]+ for reason: Assertion "
                 "Failed: in_errType >= 0\nCurrent stack trace:\n");
    KD_ASSERT(in_errType < 0); // holds: nothing happens
}
