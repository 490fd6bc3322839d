// The pieces every export runs inside: the number casts of the ANSI forms, the floating-point
// environment and errno, the module state's refusal lines and the driver events.

#include "CInterface/ExportFrame.h"

#include "Support/ErrorException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <string>

using namespace Kadro::ODBC;
using namespace Kadro::Support;

namespace
{
    // Runs the cast and reduces its result to one string: "passed" when nothing is thrown,
    // otherwise the parameter that gives the reason. The checks on state, component and key are
    // non-fatal, so the reason is still returned if one fails. With no matching parameter the
    // string is empty, which equals no expected outcome.
    std::string CastFailure(std::function<void()> in_cast)
    {
        try
        {
            in_cast();
        }
        catch (ErrorException& e)
        {
            EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
            EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
            EXPECT_EQ("NumberCastError", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
            std::string reason;
            for (kadro_wstring const& parameter : e.GetMessageParams())
            {
                std::string const text = parameter.GetAsAnsiString(ENC_UTF_8);
                // Position 0 means the text starts with these words; the reason is found by its
                // wording, so its place among the parameters doesn't matter.
                if (0 == text.find("due to"))
                    reason = text;
            }
            return reason;
        }
        return "passed";
    }

    struct ShortCastCase
    {
        int value;
        const char* outcome;
    };
}

TEST(NumberCastTest, SixteenBitsFromThirtyTwo)
{
    // The reason follows from comparing the truncated value with the source. 32768 has low bits
    // 0x8000, which read as -32768: the sign flipped from positive, hence maximum. -32769 keeps
    // 0x7FFF, or 32767, hence minimum. 65536 keeps 0 and 65537 keeps 1: the sign agrees but the
    // value doesn't, hence the plain bound. INT_MAX keeps 0xFFFF, or -1, and so counts as maximum.
    const ShortCastCase cases[] = {
        {32767, "passed"},
        {-32768, "passed"},
        {0, "passed"},
        {-3, "passed"},
        {32768, "due to being outside the maximum bound of the new type."},
        {-32769, "due to being outside the minimum bound of the new type."},
        {65536, "due to being outside the bound of the new type."},
        {65537, "due to being outside the bound of the new type."},
        // Only the low 16 bits' sign is compared first.
        {-65536, "due to being outside the minimum bound of the new type."},
        {INT_MAX, "due to being outside the maximum bound of the new type."},
    };
    for (ShortCastCase const& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.outcome, CastFailure(
                                 [&]
                                 {
                                     const short result =
                                         Kadro::ODBC::kadro_number_cast_throw<short, int>(c.value, "Test", "file", 1);
                                     EXPECT_EQ(c.value, result);
                                 }));
    }
}

TEST(NumberCastTest, ThirtyTwoBitsFromUnsignedSixtyFour)
{
    EXPECT_EQ("passed", CastFailure(
                            [] {
                                EXPECT_EQ(INT_MAX, (Kadro::ODBC::kadro_number_cast_throw<int, unsigned long long>(
                                                       INT_MAX, "Test", "file", 1)));
                            }));
    // 2147483648 truncates to 0x80000000, which is negative as an int, so the maximum bound is
    // named. 1ULL << 32 leaves 0 and gets the plain bound, while ULLONG_MAX leaves -1 and is back
    // to the maximum.
    EXPECT_EQ(
        "due to being outside the maximum bound of the new type.",
        CastFailure(
            [] { Kadro::ODBC::kadro_number_cast_throw<int, unsigned long long>(2147483648ULL, "Test", "file", 1); }));
    EXPECT_EQ(
        "due to being outside the bound of the new type.",
        CastFailure([]
                    { Kadro::ODBC::kadro_number_cast_throw<int, unsigned long long>(1ULL << 32, "Test", "file", 1); }));
    EXPECT_EQ(
        "due to being outside the maximum bound of the new type.",
        CastFailure([]
                    { Kadro::ODBC::kadro_number_cast_throw<int, unsigned long long>(ULLONG_MAX, "Test", "file", 1); }));
}

