#ifndef KADRO_DAZ_IWARNINGSOURCE_H
#define KADRO_DAZ_IWARNINGSOURCE_H

#include "Support/IMessageSource.h"
#include "Support/IWarningListener.h"
#include "Support/SharedPtr.h"

namespace Kadro
{
    namespace DAZ
    {
        /// An object that posts its errors and warnings to a listener (environments, connections
        /// and statements); the listener is the ODBC handle's diagnostics and is not owned.
        class IWarningSource
        {
        public:
            virtual ~IWarningSource() {}

            /// The source that turns the posted keys into texts, with one more reference.
            virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;

            /// The registered listener; null until one is registered.
            virtual Support::IWarningListener* GetWarningListener() = 0;

            virtual void RegisterWarningListener(Support::IWarningListener* in_listener) = 0;
        };
    }
}

#endif
