// The round trips of the stand-in's log line: messages grouped where the client waited, runs of
// one type counted, the last ones kept.

#include "RoundTrips.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Kadro::Standin::RoundTrips;

// Feeds message types to RoundTrips one at a time and compares the text from Describe. Add takes a
// type and a flag that starts a new group when true; Describe gives the total number of groups,
// then the groups themselves, with a repeated type shortened to the letter and its count.
TEST(RoundTrips, GroupsWhereTheClientWaitedAndCountsRuns)
{
    struct Case
    {
        const char* what;
        // Each message's type, upper case where the client awaited no answer before it.
        std::vector<std::pair<char, bool>> messages;
        std::string text;
    };
    // 500 C messages in one group, the first opening it, then P, D and S in the same group; the B
    // flagged true opens the second, which gives "2: C500PDS BES".
    std::vector<std::pair<char, bool>> closes(1, {'C', true});
    closes.resize(500, {'C', false});
    closes.insert(closes.end(), {{'P', false}, {'D', false}, {'S', false}, {'B', true}, {'E', false}, {'S', false}});
    const std::vector<Case> cases = {
        {"nothing", {}, ""},
        {"one query", {{'Q', true}}, "1: Q"},
        {"a pipeline is one",
         {{'P', true}, {'D', false}, {'S', false}, {'B', false}, {'E', false}, {'S', false}},
         "1: PDSBES"},
        {"waits part them", {{'P', true}, {'S', false}, {'D', true}, {'S', false}}, "2: PS DS"},
        {"a run of one type", closes, "2: C500PDS BES"},
        {"a first message that finds the client waiting still begins one", {{'p', false}}, "1: p"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RoundTrips trips;
        for (const auto& m : c.messages)
            trips.Add(m.first, m.second);
        EXPECT_EQ(c.text, trips.Describe());
    }
}

TEST(RoundTrips, KeepsTheLastOnesAndCutsALongOne)
{
    RoundTrips trips;
    // The first eight groups are Q and the rest B, so a Q in the text would show that an old group
    // was kept. The number in front still counts the dropped ones.
    for (size_t i = 0; i < RoundTrips::KEPT + 8; ++i)
        trips.Add(i < 8 ? 'Q' : 'B', true);
    std::string expected = std::to_string(RoundTrips::KEPT + 8) + ":";
    for (size_t i = 0; i < RoundTrips::KEPT; ++i)
        expected += " B";
    EXPECT_EQ(expected, trips.Describe());

    RoundTrips alternating;
    // Alternating types never merge, so each run is one character. Only the first message opens a
    // group, which puts all MAX_RUNS + 3 runs in one.
    for (size_t i = 0; i < RoundTrips::MAX_RUNS + 3; ++i)
        alternating.Add(i % 2 ? 'B' : 'E', 0 == i);
    const std::string text = alternating.Describe();
    EXPECT_EQ("1: ", text.substr(0, 3));
    // Three characters of "1: ", one for each kept run, and a plus sign for the runs cut off.
    EXPECT_EQ(3 + RoundTrips::MAX_RUNS + 1, text.size()) << text;
    EXPECT_EQ('+', text.back());
}
