#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_BULK_ISQLTOCBULKCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_BULK_ISQLTOCBULKCONVERTER_H

// Converts one column's values for a block of rows into the application's bound buffers.

#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/IBulkConversionListener.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class ISqlToCBulkConverter
        {
        public:
            virtual ~ISqlToCBulkConverter() {}

            /// Converts every row of the segment, from its first. Row r's value goes to
            /// io_buffer + r * in_bufferStride (nothing when io_buffer is null), its ODBC length
            /// (-1 NULL, -4 unknown, else the whole value's bytes) to the cell at
            /// io_lengths + r * in_lengthStride bytes, which must exist. Diagnostics go to the
            /// listener, whose row register advances by one after every row. Returns the rows
            /// handled, also when some of them failed to convert.
            virtual uint64_t Convert(const AbstractColumnSegment& in_segment, void* io_buffer, int64_t in_bufferLength,
                                     int64_t in_bufferStride, int64_t* io_lengths, int64_t in_lengthStride,
                                     IBulkConversionListener& io_listener) = 0;

            /// Whether the length cells hold ODBC lengths when Convert returns.
            virtual bool UsesODBCConventionsForOutputLengths() const = 0;

            /// Converts a segment of a custom kind; returns the length cells filled.
            virtual uint64_t ConvertCustom(const AbstractColumnSegment& in_segment, void* io_buffer,
                                           int64_t in_bufferLength, int64_t in_bufferStride, int64_t* io_lengths,
                                           int64_t in_lengthStride, IBulkConversionListener& io_listener) = 0;
        };
    }
}

#endif
