#ifndef KADRO_DAZ_DAZPROPERTYUTILITIES_H
#define KADRO_DAZ_DAZPROPERTYUTILITIES_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;

        /// The transaction levels of DAZ_CONN_TXN_CAPABLE (the ODBC SQL_TC_ values).
        enum DAZTransactionCapability : uint32_t
        {
            DAZ_TC_NONE = 0,
            DAZ_TC_DML = 1,
            DAZ_TC_ALL = 2,
            DAZ_TC_DDL_COMMIT = 3,
            DAZ_TC_DDL_IGNORE = 4
        };

        /// Sets or reads, as one unit, the connection properties that together describe one
        /// capability of the data store. Each value goes through the connection's SetProperty, whose
        /// exceptions pass out. A null connection is an internal fault.
        class DAZPropertyUtilities
        {
        public:
            /// Catalog name "Y"/"N", catalog term "catalog"/empty, catalog usage 31/0.
            static void SetCatalogSupport(IConnection* in_connection, bool in_supported);

            /// Schema term "schema"/empty, schema usage 31/0, schema name length 256/0.
            static void SetSchemaSupport(IConnection* in_connection, bool in_supported);

            /// Procedure term "procedure"/empty, procedures "Y"/"N".
            static void SetStoredProcedureSupport(IConnection* in_connection, bool in_supported);

            /// Data source read-only "Y"/"N"; the access mode stays read-write (0) either way.
            static void SetReadOnly(IConnection* in_connection, bool in_readOnly);

            /// DAZ_CONN_TXN_CAPABLE; a level above DAZ_TC_DDL_IGNORE is an internal fault.
            static void SetTransactionSupport(IConnection* in_connection, uint32_t in_txnLevel);

            /// A non-empty schema term and a non-zero schema usage. Never throws: a failure to read
            /// them is logged on the connection's log and answers false.
            static bool HasSchemaSupport(IConnection* in_connection);

        private:
            DAZPropertyUtilities() = delete;
        };
    }
}

#endif
