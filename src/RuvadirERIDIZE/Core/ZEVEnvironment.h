#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVENVIRONMENT_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVENVIRONMENT_H

#include "DAZ/DAZEnvironment.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The driver's environment: it makes the driver's connections.
        class ZEVEnvironment : public DAZ::DAZEnvironment
        {
        public:
            explicit ZEVEnvironment(DAZ::IDriver* in_driver);
            ~ZEVEnvironment() override;

            using DAZ::DAZEnvironment::CreateConnection;
            /// A new ZEVConnection; the caller owns it.
            DAZ::IConnection* CreateConnection() override;
        };
    }
}

#endif
