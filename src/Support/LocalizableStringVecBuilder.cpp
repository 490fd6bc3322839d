/*
 * Collects message parameters in the order they are added, turning each form of text into a
 * LocalizableString. The text overloads convert and then call the LocalizableString overload, the
 * one place that appends, and all return the builder for chaining.
 */
#include "Support/LocalizableStringVecBuilder.h"

#include <cwchar>

namespace Kadro
{
    namespace Support
    {
        // in_count only reserves room: the list starts empty and may grow past it.
        LocalizableStringVecBuilder::LocalizableStringVecBuilder(size_t in_count)
        {
            if (0 != in_count)
            {
                m_parameters.reserve(in_count);
            }
        }

        LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(LocalizableString const& in_parameter)
        {
            m_parameters.push_back(in_parameter);
            return *this;
        }

        LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(kadro_wstring const& in_text)
        {
            return AddParameter(LocalizableString(in_text));
        }

        LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(std::string const& in_text)
        {
            return AddParameter(LocalizableString(kadro_wstring(in_text)));
        }

        LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(char const* in_text, int in_length,
                                                                               EncodingType in_encoding)
        {
            // The cast changes just the pointer type, to the unsigned bytes that kadro_wstring is
            // given together with an encoding.
            return AddParameter(LocalizableString(
                kadro_wstring(reinterpret_cast<unsigned char const*>(in_text), in_length, in_encoding)));
        }

        LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(wchar_t const* in_text, int in_length)
        {
            // A length of -3 means that none is given, so the string is built from the pointer
            // alone.
            if (-3 == in_length)
            {
                return AddParameter(LocalizableString(kadro_wstring(in_text)));
            }
            return AddParameter(LocalizableString(kadro_wstring(in_text, in_length)));
        }

        LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(NarrowParameter in_text)
        {
            // Passes -3 on to the narrow overload, which hands it to kadro_wstring unchanged.
            return AddParameter(in_text.m_text, -3, kadro_wstring::s_appCharEncoding);
        }
    }
}
