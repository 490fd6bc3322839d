// Rows of BIT, the exact numerics and the floating-point types.

#include "SqlToSqlTable.h"

#include "BinaryCvt.h"
#include "BitCvt.h"
#include "NumToIntervalCvt.h"
#include "NumberToTextCvt.h"
#include "NumericCvt.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// What every number source does into an interval.
            template <class V, TDWType T>
            constexpr SqlToSqlBuilderFunc NumberToIntervalCell()
            {
                // Final step of BitRule and ExactRule, so it is also asked about date, time,
                // timestamp and GUID targets and must answer nullptr for them. ApproxRule has
                // interval branches of its own. NumToIntervalCvt takes no template argument, so
                // one class serves every multi-field kind and every number source.
                if constexpr (SqlToSqlIsSingleField(T))
                    return SqlToSqlCellOf<NumToSingleFieldIntervalCvt<V, T>>();
                else if constexpr (TDW_SQL_INTERVAL_SECOND == T)
                    return SqlToSqlCellOf<NumToSecondIntervalCvt<V>>();
                else if constexpr (SqlToSqlIsMultiField(T))
                    return SqlToSqlCellOf<NumToIntervalCvt>();
                else
                    return nullptr;
            }

            // S is not read, because BIT is the only source, but the parameter must stay:
            // SqlToSqlMakeRow accepts only rules with two TDWType parameters.
            template <TDWType S, TDWType T>
            struct BitRule
            {
                static constexpr SqlToSqlBuilderFunc Get()
                {
                    // BitCvt tells its targets apart by the argument alone: unsigned char* stands
                    // for the binary types and plain unsigned char for UTINYINT, so the star
                    // matters. The BIT target needs its own branch, as SqlToSqlRep has no entry
                    // for BIT and would give void.
                    if constexpr (SqlToSqlIsNarrowChar(T))
                        return SqlToSqlCellOf<BitCvt<char*>>();
                    else if constexpr (SqlToSqlIsWideChar(T))
                        return SqlToSqlCellOf<BitCvt<wchar_t*>>();
                    else if constexpr (TDW_SQL_BIT == T)
                        return SqlToSqlCellOf<IdentFixedLenCvt<unsigned char>>();
                    else if constexpr (SqlToSqlIsBinary(T))
                        return SqlToSqlCellOf<BitCvt<unsigned char*>>();
                    else if constexpr (SqlToSqlIsExact(T) || SqlToSqlIsInteger(T) || SqlToSqlIsApprox(T))
                        return SqlToSqlCellOf<BitCvt<SqlToSqlRepOf<T>>>();
                    else
                        return NumberToIntervalCell<unsigned char, T>();
                }
            };

            // S is not read here either, so the NUMERIC and DECIMAL rows hold the same cells.
            template <TDWType S, TDWType T>
            struct ExactRule
            {
                static constexpr SqlToSqlBuilderFunc Get()
                {
                    // Integer and floating-point targets share one class template, without the
                    // choice by bounds that integer sources get. The last branch passes every
                    // remaining target on, including those that have no converter.
                    if constexpr (SqlToSqlIsNarrowChar(T))
                        return SqlToSqlCellOf<KDNExactNumToCharCvt>();
                    else if constexpr (SqlToSqlIsWideChar(T))
                        return SqlToSqlCellOf<KDNExactNumToWCharCvt>();
                    else if constexpr (TDW_SQL_BIT == T)
                        return SqlToSqlCellOf<NumToBitCvt<TDWExactNumericType>>();
                    else if constexpr (SqlToSqlIsBinary(T))
                        return SqlToSqlCellOf<FixedToBinaryCvt<TDWExactNumericType>>();
                    else if constexpr (SqlToSqlIsExact(T))
                        return SqlToSqlCellOf<KDNExactNumToKDNExactNumCvt>();
                    else if constexpr (SqlToSqlIsInteger(T) || SqlToSqlIsApprox(T))
                        return SqlToSqlCellOf<KDNExactNumToNumCvt<SqlToSqlRepOf<T>>>();
                    else
                        return NumberToIntervalCell<TDWExactNumericType, T>();
                }
            };

            template <TDWType S, TDWType T>
            struct ApproxRule
            {
                // REAL gives float, while FLOAT and DOUBLE both give double, so the last two
                // sources get identical rows.
                typedef SqlToSqlRepOf<S> F;

                static constexpr SqlToSqlBuilderFunc Get()
                {
                    // Unlike the other number sources, SECOND is handled together with the
                    // single-field kinds, by a class that takes the target kind as an argument.
                    // SqlToSqlIsSingleField is false for SECOND, so it has to be named in that
                    // test.
                    if constexpr (SqlToSqlIsNarrowChar(T))
                        return SqlToSqlCellOf<ApproxNumToCharCvt<F>>();
                    else if constexpr (SqlToSqlIsWideChar(T))
                        return SqlToSqlCellOf<ApproxNumToWCharCvt<F>>();
                    else if constexpr (TDW_SQL_BIT == T)
                        return SqlToSqlCellOf<ApproxNumToBitCvt<F>>();
                    else if constexpr (SqlToSqlIsBinary(T))
                        return SqlToSqlCellOf<FixedToBinaryCvt<F>>();
                    else if constexpr (SqlToSqlIsExact(T))
                        return SqlToSqlCellOf<NumToKDNExactNumCvt<F>>();
                    else if constexpr (SqlToSqlIsInteger(T))
                        return SqlToSqlCellOf<ApproxNumToNumCvt<F, SqlToSqlRepOf<T>>>();
                    else if constexpr (SqlToSqlIsApprox(T))
                    {
                        // Compares representations and not SQL types, so FLOAT to DOUBLE counts as
                        // identical. REAL to DOUBLE widens, and every float is exactly a double,
                        // so the plain number class is enough. Only double to float, such as
                        // DOUBLE to REAL, reaches DoubleToSingleCvt.
                        typedef SqlToSqlRepOf<T> G;
                        if constexpr (std::is_same<F, G>::value)
                            return SqlToSqlCellOf<IdentFixedLenCvt<F>>();
                        else if constexpr (std::is_same<F, float>::value)
                            return SqlToSqlCellOf<NumToNumCvt<float, double>>();
                        else
                            return SqlToSqlCellOf<DoubleToSingleCvt>();
                    }
                    else if constexpr (SqlToSqlIsSingleField(T) || (TDW_SQL_INTERVAL_SECOND == T))
                        return SqlToSqlCellOf<ApproxNumToSingleFieldIntervalCvt<F, T>>();
                    else if constexpr (SqlToSqlIsMultiField(T))
                        return SqlToSqlCellOf<NumToIntervalCvt>();
                    else
                        return nullptr;
                }
            };

            // Each source must be paired with the rule of its group: SqlToSqlMakeRow does not
            // check this, and since ExactRule ignores S, a wrong pairing there would compile.
            constexpr SqlToSqlRow s_numericRows[] = {
                SqlToSqlMakeRow<BitRule, TDW_SQL_BIT>(),       SqlToSqlMakeRow<ExactRule, TDW_SQL_NUMERIC>(),
                SqlToSqlMakeRow<ExactRule, TDW_SQL_DECIMAL>(), SqlToSqlMakeRow<ApproxRule, TDW_SQL_REAL>(),
                SqlToSqlMakeRow<ApproxRule, TDW_SQL_FLOAT>(),  SqlToSqlMakeRow<ApproxRule, TDW_SQL_DOUBLE>()};
        }

        // Fills the BIT row too, although the name speaks only of exact and approximate types.
        void FillSqlToSqlExactAndApproxRows(SqlToSqlConverterTable& io_table)
        {
            SqlToSqlCopyRows(s_numericRows, io_table);
        }
    }
}
