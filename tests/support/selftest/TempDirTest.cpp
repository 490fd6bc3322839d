// Temporary folders of the tests: a folder made by a death-test child, which ends without
// running destructors, is still removed once the test program ends.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    std::vector<std::string> Entries(std::string const& in_dir)
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(in_dir.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                std::string const name = entry->d_name;
                if (("." != name) && (".." != name))
                    names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    }

    std::string Self()
    {
        char path[4096];
        ssize_t const length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        return (length > 0) ? std::string(path, static_cast<size_t>(length)) : std::string();
    }
}

TEST(TempDirDeath, AFolderOfADyingChildLivesInsideTheProgramsOwnFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test afresh; what both see alike is the program's root folder.
    KadroTest::TempDir mine;
    std::string const root = mine.Path().substr(0, mine.Path().rfind('/'));
    std::string const record = root + "/child-folder";
    EXPECT_DEATH(
        {
            KadroTest::TempDir childs;
            std::ofstream(record) << childs.Path();
            std::abort();
        },
        "");
    std::string childPath;
    std::ifstream(record) >> childPath;
    ASSERT_FALSE(childPath.empty());
    EXPECT_EQ(root, childPath.substr(0, childPath.rfind('/')));
    EXPECT_EQ(0, access(childPath.c_str(), F_OK)) << "the child's folder outlives the child";
}

TEST(TempDir, NothingIsLeftInTheTemporaryFolderWhenTheProgramEnds)
{
    KadroTest::TempDir tmp;
    // The program again, with a temporary folder of its own, no root folder inherited, and
    // unsharded whichever shard runs this test.
    KadroTest::CommandResult const result = KadroTest::RunCommand(
        {Self(), "--gtest_filter=TempDirDeath.*"},
        {"TMPDIR=" + tmp.Path(), "KADRO_TEST_TEMP_ROOT=", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
    ASSERT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("[  PASSED  ] 1 test")) << result.output;
    EXPECT_EQ(std::vector<std::string>(), Entries(tmp.Path()));
}
