#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVCursorRoad.h"
#include "DataEngine/ZEVQueryExecutorDetail.h"
#include "DataEngine/ZEVQueryExecutorSettings.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVConnection.h"
#include "Core/ZEVDelegatedWarningListener.h"
#include "Core/ZEVError.h"
#include "Core/ZEVKeptStatement.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZSimpleRowCountResult.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IParameterManager.h"
#include "DAZ/IParameterSet.h"
#include "DAZ/IParameterSource.h"
#include "DataEngine/ZEVQueryParser.h"
#include "DataEngine/ZEVReplacer.h"
#include "DataEngine/ZEVServerTypes.h"
#include "DataEngine/ZEVStatementSplitter.h"
#include "Support/AttributeData.h"
#include "Support/ILogger.h"
#include "Support/IWarningListener.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ODBCEscaper.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>

#include "Product/ZEVProductUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <utility>

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace QueryExecutorDetail;

        namespace
        {
            /// Drops the values of an execution's sets however it ends (they may be large, and
            /// nothing reads them later); one set keeps its storage for the next execution.
            struct ValuesRelease
            {
                std::vector<ZEVParameterSet>& m_sets;
                ~ValuesRelease()
                {
                    if (m_sets.size() > 1)
                    {
                        std::vector<ZEVParameterSet>().swap(m_sets);
                        return;
                    }
                    for (ZEVParameterSet& set : m_sets)
                    {
                        set.clear();
                    }
                }
            };
        }

        ZEVQueryExecutor::ZEVQueryExecutor(kadro_wstring const& in_statementText, std::string in_serverText,
                                           bool in_directExecute, ZEVClient* in_client, ZEVStatement* in_statement,
                                           uint16_t in_numMarkers, bool in_returnValueForm, bool in_backslashEscapes,
                                           ILogger* in_logger, ZEVStatementName in_statementName,
                                           int32_t in_executionNumber) :
            // Only the analysis of an array of values reads the application's text, and it
            // needs markers: a text without them keeps no copy.
            m_statementText(((0 != in_numMarkers) || in_returnValueForm) ? in_statementText : kadro_wstring()),
            m_serverText(std::move(in_serverText)), m_client(in_client), m_statement(in_statement),
            m_description(nullptr), m_logger(in_logger), m_statementName(std::move(in_statementName)),
            m_executionNumber(in_executionNumber), m_numParams(in_numMarkers), m_numOutputParams(0),
            m_road(in_directExecute ? ROAD_DIRECT : ROAD_KEPT), m_returnValueForm(in_returnValueForm),
            m_backslashEscapes(in_backslashEscapes), m_preparedOnServer(false), m_insertAnalysed(false), m_keptCount(0)
        {
            Trace("ZEVQueryExecutor");
            if ((nullptr != m_statement) && (0 != m_numParams))
            {
                // The statement's last executor left its lists: a new text binds into them.
                m_bound.TakeLists(m_statement->GetExecuteScratch().m_boundLists);
            }
            if ((nullptr != m_statement) && (!in_directExecute || (0 != m_numParams) || m_returnValueForm))
            {
                // The notices of the description and of a procedure's look-up are the statement's,
                // while it owns the session. A direct text without parameters sends nothing here.
                m_client->ReportNoticesTo(m_executionNumber, m_statement->GetWarningListener());
            }
            if (m_returnValueForm)
            {
                ++m_numParams;
            }
            try
            {
                // Only a semicolon ends a statement: a text without one is a single statement,
                // and the splitter's full scan is spared.
                std::vector<ZEVStatementPiece> pieces;
                if (std::string::npos != m_serverText.find(';'))
                {
                    pieces = ZEVSplitStatements(m_serverText, m_backslashEscapes);
                }
                if (pieces.size() > 1)
                {
                    // A batch: the server prepares one statement at a time, so it is neither
                    // prepared nor described as a whole; with values each statement runs with its
                    // own, and a CALL in it runs as written.
                    m_batch.swap(pieces);
                }
                else if (0 != m_numParams)
                {
                    AnalyseProcedureCall();
                }
                if (!in_directExecute && m_batch.empty() && DefersDescription())
                {
                    // Parsed at the first execution with the types of the values bound then, so
                    // a marker the server would type otherwise (`SELECT ?` with a number) is
                    // parsed once; described only when the application asks.
                    m_deferredPrepare = true;
                    m_road = ROAD_KEPT_ROWS;
                }
                else if (!in_directExecute && m_batch.empty() && DescribesInFlight())
                {
                    // Its first execution's flight describes it ahead of its values: a text run once
                    // costs one round trip. Described when asked before that, as at a preparation.
                    m_deferredPrepare = true;
                    m_describedInFlight = true;
                }
                else if (!in_directExecute && m_batch.empty())
                {
                    Describe(m_serverText, true);
                }
                else if (!in_directExecute)
                {
                    DescribeBatch();
                }
            }
            catch (...)
            {
                // The data engine reads away what the server still sends (its drain at the end).
                AbandonDescription(false);
                throw;
            }
            m_client->GiveBack(m_executionNumber);
        }

        namespace
        {
            /// Whether the text's first word, read in place after white space and brackets, is
            /// SELECT or VALUES: a query whose rows come back. A comment first reads as no.
            bool BeginsAsQuery(std::string const& in_text)
            {
                std::size_t first = 0;
                while ((first < in_text.size()) && (IsSpace(in_text[first]) || ('(' == in_text[first])))
                {
                    ++first;
                }
                return (first < in_text.size()) &&
                       (WordAt(in_text, first, "select") || WordAt(in_text, first, "values"));
            }

            /// Whether the text's first word, after white space, is INSERT, UPDATE or DELETE.
            bool BeginsAsChange(std::string const& in_text)
            {
                std::size_t first = 0;
                while ((first < in_text.size()) && IsSpace(in_text[first]))
                {
                    ++first;
                }
                return (first < in_text.size()) &&
                       (WordAt(in_text, first, "insert") || WordAt(in_text, first, "update") ||
                        WordAt(in_text, first, "delete"));
            }

            bool StateIs(ErrorException const& in_error, char const* in_state)
            {
                return 0 == std::strcmp(in_state, in_error.GetSQLState().c_str());
            }

            /// The application's BEGIN taken back from a refused send (TakeBackRefusal), owed again
            /// once what goes first outside the transaction is done, however that ends.
            struct BeginOwedAgain
            {
                ZEVClient& m_client;
                int32_t m_number;
                bool m_undone = false;
                ~BeginOwedAgain()
                {
                    if (m_undone)
                    {
                        m_client.OweBeginAgain(m_number);
                    }
                }
            };
        }

        bool ZEVQueryExecutor::DefersDescription() const
        {
            // Only a query with markers gains, and only one whose markers take the bound types as
            // its later executions do (RunPrepared); a statement that returns no rows starts from
            // the types the server infers at its preparation (ROAD_KEPT), a call has its signature.
            return (0 != m_numParams) && !m_returnValueForm && m_paramModes.empty() && BeginsAsQuery(m_serverText);
        }

        bool ZEVQueryExecutor::DescribesInFlight() const
        {
            // A RETURNING's rows through a server cursor take another road (ReadWithoutCursor), chosen
            // before the send: such a session describes first. Prepared inside a transaction already
            // open, its execution will most likely meet one, where it is described first anyway: it
            // is described now, as before, its text's error SQLPrepare's.
            return (0 != m_numParams) && !m_returnValueForm && m_paramModes.empty() && !m_client->GetDeclareFetch() &&
                   (TRANS_IDLE == PQtransactionStatus(m_client->GetPGConn())) && BeginsAsChange(m_serverText);
        }

        void ZEVQueryExecutor::AbandonDescription(bool in_dropUnread, bool in_keepExecuted)
        {
            m_client->GiveBack(m_executionNumber, in_dropUnread ? ZEVClient::DROP_UNREAD : ZEVClient::NOTHING_UNREAD);
            if (m_preparedOnServer && !in_keepExecuted)
            {
                m_client->CloseStatement(KeptName());
            }
            m_describedColumns.reset();
            if (nullptr != m_description)
            {
                PQclear(m_description);
                m_description = nullptr;
            }
        }

        void ZEVQueryExecutor::DescribeDeferred()
        {
            if (!IsDescriptionDeferred())
            {
                return;
            }
            RefuseWhileOwnResultStreams();
            if (nullptr != m_statement)
            {
                m_client->ReportNoticesTo(m_executionNumber, m_statement->GetWarningListener());
            }
            // The description is the asking call's: its query time-out bounds it.
            ZEVExecutionSettings timed(*m_client, m_executionNumber);
            timed.TimeBy(m_statement, std::chrono::steady_clock::now());
            // After an execution its statement stands under the name, and stays (Describe).
            bool const executed = m_preparedOnServer;
            try
            {
                DescribeText();
            }
            catch (...)
            {
                // A change's description that carried the application's BEGIN held nothing else:
                // rolled back, the execution meets the text's own error, not an aborted transaction.
                BeginOwedAgain again{*m_client, m_executionNumber};
                if (m_describedInFlight && m_client->LastSendBegan())
                {
                    again.m_undone = m_client->RollBackBegunSend(m_executionNumber);
                }
                // Still to be described: the next question, or the execution, tries again.
                AbandonDescription(true, executed);
                throw;
            }
            m_client->GiveBack(m_executionNumber);
        }

        void ZEVQueryExecutor::DescribeText()
        {
            try
            {
                Describe(m_serverText, true);
            }
            catch (ErrorException const& e)
            {
                uint64_t const aborted = PQtransactionsAborted(m_client->GetPGConn());
                if (m_describedInFlight && (TRANS_INERROR == PQtransactionStatus(m_client->GetPGConn())))
                {
                    // The application may go on without the description (pyodbc's fast_executemany
                    // does): in the transaction it aborted the server answers only 25P02, and the
                    // text's own error stays the one the description met, in that transaction only.
                    if ((nullptr != m_descriptionRefusal) && (aborted == m_refusalAborted) && StateIs(e, "25P02"))
                    {
                        std::rethrow_exception(m_descriptionRefusal);
                    }
                    m_descriptionRefusal = std::current_exception();
                    m_refusalAborted = aborted;
                }
                else
                {
                    m_descriptionRefusal = nullptr;
                }
                throw;
            }
            m_descriptionRefusal = nullptr;
        }

        void ZEVQueryExecutor::RefuseWhileOwnResultStreams() const
        {
            if ((m_client->GetCurrentExecutionNumber() == m_executionNumber) && !m_client->HoldsResults())
            {
                // The statement's own result streams (SingleRowMode, UseDeclareFetch): a command now
                // would cost its unread rows.
                KDTHROW(ErrorException(DIAG_FUNC_SQNCE_ERR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVDescribeWhileResultOpen")));
            }
        }

        void ZEVQueryExecutor::ResolvePending()
        {
            if (!m_resolvePending)
            {
                return;
            }
            m_client->Admit(m_executionNumber);
            if (TRANS_INERROR == m_client->StatusForNextCommand())
            {
                // The look-up would fail in the aborted transaction and each type stay VARCHAR: it
                // waits for the transaction's end.
                return;
            }
            m_resolvePending = false;
            ResolveUnlistedTypes();
            KeepContext();
        }

        IColumns* ZEVQueryExecutor::GetPrepareMetadata()
        {
            DescribeDeferred();
            if ((nullptr == m_describedColumns) || (RESULT_SET != m_describedColumns->GetResultType()))
            {
                return nullptr;
            }
            return m_describedColumns->GetSelectColumns();
        }

        void ZEVQueryExecutor::Describe(std::string const& in_text, bool in_keep)
        {
            // The server infers every parameter's type from the statement; only the description is
            // wanted now, and a statement that returns rows runs directly.
            // The parameters the server could not type, named as text one by one (empty: none).
            std::vector<Oid> named;
            // An execution's statement under the name (parsed with its values' types) goes on
            // serving the executions: the description is the server's own of the text, unnamed.
            bool const aside = m_preparedOnServer;
            try
            {
                // Parsed and described in one round trip.
                named = ParseNamingUntyped(in_text, aside ? std::string() : KeptName());
            }
            catch (...)
            {
                // The Parse may have been taken before the description failed.
                if (!aside)
                {
                    m_client->CloseStatement(KeptName());
                }
                throw;
            }
            bool const namedText = !named.empty();
            bool const returnsRows = TakeDescription(named);
            m_client->DiscardPendingResults(m_executionNumber);
            pg_result* const description = m_description;
            bool const call = !m_paramModes.empty() || m_returnValueForm;
            if (aside)
            {
                ResolveUnlistedTypes();
                if (m_describedInFlight)
                {
                    KeepContext();
                }
                return;
            }
            if (in_keep && !namedText)
            {
                // Parsed once: the text is executed while its parameters hold its values (here each
                // type the server's own choice, RunPrepared), whether it returns rows or not. A
                // procedure call that returns rows runs directly, as before, and so does a text with
                // values named as text (the else branch).
                m_preparedOnServer = true;
                m_parsedAt = m_client->ParsedAt();
                m_preparedTypes.assign(static_cast<std::size_t>(PQnparams(description)), 0);
                m_keptTypes.assign(m_describedTypes.begin(), m_describedTypes.end());
                m_preparedTextPositions.clear();
                m_road = !returnsRows ? ROAD_KEPT : (call ? ROAD_DIRECT : ROAD_KEPT_ROWS);
                m_client->AddPreparedStatement(KeptName(), in_text);
            }
            else
            {
                m_road = ROAD_DIRECT;
                m_client->CloseStatement(KeptName());
            }
            ResolveUnlistedTypes();
            if (in_keep && (!m_deferredPrepare || m_describedInFlight) && !call && m_batch.empty())
            {
                // Known before any execution, so every execution of the text weighs its values
                // against the same context.
                KeepContext();
            }
        }

        bool ZEVQueryExecutor::TakeDescription(std::vector<Oid> const& in_named)
        {
            // The description is the session's current result while its result set is made; then
            // it stays with the executor, since the session frees its current result at the next
            // send and the columns and parameter types are read after that (executions too).
            std::unique_ptr<ZEVResultSet> described(ZEVResultSet::CreateZEVResultSet(
                *m_client, m_client->GetCurrentResult(), m_logger, true, m_client->IsODBC3(), m_executionNumber, 0));
            pg_result* const description = m_client->TakeCurrentResult();
            if (nullptr != m_description)
            {
                PQclear(m_description);
            }
            m_description = description;
            m_describedTypes.clear();
            for (int i = 0; i < PQnparams(description); ++i)
            {
                m_describedTypes.push_back(PQparamtype(description, i));
            }
            for (std::size_t p = 0; (p < in_named.size()) && (p < m_describedTypes.size()); ++p)
            {
                if (ZEV_OID_TEXT == in_named[p])
                {
                    // Described as a batch's later parameters are; the others as the server typed them.
                    m_describedTypes[p] = VARCHAR_TYPE;
                }
            }
            if (RESULT_SET == described->GetResultType())
            {
                described->SetStatementHandle(StatementHandle());
            }
            m_describedColumns = std::move(described);
            return PQnfields(description) > 0;
        }

        void ZEVQueryExecutor::KeepContext()
        {
            // A domain by its base type.
            m_contextTypes.clear();
            for (Oid const type : m_describedTypes)
            {
                m_contextTypes.push_back(DescribedAs(type));
            }
        }

        void ZEVQueryExecutor::DescribeBatch()
        {
            // Only the first statement can be described before the batch runs (a later one may
            // use what an earlier one makes): its columns are the first result's, its parameters
            // are described at the markers they stand for, and every other parameter as VARCHAR
            // (text goes untyped, so the server reads it as its statement needs).
            ZEVStatementPiece const& first = m_batch.front();
            Describe(first.m_text, false);
            std::vector<Oid> types(m_numParams, VARCHAR_TYPE);
            for (std::size_t k = 0; (k < first.m_markers.size()) && (k < m_describedTypes.size()); ++k)
            {
                if (first.m_markers[k] <= types.size())
                {
                    types[first.m_markers[k] - 1] = m_describedTypes[k];
                }
            }
            m_describedTypes.swap(types);
            m_road = ROAD_DIRECT;
        }

        void ZEVQueryExecutor::ResolveUnlistedTypes()
        {
            std::vector<Oid> unlisted(m_describedTypes);
            unlisted.insert(unlisted.end(), m_paramTypes.begin(), m_paramTypes.end());
            for (Oid const type : unlisted)
            {
                if (ZEVIsListedParameterType(type) || (0 != m_resolvedTypes.count(type)))
                {
                    continue;
                }
                // A domain is described by its base type (through domains over domains); an enum,
                // or any other type the table lacks, as VARCHAR: the statement is never refused
                // for a type.
                Oid resolved = VARCHAR_TYPE;
                Oid current = type;
                for (int depth = 0; depth < MAX_DOMAIN_DEPTH; ++depth)
                {
                    std::vector<std::vector<std::string>> rows;
                    kadro_wstring error;
                    if (!LookUp("select typtype, typbasetype from pg_catalog.pg_type where oid = $1",
                                ZEVParameterSet{ZEVParameterValue::Of(SQL_VARCHAR, std::to_string(current))}, rows,
                                error) ||
                        (1 != rows.size()) || ("d" != rows[0][0]))
                    {
                        break;
                    }
                    try
                    {
                        current = NumberConverter::ConvertStringToUInt32(rows[0][1], true);
                    }
                    catch (ErrorException const&)
                    {
                        break;
                    }
                    if (ZEVIsListedParameterType(current))
                    {
                        resolved = current;
                        break;
                    }
                }
                m_resolvedTypes[type] = resolved;
            }
        }

        Oid ZEVQueryExecutor::DescribedAs(Oid in_type) const
        {
            std::map<Oid, Oid>::const_iterator const found = m_resolvedTypes.find(in_type);
            return (m_resolvedTypes.end() == found) ? in_type : found->second;
        }

        void ZEVQueryExecutor::CheckProcedureLookup(IWarningListener* in_listener, IParameterSetIter* in_outputs)
        {
            std::vector<kadro_wstring> const parameters{
                kadro_wstring(reinterpret_cast<unsigned char const*>(m_procedureName.data()),
                              static_cast<int>(m_procedureName.size()), ENC_UTF_8),
                m_procedureLookup};
            if ((nullptr != in_outputs) && !in_outputs->IsEmpty())
            {
                // Without the procedure's signature its output values cannot be told apart:
                // refused before anything runs, never left as if they had been delivered.
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVProcedureOutputsUnknown"), parameters));
            }
            if (nullptr != in_listener)
            {
                in_listener->PostWarning(DIAG_01000, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                         kadro_wstring("ZEVProcedureLookupFailed"), parameters, -1, -1);
            }
        }

        ZEVQueryExecutor::~ZEVQueryExecutor()
        {
            // The results go first, while the session may still be this executor's, and the
            // session is drained once after them: a drain of the results' own would repeat it.
            // Every road that gives the session back reads it to the end first, so a session no
            // longer this execution's holds nothing of it.
            m_results.SetSession(nullptr, -1);
            m_results.Clear();
            if (m_client->GetCurrentExecutionNumber() == m_executionNumber)
            {
                m_client->GiveBack(m_executionNumber, ZEVClient::DROP_UNREAD);
            }
            if (m_preparedOnServer)
            {
                m_client->CloseStatement(KeptName());
            }
            for (AsideStatement const& aside : m_aside)
            {
                m_client->CloseStatement(aside.m_name);
            }
            // The description's columns read its server result.
            m_describedColumns.reset();
            if (nullptr != m_description)
            {
                PQclear(m_description);
            }
            if ((nullptr != m_statement) && (0 != m_numParams))
            {
                m_bound.KeepLists(m_statement->GetExecuteScratch().m_boundLists);
            }
        }

        uint64_t ZEVQueryExecutor::StatementHandle() const
        {
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_statement));
        }

        void ZEVQueryExecutor::TraceNow(char const* in_function) const
        {
            KD_TRACE(4, "Entering function");
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() > LOG_DEBUG))
            {
                m_logger->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, in_function);
            }
        }

        void ZEVQueryExecutor::CancelExecute()
        {
            Trace("CancelExecute");
            m_client->CancelExecution(m_executionNumber);
        }

        void ZEVQueryExecutor::ClearCancel()
        {
            Trace("ClearCancel");
        }

        void ZEVQueryExecutor::PopulateParameters(IParameterManager* in_manager)
        {
            Trace("PopulateParameters");
            DescribeDeferred();
            if (m_resolvePending)
            {
                RefuseWhileOwnResultStreams();
                ResolvePending();
                // The look-up's claim is this call's, as a deferred description's is.
                m_client->GiveBack(m_executionNumber);
            }
            if ((nullptr == m_description) || (nullptr == in_manager))
            {
                KD_TRACE(2, "Current result set is null");
                if (nullptr != m_logger)
                {
                    m_logger->LogDebug(NAMESPACE_NAME, CLASS_NAME, "PopulateParameters", "Current result set is null");
                }
                return;
            }
            m_client->CheckConnectionStatus();
            ZEVSettings const& settings = m_client->GetSettings();
            // A procedure call is described by its signature, at the positions its markers stand in.
            bool const fromSignature = !m_paramModes.empty();
            std::size_t const count = fromSignature ? m_markerMap.size() : m_describedTypes.size();
            for (std::size_t i = 0; i < count; ++i)
            {
                IParameterSource* const parameter = in_manager->RegisterParameter(static_cast<uint16_t>(i + 1));
                if (fromSignature && (m_markerMap[i] < m_paramModes.size()))
                {
                    parameter->SetParameterType(static_cast<DAZParameterType>(m_paramModes[m_markerMap[i]]));
                }
                Oid const type = DescribedAs(ServerParameterType(i));
                ZEVParameterDescription description = ZEVDescribeParameterType(type, settings);
                if (ZEV_OID_MONEY == type)
                {
                    // The session's currency's fraction digits, as a money column is described.
                    description.m_scale = m_client->GetMoneyFractionDigits();
                }
                parameter->SetSQLType(description.m_sqlType);
                if (description.m_length >= 0)
                {
                    parameter->SetLength(static_cast<uint32_t>(description.m_length));
                }
                if (description.m_precision >= 0)
                {
                    parameter->SetPrecision(description.m_precision);
                }
                if (description.m_scale >= 0)
                {
                    parameter->SetScale(description.m_scale);
                }
            }
        }

        Oid ZEVQueryExecutor::ServerParameterType(std::size_t in_index) const
        {
            if (!m_paramModes.empty())
            {
                if (in_index >= m_markerMap.size())
                {
                    return 0;
                }
                uint16_t const position = m_markerMap[in_index];
                return (position < m_paramTypes.size()) ? m_paramTypes[position] : 0;
            }
            return (in_index < m_describedTypes.size()) ? m_describedTypes[in_index] : 0;
        }

        bool ZEVQueryExecutor::LimitsByColumnSize(uint16_t in_parameter)
        {
            // A deferred query's values go as its later executions send them: the server judges. A
            // change still to be described has every marker typed by the server from its context.
            if (m_deferredPrepare && !m_describedInFlight)
            {
                return false;
            }
            if (m_describedInFlight && (nullptr == m_description))
            {
                return (0 == in_parameter) || (in_parameter > m_numParams);
            }
            return (0 == in_parameter) || (0 == ServerParameterType(in_parameter - 1u));
        }

        void ZEVQueryExecutor::PushParamData(uint64_t in_parameterSet, IParameterSource* in_source)
        {
            Trace("PushParamData");
            // Data at execution: the execution runs in a later call than its preparation.
            m_callContinues = false;
            if (in_source->IsInputDefaultValue())
            {
                KDTHROW(BadDefaultParamException(kadro_wstring("DefaultParamNotAllowed"),
                                                 static_cast<int64_t>(in_parameterSet),
                                                 static_cast<int32_t>(in_source->GetParameterNumber())));
            }
            m_reader.Push(in_parameterSet, *in_source);
        }

        void ZEVQueryExecutor::FinalizePushedParamData()
        {
            Trace("FinalizePushedParamData");
        }

        void ZEVQueryExecutor::Execute(IWarningListener* in_listener, IParameterSetIter* in_inputs,
                                       IParameterSetIter* in_outputs, IParameterSetStatusSet* in_statuses)
        {
            Trace("Execute");
            if (!m_procedureLookup.IsNull())
            {
                // Only a procedure call whose look-up failed has anything to check.
                CheckProcedureLookup(in_listener, in_outputs);
            }
            // Every value is read before anything is sent: a value that cannot go leaves the
            // server untouched. The working vectors are the statement's, kept across executions
            // and executors for their storage; the values go when the execution ends.
            ZEVExecuteScratch& scratch = (nullptr != m_statement) ? m_statement->GetExecuteScratch() : m_ownScratch;
            std::vector<ZEVParameterSet>& sets = scratch.m_sets;
            ValuesRelease const release{sets};
            std::vector<uint64_t>& numbers = scratch.m_setNumbers;
            numbers.clear();
            std::size_t used = 0;
            if ((0 != m_numParams) && (nullptr != in_inputs))
            {
                while (in_inputs->Next())
                {
                    in_inputs->GetParameterSet()->GetParamSources(scratch.m_sources);
                    if (used == sets.size())
                    {
                        sets.emplace_back();
                    }
                    m_reader.ReadSet(scratch.m_sources, sets[used]);
                    ++used;
                    numbers.push_back(in_inputs->GetParameterSetIndex());
                }
                scratch.m_sources.clear();
            }
            sets.resize(used);
            m_reader.ClearPushed();
            if (numbers.empty())
            {
                numbers.push_back(1);
            }

            // The last execution's results go before the claim: a session given back holds nothing
            // of them, so only one still this execution's is drained with them.
            m_results.Clear();
            // One deadline for the call, however often it waits for the session.
            bool const callContinues = m_callContinues;
            m_callContinues = false;
            ZEVExecutionSettings settings(*m_client, m_executionNumber);
            if (callContinues)
            {
                settings.LimitTo(m_statement, m_callStart);
            }
            else
            {
                settings.LimitTo(m_statement);
            }
            if (nullptr != m_statement)
            {
                // Owned now: the notices of the execution's commands are the statement's warnings.
                m_client->ReportNoticesTo(m_executionNumber, m_statement->GetWarningListener());
            }

            // Set unused first thing by the run below.
            std::vector<DAZParamSetStatus>& statuses = scratch.m_setStatuses;
            auto const record = [&]
            {
                if ((nullptr == in_statuses) || in_statuses->IsEmpty())
                {
                    return;
                }
                uint64_t const available = in_statuses->GetStatusSetCount();
                for (std::size_t i = 0; (i < statuses.size()) && (i < numbers.size()); ++i)
                {
                    if (numbers[i] <= available)
                    {
                        in_statuses->SetStatus(numbers[i], statuses[i]);
                    }
                }
            };
            try
            {
                Execute(sets, statuses);
            }
            catch (...)
            {
                record();
                throw;
            }
            record();
            if (nullptr != in_listener)
            {
                // The sets that failed while others ran: each one's error, at its row.
                for (auto const& failed : m_setErrors)
                {
                    ErrorException error = failed.second;
                    if (failed.first < numbers.size())
                    {
                        error.SetRowNumber(static_cast<long long>(numbers[failed.first]), true);
                    }
                    in_listener->PostError(error);
                }
            }
            if (nullptr != in_outputs)
            {
                // The output iterator moves once after the run; only a procedure's outputs are written.
                in_outputs->Next();
                if (0 != m_numOutputParams)
                {
                    WriteOutputs(in_outputs);
                }
            }
        }

        void ZEVQueryExecutor::WriteOutputs(IParameterSetIter* in_outputs)
        {
            std::vector<IParameterSource*> outputs;
            if (nullptr != in_outputs->GetParameterSet())
            {
                in_outputs->GetParameterSet()->GetParamSources(outputs);
            }
            IResult* const current = m_results.GetCurrentResult();
            if (outputs.empty() || (nullptr == current) || (RESULT_SET != current->GetResultType()) ||
                !current->Move(DAZ_DIR_NEXT, 0))
            {
                return;
            }
            ZEVConnection* const connection = m_client->GetParentConnection();
            IWarningListener* listener = (nullptr != m_statement) ? m_statement->GetWarningListener() : nullptr;
            if (nullptr == listener)
            {
                listener = connection->GetConnectionIWarningListener();
            }
            if (nullptr == listener)
            {
                // Nobody listens yet: the conversion still needs somewhere to post.
                if (!m_quietListener)
                {
                    m_quietListener.reset(new ZEVDelegatedWarningListener("en-US"));
                }
                listener = m_quietListener.get();
            }
            IColumns* const columns = current->GetSelectColumns();
            uint16_t column = 0;
            for (IParameterSource* const output : outputs)
            {
                SqlData* const target = output->GetSqlDataForOutput();
                if ((nullptr == target) || (column >= columns->GetColumnCount()))
                {
                    ++column;
                    continue;
                }
                std::unique_ptr<SqlData> value(SingletonWrapperT<SqlDataFactory>::GetInstance()->CreateNewSqlData(
                    columns->GetColumn(column)->GetMetadata()));
                current->RetrieveData(column, value.get(), 0, RETRIEVE_ALL_DATA);
                if (value->IsNull())
                {
                    target->SetNull(true);
                }
                else
                {
                    target->SetNull(false);
                    AutoPtr<ISqlToSqlConverter> converter =
                        connection->GetSqlConverterFactory()->CreateNewSqlToSqlConverter(*value, *target, listener);
                    AutoPtr<ConversionResult> const outcome = converter->Convert(*value, *target);
                }
                ++column;
            }
            in_outputs->Next();
        }

        void ZEVQueryExecutor::Bind(ZEVParameterSet const& in_set)
        {
            m_bound.Assign(in_set);
            m_bound.NameAsText(m_textPositions);
        }

        ZEVResultSet* ZEVQueryExecutor::SendOneSet(ZEVParameterSet const& in_set, ZEVExecutionSettings& io_settings)
        {
            // The last flight's answer has been read: the look-up is a command of its own.
            ResolvePending();
            if (m_describedInFlight && (nullptr == m_description))
            {
                return RunFirstFlight(in_set, io_settings);
            }
            if (ROAD_KEPT == m_road)
            {
                // Parsed with the types the server inferred, its values go as a query's do: in
                // them where the parameter takes the value without loss, else parsed again in a
                // type that holds both or the value's own, which the server takes or refuses as it
                // would the direct text (bytes are never read as the text of a date).
                TransactionStatusType const status = PQtransactionStatus(m_client->GetPGConn());
                if (m_contextStale && ((TRANS_IDLE == status) || (TRANS_INTRANS == status)))
                {
                    // Refused in a transaction that is over now: described before the value goes
                    // (an error of the description is the one the statement's own Parse would give).
                    m_contextStale = false;
                    DescribeContextAgain(true);
                }
                try
                {
                    return RunPrepared(in_set);
                }
                catch (ErrorException const& e)
                {
                    // A value weighed against a context that has changed since the preparation (a
                    // table made again with another column type) is refused for its type. Refused
                    // at its Parse or Bind, nothing ran: outside a transaction it is weighed against
                    // what the context needs now and goes once more, as the same text run fresh would;
                    // inside one the refusal stands, and the next execution describes the text first.
                    if ((0 == PQrefusedUnstarted(m_client->GetPGConn())) || m_contextTypes.empty() ||
                        !StateIs(e, "42804"))
                    {
                        throw;
                    }
                    BeginOwedAgain again{*m_client, m_executionNumber};
                    if (!TakeBackRefusal(status, again.m_undone))
                    {
                        m_contextStale = true;
                        throw;
                    }
                    if (!DescribeContextAgain())
                    {
                        throw;
                    }
                }
                return RunPrepared(in_set);
            }
            bool const noCursor = !m_client->GetDeclareFetch() || !ZEVDeclaresCursor(m_serverText, m_backslashEscapes);
            if (noCursor || m_client->HoldsResults())
            {
                if (noCursor && m_client->GetDeclareFetch())
                {
                    // Rows of a text that runs without a cursor are read as in the ordinary mode.
                    io_settings.ReadWithoutCursor();
                }
                if (ROAD_KEPT_ROWS == m_road)
                {
                    return RunPrepared(in_set);
                }
                if (in_set.empty())
                {
                    // Without values the simple protocol runs the text, several statements included.
                    m_client->SendQuery(m_serverText, m_executionNumber);
                    return m_client->GetNextResult(m_executionNumber);
                }
                TransactionStatusType const before = PQtransactionStatus(m_client->GetPGConn());
                Bind(in_set);
                try
                {
                    return ZEVParameterSender::RunWithValues(*m_client, m_serverText, m_bound, m_executionNumber, true);
                }
                catch (ErrorException const& e)
                {
                    // Not described before it ran, the value went as bound; refused for its type at
                    // its Parse or Bind, nothing ran: outside a transaction (or in the one its own
                    // BEGIN opened) the text is described and a value no cast assigns to its context
                    // goes once more as a literal, as it goes on the prepared road.
                    BeginOwedAgain again{*m_client, m_executionNumber};
                    if ((0 == PQrefusedUnstarted(m_client->GetPGConn())) || !m_contextTypes.empty() ||
                        !StateIs(e, "42804") || !TakeBackRefusal(before, again.m_undone) || !DescribeContextAgain())
                    {
                        throw;
                    }
                    std::vector<Oid> const sent = m_bound.TypeList();
                    Bind(in_set);
                    LeaveToContext();
                    if (sent == m_bound.TypeList())
                    {
                        throw;
                    }
                }
                return ZEVParameterSender::RunWithValues(*m_client, m_serverText, m_bound, m_executionNumber, true);
            }
            return ExecuteThroughCursor(in_set);
        }

        bool ZEVQueryExecutor::TakeBackRefusal(TransactionStatusType in_before, bool& io_undone)
        {
            if (m_client->LastSendBegan())
            {
                // The transaction holds nothing but the refused send: rolled back, it begins again
                // with the next send.
                io_undone = m_client->RollBackBegunSend(m_executionNumber);
                return io_undone;
            }
            return (TRANS_IDLE == in_before) && (TRANS_IDLE == PQtransactionStatus(m_client->GetPGConn()));
        }

        ZEVResultSet* ZEVQueryExecutor::RunFirstFlight(ZEVParameterSet const& in_set, ZEVExecutionSettings& io_settings)
        {
            BeginOwedAgain again{*m_client, m_executionNumber};
            TransactionStatusType const before = PQtransactionStatus(m_client->GetPGConn());
            // Inside a transaction the flight did not open, a refusal would abort the application's
            // work: the text is described first there.
            if (TRANS_IDLE == before)
            {
                Bind(in_set);
                try
                {
                    return RunParsed(&m_results.Spare(), true);
                }
                catch (ErrorException const& e)
                {
                    // Refused at its Parse, nothing ran: where the context, described now, takes a
                    // value only as a literal, or where the text could not be described (as at a
                    // preparation, a marker the server could not type goes named as text), it goes
                    // again as the same text run fresh would, when nothing is lost by that. Any other
                    // refusal stands.
                    bool retry = false;
                    if ((0 != PQrefusedUnstarted(m_client->GetPGConn())) && !m_client->ParseTaken())
                    {
                        if (nullptr == m_description)
                        {
                            retry = StateIs(e, "42P18");
                        }
                        else if (m_resolvePending)
                        {
                            // Weighed once its types are looked up.
                            retry = true;
                        }
                        else
                        {
                            std::vector<Oid> const sent = m_bound.TypeList();
                            LeaveToContext();
                            retry = (sent != m_bound.TypeList());
                        }
                    }
                    if (!retry || !TakeBackRefusal(before, again.m_undone))
                    {
                        throw;
                    }
                }
            }
            if (nullptr == m_description)
            {
                // Outside the application's transaction when its BEGIN was taken back, as a
                // preparation's description.
                DescribeText();
            }
            if (again.m_undone)
            {
                m_client->OweBeginAgain(m_executionNumber);
                again.m_undone = false;
            }
            return SendOneSet(in_set, io_settings);
        }

        ZEVResultSet* ZEVQueryExecutor::RunKept(bool in_parse, std::unique_ptr<ZEVResultSet>* io_spare)
        {
            return RunKeptStatement(
                *m_client, KeptName(),
                [&]
                {
                    if (in_parse || !m_preparedOnServer || !m_client->StillHolds(m_parsedAt))
                    {
                        return RunParsed(io_spare);
                    }
                    return ZEVParameterSender::RunPreparedWithValues(*m_client, KeptName(), m_bound, m_executionNumber,
                                                                     io_spare);
                },
                // Forgotten: the next try parses it again, in its own flight.
                [&]
                {
                    m_preparedOnServer = false;
                    in_parse = true;
                },
                [] {});
        }

        void ZEVQueryExecutor::LeaveToContext()
        {
            if (m_contextTypes.size() == static_cast<std::size_t>(m_bound.Count()))
            {
                m_bound.LeaveToContext(m_contextTypes, 0);
            }
        }

        ZEVResultSet* ZEVQueryExecutor::RunPrepared(ZEVParameterSet const& in_set)
        {
            Bind(in_set);
            LeaveToContext();
            bool const held = m_preparedOnServer && m_client->StillHolds(m_parsedAt);
            if (held && (m_bound.TypeList() == m_preparedTypes))
            {
                // The very types it was parsed with, the commonest execution: nothing to weigh.
                return RunKept(false, &m_results.Spare());
            }
            // Values the server could not type when the statement was parsed go named as text again.
            if (m_preparedOnServer && !m_preparedTextPositions.empty() && !m_bound.FitIn(m_preparedTypes, m_keptTypes))
            {
                m_bound.NameAsText(m_preparedTextPositions);
                if (!m_bound.FitIn(m_preparedTypes, m_keptTypes))
                {
                    Bind(in_set);
                    LeaveToContext();
                }
            }
            bool const fits = (held && m_bound.FitIn(m_preparedTypes, m_keptTypes)) || TakeAsideFitting(in_set);
            return RunKept(!fits, &m_results.Spare());
        }

        bool ZEVQueryExecutor::TakeAsideFitting(ZEVParameterSet const& in_set)
        {
            for (std::size_t i = 0; i < m_aside.size(); ++i)
            {
                AsideStatement& aside = m_aside[i];
                if (!m_client->StillHolds(aside.m_parsedAt))
                {
                    // Parsed before the application's last reset: its name may still stand.
                    m_client->CloseStatement(aside.m_name);
                    m_aside.erase(m_aside.begin() + static_cast<std::ptrdiff_t>(i));
                    --i;
                    continue;
                }
                bool fits = m_bound.FitIn(aside.m_preparedTypes, aside.m_keptTypes);
                if (!fits && !aside.m_textPositions.empty())
                {
                    m_bound.NameAsText(aside.m_textPositions);
                    fits = m_bound.FitIn(aside.m_preparedTypes, aside.m_keptTypes);
                    if (!fits)
                    {
                        Bind(in_set);
                        LeaveToContext();
                    }
                }
                if (!fits)
                {
                    continue;
                }
                AsideStatement taken = std::move(aside);
                m_aside.erase(m_aside.begin() + static_cast<std::ptrdiff_t>(i));
                if (m_preparedOnServer && m_client->StillHolds(m_parsedAt))
                {
                    SetAside();
                }
                else if (m_preparedOnServer)
                {
                    m_client->CloseStatement(KeptName());
                }
                m_keptName = std::move(taken.m_name);
                m_parsedAt = taken.m_parsedAt;
                m_preparedTypes = std::move(taken.m_preparedTypes);
                m_keptTypes = std::move(taken.m_keptTypes);
                m_preparedTextPositions = std::move(taken.m_textPositions);
                m_preparedOnServer = true;
                return true;
            }
            return false;
        }

        bool ZEVQueryExecutor::DescribeContextAgain(bool in_raise)
        {
            std::vector<Oid> context;
            try
            {
                pg_result const* const description = m_client->ParseAndDescribe(m_serverText, std::string(), 0, nullptr,
                                                                                m_executionNumber, "ZEVPrepareError");
                for (int i = 0; i < PQnparams(description); ++i)
                {
                    context.push_back(DescribedAs(PQparamtype(description, i)));
                }
                m_client->DiscardPendingResults(m_executionNumber);
            }
            catch (ErrorException const&)
            {
                if (in_raise)
                {
                    throw;
                }
                // Not described: the refusal that asked for it stands.
                return false;
            }
            if (context == m_contextTypes)
            {
                return false;
            }
            m_contextTypes.swap(context);
            // Their parameters were typed from the old context, the one left to the server too:
            // every family parses again.
            if (m_preparedOnServer)
            {
                m_client->CloseStatement(KeptName());
                m_preparedOnServer = false;
            }
            for (AsideStatement const& aside : m_aside)
            {
                m_client->CloseStatement(aside.m_name);
            }
            m_aside.clear();
            return true;
        }

        void ZEVQueryExecutor::SetAside()
        {
            // A few types per text: values of more families than that parse the oldest away.
            static std::size_t const MAX_ASIDE = 3;
            if (m_aside.size() >= MAX_ASIDE)
            {
                m_client->CloseStatement(m_aside.front().m_name);
                m_aside.erase(m_aside.begin());
            }
            m_aside.push_back(
                AsideStatement{KeptName(), m_parsedAt, m_preparedTypes, m_keptTypes, m_preparedTextPositions});
            m_keptName = m_statementName.Get() + "~" + std::to_string(++m_keptCount);
            m_preparedOnServer = false;
        }

        void ZEVQueryExecutor::ChooseBoundTypes()
        {
            // Typed as the values of a direct execution are (text and NULL untyped, other values
            // typed), so the statement computes as the same text run fresh with them.
            m_parseTypes.assign(m_bound.TypeList().begin(), m_bound.TypeList().end());
        }

        ZEVResultSet* ZEVQueryExecutor::RunParsed(std::unique_ptr<ZEVResultSet>* io_spare, bool in_describeText)
        {
            ChooseBoundTypes();
            Oid const* const types = m_parseTypes.empty() ? nullptr : m_parseTypes.data();
            // A type left to the server is described in the same flight: later values are measured
            // against it.
            bool const describe = (m_parseTypes.end() != std::find(m_parseTypes.begin(), m_parseTypes.end(), Oid(0)));
            if (m_preparedOnServer && m_client->StillHolds(m_parsedAt))
            {
                // Values of other types run in a statement of their own: the one in use stays
                // beside it for the values it takes.
                SetAside();
            }
            else if (m_preparedOnServer)
            {
                // One the application's reset may have taken is closed ahead of the Parse, in the
                // same flight.
                m_preparedOnServer = false;
                m_client->CloseStatement(KeptName());
            }
            // Marked before the flight: its own execution may be a reset of the session's statements.
            uint64_t const parsedAt = m_client->ParsedAt();
            bool sent = false;
            try
            {
                ZEVParameterSender::SendParsedWithValues(*m_client, m_serverText, KeptName(), types,
                                                         (describe ? PQ_DESCRIBE_STATEMENT : 0) |
                                                             (in_describeText ? PQ_DESCRIBE_TEXT_FIRST : 0),
                                                         m_bound, m_executionNumber);
                sent = true;
                if (in_describeText)
                {
                    // The server's own reading of the text, as a preparation's description: the
                    // statement's description and the context later values are weighed against.
                    pg_result* const text = m_client->GetNextServerResult(m_executionNumber);
                    if ((nullptr == text) || (RESULT_COMMAND_DONE != PQresultStatus(text)))
                    {
                        ZEVError(m_client->GetPGConn(), false).Raise("ZEVExecuteError");
                    }
                    m_road = TakeDescription(std::vector<Oid>()) ? ROAD_KEPT_ROWS : ROAD_KEPT;
                    m_resolvePending = (m_describedTypes.end() !=
                                        std::find_if(m_describedTypes.begin(), m_describedTypes.end(),
                                                     [](Oid in_type) { return !ZEVIsListedParameterType(in_type); }));
                    if (!m_resolvePending)
                    {
                        KeepContext();
                    }
                }
                if (describe)
                {
                    pg_result* const description = m_client->GetNextServerResult(m_executionNumber);
                    if ((nullptr == description) || (RESULT_COMMAND_DONE != PQresultStatus(description)))
                    {
                        ZEVError(m_client->GetPGConn(), false).Raise("ZEVExecuteError");
                    }
                    KeepParsed(description, parsedAt);
                }
                ZEVResultSet* const first = m_client->GetNextResult(m_executionNumber, io_spare);
                if (!m_preparedOnServer && m_client->ParseTaken())
                {
                    KeepParsed(nullptr, parsedAt);
                }
                return first;
            }
            catch (...)
            {
                // A Parse the server refused changes nothing the next execution reads: the statement
                // keeps its types and parses again. One it took stands, whatever failed after it.
                if (sent && !m_preparedOnServer && m_client->ParseTaken())
                {
                    KeepParsed(nullptr, parsedAt);
                }
                throw;
            }
        }

        void ZEVQueryExecutor::KeepParsed(pg_result const* in_description, uint64_t in_parsedAt)
        {
            m_parsedAt = in_parsedAt;
            m_preparedOnServer = true;
            m_client->AddPreparedStatement(KeptName(), m_serverText);
            m_preparedTypes.swap(m_parseTypes);
            m_preparedTextPositions = m_textPositions;
            if (nullptr == in_description)
            {
                // Every type named (or the description lost with the execution's failure: a type
                // left 0 takes nothing, so the next value parses again).
                m_keptTypes = m_preparedTypes;
                return;
            }
            // The types the server gave the parameters left to it are what later values are
            // measured against.
            m_keptTypes.clear();
            for (int i = 0; i < PQnparams(in_description); ++i)
            {
                m_keptTypes.push_back(PQparamtype(in_description, i));
            }
        }

        ZEVResultSet* ZEVQueryExecutor::ExecuteThroughCursor(ZEVParameterSet const& in_set)
        {
            // The declaration takes its values bound like any statement: nothing of them is
            // written into the text, so no quoting rule of the server can be got round.
            Bind(in_set);
            m_client->Admit(m_executionNumber);
            bool const beganTransaction = (TRANS_IDLE == m_client->StatusForNextCommand());
            std::string const cursor = ZEVQuoteIdentifier(m_client->GetCursorName());
            std::unique_ptr<ZEVResultSet> fetched;
            try
            {
                if (beganTransaction)
                {
                    m_client->BeginOwnTransaction(m_executionNumber);
                }
                std::unique_ptr<ZEVResultSet>(
                    ZEVParameterSender::RunWithValues(*m_client,
                                                      "declare " + cursor + " cursor with hold for " + m_serverText,
                                                      m_bound, m_executionNumber, false))
                    .reset();
                m_client->DiscardPendingResults(m_executionNumber);
                m_client->SendQuery("fetch " + m_client->GetCacheSize() + " in " + cursor + ";", m_executionNumber);
                fetched.reset(m_client->GetNextResult(m_executionNumber));
                if (fetched)
                {
                    fetched->SetCloseRequiresCommit(beganTransaction);
                }
            }
            catch (...)
            {
                fetched.reset();
                m_client->DiscardPendingResults(m_executionNumber);
                if (beganTransaction)
                {
                    // No transaction of ours stays open behind the error, and nothing of it is kept.
                    m_client->RollBackOwnTransaction(m_executionNumber);
                }
                m_client->GiveBack(m_executionNumber, ZEVClient::DROP_UNREAD);
                throw;
            }
            return fetched.release();
        }

        void ZEVQueryExecutor::ExecuteBatch(ZEVParameterSet const& in_set)
        {
            // Each statement takes the values of its own markers, in the order they were written;
            // a failing statement ends the set with its error.
            for (ZEVStatementPiece const& piece : m_batch)
            {
                ZEVParameterSet values;
                for (uint16_t const marker : piece.m_markers)
                {
                    if (marker > in_set.size())
                    {
                        break;
                    }
                    values.push_back(in_set[marker - 1]);
                }
                if (values.empty())
                {
                    m_client->SendQuery(piece.m_text, m_executionNumber);
                    CollectResults(m_client->GetNextResult(m_executionNumber), false);
                    continue;
                }
                CollectResults(SendRetryingUntyped(values,
                                                   [&]
                                                   {
                                                       Bind(values);
                                                       return ZEVParameterSender::RunWithValues(
                                                           *m_client, piece.m_text, m_bound, m_executionNumber, true);
                                                   }),
                               false);
            }
        }

        void ZEVQueryExecutor::CollectResults(ZEVResultSet* in_first, bool in_keepLaterErrors)
        {
            std::unique_ptr<ZEVResultSet> result(in_first);
            while (result)
            {
                bool const carriesRows = (RESULT_SET == result->GetResultType());
                ZEVResultSet* const added = result.get();
                if (nullptr != m_statement)
                {
                    added->SetStatementHandle(StatementHandle());
                }
                m_results.AddResult(result.release());
                if ((ROAD_KEPT_ROWS == m_road) && (1 == m_results.GetResultsCount()))
                {
                    // A kept statement's result object serves its next execution.
                    m_results.OfferSpare(added);
                }
                if (carriesRows)
                {
                    added->SetOwningResults(&m_results);
                    if (!m_client->HoldsResults())
                    {
                        return;
                    }
                }
                if (!in_keepLaterErrors)
                {
                    result.reset(m_client->GetNextResult(m_executionNumber));
                    continue;
                }
                try
                {
                    result.reset(m_client->GetNextResult(m_executionNumber));
                }
                catch (ErrorException& e)
                {
                    // The results before it stay readable; the error waits where it came.
                    m_results.AddResult(ZEVErrorResult::FromException(e, m_logger));
                    return;
                }
            }
        }
    }
}
