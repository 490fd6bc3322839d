// The connection-level, attribute and diagnostic exports.

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceExports.h"

#include "Support/EncodingInfo.h"

#include <cstring>

using namespace Kadro::ODBC;
using namespace Kadro::Support;

// A macro so that __LINE__ is the line of the export using it and so that the return leaves that
// export. The body is an unbraced if without a closing semicolon: the use supplies it and has to
// stand as a statement of its own, ahead of anything that looks at a handle or writes an output.
#define KD_EXPORT_STATE_CHECK(name)                                                                                    \
    if (!CheckDriverState(name, __LINE__))                                                                             \
    return SQL_ERROR

namespace
{
    // Passed to DirectExport by the exports that give it no output to reset; SQLGetFunctions and
    // SQLGetInfoW pass a step of their own in its place.
    auto NoOutputs = [] {};
}

// Connection-level exports.

extern "C" SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType)
{
    KD_EXPORT_STATE_CHECK("SQLEndTran");
    FPExceptionDisabler fp;
    // A connection's commit or rollback runs through DoTask, with its one argument packed into
    // TaskParameters, while an environment's runs through DirectExport below.
    if (SQL_HANDLE_DBC == HandleType)
    {
        SQLEndTranTask::TaskParameters parameters = {CompletionType};
        return DoTask<SQLEndTranTask>("SQLEndTran", Handle, parameters);
    }
    if (SQL_HANDLE_ENV != HandleType)
    {
        // Neither DoTask nor DirectExport runs on this branch, so it makes its own profile record
        // and log entry. The handle is never looked up: even a valid statement handle ends in
        // SQL_INVALID_HANDLE.
        ProfileLogger profile("SQLEndTran");
        if (ILogger* log = GetExportLog())
            log->LogError("", "CInterface", "SQLEndTran", "Invalid handle.");
        return SQL_INVALID_HANDLE;
    }
    return DirectExport<Environment>("SQLEndTran", SQL_API_SQLENDTRAN, Handle, NoOutputs,
                                     [&](auto& environment) { return environment.SQLEndTran(CompletionType); });
}

extern "C" SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR* InStatementText, SQLINTEGER TextLength1,
                                           SQLWCHAR* OutStatementText, SQLINTEGER BufferLength,
                                           SQLINTEGER* TextLength2Ptr)
{
    KD_EXPORT_STATE_CHECK("SQLNativeSqlW");
    FPExceptionDisabler fp;
    // The wide form needs no conversion, so the caller's buffers and lengths go to the connection
    // as they are.
    return DirectExport<Connection>("SQLNativeSqlW", SQL_API_SQLNATIVESQL, ConnectionHandle, NoOutputs,
                                    [&](auto& connection) {
                                        return connection.SQLNativeSqlW(InStatementText, TextLength1, OutStatementText,
                                                                        BufferLength, TextLength2Ptr);
                                    });
}

// Converts the statement text to wide characters, lets the connection write its answer into a wide
// buffer held by AnsiOutput, and leaves it to Finish to fill the caller's ANSI buffer. Lengths
// count characters in this call, so TextLength2Ptr does not go through BytesToUnits as the length
// in SQLGetInfo does.
extern "C" SQLRETURN SQL_API SQLNativeSql(SQLHDBC ConnectionHandle, SQLCHAR* InStatementText, SQLINTEGER TextLength1,
                                          SQLCHAR* OutStatementText, SQLINTEGER BufferLength,
                                          SQLINTEGER* TextLength2Ptr)
{
    KD_EXPORT_STATE_CHECK("SQLNativeSql");
    FPExceptionDisabler fp;
    return DirectExport<Connection>(
        "SQLNativeSql", SQL_API_SQLNATIVESQL, ConnectionHandle, NoOutputs,
        [&](auto& connection)
        {
            // The parameter is a reference, but HandleTraits is keyed on the plain handle type, so
            // the reference is stripped first.
            typedef typename std::remove_reference<decltype(connection)>::type H;
            DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(connection);
            // A negative BufferLength is refused only when at least one text buffer was given;
            // with both null the call goes on to the connection. The check comes before AnsiOutput
            // because that object is built from BufferLength.
            if ((InStatementText || OutStatementText) && (BufferLength < 0))
                return PostInvalidLength(diagnostics);
            AnsiInput input(InStatementText, TextLength1, "SQLNativeSql");
            AnsiOutput output(OutStatementText, BufferLength, false);
            const SQLRETURN result = connection.SQLNativeSqlW(input.Data(), input.Length(), output.Data(),
                                                              output.WideLength(), TextLength2Ptr);
            // The wide result is not the final one: Finish also gets the diagnostics and the
            // connection's encoding, as the text still has to be converted after the wide call has
            // ended.
            return output.Finish(result, TextLength2Ptr, diagnostics, HandleTraits<H>::GetAppCharEncoding(connection));
        });
}

