#ifndef KADRO_DRIVERSUPPORT_DSLOGGERFACTORY_H
#define KADRO_DRIVERSUPPORT_DSLOGGERFACTORY_H

#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        class ErrorException;
        class ILogger;
    }

    namespace DriverSupport
    {
        class DSLogger;

        class DSLoggerFactory
        {
        public:
            /// A new logger writing to the file name (no directory, no prefix).
            static Support::AutoPtr<DSLogger> CreateLogger(Support::kadro_wstring const& in_fileName);

            /// The exception's message text in "en-US" through the driver's message source; a null
            /// string when there is no driver.
            static Support::kadro_wstring GetErrorMessageEnUS(Support::ErrorException& in_error);

            /// Activity ids are not logged on this platform.
            static void SetActivityId(std::string const& in_activityId, Support::ILogger* in_logger);
        };
    }
}

#endif
