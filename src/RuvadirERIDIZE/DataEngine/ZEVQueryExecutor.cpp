#include "DataEngine/ZEVQueryExecutor.h"

#include "Core/ZEVAutoNotificationProcessor.h"
#include "Core/ZEVClient.h"
#include "Core/ZEVConnection.h"
#include "Core/ZEVDelegatedWarningListener.h"
#include "Core/ZEVError.h"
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

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVQueryExecutor";
            constexpr uint64_t MAX_MULTI_ROW_SETS = 32767;
            char const LOOKUP_SAVEPOINT[] = "zev_catalog_lookup";
            /// What a type the description table lacks is described as: varchar.
            constexpr Oid VARCHAR_TYPE = 1043;
            /// Domains over domains are followed this deep; a deeper chain is described as VARCHAR.
            constexpr int MAX_DOMAIN_DEPTH = 16;

            bool IsCharacterType(int16_t in_type)
            {
                return (SQL_CHAR == in_type) || (SQL_VARCHAR == in_type) || (SQL_LONGVARCHAR == in_type) ||
                       (SQL_WCHAR == in_type) || (SQL_WVARCHAR == in_type) || (SQL_WLONGVARCHAR == in_type);
            }

            bool IsSpace(char in_c)
            {
                return (' ' == in_c) || ('\t' == in_c) || ('\n' == in_c) || ('\r' == in_c);
            }

            bool IsIdentifierByte(char in_c)
            {
                unsigned char const c = static_cast<unsigned char>(in_c);
                return (0 != std::isalnum(c)) || ('_' == c) || ('$' == c) || (c >= 0x80);
            }

            std::string Lower(std::string in_text)
            {
                for (char& c : in_text)
                {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                return in_text;
            }

            std::string Utf8(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(ENC_UTF_8);
            }

            std::string Trim(std::string const& in_text)
            {
                std::size_t first = 0;
                std::size_t last = in_text.size();
                while ((first < last) && IsSpace(in_text[first]))
                {
                    ++first;
                }
                while ((last > first) && IsSpace(in_text[last - 1]))
                {
                    --last;
                }
                return in_text.substr(first, last - first);
            }

            /// Runs a text with no parameters and no result kept; false when the server refused.
            bool RunQuiet(ZEVClient& in_client, std::string const& in_sql, int32_t in_number)
            {
                try
                {
                    in_client.SendQuery(in_sql, in_number);
                    std::unique_ptr<ZEVResultSet> result(in_client.GetNextResult(in_number));
                    result.reset();
                    in_client.DiscardPendingResults(in_number);
                    return true;
                }
                catch (ErrorException const&)
                {
                    in_client.DiscardPendingResults(in_number);
                    return false;
                }
            }
        }

        namespace
        {
            /// True when the text is a query a cursor can be declared for: SET, INSERT or CREATE
            /// inside "declare ... cursor for" is a syntax error, so they go the plain road.
            bool ReturnsRows(std::string const& in_text)
            {
                std::size_t i = 0;
                while (i < in_text.size())
                {
                    unsigned char const c = static_cast<unsigned char>(in_text[i]);
                    if (std::isspace(c) || ('(' == c))
                    {
                        ++i;
                    }
                    else if (0 == in_text.compare(i, 2, "--"))
                    {
                        std::size_t const end = in_text.find('\n', i);
                        i = (std::string::npos == end) ? in_text.size() : end + 1;
                    }
                    else if (0 == in_text.compare(i, 2, "/*"))
                    {
                        std::size_t const end = in_text.find("*/", i + 2);
                        i = (std::string::npos == end) ? in_text.size() : end + 2;
                    }
                    else
                    {
                        break;
                    }
                }
                std::size_t end = i;
                while ((end < in_text.size()) && std::isalpha(static_cast<unsigned char>(in_text[end])))
                {
                    ++end;
                }
                std::string word = in_text.substr(i, end - i);
                for (char& c : word)
                {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                return ("select" == word) || ("with" == word) || ("values" == word) || ("table" == word);
            }

            /// True when a text cannot stand in "declare ... cursor with hold for": several statements,
            /// SELECT ... INTO
            /// makes a table, a locking clause (FOR [NO KEY] UPDATE, FOR [KEY] SHARE) is refused
            /// with hold, and so is a data-modifying WITH. A keyword anywhere outside literals and
            /// comments counts, so a name that looks like one only costs the cursor.
            bool RefusesCursor(std::string const& in_text)
            {
                std::string upper(in_text);
                for (char& c : upper)
                {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                ZEVQueryParser::KeywordScanner scanner;
                scanner.SetText(kadro_wstring(reinterpret_cast<unsigned char const*>(upper.data()),
                                              static_cast<int>(upper.size()), ENC_UTF_8));
                std::string keyword;
                while (scanner.Next(keyword, false))
                {
                    if (("INTO" == keyword) || ("UPDATE" == keyword) || ("SHARE" == keyword) || ("INSERT" == keyword) ||
                        ("DELETE" == keyword) || ("MERGE" == keyword))
                    {
                        return true;
                    }
                }
                // A cursor is declared for one statement only.
                return scanner.GetQueryCount() > 1;
            }

            bool HasRowResult(ZEVResults& io_results)
            {
                io_results.Reset();
                bool found = false;
                for (bool more = (nullptr != io_results.GetCurrentResult()); more && !found; more = io_results.Next())
                {
                    try
                    {
                        found = (RESULT_SET == io_results.GetCurrentResult()->GetResultType());
                    }
                    catch (ErrorException const&)
                    {
                        // An error result of a later statement holds no rows.
                    }
                }
                io_results.Reset();
                return found;
            }
        }

        ZEVQueryExecutor::ZEVQueryExecutor(kadro_wstring const& in_statementText, std::string const& in_serverText,
                                           bool in_directExecute, ZEVClient* in_client, ZEVStatement* in_statement,
                                           uint16_t in_numMarkers, bool in_returnValueForm, ILogger* in_logger,
                                           std::string const& in_statementName, int32_t in_executionNumber) :
            m_statementText(in_statementText),
            m_serverText(in_serverText), m_client(in_client), m_statement(in_statement), m_description(nullptr),
            m_logger(in_logger), m_statementName(in_statementName), m_executionNumber(in_executionNumber),
            m_numParams(in_numMarkers), m_numOutputParams(0), m_directExecute(in_directExecute),
            m_returnValueForm(in_returnValueForm), m_preparedOnServer(false), m_nameText(false),
            m_insertAnalysed(false), m_keptCount(0)
        {
            Trace("ZEVQueryExecutor");
            if (nullptr != m_statement)
            {
                // Notices during this statement's life become its warnings.
                PQsetNoticeProcessor(m_client->GetPGConn(), &AutoNotificationProcessor::PostLibPQWarning,
                                     m_statement->GetWarningListener());
            }
            if (m_returnValueForm)
            {
                ++m_numParams;
            }
            try
            {
                std::vector<ZEVStatementPiece> pieces = ZEVSplitStatements(m_serverText);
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
                if (!m_directExecute && m_batch.empty())
                {
                    Describe(m_serverText);
                }
                else if (!m_directExecute)
                {
                    DescribeBatch();
                }
            }
            catch (...)
            {
                m_client->FinishExecution(m_executionNumber);
                RestoreNotices();
                if (nullptr != m_description)
                {
                    m_results.Clear();
                    PQclear(m_description);
                    m_description = nullptr;
                }
                throw;
            }
            m_client->FinishExecution(m_executionNumber);
        }

        void ZEVQueryExecutor::Describe(std::string const& in_text)
        {
            // The server infers every parameter's type from the statement; only the description is
            // wanted now, and a statement that returns rows runs directly.
            ZEVParameterSender::Prepare(*m_client, in_text, m_statementName, 0, nullptr, m_executionNumber, nullptr);
            pg_conn* const conn = m_client->GetPGConn();
            m_client->CheckForValidExecutionNumber(m_executionNumber);
            m_client->CheckConnectionStatus();
            if (0 == PQsendDescribe(conn, 'S', m_statementName.c_str()))
            {
                FailServer("ZEVPrepareError", ZEVError(conn, false));
            }
            std::unique_ptr<ZEVResultSet> answer;
            try
            {
                answer.reset(m_client->GetNextResult(m_executionNumber));
            }
            catch (...)
            {
                ZEVParameterSender::ClosePrepared(*m_client, m_statementName, m_executionNumber);
                throw;
            }
            if (!answer || (RESULT_COMMAND_DONE != PQresultStatus(answer->GetServerResult())))
            {
                ZEVError const error(conn, false);
                answer.reset();
                ZEVParameterSender::ClosePrepared(*m_client, m_statementName, m_executionNumber);
                FailServer("ZEVPrepareError", error);
            }
            answer.reset();
            // The description is the session's current result while its result set is made; then
            // it stays with the executor, since the session frees its current result at the next
            // send and the columns and parameter types are read after that.
            std::unique_ptr<ZEVResultSet> described(ZEVResultSet::CreateZEVResultSet(
                *m_client, m_client->GetCurrentResult(), m_logger, true, m_client->IsODBC3(), m_executionNumber, 0));
            pg_result* const description = m_client->TakeCurrentResult();
            m_description = description;
            m_client->DiscardPendingResults(m_executionNumber);
            m_describedTypes.clear();
            for (int i = 0; i < PQnparams(description); ++i)
            {
                m_describedTypes.push_back(PQparamtype(description, i));
            }
            if (PQnfields(description) > 0)
            {
                m_directExecute = true;
            }
            if (RESULT_SET == described->GetResultType())
            {
                described->SetStatementHandle(StatementHandle());
            }
            m_results.AddResult(described.release());
            ZEVParameterSender::ClosePrepared(*m_client, m_statementName, m_executionNumber);
            ResolveUnlistedTypes();
        }

        void ZEVQueryExecutor::DescribeBatch()
        {
            // Only the first statement can be described before the batch runs (a later one may
            // use what an earlier one makes): its columns are the first result's, its parameters
            // are described at the markers they stand for, and every other parameter as VARCHAR
            // (text goes untyped, so the server reads it as its statement needs).
            ZEVStatementPiece const& first = m_batch.front();
            Describe(first.m_text);
            std::vector<Oid> types(m_numParams, VARCHAR_TYPE);
            for (std::size_t k = 0; (k < first.m_markers.size()) && (k < m_describedTypes.size()); ++k)
            {
                if (first.m_markers[k] <= types.size())
                {
                    types[first.m_markers[k] - 1] = m_describedTypes[k];
                }
            }
            m_describedTypes.swap(types);
            m_directExecute = true;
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
            if (m_procedureLookup.IsNull())
            {
                return;
            }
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
            try
            {
                m_client->DiscardPendingResults(m_executionNumber);
            }
            catch (...)
            {
                // A broken connection has nothing left to read.
            }
            m_client->FinishExecution(m_executionNumber);
            RestoreNotices();
            m_results.Clear();
            if (nullptr != m_description)
            {
                PQclear(m_description);
            }
        }

        void ZEVQueryExecutor::RestoreNotices()
        {
            if (nullptr == m_statement)
            {
                return;
            }
            ZEVConnection* const connection = m_client->GetParentConnection();
            PQsetNoticeProcessor(m_client->GetPGConn(), &AutoNotificationProcessor::PostLibPQWarning,
                                 (nullptr == connection) ? nullptr : connection->GetConnectionIWarningListener());
        }

        uint64_t ZEVQueryExecutor::StatementHandle() const
        {
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_statement));
        }

        void ZEVQueryExecutor::Trace(char const* in_function) const
        {
            KD_TRACE(4, "Entering function");
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() > LOG_DEBUG))
            {
                m_logger->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, in_function);
            }
        }

        void ZEVQueryExecutor::FailServer(char const* in_key, ZEVError const& in_error)
        {
            std::string const state = in_error.GetSqlState();
            KDTHROW(ErrorException(SQLState(state.c_str()), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring(in_error.MessageKey(in_key)),
                                   std::vector<kadro_wstring>{in_error.GetDetailedErrorMessage()}));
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
                Oid type = 0;
                if (fromSignature)
                {
                    uint16_t const position = m_markerMap[i];
                    if (position < m_paramModes.size())
                    {
                        parameter->SetParameterType(static_cast<DAZParameterType>(m_paramModes[position]));
                    }
                    type = (position < m_paramTypes.size()) ? m_paramTypes[position] : 0;
                }
                else
                {
                    type = m_describedTypes[i];
                }
                ZEVParameterDescription const description = ZEVDescribeParameterType(DescribedAs(type), settings);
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

        void ZEVQueryExecutor::PushParamData(uint64_t in_parameterSet, IParameterSource* in_source)
        {
            Trace("PushParamData");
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
            CheckProcedureLookup(in_listener, in_outputs);
            // Every value is read before anything is sent: a value that cannot go leaves the
            // server untouched.
            std::vector<ZEVParameterSet> sets;
            std::vector<uint64_t> numbers;
            if ((0 != m_numParams) && (nullptr != in_inputs))
            {
                std::vector<IParameterSource*> sources;
                while (in_inputs->Next())
                {
                    in_inputs->GetParameterSet()->GetParamSources(sources);
                    sets.emplace_back();
                    m_reader.ReadSet(sources, sets.back());
                    numbers.push_back(in_inputs->GetParameterSetIndex());
                }
            }
            m_reader.ClearPushed();
            if (numbers.empty())
            {
                numbers.push_back(1);
            }

            struct RowLimit
            {
                ZEVClient& m_client;
                int32_t m_number;
                ~RowLimit()
                {
                    m_client.SetMaxRows(0);
                    m_client.SetQueryTimeout(0, m_number);
                }
            } const rowLimit{*m_client, m_executionNumber};
            if (nullptr != m_statement)
            {
                AttributeData* const maxRows = m_statement->GetProperty(DAZ_STMT_MAX_ROWS);
                m_client->SetMaxRows((nullptr == maxRows) ? 0 : maxRows->GetUIntNativeValue());
                AttributeData* const timeout = m_statement->GetProperty(DAZ_STMT_QUERY_TIMEOUT);
                m_client->SetQueryTimeout((nullptr == timeout) ? 0 : timeout->GetUIntNativeValue(), m_executionNumber);
            }

            std::vector<DAZParamSetStatus> statuses;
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
            WriteOutputs(in_outputs);
        }

        void ZEVQueryExecutor::WriteOutputs(IParameterSetIter* in_outputs)
        {
            if (nullptr == in_outputs)
            {
                return;
            }
            in_outputs->Next();
            if (0 == m_numOutputParams)
            {
                return;
            }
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
            m_bound.Reset(0);
            m_bound.Convert(in_set, 0);
            if (m_nameText)
            {
                m_bound.NameUntypedText();
            }
        }

        ZEVResultSet* ZEVQueryExecutor::NamingTextWhenUntyped(ZEVParameterSet const& in_set,
                                                              std::function<ZEVResultSet*()> const& in_send)
        {
            bool const idle = (TRANS_IDLE == PQtransactionStatus(m_client->GetPGConn()));
            try
            {
                return in_send();
            }
            catch (ErrorException const& e)
            {
                bool const text = std::any_of(in_set.begin(), in_set.end(),
                                              [](ZEVParameterValue const& in_value)
                                              { return !in_value.m_isNull && IsCharacterType(in_value.m_sqlType); });
                // 42P18: the server found no type for an untyped parameter (`? IS NULL`,
                // `format('%s', ?)`). Outside a transaction nothing of the failed statement
                // stayed, so it runs again with its text named as text; inside one the failure
                // has aborted the transaction, and the error stands.
                if (!idle || !text || (0 != std::strcmp("42P18", e.GetSQLState().c_str())))
                {
                    throw;
                }
            }
            struct NameText
            {
                bool& m_flag;
                explicit NameText(bool& io_flag) : m_flag(io_flag) { m_flag = true; }
                ~NameText() { m_flag = false; }
            } const nameText(m_nameText);
            return in_send();
        }

        ZEVResultSet* ZEVQueryExecutor::ExecuteOneSet(ZEVParameterSet const& in_set)
        {
            return NamingTextWhenUntyped(in_set, [&] { return SendOneSet(in_set); });
        }

        ZEVResultSet* ZEVQueryExecutor::SendOneSet(ZEVParameterSet const& in_set)
        {
            if (!m_directExecute)
            {
                if (!m_preparedOnServer)
                {
                    // The server infers every parameter's type from the statement.
                    ZEVParameterSender::Prepare(*m_client, m_serverText, m_statementName,
                                                static_cast<int>(in_set.size()), nullptr, m_executionNumber, nullptr);
                    m_client->AddPreparedStatement(m_statementName);
                    m_preparedOnServer = true;
                }
                Bind(in_set);
                return ZEVParameterSender::ExecutePrepared(*m_client, m_statementName, m_bound, m_executionNumber);
            }
            bool const noCursor =
                !m_client->GetDeclareFetch() || !ReturnsRows(m_serverText) || RefusesCursor(m_serverText);
            if (noCursor || m_client->HoldsResults())
            {
                if (noCursor)
                {
                    // Rows of a text that runs without a cursor are read as in the ordinary mode.
                    m_client->SetDeclareFetch(false, m_executionNumber);
                }
                if (in_set.empty())
                {
                    // Without values the simple protocol runs the text, several statements included.
                    m_client->SendQuery(m_serverText, m_executionNumber);
                    return m_client->GetNextResult(m_executionNumber);
                }
                Bind(in_set);
                return ZEVParameterSender::ExecuteDirect(*m_client, m_serverText, m_bound, m_executionNumber, true);
            }
            return ExecuteThroughCursor(in_set);
        }

        ZEVResultSet* ZEVQueryExecutor::ExecuteThroughCursor(ZEVParameterSet const& in_set)
        {
            // The declaration takes its values bound like any statement: nothing of them is
            // written into the text, so no quoting rule of the server can be got round.
            Bind(in_set);
            m_client->CheckForValidExecutionNumber(m_executionNumber);
            m_client->CheckConnectionStatus();
            bool const beganTransaction = (TRANS_IDLE == PQtransactionStatus(m_client->GetPGConn()));
            std::string const cursor = ZEVQuoteIdentifier(m_client->GetCursorName());
            std::unique_ptr<ZEVResultSet> fetched;
            try
            {
                if (beganTransaction)
                {
                    m_client->SendQuery("begin;", m_executionNumber);
                    std::unique_ptr<ZEVResultSet>(m_client->GetNextResult(m_executionNumber)).reset();
                    m_client->DiscardPendingResults(m_executionNumber);
                }
                std::unique_ptr<ZEVResultSet>(
                    ZEVParameterSender::ExecuteDirect(*m_client,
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
                    RunQuiet(*m_client, "rollback;", m_executionNumber);
                }
                m_client->DiscardPendingResults(m_executionNumber);
                m_client->FinishExecution(m_executionNumber);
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
                CollectResults(NamingTextWhenUntyped(values,
                                                     [&]
                                                     {
                                                         Bind(values);
                                                         return ZEVParameterSender::ExecuteDirect(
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

        void ZEVQueryExecutor::Execute(std::vector<ZEVParameterSet> const& in_sets,
                                       std::vector<DAZParamSetStatus>& out_statuses)
        {
            Trace("Execute");
            m_setErrors.clear();
            out_statuses.assign(std::max<std::size_t>(in_sets.size(), 1), DAZ_PARAMSET_UNUSED);
            if ((in_sets.size() >= 2) && (in_sets.size() <= MAX_MULTI_ROW_SETS) &&
                ExecuteWithMultipleParamSetInsert(in_sets, out_statuses))
            {
                return;
            }
            m_results.Clear();
            m_results.SetSession(m_client, m_executionNumber);
            std::vector<ZEVParameterSet> const noParameters(1);
            std::vector<ZEVParameterSet> const& sets = in_sets.empty() ? noParameters : in_sets;
            // Several sets, or a batch that runs statement by statement, send again while earlier
            // results are still to be read: each result is read whole and kept, so every set's
            // rows and every statement's results stay readable, in order, through SQLMoreResults.
            // A batch without values goes as one text, its results read as they come.
            bool const batchWithValues = !m_batch.empty() && !in_sets.empty();
            bool const hold = (sets.size() > 1) || batchWithValues;
            struct HoldResults
            {
                ZEVClient& m_client;
                HoldResults(ZEVClient& in_client, bool in_hold) : m_client(in_client)
                {
                    m_client.SetHoldResults(in_hold);
                }
                ~HoldResults() { m_client.SetHoldResults(false); }
            } const holdResults(*m_client, hold);
            bool anySucceeded = false;
            for (std::size_t n = 0; n < sets.size(); ++n)
            {
                try
                {
                    if (batchWithValues)
                    {
                        ExecuteBatch(sets[n]);
                    }
                    else
                    {
                        CollectResults(ExecuteOneSet(sets[n]), !hold);
                    }
                    // Only a set the server answered without an error counts as done.
                    out_statuses[n] = DAZ_PARAMSET_SUCCESS;
                    anySucceeded = true;
                }
                catch (ErrorException const& e)
                {
                    out_statuses[n] = DAZ_PARAMSET_ERROR;
                    if (1 == sets.size())
                    {
                        // Nothing of the failed execution is left to read: the connection's other
                        // statements may use the session again.
                        if (!HasRowResult(m_results) || m_client->HoldsResults())
                        {
                            m_client->FinishExecution(m_executionNumber);
                        }
                        throw;
                    }
                    m_setErrors.emplace_back(n, e);
                }
            }
            if (!HasRowResult(m_results) || m_client->HoldsResults())
            {
                // Every result has been read (the rows, when kept, are in memory): the session is
                // free for the connection's other statements, though this one's rows and counts are
                // still to be walked.
                m_client->FinishExecution(m_executionNumber);
            }
            if (!anySucceeded && !m_setErrors.empty())
            {
                ErrorException const first = m_setErrors.front().second;
                throw first;
            }
        }

        bool ZEVQueryExecutor::ExecuteWithMultipleParamSetInsert(std::vector<ZEVParameterSet> const& in_sets,
                                                                 std::vector<DAZParamSetStatus>& out_statuses)
        {
            KD_TRACE(3, "Number of parameter sets: %d", static_cast<int>(in_sets.size()));
            if (0 == m_numParams)
            {
                return false;
            }
            if (!m_insertAnalysed)
            {
                m_insertAnalysed = true;
                ODBCEscaper escaper;
                ZEVReplacer replacer;
                replacer.SetParameterReplacer(false);
                kadro_wstring const analysed = escaper.Apply(replacer, m_statementText);
                m_parser.ProcessStatement(analysed);
                int32_t const open = m_parser.GetIndexOfFirstOpenBracketAfterInsertValues();
                int32_t const close = m_parser.GetIndexOfFirstCloseBracketAfterInsertValues();
                if ((1 == m_parser.GetQueryCount()) && m_parser.IsInsertWithValuesStatement() &&
                    !m_parser.IsInsertWithValuesWithMultipleRows() && (open >= 0) && (close >= open))
                {
                    m_insertPrefix = analysed.Substr(0, open);
                    m_insertRow = analysed.Substr(open, close - open + 1);
                    m_insertSuffix = analysed.Substr(close + 1);
                }
            }
            if (m_insertRow.IsEmpty())
            {
                return false;
            }
            m_results.Clear();
            m_results.SetSession(m_client, m_executionNumber);
            uint64_t const rowsPerQuery = std::max<uint64_t>(1, MAX_MULTI_ROW_SETS / m_numParams);
            uint64_t const total = in_sets.size();
            uint64_t const queries = (total + rowsPerQuery - 1) / rowsPerQuery;
            KD_TRACE(3, "Number of insert queries required: %d", static_cast<int>(queries));

            // One count per set, as for every other statement. A row of VALUES inserts at most one
            // row unless a rule or a trigger decides otherwise: an insert whose count is its
            // number of rows counts one per set, one of no rows none; any other count cannot be
            // told apart by set, so its sets count as unknown.
            std::vector<uint64_t> counts(total, ROW_COUNT_UNKNOWN);
            // Runs sets [first, first + rows) as one insert and counts them; an error raised.
            auto runRows = [&](uint64_t in_first, uint64_t in_rows)
            {
                InsertText const& text = InsertTextFor(in_rows);
                std::size_t values = 0;
                for (uint64_t r = 0; r < in_rows; ++r)
                {
                    values += in_sets[in_first + r].size();
                }
                if ((values != text.m_markers) || (static_cast<std::size_t>(m_bound.Count()) != values))
                {
                    // Every position is written below: the lists are made anew only for another size.
                    m_bound.Reset(text.m_markers);
                }
                std::size_t position = 0;
                for (uint64_t r = 0; r < in_rows; ++r)
                {
                    m_bound.Convert(in_sets[in_first + r], position);
                    position += in_sets[in_first + r].size();
                }
                std::unique_ptr<ZEVResultSet> result(ExecuteKept(text.m_sql));
                m_client->DiscardPendingResults(m_executionNumber);
                uint64_t count = ROW_COUNT_UNKNOWN;
                if (result && result->GetRowCount(count) && ((count == in_rows) || (0 == count)))
                {
                    std::fill(counts.begin() + in_first, counts.begin() + in_first + in_rows, (0 == count) ? 0 : 1);
                }
            };

            for (uint64_t q = 0; q < queries; ++q)
            {
                uint64_t const first = q * rowsPerQuery;
                uint64_t const rows = std::min(rowsPerQuery, total - first);
                try
                {
                    runRows(first, rows);
                    std::fill(out_statuses.begin() + first, out_statuses.begin() + first + rows, DAZ_PARAMSET_SUCCESS);
                    continue;
                }
                catch (ErrorException const& e)
                {
                    if ((1 == rows) || (TRANS_IDLE != PQtransactionStatus(m_client->GetPGConn())))
                    {
                        // Inside the application's transaction the failure aborted it: the rows
                        // of this query are not in, and the later ones cannot go in.
                        std::fill(out_statuses.begin() + first, out_statuses.begin() + first + rows,
                                  DAZ_PARAMSET_ERROR);
                        m_setErrors.emplace_back(first, e);
                        if (TRANS_IDLE != PQtransactionStatus(m_client->GetPGConn()))
                        {
                            break;
                        }
                        continue;
                    }
                }
                // Outside a transaction the failed insert left nothing behind: its sets run one by
                // one, so that each gets the status of its own row.
                for (uint64_t s = first; s < first + rows; ++s)
                {
                    try
                    {
                        runRows(s, 1);
                        out_statuses[s] = DAZ_PARAMSET_SUCCESS;
                    }
                    catch (ErrorException const& e)
                    {
                        out_statuses[s] = DAZ_PARAMSET_ERROR;
                        m_setErrors.emplace_back(s, e);
                    }
                }
            }
            m_client->DiscardPendingResults(m_executionNumber);
            bool anySucceeded = false;
            for (uint64_t s = 0; s < total; ++s)
            {
                if (DAZ_PARAMSET_SUCCESS == out_statuses[s])
                {
                    anySucceeded = true;
                    m_results.AddResult(new DAZSimpleRowCountResult(counts[s]));
                }
            }
            m_client->FinishExecution(m_executionNumber);
            if (!anySucceeded && !m_setErrors.empty())
            {
                ErrorException const error = m_setErrors.front().second;
                throw error;
            }
            return true;
        }

        ZEVQueryExecutor::InsertText const& ZEVQueryExecutor::InsertTextFor(uint64_t in_rows)
        {
            std::map<uint64_t, InsertText>::const_iterator const found = m_insertTexts.find(in_rows);
            if (m_insertTexts.end() != found)
            {
                return found->second;
            }
            // An array's full queries and its last one: texts of other sizes come when the
            // application changes the array's size, and replace them.
            if (m_insertTexts.size() >= 2)
            {
                m_insertTexts.clear();
            }
            kadro_wstring text = m_insertPrefix;
            for (uint64_t r = 0; r < in_rows; ++r)
            {
                if (0 != r)
                {
                    text += kadro_wstring(",");
                }
                text += m_insertRow;
            }
            text += m_insertSuffix;
            ODBCEscaper escaper;
            ZEVReplacer replacer;
            std::string sql = Utf8(escaper.Apply(replacer, text));
            InsertText& made = m_insertTexts[in_rows];
            made.m_sql.swap(sql);
            made.m_markers = replacer.GetNumParams();
            return made;
        }

        ZEVResultSet* ZEVQueryExecutor::ExecuteKept(std::string const& in_sql)
        {
            // The parameter types are the statement's: values of other types make another one.
            std::vector<Oid> const& types = m_bound.TypeList();
            std::string key(in_sql);
            key.push_back('\0');
            key.append(reinterpret_cast<char const*>(types.data()), types.size() * sizeof(Oid));
            std::string name;
            bool const kept = m_client->FindKeptStatement(key, name);
            if (kept)
            {
                bool const idle = (TRANS_IDLE == PQtransactionStatus(m_client->GetPGConn()));
                try
                {
                    return ZEVParameterSender::ExecutePrepared(*m_client, name, m_bound, m_executionNumber);
                }
                catch (ErrorException const& e)
                {
                    // 26000: the application deallocated it (DEALLOCATE ALL, DISCARD ALL). Outside a
                    // transaction it is prepared again; inside one the failure aborted it.
                    if (!idle || (0 != std::strcmp("26000", e.GetSQLState().c_str())))
                    {
                        throw;
                    }
                    m_client->ForgetKeptStatement(key);
                }
            }
            name = m_statementName + "-" + std::to_string(++m_keptCount);
            ZEVParameterSender::Prepare(*m_client, in_sql, name, m_bound.Count(), m_bound.Types(), m_executionNumber,
                                        nullptr);
            std::string const evicted = m_client->KeepStatement(key, name);
            if (!evicted.empty())
            {
                ZEVParameterSender::ClosePrepared(*m_client, evicted, m_executionNumber);
            }
            return ZEVParameterSender::ExecutePrepared(*m_client, name, m_bound, m_executionNumber);
        }

        // ---- procedure calls ----

        [[noreturn]] void ZEVQueryExecutor::FailPrepare(char const* in_message)
        {
            ZEVError const error(kadro_wstring(in_message), std::string(), CONNECTION_OK, std::string(), false);
            KDTHROW(ErrorException(SQLState(error.GetSqlState().c_str()), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVPrepareError"),
                                   std::vector<kadro_wstring>{error.GetDetailedErrorMessage()}));
        }

        std::string ZEVQueryExecutor::RemoveLeadingComments(std::string const& in_text)
        {
            std::size_t i = 0;
            for (;;)
            {
                while ((i < in_text.size()) && IsSpace(in_text[i]))
                {
                    ++i;
                }
                if (0 == in_text.compare(i, 2, "/*"))
                {
                    std::size_t const end = in_text.find("*/", i + 2);
                    i = (std::string::npos == end) ? in_text.size() : end + 2;
                }
                else if (0 == in_text.compare(i, 2, "--"))
                {
                    std::size_t const end = in_text.find_first_of("\n\r", i + 2);
                    i = (std::string::npos == end) ? in_text.size() : end + 1;
                }
                else
                {
                    return in_text.substr(i);
                }
            }
        }

        bool ZEVQueryExecutor::ParseProcedureCall(std::string const& in_query, CallName& out_name,
                                                  std::string& out_rest)
        {
            // Only a statement whose first word is CALL calls a procedure: "recall" or a column
            // named call elsewhere in a statement does not.
            std::string text = RemoveLeadingComments(in_query);
            if ((text.size() < 5) || ("call" != Lower(text.substr(0, 4))) || IsIdentifierByte(text[4]))
            {
                return false;
            }
            text = RemoveLeadingComments(text.substr(4));
            std::size_t i = 0;
            for (;;)
            {
                if (i >= text.size())
                {
                    return false;
                }
                if ('"' == text[i])
                {
                    std::string stored;
                    std::size_t j = i + 1;
                    for (;;)
                    {
                        if (j >= text.size())
                        {
                            return false;
                        }
                        if ('"' == text[j])
                        {
                            if ((j + 1 < text.size()) && ('"' == text[j + 1]))
                            {
                                stored += '"';
                                j += 2;
                                continue;
                            }
                            break;
                        }
                        stored += text[j++];
                    }
                    out_name.m_written.push_back(text.substr(i, j + 1 - i));
                    out_name.m_stored.push_back(stored);
                    i = j + 1;
                }
                else if (IsIdentifierByte(text[i]))
                {
                    std::size_t j = i;
                    while ((j < text.size()) && IsIdentifierByte(text[j]))
                    {
                        ++j;
                    }
                    // The server folds an unquoted name to lower case.
                    out_name.m_written.push_back(text.substr(i, j - i));
                    out_name.m_stored.push_back(Lower(text.substr(i, j - i)));
                    i = j;
                }
                else
                {
                    return false;
                }
                while ((i < text.size()) && IsSpace(text[i]))
                {
                    ++i;
                }
                if ((i < text.size()) && ('.' == text[i]))
                {
                    ++i;
                    while ((i < text.size()) && IsSpace(text[i]))
                    {
                        ++i;
                    }
                    continue;
                }
                if ((i < text.size()) && ('(' == text[i]) && (out_name.m_stored.size() <= 3))
                {
                    out_rest = text.substr(i + 1);
                    return true;
                }
                return false;
            }
        }

        bool ZEVQueryExecutor::ParseParamValues(std::string const& in_rest)
        {
            m_argumentTexts.clear();
            m_markerMap.clear();
            if (m_returnValueForm)
            {
                m_argumentTexts.emplace_back();
                m_markerMap.push_back(0);
            }
            uint16_t markers = 0;
            std::size_t i = 0;
            std::size_t const n = in_rest.size();
            std::string rest = RemoveLeadingComments(in_rest);
            if ((!rest.empty()) && (')' == rest[0]))
            {
                return true;
            }
            for (;;)
            {
                // One argument: up to the "," or ")" at depth 0 outside quotes.
                std::string argument;
                int depth = 0;
                for (;;)
                {
                    if (i >= n)
                    {
                        return false;
                    }
                    char const c = in_rest[i];
                    if ('\'' == c)
                    {
                        std::size_t j = i + 1;
                        while (j < n)
                        {
                            if ('\'' == in_rest[j])
                            {
                                if ((j + 1 < n) && ('\'' == in_rest[j + 1]))
                                {
                                    j += 2;
                                    continue;
                                }
                                break;
                            }
                            // Backslashes of E'...' escape the next byte.
                            j += ('\\' == in_rest[j]) ? 2 : 1;
                        }
                        argument.append(in_rest, i, j + 1 - i);
                        i = j + 1;
                        continue;
                    }
                    if ('(' == c)
                    {
                        ++depth;
                    }
                    else if ((')' == c) && (depth > 0))
                    {
                        --depth;
                    }
                    else if (((',' == c) || (')' == c)) && (0 == depth))
                    {
                        break;
                    }
                    argument += c;
                    ++i;
                }
                char const end = in_rest[i++];
                argument = Trim(RemoveLeadingComments(argument));
                if (argument.empty())
                {
                    FailPrepare("Default parameter is not yet supported in procedure calls.");
                }
                std::string const marker = "($" + std::to_string(markers + 1) + ")";
                if (argument == marker)
                {
                    m_markerMap.push_back(static_cast<uint16_t>(m_argumentTexts.size()));
                    m_argumentTexts.emplace_back();
                    ++markers;
                }
                else
                {
                    if (std::string::npos != argument.find("($"))
                    {
                        // A marker inside an expression: left as the application wrote it.
                        return false;
                    }
                    m_argumentTexts.push_back(argument);
                }
                if (')' == end)
                {
                    return true;
                }
            }
        }

        void ZEVQueryExecutor::SplitParamTypes(std::string const& in_modes, char in_separator)
        {
            m_paramModes.clear();
            m_numOutputParams = 0;
            std::string const inner = (in_modes.size() >= 2) ? in_modes.substr(1, in_modes.size() - 2) : std::string();
            std::size_t start = 0;
            while (start <= inner.size())
            {
                std::size_t end = inner.find(in_separator, start);
                if (std::string::npos == end)
                {
                    end = inner.size();
                }
                std::string const mode = inner.substr(start, end - start);
                if ("b" == mode)
                {
                    m_paramModes.push_back(ZEV_PARAM_INPUT_OUTPUT);
                    ++m_numOutputParams;
                }
                else if ("o" == mode)
                {
                    m_paramModes.push_back(ZEV_PARAM_OUTPUT);
                    ++m_numOutputParams;
                }
                else
                {
                    m_paramModes.push_back(ZEV_PARAM_INPUT);
                }
                start = end + 1;
            }
        }

        void ZEVQueryExecutor::SplitParamDataTypes(std::string const& in_types, char in_separator, bool in_stripBraces)
        {
            m_paramTypes.clear();
            std::string inner = in_types;
            if (in_stripBraces)
            {
                inner = (inner.size() >= 2) ? inner.substr(1, inner.size() - 2) : std::string();
            }
            if (inner.empty())
            {
                return;
            }
            std::size_t start = 0;
            while (start <= inner.size())
            {
                std::size_t end = inner.find(in_separator, start);
                if (std::string::npos == end)
                {
                    end = inner.size();
                }
                // Type numbers are 32-bit: a user type above 65,535 is an ordinary case.
                m_paramTypes.push_back(NumberConverter::ConvertStringToUInt32(inner.substr(start, end - start), true));
                start = end + 1;
            }
        }

        void ZEVQueryExecutor::BuildProcedureCallQuery(CallName const& in_name)
        {
            std::string text = "CALL ";
            for (std::size_t k = 0; k < in_name.m_written.size(); ++k)
            {
                text += in_name.m_written[k];
                text += (k + 1 < in_name.m_written.size()) ? "." : "(";
            }
            uint16_t marker = 1;
            bool firstWritten = true;
            for (std::size_t k = 0; (k < m_paramModes.size()) && (k < m_argumentTexts.size()); ++k)
            {
                if (ZEV_PARAM_OUTPUT == m_paramModes[k])
                {
                    continue;
                }
                if (!firstWritten)
                {
                    text += ",";
                }
                firstWritten = false;
                if ((k < m_argumentTexts.size()) && !m_argumentTexts[k].empty())
                {
                    text += m_argumentTexts[k];
                }
                else
                {
                    text += "($" + std::to_string(marker++) + ")";
                }
            }
            text += ");";
            m_serverText = text;
        }

        bool ZEVQueryExecutor::LookUp(std::string const& in_sql, ZEVParameterSet const& in_values,
                                      std::vector<std::vector<std::string>>& out_rows, kadro_wstring& out_error)
        {
            out_rows.clear();
            ZEVBoundParameters bound;
            bound.Convert(in_values, 0);
            ZEVClient& client = *m_client;
            client.CheckForValidExecutionNumber(m_executionNumber);
            client.CheckConnectionStatus();
            // Inside the application's transaction a failing look-up would abort it: a savepoint
            // takes the failure back.
            bool const inTransaction = (TRANS_INTRANS == PQtransactionStatus(client.GetPGConn()));
            if (inTransaction)
            {
                RunQuiet(client, std::string("SAVEPOINT ") + LOOKUP_SAVEPOINT, m_executionNumber);
            }
            std::unique_ptr<ZEVResultSet> found;
            bool failed = false;
            try
            {
                found.reset(ZEVParameterSender::ExecuteDirect(client, in_sql, bound, m_executionNumber, false));
            }
            catch (ErrorException const& e)
            {
                failed = true;
                out_error = e.HasMessageParams() ? e.GetMessageParams().front() : e.GetMessageKeyOrText();
            }
            pg_result* const rows = found ? found->GetServerResult() : nullptr;
            if ((nullptr != rows) && (RESULT_ROWS == PQresultStatus(rows)))
            {
                for (int row = 0; row < PQntuples(rows); ++row)
                {
                    out_rows.emplace_back();
                    for (int column = 0; column < PQnfields(rows); ++column)
                    {
                        out_rows.back().push_back(PQgetvalue(rows, row, column));
                    }
                }
            }
            found.reset();
            client.DiscardPendingResults(m_executionNumber);
            if (inTransaction)
            {
                if (failed)
                {
                    RunQuiet(client, std::string("ROLLBACK TO SAVEPOINT ") + LOOKUP_SAVEPOINT, m_executionNumber);
                }
                RunQuiet(client, std::string("RELEASE SAVEPOINT ") + LOOKUP_SAVEPOINT, m_executionNumber);
            }
            return !failed;
        }

        void ZEVQueryExecutor::AnalyseProcedureCall()
        {
            CallName name;
            std::string rest;
            if (!ParseProcedureCall(m_serverText, name, rest))
            {
                return;
            }
            std::string const& procedure = name.m_stored.back();
            bool const hasSchema = name.m_stored.size() >= 2;
            std::string const schema = hasSchema ? name.m_stored[name.m_stored.size() - 2] : std::string();
            m_procedureName = procedure;
            // The names travel as bound values: a quote in a name is only a quote.
            std::string const lookup =
                std::string("select proargmodes, proallargtypes, proargtypes from pg_proc_info p "
                            "LEFT JOIN pg_namespace n ON n.oid = p.pronamespace where "
                            "n.nspname = ") +
                (hasSchema ? "$2" : "current_schema()") + " and proname = $1";
            ZEVParameterSet values{ZEVParameterValue::Of(12, procedure)};
            if (hasSchema)
            {
                values.push_back(ZEVParameterValue::Of(12, schema));
            }
            std::vector<std::vector<std::string>> found;
            kadro_wstring error;
            if (!LookUp(lookup, values, found, error))
            {
                // The call still runs; what the look-up would have told is missing, and the
                // execution says so (and refuses to run where output parameters are wanted).
                m_procedureLookup = error;
                return;
            }
            std::size_t const rows = found.size();
            std::string modes;
            std::string allTypes;
            std::string types;
            if (1 == rows)
            {
                modes = found[0][0];
                allTypes = found[0][1];
                types = found[0][2];
            }
            else if (0 == rows)
            {
                m_procedureLookup = kadro_wstring("no procedure of that name was found");
            }
            if (rows > 1)
            {
                FailPrepare("There is more than one procedures of different argument types but share the same name.");
            }
            if (1 != rows)
            {
                return;
            }
            if (!ParseParamValues(rest))
            {
                if ((!modes.empty()) && (!allTypes.empty()))
                {
                    // A marker inside an expression: which argument is which output is unknown.
                    m_procedureLookup = kadro_wstring("its arguments could not be matched to its parameters");
                }
                return;
            }
            if ((!modes.empty()) && (!allTypes.empty()))
            {
                SplitParamTypes(modes, ',');
                SplitParamDataTypes(allTypes, ',', true);
                if (m_returnValueForm)
                {
                    if (m_numOutputParams > 1)
                    {
                        FailPrepare("Only one output parameter is allowed if the syntax {? = call "
                                    "procedure_name([parameter][,[parameter]]...)} is used.");
                    }
                    if ((!m_paramModes.empty()) && (ZEV_PARAM_INPUT == m_paramModes.front()))
                    {
                        FailPrepare("The OUT parameter has to be declared first in the stored procedure signature "
                                    "if the syntax {? = call procedure_name([parameter][,[parameter]]...)} is used.");
                    }
                }
                // Fewer arguments than parameters: the rest take their defaults, where the
                // procedure has them (the server decides).
                if (m_argumentTexts.size() > m_paramModes.size())
                {
                    FailPrepare("The number of parameters does not match the number of arguments of the stored "
                                "procedure. ");
                }
                BuildProcedureCallQuery(name);
            }
            else
            {
                SplitParamDataTypes(types, ' ', false);
            }
            std::vector<uint32_t> declared;
            for (uint16_t const position : m_markerMap)
            {
                declared.push_back((position < m_paramTypes.size()) ? m_paramTypes[position] : 0);
            }
            m_bound.SetDeclaredTypes(declared);
        }
    }
}
