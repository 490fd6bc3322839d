#ifndef KADRO_ODBC_CONNECTION_CONNECTING_H
#define KADRO_ODBC_CONNECTION_CONNECTING_H

#include "CInterface/ODBCExports.h"

namespace Kadro
{
    namespace ODBC
    {
        class Connection;

        /// The connect operations of states C2 and C3:
        /// they gather the settings from the application's input and the DSN entry, let the data
        /// store say what it still needs (prompting where allowed), write the output connection
        /// string and connect through Connection::CompleteConnection. They run inside the
        /// connection's function frame, which posts what they throw.
        class Connecting
        {
        public:
            /// Installs these operations and the connection attribute store in the connection's
            /// seams (ConnectionState::s_connectOperations, Connection::s_attributesFactory).
            /// The driver library does it when it loads; a program that links the layer
            /// statically calls it.
            static void Install();

            static SQLRETURN Connect(Connection* in_connection, void* in_serverName, SQLSMALLINT in_serverNameLength,
                                     void* in_userName, SQLSMALLINT in_userNameLength, void* in_authentication,
                                     SQLSMALLINT in_authenticationLength);

            static SQLRETURN DriverConnect(Connection* in_connection, SQLHWND in_windowHandle,
                                           void* in_connectionString, SQLSMALLINT in_length, void* out_connectionString,
                                           SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length,
                                           SQLUSMALLINT in_driverCompletion);

            /// The first call of a browse sequence (C2), or a further one (C3).
            static SQLRETURN BrowseConnect(Connection* in_connection, bool in_isFurtherCall, void* in_connectionString,
                                           SQLSMALLINT in_length, void* out_connectionString,
                                           SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);

        private:
            static SQLRETURN BrowseConnectFurther(Connection* in_connection, void* in_connectionString,
                                                  SQLSMALLINT in_length, void* out_connectionString,
                                                  SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);

            Connecting() = delete;
        };
    }
}

#endif
