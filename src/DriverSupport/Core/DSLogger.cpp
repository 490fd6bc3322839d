#include "DriverSupport/DSLogger.h"

#include "DriverSupport/DSFileLogger.h"
#include "DriverSupport/DSProductHelper.h"
#include "Support/FileHandler.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/Variant.h"
#include "Tools/KadroTrace.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The user's name, "_", the process id and "_"; empty without the platform object.
            kadro_wstring UserProcessPrefix()
            {
                Platform const* platform = Platform::s_platform;
                if (nullptr == platform)
                {
                    return kadro_wstring("");
                }
                return platform->GetCurrentUserName() + kadro_wstring("_") + platform->GetDriverProcessId() +
                       kadro_wstring("_");
            }

            /// The driver-wide log prefix, decided once per process by "UseLogPrefix".
            kadro_wstring DriverLogPrefix()
            {
                // Function-local statics: built by the first logger, kept for the process.
                static CriticalSection s_lock;
                static bool s_built = false;
                static kadro_wstring s_prefix;
                CriticalSectionGuard guard(s_lock);
                if (!s_built)
                {
                    s_prefix = KadroSettingReader::GetUseLogPrefix() ? UserProcessPrefix() : kadro_wstring("");
                    s_built = true;
                }
                return s_prefix;
            }

            bool IsAbsoluteDirectory(char const* in_path)
            {
                return (nullptr != in_path) && ('/' == in_path[0]);
            }

            std::string WithSlash(std::string in_directory)
            {
                if (!in_directory.empty() && ('/' != in_directory.back()))
                {
                    in_directory += '/';
                }
                return in_directory;
            }

            Variant const* FindSetting(ConnSettingMap const& in_settings, char const* in_key)
            {
                ConnSettingMap::const_iterator const found = in_settings.find(kadro_wstring(in_key));
                return (in_settings.end() == found) ? nullptr : &found->second;
            }

            /// A log path as given, or the default directory when none is given.
            kadro_wstring LogDirectory(kadro_wstring const& in_logPath)
            {
                if (in_logPath.IsEmpty())
                {
                    return kadro_wstring(DSLogger::GetDefaultLogDirectory());
                }
                std::string const path = in_logPath.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                return kadro_wstring(WithSlash(path));
            }
        }

        DSLogger::DSLogger(kadro_wstring const& in_fileName) :
            DAZ::DAZLogger(), m_fileName(in_fileName), m_logPrefix(DriverLogPrefix()),
            m_logNamespace(KadroSettingReader::GetLogNamespace())
        {
            kadro_wstring const directory = LogDirectory(kadro_wstring(KadroSettingReader::ReadSetting("LogPath")));
            uint64_t const size = ConvertLogFileSize(KadroSettingReader::GetLogFileSize());
            uint32_t const count = ConvertLogFileCount(KadroSettingReader::GetLogFileCount());
            InstallFileLogger(directory.IsEmpty() ? kadro_wstring() : directory + m_logPrefix + m_fileName,
                              GetLogLevel(), size, count);
        }

        DSLogger::~DSLogger() {}

        void DSLogger::InstallFileLogger(kadro_wstring const& in_filePath, LogLevel in_level, uint64_t in_maxFileSize,
                                         uint32_t in_maxFileCount)
        {
            CriticalSectionGuard guard(m_lock);
            m_fileLogger.Attach(nullptr);
            m_filePath = in_filePath;
            if (in_filePath.IsEmpty())
            {
                KD_TRACE(1, "No directory for the log file: nothing is written");
                return;
            }
            m_fileLogger.Attach(new DSFileLogger(in_filePath, in_level, m_logNamespace,
                                                 static_cast<unsigned long>(in_maxFileSize), in_maxFileCount));
        }

        void DSLogger::UpdateLoggingConfigs(ConnSettingMap const& in_settings)
        {
            Variant const* levelSetting = FindSetting(in_settings, "LogLevel");
            if (nullptr == levelSetting)
            {
                return;
            }
            LogLevel const level = ConvertStringToLogLevel(levelSetting->GetWStringValue());

            CriticalSectionGuard guard(m_lock);
            SetLogLevel(level);

            Variant const* prefixSetting = FindSetting(in_settings, "UseLogPrefix");
            if ((nullptr != prefixSetting) && prefixSetting->GetBoolValue())
            {
                if (m_logPrefix.IsEmpty())
                {
                    m_logPrefix = UserProcessPrefix();
                }
            }
            else
            {
                m_logPrefix = kadro_wstring("");
            }

            Variant const* pathSetting = FindSetting(in_settings, "LogPath");
            kadro_wstring const directory =
                LogDirectory((nullptr == pathSetting) ? kadro_wstring() : pathSetting->GetWStringValue());

            Variant const* countSetting = FindSetting(in_settings, "LogFileCount");
            uint32_t const count = (nullptr == countSetting) ? DEFAULT_MAX_FILE_COUNT
                                                             : ConvertLogFileCount(countSetting->GetStringValue());
            Variant const* sizeSetting = FindSetting(in_settings, "LogFileSize");
            uint64_t const size =
                ConvertLogFileSize((nullptr == sizeSetting) ? std::string() : sizeSetting->GetStringValue());

            m_logNamespace = KadroSettingReader::GetLogNamespace();
            InstallFileLogger(directory.IsEmpty() ? kadro_wstring() : directory + m_logPrefix + m_fileName, level, size,
                              count);
            DSProductHelper::LogProductInfo(this);
        }

        void DSLogger::LogLine(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                               char const* in_functionName, char const* in_format, va_list in_arguments)
        {
            if ((in_level < LOG_FATAL) || (in_level > LOG_TRACE))
            {
                return;
            }
            CriticalSectionGuard guard(m_lock);
            if (!m_logNamespace.empty() &&
                ((nullptr == in_namespaceName) ||
                 (0 != strncmp(in_namespaceName, m_logNamespace.c_str(), m_logNamespace.size()))))
            {
                return;
            }
            if (m_fileLogger.Get() != nullptr)
            {
                m_fileLogger->LogLine(in_level, in_namespaceName, in_className, in_functionName, in_format,
                                      in_arguments);
            }
        }

        kadro_wstring DSLogger::GetLogFilePath() const
        {
            CriticalSectionGuard guard(m_lock);
            return m_filePath;
        }

        uint64_t DSLogger::ConvertLogFileSize(std::string const& in_text)
        {
            return FileHandler::ConvertStringToMaxFileSize(in_text, DEFAULT_MAX_FILE_SIZE);
        }

        uint32_t DSLogger::ConvertLogFileCount(std::string const& in_text)
        {
            return FileHandler::ConvertStringToMaxFileCount(in_text, DEFAULT_MAX_FILE_COUNT);
        }

        std::string DSLogger::GetDefaultLogDirectory()
        {
            char const* home = getenv("HOME");
            if (IsAbsoluteDirectory(home))
            {
                return WithSlash(home);
            }
            struct passwd entry;
            struct passwd* result = nullptr;
            std::vector<char> buffer(16384);
            if ((0 == getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)) && (nullptr != result) &&
                IsAbsoluteDirectory(result->pw_dir))
            {
                return WithSlash(result->pw_dir);
            }
            return std::string();
        }
    }
}
