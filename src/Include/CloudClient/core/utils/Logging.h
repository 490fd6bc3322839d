#ifndef KIV_CLOUDCLIENT_CORE_UTILS_LOGGING_H
#define KIV_CLOUDCLIENT_CORE_UTILS_LOGGING_H

// The runtime's own log, apart from the driver's. With no log system installed
// (the driver's setting) every log site costs one null test and builds no text.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Kiv
{
    namespace Utils
    {
        namespace Logging
        {
            enum class LogLevel : int
            {
                Off = 0,
                Fatal = 1,
                Error = 2,
                Warn = 3,
                Info = 4,
                Debug = 5,
                Trace = 6
            };

            class LogSystemInterface
            {
            public:
                virtual ~LogSystemInterface() = default;
                virtual LogLevel GetLogLevel() const = 0;
                virtual void Log(LogLevel in_level, const char* in_tag, const char* in_format, ...)
#if defined(__GNUC__)
                    __attribute__((format(printf, 4, 5)))
#endif
                    = 0;
                virtual void LogStream(LogLevel in_level, const char* in_tag, const std::ostringstream& in_message) = 0;
            };

            /// Builds each line (level word, GMT time, tag, thread) and hands it on.
            class FormattedLogSystem : public LogSystemInterface
            {
            public:
                explicit FormattedLogSystem(LogLevel in_level) : m_logLevel(in_level) {}
                LogLevel GetLogLevel() const override { return m_logLevel; }
                void Log(LogLevel in_level, const char* in_tag, const char* in_format, ...) override
#if defined(__GNUC__)
                    __attribute__((format(printf, 4, 5)))
#endif
                    ;
                void LogStream(LogLevel in_level, const char* in_tag, const std::ostringstream& in_message) override;

            protected:
                virtual void ProcessFormattedStatement(std::string&& in_statement) = 0;

            private:
                LogLevel m_logLevel;
            };

            /// Appends lines to an hourly file "<prefix>YYYY-MM-DD-HH.log" from a
            /// thread of its own, in batches of at least 100 (the rest when it is
            /// destroyed).
            class DefaultLogSystem : public FormattedLogSystem
            {
            public:
                DefaultLogSystem(LogLevel in_level, const std::string& in_filenamePrefix);
                ~DefaultLogSystem() override;
                DefaultLogSystem(const DefaultLogSystem&) = delete;
                DefaultLogSystem& operator=(const DefaultLogSystem&) = delete;

                struct LogSynchronizationData
                {
                    std::mutex m_logQueueMutex;
                    std::condition_variable m_queueSignal;
                    std::vector<std::string> m_queuedLogMessages;
                    std::atomic<bool> m_stopLogging{false};
                };

            protected:
                void ProcessFormattedStatement(std::string&& in_statement) override;

            private:
                LogSynchronizationData m_syncData;
                std::thread m_loggingThread;
            };

            /// The installed log system, or null. Never creates one.
            LogSystemInterface* GetLogSystem();

            /// Installs the process's log system (start-up) and removes it
            /// (shut-down); the last holder's release stops its thread.
            void InitializeLogging(const std::shared_ptr<LogSystemInterface>& in_logSystem);
            void ShutdownLogging();

            /// The text that opens each line: level word, GMT time, tag, thread.
            std::string CreateLogPrefixLine(LogLevel in_level, const char* in_tag);
        }
    }
}

/// Logs a printf-style line when a log system is installed and admits the level.
#define KIV_LOG(level, tag, ...)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        ::Kiv::Utils::Logging::LogSystemInterface* kivLogSystem_ = ::Kiv::Utils::Logging::GetLogSystem();              \
        if (kivLogSystem_ && kivLogSystem_->GetLogLevel() >= (level))                                                  \
        {                                                                                                              \
            kivLogSystem_->Log((level), (tag), __VA_ARGS__);                                                           \
        }                                                                                                              \
    } while (0)

/// Logs a streamed line (`KIV_LOG_STREAM(level, tag, "a" << b)`), built only
/// when it will be written.
#define KIV_LOG_STREAM(level, tag, streamExpression)                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        ::Kiv::Utils::Logging::LogSystemInterface* kivLogSystem_ = ::Kiv::Utils::Logging::GetLogSystem();              \
        if (kivLogSystem_ && kivLogSystem_->GetLogLevel() >= (level))                                                  \
        {                                                                                                              \
            std::ostringstream kivLogText_;                                                                            \
            kivLogText_ << streamExpression;                                                                           \
            kivLogSystem_->LogStream((level), (tag), kivLogText_);                                                     \
        }                                                                                                              \
    } while (0)

#endif
