#ifndef KADRO_ODBC_QUERYEXECUTION_FORWARDONLYCURSOR_H
#define KADRO_ODBC_QUERYEXECUTION_FORWARDONLYCURSOR_H

#include "Diagnostics/DiagManager.h"
#include "QueryExecution/FixedWidthCellConverter.h"
#include "QueryExecution/OutputDataMultipartConverter.h"
#include "QueryExecution/SqlToCBulkConverterWrapper.h"

#include "Support/TypedDataWrapper/SqlCData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IResult;
        class ISqlToCBulkConverterFactory;
    }

    namespace Support
    {
        class SqlConverterFactory;
        class SqlCTypeMetadataFactory;
        class SqlDataFactory;
        class SqlTypeMetadata;
        class TypeConversionInfo;
    }

    namespace ODBC
    {
        /// What the cursor needs of one record of the application row descriptor.
        struct ColumnBinding
        {
            int16_t cType = 0;
            /// The first row's data cell, before the bind offset; null: the column is not bound.
            void* data = nullptr;
            int64_t bufferLength = 0;
            int64_t* octetLength = nullptr;
            int64_t* indicator = nullptr;
            /// Grows whenever the binding changes.
            uint64_t changeCounter = 0;
        };

        /// The application row descriptor as the cursor reads it at each fetch.
        struct RowBindings
        {
            /// Entry 0 is column 1.
            std::vector<ColumnBinding> columns;
            /// SQL_DESC_BIND_OFFSET_PTR; null for none.
            int64_t* bindOffsetPtr = nullptr;
            /// SQL_DESC_BIND_TYPE: 0 column-wise, else the size of one row.
            uint64_t bindType = 0;
            /// Changes when the descriptor object is replaced.
            uint64_t identity = 0;
        };

        /// The connection's services that converting rows needs.
        struct FetchServices
        {
            Support::SqlDataFactory& dataFactory;
            Support::SqlConverterFactory& converterFactory;
            Support::SqlCTypeMetadataFactory& cTypeFactory;
            Support::TypeConversionInfo& typeInfo;
            DAZ::ISqlToCBulkConverterFactory* bulkFactory;
            OutputEncodings encodings;

            bool SameAs(FetchServices const& in_other) const
            {
                return (&dataFactory == &in_other.dataFactory) && (&converterFactory == &in_other.converterFactory) &&
                       (&cTypeFactory == &in_other.cTypeFactory) && (&typeInfo == &in_other.typeInfo) &&
                       (bulkFactory == in_other.bulkFactory) &&
                       (encodings.appCharEncoding == in_other.encodings.appCharEncoding) &&
                       (encodings.wideEncoding == in_other.encodings.wideEncoding) &&
                       (encodings.chunkSize == in_other.encodings.chunkSize) &&
                       (encodings.lengthBound == in_other.encodings.lengthBound);
            }
        };

        /// What SQLGetData keeps of the first columns for the next cursor of the same query: each
        /// column's C value, which points into nothing of the result, and the C type found
        /// convertible from the column's SQL type. Held in place: a cursor's end allocates nothing.
        struct KeptGetData
        {
            static constexpr uint16_t COLUMNS = 4;
            struct Column
            {
                int16_t sqlType = 0;
                int16_t legalCType = 0;
                bool hasLegalCType = false;
                std::optional<Support::SqlCData> cData;
            };
            Column columns[COLUMNS];
            uint16_t count = 0;
        };

        /// Moves forward through one result rowset by rowset and fills the bound columns, row by
        /// row through one converter per column or column-wise in blocks through one bulk wrapper
        /// per column; fills the row statuses and the rows fetched.
        class ForwardOnlyCursor
        {
        public:
            enum Location
            {
                BEFORE_RESULT_SET = 0,
                ON_ROW = 1,
                AFTER_RESULT_SET = 2
            };

            static const size_t TRUNCATION_BATCH = 100;

            /// in_rowLimit 0: no limit. in_strictForwardOnly refuses every orientation but NEXT.
            ForwardOnlyCursor(DAZ::IResult* in_result, DiagManager& in_diagnostics, FetchServices const& in_services,
                              uint64_t in_rowLimit = 0, bool in_strictForwardOnly = true);
            /// Closes the cursor when it is open.
            ~ForwardOnlyCursor();

            /// Lets the result go: closes its cursor and drops everything that reads it but
            /// SQLGetData's fixed-width converters, which read nothing while the cursor is closed and
            /// which Reopen keeps or drops. SQLGetData's C values stay, for Reopen or
            /// HandOverGetData. The cursor must be open.
            void Close() noexcept;
            /// Opens the closed cursor again over the next result of the same query, as a new cursor
            /// that took over its SQLGetData values would be; when the result hands out the very
            /// columns of the last one (IResult::GetColumnsIdentity), SQLGetData's fixed-width
            /// converters and what they were made for serve again. False, and nothing changed, when
            /// the services or the number of columns differ: the caller builds a new cursor.
            bool Reopen(DAZ::IResult* in_result, FetchServices const& in_services, uint64_t in_rowLimit,
                        bool in_strictForwardOnly);
            bool IsOpen() const { return m_isOpen; }

            /// SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_ERROR or SQL_NO_DATA; the outputs may be null.
            int16_t FetchRowset(int16_t in_orientation, int64_t in_offset, uint64_t in_rowsetSize,
                                RowBindings const& in_bindings, uint16_t* out_rowStatus, uint64_t* out_rowsFetched);

            /// The first row of the current rowset; 24000 when not on a row.
            uint64_t GetCurrentRow() const;

            Location GetLocation() const { return m_location; }
            uint16_t GetColumnCount() const { return m_columnCount; }
            bool IsBulkEnabled() const { return m_bulkEnabled; }

            /// SQLGetData on the current row: the column's value, or its next part, into the buffer.
            /// Warnings go to the diagnostics; a value already delivered raises NoDataException.
            void GetData(RowBindings const& in_ard, uint16_t in_columnNumber, int16_t in_targetType,
                         void* in_targetValue, int64_t in_bufferLength, int64_t* io_strLenOrInd);

            /// Hands the SQLGetData values of the first columns over (what was kept before is
            /// replaced); called before the cursor goes.
            void HandOverGetData(KeptGetData& out_kept) noexcept;
            /// Takes over what a former cursor of the same statement handed over, for each column of
            /// the same SQL type; nothing stays kept.
            void TakeOverGetData(KeptGetData& io_kept);

            /// 07006 "DataConvNotSupported" unless the SQL type converts to the C type.
            void CheckForIllegalConversion(int16_t in_sqlType, int16_t in_cType, uint16_t in_columnNumber) const;

        private:
            struct ColumnType
            {
                Support::SqlTypeMetadata* metadata = nullptr;
                int16_t sqlType = 0;
                bool isMultipartCapable = false;
            };

            struct RecordCache
            {
                bool bound = false;
                ColumnBinding binding;
                bool changed = false;
                std::unique_ptr<Support::SqlCData> cData;
                std::unique_ptr<OutputDataMultipartConverter> multipart;
                std::unique_ptr<FixedWidthCellConverter> fixed;
                // Per-row positioning, in bytes.
                int64_t lengthOffset = 0;
                int64_t lengthStep = 0;
                int64_t dataStep = 0;
            };

            struct GetDataCache
            {
                /// The type asked for last (SQL_C_DEFAULT kept as such); 0 before the first call.
                int16_t lastCType = 0;
                // Held in place: a typed SQLGetData on a short result allocates only what its
                // value's converter needs.
                std::optional<Support::SqlCData> cData;
                bool hasArdRecord = false;
                uint64_t ardChangeCounter = 0;
                /// The descriptor the record was read from: a replaced one counts its records anew.
                uint64_t ardIdentity = 0;
                /// The type asked for that last passed the conversion check; the column's SQL type
                /// stays for the cursor's life, so the pair needs no second look.
                int16_t legalCType = 0;
                bool hasLegalCType = false;
                /// The room the fixed-width converter was built for: it keeps the target's length.
                int64_t fixedRoom = 0;
                std::unique_ptr<OutputDataMultipartConverter> multipart;
                std::optional<FixedWidthCellConverter> fixed;
            };

            struct Column
            {
                ColumnType type;
                RecordCache record;
                GetDataCache getData;
            };

            /// in_column counts from 1.
            RecordCache& Record(uint16_t in_column) { return m_columns[in_column - 1].record; }

            /// Reads the result's columns and opens the cursor.
            void ReadColumns();
            /// Where a new cursor stands and what it has seen: before the first row, nothing bound,
            /// no SQLGetData under way (the constructor and Reopen, so the two cannot drift apart).
            void ResetPosition(uint64_t in_rowLimit, bool in_strictForwardOnly);
            void CheckForGetDataErrors(uint16_t in_columnNumber);
            /// CheckForIllegalConversion for a SQLGetData type, once per column and type.
            void CheckGetDataConversion(GetDataCache& io_cache, int16_t in_sqlType, int16_t in_cType,
                                        uint16_t in_columnNumber) const;
            void PostGetDataTruncation(uint16_t in_columnNumber);
            /// Takes the application's bindings; true when one changed in this call (the bulk
            /// processors are then built again).
            bool CheckBoundColumns(RowBindings const& in_bindings);
            void CreateConverters();
            uint16_t FetchRow(uint64_t in_rowInRowset);
            int16_t DoFetchRowset(int16_t in_orientation, int64_t in_offset, uint64_t in_rowsetSize,
                                  RowBindings const& in_bindings, uint16_t* out_rowStatus, uint64_t* out_rowsFetched);
            void PositionForEmulatedFetchOrientation(int16_t in_orientation, int64_t in_offset);
            void PositionRecords(RowBindings const& in_bindings);
            bool FetchBulk(uint64_t in_rowsetSize, uint16_t* out_rowStatus, uint64_t* out_rowsFetched,
                           int16_t& out_returnCode);
            void OnTruncation(uint64_t in_row, uint16_t in_column);
            void FlushTruncationWarnings();
            int64_t BulkBufferLength(RecordCache const& in_record) const;
            bool IsMultipartCType(int16_t in_cType) const;

            DAZ::IResult* m_result;
            DiagManager& m_diagnostics;
            FetchServices m_services;
            uint16_t m_columnCount;
            uint16_t m_highestBoundRecord;
            // A one-column result keeps its column in the cursor; wider ones on the heap.
            Column m_inlineColumn;
            std::unique_ptr<Column[]> m_heapColumns;
            Column* m_columns;
            Location m_location;
            /// The result's IResult::GetColumnsIdentity; 0: none.
            uint64_t m_columnsIdentity;
            uint64_t m_identity;
            bool m_hasIdentity;
            int64_t m_bindOffset;

            std::vector<DiagManager::CellCoordinate> m_truncatedCells;
            std::vector<std::unique_ptr<SqlToCBulkConverterWrapper>> m_bulkProcessors;
            uint64_t m_rowsetStart;
            uint64_t m_rowLimit;
            uint64_t m_rowsetRows;
            bool m_bulkEnabled;
            bool m_bulkRebuild;
            bool m_strictForwardOnly;
            std::vector<uint16_t> m_scratchStatus;

            uint16_t m_lastGetDataColumn;
            bool m_lastGetDataCompleted;
            bool m_getDataOnThisRow;
            bool m_getDataPermitted;
            bool m_dataNeededMarked;
            bool m_isOpen;
        };
    }
}

#endif
