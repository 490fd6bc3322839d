/*
 * Looks up diagnostics by key and component through an abstract interface. The LoadMessage
 * overloads differ in whether parameter texts are supplied and whether the native code comes back
 * along with the text; results are delivered through reference arguments.
 */
#ifndef KADRO_SUPPORT_IMESSAGESOURCE_H
#define KADRO_SUPPORT_IMESSAGESOURCE_H

#include "Support/ThreadSafeSharedObject.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// Turns a locale, a message key, a component and parameter texts into message text and a
        /// native error code. Implemented by the data store interface.
        class IMessageSource : public ThreadSafeSharedObject
        {
        public:
            // Takes no locale, unlike the text lookups: the code is asked for by key and component
            // alone.
            virtual int GetNativeErrorCode(kadro_wstring const& in_key, int in_componentId) = 0;

            virtual void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                                     kadro_wstring& out_text) = 0;

            virtual void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                                     kadro_wstring& out_text, int& out_nativeErrorCode) = 0;

            // The parameter list comes before the output text, so the type of the fourth argument
            // separates these overloads from the ones without parameters.
            virtual void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                                     std::vector<kadro_wstring> const& in_parameters, kadro_wstring& out_text) = 0;

            virtual void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                                     std::vector<kadro_wstring> const& in_parameters, kadro_wstring& out_text,
                                     int& out_nativeErrorCode) = 0;
        };
    }
}

#endif
