#ifndef KADRO_DAZ_SQLTOCBULKBUILDERS_H
#define KADRO_DAZ_SQLTOCBULKBUILDERS_H

// The builders of bulk converters and the table a bulk converter factory keeps them in. A map
// names, per pair, the functor its converter runs (FunctorMap::Functor<S, T>); the builder fills
// that functor from the two metadata objects by the functor's own constructor, which copies the
// same values, in the same order, as the single-value builder of the pair. Character columns
// into C CHAR and C WCHAR get a copy or a transcoder chosen from the two encodings, in every map.

#include "DAZ/ISqlToCBulkConverterFactory.h"
#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/Bulk/SqlToCBulkConverter.h"
#include "Support/TypedDataWrapper/Bulk/SqlToCBulkPairs.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFunctor.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;

        /// Makes the converter of one pair; never returns an empty pointer.
        using SqlToCBulkBuilderFunc = Support::AutoPtr<ISqlToCBulkConverter> (*)(IConnection&,
                                                                                 const Support::SqlTypeMetadata&,
                                                                                 const Support::SqlCTypeMetadata&);

        /// Builders by [source SQL TDWType][target C TDWType]; a null cell has no bulk converter.
        struct SqlToCBulkBuilderTable
        {
            SqlToCBulkBuilderFunc m_cells[Support::TDW_TYPE_COUNT][Support::TDW_TYPE_COUNT] = {};
        };

        /// A character column into C CHAR or C WCHAR: a copy of 1, 2 or 4 bytes a code unit when
        /// the encodings are equal, else a transcoder.
        Support::AutoPtr<ISqlToCBulkConverter> BuildSqlToCBulkCharacterCopy(const Support::SqlTypeMetadata& in_source,
                                                                            const Support::SqlCTypeMetadata& in_target);

        /// The pair's converter from the table: the target C DEFAULT picks the source's default C
        /// type's cell, the builder still sees the metadata as passed; empty for a null cell.
        Support::AutoPtr<ISqlToCBulkConverter> CreateSqlToCBulkConverter(const SqlToCBulkBuilderTable& in_table,
                                                                         IConnection& in_connection,
                                                                         const Support::SqlTypeMetadata& in_source,
                                                                         const Support::SqlCTypeMetadata& in_target);

        /// The default map: the pair's own SqlToCFunctor, for segments of typed values.
        struct DAZSqlToCBulkConverterFunctorMap
        {
            template <Support::TDWType S, Support::TDWType T>
            using Functor = Support::SqlToCFunctor<S, T>;
        };

        namespace Impl
        {
            template <Support::TDWType S, Support::TDWType T, class FunctorMap>
            struct SqlToCBulkBuilderFuncGenerator
            {
                static Support::AutoPtr<ISqlToCBulkConverter> Builder(IConnection&,
                                                                      const Support::SqlTypeMetadata& in_source,
                                                                      const Support::SqlCTypeMetadata& in_target)
                {
                    if constexpr (Support::IsSqlToCCharacterCopyPair(S, T))
                    {
                        return BuildSqlToCBulkCharacterCopy(in_source, in_target);
                    }
                    else
                    {
                        using F = typename FunctorMap::template Functor<S, T>;
                        return Support::AutoPtr<ISqlToCBulkConverter>(
                            new Support::SqlToCBulkConverter<F>(in_source, in_target));
                    }
                }
            };

            template <class FunctorMap, Support::TDWType S, Support::TDWType T>
            void RegisterSqlToCBulkCell(SqlToCBulkBuilderTable& io_table)
            {
                if constexpr (Support::IsSqlToCBulkPair(S, T))
                {
                    io_table.m_cells[S][T] = &SqlToCBulkBuilderFuncGenerator<S, T, FunctorMap>::Builder;
                }
            }

            template <class FunctorMap, Support::TDWType S, int... I>
            void RegisterSqlToCBulkRow(SqlToCBulkBuilderTable& io_table, std::integer_sequence<int, I...>)
            {
                (RegisterSqlToCBulkCell<FunctorMap, S, static_cast<Support::TDWType>(I)>(io_table), ...);
            }
        }

        /// Fills the cells of the rows S of a map; rows are spread over several translation units
        /// so that none instantiates every converter.
        template <class FunctorMap, Support::TDWType... S>
        void RegisterSqlToCBulkRows(SqlToCBulkBuilderTable& io_table)
        {
            (Impl::RegisterSqlToCBulkRow<FunctorMap, S>(io_table,
                                                        std::make_integer_sequence<int, Support::TDW_C_GUID + 1>()),
             ...);
        }

        /// The generator of the default map's table.
        struct DefaultSqlToCBulkBuilderFuncGenerator
        {
            using FunctorMap = DAZSqlToCBulkConverterFunctorMap;
            static void Initialize(SqlToCBulkBuilderTable& io_table);
        };
    }
}

#endif
