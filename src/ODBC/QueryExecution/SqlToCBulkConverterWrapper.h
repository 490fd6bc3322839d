#ifndef KADRO_ODBC_QUERYEXECUTION_SQLTOCBULKCONVERTERWRAPPER_H
#define KADRO_ODBC_QUERYEXECUTION_SQLTOCBULKCONVERTERWRAPPER_H

#include "DAZ/IBulkProcessor.h"
#include "DAZ/ISqlToCBulkConverterFactory.h"
#include "Diagnostics/DiagManager.h"

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/Bulk/ISqlToCBulkConverter.h"
#include "Support/TypedDataWrapper/MultiRowsConversionListener.h"

#include <cstdint>
#include <exception>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlCTypeMetadata;
        class SqlTypeMetadata;
        class TypeConversionInfo;
    }

    namespace ODBC
    {
        /// Converts one bound column's segments of a rowset into the application's buffers, in
        /// one converter call per segment, and records per row the errors, warnings and
        /// truncations that the cursor reports once the block is fetched.
        class SqlToCBulkConverterWrapper : public DAZ::IBulkProcessor
        {
        public:
            /// Caches plain string truncations as rows instead of posting one record per cell.
            class DiagnosticListener : public Support::MultiRowsConversionListener
            {
            public:
                DiagnosticListener(uint16_t in_columnIndex, unsigned long long& io_rowNumberSource,
                                   Support::IWarningListener& in_listener);

                void Post(const Support::ConversionResult& in_result) override;
                void Reset() override;

                /// Appends (row, column) per cached truncation, in the order cached, and forgets them.
                void DrainCachedWarnings(std::vector<DiagManager::CellCoordinate>& io_cells);

                std::vector<uint64_t> const& GetCachedTruncations() const { return m_truncatedRows; }

            private:
                std::vector<uint64_t> m_truncatedRows;
                Support::ConversionResult const* m_truncation;
            };

            /// InvalidTypeConversionException "DataConvAlgorithmNotSupported" when the factory has
            /// no bulk converter for the pair (the cursor then converts row by row).
            SqlToCBulkConverterWrapper(uint16_t in_columnIndex, Support::SqlTypeMetadata const& in_sqlMeta,
                                       Support::SqlCTypeMetadata const& in_cMeta, void* in_data,
                                       int64_t in_bufferLength, int64_t in_dataStep, int64_t* in_lengthPtr,
                                       int64_t* in_indicatorPtr, int64_t in_lengthStep,
                                       Support::IWarningListener& in_diagnostics,
                                       Support::TypeConversionInfo& in_typeInfoInstance,
                                       DAZ::ISqlToCBulkConverterFactory const& in_factory);
            ~SqlToCBulkConverterWrapper() override;

            /// For the next rowset, with the buffers bound now.
            void Reset(void* in_data, int64_t in_bufferLength, int64_t in_dataStep, int64_t* in_lengthPtr,
                       int64_t* in_indicatorPtr, int64_t in_lengthStep);

            uint16_t GetColumnIndex() override { return m_columnIndex; }

            /// May run on a worker thread. An exception is never let out there: it is kept, the
            /// segment counts as not converted, and RethrowPendingError hands it to the
            /// fetching thread.
            uint64_t Process(Support::AbstractColumnSegment const& in_segment) override;

            /// Throws the exception a Process call kept, once.
            void RethrowPendingError();

            DiagnosticListener& GetListener() { return m_listener; }
            uint64_t GetRowsProcessed() const { return m_rowsProcessed; }

            void ProcessConvertedLengths(int64_t* io_lengths, uint64_t in_step, uint64_t in_firstRow,
                                         uint64_t in_count);
            void EmitNullValueErrors(int64_t* io_lengths, uint64_t in_step, int64_t in_nullMarker, uint64_t in_firstRow,
                                     uint64_t in_count);

        private:
            Support::AutoPtr<Support::ISqlToCBulkConverter> m_converter;
            uint16_t m_columnIndex;
            void* m_data;
            int64_t m_bufferLength;
            int64_t m_dataStep;
            int64_t* m_lengthPtr;
            int64_t* m_indicatorPtr;
            int64_t m_lengthStep;
            unsigned long long m_rowNumber;
            uint64_t m_rowsProcessed;
            DiagnosticListener m_listener;
            std::vector<int64_t> m_scratchLengths;
            std::exception_ptr m_pendingError;
        };
    }
}

#endif
