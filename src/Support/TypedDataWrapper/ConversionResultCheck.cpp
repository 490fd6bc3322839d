// Checking a conversion result against a handle's warning listener.

#include "Support/FoundationToolsDecl.h"
#include "Support/IWarningListener.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "TDWThrow.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Zero counts as a number that is not known, so column 0 or row 0 yields the text
            // "Unknown"; other values, negative ones included, go through the number converter.
            kadro_wstring NumberOrUnknown(int64_t in_value)
            {
                return (0 == in_value) ? kadro_wstring("Unknown")
                                       : NumberConverter::ConvertIntNativeToWString(in_value);
            }
        }

        // Returns true once an error has been posted and false for a truncation warning; with
        // in_throwErrors set, an error leaves as an exception instead. A result with a custom
        // check is handed to CheckCustom, whose answer is returned unchanged.
        bool ConversionResult::Check(IWarningListener& io_listener, int32_t in_column, int64_t in_row,
                                     bool in_throwErrors) const
        {
            static const kadro_wstring s_numericOutOfRangeKey("NumericValOutOfRange");
            switch (m_conversionState)
            {
            case CONV_CUSTOM_CHECK:
                return CheckCustom(io_listener, in_column, in_row, in_throwErrors);

            case CONV_NUMERIC_OUT_OF_RANGE:
            case CONV_CUSTOM_STATE:
                // A custom state with this message key needs the same two parameters as the
                // built-in out-of-range state, column first and row second. Column 3 with row 0
                // gives the converted 3 followed by "Unknown". The two cases differ just in the
                // diagnostic state, m_customState or DIAG_22003.
                if (CONV_NUMERIC_OUT_OF_RANGE == m_conversionState || m_messageKey == s_numericOutOfRangeKey)
                {
                    KD_SUPPORT_ASSERT(!m_isPreformatted);
                    std::vector<kadro_wstring> parameters;
                    parameters.push_back(NumberOrUnknown(in_column));
                    parameters.push_back(NumberOrUnknown(in_row));
                    if (CONV_CUSTOM_STATE == m_conversionState)
                    {
                        if (in_throwErrors)
                        {
                            KDTHROW(ErrorException(m_customState, m_componentId, m_messageKey, parameters, in_row,
                                                   in_column));
                        }
                        io_listener.PostError(m_customState, m_componentId, m_messageKey, parameters, in_row,
                                              in_column);
                        return true;
                    }
                    if (in_throwErrors)
                    {
                        KDTHROW(ErrorException(DIAG_22003, m_componentId, m_messageKey, parameters, in_row, in_column));
                    }
                    io_listener.PostError(DIAG_22003, m_componentId, m_messageKey, parameters, in_row, in_column);
                    return true;
                }
                // The out-of-range state has returned or thrown above, so what arrives here is
                // CONV_CUSTOM_STATE, as this overload asserts.
                ProcessError(io_listener, in_column, in_row, in_throwErrors);
                return true;

            case CONV_STRING_TRUNCATION:
            case CONV_FRACTIONAL_TRUNCATION:
            {
                // Warnings are posted also when errors are thrown.
                DiagState state = GetDiagState(m_conversionState);
                // A preformatted result passes -1 where the other call passes m_componentId; both
                // ProcessError overloads follow the same convention.
                if (m_isPreformatted)
                {
                    io_listener.PostPreformattedWarning(state, -1, m_messageKey, in_row, in_column);
                }
                else
                {
                    io_listener.PostWarning(state, m_componentId, m_messageKey, in_row, in_column);
                }
                return false;
            }

            case CONV_RETRIEVAL_ERROR:
                // Throws whatever in_throwErrors says, so the listener gets no message for this
                // state.
                TDW_THROW_SUPPORT(KD_ERR_DATA_CONV_ALG_ERROR);

            default:
                break;
            }
            // States without a case of their own arrive here. CONV_LOGIC_ERROR and
            // CONV_CUSTOM_CHECK must enclose them in the enum order: a new state placed outside
            // that span ends in the abort unless the switch handles it.
            if (m_conversionState < CONV_LOGIC_ERROR || m_conversionState > CONV_CUSTOM_CHECK)
            {
                kadro_abort(__func__, __FILE__, __LINE__, "%s", "Should never get here.");
            }
            ProcessError(io_listener, GetDiagState(m_conversionState), in_column, in_row, in_throwErrors);
            return true;
        }

        // Either throws or posts, so an error is reported once. The caller supplies the diagnostic
        // state, which Check derives from the conversion state.
        void ConversionResult::ProcessError(IWarningListener& io_listener, DiagState in_diagState, int32_t in_column,
                                            int64_t in_row, bool in_throwErrors) const
        {
            if (in_throwErrors)
            {
                if (m_isPreformatted)
                {
                    KDTHROW(ErrorException(true, in_diagState, -1, m_messageKey, in_row, in_column));
                }
                KDTHROW(ErrorException(in_diagState, m_componentId, m_messageKey, in_row, in_column));
            }
            if (m_isPreformatted)
            {
                io_listener.PostPreformattedError(in_diagState, -1, m_messageKey, in_row, in_column);
            }
            else
            {
                io_listener.PostError(in_diagState, m_componentId, m_messageKey, in_row, in_column);
            }
        }

        // Makes the same choice as the other overload but takes the state from m_customState,
        // hence the assertion on the conversion state.
        void ConversionResult::ProcessError(IWarningListener& io_listener, int32_t in_column, int64_t in_row,
                                            bool in_throwErrors) const
        {
            KD_SUPPORT_ASSERT(CONV_CUSTOM_STATE == m_conversionState);
            if (in_throwErrors)
            {
                if (m_isPreformatted)
                {
                    KDTHROW(ErrorException(true, m_customState, -1, m_messageKey, in_row, in_column));
                }
                KDTHROW(ErrorException(m_customState, m_componentId, m_messageKey, in_row, in_column));
            }
            if (m_isPreformatted)
            {
                io_listener.PostPreformattedError(m_customState, -1, m_messageKey, in_row, in_column);
            }
            else
            {
                io_listener.PostError(m_customState, m_componentId, m_messageKey, in_row, in_column);
            }
        }
    }
}
