#ifndef KIV_CLOUDCLIENT_CORE_PLATFORM_PLATFORM_H
#define KIV_CLOUDCLIENT_CORE_PLATFORM_PLATFORM_H

// The few things the runtime asks of the operating system.

#include <cstddef>
#include <string>
#include <vector>

namespace Kiv
{
    namespace FileSystem
    {
        /// The home directory ending in "/" (from HOME, else the password
        /// database), or an empty text when there is none. Read afresh each call.
        std::string GetHomeDirectory();

        /// Reads a file of credentials whole. Only a regular file is read, opened without waiting:
        /// a pipe or a device could hold the reader for ever. False when it is not read. Each way
        /// others could have written it (a symbolic link, the file or its folder writable by
        /// others) adds a text naming the file to out_warnings, read or not.
        bool ReadCredentialsFile(const std::string& in_path, std::string& out_text,
                                 std::vector<std::string>& out_warnings);
        /// The warnings ReadCredentialsFile gives about the file's place and rights, without
        /// reading it; none when there is no such file.
        std::vector<std::string> CredentialsFileWarnings(const std::string& in_path);
    }

    namespace Environment
    {
        /// The variable's value, or an empty text when it is not set (so
        /// unset and empty are the same to every caller).
        std::string GetEnv(const char* in_name);
    }

    namespace OSVersionInfo
    {
        /// "<system>/<release> <machine>" from uname, for the user agent.
        std::string ComputeOSVersionString();
    }

    namespace Security
    {
        /// Zeroes a buffer in a way the optimiser cannot drop.
        void SecureMemClear(unsigned char* io_buffer, std::size_t in_length);
    }
}

#endif