// The caller's flags and rounding mode survive a call that raises and changes its own, and
// errno reads 0 afterwards.
TEST(FPExceptionDisablerTest, TheCallersFloatingPointStateIsGivenBack)
{
    // The rounding mode belongs to the thread and is put back at the end; otherwise later tests
    // would calculate with FE_UPWARD.
    const int savedRounding = fegetround();
    feclearexcept(FE_ALL_EXCEPT);
    feraiseexcept(FE_INEXACT);
    fesetround(FE_UPWARD);
    errno = EINVAL;
    {
        FPExceptionDisabler disabler;
        EXPECT_EQ(0, errno);
        EXPECT_EQ(0, fetestexcept(FE_INEXACT)) << "the call starts with clear flags";
        // Volatile makes the multiplication happen at run time. 1e308 times 10 exceeds the largest
        // double, about 1.8e308, and so raises FE_OVERFLOW inside the call.
        volatile double big = 1e308;
        volatile double result = big * 10.0;
        (void)result;
        EXPECT_NE(0, fetestexcept(FE_OVERFLOW));
        fesetround(FE_TOWARDZERO);
        errno = ERANGE;
    }
    // Neither the caller's EINVAL nor the call's ERANGE remains. The flags are replaced, not
    // merged: overflow from the call is gone and the caller's inexact is back.
    EXPECT_EQ(0, errno);
    EXPECT_EQ(0, fetestexcept(FE_OVERFLOW));
    EXPECT_NE(0, fetestexcept(FE_INEXACT));
    EXPECT_EQ(FE_UPWARD, fegetround());
    fesetround(savedRounding);
    feclearexcept(FE_ALL_EXCEPT);
}

namespace
{
    /// Gives the thread back the floating-point environment and trap masks it had.
    class ScopedFloatingPoint
    {
    public:
        ScopedFloatingPoint() : m_traps(fegetexcept()) { fegetenv(&m_saved); }
        ~ScopedFloatingPoint()
        {
            // feenableexcept only adds traps, so the ones a case switched on are disabled before
            // the saved environment is loaded and the original set enabled again.
            fedisableexcept(FE_ALL_EXCEPT);
            fesetenv(&m_saved);
            feenableexcept(m_traps);
        }
        ScopedFloatingPoint(ScopedFloatingPoint const&) = delete;
        ScopedFloatingPoint& operator=(ScopedFloatingPoint const&) = delete;

    private:
        fenv_t m_saved;
        int m_traps;
    };

    /// The registers as the caller left them; on other machines only what <cfenv> shows.
    struct FloatingPointState
    {
        int flags = fetestexcept(FE_ALL_EXCEPT);
        int rounding = fegetround();
        int traps = fegetexcept();
#if defined(__x86_64__)
        // fetestexcept merges the flags of the SSE and x87 units. The raw registers are kept as
        // well to show that each unit got back its own state, not merely the same combined flags.
        uint32_t mxcsr = 0;
        uint16_t x87Control = 0;
        uint16_t x87Flags = 0;

        FloatingPointState()
        {
            __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
            __asm__ __volatile__("fnstcw %0" : "=m"(x87Control));
            uint16_t status = 0;
            __asm__ __volatile__("fnstsw %0" : "=am"(status));
            // Keeps the six exception flags and drops the rest of the status word, such as the
            // stack top and condition codes, which ordinary x87 instructions change.
            x87Flags = status & 0x3F;
        }
#endif
    };

    void ExpectSameState(FloatingPointState const& in_expected, FloatingPointState const& in_actual)
    {
        EXPECT_EQ(in_expected.flags, in_actual.flags);
        EXPECT_EQ(in_expected.rounding, in_actual.rounding);
        EXPECT_EQ(in_expected.traps, in_actual.traps);
#if defined(__x86_64__)
        EXPECT_EQ(in_expected.mxcsr, in_actual.mxcsr);
        EXPECT_EQ(in_expected.x87Control, in_actual.x87Control);
        EXPECT_EQ(in_expected.x87Flags, in_actual.x87Flags);
#endif
    }

    /// A caller's floating-point state before an export.
    struct CallerCase
    {
        char const* name;
        int raisedByLibrary;        // through feraiseexcept (the x87 status word on x86-64)
        bool inexactFromArithmetic; // one SSE division
        int rounding;
        int traps;
        bool flushToZero;
        bool registerPath; // x86-64 holds it without the C library's environment calls
    };

