#ifndef KADRO_ODBC_DRIVER_HANDLEMAPS_H
#define KADRO_ODBC_DRIVER_HANDLEMAPS_H

#include "Driver/HandleMap.h"

namespace Kadro
{
    namespace ODBC
    {
        class AppDescriptor;
        class Connection;
        class Descriptor;
        class Environment;
        class Statement;

        // The five maps of a driver object, one per kind of handle. Environments and connections
        // get their value when they are registered; statements and descriptors draw it first, so
        // that the object is built knowing its own handle.

        class EnvironmentHandleMap : private HandleMap<Environment>
        {
        public:
            using HandleMap::HandleMap;

            void* AddEnvironment(Environment* in_environment)
            {
                KD_ASSERT(in_environment);
                void* const handle = GenerateHandle();
                AssociateHandle(handle, *in_environment);
                return handle;
            }
            Environment* MapEnvironmentHandle(void* in_handle) const { return MapHandle(in_handle); }
            /// With a use counted for the calling export (the type is complete where it is called).
            using HandleMap::PinHandle;
            void RemoveEnvironment(void* in_handle) { RemoveHandle(in_handle); }
        };

        class ConnectionHandleMap : private HandleMap<Connection>
        {
        public:
            using HandleMap::HandleMap;

            void* AddConnection(Connection* in_connection)
            {
                KD_ASSERT(in_connection);
                void* const handle = GenerateHandle();
                AssociateHandle(handle, *in_connection);
                return handle;
            }
            Connection* MapConnectionHandle(void* in_handle) const { return MapHandle(in_handle); }
            /// With a use counted for the calling export (the type is complete where it is called).
            using HandleMap::PinHandle;
            void RemoveConnection(void* in_handle) { RemoveHandle(in_handle); }
            void WithdrawConnection(void* in_handle) { WithdrawHandle(in_handle); }
            void RestoreConnection(void* in_handle, Connection* in_connection)
            {
                AssociateHandle(in_handle, *in_connection);
            }
        };

        class StatementHandleMap : private HandleMap<Statement>
        {
        public:
            using HandleMap::HandleMap;

            void* GenerateStatementHandle() { return GenerateHandle(); }
            void AddStatement(void* in_handle, Statement* in_statement)
            {
                KD_ASSERT(in_statement);
                AssociateHandle(in_handle, *in_statement);
            }
            Statement* MapStatementHandle(void* in_handle) const { return MapHandle(in_handle); }
            /// With a use counted for the calling export (the type is complete where it is called).
            using HandleMap::PinHandle;
            void RemoveStatement(void* in_handle) { RemoveHandle(in_handle); }
            void WithdrawStatement(void* in_handle) { WithdrawHandle(in_handle); }
        };

        /// Application descriptors allocated explicitly on a connection.
        class AppDescriptorHandleMap : private HandleMap<AppDescriptor>
        {
        public:
            using HandleMap::HandleMap;

            void* GenerateDescriptorHandle() { return GenerateHandle(); }
            void AddDescriptor(void* in_handle, AppDescriptor* in_descriptor)
            {
                KD_ASSERT(in_descriptor);
                AssociateHandle(in_handle, *in_descriptor);
            }
            AppDescriptor* MapDescriptorHandle(void* in_handle) const { return MapHandle(in_handle); }
            void WithdrawDescriptor(void* in_handle) { WithdrawHandle(in_handle); }
            /// With a use counted for the calling export (the type is complete where it is called).
            using HandleMap::PinHandle;
            void RemoveDescriptor(void* in_handle) { RemoveHandle(in_handle); }
        };

        /// The implementation descriptors (IPD and IRD) of statements; their values come from the
        /// driver object's generator.
        class ImplDescriptorHandleMap : private HandleMap<Descriptor>
        {
        public:
            using HandleMap::HandleMap;

            void AddDescriptor(void* in_handle, Descriptor* in_descriptor)
            {
                KD_ASSERT(in_descriptor);
                AssociateHandle(in_handle, *in_descriptor);
            }
            Descriptor* MapDescriptorHandle(void* in_handle) const { return MapHandle(in_handle); }
            /// With a use counted for the calling export (the type is complete where it is called).
            using HandleMap::PinHandle;
            void RemoveDescriptor(void* in_handle) { RemoveHandle(in_handle); }
        };
    }
}

#endif
