#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLCONVERTER_H

// The single-value C-to-SQL converter around one functor, its builders, and the table rows they
// fill. Convert sizes the SQL value by the pair's length rule before the functor runs, hands the
// functor the length the value really has as its room, and afterwards records and shrinks to what
// was written; the listener keeps the most severe result posted (an error is never replaced by a
// later warning; among equals the last wins).

#include "Support/AutoPtr.h"
#include "Support/IWStreamConverter.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlFunctors.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlLengthRules.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Text copied in one encoding (N bytes per code unit): more bytes than the column holds is
        /// refused with STRING_TRUNCATION_ERR, nothing is cut.
        template <int N>
        class CToSqlIdentEncodingFunctor
        {
        public:
            static constexpr CToSqlLengthRule LENGTH_RULE = CToSqlLengthRule::SOURCE_BOUNDED;

            CToSqlIdentEncodingFunctor(const SqlCTypeMetadata&, const SqlTypeMetadata& in_target) :
                m_columnCapacity(CToSqlColumnBytes(in_target.GetLengthOrIntervalPrecision(),
                                                   EncodingInfo::GetMaxBytesInCodePoint(in_target.GetEncoding())))
            {
            }

            uint64_t GetColumnCapacity() const { return m_columnCapacity; }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                const int64_t room = io_targetLength;
                StringTypesConversion::CharIdenticalHelper<N, false, true>(in_source, in_sourceLength, io_target,
                                                                           io_targetLength, room, in_listener);
            }

        private:
            uint64_t m_columnCapacity;
        };

        /// Text from one encoding into another; a value that does not fit the column is refused.
        class CToSqlDiffEncodingFunctor
        {
        public:
            static constexpr CToSqlLengthRule LENGTH_RULE = CToSqlLengthRule::TRANSCODING_BOUND;

            CToSqlDiffEncodingFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target);

            uint64_t GetColumnCapacity() const { return m_columnCapacity; }
            EncodingType GetSourceEncoding() const { return m_sourceEncoding; }
            EncodingType GetTargetEncoding() const { return m_targetEncoding; }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener);

        private:
            uint64_t m_columnCapacity;
            EncodingType m_sourceEncoding;
            EncodingType m_targetEncoding;
            /// Made by the first conversion and reused by the later ones.
            AutoPtr<IWStreamConverter> m_converter;
        };

        namespace CToSqlFrame
        {
            /// The declared target length of one value by the functor's rule; above
            /// CTOSQL_MAX_TARGET_LENGTH when the value cannot be held.
            template <class F>
            uint64_t DeclaredLength(const F& in_functor, int64_t in_sourceLength)
            {
                constexpr CToSqlLengthRule rule = F::LENGTH_RULE;
                const uint64_t source = (in_sourceLength < 0) ? 0 : static_cast<uint64_t>(in_sourceLength);
                if constexpr (CToSqlLengthRule::FIXED == rule)
                {
                    if constexpr (IsVariableSql(F::TARGET))
                    {
                        return 1; // C BIT as one narrow character
                    }
                    else
                    {
                        return CToSqlFixedSize<F::TARGET>();
                    }
                }
                else if constexpr (CToSqlLengthRule::BUILDER == rule)
                {
                    const uint64_t length = in_functor.GetTargetLength();
                    return (length > CTOSQL_MAX_TARGET_LENGTH) ? CTOSQL_MAX_TARGET_LENGTH : length;
                }
                else if constexpr (CToSqlLengthRule::SOURCE_BOUNDED == rule)
                {
                    return CToSqlCapped(source, in_functor.GetColumnCapacity());
                }
                else if constexpr (CToSqlLengthRule::HEX_DIGIT_PAIRS == rule)
                {
                    return CToSqlCapped(source / (2u * in_functor.GetSourceUnitBytes()),
                                        in_functor.GetColumnCapacity());
                }
                else if constexpr (CToSqlLengthRule::TRANSCODING_BOUND == rule)
                {
                    const uint64_t bound = EncodingInfo::GetMaxBytesAfterConversion(
                        source, in_functor.GetSourceEncoding(), in_functor.GetTargetEncoding());
                    return CToSqlCapped(bound, in_functor.GetColumnCapacity());
                }
                else if constexpr (CToSqlLengthRule::WIDE_GUID_TEXT == rule)
                {
                    return 36u * EncodingInfo::GetNumBytesInCodeUnit(in_functor.GetTargetEncoding());
                }
                else
                {
                    static_assert(CToSqlLengthRule::ONE_WIDE_CHARACTER == rule, "a rule with a functor");
                    return EncodingInfo::GetNumBytesInCodeUnit(in_functor.GetTargetEncoding());
                }
            }

            /// Whether an exact numeric image is a value the numeric operations can work on.
            bool IsValidExactNumericImage(const unsigned char* in_image);

            /// Copies the C BINARY image of a fixed-size value of in_size bytes; false when the bytes
            /// are not one (a time's image is 10 bytes, unpadded).
            bool CopyBinaryImage(TDWType in_target, uint32_t in_size, const unsigned char* in_source,
                                 int64_t in_sourceLength, void* io_target);

            AutoPtr<ConversionResult> InvalidImage();
            AutoPtr<ConversionResult> TooLongToHold();
        }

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
                const unsigned char* source = in_source.GetDataPtr() + in_source.GetOffset();
                const int64_t sourceLength = in_source.GetLength();
                if constexpr (CToSqlLengthRule::BINARY_IMAGE == F::LENGTH_RULE)
                {
                    constexpr uint32_t size = CToSqlFixedSize<F::TARGET>();
                    io_target.SetLength(size);
                    io_target.SetConvertedLength(size);
                    if (!CToSqlFrame::CopyBinaryImage(F::TARGET, size, source, sourceLength, io_target.GetBuffer()))
                    {
                        return CToSqlFrame::InvalidImage();
                    }
                    return AutoPtr<ConversionResult>();
                }
                else
                {
                    const uint64_t declared = CToSqlFrame::DeclaredLength(m_functor, sourceLength);
                    if (declared > CTOSQL_MAX_TARGET_LENGTH)
                    {
                        // No SQL value holds it: refused before any buffer is sized for it.
                        io_target.SetConvertedLength(0);
                        return CToSqlFrame::TooLongToHold();
                    }
                    io_target.SetLength(static_cast<uint32_t>(declared));
                    // The room is what the value really holds, never more.
                    const int64_t room = io_target.GetLength();
                    int64_t length = room;
                    SingleRowConversionListener listener;
                    m_functor(source, sourceLength, io_target.GetBuffer(), length, listener);
                    int64_t converted = ConvHelpers::AbsLength(length);
                    if (converted > room)
                    {
                        // A formatter may count text it had no room for; the value holds only the room.
                        converted = room;
                    }
                    io_target.SetConvertedLength(converted);
                    if (static_cast<uint64_t>(converted) < declared)
                    {
                        io_target.SetLength(static_cast<uint32_t>(converted));
                    }
                    return listener.Take();
                }
            }

            const F& GetFunctor() const { return m_functor; }

        private:
            F m_functor;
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
