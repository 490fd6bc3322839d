#ifndef KADRO_ODBC_DESCRIPTOR_IMPLROWDESCRIPTOR_H
#define KADRO_ODBC_DESCRIPTOR_IMPLROWDESCRIPTOR_H

#include "Descriptor/Descriptor.h"

namespace Kadro
{
    namespace DAZ
    {
        class IColumn;
        class IColumns;
    }

    namespace ODBC
    {
        class Statement;

        /// A statement's implementation row descriptor: keeps the current result's column list and
        /// computes every record field from it on request. Read-only for the application but for
        /// two header pointers.
        class ImplRowDescriptor : public Descriptor
        {
        public:
            ImplRowDescriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                              Statement* in_statement);
            ~ImplRowDescriptor() override;

            /// The new result's columns (null for none); the result keeps them alive while set.
            void PopulateRecords(DAZ::IColumns const* in_columns);
            void Reset();
            bool IsPopulated() const { return m_populated; }
            /// The current result's column count, 0 included; not populated, the prepared
            /// statement's (HY007 when there is none).
            int16_t GetColumnCount() const;
            /// GetColumnCount for a caller that holds the descriptor's lock (the statement's frame
            /// holds it for the statement's own IRD).
            int16_t GetColumnCountLocked() const;
            bool HasRecord(uint16_t in_recNumber) const;
            /// NoDataException "DescRecNotFound" outside 1 to SQL_DESC_COUNT.
            DAZ::IColumn* GetColumn(uint16_t in_recNumber) const;

            void GetField(Support::IWarningListener* in_listener, uint16_t in_recNumber, int16_t in_fieldId,
                          void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                          bool in_lengthsInChars) const override;
            /// GetField for a caller that holds the descriptor's lock.
            void GetFieldLocked(Support::IWarningListener* in_listener, uint16_t in_recNumber, int16_t in_fieldId,
                                void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                                bool in_lengthsInChars) const;
            void GetRecordField(Support::IWarningListener* in_listener, DAZ::IColumn* in_column, int16_t in_fieldId,
                                void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                                bool in_lengthsInChars) const;
            /// The fields a column description reads, each as GetRecordField gives it, without its
            /// field dispatch; the caller holds the lock.
            int16_t GetConciseType(DAZ::IColumn* in_column) const;
            uint64_t GetLength(DAZ::IColumn* in_column) const;
            int16_t GetPrecision(DAZ::IColumn* in_column) const;
            int16_t GetScale(DAZ::IColumn* in_column) const;
            /// Refuses a data store answer outside SQL_NO_NULLS to SQL_NULLABLE_UNKNOWN.
            int16_t GetNullable(DAZ::IColumn* in_column) const;
            /// SQL_DESC_NAME into a string buffer (empty for an unnamed column).
            void GetName(Support::IWarningListener* in_listener, DAZ::IColumn* in_column, void* out_value,
                         int32_t in_bufferLength, int32_t* out_stringLength, bool in_lengthsInChars) const;
            void GetCustomRecordField(Support::IWarningListener* in_listener, DAZ::IColumn* in_column,
                                      int16_t in_fieldId, void* out_value, int32_t in_bufferLength,
                                      int32_t* out_stringLength, bool in_lengthsInChars) const;
            void SetField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value, int32_t in_length) override;
            bool DynamicHasRecord(uint16_t in_recNumber) const override;
            void CopyDesc(Descriptor const* in_source) override;
            void GetRecord(Support::IWarningListener* in_listener, uint16_t in_recNumber, void* out_name,
                           int16_t in_bufferLength, int16_t* out_stringLength, int16_t* out_type, int16_t* out_subType,
                           SQLLEN* out_length, int16_t* out_precision, int16_t* out_scale,
                           int16_t* out_nullable) const override;
            void SetRecord(uint16_t in_recNumber, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                           int16_t in_precision, int16_t in_scale, void* in_data, SQLLEN* in_stringLength,
                           SQLLEN* in_indicator) override;
            void RejectReadOnlyField(int16_t in_fieldId) const override;
            bool IsSupportedHeaderField(int16_t in_fieldId) const override;

            static bool IsRecordField(int16_t in_fieldId);

        private:
            uint32_t GetODBCVersion() const;
            /// Populates from the statement's prepared columns (QueryManager::GetPrepareMetadata);
            /// HY007 when the statement has no query.
            void PopulateFromStatement() const;

            DAZ::IColumns const* m_columns;
            bool m_populated;
            Statement* m_statement;
        };
    }
}

#endif
