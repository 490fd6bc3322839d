// libFuzzer target for the interval literal parser: any text, through one long-lived parser
// (as a statement's parser is reused) and a fresh one. Beyond not crashing, leaking or
// throwing, both must agree, and an accepted literal's value must be the text between its
// quotes.

#include "Support/IntervalParserFacade.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using Kadro::Support::INTERVAL_MINUTE_TO_SECOND;
using Kadro::Support::INTERVAL_TYPE_NONE;
using Kadro::Support::IntervalData;
using Kadro::Support::IntervalParserFacade;

namespace
{
    bool Same(IntervalData const& in_a, IntervalData const& in_b)
    {
        return (in_a.m_type == in_b.m_type) && (in_a.m_value == in_b.m_value) &&
               (in_a.m_isNegative == in_b.m_isNegative) && (in_a.m_leadingPrecision == in_b.m_leadingPrecision) &&
               (in_a.m_fractionalPrecision == in_b.m_fractionalPrecision) &&
               (in_a.m_isLeadingPrecisionSet == in_b.m_isLeadingPrecisionSet) &&
               (in_a.m_isFractionalPrecisionSet == in_b.m_isFractionalPrecisionSet);
    }
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* in_data, size_t in_size)
{
    // The parser reads NUL-terminated text: an embedded NUL ends it.
    std::string const text(reinterpret_cast<char const*>(in_data), in_size);
    char const* const start = text.c_str();

    // Static: reused across inputs, so that state left by one parse shows in the next.
    static IntervalParserFacade s_reused;
    IntervalData reused;
    bool const reusedOk = s_reused.Parse(start, reused);

    IntervalParserFacade fresh;
    IntervalData once;
    bool const freshOk = fresh.Parse(start, once);
    if ((reusedOk != freshOk) || (reusedOk && !Same(reused, once)))
    {
        std::abort();
    }
    if (!reusedOk)
    {
        return 0;
    }
    if ((reused.m_type < INTERVAL_TYPE_NONE) || (reused.m_type > INTERVAL_MINUTE_TO_SECOND))
    {
        std::abort();
    }
    if ((INTERVAL_TYPE_NONE != reused.m_type) &&
        (std::string::npos == std::string(start).find("'" + reused.m_value + "'")))
    {
        std::abort();
    }
    return 0;
}
