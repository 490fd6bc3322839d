/*
 * Makes connections on behalf of one driver and logs the entry to its constructor and to
 * CreateConnection. The driver pointer goes straight to the base class, and each new connection is
 * given this environment as its parent.
 */
#include "Core/ZEVEnvironment.h"

#include "Core/ZEVConnection.h"
#include "Support/ILogger.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {
            void LogEntrance(ILogger* in_log, char const* in_function)
            {
                KD_TRACE(4, "Entering function");
                if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_TRACE))
                {
                    in_log->LogFunctionEntrance("Kadro::RuvadirERIDIZE", "ZEVEnvironment", in_function);
                }
            }
        }

        ZEVEnvironment::ZEVEnvironment(IDriver* in_driver) : DAZEnvironment(in_driver)
        {
            // GetLog can be called here because the base class part, which received the driver, is
            // already constructed.
            LogEntrance(GetLog(), "ZEVEnvironment");
        }

        ZEVEnvironment::~ZEVEnvironment() {}

        IConnection* ZEVEnvironment::CreateConnection()
        {
            LogEntrance(GetLog(), "CreateConnection");
            return new ZEVConnection(this);
        }
    }
}
