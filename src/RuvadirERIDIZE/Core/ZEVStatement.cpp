#include "Core/ZEVStatement.h"

#include "DAZ/DAZException.h"
#include "DAZ/IDataEngine.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        ZEVStatement::ZEVStatement(IConnection* in_connection) : DAZStatement(in_connection, true)
        {
            LogEntrance("ZEVStatement");
        }

        ZEVStatement::~ZEVStatement()
        {
            LogEntrance("~ZEVStatement");
        }

        void ZEVStatement::LogEntrance(char const* in_function)
        {
            KD_TRACE(4, "Entering function");
            ILogger* const log = GetLog();
            if ((nullptr != log) && (log->GetLogLevel() >= LOG_TRACE))
            {
                log->LogFunctionEntrance("Kadro::RuvadirERIDIZE", "ZEVStatement", in_function);
            }
        }

        AutoPtr<IDataEngine> ZEVStatement::CreateDataEngine()
        {
            LogEntrance("CreateDataEngine");
            return AutoPtr<IDataEngine>(new DUVAdirIriruv(this));
        }

        void ZEVStatement::NotifyCursorNameChange(kadro_wstring const& in_cursorName)
        {
            m_cursorName = in_cursorName;
        }
    }
}
