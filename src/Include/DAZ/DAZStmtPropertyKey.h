#ifndef KADRO_DAZ_DAZSTMTPROPERTYKEY_H
#define KADRO_DAZ_DAZSTMTPROPERTYKEY_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// The keys of a statement's properties. The limit keys (100 to 107) narrow the values a
        /// statement accepts for the key they belong to; a maximum of 0 means no maximum.
        enum DAZStmtPropertyKey : int32_t
        {
            DAZ_STMT_ALL = 0,
            DAZ_STMT_MAX_LENGTH = 1,
            DAZ_STMT_MAX_ROWS = 2,
            DAZ_STMT_QUERY_TIMEOUT = 3,
            DAZ_STMT_ADVANCED_CURSOR_TYPES = 4,
            DAZ_STMT_RETRIEVE_DATA = 5,
            DAZ_STMT_ROWSET_SIZE = 6,
            DAZ_STMT_MAX_LENGTH_MAX_LIMIT = 100,
            DAZ_STMT_MAX_LENGTH_MIN_LIMIT = 101,
            DAZ_STMT_MAX_ROWS_MAX_LIMIT = 102,
            DAZ_STMT_MAX_ROWS_MIN_LIMIT = 103,
            DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT = 104,
            DAZ_STMT_QUERY_TIMEOUT_MIN_LIMIT = 105,
            DAZ_STMT_ROWSET_SIZE_MAX_LIMIT = 106,
            DAZ_STMT_ROWSET_SIZE_MIN_LIMIT = 107,
            DAZ_STMT_NOSCAN = 108
        };

        /// The longest query time-out (DAZ_STMT_QUERY_TIMEOUT) a wait counts, in seconds: a longer
        /// one is taken as a year, so that a deadline on the clock cannot overflow.
        constexpr uint64_t DAZ_QUERY_TIMEOUT_CAP_SECONDS = 366ULL * 24 * 3600;

        /// The two keys that bound the values of one statement property.
        struct DAZStmtPropertyLimitKeys
        {
            DAZStmtPropertyKey m_maxKey;
            DAZStmtPropertyKey m_minKey;
        };
    }
}

#endif
