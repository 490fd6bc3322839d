#ifndef KADRO_DAZ_DAZSEMANTICSTYPES_H
#define KADRO_DAZ_DAZSEMANTICSTYPES_H

// The small codes the ODBC layer passes to the semantics hooks.

#include "DAZ/DAZMetadataTypes.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// How the application connects.
        enum ConnectionMethod : int32_t
        {
            CONNECTION_METHOD_BROWSE_CONNECT = 0,
            CONNECTION_METHOD_CONNECT = 1,
            CONNECTION_METHOD_DRIVER_CONNECT = 2
        };

        /// A parameter's direction, with the ODBC numbers.
        enum DAZParameterType : int32_t
        {
            DAZ_PARAM_INPUT = 1,
            DAZ_PARAM_INPUT_OUTPUT = 2,
            DAZ_PARAM_OUTPUT = 4,
            DAZ_PARAM_RETURN_VALUE = 5
        };

        /// When a server-side use of the interface asks whether to accept a connection; the
        /// values belong to that use.
        enum ConnRejectionContext : int32_t;
    }
}

#endif
