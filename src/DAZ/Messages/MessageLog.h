#ifndef KADRO_DAZ_MESSAGES_MESSAGELOG_H
#define KADRO_DAZ_MESSAGES_MESSAGELOG_H

#include "Support/ILogger.h"

namespace Kadro
{
    namespace DAZ
    {
        /// Traces the formatted line and writes it at the given level to the driver's log, when
        /// there is a driver with a log. Never throws, and never resolves a message through a
        /// message source: it is called while message files are being read.
        void LogMessageLine(Support::LogLevel in_level, char const* in_namespaceName, char const* in_className,
                            char const* in_functionName, char const* in_format, ...)
            __attribute__((format(printf, 5, 6)));

        /// The driver's log, or null when there is no driver, no log, or the log cannot be made.
        Support::ILogger* GetDriverLogNoThrow();
    }
}

#endif
