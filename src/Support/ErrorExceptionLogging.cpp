// Logging of the exception being handled through the data store interface's logger.

#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/ServerMessageLog.h"

#include "Tools/KadroTrace.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        // Converts to UTF-8 first, since the masking takes narrow text. It rethrows through
        // GetCurrentExceptionMessage, so it needs an exception being handled.
        std::string ErrorException::GetCurrentExceptionLogText()
        {
            return ServerMessageLog::Masked(GetCurrentExceptionMessage().GetAsAnsiString(ENC_UTF_8));
        }

        void ErrorException::LogCurrentException(ILogger& in_logger, char const* in_namespaceName,
                                                 char const* in_className, char const* in_functionName)
        {
            // Levels: 0 off, 1 fatal, 2 error.
            const int errorLevel = 2;
            // Level 0 or 1 leaves here before the rethrow, so nothing is formatted, and the trace
            // below is skipped as well.
            if (static_cast<int>(in_logger.GetLogLevel()) < errorLevel)
            {
                return;
            }
            try
            {
                // Separates ErrorException, which the logger receives as an object, from the rest,
                // which it receives as text.
                throw;
            }
            catch (ErrorException const& e)
            {
                if (kadro_trace_mode > 0)
                {
                    Impl::TraceError("LogCurrentException", __FILE__, __LINE__, e);
                }
                if (static_cast<int>(in_logger.GetLogLevel()) >= errorLevel)
                {
                    in_logger.LogError(in_namespaceName, in_className, in_functionName, e);
                }
            }
            catch (...)
            {
                // Inside this clause the exception is still current, so the text can be fetched by
                // another rethrow. It is masked once and used for both trace and log.
                std::string const text = GetCurrentExceptionLogText();
                if (kadro_trace_mode > 0)
                {
                    Impl::TraceError("LogCurrentException", __FILE__, __LINE__, "%s", text.c_str());
                }
                if (static_cast<int>(in_logger.GetLogLevel()) >= errorLevel)
                {
                    // Message text may contain percent signs, so it is an argument and never the
                    // format.
                    in_logger.LogError(in_namespaceName, in_className, in_functionName, "%s", text.c_str());
                }
            }
        }
    }
}
