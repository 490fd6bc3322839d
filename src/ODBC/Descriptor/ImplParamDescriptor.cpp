// The implementation parameter descriptor: the parameter records, the application's view of
// them, and the data store's registration of the parameters of a prepared statement.

#include "Descriptor/ImplParamDescriptor.h"

#include "Connection/Connection.h"
#include "DAZ/CallbackException.h"
#include "DAZ/DAZException.h"
#include "DAZ/IConnection.h"
#include "DAZ/IQueryExecutor.h"
#include "Descriptor/DescriptorHelper.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Execution/QueryManager.h"
#include "QueryExecution/Parameters/AutoPopulateParamSource.h"
#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "Statement/Statement.h"
#include "Support/DiagState.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Tools/KadroTrace.h"

#include <cstring>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        // The descriptor shares the statement's critical section, so locking here also serialises
        // with the statement. Public methods call each other while holding it, as GetRecord does
        // with GetField and CopyDesc with SetField, so the lock must allow the same thread to
        // enter again.
        ImplParamDescriptor::ImplParamDescriptor(void* in_handle, Support::IMessageSource& in_messageSource,
                                                 Support::ILogger* in_log, Statement& in_statement) :
            RecordTableDescriptor(in_handle, in_messageSource, in_log, *in_statement.GetCriticalSection(),
                                  in_statement.GetParentConnection()),
            m_autoPopulate(false), m_statement(in_statement)
        {
            // This record belongs to no parameter: it has number 0 and no header, unlike the
            // records NewRecord makes.
            m_defaultRecord.reset(new ImplParamDescriptorRecord(*m_dazConnection, 0, nullptr));
            m_header.SetAllocType(SQL_DESC_ALLOC_AUTO);
            m_header.SetField(SQL_DESC_ARRAY_STATUS_PTR, nullptr);
            // A count of 0 matches a table without parameter records. DropRecords returns to the
            // same state when it keeps nothing.
            m_header.SetCount(0);
            m_header.SetField(SQL_DESC_ROWS_PROCESSED_PTR, nullptr);
        }

        ImplParamDescriptor::~ImplParamDescriptor()
        {
            // The sources hold plain pointers to records, so they are destroyed before the records
            // they refer to.
            m_paramSources.clear();
        }

        uint32_t ImplParamDescriptor::GetODBCVersion() const
        {
            // Only a stored version of exactly 2 selects ODBC 2 behaviour; every other value
            // counts as ODBC 3.
            return m_statement.GetDiagManager().GetODBCVersion() == 2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
        }

        bool ImplParamDescriptor::IsSupportedHeaderField(int16_t in_fieldId) const
        {
            return DescriptorHelper::IsImplementationHeaderField(in_fieldId);
        }

        bool ImplParamDescriptor::IsRecordField(int16_t in_fieldId) const
        {
            // This set decides what GetField may read and is wider than what SetField accepts: the
            // SDK fields in the second test can be read here, but SetField does not take them on
            // that ground.
            return ImplParamDescriptorRecord::IsSupportedField(in_fieldId) ||
                   ImplParamDescriptorRecord::IsSupportedSDKField(in_fieldId);
        }

        ImplParamDescriptorRecord* ImplParamDescriptor::GetCustomFieldRecord(uint16_t in_recNumber,
                                                                             int16_t in_fieldId) const
        {
            // Takes no lock, so the caller must hold it. The lookup never creates a record, which
            // means a custom field can be reached only after the parameter has a record whose SQL
            // type defines that field.
            ImplParamDescriptorRecord* record = GetRecordIfAny(in_recNumber);
            if (nullptr == record)
            {
                return nullptr;
            }
            Support::SqlDataTypeUtilities* utilities = m_dazConnection->GetSqlDataTypeUtilities();
            int16_t const sqlType = record->GetMetadata()->GetSqlType();
            // The type is tested first, so the question about the field is asked only for an SQL
            // type the connection's utilities support. The same field identifier may be valid for
            // one parameter and refused for another.
            bool const custom =
                utilities->IsSupportedType(sqlType) && utilities->IsSupportedCustomMetadataField(sqlType, in_fieldId);
            return custom ? record : nullptr;
        }

        void ImplParamDescriptor::RejectReadOnlyField(int16_t in_fieldId) const
        {
            // SetField does not consult this list. That is why CopyDesc can still write fields
            // such as SQL_DESC_UNSIGNED and SQL_DESC_CASE_SENSITIVE, which are refused here.
            switch (in_fieldId)
            {
            case SQL_DESC_UNSIGNED:
            case SQL_DESC_FIXED_PREC_SCALE:
            case SQL_DESC_CASE_SENSITIVE:
            case SQL_DESC_TYPE_NAME:
            case SQL_DESC_LOCAL_TYPE_NAME:
            case SQL_DESC_NUM_PREC_RADIX:
            case SQL_DESC_NULLABLE:
            case SQL_DESC_ALLOC_TYPE:
                KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                        kadro_wstring("ReadOnlyDescField"));
            default:
                return;
            }
        }

        void ImplParamDescriptor::RefuseRecordBeyondTable() const
        {
            KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                    kadro_wstring("InvalidDescIndex"));
        }

        std::unique_ptr<ImplParamDescriptorRecord> ImplParamDescriptor::NewRecord(uint16_t in_recNumber)
        {
            // The new record gets the address of this descriptor's header, so it must not outlive
            // the descriptor. Records meant to stand apart from the descriptor are built with a
            // null header instead.
            return std::unique_ptr<ImplParamDescriptorRecord>(
                new ImplParamDescriptorRecord(*m_dazConnection, in_recNumber, &m_header));
        }

        void ImplParamDescriptor::GetField(Support::IWarningListener* in_listener, uint16_t in_recNumber,
                                           int16_t in_fieldId, void* out_value, int32_t in_bufferLength,
                                           int32_t* out_stringLength, bool in_lengthsInChars) const
        {
            CriticalSectionGuard guard(GetLock());
            // This has to come before any lookup, because a description still awaited can create
            // records or change the values about to be read.
            TakeAwaitedDescription();
            // Header fields are tried first and ignore the record number, so record 0 is refused
            // only once the field is known to belong to a record.
            if (GetOwnHeaderField(in_fieldId, out_value, out_stringLength))
            {
                return;
            }
            if (IsRecordField(in_fieldId))
            {
                if (0 == in_recNumber)
                {
                    DescriptorHelper::RefuseBookmark();
                }
                GetRecordOrDefault(in_recNumber)
                    ->GetField(in_listener, in_fieldId, out_value, in_bufferLength, out_stringLength,
                               in_lengthsInChars);
                // ODBC 2 and ODBC 3 number the date and time types differently, for example 9
                // against 91 for a date, so the stored code is adapted to the version the
                // application asked for. A null out_value leaves nothing to adapt.
                if ((SQL_DESC_CONCISE_TYPE == in_fieldId) && (nullptr != out_value))
                {
                    int16_t concise = 0;
                    // The value is copied out and back with memcpy because the caller's buffer has
                    // no declared type and need not be aligned for a 16-bit access.
                    std::memcpy(&concise, out_value, sizeof(concise));
                    concise = DescriptorHelper::AdaptConciseTypeWithOdbcVersion(concise, GetODBCVersion());
                    std::memcpy(out_value, &concise, sizeof(concise));
                }
                return;
            }
            // Custom fields come last, so an identifier that is also a standard record field is
            // answered by the branch above. A parameter without a record ends in the refusal
            // below.
            if (ImplParamDescriptorRecord* record = GetCustomFieldRecord(in_recNumber, in_fieldId))
            {
                record->GetCustomField(in_listener, in_fieldId, out_value, in_bufferLength, out_stringLength,
                                       in_lengthsInChars);
                return;
            }
            DescriptorHelper::RefuseFieldIdent();
        }

        void ImplParamDescriptor::SetField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value, int32_t in_length)
        {
            // Unlike GetField, this does not fetch an awaited description first. A record written
            // before that description arrives can be preserved by passing in_keepWritten to
            // PopulateParameters.
            CriticalSectionGuard guard(GetLock());
            if (SetOwnHeaderField(in_fieldId, in_value))
            {
                return;
            }
            // SQL_DESC_DATA_PTR is let through although an implementation parameter descriptor
            // binds no data: ODBC lets an application set it here to ask for a consistency check
            // of the record.
            if (ImplParamDescriptorRecord::IsSupportedField(in_fieldId) || (SQL_DESC_DATA_PTR == in_fieldId))
            {
                if (0 == in_recNumber)
                {
                    DescriptorHelper::RefuseBookmark();
                }
                // Writing to an absent parameter creates its record, whereas the custom field path
                // in SetDescField needs an existing one.
                FindOrCreateRecord(in_recNumber)->SetField(in_fieldId, in_value, in_length);
                return;
            }
            DescriptorHelper::RefuseFieldIdent();
        }

        void ImplParamDescriptor::SetDescField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value,
                                               int32_t in_length)
        {
            CriticalSectionGuard guard(GetLock());
            if (SQL_DESC_UNNAMED == in_fieldId)
            {
                if (0 == in_recNumber)
                {
                    DescriptorHelper::RefuseBookmark();
                }
                // ODBC passes small integer fields inside the pointer argument itself, so the
                // value is decoded from in_value and not read through it. Only SQL_NAMED is
                // refused; other values go on to the base class.
                if (SQL_NAMED == Support::VoidPtrConverter::GetInt16FromVoidPtr(in_value))
                {
                    KDRAISE(ErrorException, Support::SQLState("HY092"), Support::ODBC_ERROR,
                            kadro_wstring("DescUnnamedNotAllowed"));
                }
            }
            else if (ImplParamDescriptorRecord* record = GetCustomFieldRecord(in_recNumber, in_fieldId))
            {
                record->SetCustomField(in_fieldId, in_value, in_length);
                return;
            }
            Descriptor::SetDescField(in_recNumber, in_fieldId, in_value, in_length);
        }

        void ImplParamDescriptor::DropRecords(bool in_keepBound)
        {
            // Removing records changes what the descriptor describes, so the change is noted even
            // when every record turns out to be kept.
            m_header.NoteChange();
            std::size_t kept = 0;
            // Without in_keepBound the loop does not run, and the resize below discards all
            // records. With it, the highest kept number becomes the count. If records 1 to 4 exist
            // and only 3 was newly bound, kept is 3, the table has four slots, and slots 1 and 2
            // are empty.
            for (std::size_t n = 1; in_keepBound && (n < m_records.size()); ++n)
            {
                // Bound since the last execution took the record's binding: for the statement
                // being prepared. A binding an execution used was for the statement before.
                if (m_records[n] && m_records[n]->IsBoundByApplication() && m_records[n]->HasBindingChanged())
                {
                    kept = n;
                }
                else
                {
                    m_records[n].reset();
                }
            }
            // Slot 0 stands for the bookmark and is never a parameter, so the table is always one
            // longer than the count. Even when nothing is kept, one empty slot remains.
            m_records.resize(kept + 1);
            m_records[0].reset();
            m_header.SetCount(static_cast<int16_t>(kept));
            m_header.SetAllocType(SQL_DESC_ALLOC_AUTO);
        }

        void ImplParamDescriptor::CheckAllRecords() const
        {
            // Gaps in the table are normal, for instance slot 0 or a parameter nobody has
            // described, so empty slots are skipped.
            for (auto const& record : m_records)
            {
                if (record)
                {
                    record->CheckConsistency(record->GetMetadata()->GetSqlType(), record->GetMetadata());
                }
            }
        }

        namespace
        {
            /// A failure while making a source reaches the data store as HY000 with its message.
            [[noreturn]] void RethrowAsCallback()
            {
                // This reads the exception being handled, so it may be called only from inside a
                // catch block. The row and column numbers are carried over along with the
                // diagnostic.
                ErrorException const error = ErrorException::GetCurrentExceptionAsErrorException(Support::ODBC_ERROR);
                KDRAISE(DAZ::CallbackException, error.GetDiagnostic(), error.GetRowNumber(), error.GetColumnNumber());
            }
        }

        DAZ::IParameterSource* ImplParamDescriptor::RegisterParameter(unsigned short in_paramNumber)
        {
            // Parameters are numbered from 1. This check and the state check below stand outside
            // the try block, so their exceptions reach the data store as raised, without
            // conversion by RethrowAsCallback.
            if (0 == in_paramNumber)
            {
                KDRAISE(DAZ::CallbackException, Support::ODBC_ERROR, kadro_wstring("InvalidParamRegistIndex"), -1, -1);
            }
            CriticalSectionGuard guard(GetLock());
            // The flag is true only between the start and end of PopulateParameters, which also
            // releases the returned source. A registration at another time would have no pass to
            // end its lifetime.
            if (!m_autoPopulate)
            {
                KDRAISE(DAZ::BadStateException, Support::ODBC_ERROR, kadro_wstring("ParamRegistNotPermit"), -1, -1);
            }
            try
            {
                ImplParamDescriptorRecord* record = nullptr;
                // A set-aside record has number 0 and no header, so what the data store writes
                // into it does not touch this descriptor. m_registered still links it to the real
                // parameter number, which lets PopulateParameters report the description.
                if (m_keepWritten && (nullptr != GetRecordIfAny(in_paramNumber)))
                {
                    // The application described this one since the preparation: its record stands,
                    // and the server's description goes nowhere.
                    m_setAside.push_back(std::unique_ptr<ImplParamDescriptorRecord>(
                        new ImplParamDescriptorRecord(*m_dazConnection, 0, nullptr)));
                    record = m_setAside.back().get();
                }
                else
                {
                    record = FindOrCreateRecord(in_paramNumber);
                }
                std::unique_ptr<DAZ::IParameterSource> source(new AutoPopulateParamSource(record));
                // The descriptor keeps ownership and the data store gets a plain pointer. Later
                // registrations may grow the vector without invalidating it, because only the
                // owning pointers move, not the sources.
                m_paramSources.push_back(std::move(source));
                m_registered.emplace_back(in_paramNumber, record);
                return m_paramSources.back().get();
            }
            catch (...)
            {
                RethrowAsCallback();
            }
        }

        DAZ::IParameterSource* ImplParamDescriptor::GetParameter(unsigned short in_paramNumber)
        {
            if (0 == in_paramNumber)
            {
                KDRAISE(DAZ::CallbackException, Support::ODBC_ERROR, kadro_wstring("InvalidParamRegistIndex"), -1, -1);
            }
            CriticalSectionGuard guard(GetLock());
            ImplParamDescriptorRecord* record = GetRecordIfAny(in_paramNumber);
            // An absent parameter yields null here instead of a new record, since this call serves
            // to revise parameters that already exist. It does not depend on m_autoPopulate, so it
            // also works during UpdateParameters.
            if (nullptr == record)
            {
                return nullptr;
            }
            try
            {
                std::unique_ptr<DAZ::IParameterSource> source(new AutoPopulateParamSource(record));
                m_paramSources.push_back(std::move(source));
                return m_paramSources.back().get();
            }
            catch (...)
            {
                RethrowAsCallback();
            }
        }

        void ImplParamDescriptor::PopulateParameters(DAZ::IQueryExecutor* in_executor,
                                                     DescribedParameters* out_described, bool in_keepWritten)
        {
            CriticalSectionGuard guard(GetLock());
            // The data store writes the records' metadata directly.
            m_header.NoteChange();
            m_autoPopulate = true;
            m_keepWritten = in_keepWritten;
            // The destructor ends the pass on every way out, including an exception from the data
            // store or from the checks. Sources are cleared before the set-aside records, because
            // a source may point to one of those.
            struct EndPass
            {
                ImplParamDescriptor& m_ipd;
                ~EndPass()
                {
                    m_ipd.m_autoPopulate = false;
                    m_ipd.m_keepWritten = false;
                    m_ipd.m_paramSources.clear();
                    m_ipd.m_setAside.clear();
                    m_ipd.m_registered.clear();
                }
            } const end{*this};
            in_executor->PopulateParameters(this);
            if (nullptr != out_described)
            {
                // What the data store said of each parameter, also where a record kept the
                // application's fields.
                DescribedParameters described;
                for (auto const& registered : m_registered)
                {
                    // Slots follow parameter numbers, not the order of registration. Registering 1
                    // and then 3 gives sizes 2 and 4, with slots 0 and 2 null, so a reader must
                    // allow for empty slots. If a number is registered twice, the later
                    // description wins.
                    if (described.size() <= registered.first)
                    {
                        described.resize(static_cast<std::size_t>(registered.first) + 1);
                    }
                    // A copy is needed because the registered record may be a set-aside one, which
                    // is destroyed when the pass ends.
                    described[registered.first].reset(new ImplParamDescriptorRecord(*registered.second));
                }
                out_described->swap(described);
            }
            // The checks come after out_described has been filled, so the caller has the data
            // store's descriptions even if a record fails its check.
            CheckAllRecords();
        }

        void ImplParamDescriptor::TakeAwaitedDescription() const
        {
            // Without a query manager no description can be pending, and the records are read as
            // they stand. The method is const, yet the call can change the records through the
            // statement.
            QueryManager* const manager = m_statement.GetQueryManager();
            if (nullptr != manager)
            {
                manager->Describe();
            }
        }

        void ImplParamDescriptor::GetParameterField(ImplParamDescriptorRecord const* in_described,
                                                    uint16_t in_recNumber, int16_t in_fieldId, void* out_value) const
        {
            // Without a separate description, GetField does all the work, including its own
            // locking and fetching an awaited description. The other path reads only the given
            // record and triggers no description.
            if (nullptr == in_described)
            {
                GetField(nullptr, in_recNumber, in_fieldId, out_value, 0, nullptr, true);
                return;
            }
            CriticalSectionGuard guard(GetLock());
            in_described->GetField(nullptr, in_fieldId, out_value, 0, nullptr, true);
            // Reading the record directly bypasses the version adaptation in GetField, so it is
            // repeated here. For this field out_value must not be null.
            if (SQL_DESC_CONCISE_TYPE == in_fieldId)
            {
                int16_t concise = 0;
                std::memcpy(&concise, out_value, sizeof(concise));
                concise = DescriptorHelper::AdaptConciseTypeWithOdbcVersion(concise, GetODBCVersion());
                std::memcpy(out_value, &concise, sizeof(concise));
            }
        }

        bool ImplParamDescriptor::LacksRecordUpTo(uint16_t in_count) const
        {
            // The search stops at the first gap. A count of 0 gives false, and records above
            // in_count do not matter. No lock is taken here.
            for (uint16_t n = 1; n <= in_count; ++n)
            {
                if (nullptr == GetRecordIfAny(n))
                {
                    return true;
                }
            }
            return false;
        }

        void ImplParamDescriptor::UpdateParameters(DAZ::IQueryExecutor* in_executor)
        {
            CriticalSectionGuard guard(GetLock());
            m_header.NoteChange();
            // The data store receives this object as the modifier and reaches records through
            // GetParameter. m_autoPopulate stays false, so it cannot register new parameters
            // during this pass.
            in_executor->UpdateParameters(*this);
            m_paramSources.clear();
            CheckAllRecords();
        }

        ExecuteParamSource* ImplParamDescriptor::MakeNewExecuteParamSource(uint16_t in_recNumber, bool in_isInput)
        {
            // A missing record is treated as a programming error and not reported as an ODBC
            // diagnostic, so the caller must make sure the record exists first.
            if (!DynamicHasRecord(in_recNumber))
            {
                KD_ABORT("Assertion Failed: %s", "HasRecord(in_recNumber)");
            }
            return new ExecuteParamSource(GetRecordIfAny(in_recNumber), in_isInput, false);
        }

        void ImplParamDescriptor::CopyDesc(Descriptor const* in_source)
        {
            CriticalSectionGuard guard(GetLock());
            // Built aside and swapped in on success, so a failed copy leaves the records and their
            // count as they were.
            int16_t count = 0;
            in_source->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
            SQLSMALLINT* statusPtr = nullptr;
            in_source->GetHeaderField(SQL_DESC_ARRAY_STATUS_PTR, &statusPtr, nullptr);
            // The current pointer is the fallback: if the source refuses this field as an invalid
            // identifier, this descriptor keeps its own value. Other errors are passed on, before
            // anything here has been modified.
            void* rowsProcessed = m_header.GetRowsProcessedPtr();
            try
            {
                in_source->GetNonStringField(0, SQL_DESC_ROWS_PROCESSED_PTR, &rowsProcessed);
            }
            catch (ErrorException& error)
            {
                if (!DescriptorHelper::IsInvalidFieldIdent(error))
                {
                    throw;
                }
            }

            std::vector<std::unique_ptr<ImplParamDescriptorRecord>> records;
            m_header.NoteChange();
            // The old records move into the local table and m_records starts empty, so the
            // SetField calls below build new records and cannot alter the old ones.
            records.swap(m_records);
            int16_t const oldCount = m_header.GetCount();
            try
            {
                m_header.SetCount(count);
                for (int32_t i = 1; i <= count; ++i)
                {
                    uint16_t const n = static_cast<uint16_t>(i);
                    // A gap in the source stays a gap in the copy. Its number still counts, which
                    // is why the table may need extending after the loop.
                    if (!in_source->DynamicHasRecord(n))
                    {
                        continue;
                    }
                    CopyCommonRecordFields(in_source, n, n);
                    int16_t flag = 0;
                    // This field is read and written outside the tolerant blocks below, so a
                    // source that refuses it makes the whole copy fail and roll back.
                    in_source->GetNonStringField(n, SQL_DESC_UNSIGNED, &flag);
                    SetField(n, SQL_DESC_UNSIGNED, &flag, SQL_IS_SMALLINT);
                    static struct
                    {
                        int16_t field;
                        int32_t lengthCode;
                    } const s_fields[] = {{SQL_DESC_PARAMETER_TYPE, SQL_IS_SMALLINT},
                                          {SQL_DESC_CASE_SENSITIVE, SQL_IS_INTEGER},
                                          {SQL_DESC_UNNAMED, SQL_IS_SMALLINT}};
                    for (auto const& entry : s_fields)
                    {
                        try
                        {
                            // One zeroed 64-bit variable serves fields of different widths, so
                            // bytes the source does not write are zero. Each field has its own try
                            // block, so one the source does not know is skipped without losing the
                            // others.
                            int64_t value = 0;
                            in_source->GetNonStringField(n, entry.field, &value);
                            SetField(n, entry.field, &value, entry.lengthCode);
                        }
                        catch (ErrorException& error)
                        {
                            if (!DescriptorHelper::IsInvalidFieldIdent(error))
                            {
                                throw;
                            }
                        }
                    }
                    try
                    {
                        int32_t length = 0;
                        // The first call passes no buffer and only obtains the name's length in
                        // bytes. One code unit is added for the terminator: with two-byte units, a
                        // name of five units gives length 10 and a buffer of 12 bytes.
                        in_source->GetField(&GetDiagManager(), n, SQL_DESC_NAME, nullptr, 0, &length, false);
                        int32_t const unit = static_cast<int32_t>(
                            Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding));
                        std::vector<unsigned char> buffer(static_cast<size_t>(length + unit), 0);
                        in_source->GetField(&GetDiagManager(), n, SQL_DESC_NAME, buffer.data(),
                                            static_cast<int32_t>(buffer.size()), &length, false);
                        // An empty name is not written, so the new record's name field is left as
                        // it was created.
                        if (0 < length)
                        {
                            SetField(n, SQL_DESC_NAME, buffer.data(), length);
                        }
                    }
                    catch (ErrorException& error)
                    {
                        if (!DescriptorHelper::IsInvalidFieldIdent(error))
                        {
                            throw;
                        }
                    }
                }
            }
            catch (...)
            {
                // Swapping back restores the old records, and the partly built ones are destroyed
                // with the local table. The status and rows-processed pointers need no undoing,
                // because they are set only after the loop succeeds.
                m_records.swap(records);
                m_header.SetCount(oldCount);
                KD_TRACE(1, "Rethrowing current exception");
                throw;
            }
            // The count agrees with the copied records: the source's count, the table one longer.
            if (m_records.size() < static_cast<size_t>(count) + 1)
            {
                m_records.resize(static_cast<size_t>(count) + 1);
            }
            m_header.SetCount(count);
            m_header.SetField(SQL_DESC_ARRAY_STATUS_PTR, statusPtr);
            m_header.SetField(SQL_DESC_ROWS_PROCESSED_PTR, rowsProcessed);
        }

        void ImplParamDescriptor::GetRecord(Support::IWarningListener* in_listener, uint16_t in_recNumber,
                                            void* out_name, int16_t in_bufferLength, int16_t* out_stringLength,
                                            int16_t* out_type, int16_t* out_subType, SQLLEN* out_length,
                                            int16_t* out_precision, int16_t* out_scale, int16_t* out_nullable) const
        {
            CriticalSectionGuard guard(GetLock());
            // An awaited description is taken before the lookup, so the type fields below come
            // from the described record.
            TakeAwaitedDescription();
            if (0 == in_recNumber)
            {
                DescriptorHelper::RefuseBookmark();
            }
            ImplParamDescriptorRecord const* record = GetRecordOrDefault(in_recNumber);
            if ((nullptr != out_name) || (nullptr != out_stringLength))
            {
                // GetField reports a 32-bit length while the caller's variable has 16 bits, so a
                // local receives it first. The name is also read when only its length is wanted,
                // and lengths are in characters.
                int32_t length = 0;
                GetField(in_listener, in_recNumber, SQL_DESC_NAME, out_name, in_bufferLength, &length, true);
                if (nullptr != out_stringLength)
                {
                    *out_stringLength = static_cast<int16_t>(length);
                }
            }
            GetTypeFields(*record, out_type, out_subType, out_length, out_precision, out_scale);
            if (nullptr != out_nullable)
            {
                record->GetField(nullptr, SQL_DESC_NULLABLE, out_nullable, 0, nullptr, false);
            }
        }

        void ImplParamDescriptor::SetRecord(uint16_t in_recNumber, int16_t in_type, int16_t in_subType,
                                            SQLLEN in_length, int16_t in_precision, int16_t in_scale, void* in_data,
                                            SQLLEN*, SQLLEN*)
        {
            if (0 == in_recNumber)
            {
                DescriptorHelper::RefuseBookmark();
            }
            CriticalSectionGuard guard(GetLock());
            ImplParamDescriptorRecord* record = FindOrCreateRecord(in_recNumber);
            // A type and subtype pair is turned into a single field write. It goes first because
            // ODBC lets setting a type reset precision and scale to defaults, which would
            // otherwise overwrite the caller's values.
            DescriptorHelper::TypeFieldWrite typeField = DescriptorHelper::GetRecordTypeField(in_type, in_subType);
            record->SetField(typeField.m_fieldId, &typeField.m_value, 2);
            record->SetField(SQL_DESC_OCTET_LENGTH, &in_length, 8);
            record->SetField(SQL_DESC_PRECISION, &in_precision, 2);
            record->SetField(SQL_DESC_SCALE, &in_scale, 2);
            // The data pointer goes last, since in ODBC setting it asks for a consistency check,
            // which should see the other fields in place. The two unnamed pointer arguments are
            // ignored.
            record->SetField(SQL_DESC_DATA_PTR, in_data, 8);
        }
    }
}