extern "C" SQLRETURN SQL_API SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId,
                                             SQLUSMALLINT* SupportedPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetFunctions");
    FPExceptionDisabler fp;
    return DirectExport<Connection>(
        "SQLGetFunctions", SQL_API_SQLGETFUNCTIONS, ConnectionHandle,
        [&]
        {
            // The pointer may be null, so the reset has to test it itself. Zero is SQL_FALSE,
            // which an application reads as "not supported".
            if (SupportedPtr)
                *SupportedPtr = 0;
        },
        [&](auto& connection) { return connection.SQLGetFunctions(FunctionId, SupportedPtr); });
}

extern "C" SQLRETURN SQL_API SQLGetInfoW(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValuePtr,
                                         SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetInfoW");
    FPExceptionDisabler fp;
    return DirectExport<Connection>(
        "SQLGetInfoW", SQL_API_SQLGETINFO, ConnectionHandle,
        [&]
        {
            // Only the length is reset. The value buffer is left alone, because its type and size
            // depend on InfoType.
            if (StringLengthPtr)
                *StringLengthPtr = 0;
        },
        [&](auto& connection)
        { return connection.SQLGetInfoW(InfoType, InfoValuePtr, BufferLength, StringLengthPtr); });
}

// Text values are fetched as wide characters and converted; values of other types have the same
// form in both interfaces and go straight to the caller's buffer.
extern "C" SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValuePtr,
                                        SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetInfo");
    FPExceptionDisabler fp;
    return DirectExport<Connection>(
        "SQLGetInfo", SQL_API_SQLGETINFO, ConnectionHandle, NoOutputs,
        [&](auto& connection)
        {
            typedef typename std::remove_reference<decltype(connection)>::type H;
            // The type is settled before the length is checked, because ODBC ignores BufferLength
            // for fixed-size values. A numeric InfoType with a negative length is therefore passed
            // on and not refused here.
            if (ATTR_WSTRING != CInterfaceUtilities::GetInfoSqlType(InfoType))
                return connection.SQLGetInfoW(InfoType, InfoValuePtr, BufferLength, StringLengthPtr);
            DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(connection);
            if (BufferLength < 0)
                return PostInvalidLength(diagnostics);
            // SQLGetInfoW measures its buffer in bytes, where SQLNativeSqlW counts characters; the
            // last argument is true here and false there accordingly.
            AnsiOutput output(InfoValuePtr, BufferLength, true);
            const SQLRETURN result = connection.SQLGetInfoW(
                InfoType, output.Data(), static_cast<SQLSMALLINT>(output.WideLength()), StringLengthPtr);
            // The wide call reported bytes. With two-byte units a length of 20 becomes 10, the
            // number of characters. This has to come before Finish, which is handed the same
            // pointer.
            BytesToUnits(StringLengthPtr);
            return output.Finish(result, StringLengthPtr, diagnostics, HandleTraits<H>::GetAppCharEncoding(connection));
        });
}

// Attribute exports.

extern "C" SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                           SQLINTEGER BufferLength, SQLINTEGER* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetEnvAttr");
    FPExceptionDisabler fp;
    // ODBC has a single form of the environment attribute functions for ANSI and Unicode
    // applications, so no text conversion is made here.
    return DirectExport<Environment>(
        "SQLGetEnvAttr", SQL_API_SQLGETENVATTR, EnvironmentHandle, NoOutputs,
        [&](auto& environment)
        { return environment.SQLGetEnvAttr(Attribute, ValuePtr, BufferLength, StringLengthPtr); });
}

