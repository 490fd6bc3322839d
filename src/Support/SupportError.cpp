/*
 * Maps each kind of support error to the diagnostic state and message key reported for it. A
 * constant table holds one row per kind, and the SupportError constructor uses the kind itself as
 * the index, so the order of the rows is part of the contract with the enumeration. The object
 * carries only the state, the key, and a row and column number; the exception classes read these
 * to build their diagnostic. Adding, removing or moving a kind means changing the enumeration and
 * the table together.
 */
#include "Support/SupportError.h"

#include "Support/KadroAssert.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Made of enumerators and a pointer to a literal only, so the table is filled in
            // before any code runs. A SupportError can therefore be built even while another
            // source's static objects are being constructed. A string class as a member would give
            // the table a run-time initialisation whose order against other sources is not fixed.
            struct SupportErrorRecord
            {
                // Repeats the row's own index. The lookup does not need it, but it lets the
                // constructor notice a row in the wrong place. Without it, swapping the date and
                // time format rows would go unseen by state, since both carry 33, and only the
                // message would be wrong.
                SupportErrorType m_errType;
                // Given as a number cast to DiagState, with the matching SQLSTATE in the comment
                // beside the row; the compiler compares neither, so change both together. Many
                // kinds may share one state: 33 stands for 22007 in all the invalid datetime and
                // interval value rows. The same event can also have two rows: right truncation is
                // 4 (01004, a warning) or 30 (22001, an error).
                DiagState m_diagState;
                // Names the message and is not its text. It is looked up together with the
                // component SUPPORT_ERROR, so two kinds that share a state, such as
                // OutOfMemoryError and OutOfMemToSerialize under HY013, can still be told apart by
                // their messages.
                char const* m_msgKey;
            };

            // One row per kind, in value order; every key belongs to component SUPPORT_ERROR.
            const SupportErrorRecord s_supportErrors[KD_ERR_MAX + 1] = {
                {KD_ERR_STR_RIGHT_TRUNC, static_cast<DiagState>(4), "StrRightTrunc"},     // 01004
                {KD_ERR_FRACTIONAL_TRUNC, static_cast<DiagState>(12), "FractionalTrunc"}, // 01S07
                {KD_ERR_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, static_cast<DiagState>(18),
                 "RestrictedDataTypeAttrViolation"}, // 07006
                {KD_ERR_INVALID_MULTI_FIELD_INTERVAL_CONVERSION, static_cast<DiagState>(18),
                 "InvalidMultiFieldIntervalConversion"},                                                 // 07006
                {KD_ERR_STR_RIGHT_TRUNC_ERR, static_cast<DiagState>(30), "StrRightTruncErr"},            // 22001
                {KD_ERR_NUMERIC_VAL_OUT_OF_RANGE, static_cast<DiagState>(32), "NumericValOutOfRange"},   // 22003
                {KD_ERR_INVALID_DATETIME_FORMAT, static_cast<DiagState>(33), "InvalidDatetimeFormat"},   // 22007
                {KD_ERR_INVALID_DATE_FORMAT, static_cast<DiagState>(33), "InvalidDateFormat"},           // 22007
                {KD_ERR_INVALID_TIME_FORMAT, static_cast<DiagState>(33), "InvalidTimeFormat"},           // 22007
                {KD_ERR_INVALID_TIMESTAMP_FORMAT, static_cast<DiagState>(33), "InvalidTimestampFormat"}, // 22007
                {KD_ERR_INVALID_DATETIME_VALUE, static_cast<DiagState>(33), "InvalidDatetimeValue"},     // 22007
                {KD_ERR_INVALID_DATE_VALUE, static_cast<DiagState>(33), "InvalidDateValue"},             // 22007
                {KD_ERR_INVALID_TIME_VALUE, static_cast<DiagState>(33), "InvalidTimeValue"},             // 22007
                {KD_ERR_INVALID_TIMESTAMP_VALUE, static_cast<DiagState>(33), "InvalidTimestampValue"},   // 22007
                {KD_ERR_INVALID_YEAR_MONTH_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidYearMonthIntervalValue"}, // 22007
                {KD_ERR_INVALID_DAY_HOUR_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidDayHourIntervalValue"}, // 22007
                {KD_ERR_INVALID_DAY_MINUTE_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidDayMinuteIntervalValue"}, // 22007
                {KD_ERR_INVALID_DAYSECOND_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidDaySecondIntervalValue"}, // 22007
                {KD_ERR_INVALID_HOUR_MINUTE_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidHourMinuteIntervalValue"}, // 22007
                {KD_ERR_INVALID_HOUR_SECOND_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidHourSecondIntervalValue"}, // 22007
                {KD_ERR_INVALID_MINUTE_SECOND_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidMinuteSecondIntervalValue"}, // 22007
                {KD_ERR_INVALID_SECOND_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidSecondIntervalValue"}, // 22007
                {KD_ERR_INVALID_SINGLE_FIELD_INTERVAL_VALUE, static_cast<DiagState>(33),
                 "InvalidSingleFieldIntervalValue"},                                                         // 22007
                {KD_ERR_INTERVAL_ARITH_OVERFLOW, static_cast<DiagState>(34), "IntervalArithOverflow"},       // 22008
                {KD_ERR_DATETIME_FIELD_OVERFLOW, static_cast<DiagState>(34), "DatetimeFieldOverflow"},       // 22008
                {KD_ERR_INTERVAL_FIELD_OVERFLOW, static_cast<DiagState>(36), "IntervalFieldOverflow"},       // 22015
                {KD_ERR_LEADING_PRECISION_EXCEEDED, static_cast<DiagState>(36), "LeadingPrecisionExceeded"}, // 22015
                {KD_ERR_FRACTIONAL_PRECISION_EXCEEDED, static_cast<DiagState>(36),
                 "FractionalPrecisionExceeded"},                                                         // 22015
                {KD_ERR_INVALID_CHAR_VAL_FOR_CAST, static_cast<DiagState>(37), "InvalidCharValForCast"}, // 22018
                {KD_ERR_INVALID_GUID_VALUE, static_cast<DiagState>(37), "InvalidGuidValue"},             // 22018
                {KD_ERR_CONV_INVALID_DATA, static_cast<DiagState>(63), "ConvInvalidData"},               // HY000
                {KD_ERR_CONV_LOGIC_ERROR, static_cast<DiagState>(63), "ConvLogicError"},                 // HY000
                {KD_ERR_INVALID_ARG, static_cast<DiagState>(63), "InvalidArgument"},                     // HY000
                {KD_ERR_INVALID_ARG_PARAM, static_cast<DiagState>(63), "InvalidArgumentParam"},          // HY000
                {KD_ERR_INVALID_OPR, static_cast<DiagState>(63), "InvalidOperation"},                    // HY000
                {KD_ERR_DATA_CONV_ALG_ERROR, static_cast<DiagState>(63), "DataConvAlgorithmError"},      // HY000
                {KD_ERR_DATA_CONV_NOT_SUPPORTED, static_cast<DiagState>(63), "DataConvNotSupported"},    // HY000
                {KD_ERR_DATA_CONV_ALG_NOT_SUPPORTED, static_cast<DiagState>(63),
                 "DataConvAlgorithmNotSupported"},                                                        // HY000
                {KD_ERR_SEMAPHORE_MAX_VALUE, static_cast<DiagState>(63), "ErrSemaphoreMaxValue"},         // HY000
                {KD_ERR_SEMAPHORE_INIT, static_cast<DiagState>(63), "ErrSemaphoreInit"},                  // HY000
                {KD_ERR_TDW_C_TYPE_NOT_FOUND, static_cast<DiagState>(63), "TDWTypeNotFoundForCType"},     // HY000
                {KD_ERR_TDW_NUMERIC_ARITHMETIC, static_cast<DiagState>(63), "TDWNumericArithmeticError"}, // HY000
                {KD_ERR_TDW_NUMERIC_OPERATION_ON_INVALID, static_cast<DiagState>(63),
                 "TDWNumericOperationOnInvalid"},                                                         // HY000
                {KD_ERR_TDW_NUMERIC_STRING, static_cast<DiagState>(37), "TDWNumericStringError"},         // 22018
                {KD_ERR_TDW_NUMERIC_VALUE_ERROR, static_cast<DiagState>(63), "TDWNumericValueError"},     // HY000
                {KD_ERR_TDW_NUMERIC_RANGE, static_cast<DiagState>(63), "TDWNumericOutOfRangeError"},      // HY000
                {KD_ERR_TDW_SQL_TYPE_NOT_FOUND, static_cast<DiagState>(63), "TDWTypeNotFoundForSqlType"}, // HY000
                {KD_ERR_UNEXPECTED_BUFFER_END, static_cast<DiagState>(63), "UnexpectedBufferEnd"},        // HY000
                {KD_ERR_DETECTED_BUFFER_DESCRIPTOR_LOOP, static_cast<DiagState>(63),
                 "DetectedBufferDescriptorLoop"},                                                              // HY000
                {KD_ERR_CANNOT_GENERATE_HANDLE, static_cast<DiagState>(63), "CannotGenerateHandle"},           // HY000
                {KD_ERR_WARNING_LISTENER_NOT_VALID, static_cast<DiagState>(63), "WarningListenerNotValid"},    // HY000
                {KD_ERR_PREC_LESS_THAN_ZERO, static_cast<DiagState>(63), "PrecLessThanZero"},                  // HY000
                {KD_ERR_PREC_EXCEEDED, static_cast<DiagState>(63), "MaxPrecisionExceeded"},                    // HY000
                {KD_ERR_SCALE_LESS_THAN_ZERO, static_cast<DiagState>(63), "ScaleLessThanZero"},                // HY000
                {KD_ERR_HANDLE_INSERTION_FAILED, static_cast<DiagState>(63), "HandleInsertionFailed"},         // HY000
                {KD_ERR_INVALID_SQL_TDW_TYPE, static_cast<DiagState>(63), "SQLTDWTypeNotSupported"},           // HY000
                {KD_ERR_INVALID_SQL_TYPE, static_cast<DiagState>(63), "SQLTypeNotSupported"},                  // HY000
                {KD_ERR_INVALID_PARAM_SQL_TYPE, static_cast<DiagState>(66), "InvalidParamSqlDataType"},        // HY004
                {KD_ERR_OUT_OF_MEMORY, static_cast<DiagState>(73), "OutOfMemoryError"},                        // HY013
                {KD_ERR_OUT_OF_MEM_TO_SERIALIZE, static_cast<DiagState>(73), "OutOfMemToSerialize"},           // HY013
                {KD_ERR_IS_AUTH_FAILED, static_cast<DiagState>(63), "IntegratedSecurityAuthFailed"},           // HY000
                {KD_ERR_IS_ACQUIRE_CRED_FAILED, static_cast<DiagState>(63), "FailedToAcquireCredentials"},     // HY000
                {KD_ERR_GSSAPI_DELAY_LOAD_FAILED, static_cast<DiagState>(63), "GSSAPILoadFailed"},             // HY000
                {KD_ERR_THREAD_IMPERSONATION_FAILED, static_cast<DiagState>(63), "ThreadImpersonationFailed"}, // HY000
                {KD_ERR_FAILED_GET_USERNAME, static_cast<DiagState>(63), "FailedToGetUsername"},               // HY000
                {KD_ERR_SEC_CONTEXT_IN_PROGRESS, static_cast<DiagState>(63), "SecurityContextInProgress"},     // HY000
                {KD_ERR_NO_SECURITY_API, static_cast<DiagState>(63), "NoSecurityAPI"},                         // HY000
                {KD_ERR_INVALID_NUMERIC, static_cast<DiagState>(63), "InvalidNumeric"},                        // HY000
                {KD_ERR_LIB_LOAD, static_cast<DiagState>(63), "LibLoadErr"},                                   // HY000
                {KD_ERR_LIBS_LOAD, static_cast<DiagState>(63), "LibsLoadErr"},                                 // HY000
                {KD_ERR_LIB_FCT_LOAD, static_cast<DiagState>(63), "LibFunctLoadErr"},                          // HY000
                {KD_ERR_SWAP_FILE_ENCRYPT_ERR, static_cast<DiagState>(63), "SwapFileEncryptErr"},              // HY000
                {KD_ERR_SWAP_LIMIT_ERR, static_cast<DiagState>(63), "SwapLimitErr"},                           // HY000
                {KD_ERR_SWAP_WRITE_ERROR, static_cast<DiagState>(63), "SwapWriteError"},                       // HY000
                {KD_ERR_PARSE_CONN_STR, static_cast<DiagState>(63), "InvalidConnStr"},                         // HY000
                {KD_ERR_CHECK_VALIDITY_FAILED, static_cast<DiagState>(63), "CheckValidityFailed"},             // HY000
                {KD_ERR_ICU, static_cast<DiagState>(63), "ICUError"},                                          // HY000
                {KD_ERR_LOAD_FCT_MAIN_PROC, static_cast<DiagState>(63), "MainProcFunctLoadErr"},               // HY000
                {KD_ERR_PROCESS_HANDLE, static_cast<DiagState>(63), "ProcessHandleError"},                     // HY000
            };
        }

        // Takes everything but the position from the table. For KD_ERR_IS_AUTH_FAILED, which the
        // security context throws, the row gives state 63 (HY000) and the key
        // "IntegratedSecurityAuthFailed". No row or column is passed in, so both are stored as -1
        // and travel in that form into the exception. The state starts as DIAG_INVALID and is
        // replaced in the body.
        SupportError::SupportError(SupportErrorType in_errType) :
            m_diagState(DIAG_INVALID), m_rowNumber(-1), m_colNumber(-1)
        {
            // Both range checks must stay ahead of the lookup, because the kind is used as an
            // array index with no further conversion. KD_ERR_MAX itself is a valid kind: the table
            // has KD_ERR_MAX + 1 rows, so the highest index is the last row.
            KD_ASSERT(in_errType >= KD_ERR_MIN);
            KD_ASSERT(in_errType <= KD_ERR_MAX);
            // A direct index and not a search, so the cost is the same for each kind. Index 0
            // reads the KD_ERR_STR_RIGHT_TRUNC row and index 6 the KD_ERR_INVALID_DATETIME_FORMAT
            // row. The reference points into static storage and stays valid.
            SupportErrorRecord const& rec = s_supportErrors[in_errType];
            // Guards the row order. If the table has fewer rows than its declared size, the
            // language fills the rest with zeros and a null key, and such a row fails this
            // comparison for any kind above 0. Too many rows do not compile.
            KD_ASSERT(rec.m_errType == in_errType);
            m_diagState = rec.m_diagState;
            // The literal is turned into a kadro_wstring only here, when an error is really being
            // reported, so the table itself holds no string objects.
            m_msgKey = kadro_wstring(rec.m_msgKey);
            // Checks the value that came from the table, not the one set in the initialiser list:
            // a row that names DIAG_INVALID would otherwise reach the caller as a diagnostic
            // without a usable state.
            KD_ASSERT(DIAG_INVALID != m_diagState);
        }
    }
}
