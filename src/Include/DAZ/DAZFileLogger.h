#ifndef KADRO_DAZ_DAZFILELOGGER_H
#define KADRO_DAZ_DAZFILELOGGER_H

#include "DAZ/DAZLogger.h"
#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdarg>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class FileHandler;
    }

    namespace DAZ
    {
        /// Writes each message as one line of a log file: time to the millisecond, level word,
        /// thread id, namespace::class::function, message. The file is opened on the first line
        /// written, so a logger that writes nothing creates nothing. A line the file cannot take
        /// goes to standard error instead, identical.
        class DAZFileLogger : public DAZLogger
        {
        public:
            /// Level and namespace from the settings; the file is in_fileName in the "LogPath"
            /// directory, rotated at "LogFileSize" (default 20 MiB) over "LogFileCount" files
            /// (default 50).
            explicit DAZFileLogger(Support::kadro_wstring const& in_fileName);

            /// The given path unchanged, level, namespace, size and count (a count of 0 throws).
            DAZFileLogger(Support::kadro_wstring const& in_filePath, Support::LogLevel in_level,
                          std::string const& in_logNamespace, unsigned long in_maxFileSize,
                          unsigned int in_maxFileCount);

            ~DAZFileLogger() override;

            __attribute__((format(printf, 6, 0))) void LogLine(Support::LogLevel in_level, char const* in_namespaceName,
                                                               char const* in_className, char const* in_functionName,
                                                               char const* in_format, va_list in_arguments) override;

            /// Opens the file now if it is not open yet; false when it cannot be written, so that
            /// lines would go to standard error.
            bool CanWrite();

            /// The line's prefix followed by the caller's format: the printf format of the whole line.
            /// Percent signs in the three names are doubled, so that they print as themselves.
            virtual void CreateFormatString(Support::LogLevel in_level, char const* in_namespaceName,
                                            char const* in_className, char const* in_functionName,
                                            char const* in_format, std::string& out_format);

            static constexpr unsigned long DEFAULT_MAX_FILE_SIZE = 20971520;
            static constexpr unsigned int DEFAULT_MAX_FILE_COUNT = 50;

        private:
            Support::AutoPtr<Support::FileHandler> m_fileHandler;
        };
    }
}

#endif