extern "C" SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                           SQLINTEGER StringLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetEnvAttr");
    FPExceptionDisabler fp;
    // Depending on Attribute, ValuePtr is an address or an integer cast to a pointer, so it is
    // passed on without being read here.
    return DirectExport<Environment>("SQLSetEnvAttr", SQL_API_SQLSETENVATTR, EnvironmentHandle, NoOutputs,
                                     [&](auto& environment)
                                     { return environment.SQLSetEnvAttr(Attribute, ValuePtr, StringLength); });
}

extern "C" SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                                SQLINTEGER BufferLength, SQLINTEGER* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetConnectAttrW");
    FPExceptionDisabler fp;
    // The connection's SQLGetConnectAttr already deals in wide text, so this export only forwards
    // its arguments.
    return DirectExport<Connection>(
        "SQLGetConnectAttrW", SQL_API_SQLGETCONNECTATTR, ConnectionHandle, NoOutputs,
        [&](auto& connection)
        { return connection.SQLGetConnectAttr(Attribute, ValuePtr, BufferLength, StringLengthPtr); });
}

extern "C" SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                               SQLINTEGER BufferLength, SQLINTEGER* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetConnectAttr");
    FPExceptionDisabler fp;
    return DirectExport<Connection>(
        "SQLGetConnectAttr", SQL_API_SQLGETCONNECTATTR, ConnectionHandle, NoOutputs,
        [&](auto& connection)
        {
            typedef typename std::remove_reference<decltype(connection)>::type H;
            // The type is asked of the connection, while SQLGetInfo can tell it from the InfoType
            // alone. As there, values that are not text skip both the length check and the
            // conversion, so a negative BufferLength passes for them.
            if (ATTR_WSTRING != HandleTraits<H>::GetConnectAttributeType(connection, Attribute))
                return connection.SQLGetConnectAttr(Attribute, ValuePtr, BufferLength, StringLengthPtr);
            DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(connection);
            if (BufferLength < 0)
                return PostInvalidLength(diagnostics);
            // The wide call counts bytes for attributes too, so the buffer is set up as in
            // SQLGetInfo and the reported length is turned into characters before Finish gets it.
            AnsiOutput output(ValuePtr, BufferLength, true);
            const SQLRETURN result =
                connection.SQLGetConnectAttr(Attribute, output.Data(), output.WideLength(), StringLengthPtr);
            BytesToUnits(StringLengthPtr);
            return output.Finish(result, StringLengthPtr, diagnostics, HandleTraits<H>::GetAppCharEncoding(connection));
        });
}

// Diagnostic exports: they read and never post, and raise no events.

namespace
{
    /// The handle's diagnostics; out_use holds the call's use of the handle while they are read.
    DiagManager* FindDiagManager(SQLSMALLINT in_handleType, SQLHANDLE in_handle, HandleRef<CountedHandle>& out_use)
    {
        // Each successful case takes the address of the diagnostics before it moves the reference,
        // because the moved-from reference no longer leads to the object. The caller owns out_use
        // and must keep it alive as long as it reads through the returned pointer. On null,
        // out_use is left as it was and the callers answer SQL_INVALID_HANDLE.
        switch (in_handleType)
        {
        case SQL_HANDLE_ENV:
            // When IS_AVAILABLE is false the lookup is left out at compile time, and an
            // environment handle is answered like an unknown one.
            if constexpr (HandleTraits<Environment>::IS_AVAILABLE)
                if (HandleRef<Environment> environment = HandleTraits<Environment>::Map(in_handle))
                {
                    DiagManager* diagnostics = &HandleTraits<Environment>::GetDiagManager(*environment);
                    out_use = std::move(environment);
                    return diagnostics;
                }
            return nullptr;
        case SQL_HANDLE_DBC:
            if constexpr (HandleTraits<Connection>::IS_AVAILABLE)
                if (HandleRef<Connection> connection = HandleTraits<Connection>::Map(in_handle))
                {
                    DiagManager* diagnostics = &HandleTraits<Connection>::GetDiagManager(*connection);
                    out_use = std::move(connection);
                    return diagnostics;
                }
            return nullptr;
        case SQL_HANDLE_STMT:
            if (HandleRef<Statement> statement = FindStatement(in_handle))
            {
                DiagManager* diagnostics = &statement->GetDiagManager();
                out_use = std::move(statement);
                return diagnostics;
            }
            return nullptr;
        case SQL_HANDLE_DESC:
            if (HandleRef<Descriptor> descriptor = FindDescriptor(in_handle))
            {
                DiagManager* diagnostics = &descriptor->GetDiagManager();
                out_use = std::move(descriptor);
                return diagnostics;
            }
            return nullptr;
        default:
            return nullptr;
        }
    }

