#ifndef KADRO_DAZ_DAZDRIVERPROPERTYKEY_H
#define KADRO_DAZ_DAZDRIVERPROPERTYKEY_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// The keys of the driver's properties. Each is stored as one AttributeData of a fixed
        /// kind; the comment gives that kind.
        enum DAZDriverPropertyKey : int32_t
        {
            DAZ_DRIVER_PROP_ACTIVE_ENVIRONMENTS = 1,             // uint16
            DAZ_DRIVER_PROP_ASYNC_MODE = 2,                      // uint32
            DAZ_DRIVER_PROP_DRIVER_NAME = 3,                     // wide string
            DAZ_DRIVER_PROP_DRIVER_ODBC_VER = 4,                 // wide string
            DAZ_DRIVER_PROP_DRIVER_VERSION = 5,                  // wide string
            DAZ_DRIVER_PROP_FILE_USAGE = 6,                      // uint16
            DAZ_DRIVER_PROP_RETRIEVE_DATA_FOR_LENGTH = 7,        // int32
            DAZ_DRIVER_PROP_PUSH_PARAM_DATA_CHUNK_SIZE = 8,      // int32
            DAZ_DRIVER_PROP_RETRIEVE_DATA_CHUNK_SIZE = 9,        // int32
            DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE = 10,      // int32
            DAZ_DRIVER_PROP_INTERFACE_CONFORMANCE = 11,          // uint32
            DAZ_DRIVER_PROP_GETDATA_ANY_ORDER = 12,              // int16
            DAZ_DRIVER_PROP_STANDARD_CLI_CONFORMANCE = 13,       // uint32
            DAZ_DRIVER_PROP_DATABASE_CHAR_ENCODING = 14,         // int16 (EncodingType)
            DAZ_DRIVER_PROP_DATABASE_WCHAR_ENCODING = 15,        // int16 (EncodingType)
            DAZ_DRIVER_PROP_XOPEN_CLI_YEAR = 16,                 // wide string
            DAZ_DRIVER_PROP_KEEP_NUMSTRING_LEADING_ZERO = 17,    // uint32
            DAZ_DRIVER_PROP_MEM_STRATEGY = 18,                   // uint16
            DAZ_DRIVER_PROP_MEM_LIMIT = 19,                      // uint64
            DAZ_DRIVER_PROP_USE_CREDENTIAL_FACTORY = 20,         // uint32
            DAZ_DRIVER_PROP_PAD_INTERVAL_LEADING_FIELD = 21,     // uint32
            DAZ_DRIVER_PROP_CATALOG_RESTRICTION_FLAG = 22,       // uint32
            DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT = 23,          // uint16
            DAZ_DRIVER_PROP_RESERVED_24 = 24,                    // wide string
            DAZ_DRIVER_PROP_KEEP_ZERO_TIMESTAMP_FRACTION = 25,   // uint32
            DAZ_DRIVER_PROP_KEEP_ZERO_TIME_FRACTION = 26,        // uint32
            DAZ_DRIVER_PROP_NUMSTRING_TRUNCATE_ZERO = 27,        // uint32
            DAZ_DRIVER_PROP_ASYNC_DBC_FUNCTIONS = 28,            // uint32
            DAZ_DRIVER_PROP_ALLOW_INCREASED_STMT_CONC = 29,      // uint32
            DAZ_DRIVER_PROP_DESCRIBE_DIGITS_FROM_PRECISION = 30, // uint32
            DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT = 31,            // uint64
            DAZ_DRIVER_PROP_REENCODE_BINARY_CHAR_OUTPUT = 32,    // uint32
            DAZ_DRIVER_PROP_ENCRYPT_SWAP_FILE = 33,              // uint32
            DAZ_DRIVER_PROP_UPDATE_CONN_SETTINGS = 34,           // uint32
            DAZ_DRIVER_PROP_IMMEDIATE_AUTOCOMMIT_OFF = 35,       // uint32
            DAZ_DRIVER_PROP_CURSOR_STATE_ON_RESULT_SET = 36,     // uint32
            DAZ_DRIVER_PROP_ACCEPT_TRANSLATE_ATTRS = 37,         // uint32
            DAZ_DRIVER_PROP_RESERVED_38 = 38,                    // uint32
            DAZ_DRIVER_PROP_USE_STDLIB_STRTOD = 39,              // uint32
            DAZ_DRIVER_PROP_LOG_STATEMENT_TEXT = 40              // int32
        };
    }
}

#endif
