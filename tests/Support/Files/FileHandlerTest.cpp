// Log file handler: rotation on disk by size and count, settings conversion, safety.

#include "FilesTestSupport.h"
#include "ScopedState.h"

#include "Support/FileHandler.h"
#include "Support/SupportException.h"

#include <algorithm>
#include <cstdarg>
#include <dirent.h>
#include <set>
#include <thread>
#include <unistd.h>

using namespace Kadro::Support;
using namespace FilesTest;

namespace
{
    // Passes the variadic arguments on as a va_list. The throw flag comes second here but last in
    // WriteFormattedLine, since the format must directly precede the variable arguments.
    bool WriteLine(FileHandler& io_handler, bool in_throw, char const* in_format, ...)
    {
        va_list args;
        va_start(args, in_format);
        bool written = io_handler.WriteFormattedLine(in_format, args, in_throw);
        va_end(args);
        return written;
    }

    // A line of exactly 60 bytes with its line feed.
    std::string Line60(char in_c)
    {
        // Only 59 characters, because the handler adds the line feed itself. Tests that compare
        // file contents append "\n" to match.
        return std::string(59, in_c);
    }

    // Returns the names of all entries except the two dot entries, as a set, so comparisons do not
    // depend on readdir order. A directory that cannot be opened gives an empty set, the same as
    // an empty one.
    std::set<std::string> Listing(std::string const& in_dir)
    {
        std::set<std::string> names;
        DIR* dir = opendir(in_dir.c_str());
        if (!dir)
            return names;
        while (struct dirent* entry = readdir(dir))
        {
            // Copied at once, because the next readdir call may reuse the entry.
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
        return names;
    }
}

TEST(FileHandlerTest, RotatesBySizeKeepingCountFiles)
{
    TempDir temp;
    std::string path = temp.Path("drv.log");
    // The count includes the live file, so 3 allows drv.log, drv.1.log and drv.2.log.
    FileHandler handler(kadro_wstring(path), 100, 3);
    EXPECT_FALSE(Exists(path)); // nothing opened yet

    const std::string a = Line60('a') + "\n", b = Line60('b') + "\n", c = Line60('c') + "\n";
    ASSERT_TRUE(WriteLine(handler, true, "%s", Line60('a').c_str()));
    // 60 bytes are below the limit of 100, so the first line stays in the live file.
    EXPECT_EQ(a, ReadAll(path));
    EXPECT_EQ(0600u, Permissions(path));
    ASSERT_TRUE(WriteLine(handler, true, "%s", Line60('a').c_str()));
    // 120 bytes: rotated, a new empty file started.
    EXPECT_EQ((std::set<std::string>{"drv.log", "drv.1.log"}), Listing(temp.Root()));
    // The size is checked after the write, so the line that crosses the limit stays with its file:
    // a rotated file can exceed the limit by part of a line.
    EXPECT_EQ(a + a, ReadAll(temp.Path("drv.1.log")));
    EXPECT_EQ("", ReadAll(path));
    EXPECT_EQ(0600u, Permissions(path));

    WriteLine(handler, true, "%s", Line60('b').c_str());
    WriteLine(handler, true, "%s", Line60('b').c_str());
    EXPECT_EQ((std::set<std::string>{"drv.log", "drv.1.log", "drv.2.log"}), Listing(temp.Root()));
    // Each rotation moves every file up one index: drv.1.log became drv.2.log, then drv.log became
    // drv.1.log.
    EXPECT_EQ(a + a, ReadAll(temp.Path("drv.2.log")));
    EXPECT_EQ(b + b, ReadAll(temp.Path("drv.1.log")));

    WriteLine(handler, true, "%s", Line60('c').c_str());
    WriteLine(handler, true, "%s", Line60('c').c_str());
    EXPECT_EQ((std::set<std::string>{"drv.log", "drv.1.log", "drv.2.log"}), Listing(temp.Root()));
    // The third rotation would need an index 3, which the count forbids, so the oldest content,
    // the "a" lines, is dropped.
    EXPECT_EQ(b + b, ReadAll(temp.Path("drv.2.log")));
    EXPECT_EQ(c + c, ReadAll(temp.Path("drv.1.log")));
    EXPECT_EQ("", ReadAll(path));

    WriteLine(handler, true, "last");
    EXPECT_EQ("last\n", ReadAll(path));
}

TEST(FileHandlerTest, AStrayHighIndexIsCappedAndLeftAlone)
{
    TempDir temp;
    WriteAll(temp.Path("drv.log"), "old\n");
    WriteAll(temp.Path("drv.1.log"), "one\n");
    WriteAll(temp.Path("drv.2.log"), "two\n");
    WriteAll(temp.Path("drv.7.log"), "seven\n");
    // With a count of 3 the highest index in use is 2, so drv.7.log lies outside the range even
    // though its name fits the pattern.
    FileHandler handler(kadro_wstring(temp.Path("drv.log")), 10, 3);
    EXPECT_TRUE(handler.CanWrite()); // append: the old content stays
    ASSERT_TRUE(WriteLine(handler, false, "%s", "0123456789"));
    EXPECT_EQ((std::set<std::string>{"drv.log", "drv.1.log", "drv.2.log", "drv.7.log"}), Listing(temp.Root()));
    // "one" moved up from index 1 and replaced "two".
    EXPECT_EQ("one\n", ReadAll(temp.Path("drv.2.log")));
    // The 4 bytes already there count towards the size: 4 + 11 = 15, which passes the limit of 10.
    EXPECT_EQ("old\n0123456789\n", ReadAll(temp.Path("drv.1.log")));
    EXPECT_EQ("seven\n", ReadAll(temp.Path("drv.7.log")));
    EXPECT_EQ("", ReadAll(temp.Path("drv.log")));

    // The remembered index is used from now on.
    ASSERT_TRUE(WriteLine(handler, false, "%s", "abcdefghij"));
    EXPECT_EQ("old\n0123456789\n", ReadAll(temp.Path("drv.2.log")));
    EXPECT_EQ("abcdefghij\n", ReadAll(temp.Path("drv.1.log")));
    EXPECT_EQ("seven\n", ReadAll(temp.Path("drv.7.log")));
}

TEST(FileHandlerTest, ACountOfOneEmptiesTheFileAndASizeOfZeroNeverRotates)
{
    TempDir temp;
    {
        // A count of 1 leaves no index to rotate to, so the full file is emptied in place and its
        // content is lost.
        FileHandler handler(kadro_wstring(temp.Path("one.log")), 10, 1);
        // Each line is 14 bytes with its line feed, over the limit of 10, so every write empties
        // the file again.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(WriteLine(handler, false, "line number %d", i));
        EXPECT_EQ((std::set<std::string>{"one.log"}), Listing(temp.Root()));
        EXPECT_EQ("", ReadAll(temp.Path("one.log")));
        WriteLine(handler, false, "x");
        EXPECT_EQ("x\n", ReadAll(temp.Path("one.log")));
    }
    {
        // Zero means no size limit. ConvertStringToMaxFileSize returns 0 for the setting "0", so
        // that setting turns rotation off.
        FileHandler handler(kadro_wstring(temp.Path("zero.log")), 0, 3);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(WriteLine(handler, false, "line number %03d", i));
        // Three digits keep each line at 16 bytes, so 100 lines give 1600 bytes in a single file.
        EXPECT_EQ(100u * 16, ReadAll(temp.Path("zero.log")).size());
        EXPECT_EQ((std::set<std::string>{"one.log", "zero.log"}), Listing(temp.Root()));
    }
}

TEST(FileHandlerTest, OnlyNumberedSiblingsCountAsRotatedFiles)
{
    TempDir temp;
    // Near misses of the pattern base, index, extension: wrong order, no number, a number too
    // large for 32 bits, another extension, a longer base name. Only drv.log itself belongs to the
    // handler.
    const char* strangers[] = {"drv.log.1", "drv.x.log", "other.3.log", "drv.99999999999.log",
                               "drv.3.txt", "drv.log",   "xdrv.4.log",  "drv.\\5.log"};
    // Each file holds its own name, so a file moved by mistake shows up as wrong content.
    for (char const* name : strangers)
        WriteAll(temp.Path(name), name);
    // A count of 5 allows indexes up to 4, so the strangers numbered 3 and 4 would be in range if
    // their names were matched loosely.
    FileHandler handler(kadro_wstring(temp.Path("drv.log")), 5, 5);
    ASSERT_TRUE(WriteLine(handler, false, "123456"));
    std::set<std::string> expected(std::begin(strangers), std::end(strangers));
    expected.insert("drv.1.log");
    EXPECT_EQ(expected, Listing(temp.Root()));
    // The old content had no line feed, so the appended line follows it directly.
    EXPECT_EQ("drv.log123456\n", ReadAll(temp.Path("drv.1.log")));
    for (char const* name : strangers)
        if (std::string(name) != "drv.log")
        {
            EXPECT_EQ(name, ReadAll(temp.Path(name)));
        }
}

TEST(FileHandlerTest, PathsWithoutExtensionOrDirectory)
{
    TempDir temp;
    WriteAll(temp.Path("drv.1"), "one");
    WriteAll(temp.Path("drv.2"), "two");
    {
        // Without an extension the index goes at the end of the name. The existing files must move
        // from the highest index down, or "one" would overwrite "two" before it reached drv.3.
        FileHandler handler(kadro_wstring(temp.Path("drv")), 5, 4);
        ASSERT_TRUE(WriteLine(handler, false, "123456"));
        EXPECT_EQ((std::set<std::string>{"drv", "drv.1", "drv.2", "drv.3"}), Listing(temp.Root()));
        EXPECT_EQ("two", ReadAll(temp.Path("drv.3")));
        EXPECT_EQ("one", ReadAll(temp.Path("drv.2")));
        EXPECT_EQ("123456\n", ReadAll(temp.Path("drv.1")));
    }

    // No directory part: the working directory.
    TempDir work;
    {
        // The relative name resolves against the working directory, so the handler must be created
        // and used inside this scope.
        KadroTest::ScopedWorkingDirectory inWork(work.Root());
        FileHandler handler(kadro_wstring("rel.log"), 5, 2);
        bool written = WriteLine(handler, false, "123456");
        EXPECT_TRUE(written);
    }
    EXPECT_EQ((std::set<std::string>{"rel.log", "rel.1.log"}), Listing(work.Root()));
}

TEST(FileHandlerTest, LinksAreNeitherWrittenThroughNorFollowedByRotation)
{
    TempDir temp;
    std::string victim = temp.Path("victim");
    WriteAll(victim, "precious");

    std::string linked = temp.Path("linked.log");
    ASSERT_EQ(0, symlink(victim.c_str(), linked.c_str()));
    FileHandler refused(kadro_wstring(linked), 100, 3);
    // A link at the log path itself makes the open fail, even though its target exists and is
    // writable.
    EXPECT_FALSE(refused.CanWrite());
    EXPECT_FALSE(WriteLine(refused, false, "secret"));
    // The flag chooses how the same failure is reported: a false result or a CannotOpenFile
    // exception.
    EXPECT_EQ("CannotOpenFile", Catch([&] { WriteLine(refused, true, "secret"); }).m_key);
    EXPECT_EQ("precious", ReadAll(victim));

    // Planted links at the rotated names are replaced, never written through.
    ASSERT_EQ(0, symlink(victim.c_str(), temp.Path("drv.1.log").c_str()));
    ASSERT_EQ(0, symlink(victim.c_str(), temp.Path("drv.2.log").c_str()));
    FileHandler handler(kadro_wstring(temp.Path("drv.log")), 10, 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteLine(handler, false, "0123456789 %d", i));
    // Renaming onto a link replaces the link and leaves its target untouched.
    EXPECT_EQ("precious", ReadAll(victim));
    EXPECT_EQ("0123456789 1\n", ReadAll(temp.Path("drv.2.log")));
    EXPECT_EQ("0123456789 2\n", ReadAll(temp.Path("drv.1.log")));
    EXPECT_EQ(0600u, Permissions(temp.Path("drv.1.log")));
}

TEST(FileHandlerTest, OpenFailures)
{
    TempDir temp;
    // The live file needs a place of its own, so a count of zero is refused in the constructor.
    EXPECT_THROW(FileHandler(kadro_wstring(temp.Path("x.log")), 10, 0), InvalidArgumentException);

    std::string deep = temp.Path("a/b/x.log");
    // Constructing with an unreachable path does not throw; the failure appears on first use. Two
    // levels are missing here, and only the last one is created on demand.
    FileHandler handler(kadro_wstring(deep), 10, 3);
    EXPECT_FALSE(handler.CanWrite());
    Raised raised = Catch([&] { WriteLine(handler, true, "x"); });
    EXPECT_EQ("CannotOpenFile", raised.m_key);
    // Once the directory is there, the next use opens the file.
    ASSERT_EQ(0, mkdir(temp.Path("a").c_str(), 0700));
    EXPECT_TRUE(handler.CanWrite());
    EXPECT_TRUE(WriteLine(handler, false, "hi"));
    EXPECT_EQ("hi\n", ReadAll(deep));
    EXPECT_EQ(0700u, Permissions(temp.Path("a/b")));
}

TEST(FileHandlerTest, AnUnreadableDirectoryAtTheFirstRotationRaisesGetFileErr)
{
    TempDir temp;
    ASSERT_EQ(0, mkdir(temp.Path("logs").c_str(), 0700));
    std::string path = temp.Path("logs/drv.log");
    FileHandler handler(kadro_wstring(path), 10, 3);
    ASSERT_TRUE(WriteLine(handler, false, "short"));
    // The handler still holds the file open, so on POSIX systems it can go on writing after the
    // name is removed.
    ASSERT_EQ(0, unlink(path.c_str()));
    ASSERT_EQ(0, rmdir(temp.Path("logs").c_str()));
    // 6 + 11 = 17 bytes trigger the first rotation, which has to scan the directory for existing
    // indexes. The scan failure is raised even though the throw flag is false.
    Raised raised = Catch([&] { WriteLine(handler, false, "0123456789"); });
    EXPECT_EQ("GetFileErr", raised.m_key);
    ASSERT_EQ(2u, raised.m_parameters.size());
    // The first parameter is the log file's path, not that of its directory.
    EXPECT_EQ(path, raised.m_parameters[0]);
}

TEST(FileHandlerTest, AFailedReopenAfterRotationLeavesNoFileAndIsNotRetried)
{
    TempDir temp;
    ASSERT_EQ(0, mkdir(temp.Path("a").c_str(), 0700));
    std::string path = temp.Path("a/b/drv.log");
    FileHandler handler(kadro_wstring(path), 10, 3);
    ASSERT_TRUE(WriteLine(handler, false, "0123456789")); // first rotation: the scan is done
    ASSERT_TRUE(WriteLine(handler, false, "short"));
    ASSERT_EQ(0, system(("rm -rf '" + temp.Path("a") + "'").c_str()));
    // The index is already known, so no scan runs and GetFileErr is not raised. True reports that
    // the line was written, not that the rotation succeeded.
    EXPECT_TRUE(WriteLine(handler, false, "0123456789")); // written, then the reopen fails
    EXPECT_FALSE(handler.CanWrite());
    EXPECT_FALSE(WriteLine(handler, false, "lost"));
    ASSERT_EQ(0, mkdir(temp.Path("a").c_str(), 0700));
    // Unlike a handler that has never opened its file, this one stays closed even once the parent
    // directory is back, and it does not recreate the last level.
    EXPECT_FALSE(handler.CanWrite());
    EXPECT_FALSE(Exists(temp.Path("a/b")));
}

TEST(FileHandlerTest, ManyThreadsWriteWholeLines)
{
    TempDir temp;
    const int threads = 4;
    const int perThread = 250;
    {
        // About 43,000 bytes in files of roughly 2000 need some 22 files, far below the count of
        // 10000, so no rotation discards lines the test must find.
        FileHandler handler(kadro_wstring(temp.Path("mt.log")), 2000, 10000);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
        {
            // The handler is shared by reference, while t is copied because the loop changes it.
            workers.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < perThread; ++i)
                        WriteLine(handler, false, "thread %d line %04d %s", t, i, "payload-payload-payload");
                });
        }
        // All workers must finish before the handler goes out of scope.
        for (auto& worker : workers)
            worker.join();
    }
    // A multiset keeps duplicates. The total of 1000 together with a count of one per expected
    // line rules out lost, doubled and torn lines.
    std::multiset<std::string> lines;
    for (auto const& name : Listing(temp.Root()))
    {
        std::string content = ReadAll(temp.Path(name));
        // A file can pass the limit by at most its last line, which is 43 bytes here; 64 leaves
        // some room.
        EXPECT_LE(content.size(), 2000u + 64) << name;
        EXPECT_TRUE(content.empty() || content.back() == '\n') << name;
        size_t start = 0;
        while (start < content.size())
        {
            size_t end = content.find('\n', start);
            lines.insert(content.substr(start, end - start));
            start = end + 1;
        }
    }
    EXPECT_EQ(static_cast<size_t>(threads * perThread), lines.size());
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
        {
            char expected[100];
            snprintf(expected, sizeof(expected), "thread %d line %04d %s", t, i, "payload-payload-payload");
            EXPECT_EQ(1u, lines.count(expected)) << expected;
        }
}

