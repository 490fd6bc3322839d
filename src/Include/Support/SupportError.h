#ifndef KADRO_SUPPORT_SUPPORTERROR_H
#define KADRO_SUPPORT_SUPPORTERROR_H

#include "Support/DiagState.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        /// The support library's own error kinds; each maps to a diagnostic state and a message key
        /// of component SUPPORT_ERROR.
        enum SupportErrorType : int
        {
            KD_ERR_STR_RIGHT_TRUNC = 0,
            KD_ERR_FRACTIONAL_TRUNC = 1,
            KD_ERR_RESTRICTED_DATA_TYPE_ATTR_VIOLATION = 2,
            KD_ERR_INVALID_MULTI_FIELD_INTERVAL_CONVERSION = 3,
            KD_ERR_STR_RIGHT_TRUNC_ERR = 4,
            KD_ERR_NUMERIC_VAL_OUT_OF_RANGE = 5,
            KD_ERR_INVALID_DATETIME_FORMAT = 6,
            KD_ERR_INVALID_DATE_FORMAT = 7,
            KD_ERR_INVALID_TIME_FORMAT = 8,
            KD_ERR_INVALID_TIMESTAMP_FORMAT = 9,
            KD_ERR_INVALID_DATETIME_VALUE = 10,
            KD_ERR_INVALID_DATE_VALUE = 11,
            KD_ERR_INVALID_TIME_VALUE = 12,
            KD_ERR_INVALID_TIMESTAMP_VALUE = 13,
            KD_ERR_INVALID_YEAR_MONTH_INTERVAL_VALUE = 14,
            KD_ERR_INVALID_DAY_HOUR_INTERVAL_VALUE = 15,
            KD_ERR_INVALID_DAY_MINUTE_INTERVAL_VALUE = 16,
            KD_ERR_INVALID_DAYSECOND_INTERVAL_VALUE = 17,
            KD_ERR_INVALID_HOUR_MINUTE_INTERVAL_VALUE = 18,
            KD_ERR_INVALID_HOUR_SECOND_INTERVAL_VALUE = 19,
            KD_ERR_INVALID_MINUTE_SECOND_INTERVAL_VALUE = 20,
            KD_ERR_INVALID_SECOND_INTERVAL_VALUE = 21,
            KD_ERR_INVALID_SINGLE_FIELD_INTERVAL_VALUE = 22,
            KD_ERR_INTERVAL_ARITH_OVERFLOW = 23,
            KD_ERR_DATETIME_FIELD_OVERFLOW = 24,
            KD_ERR_INTERVAL_FIELD_OVERFLOW = 25,
            KD_ERR_LEADING_PRECISION_EXCEEDED = 26,
            KD_ERR_FRACTIONAL_PRECISION_EXCEEDED = 27,
            KD_ERR_INVALID_CHAR_VAL_FOR_CAST = 28,
            KD_ERR_INVALID_GUID_VALUE = 29,
            KD_ERR_CONV_INVALID_DATA = 30,
            KD_ERR_CONV_LOGIC_ERROR = 31,
            KD_ERR_INVALID_ARG = 32,
            KD_ERR_INVALID_ARG_PARAM = 33,
            KD_ERR_INVALID_OPR = 34,
            KD_ERR_DATA_CONV_ALG_ERROR = 35,
            KD_ERR_DATA_CONV_NOT_SUPPORTED = 36,
            KD_ERR_DATA_CONV_ALG_NOT_SUPPORTED = 37,
            KD_ERR_SEMAPHORE_MAX_VALUE = 38,
            KD_ERR_SEMAPHORE_INIT = 39,
            KD_ERR_TDW_C_TYPE_NOT_FOUND = 40,
            KD_ERR_TDW_NUMERIC_ARITHMETIC = 41,
            KD_ERR_TDW_NUMERIC_OPERATION_ON_INVALID = 42,
            KD_ERR_TDW_NUMERIC_STRING = 43,
            KD_ERR_TDW_NUMERIC_VALUE_ERROR = 44,
            KD_ERR_TDW_NUMERIC_RANGE = 45,
            KD_ERR_TDW_SQL_TYPE_NOT_FOUND = 46,
            KD_ERR_UNEXPECTED_BUFFER_END = 47,
            KD_ERR_DETECTED_BUFFER_DESCRIPTOR_LOOP = 48,
            KD_ERR_CANNOT_GENERATE_HANDLE = 49,
            KD_ERR_WARNING_LISTENER_NOT_VALID = 50,
            KD_ERR_PREC_LESS_THAN_ZERO = 51,
            KD_ERR_PREC_EXCEEDED = 52,
            KD_ERR_SCALE_LESS_THAN_ZERO = 53,
            KD_ERR_HANDLE_INSERTION_FAILED = 54,
            KD_ERR_INVALID_SQL_TDW_TYPE = 55,
            KD_ERR_INVALID_SQL_TYPE = 56,
            KD_ERR_INVALID_PARAM_SQL_TYPE = 57,
            KD_ERR_OUT_OF_MEMORY = 58,
            KD_ERR_OUT_OF_MEM_TO_SERIALIZE = 59,
            KD_ERR_IS_AUTH_FAILED = 60,
            KD_ERR_IS_ACQUIRE_CRED_FAILED = 61,
            KD_ERR_GSSAPI_DELAY_LOAD_FAILED = 62,
            KD_ERR_THREAD_IMPERSONATION_FAILED = 63,
            KD_ERR_FAILED_GET_USERNAME = 64,
            KD_ERR_SEC_CONTEXT_IN_PROGRESS = 65,
            KD_ERR_NO_SECURITY_API = 66,
            KD_ERR_INVALID_NUMERIC = 67,
            KD_ERR_LIB_LOAD = 68,
            KD_ERR_LIBS_LOAD = 69,
            KD_ERR_LIB_FCT_LOAD = 70,
            KD_ERR_SWAP_FILE_ENCRYPT_ERR = 71,
            KD_ERR_SWAP_LIMIT_ERR = 72,
            KD_ERR_SWAP_WRITE_ERROR = 73,
            KD_ERR_PARSE_CONN_STR = 74,
            KD_ERR_CHECK_VALIDITY_FAILED = 75,
            KD_ERR_ICU = 76,
            KD_ERR_LOAD_FCT_MAIN_PROC = 77,
            KD_ERR_PROCESS_HANDLE = 78,
            KD_ERR_MIN = 0,
            KD_ERR_MAX = 78
        };

        class SupportError
        {
        public:
            explicit SupportError(SupportErrorType in_errType);

            DiagState GetDiagState() const { return m_diagState; }
            kadro_wstring const& GetMsgKey() const { return m_msgKey; }
            long long GetRowNumber() const { return m_rowNumber; }
            int GetColNumber() const { return m_colNumber; }

        private:
            DiagState m_diagState;
            long long m_rowNumber;
            int m_colNumber;
            kadro_wstring m_msgKey;
        };
    }
}

#endif