    // Picks the encoding for diagnostic text handed to an ANSI caller: that of the connection
    // behind the handle, or the shared default for an environment, for a handle that is not found
    // and for a descriptor without a parent connection.
    EncodingType GetAppCharEncodingFromHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
    {
        switch (in_handleType)
        {
        case SQL_HANDLE_DBC:
            if (HandleRef<Connection> connection = HandleTraits<Connection>::Map(in_handle))
                return connection->GetAppCharEncoding();
            break;
        case SQL_HANDLE_STMT:
            if (HandleRef<Statement> statement = FindStatement(in_handle))
                return statement->GetParentConnection()->GetAppCharEncoding();
            break;
        case SQL_HANDLE_DESC:
            if (HandleRef<Descriptor> descriptor = FindDescriptor(in_handle))
                if (Connection* connection = descriptor->GetParentConnection())
                    return connection->GetAppCharEncoding();
            break;
        default:
            break;
        }
        return kadro_wstring::s_appCharEncoding;
    }

    // Must be called from inside a catch block, as it logs the exception being handled. A further
    // exception from the logging is swallowed, because none may leave an extern "C" export. The
    // application sees only SQL_ERROR; the cause is in the log.
    SQLRETURN LogDiagFailure(char const* in_functionName)
    {
        try
        {
            if (ILogger* log = GetExportLog())
                ErrorException::LogCurrentException(*log, "", "CInterface", in_functionName);
        }
        catch (...)
        {
        }
        return SQL_ERROR;
    }

    // With no object behind the handle there are no diagnostics to post to, so the log is the only
    // place that can tell what happened.
    SQLRETURN InvalidDiagHandle(char const* in_functionName)
    {
        if (ILogger* log = GetExportLog())
            log->LogError("", "CInterface", in_functionName, "Invalid handle.");
        return SQL_INVALID_HANDLE;
    }

    // Decides which fields SQLGetDiagField converts. A text field missing from this list would
    // reach an ANSI caller as wide characters, and a numeric field added to it would be treated as
    // text.
    bool IsStringDiagField(SQLSMALLINT in_identifier)
    {
        switch (in_identifier)
        {
        case SQL_DIAG_SQLSTATE:
        case SQL_DIAG_MESSAGE_TEXT:
        case SQL_DIAG_DYNAMIC_FUNCTION:
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            return true;
        default:
            return false;
        }
    }

    SQLRETURN DoGetDiagFieldW(SQLSMALLINT in_handleType, SQLHANDLE in_handle, SQLSMALLINT in_recNumber,
                              SQLSMALLINT in_identifier, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                              SQLSMALLINT* out_length, DiagManager& io_diagnostics)
    {
        // Row and column numbers belong to statement records, so for other handle types the
        // request fails before the diagnostics are read. The refusal is traced and not posted.
        if ((SQL_HANDLE_STMT != in_handleType) &&
            ((SQL_DIAG_ROW_NUMBER == in_identifier) || (SQL_DIAG_COLUMN_NUMBER == in_identifier)))
        {
            KD_TRACE(1, "HandleType: %d, DiagIdentifier: %d", in_handleType, in_identifier);
            return SQL_ERROR;
        }
        (void)in_handle;
        return io_diagnostics.SQLGetDiagFieldW(in_recNumber, in_identifier, out_value, in_bufferLength, out_length);
    }

