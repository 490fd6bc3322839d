// The character copy builder, the lookup shared by every bulk converter factory, and the
// default map's table.

#include "DAZ/SqlToCBulkBuilders.h"

#include "DefaultSqlToCBulkRows.h"

#include "Support/TypedDataWrapper/TypeConversionInfo.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Support;

        // Chooses the copier when both sides are character data. The encodings decide: unit 0
        // selects the functor that converts between them, other values the plain copy for that
        // unit size.
        AutoPtr<ISqlToCBulkConverter> BuildSqlToCBulkCharacterCopy(const SqlTypeMetadata& in_source,
                                                                   const SqlCTypeMetadata& in_target)
        {
            switch (GetCharacterCopyUnit(in_source.GetEncoding(), in_target.GetEncoding()))
            {
            case 0:
                return AutoPtr<ISqlToCBulkConverter>(
                    new SqlToCBulkConverter<CharToFromWCharCvtFunctor>(in_source, in_target));
            case 1:
                return AutoPtr<ISqlToCBulkConverter>(
                    new SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<1>>(in_source, in_target));
            case 2:
                return AutoPtr<ISqlToCBulkConverter>(
                    new SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<2>>(in_source, in_target));
            // Takes every remaining value, so a new unit size would need its own case above.
            default:
                return AutoPtr<ISqlToCBulkConverter>(
                    new SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<4>>(in_source, in_target));
            }
        }

        // Returns an empty pointer when the pair has no converter, so callers must test the result
        // before use.
        AutoPtr<ISqlToCBulkConverter> CreateSqlToCBulkConverter(const SqlToCBulkBuilderTable& in_table,
                                                                IConnection& in_connection,
                                                                const SqlTypeMetadata& in_source,
                                                                const SqlCTypeMetadata& in_target)
        {
            const TDWType source = in_source.GetTDWType();
            TDWType target = in_target.GetTDWType();
            // Only the local value is resolved. The builder still receives in_target as given,
            // with its type left at TDW_C_DEFAULT.
            if (TDW_C_DEFAULT == target)
            {
                // Throws for a source without a default C type.
                target = TypeConversionInfo::GetCDefaultType(source);
            }
            // Both values index m_cells, so each must lie in 0 to TDW_TYPE_COUNT - 1.
            if ((0 > source) || (TDW_TYPE_COUNT <= source) || (0 > target) || (TDW_TYPE_COUNT <= target))
            {
                return AutoPtr<ISqlToCBulkConverter>();
            }
            const SqlToCBulkBuilderFunc builder = in_table.m_cells[source][target];
            // A null cell marks a pair that no row registered; the table must therefore start out
            // with null cells.
            if (nullptr == builder)
            {
                return AutoPtr<ISqlToCBulkConverter>();
            }
            return builder(in_connection, in_source, in_target);
        }

        // Fills the default map family by family. A family left out here would make
        // CreateSqlToCBulkConverter return empty pointers for its source types.
        void DefaultSqlToCBulkBuilderFuncGenerator::Initialize(SqlToCBulkBuilderTable& io_table)
        {
            RegisterDefaultSqlToCBulkCharacterRows(io_table);
            RegisterDefaultSqlToCBulkBitBinaryGuidRows(io_table);
            RegisterDefaultSqlToCBulkExactAndApproximateRows(io_table);
            RegisterDefaultSqlToCBulkIntegerRows(io_table);
            RegisterDefaultSqlToCBulkDateTimeRows(io_table);
            RegisterDefaultSqlToCBulkSingleFieldIntervalRows(io_table);
            RegisterDefaultSqlToCBulkMultiFieldIntervalRows(io_table);
        }
    }
}
