/*
 * Brings the process-wide objects of the layer up for the first user and takes them down after the
 * last. Initialize() and Uninitialize() keep a count under one lock; the step from 0 to 1 runs
 * StartUp() and the step from 1 to 0 runs TearDown(). StartUp() works in dependency order:
 * platform, settings, driver, thread pool, then the factories the driver supplies. TearDown() also
 * serves as the undo of a StartUp() that threw, so it has to cope with a start-up that stopped at
 * any point.
 */
#include "DAZ/SharedSingletonManager.h"

#include "DAZ/DAZDriverFactory.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/DMCharacteristics.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSecurity.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/SingletonWrapperT.h"
#include "Support/StepUtilities.h"
#include "Support/ThreadPool.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/UtilityFactory.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        // Guarded by StartUpLock(), like the mode below. StartUp() and TearDown() take no lock of
        // their own and rely on their caller holding it.
        int32_t SharedSingletonManager::s_initCount = 0;
        bool SharedSingletonManager::s_isServer = false;

        namespace
        {
            char const NAMESPACE_FIELD[] = "Kadro::DAZ";
            char const CLASS_FIELD[] = "SharedSingletonManager";

            // Made on first use, so that a start-up from another unit's static initialiser finds it.
            CriticalSection& StartUpLock()
            {
                static CriticalSection s_lock;
                return s_lock;
            }

            // The pool this start-up installed. A pool still running at the last tear-down stays
            // installed, and the next start-up stops and joins it before replacing it.
            ThreadPool* s_threadPool = nullptr;

            // Whether the platform layer was brought up by the start-up in progress or in place.
            bool s_platformUp = false;

            void StopAndJoin(ThreadPool& io_pool)
            {
                // Each Stop takes one start back; the last one waits for every pool thread.
                while (!io_pool.IsStopped())
                {
                    io_pool.Stop();
                }
            }
        }

        void SharedSingletonManager::Initialize(bool in_isServer)
        {
            // Held through StartUp() as well, so a second caller returns only once the first
            // start-up has finished or has been undone.
            CriticalSectionGuard guard(StartUpLock());
            // The old value decides. With three calls it is 0, 1 and 2, and only the first goes on
            // to StartUp().
            int32_t const previous = s_initCount++;
            if (0 != previous)
            {
                // The first caller's mode picked the settings file and decided whether
                // DMCharacteristics exists, so later callers have to ask for the same mode.
                if (s_isServer != in_isServer)
                {
                    KD_ABORT("Assertion Failed: %s",
                             "s_isServer == in_isServer && \"Can't initialize Server with ODBC or OLEDB.\"");
                }
                return;
            }
            try
            {
                StartUp(in_isServer);
            }
            catch (...)
            {
                // A failed first start-up undoes itself: the next call starts again instead of
                // counting a start-up that has no driver.
                s_initCount = 0;
                TearDown();
                throw;
            }
        }

        void SharedSingletonManager::Uninitialize()
        {
            // Held for the whole tear-down, so that a start-up on another thread waits for it.
            CriticalSectionGuard guard(StartUpLock());
            if (0 == s_initCount)
            {
                KD_ABORT("Assertion Failed: %s", "s_initCount");
            }
            // Mirrors Initialize(): after three starts the old value is 3, 2 and then 1, and just
            // the last of these calls tears down.
            int32_t const previous = s_initCount--;
            if (1 != previous)
            {
                return;
            }
            KD_ASSERT(!s_initCount);
            TearDown();
        }

        void SharedSingletonManager::StartUp(bool in_isServer)
        {
            s_isServer = in_isServer;
            Platform::InitializePlatform(false);
            // Set after InitializePlatform() has returned. If that call throws, the flag stays
            // false and TearDown() does not uninitialise a platform that never came up.
            s_platformUp = true;

            if (in_isServer)
            {
                // The settings have to be readable before the driver is made, because the
                // DAZDriver constructor takes several of its property values from them.
                KadroSettingReader::InitializeInstance(kadro_wstring("kadroserver.ini"), kadro_wstring("KADROINI"),
                                                       kadro_wstring("Server"));
            }
            else
            {
                KadroSettingReader::InitializeInstance(kadro_wstring("kadro.ini"), kadro_wstring("KADROINI"),
                                                       kadro_wstring("Driver"));
                StepUtilities::GetStepKey();
            }
            // Installed ahead of the driver, since DAZDriver asks for the current
            // DMCharacteristics while it chooses the ODBC version it reports.
            if (!s_isServer)
            {
                SingletonWrapperT<DMCharacteristics>::SetInstance(new DMCharacteristics());
            }

            uint64_t instanceID = 0;
            // The holder owns the driver until Detach() below. A throw before then deletes the
            // driver here, and TearDown() finds none to delete.
            AutoPtr<IDriver> driver(DAZDriverFactory(instanceID));
            if (driver.IsNull())
            {
                KD_ABORT("Assertion Failed: %s", "dazDriver");
            }
            if (nullptr != Platform::s_platform)
            {
                // At this point the driver has not yet been given its instance id; SetInstance()
                // does that below.
                LogVersions(*driver);
            }
            // Taken before Detach() empties the holder; the rest of the start-up reaches the
            // driver through this reference.
            IDriver& installed = *driver;
            // From here on the singleton's pointer is the one TearDown() uses to delete the
            // driver, also when a later step throws.
            DAZDriverSingleton::SetInstance(driver.Detach(), instanceID);

            Platform::SetLogToStdErr(KadroSettingReader::GetTraceToStdErr());

            // Not null when the last tear-down met a pool that was still running. Its threads have
            // to end before the object is replaced.
            if (nullptr != s_threadPool)
            {
                StopAndJoin(*s_threadPool);
            }
            // Replacing the instance deletes a pool left from the last start-up, now stopped.
            s_threadPool = new ThreadPool();
            SingletonWrapperT<ThreadPool>::SetInstance(s_threadPool);
            s_threadPool->SetThreadEventHandler(installed.GetEventHandler());

            SingletonWrapperT<KadroSecurity>::SetInstance(new KadroSecurity());

            // Needed just during start-up: the factory goes when this function returns, while the
            // objects it made live on in their singletons.
            AutoPtr<UtilityFactory> utilities = installed.CreateUtilityFactory();
            KD_ASSERT(!utilities.IsNull());

            // The driver keeps its encodings as 16-bit integers, hence GetInt16Value() and the
            // cast back. Any of these lookups throws if the driver lacks the property.
            kadro_wstring::SetDatabaseWCharEncoding(static_cast<EncodingType>(
                installed.GetProperty(DAZ_DRIVER_PROP_DATABASE_WCHAR_ENCODING)->GetInt16Value()));
            kadro_wstring::SetDatabaseCharEncoding(static_cast<EncodingType>(
                installed.GetProperty(DAZ_DRIVER_PROP_DATABASE_CHAR_ENCODING)->GetInt16Value()));
            kadro_wstring::SetDriverManagerEncoding(KadroSettingReader::GetDriverManagerEncoding());
            kadro_wstring::InitializeAppCharEncoding();

            // All six are made before any is installed: a creator that throws leaves the process
            // singletons as they were, and the ones already made are destroyed with their holders.
            AutoPtr<SqlConverterFactory> converterFactory = utilities->CreateSqlConverterFactory();
            AutoPtr<SqlDataFactory> dataFactory = utilities->CreateSqlDataFactory();
            AutoPtr<SqlDataTypeUtilities> dataTypeUtilities = utilities->CreateSqlDataTypeUtilities();
            AutoPtr<SqlTypeMetadataFactory> typeMetadataFactory = utilities->CreateSqlTypeMetadataFactory();
            AutoPtr<SqlCDataTypeUtilities> cDataTypeUtilities = utilities->CreateSqlCDataTypeUtilities();
            AutoPtr<SqlCTypeMetadataFactory> cTypeMetadataFactory = utilities->CreateSqlCTypeMetadataFactory();
            SingletonWrapperT<SqlConverterFactory>::SetInstance(std::move(converterFactory));
            SingletonWrapperT<SqlDataFactory>::SetInstance(std::move(dataFactory));
            SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(std::move(dataTypeUtilities));
            SingletonWrapperT<SqlTypeMetadataFactory>::SetInstance(std::move(typeMetadataFactory));
            SingletonWrapperT<SqlCDataTypeUtilities>::SetInstance(std::move(cDataTypeUtilities));
            SingletonWrapperT<SqlCTypeMetadataFactory>::SetInstance(std::move(cTypeMetadataFactory));

            // TearDown() resets this pointer to null, so a later start-up makes a new pool; one
            // that already exists is kept.
            if (nullptr == SqlCDataPool::s_poolInstance)
            {
                SqlCDataPool::s_poolInstance = new SqlCDataPool();
            }
        }

        void SharedSingletonManager::TearDown()
        {
            // Null when StartUp() failed before it installed a driver; the flag is then skipped
            // and the delete further down does nothing.
            IDriver* driver = DAZDriverSingleton::GetDAZDriver();
            if (nullptr != driver && !driver->IsDriverUnloading())
            {
                // Raised before the first singleton goes, so that code running during the
                // tear-down can ask the driver whether it is unloading.
                driver->SetDriverUnloadingFlag();
            }

            SingletonWrapperT<DMCharacteristics>::DeleteInstance();
            SingletonWrapperT<SqlCDataTypeUtilities>::DeleteInstance();
            SingletonWrapperT<SqlCTypeMetadataFactory>::DeleteInstance();
            SingletonWrapperT<SqlConverterFactory>::DeleteInstance();
            SingletonWrapperT<SqlDataFactory>::DeleteInstance();
            SingletonWrapperT<SqlDataTypeUtilities>::DeleteInstance();
            SingletonWrapperT<SqlTypeMetadataFactory>::DeleteInstance();
            SingletonWrapperT<KadroSecurity>::DeleteInstance();
            // This pool is held by a plain pointer and not by a SingletonWrapperT, so it is
            // deleted and reset by hand.
            delete SqlCDataPool::s_poolInstance;
            SqlCDataPool::s_poolInstance = nullptr;

            // SetInstance() just overwrites its pointer, so the driver is deleted here. That
            // happens while the settings and the platform are still up.
            delete driver;
            DAZDriverSingleton::SetInstance(nullptr, 0);

            KadroSettingReader::Finalize();

            // Deleted only when already stopped: a tear-down does not wait for pool threads. A
            // running pool keeps its pointer in s_threadPool for the next start-up to deal with.
            if (nullptr != s_threadPool && s_threadPool->IsStopped())
            {
                SingletonWrapperT<ThreadPool>::DeleteInstance();
                s_threadPool = nullptr;
            }

            if (s_platformUp)
            {
                // Cleared first, so that a second TearDown() without a start-up in between does
                // not uninitialise the platform again.
                s_platformUp = false;
                Platform::UninitializePlatform();
            }
        }

        // Versions are a convenience, so exceptions raised while opening the log or writing the
        // lines are caught here and do not fail the start-up.
        void SharedSingletonManager::LogVersions(IDriver& in_driver)
        {
            ILogger* log = nullptr;
            try
            {
                log = in_driver.GetDriverLog();
            }
            catch (...)
            {
                KD_TRACE(1, "Wasn't able to log versions.");
                return;
            }
            if (nullptr == log)
            {
                return;
            }
            LogLevel const level = log->GetLogLevel();
            // With logging off there is still work to do in trace mode, because the versions also
            // go to the trace.
            if (LOG_OFF == level && !kadro_trace_mode)
            {
                return;
            }
            // The two lines are written whatever level is configured.
            if (LOG_OFF != level)
            {
                // Lowers the bar for these lines: a log set to record only errors would otherwise
                // drop them. A log that is off is left off.
                log->SetLogLevel(LOG_INFO);
            }
            try
            {
                // %02d pads but does not cut, so this reads 10.01.20.1165.
                KD_TRACE(1, "SDK Version: %02d.%02d.%02d.%02d", 10, 1, 20, 1165);
                log->LogInfo(NAMESPACE_FIELD, CLASS_FIELD, "LogVersions", "SDK Version: %02d.%02d.%02d.%02d", 10, 1, 20,
                             1165);
                // The string object may be null, in which case an empty version is written. The
                // pointer still belongs to the property and is not deleted here.
                kadro_wstring* version = in_driver.GetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION)->GetWStringValue();
                std::string const versionText =
                    (nullptr == version) ? std::string() : version->GetAsAnsiString(ENC_UTF_8);
                KD_TRACE(1, "DAZI Version: %s", versionText.c_str());
                log->LogInfo(NAMESPACE_FIELD, CLASS_FIELD, "LogVersions", "DAZI Version: %s", versionText.c_str());
            }
            catch (...)
            {
                // Reporting the failure uses the same log that may just have failed, so it has a
                // handler of its own.
                try
                {
                    KD_TRACE(1, "Wasn't able to log versions.");
                    log->LogError(NAMESPACE_FIELD, CLASS_FIELD, "LogVersions", "Wasn't able to log versions.");
                    ErrorException::LogCurrentException(*log, NAMESPACE_FIELD, CLASS_FIELD, "LogVersions");
                }
                catch (...)
                {
                    KD_TRACE(1, "The failure to log versions could not be logged");
                }
            }
            // Reached after success and after a caught failure alike, so the configured level
            // comes back either way.
            if (LOG_OFF != level)
            {
                log->SetLogLevel(level);
            }
        }
    }
}
