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

        void ZEVDelegatedWarningListener::PostError(DiagState, int in_componentId, kadro_wstring const& in_key,
                                                    std::vector<kadro_wstring> const& in_parameters, int64_t, int32_t)
        {
            Resolve(in_componentId, in_key, in_parameters);
        }

        void ZEVDelegatedWarningListener::PostError(DiagState, int in_componentId, kadro_wstring const& in_key, int64_t,
                                                    int32_t)
        {
            Resolve(in_componentId, in_key, std::vector<kadro_wstring>());
        }

        void ZEVDelegatedWarningListener::PostError(SQLState, int in_componentId, kadro_wstring const& in_key,
                                                    std::vector<kadro_wstring> const& in_parameters, int64_t, int32_t)
        {
            Resolve(in_componentId, in_key, in_parameters);
        }

        void ZEVDelegatedWarningListener::PostError(SQLState, int in_componentId, kadro_wstring const& in_key, int64_t,
                                                    int32_t)
        {
            Resolve(in_componentId, in_key, std::vector<kadro_wstring>());
        }

        void ZEVDelegatedWarningListener::PostError(ErrorException&) {}

        void ZEVDelegatedWarningListener::PostPreformattedError(DiagState, int, kadro_wstring const&, int64_t, int32_t)
        {
        }

        void ZEVDelegatedWarningListener::PostPreformattedError(SQLState, int, kadro_wstring const&, int64_t, int32_t)
        {
        }

        void ZEVDelegatedWarningListener::PostPreformattedWarning(DiagState, int, kadro_wstring const&, int64_t,
                                                                  int32_t)
        {
        }

        void ZEVDelegatedWarningListener::PostPreformattedWarning(SQLState, int, kadro_wstring const&, int64_t, int32_t)
        {
        }

        void ZEVDelegatedWarningListener::PostWarning(DiagState, int in_componentId, kadro_wstring const& in_key,
                                                      int64_t, int32_t)
        {
            Resolve(in_componentId, in_key, std::vector<kadro_wstring>());
        }

        void ZEVDelegatedWarningListener::PostWarning(SQLState, int in_componentId, kadro_wstring const& in_key,
                                                      int64_t, int32_t)
        {
            Resolve(in_componentId, in_key, std::vector<kadro_wstring>());
        }

        void ZEVDelegatedWarningListener::PostWarning(DiagState, int in_componentId, kadro_wstring const& in_key,
                                                      std::vector<kadro_wstring> const& in_parameters, int64_t, int32_t)
        {
            Resolve(in_componentId, in_key, in_parameters);
        }

        void ZEVDelegatedWarningListener::PostWarning(SQLState, int in_componentId, kadro_wstring const& in_key,
                                                      std::vector<kadro_wstring> const& in_parameters, int64_t, int32_t)
        {
            Resolve(in_componentId, in_key, in_parameters);
        }

        void ZEVDelegatedWarningListener::PostWarning(ErrorException&, DiagState) {}

        void ZEVDelegatedWarningListener::PostWarning(ErrorException&, SQLState) {}
    }
}
