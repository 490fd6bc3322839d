/*
 * Checks the small platform helpers and the container that keeps enum names the client does not
 * model. The home directory tests change HOME for a scope and compare the result with fixed texts
 * or with the user's password database entry. The container tests store a name under a hash and
 * read it back, using the captured log to tell a hit from a miss. The last test starts the
 * process-wide container and has to take it down again, because it expects to find none.
 */
#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/EnumParseOverflowContainer.h"
#include "CloudClient/core/utils/HashingUtils.h"

#include "CloudTestSupport.h"

#include <pwd.h>
#include <unistd.h>

TEST(PlatformTest, HomeDirectoryComesFromHomeNormalised)
{
    struct Case
    {
        const char* home;
        const char* expected;
    } cases[] = {
        {"/Users/a", "/Users/a/"},
        {"/Users/a/", "/Users/a/"},
        {"  /Users/a  ", "/Users/a/"},
        // Blanks are not empty: the password database is not asked.
        {"   ", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.home);
        KivTest::ScopedEnv env("HOME", c.home);
        EXPECT_EQ(c.expected, Kiv::FileSystem::GetHomeDirectory());
    }
}

TEST(PlatformTest, WithoutHomeThePasswordDatabaseAnswers)
{
    struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(nullptr, entry);
    std::string expected = entry->pw_dir;
    // The lookup adds a final slash when one is missing, so the expected path gets the same
    // treatment.
    if (!expected.empty() && expected.back() != '/')
    {
        expected += '/';
    }
    KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Warn);
    {
        KivTest::ScopedEnv env("HOME", nullptr);
        EXPECT_EQ(expected, Kiv::FileSystem::GetHomeDirectory());
    }
    {
        KivTest::ScopedEnv env("HOME", "");
        EXPECT_EQ(expected, Kiv::FileSystem::GetHomeDirectory());
    }
    // One warning for the unset HOME and one for the empty HOME: both count as missing.
    EXPECT_EQ(2u, capture.log->Messages("Home dir not stored in environment").size());
}

TEST(PlatformTest, OsVersionIsSystemReleaseAndMachine)
{
    std::string text = Kiv::OSVersionInfo::ComputeOSVersionString();
    EXPECT_EQ(0u, text.find("Linux/"));
    EXPECT_NE(std::string::npos, text.find(' '));
}

TEST(PlatformTest, SecureMemClearZeroes)
{
    unsigned char buffer[4] = {1, 2, 3, 4};
    Kiv::Security::SecureMemClear(buffer, sizeof(buffer));
    EXPECT_EQ(0, buffer[0] | buffer[1] | buffer[2] | buffer[3]);
    // A null pointer with a length above zero must be ignored; a write through it would crash the
    // test.
    Kiv::Security::SecureMemClear(nullptr, 4);
}

TEST(EnumOverflowTest, UnknownNamesRoundTripThroughTheirHash)
{
    Kiv::Utils::EnumParseOverflowContainer container;
    KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Debug);
    const int hash = Kiv::Utils::HashingUtils::HashString("NEW_STATE");
    container.StoreOverflow(hash, "NEW_STATE");
    EXPECT_EQ("NEW_STATE", container.RetrieveOverflow(hash));
    EXPECT_EQ(1u, capture.log->Messages("Encountered enum member NEW_STATE which is not modeled").size());
    EXPECT_EQ(1u, capture.log->Messages("Found value NEW_STATE for hash " + std::to_string(hash)).size());

    // An unknown hash gives an empty text, and only the log tells it from a stored empty name.
    EXPECT_EQ("", container.RetrieveOverflow(-5));
    EXPECT_EQ(1u, capture.log->Messages("Could not find a previously stored overflow value for hash -5.").size());

    // Storing under a hash already in use replaces the earlier name.
    container.StoreOverflow(7, "first");
    container.StoreOverflow(7, "second");
    EXPECT_EQ("second", container.RetrieveOverflow(7));
}

TEST(EnumOverflowTest, TheProcessContainerExistsBetweenStartUpAndShutDown)
{
    ASSERT_EQ(nullptr, Kiv::GetEnumOverflowContainer());
    Kiv::InitEnumOverflowContainer();
    ASSERT_NE(nullptr, Kiv::GetEnumOverflowContainer());
    Kiv::GetEnumOverflowContainer()->StoreOverflow(1, "x");
    Kiv::CleanupEnumOverflowContainer();
    EXPECT_EQ(nullptr, Kiv::GetEnumOverflowContainer());
}
