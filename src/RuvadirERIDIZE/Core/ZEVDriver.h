#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVDRIVER_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVDRIVER_H

#include "DriverSupport/DSCommonDriver.h"
#include "DriverSupport/DSLogger.h"
#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The process's driver object: its log, properties and message files. Built once by the
        /// factory during start-up; afterwards only read, from any thread.
        class ZEVDriver : public DriverSupport::DSCommonDriver
        {
        public:
            explicit ZEVDriver(Support::kadro_wstring const& in_driverName);
            ~ZEVDriver() override;

            /// A new ZEVEnvironment; the caller owns it.
            DAZ::IEnvironment* CreateEnvironment() override;

            /// The driver log, set once in the constructor.
            Support::ILogger* GetDriverLog() override;

            Support::AutoPtr<Support::UtilityFactory> CreateUtilityFactory() override;

            /// A new PGODBCSemantics.
            Support::AutoPtr<DAZ::ODBCSemantics> CreateODBCSemantics() override;

            /// Name, version, UTF-8 for both database encodings, no statement-text translation, no
            /// asynchronous functions, unrestricted SQLGetData.
            void SetDriverPropertyValues(Support::kadro_wstring const& in_driverName);

        private:
            void Initialize(Support::kadro_wstring const& in_driverName);

            Support::AutoPtr<DriverSupport::DSLogger> m_driverLog;
        };
    }
}

#endif
