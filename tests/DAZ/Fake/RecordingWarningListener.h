#ifndef KADRO_TESTS_DAZ_FAKE_RECORDINGWARNINGLISTENER_H
#define KADRO_TESTS_DAZ_FAKE_RECORDINGWARNINGLISTENER_H

#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/ForwardingWarningListener.h"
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
    class RecordingWarningListener : public Kadro::Support::ForwardingWarningListener
    {
    public:
        RecordingWarningListener();

        std::string const& GetLocale() const override;
        void SetLocale(std::string const& in_locale) override;

        std::vector<PostedDiagnostic> Posted() const;
        std::vector<PostedDiagnostic> Errors() const;
        std::vector<PostedDiagnostic> Warnings() const;
        void Clear();

    protected:
        void Forward(Kadro::Support::WarningPost const& in_post) override;

    private:
        mutable std::mutex m_lock;
        std::string m_locale;
        std::vector<PostedDiagnostic> m_posted;
    };
}

#endif
