#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVDELEGATEDWARNINGLISTENER_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVDELEGATEDWARNINGLISTENER_H

#include "Support/ForwardingWarningListener.h"

#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The connection's own listener while the ODBC layer has registered none: it resolves the
        /// text of each keyed post (so a bad message key still shows) and keeps nothing.
        class ZEVDelegatedWarningListener : public Support::ForwardingWarningListener
        {
        public:
            explicit ZEVDelegatedWarningListener(std::string const& in_locale);
            ~ZEVDelegatedWarningListener() override;

            std::string const& GetLocale() const override;
            void SetLocale(std::string const& in_locale) override;

        protected:
            /// Resolves the text of a keyed posting; ignores any other.
            void Forward(Support::WarningPost const& in_post) override;

        private:
            void Resolve(int in_componentId, Support::kadro_wstring const& in_key,
                         std::vector<Support::kadro_wstring> const& in_parameters);

            std::string m_locale;
        };
    }
}

#endif
