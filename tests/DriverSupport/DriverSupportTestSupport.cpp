/*
 * Sets up the platform once for the whole test program and builds what the driver support tests
 * feed on: settings maps, files, enciphered identity files and a logger that remembers its lines.
 * SetProductWithIdentity chains most of it: IdentityXml makes the plain text, EncipherIdentity
 * turns it into bytes, ScopedFile puts them beside the executable, and SetProduct passes the bare
 * file name to DSProductHelper. That helper and the settings reader are process-wide, so
 * ProductFixture finalizes both before and after a test.
 */
#include "DriverSupportTestSupport.h"

#include "DriverSupport/DSProductHelper.h"
#include "DriverSupport/DriverID.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"

#include <openssl/evp.h>

#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;

namespace DSTest
{
    namespace
    {
        std::string Format(char const* in_format, va_list in_arguments)
        {
            // vsnprintf uses up the va_list it is given, so the measuring pass runs on a copy and
            // in_arguments stays usable for the writing pass.
            va_list sizing;
            va_copy(sizing, in_arguments);
            int const length = vsnprintf(nullptr, 0, in_format, sizing);
            va_end(sizing);
            // The measured length leaves out the terminator, hence the extra byte: "a %d" with 10
            // measures 4 and needs 5. A negative result, which reports a formatting error, counts
            // as 0.
            std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
            vsnprintf(text.data(), text.size(), in_format, in_arguments);
            return std::string(text.data());
        }

        /// The platform object for every test of the program, with UTF-8 as the ANSI encoding.
        class PlatformEnvironment : public ::testing::Environment
        {
        public:
            // googletest runs this before the first test, so fixtures can rely on the encodings
            // and the platform object.
            void SetUp() override
            {
                kadro_wstring::s_appCharEncoding = ENC_UTF_8;
                kadro_wstring::s_driverManagerEncoding = ENC_UTF_16LE;
                Platform::InitializePlatform(false);
            }

