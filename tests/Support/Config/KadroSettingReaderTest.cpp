/*
 * Exercises the process-wide settings behind KadroSettingReader: defaults, ini values, environment
 * variables, values set from code, and answers derived from a detected driver manager. The ini
 * file is loaded by the first read, not by initialization, so what a test sets up before that read
 * decides the outcome. Finalize drops values, listeners and the file name, after which
 * InitializeInstance must supply the names again. Later tests follow changes out to listeners, to
 * the key comparator and to the platform's converter factory. Since this state is static, each
 * test depends on the fixture starting it afresh.
 */
#include "ConfigTestHelpers.h"
#include "ScopedState.h"

#include "Support/DMCharacteristics.h"
#include "Support/DirectoryUtil.h"
#include "Support/IWStreamConverter.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/ProductException.h"
#include "Support/WideStreamConverterFactory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <dlfcn.h>
#include <functional>
#include <stdexcept>
#include <typeinfo>
#include <unistd.h>

using namespace Kadro::Support;
using namespace ConfigTest;

namespace
{
    typedef KadroSettingReader R;

    /// The private settings reader, loaded with a [Driver] section on demand.
    class SettingReaderTest : public SettingReaderFixture
    {
    protected:
        /// Starts over with a [Driver] section holding the given lines.
        void Load(std::string const& in_lines)
        {
            WriteFile(IniPath(), "[Other]\nLogLevel=9\n[Driver]\n" + in_lines + "\n");
            // A loaded file is not read again, so without a restart the new contents would go
            // unnoticed.
            Restart();
        }
    };

    std::string Join(std::vector<std::string> const& in_list)
    {
        // The brackets make an empty list visible as "[]", distinct from an empty string.
        std::string joined;
        for (std::string const& s : in_list)
            joined += (joined.empty() ? "" : ",") + s;
        return "[" + joined + "]";
    }

    std::string Bool(bool in_value)
    {
        return in_value ? "true" : "false";
    }

    /// Every driver-wide key's getter, its result as text.
    struct Getter
    {
        char const* key;
        std::function<std::string()> get;
    };

    std::vector<Getter> const& Getters()
    {
        // Encodings are turned into their numeric values, so the tables below compare plain text
        // throughout. ERRORMESSAGESPATH gets "/opt/d/" as the base directory, which is why that
        // prefix appears in expected paths. The last key is read through ReadSetting directly. A
        // key added here also needs a row in EveryKeyHasItsDefault, which compares the two sizes.
        static std::vector<Getter> const getters = {
            {"DRIVERMANAGERENCODING", [] { return std::to_string(R::GetDriverManagerEncoding()); }},
            {"ANSIENCODING", [] { return std::to_string(R::GetAppCharEncoding()); }},
            {"ERRORMESSAGESPATH", [] { return R::GetErrorMessagesPath("/opt/d/"); }},
            {"DriverLocale", [] { return R::GetDriverLocale(); }},
            {"LogLevel", [] { return R::GetLogLevel(); }},
            {"LogPath", [] { return R::GetLogPath(); }},
            {"LogFileCount", [] { return R::GetLogFileCount(); }},
            {"LogFileSize", [] { return R::GetLogFileSize(); }},
            {"LogNamespace", [] { return R::GetLogNamespace(); }},
            {"UseLogPrefix", [] { return Bool(R::GetUseLogPrefix()); }},
            {"EncryptSwapFile", [] { return R::GetEncryptSwapFile(); }},
            {"ODBCInstLib", [] { return Join(R::GetODBCInstLibs()); }},
            {"TRACETOSTDERR", [] { return Bool(R::GetTraceToStdErr()); }},
            {"MemoryManagerStrategy", [] { return R::GetMemoryStrategy(); }},
            {"MemoryManagerMemoryLimit", [] { return R::GetMemoryLimit(); }},
            {"MemoryManagerThresholdPercent", [] { return R::GetMemoryThresholdPercent(); }},
            {"MemoryManagerSwapDiskLimit", [] { return R::GetSwapDiskLimit(); }},
            {"RelaxedErrorReportingDuringUnload", [] { return R::ReadSetting("RelaxedErrorReportingDuringUnload"); }},
        };
        return getters;
    }

