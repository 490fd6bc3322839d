#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_SQLTOCFRAME_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_SQLTOCFRAME_H

// What every SQL-to-C functor shares: the value type behind each SQL type, the C value behind
// each C type, the ODBC interval layout, the capacity rule for signed lengths, unaligned loads
// and stores, and the few ways results are posted. Application buffers and column segments may
// be unaligned, so values are always moved with memcpy.

#include "Support/EncodingType.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCCatalogue.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// The body of a family of functors; each family header specialises it.
        template <SqlToCFamily F>
        struct SqlToCFamilyBody;

        namespace SqlToC
        {
            /// Size of the ODBC numeric structure and of the ODBC interval structure.
            const int64_t C_NUMERIC_SIZE = 19;
            const int64_t C_INTERVAL_SIZE = 28;

            /// A signed length read as a capacity: -n counts as n, the six most negative values as 0.
            inline int64_t Capacity(int64_t in_length)
            {
                return ConvHelpers::AbsLength(in_length);
            }

            /// An unsigned metadata length as a signed one, saturated.
            inline int64_t ToSigned(uint64_t in_value)
            {
                return (in_value > static_cast<uint64_t>(INT64_MAX)) ? INT64_MAX : static_cast<int64_t>(in_value);
            }

            /// A negative length as 0.
            inline int64_t NonNegative(int64_t in_length)
            {
                return (in_length < 0) ? 0 : in_length;
            }

            /// The source value: copied out for plain types, referenced for the exact numeric (whose
            /// copy constructor changes the value's invalid mark).
            template <typename V>
            inline V Load(const void* in_source)
            {
                static_assert(std::is_trivially_copyable<V>::value, "plain values only");
                V value;
                std::memcpy(static_cast<void*>(&value), in_source, sizeof(V));
                return value;
            }

            template <typename V>
            inline void Store(void* out_target, const V& in_value)
            {
                static_assert(std::is_trivially_copyable<V>::value, "plain values only");
                std::memcpy(out_target, static_cast<const void*>(&in_value), sizeof(V));
            }

            /// The ODBC SQL_INTERVAL_STRUCT: type code, sign, then year and month or day, hour,
            /// minute, second and fraction.
            struct CInterval
            {
                int32_t m_type = 0;
                int16_t m_sign = 0;
                int16_t m_padding = 0;
                uint32_t m_fields[5] = {0, 0, 0, 0, 0};
            };
            static_assert(sizeof(CInterval) == 28, "the ODBC interval layout");

            /// Field indexes of CInterval::m_fields.
            enum CIntervalField : int
            {
                CIF_YEAR = 0,
                CIF_MONTH = 1,
                CIF_DAY = 0,
                CIF_HOUR = 1,
                CIF_MINUTE = 2,
                CIF_SECOND = 3,
                CIF_FRACTION = 4
            };

            /// The C DATE, TIME and TIMESTAMP structures.
            struct CDate
            {
                int16_t m_year;
                uint16_t m_month;
                uint16_t m_day;
            };
            struct CTime
            {
                uint16_t m_hour;
                uint16_t m_minute;
                uint16_t m_second;
            };
            struct CTimestamp
            {
                int16_t m_year;
                uint16_t m_month;
                uint16_t m_day;
                uint16_t m_hour;
                uint16_t m_minute;
                uint16_t m_second;
                uint32_t m_fraction;
            };
            static_assert(sizeof(CDate) == 6 && sizeof(CTime) == 6 && sizeof(CTimestamp) == 16, "ODBC layouts");

            /// Interval units from the largest: day-time and year-month kinds never mix.
            enum IntervalUnit : int
            {
                UNIT_DAY = 0,
                UNIT_HOUR = 1,
                UNIT_MINUTE = 2,
                UNIT_SECOND = 3,
                UNIT_YEAR = 4,
                UNIT_MONTH = 5
            };

            /// One interval kind: its ODBC code, leading and lowest units.
            struct IntervalKind
            {
                int16_t m_code;
                IntervalUnit m_lead;
                IntervalUnit m_low;

                constexpr bool IsYearMonth() const { return UNIT_YEAR <= m_lead; }
                constexpr bool HasSeconds() const { return UNIT_SECOND == m_low; }
                constexpr bool IsSingleField() const { return m_lead == m_low; }
            };

            /// The kind of a SQL or C interval type; code 0 for other types.
            constexpr IntervalKind GetIntervalKind(TDWType in_type)
            {
                switch (in_type)
                {
                case TDW_SQL_INTERVAL_YEAR:
                case TDW_C_INTERVAL_YEAR:
                    return {1, UNIT_YEAR, UNIT_YEAR};
                case TDW_SQL_INTERVAL_MONTH:
                case TDW_C_INTERVAL_MONTH:
                    return {2, UNIT_MONTH, UNIT_MONTH};
                case TDW_SQL_INTERVAL_DAY:
                case TDW_C_INTERVAL_DAY:
                    return {3, UNIT_DAY, UNIT_DAY};
                case TDW_SQL_INTERVAL_HOUR:
                case TDW_C_INTERVAL_HOUR:
                    return {4, UNIT_HOUR, UNIT_HOUR};
                case TDW_SQL_INTERVAL_MINUTE:
                case TDW_C_INTERVAL_MINUTE:
                    return {5, UNIT_MINUTE, UNIT_MINUTE};
                case TDW_SQL_INTERVAL_SECOND:
                case TDW_C_INTERVAL_SECOND:
                    return {6, UNIT_SECOND, UNIT_SECOND};
                case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
                case TDW_C_INTERVAL_YEAR_TO_MONTH:
                    return {7, UNIT_YEAR, UNIT_MONTH};
                case TDW_SQL_INTERVAL_DAY_TO_HOUR:
                case TDW_C_INTERVAL_DAY_TO_HOUR:
                    return {8, UNIT_DAY, UNIT_HOUR};
                case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
                case TDW_C_INTERVAL_DAY_TO_MINUTE:
                    return {9, UNIT_DAY, UNIT_MINUTE};
                case TDW_SQL_INTERVAL_DAY_TO_SECOND:
                case TDW_C_INTERVAL_DAY_TO_SECOND:
                    return {10, UNIT_DAY, UNIT_SECOND};
                case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
                case TDW_C_INTERVAL_HOUR_TO_MINUTE:
                    return {11, UNIT_HOUR, UNIT_MINUTE};
                case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
                case TDW_C_INTERVAL_HOUR_TO_SECOND:
                    return {12, UNIT_HOUR, UNIT_SECOND};
                case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
                case TDW_C_INTERVAL_MINUTE_TO_SECOND:
                    return {13, UNIT_MINUTE, UNIT_SECOND};
                default:
                    return {0, UNIT_DAY, UNIT_DAY};
                }
            }

            /// The CInterval field that holds a unit.
            constexpr int GetCIntervalField(IntervalUnit in_unit)
            {
                return (UNIT_YEAR == in_unit)    ? CIF_YEAR
                       : (UNIT_MONTH == in_unit) ? CIF_MONTH
                                                 : static_cast<int>(in_unit);
            }

            constexpr bool IsCharacterSource(TDWType in_type)
            {
                return (TDW_SQL_CHAR <= in_type) && (in_type <= TDW_SQL_WLONGVARCHAR);
            }
            constexpr bool IsWideCharacterSource(TDWType in_type)
            {
                return (TDW_SQL_WCHAR <= in_type) && (in_type <= TDW_SQL_WLONGVARCHAR);
            }
            constexpr bool IsBinarySource(TDWType in_type)
            {
                return (TDW_SQL_BINARY <= in_type) && (in_type <= TDW_SQL_LONGVARBINARY);
            }
            constexpr bool IsIntervalSource(TDWType in_type)
            {
                return (TDW_SQL_INTERVAL_DAY <= in_type) && (in_type <= TDW_SQL_INTERVAL_YEAR_TO_MONTH);
            }
            constexpr bool IsCInteger(TDWType in_type)
            {
                return (TDW_C_STINYINT <= in_type) && (in_type <= TDW_C_LONG);
            }
            constexpr bool IsCInterval(TDWType in_type)
            {
                return (TDW_C_INTERVAL_DAY <= in_type) && (in_type <= TDW_C_INTERVAL_YEAR_TO_MONTH);
            }

            /// The value type in which the driver holds a SQL type (void for bytes).
            template <TDWType S>
            struct SqlValue
            {
                typedef void type;
            };
            // clang-format off
            template <> struct SqlValue<TDW_SQL_BIT> { typedef uint8_t type; };
            template <> struct SqlValue<TDW_SQL_NUMERIC> { typedef TDWExactNumericType type; };
            template <> struct SqlValue<TDW_SQL_DECIMAL> { typedef TDWExactNumericType type; };
            template <> struct SqlValue<TDW_SQL_STINYINT> { typedef int8_t type; };
            template <> struct SqlValue<TDW_SQL_UTINYINT> { typedef uint8_t type; };
            template <> struct SqlValue<TDW_SQL_SSMALLINT> { typedef int16_t type; };
            template <> struct SqlValue<TDW_SQL_USMALLINT> { typedef uint16_t type; };
            template <> struct SqlValue<TDW_SQL_SINTEGER> { typedef int32_t type; };
            template <> struct SqlValue<TDW_SQL_UINTEGER> { typedef uint32_t type; };
            template <> struct SqlValue<TDW_SQL_SBIGINT> { typedef int64_t type; };
            template <> struct SqlValue<TDW_SQL_UBIGINT> { typedef uint64_t type; };
            template <> struct SqlValue<TDW_SQL_REAL> { typedef float type; };
            template <> struct SqlValue<TDW_SQL_FLOAT> { typedef double type; };
            template <> struct SqlValue<TDW_SQL_DOUBLE> { typedef double type; };
            template <> struct SqlValue<TDW_SQL_TYPE_DATE> { typedef TDWDate type; };
            template <> struct SqlValue<TDW_SQL_TYPE_TIME> { typedef TDWTime type; };
            template <> struct SqlValue<TDW_SQL_TYPE_TIMESTAMP> { typedef TDWTimestamp type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_DAY> { typedef TDWSingleFieldInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_HOUR> { typedef TDWSingleFieldInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_MINUTE> { typedef TDWSingleFieldInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_MONTH> { typedef TDWSingleFieldInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_YEAR> { typedef TDWSingleFieldInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_SECOND> { typedef TDWSecondInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_YEAR_TO_MONTH> { typedef TDWYearMonthInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_DAY_TO_HOUR> { typedef TDWDayHourInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_DAY_TO_MINUTE> { typedef TDWDayMinuteInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_DAY_TO_SECOND> { typedef TDWDaySecondInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_HOUR_TO_MINUTE> { typedef TDWHourMinuteInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_HOUR_TO_SECOND> { typedef TDWHourSecondInterval type; };
            template <> struct SqlValue<TDW_SQL_INTERVAL_MINUTE_TO_SECOND> { typedef TDWMinuteSecondInterval type; };
            template <> struct SqlValue<TDW_SQL_GUID> { typedef TDWGuid type; };

            /// The C value of a fixed-size numeric C type.
            template <TDWType T>
            struct CValue
            {
                typedef void type;
            };
            template <> struct CValue<TDW_C_STINYINT> { typedef int8_t type; };
            template <> struct CValue<TDW_C_UTINYINT> { typedef uint8_t type; };
            template <> struct CValue<TDW_C_TINYINT> { typedef int8_t type; };
            template <> struct CValue<TDW_C_SBIGINT> { typedef int64_t type; };
            template <> struct CValue<TDW_C_UBIGINT> { typedef uint64_t type; };
            template <> struct CValue<TDW_C_SSHORT> { typedef int16_t type; };
            template <> struct CValue<TDW_C_USHORT> { typedef uint16_t type; };
            template <> struct CValue<TDW_C_SHORT> { typedef int16_t type; };
            template <> struct CValue<TDW_C_SLONG> { typedef int32_t type; };
            template <> struct CValue<TDW_C_ULONG> { typedef uint32_t type; };
            template <> struct CValue<TDW_C_LONG> { typedef int32_t type; };
            template <> struct CValue<TDW_C_FLOAT> { typedef float type; };
            template <> struct CValue<TDW_C_DOUBLE> { typedef double type; };
            template <> struct CValue<TDW_C_BIT> { typedef uint8_t type; };
            // clang-format on

            /// Offset of the negative flag in an interval value: after its 32-bit fields.
            template <typename V>
            constexpr size_t IntervalFlagOffset()
            {
                return offsetof(V, m_isNegative);
            }

            // Results. The specifiers follow one convention: an overflow is "too large" for a
            // positive value and "too small" for a negative one; a dropped part is "rounded down"
            // for a positive value and "rounded up" for a negative one.
            inline void PostNumericOutOfRange(IConversionListener& io_listener,
                                              TypeConversionOverflowSpecifier in_specifier)
            {
                io_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_specifier));
            }
            inline void PostNumericOutOfRangeBySign(IConversionListener& io_listener, bool in_isNegative)
            {
                io_listener.Post(ConvHelpers::NumericOutOfRange(in_isNegative));
            }
            inline void PostIntervalFieldOverflow(IConversionListener& io_listener,
                                                  TypeConversionOverflowSpecifier in_specifier)
            {
                io_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(in_specifier));
            }
            inline void PostIntervalFieldOverflowBySign(IConversionListener& io_listener, bool in_isNegative)
            {
                io_listener.Post(ConvHelpers::IntervalOverflow(in_isNegative));
            }
            inline void PostFractionalTruncation(IConversionListener& io_listener,
                                                 TypeConversionFractionalTruncationSpecifier in_specifier)
            {
                io_listener.Post(*ConversionResult::MAKE_FRACTIONAL_TRUNCATION(in_specifier));
            }
            inline void PostFractionalTruncationBySign(IConversionListener& io_listener, bool in_isNegative)
            {
                io_listener.Post(ConvHelpers::FractionalTruncation(in_isNegative));
            }
            inline void PostStringTruncation(IConversionListener& io_listener)
            {
                io_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
            }

            /// Decimal digits of an unsigned value; 1 for 0.
            inline unsigned int DigitCount(uint64_t in_value)
            {
                return NumberConverter::GetNumberOfDigits<unsigned long long>(in_value);
            }

            /// Forwards every result to the caller's listener and notes whether an error (anything
            /// but a truncation warning) went by, for routines that only say so through results.
            class ErrorWatch : public IConversionListener
            {
            public:
                explicit ErrorWatch(IConversionListener& io_listener) : m_listener(io_listener) {}

                void Post(const ConversionResult& in_result) override
                {
                    const ConversionState state = in_result.GetConversionState();
                    m_hasError =
                        m_hasError || ((CONV_STRING_TRUNCATION != state) && (CONV_FRACTIONAL_TRUNCATION != state));
                    m_listener.Post(in_result);
                }

                bool HasError() const { return m_hasError; }

            private:
                IConversionListener& m_listener;
                bool m_hasError = false;
            };

            /// Bytes of one code unit of an encoding: 2 for UTF-16, 4 for UTF-32, else 1.
            uint8_t CodeUnitBytes(EncodingType in_encoding);

            /// Writes in_count 8-bit characters as code units of the encoding, then a zero code unit
            /// when asked, through the process's string converter. Writes nothing and answers false
            /// when the capacity cannot hold it all.
            bool WidenText(const char* in_text, size_t in_count, void* out_target, int64_t in_capacity,
                           EncodingType in_encoding, bool in_terminate);
        }
    }
}

#endif
