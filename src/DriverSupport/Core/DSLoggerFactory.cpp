/*
 * Builds loggers and looks up the "en-US" text of errors. CreateLogger hands ownership of a new
 * DSLogger to its caller, while GetErrorMessageEnUS depends on the driver singleton for the source
 * of its messages.
 */
#include "DriverSupport/DSLoggerFactory.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "DriverSupport/DSLogger.h"
#include "Support/ErrorException.h"
#include "Support/IMessageSource.h"
#include "Support/SharedPtr.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        AutoPtr<DSLogger> DSLoggerFactory::CreateLogger(kadro_wstring const& in_fileName)
        {
            return AutoPtr<DSLogger>(new DSLogger(in_fileName));
        }

        kadro_wstring DSLoggerFactory::GetErrorMessageEnUS(ErrorException& in_error)
        {
            DAZ::IDriver* driver = DAZ::DAZDriverSingleton::GetDAZDriver();
            // Without a driver there is no message source to read, so the caller gets a
            // default-constructed string.
            if (nullptr == driver)
            {
                return kadro_wstring();
            }
            return in_error.GetMessageText(driver->GetMessageSource(), "en-US");
        }

        void DSLoggerFactory::SetActivityId(std::string const& /*in_activityId*/, ILogger* /*in_logger*/) {}
    }
}
