#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"

#include "SqlToSql/SqlToSqlTable.h"

// Each source group's unit holds its rows; together they set the 1,168 supported cells.

namespace Kadro
{
    namespace Support
    {
        void InitializeSqlToSqlConverterTable(SqlToSqlConverterTable& io_table)
        {
            FillSqlToSqlCharacterRows(io_table);
            FillSqlToSqlExactAndApproxRows(io_table);
            FillSqlToSqlIntegerRows(io_table);
            FillSqlToSqlIntervalRows(io_table);
            FillSqlToSqlOtherRows(io_table);
        }
    }
}
