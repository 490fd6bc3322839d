#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVQueryExecutorDetail.h"
#include "DataEngine/ZEVQueryExecutorSettings.h"

#include "Core/ZEVAutoNotificationProcessor.h"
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
        // The executor's parameter arrays: one statement per set, or an INSERT of many sets rewritten
        // into multi-row statements whose text is made and prepared once per size.
        using namespace QueryExecutorDetail;

        void ZEVQueryExecutor::Execute(std::vector<ZEVParameterSet> const& in_sets,
                                       std::vector<DAZParamSetStatus>& out_statuses)
        {
            // Every status starts unused before anything can fail. A statement's executions keep
            // the vector: of as many sets as the last time it is only refilled.
            std::size_t const setCount = std::max<std::size_t>(in_sets.size(), 1);
            if (out_statuses.size() == setCount)
            {
                std::fill(out_statuses.begin(), out_statuses.end(), DAZ_PARAMSET_UNUSED);
            }
            else
            {
                out_statuses.assign(setCount, DAZ_PARAMSET_UNUSED);
            }
            Trace("Execute");
            m_setErrors.clear();
            if (m_describedInFlight && (nullptr == m_description) && (in_sets.size() >= 2))
            {
                // Every row is weighed against the context before any goes, as after a preparation.
                bool const executed = m_preparedOnServer;
                try
                {
                    DescribeText();
                }
                catch (...)
                {
                    // Nothing ran: the connection's other statements may use the session again.
                    AbandonDescription(true, executed);
                    throw;
                }
            }
            if ((in_sets.size() >= 2) && (in_sets.size() <= MAX_MULTI_ROW_SETS) &&
                ExecuteWithMultipleParamSetInsert(in_sets, out_statuses))
            {
                return;
            }
            m_results.Clear();
            m_results.SetSession(m_client, m_executionNumber);
            // One set without values, made once: a text without parameters runs once.
            static std::vector<ZEVParameterSet> const s_noParameters(1);
            std::vector<ZEVParameterSet> const& sets = in_sets.empty() ? s_noParameters : in_sets;
            // Several sets, or a batch that runs statement by statement, send again while earlier
            // results are still to be read: each result is read whole and kept, so every set's
            // rows and every statement's results stay readable, in order, through SQLMoreResults.
            // A batch without values goes as one text, its results read as they come.
            bool const batchWithValues = !m_batch.empty() && !in_sets.empty();
            bool const hold = (sets.size() > 1) || batchWithValues;
            ZEVExecutionSettings settings(*m_client, m_executionNumber);
            if (hold)
            {
                // A session is not held whole when its execution claims it: giving it back undid that.
                settings.HoldResults(true);
            }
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
                        // The function object holds one reference, small enough to need no allocation.
                        auto const send = [&] { return SendOneSet(sets[n], settings); };
                        CollectResults(SendRetryingUntyped(sets[n], [&send] { return send(); }), !hold);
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
                        if (m_client->HoldsResults() || !HasRowResult(m_results))
                        {
                            settings.GiveBack();
                        }
                        throw;
                    }
                    m_setErrors.emplace_back(n, e);
                }
            }
            if (m_client->HoldsResults() || !HasRowResult(m_results))
            {
                // Every result has been read (the rows, when kept, are in memory): the session is
                // free for the connection's other statements, though this one's rows and counts are
                // still to be walked.
                m_client->GiveBack(m_executionNumber);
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
                ODBCEscaper escaper(m_backslashEscapes);
                ZEVReplacer replacer;
                replacer.SetParameterReplacer(false);
                kadro_wstring const analysed = escaper.Apply(replacer, m_statementText);
                // Read with the setting the text was prepared under, as every other reading of it.
                m_parser.ProcessStatement(analysed, m_backslashEscapes);
                if (m_parser.HasRepeatableRow())
                {
                    int32_t const open = m_parser.GetIndexOfFirstOpenBracketAfterInsertValues();
                    int32_t const close = m_parser.GetIndexOfFirstCloseBracketAfterInsertValues();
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
                    if (m_contextTypes.size() == in_sets[in_first + r].size())
                    {
                        // Each row's values weighed against its own markers' context.
                        m_bound.LeaveToContext(m_contextTypes, position);
                    }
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
                    // An insert refused before it was sent (its values too long for one message
                    // together) aborted nothing, inside a transaction or not.
                    TransactionStatusType const status = PQtransactionStatus(m_client->GetPGConn());
                    bool const aborted = (TRANS_IDLE != status) && (TRANS_INTRANS != status);
                    if ((1 == rows) || aborted)
                    {
                        // Inside the application's transaction the failure aborted it: the rows
                        // of this query are not in, and the later ones cannot go in.
                        std::fill(out_statuses.begin() + first, out_statuses.begin() + first + rows,
                                  DAZ_PARAMSET_ERROR);
                        m_setErrors.emplace_back(first, e);
                        if (aborted)
                        {
                            break;
                        }
                        continue;
                    }
                }
                // A failed insert that left nothing behind: its sets run one by one, so that each
                // gets the status of its own row.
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
            m_client->GiveBack(m_executionNumber);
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
            ODBCEscaper escaper(m_backslashEscapes);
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
            auto const parse = [&]
            {
                name = m_statementName.Get() + "-" + std::to_string(++m_keptCount);
                ZEVParameterSender::Parse(*m_client, in_sql, name, m_bound.Count(), m_bound.Types(), m_executionNumber);
                std::string const evicted = m_client->KeepStatement(key, name);
                if (!evicted.empty())
                {
                    m_client->CloseStatement(evicted);
                }
            };
            auto const run = [&]
            { return ZEVParameterSender::RunPreparedWithValues(*m_client, name, m_bound, m_executionNumber); };
            if (m_client->FindKeptStatement(key, name))
            {
                // The session forgets it (by its name) when the server no longer holds it.
                return RunKeptStatement(
                    *m_client, name, run, [] {}, parse);
            }
            parse();
            return run();
        }
    }
}
