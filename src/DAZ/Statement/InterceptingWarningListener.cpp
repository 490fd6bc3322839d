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
            KD_ASSERT(!m_wrapped);
            m_wrapped = m_statement.GetWarningListener();
            KD_ASSERT(m_wrapped);
            m_statement.RegisterWarningListener(this);
        }

        void InterceptingWarningListener::Detach()
        {
            CriticalSectionGuard guard(m_lock);
            KD_ASSERT(m_wrapped);
            Flush();
            m_statement.RegisterWarningListener(m_wrapped);
            m_wrapped = nullptr;
        }

        void InterceptingWarningListener::Flush()
        {
            CriticalSectionGuard guard(m_lock);
            while (!m_errors.empty())
            {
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

        template <class TPassOn>
        void InterceptingWarningListener::Intercept(ErrorException const& in_error, TPassOn in_passOn)
        {
            CriticalSectionGuard guard(m_lock);
            if (nullptr != m_wrapped)
            {
                m_errors.push_back(in_error);
                return;
            }
            if (IWarningListener* target = Target())
            {
                in_passOn(*target);
            }
        }

        std::string const& InterceptingWarningListener::GetLocale() const
        {
            // What a listener of no statement answers.
            static std::string const s_defaultLocale("en-US");
            CriticalSectionGuard guard(m_lock);
            return (nullptr != m_wrapped) ? m_wrapped->GetLocale() : s_defaultLocale;
        }

        void InterceptingWarningListener::PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                    int32_t in_column)
        {
            Intercept(ErrorException(in_state, in_componentId, in_key, in_parameters, in_row, in_column),
                      [&](IWarningListener& io_target)
                      { io_target.PostError(in_state, in_componentId, in_key, in_parameters, in_row, in_column); });
        }

        void InterceptingWarningListener::PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    int64_t in_row, int32_t in_column)
        {
            Intercept(ErrorException(in_state, in_componentId, in_key, in_row, in_column),
                      [&](IWarningListener& io_target)
                      { io_target.PostError(in_state, in_componentId, in_key, in_row, in_column); });
        }

        void InterceptingWarningListener::PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                    int32_t in_column)
        {
            Intercept(ErrorException(in_state, in_componentId, in_key, in_parameters, in_row, in_column),
                      [&](IWarningListener& io_target)
                      { io_target.PostError(in_state, in_componentId, in_key, in_parameters, in_row, in_column); });
        }

        void InterceptingWarningListener::PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    int64_t in_row, int32_t in_column)
        {
            Intercept(ErrorException(in_state, in_componentId, in_key, in_row, in_column),
                      [&](IWarningListener& io_target)
                      { io_target.PostError(in_state, in_componentId, in_key, in_row, in_column); });
        }

        void InterceptingWarningListener::PostError(ErrorException& in_error)
        {
            Intercept(in_error, [&](IWarningListener& io_target) { io_target.PostError(in_error); });
        }

        void InterceptingWarningListener::PostPreformattedError(DiagState in_state, int in_nativeError,
                                                                kadro_wstring const& in_text, int64_t in_row,
                                                                int32_t in_column)
        {
            Intercept(ErrorException(true, in_state, in_nativeError, in_text, in_row, in_column),
                      [&](IWarningListener& io_target)
                      { io_target.PostPreformattedError(in_state, in_nativeError, in_text, in_row, in_column); });
        }

        void InterceptingWarningListener::PostPreformattedError(SQLState in_state, int in_nativeError,
                                                                kadro_wstring const& in_text, int64_t in_row,
                                                                int32_t in_column)
        {
            Intercept(ErrorException(true, in_state, in_nativeError, in_text, in_row, in_column),
                      [&](IWarningListener& io_target)
                      { io_target.PostPreformattedError(in_state, in_nativeError, in_text, in_row, in_column); });
        }

        void InterceptingWarningListener::PostPreformattedWarning(DiagState in_state, int in_nativeError,
                                                                  kadro_wstring const& in_text, int64_t in_row,
                                                                  int32_t in_column)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostPreformattedWarning(in_state, in_nativeError, in_text, in_row, in_column);
        }

        void InterceptingWarningListener::PostPreformattedWarning(SQLState in_state, int in_nativeError,
                                                                  kadro_wstring const& in_text, int64_t in_row,
                                                                  int32_t in_column)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostPreformattedWarning(in_state, in_nativeError, in_text, in_row, in_column);
        }

        void InterceptingWarningListener::PostWarning(DiagState in_state, int in_componentId,
                                                      kadro_wstring const& in_key, int64_t in_row, int32_t in_column)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostWarning(in_state, in_componentId, in_key, in_row, in_column);
        }

        void InterceptingWarningListener::PostWarning(SQLState in_state, int in_componentId,
                                                      kadro_wstring const& in_key, int64_t in_row, int32_t in_column)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostWarning(in_state, in_componentId, in_key, in_row, in_column);
        }

        void InterceptingWarningListener::PostWarning(DiagState in_state, int in_componentId,
                                                      kadro_wstring const& in_key,
                                                      std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                      int32_t in_column)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostWarning(in_state, in_componentId, in_key, in_parameters, in_row, in_column);
        }

        void InterceptingWarningListener::PostWarning(SQLState in_state, int in_componentId,
                                                      kadro_wstring const& in_key,
                                                      std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                      int32_t in_column)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostWarning(in_state, in_componentId, in_key, in_parameters, in_row, in_column);
        }

        void InterceptingWarningListener::PostWarning(ErrorException& in_error, DiagState in_state)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostWarning(in_error, in_state);
        }

        void InterceptingWarningListener::PostWarning(ErrorException& in_error, SQLState in_state)
        {
            CriticalSectionGuard guard(m_lock);
            if (IWarningListener* target = Target())
                target->PostWarning(in_error, in_state);
        }

        void InterceptingWarningListener::SetLocale(std::string const& in_locale)
        {
            CriticalSectionGuard guard(m_lock);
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
