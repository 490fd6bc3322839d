// The driver factory: the one function through which the data store interface's start-up
// obtains the driver object.

#include "Core/ZEVDriver.h"
#include "DAZ/DAZDriverFactory.h"
#include "DriverSupport/DSProductHelper.h"
#include "Product/ZEVProductUtils.h"
#include "Support/KadroSettingReader.h"

#include <openssl/crypto.h>
#include <unistd.h>

namespace Kadro
{
    namespace DAZ
    {
        IDriver* DAZDriverFactory(uint64_t& out_instanceID)
        {
            using namespace Kadro::Support;
            using Kadro::DriverSupport::DSProductHelper;
            using Kadro::RuvadirERIDIZE::ZEVProductUtils;

            // Before the driver first uses OpenSSL: it then frees nothing at process exit, when
            // threads of the application may still be inside the driver and OpenSSL.
            OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
            out_instanceID = static_cast<uint64_t>(getpid());
            kadro_wstring const didFileName = ZEVProductUtils::GetDriverDIdFileName();
            kadro_wstring const defaultDriverName = ZEVProductUtils::GetDefaultDriverName();
            // No suffixes: the branding below is the driver's own.
            DSProductHelper::SetProductInfo(
                didFileName, defaultDriverName, kadro_wstring(ZEVProductUtils::DRIVER_VERSION),
                defaultDriverName.GetAsAnsiString(ENC_UTF_8), nullptr, nullptr, kadro_wstring("Kadro"));
            kadro_wstring const driverName = DSProductHelper::GetDriverName();
            KadroSettingReader::SetUnixConfigEnvVariable(ZEVProductUtils::GetUnixEnvBranding());
            ZEVProductUtils::OverrideIniFileLocation();
            KadroSettingReader::SetConfigurationBranding(ZEVProductUtils::GetConfigBranding());
            return new Kadro::RuvadirERIDIZE::ZEVDriver(driverName);
        }
    }
}
