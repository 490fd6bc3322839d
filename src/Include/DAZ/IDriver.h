#ifndef KADRO_DAZ_IDRIVER_H
#define KADRO_DAZ_IDRIVER_H

#include "DAZ/DAZDriverPropertyKey.h"
#include "Support/AutoPtr.h"
#include "Support/ICredentialFactory.h"
#include "Support/IMessageSource.h"
#include "Support/SharedPtr.h"
#include "Support/ThreadPool.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class AttributeData;
        class ILogger;
        class UtilityFactory;
    }

    namespace DAZ
    {
        class IEnvironment;
        class ODBCSemantics;
        class ServerSemantics;

        /// The data store interface's view of the one driver object of the process. The driver
        /// derives from the driver base; every layer reaches it through DAZDriverSingleton.
        class IDriver
        {
        public:
            virtual ~IDriver() {}

            /// A new environment, owned by the caller.
            virtual IEnvironment* CreateEnvironment() = 0;

            /// The driver's log, owned by the driver; may be null.
            virtual Support::ILogger* GetDriverLog() = 0;

            /// Told when a pool thread starts and stops; null for none.
            virtual Support::ThreadEventHandler GetEventHandler() = 0;

            virtual uint64_t GetInstanceID() = 0;

            /// The driver's message source, with one more reference.
            virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;

            /// Owned by the driver; a key that is not stored throws.
            virtual Support::AttributeData* GetProperty(DAZDriverPropertyKey in_key) = 0;

            virtual bool IsDriverUnloading() = 0;
            virtual void SetDriverUnloadingFlag() = 0;
            virtual void SetInstanceID(uint64_t in_instanceID) = 0;

            virtual Support::AutoPtr<Support::UtilityFactory> CreateUtilityFactory() = 0;
            virtual Support::AutoPtr<Support::ICredentialFactory> CreateCredentialFactory() = 0;

            /// The directory that holds the driver library, ending with "/".
            virtual Support::kadro_wstring GetDriverLocation() const = 0;

            virtual Support::AutoPtr<ODBCSemantics> CreateODBCSemantics() = 0;
            virtual Support::AutoPtr<ServerSemantics> CreateServerSemantics() = 0;
        };
    }
}

#endif
