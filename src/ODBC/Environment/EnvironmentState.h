#ifndef KADRO_ODBC_ENVIRONMENT_ENVIRONMENTSTATE_H
#define KADRO_ODBC_ENVIRONMENT_ENVIRONMENTSTATE_H

#include "CInterface/ODBCExports.h"

#include <utility>

namespace Kadro
{
    namespace ODBC
    {
        class Connection;
        class Environment;

        /// What the environment's functions do in one of its states. An operation returns the
        /// next state (null: stay) and fails by exception.
        class EnvironmentState
        {
        public:
            explicit EnvironmentState(Environment& in_environment) : m_environment(in_environment) {}
            virtual ~EnvironmentState() {}

            EnvironmentState(EnvironmentState const&) = delete;
            EnvironmentState& operator=(EnvironmentState const&) = delete;

            virtual std::pair<EnvironmentState*, SQLRETURN>
            SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle) = 0;
            virtual std::pair<EnvironmentState*, SQLRETURN> SQLEndTran(SQLSMALLINT in_completionType) = 0;
            virtual EnvironmentState* SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) = 0;
            virtual void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) = 0;

            /// Every state reads attributes from the store.
            void SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                               SQLINTEGER* out_stringLength);

            virtual int GetNumber() const = 0;

        protected:
            /// Creates a connection on the environment; E1 registers it first, E2 lists it first.
            Connection* AllocateConnection(bool in_listFirst, SQLHANDLE* out_outputHandle);

            Environment& m_environment;
        };

        /// E1: no connection.
        class EnvironmentState1Allocated : public EnvironmentState
        {
        public:
            using EnvironmentState::EnvironmentState;

            std::pair<EnvironmentState*, SQLRETURN> SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                                                   SQLHANDLE* out_outputHandle) override;
            std::pair<EnvironmentState*, SQLRETURN> SQLEndTran(SQLSMALLINT in_completionType) override;
            EnvironmentState* SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
            void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) override;
            int GetNumber() const override { return 1; }
        };

        /// E2: at least one connection.
        class EnvironmentState2Connection : public EnvironmentState
        {
        public:
            /// Appends the connection that made this state necessary to the environment's list.
            EnvironmentState2Connection(Environment& in_environment, Connection* in_connection);

            std::pair<EnvironmentState*, SQLRETURN> SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                                                   SQLHANDLE* out_outputHandle) override;
            std::pair<EnvironmentState*, SQLRETURN> SQLEndTran(SQLSMALLINT in_completionType) override;
            EnvironmentState* SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
            void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) override;
            int GetNumber() const override { return 2; }
        };
    }
}

#endif
