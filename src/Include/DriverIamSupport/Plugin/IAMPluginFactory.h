/*
 * Maps a plug-in name to a newly built credentials provider and hands it back through the common
 * base pointer, so the code that signs in works through the base's virtual methods and need not
 * know which identity provider is behind them. The functions are static and the class has no data
 * members; logger, configuration and arguments are passed in on each call.
 */
#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPLUGINFACTORY_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPLUGINFACTORY_H

// A plug-in name, compared ignoring case, chooses the plug-in; any other name
// the external plug-in.

#include "DriverIamSupport/Plugin/IAMPluginCredentialsProvider.h"
#include "Support/kadro_wstring.h"

#include <map>
#include <memory>
#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        class IAMPluginFactory
        {
        public:
            using Arguments = std::map<std::string, std::string>;
            using Plugin = std::unique_ptr<IAMPluginCredentialsProvider>;

            // The result is owned by the caller; deleting it through the base pointer is sound
            // because the base's destructor is virtual.
            static Plugin CreatePlugin(Support::kadro_wstring const& in_name, Support::ILogger* in_logger,
                                       IAMConfiguration const& in_configuration, Arguments const& in_arguments);

            static Plugin CreateAdfsPlugin(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                           Arguments const& in_arguments);
            static Plugin CreateAzurePlugin(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                            Arguments const& in_arguments);
            // Unlike the plain Azure plug-in, this one requires no user, password or client secret
            // argument, just tenant and client id.
            static Plugin CreateBrowserAzurePlugin(Support::ILogger* in_logger,
                                                   IAMConfiguration const& in_configuration,
                                                   Arguments const& in_arguments);
            static Plugin CreateBrowserSamlPlugin(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                                  Arguments const& in_arguments);
            static Plugin CreatePingPlugin(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                           Arguments const& in_arguments);
            static Plugin CreateOktaPlugin(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                           Arguments const& in_arguments);
            // The web-token plug-ins do not derive from the SAML base, which is why Plugin points
            // to IAMPluginCredentialsProvider.
            static Plugin CreateJwtPlugin(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                          Arguments const& in_arguments);
            // A mistyped name therefore surfaces as a failed sign-in.
            static Plugin CreateExternalPlugin(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                               Arguments const& in_arguments);
        };
    }
}

#endif
