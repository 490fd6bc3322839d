#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVDELEGATEDWARNINGLISTENER_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVDELEGATEDWARNINGLISTENER_H

#include "Support/IWarningListener.h"

#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The connection's own listener while the ODBC layer has registered none: it resolves the
        /// text of each keyed post (so a bad message key still shows) and keeps nothing.
        class ZEVDelegatedWarningListener : public Support::IWarningListener
        {
        public:
            explicit ZEVDelegatedWarningListener(std::string const& in_locale);
            ~ZEVDelegatedWarningListener() override;

            std::string const& GetLocale() const override;
            void SetLocale(std::string const& in_locale) override;

            void PostError(Support::DiagState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                           std::vector<Support::kadro_wstring> const& in_parameters, int64_t in_row,
                           int32_t in_column) override;
            void PostError(Support::DiagState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                           int64_t in_row, int32_t in_column) override;
            void PostError(Support::SQLState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                           std::vector<Support::kadro_wstring> const& in_parameters, int64_t in_row,
                           int32_t in_column) override;
            void PostError(Support::SQLState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                           int64_t in_row, int32_t in_column) override;
            void PostError(Support::ErrorException& in_error) override;

            void PostPreformattedError(Support::DiagState in_state, int in_nativeError,
                                       Support::kadro_wstring const& in_text, int64_t in_row,
                                       int32_t in_column) override;
            void PostPreformattedError(Support::SQLState in_state, int in_nativeError,
                                       Support::kadro_wstring const& in_text, int64_t in_row,
                                       int32_t in_column) override;
            void PostPreformattedWarning(Support::DiagState in_state, int in_nativeError,
                                         Support::kadro_wstring const& in_text, int64_t in_row,
                                         int32_t in_column) override;
            void PostPreformattedWarning(Support::SQLState in_state, int in_nativeError,
                                         Support::kadro_wstring const& in_text, int64_t in_row,
                                         int32_t in_column) override;

            void PostWarning(Support::DiagState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                             int64_t in_row, int32_t in_column) override;
            void PostWarning(Support::SQLState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                             int64_t in_row, int32_t in_column) override;
            void PostWarning(Support::DiagState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                             std::vector<Support::kadro_wstring> const& in_parameters, int64_t in_row,
                             int32_t in_column) override;
            void PostWarning(Support::SQLState in_state, int in_componentId, Support::kadro_wstring const& in_key,
                             std::vector<Support::kadro_wstring> const& in_parameters, int64_t in_row,
                             int32_t in_column) override;
            void PostWarning(Support::ErrorException& in_error, Support::DiagState in_state) override;
            void PostWarning(Support::ErrorException& in_error, Support::SQLState in_state) override;

        private:
            void Resolve(int in_componentId, Support::kadro_wstring const& in_key,
                         std::vector<Support::kadro_wstring> const& in_parameters);

            std::string m_locale;
        };
    }
}

#endif
