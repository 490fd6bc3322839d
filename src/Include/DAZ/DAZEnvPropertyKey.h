#ifndef KADRO_DAZ_DAZENVPROPERTYKEY_H
#define KADRO_DAZ_DAZENVPROPERTYKEY_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// The keys of an environment's properties; the comment gives the stored kind.
        enum DAZEnvPropertyKey : int32_t
        {
            DAZ_ENV_OUTPUT_NTS = 1,             // uint32: SQL_ATTR_OUTPUT_NTS, only "on" is accepted
            DAZ_ENV_MAX_DRIVER_CONNECTIONS = 2, // uint16: SQL_MAX_DRIVER_CONNECTIONS
            DAZ_ENV_ODBC_VERSION = 3,           // int32: SQL_ATTR_ODBC_VERSION
            DAZ_ENV_CLIENT_API = 4,             // int32: the client API, set by the ODBC layer; no default
            DAZ_ENV_APPLICATION_KEY = 5,        // wide string: SQL_ATTR_APPLICATION_KEY
            DAZ_ENV_PRIVATE_DRIVER_LOCATION = 6 // wide string: SQL_ATTR_PRIVATE_DRIVER_LOCATION
        };
    }
}

#endif
