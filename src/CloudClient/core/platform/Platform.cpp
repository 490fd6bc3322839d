/*
 * Wraps the operating system calls for the home directory, reading a credentials file, environment
 * variables, the system's version text and clearing memory. Failures come back as an empty string,
 * a fallback text or false. The credentials reader first collects warnings about the path, then
 * opens the file and decides on the open descriptor whether to read it; the warnings are advice
 * and do not stop the read.
 */
#include "CloudClient/core/platform/Platform.h"

#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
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

        // Tries the HOME variable first and the user database second. A result that is not empty
        // ends in "/", so callers can append a file name directly; an empty one means that no
        // directory was found.
        std::string GetHomeDirectory()
        {
            using Utils::Logging::LogLevel;
            KIV_LOG_STREAM(LogLevel::Trace, kTag, "Checking " << kHome << " for the home directory.");
            const char* variable = std::getenv(kHome);
            // An unset variable and an empty one are treated alike, and both lead to the lookup
            // below.
            std::string home = variable ? variable : "";
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Environment value for variable " << kHome << " is " << home);
            if (home.empty())
            {
                KIV_LOG(LogLevel::Warn, kTag,
                        "Home dir not stored in environment, trying to fetch manually from the OS.");
                struct passwd entry;
                struct passwd* found = nullptr;
                // getpwuid_r stores the strings that entry points to in this buffer, so pw_dir
                // must be copied into home before the buffer goes away. If the record does not
                // fit, the call fails and home stays empty.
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
            // Tested again because trimming may have left nothing, and back() on an empty string
            // is undefined. "/home/app" becomes "/home/app/", while "/" is kept as it is.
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

        std::vector<std::string> CredentialsFileWarnings(const std::string& in_path)
        {
            std::vector<std::string> warnings;
            struct stat link;
            // lstat looks at the link itself where stat would follow it, so it is needed to notice
            // a symbolic link. A path that does not exist gives no warnings.
            if (in_path.empty() || ::lstat(in_path.c_str(), &link) != 0)
            {
                return warnings;
            }
            if (S_ISLNK(link.st_mode))
            {
                warnings.push_back("The credentials file " + in_path + " is a symbolic link.");
            }
            struct stat status;
            // stat follows a link, so the permissions tested are those of the target. A link whose
            // target is missing fails here and yields the link warning without this one.
            if (::stat(in_path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWOTH) != 0)
            {
                warnings.push_back("The credentials file " + in_path + " may be written by others.");
            }
            const std::size_t slash = in_path.rfind('/');
            // "conf/keys" gives "conf", a bare "keys" gives "." and "/keys" gives "/"; without the
            // special case for slash 0 the last would give an empty folder name.
            const std::string folder = (slash == std::string::npos) ? "." : in_path.substr(0, slash == 0 ? 1 : slash);
            struct stat folderStatus;
            if (::stat(folder.c_str(), &folderStatus) == 0 && (folderStatus.st_mode & S_IWOTH) != 0)
            {
                warnings.push_back("The credentials file " + in_path + " is in a folder others may write (" + folder +
                                   ").");
            }
            return warnings;
        }

        // Replaces out_text but appends to out_warnings, which may gain entries even when the
        // result is true. An empty regular file counts as success with empty text.
        bool ReadCredentialsFile(const std::string& in_path, std::string& out_text,
                                 std::vector<std::string>& out_warnings)
        {
            out_text.clear();
            if (in_path.empty())
            {
                return false;
            }
            for (std::string& warning : CredentialsFileWarnings(in_path))
            {
                out_warnings.push_back(std::move(warning));
            }
            // O_NONBLOCK keeps the open from hanging on a named pipe without a writer, and
            // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
            const int fd = ::open(in_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0)
            {
                return false;
            }
            struct stat status;
            // Asks the open descriptor, not the path, so the answer is about the very file that
            // will be read, even if the path is replaced meanwhile.
            if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
            {
                out_warnings.push_back("The credentials file " + in_path + " is not a regular file; it is not read.");
                ::close(fd);
                return false;
            }
            char buffer[4096];
            for (;;)
            {
                const ssize_t n = ::read(fd, buffer, sizeof(buffer));
                // A signal interrupted the read before any data came, so it is simply repeated.
                if (n < 0 && errno == EINTR)
                {
                    continue;
                }
                if (n <= 0)
                {
                    ::close(fd);
                    // Zero is the end of the file, and a negative value an error. After an error,
                    // out_text may hold the part read so far, so use it only when the result is
                    // true.
                    return n == 0;
                }
                out_text.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }

    namespace Environment
    {
        std::string GetEnv(const char* in_name)
        {
            // A null name is caught here because getenv must not be given one. The caller cannot
            // tell an unset variable from an empty one.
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
            // Has the form "system/release machine", taken from the running kernel.
            return std::string(name.sysname) + "/" + name.release + " " + name.machine;
        }
    }

    namespace Security
    {
        void SecureMemClear(unsigned char* io_buffer, std::size_t in_length)
        {
            if (io_buffer && in_length)
            {
                // A plain memset on a buffer that is not read again may be optimised away;
                // OPENSSL_cleanse is made to stay.
                OPENSSL_cleanse(io_buffer, in_length);
            }
        }
    }
}
