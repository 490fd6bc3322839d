// Rows of the six character types.

#include "SqlToSqlTable.h"

#include "BinaryCvt.h"
#include "CharCvt.h"
#include "DateTimeCvt.h"
#include "TextToIntervalCvt.h"
#include "TextToNumberCvt.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Picks the converter builder for one character source S and one target T. The choice
            // is made with if constexpr, so the classes of untaken branches are not instantiated:
            // for a GUID target SqlToSqlRepOf<T> is void, and CharToNumCvt<void> is never formed.
            template <TDWType S, TDWType T>
            struct CharacterRule
            {
                static constexpr bool WIDE = SqlToSqlIsWideChar(S);
                // Classes that serve both widths take the pointer type X, while the integer and
                // floating-point targets have separate narrow and wide classes and are chosen by
                // WIDE.
                typedef std::conditional_t<WIDE, wchar_t*, char*> X;

                static constexpr SqlToSqlBuilderFunc Get()
                {
                    // Text into text shares one builder for both widths, taken by address because
                    // it is a function and not a converter class. Below, each test with WIDE must
                    // stand before the same test without it, or wide sources would get the narrow
                    // class: WCHAR to SINTEGER gives WCharToNumCvt<int>, CHAR to SINTEGER gives
                    // CharToNumCvt<int>.
                    if constexpr (SqlToSqlIsNarrowChar(T) || SqlToSqlIsWideChar(T))
                        return &SqlToSqlIdentCharCvtBuilder;
                    else if constexpr (TDW_SQL_BIT == T)
                        return SqlToSqlCellOf<CharToBitCvt<X>>();
                    else if constexpr (SqlToSqlIsBinary(T))
                        return SqlToSqlCellOf<VarLenToBinCvt<X>>();
                    else if constexpr (SqlToSqlIsExact(T))
                        return SqlToSqlCellOf<CharToExactNumCvt<X>>();
                    else if constexpr (SqlToSqlIsInteger(T) && WIDE)
                        return SqlToSqlCellOf<WCharToNumCvt<SqlToSqlRepOf<T>>>();
                    else if constexpr (SqlToSqlIsInteger(T))
                        return SqlToSqlCellOf<CharToNumCvt<SqlToSqlRepOf<T>>>();
                    else if constexpr (SqlToSqlIsApprox(T) && WIDE)
                        return SqlToSqlCellOf<WCharToApproxNumCvt<SqlToSqlRepOf<T>>>();
                    else if constexpr (SqlToSqlIsApprox(T))
                        return SqlToSqlCellOf<CharToApproxNumCvt<SqlToSqlRepOf<T>>>();
                    else if constexpr (TDW_SQL_TYPE_DATE == T)
                        return SqlToSqlCellOf<CharToDateCvt<X>>();
                    else if constexpr (TDW_SQL_TYPE_TIME == T)
                        return SqlToSqlCellOf<CharToTimeCvt<X>>();
                    else if constexpr (TDW_SQL_TYPE_TIMESTAMP == T)
                        return SqlToSqlCellOf<CharToTimestampCvt<X>>();
                    else if constexpr (SqlToSqlIsInterval(T))
                        return SqlToSqlCellOf<CharToIntervalCvt<X, T>>();
                    else if constexpr (TDW_SQL_GUID == T)
                        return SqlToSqlCellOf<CharToGuidCvt<X>>();
                    else
                        return nullptr;
                }
            };

            // Being constexpr, the rows are constants before any dynamic initialisation runs, so
            // the fill function can be called at any point of start-up.
            constexpr SqlToSqlRow s_characterRows[] = {SqlToSqlMakeRow<CharacterRule, TDW_SQL_CHAR>(),
                                                       SqlToSqlMakeRow<CharacterRule, TDW_SQL_VARCHAR>(),
                                                       SqlToSqlMakeRow<CharacterRule, TDW_SQL_LONGVARCHAR>(),
                                                       SqlToSqlMakeRow<CharacterRule, TDW_SQL_WCHAR>(),
                                                       SqlToSqlMakeRow<CharacterRule, TDW_SQL_WVARCHAR>(),
                                                       SqlToSqlMakeRow<CharacterRule, TDW_SQL_WLONGVARCHAR>()};
        }

        void FillSqlToSqlCharacterRows(SqlToSqlConverterTable& io_table)
        {
            SqlToSqlCopyRows(s_characterRows, io_table);
        }
    }
}
