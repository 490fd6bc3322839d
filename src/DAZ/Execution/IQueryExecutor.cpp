/*
 * Supplies default behaviour for a query executor: column metadata at prepare time, a walk over
 * the results, and neutral answers for parameters and reset. The default GetResults(Result&) puts
 * the executor's IResults into a ResultsWrapper, whose Next hands out one result after another and
 * then null. The wrapper only borrows the results there, so they must outlive the walk. The memory
 * of one deleted wrapper waits in an atomic slot, shared by all threads, for the next walk.
 */
#include "DAZ/IQueryExecutor.h"

#include "DAZ/IResult.h"
#include "DAZ/IResults.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <atomic>
#include <cstddef>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The walk over an executor's results that GetResults(Result&) hands out by default:
            /// the first Next stays on the current result, every later one moves on first.
            class ResultsWrapper : public IQueryExecutor::Results
            {
            public:
                // in_results may be null: the two count and parameter set queries then return
                // false and Next returns null. With in_ownsResults true the destructor deletes the
                // results, so nobody else may.
                ResultsWrapper(IResults* in_results, bool in_ownsResults) :
                    m_results(in_results), m_ownsResults(in_ownsResults), m_isStarted(false)
                {
                }

                // Every execution walks its results through one: the last one's memory serves the
                // next, so a statement's re-execution neither allocates nor frees it.
                static void* operator new(size_t in_size)
                {
                    // The spare block has exactly this size, so a larger derived class must not
                    // allocate through here.
                    KD_ASSERT(sizeof(ResultsWrapper) == in_size);
                    // The exchange takes the block and empties the slot in one step, so two
                    // threads cannot get the same one. Acquire pairs with the release in operator
                    // delete, so the last user is done with the memory before it is reused.
                    void* const spare = s_spare.m_memory.exchange(nullptr, std::memory_order_acquire);
                    return (nullptr != spare) ? spare : ::operator new(in_size);
                }

                static void operator delete(void* in_memory)
                {
                    void* expected = nullptr;
                    // Keeps the block only if the slot is empty. With two wrappers alive, the
                    // first one deleted fills the slot, and the second finds it taken and is freed
                    // normally.
                    if (!s_spare.m_memory.compare_exchange_strong(expected, in_memory, std::memory_order_release,
                                                                  std::memory_order_relaxed))
                    {
                        ::operator delete(in_memory);
                    }
                }

                ~ResultsWrapper() override
                {
                    if (m_ownsResults)
                    {
                        delete m_results;
                    }
                }

                bool GetResultsCount(uint64_t& out_count) override
                {
                    if (nullptr == m_results)
                    {
                        return false;
                    }
                    out_count = m_results->GetResultsCount();
                    return true;
                }

                bool GetSourceParameterSet(uint64_t& out_parameterSet) const override
                {
                    if (nullptr == m_results)
                    {
                        return false;
                    }
                    return m_results->GetSourceParameterSet(out_parameterSet);
                }

                IResult* Next(IWarningListener&, IParameterSetIter&, IParameterSetStatusSet&) override
                {
                    if (nullptr == m_results)
                    {
                        return nullptr;
                    }
                    // The short circuit keeps the first call from advancing. With the cursor on
                    // the first of two results, successive calls return the first, the second and
                    // then null; advancing at once would skip the first.
                    if (m_isStarted && !m_results->Next())
                    {
                        return nullptr;
                    }
                    m_isStarted = true;
                    return m_results->GetCurrentResult();
                }

            private:
                /// Memory of one walker, free for the next; whichever thread takes it owns it. Freed
                /// where static objects are destroyed (a program linking the layer); the driver library
                /// destroys none and stays loaded, so there the one block lives as long as the process.
                struct Spare
                {
                    std::atomic<void*> m_memory{nullptr};
                    ~Spare() { ::operator delete(m_memory.exchange(nullptr, std::memory_order_acquire)); }
                };
                static Spare s_spare;

                IResults* m_results;
                bool m_ownsResults;
                bool m_isStarted;
            };

            ResultsWrapper::Spare ResultsWrapper::s_spare;
        }

        // Null can mean no results object, no current result, or a current result that is not a
        // RESULT_SET, so callers must allow for it. Only the first two cases are traced.
        IColumns* IQueryExecutor::GetPrepareMetadata()
        {
            IResults* results = GetResults();
            if (nullptr == results)
            {
                KD_TRACE(1, "GetResults() returned NULL!");
                return nullptr;
            }
            IResult* current = results->GetCurrentResult();
            if (nullptr == current)
            {
                KD_TRACE(1, "GetResults()->GetCurrentResult() returned NULL!");
                return nullptr;
            }
            if (RESULT_SET != current->GetResultType())
            {
                return nullptr;
            }
            return current->GetSelectColumns();
        }

        void IQueryExecutor::UpdateParameters(IParameterModifier&) {}

        // Reports RESULT_NONE whatever the executor holds; the caller learns of results by walking
        // them. Passing false leaves the results with the executor, while true would delete them
        // along with the wrapper.
        AutoPtr<IQueryExecutor::Results> IQueryExecutor::GetResults(Result& out_result)
        {
            out_result = RESULT_NONE;
            return AutoPtr<Results>(new ResultsWrapper(GetResults(), false));
        }

        DAZPushedParamMode IQueryExecutor::GetPushedParamMode()
        {
            return DAZ_PUSHED_PARAM_MODE_NONE;
        }

        // Matches the DAZ_PUSHED_PARAM_MODE_NONE reported above: with no pushed parameters there
        // is no next one to ask for, so a call is an error. An executor that reports another mode
        // needs its own version.
        bool IQueryExecutor::GetNextPushedParamRequested(uint64_t&, uint16_t&)
        {
            KDTHROW(InvalidOperationException(SupportError(KD_ERR_INVALID_OPR),
                                              LocalizableStringVecBuilder(3)
                                                  .AddParameter(KDN_NARROW_PARAM("GetNextPushedParamRequested"))
                                                  .AddParameter(KDN_NARROW_PARAM("IQueryExecutor"))
                                                  .AddParameter(KDN_LINE_PARAM(__LINE__))
                                                  .GetParameters()));
        }

        bool IQueryExecutor::LimitsByColumnSize(uint16_t)
        {
            return true;
        }

        void IQueryExecutor::Reset() {}
    }
}
