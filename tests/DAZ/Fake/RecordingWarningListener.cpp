/*
 * Stores posted diagnostics for tests to read back. Forward turns a post into an ErrorException
 * and appends it with its error flag; Posted, Errors and Warnings hand out copies in posting
 * order, and the latter two split the same list by that flag. One mutex guards the list.
 */
#include "RecordingWarningListener.h"

namespace KadroFake
{
    using namespace Kadro::Support;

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
        // The lock is held for the whole loop, because a post from another thread could reallocate
        // the vector during the iteration. The mutex is not recursive, so Posted must not be
        // called from here.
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

    void RecordingWarningListener::Forward(WarningPost const& in_post)
    {
        // Converted before the lock is taken, so other threads wait only for the append.
        ErrorException const diagnostic = in_post.ToErrorException();
        std::lock_guard<std::mutex> guard(m_lock);
        m_posted.push_back(PostedDiagnostic{in_post.IsError(), diagnostic});
    }
}
