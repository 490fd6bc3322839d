/*
 * Runs a list of SQL statements one after another and collects a row count or an error list for
 * each. ExecuteBatch prepares a fresh engine and executor for every statement, Execute runs it
 * with one empty parameter set, and ReadOutcome classifies what came back. Errors posted during a
 * run gather in an intercepting listener, which is attached for the whole batch and shared by its
 * statements. A query that does not fit a batch, such as one with parameters or a result set,
 * throws and ends the batch without a result.
 */
#include "DAZ/IStatement.h"

#include "BatchResult.h"
#include "EmptyParameterSets.h"
#include "InterceptingWarningListener.h"

#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/DAZException.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDataEngine.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/StatementLexer.h"
#include "Tools/KadroTrace.h"

#include <string>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            char const NAMESPACE_FIELD[] = "Kadro::DAZ";
            char const CLASS_FIELD[] = "IStatement";
            char const FUNCTION_FIELD[] = "ExecuteBatch";

            /// What one statement of the batch gave.
            struct StatementOutcome
            {
                BatchResult::EntryKind kind;
                // The count for KNOWN_ROWCOUNT, otherwise 0.
                uint64_t rowCount;
            };

            // Runs one prepared query. Pushed parameter data is finalized before execution in the
            // other modes but after it in streaming mode, where the executor may ask for data once
            // execution has started.
            void Execute(IQueryExecutor& io_executor, InterceptingWarningListener& io_listener,
                         EmptyParamSetIter& io_inputs, EmptyParamSetIter& io_outputs,
                         EmptyParamSetStatusSet& io_statuses)
            {
                // A batch has no parameter values to supply, so such a query is refused before it
                // is executed.
                if (0 != io_executor.GetNumParams())
                {
                    KDTHROW(DAZException(kadro_wstring("ExecuteBatchParameters")));
                }
                if (DAZ_PUSHED_PARAM_MODE_STREAMING != io_executor.GetPushedParamMode())
                {
                    io_executor.FinalizePushedParamData();
                    io_executor.Execute(&io_listener, &io_inputs, &io_outputs, &io_statuses);
                    return;
                }
                io_executor.Execute(&io_listener, &io_inputs, &io_outputs, &io_statuses);
                uint64_t parameterSet = 0;
                uint16_t parameter = 0;
                // The query has no parameters, so a request for the next one breaks the executor's
                // contract.
                if (io_executor.GetNextPushedParamRequested(parameterSet, parameter))
                {
                    KD_ABORT("A query without parameters may not return true from "
                             "IQueryExecutor::GetNextPushedParamRequested()");
                }
                io_executor.FinalizePushedParamData();
            }

            // Turns the executor's results into one outcome and insists on exactly one result, a
            // row count. Listener and status have to agree: posted errors require
            // DAZ_PARAMSET_ERROR, and without them the status may be neither unused nor an error.
            StatementOutcome ReadOutcome(IQueryExecutor& io_executor, InterceptingWarningListener& io_listener,
                                         EmptyParamSetIter& io_outputs, EmptyParamSetStatusSet& io_statuses)
            {
                IQueryExecutor::Result verdict = IQueryExecutor::RESULT_NONE;
                AutoPtr<IQueryExecutor::Results> results = io_executor.GetResults(verdict);
                KD_ASSERT(!results.IsNull());
                // This call is given the listener and the statuses and may still write to them, so
                // both are examined only after it returns.
                IResult* result = results->Next(io_listener, io_outputs, io_statuses);
                if (nullptr == result)
                {
                    KDTHROW(DAZException(kadro_wstring("ExecuteBatchNoResults")));
                }
                if (ROW_COUNT != result->GetResultType())
                {
                    KDTHROW(DAZException(kadro_wstring("ExecuteBatchResultSet")));
                }

                StatementOutcome outcome = {BatchResult::UNKNOWN_ROWCOUNT, 0};
                {
                    // Status and posted errors are compared under the listener's lock, so that no
                    // error can be added in between. The inner block releases the lock before the
                    // second Next, which is given the listener again.
                    CriticalSectionGuard guard(io_listener.GetLock());
                    DAZParamSetStatus const status = io_statuses.GetStatus(1);
                    if (!io_listener.HasErrors())
                    {
                        if (status > DAZ_PARAMSET_ERROR)
                        {
                            KD_ABORT("Invalid enum value %ld", static_cast<long>(status));
                        }
                        if (DAZ_PARAMSET_UNUSED == status)
                        {
                            KD_ABORT("The only parameter set was unused!");
                        }
                        if (DAZ_PARAMSET_ERROR == status)
                        {
                            // An error status without a posted error leaves nothing to record in
                            // the batch, so a general exception takes its place.
                            KDTHROW(DAZException(kadro_wstring("ExecuteBatchUnknownError")));
                        }
                        KD_TRACE(4, "%d", static_cast<int>(status));
                        uint64_t count = 0;
                        // If the result knows no count, the outcome stays UNKNOWN_ROWCOUNT with 0.
                        if (result->GetRowCount(count))
                        {
                            outcome.kind = BatchResult::KNOWN_ROWCOUNT;
                            outcome.rowCount = count;
                        }
                    }
                    else
                    {
                        if (DAZ_PARAMSET_ERROR != status)
                        {
                            KD_ABORT("Assertion Failed: %s", "DAZ_PARAMSET_ERROR == in_paramSetStatusSet.GetStatus(1)");
                        }
                        outcome.kind = BatchResult::ERRORS;
                    }
                }
                // The batch has room for one entry per statement, so a second result cannot be
                // recorded.
                if (nullptr != results->Next(io_listener, io_outputs, io_statuses))
                {
                    KDTHROW(DAZException(kadro_wstring("ExecuteBatchMultipleResults")));
                }
                return outcome;
            }
        }

        // The listener is created by the first ExecuteBatch. Until then the pointer is null, which
        // the delete in the destructor accepts.
        IStatement::IStatement() : m_interceptingListener(nullptr) {}

        IStatement::~IStatement()
        {
            delete m_interceptingListener;
        }

        // Returns one entry for each statement that was run, in order. If the second of three
        // fails, the result has two entries when stopping on errors and three when not. An empty
        // list gives a finished result whose first MoveNext returns BATCH_END.
        AutoPtr<IBatchResult> IStatement::ExecuteBatch(std::vector<kadro_wstring> const& in_statements)
        {
            AutoPtr<BatchResult> batch(new BatchResult(in_statements.size()));

            IConnection* connection = GetParentConnection();
            // Only the lowest bit counts: 1 and 3 stop at the first error, 0 and 2 do not.
            bool const stopOnError = 0 != (connection->GetProperty(DAZ_CONN_STOP_ON_ERROR)->GetUInt32Value() & 1);
            IDriver* driver = connection->GetParentEnvironment()->GetParentDriver();
            bool const translate = 1 == driver->GetProperty(DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE)->GetInt32Value();
            bool const logQueries = 4 == driver->GetProperty(DAZ_DRIVER_PROP_LOG_STATEMENT_TEXT)->GetInt32Value();
            ILogger* log = GetLog();

            // Kept in the statement for later batches instead of being built for each one.
            if (nullptr == m_interceptingListener)
            {
                m_interceptingListener = new InterceptingWarningListener(*this);
            }
            InterceptingWarningListener& listener = *m_interceptingListener;
            // From here on each way out has to pass Detach, hence the catch-all below.
            listener.Attach();
            try
            {
                for (size_t i = 0; i < in_statements.size(); ++i)
                {
                    // A copy, because translation replaces the text and the caller's list is
                    // const.
                    kadro_wstring text = in_statements[i];
                    // Statement text may carry passwords and keys: it is written only at Debug level, with
                    // the constants after credential words masked.
                    if (translate)
                    {
                        std::string const before = StatementLexer::ForLog(text);
                        KD_TRACE(4, "Query before IConnection::ToNativeSql: %s", before.c_str());
                        if (nullptr != log)
                        {
                            log->LogDebug(NAMESPACE_FIELD, CLASS_FIELD, FUNCTION_FIELD,
                                          "Query before IConnection::ToNativeSql: %s", before.c_str());
                        }
                        kadro_wstring native;
                        connection->ToNativeSQL(text, native);
                        text = native;
                    }
                    if (logQueries)
                    {
                        std::string const query = StatementLexer::ForLog(text);
                        KD_TRACE(4, "Executing query: %s", query.c_str());
                        if (nullptr != log)
                        {
                            log->LogDebug(NAMESPACE_FIELD, CLASS_FIELD, FUNCTION_FIELD, "Executing query: %s",
                                          query.c_str());
                        }
                    }

                    StatementOutcome outcome;
                    {
                        // The inner block ends the query before its outcome is recorded. Locals
                        // are destroyed in reverse order, so the iterators and statuses go first,
                        // then the executor, then the engine that prepared it.
                        AutoPtr<IDataEngine> engine = CreateDataEngine();
                        engine->SetDirectExecute();
                        AutoPtr<IQueryExecutor> executor = engine->Prepare(text);
                        EmptyParamSetStatusSet statuses;
                        EmptyParamSetIter inputs;
                        EmptyParamSetIter outputs;
                        Execute(*executor, listener, inputs, outputs, statuses);
                        outcome = ReadOutcome(*executor, listener, outputs, statuses);
                    }

                    // The casts match the format: %d needs an int and %llu an unsigned long long,
                    // whatever the types of the index and the count.
                    KD_TRACE(4, "Result for statement %d is %s(%llu)", static_cast<int>(i),
                             BatchResult::ResultToString(outcome.kind),
                             static_cast<unsigned long long>(outcome.rowCount));
                    if (nullptr != log)
                    {
                        log->LogDebug(NAMESPACE_FIELD, CLASS_FIELD, FUNCTION_FIELD,
                                      "Result for statement %d is %s(%llu)", static_cast<int>(i),
                                      BatchResult::ResultToString(outcome.kind),
                                      static_cast<unsigned long long>(outcome.rowCount));
                    }

                    bool stop = false;
                    if (BatchResult::ERRORS == outcome.kind)
                    {
                        CriticalSectionGuard guard(listener.GetLock());
                        // Errors are taken out before the next statement runs, since ReadOutcome
                        // goes by HasErrors and would count leftovers against that statement.
                        batch->AddErrors(listener.TakeErrors());
                        stop = stopOnError;
                    }
                    else
                    {
                        batch->AddRowCount(BatchResult::KNOWN_ROWCOUNT == outcome.kind, outcome.rowCount);
                    }
                    listener.Flush();
                    // Tested only after the entry is recorded and the listener flushed, so the
                    // failing statement is the last entry of the result.
                    if (stop)
                    {
                        break;
                    }
                }
            }
            catch (...)
            {
                // Errors still held go back to the statement's own listener; the partial result goes.
                listener.Detach();
                throw;
            }
            listener.Detach();
            // Puts the cursor before the first entry, without which MoveNext may not be called.
            // Detach then passes ownership to the returned pointer.
            batch->Finish();
            return AutoPtr<IBatchResult>(batch.Detach());
        }
    }
}
