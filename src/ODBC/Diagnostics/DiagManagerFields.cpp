// The reading side of a handle's diagnostics: header and record fields, and the order in which
// the records are numbered.

#include "Diagnostics/DiagManager.h"

#include "Diagnostics/DiagStateSet.h"
#include "Diagnostics/StateUtilities.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ServerMessageLog.h"
#include "Tools/KadroTrace.h"
#include "Utilities/KadroWStringHelper.h"

#include <algorithm>
#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::DiagState;
        using Support::ErrorException;
        using Support::kadro_wstring;
        using Support::SQLState;

        namespace
        {
            // Five characters and the terminator.
            SQLSMALLINT const SQLSTATE_BUFFER_LENGTH = 6;

            // A higher rank is read earlier within a row. The gaps leave room for the 1 that
            // GetSqlStateRank adds, so the values in use are 1, 100, 200, 201, 250 and 251.
            int32_t const RANK_ISO_WARNING = 1;
            int32_t const RANK_NO_DATA = 100;
            int32_t const RANK_BASE = 200;
            int32_t const RANK_BASE_TRANSACTION = 250;

            // Must name the same identifiers that GetField answers from the header: one left out
            // here would be checked against the record count, and would give SQL_NO_DATA on a
            // handle without records. An unknown identifier counts as a record field, so it
            // reaches the refusal in GetField only when the record number is valid.
            bool IsHeaderField(SQLSMALLINT in_diagIdentifier)
            {
                switch (in_diagIdentifier)
                {
                case SQL_DIAG_NUMBER:
                case SQL_DIAG_ROW_COUNT:
                case SQL_DIAG_DYNAMIC_FUNCTION:
                case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
                case SQL_DIAG_CURSOR_ROW_COUNT:
                    return true;
                default:
                    return false;
                }
            }

            // Application buffers need not be aligned for the type.
            template <class T>
            void WriteNumber(SQLPOINTER out_value, T in_number)
            {
                // A null buffer is skipped without an error, so the call still succeeds. Callers
                // spell out T, which fixes the number of bytes written by the field's ODBC type
                // and not by the type of the member behind it.
                if (nullptr != out_value)
                {
                    std::memcpy(out_value, &in_number, sizeof(in_number));
                }
            }

            // Looks at the diagnostic state and not at the posted SQLSTATE, so the answer is the
            // same for a record posted under ODBC 2.
            bool IsTransactionState(DiagState in_state)
            {
                // Static: built once, read-only afterwards.
                static DiagStateSet const s_states = {"08007", "25000", "25S01", "25S02", "25S03",
                                                      "40001", "40002", "40003", "HY012"};
                return s_states.Contains(in_state);
            }

            // Takes no exception argument and asks for the current one, so it has to be called
            // from inside a catch block. Its own failures are swallowed: the callers are about to
            // return SQL_ERROR, and an exception thrown here would leave their handlers and cross
            // the C interface.
            void TraceCurrentException(char const* in_functionName)
            {
                try
                {
                    if (kadro_trace_mode)
                    {
                        std::string const text = ErrorException::GetCurrentExceptionLogText();
                        // The text goes in as an argument of "%s", so a percent sign in a message
                        // is not read as a format.
                        kadro_trace(1, in_functionName, __FILE__, __LINE__, "%s", text.c_str());
                    }
                }
                catch (...)
                {
                }
            }
        }

        // The class is read from the posted SQLSTATE, while the ODBC-specific and transaction
        // tests use the diagnostic state.
        int32_t DiagManager::GetSqlStateRank(DiagRecord const& in_record)
        {
            SQLState const& state = in_record.GetSQLState();
            bool const isODBCSpecific = StateUtilities::IsStateODBCSpecific(in_record.GetDiagState());
            // A class 01 state that counts as ODBC-specific does not stop here: it falls through
            // to the base ranks and gets 200, ahead of the ISO warnings of its row.
            if (('0' == state[0]) && ('1' == state[1]) && !isODBCSpecific)
            {
                return RANK_ISO_WARNING;
            }
            if (('0' == state[0]) && ('2' == state[1]))
            {
                return RANK_NO_DATA;
            }
            int32_t const base = IsTransactionState(in_record.GetDiagState()) ? RANK_BASE_TRANSACTION : RANK_BASE;
            // A transaction state gives 250 when it is ODBC-specific and 251 otherwise; for other
            // states the pair is 200 and 201.
            return isODBCSpecific ? base : base + 1;
        }

        // Compares stored ranks, so UpdateRank must have run on both records. Row 3 with rank 1,
        // row 3 with rank 201 and row -1 with rank 1 are read as row -1, then row 3 with 201, then
        // row 3 with 1.
        bool DiagManager::RecordCompare(DiagRecord const* in_left, DiagRecord const* in_right)
        {
            if (in_left->GetRowNumber() != in_right->GetRowNumber())
            {
                return in_left->GetRowNumber() < in_right->GetRowNumber();
            }
            // Strictly greater, as std::sort requires: two records of equal row and rank must
            // compare false both ways. Their order relative to each other is not defined.
            return in_left->GetRank() > in_right->GetRank();
        }

        // Works on m_records without locking, so the caller must hold the lock.
        void DiagManager::SortRecords()
        {
            // With fewer than two records there is nothing to order, and the return leaves both
            // the ranks and the flag untouched. Once a second record is there, the full pass below
            // ranks the first one too.
            if (m_areRecordsSorted || (m_records.size() < 2))
            {
                return;
            }
            // Ranks are computed before the sort because the comparison only reads them. A
            // recycled record still carries the rank of its earlier use, since InitializeRecord
            // does not set it.
            for (std::unique_ptr<DiagRecord>& record : m_records)
            {
                record->UpdateRank();
            }
            // Only the owning pointers move. The records stay at their addresses, which keeps a
            // message pointer to a record's own text valid.
            std::sort(m_records.begin(), m_records.end(),
                      [](std::unique_ptr<DiagRecord> const& in_left, std::unique_ptr<DiagRecord> const& in_right)
                      { return RecordCompare(in_left.get(), in_right.get()); });
            m_areRecordsSorted = true;
        }

        void DiagManager::GetField(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier, SQLSMALLINT in_bufferLength,
                                   bool in_lengthsInBytes, SQLPOINTER out_value, bool& out_truncated,
                                   SQLSMALLINT* out_stringLength)
        {
            // The lock is recursive, so the SQLGetDiag functions can call this while they already
            // hold it.
            CriticalSectionGuard guard(m_criticalSection);
            // Number fields never touch the flag, so it has to start as false.
            out_truncated = false;

            // Header fields are answered here and return before the record number is looked at.
            // Record identifiers merely break out, and an unknown one is refused before the record
            // number is asserted.
            switch (in_diagIdentifier)
            {
            case SQL_DIAG_CURSOR_ROW_COUNT:
                WriteNumber<SQLLEN>(out_value, m_header.m_cursorRowCount);
                return;
            case SQL_DIAG_NUMBER:
                // Counting needs no order, so this read does not trigger a sort.
                WriteNumber<SQLINTEGER>(out_value, static_cast<SQLINTEGER>(m_records.size()));
                return;
            case SQL_DIAG_ROW_COUNT:
                WriteNumber<SQLLEN>(out_value, m_header.m_rowCount);
                return;
            case SQL_DIAG_DYNAMIC_FUNCTION:
                GetStringField(m_header.m_dynamicFunction, in_bufferLength, in_lengthsInBytes, out_value, out_truncated,
                               out_stringLength);
                return;
            case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
                WriteNumber<SQLINTEGER>(out_value, m_header.m_dynamicFunctionCode);
                return;
            case SQL_DIAG_SQLSTATE:
            case SQL_DIAG_NATIVE:
            case SQL_DIAG_MESSAGE_TEXT:
            case SQL_DIAG_CLASS_ORIGIN:
            case SQL_DIAG_SUBCLASS_ORIGIN:
            case SQL_DIAG_CONNECTION_NAME:
            case SQL_DIAG_SERVER_NAME:
            case SQL_DIAG_ROW_NUMBER:
            case SQL_DIAG_COLUMN_NUMBER:
                break;
            default:
                // The SQLGetDiag functions turn this exception into SQL_ERROR; the identifier goes
                // along as the message parameter.
                KDTHROW(ErrorException(
                    Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, kadro_wstring("InvalidDiagIdent"),
                    std::vector<kadro_wstring>(1, Support::NumberConverter::ConvertInt16ToWString(in_diagIdentifier))));
            }

            // Both SQLGetDiag functions check the range first and answer with a return code, so
            // this guards direct callers of GetField.
            KD_ASSERT((in_recNumber >= 1) && (static_cast<size_t>(in_recNumber) <= m_records.size()));
            // Must come before the indexing: a record number is a position in the sorted order,
            // counted from 1, so record 1 is element 0 after the sort.
            SortRecords();
            DiagRecord const& record = *m_records[static_cast<size_t>(in_recNumber) - 1];
            switch (in_diagIdentifier)
            {
            case SQL_DIAG_SQLSTATE:
                GetStringField(kadro_wstring(record.GetSQLState().c_str()), in_bufferLength, in_lengthsInBytes,
                               out_value, out_truncated, out_stringLength);
                return;
            case SQL_DIAG_NATIVE:
                WriteNumber<SQLINTEGER>(out_value, record.GetNativeError());
                return;
            case SQL_DIAG_MESSAGE_TEXT:
                GetStringField(record.GetMessage(), in_bufferLength, in_lengthsInBytes, out_value, out_truncated,
                               out_stringLength);
                return;
            case SQL_DIAG_CLASS_ORIGIN:
                GetStringField(kadro_wstring(StateUtilities::GetClassOrigin(record.GetSQLState())), in_bufferLength,
                               in_lengthsInBytes, out_value, out_truncated, out_stringLength);
                return;
            case SQL_DIAG_SUBCLASS_ORIGIN:
                // Looked up by the diagnostic state, whereas the class origin above goes by the
                // posted SQLSTATE.
                GetStringField(kadro_wstring(StateUtilities::GetSubclassOrigin(record.GetDiagState())), in_bufferLength,
                               in_lengthsInBytes, out_value, out_truncated, out_stringLength);
                return;
            case SQL_DIAG_CONNECTION_NAME:
                // The connection and server names belong to the manager and are fixed at
                // construction, so each record of the handle reports the same ones.
                GetStringField(m_connectionName, in_bufferLength, in_lengthsInBytes, out_value, out_truncated,
                               out_stringLength);
                return;
            case SQL_DIAG_SERVER_NAME:
                GetStringField(m_serverName, in_bufferLength, in_lengthsInBytes, out_value, out_truncated,
                               out_stringLength);
                return;
            case SQL_DIAG_ROW_NUMBER:
                // The internal markers go out unchanged, because -1 and -2 are also ODBC's
                // SQL_NO_ROW_NUMBER and SQL_ROW_NUMBER_UNKNOWN.
                WriteNumber<SQLLEN>(out_value, record.GetRowNumber());
                return;
            case SQL_DIAG_COLUMN_NUMBER:
                WriteNumber<SQLINTEGER>(out_value, record.GetColumnNumber());
                return;
            default:
                // Not reached while both switches list the same nine record identifiers; one added
                // to the first needs its case here as well.
                KD_ABORT("Invalid enum value %ld", static_cast<long>(in_diagIdentifier));
            }
        }

        void DiagManager::GetStringField(kadro_wstring const& in_text, SQLSMALLINT in_bufferLength,
                                         bool in_lengthsInBytes, SQLPOINTER out_value, bool& out_truncated,
                                         SQLSMALLINT* out_stringLength) const
        {
            // ODBC uses negative lengths as codes for binary or fixed-size values, which no string
            // field has. Number fields do not come through here, so a negative length does not
            // disturb them.
            if (in_bufferLength < 0)
            {
                KDTHROW(ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                                       kadro_wstring("NoBinaryDiagFields")));
            }
            // The same rule under every driver manager. unixODBC also reads each record into a
            // 512-character buffer of its own and ends the text there itself; the application's
            // call still reaches the driver with the application's buffer.
            KadroWStringHelper::ExtractWStringForODBCReturnValue(
                in_text, !in_lengthsInBytes, out_value, in_bufferLength, out_stringLength, nullptr, &out_truncated);
            if (kadro_trace_mode)
            {
                // A diagnostic may hold the server's message: the trace shows it masked.
                std::string const text = Support::ServerMessageLog::Masked(in_text.GetAsAnsiString(Support::ENC_UTF_8));
                // Shows the whole masked text, even when the application received a cut one; the
                // buffer appears only as an address.
                KD_TRACE(2, "text=%s buffer=%p bufferLength=%d inBytes=%c truncated=%c", text.c_str(), out_value,
                         static_cast<int>(in_bufferLength), in_lengthsInBytes ? 'Y' : 'N', out_truncated ? 'Y' : 'N');
                if (nullptr != out_stringLength)
                {
                    KD_TRACE(2, "outLen=%d", static_cast<int>(*out_stringLength));
                }
            }
        }

        SQLRETURN DiagManager::SQLGetDiagFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                                                SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                                SQLSMALLINT* out_stringLength)
        {
            try
            {
                // Held across the range check and the read, so that a Clear on another thread
                // cannot remove the record in between.
                CriticalSectionGuard guard(m_criticalSection);
                if (!IsHeaderField(in_diagIdentifier))
                {
                    // Tested before the cast below: a negative number turned into size_t would be
                    // huge and would answer SQL_NO_DATA in place of SQL_ERROR.
                    if (in_recNumber <= 0)
                    {
                        return SQL_ERROR;
                    }
                    if (static_cast<size_t>(in_recNumber) > m_records.size())
                    {
                        return SQL_NO_DATA;
                    }
                }
                bool truncated = false;
                GetField(in_recNumber, in_diagIdentifier, in_bufferLength, true, out_value, truncated,
                         out_stringLength);
                // Truncation is told by the return code alone; posting a record for it would
                // change the diagnostics being read.
                return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
            }
            catch (...)
            {
                TraceCurrentException("SQLGetDiagFieldW");
                return SQL_ERROR;
            }
        }

        SQLRETURN DiagManager::SQLGetDiagRecW(SQLSMALLINT in_recNumber, void* out_sqlState, SQLINTEGER* out_nativeError,
                                              void* out_messageText, SQLSMALLINT in_bufferLength,
                                              SQLSMALLINT* out_textLength)
        {
            try
            {
                // One lock spans the separate GetField calls, so the native error, SQLSTATE and
                // text all come from the same record.
                CriticalSectionGuard guard(m_criticalSection);
                if (in_recNumber <= 0)
                {
                    return SQL_ERROR;
                }
                if (static_cast<size_t>(in_recNumber) > m_records.size())
                {
                    return SQL_NO_DATA;
                }
                bool truncated = false;
                if (nullptr != out_nativeError)
                {
                    GetField(in_recNumber, SQL_DIAG_NATIVE, 0, false, out_nativeError, truncated, nullptr);
                }
                if (nullptr != out_sqlState)
                {
                    // A flag of its own, because the return code speaks only of the message text.
                    bool isTruncated = false;
                    GetField(in_recNumber, SQL_DIAG_SQLSTATE, SQLSTATE_BUFFER_LENGTH, false, out_sqlState, isTruncated,
                             nullptr);
                    // Five characters and the terminator fill the buffer of 6 exactly, so a cut
                    // would mean a malformed SQLSTATE.
                    KD_ASSERT(!isTruncated);
                }
                truncated = false;
                // A length pointer alone is enough, so an application can ask for the length
                // without giving a buffer. The buffer length is examined only on this path, after
                // the native error and SQLSTATE have been written.
                if ((nullptr != out_messageText) || (nullptr != out_textLength))
                {
                    GetField(in_recNumber, SQL_DIAG_MESSAGE_TEXT, in_bufferLength, false, out_messageText, truncated,
                             out_textLength);
                }
                return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
            }
            catch (...)
            {
                TraceCurrentException("SQLGetDiagRecW");
                return SQL_ERROR;
            }
        }
    }
}
