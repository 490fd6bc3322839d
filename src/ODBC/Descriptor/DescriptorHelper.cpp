/*
 * Holds the rules about descriptor field identifiers and SQL type codes that do not depend on any
 * one descriptor. One group classifies a field, giving its name and the kind of value it carries,
 * and passes identifiers it does not know to the custom metadata lookup. Another group converts
 * between a concise type, such as 93 for a timestamp, and the pair of general type and subcode
 * that ODBC also uses, here 9 and 3. The remaining functions raise or recognise the standard
 * descriptor errors. The methods keep no state between calls; the one table is constant.
 */
#include "Descriptor/DescriptorHelper.h"

#include "CInterface/ODBCExports.h"
#include "Descriptor/DataStoreDescFields.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Utilities/KadroWStringHelper.h"

#include <map>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        using Support::ErrorException;
        using Support::kadro_wstring;

        kadro_wstring const OdbcErrDescFieldNotSupported("DescFieldNotSupported");

        namespace
        {
            typedef std::map<int16_t, char const*> DescFieldStrings;

            // Built during static initialisation and constant afterwards, so lookups need no lock.
            // Code that runs in another source file's static initialisers must not rely on it
            // being ready.
            DescFieldStrings const s_descFieldStrings = {
                {SQL_DESC_CONCISE_TYPE, "SQL_DESC_CONCISE_TYPE"},
                {SQL_COLUMN_LENGTH, "SQL_COLUMN_LENGTH"},
                {SQL_COLUMN_PRECISION, "SQL_COLUMN_PRECISION"},
                {SQL_COLUMN_SCALE, "SQL_COLUMN_SCALE"},
                {SQL_DESC_DISPLAY_SIZE, "SQL_DESC_DISPLAY_SIZE"},
                {SQL_DESC_UNSIGNED, "SQL_DESC_UNSIGNED"},
                {SQL_DESC_FIXED_PREC_SCALE, "SQL_DESC_FIXED_PREC_SCALE"},
                {SQL_DESC_UPDATABLE, "SQL_DESC_UPDATABLE"},
                {SQL_DESC_AUTO_UNIQUE_VALUE, "SQL_DESC_AUTO_UNIQUE_VALUE"},
                {SQL_DESC_CASE_SENSITIVE, "SQL_DESC_CASE_SENSITIVE"},
                {SQL_DESC_SEARCHABLE, "SQL_DESC_SEARCHABLE"},
                {SQL_DESC_TYPE_NAME, "SQL_DESC_TYPE_NAME"},
                {SQL_DESC_TABLE_NAME, "SQL_DESC_TABLE_NAME"},
                {SQL_DESC_SCHEMA_NAME, "SQL_DESC_SCHEMA_NAME"},
                {SQL_DESC_CATALOG_NAME, "SQL_DESC_CATALOG_NAME"},
                {SQL_DESC_LABEL, "SQL_DESC_LABEL"},
                {SQL_DESC_ARRAY_SIZE, "SQL_DESC_ARRAY_SIZE"},
                {SQL_DESC_ARRAY_STATUS_PTR, "SQL_DESC_ARRAY_STATUS_PTR"},
                {SQL_DESC_BASE_COLUMN_NAME, "SQL_DESC_BASE_COLUMN_NAME"},
                {SQL_DESC_BASE_TABLE_NAME, "SQL_DESC_BASE_TABLE_NAME"},
                {SQL_DESC_BIND_OFFSET_PTR, "SQL_DESC_BIND_OFFSET_PTR"},
                {SQL_DESC_BIND_TYPE, "SQL_DESC_BIND_TYPE"},
                {SQL_DESC_DATETIME_INTERVAL_PRECISION, "SQL_DESC_DATETIME_INTERVAL_PRECISION"},
                {SQL_DESC_LITERAL_PREFIX, "SQL_DESC_LITERAL_PREFIX"},
                {SQL_DESC_LITERAL_SUFFIX, "SQL_DESC_LITERAL_SUFFIX"},
                {SQL_DESC_LOCAL_TYPE_NAME, "SQL_DESC_LOCAL_TYPE_NAME"},
                {SQL_DESC_MAXIMUM_SCALE, "SQL_DESC_MAXIMUM_SCALE"},
                {SQL_DESC_MINIMUM_SCALE, "SQL_DESC_MINIMUM_SCALE"},
                {SQL_DESC_NUM_PREC_RADIX, "SQL_DESC_NUM_PREC_RADIX"},
                {SQL_DESC_PARAMETER_TYPE, "SQL_DESC_PARAMETER_TYPE"},
                {SQL_DESC_ROWS_PROCESSED_PTR, "SQL_DESC_ROWS_PROCESSED_PTR"},
                {SQL_DESC_ROWVER, "SQL_DESC_ROWVER"},
                {SQL_DESC_COUNT, "SQL_DESC_COUNT"},
                {SQL_DESC_TYPE, "SQL_DESC_TYPE"},
                {SQL_DESC_LENGTH, "SQL_DESC_LENGTH"},
                {SQL_DESC_OCTET_LENGTH_PTR, "SQL_DESC_OCTET_LENGTH_PTR"},
                {SQL_DESC_PRECISION, "SQL_DESC_PRECISION"},
                {SQL_DESC_SCALE, "SQL_DESC_SCALE"},
                {SQL_DESC_DATETIME_INTERVAL_CODE, "SQL_DESC_DATETIME_INTERVAL_CODE"},
                {SQL_DESC_NULLABLE, "SQL_DESC_NULLABLE"},
                {SQL_DESC_INDICATOR_PTR, "SQL_DESC_INDICATOR_PTR"},
                {SQL_DESC_DATA_PTR, "SQL_DESC_DATA_PTR"},
                {SQL_DESC_NAME, "SQL_DESC_NAME"},
                {SQL_DESC_UNNAMED, "SQL_DESC_UNNAMED"},
                {SQL_DESC_OCTET_LENGTH, "SQL_DESC_OCTET_LENGTH"},
                {SQL_DESC_ALLOC_TYPE, "SQL_DESC_ALLOC_TYPE"},
                {DESC_DATA_SOURCE_TYPE, "SQL_DESC_DATA_SOURCE_TYPE"},
            };

        }

        // Returns null for an identifier outside the table, which includes custom fields and some
        // that GetFieldType knows, such as DESC_ENCODING. The text is a string literal, so the
        // caller must not free it.
        char const* DescriptorHelper::GetFieldName(int16_t in_fieldId)
        {
            DescFieldStrings::const_iterator const found = s_descFieldStrings.find(in_fieldId);
            return (s_descFieldStrings.end() == found) ? nullptr : found->second;
        }

        // Decides in three steps: the string fields, then the fixed table below, then the custom
        // fields known to in_utilities. The answer tells a caller how to read or write the untyped
        // value pointer, so a wrong width here would corrupt memory there.
        DescFieldType DescriptorHelper::GetFieldType(int16_t in_fieldId, Support::SqlDataTypeUtilities& in_utilities)
        {
            // The string fields are listed in IsStringField and not repeated in the switch.
            // Without this test they would drop through to the custom lookup.
            if (IsStringField(in_fieldId))
            {
                return DESC_FIELD_WSTRING;
            }
            switch (in_fieldId)
            {
            // For these fields the value is an address, so the pointer argument is itself the
            // value and not a place to read it from.
            case SQL_DESC_ARRAY_STATUS_PTR:
            case SQL_DESC_BIND_OFFSET_PTR:
            case SQL_DESC_ROWS_PROCESSED_PTR:
            case SQL_DESC_OCTET_LENGTH_PTR:
            case SQL_DESC_INDICATOR_PTR:
            case SQL_DESC_DATA_PTR:
                return DESC_FIELD_POINTER;
            // SQL_DESC_PRECISION and SQL_DESC_SCALE are 16-bit here, and so is SQL_COLUMN_SCALE,
            // but the older SQL_COLUMN_PRECISION is 32-bit in the next group. The similar names
            // are different identifiers and cannot be merged.
            case SQL_DESC_CONCISE_TYPE:
            case SQL_COLUMN_SCALE:
            case SQL_DESC_UNSIGNED:
            case SQL_DESC_FIXED_PREC_SCALE:
            case SQL_DESC_UPDATABLE:
            case SQL_DESC_SEARCHABLE:
            case SQL_DESC_PARAMETER_TYPE:
            case SQL_DESC_ROWVER:
            case SQL_DESC_COUNT:
            case SQL_DESC_TYPE:
            case SQL_DESC_PRECISION:
            case SQL_DESC_SCALE:
            case SQL_DESC_DATETIME_INTERVAL_CODE:
            case SQL_DESC_NULLABLE:
            case SQL_DESC_UNNAMED:
            case SQL_DESC_ALLOC_TYPE:
            case DESC_DATA_SOURCE_TYPE:
            case DESC_DATA_TYPE_VERSION:
                return DESC_FIELD_INT16;
            case SQL_COLUMN_PRECISION:
            case SQL_DESC_AUTO_UNIQUE_VALUE:
            case SQL_DESC_CASE_SENSITIVE:
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            case SQL_DESC_NUM_PREC_RADIX:
            case DESC_ENCODING:
                return DESC_FIELD_INT32;
            // These are signed and of native width. SQL_COLUMN_LENGTH belongs here, while
            // SQL_DESC_LENGTH is a separate identifier with an unsigned value.
            case SQL_COLUMN_LENGTH:
            case SQL_DESC_DISPLAY_SIZE:
            case SQL_DESC_OCTET_LENGTH:
                return DESC_FIELD_INTNATIVE;
            // The array size and bind type must stay 64 bits wide in a 64-bit build, because
            // DescriptorHeader copies eight bytes for each of them.
            case SQL_DESC_ARRAY_SIZE:
            case SQL_DESC_BIND_TYPE:
            case SQL_DESC_LENGTH:
                return DESC_FIELD_UINTNATIVE;
            default:
                // An identifier not listed above may still be a custom field. If its kind has no
                // mapping, MapToDescFieldType raises, so this function does not return an
                // "unknown" value.
                return MapToDescFieldType(in_utilities.GetCustomMetadataFieldType(in_fieldId));
            }
        }

        // Translates the custom metadata's kinds one to one. DESC_FIELD_UINT32 and
        // DESC_FIELD_UINT16 reach GetFieldType's callers by this route alone, since no built-in
        // field there has those types.
        DescFieldType DescriptorHelper::MapToDescFieldType(Support::AttributeType in_kind)
        {
            switch (in_kind)
            {
            case Support::ATTR_POINTER:
                return DESC_FIELD_POINTER;
            case Support::ATTR_WSTRING:
                return DESC_FIELD_WSTRING;
            case Support::ATTR_INT32:
                return DESC_FIELD_INT32;
            case Support::ATTR_UINT32:
                return DESC_FIELD_UINT32;
            case Support::ATTR_INT16:
                return DESC_FIELD_INT16;
            case Support::ATTR_UINT16:
                return DESC_FIELD_UINT16;
            case Support::ATTR_INT_NATIVE:
                return DESC_FIELD_INTNATIVE;
            case Support::ATTR_UINT_NATIVE:
                return DESC_FIELD_UINTNATIVE;
            default:
                // Uses the state key that IsInvalidFieldIdent tests for, so a caller can tell an
                // unknown field from other failures.
                KDRAISE(ErrorException, Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                        kadro_wstring("InvalidDescFieldIdent"));
            }
        }

        // Covers the built-in string fields. A custom field gives false even when it holds text;
        // GetFieldType is the one that reports DESC_FIELD_WSTRING for those.
        bool DescriptorHelper::IsStringField(int16_t in_fieldId)
        {
            switch (in_fieldId)
            {
            case SQL_DESC_TYPE_NAME:
            case SQL_DESC_TABLE_NAME:
            case SQL_DESC_SCHEMA_NAME:
            case SQL_DESC_CATALOG_NAME:
            case SQL_DESC_LABEL:
            case SQL_DESC_BASE_COLUMN_NAME:
            case SQL_DESC_BASE_TABLE_NAME:
            case SQL_DESC_LITERAL_PREFIX:
            case SQL_DESC_LITERAL_SUFFIX:
            case SQL_DESC_LOCAL_TYPE_NAME:
            case SQL_DESC_NAME:
                return true;
            default:
                return false;
            }
        }

        // Rearranges the arguments for the shared string helper and adds nothing of its own.
        // Buffer length and in_lengthsInChars must be passed as a matching pair, since the flag
        // says which unit the lengths are in.
        void DescriptorHelper::ExtractStringData(Support::IWarningListener* in_listener, kadro_wstring const& in_value,
                                                 int32_t in_bufferLength, void* out_buffer, int32_t* out_length,
                                                 bool in_lengthsInChars)
        {
            KadroWStringHelper::ExtractWStringForODBCReturnValue(in_value, in_lengthsInChars, out_buffer,
                                                                 in_bufferLength, out_length, in_listener, nullptr);
        }

        // Gives the general type for a concise one: 93 becomes 9 (SQL_DATETIME), 103 becomes 10
        // (SQL_INTERVAL), and 4 stays 4. The argument must be concise, because the numbers
        // overlap: 10 is both SQL_TIME and SQL_INTERVAL, and here it is read as the time type and
        // gives 9.
        int16_t DescriptorHelper::GetDescTypeFromConciseType(int16_t in_conciseType)
        {
            switch (in_conciseType)
            {
            // Both the ODBC 2 codes (9 to 11) and the ODBC 3 codes (91 to 93) are accepted, so
            // callers need not adapt the type to a version first.
            case SQL_DATE:
            case SQL_TIME:
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_TYPE_TIMESTAMP:
                return SQL_DATETIME;
            default:
                // The interval types are the unbroken range 101 to 113, so two comparisons cover
                // them. Any other type is its own general type.
                return ((SQL_INTERVAL_YEAR <= in_conciseType) && (in_conciseType <= SQL_INTERVAL_MINUTE_TO_SECOND))
                           ? static_cast<int16_t>(SQL_INTERVAL)
                           : in_conciseType;
            }
        }

        // Gives the subcode that goes with GetDescTypeFromConciseType's answer. It is 0 for a type
        // that is neither datetime nor interval, a value both IsDatetimeCode and IsIntervalCode
        // reject, so it cannot be mistaken for a real code.
        int16_t DescriptorHelper::GetIntervalCodeFromConciseType(int16_t in_conciseType)
        {
            // The interval codes follow the interval types' order, 100 below them.
            switch (in_conciseType)
            {
            case SQL_DATE:
            case SQL_TYPE_DATE:
                return SQL_CODE_DATE;
            case SQL_TIME:
            case SQL_TYPE_TIME:
                return SQL_CODE_TIME;
            case SQL_TIMESTAMP:
            case SQL_TYPE_TIMESTAMP:
                return SQL_CODE_TIMESTAMP;
            default:
                // The subtracted offset is 101 - 1 = 100, so 110 (day to second) gives 10 and 113
                // (minute to second) gives 13.
                return ((SQL_INTERVAL_YEAR <= in_conciseType) && (in_conciseType <= SQL_INTERVAL_MINUTE_TO_SECOND))
                           ? static_cast<int16_t>(in_conciseType - (SQL_INTERVAL_YEAR - SQL_CODE_YEAR))
                           : 0;
            }
        }

        // The reverse of the datetime half of GetIntervalCodeFromConciseType. The result is in
        // ODBC 3 form; AdaptConciseTypeWithOdbcVersion turns it into the ODBC 2 code where that is
        // needed.
        int16_t DescriptorHelper::GetConciseTypeForDatetimeSubcode(int16_t in_subcode)
        {
            // Without this check a subcode such as 11 would give 101, which is an interval type.
            // It is reported as inconsistent descriptor information, because the type and subcode
            // do not fit together.
            if (!IsDatetimeCode(in_subcode))
            {
                KDRAISE(ErrorException, Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                        kadro_wstring("InvalidDatetimeSubcodeIdent"));
            }
            // Subcodes 1, 2 and 3 give 91, 92 and 93: date, time and timestamp.
            return static_cast<int16_t>(90 + in_subcode);
        }

        // The interval counterpart, with its own range and base. The same subcode means different
        // things in the two functions: 2 is a time there and a month interval here.
        int16_t DescriptorHelper::GetConciseTypeForIntervalSubcode(int16_t in_subcode)
        {
            if (!IsIntervalCode(in_subcode))
            {
                KDRAISE(ErrorException, Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                        kadro_wstring("InvalidIntevalSubcodeIdent"));
            }
            // For example, subcode 7 gives 107 (year to month). The check above keeps the result
            // within 101 to 113.
            return static_cast<int16_t>(100 + in_subcode);
        }

        // Picks the one field to write so that a type and subcode are set together. Here in_type
        // is the general type, so 10 means SQL_INTERVAL: type 10 with subcode 3 writes concise
        // type 103, and type 9 with subcode 3 writes 93. A subcode out of range raises before
        // anything is returned.
        DescriptorHelper::TypeFieldWrite DescriptorHelper::GetRecordTypeField(int16_t in_type, int16_t in_subcode)
        {
            if (SQL_DATETIME == in_type)
            {
                return {SQL_DESC_CONCISE_TYPE, GetConciseTypeForDatetimeSubcode(in_subcode)};
            }
            if (SQL_INTERVAL == in_type)
            {
                return {SQL_DESC_CONCISE_TYPE, GetConciseTypeForIntervalSubcode(in_subcode)};
            }
            // For other types the subcode is ignored and the type is passed on unchecked; type 4
            // with subcode 3 simply writes SQL_DESC_TYPE as 4.
            return {SQL_DESC_TYPE, in_type};
        }

        // Accepts four of the seven header fields. The array size, bind offset pointer and bind
        // type give false, as does any record field.
        bool DescriptorHelper::IsImplementationHeaderField(int16_t in_fieldId)
        {
            switch (in_fieldId)
            {
            case SQL_DESC_ARRAY_STATUS_PTR:
            case SQL_DESC_ROWS_PROCESSED_PTR:
            case SQL_DESC_COUNT:
            case SQL_DESC_ALLOC_TYPE:
                return true;
            default:
                return false;
            }
        }

        bool DescriptorHelper::IsDatetimeCode(int16_t in_subcode)
        {
            // One comparison tests both ends of 1 to 3. A subcode of 0 becomes -1 and wraps to
            // 65535, so it fails just as 4 does, which becomes 3.
            return static_cast<uint16_t>(in_subcode - 1) < 3;
        }

        bool DescriptorHelper::IsIntervalCode(int16_t in_subcode)
        {
            // The same wrap-around test for 1 to 13: 13 becomes 12 and passes, 14 becomes 13 and
            // fails, and 0 or a negative number wraps to a large value.
            return static_cast<uint16_t>(in_subcode - 1) < 13;
        }

        // Swaps the date, time and timestamp codes to the form the given ODBC version uses and
        // leaves other types alone. Adapting twice gives the same result as once. Pass concise
        // types only: the general types 9 and 10 equal SQL_DATE and SQL_TIME, so under ODBC 3 they
        // would become 91 and 92.
        int16_t DescriptorHelper::AdaptConciseTypeWithOdbcVersion(int16_t in_conciseType, uint32_t in_odbcVersion)
        {
            // ODBC 2 uses the short codes, so 91, 92 and 93 become 9, 10 and 11.
            if (SQL_OV_ODBC2 == in_odbcVersion)
            {
                switch (in_conciseType)
                {
                case SQL_TYPE_DATE:
                    return SQL_DATE;
                case SQL_TYPE_TIME:
                    return SQL_TIME;
                case SQL_TYPE_TIMESTAMP:
                    return SQL_TIMESTAMP;
                default:
                    return in_conciseType;
                }
            }
            // ODBC 3 and 3.80 share the same codes, so one branch serves both and maps 9, 10 and
            // 11 back to 91, 92 and 93.
            if ((SQL_OV_ODBC3 == in_odbcVersion) || (SQL_OV_ODBC3_80 == in_odbcVersion))
            {
                switch (in_conciseType)
                {
                case SQL_DATE:
                    return SQL_TYPE_DATE;
                case SQL_TIME:
                    return SQL_TYPE_TIME;
                case SQL_TIMESTAMP:
                    return SQL_TYPE_TIMESTAMP;
                default:
                    return in_conciseType;
                }
            }
            // A version outside the three known ones raises whatever the type is, even for a type
            // such as 4 that needs no change. The version must therefore be set before types are
            // adapted.
            KDRAISE(ODBCInternalException, Support::LocalizableDiagnostic(Support::ODBC_ERROR, kadro_wstring("GenErr1"),
                                                                          std::vector<kadro_wstring>{kadro_wstring(
                                                                              "Invalid ODBC version value.")}));
        }

        // The caller chooses the message key while the state stays fixed, so IsInvalidFieldIdent
        // recognises the error whichever message it carries.
        void DescriptorHelper::RefuseFieldIdent(char const* in_key)
        {
            KDRAISE(Support::ErrorException, Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                    Support::kadro_wstring(in_key));
        }

        // Reported as an invalid index, not an invalid field, so IsInvalidFieldIdent returns false
        // for this error.
        void DescriptorHelper::RefuseBookmark()
        {
            KDRAISE(Support::ErrorException, Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                    Support::kadro_wstring("BookmarkColumnNotSupported"));
        }

        // Compares the state key and not the message, so it matches errors from both
        // RefuseFieldIdent and MapToDescFieldType. A handler can use it to treat an unknown field
        // differently from other failures.
        bool DescriptorHelper::IsInvalidFieldIdent(Support::ErrorException const& in_error)
        {
            return Support::DIAG_INVALID_DSCPTR_FIELD_IDENT == in_error.GetStateKey();
        }
    }
}
