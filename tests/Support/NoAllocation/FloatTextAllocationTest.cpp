// Reading a number's text into a double or float allocates nothing, on every road through the
// parser: short integers, the plain form, the extended-precision step, and the exact comparison
// (large and tiny exponents, long digit runs). Bulk conversion runs it once per cell.

#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/ConversionResult.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// These are the process's replacement operators, which take their memory from malloc; GCC's
// optimizer sees only the free and warns of a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
    // Only the test's own thread counts, and only inside CountAllocations.
    thread_local bool t_counting = false;
    std::atomic<uint64_t> s_allocations{0};
}

void* operator new(size_t in_size)
{
    if (t_counting)
    {
        s_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* memory = std::malloc((0 == in_size) ? 1 : in_size))
    {
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new(size_t in_size, const std::nothrow_t&) noexcept
{
    if (t_counting)
    {
        s_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return std::malloc((0 == in_size) ? 1 : in_size);
}

void operator delete(void* in_memory) noexcept
{
    std::free(in_memory);
}

void operator delete(void* in_memory, size_t) noexcept
{
    std::free(in_memory);
}

void operator delete(void* in_memory, const std::nothrow_t&) noexcept
{
    std::free(in_memory);
}

using namespace Kadro::Support;

namespace
{
    template <typename Body>
    uint64_t CountAllocations(Body in_body)
    {
        const uint64_t before = s_allocations.load();
        t_counting = true;
        in_body();
        t_counting = false;
        return s_allocations.load() - before;
    }

    class CountingListener : public IConversionListener
    {
    public:
        void Post(const ConversionResult&) override { ++m_posts; }
        int m_posts = 0;
    };

    struct Case
    {
        std::string m_text;
        bool m_isDouble;
    };

    std::vector<Case> Cases()
    {
        std::string const tieAtOne = "1.00000000000000011102230246251565404236316680908203125";
        return {
            {"0", true},
            {"-42", true},
            {"3.14159", true},
            {"0.1", true},
            {"123456789012345678901234567890", true},
            {"-1e+300", true},
            {"1.2345678901234567e+300", true},
            {"2.2250738585072011e-308", true},
            {"4.9406564584124654e-324", true},
            {"1.7976931348623157e308", true},
            {tieAtOne, true},
            {tieAtOne + std::string(1000, '0') + "1", true},
            {"3.14159", false},
            {"1.00000005960464477539062500000000001", false},
            {"3.4028234663852886e38", false},
            {"1.4e-45", false},
            {"1.17549435e-38", false},
        };
    }
}

TEST(FloatTextParsing, AllocatesNothingPerValue)
{
    for (Case const& c : Cases())
    {
        SCOPED_TRACE(c.m_text.substr(0, 60) + (c.m_isDouble ? " double" : " float"));
        double target = 0;
        int64_t length = 0;
        CountingListener listener;
        const uint64_t converter = CountAllocations(
            [&]()
            {
                StringTypesConversion::ConvertCharToApproxNum(c.m_text.data(), c.m_text.size(), &target, length,
                                                              listener, c.m_isDouble);
            });
        EXPECT_EQ(0u, converter);
        EXPECT_EQ(0, listener.m_posts);

        bool failed = true;
        const uint64_t parser = CountAllocations(
            [&]()
            {
                if (c.m_isDouble)
                {
                    NumberConverter::ConvertStringToFloatingPoint<double>(c.m_text.data(), c.m_text.size(), false,
                                                                          &failed);
                }
                else
                {
                    NumberConverter::ConvertStringToFloatingPoint<float>(c.m_text.data(), c.m_text.size(), false,
                                                                         &failed);
                }
            });
        EXPECT_EQ(0u, parser);
        EXPECT_FALSE(failed);

        const uint64_t strtod = CountAllocations([&]() { kadro_strtod(c.m_text.c_str(), nullptr); });
        EXPECT_EQ(0u, strtod);
    }
}

// The counter itself sees an allocation (a direct call, which no compiler removes).
TEST(FloatTextParsing, TheCounterSeesAnAllocation)
{
    EXPECT_EQ(1u, CountAllocations([]() { ::operator delete(::operator new(16)); }));
}
