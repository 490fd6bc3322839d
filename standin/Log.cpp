/*
 * Writes time-stamped log lines to standard error and turns names into quoted, printable text for
 * them.
 */
#include "Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/time.h>

namespace Kadro
{
    namespace Standin
    {
        void LogLine(const std::string& in_text)
        {
            // Lines from many session threads must not interleave.
            static std::mutex s_lock;
            // Taken before the lock, so a line that has to wait carries the time of its call, in
            // UTC; 45678 microseconds print as .045.
            timeval now;
            gettimeofday(&now, nullptr);
            tm parts;
            gmtime_r(&now.tv_sec, &parts);
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                          parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                          int(now.tv_usec / 1000));
            std::lock_guard<std::mutex> guard(s_lock);
            std::fprintf(stderr, "%s kadro-standin: %s\n", stamp, in_text.c_str());
            std::fflush(stderr);
        }

        std::string LogName(const std::string& in_name)
        {
            std::string out = "\"";
            for (size_t i = 0; i < in_name.size(); ++i)
            {
                // The limit counts input bytes, not output: 64 quotes become 128 characters
                // between the outer quotes. Bytes outside printable ASCII give one question mark
                // each, so a two-byte UTF-8 letter shows as two.
                if (i == 64)
                {
                    out += "...";
                    break;
                }
                const unsigned char c = static_cast<unsigned char>(in_name[i]);
                if (c == '"' || c == '\\')
                {
                    out += '\\';
                    out += char(c);
                }
                else if (c >= 0x20 && c < 0x7f)
                    out += char(c);
                else
                    out += '?';
            }
            return out + "\"";
        }
    }
}
