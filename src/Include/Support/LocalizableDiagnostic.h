/*
 * Lets a message travel as component, key and parameters and become text only once a message
 * source is at hand. LocalizableDiagnostic adds no data to the inherited m_impl: its inline
 * getters go through GetDiagImpl to virtual calls on the shared Impl. UnlocalizedDiagnostic takes
 * a source to give its text and error code, while PreFormattedDiagnostic already holds both. As
 * the handle has no state of its own, it can be copied into a list of LocalizableString and so
 * nest as another diagnostic's parameter.
 */
#ifndef KADRO_SUPPORT_LOCALIZABLEDIAGNOSTIC_H
#define KADRO_SUPPORT_LOCALIZABLEDIAGNOSTIC_H

#include "Support/LocalizableString.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// A message component, key and parameters (or finished text with a native error code),
        /// turned into text later through a message source.
        class LocalizableDiagnostic : public LocalizableString
        {
        public:
            class Impl : public LocalizableString::IImpl
            {
            public:
                using IImpl::GetLocalizedString;
                bool IsLocalizedDiagnostic() const override { return true; }
                // Declaring this three-argument overload would hide the two-argument one inherited
                // from IImpl; the using-declaration above keeps both visible.
                virtual kadro_wstring GetLocalizedString(IMessageSource& in_source, std::string const& in_locale,
                                                         int& out_nativeErrorCode) const = 0;
                virtual int GetComponentID() const = 0;
                virtual kadro_wstring const& GetMessageKey() const = 0;
                virtual std::vector<LocalizableString> const& GetMessageParameters() const = 0;
                virtual int GetNativeErrorCode(IMessageSource& in_source) const = 0;
                /// Only for pre-formatted diagnostics.
                virtual int GetNativeErrorCode() const;
                virtual bool IsPreFormatted() const = 0;
            };

            /// Component, key and parameters.
            LocalizableDiagnostic(int in_componentId, kadro_wstring const& in_key,
                                  std::vector<LocalizableString> const& in_parameters);
            LocalizableDiagnostic(int in_componentId, kadro_wstring const& in_key,
                                  std::vector<kadro_wstring> const& in_parameters);
            /// Pre-formatted text with a native error code.
            LocalizableDiagnostic(kadro_wstring const& in_text, int in_nativeErrorCode);

            // Copying duplicates just the m_impl handle. Declaring the copy operations also
            // suppresses the implicit moves, so std::move falls back to a copy and the source
            // keeps its m_impl, which the getters dereference unchecked.
            LocalizableDiagnostic(LocalizableDiagnostic const& in_other) = default;
            LocalizableDiagnostic& operator=(LocalizableDiagnostic const& in_other) = default;
            ~LocalizableDiagnostic() override;

            bool IsLocalizedDiagnostic() const override;
            virtual bool IsPreFormatted() const;

            using LocalizableString::GetLocalizedString;
            kadro_wstring GetLocalizedString(IMessageSource& in_source, std::string const& in_locale,
                                             int& out_nativeErrorCode) const
            {
                return GetDiagImpl().GetLocalizedString(in_source, in_locale, out_nativeErrorCode);
            }

            int GetComponentID() const { return GetDiagImpl().GetComponentID(); }
            // The reference points into the implementation, so it lasts only while some handle
            // keeps that object alive; copy the key before letting a temporary diagnostic go.
            kadro_wstring const& GetMessageKey() const { return GetDiagImpl().GetMessageKey(); }
            std::vector<LocalizableString> const& GetMessageParameters() const
            {
                return GetDiagImpl().GetMessageParameters();
            }
            int GetNativeErrorCode(IMessageSource& in_source) const
            {
                return GetDiagImpl().GetNativeErrorCode(in_source);
            }
            int GetNativeErrorCode() const { return GetDiagImpl().GetNativeErrorCode(); }

        private:
            explicit LocalizableDiagnostic(ImplPtr in_impl);
            // The cast is unchecked: m_impl can point to any IImpl, so whatever sets it must
            // supply a LocalizableDiagnostic::Impl. With a plain LocalizableString::Impl the
            // getters would be undefined behaviour.
            Impl const& GetDiagImpl() const { return static_cast<Impl const&>(*m_impl); }

            friend class LocalizableDiagnosticBuilder;
        };

        /// Component, key and parameters, localized through a message source.
        class UnlocalizedDiagnostic : public LocalizableDiagnostic::Impl
        {
        public:
            UnlocalizedDiagnostic(int in_componentId, kadro_wstring const& in_key,
                                  std::vector<LocalizableString> const& in_parameters);

            kadro_wstring GetLocalizedString(IMessageSource& in_source, std::string const& in_locale) const override;
            kadro_wstring GetLocalizedString(IMessageSource& in_source, std::string const& in_locale,
                                             int& out_nativeErrorCode) const override;
            kadro_wstring GetStringForLogging() const override;
            int GetComponentID() const override { return m_componentId; }
            kadro_wstring const& GetMessageKey() const override { return m_key; }
            std::vector<LocalizableString> const& GetMessageParameters() const override { return m_parameters; }
            // Overriding this overload hides the one without arguments, hence the
            // using-declaration that follows; calls without a source then reach the base Impl
            // version, which this class does not override.
            int GetNativeErrorCode(IMessageSource& in_source) const override;
            using LocalizableDiagnostic::Impl::GetNativeErrorCode;
            bool IsPreFormatted() const override { return false; }

        private:
            kadro_wstring m_key;
            // Order matters, and an element may itself be a diagnostic. KDN_LOCALIZABLE_DIAG2(5,
            // key, p1, p2) gives component 5 and two elements, p1 at index 0 and p2 at index 1.
            std::vector<LocalizableString> m_parameters;
            int m_componentId;
        };

        /// Finished text with a native error code (component 0).
        class PreFormattedDiagnostic : public LocalizableDiagnostic::Impl
        {
        public:
            PreFormattedDiagnostic(kadro_wstring const& in_text, int in_nativeErrorCode);

            kadro_wstring GetLocalizedString(IMessageSource& in_source, std::string const& in_locale) const override;
            kadro_wstring GetLocalizedString(IMessageSource& in_source, std::string const& in_locale,
                                             int& out_nativeErrorCode) const override;
            kadro_wstring GetStringForLogging() const override { return m_text; }
            int GetComponentID() const override { return 0; }
            // There is no separate key, so the finished text stands in for it: with m_text "disk
            // full" and m_nativeErrorCode 7, the key is "disk full" and both GetNativeErrorCode
            // overloads give 7. Check IsPreFormatted before looking a key up.
            kadro_wstring const& GetMessageKey() const override { return m_text; }
            // Returns a reference although the class stores no list, so the vector behind it must
            // outlive the call and cannot be a local.
            std::vector<LocalizableString> const& GetMessageParameters() const override;
            int GetNativeErrorCode(IMessageSource&) const override { return m_nativeErrorCode; }
            int GetNativeErrorCode() const override { return m_nativeErrorCode; }
            bool IsPreFormatted() const override { return true; }

        private:
            kadro_wstring m_text;
            int m_nativeErrorCode;
        };
    }
}

#endif
