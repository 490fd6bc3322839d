#include "EscapesTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

using namespace Kadro::Support;
using namespace KadroEscapesTest;

namespace
{
    std::string Repeat(std::string const& in_piece, int in_count)
    {
        std::string text;
        text.reserve(in_piece.size() * in_count);
        for (int i = 0; i < in_count; ++i)
            text += in_piece;
        return text;
    }

    // Runs the call on a thread with a small stack, as a host application's worker might have.
    void OnSmallStack(std::function<void()> in_call)
    {
        struct Job
        {
            std::function<void()> call;
            static void* Run(void* in_job)
            {
                static_cast<Job*>(in_job)->call();
                return nullptr;
            }
        } job{std::move(in_call)};
        pthread_attr_t attributes;
        ASSERT_EQ(0, pthread_attr_init(&attributes));
        ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 1024 * 1024));
        pthread_t thread;
        ASSERT_EQ(0, pthread_create(&thread, &attributes, &Job::Run, &job));
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }

    const char* const s_nestingError = "ODBCEscapeNestingErr";
}

TEST(ODBCEscaperNestingTest, NestingUpToTheBoundIsRewritten)
{
    const int levels = ODBCEscaper::MAX_NESTING_DEPTH + 1;
    std::string text = Repeat("{fn f(", levels) + "x" + Repeat(")}", levels);
    std::string expected = Repeat("FN(f|", levels) + "x" + Repeat(")", levels);
    OnSmallStack(
        [&]
        {
            ODBCEscaper escaper;
            Outcome outcome = Rewrite(escaper, text);
            EXPECT_EQ("", outcome.m_errorKey);
            EXPECT_EQ(expected, outcome.m_output);
            EXPECT_EQ(static_cast<size_t>(levels), outcome.m_calls.size());
        });
}

// Deep nesting gives a syntax error instead of overflowing the stack.
TEST(ODBCEscaperNestingTest, DeepNestingIsASyntaxError)
{
    const int deep = 100000;
    const std::string cases[] = {
        Repeat("{fn f(", deep) + "x" + Repeat(")}", deep),
        Repeat("{fn f(", deep),
        Repeat("CONVERT(", deep) + "a" + Repeat(", SQL_INTEGER)", deep),
        Repeat("{oj a JOIN b ON ", deep) + Repeat("}", deep),
        Repeat("{fn f(a, ", deep / 2) + Repeat("CONVERT(", deep / 2),
        Repeat("{fn f(", ODBCEscaper::MAX_NESTING_DEPTH + 2) + "x" + Repeat(")}", ODBCEscaper::MAX_NESTING_DEPTH + 2),
    };
    OnSmallStack(
        [&]
        {
            ODBCEscaper escaper;
            for (std::string const& text : cases)
            {
                SCOPED_TRACE(text.substr(0, 40));
                Outcome outcome = Rewrite(escaper, text);
                EXPECT_EQ(s_nestingError, outcome.m_errorKey);
                EXPECT_EQ("42000", outcome.m_errorState);
            }
            // The instance is still usable.
            EXPECT_EQ("FN(f|x)", Rewrite(escaper, "{fn f(x)}").m_output);
        });
}

// Parentheses alone do not nest clauses: any depth of them is text.
TEST(ODBCEscaperNestingTest, DeepParenthesesAreText)
{
    const int deep = 100000;
    ODBCEscaper escaper;
    std::string inner = Repeat("(", deep) + "?" + Repeat(")", deep);
    Outcome closed = Rewrite(escaper, "{fn f(" + inner + ")}");
    EXPECT_EQ("", closed.m_errorKey);
    EXPECT_EQ("FN(f|" + Repeat("(", deep) + "@1" + Repeat(")", deep) + ")", closed.m_output);

    std::string open = "{fn f(" + Repeat("(", deep);
    Outcome unbalanced = Rewrite(escaper, open);
    EXPECT_EQ("", unbalanced.m_errorKey);
    EXPECT_EQ(open, unbalanced.m_output);

    std::string plain = "SELECT " + Repeat("(", deep) + "?" + Repeat(")", deep);
    EXPECT_EQ("SELECT " + Repeat("(", deep) + "@1" + Repeat(")", deep), Rewrite(escaper, plain).m_output);
}

// Long statements, long quoted bodies and many openers stay linear and within ICU's match stack.
TEST(ODBCEscaperNestingTest, LongTextsAndManyOpeners)
{
    const int size = 300000;
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {Repeat("a", size) + " ?", Repeat("a", size) + " @1"},
        {"SELECT " + Repeat(" ", size) + "?", "SELECT " + Repeat(" ", size) + "@1"},
        {"SELECT '" + Repeat("x", size) + "', ?", "SELECT '" + Repeat("x", size) + "', @1"},
        {"SELECT /*" + Repeat(" *", size) + " */ ?", "SELECT /*" + Repeat(" *", size) + " */ @1"},
        {"SELECT E'" + Repeat("\\'", size) + "' ?", "SELECT E'" + Repeat("\\'", size) + "' @1"},
        {"SELECT $$" + Repeat(" $", size) + "$$ ?", "SELECT $$" + Repeat(" $", size) + "$$ @1"},
        {"SELECT " + Repeat("'a'", size) + " ?", "SELECT " + Repeat("'a'", size) + " @1"},
        // Openers without closers.
        {Repeat("/* ", size / 3), Repeat("/* ", size / 3)},
        {Repeat("[ ", size / 2), Repeat("[ ", size / 2)},
        {Repeat("$a$ $b", size / 6), Repeat("$a$ $b", size / 6)},
        {Repeat("$x", size / 2), Repeat("$x", size / 2)},
        {Repeat("x LIKE ", size / 7), Repeat("x LIKE ", size / 7)},
    };
    ODBCEscaper escaper;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        Outcome outcome = Rewrite(escaper, c.text);
        EXPECT_EQ("", outcome.m_errorKey);
        EXPECT_TRUE(c.expected == outcome.m_output);
    }
}
