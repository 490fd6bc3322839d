// The implementation row descriptor: every field of a result column computed on request from the
// data store's column list.

#include "Descriptor/ImplRowDescriptor.h"

#include "Attributes/Attributes.h"
#include "Attributes/StatementAttributes.h"
#include "Connection/Connection.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IConnection.h"
#include "DAZ/ODBCSemantics.h"
#include "Descriptor/DataStoreDescFields.h"
#include "Descriptor/DescriptorHelper.h"
#include "Driver/Driver.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Execution/QueryManager.h"
#include "Statement/Statement.h"
#include "Support/DiagState.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <cstring>
#include <string>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // Marked noreturn so that a caller such as PopulateFromStatement can use the query
            // manager straight after its null test, with no return statement in the failing
            // branch.
            [[noreturn]] void RefuseNotPrepared()
            {
                KDRAISE(ErrorException, Support::DIAG_STMT_NOT_PREPARED, Support::ODBC_ERROR,
                        kadro_wstring("StmtNotPrep"));
            }

            // The single refusal for an attempt to change this descriptor, shared by
            // RejectReadOnlyField, CopyDesc and SetRecord so that they all report the same
            // diagnostic.
            [[noreturn]] void RefuseModify()
            {
                KDRAISE(ErrorException, Support::DIAG_CANT_MODIFY_ROW_DSCPTR, Support::ODBC_ERROR,
                        kadro_wstring("CannotModImpRowDesc"));
            }

            // Reports a data store answer that lies outside the range ODBC defines for a field.
            // The message takes the field's name and the number as text, so an updatable value of
            // 7 gives the parameters "SQL_DESC_UPDATABLE" and "7".
            [[noreturn]] void RefuseValue(char const* in_field, int32_t in_value)
            {
                KDRAISE(
                    ODBCInternalException,
                    Support::LocalizableDiagnostic(
                        Support::ODBC_ERROR, kadro_wstring("DescFieldValueNotSupported"),
                        std::vector<kadro_wstring>{kadro_wstring(in_field), kadro_wstring(std::to_string(in_value))}));
            }

            using DescriptorField::Write;
        }

        // The base class receives the statement's own critical section, so descriptor and
        // statement share one lock rather than taking two in some order. in_statement is
        // dereferenced in the initializer list and must therefore not be null. The column list
        // starts out unpopulated and is fetched at the first read that needs it.
        ImplRowDescriptor::ImplRowDescriptor(void* in_handle, Support::IMessageSource& in_messageSource,
                                             Support::ILogger* in_log, Statement* in_statement) :
            Descriptor(in_handle, in_messageSource, in_log, *in_statement->GetCriticalSection(),
                       in_statement->GetParentConnection()),
            m_columns(nullptr), m_populated(false), m_statement(in_statement)
        {
            // ODBC creates an implementation row descriptor together with its statement, hence the
            // automatic allocation type instead of the one for descriptors an application
            // allocates.
            m_header.SetAllocType(SQL_DESC_ALLOC_AUTO);
            // This pointer and the rows-processed pointer below are the two fields
            // RejectReadOnlyField lets an application change. Null means that none has been
            // supplied.
            m_header.SetField(SQL_DESC_ARRAY_STATUS_PTR, nullptr);
            m_header.SetCount(0);
            m_header.SetField(SQL_DESC_ROWS_PROCESSED_PTR, nullptr);
        }

        ImplRowDescriptor::~ImplRowDescriptor() {}

        // Stores the pointer without copying the columns, so the list has to outlive its use here
        // or be dropped through Reset. A null list still counts as populated: it stands for a
        // statement without result columns, which reports a count of 0 and does not go back to the
        // prepared metadata at every read.
        void ImplRowDescriptor::PopulateRecords(DAZ::IColumns const* in_columns)
        {
            m_columns = in_columns;
            m_header.SetCount((nullptr == in_columns) ? 0 : static_cast<int16_t>(in_columns->GetColumnCount()));
            m_populated = true;
        }

        // Fills the descriptor lazily from within const getters. Callers test m_populated first
        // and hold the lock, since this changes m_columns, the header count and the flag. If it
        // throws, the flag stays false and the next read tries again.
        void ImplRowDescriptor::PopulateFromStatement() const
        {
            // No result is current (prepared, or its cursor closed): the prepared statement's own
            // columns, described first when that is awaited. Without a statement, HY007.
            QueryManager* const manager = m_statement->GetQueryManager();
            if (nullptr == manager)
            {
                RefuseNotPrepared();
            }
            // The cast lets a logically const read fill what amounts to a cache. It relies on the
            // descriptor object itself not being defined const.
            const_cast<ImplRowDescriptor*>(this)->PopulateRecords(manager->GetPrepareMetadata());
        }

        // Forgets the column list, which this class does not own. The next read that needs columns
        // takes the prepared statement's list through PopulateFromStatement. The two application
        // pointers in the header are left as they are, so they carry over from one result to the
        // next.
        void ImplRowDescriptor::Reset()
        {
            m_columns = nullptr;
            // Clearing the flag is what tells "not known yet" from "known to have no columns".
            // With only the pointer and the count reset, later reads would report 0 columns and
            // not look at the prepared statement.
            m_populated = false;
            m_header.SetCount(0);
        }

        // Takes the lock and leaves the work to GetColumnCountLocked, which is the one to call
        // when the lock is already held.
        int16_t ImplRowDescriptor::GetColumnCount() const
        {
            CriticalSectionGuard guard(GetLock());
            return GetColumnCountLocked();
        }

        // Populates before reading the header, because the count is 0 both for an unpopulated
        // descriptor and for a result without columns. Throws when the statement has no query to
        // describe.
        int16_t ImplRowDescriptor::GetColumnCountLocked() const
        {
            if (!m_populated)
            {
                PopulateFromStatement();
            }
            return m_header.GetCount();
        }

        // Tests against the header count and does not populate, so before population it answers
        // false for each number. With a count of 3 it accepts 1 to 3 and refuses 0 and 4. The
        // comparison is made in 32 bits, so a record number above 32767 is not taken for a
        // negative one.
        bool ImplRowDescriptor::HasRecord(uint16_t in_recNumber) const
        {
            return (1 <= in_recNumber) && (static_cast<int32_t>(in_recNumber) <= m_header.GetCount());
        }

        // The virtual form for callers that hold only a base Descriptor; it gives the same answer
        // as HasRecord and likewise does not populate.
        bool ImplRowDescriptor::DynamicHasRecord(uint16_t in_recNumber) const
        {
            return HasRecord(in_recNumber);
        }

        // Expects a populated descriptor, as the range test relies on the header count. Record 0,
        // the bookmark record, is refused like any other number out of range; callers that want a
        // more exact error for it test for it beforehand.
        DAZ::IColumn* ImplRowDescriptor::GetColumn(uint16_t in_recNumber) const
        {
            if (!HasRecord(in_recNumber) || (nullptr == m_columns))
            {
                KDRAISE(NoDataException, kadro_wstring("DescRecNotFound"));
            }
            // Descriptor records count from 1 and the data store's columns from 0, so record 1
            // reads column 0. The range test above keeps the subtraction from wrapping at record
            // 0.
            return m_columns->GetColumn(static_cast<uint16_t>(in_recNumber - 1));
        }

        // Reduces the version to the two cases the type mapping distinguishes: 2 stays ODBC 2 and
        // anything else counts as ODBC 3. GetConciseType needs it because the two use different
        // codes for date and time types, for example 9 against 91 for a date.
        uint32_t ImplRowDescriptor::GetODBCVersion() const
        {
            return (2 == m_statement->GetDiagManager().GetODBCVersion()) ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
        }

        // Tested first by both GetFieldLocked and SetField, so it decides which identifiers are
        // served from m_header and which are looked up on a column.
        bool ImplRowDescriptor::IsSupportedHeaderField(int16_t in_fieldId) const
        {
            return DescriptorHelper::IsImplementationHeaderField(in_fieldId);
        }

        // Decides which identifiers GetFieldLocked hands to GetRecordField; others are tried as
        // custom fields of the column. A new field needs a case here and one in GetRecordField's
        // main switch, plus an entry in that method's size switch if its value is not two bytes
        // wide.
        bool ImplRowDescriptor::IsRecordField(int16_t in_fieldId)
        {
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
            // The three SQL_COLUMN_ identifiers come from ODBC 2 and are separate from
            // SQL_DESC_LENGTH, SQL_DESC_PRECISION and SQL_DESC_SCALE. Length and precision follow
            // different rules in the two sets, so their cases cannot simply be merged.
            case SQL_COLUMN_LENGTH:
            case SQL_COLUMN_PRECISION:
            case SQL_COLUMN_SCALE:
            case SQL_DESC_DISPLAY_SIZE:
            case SQL_DESC_UNSIGNED:
            case SQL_DESC_FIXED_PREC_SCALE:
            case SQL_DESC_UPDATABLE:
            case SQL_DESC_AUTO_UNIQUE_VALUE:
            case SQL_DESC_CASE_SENSITIVE:
            case SQL_DESC_SEARCHABLE:
            case SQL_DESC_TYPE_NAME:
            case SQL_DESC_TABLE_NAME:
            case SQL_DESC_SCHEMA_NAME:
            case SQL_DESC_CATALOG_NAME:
            case SQL_DESC_LABEL:
            case SQL_DESC_BASE_COLUMN_NAME:
            case SQL_DESC_BASE_TABLE_NAME:
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            case SQL_DESC_LITERAL_PREFIX:
            case SQL_DESC_LITERAL_SUFFIX:
            case SQL_DESC_LOCAL_TYPE_NAME:
            case SQL_DESC_NUM_PREC_RADIX:
            case SQL_DESC_TYPE:
            case SQL_DESC_LENGTH:
            case SQL_DESC_PRECISION:
            case SQL_DESC_SCALE:
            case SQL_DESC_DATETIME_INTERVAL_CODE:
            case SQL_DESC_NULLABLE:
            case SQL_DESC_NAME:
            case SQL_DESC_UNNAMED:
            case SQL_DESC_OCTET_LENGTH:
            case DESC_DATA_SOURCE_TYPE:
            case DESC_ENCODING:
            case DESC_DATA_TYPE_VERSION:
                return true;
            default:
                return false;
            }
        }

        // Returns quietly for the two pointers an application may set and throws for every other
        // field. SetField tests only whether the identifier is a header field, so this narrower
        // rule applies only where it is asked before the write.
        void ImplRowDescriptor::RejectReadOnlyField(int16_t in_fieldId) const
        {
            if ((SQL_DESC_ARRAY_STATUS_PTR != in_fieldId) && (SQL_DESC_ROWS_PROCESSED_PTR != in_fieldId))
            {
                RefuseModify();
            }
        }

        void ImplRowDescriptor::GetField(Support::IWarningListener* in_listener, uint16_t in_recNumber,
                                         int16_t in_fieldId, void* out_value, int32_t in_bufferLength,
                                         int32_t* out_stringLength, bool in_lengthsInChars) const
        {
            // Held for the whole read, because the read may populate the descriptor and then uses
            // a column out of the borrowed list.
            CriticalSectionGuard guard(GetLock());
            GetFieldLocked(in_listener, in_recNumber, in_fieldId, out_value, in_bufferLength, out_stringLength,
                           in_lengthsInChars);
        }

        // Resolves a field in a fixed order: header fields, known record fields, three refused
        // header identifiers, then custom fields of the column. The order also settles which error
        // wins when both the field and the record number are bad.
        void ImplRowDescriptor::GetFieldLocked(Support::IWarningListener* in_listener, uint16_t in_recNumber,
                                               int16_t in_fieldId, void* out_value, int32_t in_bufferLength,
                                               int32_t* out_stringLength, bool in_lengthsInChars) const
        {
            // Header fields belong to the descriptor as a whole, so the record number is ignored
            // for them.
            if (IsSupportedHeaderField(in_fieldId))
            {
                // A header field always has a value: a statement without columns counts 0.
                if ((SQL_DESC_COUNT == in_fieldId) && !m_populated)
                {
                    PopulateFromStatement();
                }
                m_header.GetField(in_fieldId, out_value, out_stringLength);
                return;
            }
            if (IsRecordField(in_fieldId))
            {
                // Population comes before the test for record 0, so a statement without a query
                // reports that it is not prepared, whichever record was asked for.
                if (!m_populated)
                {
                    PopulateFromStatement();
                }
                // Record 0 is the bookmark column, which this descriptor does not describe. The
                // error depends on the statement: with bookmarks off the number itself is an
                // invalid index, while with bookmarks on the request is legitimate but not
                // supported.
                if (0 == in_recNumber)
                {
                    SQLULEN bookmarks = SQL_UB_OFF;
                    // Without an attributes object the preset SQL_UB_OFF stands, which is also
                    // ODBC's default, so record 0 is then reported as an invalid index.
                    if (nullptr != m_statement->GetAttributes())
                    {
                        m_statement->GetAttributes()->GetAttribute(SQL_ATTR_USE_BOOKMARKS, &bookmarks, 0, nullptr);
                    }
                    if (SQL_UB_OFF != bookmarks)
                    {
                        KDRAISE(ODBCInternalException, kadro_wstring("BookmarkColumnNotSupported"));
                    }
                    KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                            kadro_wstring("BookmarkColumnNotSupported"));
                }
                GetRecordField(in_listener, GetColumn(in_recNumber), in_fieldId, out_value, in_bufferLength,
                               out_stringLength, in_lengthsInChars);
                return;
            }
            // These are ODBC header fields of application descriptors, without meaning for an
            // implementation row descriptor. Refusing them before the column lookup gives an
            // identifier error even when the record number does not exist.
            if ((SQL_DESC_ARRAY_SIZE == in_fieldId) || (SQL_DESC_BIND_OFFSET_PTR == in_fieldId) ||
                (SQL_DESC_BIND_TYPE == in_fieldId))
            {
                DescriptorHelper::RefuseFieldIdent();
            }
            // What is left may be a custom field, and whether one exists depends on the column's
            // type metadata. The column is therefore looked up first, and an unknown identifier on
            // a missing record raises the record error, not the identifier error.
            DAZ::IColumn* column = GetColumn(in_recNumber);
            Support::TypeMetadataCustomFields const& custom = column->GetMetadata()->GetCustomFields();
            if (custom.end() != custom.find(in_fieldId))
            {
                GetCustomRecordField(in_listener, column, in_fieldId, out_value, in_bufferLength, out_stringLength,
                                     in_lengthsInChars);
                return;
            }
            DescriptorHelper::RefuseFieldIdent();
        }

        // Serves a field that the column's metadata declares beyond the standard set. The value
        // comes as attribute data with its own type, so ExtractAttrData does the conversion and no
        // case in GetRecordField is needed.
        void ImplRowDescriptor::GetCustomRecordField(Support::IWarningListener* in_listener, DAZ::IColumn* in_column,
                                                     int16_t in_fieldId, void* out_value, int32_t in_bufferLength,
                                                     int32_t* out_stringLength, bool in_lengthsInChars) const
        {
            // ExtractAttrData takes no flag for the unit of the buffer length, so a caller that
            // counts in characters cannot be served on this path.
            KD_ASSERT(!in_lengthsInChars);
            Support::AttributeData* value = in_column->GetMetadata()->GetField(in_fieldId);
            // An identifier that is listed without a value is refused just like one that is not
            // listed.
            if (nullptr == value)
            {
                DescriptorHelper::RefuseFieldIdent();
            }
            Attributes::ExtractAttrData(in_listener, *value, in_bufferLength, out_value, out_stringLength);
        }

        // Computes one field of one column; GetFieldLocked and GetRecord both go through it. It
        // takes no lock, so the caller has to hold it. Fixed-size values are written at the width
        // of their case, 2, 4 or 8 bytes, and out_value must have room for that; in_bufferLength
        // is used for strings only.
        void ImplRowDescriptor::GetRecordField(Support::IWarningListener* in_listener, DAZ::IColumn* in_column,
                                               int16_t in_fieldId, void* out_value, int32_t in_bufferLength,
                                               int32_t* out_stringLength, bool in_lengthsInChars) const
        {
            KD_ASSERT(nullptr != in_column);
            Support::SqlTypeMetadata const& metadata = *in_column->GetMetadata();
            DAZ::ODBCSemantics* semantics = Driver::GetDriverUnchecked()->GetSemantics();
            // A lambda, so the driver's semantics object is asked only for the fields whose value
            // depends on a known length.
            auto lengthKnown = [&]() { return semantics->IsLengthKnown(metadata); };
            auto text = [&](kadro_wstring const& in_text)
            {
                DescriptorHelper::ExtractStringData(in_listener, in_text, in_bufferLength, out_value, out_stringLength,
                                                    in_lengthsInChars);
            };
            // Fixed-size fields with no buffer only report their size.
            bool const fixed = !DescriptorHelper::IsStringField(in_fieldId);
            // String fields go on with a null buffer, because their length depends on the text and
            // must still be worked out.
            if (fixed && (nullptr == out_value))
            {
                // Two bytes is the default, since most cases below write an int16_t. The sizes in
                // this switch have to agree with the type given to Write for the same field, or an
                // application would allocate a buffer of the wrong size.
                int32_t size = 2;
                switch (in_fieldId)
                {
                case SQL_COLUMN_LENGTH:
                case SQL_DESC_DISPLAY_SIZE:
                case SQL_DESC_LENGTH:
                case SQL_DESC_OCTET_LENGTH:
                    size = 8;
                    break;
                case SQL_COLUMN_PRECISION:
                case SQL_DESC_AUTO_UNIQUE_VALUE:
                case SQL_DESC_CASE_SENSITIVE:
                case SQL_DESC_DATETIME_INTERVAL_PRECISION:
                case SQL_DESC_NUM_PREC_RADIX:
                case DESC_ENCODING:
                    size = 4;
                    break;
                default:
                    break;
                }
                // The size switch would answer 2 for any unknown identifier. This test refuses one
                // that arrives by a direct call, without GetFieldLocked's filter.
                if (!IsRecordField(in_fieldId))
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
                }
                if (nullptr != out_stringLength)
                {
                    *out_stringLength = size;
                }
                return;
            }
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
                Write<int16_t>(out_value, out_stringLength, GetConciseType(in_column));
                return;
            case SQL_COLUMN_LENGTH:
            case SQL_DESC_OCTET_LENGTH:
            {
                // SQL_NO_TOTAL is the answer when the semantics object cannot tell the length, so
                // that an application does not take 0 for a real size.
                int64_t value = SQL_NO_TOTAL;
                if (lengthKnown())
                {
                    uint64_t const size = in_column->GetColumnSize();
                    if (metadata.IsWideCharacterType())
                    {
                        // The size in bytes depends on the encoding the application receives by
                        // default. If the column's default C type is SQL_C_CHAR, that is the
                        // connection's application encoding, otherwise the driver manager's wide
                        // encoding. A wide column of size 10 reports 20 with two-byte code units
                        // and 40 with four-byte ones.
                        Support::TDWType const cType =
                            Support::TypeConversionInfo::GetCDefaultType(metadata.GetTDWType());
                        Support::EncodingType encoding = kadro_wstring::s_driverManagerEncoding;
                        if (SQL_C_CHAR == Support::TypeConversionInfo::GetSqlTypeForTDWType(cType))
                        {
                            encoding = GetParentConnection()->GetAppCharEncoding();
                        }
                        value = static_cast<int64_t>(size * Support::EncodingInfo::GetNumBytesInCodeUnit(encoding));
                    }
                    else if (metadata.IsCharacterType() || metadata.IsBinaryType())
                    {
                        // For narrow character and binary columns the column size is used as the
                        // byte count without scaling.
                        value = static_cast<int64_t>(size);
                    }
                    else
                    {
                        // The remaining types take their octet length from the type metadata, as
                        // the column size of a number or date is not its storage size.
                        value = static_cast<int64_t>(metadata.GetOctetLength());
                    }
                }
                Write<int64_t>(out_value, out_stringLength, value);
                return;
            }
            case SQL_COLUMN_PRECISION:
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            {
                int32_t value = 0;
                // A DECIMAL(10,2) column reports 10, an interval its interval precision, and any
                // other type its column size, so VARCHAR(50) gives 50. The result is 32 bits wide,
                // unlike SQL_DESC_PRECISION, which GetPrecision has to fit into 16.
                if (metadata.IsExactNumericType())
                {
                    value = metadata.GetPrecision();
                }
                else if (metadata.IsIntervalType())
                {
                    value = static_cast<int32_t>(metadata.GetLengthOrIntervalPrecision());
                }
                else
                {
                    value = static_cast<int32_t>(in_column->GetColumnSize());
                }
                Write<int32_t>(out_value, out_stringLength, value);
                return;
            }
            case SQL_COLUMN_SCALE:
            case SQL_DESC_SCALE:
                Write<int16_t>(out_value, out_stringLength, GetScale(in_column));
                return;
            case SQL_DESC_DISPLAY_SIZE:
                // The display size is derived from the column size, so it has no meaning while the
                // length is unknown and becomes SQL_NO_TOTAL.
                Write<int64_t>(out_value, out_stringLength,
                               lengthKnown() ? static_cast<int64_t>(metadata.GetDisplaySize(
                                                   static_cast<uint32_t>(in_column->GetColumnSize())))
                                             : SQL_NO_TOTAL);
                return;
            case SQL_DESC_UNSIGNED:
                Write<int16_t>(out_value, out_stringLength, metadata.IsUnsigned() ? 1 : 0);
                return;
            case SQL_DESC_FIXED_PREC_SCALE:
                Write<int16_t>(out_value, out_stringLength, metadata.IsFixedPrecScale() ? 1 : 0);
                return;
            case SQL_DESC_UPDATABLE:
            {
                int32_t const value = in_column->GetUpdatable();
                // ODBC defines 0 to 2: read-only, writable and unknown. The test is made on the
                // 32-bit value before it is narrowed, since 65536 cast to int16_t would otherwise
                // pass as 0.
                if ((value < 0) || (value > 2))
                {
                    RefuseValue("SQL_DESC_UPDATABLE", value);
                }
                Write<int16_t>(out_value, out_stringLength, static_cast<int16_t>(value));
                return;
            }
            case SQL_DESC_AUTO_UNIQUE_VALUE:
                Write<int32_t>(out_value, out_stringLength, in_column->IsAutoUnique() ? 1 : 0);
                return;
            case SQL_DESC_CASE_SENSITIVE:
                Write<int32_t>(out_value, out_stringLength, in_column->IsCaseSensitive() ? 1 : 0);
                return;
            case SQL_DESC_SEARCHABLE:
            {
                int32_t const value = in_column->GetSearchable();
                // ODBC defines 0 to 3, from SQL_PRED_NONE to SQL_SEARCHABLE; as with the updatable
                // field, the check precedes the narrowing cast.
                if ((value < 0) || (value > 3))
                {
                    RefuseValue("SQL_DESC_SEARCHABLE", value);
                }
                Write<int16_t>(out_value, out_stringLength, static_cast<int16_t>(value));
                return;
            }
            case SQL_DESC_TYPE_NAME:
                text(metadata.GetTypeName());
                return;
            case SQL_DESC_TABLE_NAME:
            {
                kadro_wstring value;
                in_column->GetTableName(value);
                text(value);
                return;
            }
            case SQL_DESC_SCHEMA_NAME:
            {
                kadro_wstring value;
                in_column->GetSchemaName(value);
                text(value);
                return;
            }
            case SQL_DESC_CATALOG_NAME:
            {
                kadro_wstring value;
                in_column->GetCatalogName(value);
                text(value);
                return;
            }
            case SQL_DESC_LABEL:
            {
                kadro_wstring value;
                in_column->GetLabel(value);
                text(value);
                return;
            }
            case SQL_DESC_BASE_COLUMN_NAME:
                text(in_column->GetBaseName());
                return;
            case SQL_DESC_BASE_TABLE_NAME:
                text(in_column->GetBaseTableName());
                return;
            case SQL_DESC_LITERAL_PREFIX:
                text(metadata.GetLiteralPrefix());
                return;
            case SQL_DESC_LITERAL_SUFFIX:
                text(metadata.GetLiteralSuffix());
                return;
            case SQL_DESC_LOCAL_TYPE_NAME:
                text(metadata.GetLocalTypeName());
                return;
            case SQL_DESC_NUM_PREC_RADIX:
                Write<int32_t>(out_value, out_stringLength, metadata.GetNumPrecRadix());
                return;
            // ODBC splits a date or interval type into a verbose type and a subcode: SQL_TYPE_DATE
            // (91) is SQL_DATETIME (9) with code 1. This case gives the first half and
            // SQL_DESC_DATETIME_INTERVAL_CODE the second. Both start from the metadata's own type,
            // without the version mapping that the concise type goes through.
            case SQL_DESC_TYPE:
                Write<int16_t>(out_value, out_stringLength,
                               DescriptorHelper::GetDescTypeFromConciseType(metadata.GetSqlType()));
                return;
            case SQL_DESC_LENGTH:
                Write<uint64_t>(out_value, out_stringLength, GetLength(in_column));
                return;
            case SQL_DESC_PRECISION:
                Write<int16_t>(out_value, out_stringLength, GetPrecision(in_column));
                return;
            case SQL_DESC_DATETIME_INTERVAL_CODE:
                Write<int16_t>(out_value, out_stringLength,
                               DescriptorHelper::GetIntervalCodeFromConciseType(metadata.GetSqlType()));
                return;
            case SQL_DESC_NULLABLE:
                Write<int16_t>(out_value, out_stringLength, GetNullable(in_column));
                return;
            case SQL_DESC_NAME:
                GetName(in_listener, in_column, out_value, in_bufferLength, out_stringLength, in_lengthsInChars);
                return;
            case SQL_DESC_UNNAMED:
                Write<int16_t>(out_value, out_stringLength, in_column->IsUnnamed() ? SQL_UNNAMED : SQL_NAMED);
                return;
            case DESC_DATA_SOURCE_TYPE:
                Write<int16_t>(out_value, out_stringLength, metadata.GetDataSourceType());
                return;
            case DESC_ENCODING:
                Write<int32_t>(out_value, out_stringLength, static_cast<int32_t>(metadata.GetEncoding()));
                return;
            case DESC_DATA_TYPE_VERSION:
                Write<int16_t>(out_value, out_stringLength, metadata.GetDataTypeVersion());
                return;
            // Reached by an identifier without a case above, including one added to IsRecordField
            // but forgotten in this switch.
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
        }

        // The mapping to the application's ODBC version happens at each request, so the column
        // metadata keeps a single type code whatever the version.
        int16_t ImplRowDescriptor::GetConciseType(DAZ::IColumn* in_column) const
        {
            return DescriptorHelper::AdaptConciseTypeWithOdbcVersion(in_column->GetMetadata()->GetSqlType(),
                                                                     GetODBCVersion());
        }

        // An unknown length becomes 0, because the result is unsigned and cannot carry the
        // negative SQL_NO_TOTAL that the octet length uses. Exact numerics report their precision,
        // so DECIMAL(10,2) gives 10. Other types report the column size, which for wide text is
        // not multiplied by the bytes per code unit as the octet length is.
        uint64_t ImplRowDescriptor::GetLength(DAZ::IColumn* in_column) const
        {
            Support::SqlTypeMetadata const& metadata = *in_column->GetMetadata();
            if (!Driver::GetDriverUnchecked()->GetSemantics()->IsLengthKnown(metadata))
            {
                return 0;
            }
            return metadata.IsExactNumericType() ? static_cast<uint64_t>(metadata.GetPrecision())
                                                 : in_column->GetColumnSize();
        }

        // Numeric, interval and datetime types have a precision of their own in the metadata. For
        // the others the column size stands in, provided it is known and fits the 16-bit field:
        // VARCHAR(50) gives 50, while VARCHAR(40000) gives 0 instead of a wrapped negative number.
        int16_t ImplRowDescriptor::GetPrecision(DAZ::IColumn* in_column) const
        {
            Support::SqlTypeMetadata const& metadata = *in_column->GetMetadata();
            if (metadata.IsApproximateNumericType() || metadata.IsExactNumericType() || metadata.IsIntervalType() ||
                metadata.IsDatetimeType())
            {
                return metadata.GetPrecision();
            }
            if (Driver::GetDriverUnchecked()->GetSemantics()->IsLengthKnown(metadata) &&
                (in_column->GetColumnSize() <= 32767))
            {
                return static_cast<int16_t>(in_column->GetColumnSize());
            }
            return 0;
        }

        // For time and interval types the metadata's precision is reported in place of its scale,
        // so a time with three fractional digits gives 3. A DECIMAL(10,2) column reports its real
        // scale, 2.
        int16_t ImplRowDescriptor::GetScale(DAZ::IColumn* in_column) const
        {
            Support::SqlTypeMetadata const& metadata = *in_column->GetMetadata();
            return (metadata.IsTimeType() || metadata.IsIntervalType()) ? metadata.GetPrecision() : metadata.GetScale();
        }

        int16_t ImplRowDescriptor::GetNullable(DAZ::IColumn* in_column) const
        {
            int32_t const value = in_column->IsNullable();
            // The accepted values are 0 for no nulls, 1 for nullable and 2 for unknown; a 3 raises
            // an error that names the field and the value.
            if ((value < 0) || (value > 2))
            {
                RefuseValue("SQL_DESC_NULLABLE", value);
            }
            return static_cast<int16_t>(value);
        }

        // Has three sources for the text, tried from cheapest to dearest: a shared empty string,
        // the name the column already holds, and a copy the column fills in. All three pass
        // through the same extraction, so truncation and length reporting do not depend on the
        // source.
        void ImplRowDescriptor::GetName(Support::IWarningListener* in_listener, DAZ::IColumn* in_column,
                                        void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                                        bool in_lengthsInChars) const
        {
            auto text = [&](kadro_wstring const& in_text)
            {
                DescriptorHelper::ExtractStringData(in_listener, in_text, in_bufferLength, out_value, out_stringLength,
                                                    in_lengthsInChars);
            };
            // Made once: an unnamed column's empty name is asked for at every description.
            static kadro_wstring const s_noName("");
            // Tested before the held name, so that a column flagged as unnamed reports an empty
            // name whatever text it may keep.
            if (in_column->IsUnnamed())
            {
                text(s_noName);
                return;
            }
            // Read where the column keeps it: a description asks for it twice per statement.
            if (kadro_wstring const* held = in_column->PeekName())
            {
                text(*held);
                return;
            }
            // Taken when the column holds no name that can be read in place; it then writes the
            // name into this local copy.
            kadro_wstring value;
            in_column->GetName(value);
            text(value);
        }

        // Reads several fields of one record under a single lock, so they all describe the same
        // column list. Each output may be null and is then skipped. The fields are computed one
        // after another, so an error in a later one, such as a nullable value out of range, leaves
        // the earlier outputs already written.
        void ImplRowDescriptor::GetRecord(Support::IWarningListener* in_listener, uint16_t in_recNumber, void* out_name,
                                          int16_t in_bufferLength, int16_t* out_stringLength, int16_t* out_type,
                                          int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision,
                                          int16_t* out_scale, int16_t* out_nullable) const
        {
            CriticalSectionGuard guard(GetLock());
            // Record 0 is refused before anything is populated and without consulting the bookmark
            // attribute, so it gives the index error even on an unprepared statement.
            // GetFieldLocked does it the other way round.
            if (0 == in_recNumber)
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                        kadro_wstring("BookmarkColumnNotSupported"));
            }
            if (!m_populated)
            {
                PopulateFromStatement();
            }
            DAZ::IColumn* column = GetColumn(in_recNumber);
            // The length can be asked for without a buffer: the name is then extracted with a null
            // pointer just to learn how long it is.
            if ((nullptr != out_name) || (nullptr != out_stringLength))
            {
                // The extraction reports a 32-bit length while this interface returns a 16-bit
                // one, so a local takes it first. The final true means that the buffer length and
                // the result both count characters, not bytes.
                int32_t length = 0;
                GetRecordField(in_listener, column, SQL_DESC_NAME, out_name, in_bufferLength, &length, true);
                if (nullptr != out_stringLength)
                {
                    *out_stringLength = static_cast<int16_t>(length);
                }
            }
            if (nullptr != out_type)
            {
                GetRecordField(in_listener, column, SQL_DESC_TYPE, out_type, 0, nullptr, false);
            }
            if (nullptr != out_subType)
            {
                GetRecordField(in_listener, column, SQL_DESC_DATETIME_INTERVAL_CODE, out_subType, 0, nullptr, false);
            }
            if (nullptr != out_length)
            {
                // Receives the octet length in bytes, not the value of SQL_DESC_LENGTH; for a
                // column of unknown length that is SQL_NO_TOTAL, a negative number.
                GetRecordField(in_listener, column, SQL_DESC_OCTET_LENGTH, out_length, 0, nullptr, false);
            }
            if (nullptr != out_precision)
            {
                GetRecordField(in_listener, column, SQL_DESC_PRECISION, out_precision, 0, nullptr, false);
            }
            if (nullptr != out_scale)
            {
                GetRecordField(in_listener, column, SQL_DESC_SCALE, out_scale, 0, nullptr, false);
            }
            if (nullptr != out_nullable)
            {
                GetRecordField(in_listener, column, SQL_DESC_NULLABLE, out_nullable, 0, nullptr, false);
            }
        }

        // Record number and length are ignored, since only header fields can be written and they
        // belong to no record. A record field is refused as unsupported; the error for a read-only
        // field comes from RejectReadOnlyField.
        void ImplRowDescriptor::SetField(uint16_t, int16_t in_fieldId, void* in_value, int32_t)
        {
            CriticalSectionGuard guard(GetLock());
            if (!IsSupportedHeaderField(in_fieldId))
            {
                KDRAISE(ODBCInternalException, OdbcErrDescFieldNotSupported);
            }
            m_header.SetField(in_fieldId, in_value);
        }

        // The records are computed from the result's columns, so there is nothing another
        // descriptor's contents could be copied into. The call is refused without looking at the
        // source.
        void ImplRowDescriptor::CopyDesc(Descriptor const*)
        {
            RefuseModify();
        }

        // Refused whatever the arguments, as type, length and precision follow from the result's
        // columns and data pointers belong to the application's own row descriptor.
        void ImplRowDescriptor::SetRecord(uint16_t, int16_t, int16_t, SQLLEN, int16_t, int16_t, void*, SQLLEN*, SQLLEN*)
        {
            RefuseModify();
        }
    }
}
