#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLCONVERTER_H

// The single-value C-to-SQL converter around one functor, its builders, and the listener that
// keeps the one result a conversion hands back: the most severe one posted (an error is never
// replaced by a later warning; among equals the last wins).

#include "Support/AutoPtr.h"
#include "Support/IWStreamConverter.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlFunctors.h"
#include "Support/TypedDataWrapper/ICToSqlConverter.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Text copies in one encoding (N bytes per code unit): more bytes than the column holds is
        /// refused with STRING_TRUNCATION_ERR.
        template <int N>
        class CToSqlIdentEncodingFunctor
        {
        public:
            static constexpr TDWType TARGET = TDW_SQL_VARCHAR;

            CToSqlIdentEncodingFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_limit(static_cast<int64_t>(in_target.GetLengthOrIntervalPrecision()) *
                        EncodingInfo::GetMaxBytesInCodePoint(in_target.GetEncoding()))
            {
                RefreshCapacity(static_cast<int64_t>(in_source.GetOctetLength()));
            }

            int64_t GetCapacity() const { return m_capacity; }
            void RefreshCapacity(int64_t in_sourceLength)
            {
                const int64_t length = (in_sourceLength < 0) ? 0 : in_sourceLength;
                m_capacity = (0 == m_limit || length < m_limit) ? length : m_limit;
            }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                io_targetLength = m_capacity;
                StringTypesConversion::CharIdenticalHelper<N, false, true>(in_source, in_sourceLength, io_target,
                                                                           io_targetLength, m_capacity, in_listener);
            }

        private:
            int64_t m_limit;
            int64_t m_capacity = 0;
        };

        /// Text from one encoding into another; a value that does not fit the column is refused.
        class CToSqlDiffEncodingFunctor
        {
        public:
            static constexpr TDWType TARGET = TDW_SQL_VARCHAR;

            CToSqlDiffEncodingFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target);

            int64_t GetCapacity() const { return m_capacity; }
            void RefreshCapacity(int64_t in_sourceLength);

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener);

        private:
            int64_t m_limit;
            EncodingType m_sourceEncoding;
            EncodingType m_targetEncoding;
            int64_t m_capacity = 0;
            AutoPtr<IWStreamConverter> m_converter;
        };

        template <class F>
        class KdnCToSqlConverter : public ICToSqlConverter
        {
        public:
            KdnCToSqlConverter(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_functor(in_source, in_target)
            {
            }

            AutoPtr<ConversionResult> Convert(SqlCData& in_source, SqlData& io_target) override
            {
                if (in_source.IsNull())
                {
                    io_target.SetNull(true);
                    return AutoPtr<ConversionResult>();
                }
                io_target.SetNull(false);
                if constexpr (IsVariableSql(F::TARGET))
                {
                    m_functor.RefreshCapacity(in_source.GetLength());
                    const int64_t capacity = m_functor.GetCapacity();
                    io_target.SetLength(
                        static_cast<uint32_t>((capacity < 0) ? 0 : ((capacity > UINT32_MAX) ? UINT32_MAX : capacity)));
                }
                int64_t length = io_target.GetLength();
                SingleRowConversionListener listener;
                m_functor(in_source.GetDataPtr() + in_source.GetOffset(), in_source.GetLength(), io_target.GetBuffer(),
                          length, listener);
                length = ConvHelpers::AbsLength(length);
                io_target.SetConvertedLength(length);
                if (length < static_cast<int64_t>(io_target.GetLength()))
                {
                    io_target.SetLength(static_cast<uint32_t>(length));
                }
                return listener.Take();
            }

        private:
            F m_functor;
        };

        /// C BINARY into a fixed-size SQL value: the bytes are copied when their count is the value's
        /// size, otherwise numeric value out of range.
        template <TDWType S>
        class KdnCToSqlConverter<CToSqlFunctor<TDW_C_BINARY, S>> : public ICToSqlConverter
        {
        public:
            KdnCToSqlConverter(const SqlCTypeMetadata&, const SqlTypeMetadata&) {}

            AutoPtr<ConversionResult> Convert(SqlCData& in_source, SqlData& io_target) override
            {
                if (in_source.IsNull())
                {
                    io_target.SetNull(true);
                    return AutoPtr<ConversionResult>();
                }
                io_target.SetNull(false);
                const int64_t size = io_target.GetLength();
                io_target.SetConvertedLength(size);
                if (in_source.GetLength() != size)
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                std::memcpy(io_target.GetBuffer(), in_source.GetDataPtr() + in_source.GetOffset(),
                            static_cast<size_t>(size));
                return AutoPtr<ConversionResult>();
            }
        };

        template <TDWType C, TDWType S>
        struct KdnCToSqlDefaultBuilder
        {
            static AutoPtr<ICToSqlConverter> Builder(const SqlCTypeMetadata& in_source,
                                                     const SqlTypeMetadata& in_target)
            {
                return AutoPtr<ICToSqlConverter>(new KdnCToSqlConverter<CToSqlFunctor<C, S>>(in_source, in_target));
            }
        };

        /// Text to text: a copy when both sides use one encoding, else a transcoding.
        AutoPtr<ICToSqlConverter> CToSqlIdentCharCvtBuilder(const SqlCTypeMetadata& in_source,
                                                            const SqlTypeMetadata& in_target);

        /// The builder of one cell, from the catalogue.
        template <TDWType C, TDWType S>
        constexpr CToSqlBuilderFunc GetCToSqlCellBuilder()
        {
            if constexpr (CToSqlFamily::NONE == GetCToSqlFamily(C, S))
            {
                return nullptr;
            }
            else if constexpr (CToSqlFamily::IDENT_CHAR == GetCToSqlFamily(C, S))
            {
                return &CToSqlIdentCharCvtBuilder;
            }
            else
            {
                return &KdnCToSqlDefaultBuilder<C, S>::Builder;
            }
        }

        /// Writes the cells of the C rows in_first..in_last (inclusive).
        template <TDWType C, int... I>
        void RegisterCToSqlRow(CToSqlConverterTable& io_table, std::integer_sequence<int, I...>)
        {
            ((io_table[C][TDW_SQL_CHAR + I] = GetCToSqlCellBuilder<C, static_cast<TDWType>(TDW_SQL_CHAR + I)>()), ...);
        }

        template <TDWType... C>
        void RegisterCToSqlRows(CToSqlConverterTable& io_table)
        {
            (RegisterCToSqlRow<C>(io_table, std::make_integer_sequence<int, TDW_SQL_GUID - TDW_SQL_CHAR + 1>()), ...);
        }

        // The rows, spread over a few translation units.
        void RegisterCToSqlTextRows(CToSqlConverterTable& io_table);
        void RegisterCToSqlNumberRows(CToSqlConverterTable& io_table);
        void RegisterCToSqlIntegerRows(CToSqlConverterTable& io_table);
        void RegisterCToSqlValueRows(CToSqlConverterTable& io_table);
        void RegisterCToSqlIntervalRows(CToSqlConverterTable& io_table);
    }
}

#endif
