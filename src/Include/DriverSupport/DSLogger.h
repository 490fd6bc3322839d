#ifndef KADRO_DRIVERSUPPORT_DSLOGGER_H
#define KADRO_DRIVERSUPPORT_DSLOGGER_H

#include "DAZ/DAZLogger.h"
#include "Support/AutoPtr.h"
#include "Support/ConnectionSettingParser.h"
#include "Support/CriticalSection.h"
#include "Support/kadro_wstring.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace Kadro
{
    namespace DriverSupport
    {
        class DSFileLogger;

        /// The logger of the driver object and of each connection. It starts with the driver-wide
        /// log settings; a connection's own "LogLevel" switches it to a new file configured from the
        /// connection settings. Lines and reconfigurations are serialised by one recursive lock, so
        /// a line never reaches a file writer that is being replaced. Log files are created 0600,
        /// never through a symbolic link, closed on exec, and never in the working directory: without
        /// "LogPath", or with a relative one (refused with a warning), they go to the user's home
        /// directory.
        class DSLogger : public DAZ::DAZLogger
        {
        public:
            static constexpr uint64_t DEFAULT_MAX_FILE_SIZE = 20971520;
            static constexpr uint32_t DEFAULT_MAX_FILE_COUNT = 50;

            explicit DSLogger(Support::kadro_wstring const& in_fileName);
            ~DSLogger() override;

            /// Applies "LogLevel", "UseLogPrefix", "LogPath", "LogFileCount" and "LogFileSize" of
            /// the connection settings, then writes the product banner into the new file. Without
            /// "LogLevel" nothing changes.
            void UpdateLoggingConfigs(Support::ConnSettingMap const& in_settings);

            /// Drops levels outside Fatal..Trace and namespaces outside the log namespace; writes
            /// the rest to the current file.
            void LogLine(Support::LogLevel in_level, char const* in_namespaceName, char const* in_className,
                         char const* in_functionName, char const* in_format, va_list in_arguments) override
                __attribute__((format(printf, 6, 0)));

            /// The file the logger writes to; empty when there is no place for it.
            Support::kadro_wstring GetLogFilePath() const;

            /// "LogFileSize" in bytes: a number with an optional k, m or g and an optional b, any
            /// case; empty, bad or negative text gives the default; too large gives the largest size.
            static uint64_t ConvertLogFileSize(std::string const& in_text);

            /// "LogFileCount": an unsigned number; 0, empty or bad text gives the default.
            static uint32_t ConvertLogFileCount(std::string const& in_text);

            /// The directory (ending in "/") of log files when no "LogPath" is given: the user's home
            /// directory; empty when it is unknown.
            static std::string GetDefaultLogDirectory();

        private:
            /// With logging on, makes the file at once and writes its path as the first line; a file
            /// that cannot be made, or a refused log path (in_pathWarning), is reported on standard
            /// error, the only place left to say it.
            void InstallFileLogger(Support::kadro_wstring const& in_filePath, Support::LogLevel in_level,
                                   uint64_t in_maxFileSize, uint32_t in_maxFileCount,
                                   std::string const& in_pathWarning);

            Support::kadro_wstring m_fileName;
            Support::kadro_wstring m_logPrefix;
            std::string m_logNamespace;
            Support::kadro_wstring m_filePath;
            Support::AutoPtr<DSFileLogger> m_fileLogger;
            Support::CriticalSection m_lock;
        };
    }
}

#endif
