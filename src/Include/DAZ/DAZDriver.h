#ifndef KADRO_DAZ_DAZDRIVER_H
#define KADRO_DAZ_DAZDRIVER_H

#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/IDriver.h"
#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/AutoValueMap.h"
#include "Support/CriticalSection.h"
#include "Support/SharedPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class DAZMessageSource;

        /// The base of the process's driver object: its properties with their defaults, its log and
        /// its message source. A driver derives it, overrides what it does differently and sets the
        /// properties it answers otherwise in its constructor, before the driver is installed; after
        /// installation the properties are only read, without a lock.
        class DAZDriver : public IDriver
        {
        public:
            /// Makes the message source and stores every default (settings are read here).
            DAZDriver();
            ~DAZDriver() override;

            IEnvironment* CreateEnvironment() override = 0;

            /// A file logger on "<prefix>driver.log", made on first use and kept.
            Support::ILogger* GetDriverLog() override;

            /// None.
            Support::ThreadEventHandler GetEventHandler() override;

            uint64_t GetInstanceID() override;
            Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;

            /// Throws "DAZDriverPropNotFound" with the key's number for a key not stored.
            Support::AttributeData* GetProperty(DAZDriverPropertyKey in_key) override;

            bool IsDriverUnloading() override;
            void SetDriverUnloadingFlag() override;

            /// Also records the directory that holds the driver library.
            void SetInstanceID(uint64_t in_instanceID) override;

            Support::AutoPtr<Support::UtilityFactory> CreateUtilityFactory() override;

            /// Made by the security singleton, logging on this driver's (virtual) log.
            Support::AutoPtr<Support::ICredentialFactory> CreateCredentialFactory() override;

            Support::kadro_wstring GetDriverLocation() const override;

            Support::AutoPtr<ODBCSemantics> CreateODBCSemantics() override;
            Support::AutoPtr<ServerSemantics> CreateServerSemantics() override;

            /// Takes ownership of the value; a value stored under the key before is deleted.
            void SetProperty(DAZDriverPropertyKey in_key, Support::AttributeData* in_value);

            /// Deletes every stored value.
            void ClearPropertyValues();

            /// Stores the default of every key (the constructor calls it).
            void SetDefaultPropertyValues();

            /// Stores the version text "MM.mm.BBBB" (major, minor, build) as property 5; the third
            /// number is not part of it.
            void SetDefaultDriverVersion(int32_t in_major, int32_t in_minor, int32_t in_third, int32_t in_build);

            /// Properties 18, 19, 23 and 31 from the memory manager settings; a missing or
            /// malformed setting gives the default.
            void SetMemoryManagerPropertyValues();

            /// "<user>_<process id>_" while the setting "UseLogPrefix" is on, else empty. Fixed by
            /// its first use with the setting on, for the life of the process.
            static Support::kadro_wstring GetDriverLogPrefix();

        protected:
            /// The driver's own message files are registered on it.
            DAZMessageSource& GetDAZMessageSource() { return *m_messageSource; }

        private:
            DAZDriver(DAZDriver const&) = delete;
            DAZDriver& operator=(DAZDriver const&) = delete;

            Support::AutoPtr<Support::ILogger> m_driverLog;
            Support::SharedPtr<DAZMessageSource> m_messageSource;
            uint64_t m_instanceID;
            Support::AutoValueMap<DAZDriverPropertyKey, Support::AttributeData> m_properties;
            /// Guards the lazy creation of the log.
            Support::CriticalSection m_logLock;
            bool m_isUnloading;
            Support::kadro_wstring m_driverLocation;
        };
    }
}

#endif
