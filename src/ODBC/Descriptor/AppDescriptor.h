#ifndef KADRO_ODBC_DESCRIPTOR_APPDESCRIPTOR_H
#define KADRO_ODBC_DESCRIPTOR_APPDESCRIPTOR_H

#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/RecordTableDescriptor.h"

#include <memory>
#include <set>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
    }

    namespace ODBC
    {
        class Statement;

        /// An application row or parameter descriptor: one record per bound column or parameter.
        class AppDescriptor : public RecordTableDescriptor<AppDescriptorRecord>
        {
        public:
            ~AppDescriptor() override;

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
                           int16_t in_precision, int16_t in_scale, void* in_data, SQLLEN* in_octetLengthPtr,
                           SQLLEN* in_indicatorPtr) override;
            void RejectReadOnlyField(int16_t in_fieldId) const override;
            bool IsSupportedHeaderField(int16_t in_fieldId) const override;

            // No lock of their own: the caller holds the descriptor's lock where it matters.

            uint16_t GetNumContiguousBoundRecords() const;

            /// Binds one column (SQLBindCol with a target); takes the lock.
            void SqlBindCol(uint16_t in_column, int16_t in_cType, SQLLEN in_bufferLength, void* in_data,
                            SQLLEN* in_octetLengthPtr, SQLLEN* in_indicatorPtr);

            /// The value SQL_DESC_BIND_OFFSET_PTR points to, cached before an execution or a fetch.
            int64_t GetBindOffsetValue() const { return m_bindOffsetValue; }
            void SetBindOffsetValue(int64_t in_value) { m_bindOffsetValue = in_value; }
            /// Reads the application's bind offset (0 for a null pointer) into the cache.
            void CacheBindOffsetValue();

            bool IsBookmarkRecordAllowed() const { return m_bookmarkRecordAllowed; }
            /// Unique within the process; a cursor compares it to know the ARD is still the same.
            double const* GetIdentity() const { return m_identity; }
            /// SQL_DESC_COUNT set to 0 by SQL_RESET_PARAMS; the caller holds the lock.
            /// Where every dropped record was as its last bind left it, what each was bound to is
            /// kept: binding them again in order, each as before (NoteRebound), finds the
            /// descriptor as it was, and it takes back the generation it had.
            void ClearRecords();
            /// SQLBindParameter bound record in_recNumber again through its Rebind, found at
            /// generation in_before, to in_data and in_indicator.
            void NoteRebound(uint16_t in_recNumber, uint64_t in_before, AppDescriptorRecord const& in_record,
                             void const* in_data, int64_t const* in_indicator);

            /// Counter n grows when record n is created or one of its fields really changes.
            uint64_t GetRecordChangeCounter(uint16_t in_recNumber) const;
            void IncrementRecordChangeCounter(uint16_t in_recNumber);

        protected:
            AppDescriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                          bool in_bookmarkRecordAllowed, Support::CriticalSection& in_lock, Connection* in_connection);

            /// A new record counts as a change of its slot. A record taken from the table by a lower
            /// count is reset and kept for its slot's next record: unbinding and binding again
            /// (SQL_RESET_PARAMS or SQL_UNBIND before every execute) makes no record anew.
            std::unique_ptr<AppDescriptorRecord> NewRecord(uint16_t in_recNumber) override;
            /// NoDataException "InvalidDescIndex".
            [[noreturn]] void RefuseRecordBeyondTable() const override;
            void ResizeRecordTable(size_t in_slots) override;

        private:
            bool IsRecordField(int16_t in_fieldId) const;
            bool IsCustomField(uint16_t in_recNumber, int16_t in_fieldId) const;

            bool const m_bookmarkRecordAllowed;
            int64_t m_bindOffsetValue;
            double m_identity[2];
            std::vector<uint64_t> m_changeCounters;
            /// Slot n: the reset record kept for record n, or nothing.
            std::vector<std::unique_ptr<AppDescriptorRecord>> m_spareRecords;

            /// A record dropped by ClearRecords and what it was bound to.
            struct ClearedBinding
            {
                AppDescriptorRecord const* record;
                void const* data;
                int64_t const* indicator;
            };
            /// Records 1..n as ClearRecords found them, while they may still come back as they were.
            std::vector<ClearedBinding> m_cleared;
            bool m_clearedValid;
            /// The generation before ClearRecords, and the one the next rebind must find.
            uint64_t m_clearedFrom;
            uint64_t m_clearedAt;
            size_t m_rebound;
        };

        /// A statement's own ARD or APD; it shares the statement's lock.
        class ImplicitAppDescriptor : public AppDescriptor
        {
        public:
            ImplicitAppDescriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                                  bool in_bookmarkRecordAllowed, Statement* in_statement);
            ~ImplicitAppDescriptor() override;
        };

        /// The explicit descriptor's own lock, a base so that it is built before the descriptor.
        struct ExplicitDescriptorLock
        {
            Support::CriticalSection m_ownLock;
        };

        /// A descriptor the application allocated on a connection; it may be the ARD or APD of
        /// any number of that connection's statements, which it hands back their own when freed.
        class ExplicitAppDescriptor : private ExplicitDescriptorLock, public AppDescriptor
        {
        public:
            ExplicitAppDescriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                                  Connection* in_connection);
            ~ExplicitAppDescriptor() override;

            bool IsExplicit() const override { return true; }
            void RegisterListener(IDescriptorListener* in_listener) override;
            void UnregisterListener(IDescriptorListener* in_listener) override;
            /// Whether the listener is in the set (for checks and tests).
            bool HasListener(IDescriptorListener* in_listener) const;
            /// The listeners, or false, copying nothing, while a call holds the descriptor's lock.
            bool TryCopyListeners(std::set<IDescriptorListener*>& out_listeners) const;

        private:
            std::set<IDescriptorListener*> m_listeners;
        };
    }
}

#endif
