#ifndef KADRO_DRIVERSUPPORT_DSFILELOGGER_H
#define KADRO_DRIVERSUPPORT_DSFILELOGGER_H

#include "DAZ/DAZFileLogger.h"

namespace Kadro
{
    namespace DriverSupport
    {
        /// The file writer of a DSLogger.
        class DSFileLogger : public DAZ::DAZFileLogger
        {
        public:
            /// The file in the settings reader's "LogPath" with its size and count.
            explicit DSFileLogger(Support::kadro_wstring const& in_fileName);

            /// The given path, level, namespace, size and count.
            DSFileLogger(Support::kadro_wstring const& in_filePath, Support::LogLevel in_level,
                         std::string const& in_logNamespace, unsigned long in_maxFileSize,
                         unsigned int in_maxFileCount);

            ~DSFileLogger() override;
        };
    }
}

#endif
