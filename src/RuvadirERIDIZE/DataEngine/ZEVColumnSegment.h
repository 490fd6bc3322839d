#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCOLUMNSEGMENT_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCOLUMNSEGMENT_H

#include "DataEngine/ZEVConverterUtilities.h"
#include "DataEngine/ZEVDateStyle.h"
#include "DataEngine/ZEVResultSet.h"
#include "ProtocolClient/PQClient.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlTypeMetadata;
    }

    namespace RuvadirERIDIZE
    {
        /// Lays out one column of a block of rows as a column segment for the bulk converters.
        /// The segment points into the result set's rows (or at constant texts) and is valid until
        /// the next populate, the builder's end or the rows' release.
        class ColumnSegmentBuilder
        {
        public:
            ColumnSegmentBuilder() : m_requestedRowCount(0), m_populatedRowCount(0), m_startRow(0) {}
            virtual ~ColumnSegmentBuilder() {}

            virtual Support::AbstractColumnSegment const& GetPopulatedColumnSegment() const = 0;

            /// Reads the requested rows from the start row into the segment.
            virtual void PopulateColumnSegment() = 0;

            uint64_t m_requestedRowCount;
            uint64_t m_populatedRowCount;
            uint64_t m_startRow;
        };

        /// A cell as the iterators hand it over: its text and length, or NULL.
        struct ZEVCell
        {
            char const* m_text;
            int64_t m_length;
            bool m_isNull;
        };

        /// Walks one column of an in-memory protocol result (the mode that holds the whole result).
        class TupleColumnarIterator
        {
        public:
            TupleColumnarIterator(pg_result const* in_result, int16_t in_column) :
                m_first(PQgetRowIter(in_result)), m_end(m_first + PQntuples(in_result)), m_current(m_first),
                m_column(in_column)
            {
            }

            void Position(uint64_t in_row)
            {
                uint64_t const count = static_cast<uint64_t>(m_end - m_first);
                m_current = m_first + ((in_row < count) ? in_row : count);
            }

            bool AtEnd() const { return m_current >= m_end; }

            ZEVCell Next()
            {
                pg_result_cell const& cell = (*m_current)[m_column];
                ++m_current;
                return ZEVCell{cell.value, cell.len, (cell.len < 0)};
            }

        private:
            pg_result_cell** m_first;
            pg_result_cell** m_end;
            pg_result_cell** m_current;
            int16_t m_column;
        };

        /// Cells as the server sent them. A cell builder starts each populate afresh (Start).
        struct CellBuilder
        {
            static void Start() {}

            static void Fill(ZEVCell const& in_cell, Support::DataLengthColumn& out_entry)
            {
                out_entry.m_data = in_cell.m_text;
                out_entry.m_length = in_cell.m_length;
            }
        };

        /// Dates and timestamps as the text the readers take: the server's unbounded values as the
        /// latest and earliest four-digit ones, and in a result of another DateStyle than ISO its
        /// text in the ISO form (in the builder's own store, a deque: its texts stay in place until
        /// the next populate). Text it cannot rewrite goes as the server sent it.
        template <bool IsTimestamp>
        class DateTimeCellBuilder
        {
        public:
            explicit DateTimeCellBuilder(ZEVDateStyle in_style = ZEVDateStyle()) : m_style(in_style) {}

            void Start() { m_restyled.clear(); }

            void Fill(ZEVCell const& in_cell, Support::DataLengthColumn& out_entry)
            {
                if (!FillUnbounded(in_cell, out_entry) && !Restyle(in_cell, out_entry))
                {
                    CellBuilder::Fill(in_cell, out_entry);
                }
            }

        protected:
            static bool FillUnbounded(ZEVCell const& in_cell, Support::DataLengthColumn& out_entry)
            {
                static char const LATEST_DATE[] = "9999-12-31";
                static char const EARLIEST_DATE[] = "9999-01-01 BC";
                static char const LATEST_TIMESTAMP[] = "9999-12-31 23:59:59";
                static char const EARLIEST_TIMESTAMP[] = "9999-01-01 00:00:00 BC";
                if ((in_cell.m_length >= 4) && (0 == std::memcmp(in_cell.m_text, "infi", 4)))
                {
                    out_entry.m_data = IsTimestamp ? LATEST_TIMESTAMP : LATEST_DATE;
                    out_entry.m_length = IsTimestamp ? 19 : 10;
                    return true;
                }
                if ((in_cell.m_length >= 4) && (0 == std::memcmp(in_cell.m_text, "-inf", 4)))
                {
                    out_entry.m_data = IsTimestamp ? EARLIEST_TIMESTAMP : EARLIEST_DATE;
                    out_entry.m_length = IsTimestamp ? 22 : 13;
                    return true;
                }
                return false;
            }

            bool Restyle(ZEVCell const& in_cell, Support::DataLengthColumn& out_entry)
            {
                if (m_style.IsIso())
                {
                    return false;
                }
                Text text;
                size_t const length = ZEVConverterUtilities::RestyleDateTime(
                    in_cell.m_text, static_cast<size_t>(in_cell.m_length), m_style.DayFirst(), text.data());
                if (0 == length)
                {
                    return false;
                }
                m_restyled.push_back(text);
                out_entry.m_data = m_restyled.back().data();
                out_entry.m_length = static_cast<int64_t>(length);
                return true;
            }

        private:
            typedef std::array<char, ZEVConverterUtilities::RESTYLED_MAX> Text;

            ZEVDateStyle m_style;
            std::deque<Text> m_restyled;
        };

        /// Timestamps with time zone as the timestamps they are described as: the offset dropped,
        /// the era kept. A text whose era follows its offset is put together in the builder's
        /// own store as well.
        class ZonedTimestampCellBuilder : public DateTimeCellBuilder<true>
        {
        public:
            using DateTimeCellBuilder<true>::DateTimeCellBuilder;

            void Start()
            {
                DateTimeCellBuilder<true>::Start();
                m_moved.clear();
            }

            void Fill(ZEVCell const& in_cell, Support::DataLengthColumn& out_entry)
            {
                if (FillUnbounded(in_cell, out_entry) || Restyle(in_cell, out_entry))
                {
                    return;
                }
                ZEVConverterUtilities::ZonelessText const zoneless =
                    ZEVConverterUtilities::DropTimestampZone(in_cell.m_text, static_cast<uint64_t>(in_cell.m_length));
                out_entry.m_data = in_cell.m_text;
                out_entry.m_length = static_cast<int64_t>(zoneless.m_head);
                if (0 != zoneless.m_tailLength)
                {
                    m_moved.emplace_back(in_cell.m_text, zoneless.m_head);
                    m_moved.back().append(in_cell.m_text + zoneless.m_tail, zoneless.m_tailLength);
                    out_entry.m_data = m_moved.back().data();
                    out_entry.m_length = static_cast<int64_t>(m_moved.back().size());
                }
            }

        private:
            std::deque<std::string> m_moved;
        };

        /// Times with time zone as the times they are described as: the offset dropped.
        struct ZonedTimeCellBuilder : CellBuilder
        {
            static void Fill(ZEVCell const& in_cell, Support::DataLengthColumn& out_entry)
            {
                out_entry.m_data = in_cell.m_text;
                out_entry.m_length = static_cast<int64_t>(
                    ZEVConverterUtilities::DropTimeZone(in_cell.m_text, static_cast<uint64_t>(in_cell.m_length))
                        .m_head);
            }
        };

        /// Booleans as the characters "1" and "0".
        struct BoolAsCharCellBuilder : CellBuilder
        {
            static void Fill(ZEVCell const& in_cell, Support::DataLengthColumn& out_entry)
            {
                static char const ONE[] = "1";
                static char const ZERO[] = "0";
                bool const isTrue =
                    (0 < in_cell.m_length) && (('1' == in_cell.m_text[0]) || ('t' == in_cell.m_text[0]));
                out_entry.m_data = isTrue ? ONE : ZERO;
                out_entry.m_length = 1;
            }
        };

        template <class Iterator>
        class BitColumnSegmentBuilder : public ColumnSegmentBuilder
        {
        public:
            explicit BitColumnSegmentBuilder(Iterator const& in_iterator) : m_segment(), m_iterator(in_iterator)
            {
                m_segment.m_kind = Support::AbstractColumnSegment::FIXED_ROW_SIZE;
                m_segment.m_rowCount = 0;
            }

            Support::AbstractColumnSegment const& GetPopulatedColumnSegment() const override { return m_segment; }

            void PopulateColumnSegment() override
            {
                size_t const requested = static_cast<size_t>(m_requestedRowCount);
                m_lengths.resize(requested, 0);
                m_bytes.resize(requested, 0);
                // Locals: the stores into the arrays would otherwise reload the iterator per cell.
                Iterator iterator = m_iterator;
                iterator.Position(m_startRow);
                int64_t* const lengths = m_lengths.data();
                unsigned char* const bytes = m_bytes.data();
                size_t filled = 0;
                while ((filled < requested) && !iterator.AtEnd())
                {
                    ZEVCell const cell = iterator.Next();
                    if (cell.m_isNull)
                    {
                        lengths[filled] = Support::COLUMN_SEGMENT_NULL_LENGTH;
                    }
                    else
                    {
                        bytes[filled] = ((0 < cell.m_length) && ('t' == cell.m_text[0])) ? 1 : 0;
                        lengths[filled] = 1;
                    }
                    ++filled;
                }
                m_populatedRowCount = filled;
                m_segment.m_rowCount = filled;
                m_segment.m_data = m_bytes.data();
                m_segment.m_dataStride = 1;
                m_segment.m_lengths = m_lengths.data();
                m_segment.m_lengthStride = sizeof(int64_t);
            }

        private:
            std::vector<int64_t> m_lengths;
            Support::FixedRowSizeColumnSegment m_segment;
            std::vector<unsigned char> m_bytes;
            Iterator m_iterator;
        };

        template <class Iterator, class Cell>
        class StringColumnSegmentBuilder : public ColumnSegmentBuilder
        {
        public:
            explicit StringColumnSegmentBuilder(Iterator const& in_iterator, Cell const& in_cell = Cell()) :
                m_segment(), m_iterator(in_iterator), m_cell(in_cell)
            {
                m_segment.m_kind = Support::AbstractColumnSegment::DATA_LENGTH;
                m_segment.m_rowCount = 0;
                m_segment.m_columns = nullptr;
            }

            Support::AbstractColumnSegment const& GetPopulatedColumnSegment() const override { return m_segment; }

            void PopulateColumnSegment() override
            {
                size_t const requested = static_cast<size_t>(m_requestedRowCount);
                m_entries.resize(requested);
                // Locals: the stores into the entries would otherwise reload the iterator per cell.
                Iterator iterator = m_iterator;
                iterator.Position(m_startRow);
                Support::DataLengthColumn* const entries = m_entries.data();
                m_cell.Start();
                size_t filled = 0;
                while ((filled < requested) && !iterator.AtEnd())
                {
                    ZEVCell const cell = iterator.Next();
                    Support::DataLengthColumn& entry = entries[filled];
                    if (cell.m_isNull)
                    {
                        entry = Support::DataLengthColumn();
                    }
                    else
                    {
                        m_cell.Fill(cell, entry);
                    }
                    ++filled;
                }
                m_populatedRowCount = filled;
                m_segment.m_rowCount = filled;
                m_segment.m_columns = m_entries.data();
            }

        private:
            std::vector<Support::DataLengthColumn> m_entries;
            Support::DataLengthColumnSegment m_segment;
            Iterator m_iterator;
            Cell m_cell;
        };

        /// A new builder for the column (the caller owns it), or null when its type has none. It
        /// reads the result set's rows and must not outlive them.
        ColumnSegmentBuilder* BuildColumnSegment(ZEVResultSet& in_resultSet,
                                                 Support::SqlTypeMetadata const& in_metadata, int16_t in_column);
    }
}

#endif
