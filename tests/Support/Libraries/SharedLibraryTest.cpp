/*
 * Checks SharedLibrary against the real dynamic loader, using zlib as the library to load. There
 * are two ways in: a single path, which loads or raises, and a list of candidates, which are
 * loaded in order and shown to a predicate until one is accepted. CountingPredicate plays back
 * scripted answers and records the paths it was shown, which tells candidates that were judged
 * from those that failed to load or were never reached. Log lines are gathered by a
 * RecordingLogger and errors by CatchError, and both are compared as text, with paths in quotes.
 */
#include "LibrariesTestSupport.h"
#include "ScopedState.h"

#include "Support/SharedLibrary.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace KadroLibrariesTest;

namespace
{
    // A library every build host has: zlib is a dependency of the driver.
    const char* const s_soname = "libz.so.1";
    const char* const s_symbol = "zlibVersion";

    // Asks the loader itself where zlib lies: it loads the library by soname, then has dladdr name
    // the file that holds one of its symbols. Throws if the library can't be loaded, and returns
    // an empty string if the symbol or its file isn't found.
    std::string LibzAbsolutePath()
    {
        void* handle = dlopen(s_soname, RTLD_LAZY);
        if (nullptr == handle)
            throw std::runtime_error("libz.so.1 not loadable");
        Dl_info info;
        void* symbol = dlsym(handle, s_symbol);
        // The name is copied into a string before dlclose, because dli_fname points to memory of
        // the loader that may go away with the library.
        std::string path = (nullptr != symbol && 0 != dladdr(symbol, &info)) ? info.dli_fname : "";
        dlclose(handle);
        return path;
    }

    // Judges candidates by a script: the first one shown gets the first answer, the second one the
    // second, and so on.
    class CountingPredicate : public SharedLibrary::Predicate
    {
    public:
        explicit CountingPredicate(std::vector<bool> in_answers) : m_answers(std::move(in_answers)) {}

        bool IsAcceptable(SharedLibrary const& in_library) const override
        {
            // Recorded before the answer is looked up, so the size less one is the index of this
            // call: the first call makes the size 1 and reads answer 0.
            m_seen.push_back(Utf8(in_library.GetPath()));
            // The candidate is loaded while it is judged: its symbols can be probed.
            EXPECT_NE(nullptr, in_library.GetSymbol(s_symbol, false));
            // at() throws if more candidates are shown than there are answers, so an unexpected
            // extra call fails the test.
            bool answer = m_answers.at(m_seen.size() - 1);
            return answer;
        }

        // Mutable because IsAcceptable is const and still has to record its calls.
        mutable std::vector<std::string> m_seen;

    private:
        std::vector<bool> m_answers;
    };

    class ThrowingPredicate : public SharedLibrary::Predicate
    {
    public:
        bool IsAcceptable(SharedLibrary const&) const override { throw std::runtime_error("probe failed"); }
    };
}

TEST(SharedLibraryTest, LoadsBySonameAndFindsSymbols)
{
    RecordingLogger log(LOG_DEBUG);
    SharedLibrary library(kadro_wstring(s_soname), &log);
    EXPECT_EQ(s_soname, Utf8(library.GetPath()));
    EXPECT_NE(nullptr, library.GetSymbol(s_symbol, true));
    // With false as the second argument a missing symbol gives null; with true it raises
    // LibFunctLoadErr, as a later test shows. A null name is handled like a missing symbol.
    EXPECT_EQ(nullptr, library.GetSymbol("no_such_symbol_in_zlib", false));
    EXPECT_EQ(nullptr, library.GetSymbol(nullptr, false));

    // One line in all: the load is logged, the two failed lookups above are not.
    ASSERT_EQ(1u, log.m_lines.size());
    EXPECT_EQ(5, log.m_lines[0].m_level);
    EXPECT_EQ("SharedLibrary", log.m_lines[0].m_class);
    EXPECT_EQ("\"libz.so.1\" has been loaded", log.m_lines[0].m_text);
}

TEST(SharedLibraryTest, LoadsByAbsolutePath)
{
    std::string path = LibzAbsolutePath();
    ASSERT_FALSE(path.empty());
    SharedLibrary library(kadro_wstring(path), nullptr);
    EXPECT_NE(nullptr, library.GetSymbol(s_symbol, true));
}

TEST(SharedLibraryTest, LoadFailureQuotesThePathWithQuotesDoubled)
{
    Raised raised = CatchError([] { SharedLibrary library(kadro_wstring("/no/such dir/lib\"odd\".so"), nullptr); });
    ASSERT_TRUE(raised.m_raised);
    EXPECT_EQ("LibLoadErr", raised.m_key);
    EXPECT_EQ("HY000", raised.m_state);
    ASSERT_EQ(2u, raised.m_parameters.size());
    EXPECT_EQ("\"/no/such dir/lib\"\"odd\"\".so\"", raised.m_parameters[0]);
    // The second parameter is the reason for the failure. Its wording is left open, so it must
    // merely not be empty.
    EXPECT_FALSE(raised.m_parameters[1].empty());
}

