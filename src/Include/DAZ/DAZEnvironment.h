#ifndef KADRO_DAZ_DAZENVIRONMENT_H
#define KADRO_DAZ_DAZENVIRONMENT_H

#include "DAZ/IEnvironment.h"
#include "Support/AttributeData.h"
#include "Support/AutoValueMap.h"
#include "Support/CriticalSection.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The base of a driver's environment: stores the environment properties under a lock and
        /// passes logging and messages on to the driver.
        class DAZEnvironment : public IEnvironment
        {
        public:
            /// Not owned; stores the defaults.
            explicit DAZEnvironment(IDriver* in_parentDriver);
            ~DAZEnvironment() override;

            /// The driver's.
            Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
            Support::IWarningListener* GetWarningListener() override;
            void RegisterWarningListener(Support::IWarningListener* in_listener) override;

            IConnection* CreateConnection() override = 0;

            /// Not supported: throws "FuncNotSupported".
            IConnection* CreateConnection(Support::ICredentials* in_credentials) override;

            /// The driver's log.
            Support::ILogger* GetLog() override;
            IDriver* GetParentDriver() override;

            /// Throws "DAZEnvPropNotFound" with the key's number for a key not stored.
            Support::AttributeData* GetProperty(DAZEnvPropertyKey in_key) override;

            /// Output of null-terminated strings cannot be switched off: setting it to 0 throws HYC00
            /// and keeps the stored value; any other value for it changes nothing.
            void SetProperty(DAZEnvPropertyKey in_key, Support::AttributeData* in_value) override;

            void SetDefaultPropertyValues();

        private:
            DAZEnvironment(DAZEnvironment const&) = delete;
            DAZEnvironment& operator=(DAZEnvironment const&) = delete;

            Support::CriticalSection m_propertyLock;
            Support::AutoValueMap<DAZEnvPropertyKey, Support::AttributeData> m_properties;
            Support::IWarningListener* m_warningListener;
            IDriver* m_parentDriver;
        };
    }
}

#endif
