// Rows of the driver's bulk map; spread over a few files to keep each unit's instantiations small.

#include "ZEVSqlToCBulkConverterFactory.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Support;

        void RegisterZEVSqlToCBulkIntegerRows(DAZ::SqlToCBulkBuilderTable& io_table)
        {
            DAZ::RegisterSqlToCBulkRows<ZEVSqlToCBulkConverterFunctorMap, TDW_SQL_STINYINT, TDW_SQL_UTINYINT,
                                        TDW_SQL_SSMALLINT, TDW_SQL_USMALLINT, TDW_SQL_SINTEGER, TDW_SQL_UINTEGER,
                                        TDW_SQL_SBIGINT, TDW_SQL_UBIGINT>(io_table);
        }
    }
}
