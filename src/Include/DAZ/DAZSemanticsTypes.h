#ifndef KADRO_DAZ_DAZSEMANTICSTYPES_H
#define KADRO_DAZ_DAZSEMANTICSTYPES_H

// The small codes the ODBC layer passes to the semantics hooks.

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

        /// The catalog result a catalog function builds.
        enum DAZMetadataTableID : int32_t
        {
            DAZ_METADATA_TABLES = 0,
            DAZ_METADATA_CATALOGS = 1,
            DAZ_METADATA_SCHEMAS = 2,
            DAZ_METADATA_TABLE_TYPES = 3,
            DAZ_METADATA_TABLE_PRIVILEGES = 4,
            DAZ_METADATA_COLUMNS = 5,
            DAZ_METADATA_COLUMN_PRIVILEGES = 6,
            DAZ_METADATA_FOREIGN_KEYS = 7,
            DAZ_METADATA_PRIMARY_KEYS = 8,
            DAZ_METADATA_SPECIAL_COLUMNS = 9,
            DAZ_METADATA_STATISTICS = 10,
            DAZ_METADATA_PROCEDURES = 11,
            DAZ_METADATA_PROCEDURE_COLUMNS = 12,
            DAZ_METADATA_TYPE_INFO = 13
        };

        /// When a server-side use of the interface asks whether to accept a connection; the
        /// values belong to that use.
        enum ConnRejectionContext : int32_t;
    }
}

#endif
