/*
 * Declares one registration function per source family, each adding its rows to the table the
 * caller passes in. DefaultSqlToCBulkBuilderFuncGenerator::Initialize calls them all, so a new
 * family needs a declaration here, a file defining it and a call there.
 */
#ifndef KADRO_DAZ_BULKCONVERSION_DEFAULTSQLTOCBULKROWS_H
#define KADRO_DAZ_BULKCONVERSION_DEFAULTSQLTOCBULKROWS_H

// The default map's rows by source family, one translation unit each.

#include "DAZ/SqlToCBulkBuilders.h"

namespace Kadro
{
    namespace DAZ
    {
        void RegisterDefaultSqlToCBulkCharacterRows(SqlToCBulkBuilderTable& io_table);
        void RegisterDefaultSqlToCBulkBitBinaryGuidRows(SqlToCBulkBuilderTable& io_table);
        void RegisterDefaultSqlToCBulkExactAndApproximateRows(SqlToCBulkBuilderTable& io_table);
        void RegisterDefaultSqlToCBulkIntegerRows(SqlToCBulkBuilderTable& io_table);
        void RegisterDefaultSqlToCBulkDateTimeRows(SqlToCBulkBuilderTable& io_table);
        void RegisterDefaultSqlToCBulkSingleFieldIntervalRows(SqlToCBulkBuilderTable& io_table);
        void RegisterDefaultSqlToCBulkMultiFieldIntervalRows(SqlToCBulkBuilderTable& io_table);
    }
}

#endif
