#include "EscapesTestSupport.h"
#include "Support/ITask.h"
#include "Support/Thread.h"
#include "Support/ThreadPool.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <stdexcept>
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

    // The smallest stack a host's thread is expected to call the driver on: the default of a
    // secondary thread on macOS. Clang's AddressSanitizer pads each local of a frame with guard
    // bytes, so the instrumented code needs about twice the stack for the same depth.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KADRO_TEST_STACK_SCALE 2
#endif
#endif
#ifndef KADRO_TEST_STACK_SCALE
#define KADRO_TEST_STACK_SCALE 1
#endif
    const size_t s_hostThreadStack = KADRO_TEST_STACK_SCALE * 512 * 1024;

    // Runs the call on a thread with the smallest expected host stack.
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
        ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, s_hostThreadStack));
        pthread_t thread;
        ASSERT_EQ(0, pthread_create(&thread, &attributes, &Job::Run, &job));
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }

    const char* const s_nestingError = "ODBCEscapeNestingErr";

    // Makes the process default stack of new threads small for the scope, as a host's
    // pthread_setattr_default_np or a low "ulimit -s" does.
    class ScopedDefaultThreadStack
    {
    public:
        explicit ScopedDefaultThreadStack(size_t in_size)
        {
            pthread_attr_t attributes;
            if ((0 != pthread_getattr_default_np(&m_saved)) || (0 != pthread_getattr_default_np(&attributes)))
                throw std::runtime_error("pthread_getattr_default_np failed");
            int result = pthread_attr_setstacksize(&attributes, in_size);
            result = (0 == result) ? pthread_setattr_default_np(&attributes) : result;
            pthread_attr_destroy(&attributes);
            if (0 != result)
                throw std::runtime_error("pthread_setattr_default_np failed");
        }
        ~ScopedDefaultThreadStack()
        {
            pthread_setattr_default_np(&m_saved);
            pthread_attr_destroy(&m_saved);
        }
        ScopedDefaultThreadStack(ScopedDefaultThreadStack const&) = delete;
        ScopedDefaultThreadStack& operator=(ScopedDefaultThreadStack const&) = delete;

    private:
        pthread_attr_t m_saved;
    };

    class RewriteTask : public ITask
    {
    public:
        explicit RewriteTask(std::string in_text) : m_text(std::move(in_text)) {}
        void Run() override
        {
            ODBCEscaper escaper;
            m_outcome = Rewrite(escaper, m_text);
        }

        std::string const m_text;
        Outcome m_outcome;
    };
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

// The pool's threads get the driver's stack floor, not the process default: texts at the
// nesting limit are rewritten and one level more is refused there too, even when the host
// made the default stack of new threads far smaller than the rewriter needs.
TEST(ODBCEscaperNestingTest, TheLimitHoldsOnAPoolThreadWhateverTheDefaultStack)
{
    const int levels = ODBCEscaper::MAX_NESTING_DEPTH + 1;
    RewriteTask atLimit(Repeat("{fn f(", levels) + "x" + Repeat(")}", levels));
    RewriteTask converts(Repeat("CONVERT(", levels) + "a" + Repeat(", SQL_INTEGER)", levels));
    RewriteTask overLimit(Repeat("{fn f(", levels + 1) + "x" + Repeat(")}", levels + 1));
    {
        ScopedDefaultThreadStack small(32 * 1024);
        ThreadPool pool;
        pool.Start();
        for (RewriteTask* task : {&atLimit, &converts, &overLimit})
            pool.PostTask(*task);
        pool.Stop(); // runs every queued task and waits for every pool thread to end
    }
    for (RewriteTask const* task : {&atLimit, &converts, &overLimit})
        EXPECT_FALSE(task->GetFailure()) << task->m_text.substr(0, 20);
    EXPECT_EQ("", atLimit.m_outcome.m_errorKey);
    EXPECT_EQ(Repeat("FN(f|", levels) + "x" + Repeat(")", levels), atLimit.m_outcome.m_output);
    EXPECT_EQ("", converts.m_outcome.m_errorKey);
    EXPECT_EQ(static_cast<size_t>(levels), converts.m_outcome.m_calls.size());
    EXPECT_EQ(s_nestingError, overLimit.m_outcome.m_errorKey);
    EXPECT_EQ("42000", overLimit.m_outcome.m_errorState);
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
