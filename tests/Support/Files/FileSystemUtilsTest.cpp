// Path splitting, directory creation, remove/rename, the swap-file limit.

#include "FilesTestSupport.h"

#include "Support/FileSystemUtils.h"
#include "Support/NumberConverter.h"
#include "Support/SwapFile.h"

#include <cerrno>

using namespace Kadro::Support;
using namespace FilesTest;

namespace
{
    // Converts to UTF-8 so that results compare with plain literals and print readably on failure.
    std::string U8(kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(ENC_UTF_8);
    }
}

TEST(FileSystemUtilsTest, SplitFilenameExt)
{
    struct Case
    {
        char const* m_base;
        char const* m_name;
        char const* m_ext;
    };
    // The split is at the last dot, and only if at least two characters precede it: "ab.c" splits,
    // while "a.log" and ".log" stay whole. The extension keeps its dot, so name plus extension
    // gives back the input.
    const Case cases[] = {
        {"trace.log", "trace", ".log"},
        {"ab.c", "ab", ".c"},
        {"a.log", "a.log", ""},
        {".log", ".log", ""},
        {".", ".", ""},
        {"..", "..", ""},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {"noext", "noext", ""},
        {"ab.", "ab", "."},
        {"", "", ""},
    };
    for (auto const& c : cases)
    {
        // Preset text shows that both outputs are overwritten, even when the result is empty.
        kadro_wstring name("junk");
        kadro_wstring ext("junk");
        FileSystemUtils::SplitFilenameExt(kadro_wstring(c.m_base), name, ext);
        EXPECT_EQ(c.m_name, U8(name)) << c.m_base;
        EXPECT_EQ(c.m_ext, U8(ext)) << c.m_base;
        // A missing extension must be an empty string, not a null one; the two are distinct
        // states.
        EXPECT_FALSE(ext.IsNull()) << c.m_base;
    }
}

TEST(FileSystemUtilsTest, SplitFilenameExtRefusesPathsAsAProgrammingError)
{
    kadro_wstring name;
    kadro_wstring ext;
    // EXPECT_DEATH runs the call in a child process, so the assertion does not end the test run. A
    // backslash is refused as well, although SplitPath treats it as an ordinary character.
    EXPECT_DEATH(FileSystemUtils::SplitFilenameExt(kadro_wstring("dir/x.log"), name, ext), "Assertion Failed");
    EXPECT_DEATH(FileSystemUtils::SplitFilenameExt(kadro_wstring("dir\\x.log"), name, ext), "Assertion Failed");
}

TEST(FileSystemUtilsTest, SplitPath)
{
    struct Case
    {
        char const* m_path;
        char const* m_dir;
        char const* m_file;
    };
    // The directory keeps its trailing slash, so directory plus file gives back the path. Without
    // a slash the directory is empty.
    const Case cases[] = {
        {"/var/log/x.log", "/var/log/", "x.log"},
        {"/x", "/", "x"},
        {"x.log", "", "x.log"},
        {"dir/", "dir/", ""},
        {"a\\b", "", "a\\b"},
        {"", "", ""},
    };
    for (auto const& c : cases)
    {
        kadro_wstring dir("junk");
        kadro_wstring file("junk");
        FileSystemUtils::SplitPath(kadro_wstring(c.m_path), dir, file);
        EXPECT_EQ(c.m_dir, U8(dir)) << c.m_path;
        EXPECT_EQ(c.m_file, U8(file)) << c.m_path;
    }
}

TEST(FileSystemUtilsTest, CreateFileDirectoryMakesTheLastLevelOwnerOnly)
{
    TempDir temp;
    // The parent has to exist beforehand, since only the last level is created.
    ASSERT_EQ(0, mkdir(temp.Path("a").c_str(), 0755));
    FileSystemUtils::CreateFileDirectory(kadro_wstring(temp.Path("a/b/c.txt")));
    EXPECT_EQ(0700u, Permissions(temp.Path("a/b")));
    // Existing directory: silent.
    FileSystemUtils::CreateFileDirectory(kadro_wstring(temp.Path("a/b/c.txt")));
    // No directory part: nothing to do.
    FileSystemUtils::CreateFileDirectory(kadro_wstring("plain.txt"));
    EXPECT_FALSE(Exists("plain.txt"));

    std::string missing = temp.Path("missing/b/c.txt");
    Raised raised = Catch([&] { FileSystemUtils::CreateFileDirectory(kadro_wstring(missing)); });
    ASSERT_TRUE(raised.m_raised);
    EXPECT_EQ("CannotOpenFile", raised.m_key);
    // The parameters are the full file path and the error number as text; 2 is ENOENT, because the
    // parent is missing.
    EXPECT_EQ((std::vector<std::string>{missing, "2"}), raised.m_parameters);
}

TEST(FileSystemUtilsTest, RemoveAndRenameReturnTheSystemResult)
{
    TempDir temp;
    // Cleared first, so the ENOENT below must come from RemoveFile, which has to leave errno
    // intact for its caller.
    errno = 0;
    EXPECT_EQ(-1, FileSystemUtils::RemoveFile(kadro_wstring(temp.Path("missing"))));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, FileSystemUtils::RenameFile(kadro_wstring(temp.Path("missing")), kadro_wstring(temp.Path("x"))));

    WriteAll(temp.Path("from"), "data");
    EXPECT_EQ(0, FileSystemUtils::RenameFile(kadro_wstring(temp.Path("from")), kadro_wstring(temp.Path("to"))));
    EXPECT_FALSE(Exists(temp.Path("from")));
    EXPECT_EQ("data", ReadAll(temp.Path("to")));
    EXPECT_EQ(0, FileSystemUtils::RemoveFile(kadro_wstring(temp.Path("to"))));
    EXPECT_FALSE(Exists(temp.Path("to")));
}

TEST(FileSystemUtilsTest, SwapFileLimitAcceptsEveryLimitWhileNothingIsInUse)
{
    // The limit is static and outlives the test. The list goes up to the maximum and back to 0, so
    // lowering is covered too, and 0 is what later tests find.
    for (uint64_t limit : {uint64_t(0), uint64_t(1), uint64_t(5) * 1048576, UINT64_MAX, uint64_t(0)})
    {
        SwapFile::SetSwapFileLimit(limit);
        EXPECT_EQ(limit, SwapFile::GetSwapFileLimit());
    }
}

TEST(FileSystemUtilsTest, SourceToStrOfLongLong)
{
    // The minimum has no positive counterpart in 64 bits, so a conversion that simply negates the
    // value would overflow.
    EXPECT_EQ("-9223372036854775808", Impl::SourceToStr<long long>(INT64_MIN));
    EXPECT_EQ("9223372036854775807", Impl::SourceToStr<long long>(INT64_MAX));
    EXPECT_EQ("0", Impl::SourceToStr<long long>(0));
    EXPECT_EQ("-1234567", Impl::SourceToStr<long long>(-1234567));
}
