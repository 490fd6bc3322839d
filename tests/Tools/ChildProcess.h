#ifndef KADRO_TESTS_TOOLS_CHILDPROCESS_H
#define KADRO_TESTS_TOOLS_CHILDPROCESS_H

// Runs one scenario of this test program in a fresh process, so that the trace
// switch (read once per process) can differ per case.

#include "TextFiles.h"
#include <string>
#include <vector>

namespace KadroToolsTest
{
    /// The environment variable naming the scenario a child runs.
    extern const char* const SCENARIO_VARIABLE;

    struct ChildResult
    {
        int exitCode = -1; ///< exit status, or 128 + signal
        std::string stderrText;
    };

    /// Starts this program with only the scenario test selected, the given
    /// environment entries set (and TR4CE removed unless given); returns its pid.
    /// Standard output goes to /dev/null, standard error to in_stderrPath.
    int StartScenario(const std::string& in_scenario, const std::vector<std::string>& in_env,
                      const std::string& in_stderrPath);

    /// Waits for a child started by StartScenario.
    int WaitChild(int in_pid);

    /// StartScenario + WaitChild, with standard error read back.
    ChildResult RunScenario(const std::string& in_scenario, const std::vector<std::string>& in_env);

    using KadroTest::ReadFile;
    std::vector<std::string> SplitLines(const std::string& in_text);
}

#endif
