/*
 * Writes diagnostic lines of the message-file code to the trace and to the driver's log.
 * LogMessageLine gets the log from GetDriverLogNoThrow, formats the line once and hands the
 * finished text to the log method for its level. Both functions swallow exceptions, so they can be
 * called from catch blocks and parser callbacks.
 */
#include "Messages/MessageLog.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "Tools/KadroTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using Support::ILogger;
        using Support::LogLevel;

        ILogger* GetDriverLogNoThrow()
        {
            try
            {
                IDriver* driver = DAZDriverSingleton::GetDAZDriver();
                return (nullptr == driver) ? nullptr : driver->GetDriverLog();
            }
            catch (...)
            {
                KD_TRACE(1, "The driver log could not be made");
                return nullptr;
            }
        }

        void LogMessageLine(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                            char const* in_functionName, char const* in_format, ...)
        {
            try
            {
                ILogger* log = GetDriverLogNoThrow();
                // A larger level value means a more talkative log: a line passes when the log's
                // level is at least its own.
                bool const toLog = (nullptr != log) && (log->GetLogLevel() >= in_level);
                // Leaves before the formatting work when neither the log nor the trace would take
                // the line.
                if (!toLog && !kadro_trace_mode)
                {
                    return;
                }
                va_list arguments;
                va_start(arguments, in_format);
                va_list sizing;
                // vsnprintf uses up its va_list, so measuring the length needs a copy of its own.
                va_copy(sizing, arguments);
                int const length = vsnprintf(nullptr, 0, in_format, sizing);
                va_end(sizing);
                // One more than the length, for the terminator: "abc" measures 3 and needs 4. A
                // negative length marks a formatting error and leaves room for the terminator
                // alone, which gives an empty line.
                std::vector<char> buffer(static_cast<size_t>(length < 0 ? 0 : length) + 1);
                vsnprintf(buffer.data(), buffer.size(), in_format, arguments);
                va_end(arguments);
                char const* line = buffer.data();

                KD_TRACE(1, "%s", line);
                if (!toLog)
                {
                    return;
                }
                switch (in_level)
                {
                case Support::LOG_FATAL:
                    // The text goes in as an argument, not as the format, so a percent sign in a
                    // path or message is not interpreted again.
                    log->LogFatal(in_namespaceName, in_className, in_functionName, "%s", line);
                    break;
                case Support::LOG_ERROR:
                    log->LogError(in_namespaceName, in_className, in_functionName, "%s", line);
                    break;
                case Support::LOG_WARNING:
                    log->LogWarning(in_namespaceName, in_className, in_functionName, "%s", line);
                    break;
                case Support::LOG_INFO:
                    log->LogInfo(in_namespaceName, in_className, in_functionName, "%s", line);
                    break;
                case Support::LOG_DEBUG:
                    log->LogDebug(in_namespaceName, in_className, in_functionName, "%s", line);
                    break;
                default:
                    log->LogTrace(in_namespaceName, in_className, in_functionName, "%s", line);
                    break;
                }
            }
            catch (...)
            {
                KD_TRACE(1, "A message-file log line could not be written");
            }
        }
    }
}
