#ifndef KADRO_RUVADIRERIDIZE_BULKCONVERSION_ZEVSQLTOCBULKCONVERTERFACTORY_H
#define KADRO_RUVADIRERIDIZE_BULKCONVERSION_ZEVSQLTOCBULKCONVERTERFACTORY_H

// The driver map of the bulk converter factory. The driver's column segments carry the server's
// text for every type but BIT, so for the date, time, timestamp and GUID sources a C CHAR target
// gets the text copied byte for byte and a C WCHAR target gets it transcoded from the column's
// encoding; a number's text goes into either whole, with fraction digits dropped, or not at all
// (ZEVNumberTextFunctor); every other target gets the text parsed first (ConvertFromCharFunctor)
// and then converted as a typed value would be. Every other source is as in the default map.

#include "ConvertFromCharFunctor.h"
#include "ZEVBulkParsePolicies.h"
#include "ZEVNumberTextFunctor.h"

#include "DAZ/DAZSqlToCBulkConverterFactory.h"
#include "DAZ/ISqlToCBulkConverterFactory.h"
#include "DAZ/SqlToCBulkBuilders.h"
#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The parse policy and value type of a source whose segments carry text.
        template <Support::TDWType S>
        struct ZEVTextSource;

        template <>
        struct ZEVTextSource<Support::TDW_SQL_NUMERIC>
        {
            using Converter = NumericConverter<Support::TDWExactNumericType>;
            using Value = Support::TDWExactNumericType;
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_DECIMAL> : ZEVTextSource<Support::TDW_SQL_NUMERIC>
        {
        };

        template <typename I>
        struct ZEVIntegerTextSource
        {
            using Converter = IntegerConverter<I>;
            using Value = I;
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_STINYINT> : ZEVIntegerTextSource<signed char>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_UTINYINT> : ZEVIntegerTextSource<unsigned char>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_SSMALLINT> : ZEVIntegerTextSource<short>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_USMALLINT> : ZEVIntegerTextSource<unsigned short>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_SINTEGER> : ZEVIntegerTextSource<int>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_UINTEGER> : ZEVIntegerTextSource<unsigned int>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_SBIGINT> : ZEVIntegerTextSource<long long>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_UBIGINT> : ZEVIntegerTextSource<unsigned long long>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_REAL>
        {
            using Converter = FloatConverter<float>;
            using Value = float;
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_FLOAT>
        {
            using Converter = FloatConverter<double>;
            using Value = double;
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_DOUBLE> : ZEVTextSource<Support::TDW_SQL_FLOAT>
        {
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_TYPE_DATE>
        {
            using Converter = DateStructConverter;
            using Value = Support::TDWDate;
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_TYPE_TIME>
        {
            using Converter = StructConverter<Support::TDWTime>;
            using Value = Support::TDWTime;
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_TYPE_TIMESTAMP>
        {
            using Converter = TimestampStructConverter;
            using Value = Support::TDWTimestamp;
        };
        template <>
        struct ZEVTextSource<Support::TDW_SQL_GUID>
        {
            using Converter = StructConverter<Support::TDWGuid>;
            using Value = Support::TDWGuid;
        };

        /// Whether the driver's segments carry the source's values as text to be parsed.
        constexpr bool IsZEVTextSource(Support::TDWType in_source)
        {
            return ((Support::TDW_SQL_NUMERIC <= in_source) && (in_source <= Support::TDW_SQL_TYPE_TIMESTAMP)) ||
                   (Support::TDW_SQL_GUID == in_source);
        }

        namespace ZEVBulk
        {
            template <Support::TDWType S, Support::TDWType T, typename = void>
            struct TextTargetOf;

            template <Support::TDWType S, Support::TDWType T, typename = void>
            struct FunctorOf
            {
                using Type = Support::SqlToCFunctor<S, T>;
            };

            /// Numbers' text keeps its integer digits and exponent in a text buffer or is refused.
            constexpr bool IsZEVNumberTextSource(Support::TDWType in_source)
            {
                return (Support::TDW_SQL_NUMERIC <= in_source) && (in_source <= Support::TDW_SQL_DOUBLE);
            }

            template <Support::TDWType S, Support::TDWType T, typename>
            struct TextTargetOf
            {
                using Type = std::conditional_t<Support::TDW_C_CHAR == T, Support::CharToCharIdentEncCvtFunctor<1>,
                                                Support::CharToFromWCharCvtFunctor>;
            };

            template <Support::TDWType S>
            struct TextTargetOf<S, Support::TDW_C_CHAR, std::enable_if_t<IsZEVNumberTextSource(S)>>
            {
                using Type = ZEVNumberTextFunctor<Support::TDW_C_CHAR>;
            };

            template <Support::TDWType S>
            struct TextTargetOf<S, Support::TDW_C_WCHAR, std::enable_if_t<IsZEVNumberTextSource(S)>>
            {
                using Type = ZEVNumberTextFunctor<Support::TDW_C_WCHAR>;
            };

            template <Support::TDWType S, Support::TDWType T>
            struct FunctorOf<S, T, std::enable_if_t<IsZEVTextSource(S)>>
            {
                using Type = std::conditional_t<(Support::TDW_C_CHAR == T) || (Support::TDW_C_WCHAR == T),
                                                typename TextTargetOf<S, T>::Type,
                                                ConvertFromCharFunctor<S, T, typename ZEVTextSource<S>::Converter,
                                                                       typename ZEVTextSource<S>::Value>>;
            };
        }

        /// The driver map's functor per pair.
        struct ZEVSqlToCBulkConverterFunctorMap
        {
            template <Support::TDWType S, Support::TDWType T>
            using Functor = typename ZEVBulk::FunctorOf<S, T>::Type;
        };

        /// The generator of the driver map's table: the default map's cells, then the text
        /// sources' rows over the driver's functors.
        struct ZEVSqlToCBulkBuilderFuncGenerator
        {
            using FunctorMap = ZEVSqlToCBulkConverterFunctorMap;
            static void Initialize(DAZ::SqlToCBulkBuilderTable& io_table);
        };

        using ZEVSqlToCBulkConverterFactory = DAZ::DAZSqlToCBulkConverterFactory<ZEVSqlToCBulkBuilderFuncGenerator>;

        /// What the driver's connection installs as its bulk converter factory
        /// (DAZConnection::InstallSqlToCBulkConverterFactory).
        Support::AutoPtr<DAZ::ISqlToCBulkConverterFactory>
        MakeZEVSqlToCBulkConverterFactory(DAZ::IConnection& in_connection);

        // The text sources' rows, one translation unit per family.
        void RegisterZEVSqlToCBulkExactAndApproximateRows(DAZ::SqlToCBulkBuilderTable& io_table);
        void RegisterZEVSqlToCBulkIntegerRows(DAZ::SqlToCBulkBuilderTable& io_table);
        void RegisterZEVSqlToCBulkDateTimeGuidRows(DAZ::SqlToCBulkBuilderTable& io_table);
    }
}

#endif
