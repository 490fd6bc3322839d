#ifndef KADRO_ODBC_DESCRIPTOR_RECORDTABLEDESCRIPTOR_H
#define KADRO_ODBC_DESCRIPTOR_RECORDTABLEDESCRIPTOR_H

#include "Descriptor/Descriptor.h"
#include "Descriptor/DescriptorRecord.h"

#include <memory>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
    }

    namespace ODBC
    {
        /// A descriptor that keeps its records in a table (the application descriptors and the
        /// IPD; the IRD computes its records from the result's columns). Slot n holds record n or
        /// nothing; slot 0 is the bookmark record. SQL_DESC_COUNT is the number of the highest
        /// record, and the table is never shorter than SQL_DESC_COUNT + 1 slots: a record made
        /// above the count raises it, a new count cuts or lengthens the table, and dropping the
        /// highest record lowers the count to the next record below it.
        ///
        /// No lock is taken but where a function says so: the caller holds the descriptor's lock.
        template <class TRecord>
        class RecordTableDescriptor : public Descriptor
        {
        public:
            ~RecordTableDescriptor() override;

            /// Takes no lock.
            bool DynamicHasRecord(uint16_t in_recNumber) const override;
            /// Takes the lock; a record that is not there is no failure.
            void DropRecord(uint16_t in_recNumber) override;

            /// The record in the slot, or null (no slot, or an empty one).
            TRecord* GetRecordIfAny(uint16_t in_recNumber) const;
            /// The record, made when its slot is empty; the count grows to cover it.
            TRecord* FindOrCreateRecord(uint16_t in_recNumber);
            /// Number of slots of the record table (record 0 included).
            size_t GetRecordTableSize() const { return m_records.size(); }

        protected:
            RecordTableDescriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                                  Support::CriticalSection& in_lock, Connection* in_connection);

            /// A new record for slot in_recNumber.
            virtual std::unique_ptr<TRecord> NewRecord(uint16_t in_recNumber) = 0;
            /// A record number beyond the table; each kind answers it its own way.
            [[noreturn]] virtual void RefuseRecordBeyondTable() const = 0;
            /// Gives the table in_slots slots, records above them leaving it (a new SQL_DESC_COUNT).
            virtual void ResizeRecordTable(size_t in_slots)
            {
                m_header.NoteChange();
                m_records.resize(in_slots);
            }

            /// The record, the default record for an empty slot; beyond the table, the refusal.
            TRecord* GetRecordOrDefault(uint16_t in_recNumber) const;

            /// Reads a header field of this kind into out_value; false for any other field.
            bool GetOwnHeaderField(int16_t in_fieldId, void* out_value, int32_t* out_stringLength) const;
            /// Writes a header field of this kind, the table following a new SQL_DESC_COUNT; false
            /// for any other field.
            bool SetOwnHeaderField(int16_t in_fieldId, void* in_value);

            /// The fields SQLGetDescRec reads from every stored record; a null output is skipped.
            static void GetTypeFields(TRecord const& in_record, int16_t* out_type, int16_t* out_subType,
                                      SQLLEN* out_length, int16_t* out_precision, int16_t* out_scale);

            std::vector<std::unique_ptr<TRecord>> m_records;
            DAZ::IConnection* const m_dazConnection;
            /// What an empty slot reads as; made by the kind's constructor.
            std::unique_ptr<TRecord> m_defaultRecord;
        };

        extern template class RecordTableDescriptor<AppDescriptorRecord>;
        extern template class RecordTableDescriptor<ImplParamDescriptorRecord>;
    }
}

#endif
