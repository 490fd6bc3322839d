// Rows of the eight integer types.

#include "SqlToSqlTable.h"

#include "BinaryCvt.h"
#include "BitCvt.h"
#include "NumToIntervalCvt.h"
#include "NumberToTextCvt.h"
#include "NumericCvt.h"

#include <limits>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// Whether every value of S is a value of T.
            template <class S, class T>
            constexpr bool Widens()
            {
                // The bounds are compared through SqlToSqlCmpLess because a plain < on mixed signs
                // would turn a negative bound into a large unsigned value. For example unsigned
                // char widens to short, as 0 >= -32768 and 255 <= 32767, but signed char does not
                // widen to unsigned int, as -128 lies below 0.
                return !SqlToSqlCmpLess(std::numeric_limits<S>::min(), std::numeric_limits<T>::min()) &&
                       !SqlToSqlCmpLess(std::numeric_limits<T>::max(), std::numeric_limits<S>::max());
            }

            /// The class of an integer pair, by which bounds the source can cross.
            template <class S, class T>
            constexpr SqlToSqlBuilderFunc IntegerPairCell()
            {
                // The order of the tests carries the meaning. Once equal and widening pairs are
                // gone, an unsigned source can only pass the upper bound, since its minimum is 0.
                // A signed source into an unsigned type of at least its size, such as short into
                // unsigned int, can only pass the lower bound. What is left can cross both: int
                // into unsigned char must refuse -1 as well as 300.
                if constexpr (std::is_same<S, T>::value)
                    return SqlToSqlCellOf<IdentFixedLenCvt<S>>();
                else if constexpr (Widens<S, T>())
                    return SqlToSqlCellOf<NumToNumCvt<S, T>>();
                else if constexpr (std::is_unsigned<S>::value)
                    return SqlToSqlCellOf<NumToNumMaxCvt<S, T>>();
                else if constexpr (std::is_unsigned<T>::value && (sizeof(T) >= sizeof(S)))
                    return SqlToSqlCellOf<NumToNumMinCvt<S, T>>();
                else
                    return SqlToSqlCellOf<NumToNumRangeCvt<S, T>>();
            }

            // Here the SQL type is called Source, because S names its C++ value type, which is
            // what the converter classes and IntegerPairCell take.
            template <TDWType Source, TDWType T>
            struct IntegerRule
            {
                typedef SqlToSqlRepOf<Source> S;
                static constexpr bool SIGNED = std::is_signed<S>::value;

                static constexpr SqlToSqlBuilderFunc Get()
                {
                    // Signed and unsigned sources have separate text classes, so the SIGNED test
                    // must come first for each width. Floating-point targets skip IntegerPairCell:
                    // even a 64-bit integer is within the range of float, about 3.4e38, so no
                    // bound can be crossed, though digits may be rounded. Date, time, timestamp
                    // and GUID targets end in nullptr.
                    if constexpr (SqlToSqlIsNarrowChar(T) && SIGNED)
                        return SqlToSqlCellOf<NumToCharCvt<S>>();
                    else if constexpr (SqlToSqlIsNarrowChar(T))
                        return SqlToSqlCellOf<UNumToCharCvt<S>>();
                    else if constexpr (SqlToSqlIsWideChar(T) && SIGNED)
                        return SqlToSqlCellOf<NumToWCharCvt<S>>();
                    else if constexpr (SqlToSqlIsWideChar(T))
                        return SqlToSqlCellOf<UNumToWCharCvt<S>>();
                    else if constexpr (TDW_SQL_BIT == T)
                        return SqlToSqlCellOf<NumToBitCvt<S>>();
                    else if constexpr (SqlToSqlIsBinary(T))
                        return SqlToSqlCellOf<FixedToBinaryCvt<S>>();
                    else if constexpr (SqlToSqlIsExact(T))
                        return SqlToSqlCellOf<NumToKDNExactNumCvt<S>>();
                    else if constexpr (SqlToSqlIsInteger(T))
                        return IntegerPairCell<S, SqlToSqlRepOf<T>>();
                    else if constexpr (SqlToSqlIsApprox(T))
                        return SqlToSqlCellOf<NumToNumCvt<S, SqlToSqlRepOf<T>>>();
                    else if constexpr (SqlToSqlIsSingleField(T))
                        return SqlToSqlCellOf<NumToSingleFieldIntervalCvt<S, T>>();
                    else if constexpr (TDW_SQL_INTERVAL_SECOND == T)
                        return SqlToSqlCellOf<NumToSecondIntervalCvt<S>>();
                    else if constexpr (SqlToSqlIsMultiField(T))
                        return SqlToSqlCellOf<NumToIntervalCvt>();
                    else
                        return nullptr;
                }
            };

            // The order of the rows is free, because each row carries its own source type and is
            // copied to that place in the table.
            constexpr SqlToSqlRow s_integerRows[] = {
                SqlToSqlMakeRow<IntegerRule, TDW_SQL_STINYINT>(),  SqlToSqlMakeRow<IntegerRule, TDW_SQL_UTINYINT>(),
                SqlToSqlMakeRow<IntegerRule, TDW_SQL_SSMALLINT>(), SqlToSqlMakeRow<IntegerRule, TDW_SQL_USMALLINT>(),
                SqlToSqlMakeRow<IntegerRule, TDW_SQL_SINTEGER>(),  SqlToSqlMakeRow<IntegerRule, TDW_SQL_UINTEGER>(),
                SqlToSqlMakeRow<IntegerRule, TDW_SQL_SBIGINT>(),   SqlToSqlMakeRow<IntegerRule, TDW_SQL_UBIGINT>()};
        }

        void FillSqlToSqlIntegerRows(SqlToSqlConverterTable& io_table)
        {
            SqlToSqlCopyRows(s_integerRows, io_table);
        }
    }
}
