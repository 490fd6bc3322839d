/*
 * Gathers a message key, a component id and parameters step by step, then builds a
 * LocalizableDiagnostic from them. The key must not be null, and the constructor, each added
 * parameter and Build check this. The AddParameter overloads go through the Add template and
 * return the builder, so calls can be chained.
 */
#include "Support/LocalizableDiagnosticBuilder.h"

#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace Support
    {
        LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder(int in_componentId, kadro_wstring const& in_key,
                                                                   size_t in_count) :
            m_key(in_key),
            m_componentId(in_componentId), m_parameters(in_count)
        {
            if (m_key.IsNull())
            {
                KDTHROWOPR_NAMED("LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder");
            }
        }

        // Every form of text becomes a parameter as the parameter list itself turns it into one.
        template <class... Args>
        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::Add(Args... in_args)
        {
            // Checked before the parameter list is touched, so a rejected call adds nothing.
            if (m_key.IsNull())
            {
                KDTHROWOPR_NAMED("LocalizableDiagnosticBuilder::AddParameter");
            }
            m_parameters.AddParameter(in_args...);
            return *this;
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(LocalizableString const& in_parameter)
        {
            // The template argument is spelled out because Add takes its arguments by value:
            // deduction would copy the string, while the explicit reference type passes it
            // through.
            return Add<LocalizableString const&>(in_parameter);
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(kadro_wstring const& in_text)
        {
            return Add<kadro_wstring const&>(in_text);
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(std::string const& in_text)
        {
            return Add<std::string const&>(in_text);
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(char const* in_text, int in_length,
                                                                                 EncodingType in_encoding)
        {
            // Deduction is enough here, as a pointer, a length and an encoding are cheap to copy.
            return Add(in_text, in_length, in_encoding);
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(wchar_t const* in_text, int in_length)
        {
            return Add(in_text, in_length);
        }

        // The bool is ignored. Building leaves the builder unchanged, so it can take more
        // parameters and build again.
        LocalizableDiagnostic LocalizableDiagnosticBuilder::Build(bool) const
        {
            if (m_key.IsNull())
            {
                KDTHROWOPR_NAMED("LocalizableDiagnosticBuilder::Build");
            }
            return LocalizableDiagnostic(m_componentId, m_key, m_parameters.GetParameters());
        }
    }
}
