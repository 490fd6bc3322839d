/*
 * Looks up the message text of keyed warnings and then lets the text go. Forward picks out the
 * posts that carry a key and passes their component, key and parameters to Resolve, which gets the
 * message source from the driver singleton and loads the text. The locale is the one piece of
 * state held here, so a call to SetLocale changes the language of later lookups only.
 */
#include "Core/ZEVDelegatedWarningListener.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "Support/ErrorException.h"
#include "Support/IMessageSource.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        ZEVDelegatedWarningListener::ZEVDelegatedWarningListener(std::string const& in_locale) : m_locale(in_locale) {}

        ZEVDelegatedWarningListener::~ZEVDelegatedWarningListener() {}

        std::string const& ZEVDelegatedWarningListener::GetLocale() const
        {
            return m_locale;
        }

        void ZEVDelegatedWarningListener::SetLocale(std::string const& in_locale)
        {
            m_locale = in_locale;
        }

        void ZEVDelegatedWarningListener::Resolve(int in_componentId, kadro_wstring const& in_key,
                                                  std::vector<kadro_wstring> const& in_parameters)
        {
            DAZ::IDriver* const driver = DAZ::DAZDriverSingleton::GetDAZDriver();
            // With no driver object or no message source there is nowhere to look the key up, so
            // the post is dropped silently.
            if (nullptr == driver)
            {
                return;
            }
            SharedPtr<IMessageSource> const source = driver->GetMessageSource();
            if (source.IsNull())
            {
                return;
            }
            kadro_wstring text;
            source->LoadMessage(m_locale, in_key, in_componentId, in_parameters, text);
        }

        void ZEVDelegatedWarningListener::Forward(WarningPost const& in_post)
        {
            if (WarningPost::FORM_KEYED != in_post.GetForm())
            {
                return;
            }
            // Resolve takes its parameters by reference, so a post without any needs an empty
            // vector that lives until the call returns.
            std::vector<kadro_wstring> const none;
            std::vector<kadro_wstring> const* parameters = in_post.GetParameters();
            Resolve(in_post.GetComponentOrNativeCode(), in_post.GetKeyOrText(),
                    (nullptr == parameters) ? none : *parameters);
        }
    }
}
