/*
 * Builds the driver's conversion table in layers, default cells first and the text sources' rows
 * after them, and creates the factory that is parameterised with that table's generator.
 */
#include "ZEVSqlToCBulkConverterFactory.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        void ZEVSqlToCBulkBuilderFuncGenerator::Initialize(DAZ::SqlToCBulkBuilderTable& io_table)
        {
            // The character, BIT, binary and interval rows are the default map's.
            DAZ::DefaultSqlToCBulkBuilderFuncGenerator::Initialize(io_table);
            // These follow the default map so that their cells replace its cells for the same
            // pairs.
            RegisterZEVSqlToCBulkExactAndApproximateRows(io_table);
            RegisterZEVSqlToCBulkIntegerRows(io_table);
            RegisterZEVSqlToCBulkDateTimeGuidRows(io_table);
        }

        Support::AutoPtr<DAZ::ISqlToCBulkConverterFactory>
        MakeZEVSqlToCBulkConverterFactory(DAZ::IConnection& in_connection)
        {
            return Support::AutoPtr<DAZ::ISqlToCBulkConverterFactory>(new ZEVSqlToCBulkConverterFactory(in_connection));
        }
    }
}
