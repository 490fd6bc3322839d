#ifndef KIV_TESTS_CLOUDCLIENT_CLOUDTESTSUPPORT_H
#define KIV_TESTS_CLOUDCLIENT_CLOUDTESTSUPPORT_H

// Helpers of the cloud runtime's tests: a log system that keeps its lines,
// guards for the process-wide log system and environment, and hex helpers.

#include "CloudClient/core/crypto/Factories.h"
#include "CloudClient/core/http/HttpClient.h"
#include "CloudClient/core/utils/Array.h"
#include "CloudClient/core/utils/Logging.h"
#include "ScopedState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KivTest
{
    /// Keeps every line it is given, in order.
    class CapturingLogSystem : public Kiv::Utils::Logging::FormattedLogSystem
    {
    public:
        explicit CapturingLogSystem(Kiv::Utils::Logging::LogLevel in_level) : FormattedLogSystem(in_level) {}

        std::vector<std::string> Lines()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_lines;
        }

        /// All lines joined, for "contains" checks.
        std::string Text()
        {
            std::string all;
            for (const std::string& line : Lines())
            {
                all += line;
            }
            return all;
        }

        /// The message parts (after the prefix's "] ") of the lines that hold in_text.
        std::vector<std::string> Messages(const std::string& in_text)
        {
            std::vector<std::string> found;
            for (const std::string& line : Lines())
            {
                std::size_t end = line.find("] ", line.find(" [0x"));
                std::string message = end == std::string::npos ? line : line.substr(end + 2);
                if (!message.empty() && message.back() == '\n')
                {
                    message.pop_back();
                }
                if (message.find(in_text) != std::string::npos)
                {
                    found.push_back(message);
                }
            }
            return found;
        }

    protected:
        void ProcessFormattedStatement(std::string&& in_statement) override
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(std::move(in_statement));
        }

    private:
        std::mutex m_mutex;
        std::vector<std::string> m_lines;
    };

    /// Installs a log system for the scope, and none again afterwards.
    class ScopedLogSystem
    {
    public:
        explicit ScopedLogSystem(std::shared_ptr<Kiv::Utils::Logging::LogSystemInterface> in_system)
        {
            Kiv::Utils::Logging::InitializeLogging(in_system);
        }
        ~ScopedLogSystem() { Kiv::Utils::Logging::ShutdownLogging(); }
        ScopedLogSystem(const ScopedLogSystem&) = delete;
        ScopedLogSystem& operator=(const ScopedLogSystem&) = delete;
    };

    /// A capturing log system at a level, installed for the scope.
    struct ScopedCapture
    {
        explicit ScopedCapture(Kiv::Utils::Logging::LogLevel in_level = Kiv::Utils::Logging::LogLevel::Trace) :
            log(std::make_shared<CapturingLogSystem>(in_level)), guard(log)
        {
        }
        std::shared_ptr<CapturingLogSystem> log;
        ScopedLogSystem guard;
    };

    using KadroTest::ScopedEnv;

    inline Kiv::Utils::ByteBuffer FromHex(const std::string& in_hex)
    {
        std::vector<unsigned char> bytes;
        for (std::size_t i = 0; i + 1 < in_hex.size(); i += 2)
        {
            bytes.push_back(static_cast<unsigned char>(std::stoi(in_hex.substr(i, 2), nullptr, 16)));
        }
        return Kiv::Utils::ByteBuffer(bytes.data(), bytes.size());
    }

    inline Kiv::Utils::ByteBuffer Bytes(const std::string& in_text)
    {
        return Kiv::Utils::ByteBuffer(reinterpret_cast<const unsigned char*>(in_text.data()), in_text.size());
    }

    inline std::string Text(const Kiv::Utils::ByteBuffer& in_bytes)
    {
        return std::string(reinterpret_cast<const char*>(in_bytes.GetUnderlyingData()), in_bytes.GetLength());
    }

    /// Crypto and HTTP set up once for the whole program, as start-up does.
    class CloudRuntimeEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            Kiv::Utils::Crypto::InitCrypto();
            Kiv::Http::SetInitCleanupCurlFlag(true);
            Kiv::Http::InitHttp();
        }
        void TearDown() override
        {
            Kiv::Http::CleanupHttp();
            Kiv::Utils::Crypto::CleanupCrypto();
        }
    };
}

#endif
