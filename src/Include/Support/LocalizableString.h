/*
 * Carries a message parameter whose text is chosen late, when a caller passes a message source and
 * locale. LocalizableString forwards to the IImpl behind m_impl, so plain text and diagnostics
 * share one value type. Plain text ignores source and locale; GetStringForLogging serves callers
 * that have neither.
 */
#ifndef KADRO_SUPPORT_LOCALIZABLESTRING_H
#define KADRO_SUPPORT_LOCALIZABLESTRING_H

#include "Support/SharedPtr.h"
#include "Support/ThreadSafeSharedObject.h"
#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        class IMessageSource;

        /// One message parameter: plain text or a nested diagnostic, localized late. A small handle
        /// around a shared, immutable implementation.
        class LocalizableString
        {
        public:
            class IImpl : public ThreadSafeSharedObject
            {
            public:
                virtual kadro_wstring GetLocalizedString(IMessageSource& in_source,
                                                         std::string const& in_locale) const = 0;
                virtual kadro_wstring GetStringForLogging() const = 0;
                virtual bool IsLocalizedDiagnostic() const = 0;
            };

            /// Plain text.
            class Impl : public IImpl
            {
            public:
                explicit Impl(kadro_wstring const& in_text) : m_text(in_text) {}
                kadro_wstring GetLocalizedString(IMessageSource&, std::string const&) const override { return m_text; }
                kadro_wstring GetStringForLogging() const override { return m_text; }
                bool IsLocalizedDiagnostic() const override { return false; }

            private:
                kadro_wstring m_text;
            };

            typedef SharedPtr<IImpl> ImplPtr;

            // Not explicit, so a kadro_wstring converts implicitly wherever a LocalizableString is
            // expected.
            LocalizableString(kadro_wstring const& in_text);
            // The pointer must not be null: the inline getters dereference m_impl without a test.
            explicit LocalizableString(ImplPtr in_impl);
            LocalizableString(LocalizableString const& in_other) = default;
            LocalizableString& operator=(LocalizableString const& in_other) = default;
            virtual ~LocalizableString();

            virtual bool IsLocalizedDiagnostic() const;

            // Not virtual on purpose of dispatch: the choice is made in the implementation, so a
            // LocalizableDiagnostic sliced into a vector of LocalizableString still localizes as a
            // diagnostic.
            kadro_wstring GetLocalizedString(IMessageSource& in_source, std::string const& in_locale) const
            {
                return m_impl->GetLocalizedString(in_source, in_locale);
            }

            kadro_wstring GetStringForLogging() const { return m_impl->GetStringForLogging(); }

            ImplPtr const& GetImpl() const { return m_impl; }

        protected:
            // Protected because LocalizableDiagnostic downcasts it to reach its wider interface.
            ImplPtr m_impl;
        };
    }
}

#endif
