/*
 * Turns a plug-in name into a credentials provider object. One macro list drives both halves of
 * the code: CreatePlugin expands it into a table of names and creator functions, and a later
 * expansion defines those creators, so a name and its creator stay in step. A creator passes its
 * own name and the caller's arguments to the Make template, which builds the provider. A name that
 * matches no row goes to the external creator, so an unknown name is not an error here.
 */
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

            // Each creator logs its entrance and hands its arguments unchanged to the plug-in.
            template <typename Provider>
            IAMPluginFactory::Plugin Make(char const* in_creator, Support::ILogger* in_logger,
                                          IAMConfiguration const& in_configuration,
                                          IAMPluginFactory::Arguments const& in_arguments)
            {
                KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, in_creator);
                return IAMPluginFactory::Plugin(new Provider(in_logger, in_configuration, in_arguments));
            }
        }

// The named plug-ins in the order their names are tried: X(creator, plug-in name, provider class).
#define KADRO_IAM_NAMED_PLUGINS(X)                                                                                     \
    X(CreateAdfsPlugin, "ADFS", IAMAdfsCredentialsProvider)                                                            \
    X(CreateAzurePlugin, "AzureAD", IAMAzureCredentialsProvider)                                                       \
    X(CreateBrowserAzurePlugin, "BrowserAzureAD", IAMBrowserAzureCredentialsProvider)                                  \
    X(CreateBrowserSamlPlugin, "BrowserSAML", IAMBrowserSamlCredentialsProvider)                                       \
    X(CreatePingPlugin, "Ping", IAMPingCredentialsProvider)                                                            \
    X(CreateOktaPlugin, "Okta", IAMOktaCredentialsProvider)                                                            \
    X(CreateJwtPlugin, "JWT", IAMJwtBasicCredentialsProvider)

        // Walks the table in list order and stops at the first match. For "Okta" the five rows
        // before it fail, the sixth matches, and CreateOktaPlugin builds an
        // IAMOktaCredentialsProvider.
        IAMPluginFactory::Plugin IAMPluginFactory::CreatePlugin(Support::kadro_wstring const& in_name,
                                                                Support::ILogger* in_logger,
                                                                IAMConfiguration const& in_configuration,
                                                                Arguments const& in_arguments)
        {
            KADRO_IAM_ENTRANCE(in_logger, CLASS_NAME, "CreatePlugin");
            // Static: the table is built once and never changes.
            static struct
            {
                char const* name;
                // This is a plain function pointer, so a creator must be a static member with this
                // signature for its row to compile.
                Plugin (*create)(Support::ILogger*, IAMConfiguration const&, Arguments const&);
            } const s_plugins[] = {
#define KADRO_IAM_PLUGIN_ROW(creator, name, provider) {name, &creator},
                KADRO_IAM_NAMED_PLUGINS(KADRO_IAM_PLUGIN_ROW)
#undef KADRO_IAM_PLUGIN_ROW
            };
            for (auto const& plugin : s_plugins)
            {
                if (in_name.IsEqual(Support::kadro_wstring(plugin.name), false))
                {
                    return plugin.create(in_logger, in_configuration, in_arguments);
                }
            }
            // An empty or misspelt name ends up here too. in_name is not handed on, so the
            // external provider is not told which name was asked for.
            return CreateExternalPlugin(in_logger, in_configuration, in_arguments);
        }

// Defines one creator per row, with #creator turning the function's name into the text that Make
// logs. A new plug-in needs a row in the list, its provider's declaration included above and a
// matching creator declared in the class; the table entry and the definition then follow from the
// row.
#define KADRO_IAM_PLUGIN_CREATOR(creator, name, provider)                                                              \
    IAMPluginFactory::Plugin IAMPluginFactory::creator(                                                                \
        Support::ILogger* in_logger, IAMConfiguration const& in_configuration, Arguments const& in_arguments)          \
    {                                                                                                                  \
        return Make<provider>(#creator, in_logger, in_configuration, in_arguments);                                    \
    }
        // The external creator is defined apart from the list because a row there would also enter
        // it in the lookup table, while CreatePlugin calls it directly as the fallback. The macro
        // body does not use the name argument.
        KADRO_IAM_NAMED_PLUGINS(KADRO_IAM_PLUGIN_CREATOR)
        KADRO_IAM_PLUGIN_CREATOR(CreateExternalPlugin, "", IAMExternalCredentialsProvider)
#undef KADRO_IAM_PLUGIN_CREATOR
#undef KADRO_IAM_NAMED_PLUGINS
    }
}
