#include "Descriptor/DescriptorHelper.h"

#include "CInterface/ODBCExports.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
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

            DescFieldStrings const s_descFieldStrings = {
                {2, "SQL_DESC_CONCISE_TYPE"},
                {3, "SQL_COLUMN_LENGTH"},
                {4, "SQL_COLUMN_PRECISION"},
                {5, "SQL_COLUMN_SCALE"},
                {6, "SQL_DESC_DISPLAY_SIZE"},
                {8, "SQL_DESC_UNSIGNED"},
                {9, "SQL_DESC_FIXED_PREC_SCALE"},
                {10, "SQL_DESC_UPDATABLE"},
                {11, "SQL_DESC_AUTO_UNIQUE_VALUE"},
                {12, "SQL_DESC_CASE_SENSITIVE"},
                {13, "SQL_DESC_SEARCHABLE"},
                {14, "SQL_DESC_TYPE_NAME"},
                {15, "SQL_DESC_TABLE_NAME"},
                {16, "SQL_DESC_SCHEMA_NAME"},
                {17, "SQL_DESC_CATALOG_NAME"},
                {18, "SQL_DESC_LABEL"},
                {20, "SQL_DESC_ARRAY_SIZE"},
                {21, "SQL_DESC_ARRAY_STATUS_PTR"},
                {22, "SQL_DESC_BASE_COLUMN_NAME"},
                {23, "SQL_DESC_BASE_TABLE_NAME"},
                {24, "SQL_DESC_BIND_OFFSET_PTR"},
                {25, "SQL_DESC_BIND_TYPE"},
                {26, "SQL_DESC_DATETIME_INTERVAL_PRECISION"},
                {27, "SQL_DESC_LITERAL_PREFIX"},
                {28, "SQL_DESC_LITERAL_SUFFIX"},
                {29, "SQL_DESC_LOCAL_TYPE_NAME"},
                {30, "SQL_DESC_MAXIMUM_SCALE"},
                {31, "SQL_DESC_MINIMUM_SCALE"},
                {32, "SQL_DESC_NUM_PREC_RADIX"},
                {33, "SQL_DESC_PARAMETER_TYPE"},
                {34, "SQL_DESC_ROWS_PROCESSED_PTR"},
                {35, "SQL_DESC_ROWVER"},
                {1001, "SQL_DESC_COUNT"},
                {1002, "SQL_DESC_TYPE"},
                {1003, "SQL_DESC_LENGTH"},
                {1004, "SQL_DESC_OCTET_LENGTH_PTR"},
                {1005, "SQL_DESC_PRECISION"},
                {1006, "SQL_DESC_SCALE"},
                {1007, "SQL_DESC_DATETIME_INTERVAL_CODE"},
                {1008, "SQL_DESC_NULLABLE"},
                {1009, "SQL_DESC_INDICATOR_PTR"},
                {1010, "SQL_DESC_DATA_PTR"},
                {1011, "SQL_DESC_NAME"},
                {1012, "SQL_DESC_UNNAMED"},
                {1013, "SQL_DESC_OCTET_LENGTH"},
                {1099, "SQL_DESC_ALLOC_TYPE"},
                {16385, "SQL_DESC_DATA_SOURCE_TYPE"},
            };

        }

        char const* DescriptorHelper::GetFieldName(int16_t in_fieldId)
        {
            DescFieldStrings::const_iterator const found = s_descFieldStrings.find(in_fieldId);
            return (s_descFieldStrings.end() == found) ? nullptr : found->second;
        }

        DescFieldType DescriptorHelper::GetFieldType(int16_t in_fieldId, Support::SqlDataTypeUtilities& in_utilities)
        {
            switch (in_fieldId)
            {
            case 21:
            case 24:
            case 34:
            case 1004:
            case 1009:
            case 1010:
                return DESC_FIELD_POINTER;
            case 14:
            case 15:
            case 16:
            case 17:
            case 18:
            case 22:
            case 23:
            case 27:
            case 28:
            case 29:
            case 1011:
                return DESC_FIELD_WSTRING;
            case 2:
            case 5:
            case 8:
            case 9:
            case 10:
            case 13:
            case 33:
            case 35:
            case 1001:
            case 1002:
            case 1005:
            case 1006:
            case 1007:
            case 1008:
            case 1012:
            case 1099:
            case 16385:
            case 16387:
                return DESC_FIELD_INT16;
            case 4:
            case 11:
            case 12:
            case 26:
            case 32:
            case 16386:
                return DESC_FIELD_INT32;
            case 3:
            case 6:
            case 1013:
                return DESC_FIELD_INTNATIVE;
            case 20:
            case 25:
            case 1003:
                return DESC_FIELD_UINTNATIVE;
            default:
                return MapToDescFieldType(in_utilities.GetCustomMetadataFieldType(in_fieldId));
            }
        }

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
                throw ErrorException(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                                     kadro_wstring("InvalidDescFieldIdent"));
            }
        }

        bool DescriptorHelper::IsStringField(int16_t in_fieldId)
        {
            switch (in_fieldId)
            {
            case 14:
            case 15:
            case 16:
            case 17:
            case 18:
            case 22:
            case 23:
            case 27:
            case 28:
            case 29:
            case 1011:
                return true;
            default:
                return false;
            }
        }

        void DescriptorHelper::ExtractStringData(Support::IWarningListener* in_listener, kadro_wstring const& in_value,
                                                 int32_t in_bufferLength, void* out_buffer, int32_t* out_length,
                                                 bool in_lengthsInChars)
        {
            KadroWStringHelper::ExtractWStringForODBCReturnValue(in_value, in_lengthsInChars, out_buffer,
                                                                 in_bufferLength, out_length, in_listener, nullptr);
        }

        int16_t DescriptorHelper::GetDescTypeFromConciseType(int16_t in_conciseType)
        {
            switch (in_conciseType)
            {
            case 9:
            case 10:
            case 11:
            case 91:
            case 92:
            case 93:
                return SQL_DATETIME;
            default:
                return ((101 <= in_conciseType) && (in_conciseType <= 113)) ? static_cast<int16_t>(SQL_INTERVAL)
                                                                            : in_conciseType;
            }
        }

        int16_t DescriptorHelper::GetIntervalCodeFromConciseType(int16_t in_conciseType)
        {
            switch (in_conciseType)
            {
            case 9:
            case 91:
            case 101:
                return 1;
            case 10:
            case 92:
            case 102:
                return 2;
            case 11:
            case 93:
            case 103:
                return 3;
            default:
                return ((104 <= in_conciseType) && (in_conciseType <= 113)) ? static_cast<int16_t>(in_conciseType - 100)
                                                                            : 0;
            }
        }

        int16_t DescriptorHelper::GetConciseTypeForDatetimeSubcode(int16_t in_subcode)
        {
            if (!IsDatetimeCode(in_subcode))
            {
                throw ErrorException(Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                                     kadro_wstring("InvalidDatetimeSubcodeIdent"));
            }
            return static_cast<int16_t>(90 + in_subcode);
        }

        int16_t DescriptorHelper::GetConciseTypeForIntervalSubcode(int16_t in_subcode)
        {
            if (!IsIntervalCode(in_subcode))
            {
                throw ErrorException(Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                                     kadro_wstring("InvalidIntevalSubcodeIdent"));
            }
            return static_cast<int16_t>(100 + in_subcode);
        }

        bool DescriptorHelper::IsDatetimeCode(int16_t in_subcode)
        {
            return static_cast<uint16_t>(in_subcode - 1) < 3;
        }

        bool DescriptorHelper::IsIntervalCode(int16_t in_subcode)
        {
            return static_cast<uint16_t>(in_subcode - 1) < 13;
        }

        int16_t DescriptorHelper::AdaptConciseTypeWithOdbcVersion(int16_t in_conciseType, uint32_t in_odbcVersion)
        {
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
            throw ODBCInternalException(Support::LocalizableDiagnostic(
                Support::ODBC_ERROR, kadro_wstring("GenErr1"),
                std::vector<kadro_wstring>{kadro_wstring("Invalid ODBC version value.")}));
        }

        void DescriptorHelper::RefuseFieldIdent(char const* in_key)
        {
            throw Support::ErrorException(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                                          Support::kadro_wstring(in_key));
        }

        void DescriptorHelper::RefuseBookmark()
        {
            throw Support::ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                                          Support::kadro_wstring("BookmarkColumnNotSupported"));
        }

        bool DescriptorHelper::IsInvalidFieldIdent(Support::ErrorException const& in_error)
        {
            return Support::DIAG_INVALID_DSCPTR_FIELD_IDENT == in_error.GetStateKey();
        }
    }
}
