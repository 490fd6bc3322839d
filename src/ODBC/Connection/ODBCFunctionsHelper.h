#ifndef KADRO_ODBC_CONNECTION_ODBCFUNCTIONSHELPER_H
#define KADRO_ODBC_CONNECTION_ODBCFUNCTIONSHELPER_H

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// The answers of SQLGetFunctions, from fixed tables built once at load.
        class ODBCFunctionsHelper
        {
        public:
            /// Entries of the ODBC 2 answer (SQL_API_ALL_FUNCTIONS), indexed by function id.
            static constexpr size_t ODBC2_SIZE = 100;

            /// Words of the ODBC 3 bitmap (SQL_API_ODBC3_ALL_FUNCTIONS_SIZE).
            static constexpr size_t ODBC3_SIZE = 250;

            /// Copies the 100 entries (SQL_TRUE or SQL_FALSE) to the caller's array.
            static void GetFunctionsODBC2(uint16_t* io_supported);

            /// Copies the 250 words of the bitmap to the caller's array.
            static void GetFunctionsODBC3(uint16_t* io_supported);

            /// SQL_TRUE or SQL_FALSE for one function id under the environment's
            /// SQL_ATTR_ODBC_VERSION (2, 3 or 380).
            static void FunctionIsSupported(uint16_t in_functionId, uint16_t* out_supported, int32_t in_odbcVersion);
        };
    }
}

#endif
