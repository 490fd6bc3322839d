#ifndef KADRO_DAZ_LOGGING_LOGTIMESTAMP_H
#define KADRO_DAZ_LOGGING_LOGTIMESTAMP_H

#include <ctime>
#include <string>

namespace Kadro
{
    namespace DAZ
    {
        /// Appends the local date and time of in_time as "Mar 07 09:05:03.042": the milliseconds
        /// always take three digits.
        void AppendLogTimestamp(struct timespec const& in_time, std::string& io_line);
    }
}

#endif