            void TearDown() override { Platform::UninitializePlatform(); }
        };

        ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);
    }

    ConnSettingMap Settings(std::vector<std::pair<std::string, std::string>> const& in_values)
    {
        ConnSettingMap settings;
        for (auto const& value : in_values)
        {
            // Assignment through the index lets a later pair replace an earlier one with the same
            // key.
            settings[W(value.first)] = Variant(W(value.second));
        }
        return settings;
    }

    void WriteFile(std::string const& in_path, std::string const& in_bytes)
    {
        std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
        out << in_bytes;
        // One check covers both steps, because a stream that failed to open stays failed through
        // the write.
        if (!out)
        {
            throw std::runtime_error("cannot write " + in_path);
        }
    }

    bool FileExists(std::string const& in_path)
    {
        struct stat status;
        // lstat looks at the link itself, so a dangling symbolic link still counts as existing.
        return 0 == lstat(in_path.c_str(), &status);
    }

    std::string ExecutableDirectory()
    {
        char path[PATH_MAX];
        // readlink adds no terminator, so the string below is built from the returned length.
        ssize_t const length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length <= 0)
        {
            throw std::runtime_error("no /proc/self/exe");
        }
        std::string const file(path, static_cast<size_t>(length));
        // The slash is kept, "/a/b/test" giving "/a/b/", so callers can append a file name
        // directly.
        return file.substr(0, file.rfind('/') + 1);
    }

    std::string UniqueName(std::string const& in_stem)
    {
        return in_stem + "-" + std::to_string(getpid());
    }

    ScopedFile::ScopedFile(std::string const& in_path, std::string const& in_bytes) : m_path(in_path)
    {
        WriteFile(in_path, in_bytes);
    }

    ScopedFile::~ScopedFile()
    {
        // The result is ignored, so a test may remove the file itself beforehand.
        unlink(m_path.c_str());
    }

    // With padding the result is longer than the input and a multiple of 16 bytes: 16 in, 32 out.
    // Without it the input must already be a multiple of 16, or the final step fails and this
    // throws.
    std::string EncipherIdentity(std::string const& in_plainText, std::string const& in_passPhrase, bool in_padding)
    {
        unsigned char key[32];
        unsigned char iv[16];
        // The return value is the key size, so 32 means that both key and IV were filled in.
        if (32 != EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), DriverID::SALT,
                                 reinterpret_cast<unsigned char const*>(in_passPhrase.data()),
                                 static_cast<int>(in_passPhrase.size()), 5, key, iv))
        {
            throw std::runtime_error("EVP_BytesToKey");
        }
        std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        if (!context || (1 != EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv)))
        {
            throw std::runtime_error("EVP_EncryptInit_ex");
        }
        // Padding belongs to the initialised context and takes effect in the final step, so it is
        // set between the two.
        EVP_CIPHER_CTX_set_padding(context.get(), in_padding ? 1 : 0);
        // CBC padding adds at most one 16-byte block, so 32 spare bytes are enough: for 20 bytes,
        // 32 of the 52 are used.
        std::vector<unsigned char> out(in_plainText.size() + 32);
        int written = 0;
        int last = 0;
        if ((1 != EVP_EncryptUpdate(context.get(), out.data(), &written,
                                    reinterpret_cast<unsigned char const*>(in_plainText.data()),
                                    static_cast<int>(in_plainText.size()))) ||
            (1 != EVP_EncryptFinal_ex(context.get(), out.data() + written, &last)))
        {
            throw std::runtime_error("EVP_EncryptUpdate");
        }
        return std::string(reinterpret_cast<char const*>(out.data()), static_cast<size_t>(written + last));
    }

    // Names and values go in verbatim and in order, so markup characters must arrive already
    // escaped if the result is to parse.
    std::string IdentityXml(std::vector<std::pair<std::string, std::string>> const& in_values)
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<driver-identity>\n";
        for (auto const& value : in_values)
        {
            xml += "  <" + value.first + ">" + value.second + "</" + value.first + ">\n";
        }
        return xml + "</driver-identity>\n";
    }

    void RecordingLogger::LogDebug(char const*, char const*, char const* in_function, char const* in_format, ...)
    {
        va_list arguments;
        va_start(arguments, in_format);
        // The line is stored whatever m_level says; the level is only reported back through
        // GetLogLevel.
        m_lines.push_back(std::string(in_function) + ": " + Format(in_format, arguments));
        va_end(arguments);
    }

    void RecordingLogger::LogFunctionEntrance(char const*, char const*, char const* in_function)
    {
        m_entrances.push_back(in_function);
    }

    std::vector<std::string> RecordingLogger::Texts() const
    {
        std::vector<std::string> texts;
        for (std::string const& line : m_lines)
        {
            // The cut is at the first ": ", so later ones survive: "Log: PWD: x" gives "PWD: x".
            texts.push_back(line.substr(line.find(": ") + 2));
        }
        return texts;
    }

    bool RecordingLogger::Contains(std::string const& in_text) const
    {
        // The search covers the function prefix too, so a function name alone can match.
        for (std::string const& line : m_lines)
        {
            if (std::string::npos != line.find(in_text))
            {
                return true;
            }
        }
        return false;
    }

    ProductFixture::ProductFixture()
    {
        DSProductHelper::Finalize();
        KadroSettingReader::Finalize();
        // An ini file that is nowhere, named by a variable that is not set.
        KadroSettingReader::InitializeInstance(W(UniqueName("no-such") + ".ini"), W("KADRO_DS_TEST_NO_INI"),
                                               W("Driver"));
    }

    ProductFixture::~ProductFixture()
    {
        // m_files is destroyed after this body, so identity files outlast the product state that
        // names them.
        DSProductHelper::Finalize();
        KadroSettingReader::Finalize();
    }

    void ProductFixture::SetProduct(std::string const& in_didFileName, std::string const& in_driverName,
                                    std::string const& in_vendor)
    {
        DSProductHelper::SetProductInfo(W(in_didFileName), W(in_driverName), W("1.4.27.1000"), "TestProduct", nullptr,
                                        nullptr, W(in_vendor));
    }

    void ProductFixture::SetProductWithIdentity(std::vector<std::pair<std::string, std::string>> const& in_values,
                                                std::string const& in_driverName, std::string const& in_vendor)
    {
        // The name comes from the running test, so this needs a current test, and a second call in
        // the same test rewrites the same file.
        std::string const name = UniqueName(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".did";
        m_files.emplace_back(new ScopedFile(ExecutableDirectory() + name,
                                            EncipherIdentity(IdentityXml(in_values), DriverID::DEFAULT_PASS_PHRASE)));
        SetProduct(name, in_driverName, in_vendor);
    }
}