TEST(SharedLibraryTest, QuotedDirectoryLoadsAndNamesItselfEscaped)
{
    KadroTest::TempDir dir;
    std::string quotedDir = dir.Path() + "/a\"b";
    // A quote in the directory name makes a path that really loads and still needs escaping in
    // messages: a"b is reported as a""b.
    std::filesystem::create_directory(quotedDir);
    std::string copy = quotedDir + "/libcopy.so";
    std::filesystem::copy_file(LibzAbsolutePath(), copy);

    SharedLibrary library(kadro_wstring(copy), nullptr);
    Raised raised = CatchError([&] { library.GetSymbol("no_such_symbol", true); });
    ASSERT_TRUE(raised.m_raised);
    EXPECT_EQ("LibFunctLoadErr", raised.m_key);
    ASSERT_EQ(3u, raised.m_parameters.size());
    EXPECT_EQ("\"" + dir.Path() + "/a\"\"b/libcopy.so\"", raised.m_parameters[0]);
    EXPECT_EQ("no_such_symbol", raised.m_parameters[1]);
    EXPECT_NE(std::string::npos, raised.m_parameters[2].find("no_such_symbol"));
}

TEST(SharedLibraryTest, ProcessHandleFindsLoadedSymbolsAndReportsMissingOnes)
{
    EXPECT_NE(nullptr, SharedLibrary::GetSymbolFromProcess("strlen", true, nullptr));
    EXPECT_EQ(nullptr, SharedLibrary::GetSymbolFromProcess("Kadro_NoSuchHook", false, nullptr));

    Raised raised = CatchError([] { SharedLibrary::GetSymbolFromProcess("Kadro_NoSuchHook", true, nullptr); });
    ASSERT_TRUE(raised.m_raised);
    EXPECT_EQ("MainProcFunctLoadErr", raised.m_key);
    ASSERT_EQ(2u, raised.m_parameters.size());
    EXPECT_EQ("Kadro_NoSuchHook", raised.m_parameters[0]);
    EXPECT_FALSE(raised.m_parameters[1].empty());

    // A null path is accepted and stays null, unlike the empty path that the next test expects to
    // be refused.
    SharedLibrary process(kadro_wstring(), nullptr);
    EXPECT_TRUE(process.GetPath().IsNull());
}

// Outside input (a setting, an ini file) must not make the loader resolve a path against
// the working directory, nor turn an empty name into the process handle.
TEST(SharedLibraryTest, RefusesPathsResolvedAgainstTheWorkingDirectory)
{
    KadroTest::TempDir dir;
    std::filesystem::create_directory(dir.Path() + "/lib");
    // The copies are real libraries, so "lib/libplanted.so" and "./libplanted.so" would load from
    // this directory if they were passed to the loader. The error must therefore come from the
    // check of the path, which the reason text confirms.
    std::filesystem::copy_file(LibzAbsolutePath(), dir.Path() + "/lib/libplanted.so");
    std::filesystem::copy_file(LibzAbsolutePath(), dir.Path() + "/libplanted.so");
    KadroTest::ScopedWorkingDirectory inDir(dir.Path());

    struct Case
    {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"lib/libplanted.so", "relative"},
        {"./libplanted.so", "relative"},
        {"../libplanted.so", "relative"},
        {"", "empty"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.path);
        Raised raised = CatchError([&] { SharedLibrary library(kadro_wstring(c.path), nullptr); });
        ASSERT_TRUE(raised.m_raised);
        EXPECT_EQ("LibLoadErr", raised.m_key);
        ASSERT_EQ(2u, raised.m_parameters.size());
        EXPECT_NE(std::string::npos, raised.m_parameters[1].find(c.reason)) << raised.m_parameters[1];
    }
    // A bare name is searched in the system locations only, not in the working directory.
    Raised bare = CatchError([] { SharedLibrary library(kadro_wstring("libplanted.so"), nullptr); });
    EXPECT_TRUE(bare.m_raised);
}

// Only a leading slash counts. A bare soname is not absolute, though it can be loaded; empty and
// null strings give false.
TEST(SharedLibraryTest, IsAbsolutePath)
{
    EXPECT_TRUE(SharedLibrary::IsAbsolutePath(kadro_wstring("/usr/lib/libodbcinst.so.2")));
    EXPECT_FALSE(SharedLibrary::IsAbsolutePath(kadro_wstring("libodbcinst.so.2")));
    EXPECT_FALSE(SharedLibrary::IsAbsolutePath(kadro_wstring("lib/x.so")));
    EXPECT_FALSE(SharedLibrary::IsAbsolutePath(kadro_wstring("")));
    EXPECT_FALSE(SharedLibrary::IsAbsolutePath(kadro_wstring()));
}

