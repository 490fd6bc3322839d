/*
 * Creates the process's single driver object on demand, starts the data store beneath it and keeps
 * the maps that turn ODBC handles into environments, connections, statements and descriptors.
 * GetDriver builds the driver, whose constructor runs the whole start-up; a failure there is
 * caught and logged, and CreateEnvironment reports it later. The first environment also starts the
 * shared services. Freeing the last one detaches the driver from the singleton and hands it to the
 * caller; destroying it stops the services and tears down the singletons, and the next GetDriver
 * starts afresh.
 */
#include "Driver/Driver.h"

#include "Connection/Connection.h"
#include "Connection/ConnectionState.h"
#include "ConnectionSettings/ODBCIniReader.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/ODBCSemantics.h"
#include "DAZ/SharedSingletonManager.h"
#include "Descriptor/AppDescriptor.h"
#include "Driver/HandleFrame.h"
#include "Environment/Environment.h"
#include "Statement/Statement.h"
#include "Support/ConversionUtilities.h"
#include "Support/DMCharacteristics.h"
#include "Support/DiagState.h"
#include "Support/EncodingInfo.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSecurity.h"
#include "Support/Platform.h"
#include "Support/ProductException.h"
#include "Support/SingletonWrapperT.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;
        using Support::SingletonWrapperT;

        // Shared by the whole process, like the ConversionUtilities switches: each driver start-up
        // that reaches the property reads sets it again, so a value can outlive the driver that
        // read it.
        bool Driver::s_allowIncreasedStmtConc = false;

        /// The one driver of the process, created on demand and never deleted at exit: a driver
        /// still held then is left alone.
        class DriverSingleton
        {
        public:
            // Double-checked creation: the first load avoids the lock once a driver exists, and
            // the second, under the lock, keeps two threads that both saw null from building two
            // drivers.
            static Driver* GetDriver()
            {
                Driver* driver = s_instance.load();
                if (nullptr != driver)
                {
                    return driver;
                }
                CriticalSectionGuard guard(Lock());
                driver = s_instance.load();
                if (nullptr == driver)
                {
                    // The whole start-up runs inside this constructor, with the lock held and
                    // s_instance still null. Code called from it therefore sees no driver:
                    // HasDriver gives false, FindDriver gives null and GetDriverUnchecked trips
                    // its assertion.
                    driver = new Driver();
                    s_instance.store(driver);
                }
                return driver;
            }

            static Driver* GetDriverUnchecked()
            {
                Driver* driver = s_instance.load();
                KD_ASSERT(nullptr != driver);
                return driver;
            }

            static bool HasDriver() { return nullptr != s_instance.load(); }

            static Driver* FindDriver() { return s_instance.load(); }

            // Detaches the driver and passes its ownership to the caller. The exchange leaves null
            // behind, so a later GetDriver builds a new driver even while the old one has not yet
            // been destroyed.
            static std::unique_ptr<Driver> TakeDriver()
            {
                CriticalSectionGuard guard(Lock());
                KD_ASSERT(nullptr != s_instance.load());
                return std::unique_ptr<Driver>(s_instance.exchange(nullptr));
            }

        private:
            static Support::CriticalSection& Lock()
            {
                // Never destroyed: allocation may still run while static destructors do.
                static Support::CriticalSection* const lock = new Support::CriticalSection();
                return *lock;
            }

            static std::atomic<Driver*> s_instance;
        };

        std::atomic<Driver*> DriverSingleton::s_instance(nullptr);

        namespace
        {
            // Writes to two independent sinks, the global trace and the driver log, each behind
            // its own check. __LINE__ expands here, so the trace shows the same line for every
            // caller and only in_function tells them apart.
            void EntryRecord(Support::ILogger* in_log, char const* in_function)
            {
                if (kadro_trace_mode)
                {
                    kadro_trace(4, in_function, "Driver/Driver", __LINE__, "Entering function");
                }
                if (HandleFrame::IsLogging(in_log, Support::LOG_TRACE))
                {
                    in_log->LogFunctionEntrance("Kadro::ODBC", "Driver", in_function);
                }
            }

            // A switch is on only for the value 1: a missing property reads as off, and so does 2.
            bool ReadSwitch(DAZ::IDriver& in_driver, DAZ::DAZDriverPropertyKey in_key)
            {
                AttributeData const* value = in_driver.GetProperty(in_key);
                return (nullptr != value) && (1 == value->GetUInt32Value());
            }

            template <class T>
            void InstallState()
            {
                SingletonWrapperT<T>::SetInstance(new T());
            }
        }

        Driver* Driver::GetDriver()
        {
            return DriverSingleton::GetDriver();
        }

        Driver* Driver::GetDriverUnchecked()
        {
            return DriverSingleton::GetDriverUnchecked();
        }

        bool Driver::HasDriver()
        {
            return DriverSingleton::HasDriver();
        }

        Driver* Driver::FindDriver()
        {
            return DriverSingleton::FindDriver();
        }

        std::unique_ptr<Driver> Driver::TakeDriver()
        {
            std::unique_ptr<Driver> result = DriverSingleton::TakeDriver();
            KD_ASSERT(result->m_environments.empty());
            return result;
        }

        Driver::Driver() :
            m_log(nullptr), m_eventHandler(nullptr), m_statementHandleMap(m_handleGenerator),
            m_connectionHandleMap(m_handleGenerator), m_environmentHandleMap(m_handleGenerator),
            m_implDescriptorHandleMap(m_handleGenerator), m_appDescriptorHandleMap(m_handleGenerator),
            m_hasStartupWarning(false), m_servicesStarted(false), m_singletonsInitialized(false)
        {
            // The C library's random generator belongs to the application: it is not seeded here.
            Initialize();
        }

        void Driver::InitializeSingletons()
        {
            // The order matters for failures. The flag is set straight after the manager's start,
            // so an exception in a later step still leads to Uninitialize. The log is fetched
            // before the states are installed, so such an exception can reach the log rather than
            // standard error.
            DAZ::SharedSingletonManager::Initialize(false);
            m_singletonsInitialized = true;
            m_log = DAZ::DAZDriverSingleton::GetDAZDriver()->GetDriverLog();
            InstallState<ConnectionState2>();
            InstallState<ConnectionState3>();
            InstallState<ConnectionState4>();
            InstallState<ConnectionState5>();
            InstallState<ConnectionState6>();
        }

        // Runs in two stages. The first brings up the data store and its objects; if it fails,
        // only a StartupInitException with a data store driver in place lets the second go on. The
        // second reads the switches and logs the environment facts, and its failure is logged
        // without marking the start-up as failed.
        void Driver::Initialize()
        {
            bool inSingletons = true;
            try
            {
                InitializeSingletons();
                inSingletons = false;
                DAZ::IDriver* dazDriver = DAZ::DAZDriverSingleton::GetDAZDriver();
                m_odbcSemantics = dazDriver->CreateODBCSemantics();
                m_eventHandler = dazDriver->GetEventHandler();
            }
            catch (...)
            {
                (void)inSingletons;
                // m_log is still null when the failure came before InitializeSingletons fetched
                // it; the message then goes to standard error.
                if (nullptr != m_log)
                {
                    HandleFrame::LogCurrentAndSwallow(m_log, "Driver", "Initialize");
                }
                else
                {
                    try
                    {
                        Support::Platform::SetLogToStdErr(true);
                        std::string line = "[ODBC] Driver initialization error: ";
                        kadro_wstring const message = ErrorException::GetCurrentExceptionMessage();
                        if (-1 == static_cast<int>(kadro_wstring::s_appCharEncoding))
                        {
                            line += "Initialization failed before the ANSI character encoding was set. ";
                            line += "Therefore the driver cannot print the error message properly: ";
                            line += message.GetAsAnsiString(Support::ENC_UTF_8);
                        }
                        else
                        {
                            line += message.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                        }
                        Support::Platform::LogToStdErr(line);
                    }
                    catch (...)
                    {
                    }
                }
                bool isStartupWarning = false;
                try
                {
                    // Rethrows the exception the outer handler is still holding, in order to test
                    // its type. This works only inside that handler; the nested try blocks above
                    // have ended by now and do not change which exception is current.
                    throw;
                }
                catch (Support::StartupInitException&)
                {
                    isStartupWarning = true;
                }
                catch (...)
                {
                }
                // Any other exception ends the start-up here with the switches unread. The driver
                // object still exists, and CreateEnvironment returns SQL_ERROR if there is no data
                // store driver.
                if (!isStartupWarning)
                {
                    return;
                }
                m_hasStartupWarning = true;
                if (nullptr == DAZ::DAZDriverSingleton::GetDAZDriver())
                {
                    return;
                }
            }

            DAZ::IDriver* dazDriver = DAZ::DAZDriverSingleton::GetDAZDriver();
            try
            {
                // The reads run in order under one try block: if one throws, the remaining
                // switches keep their previous values and the facts below are not logged.
                Support::ConversionUtilities::s_keepNumstringLeadingZero =
                    ReadSwitch(*dazDriver, DAZ::DAZ_DRIVER_PROP_KEEP_NUMSTRING_LEADING_ZERO);
                Support::ConversionUtilities::s_numstringTruncateZero =
                    ReadSwitch(*dazDriver, DAZ::DAZ_DRIVER_PROP_NUMSTRING_TRUNCATE_ZERO);
                Support::ConversionUtilities::s_padIntervalLeadingField =
                    ReadSwitch(*dazDriver, DAZ::DAZ_DRIVER_PROP_PAD_INTERVAL_LEADING_FIELD);
                Support::ConversionUtilities::s_keepZeroTimestampFraction =
                    ReadSwitch(*dazDriver, DAZ::DAZ_DRIVER_PROP_KEEP_ZERO_TIMESTAMP_FRACTION);
                Support::ConversionUtilities::s_keepZeroTimeFraction =
                    ReadSwitch(*dazDriver, DAZ::DAZ_DRIVER_PROP_KEEP_ZERO_TIME_FRACTION);
                Support::ConversionUtilities::s_UseStdlibStrtod =
                    ReadSwitch(*dazDriver, DAZ::DAZ_DRIVER_PROP_USE_STDLIB_STRTOD);
                s_allowIncreasedStmtConc = ReadSwitch(*dazDriver, DAZ::DAZ_DRIVER_PROP_ALLOW_INCREASED_STMT_CONC);

                bool const logInfo = HandleFrame::IsLogging(m_log, Support::LOG_INFO);
                // The line is passed as an argument to %s, not as the format itself, so a percent
                // sign in a locale or driver manager name is printed as it is.
                auto fact = [&](std::string const& in_line)
                {
                    KD_TRACE(3, "%s", in_line.c_str());
                    if (logInfo)
                    {
                        m_log->LogInfo("Kadro::ODBC", "Driver", "Initialize", "%s", in_line.c_str());
                    }
                };
                using Support::EncodingInfo;
                fact(std::string("Database CHAR Encoding: ") +
                     EncodingInfo::GetEncodingName(kadro_wstring::s_databaseCharEncoding));
                fact(std::string("Database WCHAR Encoding: ") +
                     EncodingInfo::GetEncodingName(kadro_wstring::s_databaseWCharEncoding));
                fact(std::string("Driver ANSI CHAR Encoding: ") +
                     EncodingInfo::GetEncodingName(kadro_wstring::s_appCharEncoding));
                fact(std::string("Driver Manager WCHAR Encoding: ") +
                     EncodingInfo::GetEncodingName(kadro_wstring::s_driverManagerEncoding));
                Support::DMCharacteristics const* manager = Support::DMCharacteristics::GetCurrent();
                fact(std::string("Detected Driver Manager: ") + (manager ? manager->GetName() : std::string()) + ", " +
                     (manager ? manager->GetVersion() : std::string()));
                if (nullptr != Support::Platform::s_platform)
                {
                    fact("Locale name: " +
                         Support::Platform::s_platform->GetLocaleName().GetAsAnsiString(Support::ENC_UTF_8));
                }
                if (nullptr != m_log)
                {
                    m_log->LogInfo("Kadro::ODBC", "Driver", "Initialize", "Bitness: 64-bit");
                }
            }
            catch (...)
            {
                HandleFrame::LogCurrentAndSwallow(m_log, "Driver", "Initialize");
            }
        }

        Driver::~Driver()
        {
            // An exception leaving a destructor would end the process, so everything is caught
            // here. The handler has a try block of its own because building the log text can throw
            // as well.
            try
            {
                // Set only once the first environment has started both services, so a driver that
                // never had one does not stop or release what it did not start. The pool is
                // stopped while the singletons still exist.
                if (m_servicesStarted)
                {
                    SingletonWrapperT<Support::ThreadPool>::GetInstance()->Stop();
                    SingletonWrapperT<Support::KadroSecurity>::GetInstance()->ReleaseRefAPI();
                }
                ODBCIniReader::UnloadODBCInstLib();
                DestroySingletons();
            }
            catch (...)
            {
                try
                {
                    std::string const text = ErrorException::GetCurrentExceptionLogText();
                    KD_TRACE(1, "Uncaught Exception in Driver Destructor: %s", text.c_str());
                }
                catch (...)
                {
                    KD_TRACE(1, "An Error Occurred During Driver Destruction.");
                }
            }
        }

        void Driver::DestroySingletons()
        {
            // The semantics object came from the data store driver, so it is let go before the
            // manager is shut down.
            m_odbcSemantics.Attach(nullptr);
            if (m_singletonsInitialized)
            {
                m_singletonsInitialized = false;
                DAZ::SharedSingletonManager::Uninitialize();
            }
            SingletonWrapperT<ConnectionState2>::DeleteInstance();
            SingletonWrapperT<ConnectionState3>::DeleteInstance();
            SingletonWrapperT<ConnectionState4>::DeleteInstance();
            SingletonWrapperT<ConnectionState5>::DeleteInstance();
            SingletonWrapperT<ConnectionState6>::DeleteInstance();
        }

        // SQL_ERROR has two meanings here. Without a data store driver, out_handle is left
        // untouched; after a start-up warning, the handle is set and the environment is
        // registered, so the caller can read the diagnostic from it and must still free it.
        SQLRETURN Driver::CreateEnvironment(SQLHANDLE* out_handle)
        {
            EntryRecord(m_log, "CreateEnvironment");
            CriticalSectionGuard guard(m_criticalSection);
            if (nullptr == DAZ::DAZDriverSingleton::GetDAZDriver())
            {
                // The data store start-up failed and was reported then; there is nothing to
                // build an environment on.
                return SQL_ERROR;
            }
            std::unique_ptr<Environment> environment(
                new Environment(DAZ::DAZDriverSingleton::GetDAZDriver()->CreateEnvironment()));
            // Registered before the property is set, so that a warning raised by that call already
            // has somewhere to go. The listener is a plain pointer into the environment.
            environment->GetDAZEnvironment()->RegisterWarningListener(&environment->GetDiagManager());
            // The client API chooses the catalog's result shapes: 0 is ODBC's.
            environment->GetDAZEnvironment()->SetProperty(DAZ::DAZ_ENV_CLIENT_API,
                                                          AttributeData::MakeNewInt32AttributeData(0));
            EntryRecord(m_log, "RegisterEnvironment");
            SQLHANDLE const handle = m_environmentHandleMap.AddEnvironment(environment.get());
            // True only for a driver's first environment, because the driver is given away when
            // its list becomes empty again. m_servicesStarted is set after both calls, which tells
            // the destructor to undo them.
            if (m_environments.empty())
            {
                SingletonWrapperT<Support::KadroSecurity>::GetInstance()->AddRefAPI();
                SingletonWrapperT<Support::ThreadPool>::GetInstance()->Start();
                m_servicesStarted = true;
            }
            m_environments.push_back(environment.get());
            *out_handle = handle;
            Environment* created = environment.release();
            if (m_hasStartupWarning)
            {
                // The flag is not cleared, so each environment this driver creates reports the
                // error, not just the first. Clear runs before the post so that earlier records do
                // not stand beside it.
                ErrorException error(Support::DIAG_GENERAL_ERROR, ODBC_ERROR,
                                     kadro_wstring("DriverConfigurationWarningEncoding"), -1, -1);
                created->GetDiagManager().Clear();
                created->GetDiagManager().PostError(error);
                if (nullptr != m_log)
                {
                    m_log->LogError("Kadro::ODBC", "Driver", "CreateEnvironment", error);
                }
                return SQL_ERROR;
            }
            return SQL_SUCCESS;
        }

        // Hands the driver itself to the caller through out_driver when the last environment goes.
        // It must not be destroyed in here: guard holds the driver's own m_criticalSection and
        // unlocks it on return, so the driver has to live until after that.
        SQLRETURN Driver::FreeEnvironment(SQLHANDLE in_handle, std::unique_ptr<Driver>& out_driver)
        {
            EntryRecord(m_log, "FreeEnvironment");
            CriticalSectionGuard guard(m_criticalSection);
            EntryRecord(m_log, "GetEnvironment");
            Environment* environment = m_environmentHandleMap.MapEnvironmentHandle(in_handle);
            if (nullptr == environment)
            {
                return SQL_INVALID_HANDLE;
            }
            // erase needs a valid position, which holds because CreateEnvironment adds each
            // environment to the map and the list under the same lock.
            m_environments.erase(std::find(m_environments.begin(), m_environments.end(), environment));
            EntryRecord(m_log, "UnregisterEnvironment");
            m_environmentHandleMap.RemoveEnvironment(in_handle);
            delete environment;
            if (m_environments.empty())
            {
                // Takes the singleton's lock while m_criticalSection is held. Code that already
                // holds the singleton's lock must not wait for this driver's m_criticalSection, or
                // the two threads could deadlock.
                out_driver = TakeDriver();
            }
            return SQL_SUCCESS;
        }

        Environment* Driver::GetEnvironment(SQLHANDLE in_handle)
        {
            EntryRecord(m_log, "GetEnvironment");
            return m_environmentHandleMap.MapEnvironmentHandle(in_handle);
        }

        // Looks among the implementation descriptors first and the application ones second, so a
        // handle of either kind is accepted; the result of the second map is returned as it is,
        // null included.
        Descriptor* Driver::GetDescriptor(SQLHANDLE in_handle)
        {
            EntryRecord(m_log, "GetDescriptor");
            Descriptor* descriptor = m_implDescriptorHandleMap.MapDescriptorHandle(in_handle);
            if (nullptr != descriptor)
            {
                return descriptor;
            }
            return m_appDescriptorHandleMap.MapDescriptorHandle(in_handle);
        }

        // Unlike GetEnvironment, this returns a HandleRef from PinHandle rather than a plain
        // pointer, and it writes no entry record. The three methods below work alike.
        HandleRef<Environment> Driver::UseEnvironment(SQLHANDLE in_handle)
        {
            return m_environmentHandleMap.PinHandle(in_handle);
        }

        HandleRef<Connection> Driver::UseConnection(SQLHANDLE in_handle)
        {
            return m_connectionHandleMap.PinHandle(in_handle);
        }

        HandleRef<Statement> Driver::UseStatement(SQLHANDLE in_handle)
        {
            return m_statementHandleMap.PinHandle(in_handle);
        }

        HandleRef<Descriptor> Driver::UseDescriptor(SQLHANDLE in_handle)
        {
            HandleRef<Descriptor> descriptor = m_implDescriptorHandleMap.PinHandle(in_handle);
            if (descriptor)
            {
                return descriptor;
            }
            return m_appDescriptorHandleMap.PinHandle(in_handle);
        }

        AppDescriptor* Driver::GetAppDescriptor(SQLHANDLE in_handle)
        {
            EntryRecord(m_log, "GetAppDescriptor");
            return m_appDescriptorHandleMap.MapDescriptorHandle(in_handle);
        }

        // The map creates the handle while adding the connection, whereas statements and
        // descriptors are registered under a handle that already exists.
        SQLHANDLE Driver::RegisterConnection(Connection* in_connection)
        {
            EntryRecord(m_log, "RegisterConnection");
            return m_connectionHandleMap.AddConnection(in_connection);
        }

        void Driver::RegisterStatement(SQLHANDLE in_handle, Statement* in_statement)
        {
            EntryRecord(m_log, "RegisterStatement");
            m_statementHandleMap.AddStatement(in_handle, in_statement);
        }

        void Driver::RegisterAppDescriptor(SQLHANDLE in_handle, AppDescriptor* in_descriptor)
        {
            EntryRecord(m_log, "RegisterAppDescriptor");
            m_appDescriptorHandleMap.AddDescriptor(in_handle, in_descriptor);
        }

        void Driver::RegisterImplDescriptor(SQLHANDLE in_handle, Descriptor* in_descriptor)
        {
            EntryRecord(m_log, "RegisterImplDescriptor");
            m_implDescriptorHandleMap.AddDescriptor(in_handle, in_descriptor);
        }

        void Driver::UnregisterConnection(SQLHANDLE in_handle)
        {
            EntryRecord(m_log, "UnregisterConnection");
            m_connectionHandleMap.RemoveConnection(in_handle);
        }

        void Driver::UnregisterStatement(SQLHANDLE in_handle)
        {
            EntryRecord(m_log, "UnregisterStatement");
            m_statementHandleMap.RemoveStatement(in_handle);
        }

        void Driver::UnregisterAppDescriptor(SQLHANDLE in_handle)
        {
            EntryRecord(m_log, "UnregisterAppDescriptor");
            m_appDescriptorHandleMap.RemoveDescriptor(in_handle);
        }

        void Driver::UnregisterImplDescriptor(SQLHANDLE in_handle)
        {
            EntryRecord(m_log, "UnregisterImplDescriptor");
            m_implDescriptorHandleMap.RemoveDescriptor(in_handle);
        }

        SQLHANDLE Driver::GenerateStatementHandle()
        {
            return m_statementHandleMap.GenerateStatementHandle();
        }

        SQLHANDLE Driver::GenerateDescriptorHandle()
        {
            return m_appDescriptorHandleMap.GenerateDescriptorHandle();
        }

        // Valid only after a start-up that got past CreateODBCSemantics and before
        // DestroySingletons; otherwise the assertion trips. The driver keeps its hold on the
        // object, so the pointer must not be used after the driver is gone.
        DAZ::ODBCSemantics* Driver::GetSemantics() const
        {
            KD_ASSERT(!m_odbcSemantics.IsNull());
            return m_odbcSemantics.Get();
        }
    }
}
