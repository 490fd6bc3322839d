// The statement, cursor, statement attribute and descriptor exports: each calls its handle's
// method on the calling thread, never through the task frame; the ANSI forms convert their
// strings around the wide methods.

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceExports.h"

#include "Attributes/StatementAttributes.h"
#include "Attributes/StatementAttributesInfo.h"
#include "Descriptor/DescriptorHelper.h"
#include "Support/KadroThrow.h"

using namespace Kadro::ODBC;
using namespace Kadro::Support;

#define KD_EXPORT_STATE_CHECK(name)                                                                                    \
    if (!CheckDriverState(name, __LINE__))                                                                             \
    return SQL_ERROR

namespace
{
    auto NoOutputs = [] {};

    /// The value kind of a statement attribute, known or custom; HY092 "InvalidAttrIdent" with the
    /// attribute's number for any other.
    AttributeType GetStmtAttributeType(Statement& in_statement, SQLINTEGER in_attribute)
    {
        if (StatementAttributesInfo::s_instance.IsStatementAttribute(in_attribute))
            return StatementAttributesInfo::s_instance.GetAttributeType(in_attribute);
        StatementAttributes* attributes = in_statement.GetAttributes();
        if (attributes && attributes->IsCustomAttribute(in_attribute))
            return attributes->GetCustomAttributeType(in_attribute);
        std::vector<kadro_wstring> parameters(1, kadro_wstring(std::to_string(in_attribute)));
        KDRAISE(ErrorException, DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, "InvalidAttrIdent", parameters);
    }

    bool IsStringDescField(SQLSMALLINT in_field)
    {
        return DescriptorHelper::IsStringField(static_cast<int16_t>(in_field));
    }
}

// Statement and cursor exports.

extern "C" SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                                        SQLPOINTER TargetValuePtr, SQLLEN BufferLength, SQLLEN* StrLen_or_IndPtr)
{
    KD_EXPORT_STATE_CHECK("SQLBindCol");
    FPExceptionDisabler fp;
    return DirectExport<Statement>(
        "SQLBindCol", SQL_API_SQLBINDCOL, StatementHandle, NoOutputs,
        [&](Statement& statement)
        { return statement.SQLBindCol(ColumnNumber, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr); });
}

extern "C" SQLRETURN SQL_API SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                              SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,
                                              SQLSMALLINT ParameterType, SQLULEN ColumnSize, SQLSMALLINT DecimalDigits,
                                              SQLPOINTER ParameterValuePtr, SQLLEN BufferLength,
                                              SQLLEN* StrLen_or_IndPtr)
{
    KD_EXPORT_STATE_CHECK("SQLBindParameter");
    FPExceptionDisabler fp;
    return DirectExport<Statement>("SQLBindParameter", SQL_API_SQLBINDPARAMETER, StatementHandle, NoOutputs,
                                   [&](Statement& statement)
                                   {
                                       return statement.SQLBindParameter(
                                           ParameterNumber, InputOutputType, ValueType, ParameterType, ColumnSize,
                                           DecimalDigits, ParameterValuePtr, BufferLength, StrLen_or_IndPtr);
                                   });
}

extern "C" SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle)
{
    KD_EXPORT_STATE_CHECK("SQLCancel");
    FPExceptionDisabler fp;
    return DirectExport<Statement>("SQLCancel", SQL_API_SQLCANCEL, StatementHandle, NoOutputs,
                                   [&](Statement& statement) { return statement.SQLCancel(); });
}

extern "C" SQLRETURN SQL_API SQLCancelHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    KD_EXPORT_STATE_CHECK("SQLCancelHandle");
    FPExceptionDisabler fp;
    return DoSQLCancelHandle(HandleType, Handle);
}

extern "C" SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle)
{
    KD_EXPORT_STATE_CHECK("SQLCloseCursor");
    FPExceptionDisabler fp;
    return DirectExport<Statement>("SQLCloseCursor", SQL_API_SQLCLOSECURSOR, StatementHandle, NoOutputs,
                                   [&](Statement& statement) { return statement.SQLCloseCursor(); });
}

extern "C" SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation,
                                              SQLLEN FetchOffset, SQLULEN* RowCountPtr, SQLUSMALLINT* RowStatusArray)
{
    KD_EXPORT_STATE_CHECK("SQLExtendedFetch");
    FPExceptionDisabler fp;
    return DirectExport<Statement>(
        "SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH, StatementHandle,
        [&]
        {
            if (RowCountPtr)
                *RowCountPtr = 0;
            if (RowStatusArray)
                *RowStatusArray = 0;
        },
        [&](Statement& statement)
        { return statement.SQLExtendedFetch(FetchOrientation, FetchOffset, RowCountPtr, RowStatusArray); });
}

