#include "IAM/ZEVIamClient.h"

#include "Core/ZEVConnectionKeys.h"
#include "Core/ZEVUtils.h"
#include "Support/ILogger.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {
            char const ZEV_IAM_ERROR_SSL_DISABLED[] = "IAM Authentication requires SSL connection.";
            char const ZEV_IAM_ERROR_NOT_FULLY_VERIFIED[] = "IAM Authentication requires SSLmode verify-full.";
            char const ZEV_IAM_ERROR_NOT_AVAILABLE[] =
                "IAM Authentication is not available in this build of the driver.";
        }

        ZEVIamClient::ZEVIamClient(ZEVSettings const& in_settings, ILogger* in_logger)
        {
            KD_TRACE(4, "Entering function");
            if ((nullptr != in_logger) && (in_logger->GetLogLevel() >= LOG_TRACE))
            {
                in_logger->LogFunctionEntrance("Kadro::RuvadirERIDIZE", "ZEVIamClient", "ZEVIamClient");
            }
            ValidateConnectionAttributes(in_settings);
            std::string const kind = InferCredentialsProvider(in_settings);
            char const* const shown = kind.empty() ? "Default" : kind.c_str();
            KD_TRACE(3, "IAM AuthType: %s", shown);
            if ((nullptr != in_logger) && (in_logger->GetLogLevel() >= LOG_DEBUG))
            {
                in_logger->LogDebug("Kadro::RuvadirERIDIZE", "ZEVIamClient", "Connect", "IAM AuthType: %s", shown);
            }
            ZEVUtils::ThrowConnectionExceptionWithInfo(kadro_wstring(ZEV_IAM_ERROR_NOT_AVAILABLE));
        }

        void ZEVIamClient::ValidateConnectionAttributes(ZEVSettings const& in_settings)
        {
            std::string const& mode = in_settings.m_sslMode;
            if (mode == ZEV_SSL_AUTH_VERIFY_FULL)
            {
                return;
            }
            bool const encrypted = (mode == ZEV_SSL_AUTH_REQUIRE) || (mode == ZEV_SSL_AUTH_VERIFY_CA);
            ZEVUtils::ThrowConnectionExceptionWithInfo(
                kadro_wstring(encrypted ? ZEV_IAM_ERROR_NOT_FULLY_VERIFIED : ZEV_IAM_ERROR_SSL_DISABLED));
        }

        std::string ZEVIamClient::InferCredentialsProvider(ZEVSettings const& in_settings)
        {
            std::string const& type = in_settings.m_authType;
            if (type == ZEV_IAM_AUTH_TYPE_PROFILE)
            {
                if (in_settings.m_instanceProfile)
                {
                    return ZEV_IAM_AUTH_TYPE_INSTANCE_PROFILE;
                }
                return in_settings.m_profile.empty() ? std::string() : std::string(ZEV_IAM_AUTH_TYPE_PROFILE);
            }
            if (!type.empty())
            {
                return type;
            }
            if (!in_settings.m_pluginName.IsEmpty())
            {
                return ZEV_IAM_AUTH_TYPE_PLUGIN;
            }
            if (in_settings.m_instanceProfile)
            {
                return ZEV_IAM_AUTH_TYPE_INSTANCE_PROFILE;
            }
            if (!in_settings.m_profile.empty())
            {
                return ZEV_IAM_AUTH_TYPE_PROFILE;
            }
            if (!in_settings.m_accessKeyId.empty() && !in_settings.m_secretAccessKey.empty())
            {
                return ZEV_IAM_AUTH_TYPE_STATIC;
            }
            return std::string();
        }
    }
}
