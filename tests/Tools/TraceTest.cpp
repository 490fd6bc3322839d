// The trace line format, flags, file and concurrent writers, checked on what child
// processes (each with its own "TR4CE") actually wrote.

#include "ChildProcess.h"
#include "Scenarios.h"

#include "Tools/KadroTrace.h"

#include <TestSupport.h>

#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace KadroToolsTest;

namespace
{
    // Expected lines are used as regular expressions, so literal parts such as paths must be
    // escaped: "f3.cpp" becomes "f3\.cpp", whose dot matches nothing but a dot.
    std::string Escape(const std::string& in_text)
    {
        static const std::string special = "\\^$.|?*+()[]{}";
        std::string out;
        for (char c : in_text)
        {
            if (special.find(c) != std::string::npos)
                out += '\\';
            out += c;
        }
        return out;
    }

    bool Has(const std::string& in_flags, char in_letter)
    {
        return in_flags.find(in_letter) != std::string::npos;
    }

    // What follows the message: optional tab and fields, then the file name.
    std::string Suffix(const std::string& in_flags, const std::string& in_file)
    {
        // The fields come in a fixed order, whatever the order of letters in the switch. With "tp"
        // and l.cpp the pattern matches a tab, then " #1A2B pid:77 l.cpp".
        std::string s;
        // The flag p is not in this condition: alone it adds its field without a tab before it.
        // The flag l does bring the tab, although it has no field of its own.
        if (Has(in_flags, 'T') || Has(in_flags, 's') || Has(in_flags, 't') || Has(in_flags, 'l'))
            s += "\t";
        if (Has(in_flags, 'T'))
            s += " [0-2][0-9]:[0-5][0-9]:[0-6][0-9]";
        if (Has(in_flags, 's'))
            s += " @[0-9]+\\.[0-9]{5}";
        if (Has(in_flags, 't'))
            s += " #[0-9A-F]{4}";
        if (Has(in_flags, 'p'))
            s += " pid:[0-9]+";
        if (!Has(in_flags, 'n'))
            s += " " + Escape(in_file);
        return s;
    }

    // The start message takes two lines, as its suffix stands on a line by itself. With the flag n
    // neither line is written.
    std::vector<std::string> StartLines(const std::string& in_value, const std::string& in_flags)
    {
        if (Has(in_flags, 'n'))
            return {};
        return {"_kadro_trace_check:[0-9]+\tStarting to trace with TR4CE=\"" + Escape(in_value) + "\" from PID=[0-9]+",
                Suffix(in_flags, "Trace.cpp")};
    }

    // The count is compared first, so the loop can index both lists. The fatal check returns from
    // this helper alone; the calling test goes on.
    void ExpectLines(const std::vector<std::string>& in_patterns, const std::vector<std::string>& in_lines)
    {
        ASSERT_EQ(in_patterns.size(), in_lines.size());
        // regex_match has to cover the whole line, so extra text before or after the expected part
        // is an error too.
        for (size_t i = 0; i < in_patterns.size(); ++i)
            EXPECT_TRUE(std::regex_match(in_lines[i], std::regex(in_patterns[i])))
                << "line " << i << ": [" << in_lines[i] << "]\n does not match [" << in_patterns[i] << "]";
    }

    // The flags are listed apart from the switch because they can differ: "2l" without a file
    // takes effect as plain level 2.
    struct LineCase
    {
        const char* value; // the switch without a file
        int level;
        const char* flags; // the flags that take effect
        bool toFile;
    };

    // The messages of the "lines" scenario: level, function and message, file.
    struct Message
    {
        int level;
        std::string head;
        std::string file;
    };

    // Same order as the calls in the scenario. Directories are cut from file names, the error name
    // follows a final colon, the quoted scope is gone, null names are "?", and the line of 5000
    // characters arrives whole.
    std::vector<Message> LineMessages()
    {
        return {
            {1, "fn1:11\tone 1", "file1.cpp"},    {2, "fn2:22\ttwo", "file2.cpp"},
            {3, "fn3:33\tthree", "f3.cpp"},       {1, "fnE:44\topen failed: ENOENT", "e.cpp"},
            {1, "fnC:45\tcolon:EACCES", "c.cpp"}, {1, "::fnQ:55\tquoted", "q.cpp"},
            {1, "?:5\tnull names", "?"},          {1, "fnL:77\t" + std::string(LONG_LINE, 'x'), "l.cpp"},
        };
    }
}

