/*
 * Directs the driver's log to a file whose place, name prefix, level and limits come first from
 * the driver-wide settings and later from a connection's. The constructor and UpdateLoggingConfigs
 * both work out a directory and pass the full path to InstallFileLogger, which replaces the file
 * logger; LogLine then filters by level range and namespace and forwards to it. m_lock guards the
 * file logger, path, prefix and namespace once the object is built. Trouble with the log's own
 * set-up goes to standard error, as the log may not exist to take it.
 */
#include "DriverSupport/DSLogger.h"

#include "DriverSupport/DSConnectionUtils.h"
#include "DriverSupport/DSFileLogger.h"
#include "DriverSupport/DSProductHelper.h"
#include "Support/ErrorText.h"
#include "Support/FileHandler.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/Variant.h"
#include "Tools/KadroTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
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
                // A separate flag, because an empty prefix is a valid outcome and must not cause
                // the decision to be taken again.
                static bool s_built = false;
                static kadro_wstring s_prefix;
                // Loggers may be built on several threads at once; the guard also covers the copy
                // made for the return value.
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
                // Accepts null because getenv gives that for an unset variable; an empty string
                // fails the slash test.
                return (nullptr != in_path) && ('/' == in_path[0]);
            }

            std::string WithSlash(std::string in_directory)
            {
                // An empty directory stays empty. Turning it into "/" would make "no directory"
                // look like the root.
                if (!in_directory.empty() && ('/' != in_directory.back()))
                {
                    in_directory += '/';
                }
                return in_directory;
            }

            // The result points into in_settings and holds only as long as that map's entry does;
            // null means the key is absent.
            Variant const* FindSetting(ConnSettingMap const& in_settings, char const* in_key)
            {
                ConnSettingMap::const_iterator const found = in_settings.find(kadro_wstring(in_key));
                return (in_settings.end() == found) ? nullptr : &found->second;
            }

            /// A log path as given, or the default directory when none is given. A relative path
            /// would put the log under whatever the working directory is: it is refused, with a
            /// warning for the caller to show.
            kadro_wstring LogDirectory(kadro_wstring const& in_logPath, std::string& out_warning)
            {
                out_warning.clear();
                if (in_logPath.IsEmpty())
                {
                    // This too can be empty, when no home directory is known. Callers must test
                    // for that before adding the file name.
                    return kadro_wstring(DSLogger::GetDefaultLogDirectory());
                }
                std::string const path = in_logPath.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                if (!IsAbsoluteDirectory(path.c_str()))
                {
                    // The warning is handed back, not printed, because InstallFileLogger knows
                    // whether logging is on and where the log ends up, and words the message
                    // accordingly.
                    out_warning = "LogPath \"" + path + "\" is not an absolute path and is ignored";
                    return kadro_wstring(DSLogger::GetDefaultLogDirectory());
                }
                return kadro_wstring(WithSlash(path));
            }

            /// One line on standard error, for what the log itself cannot say, after the driver's name
            /// (which already says "ODBC Driver").
            void WarnOnStdErr(std::string const& in_text)
            {
                std::string const line =
                    DSProductHelper::GetDriverName().GetAsAnsiString(ENC_UTF_8) + ": " + in_text + "\n";
                // Written as one finished buffer, so the text is never taken for a format and the
                // parts of the line stay together in one call.
                fwrite(line.data(), 1, line.size(), stderr);
                fflush(stderr);
            }

            /// A LogLevel that names no level turns logging off: said on standard error, with the
            /// values that are accepted. in_whose is "LogLevel" or "The driver-wide LogLevel".
            LogLevel ReadLevel(std::string const& in_text, char const* in_whose)
            {
                LogLevel level = LOG_OFF;
                if (!DAZ::DAZLogger::ParseLogLevel(in_text, level))
                {
                    // A blank at an end is part of the value, as in every other setting: said first.
                    std::string const blanks = DSConnectionUtils::BlankFault("LogLevel", in_text, false);
                    std::string const accepted =
                        "0 to 6, or Off, Fatal, Error, Warning, Info, Debug and Trace (any case).";
                    // For "3 " the message says that the value ends with a blank before it lists
                    // the accepted values, since the quoted text alone hardly shows the cause.
                    WarnOnStdErr(std::string(in_whose) + " \"" + in_text +
                                 "\" names no log level, so no log is written" +
                                 (blanks.empty() ? "; the accepted values are " + accepted
                                                 : ": " + blanks + ". The accepted values are " + accepted));
                }
                return level;
            }

            /// Why no log file can be made in the file's directory; empty when nothing is wrong with it.
            std::string DirectoryProblem(std::string const& in_filePath)
            {
                // Keeps the last slash: "/var/log/app.log" gives "/var/log/". LogDirectory ends
                // its result with a slash, so there is one to find.
                std::string const directory = in_filePath.substr(0, in_filePath.find_last_of('/') + 1);
                struct stat status;
                if (0 != stat(directory.c_str(), &status))
                {
                    return directory + ": " + kadro_strerror(errno);
                }
                if (!S_ISDIR(status.st_mode))
                {
                    return directory + ": not a directory";
                }
                // Making a file in a directory takes both write and search permission on it.
                if (0 != access(directory.c_str(), W_OK | X_OK))
                {
                    return directory + ": " + kadro_strerror(errno);
                }
                return std::string();
            }

            void WriteLine(DSFileLogger& in_file, LogLevel in_level, char const* in_format, ...)
                __attribute__((format(printf, 3, 4)));

            void WriteLine(DSFileLogger& in_file, LogLevel in_level, char const* in_format, ...)
            {
                va_list arguments;
                va_start(arguments, in_format);
                // Goes straight to the file logger, past DSLogger::LogLine and its namespace
                // check, so a namespace filter there does not drop the set-up lines.
                in_file.LogLine(in_level, "Kadro::DriverSupport", "DSLogger", "Start", in_format, arguments);
                va_end(arguments);
            }
        }

        DSLogger::DSLogger(kadro_wstring const& in_fileName) :
            DAZ::DAZLogger(), m_fileName(in_fileName), m_logPrefix(DriverLogPrefix()),
            m_logNamespace(KadroSettingReader::GetLogNamespace())
        {
            // Once per process: every log reads the same driver-wide value.
            static std::once_flag s_levelChecked;
            // The returned level is not used: the call is made for the warning that ReadLevel
            // prints. The level in force is taken from GetLogLevel() below.
            std::call_once(s_levelChecked,
                           [] { ReadLevel(KadroSettingReader::GetLogLevel(), "The driver-wide LogLevel"); });
            std::string warning;
            kadro_wstring const directory =
                LogDirectory(kadro_wstring(KadroSettingReader::ReadSetting("LogPath")), warning);
            uint64_t const size = ConvertLogFileSize(KadroSettingReader::GetLogFileSize());
            uint32_t const count = ConvertLogFileCount(KadroSettingReader::GetLogFileCount());
            // Without a directory the path is left empty on purpose. Prefix and file name alone
            // would form a relative path and put the log in the working directory.
            InstallFileLogger(directory.IsEmpty() ? kadro_wstring() : directory + m_logPrefix + m_fileName,
                              GetLogLevel(), size, count, warning);
        }

        DSLogger::~DSLogger() {}

        void DSLogger::InstallFileLogger(kadro_wstring const& in_filePath, LogLevel in_level, uint64_t in_maxFileSize,
                                         uint32_t in_maxFileCount, std::string const& in_pathWarning)
        {
            // UpdateLoggingConfigs calls this while already holding m_lock, so the lock must allow
            // its owner to enter again.
            CriticalSectionGuard guard(m_lock);
            // The previous logger is let go first, so the early return for an empty path leaves
            // none behind and LogLine then drops its lines.
            m_fileLogger.Attach(nullptr);
            m_filePath = in_filePath;
            // Off lies outside this range. It silences the complaints below: a log nobody asked
            // for need not be explained.
            bool const logging = (in_level >= LOG_FATAL) && (in_level <= LOG_TRACE);
            std::string const path = in_filePath.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
            if (in_filePath.IsEmpty())
            {
                KD_TRACE(1, "No directory for the log file: nothing is written");
                if (logging)
                {
                    // A refused LogPath is put in front, so that one line tells both why the given
                    // path was not used and why the default did not help.
                    WarnOnStdErr((in_pathWarning.empty() ? std::string() : in_pathWarning + "; ") +
                                 "no log is written: without LogPath the log goes to the home directory, and "
                                 "there is none");
                }
                return;
            }
            // Attached even when logging is off; what is skipped in that case is the write check
            // and the opening lines.
            m_fileLogger.Attach(new DSFileLogger(in_filePath, in_level, m_logNamespace,
                                                 static_cast<unsigned long>(in_maxFileSize), in_maxFileCount));
            if (!logging)
            {
                return;
            }
            // The file is made now, so that a place it cannot go is reported once, with its reason,
            // and the file says where it is.
            if (!m_fileLogger->CanWrite())
            {
                // An empty reason means the directory passed its checks and the file itself is the
                // obstacle, for instance an existing one that belongs to another user. The file
                // logger stays attached after this report.
                std::string reason = DirectoryProblem(path);
                WarnOnStdErr((in_pathWarning.empty() ? std::string() : in_pathWarning + "; ") + "the log file \"" +
                             path + "\" cannot be written (" + (reason.empty() ? "it cannot be opened" : reason) +
                             "), so log lines go to standard error. LogPath must name a directory the "
                             "application's user can write to, or one it can make in an existing directory.");
                return;
            }
            KD_TRACE(1, "Log file: %s", path.c_str());
            WriteLine(*m_fileLogger, LOG_INFO, "Log file: %s", path.c_str());
            if (!in_pathWarning.empty())
            {
                // Said in both places: on standard error for whoever set the path, and in the log
                // for whoever reads it there.
                WarnOnStdErr(in_pathWarning + "; the log is written to " + path);
                WriteLine(*m_fileLogger, LOG_WARNING, "%s; the log is written here instead.", in_pathWarning.c_str());
            }
        }

        void DSLogger::UpdateLoggingConfigs(ConnSettingMap const& in_settings)
        {
            // LogLevel is the switch for the whole update. A connection that gives LogPath or
            // LogFileSize without it changes nothing, and the current log goes on.
            Variant const* levelSetting = FindSetting(in_settings, "LogLevel");
            if (nullptr == levelSetting)
            {
                return;
            }
            LogLevel const level = ReadLevel(levelSetting->GetWStringValue().GetAsAnsiString(ENC_UTF_8), "LogLevel");

            // Held to the end, so no other thread can log between the change of prefix or
            // namespace and the arrival of the matching file logger.
            CriticalSectionGuard guard(m_lock);
            SetLogLevel(level);

            Variant const* prefixSetting = FindSetting(in_settings, "UseLogPrefix");
            if ((nullptr != prefixSetting) && prefixSetting->GetBoolValue())
            {
                // A prefix that is already there is kept; it is built only if the driver-wide
                // setting had left it empty.
                if (m_logPrefix.IsEmpty())
                {
                    m_logPrefix = UserProcessPrefix();
                }
            }
            else
            {
                // A connection that sets LogLevel but not UseLogPrefix loses the prefix, even if
                // the driver-wide setting had turned it on.
                m_logPrefix = kadro_wstring("");
            }

            Variant const* pathSetting = FindSetting(in_settings, "LogPath");
            std::string warning;
            // With no LogPath among the connection's settings the default directory is used, not
            // the driver-wide LogPath the constructor read.
            kadro_wstring const directory =
                LogDirectory((nullptr == pathSetting) ? kadro_wstring() : pathSetting->GetWStringValue(), warning);

            Variant const* countSetting = FindSetting(in_settings, "LogFileCount");
            // Limits work the same way: an absent setting means the built-in default, not the
            // driver-wide value.
            uint32_t const count = (nullptr == countSetting) ? DEFAULT_MAX_FILE_COUNT
                                                             : ConvertLogFileCount(countSetting->GetStringValue());
            Variant const* sizeSetting = FindSetting(in_settings, "LogFileSize");
            uint64_t const size =
                ConvertLogFileSize((nullptr == sizeSetting) ? std::string() : sizeSetting->GetStringValue());

            m_logNamespace = KadroSettingReader::GetLogNamespace();
            InstallFileLogger(directory.IsEmpty() ? kadro_wstring() : directory + m_logPrefix + m_fileName, level, size,
                              count, warning);
            // Has to follow the installation, so that the product details go to the new file. It
            // runs with m_lock held, and log calls it makes on this object enter the lock again.
            DSProductHelper::LogProductInfo(this);
        }

        void DSLogger::LogLine(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                               char const* in_functionName, char const* in_format, va_list in_arguments)
        {
            // Rejects values that are no level for a line, Off among them. The configured level is
            // not compared here; the file logger received it when it was made.
            if ((in_level < LOG_FATAL) || (in_level > LOG_TRACE))
            {
                return;
            }
            CriticalSectionGuard guard(m_lock);
            // The filter is a prefix test: "Kadro::Driver" lets "Kadro::DriverSupport" through. An
            // empty filter passes all namespaces, and with a filter set a line without a namespace
            // is dropped.
            if (!m_logNamespace.empty() &&
                ((nullptr == in_namespaceName) ||
                 (0 != strncmp(in_namespaceName, m_logNamespace.c_str(), m_logNamespace.size()))))
            {
                return;
            }
            // Null when InstallFileLogger was given no path.
            if (m_fileLogger.Get() != nullptr)
            {
                m_fileLogger->LogLine(in_level, in_namespaceName, in_className, in_functionName, in_format,
                                      in_arguments);
            }
        }

        kadro_wstring DSLogger::GetLogFilePath() const
        {
            // The path is copied under the lock, as UpdateLoggingConfigs may be replacing it on
            // another thread.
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
            // HOME comes first, so a user can redirect the log; a relative or empty HOME is passed
            // over in favour of the user database.
            char const* home = getenv("HOME");
            if (IsAbsoluteDirectory(home))
            {
                return WithSlash(home);
            }
            struct passwd entry;
            struct passwd* result = nullptr;
            std::vector<char> buffer(16384);
            // getpwuid_r returns 0 with a null result when the user has no entry, hence both
            // tests. pw_dir points into buffer, so WithSlash has to copy it before buffer goes.
            if ((0 == getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)) && (nullptr != result) &&
                IsAbsoluteDirectory(result->pw_dir))
            {
                return WithSlash(result->pw_dir);
            }
            // Empty tells the callers that there is no home directory, and no log file is made.
            return std::string();
        }
    }
}