    /// A cut ANSI diagnostic text is noted on the driver log; diagnostics are never posted to.
    SQLRETURN NoteDiagTruncation(SQLRETURN in_result, char const* in_functionName)
    {
        if (ILogger* log = GetExportLog())
            log->LogWarning("", "CInterface", in_functionName, "%s",
                            "String data, right truncated while reading a diagnostic.");
        // Only a plain success is changed; a result that already says more is kept.
        return (SQL_SUCCESS == in_result) ? SQL_SUCCESS_WITH_INFO : in_result;
    }
}

extern "C" SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                              SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfoPtr,
                                              SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDiagFieldW");
    FPExceptionDisabler fp;
    ProfileLogger profile("SQLGetDiagFieldW");
    try
    {
        // Declared ahead of the lookup so that the handle stays in use until the field has been
        // copied out and the function returns.
        HandleRef<CountedHandle> use;
        DiagManager* diagnostics = FindDiagManager(HandleType, Handle, use);
        if (!diagnostics)
            return InvalidDiagHandle("SQLGetDiagFieldW");
        // BufferLength goes on unchecked, since for fixed-size fields ODBC lets it be a negative
        // type code such as SQL_IS_INTEGER, which is -6.
        return DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfoPtr, BufferLength,
                               StringLengthPtr, *diagnostics);
    }
    catch (...)
    {
        return LogDiagFailure("SQLGetDiagFieldW");
    }
}

extern "C" SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                             SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfoPtr,
                                             SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDiagField");
    FPExceptionDisabler fp;
    ProfileLogger profile("SQLGetDiagField");
    try
    {
        HandleRef<CountedHandle> use;
        DiagManager* diagnostics = FindDiagManager(HandleType, Handle, use);
        if (!diagnostics)
            return SQL_INVALID_HANDLE;
        // Numeric fields take the same path as in the wide export. This test stands before the one
        // for a negative length, which would otherwise refuse type codes such as SQL_IS_INTEGER.
        if (!IsStringDiagField(DiagIdentifier))
            return DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfoPtr, BufferLength,
                                   StringLengthPtr, *diagnostics);
        if (BufferLength < 0)
            return SQL_ERROR;
        AnsiOutput output(DiagInfoPtr, BufferLength, true);
        // Minus one marks that no length was reported. Zero could not do that, because it is the
        // length of an empty text.
        SQLSMALLINT wideLength = -1;
        const SQLRETURN result =
            DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier, output.Data(),
                            static_cast<SQLSMALLINT>(output.WideLength()), &wideLength, *diagnostics);
        // Errors and SQL_NO_DATA leave here, before this function has written the caller's buffer
        // or length.
        if (!SQL_SUCCEEDED(result))
            return result;
        if (wideLength >= 0)
        {
            // The wide length is in bytes: a five-character SQLSTATE in two-byte units is reported
            // as 10 and becomes 5.
            wideLength = static_cast<SQLSMALLINT>(wideLength / CInterfaceUtilities::WideUnitSize());
            if (StringLengthPtr)
                *StringLengthPtr = wideLength;
        }
        // Without a buffer the caller asked for the length only, which has been dealt with above.
        if (!DiagInfoPtr)
            return result;
        bool truncated = false;
        const int ansiLength = CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
            output.Data(), SQL_NTS, static_cast<unsigned char*>(DiagInfoPtr), BufferLength,
            GetAppCharEncodingFromHandle(HandleType, Handle), truncated);
        // Converted text can take more bytes than it has characters: five characters with one
        // accented letter need 6 bytes in UTF-8, so a length of 5 is raised to 6. The length is
        // never lowered here, and 32767 is the largest value an SQLSMALLINT holds.
        if (StringLengthPtr && (ansiLength > *StringLengthPtr))
            *StringLengthPtr = static_cast<SQLSMALLINT>(std::min(ansiLength, 32767));
        return truncated ? NoteDiagTruncation(result, "SQLGetDiagField") : result;
    }
    catch (...)
    {
        return LogDiagFailure("SQLGetDiagField");
    }
}

