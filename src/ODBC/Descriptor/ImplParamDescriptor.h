#ifndef KADRO_ODBC_DESCRIPTOR_IMPLPARAMDESCRIPTOR_H
#define KADRO_ODBC_DESCRIPTOR_IMPLPARAMDESCRIPTOR_H

#include "DAZ/IParameterManager.h"
#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/RecordTableDescriptor.h"

#include <memory>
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

            /// Lets the data store register and describe every parameter; then checks each record.
            /// With in_keepWritten a record that exists keeps its fields.
            void PopulateParameters(DAZ::IQueryExecutor* in_executor, bool in_keepWritten = false);
            /// Lets the data store revise the existing records; then checks each record.
            void UpdateParameters(DAZ::IQueryExecutor* in_executor);
            /// With in_keepBound, the records the application bound (SQLBindParameter) since the
            /// last execution stay: the SQL type it bound a value with decides how the value is
            /// sent, whether it bound before or after the preparation. A binding an execution
            /// used was the statement's before, which the new one's description replaces.
            void DropRecords(bool in_keepBound = false);
            /// The records wait for the data store's description of a text it describes later:
            /// the first read of the descriptor (PopulateDeferred) or an execution with a
            /// parameter the application did not bind (PopulateDeferredUnbound) populates them,
            /// leaving every record the application wrote since the preparation as it stands.
            void DeferPopulation(bool in_deferred) { m_populationDeferred = in_deferred; }
            bool IsPopulationDeferred() const { return m_populationDeferred; }
            void PopulateDeferred();
            void FillBeforeCopy() override { PopulateDeferred(); }
            void PopulateDeferredUnbound(uint16_t in_count);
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

            bool m_autoPopulate;
            bool m_populationDeferred = false;
            /// While PopulateDeferred runs: a registered record that exists keeps its fields.
            bool m_keepWritten = false;
            std::vector<std::unique_ptr<ImplParamDescriptorRecord>> m_setAside;
            Statement& m_statement;
            /// The sources handed out during the current population or update pass.
            std::vector<std::unique_ptr<DAZ::IParameterSource>> m_paramSources;
        };
    }
}

#endif
