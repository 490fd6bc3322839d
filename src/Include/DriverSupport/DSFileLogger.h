#ifndef KADRO_DRIVERSUPPORT_DSFILELOGGER_H
#define KADRO_DRIVERSUPPORT_DSFILELOGGER_H

#include "DAZ/DAZFileLogger.h"

namespace Kadro
{
    namespace DriverSupport
    {
        /// The file writer of a DSLogger. It is always given its whole path: the base's own default
        /// directory is the working directory, which no log file may default to.
        class DSFileLogger : public DAZ::DAZFileLogger
        {
        public:
            /// The given path, level, namespace, size and count.
            DSFileLogger(Support::kadro_wstring const& in_filePath, Support::LogLevel in_level,
                         std::string const& in_logNamespace, unsigned long in_maxFileSize,
                         unsigned int in_maxFileCount);

            ~DSFileLogger() override;
        };
    }
}

#endif
