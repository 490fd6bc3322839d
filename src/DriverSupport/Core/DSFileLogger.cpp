/*
 * Puts the DAZ file logger under this layer's own type: path, level, namespace and file limits go
 * to the base class unchanged, and no behaviour is added.
 */
#include "DriverSupport/DSFileLogger.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        DSFileLogger::DSFileLogger(kadro_wstring const& in_filePath, LogLevel in_level,
                                   std::string const& in_logNamespace, unsigned long in_maxFileSize,
                                   unsigned int in_maxFileCount) :
            DAZ::DAZFileLogger(in_filePath, in_level, in_logNamespace, in_maxFileSize, in_maxFileCount)
        {
        }

        DSFileLogger::~DSFileLogger() {}
    }
}
