/*
 * Fills the C-to-SQL converter table by running the five row registrars in turn: text, numbers,
 * integers, date, time and GUID values, then intervals.
 */
#include "Support/TypedDataWrapper/IValueConverter.h"

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

namespace Kadro
{
    namespace Support
    {
        void InitializeCToSqlConverterTable(CToSqlConverterTable& io_table)
        {
            RegisterCToSqlTextRows(io_table);
            RegisterCToSqlNumberRows(io_table);
            RegisterCToSqlIntegerRows(io_table);
            RegisterCToSqlValueRows(io_table);
            RegisterCToSqlIntervalRows(io_table);
        }
    }
}
