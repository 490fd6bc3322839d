#ifndef KADRO_SUPPORT_LOCALIZABLESTRINGVECBUILDER_H
#define KADRO_SUPPORT_LOCALIZABLESTRINGVECBUILDER_H

#include "Support/LocalizableString.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// A NUL-terminated narrow text in the application's encoding (kadro_wstring::s_appCharEncoding,
        /// read when the parameter is added): function and file names at throw sites.
        struct NarrowParameter
        {
            char const* m_text;
        };

        /// Builds the parameter list of a diagnostic, with room for all parameters reserved at once.
        class LocalizableStringVecBuilder
        {
        public:
            explicit LocalizableStringVecBuilder(size_t in_count);

            LocalizableStringVecBuilder& AddParameter(LocalizableString const& in_parameter);
            LocalizableStringVecBuilder& AddParameter(kadro_wstring const& in_text);
            LocalizableStringVecBuilder& AddParameter(std::string const& in_text);
            /// Length -3: up to the first zero byte; otherwise the byte count.
            LocalizableStringVecBuilder& AddParameter(char const* in_text, int in_length, EncodingType in_encoding);
            /// Length -3: up to the terminating zero; otherwise the character count.
            LocalizableStringVecBuilder& AddParameter(wchar_t const* in_text, int in_length);
            LocalizableStringVecBuilder& AddParameter(NarrowParameter in_text);

            std::vector<LocalizableString> const& GetParameters() const { return m_parameters; }

        private:
            std::vector<LocalizableString> m_parameters;
        };
    }
}

#endif
