/*
 * Writes log lines to a file through a FileHandler, and to standard error when the file does not
 * take them. LogLine first builds one printf format, with the time, level, thread id and names
 * placed before the caller's own format, and the arguments are then applied to the whole.
 * Exceptions from the handler are caught there and lead to the standard error path.
 */
#include "DAZ/DAZFileLogger.h"

#include "Logging/LogTimestamp.h"

#include "Support/ErrorException.h"
#include "Support/FileHandler.h"
#include "Support/KadroSettingReader.h"
#include "Support/Thread.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // A name is text, not format: its percent signs must print as themselves.
            void AppendName(char const* in_name, std::string& io_line)
            {
                // A missing name adds nothing, but the "::" separators around it are still
                // written.
                if (nullptr == in_name)
                {
                    return;
                }
                for (char const* c = in_name; '\0' != *c; ++c)
                {
                    // A name such as "a%d" becomes "a%%d" and prints as "a%d"; left single, the
                    // percent sign would take one of the caller's arguments.
                    if ('%' == *c)
                    {
                        io_line += '%';
                    }
                    io_line += *c;
                }
            }

            // Standard error gets the same line the file would have got, in one write so that
            // lines of several threads do not mix.
            void WriteToStdErr(char const* in_format, va_list in_arguments)
            {
                // This pass only measures the text. vsnprintf uses up the list it is given, so
                // each pass works on its own copy.
                va_list sizing;
                va_copy(sizing, in_arguments);
                int const length = vsnprintf(nullptr, 0, in_format, sizing);
                va_end(sizing);
                if (length < 0)
                {
                    return;
                }
                // The two extra bytes are for the newline and the terminator. For "abc" the length
                // is 3 and the buffer 5; the newline replaces the terminator at index 3, and 4
                // bytes are written.
                std::vector<char> line(static_cast<size_t>(length) + 2);
                va_list writing;
                va_copy(writing, in_arguments);
                vsnprintf(line.data(), line.size(), in_format, writing);
                va_end(writing);
                line[static_cast<size_t>(length)] = '\n';
                fwrite(line.data(), 1, static_cast<size_t>(length) + 1, stderr);
                fflush(stderr);
            }
        }

        void AppendLogTimestamp(struct timespec const& in_time, std::string& io_line)
        {
            struct tm local;
            time_t const seconds = in_time.tv_sec;
            // localtime_r fills the caller's own struct, so threads do not share a result. On
            // failure a placeholder of the same shape keeps the line readable.
            if (nullptr == localtime_r(&seconds, &local))
            {
                io_line += "??? ?? ??:??:??.???";
                return;
            }
            char stamp[64];
            // The literal ".000" reserves room for the milliseconds, which strftime cannot supply.
            size_t const length = strftime(stamp, sizeof(stamp), "%b %d %H:%M:%S.000", &local);
            // strftime returns 0 when the text does not fit, and length - 3 would then wrap around
            // to a huge index. Nothing is appended in that case.
            if (length < 3)
            {
                return;
            }
            // For example, 45678901 nanoseconds give 45, written as the digits 0, 4 and 5. The
            // remainder by 1000 keeps the value to three digits.
            int const millis = static_cast<int>(in_time.tv_nsec / 1000000) % 1000;
            stamp[length - 3] = static_cast<char>('0' + millis / 100);
            stamp[length - 2] = static_cast<char>('0' + (millis / 10) % 10);
            stamp[length - 1] = static_cast<char>('0' + millis % 10);
            io_line.append(stamp, length);
        }

        DAZFileLogger::DAZFileLogger(kadro_wstring const& in_fileName) : DAZLogger()
        {
            // The two parts are joined as they are, so a separator has to come from one of them.
            kadro_wstring const path = FromUtf8(KadroSettingReader::GetLogPath()) + in_fileName;
            size_t const maxSize =
                FileHandler::ConvertStringToMaxFileSize(KadroSettingReader::GetLogFileSize(), DEFAULT_MAX_FILE_SIZE);
            unsigned int const maxCount =
                FileHandler::ConvertStringToMaxFileCount(KadroSettingReader::GetLogFileCount(), DEFAULT_MAX_FILE_COUNT);
            m_fileHandler.Attach(new FileHandler(path, maxSize, maxCount));
        }

        // Takes the path and limits directly, without consulting the log settings that the other
        // constructor reads.
        DAZFileLogger::DAZFileLogger(kadro_wstring const& in_filePath, LogLevel in_level,
                                     std::string const& in_logNamespace, unsigned long in_maxFileSize,
                                     unsigned int in_maxFileCount) :
            DAZLogger(in_level, in_logNamespace),
            m_fileHandler(new FileHandler(in_filePath, in_maxFileSize, in_maxFileCount))
        {
        }

        DAZFileLogger::~DAZFileLogger() {}

        // A handler that throws counts as not writable, so callers get a plain answer.
        bool DAZFileLogger::CanWrite()
        {
            try
            {
                return m_fileHandler->CanWrite();
            }
            catch (...)
            {
                return false;
            }
        }

        // Appends without clearing, so out_format should start empty. The result is itself a
        // format: in_format goes in unescaped because its conversions must still match the
        // arguments.
        void DAZFileLogger::CreateFormatString(LogLevel in_level, char const* in_namespaceName,
                                               char const* in_className, char const* in_functionName,
                                               char const* in_format, std::string& out_format)
        {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            AppendLogTimestamp(now, out_format);
            out_format += ' ';
            out_format += ConvertLogLevelToCString(in_level);
            out_format += ' ';
            out_format += std::to_string(Thread::GetThreadId());
            out_format += ' ';
            AppendName(in_namespaceName, out_format);
            out_format += "::";
            AppendName(in_className, out_format);
            out_format += "::";
            AppendName(in_functionName, out_format);
            out_format += ": ";
            out_format += (nullptr == in_format) ? "" : in_format;
        }

        void DAZFileLogger::LogLine(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                                    char const* in_functionName, char const* in_format, va_list in_arguments)
        {
            std::string format;
            format.reserve(256);
            CreateFormatString(in_level, in_namespaceName, in_className, in_functionName, in_format, format);

            bool written = false;
            // The handler may consume its copy of the arguments before it fails.
            va_list arguments;
            va_copy(arguments, in_arguments);
            try
            {
                if (m_fileHandler->CanWrite())
                {
                    written = m_fileHandler->WriteFormattedLine(format.c_str(), arguments, false);
                }
            }
            catch (ErrorException const& e)
            {
                if (kadro_trace_mode)
                {
                    Impl::TraceError("LogLine", __FILE__, __LINE__, e);
                }
            }
            catch (...)
            {
                KD_TRACE(1, "Unexpected exception while writing a log line");
            }
            // Placed after the handlers so that the copy is ended whether the write succeeded, was
            // refused or threw.
            va_end(arguments);

            // The handler worked on the copy, so in_arguments is still unread and can be formatted
            // again here.
            if (!written)
            {
                WriteToStdErr(format.c_str(), in_arguments);
            }
        }
    }
}
