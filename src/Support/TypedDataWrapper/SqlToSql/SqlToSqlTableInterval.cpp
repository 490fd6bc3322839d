// Rows of the thirteen interval types.

#include "SqlToSqlTable.h"

#include "BinaryCvt.h"
#include "IntervalKinds.h"
#include "IntervalOutCvt.h"
#include "IntervalToIntervalCvt.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// Per source kind: the class for text and numbers, and the class into intervals.
            template <TDWType S>
            struct IntervalClasses;

// Gives one source kind its two alias templates: Out<X> for text and number targets and
// ToInterval<T> for interval targets. IntervalRule can then name the class it needs without
// testing S. The primary template is declared but not defined, so a row for a kind that has no
// entry here fails to compile.
#define SQLTOSQL_INTERVAL_CLASSES(kind, outClass, intervalClass)                                                       \
    template <>                                                                                                        \
    struct IntervalClasses<kind>                                                                                       \
    {                                                                                                                  \
        template <class X>                                                                                             \
        using Out = outClass<X>;                                                                                       \
        template <TDWType T>                                                                                           \
        using ToInterval = intervalClass<T>;                                                                           \
    }

            // DAY, HOUR, MINUTE, MONTH and YEAR share STSIntervalSingleFieldCvt as their Out
            // class, whose template argument is only the target representation, so the source kind
            // is not part of that class. Their ToInterval classes differ, because the unit of the
            // source decides how it spreads into the target. SECOND has an Out class of its own.
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_DAY, STSIntervalSingleFieldCvt, STSIntervalDayToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_DAY_TO_HOUR, STSIntervalDayHourCvt,
                                      STSIntervalDayHourToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_DAY_TO_MINUTE, STSIntervalDayMinuteCvt,
                                      STSIntervalDayMinuteToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_DAY_TO_SECOND, STSIntervalDaySecondCvt,
                                      STSIntervalDaySecondToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_HOUR, STSIntervalSingleFieldCvt, STSIntervalHourToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, STSIntervalHourMinuteCvt,
                                      STSIntervalHourMinuteToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_HOUR_TO_SECOND, STSIntervalHourSecondCvt,
                                      STSIntervalHourSecondToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_MINUTE, STSIntervalSingleFieldCvt,
                                      STSIntervalMinuteToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, STSIntervalMinuteSecondCvt,
                                      STSIntervalMinuteSecondToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_MONTH, STSIntervalSingleFieldCvt, STSIntervalMonthToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_SECOND, STSIntervalSecondCvt, STSIntervalSecondToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_YEAR, STSIntervalSingleFieldCvt, STSIntervalYearToIntervalCvt);
            SQLTOSQL_INTERVAL_CLASSES(TDW_SQL_INTERVAL_YEAR_TO_MONTH, STSIntervalYearMonthCvt,
                                      STSIntervalYearMonthToIntervalCvt);
#undef SQLTOSQL_INTERVAL_CLASSES

            // Picks the builder for one interval source S and one target T, with the source's part
            // of the choice already made by IntervalClasses. BIT, floating-point, date, time,
            // timestamp and GUID targets get nullptr, so their table cells are left alone.
            template <TDWType S, TDWType T>
            struct IntervalRule
            {
                // Classes depends on S, so the uses below need typename and template before the
                // alias names for the compiler to read them as types and templates.
                typedef IntervalClasses<S> Classes;

                static constexpr SqlToSqlBuilderFunc Get()
                {
                    // NUMERIC and DECIMAL have the same representation and so share one Out class.
                    // An interval converts only within its own family: DAY to HOUR compares false
                    // with false and gets STSIntervalDayToIntervalCvt, while MONTH to DAY compares
                    // true with false and gets nullptr. The test SqlToSqlIsInterval(T) must stay
                    // beside that comparison, because a target such as GUID is not year-month
                    // either and would match every day-time source.
                    if constexpr (SqlToSqlIsNarrowChar(T))
                        return SqlToSqlCellOf<typename Classes::template Out<char*>>();
                    else if constexpr (SqlToSqlIsWideChar(T))
                        return SqlToSqlCellOf<typename Classes::template Out<wchar_t*>>();
                    else if constexpr (SqlToSqlIsBinary(T))
                        return SqlToSqlCellOf<FixedToBinaryCvt<typename SqlToSqlIntervalKind<S>::Value>>();
                    else if constexpr (SqlToSqlIsExact(T) || SqlToSqlIsInteger(T))
                        return SqlToSqlCellOf<typename Classes::template Out<SqlToSqlRepOf<T>>>();
                    else if constexpr (SqlToSqlIsInterval(T) && (SqlToSqlIsYearMonth(S) == SqlToSqlIsYearMonth(T)))
                        return SqlToSqlCellOf<typename Classes::template ToInterval<T>>();
                    else
                        return nullptr;
                }
            };

            // A new interval kind needs both a class entry above and a row here; without the row
            // nothing fails to compile, and the cells of that source simply stay as they were in
            // the table.
            constexpr SqlToSqlRow s_intervalRows[] = {
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_DAY>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_DAY_TO_HOUR>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_DAY_TO_MINUTE>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_DAY_TO_SECOND>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_HOUR>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_HOUR_TO_MINUTE>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_HOUR_TO_SECOND>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_MINUTE>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_MINUTE_TO_SECOND>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_MONTH>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_SECOND>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_YEAR>(),
                SqlToSqlMakeRow<IntervalRule, TDW_SQL_INTERVAL_YEAR_TO_MONTH>()};
        }

        // Writes only the cells whose source is an interval. Cells with an interval as target and
        // another source type are set by the units of those sources.
        void FillSqlToSqlIntervalRows(SqlToSqlConverterTable& io_table)
        {
            SqlToSqlCopyRows(s_intervalRows, io_table);
        }
    }
}
