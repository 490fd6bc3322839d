#include "CloudClient/core/client/ClientConfiguration.h"

#include "CloudClient/core/platform/Platform.h"

namespace Kiv
{
    namespace Client
    {
        namespace
        {
            const char* const kProductToken = "velmar-kiv-client";
            const char* const kVersion = "1.7.41";

            std::string CompilerToken()
            {
#if defined(__clang__)
                return "Clang/" + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
                       std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
                return "GCC/" + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                       std::to_string(__GNUC_PATCHLEVEL__);
#else
                return "unknown-compiler/0";
#endif
            }
        }

        std::string ComputeUserAgentString()
        {
            return std::string(kProductToken) + "/" + kVersion + " " + OSVersionInfo::ComputeOSVersionString() + " " +
                   CompilerToken();
        }

        ClientConfiguration::ClientConfiguration() :
            userAgent(ComputeUserAgentString()), executor(std::make_shared<Utils::Threading::DefaultExecutor>())
        {
        }
    }
}
