/*
 * Links a statement to the engine running for it and carries a cancel from another thread to the
 * client. AttachEngine and DetachEngine bracket an engine's life, and BeginCatalogCall and
 * EndCatalogCall bracket the time in which a cancel may also go to the server. The client pointer,
 * execution number and both flags change together under m_cancelMutex. The statement also keeps
 * one block of engine memory for reuse.
 */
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

        // A block still kept here belongs to the statement and is freed with it; deleting null
        // does nothing.
        ZEVStatement::~ZEVStatement()
        {
            LogEntrance("~ZEVStatement");
            ::operator delete(m_engineStorage);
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
            // The placement form hands this statement to the engine's operator new along with the
            // size.
            return AutoPtr<IDataEngine>(new (*this) DUVAdirIriruv(this));
        }

        // Ownership passes to the caller, and the member is cleared so that the same block cannot
        // be given out twice. The result is null when none is kept.
        void* ZEVStatement::TakeEngineStorage()
        {
            void* const block = m_engineStorage;
            m_engineStorage = nullptr;
            return block;
        }

        // Takes ownership in either case: the first block is kept, and another arriving while that
        // one is still here is freed.
        void ZEVStatement::KeepEngineStorage(void* in_block)
        {
            if (nullptr != m_engineStorage)
            {
                ::operator delete(in_block);
                return;
            }
            m_engineStorage = in_block;
        }

        void ZEVStatement::NotifyCursorNameChange(kadro_wstring const& in_cursorName)
        {
            m_cursorName = in_cursorName;
            // The UTF-8 copy is renewed with the name so that the two do not drift apart.
            m_cursorNameUtf8 = m_cursorName.GetAsAnsiString(ENC_UTF_8);
        }

        void ZEVStatement::OnCancel()
        {
            LogEntrance("OnCancel");
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            // Set before the client is looked at, so a cancel that arrives with no engine attached
            // is still found by AttachEngine or BeginCatalogCall. The lock is held to the end,
            // which keeps DetachEngine from clearing the client during the calls below.
            m_cancelRequested = true;
            if (nullptr == m_client)
            {
                return;
            }
            m_client->CancelClaims(m_executionNumber);
            // The catalog call's thread waits on the server; the request goes on its own socket, and
            // only while the call's commands hold the session.
            if (m_inCatalogCall)
            {
                m_client->CancelExecution(m_executionNumber);
            }
        }

        // Clears both records of a cancel, the statement's flag and the client's entry for the
        // current execution, so that an old cancel does not end later work.
        void ZEVStatement::ClearCancel()
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            m_cancelRequested = false;
            if (nullptr != m_client)
            {
                m_client->ForgetCancel(m_executionNumber);
            }
        }

        void ZEVStatement::AttachEngine(ZEVClient& in_client, int32_t in_number)
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            m_client = &in_client;
            m_executionNumber = in_number;
            // A cancel that came earlier in this function ends the new engine's claims too.
            if (m_cancelRequested)
            {
                in_client.CancelClaims(in_number);
            }
        }

        void ZEVStatement::DetachEngine(int32_t in_number)
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            // A late detach must not undo a newer attach: after attaching 5 and then 6, detaching
            // 5 changes nothing.
            if ((nullptr == m_client) || (m_executionNumber != in_number))
            {
                return;
            }
            m_client->ForgetCancel(in_number);
            m_client = nullptr;
            m_executionNumber = -1;
            m_inCatalogCall = false;
        }

        void ZEVStatement::BeginCatalogCall()
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            // Test and set share one lock, so a cancel comes either before and throws here, or
            // after and finds m_inCatalogCall set. The throw leaves the flag unset.
            if (m_cancelRequested)
            {
                KDTHROW(OperationCanceledException(ODBC_ERROR, kadro_wstring("OperationCanceled")));
            }
            m_inCatalogCall = true;
        }

        // From here on OnCancel still ends the execution's claims but sends no request to the
        // server.
        void ZEVStatement::EndCatalogCall()
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            m_inCatalogCall = false;
        }

        bool ZEVStatement::IsCancelRequested()
        {
            std::lock_guard<std::mutex> guard(m_cancelMutex);
            return m_cancelRequested;
        }
    }
}
