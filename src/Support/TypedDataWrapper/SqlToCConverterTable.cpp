/*
 * Fills the table that maps a pair of SQL and C types to the function building its converter.
 * Character pairs get a builder that picks the converter from the encodings at run time; the
 * remaining cells come from the per-family register functions, which pick theirs at compile time.
 * A cell that no step writes keeps the value it had on entry.
 */
#include "Support/TypedDataWrapper/IValueConverter.h"

#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"
#include "TypedDataWrapper/SqlToCConverters/SqlToCConverterRows.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// Character text into C CHAR or C WCHAR. Only the two encodings decide: equal ones are
            /// copied by their code-unit width, whatever the SQL or C type; others are transcoded.
            AutoPtr<ISqlToCConverter> SqlToCIdentCharCvtBuilder(const SqlTypeMetadata& in_source,
                                                                const SqlCTypeMetadata& in_target)
            {
                // A copy unit of 0 means the text must be transcoded; anything other than 0, 1 or
                // 2 is copied in 4-byte units.
                switch (GetCharacterCopyUnit(in_source.GetEncoding(), in_target.GetEncoding()))
                {
                case 0:
                    return AutoPtr<ISqlToCConverter>(
                        new KdnSqlToCConverter<CharToFromWCharCvtFunctor>(in_source, in_target));
                case 1:
                    return AutoPtr<ISqlToCConverter>(
                        new KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<1>>(in_source, in_target));
                case 2:
                    return AutoPtr<ISqlToCConverter>(
                        new KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<2>>(in_source, in_target));
                default:
                    return AutoPtr<ISqlToCConverter>(
                        new KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<4>>(in_source, in_target));
                }
            }
        }

        void InitializeSqlToCConverterTable(SqlToCConverterTable& io_table)
        {
            // The loop relies on the character types being consecutive enumerators. The row
            // functions below run later and write only cells classed as DEFAULT, so these entries
            // last only while their pairs are classed otherwise.
            for (int source = TDW_SQL_CHAR; source <= TDW_SQL_WLONGVARCHAR; ++source)
            {
                io_table[source][TDW_C_CHAR] = &SqlToCIdentCharCvtBuilder;
                io_table[source][TDW_C_WCHAR] = &SqlToCIdentCharCvtBuilder;
            }
            RegisterSqlToCCharacterRows(io_table);
            RegisterSqlToCBitBinaryGuidRows(io_table);
            RegisterSqlToCExactAndApproximateRows(io_table);
            RegisterSqlToCIntegerRows(io_table);
            RegisterSqlToCDateTimeRows(io_table);
            RegisterSqlToCSingleFieldIntervalRows(io_table);
            RegisterSqlToCMultiFieldIntervalRows(io_table);
        }
    }
}
