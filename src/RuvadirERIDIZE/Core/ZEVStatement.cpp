#include "Core/ZEVStatement.h"

#include "Core/ZEVClient.h"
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

        void ZEVStatement::OnCancel()
        {
            LogEntrance("OnCancel");
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            m_cancelRequested = true;
            // The catalog call's thread waits on the server; the request goes on its own socket.
            if (nullptr != m_catalogClient)
            {
                m_catalogClient->Cancel();
            }
        }

        void ZEVStatement::ClearCancel()
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            m_cancelRequested = false;
        }

        void ZEVStatement::BeginCatalogCall(ZEVClient& in_client)
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            if (m_cancelRequested)
            {
                KDTHROW(OperationCanceledException(ODBC_ERROR, kadro_wstring("OperationCanceled")));
            }
            m_catalogClient = &in_client;
        }

        void ZEVStatement::EndCatalogCall()
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            m_catalogClient = nullptr;
        }

        bool ZEVStatement::IsCancelRequested()
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            return m_cancelRequested;
        }
    }
}
