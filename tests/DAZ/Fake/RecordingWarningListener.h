#ifndef KADRO_TESTS_DAZ_FAKE_RECORDINGWARNINGLISTENER_H
#define KADRO_TESTS_DAZ_FAKE_RECORDINGWARNINGLISTENER_H

#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/IWarningListener.h"
#include "Support/SQLState.h"

#include <mutex>
#include <string>
#include <vector>

namespace KadroFake
{
    /// One diagnostic a listener received, as an ErrorException (a warning keeps the state it was
    /// posted with).
    struct PostedDiagnostic
    {
        bool isError;
        Kadro::Support::ErrorException diagnostic;

        /// The message key, or the text of a pre-formatted diagnostic, as UTF-8.
        std::string KeyOrText() const;
        std::string SqlState() const;
    };

    /// Stands in for a handle's diagnostics: keeps every error and warning posted, in order.
    /// Any thread may post.
    class RecordingWarningListener : public Kadro::Support::IWarningListener
    {
    public:
        RecordingWarningListener();

        std::string const& GetLocale() const override;

        void PostError(Kadro::Support::DiagState in_state, int in_componentId,
                       Kadro::Support::kadro_wstring const& in_key,
                       std::vector<Kadro::Support::kadro_wstring> const& in_parameters, int64_t in_row,
                       int32_t in_column) override;
        void PostError(Kadro::Support::DiagState in_state, int in_componentId,
                       Kadro::Support::kadro_wstring const& in_key, int64_t in_row, int32_t in_column) override;
        void PostError(Kadro::Support::SQLState in_state, int in_componentId,
                       Kadro::Support::kadro_wstring const& in_key,
                       std::vector<Kadro::Support::kadro_wstring> const& in_parameters, int64_t in_row,
                       int32_t in_column) override;
        void PostError(Kadro::Support::SQLState in_state, int in_componentId,
                       Kadro::Support::kadro_wstring const& in_key, int64_t in_row, int32_t in_column) override;
        void PostError(Kadro::Support::ErrorException& in_error) override;

        void PostPreformattedError(Kadro::Support::DiagState in_state, int in_nativeError,
                                   Kadro::Support::kadro_wstring const& in_text, int64_t in_row,
                                   int32_t in_column) override;
        void PostPreformattedError(Kadro::Support::SQLState in_state, int in_nativeError,
                                   Kadro::Support::kadro_wstring const& in_text, int64_t in_row,
                                   int32_t in_column) override;
        void PostPreformattedWarning(Kadro::Support::DiagState in_state, int in_nativeError,
                                     Kadro::Support::kadro_wstring const& in_text, int64_t in_row,
                                     int32_t in_column) override;
        void PostPreformattedWarning(Kadro::Support::SQLState in_state, int in_nativeError,
                                     Kadro::Support::kadro_wstring const& in_text, int64_t in_row,
                                     int32_t in_column) override;

        void PostWarning(Kadro::Support::DiagState in_state, int in_componentId,
                         Kadro::Support::kadro_wstring const& in_key, int64_t in_row, int32_t in_column) override;
        void PostWarning(Kadro::Support::SQLState in_state, int in_componentId,
                         Kadro::Support::kadro_wstring const& in_key, int64_t in_row, int32_t in_column) override;
        void PostWarning(Kadro::Support::DiagState in_state, int in_componentId,
                         Kadro::Support::kadro_wstring const& in_key,
                         std::vector<Kadro::Support::kadro_wstring> const& in_parameters, int64_t in_row,
                         int32_t in_column) override;
        void PostWarning(Kadro::Support::SQLState in_state, int in_componentId,
                         Kadro::Support::kadro_wstring const& in_key,
                         std::vector<Kadro::Support::kadro_wstring> const& in_parameters, int64_t in_row,
                         int32_t in_column) override;
        void PostWarning(Kadro::Support::ErrorException& in_error, Kadro::Support::DiagState in_state) override;
        void PostWarning(Kadro::Support::ErrorException& in_error, Kadro::Support::SQLState in_state) override;

        void SetLocale(std::string const& in_locale) override;

        std::vector<PostedDiagnostic> Posted() const;
        std::vector<PostedDiagnostic> Errors() const;
        std::vector<PostedDiagnostic> Warnings() const;
        void Clear();

    private:
        void Add(bool in_isError, Kadro::Support::ErrorException const& in_diagnostic);

        mutable std::mutex m_lock;
        std::string m_locale;
        std::vector<PostedDiagnostic> m_posted;
    };
}

#endif
