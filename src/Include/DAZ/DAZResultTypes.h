#ifndef KADRO_DAZ_DAZRESULTTYPES_H
#define KADRO_DAZ_DAZRESULTTYPES_H

// The fixed values of the row retrieval contract, which other layers compare against.

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        enum DAZResultType : int32_t
        {
            ROW_COUNT = 0, ///< a count of affected rows only
            RESULT_SET = 1 ///< rows and columns
        };

        /// Only moving to the next row is ever asked for; the bases reject any other number.
        enum DAZDirection : int32_t
        {
            DAZ_DIR_NEXT = 2
        };

        /// Only forward-only cursors are ever asked for; the bases reject any other number.
        enum DAZCursorType : int32_t
        {
            DAZ_FORWARD_ONLY = 0
        };

        /// No row count is known.
        constexpr uint64_t ROW_COUNT_UNKNOWN = UINT64_MAX;

        /// As a maximum size: deliver everything that remains of a value.
        constexpr int64_t RETRIEVE_ALL_DATA = -1;
    }
}

#endif
