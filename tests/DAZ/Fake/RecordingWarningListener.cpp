#include "RecordingWarningListener.h"

namespace KadroFake
{
    using namespace Kadro::Support;

    namespace
    {
        /// The exception's diagnostic as a warning of another state.
        ErrorException Restated(ErrorException const& in_error, DiagState in_state)
        {
            if (in_error.HasPreformattedMessage())
            {
                return ErrorException(true, in_state, 0, in_error.GetMessageKeyOrText(), in_error.GetRowNumber(),
                                      in_error.GetColumnNumber());
            }
            return ErrorException(in_state, in_error.GetDiagnostic(), in_error.GetRowNumber(),
                                  in_error.GetColumnNumber());
        }

        ErrorException Restated(ErrorException const& in_error, SQLState in_state)
        {
            if (in_error.HasPreformattedMessage())
            {
                return ErrorException(true, in_state, 0, in_error.GetMessageKeyOrText(), in_error.GetRowNumber(),
                                      in_error.GetColumnNumber());
            }
            return ErrorException(in_state, in_error.GetComponentId(), in_error.GetMessageKeyOrText(),
                                  in_error.GetMessageParams(), in_error.GetRowNumber(), in_error.GetColumnNumber());
        }
    }

    std::string PostedDiagnostic::KeyOrText() const
    {
        return diagnostic.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
    }

    std::string PostedDiagnostic::SqlState() const
    {
        return diagnostic.GetSQLState().c_str();
    }

    RecordingWarningListener::RecordingWarningListener() : m_locale("en-US") {}

    std::string const& RecordingWarningListener::GetLocale() const
    {
        return m_locale;
    }

    void RecordingWarningListener::PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                             std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                             int32_t in_column)
    {
        Add(true, ErrorException(in_state, in_componentId, in_key, in_parameters, in_row, in_column));
    }

    void RecordingWarningListener::PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                             int64_t in_row, int32_t in_column)
    {
        Add(true, ErrorException(in_state, in_componentId, in_key, in_row, in_column));
    }

    void RecordingWarningListener::PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                             std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                             int32_t in_column)
    {
        Add(true, ErrorException(in_state, in_componentId, in_key, in_parameters, in_row, in_column));
    }

    void RecordingWarningListener::PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                             int64_t in_row, int32_t in_column)
    {
        Add(true, ErrorException(in_state, in_componentId, in_key, in_row, in_column));
    }

    void RecordingWarningListener::PostError(ErrorException& in_error)
    {
        Add(true, in_error);
    }

    void RecordingWarningListener::PostPreformattedError(DiagState in_state, int in_nativeError,
                                                         kadro_wstring const& in_text, int64_t in_row,
                                                         int32_t in_column)
    {
        Add(true, ErrorException(true, in_state, in_nativeError, in_text, in_row, in_column));
    }

    void RecordingWarningListener::PostPreformattedError(SQLState in_state, int in_nativeError,
                                                         kadro_wstring const& in_text, int64_t in_row,
                                                         int32_t in_column)
    {
        Add(true, ErrorException(true, in_state, in_nativeError, in_text, in_row, in_column));
    }

    void RecordingWarningListener::PostPreformattedWarning(DiagState in_state, int in_nativeError,
                                                           kadro_wstring const& in_text, int64_t in_row,
                                                           int32_t in_column)
    {
        Add(false, ErrorException(true, in_state, in_nativeError, in_text, in_row, in_column));
    }

    void RecordingWarningListener::PostPreformattedWarning(SQLState in_state, int in_nativeError,
                                                           kadro_wstring const& in_text, int64_t in_row,
                                                           int32_t in_column)
    {
        Add(false, ErrorException(true, in_state, in_nativeError, in_text, in_row, in_column));
    }

    void RecordingWarningListener::PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                               int64_t in_row, int32_t in_column)
    {
        Add(false, ErrorException(in_state, in_componentId, in_key, in_row, in_column));
    }

    void RecordingWarningListener::PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                               int64_t in_row, int32_t in_column)
    {
        Add(false, ErrorException(in_state, in_componentId, in_key, in_row, in_column));
    }

    void RecordingWarningListener::PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                               std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                               int32_t in_column)
    {
        Add(false, ErrorException(in_state, in_componentId, in_key, in_parameters, in_row, in_column));
    }

    void RecordingWarningListener::PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                               std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                               int32_t in_column)
    {
        Add(false, ErrorException(in_state, in_componentId, in_key, in_parameters, in_row, in_column));
    }

    void RecordingWarningListener::PostWarning(ErrorException& in_error, DiagState in_state)
    {
        Add(false, Restated(in_error, in_state));
    }

    void RecordingWarningListener::PostWarning(ErrorException& in_error, SQLState in_state)
    {
        Add(false, Restated(in_error, in_state));
    }

    void RecordingWarningListener::SetLocale(std::string const& in_locale)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_locale = in_locale;
    }

    std::vector<PostedDiagnostic> RecordingWarningListener::Posted() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_posted;
    }

    std::vector<PostedDiagnostic> RecordingWarningListener::Errors() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<PostedDiagnostic> errors;
        for (PostedDiagnostic const& posted : m_posted)
        {
            if (posted.isError)
            {
                errors.push_back(posted);
            }
        }
        return errors;
    }

    std::vector<PostedDiagnostic> RecordingWarningListener::Warnings() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<PostedDiagnostic> warnings;
        for (PostedDiagnostic const& posted : m_posted)
        {
            if (!posted.isError)
            {
                warnings.push_back(posted);
            }
        }
        return warnings;
    }

    void RecordingWarningListener::Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_posted.clear();
    }

    void RecordingWarningListener::Add(bool in_isError, ErrorException const& in_diagnostic)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_posted.push_back(PostedDiagnostic{in_isError, in_diagnostic});
    }
}