TEST(SharedLibraryTest, CandidatesFailingAndRejectedAreAllNamed)
{
    RecordingLogger log(LOG_WARNING);
    // One answer is enough for two candidates, because the first fails to load and never reaches
    // the predicate.
    CountingPredicate predicate({false});
    std::vector<kadro_wstring> candidates = {kadro_wstring("/no/such/libfirst.so"), kadro_wstring(s_soname)};
    Raised raised = CatchError([&] { SharedLibrary library(candidates, predicate, &log); });
    ASSERT_TRUE(raised.m_raised);
    EXPECT_EQ("LibsLoadErr", raised.m_key);
    ASSERT_EQ(1u, raised.m_parameters.size());
    EXPECT_EQ("\"/no/such/libfirst.so\", \"libz.so.1\"", raised.m_parameters[0]);
    EXPECT_EQ(std::vector<std::string>{s_soname}, predicate.m_seen);

    ASSERT_EQ(2u, log.m_lines.size());
    EXPECT_EQ(3, log.m_lines[0].m_level);
    // A position of 0 means that the line starts with this text; the loader's own message follows
    // and is not compared.
    EXPECT_EQ(0u, log.m_lines[0].m_text.find("Failed to load \"/no/such/libfirst.so\": "));
    EXPECT_EQ(3, log.m_lines[1].m_level);
    EXPECT_EQ("\"libz.so.1\" rejected by passed-in predicate.", log.m_lines[1].m_text);
}

TEST(SharedLibraryTest, FirstAcceptedCandidateWinsAndIsKept)
{
    std::string absolute = LibzAbsolutePath();
    struct Case
    {
        std::vector<std::string> candidates;
        std::vector<bool> answers;
        std::string expectedPath;
        std::vector<std::string> expectedSeen;
    };
    // In the first case the missing file is skipped without using up an answer, and the absolute
    // path is never tried since the soname was accepted. In the second the soname is rejected, so
    // the second answer goes to the absolute path. The third swaps the order to show that position
    // decides.
    const std::vector<Case> cases = {
        {{"/no/such/lib.so", s_soname, absolute}, {true, true}, s_soname, {s_soname}},
        {{s_soname, absolute}, {false, true}, absolute, {s_soname, absolute}},
        {{absolute, s_soname}, {true}, absolute, {absolute}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.expectedPath);
        std::vector<kadro_wstring> candidates;
        for (auto const& path : c.candidates)
            candidates.push_back(kadro_wstring(path));
        RecordingLogger log(LOG_TRACE);
        CountingPredicate predicate(c.answers);
        SharedLibrary library(candidates, predicate, &log);
        EXPECT_EQ(c.expectedPath, Utf8(library.GetPath()));
        EXPECT_EQ(c.expectedSeen, predicate.m_seen);
        // Looked up after the choice is over, so the accepted library must still be loaded then.
        EXPECT_NE(nullptr, library.GetSymbol(s_symbol, true));
        ASSERT_FALSE(log.m_lines.empty());
        // Only the last line is checked, as the lines before it differ from case to case.
        EXPECT_EQ(5, log.m_lines.back().m_level);
        EXPECT_EQ("\"" + c.expectedPath + "\" accepted by passed-in predicate.", log.m_lines.back().m_text);
    }
}

TEST(SharedLibraryTest, QuietLoggerLevelsGetNoLines)
{
    RecordingLogger log(LOG_ERROR);
    // The list goes through a failed load, a rejection and an acceptance, none of which may reach
    // a logger that takes errors only.
    CountingPredicate predicate({false, true});
    std::vector<kadro_wstring> candidates = {kadro_wstring("/no/such/lib.so"), kadro_wstring(s_soname),
                                             kadro_wstring(s_soname)};
    SharedLibrary library(candidates, predicate, &log);
    EXPECT_TRUE(log.m_lines.empty());
}

TEST(SharedLibraryTest, PredicateExceptionPropagates)
{
    ThrowingPredicate predicate;
    std::vector<kadro_wstring> candidates = {kadro_wstring(s_soname)};
    // An exception from the predicate leaves the constructor as it is; it is not taken for a
    // rejection that moves on to the next candidate.
    EXPECT_THROW(SharedLibrary library(candidates, predicate, nullptr), std::runtime_error);
}

TEST(SharedLibraryTest, LoggingFailuresAreSwallowed)
{
    RecordingLogger log(LOG_TRACE);
    log.m_failDebugAndWarnings = true;
    SharedLibrary single(kadro_wstring(s_soname), &log);
    EXPECT_NE(nullptr, single.GetSymbol(s_symbol, true));

    // Three of the four lines expected below come from this list: the failed load, the rejection
    // and the acceptance. The fourth is the load message of the single library above.
    CountingPredicate predicate({false, true});
    std::vector<kadro_wstring> candidates = {kadro_wstring("/no/such/lib.so"), kadro_wstring(s_soname),
                                             kadro_wstring(s_soname)};
    SharedLibrary chosen(candidates, predicate, &log);
    EXPECT_NE(nullptr, chosen.GetSymbol(s_symbol, true));
    // Each swallowed failure is logged as an error instead.
    ASSERT_EQ(4u, log.m_lines.size());
    for (auto const& line : log.m_lines)
        EXPECT_EQ(2, line.m_level);
}
