#ifndef KIV_CLOUDCLIENT_CORE_KIV_H
#define KIV_CLOUDCLIENT_CORE_KIV_H

// Start-up and shut-down of the runtime's process-wide parts: the log system,
// the crypto and HTTP factories, libcurl's global state, the enumeration
// overflow container, the JSON allocation hooks and the monitor list.

#include "CloudClient/core/crypto/Factories.h"
#include "CloudClient/core/http/HttpClient.h"
#include "CloudClient/core/monitoring/MonitoringInterface.h"
#include "CloudClient/core/utils/Logging.h"

#include <functional>
#include <memory>
#include <vector>

namespace Kiv
{
    /// The runtime's version, "1.7.41".
    extern const char VERSION_STRING[];

    struct CryptoOptions
    {
        std::function<std::shared_ptr<Utils::Crypto::HashFactory>()> createMD5Factory;
        std::function<std::shared_ptr<Utils::Crypto::HashFactory>()> createSha256Factory;
        std::function<std::shared_ptr<Utils::Crypto::HMACFactory>()> createSha256HMACFactory;
        std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> createAES_CBCFactory;
        std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> createAES_CTRFactory;
        std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> createAES_GCMFactory;
        std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> createAES_KeyWrapFactory;
        std::function<std::shared_ptr<Utils::Crypto::SecureRandomFactory>()> createSecureRandomFactory;
        bool initCleanupOpenSSL = true;
    };

    struct SDKOptions
    {
        Utils::Logging::LogLevel logLevel = Utils::Logging::LogLevel::Off;
        const char* logFilePrefix = "kiv_sdk_";
        std::function<std::shared_ptr<Utils::Logging::LogSystemInterface>()> createLogSystem;
        std::function<std::shared_ptr<Http::HttpClientFactory>()> createHttpClientFactory;
        bool initCleanupCurl = true;
        bool installSigPipeHandler = false;
        CryptoOptions cryptoOptions;
        std::vector<Monitoring::MonitoringFactoryCreateFunction> createMonitoringFactories;
    };

    /// Takes no lock: the caller serialises it with ShutdownAPI (see APIUser).
    void InitAPI(const SDKOptions& in_options);
    /// Needs the same logLevel as InitAPI had.
    void ShutdownAPI(const SDKOptions& in_options);

    /// The process's users of the runtime, counted under one mutex: the
    /// first to arrive starts it with the default options and the last to
    /// leave shuts it down, whatever the threads.
    class APIUser
    {
    public:
        APIUser();
        ~APIUser();
        APIUser(const APIUser&) = delete;
        APIUser& operator=(const APIUser&) = delete;

        /// The users now holding the runtime, for tests.
        static int UseCountForTesting();
    };
}

#endif