TEST(Trace, LineFormatForEveryLevelAndFlag)
{
    // "2l" and "2n" appear with and without a file, since l depends on having one and n removes
    // the start lines in both cases. Level 4 is expected to show the same messages as level 3.
    const LineCase cases[] = {
        {"1", 1, "", false},     {"2", 2, "", false},           {"3", 3, "", false},   {"2f", 2, "f", false},
        {"2s", 2, "s", false},   {"2t", 2, "t", false},         {"2n", 2, "n", false}, {"2p", 2, "p", false},
        {"2T", 2, "T", false},   {"2l", 2, "", false},          {"2l", 2, "l", true},  {"3fl", 3, "fl", true},
        {"2st", 2, "st", false}, {"4Tstpf", 4, "Tstpf", false}, {"2n", 2, "n", true},  {"2Tstpl", 2, "Tstpl", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("TR4CE=") + c.value + (c.toFile ? ":<file>" : ""));
        KadroTest::TempDir dir;
        std::string path = dir.Path() + "/driver.trace";
        // With a file the switch reads like "2l:/dir/driver.trace".
        std::string value = std::string(c.value) + (c.toFile ? ":" + path : std::string());
        ChildResult result = RunScenario("lines", {"TR4CE=" + value});
        ASSERT_EQ(0, result.exitCode) << result.stderrText;

        std::vector<std::string> expected = StartLines(value, c.flags);
        for (const auto& message : LineMessages())
        {
            // Level 2 lets through seven of the eight messages, all but fn3. With the two start
            // lines that makes nine expected lines.
            if (message.level <= c.level)
                expected.push_back(Escape(message.head) + Suffix(c.flags, message.file));
        }
        std::string text = c.toFile ? ReadFile(path) : result.stderrText;
        ExpectLines(expected, SplitLines(text));
        if (c.toFile)
        {
            // Once the trace goes to a file, nothing may be left on standard error.
            EXPECT_EQ("", result.stderrText);
            struct stat info;
            ASSERT_EQ(0, stat(path.c_str(), &info));
            // The mask keeps the permission bits: the owner may read and write, others have no
            // access, as a trace can hold private data.
            EXPECT_EQ(0600u, info.st_mode & 0777u);
        }
    }
}

TEST(Trace, ModeWord)
{
    // The level sits in the low byte and the flags in the byte above: "2ft" gives 2 + 5 * 256 =
    // 1282. The number itself is not cut to a byte, so "258" stays 258, the same bits as level 2
    // with the lowest flag. Text without a leading number gives 0, and an empty file name after
    // the colon counts as no file.
    const struct
    {
        const char* value; // null: unset
        int mode;
    } cases[] = {
        {nullptr, 0},
        {"0", 0},
        {"abc", 0},
        {"", 0},
        {"2", 2},
        {"2ft", 2 | (0x05 << 8)},
        {"3Tl", 3 | (0x80 << 8)}, // l dropped: no file
        {"1fstnplT", 1 | ((0xBF & ~0x20) << 8)},
        {"258", 258},
        {"5p:", 5 | (0x10 << 8)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "<unset>");
        std::vector<std::string> env;
        // For the null case nothing is added, and StartScenario has removed any inherited value,
        // so the child sees the variable as unset.
        if (c.value)
            env.push_back(std::string("TR4CE=") + c.value);
        ChildResult result = RunScenario("mode", env);
        ASSERT_EQ(0, result.exitCode) << result.stderrText;
        std::smatch match;
        // A search instead of a full match, because start lines and the probe message may stand
        // before the mode.
        ASSERT_TRUE(std::regex_search(result.stderrText, match, std::regex("MODE=(-?[0-9]+)\n"))) << result.stderrText;
        EXPECT_EQ(c.mode, std::stoi(match[1]));
    }
}

TEST(Trace, UnsetSwitchLeavesTraceOffInThisProcess)
{
    // The mode of this process depends on the environment of the whole run, so the check has a
    // meaning just when the switch is unset.
    if (getenv("TR4CE"))
        GTEST_SKIP() << "TR4CE is set for this run";
    kadro_trace(1, "f", "f.cpp", 1, "nothing");
    EXPECT_EQ(0, kadro_trace_mode);
}

