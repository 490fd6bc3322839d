/*
 * Declares what each connection function does as one class per ODBC connection state, so that the
 * object a call is made on decides whether it runs, is refused or gets an extra step. The base
 * class supplies the default behaviour, three intermediate classes hold what neighbouring states
 * share, and the five numbered classes override where their state differs. ConnectionStateManager
 * works out the state number and returns the matching object, and the connection itself travels as
 * the first argument. Connecting goes through a static table of function pointers rather than
 * through code in these classes. Besides exceptions, some operations report failure by returning
 * SQL_ERROR or SQL_INVALID_HANDLE, so a caller has to handle both.
 */
#ifndef KADRO_ODBC_CONNECTION_CONNECTIONSTATE_H
#define KADRO_ODBC_CONNECTION_CONNECTIONSTATE_H

#include "CInterface/ODBCExports.h"
#include "Statement/Statement.h"
#include "Support/Variant.h"

#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        // Only pointers to the connection appear in this header, so its full definition is left to
        // the implementation file.
        class Connection;

        /// What a connection function does in one of the ODBC connection states C2 to C6. The
        /// objects carry no data: one of each leaf class exists per driver object and is shared
        /// by all connections; the connection's state manager says which applies. Operations
        /// that return nothing report failure by exception. Wide text is in the driver
        /// manager's encoding and passed untyped.
        class ConnectionState
        {
        public:
            /// The connect operations of C2 and C3, which gather the settings and call
            /// Connection::CompleteConnection. Until they are installed, connecting is refused
            /// with HYC00.
            struct ConnectOperations
            {
                /// in_isFurtherCall: a browse-connect already waits for data (C3).
                SQLRETURN(*browseConnect)
                (Connection* in_connection, bool in_isFurtherCall, void* in_connectionString, SQLSMALLINT in_length,
                 void* out_connectionString, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);
                // C2 forwards SQLConnectW here with its arguments unchanged; C3 to C6 refuse with
                // 08002 before the table is consulted.
                SQLRETURN(*connect)
                (Connection* in_connection, void* in_serverName, SQLSMALLINT in_serverNameLength, void* in_userName,
                 SQLSMALLINT in_userNameLength, void* in_authentication, SQLSMALLINT in_authenticationLength);
                // C2 forwards SQLDriverConnectW here, window handle and completion mode included;
                // in the later states the call ends in 08002.
                SQLRETURN(*driverConnect)
                (Connection* in_connection, SQLHWND in_windowHandle, void* in_connectionString, SQLSMALLINT in_length,
                 void* out_connectionString, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length,
                 SQLUSMALLINT in_driverCompletion);
            };

            // One table for all connections. The states call its entries without a null check, so
            // whoever replaces it must fill in all three pointers, and no lock here orders that
            // replacement against a running connect.
            static ConnectOperations s_connectOperations;

            ConnectionState() {}
            // Virtual, so that deleting a state through a base pointer runs the destructor of the
            // actual class.
            virtual ~ConnectionState() {}

            // Copying is ruled out to keep each state a single shared object.
            ConnectionState(ConnectionState const&) = delete;
            ConnectionState& operator=(ConnectionState const&) = delete;

            // The default creates a statement or an explicit descriptor, registers its handle with
            // the driver and hands it to the connection. C2 and C3 override it to refuse, since
            // they have no established connection.
            virtual SQLRETURN SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType,
                                             SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle);
            // Without a default, because each state has to choose: C2 starts a browse-connect, C3
            // continues it, and C4 to C6 refuse.
            virtual SQLRETURN SQLBrowseConnectW(Connection* in_connection, void* in_connectionString,
                                                SQLSMALLINT in_length, void* out_connectionString,
                                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length) = 0;
            // Overridden by none of the states below, so a cancel behaves alike from C2 to C6.
            virtual SQLRETURN SQLCancelHandle(Connection* in_connection);
            virtual SQLRETURN SQLConnectW(Connection* in_connection, void* in_serverName,
                                          SQLSMALLINT in_serverNameLength, void* in_userName,
                                          SQLSMALLINT in_userNameLength, void* in_authentication,
                                          SQLSMALLINT in_authenticationLength) = 0;
            // Without a default, because the outcome depends on the state: C2 refuses with 08003,
            // C3 and C4 disconnect, C5 deletes its statements first, and C6 refuses with 25000.
            virtual SQLRETURN SQLDisconnect(Connection* in_connection) = 0;
            virtual SQLRETURN SQLDriverConnectW(Connection* in_connection, SQLHWND in_windowHandle,
                                                void* in_connectionString, SQLSMALLINT in_length,
                                                void* out_connectionString, SQLSMALLINT in_bufferLength,
                                                SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) = 0;
            // The default reports success and does nothing, which is what C2 and C3 use; C4 to C6
            // commit or roll back.
            virtual SQLRETURN SQLEndTran(Connection* in_connection, SQLSMALLINT in_originHandleType,
                                         SQLSMALLINT in_completionType);
            // The default only traces and passes the call to the statement. C5 and C6 wrap it in
            // transaction handling, while C2 to C4 never reach the statement.
            virtual SQLRETURN SQLExecute(Connection* in_connection, Statement* in_statement);
            virtual SQLRETURN SQLExecDirectW(Connection* in_connection, Statement* in_statement, void* in_text,
                                             SQLINTEGER in_textLength);
            // The default frees descriptors and statements; C2 to C4 accept descriptors only.
            virtual void SQLFreeHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle);
            // The default answers from the driver's function tables and serves C4 to C6; before
            // that the call is out of sequence.
            virtual SQLRETURN SQLGetFunctions(Connection* in_connection, SQLUSMALLINT in_functionId,
                                              SQLUSMALLINT* out_supported);
            // Not overridden below, so each state answers from the connection's information values
            // in the same way.
            virtual void SQLGetInfoW(Connection* in_connection, SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                                     SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength);
            // The default needs the data store connection to rewrite the text, so C2 and C3 refuse
            // with 08003.
            virtual void SQLNativeSqlW(Connection* in_connection, void* in_text, SQLINTEGER in_textLength,
                                       void* out_text, SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength);
            // C2 adds its own treatment of attributes that have no value yet, C3 refuses, and C4
            // to C6 use the default.
            virtual void SQLGetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                                           SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength);
            // The default holds the rules common to the states. C2, C4, C5 and C6 add their
            // refusals in front and then call it, so a new rule for all of them belongs in the
            // default; C3 refuses outright. Depending on the attribute, in_value is an integer or
            // a real pointer.
            virtual void SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                           SQLINTEGER in_stringLength);
            // C2 to C4 refuse this as a function sequence error, because they have no statement to
            // run it on; C5 and C6 begin a transaction and pass it to the statement.
            virtual SQLRETURN ExecuteCatalogFunction(Connection* in_connection, Statement* in_statement,
                                                     CatalogFunctionId in_id,
                                                     std::vector<Support::Variant> const& in_arguments) = 0;
        };

        /// The part of C2 that the connect operations build on.
        class ConnectionStateAllocated : public ConnectionState
        {
        public:
            // Statements and descriptors both need an established connection, so each is refused
            // with 08003.
            SQLRETURN SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                     SQLHANDLE* out_outputHandle) override;
            SQLRETURN SQLDisconnect(Connection* in_connection) override;
            // Returns SQL_INVALID_HANDLE without touching the statement, instead of raising an
            // exception.
            SQLRETURN SQLExecute(Connection* in_connection, Statement* in_statement) override;
            SQLRETURN SQLExecDirectW(Connection* in_connection, Statement* in_statement, void* in_text,
                                     SQLINTEGER in_textLength) override;
            // Explicit descriptors can be freed even without a connection; a statement handle is
            // an internal error here.
            void SQLFreeHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
            SQLRETURN SQLGetFunctions(Connection* in_connection, SQLUSMALLINT in_functionId,
                                      SQLUSMALLINT* out_supported) override;
            void SQLNativeSqlW(Connection* in_connection, void* in_text, SQLINTEGER in_textLength, void* out_text,
                               SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength) override;
            SQLRETURN ExecuteCatalogFunction(Connection* in_connection, Statement* in_statement,
                                             CatalogFunctionId in_id,
                                             std::vector<Support::Variant> const& in_arguments) override;
        };

        /// The part of C3 and C4: connected, or a browse-connect in progress; no statement.
        class ConnectionStateConnected : public ConnectionState
        {
        public:
            SQLRETURN SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                     SQLHANDLE* out_outputHandle) override;
            // Serves C4 only, because C3 overrides it to continue the browse-connect.
            SQLRETURN SQLBrowseConnectW(Connection* in_connection, void* in_connectionString, SQLSMALLINT in_length,
                                        void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length) override;
            SQLRETURN SQLConnectW(Connection* in_connection, void* in_serverName, SQLSMALLINT in_serverNameLength,
                                  void* in_userName, SQLSMALLINT in_userNameLength, void* in_authentication,
                                  SQLSMALLINT in_authenticationLength) override;
            // In C3 this also gives up a browse-connect that still waits for data. There are no
            // statements to delete in either state.
            SQLRETURN SQLDisconnect(Connection* in_connection) override;
            SQLRETURN SQLDriverConnectW(Connection* in_connection, SQLHWND in_windowHandle, void* in_connectionString,
                                        SQLSMALLINT in_length, void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) override;
            SQLRETURN SQLExecute(Connection* in_connection, Statement* in_statement) override;
            SQLRETURN SQLExecDirectW(Connection* in_connection, Statement* in_statement, void* in_text,
                                     SQLINTEGER in_textLength) override;
            // A statement handle cannot be valid while the connection has no statements, so only
            // descriptors are freed.
            void SQLFreeHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
            SQLRETURN ExecuteCatalogFunction(Connection* in_connection, Statement* in_statement,
                                             CatalogFunctionId in_id,
                                             std::vector<Support::Variant> const& in_arguments) override;
        };

        /// The part of C5 and C6: connected with statements.
        class ConnectionStateStatement : public ConnectionState
        {
        public:
            SQLRETURN SQLBrowseConnectW(Connection* in_connection, void* in_connectionString, SQLSMALLINT in_length,
                                        void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length) override;
            SQLRETURN SQLConnectW(Connection* in_connection, void* in_serverName, SQLSMALLINT in_serverNameLength,
                                  void* in_userName, SQLSMALLINT in_userNameLength, void* in_authentication,
                                  SQLSMALLINT in_authenticationLength) override;
            SQLRETURN SQLDriverConnectW(Connection* in_connection, SQLHWND in_windowHandle, void* in_connectionString,
                                        SQLSMALLINT in_length, void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) override;
            // Commits or rolls back for C5; C6 overrides it, because ending a transaction from the
            // environment may call for a new one.
            SQLRETURN SQLEndTran(Connection* in_connection, SQLSMALLINT in_originHandleType,
                                 SQLSMALLINT in_completionType) override;
            // Begins the transaction before the statement runs, and completes the statement's
            // transactions afterwards if none stays open.
            SQLRETURN SQLExecute(Connection* in_connection, Statement* in_statement) override;
            SQLRETURN SQLExecDirectW(Connection* in_connection, Statement* in_statement, void* in_text,
                                     SQLINTEGER in_textLength) override;
            // A failure to begin the transaction returns SQL_ERROR before the statement is asked
            // for anything.
            SQLRETURN ExecuteCatalogFunction(Connection* in_connection, Statement* in_statement,
                                             CatalogFunctionId in_id,
                                             std::vector<Support::Variant> const& in_arguments) override;
        };

        /// C2: allocated, not connected. Its connect operations are those of connecting.
        class ConnectionState2 : public ConnectionStateAllocated
        {
        public:
            // Calls the installed operation with in_isFurtherCall false, as the first step of a
            // browse-connect.
            SQLRETURN SQLBrowseConnectW(Connection* in_connection, void* in_connectionString, SQLSMALLINT in_length,
                                        void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length) override;
            SQLRETURN SQLConnectW(Connection* in_connection, void* in_serverName, SQLSMALLINT in_serverNameLength,
                                  void* in_userName, SQLSMALLINT in_userNameLength, void* in_authentication,
                                  SQLSMALLINT in_authenticationLength) override;
            SQLRETURN SQLDriverConnectW(Connection* in_connection, SQLHWND in_windowHandle, void* in_connectionString,
                                        SQLSMALLINT in_length, void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) override;
            // Attributes can be read before connecting; one without a value gives either no data
            // or 08003, depending on the attribute.
            void SQLGetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                                   SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength) override;
            // Refuses the translation attributes, which need a connection, and leaves the others
            // to the base rules.
            void SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                   SQLINTEGER in_stringLength) override;
        };

        /// C3: a browse-connect waits for more data.
        class ConnectionState3 : public ConnectionStateConnected
        {
        public:
            // A connection still being browsed counts as not established, hence 08003 as in C2.
            SQLRETURN SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                     SQLHANDLE* out_outputHandle) override;
            // Calls the installed operation with in_isFurtherCall true, so that it continues with
            // the settings already gathered.
            SQLRETURN SQLBrowseConnectW(Connection* in_connection, void* in_connectionString, SQLSMALLINT in_length,
                                        void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length) override;
            SQLRETURN SQLGetFunctions(Connection* in_connection, SQLUSMALLINT in_functionId,
                                      SQLUSMALLINT* out_supported) override;
            void SQLNativeSqlW(Connection* in_connection, void* in_text, SQLINTEGER in_textLength, void* out_text,
                               SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength) override;
            // Both attribute functions are out of sequence until the browse-connect is completed
            // or given up by a disconnect.
            void SQLGetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                                   SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength) override;
            void SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                   SQLINTEGER in_stringLength) override;
        };

        /// C4: connected, no statement.
        class ConnectionState4 : public ConnectionStateConnected
        {
        public:
            // Adds to the base only an assertion that a statement allocation never returns a
            // failure code.
            SQLRETURN SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                     SQLHANDLE* out_outputHandle) override;
            // Needed although there are no statements: a transaction may outlive the statement
            // that opened it.
            SQLRETURN SQLEndTran(Connection* in_connection, SQLSMALLINT in_originHandleType,
                                 SQLSMALLINT in_completionType) override;
            // Refuses the packet size, which is settled once connected.
            void SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                   SQLINTEGER in_stringLength) override;
        };

        /// C5: statements, no transaction.
        class ConnectionState5 : public ConnectionStateStatement
        {
        public:
            // Allowed with statements present, because no transaction is in progress; the
            // statements are deleted on the way.
            SQLRETURN SQLDisconnect(Connection* in_connection) override;
            void SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                   SQLINTEGER in_stringLength) override;
            // Adds a trace entry to the shared implementation.
            SQLRETURN ExecuteCatalogFunction(Connection* in_connection, Statement* in_statement,
                                             CatalogFunctionId in_id,
                                             std::vector<Support::Variant> const& in_arguments) override;
        };

        /// C6: a transaction is in progress, or autocommit is on and a cursor is open.
        class ConnectionState6 : public ConnectionStateStatement
        {
        public:
            // Refused with 25000, so the application must first end the transaction or close its
            // cursors.
            SQLRETURN SQLDisconnect(Connection* in_connection) override;
            // When called for the environment, it may begin a new transaction if the data source
            // preserves cursors.
            SQLRETURN SQLEndTran(Connection* in_connection, SQLSMALLINT in_originHandleType,
                                 SQLSMALLINT in_completionType) override;
            // Refuses the isolation level and the packet size; the remaining attributes,
            // autocommit among them, go to the base.
            void SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                   SQLINTEGER in_stringLength) override;
        };
    }
}

#endif
