#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOCCONVERTERS_SQLTOCCONVERTERROWS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOCCONVERTERS_SQLTOCCONVERTERROWS_H

// The default cells of the SQL-to-C table, written row by row from the cell data. The rows are
// spread over a few translation units so that no one of them instantiates every converter.

#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"

#include <utility>

namespace Kadro
{
    namespace Support
    {
        /// Writes the default cell (S, T), if the pair has one.
        template <TDWType S, TDWType T>
        void RegisterSqlToCCell(SqlToCConverterTable& io_table)
        {
            if constexpr (SqlToCCell::DEFAULT == GetSqlToCCell(S, T))
            {
                io_table[S][T] = &KdnSqlToCDefaultBuilder<S, T>::Builder;
            }
        }

        /// Writes the default cells of the SQL row S; leaves the others as they are.
        template <TDWType S, int... I>
        void RegisterSqlToCRow(SqlToCConverterTable& io_table, std::integer_sequence<int, I...>)
        {
            (RegisterSqlToCCell<S, static_cast<TDWType>(I)>(io_table), ...);
        }

        template <TDWType... S>
        void RegisterSqlToCRows(SqlToCConverterTable& io_table)
        {
            (RegisterSqlToCRow<S>(io_table, std::make_integer_sequence<int, TDW_C_GUID + 1>()), ...);
        }

        // The rows by source family, one translation unit each.
        void RegisterSqlToCCharacterRows(SqlToCConverterTable& io_table);
        void RegisterSqlToCBitBinaryGuidRows(SqlToCConverterTable& io_table);
        void RegisterSqlToCExactAndApproximateRows(SqlToCConverterTable& io_table);
        void RegisterSqlToCIntegerRows(SqlToCConverterTable& io_table);
        void RegisterSqlToCDateTimeRows(SqlToCConverterTable& io_table);
        void RegisterSqlToCSingleFieldIntervalRows(SqlToCConverterTable& io_table);
        void RegisterSqlToCMultiFieldIntervalRows(SqlToCConverterTable& io_table);
    }
}

#endif
