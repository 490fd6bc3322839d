/*
 * Exercises the use-counted Platform object through its static start and stop calls, then the
 * facts it reports about the process and the objects it hands out. The pointer, the use count and
 * the standard error switch are static, so they outlast a test body, and the fixture clears them
 * between tests. Expected values come from the system, from ICU or from literals. The OpenSSL
 * holder is tested apart from the platform, with a factory that counts living wrappers.
 */
#include "ConfigTestHelpers.h"

#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"
#include "Support/WideStreamConverterFactory.h"
#include "Support/WideStringConverter.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace Kadro::Support;
using namespace ConfigTest;

namespace
{
    /// Leaves no platform behind, whatever the test did.
    class PlatformTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // One stop takes back one start, so a test that returns early or starts three times
            // needs as many calls before the pointer becomes null.
            while (Platform::s_platform)
                Platform::UninitializePlatform();
            // A start with true leaves the switch on, and its notes would then spoil the exact
            // standard error text another test compares.
            Platform::SetLogToStdErr(false);
        }
    };

    /// Puts ICU's default locale back at the end of the scope.
    class SavedDefaultLocale
    {
    public:
        SavedDefaultLocale() : m_saved(icu::Locale::getDefault()) {}
        ~SavedDefaultLocale()
        {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(m_saved, status);
        }
        SavedDefaultLocale(SavedDefaultLocale const&) = delete;
        SavedDefaultLocale& operator=(SavedDefaultLocale const&) = delete;

    private:
        // A copy of its own, so later setDefault calls cannot change what gets restored.
        icu::Locale const m_saved;
    };
}

TEST_F(PlatformTest, UseCountKeepsTheObjectUntilTheLastUninitialize)
{
    ASSERT_EQ(nullptr, Platform::s_platform);
    Platform* first = Platform::InitializePlatform(false);
    ASSERT_NE(nullptr, first);
    // The second start returns the same object and raises the count to 2, which is why the first
    // stop below must leave the pointer set.
    EXPECT_EQ(first, Platform::InitializePlatform(false));
    EXPECT_NE(nullptr, first->GetWStringConverter());
    EXPECT_NE(nullptr, first->GetWStreamConverterFactory());
    Platform::UninitializePlatform();
    EXPECT_EQ(first, Platform::s_platform);
    Platform::UninitializePlatform();
    EXPECT_EQ(nullptr, Platform::s_platform);
    // A later start makes a new object.
    EXPECT_NE(nullptr, Platform::InitializePlatform(false));
    Platform::UninitializePlatform();
    EXPECT_EQ(nullptr, Platform::s_platform);
}