extern "C" SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    if (SQL_DROP == Option)
        return SQLFreeHandle_IMPL(SQL_HANDLE_STMT, StatementHandle);
    KD_EXPORT_STATE_CHECK("SQLFreeStmt");
    FPExceptionDisabler fp;
    return DirectExport<Statement>("SQLFreeStmt", SQL_API_SQLFREESTMT, StatementHandle, NoOutputs,
                                   [&](Statement& statement) { return statement.SQLFreeStmt(Option); });
}

extern "C" SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCountPtr)
{
    KD_EXPORT_STATE_CHECK("SQLRowCount");
    FPExceptionDisabler fp;
    return DirectExport<Statement>(
        "SQLRowCount", SQL_API_SQLROWCOUNT, StatementHandle,
        [&]
        {
            if (RowCountPtr)
                *RowCountPtr = -1;
        },
        [&](Statement& statement) { return statement.SQLRowCount(RowCountPtr); });
}

extern "C" SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName, SQLSMALLINT BufferLength,
                                               SQLSMALLINT* NameLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetCursorNameW");
    FPExceptionDisabler fp;
    return DirectExport<Statement>(
        "SQLGetCursorNameW", SQL_API_SQLGETCURSORNAME, StatementHandle,
        [&]
        {
            if (NameLengthPtr)
                *NameLengthPtr = 0;
        },
        [&](Statement& statement) { return statement.SQLGetCursorNameW(CursorName, BufferLength, NameLengthPtr); });
}

extern "C" SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName, SQLSMALLINT BufferLength,
                                              SQLSMALLINT* NameLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetCursorName");
    FPExceptionDisabler fp;
    return DirectExport<Statement>(
        "SQLGetCursorName", SQL_API_SQLGETCURSORNAME, StatementHandle,
        [&]
        {
            if (NameLengthPtr)
                *NameLengthPtr = 0;
        },
        [&](Statement& statement)
        {
            DiagManager& diagnostics = statement.GetDiagManager();
            if (CursorName && (BufferLength < 0))
                return PostInvalidLength(diagnostics);
            AnsiOutput output(CursorName, BufferLength, false);
            const SQLRETURN result = statement.SQLGetCursorNameW(
                output.Data(), static_cast<SQLSMALLINT>(output.WideLength()), NameLengthPtr);
            return output.Finish(result, NameLengthPtr, diagnostics,
                                 HandleTraits<Statement>::GetAppCharEncoding(statement));
        });
}

extern "C" SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName, SQLSMALLINT NameLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetCursorNameW");
    FPExceptionDisabler fp;
    return DirectExport<Statement>("SQLSetCursorNameW", SQL_API_SQLSETCURSORNAME, StatementHandle, NoOutputs,
                                   [&](Statement& statement)
                                   { return statement.SQLSetCursorNameW(CursorName, NameLength); });
}

extern "C" SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName, SQLSMALLINT NameLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetCursorName");
    FPExceptionDisabler fp;
    return DirectExport<Statement>("SQLSetCursorName", SQL_API_SQLSETCURSORNAME, StatementHandle, NoOutputs,
                                   [&](Statement& statement)
                                   {
                                       AnsiInput name(CursorName, NameLength, "SQLSetCursorName");
                                       return statement.SQLSetCursorNameW(name.Data(),
                                                                          name.ShortLength("SQLSetCursorName"));
                                   });
}

// Statement attributes.

extern "C" SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                             SQLINTEGER BufferLength, SQLINTEGER* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetStmtAttrW");
    FPExceptionDisabler fp;
    return DirectExport<Statement>(
        "SQLGetStmtAttrW", SQL_API_SQLGETSTMTATTR, StatementHandle, NoOutputs,
        [&](Statement& statement)
        { return statement.SQLGetStmtAttrW(Attribute, ValuePtr, BufferLength, StringLengthPtr); });
}

extern "C" SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                            SQLINTEGER BufferLength, SQLINTEGER* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetStmtAttr");
    FPExceptionDisabler fp;
    return DirectExport<Statement>(
        "SQLGetStmtAttr", SQL_API_SQLGETSTMTATTR, StatementHandle, NoOutputs,
        [&](Statement& statement)
        {
            if (ATTR_WSTRING != GetStmtAttributeType(statement, Attribute))
                return statement.SQLGetStmtAttrW(Attribute, ValuePtr, BufferLength, StringLengthPtr);
            DiagManager& diagnostics = statement.GetDiagManager();
            if (BufferLength < 0)
                return PostInvalidLength(diagnostics);
            AnsiOutput output(ValuePtr, BufferLength, true);
            const SQLRETURN result =
                statement.SQLGetStmtAttrW(Attribute, output.Data(), output.WideLength(), StringLengthPtr);
            BytesToUnits(StringLengthPtr);
            return output.Finish(result, StringLengthPtr, diagnostics,
                                 HandleTraits<Statement>::GetAppCharEncoding(statement));
        });
}

