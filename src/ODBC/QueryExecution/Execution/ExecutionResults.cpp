/*
 * Presents the outcome of one execution as a forward-only walk over results, where leading row
 * counts of 0 are replayed from a small cache and the rest come straight from the data store
 * executor. CacheRowcountResults must run first: it pulls results until one is worth stopping at,
 * then hands the executor's results to the adapter together with that current result. After that,
 * Next empties the cache before it moves the adapter, and GetCurrentResult follows the same order.
 * When the adapter runs out, the processed-parameter count it saved is written to the application,
 * provided publishing was requested.
 */
#include "QueryExecution/Execution/ExecutionResults.h"

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "QueryExecution/Parameters/OutputParamSetIter.h"
#include "QueryExecution/Parameters/ParameterSetStatusSet.h"
#include "Statement/Statement.h"

#include "DAZ/DAZResultTypes.h"
#include "DAZ/IResult.h"
#include "Support/CriticalSection.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/SupportException.h"
#include "Tools/KadroTrace.h"

#include <algorithm>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AutoPtr;
        using Support::CriticalSectionGuard;

        void StoreParamsProcessed(Statement& in_statement, uint64_t in_count)
        {
            // With no IPD, or no pointer in its header, the count is dropped silently.
            ImplParamDescriptor* ipd = in_statement.GetIPD();
            uint64_t* processed = (nullptr == ipd) ? nullptr : ipd->GetHeader().GetRowsProcessedPtr();
            if (nullptr != processed)
            {
                *processed = in_count;
            }
        }

        namespace
        {
            /// Records a result in the diagnostics header.
            void OnNewResult(DiagManager& io_diagnostics, DAZ::IResult& in_result, bool in_withCursorRowCount)
            {
                // The row count is asked for only when the result is a row count or the caller
                // wants one for cursors too; otherwise it is reported as unknown. The result's
                // code, description and type are recorded either way.
                DAZ::ExecutedSQLInfo const& info = in_result.GetExecutedSQLInfo();
                uint64_t count = 0;
                bool const known = (in_withCursorRowCount || (DAZ::ROW_COUNT == in_result.GetResultType())) &&
                                   in_result.GetRowCount(count);
                io_diagnostics.OnNewResultInfo(info.GetCode(), info.GetDescription(), known, count,
                                               static_cast<int>(in_result.GetResultType()));
            }

            // Takes the line from the caller so that the error names the Reset that was refused,
            // not this helper.
            [[noreturn]] void RefuseReset(int in_line)
            {
                KDTHROW(Support::InvalidOperationException(Support::SupportError(Support::KD_ERR_INVALID_OPR),
                                                           KDN_LOCALIZABLE_STRING_VEC3(KDN_NARROW_PARAM("Reset"),
                                                                                       KDN_NARROW_PARAM(__FILE__),
                                                                                       KDN_LINE_PARAM(in_line))));
            }
        }

        IQueryExecutorResultsToIResults::IQueryExecutorResultsToIResults(
            AutoPtr<DAZ::IQueryExecutor::Results> in_results, Support::IWarningListener& in_listener,
            ParameterSetStatusSet& in_statuses, OutputParamSetIter& in_outputs, Statement& in_statement,
            DAZ::IResult* in_current, uint64_t* in_savedProcessed) :
            m_results(std::move(in_results)),
            m_listener(in_listener), m_statuses(in_statuses), m_outputs(in_outputs), m_statement(in_statement),
            m_current(in_current), m_savedProcessed(in_savedProcessed)
        {
        }

        IQueryExecutorResultsToIResults::~IQueryExecutorResultsToIResults() {}

        DAZ::IResult* IQueryExecutorResultsToIResults::GetCurrentResult()
        {
            return m_current;
        }

        // False without asking anyone when there are no executor results.
        bool IQueryExecutorResultsToIResults::GetSourceParameterSet(uint64_t& out_index) const
        {
            return !m_results.IsNull() && m_results->GetSourceParameterSet(out_index);
        }

        uint64_t IQueryExecutorResultsToIResults::GetResultsCount()
        {
            uint64_t count = 0;
            if (!m_results.IsNull() && m_results->GetResultsCount(count))
            {
                return count;
            }
            return 1;
        }

        bool IQueryExecutorResultsToIResults::Next()
        {
            // A null current result marks the end, so further calls don't ask the executor again;
            // they only store the processed count once more and answer false.
            if (nullptr != m_current)
            {
                AppDescriptor* apd = m_statement.GetAPD();
                ImplParamDescriptor* ipd = m_statement.GetIPD();
                // Both guards last to the end of this block, so they cover attaching the
                // descriptors, the executor's move and the detaching. Keep the order APD, then
                // IPD: taking the two in opposite orders on different threads can deadlock.
                CriticalSectionGuard apdLock(apd->GetLock());
                CriticalSectionGuard ipdLock(ipd->GetLock());
                m_outputs.UpdateAPD(apd);
                m_statuses.UpdateStatusArrayPtr(*ipd);
                try
                {
                    // If this throws, the assignment doesn't happen and m_current keeps the result
                    // it had before the call.
                    m_current = m_results->Next(m_listener, m_outputs, m_statuses);
                }
                catch (...)
                {
                    KD_TRACE(1, "Rethrowing current exception");
                    // The output iterator must let go of the APD on this path as well, while the
                    // lock is still held; otherwise it would keep a descriptor it is meant to use
                    // only during the move.
                    m_outputs.UpdateAPD(nullptr);
                    throw;
                }
                m_outputs.UpdateAPD(nullptr);
                if (nullptr != m_current)
                {
                    return true;
                }
            }
            // Reached both when the executor has just ended and when it had ended before; the
            // owner reads this value after Next answers false.
            if (nullptr != m_savedProcessed)
            {
                *m_savedProcessed = m_statuses.GetParamsProcessed();
            }
            return false;
        }

        void IQueryExecutorResultsToIResults::Reset()
        {
            RefuseReset(__LINE__);
        }

        // The row-count base is built with 0, which lets this one object stand for every cached
        // count; only m_info changes between them.
        ExecutionResults::ExecutionResults(Statement& in_statement) :
            DAZ::DAZSimpleRowCountResult(0), m_statement(in_statement), m_savedProcessed(0), m_state(STATE_EXHAUSTED),
            m_publishOnExhaustion(false)
        {
        }

        ExecutionResults::~ExecutionResults() {}

        void ExecutionResults::Restart()
        {
            m_adapter.reset();
            // m_info is read only while a cached count is current, which sets it first.
            m_cached.clear();
            // Cleared after m_cached, whose entries point at strings held in this set.
            m_descriptions.clear();
            m_savedProcessed = 0;
            m_state = STATE_EXHAUSTED;
            m_publishOnExhaustion = false;
        }

        // Expects an empty cache, as in a new or restarted object, because an empty m_cached is
        // how the loop recognises the first result. For example, counts 0, 0, 5 leave two cached
        // entries and the 5 as current, and the answer is true; counts 0, 0 alone leave two
        // entries, STATE_EXHAUSTED and false.
        bool ExecutionResults::CacheRowcountResults(AutoPtr<DAZ::IQueryExecutor::Results> in_results,
                                                    Support::IWarningListener& in_listener,
                                                    ParameterSetStatusSet& in_statuses, OutputParamSetIter& in_outputs,
                                                    bool in_withCursorRowCount)
        {
            DiagManager& diagnostics = m_statement.GetDiagManager();
            DAZ::IResult* current = nullptr;
            while (true)
            {
                DAZ::IResult* result = in_results->Next(in_listener, in_outputs, in_statuses);
                if (nullptr == result)
                {
                    if (m_cached.empty())
                    {
                        // The executor produced nothing at all, so the diagnostics are told that
                        // instead of receiving a first result.
                        diagnostics.OnNoResult();
                    }
                    // Checks that the executor stays at its end: a result after a null one aborts.
                    DAZ::IResult* again = in_results->Next(in_listener, in_outputs, in_statuses);
                    if (nullptr != again)
                    {
                        KD_ABORT("Should have no more results once Next() returns NULL.");
                    }
                    break;
                }
                if (m_cached.empty())
                {
                    // Only the first result gets here with an empty cache, since any result that
                    // isn't cached ends the loop.
                    OnNewResult(diagnostics, *result, in_withCursorRowCount);
                }
                if (DAZ::ROW_COUNT != result->GetResultType())
                {
                    KD_ASSERT(DAZ::RESULT_SET == result->GetResultType());
                    current = result;
                    break;
                }
                uint64_t count = 0;
                // A count the executor can't tell is treated like a nonzero one and stops the
                // walk; only a known 0 is cached.
                if (!result->GetRowCount(count) || (0 != count))
                {
                    current = result;
                    break;
                }
                DAZ::ExecutedSQLInfo const& info = result->GetExecutedSQLInfo();
                // Set elements keep their address as others are inserted, so the pointer stays
                // valid, and equal descriptions share one string.
                Support::kadro_wstring const& description = *m_descriptions.insert(info.GetDescription()).first;
                m_cached.push_back(CachedResult{&description, info.GetCode()});
            }

            // Built even when no result is current, so that GetResultsCount can still ask the
            // executor. The results are moved only now because the loop above needed them.
            m_adapter.emplace(std::move(in_results), in_listener, in_statuses, in_outputs, m_statement, current,
                              &m_savedProcessed);
            // The first cached result is served first.
            std::reverse(m_cached.begin(), m_cached.end());
            // Must follow the reversal: the back entry is now the earliest count, and removing
            // entries from the back is cheap.
            SetInfoFromLastCached();
            m_state = (nullptr != current) ? STATE_CURRENT : STATE_EXHAUSTED;
            return nullptr != current;
        }

        // Leaves m_info untouched when the cache is empty.
        void ExecutionResults::SetInfoFromLastCached()
        {
            if (m_cached.empty())
            {
                return;
            }
            CachedResult const& last = m_cached.back();
            m_info = DAZ::ExecutedSQLInfo(last.code, *last.description);
        }

        // Works once per request: the flag is cleared after the store, so a later call does
        // nothing until SetPublishOnExhaustion sets it again.
        void ExecutionResults::PublishProcessedCount(uint64_t in_count)
        {
            if (!m_publishOnExhaustion)
            {
                return;
            }
            StoreParamsProcessed(m_statement, in_count);
            m_publishOnExhaustion = false;
        }

        DAZ::IResult* ExecutionResults::GetCurrentResult()
        {
            if (!m_cached.empty())
            {
                // The same pointer is returned for each cached count, so a caller holding it sees
                // the information change after Next.
                return this;
            }
            return ((STATE_CURRENT == m_state) && m_adapter) ? m_adapter->GetCurrentResult() : nullptr;
        }

        bool ExecutionResults::GetSourceParameterSet(uint64_t& out_index) const
        {
            return m_adapter && m_adapter->GetSourceParameterSet(out_index);
        }

        uint64_t ExecutionResults::GetResultsCount()
        {
            // Answers 1 while no adapter has been built.
            return m_adapter ? m_adapter->GetResultsCount() : 1;
        }

        bool ExecutionResults::Next()
        {
            if (!m_cached.empty())
            {
                m_cached.pop_back();
                if (!m_cached.empty())
                {
                    SetInfoFromLastCached();
                    return true;
                }
                // The last cached count is gone, and the adapter already stands on the result that
                // stopped the walk. It is reported without moving the adapter, which would skip
                // it. With counts 0, 0, 5 the first call moves to the second 0, the next one
                // reaches the 5, and the one after that advances the executor.
                return STATE_CURRENT == m_state;
            }
            // STATE_CURRENT is set only once the adapter exists, so this check also guards the use
            // of m_adapter below.
            if (STATE_CURRENT != m_state)
            {
                return false;
            }
            if (m_adapter->Next())
            {
                return true;
            }
            m_state = STATE_EXHAUSTED;
            // The adapter filled m_savedProcessed just before it answered false.
            PublishProcessedCount(m_savedProcessed);
            return false;
        }

        void ExecutionResults::Reset()
        {
            RefuseReset(__LINE__);
        }

        DAZ::ExecutedSQLInfo const& ExecutionResults::GetExecutedSQLInfo() const
        {
            // Describes the cached count being served; once the cache is used up it still holds
            // the last one's values.
            return m_info;
        }
    }
}
