#ifndef KADRO_ODBC_DRIVER_DRIVER_H
#define KADRO_ODBC_DRIVER_DRIVER_H

#include "CInterface/ODBCExports.h"
#include "Driver/HandleGenerator.h"
#include "Driver/HandleMaps.h"
#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/ThreadPool.h"

#include <memory>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class ODBCSemantics;
    }

    namespace Support
    {
        class ILogger;
    }

    namespace ODBC
    {
        /// The ODBC layer's process-wide root object, alive while at least one environment handle
        /// exists. Owns the link to the data store driver (its log, the ODBC semantics, its event
        /// callback), the five handle maps with their one generator, and the live environments.
        /// Reached only through DriverSingleton (GetDriver, GetDriverUnchecked, TakeDriver).
        class Driver
        {
        public:
            /// Set at start-up from driver property 29: statement allocation and freeing on a
            /// connection run without the connection lock.
            static bool s_allowIncreasedStmtConc;

            /// The driver, created (and started) when there is none.
            static Driver* GetDriver();
            /// The driver, which must exist.
            static Driver* GetDriverUnchecked();
            /// Whether a driver exists.
            static bool HasDriver();
            /// The driver, or null when there is none (one read: every call's frame asks).
            static Driver* FindDriver();
            /// Takes the driver out of the singleton; the caller deletes it.
            static std::unique_ptr<Driver> TakeDriver();

            ~Driver();

            Driver(Driver const&) = delete;
            Driver& operator=(Driver const&) = delete;

            /// Creates an environment and writes its handle where out_handle points.
            SQLRETURN CreateEnvironment(SQLHANDLE* out_handle);
            /// Frees an environment; the last one hands the driver out through out_driver, to be
            /// deleted by the caller after this call. SQL_INVALID_HANDLE for anything else.
            SQLRETURN FreeEnvironment(SQLHANDLE in_handle, std::unique_ptr<Driver>& out_driver);

            Environment* GetEnvironment(SQLHANDLE in_handle);
            /// An implementation descriptor, else an application descriptor.
            Descriptor* GetDescriptor(SQLHANDLE in_handle);
            AppDescriptor* GetAppDescriptor(SQLHANDLE in_handle);

            /// The exports' lookups: the object with a use counted for the call (see HandleUses),
            /// or empty when the value names none or names one being freed.
            HandleRef<Environment> UseEnvironment(SQLHANDLE in_handle);
            HandleRef<Connection> UseConnection(SQLHANDLE in_handle);
            HandleRef<Statement> UseStatement(SQLHANDLE in_handle);
            /// An implementation descriptor, else an application descriptor.
            HandleRef<Descriptor> UseDescriptor(SQLHANDLE in_handle);

            SQLHANDLE RegisterConnection(Connection* in_connection);
            void RegisterStatement(SQLHANDLE in_handle, Statement* in_statement);
            void RegisterAppDescriptor(SQLHANDLE in_handle, AppDescriptor* in_descriptor);
            void RegisterImplDescriptor(SQLHANDLE in_handle, Descriptor* in_descriptor);
            void UnregisterConnection(SQLHANDLE in_handle);
            void UnregisterStatement(SQLHANDLE in_handle);
            void UnregisterAppDescriptor(SQLHANDLE in_handle);
            void UnregisterImplDescriptor(SQLHANDLE in_handle);

            /// A new value; HY014 "TooManyHandles" when none is left.
            SQLHANDLE GenerateStatementHandle();
            SQLHANDLE GenerateDescriptorHandle();

            Support::ILogger* GetDAZLog() const { return m_log; }
            DAZ::ODBCSemantics* GetSemantics() const;
            /// The semantics, or null when the start-up built none.
            DAZ::ODBCSemantics* FindSemantics() const { return m_odbcSemantics.Get(); }
            Support::ThreadEventHandler GetEventHandler() const { return m_eventHandler; }
            bool HasStartupWarning() const { return m_hasStartupWarning; }

            // The maps, for the exports' direct lookups.
            StatementHandleMap& GetStatementHandleMap() { return m_statementHandleMap; }
            ConnectionHandleMap& GetConnectionHandleMap() { return m_connectionHandleMap; }
            EnvironmentHandleMap& GetEnvironmentHandleMap() { return m_environmentHandleMap; }
            AppDescriptorHandleMap& GetAppDescriptorHandleMap() { return m_appDescriptorHandleMap; }
            ImplDescriptorHandleMap& GetImplDescriptorHandleMap() { return m_implDescriptorHandleMap; }

        private:
            friend class DriverSingleton;

            Driver();

            void Initialize();
            void InitializeSingletons();
            void DestroySingletons();

            Support::CriticalSection m_criticalSection;
            Support::ILogger* m_log;
            Support::AutoPtr<DAZ::ODBCSemantics> m_odbcSemantics;
            Support::ThreadEventHandler m_eventHandler;
            HandleGenerator<void*> m_handleGenerator;
            StatementHandleMap m_statementHandleMap;
            ConnectionHandleMap m_connectionHandleMap;
            EnvironmentHandleMap m_environmentHandleMap;
            ImplDescriptorHandleMap m_implDescriptorHandleMap;
            AppDescriptorHandleMap m_appDescriptorHandleMap;
            std::vector<Environment*> m_environments;
            bool m_hasStartupWarning;
            bool m_servicesStarted;
            bool m_singletonsInitialized;
        };
    }
}

#endif