    /// What a driver call may do to the environment: raise every flag on both units, change
    /// the rounding, flush denormals. A division by zero traps unless the frame masked it.
    void DisturbTheEnvironment()
    {
        volatile double big = 1e308;
        volatile double zero = 0.0;
        volatile double result = big * 10.0;
        result = 1.0 / zero;
        // On x86-64 this product is computed by the x87 unit, so its overflow sets flags there
        // while the double operations set theirs in MXCSR. 1e8000 is beyond the long double range
        // of about 1e4932.
        volatile long double longBig = 1e4000L;
        volatile long double longResult = longBig * longBig;
        (void)result;
        (void)longResult;
        fesetround(FE_TOWARDZERO);
#if defined(__x86_64__)
        uint32_t mxcsr = 0;
        __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
        // Toggling rather than setting the flush-to-zero bit changes it for each caller case: off
        // where the caller had it on, on elsewhere.
        mxcsr ^= 0x8000;
        __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
#endif
    }
}

// The caller's flags, rounding, traps and control registers come back exactly whatever the call
// did; the call itself starts with clear flags, every exception masked and the caller's rounding.
TEST(FPExceptionDisablerTest, EveryCallerStateSurvivesACallThatDisturbsItsOwn)
{
    // The last column expects the register path only when no trap is enabled and the x87 status
    // holds no flags. Inexact from an SSE division still qualifies, since that flag sits in MXCSR.
    CallerCase const cases[] = {
        {"clean", 0, false, FE_TONEAREST, 0, false, true},
        {"inexact from arithmetic", 0, true, FE_TONEAREST, 0, false, true},
        {"rounding upward", 0, false, FE_UPWARD, 0, false, true},
        {"flush to zero", 0, true, FE_DOWNWARD, 0, true, true},
        {"divide-by-zero trap", 0, false, FE_TONEAREST, FE_DIVBYZERO, false, false},
        {"invalid and overflow traps", 0, true, FE_TONEAREST, FE_INVALID | FE_OVERFLOW, false, false},
        {"flags in the x87 status", FE_INEXACT | FE_UNDERFLOW, false, FE_TONEAREST, 0, false, false},
    };
    for (CallerCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Outlives the disabler of this pass, so the next case starts from the thread's own
        // environment and not from this case's traps and rounding.
        ScopedFloatingPoint restore;
        feclearexcept(FE_ALL_EXCEPT);
        fesetround(c.rounding);
        feraiseexcept(c.raisedByLibrary);
        if (c.inexactFromArithmetic)
        {
            volatile double three = 3.0;
            volatile double third = 1.0 / three;
            (void)third;
        }
#if defined(__x86_64__)
        if (c.flushToZero)
        {
            uint32_t mxcsr = 0;
            __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
            mxcsr |= 0x8000;
            __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
        }
#endif
        // Traps come last, once the flags have been raised, so that the set-up can't trap on its
        // own work. A mask of 0 enables nothing.
        feenableexcept(c.traps);
        FloatingPointState const before;
        {
            FPExceptionDisabler disabler;
#if defined(__x86_64__)
            EXPECT_EQ(c.registerPath, disabler.IsFastPath());
#endif
            EXPECT_EQ(0, fetestexcept(FE_ALL_EXCEPT)) << "the call starts with clear flags";
            EXPECT_EQ(0, fegetexcept()) << "the call runs with every exception masked";
            EXPECT_EQ(c.rounding, fegetround());
            // With FE_DIVBYZERO enabled by the caller, the division by zero in here would raise
            // SIGFPE and end the process if the disabler hadn't masked it.
            DisturbTheEnvironment();
            EXPECT_NE(0, fetestexcept(FE_DIVBYZERO));
        }
        ExpectSameState(before, FloatingPointState());
    }
}

TEST(ExportModuleTest, RefusalLinesNameTheStateTheFunctionAndTheLine)
{
    ASSERT_EQ(DRIVER_STATE_NONE, ExportModule::s_driverState);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckDriverState("SQLFetch", 42));
    EXPECT_EQ("CInterface/CInterface:SQLFetch:42: Driver not yet initialized!\n",
              testing::internal::GetCapturedStderr());

    ExportModule::s_driverState = DRIVER_STATE_DESTROYED;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckDriverState("SQLFreeHandle_IMPL", 7));
    EXPECT_EQ("CInterface/CInterface:SQLFreeHandle_IMPL:7: Driver already destroyed!\n",
              testing::internal::GetCapturedStderr());
    // Puts the shared state back for the tests that run after this one.
    ExportModule::s_driverState = DRIVER_STATE_NONE;
}

namespace
{
    // RecordEvent gets no context argument, so it stores what it sees in this shared list; a block
    // that checks events must start with it empty.
    std::vector<std::pair<int, void*>> s_events;

    void RecordEvent(ThreadEventID in_code, void* in_argument)
    {
        s_events.emplace_back(static_cast<int>(in_code), in_argument);
    }
}

