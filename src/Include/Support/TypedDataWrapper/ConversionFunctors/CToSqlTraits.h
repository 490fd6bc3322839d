/*
 * Answers compile-time questions about C and SQL types: which group a type belongs to, which C++
 * type stores its value, and how long the text of a C value may get. The group tests compare
 * enumerator ranges and so depend on the order of the members in TDWType. Functors branch on those
 * tests with if constexpr and then name the storage through SqlValueOf; CIntegerOf does the same
 * job for C integers. All of it is types or constants, with no state that changes at run time.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLTRAITS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLTRAITS_H

// Compile-time facts about C and SQL types that the C-to-SQL functors are written against.

#include "Support/TypedDataWrapper/Conversion/IntervalEngine.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        // True for every enumerator from CHAR to LONGVARCHAR, so a member inserted between them in
        // TDWType would count as narrow text. The range tests that follow carry the same
        // condition.
        constexpr bool IsNarrowTextSql(TDWType in_type)
        {
            return in_type >= TDW_SQL_CHAR && in_type <= TDW_SQL_LONGVARCHAR;
        }
        constexpr bool IsWideTextSql(TDWType in_type)
        {
            return in_type >= TDW_SQL_WCHAR && in_type <= TDW_SQL_WLONGVARCHAR;
        }
        constexpr bool IsBinarySql(TDWType in_type)
        {
            return in_type >= TDW_SQL_BINARY && in_type <= TDW_SQL_LONGVARBINARY;
        }
        /// Character and binary SQL values live in a buffer sized by the functor's capacity.
        constexpr bool IsVariableSql(TDWType in_type)
        {
            return IsNarrowTextSql(in_type) || IsWideTextSql(in_type) || IsBinarySql(in_type);
        }
        // Code guarded by this test goes on to use SqlValueOf<S>::Type as an integer, so each
        // enumerator inside the range needs its own entry in the KADRO_SQL_VALUE list.
        constexpr bool IsIntegerSql(TDWType in_type)
        {
            return in_type >= TDW_SQL_STINYINT && in_type <= TDW_SQL_UBIGINT;
        }
        // Besides serving as a test, this switches on the partial specialisation of SqlValueOf for
        // intervals.
        constexpr bool IsIntervalSql(TDWType in_type)
        {
            return in_type >= TDW_SQL_INTERVAL_DAY && in_type <= TDW_SQL_INTERVAL_YEAR_TO_MONTH;
        }

        /// The value a fixed-size SQL type holds.
        template <TDWType S, typename = void>
        struct SqlValueOf
        {
            // Left for types without an entry, such as the character and binary ones. No variable
            // of type void can be declared, so using it as storage by mistake fails the build.
            typedef void Type;
        };
// Leaves the second template parameter at its default of void, which makes each entry a full
// specialisation.
#define KADRO_SQL_VALUE(S, T)                                                                                          \
    template <>                                                                                                        \
    struct SqlValueOf<S>                                                                                               \
    {                                                                                                                  \
        typedef T Type;                                                                                                \
    };
        KADRO_SQL_VALUE(TDW_SQL_BIT, unsigned char)
        KADRO_SQL_VALUE(TDW_SQL_STINYINT, signed char)
        KADRO_SQL_VALUE(TDW_SQL_UTINYINT, unsigned char)
        KADRO_SQL_VALUE(TDW_SQL_SSMALLINT, short)
        KADRO_SQL_VALUE(TDW_SQL_USMALLINT, unsigned short)
        KADRO_SQL_VALUE(TDW_SQL_SINTEGER, int)
        KADRO_SQL_VALUE(TDW_SQL_UINTEGER, unsigned int)
        KADRO_SQL_VALUE(TDW_SQL_SBIGINT, long long)
        KADRO_SQL_VALUE(TDW_SQL_UBIGINT, unsigned long long)
        KADRO_SQL_VALUE(TDW_SQL_REAL, float)
        KADRO_SQL_VALUE(TDW_SQL_FLOAT, double)
        KADRO_SQL_VALUE(TDW_SQL_DOUBLE, double)
        KADRO_SQL_VALUE(TDW_SQL_NUMERIC, TDWExactNumericType)
        KADRO_SQL_VALUE(TDW_SQL_DECIMAL, TDWExactNumericType)
        KADRO_SQL_VALUE(TDW_SQL_TYPE_DATE, TDWDate)
        KADRO_SQL_VALUE(TDW_SQL_TYPE_TIME, TDWTime)
        KADRO_SQL_VALUE(TDW_SQL_TYPE_TIMESTAMP, TDWTimestamp)
        KADRO_SQL_VALUE(TDW_SQL_GUID, TDWGuid)
#undef KADRO_SQL_VALUE
        template <TDWType S>
        struct SqlValueOf<S, typename std::enable_if<IsIntervalSql(S)>::type>
        {
            // For an interval type enable_if yields void, which equals the default second
            // argument, so a plain SqlValueOf<S> finds this specialisation. For any other type the
            // substitution fails and it drops out quietly.
            typedef typename SqlIntervalValue<S>::Type Type;
        };

        /// The integer a C integer type holds (TINYINT is a signed byte).
        template <TDWType C>
        struct CIntegerOf;
// The primary template is declared without a body, so asking for the integer of a C type outside
// this list is a build error and not a silent void.
#define KADRO_C_INTEGER(C, T)                                                                                          \
    template <>                                                                                                        \
    struct CIntegerOf<C>                                                                                               \
    {                                                                                                                  \
        typedef T Type;                                                                                                \
    };
        // The LONG types map to int, not long, because ODBC fixes them at 32 bits while long has
        // 64 on many Unix platforms.
        KADRO_C_INTEGER(TDW_C_STINYINT, signed char)
        KADRO_C_INTEGER(TDW_C_UTINYINT, unsigned char)
        KADRO_C_INTEGER(TDW_C_TINYINT, signed char)
        KADRO_C_INTEGER(TDW_C_SSHORT, short)
        KADRO_C_INTEGER(TDW_C_USHORT, unsigned short)
        KADRO_C_INTEGER(TDW_C_SHORT, short)
        KADRO_C_INTEGER(TDW_C_SLONG, int)
        KADRO_C_INTEGER(TDW_C_ULONG, unsigned int)
        KADRO_C_INTEGER(TDW_C_LONG, int)
        KADRO_C_INTEGER(TDW_C_SBIGINT, long long)
        KADRO_C_INTEGER(TDW_C_UBIGINT, unsigned long long)
#undef KADRO_C_INTEGER

        /// The longest text of a C source, narrow and wide (in characters).
        struct CTextCap
        {
            TDWType m_type;
            int64_t m_narrow;
            int64_t m_wide;
        };
        // The integer caps leave room for the sign: -128 takes 4 characters and 255 takes 3. Wide
        // caps are one higher for the integers and NUMERIC, and equal to the narrow ones for
        // FLOAT, DOUBLE, dates and GUIDs. The 11 of a date covers a negative year, as in
        // -0044-03-15.
        constexpr CTextCap C_TEXT_CAPS[] = {
            {TDW_C_FLOAT, 14, 14},   {TDW_C_DOUBLE, 24, 24},    {TDW_C_STINYINT, 4, 5},    {TDW_C_TINYINT, 4, 5},
            {TDW_C_UTINYINT, 3, 4},  {TDW_C_SSHORT, 6, 7},      {TDW_C_SHORT, 6, 7},       {TDW_C_USHORT, 5, 6},
            {TDW_C_SLONG, 11, 12},   {TDW_C_LONG, 11, 12},      {TDW_C_ULONG, 10, 11},     {TDW_C_SBIGINT, 20, 21},
            {TDW_C_UBIGINT, 20, 21}, {TDW_C_NUMERIC, 136, 137}, {TDW_C_TYPE_DATE, 11, 11}, {TDW_C_GUID, 36, 36},
        };
        constexpr int64_t GetCTextCap(TDWType in_type, bool in_wide)
        {
            for (const CTextCap& cap : C_TEXT_CAPS)
            {
                if (cap.m_type == in_type)
                {
                    return in_wide ? cap.m_wide : cap.m_narrow;
                }
            }
            // Zero means that the table has no entry, as for TDW_C_TYPE_TIME, and not that the
            // text is empty.
            return 0;
        }
    }
}

#endif
