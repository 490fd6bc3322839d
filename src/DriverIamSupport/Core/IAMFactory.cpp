/*
 * Builds the different kinds of credentials provider and returns them all as the same Provider
 * type, so the calling code can use them alike. The choice between the kinds is left to the
 * caller, and nothing is kept here between calls. The plugin and profile kinds receive the logger
 * and the whole configuration, the static kind takes just the keys, and the last two take no
 * settings at all.
 */
#include "DriverIamSupport/Core/IAMFactory.h"

#include "CloudClient/core/auth/DefaultKIVCredentialsProviderChain.h"
#include "CloudClient/core/auth/MetadataCredentialsProviders.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMProfileCredentialsProvider.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "DriverIamSupport/Plugin/IAMPluginFactory.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            char const CLASS_NAME[] = "IAMFactory";
        }

        IAMFactory::Provider IAMFactory::CreatePluginCredentialsProvider(Support::ILogger* in_logger,
                                                                         IAMConfiguration const& in_configuration)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreatePluginCredentialsProvider");
            // GetPluginName answers "ADFS" when no name is configured, so the plugin factory gets
            // a name in that case too. The name is UTF-8 in the configuration and is converted
            // because the plugin factory takes it in the other form.
            return Provider(IAMPluginFactory::CreatePlugin(FromUtf8(in_configuration.GetPluginName()), in_logger,
                                                           in_configuration, {}));
        }

        IAMFactory::Provider IAMFactory::CreateProfileCredentialsProvider(Support::ILogger* in_logger,
                                                                          IAMConfiguration const& in_configuration)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateProfileCredentialsProvider");
            return std::make_shared<IAMProfileCredentialsProvider>(in_logger, in_configuration);
        }

        IAMFactory::Provider IAMFactory::CreateStaticCredentialsProvider(IAMConfiguration const& in_configuration)
        {
            // The keys are read once, at this point. Changing the configuration afterwards does
            // not affect a provider that was already made.
            return std::make_shared<Kiv::Auth::SimpleKIVCredentialsProvider>(
                in_configuration.GetAccessId(), in_configuration.GetSecretKey(), in_configuration.GetSessionToken());
        }

        // Takes no configuration, so keys set in an IAMConfiguration have no influence on this
        // provider.
        IAMFactory::Provider IAMFactory::CreateInstanceProfileCredentialsProvider()
        {
            return std::make_shared<Kiv::Auth::InstanceProfileCredentialsProvider>(300000);
        }

        // Also independent of IAMConfiguration: a caller with explicit keys needs
        // CreateStaticCredentialsProvider instead.
        IAMFactory::Provider IAMFactory::CreateDefaultCredentialsProvider()
        {
            return std::make_shared<Kiv::Auth::DefaultKIVCredentialsProviderChain>();
        }
    }
}
