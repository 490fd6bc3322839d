#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_COLUMNSEGMENT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_COLUMNSEGMENT_H

// One column's values for a block of rows, as a result set hands them to a bulk converter.
// Plain structures: the reader switches on the kind. A length of INT64_MIN marks a NULL row,
// whose bytes are not read. The segment does not own the values it points at.

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// A source length that marks NULL.
        constexpr int64_t COLUMN_SEGMENT_NULL_LENGTH = INT64_MIN;

        struct AbstractColumnSegment
        {
            enum Kind : uint32_t
            {
                FIXED_ROW_SIZE = 1,
                DATA_LENGTH = 2,
                /// Kinds from here on belong to converters of their own.
                FIRST_CUSTOM_KIND = 0x8000
            };

            uint32_t m_kind;
            uint64_t m_rowCount;
        };

        /// Row r's value at m_data + r * m_dataStride, its length at m_lengths + r * m_lengthStride.
        struct FixedRowSizeColumnSegment : AbstractColumnSegment
        {
            void const* m_data;
            int64_t m_dataStride;
            int64_t const* m_lengths;
            int64_t m_lengthStride;
        };

        /// One row of a DataLengthColumnSegment: NULL unless set.
        struct DataLengthColumn
        {
            void const* m_data = nullptr;
            int64_t m_length = COLUMN_SEGMENT_NULL_LENGTH;
        };

        /// One DataLengthColumn per row, in row order.
        struct DataLengthColumnSegment : AbstractColumnSegment
        {
            DataLengthColumn const* m_columns;
        };
    }
}

#endif
