#ifndef KADRO_SUPPORT_ERROREXCEPTION_H
#define KADRO_SUPPORT_ERROREXCEPTION_H

#include "Support/DiagState.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/SQLState.h"
#include "Support/SharedPtr.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class IMessageSource;
        class ILogger;

        /// The one way failures travel below the ODBC boundary: a diagnostic state or custom
        /// SQLSTATE and a diagnostic that is turned into text late, in the reader's locale.
        class ErrorException
        {
        public:
            /// Pre-formatted text (the flag only selects this form).
            ErrorException(bool in_preformatted, DiagState in_diagState, int in_nativeErrorCode,
                           kadro_wstring const& in_text, long long in_rowNumber = -1, int in_columnNumber = -1);
            ErrorException(bool in_preformatted, SQLState const& in_state, int in_nativeErrorCode,
                           kadro_wstring const& in_text, long long in_rowNumber = -1, int in_columnNumber = -1);
            ErrorException(DiagState in_diagState, int in_componentId, kadro_wstring const& in_key,
                           long long in_rowNumber = -1, int in_columnNumber = -1);
            ErrorException(DiagState in_diagState, int in_componentId, kadro_wstring const& in_key,
                           std::vector<kadro_wstring> const& in_parameters, long long in_rowNumber = -1,
                           int in_columnNumber = -1);
            ErrorException(SQLState const& in_state, int in_componentId, kadro_wstring const& in_key,
                           long long in_rowNumber = -1, int in_columnNumber = -1);
            ErrorException(SQLState const& in_state, int in_componentId, kadro_wstring const& in_key,
                           std::vector<kadro_wstring> const& in_parameters, long long in_rowNumber = -1,
                           int in_columnNumber = -1);
            ErrorException(DiagState in_diagState, LocalizableDiagnostic const& in_diagnostic,
                           long long in_rowNumber = -1, int in_columnNumber = -1);
            ErrorException(ErrorException const& in_other);
            ErrorException& operator=(ErrorException const& in_other) = default;

            virtual ~ErrorException();

            DiagState GetStateKey() const { return m_diagState; }
            bool HasCustomState() const { return m_customState.IsSet(); }
            SQLState GetCustomState() const { return m_customState; }
            /// The custom state when set, else the table entry of the diagnostic state.
            SQLState GetSQLState() const;

            int GetComponentId() const { return m_diagnostic.GetComponentID(); }
            kadro_wstring GetMessageKeyOrText() const;
            kadro_wstring& GetMessageKeyOrText(kadro_wstring& out_text) const;
            bool HasPreformattedMessage() const { return !m_messageText.IsNull(); }
            bool HasMessageParams() const { return !m_diagnostic.GetMessageParameters().empty(); }
            std::vector<kadro_wstring> const& GetMessageParams() const;
            LocalizableDiagnostic const& GetDiagnostic() const { return m_diagnostic; }

            long long GetRowNumber() const { return m_rowNumber; }
            int GetColumnNumber() const { return m_columnNumber; }
            void SetRowNumber(long long in_rowNumber, bool in_override = false);
            void SetColumnNumber(int in_columnNumber, bool in_override = false);

            void LoadMessage(IMessageSource* in_source, std::string const& in_locale);
            kadro_wstring GetMessageText(IMessageSource* in_source, std::string const& in_locale);
            kadro_wstring GetMessageText(SharedPtr<IMessageSource> const& in_source, std::string const& in_locale);
            int GetNativeErrorCode(IMessageSource* in_source, std::string const& in_locale);

            /// Text for logs and traces.
            kadro_wstring ToString() const;

            // Describe the exception being handled; call only inside a handler.
            static kadro_wstring GetCurrentExceptionMessage(IMessageSource* in_source, std::string const& in_locale);
            static kadro_wstring GetCurrentExceptionMessage();
            /// GetCurrentExceptionMessage in UTF-8 as a log or trace may show it: what a server
            /// message quotes back of the statement or of a value masked (ServerMessageLog::Masked).
            static std::string GetCurrentExceptionLogText();
            static LocalizableDiagnostic GetCurrentExceptionLocalizableDiagnostic();
            static ErrorException GetCurrentExceptionAsErrorException(int in_componentId);
            /// Logs (at error level) and traces the exception being handled.
            static void LogCurrentException(ILogger& in_logger, char const* in_namespaceName, char const* in_className,
                                            char const* in_functionName);

        private:
            DiagState m_diagState;
            SQLState m_customState;
            int m_nativeErrorCode;
            kadro_wstring m_messageText;
            mutable std::vector<kadro_wstring> m_messageParams;
            LocalizableDiagnostic m_diagnostic;
            long long m_rowNumber;
            int m_columnNumber;
        };

        namespace Impl
        {
            /// One level-1 trace line "Exception: %s" with the exception's text.
            void TraceError(char const* in_functionName, char const* in_fileName, int in_line,
                            ErrorException const& in_exception);
            /// One level-1 trace line formatted printf-style.
            void TraceError(char const* in_functionName, char const* in_fileName, int in_line, char const* in_format,
                            ...) __attribute__((format(printf, 4, 5)));
            void Trace(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                       char const* in_format, ...) __attribute__((format(printf, 5, 6)));
        }
    }
}

#endif
