/*
 * Builds the driver object and then serves as a factory for environments, utility factories and
 * ODBC semantics. The constructor creates the log first, since the later steps and the catch block
 * write to it, and then lets Initialize fill in properties, message files and a vendor-dependent
 * setting. Product data comes from DSProductHelper, which DAZDriverFactory has to fill before it
 * constructs the driver.
 */
#include "Core/ZEVDriver.h"

#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"

#include "Core/PGODBCSemantics.h"
#include "Core/ZEVConnectionKeys.h"
#include "Core/ZEVEnvironment.h"
#include "DAZ/DAZMessageSource.h"
#include "DriverSupport/DSLoggerFactory.h"
#include "DriverSupport/DSProductHelper.h"
#include "Product/ZEVProductUtils.h"
#include "ProtocolClient/PQClient.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/KadroSettingReader.h"
#include "Support/UtilityFactory.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;
        using namespace Kadro::DriverSupport;

        namespace
        {
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVDriver";

            // A null log is accepted. The trace macro runs whatever the log's level is, because it
            // stands outside the level check.
            void LogEntrance(ILogger* in_log, char const* in_function)
            {
                KD_TRACE(4, "Entering function");
                if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_TRACE))
                {
                    in_log->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, in_function);
                }
            }
        }

        ZEVDriver::ZEVDriver(kadro_wstring const& in_driverName)
        {
            // This stands outside the try block, so a failure to create the log leaves the
            // constructor unlogged; the handler below can rely on m_driverLog having been
            // assigned.
            m_driverLog = DSLoggerFactory::CreateLogger(
                kadro_wstring(DSProductHelper::GetStandardizedDriverLogFileName().c_str()));
            LogEntrance(m_driverLog.Get(), "ZEVDriver");
            // The protocol client sets up the TLS library; the crypto library is shared with the rest.
            PQinitOpenSSL(1, 0);
            try
            {
                Initialize(in_driverName);
            }
            catch (...)
            {
                // The failure has to be logged here, because the members, the log among them, are
                // destroyed once the exception leaves the constructor. The bare throw passes on
                // the original exception with its type intact.
                ErrorException::LogCurrentException(*m_driverLog, NAMESPACE_NAME, CLASS_NAME, CLASS_NAME);
                throw;
            }
        }

        ZEVDriver::~ZEVDriver() {}

        void ZEVDriver::Initialize(kadro_wstring const& in_driverName)
        {
            SetDriverPropertyValues(in_driverName);
            kadro_wstring const vendor = DSProductHelper::GetVendorName();
            ZEVProductUtils::RegisterErrorMessages(GetDAZMessageSource());
            GetDAZMessageSource().SetVendorName(vendor);
            // The setting is written for this one vendor name; under any other name it is left as
            // the setting reader already has it.
            if (vendor.IsEqual(kadro_wstring(ZEV_VENDOR_NAME_VELMAR), true))
            {
                KadroSettingReader::SetSetting(ZEV_LENIENT_FREE_WITHOUT_ENVIRONMENT, "Y", true);
                KD_TRACE(3, "Set setting: %s", ZEV_LENIENT_FREE_WITHOUT_ENVIRONMENT);
                if (m_driverLog->GetLogLevel() >= LOG_DEBUG)
                {
                    m_driverLog->LogDebug(NAMESPACE_NAME, CLASS_NAME, CLASS_NAME, "Set setting: %s",
                                          ZEV_LENIENT_FREE_WITHOUT_ENVIRONMENT);
                }
            }
        }

        void ZEVDriver::SetDriverPropertyValues(kadro_wstring const& in_driverName)
        {
            SetProperty(DAZ_DRIVER_PROP_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(in_driverName));
            kadro_wstring version = DSProductHelper::GetVersionNumber();
            // An empty version from the product helper falls back to DRIVER_VERSION, the same
            // constant that DAZDriverFactory passes to SetProductInfo.
            if (version.IsEmpty())
            {
                version = kadro_wstring(ZEVProductUtils::DRIVER_VERSION);
            }
            SetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION, AttributeData::MakeNewWStringAttributeData(version));
            // The attribute types differ by property: 16-bit for the encodings and the SQLGetData
            // order, signed 32-bit for the native SQL flag, unsigned 32-bit for the asynchronous
            // ones. Keep the maker function when changing a value.
            SetProperty(DAZ_DRIVER_PROP_DATABASE_CHAR_ENCODING, AttributeData::MakeNewInt16AttributeData(ENC_UTF_8));
            SetProperty(DAZ_DRIVER_PROP_DATABASE_WCHAR_ENCODING, AttributeData::MakeNewInt16AttributeData(ENC_UTF_8));
            SetProperty(DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE, AttributeData::MakeNewInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_ASYNC_DBC_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_ASYNC_MODE, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_GETDATA_ANY_ORDER, AttributeData::MakeNewInt16AttributeData(1));
        }

        IEnvironment* ZEVDriver::CreateEnvironment()
        {
            LogEntrance(m_driverLog.Get(), "CreateEnvironment");
            return new ZEVEnvironment(this);
        }

        // The pointer is borrowed: m_driverLog keeps ownership, so callers must not delete it or
        // use it after the driver is gone.
        ILogger* ZEVDriver::GetDriverLog()
        {
            return m_driverLog.Get();
        }

        AutoPtr<UtilityFactory> ZEVDriver::CreateUtilityFactory()
        {
            // Values travel as the server's text and are parsed only when read.
            return AutoPtr<UtilityFactory>(new ZEVUtilityFactory());
        }

        // Each call makes a separate object and hands its ownership to the caller through the
        // AutoPtr; the driver keeps no reference to it.
        AutoPtr<ODBCSemantics> ZEVDriver::CreateODBCSemantics()
        {
            return AutoPtr<ODBCSemantics>(new PGODBCSemantics());
        }
    }
}