TEST(Trace, UnopenableFileFallsBackToStandardErrorWithoutFlagL)
{
    KadroTest::TempDir dir;
    // The first path lacks its parent directory; the second is a symbolic link, which the open
    // must refuse with ELOOP instead of following.
    const struct
    {
        std::string path;
        const char* error;
    } cases[] = {
        {dir.Path() + "/missing/dir/t.trace", "ENOENT"}, {dir.Path() + "/link", "ELOOP"}, // never followed
    };
    std::string target = dir.Path() + "/target";
    // The link points to a file that does not exist, so opening through it would create that file.
    // The last check of this test looks for exactly that.
    ASSERT_EQ(0, symlink(target.c_str(), (dir.Path() + "/link").c_str()));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string value = "1l:" + c.path;
        ChildResult result = RunScenario("lines", {"TR4CE=" + value});
        ASSERT_EQ(0, result.exitCode) << result.stderrText;
        std::vector<std::string> expected = {"Failed to open \"" + Escape(c.path) +
                                             "\" for TR4CE, reverting to stderr: " + c.error};
        // The start line still quotes the switch in full, but the suffix has no tab, because the
        // flag l is dropped together with the file.
        for (const auto& line : StartLines(value, ""))
            expected.push_back(line);
        for (const auto& message : LineMessages())
        {
            // At level 1 the messages of fn2 and fn3 are left out, so six remain.
            if (message.level <= 1)
                expected.push_back(Escape(message.head) + Suffix("", message.file));
        }
        ExpectLines(expected, SplitLines(result.stderrText));
    }
    struct stat info;
    EXPECT_NE(0, lstat(target.c_str(), &info)) << "the link's target must not be created";
}

