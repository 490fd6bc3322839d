/*
 * Holds back errors posted to a statement while attached and passes warnings straight through.
 * Attach saves the statement's current listener and registers this object in its place; Forward
 * then queues errors, and the batch either collects them with TakeErrors or lets Flush hand them
 * to the saved listener. Detach flushes before it restores that listener. Errors are queued only
 * while m_wrapped is set, which is why Flush can post through it without a null check.
 */
#include "InterceptingWarningListener.h"

#include "DAZ/IStatement.h"
#include "Support/KadroAssert.h"

#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        InterceptingWarningListener::InterceptingWarningListener(IStatement& in_statement) :
            m_statement(in_statement), m_wrapped(nullptr)
        {
        }

        InterceptingWarningListener::~InterceptingWarningListener() {}

        void InterceptingWarningListener::Attach()
        {
            CriticalSectionGuard guard(m_lock);
            // A second Attach without a Detach would save this object as its own target, so
            // m_wrapped must still be null here.
            KD_ASSERT(!m_wrapped);
            m_wrapped = m_statement.GetWarningListener();
            KD_ASSERT(m_wrapped);
            m_statement.RegisterWarningListener(this);
        }

        void InterceptingWarningListener::Detach()
        {
            CriticalSectionGuard guard(m_lock);
            KD_ASSERT(m_wrapped);
            // Flush posts through m_wrapped, so it has to run before the pointer is cleared; it
            // takes m_lock again, which the recursive lock permits.
            Flush();
            m_statement.RegisterWarningListener(m_wrapped);
            m_wrapped = nullptr;
        }

        void InterceptingWarningListener::Flush()
        {
            CriticalSectionGuard guard(m_lock);
            while (!m_errors.empty())
            {
                // The copy is needed because pop_back destroys the element, and popping before
                // posting keeps an error from being posted twice if PostError throws.
                ErrorException error(m_errors.back());
                m_errors.pop_back();
                m_wrapped->PostError(error);
            }
        }

        std::vector<ErrorException> InterceptingWarningListener::TakeErrors()
        {
            CriticalSectionGuard guard(m_lock);
            std::vector<ErrorException> errors;
            errors.swap(m_errors);
            return errors;
        }

        IWarningListener* InterceptingWarningListener::Target() const
        {
            if (nullptr != m_wrapped)
            {
                return m_wrapped;
            }
            // Detached, the statement has its own listener back; never post to ourselves.
            IWarningListener* own = m_statement.GetWarningListener();
            return (this == own) ? nullptr : own;
        }

        void InterceptingWarningListener::Forward(WarningPost const& in_post)
        {
            CriticalSectionGuard guard(m_lock);
            if (in_post.IsError() && (nullptr != m_wrapped))
            {
                m_errors.push_back(in_post.ToErrorException());
                return;
            }
            if (IWarningListener* target = Target())
            {
                in_post.PostTo(*target);
            }
        }

        std::string const& InterceptingWarningListener::GetLocale() const
        {
            // What a listener of no statement answers.
            static std::string const s_defaultLocale("en-US");
            CriticalSectionGuard guard(m_lock);
            return (nullptr != m_wrapped) ? m_wrapped->GetLocale() : s_defaultLocale;
        }

        void InterceptingWarningListener::SetLocale(std::string const& in_locale)
        {
            CriticalSectionGuard guard(m_lock);
            // Without a wrapped listener the request is ignored, and repeating the locale already
            // in force is accepted.
            if ((nullptr == m_wrapped) || (m_wrapped->GetLocale() == in_locale))
            {
                return;
            }
            KD_ABORT("Attempting to change statement WarningListener locale from \"%s\" to \"%s\" during "
                     "IStatement::ExecuteBatch().",
                     m_wrapped->GetLocale().c_str(), in_locale.c_str());
        }
    }
}