extern "C" SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                             SQLINTEGER StringLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetStmtAttrW");
    FPExceptionDisabler fp;
    ProfileLogger profile("SQLSetStmtAttrW");
    EventHandlerHelper events(SQL_API_SQLSETSTMTATTR, GetExportEventHandler());
    HandleRef<Statement> statement;
    try
    {
        statement = HandleTraits<Statement>::Map(StatementHandle);
        if (!statement)
        {
            LogInvalidHandle<Statement>("SQLSetStmtAttrW");
            return SQL_INVALID_HANDLE;
        }
        {
            // An asynchronous call not yet collected keeps the attributes as they are.
            CriticalSectionGuard guard(statement->GetTaskLock());
            if (statement->IsAsyncEnabled() && statement->GetTask())
            {
                if (Statement::IsSpecialAttrToSetOnStmt(Attribute) && statement->GetPreparedBySQLPrepare())
                    KDRAISE(ErrorException, DIAG_HY011, ODBC_ERROR, "AttrCantBeSetNow");
                KDRAISE(ErrorException, DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr");
            }
        }
        HandleTraits<Statement>::StartEvent(events, *statement);
        return statement->SQLSetStmtAttrW(Attribute, ValuePtr, StringLength);
    }
    catch (...)
    {
        return ReportCurrentException<Statement>(StatementHandle, "SQLSetStmtAttrW", statement.Get());
    }
}

extern "C" SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                            SQLINTEGER StringLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetStmtAttr");
    FPExceptionDisabler fp;
    return DirectExport<Statement>("SQLSetStmtAttr", SQL_API_SQLSETSTMTATTR, StatementHandle, NoOutputs,
                                   [&](Statement& statement)
                                   {
                                       if ((ATTR_WSTRING != GetStmtAttributeType(statement, Attribute)) || !ValuePtr)
                                           return statement.SQLSetStmtAttrW(Attribute, ValuePtr, StringLength);
                                       AnsiInput value(static_cast<unsigned char const*>(ValuePtr), StringLength,
                                                       "SQLSetStmtAttr", true);
                                       return statement.SQLSetStmtAttrW(Attribute, value.Data(), value.Length());
                                   });
}

// Descriptor exports: errors go to the descriptor passed (for SQLCopyDesc, the target).

extern "C" SQLRETURN SQL_API SQLCopyDesc(SQLHDESC SourceDescHandle, SQLHDESC TargetDescHandle)
{
    KD_EXPORT_STATE_CHECK("SQLCopyDesc");
    FPExceptionDisabler fp;
    return DoSQLCopyDesc(SourceDescHandle, TargetDescHandle);
}

extern "C" SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                              SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr, SQLINTEGER BufferLength,
                                              SQLINTEGER* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDescFieldW");
    FPExceptionDisabler fp;
    return DirectExport<Descriptor>(
        "SQLGetDescFieldW", SQL_API_SQLGETDESCFIELD, DescriptorHandle, NoOutputs,
        [&](Descriptor& descriptor)
        { return descriptor.SQLGetDescFieldW(RecNumber, FieldIdentifier, ValuePtr, BufferLength, StringLengthPtr); });
}

extern "C" SQLRETURN SQL_API SQLGetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                             SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr, SQLINTEGER BufferLength,
                                             SQLINTEGER* StringLengthPtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDescField");
    FPExceptionDisabler fp;
    return DirectExport<Descriptor>(
        "SQLGetDescField", SQL_API_SQLGETDESCFIELD, DescriptorHandle, NoOutputs,
        [&](Descriptor& descriptor)
        {
            if (!IsStringDescField(FieldIdentifier))
                return descriptor.SQLGetDescFieldW(RecNumber, FieldIdentifier, ValuePtr, BufferLength, StringLengthPtr);
            DiagManager& diagnostics = descriptor.GetDiagManager();
            if (BufferLength < 0)
                return PostInvalidLength(diagnostics);
            AnsiOutput output(ValuePtr, BufferLength, true);
            const SQLRETURN result = descriptor.SQLGetDescFieldW(RecNumber, FieldIdentifier, output.Data(),
                                                                 output.WideLength(), StringLengthPtr);
            BytesToUnits(StringLengthPtr);
            return output.Finish(result, StringLengthPtr, diagnostics,
                                 HandleTraits<Descriptor>::GetAppCharEncoding(descriptor));
        });
}

