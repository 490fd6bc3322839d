#ifndef KADRO_ODBC_DRIVER_HANDLEFRAME_H
#define KADRO_ODBC_DRIVER_HANDLEFRAME_H

#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace ODBC
    {
        class DiagManager;

        /// The ODBC layer's message component.
        using Support::ODBC_ERROR;

        // What the handles' function frames share: the errors they make of foreign exceptions,
        // and the posting, tracing and logging of an error.
        namespace HandleFrame
        {
            /// HY001 "MemAllocErr".
            Support::ErrorException MakeMemAllocError();

            /// Inside a catch block: HY000 "GenErr1" with the exception's own diagnostic as its one
            /// parameter.
            Support::ErrorException MakeGeneralError();

            /// Posts the error unchanged, traces it and logs it at the error level; a failure while
            /// tracing or logging is swallowed.
            void ReportError(DiagManager* in_diagnostics, Support::ILogger* in_log, char const* in_className,
                             char const* in_functionName, Support::ErrorException& in_error);

            /// Inside a catch block: logs and traces the exception being handled; nothing leaves.
            void LogCurrentAndSwallow(Support::ILogger* in_log, char const* in_className, char const* in_functionName);

            /// Whether the log exists and writes lines of the level. Inline: every frame asks, and
            /// with logging off the answer is one load and a compare.
            inline bool IsLogging(Support::ILogger* in_log, int in_level)
            {
                return (nullptr != in_log) && (static_cast<int>(in_log->GetLogLevel()) >= in_level);
            }
        }
    }
}

#endif
