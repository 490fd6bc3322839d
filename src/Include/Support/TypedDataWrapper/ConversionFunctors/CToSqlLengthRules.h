#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLLENGTHRULES_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLLENGTHRULES_H

// How a single-value C-to-SQL converter sizes its SQL value before the functor runs: the declared
// target length of each (C type, SQL type) pair, and the size of every fixed-size SQL value.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlTraits.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        enum class CToSqlLengthRule : uint8_t
        {
            FIXED,              ///< the fixed value size of the target (1 for C BIT into narrow text)
            BUILDER,            ///< the target length the builder computed
            SOURCE_BOUNDED,     ///< the source octet length, capped by the column capacity
            HEX_DIGIT_PAIRS,    ///< complete pairs of source code units, capped by the column capacity
            TRANSCODING_BOUND,  ///< the largest size the source can take in the target encoding, capped
            WIDE_GUID_TEXT,     ///< 36 code units of the target encoding
            ONE_WIDE_CHARACTER, ///< one code unit of the target encoding
            BINARY_IMAGE        ///< C BINARY into a fixed-size value: no functor, the bytes are the value
        };

        /// The largest length a SQL value can hold.
        constexpr uint64_t CTOSQL_MAX_TARGET_LENGTH = 0xFFFFFFFFull;

        /// The bytes of the SQL value of a fixed-size type.
        template <TDWType S>
        constexpr uint32_t CToSqlFixedSize()
        {
            return static_cast<uint32_t>(sizeof(typename SqlValueOf<S>::Type));
        }

        static_assert(1 == CToSqlFixedSize<TDW_SQL_BIT>() && 2 == CToSqlFixedSize<TDW_SQL_SSMALLINT>() &&
                          4 == CToSqlFixedSize<TDW_SQL_REAL>() && 8 == CToSqlFixedSize<TDW_SQL_DOUBLE>(),
                      "scalar value sizes");
        static_assert(68 == CToSqlFixedSize<TDW_SQL_NUMERIC>(), "the exact numeric value record");
        static_assert(6 == CToSqlFixedSize<TDW_SQL_TYPE_DATE>() && 12 == CToSqlFixedSize<TDW_SQL_TYPE_TIME>() &&
                          16 == CToSqlFixedSize<TDW_SQL_TYPE_TIMESTAMP>() && 20 == CToSqlFixedSize<TDW_SQL_GUID>(),
                      "date, time, timestamp and GUID value records");
        static_assert(8 == CToSqlFixedSize<TDW_SQL_INTERVAL_DAY>() &&
                          12 == CToSqlFixedSize<TDW_SQL_INTERVAL_SECOND>() &&
                          12 == CToSqlFixedSize<TDW_SQL_INTERVAL_YEAR_TO_MONTH>() &&
                          16 == CToSqlFixedSize<TDW_SQL_INTERVAL_DAY_TO_MINUTE>() &&
                          20 == CToSqlFixedSize<TDW_SQL_INTERVAL_HOUR_TO_SECOND>() &&
                          24 == CToSqlFixedSize<TDW_SQL_INTERVAL_DAY_TO_SECOND>(),
                      "interval value records");

        /// The rule of a pair of the builder table (text-to-text pairs choose theirs when built).
        constexpr CToSqlLengthRule GetCToSqlLengthRule(TDWType in_source, TDWType in_target)
        {
            const bool text = IsNarrowTextSql(in_target) || IsWideTextSql(in_target);
            if (!IsVariableSql(in_target))
            {
                return (TDW_C_BINARY == in_source) ? CToSqlLengthRule::BINARY_IMAGE : CToSqlLengthRule::FIXED;
            }
            if (TDW_C_BINARY == in_source)
            {
                return CToSqlLengthRule::SOURCE_BOUNDED;
            }
            if (TDW_C_CHAR == in_source || TDW_C_WCHAR == in_source)
            {
                return text ? CToSqlLengthRule::SOURCE_BOUNDED : CToSqlLengthRule::HEX_DIGIT_PAIRS;
            }
            if (TDW_C_BIT == in_source)
            {
                return IsWideTextSql(in_target) ? CToSqlLengthRule::ONE_WIDE_CHARACTER : CToSqlLengthRule::FIXED;
            }
            if (TDW_C_GUID == in_source && IsWideTextSql(in_target))
            {
                return CToSqlLengthRule::WIDE_GUID_TEXT;
            }
            return CToSqlLengthRule::BUILDER;
        }

        /// The column's length times a per-character byte count, saturating instead of wrapping.
        constexpr uint64_t CToSqlColumnBytes(uint64_t in_length, uint64_t in_bytesPerCharacter)
        {
            return (0 != in_bytesPerCharacter && in_length > UINT64_MAX / in_bytesPerCharacter)
                       ? UINT64_MAX
                       : in_length * in_bytesPerCharacter;
        }

        /// A computed length capped by a column capacity (0: not limited).
        constexpr uint64_t CToSqlCapped(uint64_t in_length, uint64_t in_capacity)
        {
            return (0 != in_capacity && in_capacity < in_length) ? in_capacity : in_length;
        }
    }
}

#endif
