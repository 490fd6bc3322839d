#include "DataEngine/DUVAdirIriruv.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVConnection.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZException.h"
#include "DAZ/IQueryExecutor.h"
#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVReplacer.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCEscaper.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {
            [[noreturn]] void NotSupported()
            {
                KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
            }
        }

        DUVAdirIriruv::DUVAdirIriruv(ZEVStatement* in_statement) :
            m_statement(in_statement), m_client(nullptr), m_executionNumber(-1), m_directExecute(false)
        {
            ZEVConnection* const connection = static_cast<ZEVConnection*>(in_statement->GetParentConnection());
            m_client = connection->GetClient();
            if (nullptr == m_client)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, 101, kadro_wstring("ZEVConnectionDead")));
            }
            int32_t const number = static_cast<int32_t>(connection->GetStatementID());
            m_client->SetDeclareFetch(false, number);
            m_executionNumber = number;
        }

        DUVAdirIriruv::~DUVAdirIriruv()
        {
            try
            {
                m_client->DiscardPendingResults(m_executionNumber);
            }
            catch (...)
            {
                // A broken connection has nothing left to read; the session is released anyway.
            }
            m_client->FinishExecution(m_executionNumber);
        }

        IResult* DUVAdirIriruv::MakeNewMetadataResult(DAZMetadataTableID, std::vector<Variant> const&,
                                                      kadro_wstring const&, kadro_wstring const&, bool)
        {
            NotSupported();
        }

        AutoPtr<IQueryExecutor> DUVAdirIriruv::Prepare(kadro_wstring const& in_sql)
        {
            KD_TRACE(4, "Entering function");
            ILogger* const logger = m_statement->GetLog();
            if ((nullptr != logger) && (logger->GetLogLevel() > LOG_DEBUG))
            {
                logger->LogFunctionEntrance("Kadro::RuvadirERIDIZE", "DUVAdirIriruv", "Prepare");
            }
            ZEVConnection* const connection = static_cast<ZEVConnection*>(m_statement->GetParentConnection());
            ZEVSettings const& settings = m_client->GetSettings();
            // The statement's cursor name (one is made up when the application set none) names the
            // server cursor of declare/fetch mode; it is always written quoted.
            std::string cursor = m_statement->GetCursorName().GetAsAnsiString(ENC_UTF_8);
            if (cursor.empty())
            {
                cursor = "SQL_CUR" + std::to_string(m_executionNumber);
            }
            m_client->SetCursorName(cursor, m_executionNumber);
            m_client->SetDeclareFetch(settings.m_useDeclareFetch, m_executionNumber);
            m_client->SetCacheSize(std::to_string((settings.m_fetchSize > 0) ? settings.m_fetchSize : 100));

            // The mark belongs to this preparation only.
            bool const direct = m_directExecute;
            m_directExecute = false;
            ODBCEscaper escaper;
            ZEVReplacer replacer;
            std::string const serverText = escaper.Apply(replacer, in_sql).GetAsAnsiString(ENC_UTF_8);
            std::string const name = "PGODBCStmt-" + std::to_string(connection->GetStatementID());
            return AutoPtr<IQueryExecutor>(
                new ZEVQueryExecutor(in_sql, serverText, direct, m_client, m_statement, replacer.GetNumParams(),
                                     replacer.GetOneOutputParamOnly(), logger, name, m_executionNumber));
        }

        void DUVAdirIriruv::SetDirectExecute()
        {
            m_directExecute = true;
        }

        DAZMetadataSource* DUVAdirIriruv::MakeNewMetadataTable(DAZMetadataTableID, DAZMetadataRestrictionMap&,
                                                               std::vector<DAZMetadataFilter*> const&,
                                                               kadro_wstring const&, kadro_wstring const&, bool)
        {
            NotSupported();
        }

        DAZMetadataSource* DUVAdirIriruv::MakeNewMetadataTable(DAZMetadataTableID, DAZMetadataRestrictionMap&,
                                                               kadro_wstring const&, kadro_wstring const&, bool)
        {
            NotSupported();
        }

        IDataEngine::CatalogFunctionHelper const& DUVAdirIriruv::GetCatalogFunctionHelper() const
        {
            NotSupported();
        }

        IResult* DUVAdirIriruv::GetMetadataResultImplementation(DAZMetadataTableID, DAZMetadataRestrictionMap&,
                                                                DAZMetadataSource*,
                                                                std::vector<DAZOutputMetadataColumn*>&,
                                                                std::vector<DAZMetadataFilter*>&)
        {
            NotSupported();
        }

        bool DUVAdirIriruv::IsODBCVersion3()
        {
            return m_client->IsODBC3();
        }
    }
}
