/*
 * Leads from an interval kind known only at run time to the code compiled for it. One macro list
 * of kinds generates the cases of both switches, and each case calls a template instantiated for
 * its kind: one reports the kind's shape, the other writes unit-indexed fields into the kind's
 * record and checks them. No state is kept between calls. A kind outside the list aborts in either
 * function.
 */
#include "IntervalKinds.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Treats in_buffer as the record of kind K, so the buffer needs that record's size and
            // alignment. The record is overwritten before the check, so after a false return the
            // invalid value is already in the buffer.
            template <TDWType K>
            bool Store(const SqlToSqlIntervalFields& in_fields, void* in_buffer)
            {
                typename SqlToSqlIntervalKind<K>::Value& value =
                    *static_cast<typename SqlToSqlIntervalKind<K>::Value*>(in_buffer);
                SqlToSqlWriteInterval<K>(in_fields, value);
                // The check sees the fields after narrowing to 32 bits, so units have to be below
                // 2^32 beforehand: 4294967296 would arrive here as 0.
                return value.IsValid();
            }
        }

// A kind added here also needs its SqlToSqlIntervalKind specialization, or the templates do not
// compile. One that is specialized but not listed compiles and aborts at run time.
#define SQLTOSQL_EACH_INTERVAL_KIND(APPLY)                                                                             \
    APPLY(TDW_SQL_INTERVAL_DAY)                                                                                        \
    APPLY(TDW_SQL_INTERVAL_DAY_TO_HOUR)                                                                                \
    APPLY(TDW_SQL_INTERVAL_DAY_TO_MINUTE)                                                                              \
    APPLY(TDW_SQL_INTERVAL_DAY_TO_SECOND)                                                                              \
    APPLY(TDW_SQL_INTERVAL_HOUR)                                                                                       \
    APPLY(TDW_SQL_INTERVAL_HOUR_TO_MINUTE)                                                                             \
    APPLY(TDW_SQL_INTERVAL_HOUR_TO_SECOND)                                                                             \
    APPLY(TDW_SQL_INTERVAL_MINUTE)                                                                                     \
    APPLY(TDW_SQL_INTERVAL_MINUTE_TO_SECOND)                                                                           \
    APPLY(TDW_SQL_INTERVAL_MONTH)                                                                                      \
    APPLY(TDW_SQL_INTERVAL_SECOND)                                                                                     \
    APPLY(TDW_SQL_INTERVAL_YEAR)                                                                                       \
    APPLY(TDW_SQL_INTERVAL_YEAR_TO_MONTH)

        SqlToSqlKindInfo SqlToSqlKindInfoOf(TDWType in_kind)
        {
            switch (in_kind)
            {
// The explicit template argument selects the constexpr overload without parameters, not this
// function again.
#define SQLTOSQL_INFO_CASE(kind)                                                                                       \
    case kind:                                                                                                         \
        return SqlToSqlKindInfoOf<kind>();
                SQLTOSQL_EACH_INTERVAL_KIND(SQLTOSQL_INFO_CASE)
#undef SQLTOSQL_INFO_CASE
            default:
                break;
            }
            KD_ABORT("Assertion Failed: %s", "interval kind");
        }

        bool SqlToSqlStoreInterval(TDWType in_kind, const SqlToSqlIntervalFields& in_fields, void* in_buffer)
        {
            KD_ASSERT(in_buffer);
            switch (in_kind)
            {
#define SQLTOSQL_STORE_CASE(kind)                                                                                      \
    case kind:                                                                                                         \
        return Store<kind>(in_fields, in_buffer);
                SQLTOSQL_EACH_INTERVAL_KIND(SQLTOSQL_STORE_CASE)
#undef SQLTOSQL_STORE_CASE
            default:
                break;
            }
            KD_ABORT("Assertion Failed: %s", "interval kind");
        }

#undef SQLTOSQL_EACH_INTERVAL_KIND
    }
}
