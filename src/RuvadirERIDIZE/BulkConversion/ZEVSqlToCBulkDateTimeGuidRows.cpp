// Rows of the driver's bulk map; spread over a few files to keep each unit's instantiations small.

#include "ZEVSqlToCBulkConverterFactory.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Support;

        void RegisterZEVSqlToCBulkDateTimeGuidRows(DAZ::SqlToCBulkBuilderTable& io_table)
        {
            DAZ::RegisterSqlToCBulkRows<ZEVSqlToCBulkConverterFunctorMap, TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME,
                                        TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_GUID>(io_table);
        }
    }
}