extern "C" SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                            SQLWCHAR* SQLState, SQLINTEGER* NativeErrorPtr, SQLWCHAR* MessageText,
                                            SQLSMALLINT BufferLength, SQLSMALLINT* TextLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDiagRecW");
    FPExceptionDisabler fp;
    ProfileLogger profile("SQLGetDiagRecW");
    // For message text the length is a character count and never a type code, so a negative value
    // is refused at once, before the handle is looked up.
    if (BufferLength < 0)
        return SQL_ERROR;
    try
    {
        HandleRef<CountedHandle> use;
        DiagManager* diagnostics = FindDiagManager(HandleType, Handle, use);
        if (!diagnostics)
            return InvalidDiagHandle("SQLGetDiagRecW");
        return diagnostics->SQLGetDiagRecW(RecNumber, SQLState, NativeErrorPtr, MessageText, BufferLength,
                                           TextLengthPtr);
    }
    catch (...)
    {
        return LogDiagFailure("SQLGetDiagRecW");
    }
}

extern "C" SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                           SQLCHAR* SQLState, SQLINTEGER* NativeErrorPtr, SQLCHAR* MessageText,
                                           SQLSMALLINT BufferLength, SQLSMALLINT* TextLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDiagRec");
    FPExceptionDisabler fp;
    ProfileLogger profile("SQLGetDiagRec");
    if (BufferLength < 0)
        return SQL_ERROR;
    try
    {
        HandleRef<CountedHandle> use;
        DiagManager* diagnostics = FindDiagManager(HandleType, Handle, use);
        if (!diagnostics)
            return SQL_INVALID_HANDLE;
        // Room for the five characters of an SQLSTATE and a terminator, at up to four bytes each:
        // 24 bytes, filled with zeros.
        std::vector<unsigned char> state(6 * 4, 0);
        AnsiOutput message(MessageText, BufferLength, false);
        // Outputs the caller left out stay out: a null SQLState is passed on as null, and without
        // MessageText the caller's own BufferLength is passed in place of the temporary buffer's
        // size.
        const SQLRETURN result = diagnostics->SQLGetDiagRecW(
            RecNumber, SQLState ? state.data() : nullptr, NativeErrorPtr, message.Data(),
            MessageText ? static_cast<SQLSMALLINT>(message.WideLength()) : BufferLength, TextLengthPtr);
        if (!SQL_SUCCEEDED(result))
            return result;
        if (SQLState)
        {
            bool truncated = false;
            std::vector<unsigned char> ansiState(16, 0);
            // Exactly five characters are converted, with the shared default encoding and not the
            // connection's. The 16 bytes of room let a longer result show up in the returned
            // length.
            const int length = CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
                state.data(), 5, ansiState.data(), static_cast<int>(ansiState.size()), kadro_wstring::s_appCharEncoding,
                truncated);
            // Five characters have to become five bytes, or the copy below would hand out only
            // part of the code.
            if (5 != length)
                return SQL_ERROR;
            // Six bytes are the five characters and the terminating zero, so the caller's buffer
            // must hold at least six.
            std::memcpy(SQLState, ansiState.data(), 6);
        }
        if (!MessageText)
            return result;
        bool truncated = false;
        const int ansiLength = CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
            message.Data(), SQL_NTS, MessageText, BufferLength, GetAppCharEncodingFromHandle(HandleType, Handle),
            truncated);
        // Only raised, as in SQLGetDiagField. No division comes first, because the wide call
        // counts message text in characters.
        if (TextLengthPtr && (ansiLength > *TextLengthPtr))
            *TextLengthPtr = static_cast<SQLSMALLINT>(std::min(ansiLength, 32767));
        return truncated ? NoteDiagTruncation(result, "SQLGetDiagRec") : result;
    }
    catch (std::bad_alloc&)
    {
        // Running out of memory is logged as an HY001 error built here. The clause has to stay
        // ahead of the general handler, which C++ requires to be last.
        if (ILogger* log = GetExportLog())
        {
            ErrorException error(DIAG_HY001, ODBC_ERROR, "MemAllocErr");
            log->LogError("", "CInterface", "SQLGetDiagRec", error);
        }
        return SQL_ERROR;
    }
    catch (...)
    {
        return LogDiagFailure("SQLGetDiagRec");
    }
}
