#include "DataEngine/DUVAdirIriruv.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVConnection.h"
#include "Core/ZEVError.h"
#include "Core/ZEVKeptStatement.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZEmptyMetadataSource.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IQueryExecutor.h"
#include "DataEngine/Catalog/CatalogQueryBuilder.h"
#include "DataEngine/Catalog/DAROderEvevUvovazirIzirad.h"
#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVQueryExecutorSettings.h"
#include "DataEngine/ZEVReplacer.h"
#include "DataEngine/ZEVResultSet.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/HeadedBlock.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCEscaper.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"
#include "Tools/KadroTrace.h"

#include "Product/ZEVProductUtils.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {
            char const* const COMPONENT = "Kadro::RuvadirERIDIZE";
            char const* const CLASS = "DUVAdirIriruv";

            /// Closes the catalog call to cancels however it ends.
            struct CatalogCallEnd
            {
                ZEVStatement& m_statement;
                ~CatalogCallEnd() { m_statement.EndCatalogCall(); }
            };
        }

        void CheckParameterCount(uint64_t in_count)
        {
            if (in_count > MAX_BOUND_PARAMETERS)
            {
                KDTHROW(
                    ErrorException(SQLState("54000"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVTooManyParameters"),
                                   std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_count)),
                                                              kadro_wstring(std::to_string(MAX_BOUND_PARAMETERS))}));
            }
        }

        uint64_t Utf8LengthOf(kadro_wstring const& in_text)
        {
            char16_t const* const units = in_text.GetConstBuffer();
            std::size_t const count = static_cast<std::size_t>(in_text.GetLength());
            uint64_t length = 0;
            for (std::size_t i = 0; i < count; ++i)
            {
                char16_t const unit = units[i];
                if (unit < 0x80)
                {
                    length += 1;
                }
                else if (unit < 0x800)
                {
                    length += 2;
                }
                else if ((unit >= 0xD800) && (unit < 0xDC00) && (i + 1 < count) && (units[i + 1] >= 0xDC00) &&
                         (units[i + 1] < 0xE000))
                {
                    // A surrogate pair is one character of four bytes.
                    length += 4;
                    ++i;
                }
                else
                {
                    length += 3;
                }
            }
            return length;
        }

        void CheckStatementTextLength(uint64_t in_utf8Length)
        {
            uint64_t const message = 4 + in_utf8Length + 1;
            if (message <= PQ_MAX_MESSAGE_LENGTH)
            {
                return;
            }
            KDTHROW(ErrorException(SQLState("54000"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVStatementTooLong"),
                                   std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_utf8Length)),
                                                              kadro_wstring(std::to_string(message)),
                                                              kadro_wstring(std::to_string(PQ_MAX_MESSAGE_LENGTH))}));
        }

        namespace
        {
            /// Texts up to this many code units are kept to spare rewriting the same text again; a
            /// longer one is rewritten each time rather than held a second time.
            constexpr int KEPT_REWRITE_UNITS = 1 << 20;

            /// The rewritten text in UTF-8, checked against the server's limit: measured first, so
            /// exactly its length is allocated (not a bound of three bytes a code unit, whose size
            /// a 32-bit count cannot hold for a text near the limit).
            std::string ToUtf8(kadro_wstring const& in_text)
            {
                uint64_t const length = Utf8LengthOf(in_text);
                CheckStatementTextLength(length);
                WideStringConverter* const converter =
                    (nullptr == Platform::s_platform) ? nullptr : Platform::s_platform->GetWStringConverter();
                if ((0 == length) || (nullptr == converter))
                {
                    return in_text.GetAsAnsiString(ENC_UTF_8);
                }
                std::string text(static_cast<std::size_t>(length), '\0');
                bool truncated = false;
                int const written = converter->ConvertFromWString(in_text, reinterpret_cast<unsigned char*>(&text[0]),
                                                                  static_cast<int>(length), ENC_UTF_8, truncated);
                if (static_cast<uint64_t>(written) != length)
                {
                    // A text cut short would run as another statement (an empty one answers as done).
                    KDTHROW(ErrorException(DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                           kadro_wstring("ZEVStatementNotConverted"),
                                           std::vector<kadro_wstring>{kadro_wstring(std::to_string(written)),
                                                                      kadro_wstring(std::to_string(length))}));
                }
                return text;
            }

            using EngineBlock = HeadedBlock<ZEVStatement>;
        }

        void* DUVAdirIriruv::operator new(std::size_t in_size, ZEVStatement& io_statement)
        {
            void* block = io_statement.TakeEngineStorage();
            if ((nullptr != block) && (EngineBlock::SizeIn(block) != in_size))
            {
                ::operator delete(block);
                block = nullptr;
            }
            if (nullptr == block)
            {
                block = ::operator new(EngineBlock::BlockSize(in_size));
            }
            return EngineBlock::Place(block, &io_statement, in_size);
        }

        void DUVAdirIriruv::operator delete(void* in_engine, ZEVStatement& io_statement) noexcept
        {
            io_statement.KeepEngineStorage(EngineBlock::BlockOf(in_engine));
        }

        void DUVAdirIriruv::operator delete(void* in_engine) noexcept
        {
            if (nullptr == in_engine)
            {
                return;
            }
            EngineBlock::OwnerOf(in_engine)->KeepEngineStorage(EngineBlock::BlockOf(in_engine));
        }

        DUVAdirIriruv::DUVAdirIriruv(ZEVStatement* in_statement) :
            DAZDataEngine(in_statement), m_statement(in_statement), m_client(nullptr), m_executionNumber(-1),
            m_directExecute(false), m_callStart(std::chrono::steady_clock::now())
        {
            ZEVConnection* const connection = static_cast<ZEVConnection*>(in_statement->GetParentConnection());
            m_client = connection->GetClient();
            if (nullptr == m_client)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, 101, kadro_wstring("ZEVConnectionDead")));
            }
            int32_t const number = static_cast<int32_t>(connection->GetStatementID());
            m_statement->AttachEngine(*m_client, number);
            try
            {
                // The claim may wait for a statement of another thread: the wait belongs to this
                // statement's execution, which its cancel and its query time-out end.
                ZEVExecutionSettings claim(*m_client, number);
                claim.TimeBy(m_statement, m_callStart);
                m_client->SetDeclareFetch(false, number);
            }
            catch (...)
            {
                m_statement->DetachEngine(number);
                throw;
            }
            m_executionNumber = number;
        }

        DUVAdirIriruv::~DUVAdirIriruv()
        {
            m_statement->DetachEngine(m_executionNumber);
            // A query executor drains the session before it gives it up, so when the engine's
            // executors are all gone and the session is not this execution's, nothing of it is left
            // to read. A catalog call's result or an executor that failed to be made may have left
            // something: then the session is drained as before.
            bool const drain = m_drainAtEnd || (m_client->GetCurrentExecutionNumber() == m_executionNumber);
            m_client->GiveBack(m_executionNumber, drain ? ZEVClient::DROP_UNREAD : ZEVClient::NOTHING_UNREAD);
        }

        bool DUVAdirIriruv::ProbeExternalSchema(kadro_wstring const& in_schema)
        {
            std::string const name = "PGODBCStmt-ExternalSchema";
            std::vector<std::string> const values{in_schema.GetAsAnsiString(ENC_UTF_8)};
            bool found = false;
            try
            {
                auto const prepare = [&]
                {
                    m_client->PrepareOnce("SELECT 1 FROM svv_external_schemas WHERE schemaname LIKE $1::varchar",
                                          values, name, m_executionNumber);
                };
                prepare();
                pg_result* const result = RunKeptStatement(
                    *m_client, name,
                    [&]
                    {
                        m_client->ExecutePrepared(values, name, m_executionNumber);
                        return m_client->GetNextServerResult(m_executionNumber);
                    },
                    [] {}, prepare);
                found = (nullptr != result) && (PQntuples(result) > 0);
            }
            catch (ErrorException const&)
            {
                // A cancel or the query time-out ends the whole call, and so does a failure that
                // aborted the application's transaction (a kept statement's refusal in it): the
                // catalog query would only meet the aborted transaction. Any other failure is no
                // external schema.
                pg_conn* const conn = m_client->GetPGConn();
                if (m_statement->IsCancelRequested() || (0 != PQcommandDeadlinePassed(conn)) ||
                    (TRANS_INERROR == PQtransactionStatus(conn)))
                {
                    m_client->DiscardPendingResults(m_executionNumber);
                    throw;
                }
                found = false;
            }
            m_client->DiscardPendingResults(m_executionNumber);
            return found;
        }

        IResult* DUVAdirIriruv::MakeNewMetadataResult(DAZMetadataTableID in_tableID,
                                                      std::vector<Variant> const& in_restrictions,
                                                      kadro_wstring const& in_escapeChar,
                                                      kadro_wstring const& in_identifierQuoteChar,
                                                      bool in_filterAsIdentifier)
        {
            KD_TRACE(4, "Entering function");
            ILogger* const logger = m_statement->GetLog();
            if ((nullptr != logger) && (logger->GetLogLevel() > LOG_DEBUG))
            {
                logger->LogFunctionEntrance(COMPONENT, CLASS, "MakeNewMetadataResult");
            }
            m_drainAtEnd = true;
            // A catalog call is a statement: its row limit and query time-out go as a query's do,
            // SQLCancel and the query time-out end it as they end a query, and a call that fails
            // gives the session back as a failed query does.
            ZEVExecutionSettings settings(*m_client, m_executionNumber);
            settings.LimitTo(m_statement, m_callStart);
            try
            {
                m_statement->BeginCatalogCall();
                CatalogCallEnd const end{*m_statement};
                return QueryCatalog(in_tableID, in_restrictions, in_escapeChar, in_identifierQuoteChar,
                                    in_filterAsIdentifier);
            }
            catch (ErrorException const&)
            {
                if (nullptr != logger)
                {
                    ErrorException::LogCurrentException(*logger, COMPONENT, CLASS, "MakeNewMetadataResult");
                }
                settings.GiveBack();
                throw;
            }
            catch (...)
            {
                settings.GiveBack();
                throw;
            }
        }

        IResult* DUVAdirIriruv::QueryCatalog(DAZMetadataTableID in_tableID, std::vector<Variant> const& in_restrictions,
                                             kadro_wstring const& in_escapeChar,
                                             kadro_wstring const& in_identifierQuoteChar, bool in_filterAsIdentifier)
        {
            ILogger* const logger = m_statement->GetLog();
            // Identifier arguments are names, not patterns: the queries compare them exactly.
            std::vector<Variant> const restrictions =
                in_filterAsIdentifier
                    ? CatalogQueryBuilder::AsIdentifiers(in_tableID, in_restrictions, in_identifierQuoteChar)
                    : in_restrictions;

            bool useNewSchemaView = false;
            if (((DAZ_TABLES_METADATA == in_tableID) || (DAZ_COLUMNS_METADATA == in_tableID)) &&
                (restrictions.size() >= 2))
            {
                kadro_wstring const schema = restrictions[1].GetWStringValue();
                useNewSchemaView = schema.IsNull() || ProbeExternalSchema(schema);
            }

            ZEVSettings const& settings = m_client->GetSettings();
            CatalogQueryInput const input{restrictions, settings, useNewSchemaView, m_client->GetMoneyFractionDigits()};
            std::string query;
            if (!CatalogQueryBuilder::BuildCatalogQuery(in_tableID, input, query))
            {
                IResult* const answer = DAZDataEngine::MakeNewMetadataResult(
                    in_tableID, in_restrictions, in_escapeChar, in_identifierQuoteChar, in_filterAsIdentifier);
                // Made in memory (its row limit already taken), nothing of it on the server: the
                // session is free for the connection's other statements, in every retrieval mode.
                m_client->GiveBack(m_executionNumber);
                return answer;
            }
            KD_TRACE(3, "Executing query for catalog function: %s", query.c_str());
            if ((nullptr != logger) && (logger->GetLogLevel() >= LOG_INFO))
            {
                logger->LogInfo(COMPONENT, CLASS, "MakeNewMetadataResult", "Executing query for catalog function: %s",
                                query.c_str());
            }
            std::string name;
            std::vector<std::string> values;
            CatalogQueryBuilder::NameStatement(in_tableID, input, name, values);
            // Each table type is a parameter of its own.
            CheckParameterCount(values.size());
            auto const prepare = [&] { m_client->PrepareOnce(query, values, name, m_executionNumber); };
            prepare();
            std::unique_ptr<ZEVResultSet> result(RunKeptStatement(
                *m_client, name,
                [&]
                {
                    m_client->ExecutePrepared(values, name, m_executionNumber);
                    return m_client->GetNextResult(m_executionNumber);
                },
                [] {}, prepare));
            if (!result)
            {
                pg_conn* const conn = m_client->GetPGConn();
                char const* const state = PQsqlState(conn);
                ZEVError(kadro_wstring("Catalog query execution error."),
                         (nullptr == state) ? std::string() : std::string(state), PQstatus(conn), std::string(), false)
                    .Raise("ZEVExecuteError");
            }
            if (m_client->HoldsResults())
            {
                // The rows are the result set's now: read to the end of the command and let the
                // connection's other statements run while the application reads them.
                m_client->EndCommand(m_executionNumber);
                m_client->GiveBack(m_executionNumber);
            }
            result->ConvertColumnNamesToUpperCase();
            result->SetStatementHandle(reinterpret_cast<uint64_t>(m_statement));
            return result.release();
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
            m_client->SetCursor(m_statement->GetCursorNameUtf8(), settings.m_useDeclareFetch, m_executionNumber);
            if (settings.m_useDeclareFetch)
            {
                // Only the fetches of a server cursor read it.
                m_client->SetCacheSize(std::to_string((settings.m_fetchSize > 0) ? settings.m_fetchSize : 100));
            }

            // The mark belongs to this preparation only.
            bool const direct = m_directExecute;
            m_directExecute = false;
            // A text too long to send is refused before any copy of it is made; one that could not
            // be too long at three bytes a code unit (no unit takes more) is not measured.
            if (static_cast<uint64_t>(in_sql.GetLength()) * 3 + 5 > PQ_MAX_MESSAGE_LENGTH)
            {
                CheckStatementTextLength(Utf8LengthOf(in_sql));
            }
            ZEVTextRewrite& kept = m_statement->GetLastRewrite();
            ZEVTextRewrite once;
            bool const keep = in_sql.GetLength() <= KEPT_REWRITE_UNITS;
            if (!keep)
            {
                kept = ZEVTextRewrite();
            }
            ZEVTextRewrite& rewrite = keep ? kept : once;
            // One reading of the text, with the server's setting as it stands now, places its
            // markers and decides its statements and road.
            bool const backslashes = m_client->BackslashEscapes();
            if (!rewrite.m_valid || (rewrite.m_backslashEscapes != backslashes) || (rewrite.m_text != in_sql))
            {
                rewrite.m_valid = false;
                rewrite.m_backslashEscapes = backslashes;
                ODBCEscaper escaper(backslashes);
                ZEVReplacer replacer;
                // The rewrite may lengthen the text (a marker becomes "$n"): it is measured again.
                // Most texts are ASCII with markers alone, rewritten in one pass; for the others a
                // text with nothing to rewrite goes as it is, without a rewritten copy of it.
                // Written over the last text, whose room it mostly fits.
                if (escaper.ApplyAscii(replacer, in_sql, rewrite.m_serverText))
                {
                    CheckStatementTextLength(rewrite.m_serverText.size());
                }
                else
                {
                    // The ASCII pass may have numbered markers before it gave up.
                    replacer.Reset();
                    rewrite.m_serverText =
                        escaper.Rewrites(in_sql) ? ToUtf8(escaper.Apply(replacer, in_sql)) : ToUtf8(in_sql);
                }
                rewrite.m_numParams = replacer.GetNumParams();
                rewrite.m_returnValueForm = replacer.GetOneOutputParamOnly();
                if (keep)
                {
                    rewrite.m_text = in_sql;
                }
                rewrite.m_valid = true;
            }
            // Every marker becomes a parameter of the server's text, even on the roads that write
            // values as literals: a text with more than the protocol carries is refused now.
            CheckParameterCount(rewrite.m_numParams);
            ZEVStatementName name = ZEVStatementName::Numbered(connection->GetStatementID());
            std::unique_ptr<ZEVQueryExecutor> executor;
            // What the preparation sends (its Parse and description, the closes that go with them, a
            // procedure's look-up) is the call's: its query time-out bounds it, counted from the
            // call's start. A direct text without parameters sends nothing here.
            ZEVExecutionSettings timed(*m_client, m_executionNumber);
            if (!direct || (0 != rewrite.m_numParams) || rewrite.m_returnValueForm)
            {
                timed.TimeBy(m_statement, m_callStart);
            }
            try
            {
                // A text kept for the next preparation is copied; a long one is handed over.
                executor.reset(new ZEVQueryExecutor(
                    in_sql, keep ? std::string(rewrite.m_serverText) : std::move(rewrite.m_serverText), direct,
                    m_client, m_statement, rewrite.m_numParams, rewrite.m_returnValueForm, backslashes, logger,
                    std::move(name), m_executionNumber));
            }
            catch (...)
            {
                // The failed description gave the session back without reading it to the end.
                m_drainAtEnd = true;
                throw;
            }
            if (direct)
            {
                // The execution follows in the same call.
                executor->ContinuesCall(m_callStart);
            }
            return AutoPtr<IQueryExecutor>(executor.release());
        }

        void DUVAdirIriruv::SetDirectExecute()
        {
            m_directExecute = true;
        }

        DAZMetadataSource* DUVAdirIriruv::MakeNewMetadataTable(DAZMetadataTableID in_tableID,
                                                               DAZMetadataRestrictionMap& in_restrictions,
                                                               kadro_wstring const&, kadro_wstring const&, bool)
        {
            if (DAZ_TYPE_INFO_METADATA == in_tableID)
            {
                return new DAROderEvevUvovazirIzirad(in_restrictions, IsODBCVersion3(), m_client->GetSettings(),
                                                     m_client->GetMaxRows());
            }
            return new DAZEmptyMetadataSource(in_restrictions);
        }
    }
}
