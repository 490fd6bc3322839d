#ifndef KADRO_ODBC_CONNECTIONSETTINGS_ICONNECTIONCONTEXT_H
#define KADRO_ODBC_CONNECTIONSETTINGS_ICONNECTIONCONTEXT_H

#include "Support/AttributeData.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DAZ
    {
        class IConnection;
        class ODBCSemantics;
    }

    namespace ODBC
    {
        class ConnectionAttributes;
        class DiagManager;

        /// What the connection's attribute store and its settings need of the connection handle.
        /// The connection handle implements it (the names are its own accessors); tests give
        /// their own.
        class IConnectionContext
        {
        public:
            /// The data store connection; never null.
            virtual DAZ::IConnection* GetDAZConnection() const = 0;

            /// The handle's diagnostics.
            virtual DiagManager& GetDiagManager() = 0;

            /// The data store connection's log; may be null.
            virtual Support::ILogger* GetLog() const = 0;

            /// The driver's ODBC semantics.
            virtual DAZ::ODBCSemantics& GetSemantics() = 0;

            /// An SQLGetInfo answer, not owned; null when nothing knows it.
            virtual Support::AttributeData const* GetInfo(uint16_t in_infoType) = 0;

            virtual bool HasStatements() const = 0;

        protected:
            ~IConnectionContext() {}
        };
    }
}

#endif
