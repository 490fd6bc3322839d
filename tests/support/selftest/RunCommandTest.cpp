// Child programs of the tests have a time limit: one that hangs, or whose children keep its output
// open, is killed with what it started, and its output names the command.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

TEST(RunCommand, AChildThatOverrunsItsTimeIsKilledAndNamed)
{
    struct Case
    {
        char const* name;
        std::vector<std::string> argv;
    } const cases[] = {
        {"a hang", {"sleep", "60"}},
        // The shell ends at once; the sleep it started keeps the output open.
        {"a child's child", {"sh", "-c", "sleep 60 & echo started"}},
        // The output ends; the program does not.
        {"a closed output", {"sh", "-c", "exec >/dev/null 2>&1; sleep 60"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        KadroTest::CommandResult const run = KadroTest::RunCommand(c.argv, {}, std::string(), 1);
        EXPECT_EQ(128 + SIGKILL, run.exitCode) << run.output;
        std::string command;
        for (std::string const& word : c.argv)
            command += (command.empty() ? "" : " ") + word;
        EXPECT_NE(std::string::npos, run.output.find("[RunCommand] " + command + ": still running after 1 s, killed"))
            << run.output;
    }
    KadroTest::CommandResult const quick =
        KadroTest::RunCommand({"sh", "-c", "echo done; exit 3"}, {}, std::string(), 1);
    EXPECT_EQ(3, quick.exitCode);
    EXPECT_EQ("done\n", quick.output);
}
