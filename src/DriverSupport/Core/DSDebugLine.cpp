/*
 * Formats one debug or function-entry line and sends it to the trace, the logger, or both. Each
 * destination has its own switch: kadro_trace_mode for the trace and the log level for the logger,
 * which may be null.
 */
#include "Core/DSDebugLine.h"

#include "Support/ILogger.h"
#include "Tools/KadroTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            std::string FormatLine(char const* in_format, va_list in_arguments)
            {
                // vsnprintf uses up the list it is given, so the sizing pass and the writing pass
                // each work on a copy.
                va_list sizing;
                va_copy(sizing, in_arguments);
                int const length = vsnprintf(nullptr, 0, in_format, sizing);
                va_end(sizing);
                // Covers an empty result and a formatting error, which is negative and would wrap
                // in the cast below.
                if (length <= 0)
                {
                    return std::string();
                }
                // One more for the NUL that vsnprintf writes: "abc" has length 3, needs 4 bytes,
                // and 3 go into the string.
                std::vector<char> text(static_cast<size_t>(length) + 1);
                va_list writing;
                va_copy(writing, in_arguments);
                vsnprintf(text.data(), text.size(), in_format, writing);
                va_end(writing);
                return std::string(text.data(), static_cast<size_t>(length));
            }
        }

        void DSDebugLine(ILogger* in_logger, char const* in_className, char const* in_functionName,
                         char const* in_format, ...)
        {
            bool const toLog = (nullptr != in_logger) && (in_logger->GetLogLevel() >= LOG_DEBUG);
            // Leaves before any formatting, so a switched-off debug line costs little more than
            // these tests.
            if (!kadro_trace_mode && !toLog)
            {
                return;
            }
            va_list arguments;
            va_start(arguments, in_format);
            std::string const line = FormatLine(in_format, arguments);
            va_end(arguments);
            if (kadro_trace_mode)
            {
                // The finished line goes in as an argument: a percent sign in a setting's value
                // must not be read as a format.
                kadro_trace(3, in_functionName, __FILE__, __LINE__, "%s", line.c_str());
            }
            if (toLog)
            {
                in_logger->LogDebug(DS_LOG_NAMESPACE, in_className, in_functionName, "%s", line.c_str());
            }
        }

        void DSEnterFunction(ILogger* in_logger, char const* in_className, char const* in_functionName)
        {
            if (kadro_trace_mode)
            {
                kadro_trace(4, in_functionName, __FILE__, __LINE__, "Entering function");
            }
            if ((nullptr != in_logger) && (in_logger->GetLogLevel() >= LOG_TRACE))
            {
                in_logger->LogFunctionEntrance(DS_LOG_NAMESPACE, in_className, in_functionName);
            }
        }
    }
}
