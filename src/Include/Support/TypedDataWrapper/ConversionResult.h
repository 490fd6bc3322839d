#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONRESULT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONRESULT_H

// The outcome of one value conversion: nothing, a warning or an error. Functors post pointers to
// shared, immutable results; the layer owning the ODBC handle checks them against its listener.

#include "Support/AutoPtr.h"
#include "Support/DiagState.h"
#include "Support/SQLState.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;

        enum ConversionState : int32_t
        {
            CONV_LOGIC_ERROR = 0,
            CONV_INVALID_DATETIME_FORMAT = 1,
            CONV_INVALID_DATETIME_VALUE = 2,
            CONV_DATETIME_FIELD_OVERFLOW = 3,
            CONV_INVALID_DATA = 4,
            CONV_NUMERIC_OUT_OF_RANGE = 5,
            CONV_INVALID_MULTI_FIELD_INTERVAL = 6,
            CONV_STRING_TRUNCATION = 7,
            CONV_STRING_TRUNCATION_ERR = 8,
            CONV_FRACTIONAL_TRUNCATION = 9,
            CONV_INTERVAL_FIELD_OVERFLOW = 10,
            CONV_INVALID_CHAR_VAL_FOR_CAST = 11,
            CONV_OUT_OF_MEMORY = 12,
            CONV_INDICATOR_VAR_NOT_SUPPLIED = 13,
            CONV_RETRIEVAL_ERROR = 14,
            CONV_CUSTOM_STATE = 15,
            CONV_CUSTOM_CHECK = 16
        };

        enum TypeConversionOverflowSpecifier : int32_t
        {
            CONV_OVERFLOW_TOO_LARGE = 0,
            CONV_OVERFLOW_TOO_SMALL = 1,
            CONV_OVERFLOW_INVALID = 2
        };

        enum TypeConversionFractionalTruncationSpecifier : int32_t
        {
            CONV_FRACTIONAL_ROUNDED_UP = 0,
            CONV_FRACTIONAL_ROUNDED_DOWN = 1,
            CONV_FRACTIONAL_INVALID = 2
        };

        class ConversionResult
        {
        public:
            /// Tag of the copy that results with a custom check make of themselves in Clone.
            struct AllowCustomCheck
            {
            };

            ConversionResult(const kadro_wstring& in_messageKey, bool in_isPreformatted, int32_t in_componentId,
                             ConversionState in_state,
                             TypeConversionOverflowSpecifier in_overflow = CONV_OVERFLOW_INVALID,
                             TypeConversionFractionalTruncationSpecifier in_fractional = CONV_FRACTIONAL_INVALID);
            /// A CONV_CUSTOM_STATE result reported with its own SQLSTATE.
            ConversionResult(const kadro_wstring& in_messageKey, bool in_isPreformatted, int32_t in_componentId,
                             const SQLState& in_customState);
            /// Copying a CONV_CUSTOM_CHECK result this way is a programming error: use Clone.
            ConversionResult(const ConversionResult& in_other);
            ConversionResult(const ConversionResult& in_other, AllowCustomCheck);
            ConversionResult& operator=(const ConversionResult&) = delete;

            virtual ~ConversionResult();

            /// A new heap copy; the caller owns it.
            virtual AutoPtr<ConversionResult> Clone() const;

            /// Posts the result as a warning (returns false) or an error (returns true; thrown as an
            /// ErrorException when in_throwErrors is set).
            bool Check(IWarningListener& io_listener, int32_t in_column, int64_t in_row, bool in_throwErrors) const;

            /// The hook of CONV_CUSTOM_CHECK.
            virtual bool CheckCustom(IWarningListener& io_listener, int32_t in_column, int64_t in_row,
                                     bool in_throwErrors) const;

            void ProcessError(IWarningListener& io_listener, DiagState in_diagState, int32_t in_column, int64_t in_row,
                              bool in_throwErrors) const;
            /// For CONV_CUSTOM_STATE: the result's own SQLSTATE.
            void ProcessError(IWarningListener& io_listener, int32_t in_column, int64_t in_row,
                              bool in_throwErrors) const;

            const kadro_wstring& GetMessageKey() const { return m_messageKey; }
            bool IsPreformatted() const { return m_isPreformatted; }
            int32_t GetComponentId() const { return m_componentId; }
            ConversionState GetConversionState() const { return m_conversionState; }
            TypeConversionOverflowSpecifier GetOverflowSpecifier() const { return m_overflowSpecifier; }
            TypeConversionFractionalTruncationSpecifier GetFractionalSpecifier() const { return m_fractionalSpecifier; }
            const SQLState& GetCustomState() const { return m_customState; }

            /// The diagnostic state Check posts for a state (DIAG_INVALID for states 14 to 16).
            static DiagState GetDiagState(ConversionState in_state);

            // Shared results: never delete them.
            static const ConversionResult* MAKE_DATETIME_FIELD_OVERFLOW();
            static const ConversionResult* MAKE_STRING_TRUNCATION();
            static const ConversionResult* MAKE_STRING_TRUNCATION_ERR();
            static const ConversionResult* MAKE_INVALID_LEADING_PRECISION();
            static const ConversionResult* MAKE_INVALID_FRACTIONAL_PRECISION();
            static const ConversionResult* MAKE_INVALID_CHAR_VAL_FOR_CAST();
            static const ConversionResult* MAKE_INDICATOR_VAR_NOT_SUPPLIED();
            static const ConversionResult* MAKE_NUMERIC_OUT_OF_RANGE(TypeConversionOverflowSpecifier in_overflowInfo);
            static const ConversionResult*
            MAKE_FRACTIONAL_TRUNCATION(TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo);
            static const ConversionResult*
            MAKE_INTERVAL_FIELD_OVERFLOW(TypeConversionOverflowSpecifier in_overflowInfo);

            // Owned copies of the shared results.
            static AutoPtr<ConversionResult> DATETIME_FIELD_OVERFLOW_CONV_RESULT();
            static AutoPtr<ConversionResult> STRING_TRUNCATION_CONV_RESULT();
            static AutoPtr<ConversionResult> INVALID_LEADING_PRECISION_CONV_RESULT();
            static AutoPtr<ConversionResult>
            NUMERIC_OUT_OF_RANGE_CONV_RESULT(TypeConversionOverflowSpecifier in_overflowInfo);
            static AutoPtr<ConversionResult>
            FRACTIONAL_TRUNCATION_CONV_RESULT(TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo);
            static AutoPtr<ConversionResult>
            INTERVAL_FIELD_OVERFLOW_CONV_RESULT(TypeConversionOverflowSpecifier in_overflowInfo);
            static AutoPtr<ConversionResult> INVALID_CHAR_VAL_FOR_CAST();
            static AutoPtr<ConversionResult> INVALID_MULTI_FIELD_INTERVAL_CONVERSION();

        private:
            kadro_wstring m_messageKey;
            bool m_isPreformatted;
            int32_t m_componentId;
            ConversionState m_conversionState;
            TypeConversionOverflowSpecifier m_overflowSpecifier;
            TypeConversionFractionalTruncationSpecifier m_fractionalSpecifier;
            SQLState m_customState;
        };

        /// Where conversion functors post their results.
        class IConversionListener
        {
        public:
            virtual ~IConversionListener() {}
            virtual void Post(const ConversionResult& in_result) = 0;
        };
    }
}

#endif
