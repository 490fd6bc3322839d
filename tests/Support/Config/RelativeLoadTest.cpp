// The settings file beside the driver is found by the library's absolute location, also when
// the library (or the program) was loaded by a relative path and the working directory has
// changed since: a file planted under the new working directory is never read.

#include "ConfigTestHelpers.h"
#include "ScopedState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace ConfigTest;

namespace
{
    char const* const s_iniName = "kadro_relative_load.ini";

    void Copy(std::string const& in_from, std::string const& in_to)
    {
        std::ifstream in(in_from, std::ios::binary);
        std::ofstream out(in_to, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        out.close();
        ASSERT_TRUE(out) << in_to;
        ASSERT_EQ(0, chmod(in_to.c_str(), 0700));
    }

    std::string RealPath(std::string const& in_path)
    {
        char resolved[PATH_MAX];
        return (nullptr != realpath(in_path.c_str(), resolved)) ? std::string(resolved) : std::string();
    }

    // <root>/real/lib holds the image and its settings file (LogLevel 4); <root>/other/lib
    // holds only a planted settings file (LogLevel 6), where "./lib" points once the working
    // directory has moved to <root>/other. HOME is empty, so no other file is found.
    class RelativeLoadTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetEnv("HOME", m_home.Path().c_str());
            for (char const* dir : {"/real", "/real/lib", "/other", "/other/lib"})
                ASSERT_EQ(0, mkdir((m_root.Path() + dir).c_str(), 0700));
            WriteFile(Real() + "/lib/" + s_iniName, "[Driver]\nLogLevel=4\n");
            WriteFile(Other() + "/lib/" + s_iniName, "[Driver]\nLogLevel=6\n");
        }

        std::string Real() const { return m_root.Path() + "/real"; }
        std::string Other() const { return m_root.Path() + "/other"; }

        KadroTest::TempDir m_root;
        KadroTest::TempDir m_home;
    };
}

TEST_F(RelativeLoadTest, LibraryLoadedByARelativePathReadsTheFileBesideItself)
{
    Copy(KADRO_SETTING_PROBE_LIBRARY, Real() + "/lib/libkadrosettingprobe.so");
    KadroTest::ScopedWorkingDirectory real(Real());
    // As a driver manager does with "Driver=./lib/libkadrosettingprobe.so"; the host then
    // moves to <root>/other before the first setting is read.
    KadroTest::CommandResult const result = KadroTest::RunCommand(
        {KADRO_SETTING_PROBE_PROGRAM, "load", "./lib/libkadrosettingprobe.so", Other(), s_iniName});
    ASSERT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ(RealPath(Real() + "/lib") + "/\n4\n", result.output);
}

TEST_F(RelativeLoadTest, ProgramStartedByARelativePathReadsTheFileBesideItself)
{
    Copy(KADRO_SETTING_PROBE_PROGRAM, Real() + "/lib/probe");
    KadroTest::ScopedWorkingDirectory real(Real());
    // Started as "./lib/probe"; the program itself moves to <root>/other before reading.
    KadroTest::CommandResult const result = KadroTest::RunCommand({"./lib/probe", "image", Other(), s_iniName});
    ASSERT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ(RealPath(Real() + "/lib") + "/\n4\n", result.output);
}
