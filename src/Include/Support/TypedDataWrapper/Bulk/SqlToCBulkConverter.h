#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_BULK_SQLTOCBULKCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_BULK_SQLTOCBULKCONVERTER_H

// The one bulk converter: a row loop around a single-value functor held by value, so the
// functor's call is inlined and every pair shares the loop's rules. Per row: the buffer length
// goes into the length cell before the NULL test (functors read their capacity there), a NULL
// row gets -1 without a call, a negative length from the functor becomes -4, and the
// listener's row register moves on after every row, converted or not. A fixed-size C type's
// capacity is its size whatever buffer length is bound, as in the single-value converters.

#include "Support/KadroThrow.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/Bulk/ISqlToCBulkConverter.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"

#include <cstdint>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToCBulk
        {
            /// ODBC lengths written into the application's length cells.
            constexpr int64_t NULL_DATA = -1;
            constexpr int64_t NO_TOTAL = -4;

            /// Forwards a row's results and notes whether one was worse than a warning.
            class RowResultWatch final : public IConversionListener
            {
            public:
                explicit RowResultWatch(IConversionListener& io_listener) : m_listener(io_listener) {}

                void Post(const ConversionResult& in_result) override
                {
                    m_sawError = m_sawError || !SingleRowConversionListener::IsWarning(in_result);
                    m_sawTruncation = m_sawTruncation || (CONV_STRING_TRUNCATION == in_result.GetConversionState());
                    m_listener.Post(in_result);
                }

                bool SawError() const { return m_sawError; }
                bool SawTruncation() const { return m_sawTruncation; }

            private:
                IConversionListener& m_listener;
                bool m_sawError = false;
                bool m_sawTruncation = false;
            };

            /// Rows of a FixedRowSizeColumnSegment.
            class FixedRows
            {
            public:
                explicit FixedRows(const FixedRowSizeColumnSegment& in_segment) :
                    m_data(static_cast<const unsigned char*>(in_segment.m_data)), m_dataStride(in_segment.m_dataStride),
                    m_lengths(reinterpret_cast<const unsigned char*>(in_segment.m_lengths)),
                    m_lengthStride(in_segment.m_lengthStride)
                {
                }

                void Next(const void*& out_data, int64_t& out_length)
                {
                    out_data = m_data;
                    std::memcpy(&out_length, m_lengths, sizeof(out_length));
                    m_data += m_dataStride;
                    m_lengths += m_lengthStride;
                }

            private:
                const unsigned char* m_data;
                int64_t m_dataStride;
                const unsigned char* m_lengths;
                int64_t m_lengthStride;
            };

            /// Rows of a DataLengthColumnSegment.
            class PairRows
            {
            public:
                explicit PairRows(const DataLengthColumnSegment& in_segment) : m_column(in_segment.m_columns) {}

                void Next(const void*& out_data, int64_t& out_length)
                {
                    out_data = m_column->m_data;
                    out_length = m_column->m_length;
                    ++m_column;
                }

            private:
                const DataLengthColumn* m_column;
            };

            inline void StoreLength(unsigned char* io_cell, int64_t in_length)
            {
                std::memcpy(io_cell, &in_length, sizeof(in_length));
            }
        }

        /// The bulk converter over functor F. WRAPPED is kept false: the converter is always
        /// the bare loop, nothing is placed around it.
        template <class F, bool WRAPPED = false>
        class SqlToCBulkConverter : public ISqlToCBulkConverter
        {
            static_assert(!WRAPPED, "bulk converters are built unwrapped");

        public:
            SqlToCBulkConverter() = default;

            /// The functor filled from the two metadata objects by its own constructor. A C type
            /// the metadata marks fixed-size has its own size whatever length is bound (ODBC): that
            /// size is every row's capacity, as in the single-value converters.
            SqlToCBulkConverter(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target) :
                m_functor(SqlToCFrame::MakeFunctor<F>(in_source, in_target)),
                m_fixedCapacity(in_target.IsFixedLength() ? static_cast<int64_t>(in_target.GetFixedOctetLength()) : -1)
            {
            }

            uint64_t Convert(const AbstractColumnSegment& in_segment, void* io_buffer, int64_t in_bufferLength,
                             int64_t in_bufferStride, int64_t* io_lengths, int64_t in_lengthStride,
                             IBulkConversionListener& io_listener) override
            {
                switch (in_segment.m_kind)
                {
                case AbstractColumnSegment::FIXED_ROW_SIZE:
                    return Run(SqlToCBulk::FixedRows(static_cast<const FixedRowSizeColumnSegment&>(in_segment)),
                               in_segment.m_rowCount, io_buffer, in_bufferLength, in_bufferStride, io_lengths,
                               in_lengthStride, io_listener);
                case AbstractColumnSegment::DATA_LENGTH:
                    return Run(SqlToCBulk::PairRows(static_cast<const DataLengthColumnSegment&>(in_segment)),
                               in_segment.m_rowCount, io_buffer, in_bufferLength, in_bufferStride, io_lengths,
                               in_lengthStride, io_listener);
                default:
                    break;
                }
                if (AbstractColumnSegment::FIRST_CUSTOM_KIND > in_segment.m_kind)
                {
                    KDTHROWARG();
                }
                const uint64_t filled = ConvertCustom(in_segment, io_buffer, in_bufferLength, in_bufferStride,
                                                      io_lengths, in_lengthStride, io_listener);
                unsigned char* cell = reinterpret_cast<unsigned char*>(io_lengths);
                for (uint64_t i = 0; i < filled; ++i, cell += in_lengthStride)
                {
                    int64_t length = 0;
                    std::memcpy(&length, cell, sizeof(length));
                    if (INT64_MIN == length)
                    {
                        SqlToCBulk::StoreLength(cell, SqlToCBulk::NULL_DATA);
                    }
                    else if ((INT64_MIN + 5 < length) && (0 > length))
                    {
                        SqlToCBulk::StoreLength(cell, SqlToCBulk::NO_TOTAL);
                    }
                }
                return filled;
            }

            bool UsesODBCConventionsForOutputLengths() const override { return true; }

            uint64_t ConvertCustom(const AbstractColumnSegment&, void*, int64_t, int64_t, int64_t*, int64_t,
                                   IBulkConversionListener&) override
            {
                KDTHROWOPR_NAMED("SqlToCBulkConverter::ConvertCustom");
            }

            F& GetFunctor() { return m_functor; }
            const F& GetFunctor() const { return m_functor; }

        private:
            SqlToCBulkConverter(const SqlToCBulkConverter&) = delete;
            SqlToCBulkConverter& operator=(const SqlToCBulkConverter&) = delete;

            /// The room a functor writes into: its own stored capacity when it holds one, else
            /// the buffer length it finds in the length cell.
            int64_t RoomOf(int64_t in_bufferLength) const
            {
                if constexpr (SqlToCFrame::HeldLength<F>::value)
                {
                    (void)in_bufferLength;
                    return m_functor.m_targetLength;
                }
                else
                {
                    return in_bufferLength;
                }
            }

            template <class Rows>
            uint64_t Run(Rows in_rows, uint64_t in_rowCount, void* io_buffer, int64_t in_bufferLength,
                         int64_t in_bufferStride, int64_t* io_lengths, int64_t in_lengthStride,
                         IBulkConversionListener& io_listener)
            {
                unsigned long long& row = io_listener.GetRowNumberSource();
                const unsigned long long end = row + in_rowCount;
                if (!(row < end))
                {
                    return in_rowCount;
                }
                const int64_t capacity = (0 <= m_fixedCapacity) ? m_fixedCapacity : in_bufferLength;
                unsigned char* buffer = static_cast<unsigned char*>(io_buffer);
                unsigned char* cell = reinterpret_cast<unsigned char*>(io_lengths);
                // A text or binary element below one code unit is never written: each row is
                // measured and reported cut with its whole length.
                const bool withheld = (nullptr != buffer) && (RoomOf(capacity) < SqlToCFrame::WriteUnit(m_functor));
                do
                {
                    SqlToCBulk::StoreLength(cell, capacity);
                    const void* data = nullptr;
                    int64_t sourceLength = 0;
                    in_rows.Next(data, sourceLength);
                    if (COLUMN_SEGMENT_NULL_LENGTH == sourceLength)
                    {
                        SqlToCBulk::StoreLength(cell, SqlToCBulk::NULL_DATA);
                    }
                    else
                    {
                        int64_t length = capacity;
                        if (withheld)
                        {
                            ConvertWithheld(data, sourceLength, length, io_listener);
                        }
                        else
                        {
                            m_functor(data, sourceLength, buffer, length, io_listener);
                        }
                        SqlToCBulk::StoreLength(cell, (0 > length) ? SqlToCBulk::NO_TOTAL : length);
                    }
                    if (nullptr != buffer)
                    {
                        buffer += in_bufferStride;
                    }
                    cell += in_lengthStride;
                    ++row;
                } while (row < end);
                return in_rowCount;
            }

            void ConvertWithheld(const void* in_data, int64_t in_sourceLength, int64_t& io_length,
                                 IConversionListener& io_listener)
            {
                SqlToCBulk::RowResultWatch watch(io_listener);
                m_functor(in_data, in_sourceLength, nullptr, io_length, watch);
                // Text always needs room for its terminator; bytes only when there are some. One
                // truncation per row: the functor may have reported it while measuring.
                if (!watch.SawError() && !watch.SawTruncation() && (SqlToCFrame::IsTextTarget<F>() || (0 != io_length)))
                {
                    io_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
                }
            }

            F m_functor;
            int64_t m_fixedCapacity = -1; ///< -1: the bound buffer length
        };
    }
}

#endif
