#ifndef KADRO_DAZ_IENVIRONMENT_H
#define KADRO_DAZ_IENVIRONMENT_H

#include "DAZ/DAZEnvPropertyKey.h"
#include "DAZ/IWarningSource.h"

namespace Kadro
{
    namespace Support
    {
        class AttributeData;
        class ICredentials;
        class ILogger;
    }

    namespace DAZ
    {
        class IConnection;
        class IDriver;

        /// The data store interface's view of one ODBC environment: its properties, and the maker
        /// of its connections.
        class IEnvironment : public IWarningSource
        {
        public:
            ~IEnvironment() override {}

            /// A new connection, owned by the caller.
            virtual IConnection* CreateConnection() = 0;

            /// A new connection that signs in with the given credentials, owned by the caller.
            virtual IConnection* CreateConnection(Support::ICredentials* in_credentials) = 0;

            virtual Support::ILogger* GetLog() = 0;

            /// Not owned.
            virtual IDriver* GetParentDriver() = 0;

            /// Owned by the environment; valid until the key is replaced or the environment goes.
            virtual Support::AttributeData* GetProperty(DAZEnvPropertyKey in_key) = 0;

            /// Takes ownership of the value, also when it throws.
            virtual void SetProperty(DAZEnvPropertyKey in_key, Support::AttributeData* in_value) = 0;
        };
    }
}

#endif
