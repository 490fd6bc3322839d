#ifndef KADRO_ODBC_DESCRIPTOR_IMPLPARAMDESCRIPTOR_H
#define KADRO_ODBC_DESCRIPTOR_IMPLPARAMDESCRIPTOR_H

#include "DAZ/IParameterManager.h"
#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/RecordTableDescriptor.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
        class IParameterSource;
        class IQueryExecutor;
    }

    namespace ODBC
    {
        class AutoPopulateParamSource;
        class ExecuteParamSource;
        class Statement;

        /// A statement's implementation parameter descriptor: the SQL side of each parameter.
        /// It is also how the data store registers and revises the parameters of a prepared
        /// statement.
        class ImplParamDescriptor : public RecordTableDescriptor<ImplParamDescriptorRecord>,
                                    public DAZ::IParameterManager,
                                    public DAZ::IParameterModifier
        {
        public:
            ImplParamDescriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                                Statement& in_statement);
            ~ImplParamDescriptor() override;

            void GetField(Support::IWarningListener* in_listener, uint16_t in_recNumber, int16_t in_fieldId,
                          void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                          bool in_lengthsInChars) const override;
            void SetField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value, int32_t in_length) override;
            void SetDescField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value, int32_t in_length) override;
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

            /// A source over record in_paramNumber (made when absent) through which the data store
            /// describes the parameter; only while PopulateParameters runs. Owned by this descriptor
            /// until the end of the pass.
            DAZ::IParameterSource* RegisterParameter(unsigned short in_paramNumber) override;
            /// A source over an existing record, or null; owned until the end of the pass.
            DAZ::IParameterSource* GetParameter(unsigned short in_paramNumber) override;

            /// The data store's description of each parameter, by number (slot 0 empty): copies
            /// that belong to no descriptor.
            using DescribedParameters = std::vector<std::unique_ptr<ImplParamDescriptorRecord>>;
            /// Lets the data store register and describe every parameter; then checks each record.
            /// With in_keepWritten a record that exists (the application wrote it since the
            /// preparation, or bound it before since the last execution) stays as it stands. out_described, when given,
            /// gets the data store's description of every parameter it registered, whatever the records kept.
            void PopulateParameters(DAZ::IQueryExecutor* in_executor, DescribedParameters* out_described = nullptr,
                                    bool in_keepWritten = false);
            /// Lets the data store revise the existing records; then checks each record.
            void UpdateParameters(DAZ::IQueryExecutor* in_executor);
            /// With in_keepBound, the records the application bound (SQLBindParameter) since the
            /// last execution stay: the SQL type it bound a value with decides how the value is
            /// sent, whether it bound before or after the preparation. A binding an execution
            /// used was the statement's before, which the new one's description replaces.
            void DropRecords(bool in_keepBound = false);
            /// Field in_fieldId of parameter in_recNumber as GetField reads it, but from in_described
            /// (the data store's description of the parameter) when that is given.
            void GetParameterField(ImplParamDescriptorRecord const* in_described, uint16_t in_recNumber,
                                   int16_t in_fieldId, void* out_value) const;
            /// Whether a parameter from 1 to in_count has no record.
            bool LacksRecordUpTo(uint16_t in_count) const;
            void FillBeforeCopy() override { TakeAwaitedDescription(); }
            /// A new, caller-owned execution source over existing record in_recNumber (no copy).
            /// Takes no lock: the caller runs inside a statement call.
            ExecuteParamSource* MakeNewExecuteParamSource(uint16_t in_recNumber, bool in_isInput);

        protected:
            std::unique_ptr<ImplParamDescriptorRecord> NewRecord(uint16_t in_recNumber) override;
            /// 07009 "InvalidDescIndex".
            [[noreturn]] void RefuseRecordBeyondTable() const override;

        private:
            bool IsRecordField(int16_t in_fieldId) const;
            /// The record when the field is a custom field of its SQL type; else null.
            ImplParamDescriptorRecord* GetCustomFieldRecord(uint16_t in_recNumber, int16_t in_fieldId) const;
            void CheckAllRecords() const;
            uint32_t GetODBCVersion() const;
            /// Before a read: the statement's description, when it is still awaited, fills the
            /// records first (QueryExecutor::Describe).
            void TakeAwaitedDescription() const;

            bool m_autoPopulate;
            /// While PopulateParameters runs: a registered record that exists keeps its fields, the
            /// data store writing into one set aside instead.
            bool m_keepWritten = false;
            std::vector<std::unique_ptr<ImplParamDescriptorRecord>> m_setAside;
            /// While PopulateParameters runs: the record each registered parameter's source writes.
            std::vector<std::pair<uint16_t, ImplParamDescriptorRecord*>> m_registered;
            Statement& m_statement;
            /// The sources handed out during the current population or update pass.
            std::vector<std::unique_ptr<DAZ::IParameterSource>> m_paramSources;
        };
    }
}

#endif
