// The frame of the five ODBC descriptor functions and the typed field access of the layer.

#include "Descriptor/Descriptor.h"

#include "Connection/Connection.h"
#include "DAZ/IConnection.h"
#include "Descriptor/DescriptorHelper.h"
#include "Driver/HandleFrame.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Tools/KadroTrace.h"

#include <new>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;
        using Support::VoidPtrConverter;

        namespace
        {
            char const* const CLASS_NAME = "Descriptor";

            // The public functions take a signed record number but the layer works with uint16_t,
            // so this check has to come before each cast: -1 would otherwise turn into record
            // 65535. Zero passes.
            void RefuseNegativeRecord(SQLSMALLINT in_recNumber)
            {
                if (in_recNumber < 0)
                {
                    KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                            kadro_wstring("InvalidDescIndex"));
                }
            }

            // Called in the stage before the lock, so the identifier is logged even when the call
            // is refused later on.
            void WriteFieldLine(Support::ILogger* in_log, char const* in_function, SQLSMALLINT in_fieldId)
            {
                char const* name = DescriptorHelper::GetFieldName(in_fieldId);
                // An identifier without a known name still needs a non-null string here, because
                // the name goes to a %s format in both outputs.
                if (nullptr == name)
                {
                    name = "Unknown FieldIdentifier";
                }
                KD_TRACE(3, "FieldIdentifier: %s (%d)", name, static_cast<int>(in_fieldId));
                if (HandleFrame::IsLogging(in_log, Support::LOG_INFO))
                {
                    in_log->LogInfo("Kadro::ODBC", CLASS_NAME, in_function, "FieldIdentifier: %s (%d)", name,
                                    static_cast<int>(in_fieldId));
                }
            }

            /// Takes one or two locks (one lock twice when they are the same) until the end of the scope,
            /// always in address order, so two copies between the same descriptors in opposite
            /// directions cannot wait for each other.
            class DescriptorLocks
            {
            public:
                // With locks at addresses 100 and 200, a call given (200, 100) swaps them and a
                // call given (100, 200) keeps them, so both enter 100 first. A null second lock
                // leaves in_first alone as m_first. Equal addresses are not swapped, and the one
                // lock is entered twice, which relies on it being re-entrant for its thread.
                DescriptorLocks(Support::CriticalSection& in_first, Support::CriticalSection* in_second) :
                    m_first((nullptr != in_second) && (in_second < &in_first) ? *in_second : in_first),
                    m_second((nullptr != in_second) && (in_second < &in_first) ? &in_first : in_second)
                {
                    m_first.Enter();
                    if (nullptr != m_second)
                    {
                        m_second->Enter();
                    }
                }

                ~DescriptorLocks()
                {
                    // Released in the reverse order of entry, with the same null test as the
                    // constructor, so that each Enter is matched by one Leave.
                    if (nullptr != m_second)
                    {
                        m_second->Leave();
                    }
                    m_first.Leave();
                }

                // A copy would leave locks it had never entered, so copying is ruled out.
                DescriptorLocks(DescriptorLocks const&) = delete;
                DescriptorLocks& operator=(DescriptorLocks const&) = delete;

            private:
                Support::CriticalSection& m_first;
                Support::CriticalSection* m_second;
            };
        }

        // The descriptor refers to a lock that belongs elsewhere: an implicit application
        // descriptor shares its statement's, an explicit one brings its own in a base class. The
        // lock must therefore outlive the descriptor.
        Descriptor::Descriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                               Support::CriticalSection& in_lock, Connection* in_connection) :
            m_handle(in_handle),
            m_diagManager(in_messageSource, kadro_wstring(""), kadro_wstring("")), m_log(in_log), m_lock(in_lock),
            m_connection(in_connection)
        {
        }

        Descriptor::~Descriptor() {}

        // The default is to refuse. A descriptor that can be shared between statements, such as
        // ExplicitAppDescriptor, overrides this and UnregisterListener to keep a set of listeners.
        void Descriptor::RegisterListener(IDescriptorListener*)
        {
            KDRAISE(ODBCInternalException, kadro_wstring("CannotAssocNonExpDescWithDeleteListener"));
        }

        void Descriptor::UnregisterListener(IDescriptorListener*)
        {
            KDRAISE(ODBCInternalException, kadro_wstring("CannotAssocNonExpDescWithDeleteListener"));
        }

        // Default for descriptors whose records cannot be dropped singly; a kind that allows it
        // has to override this.
        void Descriptor::DropRecord(uint16_t)
        {
            KDRAISE(ODBCInternalException, kadro_wstring("CannotDropRecOfImplRowDesc"));
        }

        // Runs in_work twice: first with true and no lock held, for logging, then with false under
        // this descriptor's lock and, for a copy, the source's as well. Work that touches
        // descriptor state belongs in the second stage. Exceptions from either stage become a
        // return code here, with the diagnostics posted on this descriptor.
        template <class TWork>
        SQLRETURN Descriptor::RunFunction(char const* in_name, Descriptor const* in_source, TWork&& in_work)
        {
            // The fourth letter of the function name tells the kinds apart: SQLSet... and
            // SQLCopyDesc give 'S' and 'C', SQLGet... gives 'G'. Functions that write report a
            // refused type or a missing record as an error, while those that read do not. A new
            // function run through here must fit this naming.
            bool const mapsTypeErrors = ('S' == in_name[3]) || ('C' == in_name[3]);
            try
            {
                try
                {
                    KD_TRACE(4, "Entering function");
                    if (HandleFrame::IsLogging(m_log, Support::LOG_TRACE))
                    {
                        m_log->LogFunctionEntrance("Kadro::ODBC", CLASS_NAME, in_name);
                    }
                    // Diagnostics of the previous call are dropped before any work, so the
                    // HasWarning test below sees only what this call posted.
                    m_diagManager.Clear();
                    in_work(true);
                    // Declared inside the inner try, so when the work throws, the locks are
                    // released by unwinding before a handler reports the error.
                    DescriptorLocks locks(m_lock, (nullptr == in_source) ? nullptr : &in_source->m_lock);
                    in_work(false);
                    // The result is computed before the locks are released, since they live until
                    // the end of this scope.
                    return m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
                }
                catch (InvalidTypeException& error)
                {
                    // Reading functions pass the exception on unchanged to the outer handlers. For
                    // the others, the ErrorException raised below leaves the inner try and is
                    // caught and reported by the outer one; that is why there are two nested try
                    // blocks.
                    if (!mapsTypeErrors)
                    {
                        throw;
                    }
                    // A type a record refused is a descriptor inconsistency for the application.
                    KDRAISE(ErrorException, Support::DIAG_INCONSISTENT_DSCPTR_INFO, error.GetComponentId(),
                            error.GetMessageKeyOrText());
                }
            }
            catch (NoDataException& error)
            {
                // For a reading function a record beyond the table is an ordinary outcome:
                // SQL_NO_DATA is returned and no diagnostic is posted. For a writing or copying
                // function the same exception is reported and ends in SQL_ERROR.
                if (!mapsTypeErrors)
                {
                    return SQL_NO_DATA;
                }
                HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
            }
            catch (ErrorException& error)
            {
                HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
            }
            catch (std::bad_alloc&)
            {
                ErrorException error = HandleFrame::MakeMemAllocError();
                HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
            }
            catch (...)
            {
                // Building or posting the general error can itself throw. In that case the failure
                // is only logged, and the application still gets SQL_ERROR, though without a
                // diagnostic record.
                try
                {
                    ErrorException error = HandleFrame::MakeGeneralError();
                    HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
                }
                catch (...)
                {
                    HandleFrame::LogCurrentAndSwallow(m_log, CLASS_NAME, in_name);
                }
            }
            return SQL_ERROR;
        }

        // This descriptor is the target. Copying a descriptor onto itself does no work and
        // succeeds, but its old diagnostics are still cleared.
        SQLRETURN Descriptor::SQLCopyDesc(Descriptor const* in_source)
        {
            return RunFunction("SQLCopyDesc", in_source,
                               [&](bool in_beforeLock)
                               {
                                   if (!in_beforeLock && (in_source != this))
                                   {
                                       // FillBeforeCopy is a non-const call on the source, hence
                                       // the cast. It must run before CopyDesc reads the source,
                                       // and under the source's lock, which RunFunction holds
                                       // because it was given in_source.
                                       const_cast<Descriptor*>(in_source)->FillBeforeCopy();
                                       CopyDesc(in_source);
                                   }
                               });
        }

        // The diagnostic manager is passed on as the warning listener, so a warning posted during
        // GetField turns the result into SQL_SUCCESS_WITH_INFO. The final false says that lengths
        // are not counted in characters.
        SQLRETURN Descriptor::SQLGetDescFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_fieldId, SQLPOINTER out_value,
                                               SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength)
        {
            return RunFunction("SQLGetDescFieldW", nullptr,
                               [&](bool in_beforeLock)
                               {
                                   if (in_beforeLock)
                                   {
                                       WriteFieldLine(m_log, "SQLGetDescFieldW", in_fieldId);
                                       return;
                                   }
                                   RefuseNegativeRecord(in_recNumber);
                                   uint16_t const record = static_cast<uint16_t>(in_recNumber);
                                   if (SQL_DESC_BIND_TYPE == in_fieldId)
                                   {
                                       // The header keeps 64 bits; ODBC reads a 32-bit value.
                                       uint64_t bindType = 0;
                                       // GetField writes into a 64-bit local because eight bytes
                                       // written straight to the application's 32-bit variable
                                       // would overrun it. A bind type of 40 arrives here as a
                                       // 64-bit 40 and is handed out as a 32-bit 40. Field checks
                                       // in GetField still run when out_value is null.
                                       GetField(&m_diagManager, record, in_fieldId, &bindType, in_bufferLength,
                                                out_stringLength, false);
                                       if (nullptr != out_value)
                                       {
                                           *static_cast<SQLUINTEGER*>(out_value) = static_cast<SQLUINTEGER>(bindType);
                                       }
                                       // Replaces whatever length GetField stored for the 64-bit
                                       // value with the four bytes the application really
                                       // receives.
                                       if (nullptr != out_stringLength)
                                       {
                                           *out_stringLength = 4;
                                       }
                                       return;
                                   }
                                   GetField(&m_diagManager, record, in_fieldId, out_value, in_bufferLength,
                                            out_stringLength, false);
                               });
        }

        // Has nothing to do before the lock. A record the descriptor refuses with NoDataException
        // comes back as SQL_NO_DATA, since this is a reading function.
        SQLRETURN Descriptor::SQLGetDescRecW(SQLSMALLINT in_recNumber, SQLPOINTER out_name, SQLSMALLINT in_bufferLength,
                                             SQLSMALLINT* out_stringLength, SQLSMALLINT* out_type,
                                             SQLSMALLINT* out_subType, SQLLEN* out_length, SQLSMALLINT* out_precision,
                                             SQLSMALLINT* out_scale, SQLSMALLINT* out_nullable)
        {
            return RunFunction("SQLGetDescRecW", nullptr,
                               [&](bool in_beforeLock)
                               {
                                   if (in_beforeLock)
                                   {
                                       return;
                                   }
                                   RefuseNegativeRecord(in_recNumber);
                                   GetRecord(&m_diagManager, static_cast<uint16_t>(in_recNumber), out_name,
                                             in_bufferLength, out_stringLength, out_type, out_subType, out_length,
                                             out_precision, out_scale, out_nullable);
                               });
        }

        // in_value may hold an integer in the pointer itself or a real pointer, depending on the
        // field; SetDescField sorts that out, so the value is passed on as it came.
        SQLRETURN Descriptor::SQLSetDescFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_fieldId, SQLPOINTER in_value,
                                               SQLINTEGER in_bufferLength)
        {
            return RunFunction("SQLSetDescFieldW", nullptr,
                               [&](bool in_beforeLock)
                               {
                                   if (in_beforeLock)
                                   {
                                       WriteFieldLine(m_log, "SQLSetDescFieldW", in_fieldId);
                                       return;
                                   }
                                   RefuseNegativeRecord(in_recNumber);
                                   uint16_t const record = static_cast<uint16_t>(in_recNumber);
                                   if (SQL_DESC_BIND_TYPE == in_fieldId)
                                   {
                                       // Only 32 bits of the argument count for this field. Going
                                       // through an unsigned 32-bit value and widening it again
                                       // clears the upper half of a 64-bit pointer, where the
                                       // application may have left anything. The length of 8 then
                                       // matches the 64 bits the header keeps.
                                       uintptr_t const bindType = VoidPtrConverter::GetUInt32FromVoidPtr(in_value);
                                       SetDescField(record, in_fieldId, reinterpret_cast<void*>(bindType), 8);
                                       return;
                                   }
                                   SetDescField(record, in_fieldId, in_value, in_bufferLength);
                               });
        }

        // Since the name has 'S' as its fourth letter, a type that SetRecord refuses with
        // InvalidTypeException reaches the application as inconsistent descriptor information.
        SQLRETURN Descriptor::SQLSetDescRec(SQLSMALLINT in_recNumber, SQLSMALLINT in_type, SQLSMALLINT in_subType,
                                            SQLLEN in_length, SQLSMALLINT in_precision, SQLSMALLINT in_scale,
                                            SQLPOINTER in_data, SQLLEN* in_stringLength, SQLLEN* in_indicator)
        {
            return RunFunction("SQLSetDescRec", nullptr,
                               [&](bool in_beforeLock)
                               {
                                   if (in_beforeLock)
                                   {
                                       return;
                                   }
                                   RefuseNegativeRecord(in_recNumber);
                                   SetRecord(static_cast<uint16_t>(in_recNumber), in_type, in_subType, in_length,
                                             in_precision, in_scale, in_data, in_stringLength, in_indicator);
                               });
        }

        // Turns the ODBC calling convention, where integers travel inside the pointer argument,
        // into the one SetField expects, where integers are passed by address. For a 16-bit field
        // set to 5, in_value is the pointer value 5, int16Value becomes 5 and SetField gets its
        // address.
        void Descriptor::SetDescField(uint16_t in_recNumber, int16_t in_fieldId, void* in_value,
                                      int32_t in_bufferLength)
        {
            // Comes first so that a read-only field is refused before its value is interpreted.
            RejectReadOnlyField(in_fieldId);
            // The field's type decides how in_value is read. Finding it goes through the
            // connection, so m_connection and its DAZ connection must exist by now.
            DescFieldType const kind = DescriptorHelper::GetFieldType(
                in_fieldId, *m_connection->GetDAZConnection()->GetSqlDataTypeUtilities());
            // These locals are declared outside the switch because normalised may point at one of
            // them until SetField returns. SetField must not keep that address.
            int16_t int16Value = 0;
            uint16_t uint16Value = 0;
            int32_t int32Value = 0;
            uint32_t uint32Value = 0;
            uintptr_t nativeValue = reinterpret_cast<uintptr_t>(in_value);
            void* normalised = in_value;
            switch (kind)
            {
            case DESC_FIELD_INT16:
                int16Value = VoidPtrConverter::GetInt16FromVoidPtr(in_value);
                normalised = &int16Value;
                break;
            case DESC_FIELD_UINT16:
                uint16Value = VoidPtrConverter::GetUInt16FromVoidPtr(in_value);
                normalised = &uint16Value;
                break;
            case DESC_FIELD_INT32:
                int32Value = VoidPtrConverter::GetInt32FromVoidPtr(in_value);
                normalised = &int32Value;
                break;
            case DESC_FIELD_UINT32:
                uint32Value = VoidPtrConverter::GetUInt32FromVoidPtr(in_value);
                normalised = &uint32Value;
                break;
            // Signed and unsigned pointer-sized integers share one local, as the bits are the same
            // and only SetField's reading of them differs.
            case DESC_FIELD_INTNATIVE:
            case DESC_FIELD_UINTNATIVE:
                normalised = &nativeValue;
                break;
            // Other kinds, such as pointers and strings, already have the form SetField takes, so
            // in_value goes through untouched.
            default:
                break;
            }
            SetField(in_recNumber, in_fieldId, normalised, in_bufferLength);
        }

        // Reads from record 0 with no warning listener and a buffer length of 0, so it suits
        // fixed-size fields. It takes no lock itself, and a field the descriptor lacks is treated
        // as an internal error.
        void Descriptor::GetHeaderField(int16_t in_fieldId, void* out_value, int32_t* out_length) const
        {
            if (!IsSupportedHeaderField(in_fieldId))
            {
                KDRAISE(ODBCInternalException, OdbcErrDescFieldNotSupported);
            }
            GetField(nullptr, 0, in_fieldId, out_value, 0, out_length, false);
        }

        // Unlike GetHeaderField, this refuses an unsupported field with an ODBC diagnostic for the
        // application. It goes to SetField directly, without SetDescField's conversion, so
        // integers must already be passed by address.
        void Descriptor::SetHeaderField(int16_t in_fieldId, void* in_value)
        {
            if (!IsSupportedHeaderField(in_fieldId))
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                        kadro_wstring("InvalidDescFieldIdent"));
            }
            SetField(0, in_fieldId, in_value, 0);
        }

        void Descriptor::GetNonStringField(uint16_t in_recNumber, int16_t in_fieldId, void* out_value) const
        {
            // During SQLCopyDesc the calling thread already holds the source's lock and enters it
            // again here, which again needs a re-entrant lock.
            CriticalSectionGuard guard(m_lock);
            if (nullptr == out_value)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidOutputBuff"));
            }
            // No buffer length is taken by this method, so a string could not be bounded; string
            // fields are refused before GetField is reached. For other fields the caller must
            // supply room for the field's full width.
            if (DescriptorHelper::IsStringField(in_fieldId))
            {
                KDRAISE(ODBCInternalException, kadro_wstring("CannotGetStrDescFieldInNonStrMethod"));
            }
            GetField(nullptr, in_recNumber, in_fieldId, out_value, 0, nullptr, false);
        }

        // Copies one record's type and size fields by reading each from the source and passing it
        // to this descriptor's own SetField, so the target's rules apply to every value. An
        // exception part way leaves the fields before it already set.
        void Descriptor::CopyCommonRecordFields(Descriptor const* in_source, uint16_t in_sourceRecord,
                                                uint16_t in_targetRecord)
        {
            // The order matters: ODBC lets a change of type reset fields such as length, precision
            // and scale, so the concise type goes first and the values after it are not lost.
            static struct
            {
                int16_t field;
                // One of ODBC's SQL_IS_ codes, given to SetField in place of a byte length to say
                // that the value is a fixed-size integer.
                int32_t lengthCode;
            } const s_fields[] = {
                {SQL_DESC_CONCISE_TYPE, SQL_IS_SMALLINT},
                {SQL_DESC_DATETIME_INTERVAL_CODE, SQL_IS_SMALLINT},
                {SQL_DESC_DATETIME_INTERVAL_PRECISION, SQL_IS_INTEGER},
                {SQL_DESC_PRECISION, SQL_IS_SMALLINT},
                {SQL_DESC_SCALE, SQL_IS_SMALLINT},
                {SQL_DESC_LENGTH, SQL_IS_UINTEGER},
                {SQL_DESC_OCTET_LENGTH, SQL_IS_UINTEGER},
            };
            for (auto const& entry : s_fields)
            {
                // Wide enough for the largest field in the table and cleared for each one, so a
                // 16-bit field read after a 64-bit one does not keep the earlier field's upper
                // bytes.
                uint64_t value = 0;
                in_source->GetNonStringField(in_sourceRecord, entry.field, &value);
                SetField(in_targetRecord, entry.field, &value, entry.lengthCode);
            }
        }

        // Both values are read before either is stored, so if the source refuses a field this
        // header stays as it was. Only the address of the status array is copied: afterwards both
        // descriptors point to the same application memory.
        void Descriptor::CopyCommonHeaderFields(Descriptor const* in_source)
        {
            int16_t count = 0;
            in_source->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
            SQLSMALLINT* statusPtr = nullptr;
            in_source->GetHeaderField(SQL_DESC_ARRAY_STATUS_PTR, &statusPtr, nullptr);
            // Writes to m_header directly and not through SetField, so this step by itself creates
            // or drops no records.
            m_header.SetCount(count);
            m_header.SetField(SQL_DESC_ARRAY_STATUS_PTR, statusPtr);
        }

        // Requires records 1 to in_count to exist without a gap. With in_count 3 and only records
        // 1 and 3 present, the loop stops at 2 and the call is refused; with a header count of 2
        // it is refused before the loop starts. An in_count of 0 passes.
        void Descriptor::CheckSequentialRecords(uint16_t in_count) const
        {
            if (0 == in_count)
            {
                return;
            }
            bool ok = (m_header.GetCount() >= static_cast<int32_t>(in_count));
            for (uint16_t n = 1; ok && (n <= in_count); ++n)
            {
                ok = DynamicHasRecord(n);
            }
            if (!ok)
            {
                KDRAISE(ErrorException, Support::DIAG_WRONG_COUNT_FIELD, Support::ODBC_ERROR,
                        kadro_wstring("DescRecNotSeq"));
            }
        }
    }
}
