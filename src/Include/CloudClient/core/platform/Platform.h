#ifndef KIV_CLOUDCLIENT_CORE_PLATFORM_PLATFORM_H
#define KIV_CLOUDCLIENT_CORE_PLATFORM_PLATFORM_H

// The few things the runtime asks of the operating system.

#include <cstddef>
#include <string>

namespace Kiv
{
    namespace FileSystem
    {
        /// The home directory ending in "/" (from HOME, else the password
        /// database), or an empty text when there is none. Read afresh each call.
        std::string GetHomeDirectory();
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
