#ifndef KADRO_DAZ_DAZDRIVERFACTORY_H
#define KADRO_DAZ_DAZDRIVERFACTORY_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IDriver;

        /// Supplied by the driver: writes the process id into its argument, records the product
        /// identity, brands the settings reader's ini file name and environment variable, and
        /// answers a new driver owned by the caller (never null). May throw.
        IDriver* DAZDriverFactory(uint64_t& out_instanceID);
    }
}

#endif
