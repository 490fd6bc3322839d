// The hand-written page scans against the ECMAScript patterns they stand for:
// on short random pages (where the library's recursion is harmless) both must
// find the same thing.

#include "Plugin/IAMPagePatterns.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

using namespace Kadro::DriverIamSupport;

namespace
{
    /// Pages built from the pieces the patterns care about.
    std::string RandomPage(std::mt19937& io_random)
    {
        // The mix holds whole keys, keys inside longer words ("username" ends in "name"), bare
        // quotes and line breaks, so random joins give near misses as well as matches.
        static char const* const s_pieces[] = {
            "<form", "<input", "SAMLResponse", "action=", "value=", "name", "username", "\"", "=",
            " ",     "\t",     "\n",           "\r",      ">",      "/",    "a",        "b",  "\xE2\x80\xA8",
            "<",     "'",      "&amp;"};
        // Both ends of the distribution are included, so the upper bound is the count less one;
        // without that the last draw would index past the array.
        std::uniform_int_distribution<std::size_t> piece(0, sizeof(s_pieces) / sizeof(s_pieces[0]) - 1);
        std::uniform_int_distribution<int> length(0, 24);
        std::string page;
        for (int i = length(io_random); i > 0; --i)
        {
            page += s_pieces[piece(io_random)];
        }
        return page;
    }

    // Returns an empty string on a miss, and out_found tells that apart from a match whose group
    // is empty, as in name="".
    std::string RegexGroup(std::string const& in_text, std::regex const& in_pattern, int in_group, bool& out_found)
    {
        std::smatch match;
        out_found = std::regex_search(in_text, match, in_pattern);
        return out_found ? match[in_group].str() : std::string();
    }
}

TEST(IamPagePatternsTest, ScansFindWhatTheirPatternsFind)
{
    std::regex const form("<form.*?action=\"([^\"]+)\"");
    // The .+? needs at least one character between the marker and value=, which the call below
    // asks for with true; the form pattern's .*? needs none and goes with false.
    std::regex const saml("SAMLResponse.+?value=\"([^\"]+)\"");
    // The greedy group takes a closing slash too: "<input a/>" yields " a/", and the optional
    // slash after it matches nothing.
    std::regex const input("<input([^>]*)\\/?>");
    std::regex const name("(name)\\s*=\\s*\"(.*?)\"");
    std::mt19937 random(20261214);
    for (int round = 0; round < 20000; ++round)
    {
        std::string const page = RandomPage(random);
        SCOPED_TRACE(page);
        bool expected = false;
        std::string value;
        std::string wanted = RegexGroup(page, form, 1, expected);
        ASSERT_EQ(expected, PagePatterns::FindQuotedAfter(page, "<form", "action=", false, value));
        ASSERT_EQ(wanted, expected ? value : std::string());

        value.clear();
        wanted = RegexGroup(page, saml, 1, expected);
        ASSERT_EQ(expected, PagePatterns::FindQuotedAfter(page, "SAMLResponse", "value=", true, value));
        ASSERT_EQ(wanted, expected ? value : std::string());

        value.clear();
        wanted = RegexGroup(page, name, 2, expected);
        ASSERT_EQ(expected, PagePatterns::ValueOfKey(page, "name", value));
        ASSERT_EQ(wanted, expected ? value : std::string());

        std::vector<std::string> tags;
        // Restarting on the text behind the last match collects successive tags; a match consumes
        // at least "<input>", so the rest shrinks and the loop ends.
        std::string rest = page;
        std::smatch match;
        while (std::regex_search(rest, match, input))
        {
            tags.push_back(match[1].str());
            rest = match.suffix().str();
        }
        ASSERT_EQ(tags, PagePatterns::InputTags(page));
    }
}
