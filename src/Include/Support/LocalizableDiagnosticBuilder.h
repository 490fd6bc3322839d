#ifndef KADRO_SUPPORT_LOCALIZABLEDIAGNOSTICBUILDER_H
#define KADRO_SUPPORT_LOCALIZABLEDIAGNOSTICBUILDER_H

#include "Support/LocalizableDiagnostic.h"
#include "Support/LocalizableStringVecBuilder.h"

namespace Kadro
{
    namespace Support
    {
        /// Builds an unlocalized diagnostic parameter by parameter; a null key is refused.
        class LocalizableDiagnosticBuilder
        {
        public:
            LocalizableDiagnosticBuilder(int in_componentId, kadro_wstring const& in_key, size_t in_count);

            LocalizableDiagnosticBuilder& AddParameter(LocalizableString const& in_parameter);
            LocalizableDiagnosticBuilder& AddParameter(kadro_wstring const& in_text);
            LocalizableDiagnosticBuilder& AddParameter(std::string const& in_text);
            LocalizableDiagnosticBuilder& AddParameter(char const* in_text, int in_length, EncodingType in_encoding);
            LocalizableDiagnosticBuilder& AddParameter(wchar_t const* in_text, int in_length);

            /// A new diagnostic with copies of the contents; the builder may be built again.
            LocalizableDiagnostic Build(bool in_flag = false) const;

        private:
            template <class... Args>
            LocalizableDiagnosticBuilder& Add(Args... in_args);

            kadro_wstring m_key;
            int m_componentId;
            LocalizableStringVecBuilder m_parameters;
        };
    }
}

#endif
