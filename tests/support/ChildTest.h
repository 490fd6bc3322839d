#ifndef KADRO_TESTS_SUPPORT_CHILDTEST_H
#define KADRO_TESTS_SUPPORT_CHILDTEST_H

// A test that a parent test runs in a child process it starts (with a trace on, or another setting
// that only a fresh process takes). It is registered only in that child, which the parent marks
// with an environment variable: in any other run it does not exist, so it is neither listed nor
// skipped.

#include <gtest/gtest.h>

#include <cstdlib>

namespace KadroTest
{
    /// Registers in_suite.in_name, a T (a test class with its TestBody), when in_variable is set.
    template <typename T>
    bool RegisterChildTest(char const* in_suite, char const* in_name, char const* in_variable, char const* in_file,
                           int in_line)
    {
        if (nullptr == std::getenv(in_variable))
            return false;
        ::testing::RegisterTest(in_suite, in_name, nullptr, nullptr, in_file, in_line, []() -> T* { return new T; });
        return true;
    }
}

#endif
