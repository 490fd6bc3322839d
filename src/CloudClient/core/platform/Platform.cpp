#include "CloudClient/core/platform/Platform.h"

#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace Kiv
{
    namespace FileSystem
    {
        namespace
        {
            const char* const kTag = "FileSystemUtils";
            const char* const kHome = "HOME";
        }

        std::string GetHomeDirectory()
        {
            using Utils::Logging::LogLevel;
            KIV_LOG_STREAM(LogLevel::Trace, kTag, "Checking " << kHome << " for the home directory.");
            const char* variable = std::getenv(kHome);
            std::string home = variable ? variable : "";
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Environment value for variable " << kHome << " is " << home);
            if (home.empty())
            {
                KIV_LOG(LogLevel::Warn, kTag,
                        "Home dir not stored in environment, trying to fetch manually from the OS.");
                struct passwd entry;
                struct passwd* found = nullptr;
                std::vector<char> buffer(4096);
                if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
                    found->pw_dir)
                {
                    home = found->pw_dir;
                }
                KIV_LOG_STREAM(LogLevel::Info, kTag, "Pulled " << home << " as home directory from the OS.");
            }
            if (!home.empty())
            {
                home = Utils::StringUtils::Trim(home);
            }
            if (!home.empty() && home.back() != '/')
            {
                KIV_LOG_STREAM(LogLevel::Debug, kTag,
                               "Home directory is missing the final "
                                   << "/"
                                   << " appending one to normalize");
                home += '/';
            }
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Final Home Directory is " << home);
            return home;
        }
    }

    namespace Environment
    {
        std::string GetEnv(const char* in_name)
        {
            const char* value = in_name ? std::getenv(in_name) : nullptr;
            return value ? value : "";
        }
    }

    namespace OSVersionInfo
    {
        std::string ComputeOSVersionString()
        {
            struct utsname name;
            if (::uname(&name) != 0)
            {
                return "non-windows/unknown";
            }
            return std::string(name.sysname) + "/" + name.release + " " + name.machine;
        }
    }

    namespace Security
    {
        void SecureMemClear(unsigned char* io_buffer, std::size_t in_length)
        {
            if (io_buffer && in_length)
            {
                OPENSSL_cleanse(io_buffer, in_length);
            }
        }
    }
}
