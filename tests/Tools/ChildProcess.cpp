/*
 * Runs the test program again as a child that executes one named scenario, and collects what the
 * child leaves behind. StartScenario forks and executes the same binary with the scenario name in
 * its environment, WaitChild turns the way the child ended into one number, and RunScenario joins
 * the two and reads the error file back after the child is gone. SplitLines then cuts such text up
 * for comparison. To run several children at once, call StartScenario repeatedly with a different
 * error path per child, then WaitChild for each pid.
 */
#include "ChildProcess.h"

#include <TestSupport.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KadroToolsTest
{
    const char* const SCENARIO_VARIABLE = "KADRO_TOOLS_TEST_SCENARIO";

    int StartScenario(const std::string& in_scenario, const std::vector<std::string>& in_env,
                      const std::string& in_stderrPath)
    {
        char self[4096];
        // readlink adds no terminating zero, so one byte is held back for the zero written below.
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length <= 0)
            return -1;
        self[length] = '\0';

        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry)
        {
            // The child runs its one scenario whichever shard of the tests started it.
            if (strncmp(*entry, "TR4CE=", 6) != 0 &&
                strncmp(*entry, SCENARIO_VARIABLE, strlen(SCENARIO_VARIABLE)) != 0 &&
                strncmp(*entry, "GTEST_TOTAL_SHARDS=", 19) != 0 && strncmp(*entry, "GTEST_SHARD_INDEX=", 18) != 0)
                env.push_back(*entry);
        }
        env.push_back(std::string(SCENARIO_VARIABLE) + "=" + in_scenario);
        // These entries are added after the filter above, so a TR4CE given here reaches the child
        // although an inherited one is dropped.
        for (const auto& entry : in_env)
            env.push_back(entry);
        // The pointers are taken once env is complete, because a later push_back could move the
        // strings and leave them dangling.
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(&entry[0]);
        envp.push_back(nullptr);

        std::string filter = "--gtest_filter=Scenario.Run";
        char* argv[] = {self, &filter[0], nullptr};

        pid_t pid = fork();
        if (pid == 0)
        {
            // The child leaves through _exit, so the parent's exit handlers and buffered output
            // are not run a second time. Status 126 means a redirection could not be opened, 127
            // that execve failed.
            int devNull = open("/dev/null", O_WRONLY);
            int err = open(in_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (devNull < 0 || err < 0)
                _exit(126);
            dup2(devNull, 1);
            dup2(err, 2);
            execve(self, argv, envp.data());
            _exit(127);
        }
        return pid;
    }

    int WaitChild(int in_pid)
    {
        int status = 0;
        if (waitpid(in_pid, &status, 0) != in_pid)
            return -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        // A child ended by SIGABRT (6) gives 134, the way a shell reports it.
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return -1;
    }

    ChildResult RunScenario(const std::string& in_scenario, const std::vector<std::string>& in_env)
    {
        KadroTest::TempDir dir;
        std::string path = dir.Path() + "/stderr";
        ChildResult result;
        result.exitCode = WaitChild(StartScenario(in_scenario, in_env, path));
        result.stderrText = ReadFile(path);
        return result;
    }

    // A final newline does not add an empty line: "a\nb" and "a\nb\n" both give two entries. An
    // empty line in the middle is kept, and empty text gives no entries.
    std::vector<std::string> SplitLines(const std::string& in_text)
    {
        std::vector<std::string> lines;
        std::string::size_type start = 0;
        while (start < in_text.size())
        {
            std::string::size_type end = in_text.find('\n', start);
            if (end == std::string::npos)
            {
                lines.push_back(in_text.substr(start));
                break;
            }
            lines.push_back(in_text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
}
