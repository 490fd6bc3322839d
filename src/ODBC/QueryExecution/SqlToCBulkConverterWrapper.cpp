/*
 * Converts column segments into the application's bound buffers and turns the resulting lengths
 * into the length and indicator values ODBC expects. Process takes the segments in order, each
 * continuing in the buffers where the last one ended, and Reset points the same converter at new
 * buffers. An exception inside Process is stored, not thrown; further calls then convert nothing
 * until RethrowPendingError or Reset clears it. Plain string truncations are gathered as row
 * numbers and handed over by DrainCachedWarnings, while other results go through the base
 * listener.
 */
#include "QueryExecution/SqlToCBulkConverterWrapper.h"

#include "Support/KadroThrow.h"
#include "Support/SupportError.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        using Support::ConversionResult;
        using Support::kadro_wstring;

        namespace
        {
            // These two equal SQL_NULL_DATA and SQL_NO_TOTAL, the values an application tests for.
            const int64_t ODBC_NULL_DATA = -1;
            const int64_t ODBC_NO_TOTAL = -4;
            // The markers used by converters that do not follow the ODBC conventions. They must be
            // translated before the application reads its buffers.
            const int64_t RAW_NULL = INT64_MIN;
            const int64_t RAW_NO_TOTAL = INT64_MIN + 5;
            const int32_t TDW_COMPONENT_ID = 3;

            // Cells are addressed in bytes: the application's steps need not be multiples of 8.
            int64_t* CellAt(int64_t* in_first, uint64_t in_row, uint64_t in_step)
            {
                return reinterpret_cast<int64_t*>(reinterpret_cast<unsigned char*>(in_first) + in_row * in_step);
            }

            // Copied bytewise, because dereferencing a cell that is not aligned for int64_t is
            // undefined. Write does the same.
            int64_t Read(int64_t const* in_cell)
            {
                int64_t value;
                std::memcpy(&value, in_cell, sizeof(value));
                return value;
            }

            void Write(int64_t* out_cell, int64_t in_value)
            {
                std::memcpy(out_cell, &in_value, sizeof(in_value));
            }

            // A raw length as an ODBC length.
            int64_t MapRaw(int64_t in_value)
            {
                // Both markers are negative too, so they are tested before the general rule for
                // negative values.
                if (RAW_NO_TOTAL == in_value)
                {
                    return ODBC_NO_TOTAL;
                }
                if (RAW_NULL == in_value)
                {
                    return ODBC_NULL_DATA;
                }
                if (in_value < 0)
                {
                    // A negated length is turned back, -12 giving 12. Values between the two
                    // markers stand for no length and give 0. The bound also keeps INT64_MIN,
                    // which has no positive counterpart, away from the negation.
                    return (in_value > RAW_NO_TOTAL) ? -in_value : 0;
                }
                return in_value;
            }
        }

        // Keeps the pointer to the truncation result, so that Post can recognise that object by
        // its address before comparing fields.
        SqlToCBulkConverterWrapper::DiagnosticListener::DiagnosticListener(uint16_t in_columnIndex,
                                                                           unsigned long long& io_rowNumberSource,
                                                                           Support::IWarningListener& in_listener) :
            MultiRowsConversionListener(in_columnIndex, io_rowNumberSource, in_listener),
            m_truncation(ConversionResult::MAKE_STRING_TRUNCATION())
        {
        }

        void SqlToCBulkConverterWrapper::DiagnosticListener::Post(const ConversionResult& in_result)
        {
            static const kadro_wstring TRUNCATION_KEY("StrRightTrunc");
            // Only a row number is kept for a plain truncation, so a result qualifies only if
            // nothing else would be lost: no preformatted text, no custom state, and the standard
            // component and message key.
            const bool plainTruncation =
                (&in_result == m_truncation) ||
                (!in_result.IsPreformatted() && !in_result.GetCustomState().IsSet() &&
                 (Support::CONV_STRING_TRUNCATION == in_result.GetConversionState()) &&
                 (TDW_COMPONENT_ID == in_result.GetComponentId()) && (TRUNCATION_KEY == in_result.GetMessageKey()));
            if (plainTruncation)
            {
                m_truncatedRows.push_back(GetRowNumberSource());
                // The base Post is bypassed on this path, so the warning has to be signalled here.
                OnWarning();
                return;
            }
            MultiRowsConversionListener::Post(in_result);
        }

        void SqlToCBulkConverterWrapper::DiagnosticListener::Reset()
        {
            MultiRowsConversionListener::Reset();
            m_truncatedRows.clear();
        }

        // Appends to io_cells without removing what it holds, then forgets the rows, so that a
        // second call does not report them again.
        void SqlToCBulkConverterWrapper::DiagnosticListener::DrainCachedWarnings(
            std::vector<DiagManager::CellCoordinate>& io_cells)
        {
            for (uint64_t row : m_truncatedRows)
            {
                DiagManager::CellCoordinate cell;
                cell.m_row = static_cast<int64_t>(row);
                cell.m_column = static_cast<uint16_t>(GetColumnNumber());
                io_cells.push_back(cell);
            }
            m_truncatedRows.clear();
        }

        SqlToCBulkConverterWrapper::SqlToCBulkConverterWrapper(
            uint16_t in_columnIndex, Support::SqlTypeMetadata const& in_sqlMeta,
            Support::SqlCTypeMetadata const& in_cMeta, void* in_data, int64_t in_bufferLength, int64_t in_dataStep,
            int64_t* in_lengthPtr, int64_t* in_indicatorPtr, int64_t in_lengthStep,
            Support::IWarningListener& in_diagnostics, Support::TypeConversionInfo& in_typeInfoInstance,
            DAZ::ISqlToCBulkConverterFactory const& in_factory) :
            m_converter(in_factory.Create(in_sqlMeta, in_cMeta, in_diagnostics)),
            m_columnIndex(in_columnIndex), m_data(in_data), m_bufferLength(in_bufferLength), m_dataStep(in_dataStep),
            m_lengthPtr(in_lengthPtr), m_indicatorPtr(in_indicatorPtr), m_lengthStep(in_lengthStep), m_rowNumber(1),
            m_rowsProcessed(0), m_listener(in_columnIndex, m_rowNumber, in_diagnostics)
        {
            // A null converter means that the factory offers none for this pair of types. It is
            // refused here because Process uses m_converter without a check.
            if (m_converter.IsNull())
            {
                KDTHROW(Support::InvalidTypeConversionException(
                    Support::SupportError(Support::KD_ERR_DATA_CONV_ALG_NOT_SUPPORTED),
                    std::vector<Support::LocalizableString>{
                        Support::LocalizableString(in_typeInfoInstance.GetNameStringForTypeMetadata(&in_sqlMeta)),
                        Support::LocalizableString(in_typeInfoInstance.GetNameStringForTypeMetadata(&in_cMeta))}));
            }
        }

        SqlToCBulkConverterWrapper::~SqlToCBulkConverterWrapper() {}

        // Only the bindings and the progress change. The converter stays, so the SQL and C types
        // must be those given to the constructor. A pending error is dropped without being
        // reported.
        void SqlToCBulkConverterWrapper::Reset(void* in_data, int64_t in_bufferLength, int64_t in_dataStep,
                                               int64_t* in_lengthPtr, int64_t* in_indicatorPtr, int64_t in_lengthStep)
        {
            m_rowNumber = 1;
            m_rowsProcessed = 0;
            m_listener.Reset();
            m_data = in_data;
            m_bufferLength = in_bufferLength;
            m_dataStep = in_dataStep;
            m_lengthPtr = in_lengthPtr;
            m_indicatorPtr = in_indicatorPtr;
            m_lengthStep = in_lengthStep;
            m_pendingError = nullptr;
        }

        // Returns the number of rows converted; 0 stands for an empty segment as well as for a
        // failure, which only RethrowPendingError tells apart.
        uint64_t SqlToCBulkConverterWrapper::Process(Support::AbstractColumnSegment const& in_segment)
        {
            try
            {
                const uint64_t count = in_segment.m_rowCount;
                if ((0 == count) || m_pendingError)
                {
                    return 0;
                }
                // Taken before Convert, because the listener was given a reference to m_rowNumber
                // and the number may have moved by the time the lengths are processed.
                const uint64_t firstRow = m_rowNumber;
                const uint64_t lengthStep = static_cast<uint64_t>(m_lengthStep);
                int64_t* lengths;
                uint64_t step;
                // The converter writes one length per row to a single place: the length buffer if
                // bound, else the indicator buffer. ProcessConvertedLengths then divides or
                // rewrites what it finds there.
                if (nullptr != m_lengthPtr)
                {
                    lengths = CellAt(m_lengthPtr, m_rowsProcessed, lengthStep);
                    step = lengthStep;
                }
                else if (nullptr != m_indicatorPtr)
                {
                    lengths = CellAt(m_indicatorPtr, m_rowsProcessed, lengthStep);
                    step = lengthStep;
                }
                else
                {
                    // With neither buffer bound the lengths are still needed to detect NULLs. The
                    // scratch array is filled from its start for each segment and only ever grows.
                    if (m_scratchLengths.size() < count)
                    {
                        m_scratchLengths.resize(count);
                    }
                    lengths = m_scratchLengths.data();
                    step = sizeof(int64_t);
                }
                // Rows of earlier segments are stepped over: after 100 rows with a step of 8 the
                // data starts 800 bytes in. An unbound buffer stays null instead of becoming an
                // offset from null.
                void* data = (nullptr == m_data) ? nullptr
                                                 : static_cast<unsigned char*>(m_data) +
                                                       m_rowsProcessed * static_cast<uint64_t>(m_dataStep);
                const uint64_t converted = m_converter->Convert(in_segment, data, m_bufferLength, m_dataStep, lengths,
                                                                static_cast<int64_t>(step), m_listener);
                // Comes before m_rowsProcessed is advanced, so a segment whose lengths fail to
                // process is not counted.
                ProcessConvertedLengths(lengths, step, firstRow, converted);
                m_rowsProcessed += converted;
                return converted;
            }
            catch (...)
            {
                // On a pool thread an escaping exception would end the process.
                m_pendingError = std::current_exception();
                return 0;
            }
        }

        void SqlToCBulkConverterWrapper::RethrowPendingError()
        {
            if (m_pendingError)
            {
                std::exception_ptr error = m_pendingError;
                // Cleared before the throw, so the error is raised once and Process accepts
                // segments again.
                m_pendingError = nullptr;
                std::rethrow_exception(error);
            }
        }

        // Handles four bindings: one buffer for both length and indicator, two separate buffers, a
        // length buffer only or nothing, and an indicator buffer only.
        void SqlToCBulkConverterWrapper::ProcessConvertedLengths(int64_t* io_lengths, uint64_t in_step,
                                                                 uint64_t in_firstRow, uint64_t in_count)
        {
            const bool odbc = m_converter->UsesODBCConventionsForOutputLengths();
            const bool combined = (nullptr != m_lengthPtr) && (m_lengthPtr == m_indicatorPtr);
            const bool separate = (nullptr != m_lengthPtr) && (nullptr != m_indicatorPtr) && !combined;
            const uint64_t lengthStep = static_cast<uint64_t>(m_lengthStep);
            // Rows count from 1, so row 101 is found 100 steps into the buffer. io_lengths, by
            // contrast, already points at the segment's first row.
            int64_t* indicators =
                (nullptr != m_indicatorPtr) ? CellAt(m_indicatorPtr, in_firstRow - 1, lengthStep) : nullptr;

            if (combined)
            {
                // A converter that follows the ODBC conventions has already written the final
                // values for a shared buffer.
                if (!odbc)
                {
                    for (uint64_t row = 0; row < in_count; ++row)
                    {
                        int64_t* cell = CellAt(io_lengths, row, in_step);
                        Write(cell, MapRaw(Read(cell)));
                    }
                }
                return;
            }
            // The converter filled only the length buffer. A NULL becomes length 0 with indicator
            // -1, any other value keeps its length with indicator 0. The cell is read first, since
            // it is overwritten before the indicator is set.
            if (separate)
            {
                for (uint64_t row = 0; row < in_count; ++row)
                {
                    int64_t* cell = CellAt(io_lengths, row, in_step);
                    int64_t* indicator = CellAt(indicators, row, lengthStep);
                    const int64_t value = Read(cell);
                    const bool isNull = odbc ? (ODBC_NULL_DATA == value) : (RAW_NULL == value);
                    if (isNull)
                    {
                        Write(cell, 0);
                        Write(indicator, ODBC_NULL_DATA);
                    }
                    else
                    {
                        if (!odbc)
                        {
                            Write(cell, MapRaw(value));
                        }
                        Write(indicator, 0);
                    }
                }
                return;
            }
            if (nullptr != m_lengthPtr || nullptr == m_indicatorPtr)
            {
                // A length buffer only, or nothing bound: a NULL has no indicator to go to.
                if (!odbc)
                {
                    // A raw cut length is negated; the application must see the full length.
                    for (uint64_t row = 0; row < in_count; ++row)
                    {
                        int64_t* cell = CellAt(io_lengths, row, in_step);
                        // The marker is left in place: MapRaw would make it -1, and
                        // EmitNullValueErrors, which looks for RAW_NULL, would miss it.
                        if (RAW_NULL != Read(cell))
                        {
                            Write(cell, MapRaw(Read(cell)));
                        }
                    }
                }
                EmitNullValueErrors(io_lengths, in_step, odbc ? ODBC_NULL_DATA : RAW_NULL, in_firstRow, in_count);
                return;
            }
            // The lengths went to the indicator buffer, which here only has to tell NULL from not
            // NULL, so raw lengths are replaced by -1 or 0.
            if (!odbc)
            {
                for (uint64_t row = 0; row < in_count; ++row)
                {
                    int64_t* cell = CellAt(io_lengths, row, in_step);
                    Write(cell, (RAW_NULL == Read(cell)) ? ODBC_NULL_DATA : 0);
                }
            }
        }

        void SqlToCBulkConverterWrapper::EmitNullValueErrors(int64_t* io_lengths, uint64_t in_step,
                                                             int64_t in_nullMarker, uint64_t in_firstRow,
                                                             uint64_t in_count)
        {
            // The listener reports the row in m_rowNumber, so it is set back to the segment's
            // first row and moved along with the loop. For 3 rows from row 101 it ends at 104, the
            // first row of the next segment.
            m_rowNumber = in_firstRow;
            for (uint64_t row = 0; row < in_count; ++row)
            {
                int64_t* cell = CellAt(io_lengths, row, in_step);
                if (in_nullMarker == Read(cell))
                {
                    m_listener.Post(*ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED());
                    // The raw marker must not remain in a buffer the application reads, so it
                    // becomes -4. An ODBC marker is left as it is.
                    if (RAW_NULL == in_nullMarker)
                    {
                        Write(cell, ODBC_NO_TOTAL);
                    }
                }
                ++m_rowNumber;
            }
        }
    }
}
