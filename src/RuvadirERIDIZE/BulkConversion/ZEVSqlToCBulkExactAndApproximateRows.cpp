// Rows of the driver's bulk map; spread over a few files to keep each unit's instantiations small.

#include "ZEVSqlToCBulkConverterFactory.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Support;

        void RegisterZEVSqlToCBulkExactAndApproximateRows(DAZ::SqlToCBulkBuilderTable& io_table)
        {
            DAZ::RegisterSqlToCBulkRows<ZEVSqlToCBulkConverterFunctorMap, TDW_SQL_NUMERIC, TDW_SQL_DECIMAL,
                                        TDW_SQL_REAL, TDW_SQL_FLOAT, TDW_SQL_DOUBLE>(io_table);
        }
    }
}
