#ifndef KADRO_DRIVERSUPPORT_DSMINTLSVERSION_H
#define KADRO_DRIVERSUPPORT_DSMINTLSVERSION_H

namespace Kadro
{
    namespace DriverSupport
    {
        /// The lowest TLS version a connection accepts; DS_TLS_UNRESTRICTED also stands for "not given".
        enum DSMinTLSVersion
        {
            DS_TLS_1_0 = 0,
            DS_TLS_1_1 = 1,
            DS_TLS_1_2 = 2,
            DS_TLS_UNRESTRICTED = 3,
            // After the "not given" mark so that the values above keep their numbers.
            DS_TLS_1_3 = 4
        };
    }
}

#endif
