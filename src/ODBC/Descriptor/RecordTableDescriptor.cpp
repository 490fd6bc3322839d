// The record table of the descriptors that store their records, and how SQL_DESC_COUNT follows it.

#include "Descriptor/RecordTableDescriptor.h"

#include "Connection/Connection.h"
#include "Support/CriticalSection.h"

namespace Kadro
{
    namespace ODBC
    {
        // The table starts with one empty slot, for record 0, the length that goes with a count of
        // 0. in_connection is dereferenced here, so it must not be null. m_defaultRecord stays
        // null until the derived constructor makes it: NewRecord is pure virtual and cannot be
        // called while this base is being built.
        template <class TRecord>
        RecordTableDescriptor<TRecord>::RecordTableDescriptor(void* in_handle,
                                                              Support::IMessageSource& in_messageSource,
                                                              Support::ILogger* in_log,
                                                              Support::CriticalSection& in_lock,
                                                              Connection* in_connection) :
            Descriptor(in_handle, in_messageSource, in_log, in_lock, in_connection),
            m_records(1), m_dazConnection(in_connection->GetDAZConnection())
        {
        }

        template <class TRecord>
        RecordTableDescriptor<TRecord>::~RecordTableDescriptor()
        {
            m_defaultRecord.reset();
            m_records.clear();
        }

        template <class TRecord>
        TRecord* RecordTableDescriptor<TRecord>::GetRecordIfAny(uint16_t in_recNumber) const
        {
            return (in_recNumber < m_records.size()) ? m_records[in_recNumber].get() : nullptr;
        }

        // All empty slots share the one default record, so a write through the result could change
        // what each of them reads as; a caller that wants to write uses FindOrCreateRecord. With 4
        // slots, numbers 0 to 3 get an answer and 4 is refused.
        template <class TRecord>
        TRecord* RecordTableDescriptor<TRecord>::GetRecordOrDefault(uint16_t in_recNumber) const
        {
            if (in_recNumber >= m_records.size())
            {
                // Does not return, so the index below is within the table.
                RefuseRecordBeyondTable();
            }
            TRecord* record = m_records[in_recNumber].get();
            return (nullptr == record) ? m_defaultRecord.get() : record;
        }

        template <class TRecord>
        TRecord* RecordTableDescriptor<TRecord>::FindOrCreateRecord(uint16_t in_recNumber)
        {
            if (in_recNumber >= m_records.size())
            {
                // A record's number is its index, so record 5 needs 6 slots. Asked for in a table
                // of 3, it leaves slots 3 and 4 empty.
                m_records.resize(static_cast<size_t>(in_recNumber) + 1);
            }
            // Also below the table's end: after the highest record is dropped the table keeps
            // slots above the lowered count.
            if (static_cast<int32_t>(in_recNumber) > m_header.GetCount())
            {
                m_header.SetCount(static_cast<int16_t>(in_recNumber));
            }
            if (!m_records[in_recNumber])
            {
                // Until now the slot read as the default record, so filling it changes the
                // descriptor even when the count stays the same.
                m_header.NoteChange();
                m_records[in_recNumber] = NewRecord(in_recNumber);
            }
            return m_records[in_recNumber].get();
        }

        template <class TRecord>
        bool RecordTableDescriptor<TRecord>::DynamicHasRecord(uint16_t in_recNumber) const
        {
            return nullptr != GetRecordIfAny(in_recNumber);
        }

        template <class TRecord>
        void RecordTableDescriptor<TRecord>::DropRecord(uint16_t in_recNumber)
        {
            Support::CriticalSectionGuard guard(GetLock());
            if (!DynamicHasRecord(in_recNumber))
            {
                return;
            }
            // Noted only once the record is known to exist: dropping a missing one leaves the
            // descriptor unchanged.
            m_header.NoteChange();
            m_records[in_recNumber].reset();
            if (static_cast<int32_t>(in_recNumber) != m_header.GetCount())
            {
                return;
            }
            // Only the loss of the highest record moves the count. With records 1, 2 and 5,
            // dropping 5 cuts the table to slots 0 to 4, the scan passes 4 and 3, and the count
            // becomes 2; slots 3 and 4 stay, empty.
            m_records.resize(in_recNumber);
            // Stays 0 when no record from 1 up is left, since record 0 does not count.
            int16_t count = 0;
            for (int32_t n = static_cast<int32_t>(in_recNumber) - 1; n >= 1; --n)
            {
                if (m_records[static_cast<size_t>(n)])
                {
                    count = static_cast<int16_t>(n);
                    break;
                }
            }
            m_header.SetCount(count);
        }

        // On false the outputs are untouched, so the caller can still answer the field in another
        // way.
        template <class TRecord>
        bool RecordTableDescriptor<TRecord>::GetOwnHeaderField(int16_t in_fieldId, void* out_value,
                                                               int32_t* out_stringLength) const
        {
            if (!IsSupportedHeaderField(in_fieldId))
            {
                return false;
            }
            m_header.GetField(in_fieldId, out_value, out_stringLength);
            return true;
        }

        template <class TRecord>
        bool RecordTableDescriptor<TRecord>::SetOwnHeaderField(int16_t in_fieldId, void* in_value)
        {
            if (!IsSupportedHeaderField(in_fieldId))
            {
                return false;
            }
            m_header.SetField(in_fieldId, in_value);
            if (SQL_DESC_COUNT == in_fieldId)
            {
                // The count is read back from the header, plus one slot for record 0: a count of 3
                // gives 4 slots, and records from 4 up are destroyed. The call is virtual, so a
                // derived kind can add its own work to a resize.
                ResizeRecordTable(static_cast<size_t>(m_header.GetCount()) + 1);
            }
            return true;
        }

        // The record writes straight into the caller's variables, so each must have the width of
        // its field: SQLLEN for the octet length, 16 bits for the others.
        template <class TRecord>
        void RecordTableDescriptor<TRecord>::GetTypeFields(TRecord const& in_record, int16_t* out_type,
                                                           int16_t* out_subType, SQLLEN* out_length,
                                                           int16_t* out_precision, int16_t* out_scale)
        {
            if (nullptr != out_type)
            {
                in_record.GetField(nullptr, SQL_DESC_TYPE, out_type, 0, nullptr, false);
            }
            if (nullptr != out_subType)
            {
                in_record.GetField(nullptr, SQL_DESC_DATETIME_INTERVAL_CODE, out_subType, 0, nullptr, false);
            }
            if (nullptr != out_length)
            {
                in_record.GetField(nullptr, SQL_DESC_OCTET_LENGTH, out_length, 0, nullptr, false);
            }
            if (nullptr != out_precision)
            {
                in_record.GetField(nullptr, SQL_DESC_PRECISION, out_precision, 0, nullptr, false);
            }
            if (nullptr != out_scale)
            {
                in_record.GetField(nullptr, SQL_DESC_SCALE, out_scale, 0, nullptr, false);
            }
        }

        // The member bodies are visible only in this source, so other sources link to these two
        // instantiations. A further record type needs a line here and its extern twin in the
        // header.
        template class RecordTableDescriptor<AppDescriptorRecord>;
        template class RecordTableDescriptor<ImplParamDescriptorRecord>;
    }
}
