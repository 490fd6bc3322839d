/*
 * Starts and stops the library's global services. InitAPI brings up logging, crypto, HTTP, enum
 * overflow storage, the cJSON allocator, networking and monitoring in that order, and ShutdownAPI
 * takes the services down in the reverse order. A caller's factories are handed over before the
 * crypto or HTTP layer that they belong to is initialised. APIUser wraps the pair in a use count
 * guarded by a mutex, so the first object starts the API with default options and the last one
 * stops it.
 */
#include "CloudClient/core/Kiv.h"

#include "CloudClient/core/Memory.h"
#include "CloudClient/core/net/SimpleUDP.h"
#include "CloudClient/core/utils/EnumParseOverflowContainer.h"

#include <cjson/cJSON.h>

#include <mutex>

namespace Kiv
{
    const char VERSION_STRING[] = "1.7.41";

    namespace
    {
        const char* const kTag = "Kiv_Init_Cleanup";

        // The cJSON allocation hook takes only a size, so this adapter supplies the tag that
        // Malloc expects.
        void* JsonMalloc(std::size_t in_size)
        {
            return Malloc("cJSON", in_size);
        }

        void JsonFree(void* in_pointer)
        {
            Free(in_pointer);
        }

        // An empty function leaves in_set uncalled, so whatever factory the module already has
        // stays in place.
        template <typename Factory, typename Setter>
        void InstallIfSet(const std::function<std::shared_ptr<Factory>()>& in_create, Setter in_set)
        {
            if (in_create)
            {
                in_set(in_create());
            }
        }
    }

    void InitAPI(const SDKOptions& in_options)
    {
        using Utils::Logging::LogLevel;
        if (in_options.logLevel != LogLevel::Off)
        {
            // Within this branch a caller's createLogSystem wins over the level and prefix; a null
            // prefix becomes an empty string.
            std::shared_ptr<Utils::Logging::LogSystemInterface> logSystem =
                in_options.createLogSystem
                    ? in_options.createLogSystem()
                    : std::make_shared<Utils::Logging::DefaultLogSystem>(
                          in_options.logLevel, in_options.logFilePrefix ? in_options.logFilePrefix : "");
            // Logging comes up before the other services so that their start can be logged.
            Utils::Logging::InitializeLogging(logSystem);
            KIV_LOG_STREAM(LogLevel::Info, kTag, "Initiate Velmar Kiv client runtime " << VERSION_STRING);
        }

        namespace Crypto = Utils::Crypto;
        const CryptoOptions& crypto = in_options.cryptoOptions;
        InstallIfSet(crypto.createAES_CBCFactory, Crypto::SetAES_CBCFactory);
        InstallIfSet(crypto.createAES_CTRFactory, Crypto::SetAES_CTRFactory);
        InstallIfSet(crypto.createAES_GCMFactory, Crypto::SetAES_GCMFactory);
        InstallIfSet(crypto.createMD5Factory, Crypto::SetMD5Factory);
        InstallIfSet(crypto.createSha256Factory, Crypto::SetSha256Factory);
        InstallIfSet(crypto.createSha256HMACFactory, Crypto::SetSha256HMACFactory);
        InstallIfSet(crypto.createAES_KeyWrapFactory, Crypto::SetAES_KeyWrapFactory);
        InstallIfSet(crypto.createSecureRandomFactory, Crypto::SetSecureRandomFactory);
        Crypto::SetInitCleanupOpenSSLFlag(crypto.initCleanupOpenSSL);
        Crypto::InitCrypto();

        InstallIfSet(in_options.createHttpClientFactory, Http::SetHttpClientFactory);
        Http::SetInitCleanupCurlFlag(in_options.initCleanupCurl);
        Http::SetInstallSigPipeHandlerFlag(in_options.installSigPipeHandler);
        Http::InitHttp();

        InitEnumOverflowContainer();

        cJSON_Hooks hooks;
        hooks.malloc_fn = JsonMalloc;
        hooks.free_fn = JsonFree;
        // cJSON copies the two pointers, so the local struct may go out of scope afterwards.
        cJSON_InitHooks(&hooks);

        Net::InitNetwork();
        Monitoring::InitMonitoring(in_options.createMonitoringFactories);
    }

    void ShutdownAPI(const SDKOptions& in_options)
    {
        Monitoring::CleanupMonitoring();
        Net::CleanupNetwork();
        CleanupEnumOverflowContainer();
        Http::CleanupHttp();
        Utils::Crypto::CleanupCrypto();
        // The caller must pass the same logLevel as to InitAPI, so that logging is shut down
        // exactly when it was started.
        if (in_options.logLevel != Utils::Logging::LogLevel::Off)
        {
            Utils::Logging::ShutdownLogging();
        }
    }

    namespace
    {
        // The count and its mutex outlive every user: both are plain statics
        // with constant initialisation.
        std::mutex s_apiUseMutex;
        int s_apiUseCount = 0;
    }

    APIUser::APIUser()
    {
        std::lock_guard<std::mutex> lock(s_apiUseMutex);
        // The lock is held through InitAPI, so a second thread's constructor waits until the API
        // is up. With two users the count goes 0, 1, 2 and only the step from 0 initialises.
        if (s_apiUseCount++ == 0)
        {
            InitAPI(SDKOptions());
        }
    }

    APIUser::~APIUser()
    {
        std::lock_guard<std::mutex> lock(s_apiUseMutex);
        // Two users going away take the count 2, 1, 0, and only the step to 0 shuts down.
        if (--s_apiUseCount == 0)
        {
            ShutdownAPI(SDKOptions());
        }
    }

    int APIUser::UseCountForTesting()
    {
        std::lock_guard<std::mutex> lock(s_apiUseMutex);
        return s_apiUseCount;
    }
}