extern "C" SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLWCHAR* Name,
                                            SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                            SQLSMALLINT* TypePtr, SQLSMALLINT* SubTypePtr, SQLLEN* LengthPtr,
                                            SQLSMALLINT* PrecisionPtr, SQLSMALLINT* ScalePtr, SQLSMALLINT* NullablePtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDescRecW");
    FPExceptionDisabler fp;
    return DirectExport<Descriptor>(
        "SQLGetDescRecW", SQL_API_SQLGETDESCREC, DescriptorHandle,
        [&]
        {
            for (SQLSMALLINT* output : {StringLengthPtr, TypePtr, SubTypePtr, PrecisionPtr, ScalePtr, NullablePtr})
            {
                if (output)
                    *output = 0;
            }
            if (LengthPtr)
                *LengthPtr = 0;
        },
        [&](Descriptor& descriptor)
        {
            return descriptor.SQLGetDescRecW(RecNumber, Name, BufferLength, StringLengthPtr, TypePtr, SubTypePtr,
                                             LengthPtr, PrecisionPtr, ScalePtr, NullablePtr);
        });
}

extern "C" SQLRETURN SQL_API SQLGetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLCHAR* Name,
                                           SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr, SQLSMALLINT* TypePtr,
                                           SQLSMALLINT* SubTypePtr, SQLLEN* LengthPtr, SQLSMALLINT* PrecisionPtr,
                                           SQLSMALLINT* ScalePtr, SQLSMALLINT* NullablePtr)
{
    KD_EXPORT_STATE_CHECK("SQLGetDescRec");
    FPExceptionDisabler fp;
    return DirectExport<Descriptor>("SQLGetDescRec", SQL_API_SQLGETDESCREC, DescriptorHandle, NoOutputs,
                                    [&](Descriptor& descriptor)
                                    {
                                        DiagManager& diagnostics = descriptor.GetDiagManager();
                                        if (Name && (BufferLength < 0))
                                            return PostInvalidLength(diagnostics);
                                        AnsiOutput output(Name, BufferLength, false);
                                        const SQLRETURN result = descriptor.SQLGetDescRecW(
                                            RecNumber, output.Data(), static_cast<SQLSMALLINT>(output.WideLength()),
                                            StringLengthPtr, TypePtr, SubTypePtr, LengthPtr, PrecisionPtr, ScalePtr,
                                            NullablePtr);
                                        return output.Finish(result, StringLengthPtr, diagnostics,
                                                             HandleTraits<Descriptor>::GetAppCharEncoding(descriptor));
                                    });
}

extern "C" SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                              SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr, SQLINTEGER BufferLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetDescFieldW");
    FPExceptionDisabler fp;
    return DirectExport<Descriptor>(
        "SQLSetDescFieldW", SQL_API_SQLSETDESCFIELD, DescriptorHandle, NoOutputs,
        [&](Descriptor& descriptor)
        { return descriptor.SQLSetDescFieldW(RecNumber, FieldIdentifier, ValuePtr, BufferLength); });
}

extern "C" SQLRETURN SQL_API SQLSetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                             SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr, SQLINTEGER BufferLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetDescField");
    FPExceptionDisabler fp;
    return DirectExport<Descriptor>(
        "SQLSetDescField", SQL_API_SQLSETDESCFIELD, DescriptorHandle, NoOutputs,
        [&](Descriptor& descriptor)
        {
            if (!IsStringDescField(FieldIdentifier) || !ValuePtr)
                return descriptor.SQLSetDescFieldW(RecNumber, FieldIdentifier, ValuePtr, BufferLength);
            AnsiInput value(static_cast<unsigned char const*>(ValuePtr), BufferLength, "SQLSetDescField", true);
            return descriptor.SQLSetDescFieldW(RecNumber, FieldIdentifier, value.Data(), value.Length());
        });
}

extern "C" SQLRETURN SQL_API SQLSetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT Type,
                                           SQLSMALLINT SubType, SQLLEN Length, SQLSMALLINT Precision, SQLSMALLINT Scale,
                                           SQLPOINTER DataPtr, SQLLEN* StringLengthPtr, SQLLEN* IndicatorPtr)
{
    KD_EXPORT_STATE_CHECK("SQLSetDescRec");
    FPExceptionDisabler fp;
    return DirectExport<Descriptor>("SQLSetDescRec", SQL_API_SQLSETDESCREC, DescriptorHandle, NoOutputs,
                                    [&](Descriptor& descriptor)
                                    {
                                        return descriptor.SQLSetDescRec(RecNumber, Type, SubType, Length, Precision,
                                                                        Scale, DataPtr, StringLengthPtr, IndicatorPtr);
                                    });
}
