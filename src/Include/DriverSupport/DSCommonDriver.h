#ifndef KADRO_DRIVERSUPPORT_DSCOMMONDRIVER_H
#define KADRO_DRIVERSUPPORT_DSCOMMONDRIVER_H

#include "DAZ/DAZDriver.h"

namespace Kadro
{
    namespace DriverSupport
    {
        /// The common driver base: the data store interface's driver with the common ODBC
        /// behaviour (DSODBCSemantics). A driver supplies its environments.
        class DSCommonDriver : public DAZ::DAZDriver
        {
        public:
            DSCommonDriver();
            ~DSCommonDriver() override;

            DAZ::IEnvironment* CreateEnvironment() override = 0;

            /// A new DSODBCSemantics.
            Support::AutoPtr<DAZ::ODBCSemantics> CreateODBCSemantics() override;
        };
    }
}

#endif
