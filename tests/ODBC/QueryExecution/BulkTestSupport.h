/*
 * Turns text segments into terminated cells and lengths laid out at byte strides, so that code
 * driving a bulk converter can be tested against known output. The factory copies its public
 * switches into each converter it creates, so a test sets them beforehand; changing them later
 * does not affect a converter already made. A conversion walks the segment row by row, posts cuts
 * to the listener and then advances the listener's row number, which ties each post to its row.
 */
#ifndef KADRO_TESTS_ODBC_QUERYEXECUTION_BULKTESTSUPPORT_H
#define KADRO_TESTS_ODBC_QUERYEXECUTION_BULKTESTSUPPORT_H

// A bulk converter of text segments into SQL_C_CHAR cells, and its factory: what a data store's
// bulk map does for character columns, with switches for raw lengths and failures.

#include "DAZ/ISqlToCBulkConverterFactory.h"

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/Bulk/ISqlToCBulkConverter.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/ConversionResult.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace QueryExecutionTest
{
    namespace Support = Kadro::Support;
    namespace DAZ = Kadro::DAZ;

    using Kadro::Support::AbstractColumnSegment;
    using Kadro::Support::DataLengthColumn;
    using Kadro::Support::DataLengthColumnSegment;

    /// Character values copied with a terminator; a cut value posts the plain truncation.
    /// Writes ODBC lengths, or the raw forms when asked; throws on request.
    class TextBulkConverter : public Support::ISqlToCBulkConverter
    {
    public:
        TextBulkConverter(bool in_odbc, bool in_throws) : m_odbc(in_odbc), m_throws(in_throws) {}

        // Strides are in bytes. io_lengths is written for each row, so it may not be null, and
        // in_bufferLength must be at least 1 to leave room for the terminator.
        uint64_t Convert(const AbstractColumnSegment& in_segment, void* io_buffer, int64_t in_bufferLength,
                         int64_t in_bufferStride, int64_t* io_lengths, int64_t in_lengthStride,
                         Support::IBulkConversionListener& io_listener) override
        {
            // Throws before touching the buffers, so a test can check that they are unchanged.
            if (m_throws)
            {
                throw std::runtime_error("converter failed");
            }
            // The cast is unchecked: callers must pass a DATA_LENGTH segment.
            const auto& segment = static_cast<const DataLengthColumnSegment&>(in_segment);
            for (uint64_t r = 0; r < segment.m_rowCount; ++r)
            {
                DataLengthColumn const& cell = segment.m_columns[r];
                // Stepping through a byte pointer matters: adding the stride to an int64_t pointer
                // would move eight times too far.
                int64_t* length = reinterpret_cast<int64_t*>(reinterpret_cast<unsigned char*>(io_lengths) +
                                                             r * static_cast<uint64_t>(in_lengthStride));
                // A NULL leaves the text cell alone. The raw marker INT64_MIN cannot be confused
                // with a cut value's negated length, as no positive int64_t negates to it.
                if (Support::COLUMN_SEGMENT_NULL_LENGTH == cell.m_length)
                {
                    *length = m_odbc ? -1 : INT64_MIN;
                }
                else
                {
                    // A 6-byte cell has room for 5: "bcdefgh" becomes "bcdef" with the terminator
                    // at index 5.
                    const int64_t room = in_bufferLength - 1;
                    const int64_t copied = std::min(room, cell.m_length);
                    char* out = static_cast<char*>(io_buffer) + r * static_cast<uint64_t>(in_bufferStride);
                    std::memcpy(out, cell.m_data, static_cast<size_t>(copied));
                    out[copied] = '\0';
                    *length = cell.m_length;
                    if (cell.m_length > room)
                    {
                        io_listener.Post(*Support::ConversionResult::MAKE_STRING_TRUNCATION());
                        // The raw form marks a cut by the sign: a 7-byte value cut to 5 reports
                        // -7.
                        if (!m_odbc)
                        {
                            *length = -cell.m_length;
                        }
                    }
                }
                // Runs for NULL rows too, and after the post, so that a truncation carries its own
                // row's number.
                ++io_listener.GetRowNumberSource();
            }
            return segment.m_rowCount;
        }

        bool UsesODBCConventionsForOutputLengths() const override { return m_odbc; }

        uint64_t ConvertCustom(const AbstractColumnSegment&, void*, int64_t, int64_t, int64_t*, int64_t,
                               Support::IBulkConversionListener&) override
        {
            return 0;
        }

    private:
        bool m_odbc;
        bool m_throws;
    };

    class TextFactory : public DAZ::ISqlToCBulkConverterFactory
    {
    public:
        Support::AutoPtr<Support::ISqlToCBulkConverter> Create(Support::SqlTypeMetadata const&,
                                                               Support::SqlCTypeMetadata const&,
                                                               Support::IWarningListener&) const override
        {
            // Checked first, so the other two switches have no effect when no converter is to be
            // offered.
            if (none)
            {
                return Support::AutoPtr<Support::ISqlToCBulkConverter>();
            }
            return Support::AutoPtr<Support::ISqlToCBulkConverter>(new TextBulkConverter(odbc, throws));
        }

        bool odbc = true;
        bool throws = false;
        bool none = false;
    };

}

#endif
