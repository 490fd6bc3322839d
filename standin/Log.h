#ifndef KADRO_STANDIN_LOG_H
#define KADRO_STANDIN_LOG_H

// The stand-in's log on standard error: one line per connection, plus start and
// stop. Lines carry no parameter values and no passwords.

#include <string>

namespace Kadro
{
    namespace Standin
    {
        /// Writes one line with a time stamp; safe from any thread.
        void LogLine(const std::string& in_text);

        /// A name from a peer made safe for one log line: printable ASCII only,
        /// quotes and backslashes escaped, at most 64 characters.
        std::string LogName(const std::string& in_name);
    }
}

#endif
