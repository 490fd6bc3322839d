// Start-up of the process encodings: the application's 8-bit encoding comes from the variable
// KADRO_APP_ANSI_ENCODING, else the "ANSIENCODING" setting, else the default; the notes go
// through the platform's standard-error logging.

#include "ConfigTestHelpers.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/ProductException.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Kadro::Support;
using namespace ConfigTest;

namespace
{
    typedef KadroSettingReader R;

    /// A reader on a private ini file; the process encodings are put back afterwards.
    class AppCharEncodingTest : public SettingReaderFixture
    {
    protected:
        void TearDown() override
        {
            kadro_wstring::s_appCharEncoding = ENC_UTF_8;
            kadro_wstring::s_driverManagerEncoding = ENC_UTF_8;
            Platform::SetLogToStdErr(false);
            SetEnv("KADRO_APP_ANSI_ENCODING", nullptr);
            SettingReaderFixture::TearDown();
        }

        void WriteIni(std::string const& in_lines) const { WriteFile(IniPath(), "[Driver]\n" + in_lines + "\n"); }
    };
}

TEST_F(AppCharEncodingTest, TakenFromTheSettingAndUsedForNarrowText)
{
    struct Case
    {
        char const* value;
        EncodingType expected;
    };
    Case const cases[] = {
        {"latin1", ENC_LATIN1}, {"CP1252", ENC_CP1252}, {"UTF-8", ENC_UTF_8}, {"", ENC_UTF_8}, // "" means not set
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value);
        WriteIni(std::string("ANSIENCODING=") + c.value);
        Restart();
        kadro_wstring::s_appCharEncoding = ENC_ISO_8859_5; // none of the expected values
        kadro_wstring::InitializeAppCharEncoding();
        EXPECT_EQ(c.expected, kadro_wstring::s_appCharEncoding);
        kadro_wstring::s_appCharEncoding = ENC_UTF_8;
    }

    // Narrow text without an explicit encoding is now read as the application's encoding.
    R::SetSetting("ANSIENCODING", "latin1", false);
    kadro_wstring::InitializeAppCharEncoding();
    ASSERT_EQ(ENC_LATIN1, kadro_wstring::s_appCharEncoding);
    kadro_wstring const text("caf\xE9");
    EXPECT_EQ(u8"caf\u00e9", text.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ("caf\xE9", text.GetAsAnsiString(kadro_wstring::s_appCharEncoding));
}

TEST_F(AppCharEncodingTest, TheVariableComesBeforeTheSetting)
{
    WriteIni("ANSIENCODING=latin1");
    SetEnv("KADRO_APP_ANSI_ENCODING", "cp1252");
    kadro_wstring::InitializeAppCharEncoding();
    EXPECT_EQ(ENC_CP1252, kadro_wstring::s_appCharEncoding);

    // Set but empty: not configured, whatever the setting says.
    SetEnv("KADRO_APP_ANSI_ENCODING", "");
    kadro_wstring::InitializeAppCharEncoding();
    EXPECT_EQ(ENC_UTF_8, kadro_wstring::s_appCharEncoding);

    SetEnv("KADRO_APP_ANSI_ENCODING", nullptr);
    kadro_wstring::InitializeAppCharEncoding();
    EXPECT_EQ(ENC_LATIN1, kadro_wstring::s_appCharEncoding);
}

TEST_F(AppCharEncodingTest, SameResultWithThePlatformAndOnASecondRun)
{
    Platform::InitializePlatform(false);
    SetEnv("KADRO_APP_ANSI_ENCODING", "ISO-8859-2");
    kadro_wstring::InitializeAppCharEncoding();
    EXPECT_EQ(ENC_ISO_8859_2, kadro_wstring::s_appCharEncoding);
    kadro_wstring::InitializeAppCharEncoding();
    EXPECT_EQ(ENC_ISO_8859_2, kadro_wstring::s_appCharEncoding);
    EXPECT_EQ(u8"\u0141", kadro_wstring("\xA3").GetAsAnsiString(ENC_UTF_8));
    Platform::UninitializePlatform();
}

TEST_F(AppCharEncodingTest, AnUnknownNameFailsAndKeepsTheEncoding)
{
    SetEnv("KADRO_APP_ANSI_ENCODING", "no-such-encoding");
    kadro_wstring::s_appCharEncoding = ENC_LATIN1;
    EXPECT_THROW(kadro_wstring::InitializeAppCharEncoding(), StartupInitException);
    EXPECT_EQ(ENC_LATIN1, kadro_wstring::s_appCharEncoding);
}

TEST_F(AppCharEncodingTest, StartUpNotesGoToStandardErrorWhenSwitchedOn)
{
    Platform::SetLogToStdErr(true);
    testing::internal::CaptureStderr();
    kadro_wstring::SetDriverManagerEncoding(ENC_UTF_16LE);
    kadro_wstring::InitializeAppCharEncoding();
    std::string const captured = testing::internal::GetCapturedStderr();
    EXPECT_EQ("kadro_wstring::SetDriverManagerEncoding()\n"
              "kadro_wstring::InitializeAnsiEncoding()\n"
              "KadroSettingReader::GetAppCharEncoding()\n",
              captured);
    EXPECT_EQ(ENC_UTF_16LE, kadro_wstring::s_driverManagerEncoding);

    // The database encodings are stored without a note.
    Platform::SetLogToStdErr(true);
    testing::internal::CaptureStderr();
    kadro_wstring::SetDatabaseCharEncoding(ENC_UTF_8);
    kadro_wstring::SetDatabaseWCharEncoding(ENC_UTF_8);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    Platform::SetLogToStdErr(false);
    testing::internal::CaptureStderr();
    kadro_wstring::InitializeAppCharEncoding();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

// "UTF-16" and "UTF-32" are accepted as the application encoding; narrow C strings
// still end at their first zero byte and are never read past it.
TEST_F(AppCharEncodingTest, WideApplicationEncodingNeverReadsPastANarrowString)
{
    for (char const* value : {"UTF-16", "UTF-32"})
    {
        SetEnv("KADRO_APP_ANSI_ENCODING", value);
        kadro_wstring::InitializeAppCharEncoding();
        ASSERT_GT(EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_appCharEncoding), 1) << value;

        // Exactly sized on the heap, so a read past the terminator is caught.
        std::unique_ptr<char[]> text(new char[5]);
        std::memcpy(text.get(), "abcd", 5);
        const kadro_wstring fromText(text.get());
        const kadro_wstring fromCounted(text.get(), -3);
        EXPECT_EQ(fromText, fromCounted) << value;
        EXPECT_FALSE(fromText.IsNull()) << value;
    }
}
