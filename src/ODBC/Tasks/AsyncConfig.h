#ifndef KADRO_ODBC_TASKS_ASYNCCONFIG_H
#define KADRO_ODBC_TASKS_ASYNCCONFIG_H

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// Which task functions may run on the thread pool; the ANSI and wide forms of a
        /// function share one entry. Fixed data.
        struct AsyncConfig
        {
            static const int32_t ALLOW_ASYNC = -1;
            static const int32_t NO_ASYNC_POSITION = -1;
            static const int32_t s_asyncConfig[32];

            static bool IsAsyncAllowed(int32_t in_position)
            {
                return (0 <= in_position) && (in_position < 32) && (ALLOW_ASYNC == s_asyncConfig[in_position]);
            }
        };
    }
}

#endif