TEST(EventHandlerHelperTest, StartAndEndEventsOnlyWhenStarted)
{
    s_events.clear();
    {
        EventHandlerHelper notStarted(SQL_API_SQLFETCH, &RecordEvent);
    }
    EXPECT_TRUE(s_events.empty());
    {
        EventHandlerHelper events(SQL_API_SQLFREEHANDLE, &RecordEvent);
        // 0x10 is no real object: the pointer is only expected to arrive unchanged as the event's
        // argument, so the helper must not dereference it.
        events.StartConnectionFunction(reinterpret_cast<Kadro::DAZ::IConnection*>(0x10));
        EXPECT_TRUE(events.IsStarted());
    }
    // The start event carries the connection; the end event, raised when the helper leaves the
    // block, carries the function id as a pointer. ASSERT stops the test before the indexing below
    // if an event is absent.
    ASSERT_EQ(2u, s_events.size());
    EXPECT_EQ(3, s_events[0].first);
    EXPECT_EQ(reinterpret_cast<void*>(0x10), s_events[0].second);
    EXPECT_EQ(5, s_events[1].first);
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(SQL_API_SQLFREEHANDLE)), s_events[1].second);

    // Without a callback the helper is still marked started and raises nothing.
    s_events.clear();
    {
        EventHandlerHelper events(SQL_API_SQLFETCH, nullptr);
        events.StartStatementFunction(reinterpret_cast<Kadro::DAZ::IStatement*>(0x20));
        EXPECT_TRUE(events.IsStarted());
    }
    EXPECT_TRUE(s_events.empty());
}

namespace
{
    /// Keeps the frame's entry and exit records; every other line is dropped.
    class FrameRecordLogger : public ILogger
    {
    public:
        explicit FrameRecordLogger(LogLevel in_level) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        LogLevel GetLogLevel() const override { return m_level; }
        void LogDebug(char const*, char const*, char const*, char const*, ...) override {}
        void LogError(char const*, char const*, char const*, ErrorException const&) override {}
        void LogError(char const*, char const*, char const*, char const*, ...) override {}
        void LogFatal(char const*, char const*, char const*, char const*, ...) override {}
        void LogFunctionEntrance(char const*, char const*, char const* in_function) override
        {
            m_lines.push_back(std::string("enter ") + in_function);
        }
        void LogInfo(char const*, char const*, char const*, char const*, ...) override {}
        void LogTrace(char const*, char const*, char const* in_function, char const* in_format, ...) override
        {
            // Stores the format string unexpanded and ignores the arguments, so the expected exit
            // line shows the frame's literal format followed by the function name.
            m_lines.push_back(std::string(in_format) + " " + in_function);
        }
        void LogWarning(char const*, char const*, char const*, char const*, ...) override {}
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }
        void SetLogLevel(LogLevel in_level) override { m_level = in_level; }

        std::vector<std::string> m_lines;

    private:
        LogLevel m_level;
        std::string m_locale;
    };
}

// The entry and exit records of a call come only at the trace level, as the level stood when the
// call began: a level raised or lowered during the call neither adds nor drops the exit record.
TEST(ProfileLoggerTest, EntryAndExitRecordsFollowTheLevelAtTheCallsStart)
{
    struct Case
    {
        LogLevel atStart;
        LogLevel duringCall;
        std::vector<std::string> expected;
    };
    std::vector<std::string> const both{"enter SQLFetch", "----- exit ----- SQLFetch"};
    // The second and third cases tell the start level from the current one: trace switched off
    // still gets its exit record, and debug raised to trace gets neither, so no exit appears
    // without an entry.
    Case const cases[] = {
        {LOG_TRACE, LOG_TRACE, both}, {LOG_TRACE, LOG_OFF, both}, {LOG_DEBUG, LOG_TRACE, {}}, {LOG_OFF, LOG_OFF, {}}};
    for (Case const& c : cases)
    {
        // Declared outside the inner block because the exit record is written when profile is
        // destroyed, which needs the logger alive and must come before the lines are compared.
        FrameRecordLogger log(c.atStart);
        {
            ProfileLogger profile("SQLFetch", &log);
            log.SetLogLevel(c.duringCall);
        }
        EXPECT_EQ(c.expected, log.m_lines) << "level at start " << static_cast<int>(c.atStart);
    }
    // No driver log: nothing to write to, and nothing fails.
    ProfileLogger noLog("SQLFetch", nullptr);
}