TEST(Trace, UnwritableTraceFileStopsTracingInsteadOfAborting)
{
    // On Linux /dev/full can be opened but fails each write as if the disk were full. The three
    // switches cover the flags l and f and the default.
    const struct
    {
        const char* value;
        const char* where;
    } cases[] = {
        {"1l:/dev/full", "kadro_trace_write: Failed to write to"},
        {"1f:/dev/full", "kadro_trace_write: Failed to write to"}, // line-buffered: fails inside the write
        {"1:/dev/full", "kadro_trace_write: Failed to write to"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ChildResult result = RunScenario("lines", {std::string("TR4CE=") + c.value});
        EXPECT_EQ(0, result.exitCode);
        // This must be all of standard error: one notice, although the scenario goes on to make
        // further trace calls. The exit code of 0 shows that the program itself was not stopped.
        EXPECT_EQ(std::vector<std::string>{std::string(c.where) + " the tracefile, tracing stopped."},
                  SplitLines(result.stderrText));
    }
}

TEST(Trace, FileIsCloseOnExecAndAppending)
{
    KadroTest::TempDir dir;
    std::string path = dir.Path() + "/t.trace";
    // The descriptor flags are checked inside the child, so a wrong flag shows up here as a
    // nonzero exit code.
    ChildResult result = RunScenario("cloexec", {"TR4CE=1:" + path});
    EXPECT_EQ(0, result.exitCode) << result.stderrText;
    ChildResult again = RunScenario("cloexec", {"TR4CE=1:" + path});
    EXPECT_EQ(0, again.exitCode) << again.stderrText;
    // Both runs' lines are kept: the file is appended to, never truncated.
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    // Each run writes three lines: the two start lines and the probe message.
    EXPECT_EQ(6u, lines.size());
}

TEST(Trace, HexDump)
{
    // A row shows up to 32 bytes, as two groups of 16 characters, a bar, and the same bytes in
    // hex. The bytes 00, 01 and 7F appear as dots in the text part.
    const std::string row1 = "  Hello, World!... abcdefghijklmnop|"
                             " 48 65 6C 6C 6F 2C 20 57 6F 72 6C 64 21 00 01 7F "
                             " 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70";
    // The 8 bytes left of 40. The text part is padded to its full width so that the bar stays in
    // the same column, while the hex part is not padded.
    const std::string row2 =
        "  qrstuvwx" + std::string(8, ' ') + " " + std::string(16, ' ') + "| 71 72 73 74 75 76 77 78";
    const std::string row3 = "  Hel" + std::string(13, ' ') + " " + std::string(16, ' ') + "| 48 65 6C";
    for (const char* flags : {"", "t", "tn"})
    {
        SCOPED_TRACE(flags);
        std::string value = std::string("1") + flags;
        ChildResult result = RunScenario("dump", {"TR4CE=" + value});
        ASSERT_EQ(0, result.exitCode) << result.stderrText;
        // Rows carry the thread field but neither the tab nor the file name, which stand on the
        // header line.
        std::string rowEnd = Has(flags, 't') ? " #[0-9A-F]{4}" : "";
        std::vector<std::string> expected = StartLines(value, flags);
        expected.push_back("fnD:66\t\\(buf\\) \\[40\\]" + Suffix(flags, "d.cpp"));
        expected.push_back(Escape(row1) + rowEnd);
        expected.push_back(Escape(row2) + rowEnd);
        // An empty label is left out together with its parentheses.
        expected.push_back("fnD:67\t\\[3\\]" + Suffix(flags, "d.cpp"));
        expected.push_back(Escape(row3) + rowEnd);
        // No row follows this header, since there are no bytes to show.
        expected.push_back("fnD:68\t\\(z\\) \\[0\\]" + Suffix(flags, "d.cpp"));
        ExpectLines(expected, SplitLines(result.stderrText));
    }
}

TEST(Trace, StackTraces)
{
    ChildResult result = RunScenario("stack", {"TR4CE=1n"});
    ASSERT_EQ(0, result.exitCode) << result.stderrText;
    std::vector<std::string> lines = SplitLines(result.stderrText);
    // Two headers and at least one frame below each.
    ASSERT_GE(lines.size(), 4u);
    // The header carries no error name even though errno is set.
    EXPECT_EQ("marker:12\tCurrent stack trace:", lines[0]);
    size_t i = 1;
    int traced = 0;
    bool markerTraced = false;
    // Walks the frames written by kadro_tstack up to the bare header of kadro_stack. The first
    // header does not match that text, because it starts with "marker:12".
    for (; i < lines.size() && lines[i] != "Current stack trace:"; ++i)
    {
        // Frames on the trace end with the thread field even though the switch has no t.
        EXPECT_TRUE(std::regex_match(lines[i], std::regex("\tat .+ #[0-9A-F]{4}"))) << lines[i];
        markerTraced = markerTraced || lines[i].find("KadroToolsTestStackMarker") != std::string::npos;
        ++traced;
    }
    EXPECT_GE(traced, 2);
    EXPECT_TRUE(markerTraced);
    // If the loop ran to the end of the list, the second trace never started.
    ASSERT_LT(i, lines.size()) << "kadro_stack's header missing";
    int plain = 0;
    bool markerPlain = false;
    for (++i; i < lines.size(); ++i)
    {
        // Frames from kadro_stack have no thread field; excluding '#' from the pattern makes sure
        // of it.
        EXPECT_TRUE(std::regex_match(lines[i], std::regex("\tat [^#]+"))) << lines[i];
        markerPlain = markerPlain || lines[i].find("KadroToolsTestStackMarker") != std::string::npos;
        ++plain;
    }
    EXPECT_GE(plain, 2);
    EXPECT_TRUE(markerPlain);
}

TEST(Trace, ProfilingSignalTogglesTrace)
{
    ChildResult result = RunScenario("sigprof", {"TR4CE=1t"});
    ASSERT_EQ(0, result.exitCode) << result.stderrText;
    // "during" is left out of the expected lines on purpose: it is written between the two
    // signals, while the trace is off.
    std::vector<std::string> expected = StartLines("1t", "t");
    expected.push_back("a:1\tbefore" + Suffix("t", "s.cpp"));
    expected.push_back("c:3\tafter" + Suffix("t", "s.cpp"));
    // The second reading of the switch writes its start line again.
    for (const auto& line : StartLines("1t", "t"))
        expected.push_back(line);
    ExpectLines(expected, SplitLines(result.stderrText));
}

namespace
{
    // Checks every line of concurrent writers; returns (pid, thread, line) triples seen.
    void CheckWorkerLines(const std::vector<std::string>& in_lines, const std::string& in_flags, int in_processes)
    {
        // Without the flag p an empty group takes the place of the pid, so the expression has four
        // groups in both cases and match[4] can be used below.
        std::regex worker("worker:([0-9]+)\tthread ([0-9]+) line ([0-9]+) " + std::string(THREAD_PAYLOAD, 'y') +
                          "\t #[0-9A-F]{4}" + (Has(in_flags, 'p') ? " pid:([0-9]+)" : "()") + " w\\.cpp");
        std::regex start("_kadro_trace_check:[0-9]+\tStarting to trace with TR4CE=.*");
        // Another writer can get in between the two start lines, so the second one is accepted
        // wherever it appears.
        std::regex startTail(Suffix(in_flags, "Trace.cpp"));
        std::set<std::tuple<std::string, int, int>> seen;
        int starts = 0;
        for (const auto& line : in_lines)
        {
            std::smatch match;
            if (std::regex_match(line, match, worker))
            {
                // The scenario passes the same counter as source line and in the text; different
                // values would mean that two lines were mixed.
                EXPECT_EQ(match[1], match[3]);
                // insert reports false for a triple that is already present, which catches a line
                // written twice.
                EXPECT_TRUE(seen.insert({match[4], std::stoi(match[2]), std::stoi(match[3])}).second)
                    << "line twice: " << line.substr(0, 80);
            }
            else if (std::regex_match(line, start))
            {
                ++starts;
            }
            else
            {
                EXPECT_TRUE(std::regex_match(line, startTail)) << "mixed line: " << line.substr(0, 200);
            }
        }
        // One start per process, and every line once: 4 threads with 200 lines give 800, and four
        // processes give 3200. A lost line shows up as a smaller count.
        EXPECT_EQ(in_processes, starts);
        EXPECT_EQ(static_cast<size_t>(in_processes * THREAD_COUNT * THREAD_LINES), seen.size());
    }
}

TEST(Trace, ConcurrentThreadsWriteWholeLines)
{
    // All threads share standard error here, and the payload of 1500 characters makes the lines
    // long enough for broken writes to show.
    ChildResult result = RunScenario("threads", {"TR4CE=1t"});
    ASSERT_EQ(0, result.exitCode) << result.stderrText.substr(0, 2000);
    CheckWorkerLines(SplitLines(result.stderrText), "t", 1);
}

TEST(Trace, ConcurrentProcessesShareOneFileWithFlagL)
{
    const int processes = 4;
    KadroTest::TempDir dir;
    std::string path = dir.Path() + "/shared.trace";
    std::vector<int> pids;
    // All children are started before the first wait, so that they write at the same time. Each
    // has its own error file, because StartScenario truncates the path it is given.
    for (int i = 0; i < processes; ++i)
        pids.push_back(StartScenario("threads", {"TR4CE=1tpl:" + path}, dir.Path() + "/err" + std::to_string(i)));
    for (int i = 0; i < processes; ++i)
    {
        // Checked before waiting, because waitpid takes -1 to mean any child and would collect the
        // wrong one.
        ASSERT_GT(pids[i], 0);
        EXPECT_EQ(0, WaitChild(pids[i])) << ReadFile(dir.Path() + "/err" + std::to_string(i)).substr(0, 2000);
    }
    // The pid field, switched on by p, tells apart equal thread and line numbers from different
    // processes.
    CheckWorkerLines(SplitLines(ReadFile(path)), "tpl", processes);
}

TEST(Trace, AbortWritesItsReasonAndStackToTheTraceToo)
{
    ChildResult result = RunScenario("abort", {"TR4CE=1n"});
    // Signal 6 gives 134, so the process was ended by the abort and did not exit by itself.
    EXPECT_EQ(128 + SIGABRT, result.exitCode);
    std::vector<std::string> lines = SplitLines(result.stderrText);
    const std::string reason =
        "kadro_abort() called from Init() at src/Init.cpp:157 for reason: Assertion Failed: in_errType >= KD_ERR_MIN";
    // The reason on the trace, then on standard error; the stack on the trace, then on standard error.
    ASSERT_GE(lines.size(), 5u);
    // Lines from the trace start with the function and line number; the copies on standard error
    // do not. That is how the two are told apart here.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("kadro_abort_impl:[0-9]+\\t" + Escape(reason)))) << lines[0];
    EXPECT_EQ(reason, lines[1]);
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("kadro_abort_impl:[0-9]+\\tCurrent stack trace:"))) << lines[2];
    // Frames start at index 3, so a final index above 4 means at least two of them.
    size_t i = 3;
    while (i < lines.size() && std::regex_match(lines[i], std::regex("\\tat .+ #[0-9A-F]{4}")))
        ++i;
    EXPECT_GT(i, 4u);
    // Makes sure that both the second header and the line after it exist before they are read.
    ASSERT_LT(i + 1, lines.size());
    EXPECT_EQ("Current stack trace:", lines[i]);
    // rfind with position 0 can match at the start alone, so a result of 0 means that the line
    // begins with "\tat ".
    EXPECT_EQ(0u, lines[i + 1].rfind("\tat ", 0));
}