    std::string Get(char const* in_key)
    {
        // The match here is exact, unlike the reader's own lookup, so table rows must spell the
        // key as Getters does. An unknown key records a failure and returns an empty string
        // instead of stopping the test.
        for (Getter const& g : Getters())
            if (std::string(g.key) == in_key)
                return g.get();
        ADD_FAILURE() << "no getter for " << in_key;
        return "";
    }

    std::string Thrown(std::function<void()> const& in_call)
    {
        // An ErrorException is reported by its message key, any other standard exception by
        // what(). An empty result means nothing was thrown.
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            return N(e.GetMessageKeyOrText());
        }
        catch (std::exception const& e)
        {
            return e.what();
        }
        return "";
    }
}

TEST_F(SettingReaderTest, EveryKeyHasItsDefault)
{
    struct Case
    {
        char const* key;
        char const* expected;
    };
    // Some getters supply a default of their own, such as en-US or "./", while others return an
    // empty string and leave the choice to the caller.
    Case const cases[] = {
        {"DRIVERMANAGERENCODING", "3"}, // no detection: UTF-32LE
        {"ANSIENCODING", "-1"},
        {"ERRORMESSAGESPATH", "/opt/d/"},
        {"DriverLocale", "en-US"},
        {"LogLevel", ""},
        {"LogPath", "./"},
        {"LogFileCount", ""},
        {"LogFileSize", ""},
        {"LogNamespace", ""},
        {"UseLogPrefix", "false"},
        {"EncryptSwapFile", ""},
        {"ODBCInstLib", "[]"},
        {"TRACETOSTDERR", "false"},
        {"MemoryManagerStrategy", ""},
        {"MemoryManagerMemoryLimit", ""},
        {"MemoryManagerThresholdPercent", ""},
        {"MemoryManagerSwapDiskLimit", ""},
        {"RelaxedErrorReportingDuringUnload", ""},
    };
    // Guards against a getter added without a default listed here.
    ASSERT_EQ(Getters().size(), sizeof(cases) / sizeof(cases[0]));
    // Once with no file at all, once with a file whose section is empty.
    for (int round = 0; round < 2; ++round)
    {
        if (1 == round)
            Load("");
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.key) + " round " + std::to_string(round));
            EXPECT_EQ(c.expected, Get(c.key));
            EXPECT_EQ(c.expected, Get(c.key)); // and again: an absent key stays absent
        }
    }
}