TEST_F(PlatformTest, StandardErrorNotesCarryTheCountBeforeTheChange)
{
    // Capturing has to begin before the first start, since that start already writes a note.
    testing::internal::CaptureStderr();
    Platform::InitializePlatform(true);
    // A start with false writes no note of its own and does not silence the stops: the expected
    // text goes from count 0 straight to 2, then 1.
    Platform::InitializePlatform(false);
    Platform::UninitializePlatform();
    Platform::UninitializePlatform();
    EXPECT_EQ("Entering Kadro::Platform::InitializePlatform(true) with s_initCount ==0.\n"
              "Entering Kadro::Platform::UninitializePlatform() with s_initCount ==2.\n"
              "Entering Kadro::Platform::UninitializePlatform() with s_initCount ==1.\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(PlatformTest, LaterInitializeCanOnlySwitchStandardErrorOn)
{
    // Two quiet starts bring the count to 2, the number the note of the third start must show.
    Platform::InitializePlatform(false);
    Platform::InitializePlatform(false);
    testing::internal::CaptureStderr();
    Platform::LogToStdErr("quiet");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    Platform::InitializePlatform(true);
    Platform::LogToStdErr("loud");
    std::string const captured = testing::internal::GetCapturedStderr();
    EXPECT_EQ("Entering Kadro::Platform::InitializePlatform(true) with s_initCount ==2.\nloud\n", captured);
}

TEST_F(PlatformTest, ProcessFacts)
{
    Platform* platform = Platform::InitializePlatform(false);
    EXPECT_EQ("test_support_config", N(platform->GetApplicationName()));
    EXPECT_EQ(std::to_string(getpid()), N(platform->GetDriverProcessId()));
    // getpwuid gives null for a user id without an account entry; the platform is then expected to
    // report an empty name.
    struct passwd* entry = getpwuid(getuid());
    EXPECT_EQ(entry ? std::string(entry->pw_name) : std::string(), N(platform->GetCurrentUserName()));
    EXPECT_EQ(std::string(icu::Locale::getDefault().getName()), N(platform->GetLocaleName()));
    EXPECT_EQ(std::string(icu::Locale::getDefault().getLanguage()), N(platform->GetLocaleLanguage()));
}

TEST_F(PlatformTest, LanguageIsReadAtEachCallAndTheLocaleNameIsFixed)
{
    // Declared before the first setDefault, so it saves the real default and restores it even when
    // the assertion below ends the test.
    SavedDefaultLocale saved;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_CH"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    Platform* platform = Platform::InitializePlatform(false);
    // The change comes after the start: the name stays at de_CH from then, while the language
    // follows to fr.
    icu::Locale::setDefault(icu::Locale("fr_FR"), status);
    EXPECT_EQ("de_CH", N(platform->GetLocaleName()));
    EXPECT_EQ("fr", N(platform->GetLocaleLanguage()));
}

TEST_F(PlatformTest, OneOdbcStringConverterForConcurrentFirstRequests)
{
    Platform* platform = Platform::InitializePlatform(false);
    // Every thread writes its own element, so the array needs no lock.
    ODBCStringConverter* seen[8] = {nullptr};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it; the array is captured by
    // reference, so the threads must be joined before it goes out of scope.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([platform, &seen, i]() { seen[i] = platform->GetODBCStringConverter(); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(nullptr, seen[0]);
    for (ODBCStringConverter* c : seen)
        EXPECT_EQ(seen[0], c);
}

namespace
{
    class CountedWrapper : public OpenSslWrapper
    {
    public:
        // The counter belongs to the test and must outlive the wrapper, whose destructor still
        // writes to it.
        explicit CountedWrapper(int& io_alive) : m_alive(io_alive) { ++m_alive; }
        ~CountedWrapper() override { --m_alive; }

    private:
        int& m_alive;
    };

    class WrapperFactory : public Platform::OpenSSLWrapperFactory
    {
    public:
        explicit WrapperFactory(int& io_alive) : m_alive(io_alive) {}
        OpenSslWrapper* CreateOpenSslWrapper() const override
        {
            OpenSslWrapper* wrapper = new CountedWrapper(m_alive);
            // The wrapper leaves the factory already retained, and the holder gives that reference
            // up in Reset, which brings the count of living wrappers from 1 to 0.
            wrapper->Retain();
            return wrapper;
        }

    private:
        int& m_alive;
    };
}

TEST(OpenSslWrapperSingletonTest, CreatesThroughTheCreatorAndReleasesOnReset)
{
    int alive = 0;
    WrapperFactory factory(alive);
    OpenSslWrapperSingleton holder;
    OpenSslWrapper* wrapper = holder.GetInstance(&factory);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(1, alive);
    // A second request must return the stored wrapper without asking the factory for another.
    EXPECT_EQ(wrapper, holder.GetInstance(&factory));
    holder.Reset();
    EXPECT_EQ(0, alive);
}

TEST_F(PlatformTest, UnbalancedUninitializeIsIgnored)
{
    Platform::UninitializePlatform();
    EXPECT_EQ(nullptr, Platform::s_platform);
    // The count did not wrap: the next start-up still creates the object.
    Platform* platform = Platform::InitializePlatform(false);
    EXPECT_NE(nullptr, platform);
    EXPECT_EQ(platform, Platform::s_platform);
    // One stop must suffice, which shows that the ignored call left the count at 0 and the start
    // made it 1.
    Platform::UninitializePlatform();
    EXPECT_EQ(nullptr, Platform::s_platform);
}
