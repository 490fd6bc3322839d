#include "DriverIamSupport/Plugin/IAMPluginFactory.h"

#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "DriverIamSupport/Plugin/IAMAdfsCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMAzureCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMBrowserAzureCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMBrowserSamlCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMJwtPluginCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMOktaCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMPingCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            char const CLASS_NAME[] = "IAMPluginFactory";
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreatePlugin(Support::kadro_wstring const& in_name,
                                                                Support::ILogger* in_logger,
                                                                IAMConfiguration const& in_configuration,
                                                                Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreatePlugin");
            static struct
            {
                char const* name;
                Plugin (*create)(Support::ILogger*, IAMConfiguration const&, Arguments const&);
            } const s_plugins[] = {
                {"ADFS", &CreateAdfsPlugin},
                {"AzureAD", &CreateAzurePlugin},
                {"BrowserAzureAD", &CreateBrowserAzurePlugin},
                {"BrowserSAML", &CreateBrowserSamlPlugin},
                {"Ping", &CreatePingPlugin},
                {"Okta", &CreateOktaPlugin},
                {"JWT", &CreateJwtPlugin},
            };
            for (auto const& plugin : s_plugins)
            {
                if (in_name.IsEqual(Support::kadro_wstring(plugin.name), false))
                {
                    return plugin.create(in_logger, in_configuration, in_arguments);
                }
            }
            return CreateExternalPlugin(in_logger, in_configuration, in_arguments);
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreateAdfsPlugin(Support::ILogger* in_logger,
                                                                    IAMConfiguration const& in_configuration,
                                                                    Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateAdfsPlugin");
            return Plugin(new IAMAdfsCredentialsProvider(in_logger, in_configuration, in_arguments));
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreateAzurePlugin(Support::ILogger* in_logger,
                                                                     IAMConfiguration const& in_configuration,
                                                                     Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateAzurePlugin");
            return Plugin(new IAMAzureCredentialsProvider(in_logger, in_configuration, in_arguments));
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreateBrowserAzurePlugin(Support::ILogger* in_logger,
                                                                            IAMConfiguration const& in_configuration,
                                                                            Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateBrowserAzurePlugin");
            return Plugin(new IAMBrowserAzureCredentialsProvider(in_logger, in_configuration, in_arguments));
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreateBrowserSamlPlugin(Support::ILogger* in_logger,
                                                                           IAMConfiguration const& in_configuration,
                                                                           Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateBrowserSamlPlugin");
            return Plugin(new IAMBrowserSamlCredentialsProvider(in_logger, in_configuration, in_arguments));
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreatePingPlugin(Support::ILogger* in_logger,
                                                                    IAMConfiguration const& in_configuration,
                                                                    Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreatePingPlugin");
            return Plugin(new IAMPingCredentialsProvider(in_logger, in_configuration, in_arguments));
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreateOktaPlugin(Support::ILogger* in_logger,
                                                                    IAMConfiguration const& in_configuration,
                                                                    Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateOktaPlugin");
            return Plugin(new IAMOktaCredentialsProvider(in_logger, in_configuration, in_arguments));
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreateJwtPlugin(Support::ILogger* in_logger,
                                                                   IAMConfiguration const& in_configuration,
                                                                   Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateJwtPlugin");
            return Plugin(new IAMJwtBasicCredentialsProvider(in_logger, in_configuration, in_arguments));
        }

        IAMPluginFactory::Plugin IAMPluginFactory::CreateExternalPlugin(Support::ILogger* in_logger,
                                                                        IAMConfiguration const& in_configuration,
                                                                        Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreateExternalPlugin");
            return Plugin(new IAMExternalCredentialsProvider(in_logger, in_configuration, in_arguments));
        }
    }
}
