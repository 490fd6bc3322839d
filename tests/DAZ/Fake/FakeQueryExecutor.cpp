/*
 * Plays back one scripted query as if it were a prepared statement. Two sets of results are built
 * from the same script: one describes the columns and stays put, the other is handed out and
 * replaced at the end of each Execute. Execute first enters the script, then posts the
 * diagnostics, marks the parameter sets and renews the results. Cancellation is read from two
 * atomic flags, the executor's own and the statement's, and the result sets made here consult the
 * same check.
 */
#include "FakeQueryExecutor.h"

#include "FakeConnection.h"
#include "FakeResultSet.h"
#include "FakeStatement.h"

#include "DAZ/DAZSimpleRowCountResult.h"
#include "DAZ/IColumns.h"
#include "DAZ/IParameterManager.h"
#include "DAZ/IParameterSet.h"
#include "DAZ/IParameterSetStatusSet.h"
#include "DAZ/IParameterSource.h"
#include "Support/IWarningListener.h"

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    namespace
    {
        /// A row count that tells the kind of statement it came from.
        class FakeRowCountResult : public DAZSimpleRowCountResult
        {
        public:
            FakeRowCountResult(uint64_t in_rowCount, ExecutedSQLInfo const& in_info) :
                DAZSimpleRowCountResult(in_rowCount), m_info(in_info)
            {
            }

            // Overridden so that the statement information comes from the script's result entry.
            ExecutedSQLInfo const& GetExecutedSQLInfo() const override { return m_info; }

        private:
            ExecutedSQLInfo const m_info;
        };
    }

    FakeQueryExecutor::FakeQueryExecutor(FakeStatement& in_statement, FakeQuery const& in_script,
                                         std::string const& in_sql) :
        m_statement(in_statement),
        m_script(in_script), m_sql(in_sql), m_canceled(false), m_nextPushedRequest(0)
    {
        MakeResults();
        // The description is a separate set because GetPrepareMetadata returns pointers into it,
        // while Execute replaces m_results. With describesWhenAsked it stays null until Describe
        // is called.
        if (!m_script.describesWhenAsked)
        {
            m_description = NewResults();
        }
    }

    FakeQueryExecutor::~FakeQueryExecutor() {}

    bool FakeQueryExecutor::IsCanceled() const
    {
        // ClearCancel resets only the first flag, so a cancelled statement still counts as
        // cancelled here until its own flag is cleared.
        return m_canceled.load() || m_statement.CanceledFlag().load();
    }

    void FakeQueryExecutor::MakeResults()
    {
        m_results = NewResults();
    }

    AutoPtr<DAZResults> FakeQueryExecutor::NewResults()
    {
        AutoPtr<DAZResults> results(new DAZResults());
        for (FakeResult const& result : m_script.results)
        {
            if (result.isResultSet)
            {
                // The lambda captures this executor, so the result set may use it only while the
                // executor exists.
                results->AddResult(
                    new FakeResultSet(*m_statement.GetFakeConnection(), result, [this] { return IsCanceled(); }));
            }
            else
            {
                results->AddResult(new FakeRowCountResult(result.rowCount, result.executedSQLInfo));
            }
        }
        return results;
    }

    void FakeQueryExecutor::Describe()
    {
        // Makes repeated calls harmless: a deferred description is built and recorded once, and
        // one built by the constructor is not recorded at all.
        if (!m_description.IsNull())
        {
            return;
        }
        Script().Enter("QueryExecutor::Describe");
        m_description = NewResults();
    }

    IColumns* FakeQueryExecutor::GetPrepareMetadata()
    {
        Describe();
        IResult* const first = m_description->GetCurrentResult();
        // Null when the script has no results or starts with a row count, since neither has
        // columns to describe.
        return ((nullptr != first) && (RESULT_SET == first->GetResultType())) ? first->GetSelectColumns() : nullptr;
    }

    bool FakeQueryExecutor::IsDescriptionDeferred()
    {
        return m_description.IsNull();
    }

    void FakeQueryExecutor::CancelExecute()
    {
        Script().Record("QueryExecutor::CancelExecute");
        m_canceled = true;
    }

    void FakeQueryExecutor::ClearCancel()
    {
        Script().Record("QueryExecutor::ClearCancel");
        m_canceled = false;
    }

    void FakeQueryExecutor::PopulateParameters(IParameterManager* in_manager)
    {
        Script().Enter("QueryExecutor::PopulateParameters");
        // Registering parameters therefore also ends a deferred description, and
        // IsDescriptionDeferred returns false afterwards.
        Describe();
        for (uint16_t parameter = 1; parameter <= m_script.parameterCount; ++parameter)
        {
            IParameterSource* const source = in_manager->RegisterParameter(parameter);
            // Parameter numbers start at 1, the type list at 0. With three parameters and two
            // types, parameters 1 and 2 take entries 0 and 1, and parameter 3 keeps whatever type
            // registration gave it.
            if (parameter <= m_script.parameterTypes.size())
            {
                source->SetSQLType(m_script.parameterTypes[parameter - 1]);
            }
        }
    }

    void FakeQueryExecutor::PushParamData(uint64_t in_parameterSet, IParameterSource*)
    {
        Script().Enter("QueryExecutor::PushParamData");
        // Only the set's index is kept; the pushed value itself is not read.
        m_pushedSets.push_back(in_parameterSet);
    }

    void FakeQueryExecutor::FinalizePushedParamData()
    {
        Script().Enter("QueryExecutor::FinalizePushedParamData");
    }

    void FakeQueryExecutor::Execute(IWarningListener* in_listener, IParameterSetIter* in_inputs, IParameterSetIter*,
                                    IParameterSetStatusSet* in_statuses)
    {
        // The cancel check goes along so that a scripted wait can end early.
        Script().Enter("QueryExecutor::Execute", [this] { return IsCanceled(); });

        bool postedError = false;
        // Diagnostics go out in script order. Posting an error does not throw here; it is
        // remembered for the default status below.
        for (FakePost const& post : m_script.posts)
        {
            ErrorException diagnostic(post.diagnostic);
            if (post.isError)
            {
                postedError = true;
                in_listener->PostError(diagnostic);
            }
            else if (diagnostic.HasCustomState())
            {
                in_listener->PostWarning(diagnostic, diagnostic.GetCustomState());
            }
            else
            {
                in_listener->PostWarning(diagnostic, diagnostic.GetStateKey());
            }
        }

        // A scripted status wins over the posts: an error post with a scripted
        // DAZ_PARAMSET_SUCCESS still marks success. Without one, a single error post is enough for
        // DAZ_PARAMSET_ERROR, while warnings leave DAZ_PARAMSET_SUCCESS.
        DAZParamSetStatus const status =
            m_script.status ? *m_script.status : (postedError ? DAZ_PARAMSET_ERROR : DAZ_PARAMSET_SUCCESS);
        if (nullptr != in_statuses)
        {
            // A statement without input sets still reports one execution, as set 1. Otherwise the
            // loop walks the iterator to its end and gives each set the same status.
            if ((nullptr == in_inputs) || in_inputs->IsEmpty())
            {
                in_statuses->SetStatus(1, status);
            }
            else
            {
                while (in_inputs->Next())
                {
                    in_statuses->SetStatus(in_inputs->GetParameterSetIndex(), status);
                }
            }
        }
        // Gives this execution result objects of its own, so that reading from an earlier one has
        // no effect on their position.
        MakeResults();
    }

    IResults* FakeQueryExecutor::GetResults()
    {
        return m_results.Get();
    }

    AutoPtr<IQueryExecutor::Results> FakeQueryExecutor::GetResults(Result& out_result)
    {
        Script().Record("QueryExecutor::GetResults");
        AutoPtr<Results> results = IQueryExecutor::GetResults(out_result);
        // The base class fills out_result first, so a scripted verdict must be applied afterwards.
        // It changes only the verdict, not the results returned.
        if (m_script.verdict)
        {
            out_result = *m_script.verdict;
        }
        return results;
    }

    uint16_t FakeQueryExecutor::GetNumParams()
    {
        return m_script.parameterCount;
    }

    DAZPushedParamMode FakeQueryExecutor::GetPushedParamMode()
    {
        return m_script.pushedParamMode;
    }

    bool FakeQueryExecutor::GetNextPushedParamRequested(uint64_t& out_parameterSet, uint16_t& out_parameter)
    {
        if (DAZ_PUSHED_PARAM_MODE_STREAMING != m_script.pushedParamMode)
        {
            return IQueryExecutor::GetNextPushedParamRequested(out_parameterSet, out_parameter);
        }
        Script().Record("QueryExecutor::GetNextPushedParamRequested");
        // Requests are handed out one per call, in script order. With two scripted requests the
        // third call returns false and leaves both output arguments untouched.
        if (m_nextPushedRequest >= m_script.pushedRequests.size())
        {
            return false;
        }
        out_parameterSet = m_script.pushedRequests[m_nextPushedRequest].first;
        out_parameter = m_script.pushedRequests[m_nextPushedRequest].second;
        ++m_nextPushedRequest;
        return true;
    }

    void FakeQueryExecutor::Reset()
    {
        Script().Record("QueryExecutor::Reset");
    }
}
