#ifndef KADRO_ODBC_UTILITIES_APPLICATIONLENGTH_H
#define KADRO_ODBC_UTILITIES_APPLICATIONLENGTH_H

#include <cstdint>
#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        /// A length or indicator in the application's buffer. Such buffers need not be aligned (pyodbc
        /// packs the rows of its parameter arrays byte by byte), so the value is read by its bytes.
        inline int64_t ReadApplicationLength(int64_t const* in_value)
        {
            int64_t value = 0;
            std::memcpy(&value, in_value, sizeof value);
            return value;
        }
    }
}

#endif
