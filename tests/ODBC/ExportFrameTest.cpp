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
    const int savedRounding = fegetround();
    feclearexcept(FE_ALL_EXCEPT);
    feraiseexcept(FE_INEXACT);
    fesetround(FE_UPWARD);
    errno = EINVAL;
    {
        FPExceptionDisabler disabler;
        EXPECT_EQ(0, errno);
        EXPECT_EQ(0, fetestexcept(FE_INEXACT)) << "the call starts with clear flags";
        volatile double big = 1e308;
        volatile double result = big * 10.0;
        (void)result;
        EXPECT_NE(0, fetestexcept(FE_OVERFLOW));
        fesetround(FE_TOWARDZERO);
        errno = ERANGE;
    }
    EXPECT_EQ(0, errno);
    EXPECT_EQ(0, fetestexcept(FE_OVERFLOW));
    EXPECT_NE(0, fetestexcept(FE_INEXACT));
    EXPECT_EQ(FE_UPWARD, fegetround());
    fesetround(savedRounding);
    feclearexcept(FE_ALL_EXCEPT);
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
    ExportModule::s_driverState = DRIVER_STATE_NONE;
}

namespace
{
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
        events.StartConnectionFunction(reinterpret_cast<Kadro::DAZ::IConnection*>(0x10));
        EXPECT_TRUE(events.IsStarted());
    }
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
