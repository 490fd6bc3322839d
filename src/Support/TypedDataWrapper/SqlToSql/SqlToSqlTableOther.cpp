// Rows of the binary types, dates and times, and GUID.

#include "SqlToSqlTable.h"

#include "BinaryCvt.h"
#include "CharCvt.h"
#include "DateTimeCvt.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Binary sources go to text and to other binary types only. The way is one-sided:
            // number, interval and date sources have converters into binary, but there is none
            // back from binary to them.
            template <TDWType S, TDWType T>
            struct BinaryRule
            {
                static constexpr SqlToSqlBuilderFunc Get()
                {
                    // S is not read, so the three binary rows are alike.
                    if constexpr (SqlToSqlIsNarrowChar(T))
                        return SqlToSqlCellOf<BinaryCvt<char*>>();
                    else if constexpr (SqlToSqlIsWideChar(T))
                        return SqlToSqlCellOf<BinaryCvt<wchar_t*>>();
                    else if constexpr (SqlToSqlIsBinary(T))
                        return SqlToSqlCellOf<IdentVarLenCvt>();
                    else
                        return nullptr;
                }
            };

            /// Dates, times and timestamps: V the source record, C its class template.
            template <class V, template <class> class C, TDWType S, TDWType T>
            constexpr SqlToSqlBuilderFunc DateTimeCell()
            {
                // The tests on S keep out pairs without a converter: DATE to TIME and TIME to DATE
                // end in nullptr, and because the branches are discarded, DateCvt<TDWTime> and
                // TimeCvt<TDWDate> are not instantiated. Only DATE to DATE uses the identity
                // class. TIME to TIME and TIMESTAMP to TIMESTAMP go through C, as does every
                // source into TIMESTAMP, so DATE to TIMESTAMP gives DateCvt<TDWTimestamp>.
                if constexpr (SqlToSqlIsNarrowChar(T))
                    return SqlToSqlCellOf<C<char*>>();
                else if constexpr (SqlToSqlIsWideChar(T))
                    return SqlToSqlCellOf<C<wchar_t*>>();
                else if constexpr (SqlToSqlIsBinary(T))
                    return SqlToSqlCellOf<FixedToBinaryCvt<V>>();
                else if constexpr ((TDW_SQL_TYPE_DATE == S) && (TDW_SQL_TYPE_DATE == T))
                    return SqlToSqlCellOf<IdentFixedLenCvt<TDWDate>>();
                else if constexpr ((TDW_SQL_TYPE_TIMESTAMP == S) && (TDW_SQL_TYPE_DATE == T))
                    return SqlToSqlCellOf<C<TDWDate>>();
                else if constexpr ((TDW_SQL_TYPE_DATE != S) && (TDW_SQL_TYPE_TIME == T))
                    return SqlToSqlCellOf<C<TDWTime>>();
                else if constexpr (TDW_SQL_TYPE_TIMESTAMP == T)
                    return SqlToSqlCellOf<C<TDWTimestamp>>();
                else
                    return nullptr;
            }

            // This rule and the two after it adapt DateTimeCell to the two-parameter form that
            // SqlToSqlMakeRow accepts, by fixing the record type V and the class template C. Both
            // must belong to the source type of the row, because FixedToBinaryCvt<V> takes the
            // source value to be a V.
            template <TDWType S, TDWType T>
            struct DateRule
            {
                static constexpr SqlToSqlBuilderFunc Get() { return DateTimeCell<TDWDate, DateCvt, S, T>(); }
            };

            template <TDWType S, TDWType T>
            struct TimeRule
            {
                static constexpr SqlToSqlBuilderFunc Get() { return DateTimeCell<TDWTime, TimeCvt, S, T>(); }
            };

            template <TDWType S, TDWType T>
            struct TimestampRule
            {
                static constexpr SqlToSqlBuilderFunc Get() { return DateTimeCell<TDWTimestamp, TimestampCvt, S, T>(); }
            };

            // GUID has cells for text and for GUID itself. There is no cell into binary, unlike
            // the date and number sources.
            template <TDWType S, TDWType T>
            struct GuidRule
            {
                static constexpr SqlToSqlBuilderFunc Get()
                {
                    if constexpr (SqlToSqlIsNarrowChar(T))
                        return SqlToSqlCellOf<GuidToCharCvt<char*>>();
                    else if constexpr (SqlToSqlIsWideChar(T))
                        return SqlToSqlCellOf<GuidToCharCvt<wchar_t*>>();
                    else if constexpr (TDW_SQL_GUID == T)
                        return SqlToSqlCellOf<IdentFixedLenCvt<TDWGuid>>();
                    else
                        return nullptr;
                }
            };

            // The pairing of rule and source matters: DateTimeCell tests S, so a DATE source under
            // TimeRule would take its branches from DATE but its classes from TimeCvt.
            constexpr SqlToSqlRow s_otherRows[] = {SqlToSqlMakeRow<BinaryRule, TDW_SQL_BINARY>(),
                                                   SqlToSqlMakeRow<BinaryRule, TDW_SQL_VARBINARY>(),
                                                   SqlToSqlMakeRow<BinaryRule, TDW_SQL_LONGVARBINARY>(),
                                                   SqlToSqlMakeRow<DateRule, TDW_SQL_TYPE_DATE>(),
                                                   SqlToSqlMakeRow<TimeRule, TDW_SQL_TYPE_TIME>(),
                                                   SqlToSqlMakeRow<TimestampRule, TDW_SQL_TYPE_TIMESTAMP>(),
                                                   SqlToSqlMakeRow<GuidRule, TDW_SQL_GUID>()};
        }

        // The copy skips empty cells, so the order in which the five fill functions run does not
        // matter: each writes only rows of its own source types.
        void FillSqlToSqlOtherRows(SqlToSqlConverterTable& io_table)
        {
            SqlToSqlCopyRows(s_otherRows, io_table);
        }
    }
}
