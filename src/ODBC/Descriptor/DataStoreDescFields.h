#ifndef KADRO_ODBC_DESCRIPTOR_DATASTOREDESCFIELDS_H
#define KADRO_ODBC_DESCRIPTOR_DATASTOREDESCFIELDS_H

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        // The data store's descriptor fields, besides ODBC's, in the driver-specific range.

        /// The value's data source type (16-bit), named "SQL_DESC_DATA_SOURCE_TYPE".
        constexpr int16_t DESC_DATA_SOURCE_TYPE = 16385;
        /// The value's character encoding, an EncodingType number (32-bit).
        constexpr int16_t DESC_ENCODING = 16386;
        /// The data type version (16-bit).
        constexpr int16_t DESC_DATA_TYPE_VERSION = 16387;
    }
}

#endif
