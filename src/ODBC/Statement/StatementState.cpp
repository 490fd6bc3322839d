// The answers every statement state shares: binding and describing through the descriptors, the
// cursor name, counts, the row count, SQLFreeStmt options, and the work through which the states
// prepare, execute and run catalog functions on the statement's query manager.

#include "Statement/StatementState.h"

#include "Attributes/AttributeNumber.h"

#include "Attributes/Attributes.h"
#include "Attributes/StatementAttributes.h"
#include "Catalog/CatalogFunctionInfo.h"
#include "Catalog/CatalogFunctionUtilities.h"
#include "Connection/Connection.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/ExecutedSQLInfo.h"
#include "DAZ/IColumns.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDataEngine.h"
#include "DAZ/IDriver.h"
#include "DAZ/IResult.h"
#include "DAZ/IStatement.h"
#include "DAZ/ODBCSemantics.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorHelper.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Driver/Driver.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Execution/QueryManager.h"
#include "Statement/States/StatementTextLog.h"
#include "Support/AttributeData.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"
#include "Support/TextView.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Tools/KadroTrace.h"
#include "Utilities/KadroWStringHelper.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // Raises one ODBC error under the given diagnostic state, with in_key as its message
            // key and no message parameters. It never returns, so callers such as SQLCloseCursor
            // and SQLPutData need no return statement after it.
            [[noreturn]] void Raise(Support::DiagState in_state, char const* in_key)
            {
                KDRAISE(ErrorException, in_state, Support::ODBC_ERROR, kadro_wstring(in_key));
            }

            /// A numeric SQLGetInfo value of the connection, 0 when it has none.
            uint64_t InfoNumber(Connection& in_connection, uint16_t in_infoType)
            {
                // The stored type decides how the value widens. The 16-bit and 32-bit signed
                // values go through the unsigned type of their own width first, so a stored int16
                // of -1 reads as 65535 and not as the largest 64-bit number. A type outside the
                // list reads as 0, the same answer as a missing value, so callers cannot tell the
                // two apart.
                Support::AttributeData const* value = in_connection.GetInfo(in_infoType);
                if (nullptr == value)
                {
                    return 0;
                }
                switch (value->GetType())
                {
                case Support::ATTR_INT16:
                    return static_cast<uint16_t>(value->GetInt16Value());
                case Support::ATTR_UINT16:
                    return value->GetUInt16Value();
                case Support::ATTR_INT32:
                    return static_cast<uint32_t>(value->GetInt32Value());
                case Support::ATTR_UINT32:
                    return value->GetUInt32Value();
                case Support::ATTR_INT_NATIVE:
                    return static_cast<uint64_t>(value->GetIntNativeValue());
                case Support::ATTR_UINT_NATIVE:
                    return value->GetUIntNativeValue();
                default:
                    return 0;
                }
            }

            // A text SQLGetInfo value of the connection. A missing value, one of another type and
            // one with no string behind it all give a default-constructed string, so the caller
            // needs no null check. DoExecuteCatalogFunction reads the escape and quote characters
            // through it.
            kadro_wstring InfoString(Connection& in_connection, uint16_t in_infoType)
            {
                Support::AttributeData const* value = in_connection.GetInfo(in_infoType);
                if ((nullptr == value) || (Support::ATTR_WSTRING != value->GetType()) ||
                    (nullptr == value->GetWStringValue()))
                {
                    return kadro_wstring();
                }
                return *value->GetWStringValue();
            }

            /// An unsigned statement attribute; 0 when the statement has no attribute store.
            uint64_t StatementAttribute(Statement& in_statement, int in_attribute)
            {
                StatementAttributes* attributes = in_statement.GetAttributes();
                if (nullptr == attributes)
                {
                    return 0;
                }
                // The attribute store hands back a typed attribute, and AttributeNumber reduces it
                // to a plain number. Callers compare the result with constants such as SQL_TRUE,
                // so a statement without a store behaves as if the attribute were off.
                return AttributeNumber(attributes->GetAttribute(in_attribute));
            }

            // These four interval types are the ones with a seconds field, and so the ones that
            // can carry fractional seconds. For them, as for the time types, the decimal digits of
            // a parameter go to and come from SQL_DESC_PRECISION; an interval such as
            // SQL_INTERVAL_DAY_TO_HOUR has no such digits.
            bool IsIntervalWithSeconds(int16_t in_type)
            {
                return SQL_INTERVAL_SECOND == in_type || SQL_INTERVAL_DAY_TO_SECOND == in_type ||
                       SQL_INTERVAL_HOUR_TO_SECOND == in_type || SQL_INTERVAL_MINUTE_TO_SECOND == in_type;
            }

            // Copies text in the driver manager's wide encoding into a string of the driver's own.
            // A null pointer gives the default string without touching the converter. The length
            // is passed on unchanged, so SQL_NTS reaches the converter as it came from the
            // application.
            kadro_wstring ConvertWideText(void* in_text, SQLINTEGER in_length)
            {
                kadro_wstring text;
                if (nullptr == in_text)
                {
                    return text;
                }
                Support::ODBCStringConverter& converter = *Support::Platform::s_platform->GetODBCStringConverter();
                converter.ConvertSQLWCHARCharsToWString(static_cast<unsigned char const*>(in_text), in_length, false,
                                                        text);
                return text;
            }

            /// The statement text of SQLExecDirect or SQLPrepare into out_text. When the driver
            /// manager's wide text is UTF-16 of this machine's byte order, the string form's own, the
            /// text is read in place, not copied: a text of a gigabyte is not held twice while the
            /// call lasts. out_text never outlives the call (every copy made of it is a string of its
            /// own), and the text has been checked before (unpaired surrogates are refused).
            void ReadStatementText(void* in_text, SQLINTEGER in_length, kadro_wstring& out_text)
            {
                // Reading in place needs several things at once: a matching encoding on a
                // little-endian build, a pointer that is not null and is aligned for char16_t, and
                // a length that is SQL_NTS or not negative. If one of them fails, for instance an
                // odd address, the text is converted into a copy instead. A big-endian build takes
                // the copy in every case.
                char16_t const* const units = static_cast<char16_t const*>(in_text);
                bool const inPlace =
#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
                    (Support::ENC_UTF_16LE == kadro_wstring::s_driverManagerEncoding) &&
#else
                    false &&
#endif
                    (nullptr != units) && ((SQL_NTS == in_length) || (in_length >= 0)) &&
                    (0 == reinterpret_cast<std::uintptr_t>(units) % alignof(char16_t));
                if (!inPlace)
                {
                    out_text = ConvertWideText(in_text, in_length);
                    return;
                }
                // For SQL_NTS this cast yields a meaningless huge number, which the block below
                // replaces by counting the 16-bit units up to the terminator. The text "SELECT 1"
                // passed with SQL_NTS gives 8. The count stops at INT_MAX because ViewUtf16 takes
                // its length as an int.
                std::size_t length = static_cast<std::size_t>(in_length);
                if (SQL_NTS == in_length)
                {
                    length = 0;
                    while ((0 != units[length]) && (length < static_cast<std::size_t>(INT_MAX)))
                    {
                        ++length;
                    }
                }
                // out_text now refers to the application's buffer, so the caller must end the view
                // before the ODBC call returns. InternalPrepare does this with its ViewEnd object.
                Support::ViewUtf16(units, static_cast<int>(length), out_text);
            }
        }

        namespace
        {
            /// The size SQLDescribeCol and SQLDescribeParam give: the precision of an approximate
            /// number (in_precision()) when in_fromPrecision() says so, else the length (in_length()),
            /// each read from the record only when it is the answer.
            template <class Precision, class Length>
            SQLULEN DescribedSize(Support::SqlDataTypeUtilities& in_types, int16_t in_type, bool (*in_fromPrecision)(),
                                  Precision const& in_precision, Length const& in_length)
            {
                // The type test comes first, so the driver property behind in_fromPrecision is
                // looked up for approximate numbers only.
                if (in_types.IsApproximateNumericType(in_type) && in_fromPrecision())
                {
                    // SQL_NO_TOTAL is a negative constant, and casting it straight to the unsigned
                    // SQLULEN would report an enormous column size. It is turned into 0, the value
                    // ODBC uses for a size that cannot be determined. A precision of 53 is
                    // returned as 53.
                    int16_t const precision = in_precision();
                    return (SQL_NO_TOTAL == precision) ? 0 : static_cast<SQLULEN>(precision);
                }
                return in_length();
            }
        }

        StatementState::~StatementState() {}

        // The answer for a function that a state does not provide. It raises the "optional feature
        // not implemented" state and passes the function's name as the message parameter, so the
        // diagnostic tells the application which call was refused. Like Raise it does not return,
        // which is why the methods that end in it have no return value.
        void StatementState::RefuseNotBuilt(char const* in_function)
        {
            KDRAISE(Support::ErrorException, Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                    kadro_wstring("FeatureNotImplemented"), std::vector<kadro_wstring>{kadro_wstring(in_function)});
        }

        // Reads a numeric property of the driver. A missing driver object, a property that is not
        // set and a value of another type all give in_default, so the caller's default decides the
        // behaviour in each of these cases.
        uint32_t StatementState::GetDriverProperty(int in_key, uint32_t in_default)
        {
            DAZ::IDriver* driver = DAZ::DAZDriverSingleton::GetDAZDriver();
            if (nullptr == driver)
            {
                return in_default;
            }
            Support::AttributeData const* value = driver->GetProperty(static_cast<DAZ::DAZDriverPropertyKey>(in_key));
            if (nullptr == value)
            {
                return in_default;
            }
            // Signed values are widened with their sign: a stored int16 of -1 becomes 4294967295
            // here, where InfoNumber would give 65535. The 64-bit types are not in the list and
            // fall to the default.
            switch (value->GetType())
            {
            case Support::ATTR_INT16:
                return static_cast<uint32_t>(value->GetInt16Value());
            case Support::ATTR_UINT16:
                return value->GetUInt16Value();
            case Support::ATTR_INT32:
                return static_cast<uint32_t>(value->GetInt32Value());
            case Support::ATTR_UINT32:
                return value->GetUInt32Value();
            default:
                return in_default;
            }
        }

        uint64_t StatementState::ReadStatementAttribute(int in_attribute) const
        {
            return StatementAttribute(*m_statement, in_attribute);
        }

        uint64_t StatementState::ReadInfoNumber(uint16_t in_infoType) const
        {
            return InfoNumber(*m_statement->GetParentConnection(), in_infoType);
        }

        // For the paths that cannot go on without a prepared or executed query. A missing manager
        // at this point means that the state and the statement disagree, so it is raised as an
        // internal error and not as an application's sequence error. The reference stays valid
        // only until the statement's manager is replaced.
        QueryManager& StatementState::GetQueryManagerOrThrow() const
        {
            QueryManager* manager = m_statement->GetQueryManager();
            if (nullptr == manager)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidQueryMgr"));
            }
            return *manager;
        }

        // Tells whether the statement's current result has rows to fetch. A statement without a
        // query manager, or a manager without a current result, answers false and raises nothing,
        // so this can be asked at a point where GetQueryManagerOrThrow would fail.
        bool StatementState::CurrentResultIsResultSet() const
        {
            QueryManager* manager = m_statement->GetQueryManager();
            if (nullptr == manager)
            {
                return false;
            }
            DAZ::IResult* result = manager->GetCurrentResult();
            return (nullptr != result) && (DAZ::RESULT_SET == result->GetResultType());
        }

        // Writes what a new result says about itself into the statement's diagnostic header: the
        // code and description of the executed SQL, the row count and the result type. The count
        // goes together with a flag telling whether it is known, because a count of 0 alone would
        // look like a statement that touched no rows.
        void StatementState::OnNewResult(DAZ::IResult& in_result)
        {
            uint64_t count = 0;
            bool const known = in_result.GetRowCount(count);
            DAZ::ExecutedSQLInfo const& info = in_result.GetExecutedSQLInfo();
            m_statement->GetDiagManager().OnNewResultInfo(info.GetCode(), info.GetDescription(), known, count,
                                                          static_cast<int>(in_result.GetResultType()));
        }

        // ---- Binding ----

        void StatementState::SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_target,
                                        SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd)
        {
            // Column 0 is the bookmark column in ODBC, and it is refused before anything else is
            // looked at.
            if (0 == in_column)
            {
                Raise(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "BookmarkColumnNotSupported");
            }
            Connection& connection = *m_statement->GetParentConnection();
            // A null target asks to unbind the column, and then neither the C type nor the buffer
            // length matters. Both checks are therefore made only when there is a buffer to bind.
            if ((nullptr != in_target) &&
                !connection.GetDAZConnection()->GetTypeConversionInfo()->IsSupportedCType(in_cType))
            {
                Raise(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "SqlCTypeNotSupported");
            }
            if ((nullptr != in_target) && (in_bufferLength < 0))
            {
                // A negative length would let values be written past the application's buffer.
                Raise(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, "InvalidStrOrBuffLen");
            }
            // The checks above raise before the try block, so a call they refuse leaves an earlier
            // binding of this column as it was. From here on a failure drops the column's record.
            AppDescriptor* ard = m_statement->GetARD();
            try
            {
                // A limit of 0 means that the connection states none or that it is unknown, so it
                // must not be compared. With a limit of 1000, column 1000 is accepted and column
                // 1001 is refused.
                uint64_t const maxColumns = InfoNumber(connection, SQL_MAX_COLUMNS_IN_SELECT);
                if ((0 != maxColumns) && (maxColumns < in_column))
                {
                    Raise(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
                }
                if (nullptr != in_target)
                {
                    // The application's one length/indicator pointer is given twice, once for the
                    // octet length and once for the indicator. The descriptor keeps them as
                    // separate fields, but SQLBindCol can only set both to the same address.
                    ard->SqlBindCol(in_column, in_cType, in_bufferLength, in_target, in_strLenOrInd, in_strLenOrInd);
                }
                else
                {
                    CriticalSectionGuard guard(ard->GetLock());
                    ard->DropRecord(in_column);
                }
            }
            catch (...)
            {
                // A failed bind leaves the column unbound.
                try
                {
                    // The lock is taken afresh, because the guard of the try block was released
                    // when the exception left it. This cleanup has its own try block so that a
                    // failure here is only traced; the throw after it still passes on the first
                    // exception, which is the one the application has to see.
                    CriticalSectionGuard guard(ard->GetLock());
                    ard->DropRecord(in_column);
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
                throw;
            }
        }

        void StatementState::SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_cType,
                                              SQLSMALLINT in_sqlType, SQLULEN in_columnSize,
                                              SQLSMALLINT in_decimalDigits, SQLPOINTER in_value, SQLLEN in_bufferLength,
                                              SQLLEN* in_strLenOrInd)
        {
            Connection& connection = *m_statement->GetParentConnection();
            DAZ::ODBCSemantics& semantics = connection.GetSemantics();
            // The arguments are copied into locals because the data store's hook gets them before
            // anything is checked. The checks and the record writes below use these locals, so
            // whatever the hook changed is what gets validated and bound. Code added here should
            // not go back to the in_ parameters.
            uint16_t number = in_parameter;
            int16_t ioType = in_ioType;
            int16_t cType = in_cType;
            int16_t sqlType = in_sqlType;
            uint64_t columnSize = in_columnSize;
            int16_t digits = in_decimalDigits;
            void* value = in_value;
            int64_t bufferLength = in_bufferLength;
            int64_t* indicator = reinterpret_cast<int64_t*>(in_strLenOrInd);
            semantics.SqlBindParameterPreHook(m_statement->GetDAZStatement(), number, ioType, cType, sqlType,
                                              columnSize, digits, value, bufferLength, indicator);
            // A descriptor counts its records in a signed 16-bit field: a higher number would make
            // the count wrap and every execution fail with a count error.
            if (number > SHRT_MAX)
            {
                // Parameter 40000 fits the unsigned 16-bit argument but lies above 32767, so it is
                // refused here. The message carries both the number and the limit. The hook has
                // run by now, so it is the number the hook left that counts.
                KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                        kadro_wstring("ParamNumberBeyondLimit"),
                        std::vector<kadro_wstring>{Support::NumberConverter::ConvertUInt16ToWString(number),
                                                   Support::NumberConverter::ConvertInt16ToWString(SHRT_MAX)});
            }
            if (bufferLength < 0)
            {
                Raise(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, "InvalidStrOrBuffLen");
            }
            AppDescriptor* apd = m_statement->GetAPD();
            ImplParamDescriptor* ipd = m_statement->GetIPD();
            // The application descriptor is locked before the implementation descriptor, the same
            // order InternalExecute uses. Keep that order in new code, since two paths that take
            // the locks the other way round could block each other. Both stay held until the
            // method ends, through the cleanup in the catch block too.
            StatementDescriptorLock apdGuard(*apd, *m_statement);
            StatementDescriptorLock ipdGuard(*ipd, *m_statement);
            // Binding a record again with the shape it holds from its last bind, untouched since,
            // would reset the type's defaults and write the same fields over them: skip that. The
            // types of that shape passed the checks below when it was bound.
            ImplParamDescriptorRecord::BindShape const shape{cType, sqlType, ioType, digits, columnSize};
            // The lookup does not create a record, so a parameter that was never bound gives null
            // here and goes through the full path. The shape is built from the values as the hook
            // left them, which makes it comparable with the one stored at the end of an earlier
            // bind.
            ImplParamDescriptorRecord const* const held = ipd->GetRecordIfAny(number);
            bool const shapeHeld = (nullptr != held) && held->HoldsBindShape(shape);
            DAZ::IConnection& dazConnection = *connection.GetDAZConnection();
            if (!shapeHeld)
            {
                // Each side is checked alone before the pair, so the diagnostic names the real
                // problem: an unknown C type, an unknown SQL type, or two known types with no
                // conversion between them.
                Support::TypeConversionInfo& conversions = *dazConnection.GetTypeConversionInfo();
                if (!conversions.IsSupportedCType(cType))
                {
                    Raise(Support::DIAG_INVALID_APP_BUFFER_TYPE, "SqlCTypeNotSupported");
                }
                if (!conversions.IsSupportedSQLType(sqlType))
                {
                    Raise(Support::DIAG_INVALID_SQL_DATA_TYPE, "SqlTypeNotSupported");
                }
                if (!conversions.CanConvertCToSql(cType, sqlType))
                {
                    Raise(Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, "DataConvNotSupported");
                }
            }
            // This check stands outside the block above because the buffer pointer and length are
            // not part of the held shape. A parameter bound again with the same types but now with
            // a null pointer still has to be checked.
            if ((SQL_PARAM_OUTPUT == ioType) && (nullptr == value) &&
                ((SQL_C_CHAR == cType) || (SQL_C_BINARY == cType)) && (bufferLength > 0))
            {
                Raise(Support::DIAG_INVALID_NULL_PTR, "InvalidArgumentValue");
            }

            if (0 == number)
            {
                // Parameters have no bookmark record.
                DescriptorHelper::RefuseBookmark();
            }

            // The counts are taken before a record can be created, so the catch block can see
            // whether this call extended a descriptor. If the APD holds 2 records and binding
            // parameter 3 raises it to 3 and then fails, the counts differ and record 3 is
            // dropped. If the count has not changed, the record stays.
            int16_t const apdCount = apd->GetHeader().GetCount();
            int16_t const ipdCount = ipd->GetHeader().GetCount();
            try
            {
                // The two records are written directly, field by field as the descriptors' setters
                // would, under the two locks held here: no dispatch and no lock per field.
                uint64_t const apdGeneration = apd->GetHeader().GetGeneration();
                // Both records exist before a field is written, because the writes to one depend
                // on the other: the signedness check reads the C data of the application record
                // and the metadata of the implementation record. Creating the IPD record may fail
                // after the APD record was made, which the catch block handles by comparing the
                // two counts separately.
                AppDescriptorRecord& appRecord = *apd->FindOrCreateRecord(number);
                ImplParamDescriptorRecord& implRecord = *ipd->FindOrCreateRecord(number);
                DiagManager* listener = &apd->GetDiagManager();
                // The application's record bound again with its last C type and buffer length,
                // untouched since, keeps what that bind wrote: only its pointers are set (pyodbc
                // binds every parameter before each execution).
                bool const appRebound = appRecord.Rebind(cType, bufferLength, value, indicator);
                if (!appRebound)
                {
                    // SetField takes an untyped pointer. The pointer fields receive the address
                    // itself as the value, while the numeric fields receive the address of a local
                    // of the field's exact width. Hence the typed copies such as concise and
                    // octetLength: a variable of another width would be read wrongly.
                    appRecord.SetField(listener, SQL_DESC_OCTET_LENGTH_PTR, indicator, 0);
                    appRecord.SetField(listener, SQL_DESC_INDICATOR_PTR, indicator, 0);
                    int16_t concise = cType;
                    appRecord.SetField(listener, SQL_DESC_CONCISE_TYPE, &concise, 0);
                    SQLLEN octetLength = bufferLength;
                    appRecord.SetField(listener, SQL_DESC_OCTET_LENGTH, &octetLength, 0);
                }

                if (shapeHeld)
                {
                    // The type fields already hold the right values, so only the record's
                    // binding-changed flag is raised. It has to be set by hand because the
                    // SetField calls of the other branch are skipped.
                    implRecord.SetBindingChanged(true);
                }
                else
                {
                    // The concise type must be written first, since setting it resets the type's
                    // defaults. Length, precision and scale written before it would be lost.
                    int16_t sqlConcise = sqlType;
                    implRecord.SetField(SQL_DESC_CONCISE_TYPE, &sqlConcise, 0);
                    int16_t parameterType = ioType;
                    implRecord.SetField(SQL_DESC_PARAMETER_TYPE, &parameterType, 0);
                    Support::SqlDataTypeUtilities& types = *dazConnection.GetSqlDataTypeUtilities();
                    if (types.IsCharacterOrBinaryType(sqlType))
                    {
                        // What the column size and decimal digits mean depends on the SQL type.
                        // For text and binary data the size is the length, so SQL_VARCHAR with 50
                        // stores a length of 50, and the decimal digits are not used.
                        SQLULEN descLength = columnSize;
                        implRecord.SetField(SQL_DESC_LENGTH, &descLength, 0);
                    }
                    else if (types.IsExactNumericType(sqlType))
                    {
                        // For exact numbers the size is the precision and the digits are the
                        // scale: SQL_DECIMAL with size 10 and digits 2 stores precision 10 and
                        // scale 2. The descriptor field is 16 bits wide, hence the narrowing.
                        int16_t precision = static_cast<int16_t>(columnSize);
                        implRecord.SetField(SQL_DESC_PRECISION, &precision, 0);
                        int16_t scale = digits;
                        implRecord.SetField(SQL_DESC_SCALE, &scale, 0);
                    }
                    else if (types.IsIntegerType(sqlType))
                    {
                        // An integer's size follows from its type, so only its sign is left to
                        // settle. For input parameters the C type may decide it: ChangeSignedness
                        // compares the two sides, and the flag is written only when it reports a
                        // change. Output and input/output parameters keep the sign the SQL type
                        // gave them.
                        bool isUnsigned = false;
                        if ((SQL_PARAM_INPUT == ioType) && (nullptr != appRecord.GetCData()) &&
                            (nullptr != implRecord.GetMetadata()) &&
                            dazConnection.GetSqlCDataTypeUtilities()->ChangeSignedness(
                                *appRecord.GetCData()->GetMetadata(), *implRecord.GetMetadata(), isUnsigned))
                        {
                            int16_t flag = isUnsigned ? SQL_TRUE : SQL_FALSE;
                            implRecord.SetField(SQL_DESC_UNSIGNED, &flag, 0);
                        }
                    }
                    else if (types.IsApproximateNumericType(sqlType))
                    {
                        // An approximate number has a precision but no scale, so the decimal
                        // digits are ignored here.
                        int16_t precision = static_cast<int16_t>(columnSize);
                        implRecord.SetField(SQL_DESC_PRECISION, &precision, 0);
                    }
                    else if (types.IsTimeType(sqlType) || IsIntervalWithSeconds(sqlType))
                    {
                        // For times and intervals with seconds the decimal digits count the
                        // fractional digits of the seconds, which the descriptor keeps as
                        // precision. A timestamp bound with digits 3, for milliseconds, stores
                        // precision 3. The column size is not stored.
                        int16_t precision = digits;
                        implRecord.SetField(SQL_DESC_PRECISION, &precision, 0);
                    }
                }
                if (!appRebound)
                {
                    // The data pointer last: writing it checks the record's type fields.
                    appRecord.SetField(listener, SQL_DESC_DATA_PTR, value, 0);
                }

                // The hook sees the finished records, so it runs after all fields are written, and
                // only if both sides have their type metadata. Of the data pointer it learns only
                // whether it is null. It runs for a held shape as well, because the buffer length
                // and the pointer may differ from the last bind.
                if ((nullptr != implRecord.GetMetadata()) && (nullptr != appRecord.GetCData()))
                {
                    semantics.SqlBindParameterPostHook(m_statement->GetDAZStatement(), number,
                                                       implRecord.GetParameterType(), cType, sqlType, columnSize,
                                                       digits, nullptr == value, bufferLength,
                                                       *implRecord.GetMetadata(), *appRecord.GetCData()->GetMetadata());
                }
                // The shape is recorded only now, after the field writes and the hook have
                // succeeded. Recorded earlier, a bind that failed halfway would look complete, and
                // the next call would skip both the type checks and the missing fields.
                implRecord.SetBindShape(shape);
                if (!appRebound)
                {
                    // Notes the C type and buffer length of a completed bind, which Rebind
                    // compares on the next call. A rebound record carries these notes already, so
                    // the other branch only tells the descriptor about the new pointers.
                    appRecord.MarkBound(cType, bufferLength);
                }
                else
                {
                    apd->NoteRebound(number, apdGeneration, appRecord, value, indicator);
                }
            }
            catch (...)
            {
                // A record this call created does not outlive its failure.
                try
                {
                    // Each descriptor is compared with its own earlier count, so a failure between
                    // the two creations drops only the record that was added. Both locks are still
                    // held. A failure of the cleanup itself is traced, and the first exception
                    // goes on to the caller.
                    if (apd->GetHeader().GetCount() != apdCount)
                    {
                        apd->DropRecord(number);
                    }
                    if (ipd->GetHeader().GetCount() != ipdCount)
                    {
                        ipd->DropRecord(number);
                    }
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
                throw;
            }
        }

        // ---- Description ----

        void StatementState::SQLDescribeColW(SQLUSMALLINT in_column, void* out_name, SQLSMALLINT in_bufferLength,
                                             SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType,
                                             SQLULEN* out_columnSize, SQLSMALLINT* out_decimalDigits,
                                             SQLSMALLINT* out_nullable)
        {
            // Answers from the IRD alone, and fills only the outputs the application asked for.
            // The type is read in any case, because both the size and the decimal digits depend on
            // it.
            ImplRowDescriptor& ird = *m_statement->GetIRD();
            StatementDescriptorLock guard(ird, *m_statement);
            // The count fills an IRD that waits for the prepared statement's columns.
            if ((0 == in_column) || (in_column > ird.GetColumnCountLocked()))
            {
                Raise(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
            }
            // The column's fields are read straight from it under the lock held here, each by its own
            // reader, not through the descriptor's generic getter (a lock and a field dispatch each).
            DAZ::IColumn* const column = ird.GetColumn(in_column);
            if ((nullptr != out_name) || (nullptr != out_nameLength))
            {
                // The length is collected in 32 bits and capped afterwards, since the output is a
                // signed 16-bit number: a name length of 40000 is reported as 32767 instead of
                // turning negative. An application may also pass a null name buffer to learn the
                // length alone.
                int32_t nameLength = 0;
                ird.GetName(&m_statement->GetDiagManager(), column, out_name, in_bufferLength, &nameLength, true);
                if (nullptr != out_nameLength)
                {
                    *out_nameLength = static_cast<SQLSMALLINT>(std::min<int32_t>(nameLength, 32767));
                }
            }
            int16_t const type = ird.GetConciseType(column);
            if (nullptr != out_dataType)
            {
                *out_dataType = type;
            }
            Support::SqlDataTypeUtilities& types =
                *m_statement->GetParentConnection()->GetDAZConnection()->GetSqlDataTypeUtilities();
            // Each of the two lambdas reads one field and runs only if DescribedSize chooses it. A
            // character column of length 50 gives 50, while an approximate number gives its
            // precision unless the driver property says otherwise.
            if (nullptr != out_columnSize)
            {
                *out_columnSize = DescribedSize(
                    types, type, &DigitsFromPrecision, [&]() { return ird.GetPrecision(column); },
                    [&]() { return static_cast<SQLULEN>(ird.GetLength(column)); });
            }
            // For time types the decimal digits are the fractional digits of the seconds, which
            // the IRD holds as precision. The other types answer with their scale, so a
            // DECIMAL(10,2) column gives 2.
            if (nullptr != out_decimalDigits)
            {
                *out_decimalDigits = types.IsTimeType(type) ? ird.GetPrecision(column) : ird.GetScale(column);
            }
            if (nullptr != out_nullable)
            {
                *out_nullable = ird.GetNullable(column);
            }
        }

        // SQLColAttribute for a statement where only the number of columns may be asked. Any other
        // field is refused before an output is written. The count needs no column number, which is
        // why none is passed in.
        StateTransition StatementState::DoColAttributeOnlyCount(SQLUSMALLINT in_field, SQLSMALLINT* out_stringLength,
                                                                SQLLEN* out_numericAttribute)
        {
            if (SQL_DESC_COUNT != in_field)
            {
                Raise(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
            }
            if (nullptr != out_numericAttribute)
            {
                ImplRowDescriptor& ird = *m_statement->GetIRD();
                StatementDescriptorLock guard(ird, *m_statement);
                *out_numericAttribute = ird.GetColumnCountLocked();
            }
            if (nullptr != out_stringLength)
            {
                *out_stringLength = 8;
            }
            return StateTransition();
        }

        StateTransition StatementState::DoColAttributeAllFields(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                                                SQLPOINTER out_charAttribute,
                                                                SQLSMALLINT in_bufferLength,
                                                                SQLSMALLINT* out_stringLength,
                                                                SQLLEN* out_numericAttribute)
        {
            ImplRowDescriptor& ird = *m_statement->GetIRD();
            // The IRD's lock is the statement's, which the frame holds: the fields are read under it.
            StatementDescriptorLock guard(ird, *m_statement);
            // These descriptor fields exist but cannot be asked for through SQLColAttribute. They
            // are refused first, so they get their own message and not the general one of the
            // switch further down.
            switch (in_field)
            {
            case SQL_DESC_ARRAY_STATUS_PTR:
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            case SQL_DESC_ROWS_PROCESSED_PTR:
            case SQL_DESC_DATETIME_INTERVAL_CODE:
            case SQL_DESC_ALLOC_TYPE:
                Raise(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidColAttrFieldIdent");
            default:
                break;
            }
            Support::SqlDataTypeUtilities& types =
                *m_statement->GetParentConnection()->GetDAZConnection()->GetSqlDataTypeUtilities();
            Support::IWarningListener* listener = &m_statement->GetDiagManager();
            try
            {
                // For two fields the answer comes from another one, depending on the column's
                // type. The octet length of an exact number is answered with its display size, and
                // the length of an approximate number with its precision. The tests look at
                // in_field, the application's request, while only the local field is changed.
                // Without a numeric output there is nothing to substitute for.
                int16_t field = static_cast<int16_t>(in_field);
                if ((nullptr != out_numericAttribute) &&
                    ((SQL_DESC_LENGTH == in_field) || (SQL_DESC_OCTET_LENGTH == in_field)))
                {
                    int16_t type = 0;
                    ird.GetFieldLocked(nullptr, in_column, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr, false);
                    if ((SQL_DESC_OCTET_LENGTH == in_field) && types.IsExactNumericType(type))
                    {
                        field = SQL_DESC_DISPLAY_SIZE;
                    }
                    else if ((SQL_DESC_LENGTH == in_field) && types.IsApproximateNumericType(type))
                    {
                        field = SQL_DESC_PRECISION;
                    }
                }
                int32_t stringLength = 8;
                // The getter writes as many bytes as the field is wide. The 16-bit and 32-bit
                // fields are therefore read into a local of their own type and then widened to
                // SQLLEN; written straight into the output, they would leave its upper bytes
                // unset. Native-width fields match SQLLEN and go there directly. A text field
                // replaces the default string length of 8.
                switch (DescriptorHelper::GetFieldType(field, types))
                {
                case DESC_FIELD_WSTRING:
                    ird.GetFieldLocked(listener, in_column, field, out_charAttribute, in_bufferLength, &stringLength,
                                       false);
                    break;
                case DESC_FIELD_INT16:
                    if (nullptr != out_numericAttribute)
                    {
                        int16_t value = 0;
                        ird.GetFieldLocked(listener, in_column, field, &value, 0, nullptr, false);
                        *out_numericAttribute = value;
                    }
                    break;
                case DESC_FIELD_UINT16:
                    if (nullptr != out_numericAttribute)
                    {
                        uint16_t value = 0;
                        ird.GetFieldLocked(listener, in_column, field, &value, 0, nullptr, false);
                        *out_numericAttribute = value;
                    }
                    break;
                case DESC_FIELD_INT32:
                    if (nullptr != out_numericAttribute)
                    {
                        int32_t value = 0;
                        ird.GetFieldLocked(listener, in_column, field, &value, 0, nullptr, false);
                        *out_numericAttribute = value;
                    }
                    break;
                case DESC_FIELD_UINT32:
                    if (nullptr != out_numericAttribute)
                    {
                        uint32_t value = 0;
                        ird.GetFieldLocked(listener, in_column, field, &value, 0, nullptr, false);
                        *out_numericAttribute = static_cast<SQLLEN>(value);
                    }
                    break;
                case DESC_FIELD_INTNATIVE:
                case DESC_FIELD_UINTNATIVE:
                    if (nullptr != out_numericAttribute)
                    {
                        ird.GetFieldLocked(listener, in_column, field, out_numericAttribute, 0, nullptr, false);
                    }
                    break;
                default:
                    Raise(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
                }
                if (nullptr != out_stringLength)
                {
                    // The output is a signed 16-bit number, so a length of 40000 is reported as
                    // 32767. The text itself was already written by the getter and is not
                    // affected.
                    if (stringLength >= 32768)
                    {
                        KD_TRACE(2, "Output string length truncated from %d to %d", stringLength, 32767);
                        stringLength = 32767;
                    }
                    *out_stringLength = static_cast<SQLSMALLINT>(stringLength);
                }
            }
            catch (NoDataException&)
            {
                // The getter signals a column it has no data for by this exception. For
                // SQLColAttribute that means a bad column number, so it becomes the invalid
                // descriptor index error instead of reaching the application as "no data".
                Raise(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
            }
            return StateTransition();
        }

        // Tells whether the size of an approximate number is described by its precision. The
        // default is 1, so this holds when the driver sets nothing, and a value other than 1
        // switches DescribedSize to the length. It takes no arguments because SQLDescribeCol and
        // SQLDescribeParam pass it as a plain function pointer.
        bool StatementState::DigitsFromPrecision()
        {
            return 1 == GetDriverProperty(DAZ::DAZ_DRIVER_PROP_DESCRIBE_DIGITS_FROM_PRECISION, 1);
        }

        void StatementState::DoDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType,
                                             SQLULEN* out_parameterSize, SQLSMALLINT* out_decimalDigits,
                                             SQLSMALLINT* out_nullable)
        {
            // The query manager is required, so a statement without one raises an internal error
            // before an output is written. The description may be null, and it is passed to
            // GetParameterField as it is, which then turns to the IPD's record.
            ImplParamDescriptor& ipd = *m_statement->GetIPD();
            StatementDescriptorLock guard(ipd, *m_statement);
            // The data store's description of the parameter stands whatever the application bound
            // since; the IPD's record answers where there is none.
            ImplParamDescriptorRecord const* const described =
                GetQueryManagerOrThrow().GetDescribedParameter(in_parameter);
            // The type of the second argument sets the width of the buffer the field is written
            // into, so it must match the field: int16_t for type, precision and scale, SQLULEN for
            // the length. A plain 0 would make an int and read the wrong width.
            auto read = [&](int16_t in_field, auto in_value)
            {
                ipd.GetParameterField(described, in_parameter, in_field, &in_value);
                return in_value;
            };
            int16_t const type = read(SQL_DESC_CONCISE_TYPE, int16_t(0));
            int16_t const nullable = read(SQL_DESC_NULLABLE, int16_t(0));
            if (nullptr != out_nullable)
            {
                *out_nullable = nullable;
            }
            if (nullptr != out_dataType)
            {
                *out_dataType = type;
            }
            Support::SqlDataTypeUtilities& types =
                *m_statement->GetParentConnection()->GetDAZConnection()->GetSqlDataTypeUtilities();
            if (nullptr != out_parameterSize)
            {
                *out_parameterSize = DescribedSize(
                    types, type, &DigitsFromPrecision, [&]() { return read(SQL_DESC_PRECISION, int16_t(0)); },
                    [&]() { return read(SQL_DESC_LENGTH, SQLULEN(0)); });
            }
            if (nullptr != out_decimalDigits)
            {
                // Types without decimal digits keep the 0. TIMESTAMP with three fractional digits
                // answers 3 from its precision, and DECIMAL(10,2) answers 2 from its scale. These
                // are the fields in which SQLBindParameter stores the same digits.
                int16_t digits = 0;
                if (types.IsTimeType(type) || IsIntervalWithSeconds(type))
                {
                    digits = read(SQL_DESC_PRECISION, int16_t(0));
                }
                else if (types.IsExactNumericType(type))
                {
                    digits = read(SQL_DESC_SCALE, int16_t(0));
                }
                *out_decimalDigits = digits;
            }
        }

        // ---- The other base answers ----

        StatementState* StatementState::SQLCancel()
        {
            // The work is cancelled only if the statement found a function running at that moment;
            // otherwise the call changes nothing here. The data store's statement is told first
            // and the query manager, if there is one, after it. The null return names no other
            // state.
            if (m_statement->CancelFoundFunctionRunning())
            {
                m_statement->GetDAZStatement().OnCancel();
                QueryManager* manager = m_statement->GetQueryManager();
                if (nullptr != manager)
                {
                    manager->CancelOperation(true);
                }
            }
            return nullptr;
        }

        // The shared answer is that no cursor is open. A state that has an open cursor must
        // override this, or closing it would be refused.
        StatementState* StatementState::SQLCloseCursor()
        {
            Raise(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorState");
        }

        StateTransition StatementState::SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                                                         SQLSMALLINT*, SQLLEN*)
        {
            RefuseNotBuilt("SQLColAttributeW");
        }

        void StatementState::SQLDescribeParam(SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
        {
            Raise(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        // The end of a transaction leaves a statement in its state unless the state overrides
        // this. Neither the completion type nor the flag is looked at.
        StateTransition StatementState::EndTransaction(SQLSMALLINT, bool)
        {
            return StateTransition();
        }

        StateTransition StatementState::SQLExecDirectW(void*, SQLINTEGER)
        {
            RefuseNotBuilt("SQLExecDirectW");
        }

        StateTransition StatementState::SQLExecute()
        {
            RefuseNotBuilt("SQLExecute");
        }

        StateTransition StatementState::SQLExtendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*)
        {
            Raise(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        StateTransition StatementState::SQLFetch()
        {
            RefuseNotBuilt("SQLFetch");
        }

        StateTransition StatementState::SQLFetchScroll(SQLSMALLINT, SQLLEN)
        {
            RefuseNotBuilt("SQLFetchScroll");
        }

        // SQL_CLOSE does nothing here and is not an error, unlike SQLCloseCursor, because ODBC
        // lets an application close a statement that has no open cursor. The two other options
        // only touch the application's descriptors, so the prepared query stays. None of them
        // changes the state.
        StatementState* StatementState::SQLFreeStmt(SQLUSMALLINT in_option)
        {
            int16_t zero = 0;
            switch (in_option)
            {
            case SQL_CLOSE:
                return nullptr;
            case SQL_UNBIND:
            {
                AppDescriptor* ard = m_statement->GetARD();
                StatementDescriptorLock guard(*ard, *m_statement);
                // Setting the count to 0 removes the column bindings in one step. The field is a
                // 16-bit number passed by address, which is why zero is a named int16_t.
                ard->SetHeaderField(SQL_DESC_COUNT, &zero);
                return nullptr;
            }
            case SQL_RESET_PARAMS:
            {
                // Kept apart from a plain count of 0: the same parameters bound again find the
                // APD as it was (pyodbc resets and binds around every execution).
                AppDescriptor* apd = m_statement->GetAPD();
                StatementDescriptorLock guard(*apd, *m_statement);
                apd->ClearRecords();
                return nullptr;
            }
            default:
                // SQL_DROP frees the handle before reaching a state; anything else is unknown.
                Raise(Support::DIAG_INVALID_ATTR_OPT_IDENT, "InvalidFreeStmtOptionIdent");
            }
        }

        void StatementState::SQLGetCursorNameW(void* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength)
        {
            // The name is held in a local for the whole call, while the helper writes it out. The
            // statement's diagnostic manager goes along so that the helper can post to it.
            kadro_wstring const name = m_statement->GetCursorName();
            KadroWStringHelper::ExtractWStringForODBCReturnValue(
                name, true, out_name, static_cast<int16_t>(in_bufferLength), reinterpret_cast<int16_t*>(out_nameLength),
                &m_statement->GetDiagManager(), nullptr);
        }

        StateTransition StatementState::SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)
        {
            RefuseNotBuilt("SQLGetData");
        }

        void StatementState::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                             SQLINTEGER* out_stringLength)
        {
            // The attributes can be answered only from the statement's store. Without one the
            // function is refused as not implemented, in contrast to ReadStatementAttribute, which
            // then answers 0.
            if (nullptr == m_statement->GetAttributes())
            {
                RefuseNotBuilt("SQLGetStmtAttrW");
            }
            m_statement->GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength, out_stringLength);
        }

        StateTransition StatementState::SQLMoreResults()
        {
            RefuseNotBuilt("SQLMoreResults");
        }

        // Without an output pointer the call does nothing, and then it does not need a query
        // manager either. With one, a statement that has no manager raises the internal error.
        void StatementState::SQLNumParams(SQLSMALLINT* out_count)
        {
            if (nullptr != out_count)
            {
                *out_count = static_cast<SQLSMALLINT>(GetQueryManagerOrThrow().GetNumParams());
            }
        }

        void StatementState::SQLNumResultCols(SQLSMALLINT* out_count)
        {
            if (nullptr != out_count)
            {
                // The IRD's lock is the statement's, which the frame holds.
                ImplRowDescriptor& ird = *m_statement->GetIRD();
                StatementDescriptorLock guard(ird, *m_statement);
                *out_count = ird.GetColumnCountLocked();
            }
        }

        StateTransition StatementState::SQLParamData(SQLPOINTER*)
        {
            Raise(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        // Prepares the text and reports success without naming a state to move to. A state that
        // must change after a prepare overrides this and calls PrepareQuery itself.
        StateTransition StatementState::SQLPrepareW(void* in_text, SQLINTEGER in_textLength)
        {
            PrepareQuery(in_text, in_textLength);
            return StateTransition(nullptr, SQL_SUCCESS);
        }

        StateTransition StatementState::SQLPutData(SQLPOINTER, SQLLEN)
        {
            Raise(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        void StatementState::SQLRowCount(SQLLEN* out_rowCount)
        {
            // Checked first, so a call without an output succeeds even when there is no query
            // manager or no result.
            if (nullptr == out_rowCount)
            {
                return;
            }
            DAZ::IResult* result = GetQueryManagerOrThrow().GetCurrentResult();
            if (nullptr == result)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidExecResults"));
            }
            // ODBC reports an unknown row count as -1, which is not the same as 0 rows. The result
            // answers false when it does not know its count, and the value in count is then not
            // used.
            uint64_t count = 0;
            if (!result->GetRowCount(count))
            {
                *out_rowCount = -1;
                return;
            }
            // The result counts in unsigned 64 bits but SQLLEN is signed. A count of
            // 9223372036854775808, one above the signed 64-bit maximum, would turn negative in the
            // cast. Such a count is reported as unknown with a warning that carries the real
            // number, so the call still succeeds.
            if (count <= static_cast<uint64_t>(std::numeric_limits<SQLLEN>::max()))
            {
                *out_rowCount = static_cast<SQLLEN>(count);
                return;
            }
            KD_TRACE(1, "Rowcount returned from DAZI (%llu) was truncated. Returning ROW_COUNT_UNKNOWN instead.",
                     static_cast<unsigned long long>(count));
            m_statement->GetDiagManager().PostWarning(
                Support::DIAG_01000, Support::ODBC_ERROR, kadro_wstring("SQLRowcountTruncation"),
                std::vector<kadro_wstring>{kadro_wstring(std::to_string(count))}, -1, -1);
            *out_rowCount = -1;
        }

        void StatementState::SQLSetCursorNameW(void* in_name, SQLSMALLINT in_nameLength)
        {
            // The name goes through the connection and not straight to the statement, so the
            // connection can see it along with the statement it belongs to.
            m_statement->GetParentConnection()->SetCursorNameForStatement(ConvertWideText(in_name, in_nameLength),
                                                                          m_statement);
        }

        StateTransition StatementState::SQLSetPos(SQLULEN, SQLUSMALLINT, SQLUSMALLINT)
        {
            RefuseNotBuilt("SQLSetPos");
        }

        void StatementState::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
        {
            if (nullptr == m_statement->GetAttributes())
            {
                RefuseNotBuilt("SQLSetStmtAttrW");
            }
            m_statement->GetAttributes()->SetAttribute(in_attribute, in_value, in_length);
        }

        StateTransition StatementState::ExecuteCatalogFunction(CatalogFunctionId, std::vector<Support::Variant> const&)
        {
            RefuseNotBuilt("ExecuteCatalogFunction");
        }

        // ---- Preparing and executing ----

        SQLQueryManager* StatementState::InternalPrepare(void* in_text, SQLINTEGER in_textLength, bool in_executeDirect)
        {
            // The statement's kept string views the text; it lets go of it however the call ends.
            struct ViewEnd
            {
                kadro_wstring& m_text;
                ~ViewEnd() { Support::ViewUtf16(u"", 0, m_text); }
            };
            kadro_wstring& text = m_statement->GetTextView();
            ViewEnd const viewEnd{text};
            ReadStatementText(in_text, in_textLength, text);
            if (StatementTextLog::IsShown(m_statement->GetLog()) &&
                (4 == GetDriverProperty(DAZ::DAZ_DRIVER_PROP_LOG_STATEMENT_TEXT, 4)))
            {
                // Shown only at DEBUG or finer, with secrets masked: a text may carry credentials.
                StatementTextLog::LogPreparedText(m_statement->GetLog(), text, "StatementState", "InternalPrepare");
            }
            // Off unless the driver sets the property to 1. The native form replaces the text
            // before the query manager sees it, whereas the log above shows the text as the
            // application sent it. After the assignment the string no longer views the
            // application's buffer, and ViewEnd resets it all the same.
            if (1 == GetDriverProperty(DAZ::DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE, 0))
            {
                kadro_wstring native;
                m_statement->GetDAZStatement().GetParentConnection()->ToNativeSQL(text, native);
                text = native;
            }
            try
            {
                // The data engine is created at the first prepare or catalog call and then kept by
                // the statement, so later calls reuse it.
                if (nullptr == m_statement->GetDataEngine())
                {
                    m_statement->SetDataEngine(m_statement->GetDAZStatement().CreateDataEngine());
                }
                // Direct execution is tested first, so it ignores the automatic IPD attribute.
                // That attribute matters for a plain prepare only, where it asks for the
                // parameters to be described as well.
                QueryExecutor::Mode mode = QueryExecutor::MODE_PREPARE;
                if (in_executeDirect)
                {
                    mode = QueryExecutor::MODE_EXECUTE_DIRECT;
                }
                else if (SQL_TRUE == StatementAttribute(*m_statement, SQL_ATTR_ENABLE_AUTO_IPD))
                {
                    mode = QueryExecutor::MODE_PREPARE_AUTO_IPD;
                }
                return new (*m_statement) SQLQueryManager(mode, *m_statement->GetDataEngine(), text, *m_statement);
            }
            catch (std::bad_alloc const&)
            {
                // Covers the data engine's creation as well as the manager's. The application gets
                // an ordinary ODBC error with a diagnostic, since std::bad_alloc itself must not
                // cross the ODBC interface.
                KDRAISE(ErrorException, Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, kadro_wstring("MemAllocErr"));
            }
        }

        void StatementState::PrepareQuery(void* in_text, SQLINTEGER in_textLength)
        {
            // The old manager goes and the flag is cleared before the new text is read. If the
            // prepare fails, the statement is left with nothing prepared, and not with the earlier
            // query under a flag that calls it prepared. The flag is set again only as the last
            // step.
            m_statement->ReplaceQueryManager(nullptr);
            m_statement->SetPreparedBySQLPrepare(false);
            std::unique_ptr<SQLQueryManager> manager(InternalPrepare(in_text, in_textLength, false));
            m_statement->ReplaceQueryManager(manager.release());
            m_statement->SetPreparedBySQLPrepare(true);
        }

        SQLRETURN StatementState::DoExecDirect(void* in_text, SQLINTEGER in_textLength)
        {
            // The flag stays false after a successful call too: a query run by SQLExecDirect was
            // not prepared by the application.
            m_statement->SetPreparedBySQLPrepare(false);
            m_statement->ReplaceQueryManager(nullptr);
            SQLQueryManager* manager = InternalPrepare(in_text, in_textLength, true);
            // The manager is installed before it executes, because code that runs meanwhile finds
            // it through the statement: SQLCancel asks the statement for it, for example. From
            // here the statement owns it, and the local pointer is only good until the next
            // ReplaceQueryManager.
            m_statement->ReplaceQueryManager(manager);
            try
            {
                SQLRETURN const rc = InternalExecute(*manager);
                // A failed direct execution leaves nothing to run again, so its manager is
                // removed, whether the failure came as a return code or as an exception.
                // SQL_NEED_DATA keeps it, since the execution goes on once the parameter data has
                // been sent.
                if (SQL_ERROR == rc)
                {
                    m_statement->ReplaceQueryManager(nullptr);
                }
                return rc;
            }
            catch (...)
            {
                m_statement->ReplaceQueryManager(nullptr);
                throw;
            }
        }

        // Runs the query prepared earlier. Unlike DoExecDirect it keeps the manager when the
        // execution fails, so the application can correct its parameters and execute again without
        // a new prepare.
        SQLRETURN StatementState::DoExecute()
        {
            return InternalExecute(GetQueryManagerOrThrow());
        }

        SQLRETURN StatementState::InternalExecute(QueryManager& in_manager)
        {
            // Both parameter descriptors stay locked from here until the execution has completed,
            // so the bindings cannot change under it through these locks. The order, APD before
            // IPD, is that of SQLBindParameter.
            AppDescriptor* apd = m_statement->GetAPD();
            StatementDescriptorLock apdGuard(*apd, *m_statement);
            StatementDescriptorLock ipdGuard(*m_statement->GetIPD(), *m_statement);
            QueryExecutor* executor = in_manager.GetQueryExecutor();
            if (nullptr == executor)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("NoQueryExecutor"));
            }
            // Parameters the application left to the automatic IPD take the server's description
            // now; bound ones need none.
            executor->DescribeForUnboundParameters();
            // The order of these steps matters. Errors of an earlier execution are cleared first,
            // then the application's bind offset is read once, so the whole execution works with
            // one value. The check for a cancel comes last, so a request that arrived during the
            // preparation stops the query before it starts.
            executor->ResetAndCheckExecuteErrors();
            apd->CacheBindOffsetValue();
            m_statement->CheckAndThrowCanceledOperation();
            SQLRETURN const rc = executor->Execute();
            CompleteExecution(in_manager, rc);
            return rc;
        }

        // Brings the IRD in line with the outcome of an execution, so that describing and counting
        // columns match the current result. The return code alone decides; an unknown one is an
        // internal error.
        void StatementState::CompleteExecution(QueryManager& in_manager, SQLRETURN in_code)
        {
            switch (in_code)
            {
            case SQL_SUCCESS:
            case SQL_SUCCESS_WITH_INFO:
            {
                // The execution recorded its first result, which is the current one, in the header.
                DAZ::IResult* result = in_manager.GetCurrentResult();
                // A missing result clears the column records like a result without columns does,
                // by passing null. After an INSERT the application must not see the columns of an
                // earlier SELECT.
                m_statement->GetIRD()->PopulateRecords((nullptr == result) ? nullptr : result->GetSelectColumns());
                return;
            }
            case SQL_NO_DATA:
                // Executed, but with no result to describe, so the column records are cleared.
                m_statement->GetIRD()->PopulateRecords(nullptr);
                return;
            case SQL_NEED_DATA:
            case SQL_ERROR:
                // After an error, or while parameter data is still awaited, there is no new
                // result, and the IRD is left as it is.
                return;
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidStmtResultType"));
            }
        }

        void StatementState::DoExecuteCatalogFunction(CatalogFunctionId in_id,
                                                      std::vector<Support::Variant> const& in_arguments)
        {
            KD_TRACE(4, "Entering function");
            // With SQL_ATTR_METADATA_ID set, ODBC treats the catalog arguments as identifiers and
            // not as search patterns. The flag therefore takes part in the validation, in the
            // choice of the metadata table below and in the making of the result.
            bool const metadataId = (SQL_TRUE == StatementAttribute(*m_statement, SQL_ATTR_METADATA_ID));
            ICatalogContext& context = m_statement->GetCatalogContext();
            // Both checks run before the statement is touched. A call with bad arguments raises
            // here and leaves the statement's query manager in place.
            CatalogFunctionUtilities::ValidateParametersForCatalogFunction(context, in_id, in_arguments, metadataId);
            CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(context, in_id, in_arguments);

            CatalogFunctionId id = in_id;
            // ODBC gives some argument patterns of SQLTables a special meaning: they list
            // catalogs, schemas or table types instead of tables. Catalog "%" with empty schema
            // and table lists the catalogs. As "%" is a pattern, this applies only while the
            // arguments are not identifiers. The size test guards the access to the fourth
            // argument.
            if ((0 == id) && !metadataId && (in_arguments.size() >= 4))
            {
                auto is = [&](size_t in_index, char const* in_text)
                {
                    Support::Variant const& argument = in_arguments[in_index];
                    kadro_wstring const value = argument.GetWStringValue();
                    // A null argument is not the same as an empty one: it means the application
                    // gave no filter. Only a real empty string may select a listing, so null is
                    // ruled out before the comparison.
                    return !value.IsNull() && (value == kadro_wstring(in_text));
                };
                // The first two patterns ignore the table type argument; the third needs it to be
                // "%". Arguments that match none of them keep the id and run as an ordinary table
                // search.
                if (is(0, "%") && is(1, "") && is(2, ""))
                {
                    id = DAZ::DAZ_CATALOGS_METADATA;
                }
                else if (is(0, "") && is(1, "%") && is(2, ""))
                {
                    id = DAZ::DAZ_SCHEMAS_METADATA;
                }
                else if (is(0, "") && is(1, "") && is(2, "") && is(3, "%"))
                {
                    id = DAZ::DAZ_TABLE_TYPES_METADATA;
                }
            }
            DAZ::DAZMetadataTableID const table =
                CatalogFunctionInfo::GetInstance().GetDAZMetadataTableIdForCatalogFunctionId(id);

            // The earlier query and its result are given up before the new one is made. If a later
            // step fails, the statement has no query manager.
            m_statement->ReplaceQueryManager(nullptr);
            if (nullptr == m_statement->GetDataEngine())
            {
                m_statement->SetDataEngine(m_statement->GetDAZStatement().CreateDataEngine());
            }
            Connection& connection = *m_statement->GetParentConnection();
            kadro_wstring const escape = InfoString(connection, SQL_SEARCH_PATTERN_ESCAPE);
            kadro_wstring const quote = InfoString(connection, SQL_IDENTIFIER_QUOTE_CHAR);
            m_statement->CheckAndThrowCanceledOperation();

            Support::AutoPtr<DAZ::IResult> result;
            if (DAZ::DAZ_SCHEMAS_METADATA == id)
            {
                // The arguments belong to the caller and are const, so the list is copied before
                // the catalog filter is replaced. The first argument becomes the filter that the
                // utilities derive for a null catalog, in place of the one passed in. The other
                // listings use the arguments unchanged.
                std::vector<Support::Variant> arguments = in_arguments;
                arguments[0] =
                    Support::Variant(CatalogFunctionUtilities::GetFilterForNullCatalog(table, context, false));
                result.Attach(
                    m_statement->GetDataEngine()->MakeNewMetadataResult(table, arguments, escape, quote, metadataId));
            }
            else
            {
                result.Attach(m_statement->GetDataEngine()->MakeNewMetadataResult(table, in_arguments, escape, quote,
                                                                                  metadataId));
            }
            if (result.IsNull())
            {
                KDRAISE(ODBCInternalException, kadro_wstring("NoAvailableResultSet"));
            }
            // The columns must be read before Detach, which takes the result out of the local
            // holder. Until then the holder owns the result, so an exception from PopulateRecords
            // does not leak it.
            m_statement->GetIRD()->PopulateRecords(result->GetSelectColumns());
            m_statement->ReplaceQueryManager(new CatalogQueryManager(result.Detach(), m_statement));
            // A catalog function replaces whatever was prepared, so the statement must no longer
            // count as prepared by SQLPrepare. The flag is cleared last, once the new manager is
            // in place.
            m_statement->SetPreparedBySQLPrepare(false);
        }
    }
}
