#ifndef KADRO_TESTS_DAZ_FAKE_FAKEQUERYEXECUTOR_H
#define KADRO_TESTS_DAZ_FAKE_FAKEQUERYEXECUTOR_H

#include "FakeScript.h"

#include "DAZ/DAZResults.h"
#include "DAZ/IQueryExecutor.h"
#include "Support/AutoPtr.h"

#include <atomic>
#include <string>
#include <vector>

namespace KadroFake
{
    class FakeStatement;

    /// A prepared statement of the fake data store, following its FakeQuery: it registers the
    /// scripted number of parameters, posts the scripted diagnostics and marks every parameter set
    /// when it executes, and hands out fresh results of the scripted kinds. Its results exist from
    /// preparation on, so that the columns can be described before execution. Records
    /// "QueryExecutor::<operation>"; a scripted wait in Execute ends when the executor or its
    /// statement is cancelled.
    class FakeQueryExecutor : public Kadro::DAZ::IQueryExecutor
    {
    public:
        FakeQueryExecutor(FakeStatement& in_statement, FakeQuery const& in_script, std::string const& in_sql);
        ~FakeQueryExecutor() override;

        void CancelExecute() override;
        void ClearCancel() override;
        /// The first result of the script, as the description made it: the columns stay the
        /// same across executions.
        Kadro::DAZ::IColumns* GetPrepareMetadata() override;
        bool IsDescriptionDeferred() override;
        void PopulateParameters(Kadro::DAZ::IParameterManager* in_manager) override;
        void PushParamData(uint64_t in_parameterSet, Kadro::DAZ::IParameterSource* in_source) override;
        void FinalizePushedParamData() override;
        void Execute(Kadro::Support::IWarningListener* in_listener, Kadro::DAZ::IParameterSetIter* in_inputs,
                     Kadro::DAZ::IParameterSetIter* in_outputs,
                     Kadro::DAZ::IParameterSetStatusSet* in_statuses) override;
        Kadro::DAZ::IResults* GetResults() override;
        Kadro::Support::AutoPtr<Results> GetResults(Result& out_result) override;
        uint16_t GetNumParams() override;
        Kadro::DAZ::DAZPushedParamMode GetPushedParamMode() override;
        bool GetNextPushedParamRequested(uint64_t& out_parameterSet, uint16_t& out_parameter) override;
        void Reset() override;

        std::string const& GetSql() const { return m_sql; }
        /// The parameter sets PushParamData received, in order.
        std::vector<uint64_t> const& GetPushedSets() const { return m_pushedSets; }

    private:
        void MakeResults();
        Kadro::Support::AutoPtr<Kadro::DAZ::DAZResults> NewResults();
        /// Describes the text when it was not (describesWhenAsked).
        void Describe();
        bool IsCanceled() const;

        FakeStatement& m_statement;
        FakeQuery const m_script;
        std::string const m_sql;
        Kadro::Support::AutoPtr<Kadro::DAZ::DAZResults> m_results;
        /// The description's results; null while it is awaited.
        Kadro::Support::AutoPtr<Kadro::DAZ::DAZResults> m_description;
        std::atomic<bool> m_canceled;
        size_t m_nextPushedRequest;
        std::vector<uint64_t> m_pushedSets;
    };
}

#endif
