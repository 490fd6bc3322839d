/*
 * Represents a diagnostic either as a message key with parameters, turned into text on request, or
 * as finished text with its native error code. The constructors of LocalizableDiagnostic pick the
 * implementation, and the handle passes questions on to it. Keyed diagnostics ask an
 * IMessageSource for the text in a given locale, localizing their parameters first; preformatted
 * ones ignore source and locale.
 */
#include "Support/LocalizableDiagnostic.h"

#include "Support/IMessageSource.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Lets plain texts share the constructor of UnlocalizedDiagnostic that takes
            // localizable parameters; order and count are kept.
            std::vector<LocalizableString> WrapTexts(std::vector<kadro_wstring> const& in_texts)
            {
                std::vector<LocalizableString> result;
                result.reserve(in_texts.size());
                for (kadro_wstring const& text : in_texts)
                {
                    result.push_back(LocalizableString(text));
                }
                return result;
            }

            // Backslash before every double quote, the whole between double quotes.
            kadro_wstring QuoteKey(kadro_wstring const& in_text)
            {
                kadro_wstring result("\"");
                kadro_wstring body(in_text);
                // Replace changes the string in place, hence the copy of in_text. A key of a"b
                // comes out as "a\"b". The outer quotes are added afterwards, so they are not
                // escaped themselves.
                body.Replace(kadro_wstring("\""), kadro_wstring("\\\""));
                result += body;
                result += kadro_wstring("\"");
                return result;
            }
        }

        // A keyed diagnostic has no code of its own and must be asked through the overload that
        // takes a message source. There is no return statement, so kadro_abort must not come back.
        int LocalizableDiagnostic::Impl::GetNativeErrorCode() const
        {
            kadro_abort(__func__, __FILE__, __LINE__, "Should never be called, is not preformatted!");
        }

        // The parameters stay localizable and are turned into text only when the whole message is,
        // so one diagnostic can be rendered in several locales.
        LocalizableDiagnostic::LocalizableDiagnostic(int in_componentId, kadro_wstring const& in_key,
                                                     std::vector<LocalizableString> const& in_parameters) :
            LocalizableString(ImplPtr(new UnlocalizedDiagnostic(in_componentId, in_key, in_parameters)))
        {
        }

        LocalizableDiagnostic::LocalizableDiagnostic(int in_componentId, kadro_wstring const& in_key,
                                                     std::vector<kadro_wstring> const& in_parameters) :
            LocalizableString(ImplPtr(new UnlocalizedDiagnostic(in_componentId, in_key, WrapTexts(in_parameters))))
        {
        }

        // The argument order tells this constructor from the keyed ones: text first and then the
        // native error code, with no component id.
        LocalizableDiagnostic::LocalizableDiagnostic(kadro_wstring const& in_text, int in_nativeErrorCode) :
            LocalizableString(ImplPtr(new PreFormattedDiagnostic(in_text, in_nativeErrorCode)))
        {
        }

        // The base constructor asserts that in_impl is not null.
        LocalizableDiagnostic::LocalizableDiagnostic(ImplPtr in_impl) : LocalizableString(in_impl) {}

        LocalizableDiagnostic::~LocalizableDiagnostic() {}

        // Answers true where LocalizableString itself answers false, for preformatted diagnostics
        // as well as keyed ones.
        bool LocalizableDiagnostic::IsLocalizedDiagnostic() const
        {
            return true;
        }

        bool LocalizableDiagnostic::IsPreFormatted() const
        {
            return GetDiagImpl().IsPreFormatted();
        }

        UnlocalizedDiagnostic::UnlocalizedDiagnostic(int in_componentId, kadro_wstring const& in_key,
                                                     std::vector<LocalizableString> const& in_parameters) :
            m_key(in_key),
            m_parameters(in_parameters), m_componentId(in_componentId)
        {
        }

        // Runs the full lookup and drops the native error code, for callers that want just the
        // text.
        kadro_wstring UnlocalizedDiagnostic::GetLocalizedString(IMessageSource& in_source,
                                                                std::string const& in_locale) const
        {
            int nativeErrorCode = 0;
            return GetLocalizedString(in_source, in_locale, nativeErrorCode);
        }

        kadro_wstring UnlocalizedDiagnostic::GetLocalizedString(IMessageSource& in_source, std::string const& in_locale,
                                                                int& out_nativeErrorCode) const
        {
            kadro_wstring text;
            // Without parameters the source's shorter overload is used, and no list is built.
            if (m_parameters.empty())
            {
                in_source.LoadMessage(in_locale, m_key, m_componentId, text, out_nativeErrorCode);
                return text;
            }
            std::vector<kadro_wstring> texts;
            texts.reserve(m_parameters.size());
            for (LocalizableString const& parameter : m_parameters)
            {
                // A parameter may itself be a diagnostic, in which case this recurses with the
                // same source and locale. Its own native error code is dropped, so
                // out_nativeErrorCode is filled by the lookup of the outer message.
                texts.push_back(parameter.GetLocalizedString(in_source, in_locale));
            }
            in_source.LoadMessage(in_locale, m_key, m_componentId, texts, text, out_nativeErrorCode);
            return text;
        }

        // Needs neither source nor locale, so it can run where no messages are available. Key K,
        // component 5 and no parameters give LocalizableDiagnostic(MessageKey="K" ComponentID=5);
        // with parameters, a bracketed list separated by commas follows the component id.
        kadro_wstring UnlocalizedDiagnostic::GetStringForLogging() const
        {
            kadro_wstring result("LocalizableDiagnostic(MessageKey=");
            result += QuoteKey(m_key);
            result += kadro_wstring(" ComponentID=");
            result += kadro_wstring(std::to_string(m_componentId));
            if (!m_parameters.empty())
            {
                result += kadro_wstring(" Params=[");
                for (size_t i = 0; i < m_parameters.size(); ++i)
                {
                    if (0 != i)
                    {
                        result += kadro_wstring(", ");
                    }
                    // Nested diagnostics are written in their own logging form, not as localized
                    // text.
                    result += m_parameters[i].GetStringForLogging();
                }
                result += kadro_wstring("]");
            }
            result += kadro_wstring(")");
            return result;
        }

        // Uses the same key and component id as the text lookup; the parameters play no part in
        // the code.
        int UnlocalizedDiagnostic::GetNativeErrorCode(IMessageSource& in_source) const
        {
            return in_source.GetNativeErrorCode(m_key, m_componentId);
        }

        PreFormattedDiagnostic::PreFormattedDiagnostic(kadro_wstring const& in_text, int in_nativeErrorCode) :
            m_text(in_text), m_nativeErrorCode(in_nativeErrorCode)
        {
        }

        kadro_wstring PreFormattedDiagnostic::GetLocalizedString(IMessageSource&, std::string const&) const
        {
            return m_text;
        }

        // The code is the one given at construction, where a keyed diagnostic would take it from
        // the source.
        kadro_wstring PreFormattedDiagnostic::GetLocalizedString(IMessageSource&, std::string const&,
                                                                 int& out_nativeErrorCode) const
        {
            out_nativeErrorCode = m_nativeErrorCode;
            return m_text;
        }

        // The result is a reference, so a local empty vector would not do; every preformatted
        // diagnostic shares this one instead.
        std::vector<LocalizableString> const& PreFormattedDiagnostic::GetMessageParameters() const
        {
            // Lives as long as the process; never destroyed, so late users at exit are safe.
            static std::vector<LocalizableString> const* const s_empty = new std::vector<LocalizableString>();
            return *s_empty;
        }
    }
}