TEST_F(SettingReaderTest, KeysReadFromTheFile)
{
    struct Case
    {
        char const* line;
        char const* key;
        char const* expected;
    };
    // Path settings gain a trailing slash, and a relative ErrorMessagesPath is put under the base
    // directory: msgs becomes /opt/d/msgs/, while /abs stays rooted. ODBCInstLib is split at
    // colons. The two flags differ: UseLogPrefix takes 1 or TRUE, but TRACETOSTDERR takes 1 and
    // treats true as off.
    Case const cases[] = {
        {"DRIVERMANAGERENCODING=UTF-8", "DRIVERMANAGERENCODING", "0"},
        {"DRIVERMANAGERENCODING=UTF-16", "DRIVERMANAGERENCODING", "1"},
        {"DRIVERMANAGERENCODING=UTF-32", "DRIVERMANAGERENCODING", "3"},
        {"AnsiEncoding=UTF-16", "ANSIENCODING", "1"},
        {"AnsiEncoding=utf-8", "ANSIENCODING", "0"}, // through the encoding map
        {"ErrorMessagesPath=msgs", "ERRORMESSAGESPATH", "/opt/d/msgs/"},
        {"ErrorMessagesPath=/abs", "ERRORMESSAGESPATH", "/abs/"},
        {"DriverLocale=fr-CA", "DriverLocale", "fr-CA"},
        {"loglevel=4", "LogLevel", "4"},
        {"LogPath=/var/log", "LogPath", "/var/log/"},
        {"LogFileCount=5", "LogFileCount", "5"},
        {"LogFileSize=1024", "LogFileSize", "1024"},
        {"LogNamespace=Kadro.Driver", "LogNamespace", "Kadro.Driver"},
        {"UseLogPrefix=TRUE", "UseLogPrefix", "true"},
        {"UseLogPrefix=1", "UseLogPrefix", "true"},
        {"UseLogPrefix=yes", "UseLogPrefix", "false"},
        {"EncryptSwapFile=1", "EncryptSwapFile", "1"},
        {"ODBCInstLib=libodbcinst.so.2:/opt/lib/libx.so", "ODBCInstLib", "[libodbcinst.so.2,/opt/lib/libx.so]"},
        {"ODBCInstLib=one.so", "ODBCInstLib", "[one.so]"},
        {"TRACETOSTDERR=1", "TRACETOSTDERR", "true"},
        {"TRACETOSTDERR=true", "TRACETOSTDERR", "false"},
        {"MemoryManagerStrategy=swap", "MemoryManagerStrategy", "swap"},
        {"MemoryManagerMemoryLimit=200", "MemoryManagerMemoryLimit", "200"},
        {"MemoryManagerThresholdPercent=80", "MemoryManagerThresholdPercent", "80"},
        {"MemoryManagerSwapDiskLimit=1000", "MemoryManagerSwapDiskLimit", "1000"},
        {"RelaxedErrorReportingDuringUnload=1", "RelaxedErrorReportingDuringUnload", "1"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Loading restarts the reader for each row, so no value carries over from the row before.
        Load(c.line);
        EXPECT_EQ(c.expected, Get(c.key));
    }
}

TEST_F(SettingReaderTest, IllegalEncodingsFail)
{
    // Lower case is enough to make DRIVERMANAGERENCODING illegal, although the same utf-8 is
    // accepted for ANSIENCODING in the table above.
    Load("DRIVERMANAGERENCODING=utf-8\nANSIENCODING=no-such-encoding");
    EXPECT_EQ("DriverManagerEncoding setting is not a legal encoding.", Thrown([] { R::GetDriverManagerEncoding(); }));
    EXPECT_EQ("ANSIEncoding setting is not a legal encoding.", Thrown([] { R::GetAppCharEncoding(); }));
    EXPECT_THROW(R::GetDriverManagerEncoding(), StartupInitException);
}

TEST_F(SettingReaderTest, AnsiEncodingVariableComesFirstEvenWhenEmpty)
{
    Load("ANSIENCODING=UTF-32");
    EXPECT_EQ(ENC_UTF_32LE, R::GetAppCharEncoding());
    // The variable is looked up on each call, so it takes effect after the file has been loaded
    // and a first answer given.
    SetEnv("KADRO_APP_ANSI_ENCODING", "UTF-16");
    EXPECT_EQ(ENC_UTF_16LE, R::GetAppCharEncoding());
    // A variable that is set but empty still counts as set: the answer is ENC_INVALID, not the
    // file's UTF-32.
    SetEnv("KADRO_APP_ANSI_ENCODING", "");
    EXPECT_EQ(ENC_INVALID, R::GetAppCharEncoding());
}

TEST_F(SettingReaderTest, DetectedDriverManagerFillsTheGaps)
{
    // Constructing this object is what changes the answers. Without it ODBCInstLib is an empty
    // list, as the defaults test expects; with it the iODBC installer library is filled in.
    DMCharacteristics dm; // nothing loaded this program: "Unknown", taken for iODBC
    ASSERT_EQ(DRIVERMANAGER_UNKNOWN, dm.GetName());
    EXPECT_EQ(ENC_UTF_32LE, R::GetDriverManagerEncoding());
    EXPECT_EQ("[libiodbcinst.so.2]", Get("ODBCInstLib"));
}

TEST_F(SettingReaderTest, KeysMatchWhateverTheirCase)
{
    Load("LogLevel=6");
    EXPECT_EQ("6", R::ReadSetting("loglevel"));
    EXPECT_EQ("6", R::ReadSetting("LogLevel"));
    EXPECT_EQ("6", R::ReadSetting("LOGLEVEL"));
}

TEST_F(SettingReaderTest, ProtectedKeysKeepTheirValue)
{
    Load("LogLevel=6\nLogPath=/from/file\nLogNamespace=file");
    // Both calls come before the first read, so the file is loaded on top of them. The third
    // argument protects LogLevel from the file's 6, while the unprotected path is replaced by the
    // file's value.
    R::SetSetting("LogLevel", "2", true);
    R::SetSetting("logpath", "/from/code", false);
    EXPECT_EQ("2", R::GetLogLevel());
    EXPECT_EQ("/from/file/", R::GetLogPath());
    // By now the file has been loaded and will not be applied again, so even an unprotected value
    // set from code stays.
    R::SetSetting("LogNamespace", "code", false); // after the first read
    EXPECT_EQ("code", R::GetLogNamespace());
}

TEST_F(SettingReaderTest, ParseErrorPassesOutAndTheNextReadTriesAgain)
{
    // The bad line comes after LogLevel=3, yet GetLogLevel throws instead of returning the value
    // parsed before it.
    Load("LogLevel=3\nbroken");
    EXPECT_EQ("IniParseError", Thrown([] { R::GetLogLevel(); }));
    // The file is still broken here, but these two getters return their defaults instead of
    // throwing.
    EXPECT_EQ("en-US", R::GetDriverLocale());
    EXPECT_EQ(ENC_UTF_32LE, R::GetDriverManagerEncoding());
    WriteFile(IniPath(), "[Driver]\nLogLevel=3\n");
    // No restart comes before this read. A failed load does not count as the single load, so the
    // corrected file is picked up.
    EXPECT_EQ("3", R::GetLogLevel());
}

TEST_F(SettingReaderTest, TheFileIsReadOnceUntilFinalize)
{
    Load("LogLevel=3");
    EXPECT_EQ("3", R::GetLogLevel());
    WriteFile(IniPath(), "[Driver]\nLogLevel=5\n");
    // Changes the stored name only. The values already loaded stay, so LogLevel remains 3 until
    // Finalize.
    R::SetConfigurationIniFile(W("other.ini"));
    EXPECT_EQ("3", R::GetLogLevel());
    EXPECT_EQ("other.ini", N(R::GetConfigurationIniFile()));
    R::Finalize();
    EXPECT_EQ("", N(R::GetConfigurationIniFile()));
    // The arguments are the default file name, the environment variable that can name another
    // file, and the section. The section matches [Driver] in any case.
    R::InitializeInstance(W("kadro_cfg.ini"), W("KADROTESTINI"), W("driver"));
    EXPECT_EQ("5", R::GetLogLevel());
}

TEST_F(SettingReaderTest, FileLocations)
{
    // Each row: the variable's value (null: unset) and the files that exist; the
    // LogLevel read tells which file was used ("" for none).
    std::string const dir = m_dir.Path();
    std::string const home = m_home.Path();
    KadroTest::TempDir cwd;
    KadroTest::ScopedWorkingDirectory inCwd(cwd.Path());
    std::string const libraryDir = N(DirectoryUtil::GetDirectoryPath());
    ASSERT_FALSE(libraryDir.empty());
    // This file goes beside the test program, not into a temporary directory, so the process id
    // keeps parallel runs from touching each other's file.
    std::string const beside = libraryDir + "kadro_cfg_test_" + std::to_string(getpid()) + ".ini";
    std::string const besideName = beside.substr(libraryDir.size());

    struct Case
    {
        std::string variable; // "-" for unset
        std::string fileName;
        std::vector<std::pair<std::string, std::string>> files; // path, LogLevel
        char const* expected;
    };
    // With the variable set, its path is tried first, then its base name with a leading dot in
    // HOME; the default name x.ini plays no part. With it unset, the default name is tried in the
    // library's directory and then, dotted, in HOME. A file in the working directory is not used
    // in any row, which is why rows holding just that one expect an empty level.
    std::vector<Case> const cases = {
        {dir + "/a.ini", "x.ini", {{dir + "/a.ini", "1"}, {home + "/.a.ini", "2"}, {"/etc/x.ini", "9"}}, "1"},
        {dir + "/a.ini", "x.ini", {{home + "/.a.ini", "2"}}, "2"},
        // A bare name in the variable is not looked for in the working directory.
        {"a.ini", "x.ini", {{cwd.Path() + "/a.ini", "3"}, {home + "/.a.ini", "2"}}, "2"},
        {"a.ini", "x.ini", {{cwd.Path() + "/a.ini", "3"}}, ""},
        {"-", besideName, {{beside, "4"}, {home + "/." + besideName, "2"}}, "4"},
        {"-", besideName, {{home + "/." + besideName, "2"}}, "2"},
        {"-", besideName, {{cwd.Path() + "/" + besideName, "3"}}, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.variable + " " + c.fileName + " expecting " + c.expected);
        // Paths under /etc/ only document a place in the table; they are neither written here nor
        // removed below.
        for (auto const& f : c.files)
            if (0 != f.first.compare(0, 5, "/etc/"))
                WriteFile(f.first, "[Driver]\nLogLevel=" + f.second + "\n");
        R::Finalize();
        R::InitializeInstance(W(c.fileName), W("KADROTESTINI"), W("Driver"));
        // Setting the variable after InitializeInstance still works, because it is consulted when
        // the first read loads the file.
        SetEnv("KADROTESTINI", "-" == c.variable ? nullptr : c.variable.c_str());
        EXPECT_EQ(c.expected, R::GetLogLevel());
        // Removal matters between rows: the file beside the program, if left from the "4" row,
        // would win over the HOME file that the next row expects.
        for (auto const& f : c.files)
            if (0 != f.first.compare(0, 5, "/etc/"))
                unlink(f.first.c_str());
    }
}

TEST_F(SettingReaderTest, RootPathInTheVariable)
{
    // "/x.ini" splits into the directory "/" and the name: no file there in the test.
    SetEnv("KADROTESTINI", "/kadro_no_such_file.ini");
    // The HOME candidate is built from the name after the slash, so finding level 7 proves that
    // the split at position 0 kept the whole name.
    WriteFile(m_home.Path() + "/.kadro_no_such_file.ini", "[Driver]\nLogLevel=7\n");
    EXPECT_EQ("7", R::GetLogLevel());
}

namespace
{
    class Recorder : public KadroSettingReader::Listener
    {
    public:
        void OnSettingChanged(std::string const& in_key, std::string const& in_old, std::string const& in_new) override
        {
            // One string per call, such as "a:LogLevel:4->5", lets a vector comparison check the
            // arguments and the order of calls together.
            m_calls.push_back(m_name + ":" + in_key + ":" + in_old + "->" + in_new);
        }
        std::string m_name;
        std::vector<std::string> m_calls;
    };
}

TEST_F(SettingReaderTest, ListenersHearChangesOnly)
{
    Recorder a;
    Recorder b;
    a.m_name = "a";
    b.m_name = "b";
    R::RegisterListener(a, "LogLevel");
    R::RegisterListener(b, "loglevel");
    Load("LogLevel=4"); // Finalize drops the lists
    // Registering the same pair again is allowed only because the restart dropped the first
    // registration. Otherwise it would count as a duplicate and end the process.
    R::RegisterListener(a, "LogLevel");
    R::RegisterListener(b, "loglevel");
    EXPECT_EQ("4", R::GetLogLevel()); // the file's value reaches listeners
    // The value is already 4, so no listener is called, even though the key is spelled
    // differently.
    R::SetSetting("LOGLEVEL", "4", false);
    R::SetSetting("LogLevel", "5", false);
    // Listeners get the key as it was set: ini keys are upper-cased.
    std::vector<std::string> const expectedA = {"a:LOGLEVEL:->4", "a:LogLevel:4->5"};
    std::vector<std::string> const expectedB = {"b:LOGLEVEL:->4", "b:LogLevel:4->5"};
    EXPECT_EQ(expectedA, a.m_calls);
    EXPECT_EQ(expectedB, b.m_calls);
    // The key matches in any case here too. From now on only b hears the change to 6, which leaves
    // a at two calls and takes b to three.
    R::UnregisterListener(a, "LOGLEVEL");
    R::SetSetting("LogLevel", "6", false);
    EXPECT_EQ(2u, a.m_calls.size());
    EXPECT_EQ(3u, b.m_calls.size());
    // The recorders are locals of this test, so the reader must not keep referring to one after
    // the test returns.
    R::UnregisterListener(b, "LogLevel");
}

TEST_F(SettingReaderTest, ListenerMisuseEndsTheProcess)
{
    // This style runs the test program anew for each death test instead of only forking. The
    // registrations happen in that child process, so the parent's listener lists stay untouched.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    Recorder a;
    EXPECT_DEATH(
        {
            R::RegisterListener(a, "K");
            R::RegisterListener(a, "k");
        },
        "Attempted to register same <Listener, Key> combination twice\\.");
    // Two messages are told apart: this one for a key without listeners, the next for a key that
    // has listeners but not this one.
    EXPECT_DEATH(R::UnregisterListener(a, "NoSuchKey"), "which wasn't registered\\. \\(No listeners on that key\\)");
    EXPECT_DEATH(
        {
            Recorder b;
            R::RegisterListener(b, "K");
            R::UnregisterListener(a, "K");
        },
        "Attempted to unregister <Listener, Key> combination which wasn't registered\\.");
    EXPECT_DEATH(R::ReadSetting(""), "Assertion Failed: !in_valueName.empty\\(\\)");
    EXPECT_DEATH(R::SetSetting("", "v", false), "Assertion Failed: !in_name.empty\\(\\)");
}

TEST_F(SettingReaderTest, ComparatorOverrideRefusesToMergeKeys)
{
    // strcasecmp folds ASCII only: these two are separate keys under the default.
    R::SetSetting("\xC3\x89"
                  "COLE",
                  "upper", false);
    R::SetSetting("\xC3\xA9"
                  "cole",
                  "lower", false);
    // Under the Unicode comparator both keys would be equal and one value would be lost, so the
    // override throws. The reads below show that both entries, and the comparator that separates
    // them, are still in place.
    EXPECT_EQ("Overriding key comparator merged existing settings!",
              Thrown([] { R::OverrideKeyComparator(R::WSTRING_KEY_COMPARATOR); }));
    EXPECT_EQ("upper", R::ReadSetting("\xC3\x89"
                                      "COLE"));
    EXPECT_EQ("lower", R::ReadSetting("\xC3\xA9"
                                      "cole"));
}

TEST_F(SettingReaderTest, ComparatorOverrideFoldsUnicodeCase)
{
    R::SetSetting("\xC3\x89"
                  "COLE",
                  "value", true);
    // Stored entries are carried over to the new ordering, so a key set earlier is found under its
    // folded form.
    R::OverrideKeyComparator(R::WSTRING_KEY_COMPARATOR);
    EXPECT_EQ("value", R::ReadSetting("\xC3\xA9"
                                      "cole"));
    R::OverrideKeyComparator(R::WSTRING_KEY_COMPARATOR); // the same type: nothing happens
    // Under the Turkish rule a dotted capital I matches a plain i.
    R::SetSetting("\xC4\xB0"
                  "D",
                  "t", false); // "İD"
    R::OverrideKeyComparator(R::WSTRING_TURKISH_KEY_COMPARATOR);
    EXPECT_EQ("t", R::ReadSetting("id"));
    R::OverrideKeyComparator(R::DEFAULT_KEY_COMPARATOR);
    // Back under the default rule the accented letter must match byte for byte, so it is written
    // as a capital again. The value has survived three changes of comparator.
    EXPECT_EQ("value", R::ReadSetting("\xC3\x89"
                                      "cole")); // ASCII letters still fold
}

TEST_F(SettingReaderTest, DriverLocaleSetter)
{
    R::SetDriverLocale("de-DE");
    EXPECT_EQ("de-DE", R::GetDriverLocale());
    // An empty locale is not returned as such; the getter falls back to its default.
    R::SetDriverLocale("");
    EXPECT_EQ("en-US", R::GetDriverLocale());
}

namespace
{
    bool UsesBuiltInConverters()
    {
        // The factory is asked for a fresh converter on each call, so the result reflects its
        // current state. Needs an initialized platform, as s_platform is dereferenced. The dynamic
        // type's name is searched because the converter is only known here by its interface.
        IWStreamConverter* converter =
            Platform::s_platform->GetWStreamConverterFactory()->MakeNewWStreamConverter(ENC_UTF_8, ENC_UTF_32LE, false);
        bool const builtIn = std::string(typeid(*converter).name()).find("Kdconv") != std::string::npos;
        delete converter;
        return builtIn;
    }
}

TEST_F(SettingReaderTest, DisableOptimizedEncodingConverterSwitchesTheFactory)
{
    // The platform has to exist before the setting changes, or there is no factory to switch.
    Platform::InitializePlatform(false);
    ASSERT_TRUE(UsesBuiltInConverters());
    Load("DisableOptimizedEncodingConverter=1");
    R::GetLogLevel(); // the first read loads the file and tells the listener
    EXPECT_FALSE(UsesBuiltInConverters());
    R::SetSetting("DisableOptimizedEncodingConverter", "1", false); // unchanged: no call
    EXPECT_FALSE(UsesBuiltInConverters());
    // Any switch is reversible while the platform lives: "1" and "true" disable the built-in
    // converters, and "off" brings them back.
    R::SetSetting("DisableOptimizedEncodingConverter", "off", false);
    EXPECT_TRUE(UsesBuiltInConverters());
    R::SetSetting("DisableOptimizedEncodingConverter", "true", false);
    EXPECT_FALSE(UsesBuiltInConverters());
    Platform::UninitializePlatform();
    // Without a platform the change is only stored.
    R::SetSetting("DisableOptimizedEncodingConverter", "0", false);
    EXPECT_EQ("0", R::ReadSetting("DisableOptimizedEncodingConverter"));
}

TEST_F(SettingReaderTest, UndetectedDriverManagerNoteOnStandardError)
{
    DMCharacteristics dm;
    // The flag is process-wide, so it is set just around the captured call and cleared before the
    // comparison, which keeps later tests quiet.
    Platform::SetLogToStdErr(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ENC_UTF_32LE, R::GetDriverManagerEncoding());
    std::string const captured = testing::internal::GetCapturedStderr();
    Platform::SetLogToStdErr(false);
    EXPECT_EQ(
        "KadroSettingReader::GetDriverManagerEncoding()\n"
        "DriverManagerEncoding setting not loaded. Driver Manager not detected. Use default encoding for iODBC.\n",
        captured);
}

// The library opened here is not closed again, so it stays visible to detection for the rest of
// the process. Tests that expect DRIVERMANAGER_UNKNOWN have to run before this one.
TEST_F(SettingReaderTest, DetectedDriverManagerGivesEncodingAndInstallerLibrary)
{
    // A library in the global scope stands for a driver manager the application links.
    ASSERT_NE(nullptr, dlopen(KADRO_MARK_kadrodm, RTLD_NOW | RTLD_GLOBAL));
    // Built after the dlopen, since detection can only find a library that is already loaded.
    DMCharacteristics dm;
    ASSERT_EQ(KADRODM_NAME, dm.GetName());
    Platform::SetLogToStdErr(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ENC_UTF_8, R::GetDriverManagerEncoding());
    std::string const captured = testing::internal::GetCapturedStderr();
    Platform::SetLogToStdErr(false);
    // Searches for the note instead of comparing the whole capture, so other output around it does
    // not matter.
    EXPECT_NE(std::string::npos,
              captured.find("DriverManagerEncoding setting not loaded. Driver Manager detected. Use default "
                            "encoding for KadroDM.\n"));
    EXPECT_EQ("[libodbcinst.so.2]", Get("ODBCInstLib"));
    // A setting wins over the detection.
    R::SetSetting("ODBCInstLib", "/opt/lib/libmine.so", false);
    // The encoding was already answered from detection above, and the new setting still takes
    // over, so the detected answer is not cached.
    R::SetSetting("DRIVERMANAGERENCODING", "UTF-16", false);
    EXPECT_EQ("[/opt/lib/libmine.so]", Get("ODBCInstLib"));
    EXPECT_EQ(ENC_UTF_16LE, R::GetDriverManagerEncoding());
}
