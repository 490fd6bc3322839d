#ifndef KADRO_DAZ_IBULKPROCESSOR_H
#define KADRO_DAZ_IBULKPROCESSOR_H

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        struct AbstractColumnSegment;
    }

    namespace DAZ
    {
        /// Consumes one column's values a block of rows at a time during IResult::BulkFetch.
        /// Processors of different columns may run at the same time on different threads; one
        /// processor is called by one thread at a time.
        class IBulkProcessor
        {
        public:
            virtual ~IBulkProcessor() {}

            /// The 0-based column whose values the processor consumes.
            virtual uint16_t GetColumnIndex() = 0;

            /// Consumes the segment's rows; returns the number of rows it converted.
            virtual uint64_t Process(Support::AbstractColumnSegment const& in_segment) = 0;
        };
    }
}

#endif
