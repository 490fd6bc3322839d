/*
 * Declares the abstract base that the descriptor kinds derive from. An ODBC call enters through
 * one of the SQL... members, passes through RunFunction, and reaches the virtual operations that
 * the concrete kind implements. Code inside the driver can use the typed accessors instead, which
 * skip that frame and let exceptions through to the caller. Both routes work on the same header,
 * and the header's generation count tells an execution whether the descriptor has changed since it
 * last looked.
 */
#ifndef KADRO_ODBC_DESCRIPTOR_DESCRIPTOR_H
#define KADRO_ODBC_DESCRIPTOR_DESCRIPTOR_H

#include "CInterface/ODBCExports.h"
#include "Descriptor/DescriptorHeader.h"
#include "Diagnostics/DiagManager.h"
#include "Driver/HandleUses.h"
#include "Support/CriticalSection.h"
#include "Support/IMessageSource.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
        class IWarningListener;
    }

    namespace ODBC
    {
        class Connection;
        class IDescriptorListener;

        /// What every descriptor kind has: the handle value, the header, the diagnostics and the
        /// lock (the statement's for implicit descriptors). The five ODBC descriptor functions run
        /// one frame here around the operations each kind supplies.
        class Descriptor : public CountedHandle
        {
        public:
            virtual ~Descriptor();

            // A descriptor is tied to one handle value and one lock, so it cannot be duplicated.
            // Contents move between two existing descriptors through SQLCopyDesc.
            Descriptor(Descriptor const&) = delete;
            Descriptor& operator=(Descriptor const&) = delete;

            void* GetHandle() const { return m_handle; }
            Connection* GetParentConnection() const { return m_connection; }
            DiagManager& GetDiagManager() { return m_diagManager; }
            Support::ILogger* GetLog() const { return m_log; }
            // Can be const and still hand out a lock that can be taken, because the member is a
            // reference. That lets const readers such as GetNonStringField lock.
            Support::CriticalSection& GetLock() const { return m_lock; }
            // Gives direct access without locking, so the caller must already hold GetLock() while
            // using the result.
            DescriptorHeader& GetHeader() { return m_header; }
            DescriptorHeader const& GetHeader() const { return m_header; }

            virtual bool IsExplicit() const { return false; }
            virtual void RegisterListener(IDescriptorListener* in_listener);
            virtual void UnregisterListener(IDescriptorListener* in_listener);

            // Works on a const descriptor, so a kind that fills records on first read has to keep
            // them in mutable or indirect state.
            virtual void GetField(Support::IWarningListener* in_listener, uint16_t in_recNumber, int16_t in_fieldId,
                                  void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                                  bool in_lengthsInChars) const = 0;
            /// The value is in the normalised form of its field kind.
            virtual void SetField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value,
                                  int32_t in_bufferLength) = 0;
            virtual bool DynamicHasRecord(uint16_t in_recNumber) const = 0;
            /// 07002 "DescRecNotSeq" unless records 1 to the count exist.
            void CheckSequentialRecords(uint16_t in_count) const;
            virtual void DropRecord(uint16_t in_recNumber);
            /// The SQLSetDescField write: the value as the application passed it.
            virtual void SetDescField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value,
                                      int32_t in_bufferLength);
            // The source is const here and in SQLCopyDesc, while FillBeforeCopy is not const.
            // Records filled on first read must therefore be in place before this runs.
            virtual void CopyDesc(Descriptor const* in_source) = 0;
            /// Before SQLCopyDesc reads this descriptor: records it fills only when first read are
            /// filled now. Nothing by default.
            virtual void FillBeforeCopy() {}
            virtual void GetRecord(Support::IWarningListener* in_listener, uint16_t in_recNumber, void* out_name,
                                   int16_t in_bufferLength, int16_t* out_stringLength, int16_t* out_type,
                                   int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision, int16_t* out_scale,
                                   int16_t* out_nullable) const = 0;
            virtual void SetRecord(uint16_t in_recNumber, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                                   int16_t in_precision, int16_t in_scale, void* in_data, SQLLEN* in_stringLength,
                                   SQLLEN* in_indicator) = 0;
            // There is no return value, so a normal return means the field may be written and a
            // refusal has to be an exception.
            virtual void RejectReadOnlyField(int16_t in_fieldId) const = 0;
            // The header holds the same seven fields for each kind; this decides which of them the
            // kind lets an application reach.
            virtual bool IsSupportedHeaderField(int16_t in_fieldId) const = 0;

            // The ODBC descriptor functions.
            SQLRETURN SQLCopyDesc(Descriptor const* in_source);
            // Record numbers are signed in the ODBC functions but uint16_t in the virtual
            // operations. A negative number must be refused before the conversion, which would
            // turn -1 into 65535.
            SQLRETURN SQLGetDescFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_fieldId, SQLPOINTER out_value,
                                       SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength);
            SQLRETURN SQLGetDescRecW(SQLSMALLINT in_recNumber, SQLPOINTER out_name, SQLSMALLINT in_bufferLength,
                                     SQLSMALLINT* out_stringLength, SQLSMALLINT* out_type, SQLSMALLINT* out_subType,
                                     SQLLEN* out_length, SQLSMALLINT* out_precision, SQLSMALLINT* out_scale,
                                     SQLSMALLINT* out_nullable);
            SQLRETURN SQLSetDescFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_fieldId, SQLPOINTER in_value,
                                       SQLINTEGER in_bufferLength);
            // The data, length and indicator arguments are deferred addresses in ODBC: the
            // application must keep them valid for as long as they stay bound.
            SQLRETURN SQLSetDescRec(SQLSMALLINT in_recNumber, SQLSMALLINT in_type, SQLSMALLINT in_subType,
                                    SQLLEN in_length, SQLSMALLINT in_precision, SQLSMALLINT in_scale,
                                    SQLPOINTER in_data, SQLLEN* in_stringLength, SQLLEN* in_indicator);

            // Typed access for the layer: no frame, failures are exceptions.
            void GetHeaderField(int16_t in_fieldId, void* out_value, int32_t* out_length) const;
            void SetHeaderField(int16_t in_fieldId, void* in_value);
            /// Takes the lock; the buffer must hold 8 bytes.
            void GetNonStringField(uint16_t in_recNumber, int16_t in_fieldId, void* out_value) const;
            // Source and target record numbers are separate, so a record can be copied to a
            // different position.
            void CopyCommonRecordFields(Descriptor const* in_source, uint16_t in_sourceRecord,
                                        uint16_t in_targetRecord);
            void CopyCommonHeaderFields(Descriptor const* in_source);

        protected:
            Descriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                       Support::CriticalSection& in_lock, Connection* in_connection);

            // Derived kinds can reach this directly. Changes must go through its setters, or be
            // followed by NoteChange, so that the generation moves.
            DescriptorHeader m_header;

        private:
            // The body is not in this header, so calls must sit in the source file that defines
            // it.
            template <class TWork>
            SQLRETURN RunFunction(char const* in_name, Descriptor const* in_source, TWork&& in_work);

            void* const m_handle;
            DiagManager m_diagManager;
            Support::ILogger* const m_log;
            // Borrowed, not owned: the lock's owner must outlive the descriptor. When it is a
            // statement's lock, work on the statement and on its descriptor exclude each other.
            Support::CriticalSection& m_lock;
            Connection* const m_connection;
        };
    }
}

#endif
