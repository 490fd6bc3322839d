// Application descriptors: the record table with its count, binding, copies into them, and the
// listeners of an explicit descriptor.

#include "Descriptor/AppDescriptor.h"

#include "Connection/Connection.h"
#include "DAZ/IConnection.h"
#include "Descriptor/DescriptorHelper.h"
#include "Descriptor/IDescriptorListener.h"
#include "Exceptions/ODBCInternalException.h"
#include "Statement/Statement.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        // Starts with the ODBC defaults for an application descriptor: no records counted, one row
        // per fetch, column-wise binding, and neither a status array nor a bind offset. The
        // default record has no owning descriptor. Record 0 is created directly instead of through
        // NewRecord, and its change counter starts at 1 through the initializer.
        AppDescriptor::AppDescriptor(void* in_handle, Support::IMessageSource& in_messageSource,
                                     Support::ILogger* in_log, bool in_bookmarkRecordAllowed,
                                     Support::CriticalSection& in_lock, Connection* in_connection) :
            RecordTableDescriptor(in_handle, in_messageSource, in_log, in_lock, in_connection),
            m_bookmarkRecordAllowed(in_bookmarkRecordAllowed), m_bindOffsetValue(0), m_changeCounters(1, 1),
            m_clearedValid(false), m_clearedFrom(0), m_clearedAt(0), m_rebound(0)
        {
            m_defaultRecord.reset(new AppDescriptorRecord(*m_dazConnection, nullptr, 0));
            if (m_bookmarkRecordAllowed)
            {
                m_records[0].reset(new AppDescriptorRecord(*m_dazConnection, this, 0));
            }
            m_header.SetCount(0);
            uint64_t const one = 1;
            m_header.SetField(SQL_DESC_ARRAY_SIZE, const_cast<uint64_t*>(&one));
            m_header.SetField(SQL_DESC_ARRAY_STATUS_PTR, nullptr);
            m_header.SetField(SQL_DESC_BIND_OFFSET_PTR, nullptr);
            uint64_t const byColumn = SQL_BIND_BY_COLUMN;
            m_header.SetField(SQL_DESC_BIND_TYPE, const_cast<uint64_t*>(&byColumn));
            uuid_gen(m_identity);
        }

        AppDescriptor::~AppDescriptor() {}

        // These are the header fields an application descriptor has; the rows-processed pointer is
        // missing because ODBC defines it for implementation descriptors only. The allocation type
        // is listed so that it can be read, although RejectReadOnlyField stops an application from
        // setting it.
        bool AppDescriptor::IsSupportedHeaderField(int16_t in_fieldId) const
        {
            switch (in_fieldId)
            {
            case SQL_DESC_ARRAY_SIZE:
            case SQL_DESC_ARRAY_STATUS_PTR:
            case SQL_DESC_BIND_OFFSET_PTR:
            case SQL_DESC_BIND_TYPE:
            case SQL_DESC_COUNT:
            case SQL_DESC_ALLOC_TYPE:
                return true;
            default:
                return false;
            }
        }

        bool AppDescriptor::IsRecordField(int16_t in_fieldId) const
        {
            return AppDescriptorRecord::IsSupportedField(in_fieldId) ||
                   AppDescriptorRecord::IsSupportedSDKField(in_fieldId);
        }

        // Whether a field is custom depends on the record's current C type, so the same identifier
        // can be valid for one record and refused for another. A missing record has no custom
        // fields. An answer of true therefore also proves that the record exists, which GetField
        // and SetDescField rely on when they use GetRecordIfAny without a null check; they must
        // hold the lock across both calls.
        bool AppDescriptor::IsCustomField(uint16_t in_recNumber, int16_t in_fieldId) const
        {
            AppDescriptorRecord* record = GetRecordIfAny(in_recNumber);
            if (nullptr == record)
            {
                return false;
            }
            Support::SqlCDataTypeUtilities* utilities = m_dazConnection->GetSqlCDataTypeUtilities();
            int16_t const cType = record->GetCType();
            return utilities->IsSupportedCustomType(cType) &&
                   utilities->IsSupportedCustomMetadataField(cType, in_fieldId);
        }

        // Guards only the application's path, SetDescField. It has to run before the
        // supported-field test there, because that test accepts SQL_DESC_ALLOC_TYPE.
        void AppDescriptor::RejectReadOnlyField(int16_t in_fieldId) const
        {
            if ((SQL_DESC_NUM_PREC_RADIX == in_fieldId) || (SQL_DESC_ALLOC_TYPE == in_fieldId))
            {
                DescriptorHelper::RefuseFieldIdent("ReadOnlyDescField");
            }
        }

        void AppDescriptor::RefuseRecordBeyondTable() const
        {
            KDRAISE(NoDataException, kadro_wstring("InvalidDescIndex"));
        }

        // Prefers the record parked under the same number by ResizeRecordTable, so a column that
        // is unbound and bound again gets the same object at the same address. NoteRebound
        // compares addresses and could not recognise a rebind otherwise. The caller takes
        // ownership, and the change counter rises for a reused record just as for a new one.
        std::unique_ptr<AppDescriptorRecord> AppDescriptor::NewRecord(uint16_t in_recNumber)
        {
            std::unique_ptr<AppDescriptorRecord> record;
            if ((in_recNumber < m_spareRecords.size()) && m_spareRecords[in_recNumber])
            {
                record = std::move(m_spareRecords[in_recNumber]);
            }
            else
            {
                record.reset(new AppDescriptorRecord(*m_dazConnection, this, in_recNumber));
            }
            IncrementRecordChangeCounter(in_recNumber);
            return record;
        }

        // Shrinking parks the dropped records instead of destroying them; growing skips the loop
        // and adds empty slots. With 6 slots cut to 3, records 3, 4 and 5 move to the same
        // positions in m_spareRecords and slots 0 to 2 stay as they are.
        void AppDescriptor::ResizeRecordTable(size_t in_slots)
        {
            m_header.NoteChange();
            for (size_t n = in_slots; n < m_records.size(); ++n)
            {
                if (!m_records[n])
                {
                    continue;
                }
                if (m_spareRecords.size() <= n)
                {
                    // The spare table grows at once to the full size of the record table, so the
                    // later records of this loop find their slots ready.
                    m_spareRecords.resize(m_records.size());
                }
                // A parked record is reset here, because NewRecord hands it out again without
                // clearing it.
                m_records[n]->ResetToDefaults();
                m_spareRecords[n] = std::move(m_records[n]);
            }
            m_records.resize(in_slots);
        }

        // Drops all records from 1 up, but first remembers their bindings and the header
        // generation. If the application then binds the same columns to the same buffers again,
        // NoteRebound can restore that generation as though nothing had changed. The snapshot has
        // to come before the count is set to 0, since records leaving the table are reset. With a
        // count of 0 the snapshot is empty, and the next rebind simply ends the attempt.
        void AppDescriptor::ClearRecords()
        {
            m_cleared.clear();
            m_clearedValid = true;
            m_clearedFrom = m_header.GetGeneration();
            m_rebound = 0;
            int16_t const count = m_header.GetCount();
            for (int16_t n = 1; n <= count; ++n)
            {
                AppDescriptorRecord const* record = GetRecordIfAny(static_cast<uint16_t>(n));
                // Only a record as its last bind left it comes back the same from binding it again.
                if ((nullptr == record) || !record->IsAsBound() ||
                    (record->GetIndicatorPtr() != record->GetOctetLengthPtr()))
                {
                    // One unsuitable record spoils the whole snapshot. The entries gathered so far
                    // may stay, because NoteRebound looks at this flag before it reads them.
                    m_clearedValid = false;
                    break;
                }
                // A single pointer is kept for both indicator and octet length, which is why the
                // test above demands that they are equal. The record pointer is not owned and
                // serves only for comparing addresses.
                m_cleared.push_back(
                    ClearedBinding{record, record->GetCData()->GetDataPtr(), record->GetIndicatorPtr()});
            }
            int16_t zero = 0;
            SetOwnHeaderField(SQL_DESC_COUNT, &zero);
            // Taken after the count was written, because that write itself may move the
            // generation; the first rebind must start from exactly this value.
            m_clearedAt = m_header.GetGeneration();
        }

        // Follows the binds after ClearRecords one at a time; in_before is the generation as it
        // stood before this bind. Say two columns were bound at generation 10 and the clear led to
        // 11. Binding column 1 must report 11 and might lead to 12; binding column 2 must then
        // report 12, after which the header goes back to 10. A deviation ends the attempt until
        // the next ClearRecords.
        void AppDescriptor::NoteRebound(uint16_t in_recNumber, uint64_t in_before, AppDescriptorRecord const& in_record,
                                        void const* in_data, int64_t const* in_indicator)
        {
            // Nothing else may have changed the descriptor since the clear, and the records come
            // back in order, each the same object bound to the same buffers.
            if (!m_clearedValid || (in_before != m_clearedAt) || (m_rebound >= m_cleared.size()) ||
                (static_cast<size_t>(in_recNumber) != m_rebound + 1))
            {
                m_clearedValid = false;
                return;
            }
            ClearedBinding const& cleared = m_cleared[m_rebound];
            if ((&in_record != cleared.record) || (in_data != cleared.data) || (in_indicator != cleared.indicator))
            {
                m_clearedValid = false;
                return;
            }
            ++m_rebound;
            // The old generation returns only once every remembered record is back. If fewer
            // columns are bound again, the descriptor keeps its newer generation and counts as
            // changed.
            if (m_rebound == m_cleared.size())
            {
                m_header.ReturnToGeneration(m_clearedFrom);
                m_clearedValid = false;
                return;
            }
            // This bind has moved the generation, so the new value becomes what the next bind has
            // to start from.
            m_clearedAt = m_header.GetGeneration();
        }

        // Counts existing records from 1 up to the first gap, leaving out the bookmark record.
        // With records 1, 2 and 4 the answer is 2. Only the existence of a record is tested, not
        // its data pointer.
        uint16_t AppDescriptor::GetNumContiguousBoundRecords() const
        {
            uint16_t count = 0;
            for (size_t n = 1; (n < m_records.size()) && m_records[n]; ++n)
            {
                ++count;
            }
            return count;
        }

        // A record number that has no counter yet answers 0, the same as a slot that was only
        // filled in by growth.
        uint64_t AppDescriptor::GetRecordChangeCounter(uint16_t in_recNumber) const
        {
            return (in_recNumber < m_changeCounters.size()) ? m_changeCounters[in_recNumber] : 0;
        }

        // Growing fills the skipped numbers with 0: from one slot, record 3 makes four slots,
        // where 1 and 2 hold 0 and 3 becomes 1. ResizeRecordTable leaves the counters alone, so a
        // record created again gets a higher number than it had before, and a remembered counter
        // does not match by accident.
        void AppDescriptor::IncrementRecordChangeCounter(uint16_t in_recNumber)
        {
            if (in_recNumber >= m_changeCounters.size())
            {
                m_changeCounters.resize(static_cast<size_t>(in_recNumber) + 1, 0);
            }
            ++m_changeCounters[in_recNumber];
        }

        // Reads the application's offset variable once, so that later users of the cached value
        // agree even if the application changes the variable meanwhile. The pointer must be valid
        // at this moment; without one the offset is 0.
        void AppDescriptor::CacheBindOffsetValue()
        {
            int64_t const* pointer = m_header.GetBindOffsetPtr();
            m_bindOffsetValue = (nullptr == pointer) ? 0 : *pointer;
        }

        void AppDescriptor::GetField(Support::IWarningListener* in_listener, uint16_t in_recNumber, int16_t in_fieldId,
                                     void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                                     bool in_lengthsInChars) const
        {
            CriticalSectionGuard guard(GetLock());
            // Header fields come first and ignore the record number, so they can be read whichever
            // number the caller passes.
            if (GetOwnHeaderField(in_fieldId, out_value, out_stringLength))
            {
                return;
            }
            if (IsRecordField(in_fieldId))
            {
                if ((0 == in_recNumber) && !m_bookmarkRecordAllowed)
                {
                    DescriptorHelper::RefuseBookmark();
                }
                // Reading does not create a record: one that is missing from the table is answered
                // from the default record.
                GetRecordOrDefault(in_recNumber)
                    ->GetField(in_listener, in_fieldId, out_value, in_bufferLength, out_stringLength,
                               in_lengthsInChars);
                return;
            }
            if (IsCustomField(in_recNumber, in_fieldId))
            {
                // No null check is needed, since IsCustomField answers true only for an existing
                // record and the lock is still held.
                GetRecordIfAny(in_recNumber)
                    ->GetCustomField(in_listener, in_fieldId, out_value, in_bufferLength, out_stringLength,
                                     in_lengthsInChars);
                return;
            }
            DescriptorHelper::RefuseFieldIdent("InvalidDescFieldIdent");
        }

        // The write path shared with this class's own methods: it does not reject read-only fields
        // and does not know custom ones, both of which SetDescField handles. Writing a record
        // field creates the record when it is missing.
        void AppDescriptor::SetField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value, int32_t in_length)
        {
            CriticalSectionGuard guard(GetLock());
            if (SetOwnHeaderField(in_fieldId, in_value))
            {
                return;
            }
            if (IsRecordField(in_fieldId))
            {
                // Without a bookmark record, a record field for number 0 is dropped without an
                // error; SetRecord refuses the same number instead.
                if ((0 != in_recNumber) || m_bookmarkRecordAllowed)
                {
                    FindOrCreateRecord(in_recNumber)->SetField(&GetDiagManager(), in_fieldId, in_value, in_length);
                }
                return;
            }
            DescriptorHelper::RefuseFieldIdent("InvalidDescFieldIdent");
        }

        // Standard fields go on to the base class before this method takes the lock. Custom fields
        // are handled here under one lock, so that the record cannot change its C type or
        // disappear between the test and the write. They need a record that already has a custom C
        // type; none is created for them.
        void AppDescriptor::SetDescField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value, int32_t in_length)
        {
            RejectReadOnlyField(in_fieldId);
            if (IsSupportedHeaderField(in_fieldId) || IsRecordField(in_fieldId))
            {
                Descriptor::SetDescField(in_recNumber, in_fieldId, in_value, in_length);
                return;
            }
            CriticalSectionGuard guard(GetLock());
            if (IsCustomField(in_recNumber, in_fieldId))
            {
                GetRecordIfAny(in_recNumber)->SetCustomField(&GetDiagManager(), in_fieldId, in_value, in_length);
                return;
            }
            DescriptorHelper::RefuseFieldIdent("InvalidDescFieldIdent");
        }

        // The name and nullability outputs are unnamed parameters and stay unwritten, so a caller
        // must not read them after the call.
        void AppDescriptor::GetRecord(Support::IWarningListener*, uint16_t in_recNumber, void*, int16_t, int16_t*,
                                      int16_t* out_type, int16_t* out_subType, SQLLEN* out_length,
                                      int16_t* out_precision, int16_t* out_scale, int16_t*) const
        {
            CriticalSectionGuard guard(GetLock());
            if ((0 == in_recNumber) && !m_bookmarkRecordAllowed)
            {
                DescriptorHelper::RefuseBookmark();
            }
            GetTypeFields(*GetRecordOrDefault(in_recNumber), out_type, out_subType, out_length, out_precision,
                          out_scale);
        }

        // The order of the writes matters. In ODBC, setting the type gives length, precision and
        // scale new defaults, so the type has to precede them. Changing such a field also unbinds
        // a record, so the data pointer comes last.
        void AppDescriptor::SetRecord(uint16_t in_recNumber, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                                      int16_t in_precision, int16_t in_scale, void* in_data, SQLLEN* in_octetLengthPtr,
                                      SQLLEN* in_indicatorPtr)
        {
            CriticalSectionGuard guard(GetLock());
            if ((0 == in_recNumber) && !m_bookmarkRecordAllowed)
            {
                DescriptorHelper::RefuseBookmark();
            }
            AppDescriptorRecord* record = FindOrCreateRecord(in_recNumber);
            DiagManager* listener = &GetDiagManager();
            DescriptorHelper::TypeFieldWrite typeField = DescriptorHelper::GetRecordTypeField(in_type, in_subType);
            record->SetField(listener, typeField.m_fieldId, &typeField.m_value, SQL_IS_SMALLINT);
            record->SetField(listener, SQL_DESC_OCTET_LENGTH, &in_length, SQL_IS_INTEGER);
            record->SetField(listener, SQL_DESC_PRECISION, &in_precision, SQL_IS_SMALLINT);
            record->SetField(listener, SQL_DESC_SCALE, &in_scale, SQL_IS_SMALLINT);
            record->SetField(listener, SQL_DESC_OCTET_LENGTH_PTR, in_octetLengthPtr, SQL_IS_POINTER);
            record->SetField(listener, SQL_DESC_INDICATOR_PTR, in_indicatorPtr, SQL_IS_POINTER);
            // SetField enters the lock that this method already holds, so the lock has to allow
            // repeated entry by the same thread; CopyDesc depends on this too.
            SetField(in_recNumber, SQL_DESC_DATA_PTR, in_data, SQL_IS_POINTER);
        }

        // Type and length are written before the data pointer, because under ODBC rules changing
        // them afterwards would unbind the column. The two length pointers may follow it, as they
        // are deferred fields that leave the binding in place.
        void AppDescriptor::SqlBindCol(uint16_t in_column, int16_t in_cType, SQLLEN in_bufferLength, void* in_data,
                                       SQLLEN* in_octetLengthPtr, SQLLEN* in_indicatorPtr)
        {
            CriticalSectionGuard guard(GetLock());
            AppDescriptorRecord* record = FindOrCreateRecord(in_column);
            DiagManager* listener = &GetDiagManager();
            record->SetField(listener, SQL_DESC_CONCISE_TYPE, &in_cType, SQL_IS_SMALLINT);
            record->SetField(listener, SQL_DESC_OCTET_LENGTH, &in_bufferLength, SQL_IS_INTEGER);
            record->SetField(listener, SQL_DESC_DATA_PTR, in_data, SQL_IS_POINTER);
            record->SetField(listener, SQL_DESC_OCTET_LENGTH_PTR, in_octetLengthPtr, SQL_IS_POINTER);
            record->SetField(listener, SQL_DESC_INDICATOR_PTR, in_indicatorPtr, SQL_IS_POINTER);
        }

        // Copies the header, then rebuilds the record table from the source. The source may be
        // another kind of descriptor that lacks some fields: a refusal of the field identifier is
        // tolerated and leaves the target's value. Other errors are passed on with no rollback, so
        // the target may then be partly copied.
        void AppDescriptor::CopyDesc(Descriptor const* in_source)
        {
            CriticalSectionGuard guard(GetLock());
            CopyCommonHeaderFields(in_source);
            try
            {
                // The first field the source refuses ends this block, so the fields after it are
                // not copied either.
                uint64_t value = 0;
                in_source->GetNonStringField(0, SQL_DESC_ARRAY_SIZE, &value);
                m_header.SetField(SQL_DESC_ARRAY_SIZE, &value);
                void* pointer = nullptr;
                in_source->GetNonStringField(0, SQL_DESC_BIND_OFFSET_PTR, &pointer);
                m_header.SetField(SQL_DESC_BIND_OFFSET_PTR, pointer);
                in_source->GetNonStringField(0, SQL_DESC_BIND_TYPE, &value);
                m_header.SetField(SQL_DESC_BIND_TYPE, &value);
            }
            catch (ErrorException& error)
            {
                if (!DescriptorHelper::IsInvalidFieldIdent(error))
                {
                    KD_TRACE(1, "Rethrowing current exception");
                    throw;
                }
            }
            // The count is read before it is overwritten. Going through 0 drops the target's old
            // records, so no old binding survives under a number that the source leaves empty; the
            // second write then restores the size.
            int16_t const count = m_header.GetCount();
            int16_t zero = 0;
            SetField(0, SQL_DESC_COUNT, &zero, SQL_IS_SMALLINT);
            int16_t copied = count;
            SetField(0, SQL_DESC_COUNT, &copied, SQL_IS_SMALLINT);
            // The wider index matters at the largest count: with 32767 records it can reach 32768
            // and end the loop, which a 16-bit index could not. Record 0 takes part only if this
            // descriptor has a bookmark record.
            for (int32_t i = m_bookmarkRecordAllowed ? 0 : 1; i <= count; ++i)
            {
                uint16_t const n = static_cast<uint16_t>(i);
                if (!in_source->DynamicHasRecord(n))
                {
                    continue;
                }
                CopyCommonRecordFields(in_source, n, n);
                if (SQL_DATETIME == FindOrCreateRecord(n)->GetType())
                {
                    // The length (a column's display size) was written over a datetime's
                    // fractional-seconds precision: the source's precision stands.
                    uint64_t precision = 0;
                    in_source->GetNonStringField(n, SQL_DESC_PRECISION, &precision);
                    SetField(n, SQL_DESC_PRECISION, &precision, SQL_IS_SMALLINT);
                }
                try
                {
                    static int16_t const s_pointers[] = {SQL_DESC_INDICATOR_PTR, SQL_DESC_OCTET_LENGTH_PTR,
                                                         SQL_DESC_DATA_PTR};
                    // The data pointer is last, so the record's other fields are in place when it
                    // becomes bound. A source without these pointers refuses the first one, and
                    // the copied record then stays unbound.
                    for (int16_t field : s_pointers)
                    {
                        void* pointer = nullptr;
                        in_source->GetNonStringField(n, field, &pointer);
                        SetField(n, field, pointer, SQL_IS_POINTER);
                    }
                }
                catch (ErrorException& error)
                {
                    if (!DescriptorHelper::IsInvalidFieldIdent(error))
                    {
                        KD_TRACE(1, "Rethrowing current exception");
                        throw;
                    }
                }
            }
        }

        // ---- ImplicitAppDescriptor ----

        ImplicitAppDescriptor::ImplicitAppDescriptor(void* in_handle, Support::IMessageSource& in_messageSource,
                                                     Support::ILogger* in_log, bool in_bookmarkRecordAllowed,
                                                     Statement* in_statement) :
            AppDescriptor(in_handle, in_messageSource, in_log, in_bookmarkRecordAllowed,
                          *in_statement->GetCriticalSection(), in_statement->GetParentConnection())
        {
            // This descriptor works under its statement's critical section, so statement calls and
            // descriptor access exclude each other without a second lock that would need an order.
            m_header.SetAllocType(SQL_DESC_ALLOC_AUTO);
        }

        ImplicitAppDescriptor::~ImplicitAppDescriptor() {}

        // ---- ExplicitAppDescriptor ----

        ExplicitAppDescriptor::ExplicitAppDescriptor(void* in_handle, Support::IMessageSource& in_messageSource,
                                                     Support::ILogger* in_log, Connection* in_connection) :
            AppDescriptor(in_handle, in_messageSource, in_log, true, m_ownLock, in_connection)
        {
            // Has a lock of its own, as it can serve several statements at once, and always allows
            // the bookmark record.
            m_header.SetAllocType(SQL_DESC_ALLOC_USER);
        }

        ExplicitAppDescriptor::~ExplicitAppDescriptor()
        {
            // Each statement puts back its own descriptor and leaves the set, so walk a copy, under
            // the lock every join and leave takes (the connection keeps its statements alive meanwhile).
            CriticalSectionGuard guard(GetLock());
            // Walking m_listeners itself would fail, because erasing the current element
            // invalidates the iterator.
            std::set<IDescriptorListener*> const listeners(m_listeners);
            for (IDescriptorListener* listener : listeners)
            {
                // This has to happen in the destructor's body, while the lock and the listener set
                // that UnregisterListener uses still exist.
                listener->DropDescriptor(this);
            }
        }

        // Listeners are not owned. Registering one twice keeps a single entry, so one
        // UnregisterListener call is enough, and removing an unknown listener does nothing.
        void ExplicitAppDescriptor::RegisterListener(IDescriptorListener* in_listener)
        {
            CriticalSectionGuard guard(GetLock());
            m_listeners.insert(in_listener);
        }

        void ExplicitAppDescriptor::UnregisterListener(IDescriptorListener* in_listener)
        {
            CriticalSectionGuard guard(GetLock());
            m_listeners.erase(in_listener);
        }

        // The answer holds only for the moment of the call, since the lock is released on return.
        bool ExplicitAppDescriptor::HasListener(IDescriptorListener* in_listener) const
        {
            CriticalSectionGuard guard(GetLock());
            return m_listeners.end() != m_listeners.find(in_listener);
        }

        // Answers false at once, leaving out_listeners untouched, when another thread holds the
        // lock. The caller must not take that for an empty set.
        bool ExplicitAppDescriptor::TryCopyListeners(std::set<IDescriptorListener*>& out_listeners) const
        {
            // Not waited for: the holder is a statement's call using the descriptor, and its
            // statement lock comes before the caller's statement list.
            if (!GetLock().EnterWithin(0))
            {
                return false;
            }
            // Copying the set allocates and may throw. The lock was entered without a guard
            // object, so each way out has to leave it explicitly.
            try
            {
                out_listeners = m_listeners;
            }
            catch (...)
            {
                GetLock().Leave();
                throw;
            }
            GetLock().Leave();
            return true;
        }
    }
}
