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

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(LocalizableString const& in_parameter)
        {
            if (m_key.IsNull())
            {
                KDTHROWOPR_NAMED("LocalizableDiagnosticBuilder::AddParameter");
            }
            m_parameters.AddParameter(in_parameter);
            return *this;
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(kadro_wstring const& in_text)
        {
            return AddParameter(LocalizableString(in_text));
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(std::string const& in_text)
        {
            return AddParameter(LocalizableString(kadro_wstring(in_text)));
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(char const* in_text, int in_length,
                                                                                 EncodingType in_encoding)
        {
            return AddParameter(LocalizableString(
                kadro_wstring(reinterpret_cast<unsigned char const*>(in_text), in_length, in_encoding)));
        }

        LocalizableDiagnosticBuilder& LocalizableDiagnosticBuilder::AddParameter(wchar_t const* in_text, int in_length)
        {
            if (-3 == in_length)
            {
                return AddParameter(LocalizableString(kadro_wstring(in_text)));
            }
            return AddParameter(LocalizableString(kadro_wstring(in_text, in_length)));
        }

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