TEST(FileHandlerTest, ConvertStringToMaxFileSize)
{
    const size_t def = 20971520;
    // Units are powers of 1024 in either case, and fractions work: "1.5k" is 1.5 * 1024 = 1536.
    // Negative, blank or non-numeric text gives the default, but "0" stays 0. Values too large
    // saturate: 17179869184G is 2^34 * 2^30 = 2^64, one more than a 64-bit size_t can hold.
    const std::pair<char const*, size_t> cases[] = {
        {"", def},
        {"10M", 10485760},
        {"10 MB", 10485760},
        {"10mb", 10485760},
        {"1.5k", 1536},
        {"512", 512},
        {"100b", 100},
        {"100B ", 100},
        {"2G", 2147483648u},
        {"K", def},
        {"-1", def},
        {"abc", def},
        {"0", 0},
        {"  ", def},
        {"7 k \t", 7168},
        {"1e30", SIZE_MAX},
        {"17179869184G", SIZE_MAX},
        {"NaN", def},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.second, FileHandler::ConvertStringToMaxFileSize(c.first, def)) << '"' << c.first << '"';
}

TEST(FileHandlerTest, ConvertStringToMaxFileCount)
{
    // Stricter than the size conversion: a leading space is refused, and 4294967296, one past the
    // 32-bit maximum, gives the default instead of saturating. Zero also gives the default, in
    // line with the constructor, which rejects it.
    const std::pair<char const*, unsigned> cases[] = {
        {"", 50},           {"0", 50},  {"7", 7}, {" 7", 50}, {"x", 50}, {"4294967295", 4294967295u},
        {"4294967296", 50}, {"-1", 50},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.second, FileHandler::ConvertStringToMaxFileCount(c.first, 50)) << '"' << c.first << '"';
}
