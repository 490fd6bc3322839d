#ifndef KADRO_DAZ_STATEMENT_INTERCEPTINGWARNINGLISTENER_H
#define KADRO_DAZ_STATEMENT_INTERCEPTINGWARNINGLISTENER_H

#include "Support/CriticalSection.h"
#include "Support/ErrorException.h"
#include "Support/ForwardingWarningListener.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IStatement;

        /// Stands in front of a statement's listener while a batch runs: errors are kept for the
        /// batch's result, warnings pass on at once. Every operation takes its recursive lock.
        class InterceptingWarningListener : public Support::ForwardingWarningListener
        {
        public:
            explicit InterceptingWarningListener(IStatement& in_statement);
            ~InterceptingWarningListener() override;

            /// Puts itself in front of the statement's listener, which must exist.
            void Attach();

            /// Re-posts what it still holds, then gives the statement its own listener back.
            void Detach();

            /// Re-posts the errors still held to the wrapped listener, newest first.
            void Flush();

            /// The lock under which the batch inspects and takes the errors.
            Support::CriticalSection& GetLock() { return m_lock; }
            bool HasErrors() const { return !m_errors.empty(); }
            /// Moves every error out, in the order posted.
            std::vector<Support::ErrorException> TakeErrors();

            std::string const& GetLocale() const override;

            /// The locale must not change while a batch runs (an internal fault).
            void SetLocale(std::string const& in_locale) override;

        protected:
            /// Keeps an error while attached; passes anything else on.
            void Forward(Support::WarningPost const& in_post) override;

        private:
            /// Where a call goes on: the wrapped listener while attached, else the statement's own.
            Support::IWarningListener* Target() const;

            IStatement& m_statement;
            Support::IWarningListener* m_wrapped;
            std::vector<Support::ErrorException> m_errors;
            Support::CriticalSection m_lock;
        };
    }
}

#endif
