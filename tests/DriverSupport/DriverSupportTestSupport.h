#ifndef KADRO_TESTS_DRIVERSUPPORT_DRIVERSUPPORTTESTSUPPORT_H
#define KADRO_TESTS_DRIVERSUPPORT_DRIVERSUPPORTTESTSUPPORT_H

// Helpers of the common driver support's tests: text, files, environment variables, identity
// files enciphered by OpenSSL directly (not through the code under test), a logger that records
// its lines, and the process-wide product state put back after each test.

#include "KadroText.h"
#include "ScopedState.h"
#include "Support/ConnectionSettingParser.h"
#include "Support/ILogger.h"
#include "Support/kadro_wstring.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "TextFiles.h"
#include <string>
#include <vector>

namespace DSTest
{
    using KadroTest::W;

    inline std::string N(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    /// Connection settings from key/value pairs (keys compare without regard to case).
    Kadro::Support::ConnSettingMap Settings(std::vector<std::pair<std::string, std::string>> const& in_values);

    void WriteFile(std::string const& in_path, std::string const& in_bytes);
    using KadroTest::ReadFile;
    bool FileExists(std::string const& in_path);

    /// The directory of the running program, ending in "/", from /proc/self/exe.
    std::string ExecutableDirectory();

    /// A name unique to this process, for files several test processes write side by side.
    std::string UniqueName(std::string const& in_stem);

    using KadroTest::ScopedEnv;

    /// A file written for a scope and removed afterwards.
    class ScopedFile
    {
    public:
        ScopedFile(std::string const& in_path, std::string const& in_bytes);
        ~ScopedFile();
        ScopedFile(ScopedFile const&) = delete;
        ScopedFile& operator=(ScopedFile const&) = delete;
        std::string const& Path() const { return m_path; }

    private:
        std::string m_path;
    };

    /// The bytes of an identity file: the plain text under AES-256-CBC with the key and IV that
    /// EVP_BytesToKey derives (SHA-1, 5 rounds) from the pass phrase and the salt.
    std::string EncipherIdentity(std::string const& in_plainText, std::string const& in_passPhrase,
                                 bool in_padding = true);

    /// The plain text of an identity file with one element per key under a root element.
    std::string IdentityXml(std::vector<std::pair<std::string, std::string>> const& in_values);

    /// Records each line with its level as "function: text".
    class RecordingLogger : public Kadro::Support::ILogger
    {
    public:
        explicit RecordingLogger(Kadro::Support::LogLevel in_level = Kadro::Support::LOG_TRACE) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        Kadro::Support::LogLevel GetLogLevel() const override { return m_level; }
        void LogDebug(char const*, char const*, char const* in_function, char const* in_format, ...) override
            __attribute__((format(printf, 5, 6)));
        void LogError(char const*, char const*, char const*, Kadro::Support::ErrorException const&) override {}
        void LogError(char const*, char const*, char const*, char const*, ...) override {}
        void LogFatal(char const*, char const*, char const*, char const*, ...) override {}
        void LogFunctionEntrance(char const*, char const*, char const* in_function) override;
        void LogInfo(char const*, char const*, char const*, char const*, ...) override {}
        void LogTrace(char const*, char const*, char const*, char const*, ...) override {}
        void LogWarning(char const*, char const*, char const*, char const*, ...) override {}
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }
        void SetLogLevel(Kadro::Support::LogLevel in_level) override { m_level = in_level; }

        /// The text of every debug line, without the function.
        std::vector<std::string> Texts() const;
        /// True when some line holds the text.
        bool Contains(std::string const& in_text) const;

        std::vector<std::string> m_lines;
        std::vector<std::string> m_entrances;

    private:
        Kadro::Support::LogLevel m_level;
        std::string m_locale;
    };

    /// Each test starts and ends with the product helper, the identity file and the settings
    /// reader in their start state.
    class ProductFixture : public ::testing::Test
    {
    protected:
        ProductFixture();
        ~ProductFixture() override;

        /// Records the product with an identity file of the given name next to the program.
        void SetProduct(std::string const& in_didFileName, std::string const& in_driverName = "Test Driver",
                        std::string const& in_vendor = "Kadro");

        /// Writes the identity file (enciphered with the default pass phrase) next to the program
        /// and records the product with it.
        void SetProductWithIdentity(std::vector<std::pair<std::string, std::string>> const& in_values,
                                    std::string const& in_driverName = "Test Driver",
                                    std::string const& in_vendor = "Kadro");

        std::vector<std::unique_ptr<ScopedFile>> m_files;
    };
}

#endif
